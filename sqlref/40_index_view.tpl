%%%索引とビュー
【 CREATE INDEX 】
CREATE [ UNIQUE ] INDEX [ CONCURRENTLY ] [ [ IF NOT EXISTS ] 索引名 ] ON [ ONLY ] 表名
    [ USING { btree | hash | gist | spgist | gin | brin } ]
    ( { 列名 | ( 式 ) } [ COLLATE 照合順序 ] [ 演算子クラス ] [ ASC | DESC ] [ NULLS { FIRST | LAST } ] [, ...] )
    [ INCLUDE ( 列名 [, ...] ) ]
    [ WITH ( 格納パラメータ = 値 [, ...] ) ]
    [ TABLESPACE 表領域 ]
    [ WHERE 条件 ]

表に索引を作ります。WHERE を付けると条件に合う行だけの部分索引になります。
INCLUDE の列は検索には使われませんが、索引だけで問い合わせに答えるために持たせます。
CONCURRENTLY は表への書き込みを止めずに作りますが、トランザクションの中では使えません。
関連: <DROP INDEX> <REINDEX> <CREATE INDEX 追加機能>

【 DROP INDEX 】
DROP INDEX [ CONCURRENTLY ] [ IF EXISTS ] 索引名 [, ...] [ CASCADE | RESTRICT ]

索引を削除します。CONCURRENTLY は表への問い合わせを止めずに削除します。
関連: <CREATE INDEX>

【 REINDEX 】
REINDEX [ ( VERBOSE ) ] { INDEX | TABLE | SCHEMA | DATABASE | SYSTEM } [ CONCURRENTLY ] 名前

索引を作り直します。壊れた索引や、更新で膨らんだ索引を元に戻すのに使います。
CONCURRENTLY は書き込みを止めずに作り直します (トランザクションの外で実行します)。
関連: <CREATE INDEX>

【 CREATE VIEW 】
CREATE [ OR REPLACE ] [ TEMP | TEMPORARY ] [ RECURSIVE ] VIEW ビュー名 [ ( 列名 [, ...] ) ]
    [ WITH ( ビューのオプション [= 値] [, ...] ) ]
    AS 問い合わせ
    [ WITH [ CASCADED | LOCAL ] CHECK OPTION ]

問い合わせに名前を付け、表のように使えるようにします。
OR REPLACE は既存のビューを置き換えますが、列の削除や型の変更はできません (末尾への列の追加は可)。
単純なビューは INSERT / UPDATE / DELETE の対象にでき、CHECK OPTION はビューの条件に合わない変更を拒みます。
関連: <SELECT> <DROP VIEW> <ビューのオプション>

【 DROP VIEW 】
DROP VIEW [ IF EXISTS ] ビュー名 [, ...] [ CASCADE | RESTRICT ]

ビューを削除します。他のビューから参照されている場合は CASCADE が必要です。
関連: <CREATE VIEW>


%%%表の定義
【 CREATE TABLE 】
CREATE [ { TEMPORARY | TEMP } | UNLOGGED ] TABLE [ IF NOT EXISTS ] 表名 (
    [ 列名 データ型 [ COLLATE 照合順序 ] [ 列制約 [ ... ] ]
      | 表制約
      | LIKE 元の表 [ 取り込むもの ... ] ]
    [, ...]
)
[ INHERITS ( 親の表 [, ...] ) ]
[ PARTITION BY { RANGE | LIST | HASH } ( { 列名 | ( 式 ) } [, ...] ) ]
[ USING アクセスメソッド ]
[ WITH ( 格納パラメータ [= 値] [, ...] ) ]
[ ON COMMIT { PRESERVE ROWS | DELETE ROWS | DROP } ]
[ TABLESPACE 表領域 ]

CREATE TABLE 表名 PARTITION OF 親の表 { FOR VALUES 区分の範囲 | DEFAULT }

CREATE TABLE 表名 [ ( 列名 [, ...] ) ] AS 問い合わせ [ WITH [ NO ] DATA ]

列制約:
  [ CONSTRAINT 制約名 ]
  { NOT NULL | NULL | CHECK ( 式 ) | DEFAULT 式
  | GENERATED ALWAYS AS ( 式 ) STORED
  | GENERATED { ALWAYS | BY DEFAULT } AS IDENTITY [ ( シーケンスの設定 ) ]
  | UNIQUE [ 索引のパラメータ ] | PRIMARY KEY [ 索引のパラメータ ]
  | REFERENCES 参照先の表 [ ( 列名 ) ] [ ON DELETE 動作 ] [ ON UPDATE 動作 ] }
表制約:
  [ CONSTRAINT 制約名 ]
  { CHECK ( 式 ) | UNIQUE ( 列名 [, ...] ) | PRIMARY KEY ( 列名 [, ...] )
  | EXCLUDE [ USING 索引メソッド ] ( 要素 WITH 演算子 [, ...] )
  | FOREIGN KEY ( 列名 [, ...] ) REFERENCES 参照先の表 [ ( 列名 [, ...] ) ] }

新しい表を作ります。スキーマ名を付けない表は search_path の先頭のスキーマに作られます。
GENERATED ALWAYS AS ( 式 ) STORED は他の列から計算して保存される列 (生成列) です。
IDENTITY 列は値を自動で採番します。PARTITION BY は宣言的パーティションの親表を作ります。
関連: <ALTER TABLE> <DROP TABLE> <CREATE INDEX>

【 ALTER TABLE 】
ALTER TABLE [ IF EXISTS ] [ ONLY ] 表名 [ * ] 操作 [, ...]
ALTER TABLE [ IF EXISTS ] 表名 RENAME [ COLUMN ] 列名 TO 新しい列名
ALTER TABLE [ IF EXISTS ] 表名 RENAME TO 新しい表名
ALTER TABLE [ IF EXISTS ] 表名 SET SCHEMA 新しいスキーマ
ALTER TABLE 親の表 ATTACH PARTITION 子の表 { FOR VALUES 区分の範囲 | DEFAULT }
ALTER TABLE 親の表 DETACH PARTITION 子の表

主な操作:
  ADD [ COLUMN ] [ IF NOT EXISTS ] 列名 データ型 [ 列制約 ... ]
  DROP [ COLUMN ] [ IF EXISTS ] 列名 [ RESTRICT | CASCADE ]
  ALTER [ COLUMN ] 列名 [ SET DATA ] TYPE データ型 [ USING 式 ]
  ALTER [ COLUMN ] 列名 { SET DEFAULT 式 | DROP DEFAULT }
  ALTER [ COLUMN ] 列名 { SET | DROP } NOT NULL
  ADD 表制約 [ NOT VALID ]
  VALIDATE CONSTRAINT 制約名
  DROP CONSTRAINT [ IF EXISTS ] 制約名 [ RESTRICT | CASCADE ]
  ENABLE | DISABLE TRIGGER [ トリガ名 | ALL | USER ]
  SET TABLESPACE 表領域
  SET ( 格納パラメータ = 値 [, ...] ) | RESET ( 格納パラメータ [, ...] )
  OWNER TO 新しい所有者

既存の表の定義を変えます。列の型の変更や一部の制約の追加は表を書き直すため、
大きな表では時間がかかり、その間は表がロックされます。
NOT VALID で付けた制約は既存の行を調べず、後で VALIDATE CONSTRAINT で確かめられます。
関連: <CREATE TABLE> <ALTER TABLE 追加機能>

【 DROP TABLE 】
DROP TABLE [ IF EXISTS ] 表名 [, ...] [ CASCADE | RESTRICT ]

表とその索引、制約、トリガを削除します。
ビューや外部キーから参照されている表は、CASCADE を付けないと削除できません。
関連: <CREATE TABLE> <TRUNCATE>

【 COMMENT 】
COMMENT ON { TABLE | COLUMN 表名.列名 | VIEW | INDEX | FUNCTION 関数名 ( 引数の型 ) | SCHEMA | ... } 名前
    IS { '注釈' | NULL }

オブジェクトに注釈を付けます。NULL を指定すると注釈が消えます。


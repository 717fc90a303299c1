%%%問い合わせ
【 SELECT 】
SELECT [ ALL | DISTINCT [ ON ( 式 [, ...] ) ] ]
       * | 式 [ [ AS ] 列の別名 ] [, ...]
  [ FROM 取得元 [, ...] ]
  [ WHERE 条件 ]
  [ GROUP BY [ ALL | DISTINCT ] グループ化要素 [, ...] ]
  [ HAVING 条件 ]
  [ WINDOW ウィンドウ名 AS ( ウィンドウ定義 ) [, ...] ]
  [ { UNION | INTERSECT | EXCEPT } [ ALL | DISTINCT ] 別の SELECT ]
  [ ORDER BY 式 [ ASC | DESC ] [ NULLS { FIRST | LAST } ] [, ...] ]
  [ LIMIT { 件数 | ALL } ] [ OFFSET 開始位置 ]
  [ FOR { UPDATE | NO KEY UPDATE | SHARE | KEY SHARE } [ OF 表名 [, ...] ] [ NOWAIT | SKIP LOCKED ] ]

表やビュー、関数の結果から行を取り出します。
FROM に複数の取得元を書くと結合になり、JOIN 句で結合の種類を指定できます。
DISTINCT ON は指定した式ごとに最初の 1 行だけを残します (ORDER BY と組み合わせて使います)。
FOR UPDATE などは取り出した行をロックし、他のトランザクションの更新を待たせます。
(GROUP BY の ALL / DISTINCT はバージョン 14 以降)
関連: <WITH> <JOIN> <VALUES>

例:
  SELECT id, name FROM shop.customer WHERE id = 10 ORDER BY name;

【 JOIN 】
取得元 [ NATURAL ] { [ INNER ] JOIN | LEFT [ OUTER ] JOIN | RIGHT [ OUTER ] JOIN | FULL [ OUTER ] JOIN } 取得元
    { ON 結合条件 | USING ( 列名 [, ...] ) }
取得元 CROSS JOIN 取得元
LATERAL ( 副問い合わせ ) [ AS ] 別名

二つの取得元の行を組み合わせます。
INNER は条件に合う組だけ、LEFT / RIGHT / FULL は相手の無い行も NULL で補って返します。
LATERAL を付けた副問い合わせは、FROM で前に書いた取得元の列を参照できます。
関連: <SELECT>

【 WITH 】
WITH [ RECURSIVE ] 問い合わせ名 [ ( 列名 [, ...] ) ] AS [ [ NOT ] MATERIALIZED ] ( 文 ) [, ...]
  本体の SELECT / INSERT / UPDATE / DELETE

共通表式 (CTE) です。名前を付けた問い合わせを、続く文の中で表のように参照します。
RECURSIVE を付けると自分自身を参照でき、階層構造をたどる問い合わせが書けます。
MATERIALIZED は結果を一度だけ計算させ、NOT MATERIALIZED は本体への展開を許します。
関連: <SELECT>

【 VALUES 】
VALUES ( 式 [, ...] ) [, ...]
  [ ORDER BY 式 [ ASC | DESC ] [, ...] ] [ LIMIT 件数 ] [ OFFSET 開始位置 ]

定数の行の集まりを作ります。INSERT の値や、FROM 句の中の小さな表として使えます。
例:
  SELECT * FROM ( VALUES (1, 'a'), (2, 'b') ) AS v(no, code);


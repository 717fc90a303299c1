%%%データ操作
【 INSERT 】
[ WITH 共通表式 [, ...] ]
INSERT INTO 表名 [ AS 別名 ] [ ( 列名 [, ...] ) ]
    [ OVERRIDING { SYSTEM | USER } VALUE ]
    { DEFAULT VALUES | VALUES ( { 式 | DEFAULT } [, ...] ) [, ...] | 問い合わせ }
    [ ON CONFLICT [ 競合対象 ] 競合時の動作 ]
    [ RETURNING * | 出力式 [ [ AS ] 出力名 ] [, ...] ]

競合対象:
    ( 列名 [, ...] ) [ WHERE 索引の条件 ]  |  ON CONSTRAINT 制約名
競合時の動作:
    DO NOTHING
    DO UPDATE SET 列名 = { 式 | DEFAULT } [, ...] [ WHERE 条件 ]

表に行を追加します。問い合わせの結果をそのまま追加することもできます。
ON CONFLICT を付けると、一意制約に反する行を無視 (DO NOTHING) したり、
既存の行の更新 (DO UPDATE) に切り替えたりできます。更新では EXCLUDED で追加しようとした値を参照します。
RETURNING は追加した行の値を結果として返します。
関連: <VALUES> <WITH>

例:
  INSERT INTO shop.item (id, name) VALUES (1, 'ペン')
      ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name;

【 UPDATE 】
[ WITH 共通表式 [, ...] ]
UPDATE [ ONLY ] 表名 [ * ] [ [ AS ] 別名 ]
    SET { 列名 = { 式 | DEFAULT } |
          ( 列名 [, ...] ) = [ ROW ] ( { 式 | DEFAULT } [, ...] ) |
          ( 列名 [, ...] ) = ( 副問い合わせ ) } [, ...]
    [ FROM 取得元 [, ...] ]
    [ WHERE 条件 | WHERE CURRENT OF カーソル名 ]
    [ RETURNING * | 出力式 [ [ AS ] 出力名 ] [, ...] ]

条件に合う行の列の値を変えます。WHERE を省くと表の全行が対象になります。
FROM に他の表を書くと、その表と結合した値で更新できます。
関連: <WITH> <DELETE>

【 DELETE 】
[ WITH 共通表式 [, ...] ]
DELETE FROM [ ONLY ] 表名 [ * ] [ [ AS ] 別名 ]
    [ USING 取得元 [, ...] ]
    [ WHERE 条件 | WHERE CURRENT OF カーソル名 ]
    [ RETURNING * | 出力式 [ [ AS ] 出力名 ] [, ...] ]

条件に合う行を削除します。WHERE を省くと全行が消えます。
全行を速く消すには TRUNCATE が向いています。
関連: <TRUNCATE> <UPDATE>

【 TRUNCATE 】
TRUNCATE [ TABLE ] [ ONLY ] 表名 [ * ] [, ...]
    [ RESTART IDENTITY | CONTINUE IDENTITY ] [ CASCADE | RESTRICT ]

表の全行を一度に消します。行ごとの処理をしないので DELETE より速く、領域もすぐ返されます。
RESTART IDENTITY は表が所有するシーケンスを初期値に戻します。
関連: <DELETE>


【 MERGE 】
[ WITH 共通表式 [, ...] ]
MERGE INTO [ ONLY ] 対象表 [ * ] [ [ AS ] 別名 ]
USING 取得元 ON 結合条件
WHEN MATCHED [ AND 条件 ] THEN { UPDATE SET 列名 = 式 [, ...] | DELETE | DO NOTHING }
WHEN NOT MATCHED [ AND 条件 ] THEN { INSERT [ ( 列名 [, ...] ) ] VALUES ( 式 [, ...] ) | INSERT DEFAULT VALUES | DO NOTHING }

取得元の行を対象表と突き合わせ、一致する行は更新・削除し、一致しない行は追加します。
WHEN 句は書いた順に調べられ、最初に当てはまったものだけが実行されます。
(バージョン 15 以降)
関連: <INSERT> <UPDATE> <DELETE>


【 MERGE 】
[ WITH 共通表式 [, ...] ]
MERGE INTO [ ONLY ] 対象表 [ * ] [ [ AS ] 別名 ]
USING 取得元 ON 結合条件
WHEN MATCHED [ AND 条件 ] THEN { UPDATE SET 列名 = 式 [, ...] | DELETE | DO NOTHING }
WHEN NOT MATCHED BY SOURCE [ AND 条件 ] THEN { UPDATE SET 列名 = 式 [, ...] | DELETE | DO NOTHING }
WHEN NOT MATCHED [ BY TARGET ] [ AND 条件 ] THEN { INSERT [ ( 列名 [, ...] ) ] VALUES ( 式 [, ...] ) | INSERT DEFAULT VALUES | DO NOTHING }
[ RETURNING * | 出力式 [ [ AS ] 出力名 ] [, ...] ]

取得元の行を対象表と突き合わせ、一致する行は更新・削除し、一致しない行は追加します。
NOT MATCHED BY SOURCE は取得元に相手の無い対象表の行に働きます。
RETURNING では merge_action() で行ごとに行われた操作 (INSERT / UPDATE / DELETE) が分かります。
WHEN 句は書いた順に調べられ、最初に当てはまったものだけが実行されます。
関連: <INSERT> <UPDATE> <DELETE>


【 JSON の追加関数 】
json_array(値, ...) / json_object(キー VALUE 値, ...)   SQL 標準の書き方で JSON を作る
json_arrayagg(式) / json_objectagg(キー VALUE 値)
式 IS [ NOT ] JSON [ VALUE | ARRAY | OBJECT | SCALAR ]
JSON_EXISTS(対象, 'パス')  JSON_QUERY(対象, 'パス')  JSON_VALUE(対象, 'パス')
JSON_TABLE(対象, 'パス' COLUMNS ( 列名 型 PATH 'パス', ... ))  JSON を表として読む
(JSON_TABLE などはバージョン 17 以降)


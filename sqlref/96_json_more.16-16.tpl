【 JSON の追加関数 】
json_array(値, ...) / json_object(キー VALUE 値, ...)   SQL 標準の書き方で JSON を作る
json_arrayagg(式) / json_objectagg(キー VALUE 値)
式 IS [ NOT ] JSON [ VALUE | ARRAY | OBJECT | SCALAR ]   JSON として正しいか調べる
(バージョン 16 以降)


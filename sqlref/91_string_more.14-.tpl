【 文字列関数の追加 】
left(文字列, 長さ) / right(文字列, 長さ)   先頭・末尾の部分
lpad(文字列, 長さ [, 埋め字]) / rpad(...)  指定の長さまで埋める
string_to_array(文字列, 区切り)           区切って配列にする
string_to_table(文字列, 区切り)           区切って 1 行ずつ返す (バージョン 14 以降)
unistr('\30C6\30B9\30C8')                Unicode エスケープを文字にする (バージョン 14 以降)
ltrim / rtrim / btrim の bytea 版         (バージョン 14 以降)


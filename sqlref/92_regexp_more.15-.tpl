【 正規表現の追加関数 】
regexp_count(文字列, パターン)            一致した回数
regexp_instr(文字列, パターン)            一致した位置
regexp_like(文字列, パターン)             一致するかどうか
regexp_substr(文字列, パターン)           一致した部分
(バージョン 15 以降)


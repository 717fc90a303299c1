%%%関数
【 文字列関数 】
length(文字列)                      文字数
lower(文字列) / upper(文字列)        小文字・大文字に変換
substring(文字列 FROM 開始 FOR 長さ) 部分文字列 (substr(文字列, 開始, 長さ) も同じ)
position(探す文字列 IN 文字列)       見つかった位置 (無ければ 0)
trim([ BOTH | LEADING | TRAILING ] [ 文字 ] FROM 文字列)  前後の文字を除く
replace(文字列, 元, 新)             全ての一致を置き換える
split_part(文字列, 区切り, 番号)    区切った何番目かの部分
string_agg(式, 区切り [ ORDER BY ... ])  集約して連結する
concat(値, ...) / concat_ws(区切り, 値, ...)  NULL を飛ばして連結する
format(書式, 値, ...)               %s, %I (識別子), %L (リテラル) で文字列を組み立てる
regexp_replace(文字列, パターン, 置換 [, フラグ])  正規表現で置き換える
regexp_match(文字列, パターン) / regexp_matches(...)  正規表現に合う部分を取り出す
関連: <正規表現の追加関数> <文字列関数の追加>

【 数値関数 】
abs(x)  round(x [, 桁])  trunc(x [, 桁])  ceil(x)  floor(x)
mod(y, x)  power(a, b)  sqrt(x)  random()
greatest(値, ...) / least(値, ...)  最大・最小 (NULL は無視)
関連: <数値関数の追加>

【 日付時刻関数 】
now() / current_timestamp         トランザクション開始時刻
clock_timestamp()                 呼び出した瞬間の時刻
current_date                      今日の日付
date_trunc('単位', 時刻)          指定の単位で切り捨てる ('day', 'month' など)
extract(フィールド FROM 時刻)     年・月・日などの数値を取り出す (date_part も同じ)
age(時刻1, 時刻2)                 差を年月日で表す
to_char(値, '書式')               書式に従った文字列にする ('YYYY-MM-DD HH24:MI:SS')
to_date(文字列, '書式') / to_timestamp(文字列, '書式')  文字列を読み取る
make_date(年, 月, 日) / make_interval(...)
関連: <日付時刻関数の追加>

【 条件式 】
CASE WHEN 条件 THEN 結果 [ WHEN ... ] [ ELSE 結果 ] END
COALESCE(値, ...)     最初の NULL でない値
NULLIF(値1, 値2)      二つが等しければ NULL
式 IS [ NOT ] DISTINCT FROM 式   NULL も値として比べる
関連: <集約関数>

【 集約関数 】
count(*) / count(式)   行数 / NULL でない値の数
sum(式)  avg(式)  max(式)  min(式)
array_agg(式 [ ORDER BY ... ])   配列に集める
bool_and(式) / bool_or(式)
集約関数 FILTER ( WHERE 条件 )    条件に合う行だけを集約する
集約関数 OVER ( [ PARTITION BY ... ] [ ORDER BY ... ] )   ウィンドウ関数として使う
関連: <ウィンドウ関数> <集約関数の追加>

【 ウィンドウ関数 】
row_number()  rank()  dense_rank()  percent_rank()  cume_dist()  ntile(分割数)
lag(値 [, ずれ [, 既定値]])  lead(値 [, ずれ [, 既定値]])
first_value(値)  last_value(値)  nth_value(値, 番号)
関数 OVER ( [ PARTITION BY 式 ] [ ORDER BY 式 ] [ フレーム指定 ] )

行を集約せずに、同じ区分の行を見渡した値を計算します。
関連: <集約関数>

【 JSON 関数 】
値 -> 'キー' / 値 -> 番号      要素を json で取り出す
値 ->> 'キー'                  要素を text で取り出す
値 #> '{パス}' / 値 #>> '{パス}'  パスで取り出す
jsonb @> jsonb                 含まれているか
jsonb_build_object(キー, 値, ...) / jsonb_build_array(値, ...)
jsonb_agg(式) / jsonb_object_agg(キー, 値)
jsonb_set(対象, '{パス}', 新しい値)
jsonb_path_query(対象, 'SQL/JSON パス')
to_jsonb(値) / jsonb_pretty(値)
関連: <JSON の追加関数>

【 配列関数 】
ARRAY[値, ...]  配列 [ 番号 ]  配列 [ 開始 : 終了 ]
array_length(配列, 次元)  cardinality(配列)
array_append(配列, 値)  array_cat(配列, 配列)  array_remove(配列, 値)
array_position(配列, 値)  unnest(配列)
値 = ANY (配列)            配列のどれかと等しい
関連: <配列の追加関数>

【 システム情報関数 】
current_user  session_user  current_database()  current_schema()
current_setting('設定名') / set_config('設定名', '値', 局所か)
version()  pg_backend_pid()
pg_size_pretty(バイト数)  pg_total_relation_size('表名')  pg_relation_size('表名')
pg_get_viewdef('ビュー名')  pg_get_functiondef(関数の oid)
pg_cancel_backend(pid) / pg_terminate_backend(pid)
has_table_privilege('ロール', '表', '権限')
関連: <UUID 関数>


【 UUID 関数 】
gen_random_uuid()     ランダムな UUID を作る
uuid_extract_version(uuid) / uuid_extract_timestamp(uuid)   版数・時刻を取り出す (バージョン 17 以降)


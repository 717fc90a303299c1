【 UUID 関数 】
gen_random_uuid()     ランダムな UUID を作る (バージョン 13 以降は拡張機能なしで使えます)


【 UUID 関数 】
UUID を作るには拡張機能 pgcrypto の gen_random_uuid() か、uuid-ossp の uuid_generate_v4() を使います。


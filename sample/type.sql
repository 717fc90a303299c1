-- 複合型の例
CREATE TYPE public.address AS (
    zip     varchar(8),
    city    text COLLATE "C",
    street  text
);

-- 列挙型の例 (ラベルは文字列定数として書く)
CREATE TYPE public.order_state AS ENUM ('受付', '出荷済み', 'it''s done');

-- 範囲型の例
CREATE TYPE public.floatrange AS RANGE (
    SUBTYPE = float8,
    SUBTYPE_DIFF = float8mi
);

-- シェル型の例 (基本型を作る前に入出力関数のために宣言する)
CREATE TYPE public.my_base;

-- 関数の例 1: SQL 関数 (既定値つき引数)
CREATE OR REPLACE FUNCTION public.add_tax(price numeric, rate numeric DEFAULT 0.10)
RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT
AS $$
    SELECT round(price * (1 + rate), 0)
$$;

-- 関数の例 2: PL/pgSQL で表を返す関数
CREATE OR REPLACE FUNCTION public.orders_of(p_customer integer)
RETURNS TABLE (order_id integer, ordered_on date, total numeric)
LANGUAGE plpgsql STABLE
AS $$
BEGIN
    RETURN QUERY
        SELECT o.id, o.ordered_on, o.total
          FROM orders o
         WHERE o.customer_id = p_customer
         ORDER BY o.ordered_on;
END;
$$;

-- 関数の例 3: 可変長引数 (VARIADIC) と OUT 引数
CREATE OR REPLACE FUNCTION public.min_max(VARIADIC vals integer[], OUT lo integer, OUT hi integer)
LANGUAGE sql IMMUTABLE
AS $$
    SELECT min(v), max(v) FROM unnest(vals) AS v
$$;

-- 呼び出し
-- SELECT public.add_tax(1000);
-- SELECT * FROM public.orders_of(1);
-- SELECT * FROM public.min_max(3, 1, 4, 1, 5);

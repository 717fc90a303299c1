-- 集約関数の例 1: 通常の集約 (並列実行と移動集約に対応)
CREATE AGGREGATE public.sum_sq (numeric) (
    SFUNC = public.sum_sq_step,      -- (numeric, numeric) RETURNS numeric
    STYPE = numeric,
    INITCOND = '0',
    COMBINEFUNC = pg_catalog.numeric_add,
    MSFUNC = public.sum_sq_step,
    MINVFUNC = public.sum_sq_undo,
    MSTYPE = numeric,
    MINITCOND = '0',
    PARALLEL = SAFE
);

-- 集約関数の例 2: 順序集合集約 (WITHIN GROUP で呼ぶ)
CREATE AGGREGATE public.pick_nth (integer ORDER BY anyelement) (
    SFUNC = public.pick_nth_step,
    STYPE = internal,
    FINALFUNC = public.pick_nth_final,
    FINALFUNC_EXTRA
);

-- 呼び出し
-- SELECT public.sum_sq(x) FROM t;
-- SELECT public.pick_nth(2) WITHIN GROUP (ORDER BY x) FROM t;

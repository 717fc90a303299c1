-- プロシージャの例: 在庫を移し替え、移した数を INOUT 引数で返す
CREATE OR REPLACE PROCEDURE public.move_stock(
    p_item     integer,
    p_from     integer,
    p_to       integer,
    INOUT p_qty integer DEFAULT 1)
LANGUAGE plpgsql
AS $$
BEGIN
    UPDATE stock SET qty = qty - p_qty WHERE item_id = p_item AND store_id = p_from;
    IF NOT FOUND THEN
        RAISE EXCEPTION '在庫がありません: item %', p_item;
    END IF;
    INSERT INTO stock (item_id, store_id, qty) VALUES (p_item, p_to, p_qty)
        ON CONFLICT (item_id, store_id) DO UPDATE SET qty = stock.qty + EXCLUDED.qty;
    COMMIT;  -- プロシージャの中ではトランザクションを終えられる
END;
$$;

-- 呼び出し
-- CALL public.move_stock(10, 1, 2, 5);

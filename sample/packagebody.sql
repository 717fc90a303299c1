-- パッケージ本体の例 (Advanced Server)
CREATE OR REPLACE PACKAGE BODY public.stock_pkg
IS
  PROCEDURE receive(p_item integer, p_qty integer)
  IS
  BEGIN
    UPDATE stock SET qty = qty + p_qty WHERE item_id = p_item;
    g_last_item := p_item;
  END;

  FUNCTION on_hand(p_item integer) RETURN integer
  IS
    v_qty integer;
  BEGIN
    SELECT sum(qty) INTO v_qty FROM stock WHERE item_id = p_item;
    RETURN coalesce(v_qty, 0);
  END;
END stock_pkg;

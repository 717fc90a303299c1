-- パッケージ仕様部の例 (Advanced Server)
CREATE OR REPLACE PACKAGE public.stock_pkg
IS
  /* グローバル変数宣言 */
  g_last_item integer;

  /* プロシージャ、ファンクション宣言 */
  PROCEDURE receive(p_item integer, p_qty integer);
  FUNCTION  on_hand(p_item integer) RETURN integer;
END stock_pkg;

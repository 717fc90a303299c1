【 EXPLAIN 追加オプション 】
  WAL [ 真偽値 ]           WAL の書き込み量を表示する (ANALYZE と共に)
  GENERIC_PLAN [ 真偽値 ]  $1 などのパラメータを含む文の汎用計画を表示する (ANALYZE とは併用不可)
  SERIALIZE [ { NONE | TEXT | BINARY } ]  結果を送信形式に変換する費用を計る (ANALYZE と共に)
  MEMORY [ 真偽値 ]        計画の作成に使ったメモリ量を表示する


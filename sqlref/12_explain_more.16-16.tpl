【 EXPLAIN 追加オプション 】
  WAL [ 真偽値 ]           WAL の書き込み量を表示する (ANALYZE と共に)
  GENERIC_PLAN [ 真偽値 ]  $1 などのパラメータを含む文の汎用計画を表示する (ANALYZE とは併用不可)


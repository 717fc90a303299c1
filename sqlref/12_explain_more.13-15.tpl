【 EXPLAIN 追加オプション 】
  WAL [ 真偽値 ]        WAL の書き込み量を表示する (ANALYZE と共に)


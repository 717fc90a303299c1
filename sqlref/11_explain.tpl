【 EXPLAIN 】
EXPLAIN [ ( オプション [, ...] ) ] 文
EXPLAIN [ ANALYZE ] [ VERBOSE ] 文

オプション:
  ANALYZE [ 真偽値 ]    実際に文を実行して、実行時間と行数を表示する
  VERBOSE [ 真偽値 ]    出力列など詳しい情報を加える
  COSTS [ 真偽値 ]      見積もりコストを表示する (既定は真)
  SETTINGS [ 真偽値 ]   既定値から変更されている計画関連の設定を表示する
  BUFFERS [ 真偽値 ]    共有バッファの読み書きを表示する
  TIMING [ 真偽値 ]     各ノードの実行時間を計る (ANALYZE と共に)
  SUMMARY [ 真偽値 ]    計画時間などの要約を表示する
  FORMAT { TEXT | XML | JSON | YAML }

文の実行計画を表示します。ANALYZE を付けると文は本当に実行されるので、
更新系の文はトランザクションの中で試し、ROLLBACK で取り消します。
関連: <EXPLAIN 追加オプション> <BEGIN> <ROLLBACK>


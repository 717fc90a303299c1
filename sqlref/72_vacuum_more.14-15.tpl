【 VACUUM 追加オプション 】
  PARALLEL 並列数         索引の処理を並列に行う
  PROCESS_TOAST [ 真偽値 ]  TOAST 表も処理する (バージョン 14 以降)


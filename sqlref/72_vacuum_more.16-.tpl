【 VACUUM 追加オプション 】
  PARALLEL 並列数         索引の処理を並列に行う
  PROCESS_TOAST [ 真偽値 ]  TOAST 表も処理する
  PROCESS_MAIN [ 真偽値 ]   本体の表を処理する (偽なら TOAST 表だけ)
  SKIP_DATABASE_STATS [ 真偽値 ]  データベース単位の凍結情報の更新を省く
  ONLY_DATABASE_STATS [ 真偽値 ]  凍結情報の更新だけを行う
  BUFFER_USAGE_LIMIT 容量  使う共有バッファの量を抑える (バージョン 16 以降)


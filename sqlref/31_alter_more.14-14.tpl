【 ALTER TABLE 追加機能 】
  DETACH PARTITION 子の表 CONCURRENTLY    親の表への問い合わせを止めずに切り離す
  DETACH PARTITION 子の表 FINALIZE        中断した同時切り離しを完了させる
  (バージョン 14 以降)


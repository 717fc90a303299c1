【 権限の追加項目 】
  定義済みロール pg_read_all_data / pg_write_all_data を与えると、全ての表を読み書きできます (バージョン 14 以降)。


【 権限の追加項目 】
  定義済みロール pg_read_all_data / pg_write_all_data を与えると、全ての表を読み書きできます。
  GRANT { SET | ALTER SYSTEM } ON PARAMETER 設定名 TO ロール名
    特権の要る設定を変える権限を与えます (バージョン 15 以降)。


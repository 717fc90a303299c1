【 権限の追加項目 】
  定義済みロール pg_read_all_data / pg_write_all_data を与えると、全ての表を読み書きできます。
  GRANT { SET | ALTER SYSTEM } ON PARAMETER 設定名 TO ロール名
  GRANT ロール名 TO ロール名 WITH { ADMIN | INHERIT | SET } { TRUE | FALSE }
  GRANT MAINTAIN ON TABLE 表名 TO ロール名
    VACUUM, ANALYZE, REINDEX, CLUSTER, REFRESH MATERIALIZED VIEW, LOCK TABLE を許します (バージョン 17 以降)。


【 権限の追加項目 】
  定義済みロール pg_read_all_data / pg_write_all_data を与えると、全ての表を読み書きできます。
  GRANT { SET | ALTER SYSTEM } ON PARAMETER 設定名 TO ロール名
  GRANT ロール名 TO ロール名 WITH { ADMIN | INHERIT | SET } { TRUE | FALSE }
    ロールの所属ごとに、権限を引き継ぐか、SET ROLE できるかを指定します (バージョン 16 以降)。


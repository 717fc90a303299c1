%%%権限
【 GRANT 】
GRANT { { SELECT | INSERT | UPDATE | DELETE | TRUNCATE | REFERENCES | TRIGGER } [, ...] | ALL [ PRIVILEGES ] }
    ON { [ TABLE ] 表名 [, ...] | ALL TABLES IN SCHEMA スキーマ名 [, ...] }
    TO ロール名 [, ...] [ WITH GRANT OPTION ]
GRANT { USAGE | CREATE | ALL } ON SCHEMA スキーマ名 TO ロール名
GRANT { EXECUTE | ALL } ON { FUNCTION 関数名 ( 引数の型 ) | ALL FUNCTIONS IN SCHEMA スキーマ名 } TO ロール名
GRANT { USAGE | SELECT | UPDATE } ON SEQUENCE シーケンス名 TO ロール名
GRANT { CONNECT | CREATE | TEMPORARY } ON DATABASE データベース名 TO ロール名
GRANT ロール名 TO ロール名 [ WITH ADMIN OPTION ]

オブジェクトの権限や、ロールへの所属を与えます。PUBLIC に与えると全てのロールが使えます。
WITH GRANT OPTION を付けると、受け取ったロールがさらに他へ与えられます。
関連: <REVOKE> <権限の追加項目>

【 REVOKE 】
REVOKE [ GRANT OPTION FOR ] { 権限 [, ...] | ALL [ PRIVILEGES ] }
    ON オブジェクト FROM ロール名 [, ...] [ CASCADE | RESTRICT ]
REVOKE [ ADMIN OPTION FOR ] ロール名 FROM ロール名

与えた権限を取り消します。他のロールへ渡った権限も取り消すには CASCADE を付けます。
関連: <GRANT>


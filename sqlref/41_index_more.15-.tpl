【 CREATE INDEX 追加機能 】
  CREATE UNIQUE INDEX ... ( 列名 ) NULLS [ NOT ] DISTINCT
  NULLS NOT DISTINCT を付けると、一意索引が NULL 同士も等しいとみなし、NULL を 1 行しか許しません。
  (バージョン 15 以降。UNIQUE 制約にも同じ指定ができます)


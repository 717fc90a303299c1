【 CREATE INDEX 追加機能 】
  一意索引では NULL 同士は等しくないものとして扱われ、NULL を含む行は何行でも入ります。


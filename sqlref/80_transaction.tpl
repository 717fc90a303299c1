%%%トランザクション
【 BEGIN 】
BEGIN [ WORK | TRANSACTION ] [ トランザクションモード [, ...] ]
START TRANSACTION [ トランザクションモード [, ...] ]

トランザクションモード:
  ISOLATION LEVEL { SERIALIZABLE | REPEATABLE READ | READ COMMITTED | READ UNCOMMITTED }
  READ WRITE | READ ONLY
  [ NOT ] DEFERRABLE

トランザクションを始めます。COMMIT か ROLLBACK までの文は一つのまとまりとして扱われます。
関連: <COMMIT> <ROLLBACK> <SAVEPOINT>

【 COMMIT 】
COMMIT [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]

トランザクションでの変更を確定します。AND CHAIN は同じ設定で次のトランザクションをすぐ始めます。
関連: <BEGIN> <ROLLBACK>

【 ROLLBACK 】
ROLLBACK [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]
ROLLBACK [ WORK | TRANSACTION ] TO [ SAVEPOINT ] セーブポイント名

トランザクションでの変更を取り消します。TO SAVEPOINT はセーブポイント以降の変更だけを取り消し、
トランザクションは続きます。
関連: <BEGIN> <COMMIT> <SAVEPOINT>

【 SAVEPOINT 】
SAVEPOINT セーブポイント名
RELEASE [ SAVEPOINT ] セーブポイント名

トランザクションの中に戻り先の印を付けます。エラーが起きても ROLLBACK TO で印まで戻れば、
それまでの変更を残したまま続けられます。
関連: <ROLLBACK>

【 LOCK 】
LOCK [ TABLE ] [ ONLY ] 表名 [, ...] [ IN ロックモード MODE ] [ NOWAIT ]

表を明示的にロックします。ロックはトランザクションの終わりまで保たれます。
関連: <BEGIN>


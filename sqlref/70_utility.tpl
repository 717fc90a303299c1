%%%保守とデータの出し入れ
【 COPY 】
COPY 表名 [ ( 列名 [, ...] ) ] FROM { 'ファイル名' | PROGRAM 'コマンド' | STDIN }
    [ [ WITH ] ( オプション [, ...] ) ] [ WHERE 条件 ]
COPY { 表名 [ ( 列名 [, ...] ) ] | ( 問い合わせ ) } TO { 'ファイル名' | PROGRAM 'コマンド' | STDOUT }
    [ [ WITH ] ( オプション [, ...] ) ]

オプション:
  FORMAT { text | csv | binary }
  DELIMITER '区切り文字'      NULL 'NULL を表す文字列'
  HEADER [ 真偽値 ]           QUOTE '引用符'   ESCAPE 'エスケープ文字'
  FORCE_QUOTE { ( 列名 [, ...] ) | * }     FORCE_NOT_NULL ( 列名 [, ...] )
  ENCODING '文字コード'

表とファイルの間でデータを一括で移します。ファイルはデータベースサーバ側で読み書きされ、
サーバのファイルを扱うには pg_read_server_files / pg_write_server_files の権限が要ります。
クライアント側のファイルには psql の \copy を使います。
関連: <COPY 追加オプション>

【 VACUUM 】
VACUUM [ ( オプション [, ...] ) ] [ 表名 [ ( 列名 [, ...] ) ] [, ...] ]

オプション:
  FULL [ 真偽値 ]             表を書き直して領域を OS に返す (排他ロックを取る)
  FREEZE [ 真偽値 ]           行を積極的に凍結する
  VERBOSE [ 真偽値 ]          処理の詳細を表示する
  ANALYZE [ 真偽値 ]          統計情報も更新する
  DISABLE_PAGE_SKIPPING [ 真偽値 ]
  SKIP_LOCKED [ 真偽値 ]      ロックを取れない表を飛ばす
  INDEX_CLEANUP { AUTO | ON | OFF }
  TRUNCATE [ 真偽値 ]         末尾の空きページを切り詰める

不要になった行の領域を回収し、再利用できるようにします。
表を指定しないとデータベースの全ての表が対象になります。トランザクションの中では実行できません。
関連: <ANALYZE> <VACUUM 追加オプション>

【 ANALYZE 】
ANALYZE [ ( オプション [, ...] ) ] [ 表名 [ ( 列名 [, ...] ) ] [, ...] ]

オプション:
  VERBOSE [ 真偽値 ]
  SKIP_LOCKED [ 真偽値 ]

表の中身の統計情報を集め、プランナが良い実行計画を選べるようにします。
大量のデータを入れた直後に実行しておくと効果があります。
関連: <VACUUM> <EXPLAIN>


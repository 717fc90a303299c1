%%%関数・プロシージャ・トリガ
【 CREATE FUNCTION 】
CREATE [ OR REPLACE ] FUNCTION 関数名 ( [ [ IN | OUT | INOUT | VARIADIC ] [ 引数名 ] 型 [ DEFAULT 式 ] [, ...] ] )
    [ RETURNS 戻り値の型 | RETURNS TABLE ( 列名 型 [, ...] ) ]
    LANGUAGE 言語名
    [ IMMUTABLE | STABLE | VOLATILE ]
    [ CALLED ON NULL INPUT | RETURNS NULL ON NULL INPUT | STRICT ]
    [ SECURITY INVOKER | SECURITY DEFINER ]
    [ PARALLEL { UNSAFE | RESTRICTED | SAFE } ]
    [ COST 実行コスト ] [ ROWS 推定行数 ]
    [ SET 設定名 { TO 値 | = 値 | FROM CURRENT } ]
    AS '本体'

関数を作ります。本体はふつう $$ で囲んで書き、中の ; や ' をそのまま書けるようにします。
SECURITY DEFINER の関数は所有者の権限で動くので、SET search_path で参照先を固定しておきます。
関連: <DROP FUNCTION> <CREATE PROCEDURE> <PL/pgSQL の基本>

例:
  CREATE FUNCTION shop.add_tax(price numeric) RETURNS numeric
      LANGUAGE sql IMMUTABLE
      AS $$ SELECT round(price * 1.1) $$;

【 DROP FUNCTION 】
DROP FUNCTION [ IF EXISTS ] 関数名 [ ( [ 引数の型 [, ...] ] ) ] [, ...] [ CASCADE | RESTRICT ]

関数を削除します。同じ名前で引数の違う関数 (多重定義) があるときは引数の型で区別します。
関連: <CREATE FUNCTION>

【 CREATE PROCEDURE 】
CREATE [ OR REPLACE ] PROCEDURE プロシージャ名 ( [ [ IN | OUT | INOUT | VARIADIC ] [ 引数名 ] 型 [ DEFAULT 式 ] [, ...] ] )
    LANGUAGE 言語名
    [ SECURITY INVOKER | SECURITY DEFINER ]
    [ SET 設定名 { TO 値 | = 値 | FROM CURRENT } ]
    AS '本体'

CALL で呼び出す手続きを作ります。関数と違って値を返しませんが、
本体の中で COMMIT や ROLLBACK を実行してトランザクションを区切ることができます。
関連: <CALL> <CREATE FUNCTION>

【 CALL 】
CALL プロシージャ名 ( [ 引数 ] [, ...] )

プロシージャを実行します。OUT / INOUT 引数の値は結果の行として返されます。
関連: <CREATE PROCEDURE>

【 DO 】
DO [ LANGUAGE 言語名 ] 本体

その場限りの無名のコードブロックを実行します。既定の言語は plpgsql です。
関連: <PL/pgSQL の基本>

【 PL/pgSQL の基本 】
[ DECLARE
    変数名 型 [ := 初期値 ];
    ... ]
BEGIN
    文;
    IF 条件 THEN ... ELSIF 条件 THEN ... ELSE ... END IF;
    FOR 変数 IN 問い合わせ LOOP ... END LOOP;
    RETURN 値;
EXCEPTION
    WHEN 例外名 THEN ...
END

PL/pgSQL のブロックの形です。SELECT ... INTO 変数 で問い合わせの結果を変数に受け取り、
RAISE NOTICE / RAISE EXCEPTION でメッセージや例外を出します。
関連: <CREATE FUNCTION> <DO>

【 CREATE TRIGGER 】
CREATE [ OR REPLACE ] [ CONSTRAINT ] TRIGGER トリガ名
    { BEFORE | AFTER | INSTEAD OF } { INSERT | UPDATE [ OF 列名 [, ...] ] | DELETE | TRUNCATE } [ OR ... ]
    ON 表名
    [ REFERENCING { OLD | NEW } TABLE [ AS ] 遷移表の名前 ]
    [ FOR [ EACH ] { ROW | STATEMENT } ]
    [ WHEN ( 条件 ) ]
    EXECUTE { FUNCTION | PROCEDURE } 関数名 ( 引数 )

表の変更に応じて関数を呼び出すトリガを作ります。関数は RETURNS trigger で作っておきます。
行トリガの関数では NEW / OLD で変更後・変更前の行を参照します。
(OR REPLACE はバージョン 14 以降)
関連: <CREATE FUNCTION> <DROP TRIGGER>

【 DROP TRIGGER 】
DROP TRIGGER [ IF EXISTS ] トリガ名 ON 表名 [ CASCADE | RESTRICT ]

トリガを削除します。トリガの関数は削除されません。
関連: <CREATE TRIGGER>


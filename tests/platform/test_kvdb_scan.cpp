// Parameter scanning and statement kinds: pure text, no server.
#include "kvdb.h"
#include "kvtest.h"

// Checks, on plain text alone, how the SQL helpers find and renumber :name parameters and how they
// sort statements by kind and effect. Qt Test runs each test slot once for every row that its
// _data partner adds, and the slot fetches the columns by name, passes the text to a helper and
// compares the result. A column's name and type in the _data slot must therefore match its QFETCH.
// Rows share no state, so a new case needs only a new row. The same statement may appear in
// several tables, because each helper answers a different question about it.
class TestKvdbScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void params_data();
    void params();
    void rewrite_data();
    void rewrite();
    void kind_data();
    void kind();
    void namesNoObject_data();
    void namesNoObject();
    void transactionControl_data();
    void transactionControl();
    void readingAndCursorStatements_data();
    void readingAndCursorStatements();
    void statementEnd_data();
    void statementEnd();
    void definitionChanges_data();
    void definitionChanges();
};

void TestKvdbScan::params_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "select * from t where a = :A and b = :b_2" << QStringList{"A", "b_2"};
    // The double colon of a cast is skipped as a pair, so neither int nor text is reported; only
    // the p behind a single colon is.
    QTest::newRow("cast is no parameter") << "select x::int, :p::text from t" << QStringList{"p"};
    QTest::newRow("string literal") << "select ':no', 'it''s :no' , :yes" << QStringList{"yes"};
    // The SQL text reads E'\' :no', where the backslash escapes the quote. A scanner that took
    // that quote as the end of the string would report no as a parameter.
    QTest::newRow("E string with escaped quote") << "select E'\\' :no', :yes" << QStringList{"yes"};
    QTest::newRow("quoted identifier") << "select \":no\" from t where c = :yes" << QStringList{"yes"};
    QTest::newRow("line comment") << "select 1 -- :no\n, :yes" << QStringList{"yes"};
    QTest::newRow("nested block comment") << "select /* a /* :no */ :no2 */ :yes" << QStringList{"yes"};
    // A dollar quote ends only at the same tag that opened it, here $$ and then $fn$.
    QTest::newRow("dollar quote") << "select $$ :no $$, $fn$ x :no $fn$ , :yes" << QStringList{"yes"};
    // If $1 were taken for the start of a dollar quote, the text up to a later dollar sign would
    // be swallowed and :yes lost.
    QTest::newRow("positional dollar is no quote") << "select $1, :yes, $2" << QStringList{"yes"};
    // A colon inside a subscript separates slice bounds, whether a number or the bracket itself
    // stands before it, so n and m are not parameters.
    QTest::newRow("array slice") << "select a[1:n], a[:m] from t where x = :yes" << QStringList{"yes"};
    QTest::newRow("assignment") << "x := :yes" << QStringList{"yes"};
    QTest::newRow("japanese name") << "select :名前" << QStringList{QStringLiteral("名前")};
    // The scan reports every occurrence with its own spelling. Merging names that differ only in
    // case is left to RewriteSQLParams.
    QTest::newRow("repeated, any case") << "select :OWNER, :owner, :Oid" << QStringList{"OWNER", "owner", "Oid"};
    QTest::newRow("catalogue fragment") << "where pac.oid::int8 = :OID and t.typtype = 'P'::char" << QStringList{"OID"};
    // A string that is never closed runs to the end of the text, so nothing in it counts.
    QTest::newRow("unterminated string") << "select ':no" << QStringList{};
}

void TestKvdbScan::params()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QStringList got;
    for (const auto &r : ScanSQLParams(sql)) {
        got << r.name;
        // The reported range covers the colon as well as the name: in "x := :yes" it starts at 5
        // and is 4 long. Replacing a range that is off by one would leave a stray colon or eat a
        // neighbouring character.
        QCOMPARE(sql.mid(r.start, r.length), QLatin1Char(':') + r.name);
    }
    // Comparing whole lists also catches missed names, extra names and a wrong order, which the
    // check inside the loop cannot see.
    QCOMPARE(got, names);
}

void TestKvdbScan::rewrite_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("names");
    // Here :x becomes $1, :X matches it without regard to case and reuses $1, and :y becomes $2.
    // The list keeps the first spelling, and its entry i belongs to $(i+1), so its order decides
    // which value is bound where.
    QTest::newRow("one name twice is bound once")
        << "select * from t where a = :x or b = :X and c = :y" << "select * from t where a = $1 or b = $1 and c = $2"
        << QStringList{"x", "y"};
    QTest::newRow("casts kept") << "select :v::int4 + 1::int" << "select $1::int4 + 1::int" << QStringList{"v"};
    QTest::newRow("no parameters") << "select ':a'" << "select ':a'" << QStringList{};
}

void TestKvdbScan::rewrite()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, names);
    QStringList got;
    QCOMPARE(RewriteSQLParams(sql, &got), expected);
    QCOMPARE(got, names);
}

void TestKvdbScan::kind_data()
{
    QTest::addColumn<QString>("sql");
    // Kinds travel as int on both sides, because QFETCH must name exactly the type the column was
    // declared with.
    QTest::addColumn<int>("kind");
    QTest::newRow("select") << "  select 1" << int(skSelect);
    QTest::newRow("comment first") << "/* x */ -- y\n SELECT 1" << int(skSelect);
    QTest::newRow("parenthesised") << "((select 1) union (select 2))" << int(skSelect);
    QTest::newRow("values") << "values (1)" << int(skSelect);
    QTest::newRow("explain") << "explain analyze select 1" << int(skSelect);
    QTest::newRow("show") << "show search_path" << int(skSelect);
    QTest::newRow("for update") << "select * from t for update" << int(skSelectForUpdate);
    // SELECT INTO makes a new table, so it counts with the CREATE statements and not with the
    // queries.
    QTest::newRow("select into") << "select * into t2 from t" << int(skCreate);
    QTest::newRow("with select") << "with a as (select 1), b(x) as materialized (select 2) select * from a, b" << int(skSelect);
    QTest::newRow("with recursive") << "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM r) SELECT * FROM r" << int(skSelect);
    // The kind comes from the statement after the WITH list, not from the select inside the
    // parentheses.
    QTest::newRow("with quoted name") << "with \"Upd\" as (select 1) delete from t" << int(skDelete);
    QTest::newRow("with insert") << "with a as (delete from t returning *) insert into u select * from a" << int(skInsert);
    QTest::newRow("insert") << "insert into t values (1)" << int(skInsert);
    QTest::newRow("update") << "update t set a = 1" << int(skUpdate);
    QTest::newRow("delete") << "delete from t" << int(skDelete);
    QTest::newRow("merge") << "merge into t using u on true when matched then do nothing" << int(skMerge);
    QTest::newRow("create") << "create table t (a int)" << int(skCreate);
    QTest::newRow("alter") << "alter table t add b int" << int(skAlter);
    QTest::newRow("drop") << "drop table t" << int(skDrop);
    QTest::newRow("begin") << "begin" << int(skStartTransaction);
    QTest::newRow("start transaction") << "start transaction isolation level serializable" << int(skStartTransaction);
    QTest::newRow("commit") << "commit" << int(skCommit);
    QTest::newRow("end") << "end" << int(skCommit);
    QTest::newRow("rollback") << "rollback" << int(skRollback);
    // Going back to a savepoint leaves the transaction open, so this must not be taken for the
    // rollback that ends it.
    QTest::newRow("rollback to savepoint") << "rollback to savepoint s" << int(skOther);
    QTest::newRow("set") << "set search_path to x" << int(skSet);
    QTest::newRow("call") << "call p(1)" << int(skExecute);
    QTest::newRow("do") << "do $$ begin end $$" << int(skExecute);
    QTest::newRow("grant") << "grant select on t to u" << int(skOther);
    // Text without any statement gives skUnknown, while a real statement outside the named kinds,
    // such as grant, gives skOther.
    QTest::newRow("empty") << "  -- nothing\n" << int(skUnknown);
    // Statements told by their first words are told the same whatever follows them.
    QTest::newRow("insert of a query for update") << "INSERT INTO t SELECT * FROM u FOR UPDATE" << int(skInsert);
    QTest::newRow("insert, values naming into") << "insert into t values ('select into', 1), (2, 'for update')" << int(skInsert);
    QTest::newRow("rollback and chain") << "ROLLBACK AND CHAIN" << int(skRollback);
    // The optional word WORK must not hide the TO behind it, which is what sets this apart from a
    // full rollback.
    QTest::newRow("abort work to") << "abort work to s" << int(skOther);
    QTest::newRow("semicolon only") << ";" << int(skUnknown);
    QTest::newRow("non-ASCII names, for update") << "SELECT 列 FROM 表 WHERE 名前 = 'x' FOR UPDATE" << int(skSelectForUpdate);
    QTest::newRow("non-ASCII names, select into") << "select 列 INTO 新表 from 表" << int(skCreate);
    QTest::newRow("mixed-case keywords") << "Update t Set a = 1" << int(skUpdate);
    // The body holds "select 1 for update", but it is a literal and the opening CREATE has already
    // settled the kind.
    QTest::newRow("words past the first three") << "CREATE OR REPLACE FUNCTION f() RETURNS int AS 'select 1 for update' LANGUAGE sql"
                                                 << int(skCreate);
}

void TestKvdbScan::kind()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QCOMPARE(int(ClassifyStatement(sql)), kind);
}

void TestKvdbScan::transactionControl_data()
{
    QTest::addColumn<QString>("sql");
    // Wider than the start, commit and rollback kinds: savepoint, release and rollback to count
    // here too, although the last of these is skOther by kind.
    QTest::addColumn<bool>("control");
    QTest::newRow("begin") << "BEGIN" << true;
    QTest::newRow("start transaction") << "start transaction isolation level serializable" << true;
    QTest::newRow("commit") << "commit;" << true;
    QTest::newRow("end") << "END" << true;
    QTest::newRow("rollback") << "rollback" << true;
    QTest::newRow("abort") << "ABORT" << true;
    QTest::newRow("savepoint") << "SAVEPOINT a" << true;
    QTest::newRow("rollback to savepoint") << "ROLLBACK TO SAVEPOINT a" << true;
    QTest::newRow("rollback to") << "rollback to a" << true;
    QTest::newRow("release") << "RELEASE SAVEPOINT a" << true;
    QTest::newRow("release bare") << "release a" << true;
    QTest::newRow("after a comment") << "-- undo\n/* ours */ ROLLBACK TO a" << true;
    QTest::newRow("prepare transaction") << "PREPARE TRANSACTION 'x'" << true;
    // The first word is not enough: PREPARE TRANSACTION ends the session's current transaction,
    // while PREPARE q only stores a query.
    QTest::newRow("prepare statement") << "PREPARE q AS SELECT 1" << false;
    QTest::newRow("start as a name") << "select start from t" << false;
    QTest::newRow("insert") << "insert into savepoint values (1)" << false;
    QTest::newRow("word in a literal") << "select 'rollback'" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKvdbScan::transactionControl()
{
    QFETCH(QString, sql);
    QFETCH(bool, control);
    QCOMPARE(IsTransactionControl(sql), control);
}

// The statements that mean the same under any search path: they take no path of the program's.
void TestKvdbScan::namesNoObject_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("none");
    QTest::newRow("set") << "SET search_path TO s" << true;
    QTest::newRow("set local") << "set local search_path = public" << true;
    QTest::newRow("reset") << "RESET search_path" << true;
    QTest::newRow("show") << "SHOW search_path" << true;
    QTest::newRow("show after a comment") << "/* the path */ show search_path" << true;
    QTest::newRow("begin") << "BEGIN" << true;
    QTest::newRow("rollback to savepoint") << "ROLLBACK TO SAVEPOINT a" << true;
    QTest::newRow("select") << "SELECT relname FROM pg_class" << false;
    // It reads a setting, yet it is a query whose function name is itself looked up through the
    // search path.
    QTest::newRow("select of a setting") << "SELECT current_setting('search_path')" << false;
    QTest::newRow("word in a literal") << "select 'show'" << false;
    QTest::newRow("update of a column named set") << "UPDATE t SET set = 1" << false;
    QTest::newRow("settings as a name") << "select settings from t" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKvdbScan::namesNoObject()
{
    QFETCH(QString, sql);
    QFETCH(bool, none);
    QCOMPARE(NamesNoObject(sql), none);
}

// Which statements may run in the program's reading transaction (those that only read) and which
// a cursor can hand out.
void TestKvdbScan::readingAndCursorStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("reading");
    // No row has cursor true with reading false: a cursor query must also be a reading one, while
    // SHOW, EXPLAIN and FETCH read but cannot be declared as a cursor.
    QTest::addColumn<bool>("cursor");
    QTest::newRow("select") << "select * from t" << true << true;
    QTest::newRow("parenthesised select") << "(select 1) union (select 2)" << true << true;
    QTest::newRow("values") << "VALUES (1), (2)" << true << true;
    QTest::newRow("table") << "TABLE t" << true << true;
    QTest::newRow("with select") << "WITH x AS (SELECT 1) SELECT * FROM x" << true << true;
    // A closing semicolon with only a comment after it is still one statement; "select 1; select
    // 2" further down is two and is refused.
    QTest::newRow("end semicolon and comment") << "select 1; -- done" << true << true;
    QTest::newRow("semicolon in a literal") << "select ';' || 'x'" << true << true;
    // The main statement is a select, but the delete in the WITH list still runs, so every part of
    // the list has to be looked at.
    QTest::newRow("with delete") << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false << false;
    QTest::newRow("with insert in a later part")
        << "WITH a AS (SELECT 1), b AS (INSERT INTO t VALUES (1) RETURNING *) SELECT * FROM b" << false << false;
    // FOR UPDATE locks rows, which PostgreSQL refuses in a read-only transaction.
    QTest::newRow("select for update") << "select * from t for update" << false << false;
    QTest::newRow("select into") << "select * into t2 from t" << false << false;
    QTest::newRow("two statements") << "select 1; select 2" << false << false;
    QTest::newRow("select then commit") << "select 1; commit" << false << false;
    QTest::newRow("show") << "SHOW search_path" << true << false;
    QTest::newRow("explain") << "EXPLAIN SELECT 1" << true << false;
    // ANALYZE really executes the statement it explains, so this would delete rows; the
    // parenthesised option in the next row is refused even for a select.
    QTest::newRow("explain analyze") << "EXPLAIN ANALYZE DELETE FROM t" << false << false;
    QTest::newRow("explain (analyze)") << "EXPLAIN (ANALYZE, BUFFERS) SELECT 1" << false << false;
    QTest::newRow("fetch") << "FETCH 10 FROM c" << true << false;
    QTest::newRow("insert returning") << "INSERT INTO t VALUES (1) RETURNING *" << false << false;
    QTest::newRow("update") << "UPDATE t SET a = 1" << false << false;
    QTest::newRow("set") << "SET search_path TO s" << false << false;
    QTest::newRow("begin") << "BEGIN" << false << false;
    QTest::newRow("call") << "CALL p()" << false << false;
    QTest::newRow("empty") << "  " << false << false;
}

void TestKvdbScan::readingAndCursorStatements()
{
    QFETCH(QString, sql);
    QFETCH(bool, reading);
    QFETCH(bool, cursor);
    QCOMPARE(IsReadingStatement(sql), reading);
    QCOMPARE(IsCursorQuery(sql), cursor);
}

void TestKvdbScan::statementEnd_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("body");
    QTest::newRow("none") << "select 1" << "select 1";
    QTest::newRow("semicolon") << "select 1;" << "select 1";
    // The cut is made at the semicolon: "select 1 ;  -- end" gives "select 1 ", and the blank
    // before the semicolon stays.
    QTest::newRow("semicolon, blanks, comment") << "select 1 ;  -- end\n" << "select 1 ";
    QTest::newRow("semicolon in a literal stays") << "select ';'" << "select ';'";
    // Without a semicolon there is nothing to cut, so the comment stays. Text appended to such a
    // result on the same line would become part of the comment.
    QTest::newRow("comment ends the text") << "select 1 -- end" << "select 1 -- end";
}

void TestKvdbScan::statementEnd()
{
    QFETCH(QString, sql);
    QFETCH(QString, body);
    QCOMPARE(StatementWithoutEnd(sql), body);
}

// Statements that may change (or lock against the session's own cursors) what a query reads.
void TestKvdbScan::definitionChanges_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("changes");
    QTest::newRow("alter") << "ALTER TABLE t ADD c int" << true;
    QTest::newRow("drop") << "drop table t" << true;
    QTest::newRow("create index") << "CREATE INDEX i ON t (a)" << true;
    QTest::newRow("select into") << "SELECT * INTO t2 FROM t" << true;
    QTest::newRow("truncate") << "TRUNCATE t" << true;
    // What a DO block or a called procedure does cannot be told from the statement, so both count
    // as possible changes.
    QTest::newRow("do") << "DO $$ BEGIN NULL; END $$" << true;
    QTest::newRow("call") << "CALL p()" << true;
    QTest::newRow("comment") << "COMMENT ON TABLE t IS 'x'" << true;
    // Later statements count as well: judged by its first word alone, this text would pass as a
    // plain update.
    QTest::newRow("update then drop") << "UPDATE t SET a = 1; DROP TABLE t" << true;
    QTest::newRow("update") << "UPDATE t SET a = 1" << false;
    QTest::newRow("insert") << "INSERT INTO t VALUES (1)" << false;
    QTest::newRow("delete") << "DELETE FROM t" << false;
    QTest::newRow("set") << "SET search_path TO s" << false;
    QTest::newRow("commit") << "COMMIT" << false;
    QTest::newRow("savepoint") << "SAVEPOINT a" << false;
    QTest::newRow("release") << "RELEASE SAVEPOINT a" << false;
    QTest::newRow("rollback to") << "ROLLBACK TO SAVEPOINT a" << false;
    QTest::newRow("select") << "SELECT 1" << false;
}

void TestKvdbScan::definitionChanges()
{
    QFETCH(QString, sql);
    QFETCH(bool, changes);
    QCOMPARE(MayChangeDefinitions(sql), changes);
}

// The class is defined in a .cpp file, so its moc output has to be included here, after the
// definition, for the Q_OBJECT code to be built.
KV_TEST_MAIN_CORE(TestKvdbScan)
#include "test_kvdb_scan.moc"

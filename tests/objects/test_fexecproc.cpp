// The execution window against the fixture's routines: the statement builders over small values,
// the argument tree read from the catalogue, and calls whose every output value shows under its
// own argument, checked against what the server itself answers for the same call.
#include "fexecprc.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <memory>

// Checks the execution window at two levels. The plain checks pass hand-built argument trees to
// BuildExecStatement, ExecArgumentValue and ExecNodePath and compare the text that comes back. The
// window checks open a TfrmExecProc through the same opener as the application, type values with
// setValue, run btnExecClick and read the pane back with outputOf, setting it against a direct
// query or a literal. One database, filled in initTestCase, serves the whole run, so what a test
// creates there outlives it, while the host window is started and stopped around each test row.
Q_DECLARE_METATYPE(TkvExecArg)

namespace {

// Builds a plain input argument unless told otherwise. CastType, Array, Composite and Items keep
// the struct's own defaults, so a node made here is written without a cast: 42 stays 42. Tests
// that need a declared type or an array set those fields afterwards on their copy.
TkvExecArg arg(const QString &name, const QString &type, const QString &value, int image = eiIn,
               const QString &mode = QStringLiteral("IN"))
{
    TkvExecArg a;
    a.Name = name;
    a.TypeText = type;
    a.Value = value;
    a.Image = image;
    a.Mode = mode;
    return a;
}

// The RESULT node that heads a function's tree. It stands for what comes back, so the builder
// gives it no place in the call: RESULT, a=1 and b=2 become (1, 2). With array set, the builder is
// expected to wrap the result in array_to_string instead of selecting it with a star.
TkvExecArg result(const QString &type, bool array = false)
{
    TkvExecArg a = arg(QStringLiteral("RESULT"), type, QString(), eiResult, QStringLiteral("OUT"));
    a.Array = array;
    return a;
}

// The output pane's text of a node ("path : value", continued on the lines that follow up to the
// next node's line), or a null string.
QString outputOf(const TfrmExecProc *w, const QString &path)
{
    // Carriage returns are dropped before the split, so an array result joined with CR LF compares
    // equal to a server answer joined with a bare line feed.
    const QStringList lines = w->txtOutput->toPlainText().remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // The separator is part of the prefix, so asking for p_comp does not match the line of
    // p_comp.n, and b does not match a longer name that begins with b.
    const QString head = path + QStringLiteral(" : ");
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(head))
            continue;
        QStringList value{lines[i].mid(head.size())};
        // A value runs on until a line that contains the separator. The lines "RESULT : 1", "2",
        // "3" give back "1\n2\n3". A continuation line holding " : " itself would end the value
        // early, so test values keep clear of that sequence.
        for (int j = i + 1; j < lines.size() && !lines[j].contains(QStringLiteral(" : ")); ++j)
            value << lines[j];
        return value.join(QLatin1Char('\n'));
    }
    // QString compares a null string equal to an empty one, so a missing node looks like an empty
    // value to QCOMPARE. Callers that take their expectation from the server therefore first check
    // that it is not empty.
    return QString();
}

// Keeps what stands before the first separator of each line that has one, so "p_comp.n : 10"
// yields p_comp.n and continuation lines of a multi-line value are skipped. The order of the pane
// is preserved, which lets a test check order and completeness in one comparison.
QStringList outputPaths(const TfrmExecProc *w)
{
    QStringList paths;
    for (const QString &l : w->txtOutput->toPlainText().split(QLatin1Char('\n')))
        if (l.contains(QStringLiteral(" : ")))
            paths << l.section(QStringLiteral(" : "), 0, 0);
    return paths;
}

// Walks from a root caption down through children, one step for each dot: p_comp.n finds the row
// p_comp, then its child n. The loop stops at the first missing step and returns null. Because the
// dot is the separator, a caption that contains one cannot be reached this way.
QTreeWidgetItem *nodeByPath(QTreeWidget *tree, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    QTreeWidgetItem *n = KvListRow(tree, parts.first());
    for (int i = 1; n && i < parts.size(); ++i)
        n = KvChildNode(n, parts[i]);
    return n;
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data
// first, to fill the rows of its namesake. init and cleanup surround each row, not just each
// function. A new test that changes the shared database must leave the objects used by the slots
// after it as they expect them.
class TestFExecProc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void statementText_data();
    void statementText();
    void twinNames_data();
    void twinNames();
    void argumentValues_data();
    void argumentValues();
    void nodePath_data();
    void nodePath();

    void treeFollowsTheCatalogue();
    void tableColumnsKeepTheArgumentImage();
    void editorKeysMoveThroughTheTree();
    void mixedArgumentsShowWhereTheyBelong();
    void procedureIsCalled();
    void callsMatchTheServer_data();
    void callsMatchTheServer();
    void resultFollowsTheFormats_data();
    void resultFollowsTheFormats();
    void callReachesTheChosenOverload_data();
    void callReachesTheChosenOverload();
    void overloadsChangedAfterOpening_data();
    void overloadsChangedAfterOpening();
    void aggregateFromTheWorkSpace();
    void failedCallKeepsTheSessionUsable();
    void secondOpenBringsTheFirstForward();
    void overloadsOpenWindowsOfTheirOwn_data();
    void overloadsOpenWindowsOfTheirOwn();
    void callRunsUnderTheSessionPath_data();
    void callRunsUnderTheSessionPath();

private:
    TfrmExecProc *open(const QString &schema, const QString &name, int type, const QString &signature);
    // Returns nothing because the QVERIFY macros inside it leave through a bare return. A failed
    // check is recorded but ends this helper alone, so the calling test carries on with the value
    // not typed.
    void setValue(TfrmExecProc *w, const QString &path, const QString &value);
    QString oidOf(const QString &signature) const;

    // Lives from initTestCase to cleanupTestCase. It works apart from the window's own connection,
    // so it can answer for the server and can also play the other session that changes overloads
    // while a window is open.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFExecProc::initTestCase()
{
    KvSubInitialize();
    // open() looks up its opener by the name actExec and gives up when there is none, so the
    // window has to be registered before the first test asks for it.
    KvRegisterExecProcWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fexec"));
    KV_REQUIRE_DB(*FDb);
    // The fixture must run before the statements further down: they create tables and functions in
    // the schema ex without creating that schema, and the tests use its routines such as mix, add
    // and record_call.
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/aggregate_exec_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    // Overloads that the server cannot tell apart by values written as typed: each returns the
    // text of its own signature, which the test names it by. Two domains of the same name, in the
    // schema tw and in the schema "tw" (quotes included).
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE SCHEMA ov; CREATE SCHEMA tw; CREATE SCHEMA \"\"\"tw\"\"\";"
                 "CREATE DOMAIN tw.d AS integer; CREATE DOMAIN \"\"\"tw\"\"\".d AS integer;"
                 "CREATE TYPE ov.pair AS (n integer, s text);"
                 "CREATE FUNCTION ov.xh(integer) RETURNS text LANGUAGE sql AS $$SELECT 'xh(integer)'$$;"
                 "CREATE FUNCTION ov.xh(bigint) RETURNS text LANGUAGE sql AS $$SELECT 'xh(bigint)'$$;"
                 "CREATE FUNCTION ov.xh(text) RETURNS text LANGUAGE sql AS $$SELECT 'xh(text)'$$;"
                 "CREATE FUNCTION ov.xg(tw.d) RETURNS text LANGUAGE sql AS $$SELECT 'xg(tw.d)'$$;"
                 "CREATE FUNCTION ov.xg(\"\"\"tw\"\"\".d) RETURNS text LANGUAGE sql AS $$SELECT 'xg(\"tw\".d)'$$;"
                 "CREATE FUNCTION ov.xa(integer[]) RETURNS text LANGUAGE sql AS $$SELECT 'xa(integer[])'$$;"
                 "CREATE FUNCTION ov.xa(ov.pair) RETURNS text LANGUAGE sql AS $$SELECT 'xa(pair)'$$;"
                 "CREATE FUNCTION ov.xv(VARIADIC integer[]) RETURNS text LANGUAGE sql AS $$SELECT 'xv(integer[])'$$;"
                 "CREATE FUNCTION ov.xv(VARIADIC text[]) RETURNS text LANGUAGE sql AS $$SELECT 'xv(text[])'$$;"
                 "CREATE FUNCTION ov.an(integer[]) RETURNS text LANGUAGE sql AS $$SELECT format('an(%s)', coalesce($1::text, 'null'))$$;"
                 "CREATE FUNCTION ov.at(text[]) RETURNS text LANGUAGE sql AS $$SELECT format('at(%s)', coalesce($1::text, 'null'))$$;"
                 "CREATE FUNCTION ov.vn(VARIADIC integer[]) RETURNS text LANGUAGE sql AS $$SELECT format('vn(%s)', coalesce($1::text, 'null'))$$;"
                 "CREATE FUNCTION ov.xd(integer, integer DEFAULT 5) RETURNS text LANGUAGE sql AS $$SELECT 'xd(integer, integer)'$$;"
                 "CREATE FUNCTION ov.xd(integer, text DEFAULT 'x') RETURNS text LANGUAGE sql AS $$SELECT 'xd(integer, text)'$$;"
                 "CREATE PROCEDURE ov.pv(INOUT r text, a integer) LANGUAGE plpgsql AS $$BEGIN r := 'pv(integer)'; END$$;"
                 "CREATE PROCEDURE ov.pv(INOUT r text, a bigint) LANGUAGE plpgsql AS $$BEGIN r := 'pv(bigint)'; END$$;"
                 // A schema and a domain over an array whose names need quotes, procedures with an
                 // OUT place beside the INOUT one, and text values holding quotes and backslashes.
                 "CREATE SCHEMA \"Ab \"\"c\"; CREATE DOMAIN \"Ab \"\"c\".\"ｄ ia\" AS integer[];"
                 "CREATE FUNCTION \"Ab \"\"c\".\"ｆ\"(\"Ab \"\"c\".\"ｄ ia\") RETURNS text LANGUAGE sql AS $$SELECT 'ｆ(ｄ ia)'$$;"
                 "CREATE FUNCTION \"Ab \"\"c\".\"ｆ\"(integer[]) RETURNS text LANGUAGE sql AS $$SELECT 'ｆ(integer[])'$$;"
                 "CREATE FUNCTION \"Ab \"\"c\".\"ｆ\"(text) RETURNS text LANGUAGE sql AS $$SELECT 'ｆ(text) ' || $1$$;"
                 "CREATE FUNCTION \"Ab \"\"c\".\"ｆ\"(varchar) RETURNS text LANGUAGE sql AS $$SELECT 'ｆ(varchar) ' || $1$$;"
                 "CREATE PROCEDURE ov.po(INOUT r text, OUT o integer, a integer) LANGUAGE plpgsql AS $$BEGIN r := 'po(integer)'; o := a; END$$;"
                 "CREATE PROCEDURE ov.po(INOUT r text, OUT o integer, a bigint) LANGUAGE plpgsql AS $$BEGIN r := 'po(bigint)'; o := a; END$$;"
                 "CREATE FUNCTION ov.xp(anyelement) RETURNS text LANGUAGE sql AS $$SELECT 'xp(anyelement)'$$;"
                 "CREATE FUNCTION ov.xp(anycompatible, anycompatible) RETURNS text LANGUAGE sql AS $$SELECT 'xp(anycompatible)'$$;"
                 // Overloads in the schema of one of the twin domains: tw and "TW".
                 "CREATE SCHEMA \"TW\"; CREATE DOMAIN \"TW\".d AS integer;"
                 "CREATE FUNCTION tw.f(tw.d) RETURNS text LANGUAGE sql AS $$SELECT 'f(tw.d)'$$;"
                 "CREATE FUNCTION tw.f(\"TW\".d) RETURNS text LANGUAGE sql AS $$SELECT 'f(\"TW\".d)'$$;"
                 // Arguments with defaults, each routine telling the values it was given; overloads
                 // that a call leaving the defaults out would reach as well, or would not.
                 "CREATE FUNCTION ov.dd(a integer, b integer DEFAULT 5, c text DEFAULT 'c') RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('dd(%s,%s,%s)', a, coalesce(b::text, 'null'), coalesce(c, 'null'))$$;"
                 "CREATE FUNCTION ov.dc(integer, integer DEFAULT 7) RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('dc(%s,%s)', $1, coalesce($2::text, 'null'))$$;"
                 "CREATE FUNCTION ov.dc(integer) RETURNS text LANGUAGE sql AS $$SELECT format('dc(%s)', $1)$$;"
                 "CREATE FUNCTION ov.dn(a integer, b integer DEFAULT 7) RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('dn(%s,%s)', a, coalesce(b::text, 'null'))$$;"
                 "CREATE FUNCTION ov.dn(a integer) RETURNS text LANGUAGE sql AS $$SELECT format('dn(%s)', a)$$;"
                 "CREATE FUNCTION ov.dv(a integer, VARIADIC v integer[] DEFAULT '{8,9}') RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('dv(%s,%s)', a, coalesce(v::text, 'null'))$$;"
                 "CREATE FUNCTION ov.dv(a integer) RETURNS text LANGUAGE sql AS $$SELECT format('dv(%s)', a)$$;"
                 "CREATE FUNCTION ov.dt(a tw.d, b integer DEFAULT 6) RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('dt(%s,%s)', a, coalesce(b::text, 'null'))$$;"
                 "CREATE FUNCTION ov.dt(a \"TW\".d) RETURNS text LANGUAGE sql AS $$SELECT format('dt(TW %s)', a)$$;"
                 "CREATE PROCEDURE ov.pd(INOUT r text, a integer DEFAULT 4) LANGUAGE plpgsql "
                 "AS $$BEGIN r := format('pd(%s)', coalesce(a::text, 'null')); END$$;"
                 // Routines with a default whose overloads another session adds or drops while
                 // their window is open.
                 "CREATE FUNCTION ov.ea(a integer, b integer DEFAULT 7) RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('ea(%s,%s)', a, coalesce(b::text, 'null'))$$;"
                 "CREATE FUNCTION ov.eb(a integer, b integer DEFAULT 7) RETURNS text LANGUAGE sql "
                 "AS $$SELECT format('eb(%s,%s)', a, coalesce(b::text, 'null'))$$;"
                 "CREATE FUNCTION ov.eb(a integer) RETURNS text LANGUAGE sql AS $$SELECT format('eb(%s)', a)$$;"
                 // A table and a function of the logon schema with twins in "EX", and routines that
                 // tell the path they run under and read the table by its bare name.
                 "CREATE SCHEMA \"EX\";"
                 "CREATE TABLE ex.t (v text); INSERT INTO ex.t VALUES ('ex');"
                 "CREATE TABLE \"EX\".t (v text); INSERT INTO \"EX\".t VALUES ('EX');"
                 "CREATE FUNCTION ex.which() RETURNS text LANGUAGE sql AS $$SELECT 'which of ex'$$;"
                 "CREATE FUNCTION \"EX\".which() RETURNS text LANGUAGE sql AS $$SELECT 'which of EX'$$;"
                 "CREATE FUNCTION ex.readt() RETURNS text LANGUAGE plpgsql "
                 "AS $$BEGIN RETURN current_setting('search_path') || ' -> ' || (SELECT v FROM t); END$$;"
                 "CREATE FUNCTION ex.readd(a text DEFAULT ex.which(), b text DEFAULT 'b') RETURNS text LANGUAGE plpgsql "
                 "AS $$BEGIN RETURN a || ', ' || b || ' -> ' || (SELECT v FROM t); END$$;")),
             QString());
}

void TestFExecProc::cleanupTestCase()
{
    // Undoes the setup in reverse: the database object goes first, while what KvSubInitialize set
    // up is still in place.
    FDb.reset();
    KvSubFinalize();
}

void TestFExecProc::init()
{
    // Options are global, and resultFollowsTheFormats overwrites the date and time formats.
    // Resetting them before each row keeps one row's formats out of the next.
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("ex"));
    // A failed check in init makes Qt Test skip the test function for this row, so the tests use
    // FHost.Form without testing it again.
    QVERIFY(FHost.Form);
}

void TestFExecProc::cleanup()
{
    // Runs after a test that returned early on a failed check as well. The tests that count
    // execution windows expect exactly two, so a window left over from an earlier row would break
    // them.
    FHost.Stop();
}

QString TestFExecProc::oidOf(const QString &signature) const
{
    // The regprocedure cast resolves a name together with its argument types, which is what
    // singles out one overload. The signature is pasted into a quoted SQL literal, so it may
    // contain double quotes but no single quote.
    return FDb->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature));
}

// Opens the window the way the application's command does rather than by constructing it. The
// schema and name are the raw catalogue names, while the signature is SQL text used just to find
// the OID. Null means that the signature gave no OID, that no opener is registered, or that the
// active child is not an execution window.
TfrmExecProc *TestFExecProc::open(const QString &schema, const QString &name, int type, const QString &signature)
{
    const QString oid = oidOf(signature);
    // An empty answer would turn into OID 0 further down. Stopping here makes a mistyped signature
    // fail at the caller's own check of the window.
    if (oid.isEmpty())
        return nullptr;
    const TkvObjectWindowOpener opener = KvObjectWindow(QStringLiteral("actExec"));
    if (!opener)
        return nullptr;
    TkvWindowArgs args;
    args.Schema = schema;
    args.Name = name;
    args.ObjectType = type;
    args.OID = oid.toUInt();
    opener(FHost.Form, args);
    // The window is picked up as the active child after the opener has run. Should the opener
    // leave an earlier execution window in front, that one is returned, which is why tests with
    // two windows compare the pointers.
    return qobject_cast<TfrmExecProc *>(FHost.Main->ActiveChild());
}

// Types a value as the user does: select the node, type into the editor over its value column.
void TestFExecProc::setValue(TfrmExecProc *w, const QString &path, const QString &value)
{
    QTreeWidgetItem *n = nodeByPath(w->lstParam, path);
    // The path is the failure text, so a wrong caption in a data row can be read straight from the
    // report.
    QVERIFY2(n, qPrintable(path));
    w->lstParam->setCurrentItem(n);
    // Choosing a node that takes a value brings the editor up. On a composite it stays hidden, so
    // a path that stops at p_comp instead of p_comp.n fails here.
    QVERIFY(w->txtParam->isVisible());
    // Selecting first makes the keys replace the old text instead of adding to it. An empty value
    // sends no key at all and so leaves the old text in place; tests that want a blank argument
    // simply do not touch the node.
    w->txtParam->selectAll();
    QTest::keyClicks(w->txtParam, value);
}

void TestFExecProc::statementText_data()
{
    QTest::addColumn<int>("objType");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("postgresPlus");
    QTest::addColumn<bool>("nativeProcedure");
    QTest::addColumn<QString>("aggKind");
    QTest::addColumn<QList<TkvExecArg>>("roots");
    QTest::addColumn<QString>("expected");
    // The expected Open flag of the statement. In these rows the BEGIN ... END block alone expects
    // false; the SELECT forms and CALL expect true.
    QTest::addColumn<bool>("open");

    const QList<TkvExecArg> addArgs{result(QStringLiteral("int4")), arg(QStringLiteral("a"), QStringLiteral("int4"), QStringLiteral("1")),
                                    arg(QStringLiteral("b"), QStringLiteral("int4"), QStringLiteral("2"))};
    // The logon schema's routine is named with its schema too: the session's path may be one the
    // user set, where the bare name finds a namesake.
    QTest::newRow("function in the logon schema") << 52 << "pub" << false << false << "" << addArgs
                                                  << "SELECT * \r\n  FROM \"pub\".\"add\"(1, 2)" << true;
    QTest::newRow("function in another schema") << 52 << "s" << false << false << "" << addArgs
                                                << "SELECT * \r\n  FROM \"s\".\"add\"(1, 2)" << true;
    // The function is aliased by its own name so that array_to_string can refer to its result.
    // With CR LF as separator an array of three elements arrives as one value of three lines, the
    // shape outputOf puts together again.
    QTest::newRow("array result one element per line")
        << 52 << "s" << false << false << "" << QList<TkvExecArg>{result(QStringLiteral("int4"), true)}
        << "SELECT array_to_string(\"add\",  '\r\n')\r\n  FROM \"s\".\"add\"() AS \"add\"" << true;
    // CALL has a place for each of the three parameters, output ones included. The typed 4 is
    // written as it is, and the blank INOUT b and the OUT c both become NULL, giving (4, NULL,
    // NULL).
    QTest::newRow("procedure with CALL, OUT place NULL")
        << 51 << "pub" << false << true << ""
        << QList<TkvExecArg>{arg(QStringLiteral("a"), QStringLiteral("int4"), QStringLiteral("4")),
                             arg(QStringLiteral("b"), QStringLiteral("int4"), QString(), eiInOut, QStringLiteral("IN/OUT")),
                             arg(QStringLiteral("c"), QStringLiteral("text"), QString(), eiOut, QStringLiteral("OUT"))}
        << "CALL \"pub\".\"add\"(4, NULL, NULL)" << true;
    // The empty parentheses stay in CALL, unlike in the block form further down, where the bare
    // name stands alone.
    QTest::newRow("procedure without arguments") << 51 << "pub" << false << true << "" << QList<TkvExecArg>{}
                                                 << "CALL \"pub\".\"add\"()" << true;
    QTest::newRow("aggregate with SELECT")
        << 128 << "pub" << false << false << "n"
        << QList<TkvExecArg>{result(QStringLiteral("int8")), arg(QStringLiteral("$1"), QStringLiteral("int4"), QStringLiteral("5"))}
        << "SELECT \"pub\".\"add\"(5)" << true;
    // DirectArgs splits the list. It is 1 for this kind, so the first argument, 0.5, stays in the
    // parentheses and the rest, 'x', moves behind ORDER BY.
    QTest::newRow("ordered-set aggregate WITHIN GROUP")
        << 128 << "pub" << false << false << "o"
        << QList<TkvExecArg>{result(QStringLiteral("text")), arg(QStringLiteral("$1"), QStringLiteral("float8"), QStringLiteral("0.5")),
                             arg(QStringLiteral("$2"), QStringLiteral("text"), QStringLiteral("'x'"))}
        << "SELECT \"pub\".\"add\"(0.5) WITHIN GROUP (ORDER BY 'x')" << true;
    QTest::newRow("Advanced Server procedure without arguments")
        << 51 << "pub" << true << false << "" << QList<TkvExecArg>{} << "BEGIN\r\n  \"pub\".\"add\";\r\nEND;" << false;
    // There is no RESULT node here and PostgresPlus is set, yet the expected text is the same
    // one-line SELECT as for a plain aggregate, with both arguments in the parentheses.
    QTest::newRow("Advanced Server aggregate as a block")
        << 128 << "pub" << true << false << ""
        << QList<TkvExecArg>{arg(QStringLiteral("x"), QStringLiteral("int4"), QStringLiteral("1")),
                             arg(QStringLiteral("y"), QStringLiteral("int4"), QStringLiteral("2"))}
        << "SELECT \"pub\".\"add\"(1, 2)" << true;
}

void TestFExecProc::statementText()
{
    QFETCH(int, objType);
    QFETCH(QString, schema);
    QFETCH(bool, postgresPlus);
    QFETCH(bool, nativeProcedure);
    QFETCH(QString, aggKind);
    QFETCH(QList<TkvExecArg>, roots);
    QFETCH(QString, expected);
    QFETCH(bool, open);
    TkvExecTarget t;
    t.ObjType = objType;
    t.Schema = schema;
    t.Name = QStringLiteral("add");
    t.PostgresPlus = postgresPlus;
    // The same value in all rows, so differences between the expected texts come from the columns
    // of the table and not from the server version.
    t.DBVer = 999999;
    t.NativeProcedure = nativeProcedure;
    t.AggKind = aggKind;
    // The count of arguments that stay in the parentheses: one for the kind "o", none declared for
    // the others. The plain aggregate row shows that 0 does not empty its list, since it still
    // expects (5).
    t.DirectArgs = aggKind == QLatin1String("o") ? 1 : 0;
    const TkvExecStatement st = BuildExecStatement(t, roots);
    QCOMPARE(st.Text(), expected);
    QCOMPARE(st.Open, open);
}

// A routine and schema whose names are complete quoted identifiers ("f", quotes included): the
// call names them, not their twins without quotes.
void TestFExecProc::twinNames_data()
{
    QTest::addColumn<int>("objType");
    QTest::addColumn<QList<TkvExecArg>>("roots");
    QTest::addColumn<QString>("expected");
    // The name held by the target is three characters long, the quotes included. Quoting it as an
    // identifier doubles those inner quotes and adds an outer pair, so the SQL shows three quotes
    // on either side of f.
    QTest::newRow("function") << 52 << QList<TkvExecArg>{result(QStringLiteral("int4")), arg(QStringLiteral("a"), QStringLiteral("int4"), QStringLiteral("1"))}
                              << "SELECT * \r\n  FROM \"\"\"s\"\"\".\"\"\"f\"\"\"(1)";
    // The alias and the argument of array_to_string need the same doubling as the function name.
    // If one of them were quoted differently, the expression would refer to something that FROM
    // does not provide.
    QTest::newRow("array result under its own alias")
        << 52 << QList<TkvExecArg>{result(QStringLiteral("int4"), true)}
        << "SELECT array_to_string(\"\"\"f\"\"\",  '\r\n')\r\n  FROM \"\"\"s\"\"\".\"\"\"f\"\"\"() AS \"\"\"f\"\"\"";
    QTest::newRow("procedure") << 51 << QList<TkvExecArg>{} << "CALL \"\"\"s\"\"\".\"\"\"f\"\"\"()";
}

void TestFExecProc::twinNames()
{
    QFETCH(int, objType);
    QFETCH(QList<TkvExecArg>, roots);
    QFETCH(QString, expected);
    TkvExecTarget t;
    t.ObjType = objType;
    t.Schema = QStringLiteral("\"s\"");
    t.Name = QStringLiteral("\"f\"");
    t.DBVer = 999999;
    // Set for the function rows too. They still expect a SELECT, so the flag must matter for
    // procedures and leave object type 52 alone.
    t.NativeProcedure = true;
    QCOMPARE(BuildExecStatement(t, roots).Text(), expected);
}

void TestFExecProc::argumentValues_data()
{
    QTest::addColumn<TkvExecArg>("node");
    QTest::addColumn<QString>("expected");
    TkvExecArg array = arg(QStringLiteral("v"), QStringLiteral("int4[]"), QStringLiteral("1,2,3"));
    array.Array = true;
    TkvExecArg quoted = array;
    // The elements of an array are wrapped into one string literal by the builder, so a quote
    // among them has to be doubled: it's becomes '{it''s}'. A scalar is passed on as typed, which
    // is why a text value such as 'x' carries its own quotes.
    quoted.Value = QStringLiteral("it's");
    TkvExecArg variadic = array;
    variadic.Mode = QStringLiteral("VARIADIC");
    // A composite has no value of its own. Its text is put together from Items in order, so n=1
    // and s='x' give ROW(1, 'x').
    TkvExecArg comp = arg(QStringLiteral("p"), QStringLiteral("pair"), QString());
    comp.Composite = true;
    comp.Items = {arg(QStringLiteral("n"), QStringLiteral("int4"), QStringLiteral("1")),
                  arg(QStringLiteral("s"), QStringLiteral("text"), QStringLiteral("'x'"))};
    TkvExecArg halfComp = comp;
    // comp must still give ROW(1, 'x') in its own row although this copy is changed first, so the
    // copy's attributes have to be independent of the original's.
    halfComp.Items[1].Value.clear();
    QTest::newRow("plain value as typed") << arg(QStringLiteral("a"), QStringLiteral("int4"), QStringLiteral("42")) << "42";
    // Text made of spaces counts as blank, the same as no text.
    QTest::newRow("blank is NULL") << arg(QStringLiteral("a"), QStringLiteral("int4"), QStringLiteral("  ")) << "NULL";
    QTest::newRow("array literal") << array << "'{1,2,3}'";
    QTest::newRow("array literal keeps its quote") << quoted << "'{it''s}'";
    QTest::newRow("variadic array") << variadic << "VARIADIC '{1,2,3}'";
    QTest::newRow("composite row") << comp << "ROW(1, 'x')";
    QTest::newRow("composite with a blank attribute") << halfComp << "ROW(1, NULL)";
    // With the declared type known, every value is that type's.
    TkvExecArg typedValue = arg(QStringLiteral("a"), QStringLiteral("int8"), QStringLiteral("42"));
    // The cast target is ready-made SQL, quoted and qualified by schema, and goes into the
    // statement unchanged. The cast settles the type of the value, so the server no longer infers
    // it from how a literal like 42 looks.
    typedValue.CastType = QStringLiteral("\"pg_catalog\".\"int8\"");
    TkvExecArg typedBlank = typedValue;
    typedBlank.Value.clear();
    TkvExecArg typedVariadic = variadic;
    typedVariadic.CastType = QStringLiteral("\"pg_catalog\".\"_int4\"");
    TkvExecArg typedComp = comp;
    typedComp.CastType = QStringLiteral("\"s\".\"pair\"");
    QTest::newRow("value of the declared type") << typedValue << "CAST(42 AS \"pg_catalog\".\"int8\")";
    QTest::newRow("blank is a NULL of the declared type") << typedBlank << "CAST(NULL AS \"pg_catalog\".\"int8\")";
    QTest::newRow("variadic array of the declared type") << typedVariadic << "VARIADIC CAST('{1,2,3}' AS \"pg_catalog\".\"_int4\")";
    QTest::newRow("row of the declared type") << typedComp << "CAST(ROW(1, 'x') AS \"s\".\"pair\")";
    TkvExecArg typedBlankVariadic = typedVariadic;
    typedBlankVariadic.Value.clear();
    TkvExecArg blankVariadic = variadic;
    blankVariadic.Value.clear();
    // With the type known, the VARIADIC keyword stays and the NULL is a whole array of that type.
    // The next row has no type and expects a bare NULL without the keyword.
    QTest::newRow("blank variadic is a NULL array of the declared type")
        << typedBlankVariadic << "VARIADIC CAST(NULL AS \"pg_catalog\".\"_int4\")";
    QTest::newRow("blank variadic without a declared type is one NULL") << blankVariadic << "NULL";
    // The word NULL typed alone means a NULL array, not an array with one NULL element. As soon as
    // there is a list, as in NULL,NULL, the words are elements and go inside the braces.
    TkvExecArg typedNullVariadic = typedVariadic;
    typedNullVariadic.Value = QStringLiteral("NULL");
    TkvExecArg typedNullArray = typedNullVariadic;
    // Clearing the mode turns the variadic node into an ordinary array, so the same cast is
    // expected without the VARIADIC prefix.
    typedNullArray.Mode.clear();
    TkvExecArg nullElements = typedNullArray;
    nullElements.Value = QStringLiteral("NULL,NULL");
    QTest::newRow("variadic NULL typed is a NULL array of the declared type")
        << typedNullVariadic << "VARIADIC CAST(NULL AS \"pg_catalog\".\"_int4\")";
    QTest::newRow("array NULL typed is a NULL array of the declared type")
        << typedNullArray << "CAST(NULL AS \"pg_catalog\".\"_int4\")";
    QTest::newRow("NULL elements typed stay elements")
        << nullElements << "CAST('{NULL,NULL}' AS \"pg_catalog\".\"_int4\")";
    // A whole array literal typed is that array; elements typed bare are put in braces.
    const QList<QPair<QString, QString>> arrayTypes{{QStringLiteral("int4[]"), QStringLiteral("_int4")},
                                                    {QStringLiteral("text[]"), QStringLiteral("_text")}};
    // Two array types times four values give eight rows. Running both types shows that the
    // treatment of braces does not depend on whether the element type is a number or text.
    for (const auto &[typeText, arrayType] : arrayTypes) {
        const QString cast = QStringLiteral("\"pg_catalog\".\"%1\"").arg(arrayType);
        TkvExecArg literal = arg(QStringLiteral("v"), typeText, QString());
        literal.Array = true;
        literal.CastType = cast;
        // The third value begins with spaces: the opening brace must be recognised behind them,
        // while the spaces themselves stay in the literal. The last value has no brace, so 1
        // becomes {1}.
        const QList<QPair<QString, QString>> typedValues{{QStringLiteral("{NULL}"), QStringLiteral("'{NULL}'")},
                                                         {QStringLiteral("{1,2}"), QStringLiteral("'{1,2}'")},
                                                         {QStringLiteral("  {{1,2},{3,4}}"), QStringLiteral("'  {{1,2},{3,4}}'")},
                                                         {QStringLiteral("1"), QStringLiteral("'{1}'")}};
        // Here quoted is the expected literal text; it hides the TkvExecArg of the same name
        // declared further up.
        for (const auto &[value, quoted] : typedValues) {
            literal.Value = value;
            // The row stores its own copy of the node, so literal can be reused with the next
            // value. The name joins the trimmed value and the type, which keeps the eight names
            // distinct.
            QTest::addRow("%s typed for %s", qPrintable(value.trimmed()), qPrintable(typeText))
                << literal << QStringLiteral("CAST(%1 AS %2)").arg(quoted, cast);
        }
    }
}

void TestFExecProc::argumentValues()
{
    QFETCH(TkvExecArg, node);
    QFETCH(QString, expected);
    QCOMPARE(ExecArgumentValue(node), expected);
}

void TestFExecProc::nodePath_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << QStringList{QStringLiteral("a")} << "a";
    QTest::newRow("attribute") << QStringList{QStringLiteral("p"), QStringLiteral("n")} << "p.n";
    // An empty caption is replaced by (i), attached directly to its parent without a dot. When the
    // empty caption is the parent, as in the next row, the dot before the child remains: (i).n.
    QTest::newRow("unnamed attribute") << QStringList{QStringLiteral("p"), QString()} << "p(i)";
    QTest::newRow("unnamed parent") << QStringList{QString(), QStringLiteral("n")} << "(i).n";
}

void TestFExecProc::nodePath()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QCOMPARE(ExecNodePath(texts), expected);
}

void TestFExecProc::treeFollowsTheCatalogue()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("mix"), otFunction,
                           QStringLiteral("ex.mix(integer,integer,integer[],ex.pair)"));
    QVERIFY(w);
    // RESULT comes first and the arguments follow in declared order, so the indexes used below
    // match this list: 0 is RESULT, 1 is p_in and 5 is p_comp.
    QCOMPARE(KvListCaptions(w->lstParam),
             (QStringList{"RESULT", "p_in", "p_out", "p_io", "p_arr", "p_comp"}));
    // Roles, types and marks as the catalogue gives them.
    const QList<TkvExecArg> roots = w->ArgumentTree();
    QCOMPARE(roots[0].Image, int(eiResult));
    QCOMPARE(roots[1].Image, int(eiIn));
    QCOMPARE(roots[2].Image, int(eiOut));
    QCOMPARE(roots[3].Image, int(eiInOut));
    QCOMPARE(roots[4].TypeText, QStringLiteral("int4[]"));
    QVERIFY(roots[4].Array);
    QVERIFY(roots[5].Composite);
    QStringList attrs;
    for (const TkvExecArg &a : roots[5].Items)
        attrs << a.Name + QLatin1Char(' ') + a.TypeText;
    // The attribute list is compared with the catalogue's. regtype prints integer where the window
    // shows int4, so the server's text is translated before the comparison; the condition on
    // attnum leaves out the system columns.
    QCOMPARE(attrs.join(QLatin1Char(',')),
             FDb->scalar(QStringLiteral("SELECT string_agg(attname || ' ' || atttypid::regtype::text, ',' ORDER BY attnum) "
                                        "FROM pg_attribute WHERE attrelid = 'ex.pair'::regclass AND attnum > 0"))
                 .replace(QStringLiteral("integer"), QStringLiteral("int4")));
    // The caption names the types of the arguments the call takes (IN and INOUT; not the OUT
    // p_out), so overloads have windows of their own.
    QVERIFY2(w->windowTitle().contains(QStringLiteral("ex.mix(int4,int4,_int4,pair) @ ")), qPrintable(w->windowTitle()));
    // A composite node takes no value of its own: its attributes do.
    w->lstParam->setCurrentItem(nodeByPath(w->lstParam, QStringLiteral("p_comp")));
    // The tree is asked for a composite first and then for its attribute, so the test sees the
    // editor go away and come back.
    QVERIFY(!w->txtParam->isVisible());
    w->lstParam->setCurrentItem(nodeByPath(w->lstParam, QStringLiteral("p_comp.n")));
    QVERIFY(w->txtParam->isVisible());
}

// The columns of RETURNS TABLE carry the plain argument image (80), not the output one; they
// still come back as results and take no place in the call.
void TestFExecProc::tableColumnsKeepTheArgumentImage()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("rows_of"), otFunction, QStringLiteral("ex.rows_of(integer)"));
    QVERIFY(w);
    QCOMPARE(KvListCaptions(w->lstParam), (QStringList{"RESULT", "n", "k", "label"}));
    const QList<TkvExecArg> roots = w->ArgumentTree();
    QList<int> images;
    QStringList modes;
    for (const TkvExecArg &a : roots) {
        images << a.Image;
        modes << a.Mode;
    }
    // The input n and the two result columns share one image, so the image cannot tell them apart.
    // The mode can, as the next check shows: IN for the first, TABLE for the others.
    QCOMPARE(images, (QList<int>{eiResult, eiIn, eiIn, eiIn}));
    QCOMPARE(modes.mid(1), (QStringList{"IN", "TABLE", "TABLE"}));
    // Column 0 of the tree item carries the image number under Qt::UserRole, so the item shown can
    // be checked as well as the argument tree.
    QCOMPARE(nodeByPath(w->lstParam, QStringLiteral("k"))->data(0, Qt::UserRole).toInt(), int(eiIn));
    setValue(w, QStringLiteral("n"), QStringLiteral("2"));
    // Must exist before the call: a run ends by showing a message, and this object collects the
    // text of such messages in texts. They then serve as the failure text together with the
    // statement.
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    // The values of one column over several rows stand in one line of the pane, separated by tabs,
    // so the server's rows are joined the same way. Ordering by k assumes that the function
    // returns its rows in that order.
    QCOMPARE(outputOf(w, QStringLiteral("label")),
             FDb->scalar(QStringLiteral("SELECT string_agg(label, E'\\t' ORDER BY k) FROM ex.rows_of(2)")));
}

void TestFExecProc::editorKeysMoveThroughTheTree()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("mix"), otFunction,
                           QStringLiteral("ex.mix(integer,integer,integer[],ex.pair)"));
    QVERIFY(w);
    FHost.Main->activateWindow();
    // Keyboard focus exists only within the active window. Without this wait the focus checks
    // below would depend on how quickly the window system activates the form.
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    w->lstParam->setCurrentItem(nodeByPath(w->lstParam, QStringLiteral("p_in")));
    // The focus may reach the editor only after events have been processed, so the comparison is
    // retried instead of made once.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtParam));
    QTest::keyClicks(w->txtParam, QStringLiteral("7"));
    // Tab and Down go to the next node in tree order (into a composite's attributes, also from
    // the composite itself, which takes no value), Up and Shift+Tab back; each keeps the value
    // typed into the node it leaves. The keys go where the focus is, as the user's do.
    const QList<QPair<int, QString>> steps{{Qt::Key_Tab, "p_out"},  {Qt::Key_Down, "p_io"},   {Qt::Key_Down, "p_arr"},
                                           {Qt::Key_Tab, "p_comp"}, {Qt::Key_Tab, "n"},       {Qt::Key_Up, "p_comp"},
                                           {Qt::Key_Down, "n"},     {Qt::Key_Up, "p_comp"},   {Qt::Key_Backtab, "p_arr"}};
    for (const auto &step : steps) {
        // The receiver is looked up anew for each step because it changes: the editor has the
        // focus on a node that takes a value, but it is hidden on a composite, where the tree must
        // take the key.
        QWidget *target = QApplication::focusWidget();
        QVERIFY2(target == w->txtParam || target == w->lstParam,
                 qPrintable(QStringLiteral("the focus is in %1 before %2").arg(target ? target->objectName() : QStringLiteral("nothing"), step.second)));
        // Shift+Tab arrives as the key Backtab with the Shift modifier still set, so both are
        // sent.
        QTest::keyClick(target, Qt::Key(step.first), step.first == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(w->lstParam->currentItem()->text(0), step.second);
        // The editor lies over the value column of the chosen row, except on a composite.
        if (step.second == QLatin1String("p_comp")) {
            QVERIFY(!w->txtParam->isVisible());
            // Steps into the attribute to see the editor return, then back to p_comp. The way back
            // matters: the next step of the table starts from the composite.
            w->lstParam->setCurrentItem(nodeByPath(w->lstParam, QStringLiteral("p_comp.n")));
            QVERIFY(w->txtParam->isVisible());
            w->lstParam->setCurrentItem(nodeByPath(w->lstParam, QStringLiteral("p_comp")));
        } else {
            QVERIFY(w->txtParam->isVisible());
            // geometry() is measured from the editor's parent and visualItemRect() from the tree's
            // viewport. The equality therefore also requires both to share the same vertical
            // origin.
            QCOMPARE(w->txtParam->geometry().top(), w->lstParam->visualItemRect(w->lstParam->currentItem()).top());
        }
    }
    // Index 1 is p_in. Its 7 was typed before the first Tab and must have survived all nine moves.
    QCOMPARE(w->ArgumentTree().at(1).Value, QStringLiteral("7"));
}

void TestFExecProc::mixedArgumentsShowWhereTheyBelong()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("mix"), otFunction,
                           QStringLiteral("ex.mix(integer,integer,integer[],ex.pair)"));
    QVERIFY(w);
    setValue(w, QStringLiteral("p_in"), QStringLiteral("5"));
    setValue(w, QStringLiteral("p_io"), QStringLiteral("3"));
    setValue(w, QStringLiteral("p_arr"), QStringLiteral("1,2,3"));
    setValue(w, QStringLiteral("p_comp.n"), QStringLiteral("10"));
    // Typed as SQL, with its own quotes, since attributes of a composite are written into ROW(...)
    // as they stand. The array above it is typed as bare elements, which the window puts into a
    // literal.
    setValue(w, QStringLiteral("p_comp.s"), QStringLiteral("'x'"));
    KvDialogAnswers answers;
    w->btnExecClick();
    QCOMPARE(w->wExecStatus, TfrmExecProc::esEndComplite);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("プログラムを実行しました。")});
    // The same call is made on the other connection, with the array and the row written out by
    // hand, so the window's statement does not vouch for itself.
    const QString expectedOut = FDb->scalar(QStringLiteral("SELECT p_out FROM ex.mix(5, 3, '{1,2,3}', ROW(10, 'x'))"));
    const QString expectedIo = FDb->scalar(QStringLiteral("SELECT p_io FROM ex.mix(5, 3, '{1,2,3}', ROW(10, 'x'))"));
    QVERIFY(!expectedOut.isEmpty() && !expectedIo.isEmpty());
    QCOMPARE(outputOf(w, QStringLiteral("p_out")), expectedOut);
    QCOMPARE(outputOf(w, QStringLiteral("p_io")), expectedIo);
    // If the two outputs were equal, showing them under each other's argument would go unnoticed.
    QVERIFY(expectedOut != expectedIo);
    // Input arguments appear with the text the user typed, not with a value from the server: the
    // array has no braces, and p_comp.s keeps its quotes.
    QCOMPARE(outputOf(w, QStringLiteral("p_in")), QStringLiteral("5"));
    QCOMPARE(outputOf(w, QStringLiteral("p_arr")), QStringLiteral("1,2,3"));
    QCOMPARE(outputOf(w, QStringLiteral("p_comp.n")), QStringLiteral("10"));
    QCOMPARE(outputOf(w, QStringLiteral("p_comp.s")), QStringLiteral("'x'"));
    // Every node once, in tree order; the composite itself has no line.
    QCOMPARE(outputPaths(w), (QStringList{"RESULT", "p_in", "p_out", "p_io", "p_arr", "p_comp.n", "p_comp.s"}));
    // A check for a part of the statement, so it holds whether or not a cast surrounds the row.
    QVERIFY(w->LastStatement().contains(QStringLiteral("ROW(10, 'x')")));
    // The result of save is not tested, so the test does not depend on the picture being written.
    w->grab().save(QStringLiteral("/tmp/kv_execproc.png"));
}

void TestFExecProc::procedureIsCalled()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("record_call"), otProcedure,
                           QStringLiteral("ex.record_call(integer,integer,text)"));
    QVERIFY(w);
    // A procedure's tree has no RESULT node; what it gives back appears under its own INOUT or OUT
    // arguments.
    QCOMPARE(KvListCaptions(w->lstParam), (QStringList{"a", "b", "c"}));
    setValue(w, QStringLiteral("a"), QStringLiteral("4"));
    setValue(w, QStringLiteral("b"), QStringLiteral("3"));
    setValue(w, QStringLiteral("c"), QStringLiteral("'abc'"));
    KvDialogAnswers answers;
    w->btnExecClick();
    QCOMPARE(w->wExecStatus, TfrmExecProc::esEndComplite);
    QVERIFY2(w->LastStatement().startsWith(QStringLiteral("CALL ")), qPrintable(w->LastStatement()));
    // The procedure ran in the window's session: its row is there.
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT count(*) FROM ex.calls WHERE a = 4 AND b = 3 AND c = 'abc'"));
    // Read before the comparison call below. That call has the same arguments and would record its
    // own row, after which the count would no longer be 1.
    QCOMPARE(q->AsString(0), QStringLiteral("1"));
    q = FHost.Form->OpenSQL(QStringLiteral("CALL ex.record_call(4, 3, 'abc')"));
    // CALL answers with one row holding the output parameters in order. The input a has no column
    // there, so b is column 0 and c is column 1. Both texts are taken before the query is closed.
    const QString b = q->AsString(0), c = q->AsString(1);
    FHost.Form->qryExec->Close();
    QCOMPARE(outputOf(w, QStringLiteral("b")), b);
    QCOMPARE(outputOf(w, QStringLiteral("c")), c);
    QCOMPARE(outputOf(w, QStringLiteral("a")), QStringLiteral("4"));
}

void TestFExecProc::callsMatchTheServer_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QStringList>("values"); // path=value
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("serverSQL");

    QTest::newRow("default schema") << "ex" << "add" << int(otFunction) << "ex.add(integer,integer)"
                                    << QStringList{"a=1", "b=2"} << "RESULT" << "SELECT ex.add(1, 2)::text";
    // The schema is given raw, space included, while the signature and the server's query need it
    // in quotes.
    QTest::newRow("quoted other schema") << "Other Schema" << "add" << int(otFunction) << "\"Other Schema\".add(integer,integer)"
                                         << QStringList{"a=1", "b=2"} << "RESULT" << "SELECT \"Other Schema\".add(1, 2)::text";
    QTest::newRow("array result") << "ex" << "series" << int(otFunction) << "ex.series(integer)" << QStringList{"n=3"}
                                  << "RESULT" << "SELECT array_to_string(ex.series(3), E'\\n')";
    // The window passes 4,5,6 as one array marked VARIADIC, and the server's query passes three
    // separate values. Both must reach the same sum.
    QTest::newRow("variadic") << "ex" << "total" << int(otFunction) << "ex.total(integer[])" << QStringList{"v=4,5,6"}
                              << "RESULT" << "SELECT ex.total(4, 5, 6)::text";
    QTest::newRow("table column k") << "ex" << "rows_of" << int(otFunction) << "ex.rows_of(integer)" << QStringList{"n=3"}
                                    << "k" << "SELECT string_agg(k::text, E'\\t' ORDER BY k) FROM ex.rows_of(3)";
    QTest::newRow("table column label") << "ex" << "rows_of" << int(otFunction) << "ex.rows_of(integer)" << QStringList{"n=2"}
                                        << "label" << "SELECT string_agg(label, E'\\t' ORDER BY k) FROM ex.rows_of(2)";
    QTest::newRow("no arguments") << "ex" << "noargs" << int(otFunction) << "ex.noargs()" << QStringList{}
                                  << "RESULT" << "SELECT ex.noargs()";
    QTest::newRow("single-attribute row") << "ex" << "one_field" << int(otFunction) << "ex.one_field(ex.pair)"
                                          << QStringList{"p.n=7", "p.s='q'"} << "RESULT"
                                          << "SELECT ex.one_field(ROW(7, 'q'))";
    // An empty node marks a call that has no output to compare; the test then looks for the row
    // that the procedure wrote.
    QTest::newRow("procedure without arguments") << "ex" << "tick" << int(otProcedure) << "ex.tick()" << QStringList{}
                                                 << "" << "";
}

void TestFExecProc::callsMatchTheServer()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(QStringList, values);
    QFETCH(QString, node);
    QFETCH(QString, serverSQL);
    TfrmExecProc *w = open(schema, name, type, signature);
    QVERIFY(w);
    // Splits at the first equals sign and keeps the rest whole, so "p.s='q'" sets the node p.s to
    // 'q' and a value may contain further equals signs.
    for (const QString &v : values)
        setValue(w, v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    if (node.isEmpty()) {
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT count(*) FROM ex.calls WHERE c = 'tick'"));
        // Read in the window's own session, where the call ran, so the row is found even if it has
        // not been committed.
        QCOMPARE(q->AsString(0), QStringLiteral("1"));
        FHost.Form->qryExec->Close();
        return;
    }
    const QString expected = FDb->scalar(serverSQL);
    // A null expectation would match a node that is missing from the pane, and the comparison
    // below would then prove nothing.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(outputOf(w, node), expected);
}

void TestFExecProc::resultFollowsTheFormats_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QStringList>("shown"); // the columns d, t, ts, tt, b of the result's one row
    QTest::newRow("defaults") << "yyyy/MM/dd" << "HH:mm:ss"
                              << QStringList{"2026/03/04", "13:14:15.5", "0500/03/04 05:06:07.25 BC", "01:02:03-05:30", "00FF"};
    // In the 12-hour form the AM or PM mark follows the fraction of a second and stands before the
    // era and before the zone offset, as in "05:06:07.25 AM BC" and "01:02:03 AM -05:30".
    QTest::newRow("day first, 12-hour")
        << "dd/MM/yyyy" << "hh:mm:ss AP"
        << QStringList{"04/03/2026", "01:14:15.5 PM", "04/03/0500 05:06:07.25 AM BC", "01:02:03 AM -05:30", "00FF"};
    // With HH:mm the whole seconds of 01:02:03 are dropped, but 13:14:15.5 keeps its seconds
    // because the fraction must not be lost. The year 500 BC shows its last two digits, 00.
    QTest::newRow("two-digit year, minutes") << "MM/dd/yy" << "HH:mm"
                                             << QStringList{"03/04/26", "13:14:15.5", "03/04/00 05:06:07.25 BC", "01:02-05:30", "00FF"};
}

// The rows a function returns show their dates and times in the user's formats, and every other
// value as the data grids show it.
void TestFExecProc::resultFollowsTheFormats()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QStringList, shown);
    // Runs once for each row of data against a database that keeps the function, so it has to
    // replace what the row before it created.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE OR REPLACE FUNCTION ex.moments() RETURNS TABLE(d date, t time, ts timestamp, tt timetz, b bytea)"
                 " LANGUAGE sql AS $$SELECT date '2026-03-04', time '13:14:15.5', timestamp '0500-03-04 05:06:07.25 BC',"
                 " timetz '01:02:03-05:30', bytea '\\x00ff'$$")),
             QString());
    // A default-constructed QLocale is a copy of the current default, so this must come before
    // setDefault.
    const QLocale before;
    QLocale::setDefault(QLocale::c()); // the AM/PM marks in English
    // Puts the old locale back in its destructor, so it also happens when a failed check returns
    // from the middle of the test.
    struct Restore {
        QLocale l;
        ~Restore() { QLocale::setDefault(l); }
    } restore{before};
    // Set after init has reset the options and before the window is opened, so both the opening
    // and the call see these formats.
    Option.DateFormat = dateFormat;
    Option.TimeFormat = timeFormat;
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("moments"), int(otFunction), QStringLiteral("ex.moments()"));
    QVERIFY(w);
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    QStringList now;
    for (const char *column : {"d", "t", "ts", "tt", "b"})
        now << outputOf(w, QString::fromLatin1(column));
    QCOMPARE(now, shown);
}

// Overloads of one name that differ by integer, bigint and text, by a domain of each twin schema,
// by an array and a composite, by a variadic element type and by a defaulted argument, and
// procedures that differ by an argument's type: every value the call writes is cast to the chosen
// routine's declared type (a blank one, the INOUT place too, is a NULL of that type), so the call
// reaches the routine chosen and none of the others.
void TestFExecProc::callReachesTheChosenOverload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QStringList>("values"); // path=value
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("expected");
    // The caption under which a function's value appears. Within this function the name hides the
    // helper result() from the top.
    const QString result = QStringLiteral("RESULT");
    const int f = otFunction;
    // The bare 50 is typed for three overloads. Without a cast the server would read it as an
    // integer and choose xh(integer) each time; with CAST(50 AS ...) the chosen routine answers
    // with its own name. Unnamed arguments are shown as $1, $2.
    QTest::newRow("integer") << f << "ov.xh(integer)" << QStringList{"$1=50"} << result << "xh(integer)";
    QTest::newRow("bigint") << f << "ov.xh(bigint)" << QStringList{"$1=50"} << result << "xh(bigint)";
    QTest::newRow("text") << f << "ov.xh(text)" << QStringList{"$1=50"} << result << "xh(text)";
    QTest::newRow("domain of tw") << f << "ov.xg(tw.d)" << QStringList{"$1=5"} << result << "xg(tw.d)";
    QTest::newRow("domain of \"tw\"") << f << "ov.xg(\"\"\"tw\"\"\".d)" << QStringList{"$1=5"} << result << "xg(\"tw\".d)";
    QTest::newRow("array") << f << "ov.xa(integer[])" << QStringList{"$1=1,2"} << result << "xa(integer[])";
    QTest::newRow("composite") << f << "ov.xa(ov.pair)" << QStringList{"$1.n=1", "$1.s='x'"} << result << "xa(pair)";
    QTest::newRow("variadic integer") << f << "ov.xv(integer[])" << QStringList{"$1=1,2"} << result << "xv(integer[])";
    QTest::newRow("variadic text") << f << "ov.xv(text[])" << QStringList{"$1=1,2"} << result << "xv(text[])";
    // Both xd overloads accept a single integer through their defaults, so a call with 1 alone
    // would be ambiguous. The second place must be written with its declared type although the
    // user left it blank.
    QTest::newRow("default integer, left blank") << f << "ov.xd(integer,integer)" << QStringList{"$1=1"} << result
                                                 << "xd(integer, integer)";
    QTest::newRow("default text, left blank") << f << "ov.xd(integer,text)" << QStringList{"$1=1"} << result
                                              << "xd(integer, text)";
    QTest::newRow("procedure, INOUT blank, integer") << int(otProcedure) << "ov.pv(text,integer)" << QStringList{"a=7"}
                                                     << "r" << "pv(integer)";
    QTest::newRow("procedure, INOUT blank, bigint") << int(otProcedure) << "ov.pv(text,bigint)" << QStringList{"a=7"}
                                                    << "r" << "pv(bigint)";
    // NULL typed for an array is NULL, as for any other value; inside the braces it is an element.
    QTest::newRow("array, NULL typed") << f << "ov.an(integer[])" << QStringList{"$1=NULL"} << result << "an(null)";
    // The word is recognised in lower case and with spaces around it, so " null " counts as NULL
    // rather than as an array element.
    QTest::newRow("array, null typed in lower case") << f << "ov.an(integer[])" << QStringList{"$1= null "} << result
                                                     << "an(null)";
    QTest::newRow("array of one NULL") << f << "ov.an(integer[])" << QStringList{"$1={NULL}"} << result << "an({NULL})";
    // A whole array literal typed is that array, of integers as of text; elements typed bare are
    // put in braces.
    QTest::newRow("integer array literal") << f << "ov.an(integer[])" << QStringList{"$1={1,2}"} << result << "an({1,2})";
    QTest::newRow("two-dimensional integer array literal")
        << f << "ov.an(integer[])" << QStringList{"$1={{1,2},{3,4}}"} << result << "an({{1,2},{3,4}})";
    QTest::newRow("integer element typed bare") << f << "ov.an(integer[])" << QStringList{"$1=1"} << result << "an({1})";
    QTest::newRow("text array of one NULL") << f << "ov.at(text[])" << QStringList{"$1={NULL}"} << result << "at({NULL})";
    QTest::newRow("text array literal") << f << "ov.at(text[])" << QStringList{"$1={1,2}"} << result << "at({1,2})";
    QTest::newRow("two-dimensional text array literal")
        << f << "ov.at(text[])" << QStringList{"$1={{1,2},{3,4}}"} << result << "at({{1,2},{3,4}})";
    QTest::newRow("text element typed bare") << f << "ov.at(text[])" << QStringList{"$1=1"} << result << "at({1})";
    QTest::newRow("array of NULL elements") << f << "ov.an(integer[])" << QStringList{"$1=NULL,NULL"} << result
                                            << "an({NULL,NULL})";
    QTest::newRow("variadic, NULL typed") << f << "ov.vn(integer[])" << QStringList{"$1=NULL"} << result << "vn(null)";
    QTest::newRow("variadic of NULL elements") << f << "ov.vn(integer[])" << QStringList{"$1=NULL,NULL"} << result
                                               << "vn({NULL,NULL})";
    // Nothing is typed, and both xv overloads are still told apart: the blank becomes a NULL array
    // of the chosen element type behind VARIADIC.
    QTest::newRow("variadic integer, left blank") << f << "ov.xv(integer[])" << QStringList{} << result << "xv(integer[])";
    QTest::newRow("variadic text, left blank") << f << "ov.xv(text[])" << QStringList{} << result << "xv(text[])";
    // A value for the domain is typed as a complete SQL literal with its own quotes, while the
    // plain array in the next row takes bare elements that the window wraps itself.
    QTest::newRow("domain over an array in a quoted schema")
        << f << "\"Ab \"\"c\".\"ｆ\"(\"Ab \"\"c\".\"ｄ ia\")" << QStringList{"$1='{1,2}'"} << result << "ｆ(ｄ ia)";
    QTest::newRow("array beside a domain over it") << f << "\"Ab \"\"c\".\"ｆ\"(integer[])" << QStringList{"$1=1,2"} << result
                                                   << "ｆ(integer[])";
    // C++ escaping doubles the backslashes: the editor receives E'it''s \\x', which the server
    // reads as it's \x. This also shows that the text passes through the cast unchanged.
    QTest::newRow("text holding a quote and a backslash")
        << f << "\"Ab \"\"c\".\"ｆ\"(text)" << QStringList{"$1=E'it''s \\\\x'"} << result << "ｆ(text) it's \\x";
    QTest::newRow("varchar beside text") << f << "\"Ab \"\"c\".\"ｆ\"(character varying)" << QStringList{"$1='a'"} << result
                                         << "ｆ(varchar) a";
    // The signature lists the input types r and a and leaves the OUT parameter o out, although the
    // call has a place for it.
    QTest::newRow("procedure, INOUT and OUT, integer") << int(otProcedure) << "ov.po(text,integer)" << QStringList{"a=7"}
                                                       << "r" << "po(integer)";
    QTest::newRow("procedure, INOUT and OUT, bigint") << int(otProcedure) << "ov.po(text,bigint)" << QStringList{"a=7"}
                                                      << "r" << "po(bigint)";
    QTest::newRow("anyelement") << f << "ov.xp(anyelement)" << QStringList{"$1=1"} << result << "xp(anyelement)";
    // The two values have different types, integer and numeric, which anycompatible brings to a
    // common one. The call must leave room for that instead of forcing a type on each.
    QTest::newRow("anycompatible") << f << "ov.xp(anycompatible,anycompatible)" << QStringList{"$1=1", "$2=2.5"} << result
                                   << "xp(anycompatible)";
    // A blank argument with a default takes the default (NULL typed is NULL), also where leaving
    // it out would let the server choose between this routine and another.
    QTest::newRow("defaults left blank") << f << "ov.dd(integer,integer,text)" << QStringList{"a=1"} << result << "dd(1,5,c)";
    // b is blank and stands before a typed c, so it cannot just be dropped from the end of a
    // positional list. The expected dd(1,5,z) shows its default and the typed value together.
    QTest::newRow("default before a typed argument") << f << "ov.dd(integer,integer,text)" << QStringList{"a=1", "c='z'"}
                                                     << result << "dd(1,5,z)";
    QTest::newRow("NULL typed where a default is") << f << "ov.dd(integer,integer,text)" << QStringList{"a=1", "b=NULL"}
                                                   << result << "dd(1,null,c)";
    // dc(1) would reach the overload with one parameter, which needs no default and so is
    // preferred by the server. To reach the chosen routine the call has to supply the default 7
    // itself, giving dc(1,7).
    QTest::newRow("default beside an overload without it") << f << "ov.dc(integer,integer)" << QStringList{"$1=1"} << result
                                                           << "dc(1,7)";
    QTest::newRow("named default beside an overload") << f << "ov.dn(integer,integer)" << QStringList{"a=1"} << result
                                                      << "dn(1,7)";
    QTest::newRow("variadic default beside an overload") << f << "ov.dv(integer,integer[])" << QStringList{"a=1"} << result
                                                         << "dv(1,{8,9})";
    QTest::newRow("default beside an overload of the twin domain")
        << f << "ov.dt(tw.d,integer)" << QStringList{"a=1"} << result << "dt(1,6)";
    // Both arguments are blank but mean different things: r has no default and becomes NULL, while
    // a takes its default 4.
    QTest::newRow("procedure, default left blank") << int(otProcedure) << "ov.pd(text,integer)" << QStringList{} << "r"
                                                   << "pd(4)";
}

void TestFExecProc::callReachesTheChosenOverload()
{
    QFETCH(int, type);
    QFETCH(QString, signature);
    QFETCH(QStringList, values);
    QFETCH(QString, node);
    QFETCH(QString, expected);
    // The window wants the names as the catalogue stores them, and the signature holds them quoted
    // as SQL. Reading them back through the OID avoids taking quoted identifiers apart, including
    // those with doubled quotes inside.
    const QString schema = FDb->scalar(QStringLiteral("SELECT n.nspname FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                                      "p.pronamespace WHERE p.oid = '%1'::regprocedure")
                                           .arg(signature));
    const QString name = FDb->scalar(QStringLiteral("SELECT proname FROM pg_proc WHERE oid = '%1'::regprocedure").arg(signature));
    TfrmExecProc *w = open(schema, name, type, signature);
    QVERIFY(w);
    for (const QString &v : values)
        setValue(w, v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    // Each routine returns a text that names itself, so a wrong result says which overload was
    // reached, and the statement beside it shows why.
    QVERIFY2(outputOf(w, node) == expected, qPrintable(outputOf(w, node) + QStringLiteral(" from ") + w->LastStatement()));
}

// Another session adds or drops an overload that takes fewer arguments while the window is open:
// the call left with a blank defaulted argument still reaches the routine of the window.
void TestFExecProc::overloadsChangedAfterOpening_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("change"); // run by another session after the window opened
    QTest::addColumn<QString>("expected");
    // Once ea(integer) exists, a call that leaves b out finds an exact match and would answer
    // ea(1). The window must still answer ea(1,7), with b's default.
    QTest::newRow("overload added") << "ov.ea(integer,integer)"
                                    << "CREATE FUNCTION ov.ea(a integer) RETURNS text LANGUAGE sql AS $$SELECT 'ea(' || a || ')'$$"
                                    << "ea(1,7)";
    // Uses a routine of its own, since the change made by a row stays in the database for the rows
    // that follow.
    QTest::newRow("overload dropped") << "ov.eb(integer,integer)" << "DROP FUNCTION ov.eb(integer)" << "eb(1,7)";
}

void TestFExecProc::overloadsChangedAfterOpening()
{
    QFETCH(QString, signature);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    const QString name = FDb->scalar(QStringLiteral("SELECT proname FROM pg_proc WHERE oid = '%1'::regprocedure").arg(signature));
    TfrmExecProc *w = open(QStringLiteral("ov"), name, otFunction, signature);
    QVERIFY(w);
    setValue(w, QStringLiteral("a"), QStringLiteral("1"));
    // Runs on the other connection after the window has read its arguments and the value has been
    // typed. What the window learned about overloads when it opened is out of date by the time of
    // the call.
    QCOMPARE(FDb->exec(change), QString());
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    QVERIFY2(outputOf(w, QStringLiteral("RESULT")) == expected,
             qPrintable(outputOf(w, QStringLiteral("RESULT")) + QStringLiteral(" from ") + w->LastStatement()));
}

void TestFExecProc::aggregateFromTheWorkSpace()
{
    // The work space opens aggregates (128) through the same command.
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("neg_sum"), otAggregate, QStringLiteral("ex.neg_sum(integer)"));
    QVERIFY(w);
    QCOMPARE(KvListCaptions(w->lstParam), (QStringList{"RESULT", "$1"}));
    setValue(w, QStringLiteral("$1"), QStringLiteral("9"));
    KvDialogAnswers answers;
    w->btnExecClick();
    QCOMPARE(w->wExecStatus, TfrmExecProc::esEndComplite);
    QCOMPARE(outputOf(w, QStringLiteral("RESULT")), FDb->scalar(QStringLiteral("SELECT ex.neg_sum(9)::text")));

    TfrmExecProc *h = open(QStringLiteral("ex"), QStringLiteral("hrank"), otAggregate,
                           QStringLiteral("ex.hrank(integer,integer)"));
    QVERIFY(h);
    // $1 is the direct argument and $2 the aggregated one, so they land on different sides of
    // WITHIN GROUP, as in the server's query below.
    setValue(h, QStringLiteral("$1"), QStringLiteral("2"));
    setValue(h, QStringLiteral("$2"), QStringLiteral("3"));
    h->btnExecClick();
    QVERIFY2(h->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + h->LastStatement()));
    QCOMPARE(outputOf(h, QStringLiteral("RESULT")),
             FDb->scalar(QStringLiteral("SELECT ex.hrank(2) WITHIN GROUP (ORDER BY 3)::text")));

    // A hypothetical-set aggregate over VARIADIC "any" takes as many aggregated values as direct
    // ones, though the catalogue lists its argument once: the pane has a place for each side.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE AGGREGATE ex.hvar(VARIADIC \"any\" ORDER BY VARIADIC \"any\") (SFUNC = ordered_set_transition_multi, "
                 "STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL)")),
             QString());
    TfrmExecProc *v = open(QStringLiteral("ex"), QStringLiteral("hvar"), otAggregate, QStringLiteral("ex.hvar(\"any\")"));
    QVERIFY(v);
    // The two places need different captions, because nodeByPath finds a row by its caption; hence
    // the second is "ORDER BY $1".
    QCOMPARE(KvListCaptions(v->lstParam), (QStringList{"RESULT", "$1", "ORDER BY $1"}));
    setValue(v, QStringLiteral("$1"), QStringLiteral("4"));
    setValue(v, QStringLiteral("ORDER BY $1"), QStringLiteral("3"));
    v->btnExecClick();
    QVERIFY2(v->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + v->LastStatement()));
    QCOMPARE(outputOf(v, QStringLiteral("RESULT")),
             FDb->scalar(QStringLiteral("SELECT ex.hvar(4) WITHIN GROUP (ORDER BY 3)::text")));
    // Fixes the number as well as the match. Over the single value 3 a hypothetical 4 sorts second
    // and ranks 2; with the two places exchanged, 3 against 4 would rank 1.
    QVERIFY(FDb->scalar(QStringLiteral("SELECT ex.hvar(4) WITHIN GROUP (ORDER BY 3)::text")) == QStringLiteral("2"));
}

void TestFExecProc::failedCallKeepsTheSessionUsable()
{
    // The session works inside its own transaction block, which a failed call must not break.
    if (!FHost.Form->dbsMain->InTransaction())
        FHost.Form->ExecuteSQL(QStringLiteral("BEGIN"));
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("add"), otFunction, QStringLiteral("ex.add(integer,integer)"));
    QVERIFY(w);
    // A valid string literal that cannot become an integer, so the statement is well formed and
    // the failure comes from the server's conversion.
    setValue(w, QStringLiteral("a"), QStringLiteral("'not a number'"));
    setValue(w, QStringLiteral("b"), QStringLiteral("2"));
    KvDialogAnswers answers;
    w->btnExecClick();
    QCOMPARE(w->wExecStatus, TfrmExecProc::esEndError);
    // Exactly one message: the failure is reported once, and no success message follows it.
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("not a number")), qPrintable(answers.texts.first()));
    // The pane still lists the values typed; the session's transaction goes on.
    QCOMPARE(outputOf(w, QStringLiteral("b")), QStringLiteral("2"));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    // PostgreSQL refuses further statements in a block after an error until it is rolled back, at
    // least to a savepoint. An answer here, together with the open transaction checked above,
    // shows that the block itself survived.
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT 1"));
    QCOMPARE(q->AsString(0), QStringLiteral("1"));
    FHost.Form->qryExec->Close();
}

void TestFExecProc::secondOpenBringsTheFirstForward()
{
    TfrmExecProc *w = open(QStringLiteral("ex"), QStringLiteral("add"), otFunction, QStringLiteral("ex.add(integer,integer)"));
    QVERIFY(w);
    // Same name and argument types in another schema, so the schema has to count when windows are
    // told apart.
    TfrmExecProc *other = open(QStringLiteral("Other Schema"), QStringLiteral("add"), otFunction,
                               QStringLiteral("\"Other Schema\".add(integer,integer)"));
    QVERIFY(other && other != w);
    // Calls Open directly because it returns null when the routine already has a window. The
    // helper open() would return the active child and hide that difference.
    QVERIFY(TfrmExecProc::Open(FHost.Form, QStringLiteral("ex"), QStringLiteral("add"), otFunction,
                               oidOf(QStringLiteral("ex.add(integer,integer)")).toUInt()) == nullptr);
    int n = 0;
    for (QWidget *c : FHost.Main->ChildWindows())
        n += qobject_cast<TfrmExecProc *>(c) ? 1 : 0;
    QCOMPARE(n, 2);
    // The window of the other schema was opened last, so finding the first one active proves that
    // it was brought forward.
    QCOMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(w));
}

// Overloads whose argument types are domains of one name in twin schemas: the window of one is
// open, the other opens a window of its own, which tells them apart in its caption, and each
// window calls its own routine.
void TestFExecProc::overloadsOpenWindowsOfTheirOwn_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("firstResult");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secondResult");
    // Neither domain lies in the routine's own schema here; in the rows on tw.f one of them does.
    // Each pair runs in both orders, so the captions must differ whichever window comes first.
    QTest::newRow("routine of another schema") << "ov.xg(tw.d)" << "xg(tw.d)" << "ov.xg(\"\"\"tw\"\"\".d)" << "xg(\"tw\".d)";
    QTest::newRow("routine of another schema, the other first")
        << "ov.xg(\"\"\"tw\"\"\".d)" << "xg(\"tw\".d)" << "ov.xg(tw.d)" << "xg(tw.d)";
    QTest::newRow("routine of the first domain's schema") << "tw.f(tw.d)" << "f(tw.d)" << "tw.f(\"TW\".d)" << "f(\"TW\".d)";
    QTest::newRow("routine of the first domain's schema, the other first")
        << "tw.f(\"TW\".d)" << "f(\"TW\".d)" << "tw.f(tw.d)" << "f(tw.d)";
}

void TestFExecProc::overloadsOpenWindowsOfTheirOwn()
{
    QFETCH(QString, first);
    QFETCH(QString, firstResult);
    QFETCH(QString, second);
    QFETCH(QString, secondResult);
    // Looked up from the first signature alone: both are overloads of one name in one schema, so
    // the values hold for the second as well.
    const QString schema = FDb->scalar(QStringLiteral("SELECT n.nspname FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                                      "p.pronamespace WHERE p.oid = '%1'::regprocedure")
                                           .arg(first));
    const QString name = FDb->scalar(QStringLiteral("SELECT proname FROM pg_proc WHERE oid = '%1'::regprocedure").arg(first));
    TfrmExecProc *one = open(schema, name, otFunction, first);
    QVERIFY(one);
    TfrmExecProc *two = open(schema, name, otFunction, second);
    QVERIFY(two);
    QVERIFY(two != one);
    QVERIFY2(two->windowTitle() != one->windowTitle(), qPrintable(two->windowTitle()));
    int n = 0;
    for (QWidget *c : FHost.Main->ChildWindows())
        n += qobject_cast<TfrmExecProc *>(c) ? 1 : 0;
    QCOMPARE(n, 2);
    // Both windows are open during the two runs, so a window that took its routine from the one
    // opened last would give the wrong text in the first run.
    const QList<std::pair<TfrmExecProc *, QString>> runs{{one, firstResult}, {two, secondResult}};
    for (const auto &[w, expected] : runs) {
        setValue(w, QStringLiteral("$1"), QStringLiteral("5"));
        KvDialogAnswers answers;
        w->btnExecClick();
        QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
        QVERIFY2(outputOf(w, QStringLiteral("RESULT")) == expected,
                 qPrintable(outputOf(w, QStringLiteral("RESULT")) + QStringLiteral(" from ") + w->LastStatement()));
    }
    // Asked again, each routine brings its own window forward.
    QVERIFY(TfrmExecProc::Open(FHost.Form, schema, name, otFunction, oidOf(first).toUInt()) == nullptr);
    // The second window was in front after opening, so the first must have been raised by the call
    // just made.
    QCOMPARE(FHost.Main->ActiveChild(), static_cast<QWidget *>(one));
}

KV_TEST_MAIN(TestFExecProc)
// The call is the user's statement: the routine runs under the session's path as the user set
// it (for the session, or for a transaction block the user then commits or rolls back), finds a
// temporary table of the session first, and leaves the session's path as it was. A default the
// call writes still reaches the object of the schema it was defined with.
void TestFExecProc::callRunsUnderTheSessionPath_data()
{
    QTest::addColumn<QStringList>("setup"); // the user's statements before the window opens
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QStringList>("values"); // path=value
    QTest::addColumn<QString>("userCall");   // the same call as the user writes it
    QTest::addColumn<QString>("end");        // the user's statement after the call
    // readt reports the path it runs under and the row that a bare t finds. With the path set to
    // "EX" it answers "EX" -> EX, quotes included in the path, so a window that changed the path
    // for its call would show a different text.
    const QString readt = QStringLiteral("SELECT ex.readt()");
    QTest::newRow("session path on the twin") << QStringList{"SET search_path TO \"EX\""} << "ex.readt()" << QStringList{}
                                              << readt << QString();
    // SET LOCAL lasts until the block ends. The window has to work inside the user's block without
    // ending it, or the path would be gone before the routine runs.
    QTest::newRow("path of a block, committed") << QStringList{"BEGIN", "SET LOCAL search_path TO \"EX\""} << "ex.readt()"
                                                << QStringList{} << readt << "COMMIT";
    QTest::newRow("path of a block, rolled back") << QStringList{"BEGIN", "SET LOCAL search_path TO \"EX\""} << "ex.readt()"
                                                  << QStringList{} << readt << "ROLLBACK";
    // PostgreSQL searches the temporary schema before the path, so t is the temporary table
    // although the path is untouched, and the text ends in "temporary".
    QTest::newRow("temporary table") << QStringList{"CREATE TEMP TABLE t AS SELECT 'temporary'::text AS v"} << "ex.readt()"
                                     << QStringList{} << readt << QString();
    // The blank a has the default ex.which(), and b is typed, so the call must write the default
    // itself. The answer is "which of ex, typed -> EX": the default still comes from ex while the
    // table is found through the path.
    QTest::newRow("default of the logon schema beside its twin")
        << QStringList{"SET search_path TO \"EX\""} << "ex.readd(text,text)" << QStringList{"b='typed'"}
        << "SELECT ex.readd(b => 'typed')" << QString();
}

void TestFExecProc::callRunsUnderTheSessionPath()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, signature);
    QFETCH(QStringList, values);
    QFETCH(QString, userCall);
    QFETCH(QString, end);
    TkvConnection *c = FHost.Form->dbsMain;
    // What the session answers to a text of the user's, under its path as it stands.
    auto user = [c](const QString &sql) {
        // A query of its own, so these questions do not disturb the form's shared qryExec. It uses
        // the window's connection, since the path and the temporary table exist in that session
        // alone.
        TkvQuery q;
        q.SetConnection(c);
        // Marks the text as the user's, the same footing on which ExecuteUserSQL runs the setup
        // statements.
        q.SetUserText(true);
        q.SetSQL(sql);
        q.Open();
        const QString v = q.AsString(0);
        q.Close();
        return v;
    };
    // Taken before the setup. It is the value that has to return when a block with SET LOCAL ends,
    // whether by commit or by rollback.
    const QString start = user(QStringLiteral("SHOW search_path"));
    for (const QString &sql : setup)
        FHost.Form->ExecuteUserSQL(sql);
    const QString name = FDb->scalar(QStringLiteral("SELECT proname FROM pg_proc WHERE oid = '%1'::regprocedure").arg(signature));
    TfrmExecProc *w = open(QStringLiteral("ex"), name, otFunction, signature);
    QVERIFY(w);
    for (const QString &v : values)
        setValue(w, v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    // Taken again after the window has opened, so the comparison after the run measures the effect
    // of the call alone.
    const QString before = user(QStringLiteral("SHOW search_path"));
    // Asked in the window's session and before the run. The other connection has neither this path
    // nor this temporary table and would give another answer.
    const QString expected = user(userCall);
    QVERIFY(!expected.isEmpty());
    KvDialogAnswers answers;
    w->btnExecClick();
    QVERIFY2(w->wExecStatus == TfrmExecProc::esEndComplite, qPrintable(answers.texts.join('\n') + '\n' + w->LastStatement()));
    QVERIFY2(outputOf(w, QStringLiteral("RESULT")) == expected,
             qPrintable(outputOf(w, QStringLiteral("RESULT")) + QStringLiteral(" from ") + w->LastStatement()));
    QCOMPARE(user(QStringLiteral("SHOW search_path")), before);
    // An empty text means that the setup opened no block, so there is nothing to end and the path
    // stays as the user set it.
    if (!end.isEmpty()) {
        // The block's end takes its path away: the session's is the one it had before the block.
        FHost.Form->ExecuteUserSQL(end);
        QVERIFY(!c->InTransaction());
        QCOMPARE(user(QStringLiteral("SHOW search_path")), start);
    }
}

#include "test_fexecproc.moc"

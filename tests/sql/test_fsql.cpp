// The SQL window against the real server: splitting and cleaning of the run's text, the
// statement kinds and their ";" rules, result tabs, the result and error dialogs, continuation in
// both commit modes, bind values that arrive exact, history navigation, files, the connection
// held by identity, and the ways into the window.
#include "findexadviser_analysis.h"
#include "ffield.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fsqllog.h"
#include "ftable.h"
#include "ftmplate.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbgrid.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_codeassist.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "rdata.h"
#include "rexplan.h"

#include <Qsci/qscicommandset.h>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QSet>
#include <QTime>
#include <QStringEncoder>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QUrl>

namespace {

QString affected(int n)
{
    return QStringLiteral(" SQLを実行しました。\r\n(対象：%1 レコード )").arg(n);
}

} // namespace

class TestFSQL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void splitStatements();
    void cleanStatement_data();
    void cleanStatement();
    void trailingSemicolon_data();
    void trailingSemicolon();
    void typeNames();
    void bindGridFill_data();
    void bindGridFill();

    void singleSelect_data();
    void singleSelect();
    void twoQueriesTwoTabs();
    void scriptOfEveryKind();
    void stopsAtErrorUnlessContinued();
    void sessionLostStopsTheRunAndIsToldOnce_data();
    void sessionLostStopsTheRunAndIsToldOnce();
    void failedQueryKeepsTheMainTab();
    void continueKeepsTransactionWork();
    void openTransactionSurvivesEveryFailure();
    void transactionStatementsInTheUsersBlock_data();
    void transactionStatementsInTheUsersBlock();
    void refusedCommitBeginsAgain();
    void errorPositionInEditor();
    void tabsInLiteralsKept();
    void partialSelection();
    void bindValuesArriveExact();
    void bindGridAsksFirst();
    void resultsFetchedLazily();
    void largeResultReadAsFarAsLookedAt_data();
    void largeResultReadAsFarAsLookedAt();
    void readingAllShowsProgressAndStopsOnEscape();
    void escapeStopsTheStatementAndSaysSo_data();
    void escapeStopsTheStatementAndSaysSo();
    void outputReadsOnWithProgressAndStopsOnEscape_data();
    void outputReadsOnWithProgressAndStopsOnEscape();
    void historyNavigation();
    void filesSortedByName();
    void shiftJisFileAsTheUserChooses();
    void fileInNoEncodingIsNotOpened();
    void savedFileKeepsItsLineEnds_data();
    void savedFileKeepsItsLineEnds();
    void largeFileLoadsInPiecesAndStopsOnEscape();
    void typingCopiesNoText_data();
    void typingCopiesNoText();
    void connectionByIdentity();
    void closesWithItsConnection();
    void waysIntoTheWindow();
    void explainMode();
    void looksRight();
    void editorKeepsItsHeightWhenTheWindowChangesSize_data();
    void editorKeepsItsHeightWhenTheWindowChangesSize();
    void toolBarFitsA1280Screen();
    void programShortcutsWinInTheEditor_data();
    void programShortcutsWinInTheEditor();
    void typedValueIsWrittenBeforeARunAgain_data();
    void typedValueIsWrittenBeforeARunAgain();

private:
    TfrmSQL *newWindow(const QString &text);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FDir;
};

void TestFSQL::initTestCase()
{
    KvSubInitialize();
    TfrmSQL::Register();
    KvRegisterTableWindow();
    KvRegisterFieldWindow();
    KvRegisterTemplateWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("sqlwin"));
    KV_REQUIRE_DB(*FDb);
}

void TestFSQL::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFSQL::init()
{
    KvResetOptions();
    static int run = 0;
    Option.TempDir = FDir.path() + QStringLiteral("/temp%1/").arg(++run);
    SaveOptions();
    SQLHistoryList.clear();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; CREATE SCHEMA s;"
                                      "CREATE TABLE s.t (id int PRIMARY KEY, name text);"
                                      "INSERT INTO s.t SELECT g, 'n' || g FROM generate_series(1, 3) g;")),
             QString());
    FHost.Start(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form);
}

void TestFSQL::cleanup()
{
    FHost.Stop();
}

TfrmSQL *TestFSQL::newWindow(const QString &text)
{
    auto *w = new TfrmSQL(FHost.Form);
    w->txtSQL->setText(text);
    return w;
}

// ---------------------------------------------------------------------------------------------
// Helpers

void TestFSQL::splitStatements()
{
    const QStringList lines{QStringLiteral("select 1"), QStringLiteral("  ;  "), QStringLiteral("insert"),
                            QStringLiteral("into x;"), QStringLiteral(";"), QStringLiteral("tail")};
    const auto s = SplitSQLStatements(lines);
    QCOMPARE(int(s.size()), 3);
    QCOMPARE(s[0].Lines, QStringList{QStringLiteral("select 1")});
    QCOMPARE(s[0].StartIndex, 0);
    QCOMPARE(s[0].EndIndex, 1);
    QCOMPARE(s[1].Lines, (QStringList{QStringLiteral("insert"), QStringLiteral("into x;")}));
    QCOMPARE(s[1].StartIndex, 2);
    QCOMPARE(s[1].EndIndex, 4);
    QCOMPARE(s[2].Lines, QStringList{QStringLiteral("tail")});
    QCOMPARE(s[2].EndIndex, 5);
    // A text ending in a ";" line leaves an empty last statement.
    const auto t = SplitSQLStatements({QStringLiteral("x"), QStringLiteral(";")});
    QCOMPARE(int(t.size()), 2);
    QVERIFY(t[1].Lines.isEmpty());
}

void TestFSQL::cleanStatement_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("query");
    QTest::addColumn<int>("dropped");
    QTest::newRow("rem lines") << QStringList{"REM", "remark x", "rem\ttext", "", "select 1", "REM end", "  "}
                               << QStringList{"select 1"} << true << 4;
    QTest::newRow("remove stays") << QStringList{"REMOVE x", "REMARKABLE"} << QStringList{"REMOVE x", "REMARKABLE"}
                                  << false << 0;
    QTest::newRow("only rem") << QStringList{"rem", "", "REMARK"} << QStringList{} << false << 3;
    QTest::newRow("layout tabs go, data tabs stay")
        << QStringList{"\tselect\t'a\tb', \"c\td\"", "from t -- x\ty", "where $$p\tq$$ = e'r\\'\ts'"}
        << QStringList{" select 'a\tb', \"c\td\"", "from t -- x\ty", "where $$p\tq$$ = e'r\\'\ts'"} << true << 0;
    QTest::newRow("insert keeps tabs") << QStringList{"insert\tinto t values (1)"}
                                       << QStringList{"insert\tinto t values (1)"} << false << 0;
    QTest::newRow("select last line") << QStringList{"with x as (select 1)", "select\t*"}
                                      << QStringList{"with x as (select 1)", "select *"} << true << 0;
    QTest::newRow("tagged dollar body") << QStringList{"select $f$a\t$$\tb$f$,\t1"}
                                        << QStringList{"select $f$a\t$$\tb$f$, 1"} << true << 0;
}

void TestFSQL::cleanStatement()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QFETCH(bool, query);
    QFETCH(int, dropped);
    int d = -1;
    QCOMPARE(CleanStatement(lines, &d), query);
    QCOMPARE(lines, expected);
    QCOMPARE(d, dropped);
}

void TestFSQL::trailingSemicolon_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strips");
    QTest::newRow("insert") << int(skInsert) << "insert into t values (1);" << true;
    QTest::newRow("upper function keeps") << int(skCreate) << "CREATE FUNCTION f() RETURNS int AS $$ select 1; $$ LANGUAGE sql;" << false;
    QTest::newRow("lower function strips") << int(skCreate) << "create function f() returns int as $$ select 1 $$ language sql;" << true;
    QTest::newRow("update with CREATE and TYPE") << int(skUpdate) << "UPDATE t SET x = 'CREATE  TYPE ';" << false;
    QTest::newRow("do keeps") << int(skExecute) << "do $$ begin null; end $$;" << false;
    QTest::newRow("no semicolon") << int(skDelete) << "delete from t" << false;
    QTest::newRow("commit") << int(skCommit) << "commit;" << true;
}

void TestFSQL::trailingSemicolon()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, strips);
    QCOMPARE(StripsTrailingSemicolon(kind, text), strips);
}

// The bind grid shared by the SQL window and the index adviser: values typed stay while the
// names stay; the user is asked again whenever the rows or their names change.
void TestFSQL::bindGridFill_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QStringList>("values");
    const QStringList none;
    QTest::newRow("first fill") << none << QStringList{"a", "b"} << true << QStringList{"", ""};
    QTest::newRow("same names") << QStringList{"a", "b"} << QStringList{"a", "b"} << false << QStringList{"v0", "v1"};
    QTest::newRow("one more") << QStringList{"a"} << QStringList{"a", "b"} << true << QStringList{"v0", ""};
    QTest::newRow("one fewer") << QStringList{"a", "b"} << QStringList{"a"} << true << QStringList{"v0"};
    QTest::newRow("renamed") << QStringList{"a", "b"} << QStringList{"a", "c"} << true << QStringList{"v0", ""};
}

void TestFSQL::bindGridFill()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, ask);
    QFETCH(QStringList, values);
    QTableWidget grid(0, 3);
    KvFillBindGrid(&grid, before);
    for (int r = 0; r < before.size(); ++r) {
        grid.item(r, 1)->setText(QStringLiteral("v%1").arg(r));
        grid.item(r, 2)->setText(QStringLiteral("text"));
    }
    QCOMPARE(KvFillBindGrid(&grid, after), ask);
    QCOMPARE(grid.rowCount(), after.size());
    for (int r = 0; r < after.size(); ++r) {
        QTableWidgetItem *name = grid.item(r, 0);
        QVERIFY(name && grid.item(r, 1) && grid.item(r, 2));
        QCOMPARE(name->text(), after[r]);
        QVERIFY(!(name->flags() & Qt::ItemIsEditable));
        QVERIFY(grid.item(r, 1)->flags() & Qt::ItemIsEditable);
        QCOMPARE(grid.item(r, 1)->text(), values[r]);
    }
}

void TestFSQL::typeNames()
{
    unsigned oid = 99;
    QVERIFY(TypeNameToFieldType(QStringLiteral("bigint"), oid));
    QCOMPARE(oid, 20u);
    QVERIFY(TypeNameToFieldType(QStringLiteral("numeric"), oid));
    QCOMPARE(oid, 1700u);
    QVERIFY(TypeNameToFieldType(QStringLiteral("bigserial"), oid));
    QCOMPARE(oid, 20u); // never a 32-bit field
    QVERIFY(!TypeNameToFieldType(QStringLiteral("Integer"), oid));
    QCOMPARE(oid, 0u);
    QVERIFY(!TypeNameToFieldType(QStringLiteral("integer[]"), oid));
    QVERIFY(!TypeNameToFieldType(QString(), oid));
    QCOMPARE(ElapsedText(3723004), QStringLiteral("01:02:03.004"));
}

// ---------------------------------------------------------------------------------------------
// Runs

void TestFSQL::singleSelect_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "SELECT id FROM s.t ORDER BY id";
    QTest::newRow("semicolon") << "SELECT id FROM s.t ORDER BY id;";
    QTest::newRow("comments and rem") << "REM the ids\n-- a comment\nSELECT id /* c */ FROM s.t ORDER BY id\n\n";
}

void TestFSQL::singleSelect()
{
    QFETCH(QString, text);
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(text);
    w->actExecExecute();
    QCOMPARE(a.texts, QStringList());
    QCOMPARE(w->SQLCount(), 1);
    QCOMPARE(w->pagData->count(), 1);
    QCOMPARE(w->pagData->tabText(0), QStringLiteral("結果"));
    TkvQuery *q = w->ResultQuery(0);
    QVERIFY(q && q->Active());
    q->FetchAll();
    QCOMPARE(q->RecordCount(), 3);
    QCOMPARE(w->ResultGrid(0)->DataSet(), q);
    QVERIFY(FHost.Main->StatusText().startsWith(QStringLiteral("処理時間(HH:MM:SS.Ms)：00:00:")));
}

void TestFSQL::twoQueriesTwoTabs()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select 1 as a\n;\nselect 2 as b, 3 as c\n;\nselect 'x' ; select 'y'"));
    w->actExecExecute();
    QCOMPARE(w->pagData->count(), 3);
    QCOMPARE(w->pagData->tabText(1), QStringLiteral("結果2"));
    QCOMPARE(w->pagData->tabText(2), QStringLiteral("結果3"));
    QCOMPARE(w->ResultQuery(1)->FieldCount(), 2);
    QCOMPARE(w->ResultGrid(1)->DataSet(), w->ResultQuery(1));
    // Two statements on one line are one statement, sent whole.
    QCOMPARE(w->SQLCount(), 3);
    QCOMPARE(a.texts, QStringList());
    // The next run drops the extra tabs.
    w->txtSQL->setText(QStringLiteral("select 5"));
    w->actExecExecute();
    QCOMPARE(w->pagData->count(), 1);
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("5"));
}

void TestFSQL::scriptOfEveryKind()
{
    const QString script = QStringLiteral(
        "REM a script of every kind\n"
        "select count(*) from s.t\n"
        ";\n"
        "insert into s.t values (10, 'ten'), (11, 'eleven');\n"
        ";\n"
        "-- comment line\n"
        "update s.t set name = upper(name) where id >= 10\n"
        ";\n"
        "create table s.u (x int);\n"
        ";\n"
        "do $$ begin insert into s.u values (1); insert into s.u values (2); end $$;\n"
        ";\n"
        "CREATE FUNCTION s.f(a int) RETURNS int LANGUAGE plpgsql AS $$\n"
        "begin\n"
        "  return a + 1;\n"
        "end;\n"
        "$$;\n"
        ";\n"
        "select s.f(41) as answer, (select count(*) from s.u) as u\n"
        ";\n"
        "insert into s.missing values (1)\n"
        ";\n"
        "delete from s.t where id = 11\n");
    KvDialogAnswers a;
    a.tick = {QStringLiteral("処理を続行する")};
    TfrmSQL *w = newWindow(script);
    w->actExecExecute();
    const QStringList texts = a.texts;
    QCOMPARE(texts.size(), 7);
    QCOMPARE(texts[0], affected(2));
    QCOMPARE(texts[1], affected(2));
    QCOMPARE(texts[2], affected(0));
    QCOMPARE(texts[3], affected(0));
    QCOMPARE(texts[4], affected(0));
    QVERIFY2(texts[5].contains(QStringLiteral("s.missing")), qPrintable(texts[5]));
    QCOMPARE(texts[6], affected(1));
    // The check boxes: "hide" offered while statements follow, "continue" on the error.
    QCOMPARE(a.requests[0].Options, QStringList{QStringLiteral("以降の結果ダイアログを表示しない")});
    QCOMPARE(a.requests[5].Options, QStringList{QStringLiteral("処理を続行する")});
    QCOMPARE(a.requests[5].Flags & 0xF0u, unsigned(MB_ICONWARNING));
    QCOMPARE(a.requests[6].Options, QStringList()); // the last statement offers none
    // Two queries: two tabs; the second shows the function's answer and the DO block's rows.
    QCOMPARE(w->pagData->count(), 2);
    TkvQuery *q = w->ResultQuery(w->SQLCount() - 3);
    QCOMPARE(q->AsString(0), QStringLiteral("42"));
    QCOMPARE(q->AsString(1), QStringLiteral("2"));
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("3"));
    QCOMPARE(w->SQLCount(), 9);
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(id || name, ',' order by id) from s.t")),
             QStringLiteral("1n1,2n2,3n3,10TEN"));
}

void TestFSQL::stopsAtErrorUnlessContinued()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("insert into s.t values (20, 'a')\n;\nselect 1/0\n;\ninsert into s.t values (21, 'b')\n"));
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 2);
    QVERIFY(a.texts[1].contains(QStringLiteral("division by zero")));
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id in (20, 21)")), QStringLiteral("1"));
    // The failed statement's lines are marked in the editor.
    int l1, i1, l2, i2;
    w->txtSQL->getSelection(&l1, &i1, &l2, &i2);
    QCOMPARE(l1, 2);
}

// The session ends before a run of three statements: the first statement finds the loss, which
// is told once with the server's reason; the run stops there (going on is not offered, and a tick
// given earlier does not carry it on), and the connection window's offer to log on again follows
// without telling the loss a second time.
void TestFSQL::sessionLostStopsTheRunAndIsToldOnce_data()
{
    QTest::addColumn<bool>("continueTicked");
    QTest::newRow("continue not ticked") << false;
    QTest::newRow("continue ticked") << true;
}

void TestFSQL::sessionLostStopsTheRunAndIsToldOnce()
{
    QFETCH(bool, continueTicked);
    KvDialogAnswers a(IDNO); // the offer to log on again is answered no
    if (continueTicked)
        a.tick = {QStringLiteral("処理を続行する")};
    TfrmSQL *w = newWindow(QStringLiteral("select 1\n;\ninsert into s.t values (60, 'x')\n;\nselect 3"));
    const int pid = FHost.Form->MYSID;
    QVERIFY(pid > 0);
    // The server ends the session before it answers (the window's events do not run meanwhile).
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 120000)").arg(pid)), QStringLiteral("t"));
    w->actExecExecute();
    QCOMPARE(w->SQLCount(), 1);
    QCOMPARE(a.texts.size(), 1);
    QCOMPARE(a.requests[0].Options, QStringList());
    const QString lost = QStringLiteral("データベースとの接続が切断されました。");
    const QString reason = QStringLiteral("terminating connection due to administrator command");
    QVERIFY2(a.texts[0].startsWith(lost) && a.texts[0].contains(reason), qPrintable(a.texts[0]));
    QTRY_VERIFY_WITH_TIMEOUT(a.shown(QStringLiteral("同じ設定で再接続しますか？")), 10000);
    QCOMPARE(a.texts.size(), 2);
    QCOMPARE(a.texts.join(QString()).count(reason), 1);
    QCOMPARE(a.texts.join(QString()).count(lost), 1);
}

// The run's first query fails and the run goes on: the main frame stays on the tab "結果", each
// later query reads into a frame on a tab of its own, and the next run, which drops those tabs,
// reads into the main frame again.
void TestFSQL::failedQueryKeepsTheMainTab()
{
    KvDialogAnswers a;
    a.tick = {QStringLiteral("処理を続行する")};
    TfrmSQL *w = newWindow(QStringLiteral("select 1/0\n;\nselect 2 as b\n;\nselect 3 as c"));
    QPointer<TfraData> main(w->fraData);
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 1);
    QVERIFY2(a.texts[0].contains(QStringLiteral("division by zero")), qPrintable(a.texts[0]));
    QCOMPARE(w->pagData->count(), 3);
    QCOMPARE(w->pagData->tabText(0), QStringLiteral("結果"));
    QVERIFY(w->pagData->widget(0)->isAncestorOf(w->fraData));
    QCOMPARE(w->ResultQuery(1)->AsString(0), QStringLiteral("2"));
    QCOMPARE(w->ResultQuery(2)->AsString(0), QStringLiteral("3"));
    QCOMPARE(w->ResultGrid(1)->DataSet(), w->ResultQuery(1));
    QCOMPARE(w->ResultGrid(2)->DataSet(), w->ResultQuery(2));

    w->txtSQL->setText(QStringLiteral("select 5"));
    w->actExecExecute();
    QVERIFY(main);
    QCOMPARE(w->pagData->count(), 1);
    QVERIFY(w->pagData->widget(0)->isAncestorOf(w->fraData));
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("5"));
    QCOMPARE(w->ResultGrid(0)->DataSet(), w->ResultQuery(0));
}

void TestFSQL::continueKeepsTransactionWork()
{
    // Explicit transactions: the connection runs inside one; the failed statement is rolled back
    // to the point before it, and the work before and after it stays in the transaction.
    FHost.CloseAll();
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    KvDialogAnswers a;
    a.tick = {QStringLiteral("処理を続行する")};
    TfrmSQL *w = newWindow(QStringLiteral("insert into s.t values (30, 'a')\n;\ninsert into s.t values (30, 'dup')\n;\n"
                                          "insert into s.t values (31, 'b')\n;\nselect count(*) from s.t where id >= 30"));
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 3);
    QVERIFY(a.texts[1].contains(QStringLiteral("duplicate key")));
    QVERIFY(FHost.Form->dbsMain->InTransaction());
    QCOMPARE(w->ResultQuery(3)->AsString(0), QStringLiteral("2"));
    // Not committed: another session sees nothing yet.
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id >= 30")), QStringLiteral("0"));
    FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(name, ',' order by id) from s.t where id >= 30")),
             QStringLiteral("a,b"));
    // The same script with automatic commits: each statement on its own.
    Option.UpdateToCommit = true;
}

// Inside the user's block the window runs a statement that sets the transaction's own
// characteristics, which the server takes only outside a subtransaction, without its savepoint;
// and a query followed by more statements in one text, which the server does not prepare, at its
// first attempt: the block is not left in error, and the statements after it do their work.
void TestFSQL::transactionStatementsInTheUsersBlock_data()
{
    QTest::addColumn<QString>("text");  // run in the SQL window after BEGIN
    QTest::addColumn<bool>("open");     // the block is open after it
    QTest::addColumn<QString>("level"); // the block's isolation after it, when it is open
    const QString serializable = QStringLiteral("serializable");
    QTest::newRow("SET TRANSACTION ISOLATION LEVEL") << "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE" << true << serializable;
    QTest::newRow("SET TRANSACTION, DEFERRABLE") << "set transaction isolation level serializable, read write, deferrable" << true
                                                  << serializable;
    QTest::newRow("SET LOCAL transaction_isolation") << "SET LOCAL transaction_isolation TO 'repeatable read'" << true
                                                      << "repeatable read";
    QTest::newRow("query, then COMMIT in one text") << "SELECT 1 AS one; COMMIT" << false << QString();
    QTest::newRow("two queries in one text") << "SELECT 1 AS one; SELECT 2 AS two" << true << "read committed";
}

void TestFSQL::transactionStatementsInTheUsersBlock()
{
    QFETCH(QString, text);
    QFETCH(bool, open);
    QFETCH(QString, level);
    TkvConnection *conn = FHost.Form->dbsMain;
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("BEGIN"));
    w->actExecExecute();
    QVERIFY(conn->InTransaction());
    a.clear();
    w->txtSQL->setText(text);
    w->actExecExecute();
    for (const QString &t : std::as_const(a.texts))
        QVERIFY2(t.startsWith(QStringLiteral(" SQLを実行しました。")), qPrintable(t));
    QCOMPARE(conn->InTransaction(), open);
    if (!open)
        return;
    TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SHOW transaction_isolation"));
    QCOMPARE(q->AsString(0), level);
    q->Close();
    // The block goes on and commits what follows.
    a.clear();
    w->txtSQL->setText(QStringLiteral("insert into s.t values (60, 'in the block')"));
    w->actExecExecute();
    QCOMPARE(a.texts, QStringList{affected(1)});
    FHost.Form->ExecuteSQL(QStringLiteral("COMMIT"));
    QCOMPARE(FDb->scalar(QStringLiteral("select name from s.t where id = 60")), QStringLiteral("in the block"));
}

void TestFSQL::openTransactionSurvivesEveryFailure()
{
    // Explicit transactions and a row of the user's, not yet committed.
    FHost.CloseAll();
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    TkvConnection *conn = FHost.Form->dbsMain;
    QVERIFY(conn->InTransaction());
    FHost.Form->ExecuteSQL(QStringLiteral("insert into s.t values (40, 'mine')"));
    // What the session sees; raises when its transaction is aborted.
    const auto seen = [conn](const QString &Where) {
        qint64 rows = -1;
        conn->Exec(QStringLiteral("select 1 from s.t where ") + Where, &rows);
        return rows;
    };
    KvDialogAnswers a;

    // The user's own savepoint, typed: the program puts none of its own around its control.
    TfrmSQL *w = newWindow(QStringLiteral("SAVEPOINT a\n;\ninsert into s.t values (41, 'undone')\n;\n"
                                          "ROLLBACK TO SAVEPOINT a\n;\nRELEASE SAVEPOINT a\n;\n"
                                          "insert into s.t values (42, 'kept')"));
    w->actExecExecute();
    // Every statement ran: no error among the answers.
    QCOMPARE(a.texts, (QStringList{affected(0), affected(1), affected(0), affected(0), affected(1)}));
    QCOMPARE(seen(QStringLiteral("id = 41")), 0);
    QCOMPARE(seen(QStringLiteral("id = 42")), 1);

    // A bind type the server cannot read as a type name.
    a.clear();
    w->txtSQL->setText(QStringLiteral("select :v as v"));
    w->actExecExecute();
    w->grdParam->item(0, 1)->setText(QStringLiteral("x"));
    w->grdParam->item(0, 2)->setText(QStringLiteral("varchar("));
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 1);
    QVERIFY2(a.last().contains(QStringLiteral("syntax")) || a.last().contains(QStringLiteral("varchar(")), qPrintable(a.last()));
    QCOMPARE(seen(QStringLiteral("id = 40")), 1);

    // A plan the server refuses.
    a.clear();
    w->grdParam->item(0, 2)->setText(QString());
    w->btnExplan->setChecked(true);
    w->btnExplanClick();
    w->txtSQL->setText(QStringLiteral("select nosuch from s.t"));
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 1);
    QVERIFY(a.last().contains(QStringLiteral("nosuch")));
    QCOMPARE(seen(QStringLiteral("id = 40")), 1);

    // A data page whose free condition fails.
    a.clear();
    auto *table = FHost.Open<TfrmTable>(otTable, QStringLiteral("s"), QStringLiteral("t"), omData);
    QVERIFY(table);
    table->cmbWhere->setEditText(QStringLiteral("nosuch = 1"));
    table->btnExec->trigger();
    QVERIFY(a.shown(QStringLiteral("nosuch")));
    QCOMPARE(seen(QStringLiteral("id = 40")), 1);
    // The same page with a good condition reads the session's rows, the uncommitted one too.
    table->cmbWhere->setEditText(QStringLiteral("id >= 40"));
    table->btnExec->trigger();
    table->fraData->qryData->FetchAll();
    QCOMPARE(table->fraData->qryData->RecordCount(), 2);

    // The index adviser on an UPDATE: analysed, and nothing it changed stays.
    const TkvAdviserResult r =
        AnalyzeStatement(conn, {QStringLiteral("update s.t set name = 'changed' where name = 'n1'")}, QStringLiteral("s"), 2);
    QVERIFY(!r.PlanLines.isEmpty());
    QCOMPARE(seen(QStringLiteral("name = 'changed'")), 0);

    // The row is there for the session, unseen by any other, until the commit makes it durable.
    QCOMPARE(seen(QStringLiteral("id = 40 and name = 'mine'")), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id >= 40")), QStringLiteral("0"));
    FHost.Main->Action(QStringLiteral("actDBCommit"))->trigger();
    QVERIFY(conn->InTransaction());
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(id::text, ',' order by id) from s.t where id >= 40")),
             QStringLiteral("40,42"));
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(name, ',' order by id) from s.t where id <= 3")),
             QStringLiteral("n1,n2,n3"));
    Option.UpdateToCommit = true;
}

void TestFSQL::refusedCommitBeginsAgain()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.d (k int UNIQUE DEFERRABLE INITIALLY DEFERRED)")), QString());
    FHost.CloseAll();
    Option.UpdateToCommit = false;
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    TkvConnection *conn = FHost.Form->dbsMain;
    FHost.Form->ExecuteSQL(QStringLiteral("insert into s.d values (1), (1)"));
    KvDialogAnswers a;
    // The server refuses the COMMIT: the user reads why, and the next statement is again in a
    // transaction that the rollback command undoes.
    FHost.Main->Action(QStringLiteral("actDBCommit"))->trigger();
    QCOMPARE(a.texts.size(), 1);
    QVERIFY2(a.last().contains(QStringLiteral("duplicate key")), qPrintable(a.last()));
    QVERIFY(conn->InTransaction());
    FHost.Form->ExecuteSQL(QStringLiteral("insert into s.t values (50, 'later')"));
    FHost.Main->Action(QStringLiteral("actDBRollback"))->trigger();
    QVERIFY(conn->InTransaction());
    qint64 rows = -1;
    conn->Exec(QStringLiteral("select 1 from s.t where id = 50"), &rows);
    QCOMPARE(rows, 0);
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id = 50")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.d")), QStringLiteral("0"));
    Option.UpdateToCommit = true;
}

void TestFSQL::errorPositionInEditor()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select 1\n;\nREM x\n\nselect id,\n       nosuchcol\nfrom s.t\n"));
    w->actExecExecute();
    QCOMPARE(a.texts.size(), 1);
    QCOMPARE(w->ErrorLine(), 5);
    QCOMPARE(w->ErrorColumn(), 7);
    QCOMPARE(w->txtSQL->selectedText(), QStringLiteral("nosuchcol"));
}

void TestFSQL::tabsInLiteralsKept()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select\t'a\tb' as v,\t\"x\ty\".n\nfrom (select 1 as n) \"x\ty\""));
    w->actExecExecute();
    QCOMPARE(a.texts, QStringList());
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("a\tb"));
}

void TestFSQL::partialSelection()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select 1\n;\nselect 2 as two\n;\nselect 3"));
    w->txtSQL->setSelection(2, 0, 2, 15);
    w->actExecExecute();
    QCOMPARE(w->SQLCount(), 1);
    QCOMPARE(w->ResultQuery(0)->FieldByName(QStringLiteral("two")).name, QStringLiteral("two"));
    Option.UsePartial = false;
    w->txtSQL->setSelection(2, 0, 2, 15);
    w->actExecExecute();
    QCOMPARE(w->SQLCount(), 3);
    // Text typed over a selection replaces it, and the run takes the new text whole.
    Option.UsePartial = true;
    w->txtSQL->setFocus();
    w->txtSQL->selectAll(true);
    QVERIFY(w->txtSQL->hasSelectedText());
    QTest::keyClicks(w->txtSQL, QStringLiteral("select 302 as x"));
    QCOMPARE(w->txtSQL->QsciScintilla::text(), QStringLiteral("select 302 as x"));
    w->actExecExecute();
    QCOMPARE(w->SQLCount(), 1);
    QCOMPARE(w->ResultQuery(0)->FieldByName(QStringLiteral("x")).name, QStringLiteral("x"));
}

void TestFSQL::bindValuesArriveExact()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.b (i bigint, n numeric, t text, z text, ts timestamptz)")), QString());
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("insert into s.b values (:i, :n, :t, :z, :ts)"));
    w->actExecExecute(); // the first run shows the grid
    QVERIFY(!w->grdParam->isHidden());
    QCOMPARE(w->grdParam->rowCount(), 5);
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("バインド変数値を入力して下さい。"));
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.b")), QStringLiteral("0"));
    const QStringList values{QStringLiteral("9007199254740993"), QStringLiteral("12345678901234567890.123456789"),
                             QStringLiteral("a\tb\tc"), QString(), QStringLiteral("2024-02-29 23:59:59.123456+09")};
    for (int r = 0; r < 5; ++r)
        w->grdParam->item(r, 1)->setText(values[r]);
    w->grdParam->item(0, 2)->setText(QStringLiteral("bigint"));
    w->grdParam->item(1, 2)->setText(QStringLiteral("numeric"));
    w->grdParam->item(4, 2)->setText(QStringLiteral("timestamp with time zone"));
    w->actExecExecute();
    QCOMPARE(a.texts.last(), affected(1));
    QCOMPARE(FDb->scalar(QStringLiteral("select i = 9007199254740993 from s.b")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("select n::text from s.b")), QStringLiteral("12345678901234567890.123456789"));
    QCOMPARE(FDb->scalar(QStringLiteral("select t = E'a\\tb\\tc' from s.b")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("select z is null from s.b")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("select ts = '2024-02-29 14:59:59.123456+00' from s.b")), QStringLiteral("t"));
    // Without a type the server infers it: still exact.
    w->txtSQL->setText(QStringLiteral("select :i::bigint + 0 as x, :n * 1 as y"));
    w->actExecExecute();
    QCOMPARE(w->grdParam->rowCount(), 2);
    w->grdParam->item(0, 1)->setText(QStringLiteral("9007199254740993"));
    w->grdParam->item(1, 1)->setText(QStringLiteral("12345678901234567890.123456789"));
    w->actExecExecute();
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("9007199254740993"));
    QCOMPARE(w->ResultQuery(0)->AsString(1), QStringLiteral("12345678901234567890.123456789"));
}

void TestFSQL::bindGridAsksFirst()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select :a as a\n;\nselect :b as b"));
    w->actExecExecute();
    QCOMPARE(w->SQLCount(), 0);
    w->grdParam->item(0, 1)->setText(QStringLiteral("one"));
    w->actExecExecute(); // the first runs, the second changes the grid and stops the run
    QCOMPARE(w->ResultQuery(0)->AsString(0), QStringLiteral("one"));
    QCOMPARE(w->pagData->count(), 1);
    QCOMPARE(w->grdParam->item(0, 0)->text(), QStringLiteral("b"));
    w->actExecExecute(); // now the first no longer matches
    QCOMPARE(w->grdParam->item(0, 0)->text(), QStringLiteral("a"));
    QCOMPARE(w->SQLCount(), 0);
    // An unknown type name is refused by the server's answer.
    w->grdParam->item(0, 2)->setText(QStringLiteral("nosuchtype"));
    w->actExecExecute();
    QVERIFY(a.texts.last().contains(QStringLiteral("nosuchtype")));
    // A type name the look-up cannot even parse: where its error points is in the look-up's own
    // text, so nothing of the statement is selected (a selection would be all the next run runs).
    w->grdParam->item(0, 2)->setText(QStringLiteral("int4 int4 ((("));
    w->txtSQL->setCursorPosition(0, 0);
    w->actExecExecute();
    QVERIFY(!w->txtSQL->hasSelectedText());
    QCOMPARE(w->ErrorLine(), -1);
}

void TestFSQL::resultsFetchedLazily()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select g from generate_series(1, 100000) g"));
    w->actExecExecute();
    TkvQuery *q = w->ResultQuery(0);
    QVERIFY(q->RecordCount() < 1000);
    QVERIFY(!q->AllFetched());
    q->FetchAll();
    QCOMPARE(q->RecordCount(), 100000);
}

// A result much larger than the grid shows stays partly read while the same connection answers
// a completion look-up, a second statement and a row change in another SQL window; reading on
// gives the right rows. In explicit transactions the row change waits for the COMMIT, which ends
// the result: the rows read stay and the frame says why no more come.
void TestFSQL::largeResultReadAsFarAsLookedAt_data()
{
    QTest::addColumn<bool>("explicitTransactions");
    QTest::newRow("auto-commit") << false;
    QTest::newRow("explicit transactions") << true;
}

void TestFSQL::largeResultReadAsFarAsLookedAt()
{
    QFETCH(bool, explicitTransactions);
    if (explicitTransactions) {
        FHost.CloseAll();
        Option.UpdateToCommit = false;
        FHost.Form = FHost.Connect(*FDb, QStringLiteral("s"));
    }
    TkvConnection *conn = FHost.Form->dbsMain;
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select g, 'row ' || g from generate_series(1, 100000) g"));
    w->show();
    w->actExecExecute();
    TkvQuery *q = w->ResultQuery(0);
    QCoreApplication::processEvents(); // the grid paints its first rows
    const int shown = q->RecordCount();
    QVERIFY(shown > 0 && shown < 1000);
    QVERIFY(!q->AllFetched());

    // Completion in a second window on the same connection, read from the catalogue.
    TfrmSQL *other = newWindow(QStringLiteral("select * from s.t x where x"));
    other->show();
    DropCodeAssistCache(conn);
    Option.CodeAssist = true;
    other->txtSQL->setFocus();
    other->txtSQL->setCursorPosition(0, int(other->txtSQL->text().size()));
    const quint64 before = conn->StatementCount();
    QTest::keyClick(other->txtSQL, Qt::Key_Period);
    QTRY_VERIFY(other->txtSQL->CodeAssist);
    QVERIFY(other->txtSQL->CodeAssist->CaptionList.contains(QStringLiteral("name")));
    QVERIFY(conn->StatementCount() > before);
    other->txtSQL->CloseCodeAssist();
    // A second statement and a row change.
    other->txtSQL->setText(QStringLiteral("select count(*) from s.t"));
    other->actExecExecute();
    QCOMPARE(other->ResultQuery(0)->AsString(0), QStringLiteral("3"));
    other->txtSQL->setText(QStringLiteral("insert into s.t values (60, 'x')"));
    other->actExecExecute();
    QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id = 60")),
             explicitTransactions ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(conn->InTransaction(), explicitTransactions);
    // None of the rest was read for them.
    QCOMPARE(q->RecordCount(), shown);
    QVERIFY(!w->fraData->lblCutShort->isVisibleTo(w->fraData));

    // Reading on: the next rows, no gap, no repeat.
    QVERIFY(q->FetchNext());
    QVERIFY(q->RecordCount() > shown);
    for (int r = 0; r < q->RecordCount(); ++r)
        QCOMPARE(q->RowAsString(r, 0), QString::number(r + 1));
    const int read = q->RecordCount();
    if (explicitTransactions) {
        // The COMMIT ends the transaction that held the result.
        other->txtSQL->setText(QStringLiteral("commit"));
        other->actExecExecute();
        QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id = 60")), QStringLiteral("1"));
        QVERIFY(q->CutShort());
        QVERIFY(!q->FetchNext());
        QCOMPARE(q->RecordCount(), read);
        QVERIFY(w->fraData->lblCutShort->isVisibleTo(w->fraData));
        QVERIFY2(w->fraData->lblCutShort->text().contains(QString::number(read))
                     && w->fraData->lblCutShort->text().contains(QStringLiteral("トランザクション")),
                 qPrintable(w->fraData->lblCutShort->text()));
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (!dir.isEmpty()) {
            QApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/sql_cut_short.png"));
        }
        return;
    }
    // Ctrl+End on the grid reads the rest, to the last row.
    TkvCustomDBGrid *grid = w->fraData->VisibleGrid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q->RecordCount(), 100000);
    QCOMPARE(q->RecNo(), 100000);
    QCOMPARE(q->RowAsString(99999, 1), QStringLiteral("row 100000"));
    QVERIFY(!q->CutShort());
    QVERIFY(!conn->InTransaction());
}

// Escape while a statement runs stops it on the server: the run ends there, and the box says so
// in the program's words, as information, with the time the statement ran, which the status
// bar shows as the run's time.
void TestFSQL::escapeStopsTheStatementAndSaysSo_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("transaction"); // run inside a transaction the user opened
    QTest::newRow("query") << QStringLiteral("select pg_sleep(60)") << false;
    QTest::newRow("other statement") << QStringLiteral("do $$begin perform pg_sleep(60); end$$") << false;
    QTest::newRow("query in the user's transaction") << QStringLiteral("select pg_sleep(60)") << true;
}

void TestFSQL::escapeStopsTheStatementAndSaysSo()
{
    QFETCH(QString, statement);
    QFETCH(bool, transaction);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS after_escape")), QString());
    KvDialogAnswers a(IDYES);
    TfrmSQL *w = newWindow(statement + QStringLiteral("\n;\ncreate table after_escape (a int)"));
    w->show();
    TkvConnection *conn = FHost.Form->dbsMain;
    if (transaction)
        FHost.Form->ExecuteSQL(QStringLiteral("BEGIN"));
    // Escape is pressed on the window while the server works on the statement.
    const std::function<bool()> own = conn->WaitCallback();
    bool pressed = false;
    conn->SetWaitCallback([&] {
        if (!pressed) {
            pressed = true;
            QCoreApplication::postEvent(w->txtSQL, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        return own();
    });
    QElapsedTimer run;
    run.start();
    w->actExecExecute();
    const qint64 took = run.elapsed();
    conn->SetWaitCallback(own);
    QVERIFY(pressed);
    QCOMPARE(a.texts.size(), 1);
    const QString said = a.texts.first();
    const QString lead = QStringLiteral("[ESC]キーで SQL の実行を中断しました。\r\n処理時間(HH:MM:SS.Ms)：");
    QVERIFY2(said.startsWith(lead), qPrintable(said));
    QCOMPARE(int(a.requests.first().Flags & 0xF0), int(MB_ICONINFORMATION));
    // The time it ran: more than nothing (the wait looks for Escape only after a first pause), no
    // more than the run took; the status bar shows the same.
    const QString time = said.mid(lead.size());
    const QTime ran = QTime::fromString(time, QStringLiteral("hh:mm:ss.zzz"));
    QVERIFY2(ran.isValid(), qPrintable(time));
    QVERIFY2(ran.msecsSinceStartOfDay() > 0 && ran.msecsSinceStartOfDay() <= took, qPrintable(time));
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("処理時間(HH:MM:SS.Ms)：") + time);
    // The run ended: the statement after it did not run.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('after_escape') IS NULL")), QStringLiteral("t"));
    // The session goes on, and the user's transaction with it.
    QCOMPARE(conn->InTransaction(), transaction);
    a.clear();
    w->txtSQL->setText(QStringLiteral("select 1"));
    w->actExecExecute();
    QCOMPARE(a.texts, QStringList());
    if (transaction)
        FHost.Form->ExecuteSQL(QStringLiteral("ROLLBACK"));
}

// Reading everything (Ctrl+End) counts the rows read on the status bar; Escape stops it, the
// rows read stay, the current row is the last one read, and more can still be read.
void TestFSQL::readingAllShowsProgressAndStopsOnEscape()
{
    KvDialogAnswers a;
    // The server takes a while every 100,000 rows, so that the count is heard of several times.
    TfrmSQL *w = newWindow(QStringLiteral("select g, case when g % 100000 = 0 then pg_sleep(0.2) end\n"
                                          "from generate_series(1, 1000000) g"));
    w->show();
    w->actExecExecute();
    TkvQuery *q = w->ResultQuery(0);
    // What the status bar says each time the connection window hears of the count; Escape is
    // pressed once the count shows.
    TkvConnection *conn = FHost.Form->dbsMain;
    const std::function<bool(qint64, bool)> own = conn->ReadCallback();
    QVERIFY(own);
    QList<QPair<qint64, QString>> progress;
    bool press = false, pressed = false;
    conn->SetReadCallback([&](qint64 Rows, bool Done) {
        const bool stop = own(Rows, Done);
        if (!Done) {
            progress << qMakePair(Rows, FHost.Main->StatusText());
            if (press && !pressed) {
                pressed = true;
                KvEscapePoll::SimulateEscape();
            }
        }
        return stop;
    });
    TkvCustomDBGrid *grid = w->fraData->VisibleGrid();
    grid->setFocus();
    press = true;
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(pressed);
    const int read = q->RecordCount();
    QVERIFY2(read > 1000 && read < 1000000, qPrintable(QString::number(read)));
    QVERIFY(!q->AllFetched());
    QVERIFY(!q->CutShort());
    // The current row is the last one read by then (the grid may have asked for a step more).
    QVERIFY2(q->RecNo() > 1000 && q->RecNo() <= read, qPrintable(QString::number(q->RecNo())));
    QCOMPARE(q->RowAsString(read - 1, 0), QString::number(read));
    QVERIFY(!progress.isEmpty());
    for (const auto &p : progress)
        QCOMPARE(p.second, QStringLiteral("%1件処理中... [ESC]キーを押すと処理を中断").arg(p.first));
    QVERIFY(!FHost.Main->StatusText().contains(QStringLiteral("[ESC]")));
    // Again, to the end.
    press = false;
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q->RecordCount(), 1000000);
    QVERIFY(q->AllFetched());
    QCOMPARE(q->RecNo(), 1000000);
    for (int r = 0; r < q->RecordCount(); r += 997)
        QCOMPARE(q->RowAsString(r, 0), QString::number(r + 1));
    QVERIFY(!FHost.Main->StatusText().contains(QStringLiteral("[ESC]")));
    conn->SetReadCallback(own);
}

// An output of a result read in part reads the rest on its way, with the rows done on the status
// bar; Escape stops it, between rows or while the server works on the next rows, and what was
// written and read stays.
void TestFSQL::outputReadsOnWithProgressAndStopsOnEscape_data()
{
    QTest::addColumn<bool>("whileTheServerWorks");
    QTest::newRow("between rows") << false;
    QTest::newRow("while the server works") << true;
}

void TestFSQL::outputReadsOnWithProgressAndStopsOnEscape()
{
    QFETCH(bool, whileTheServerWorks);
    KvDialogAnswers a(IDYES);
    // The server takes half a second at the 20,000th row (in the output's second step).
    TfrmSQL *w = newWindow(QStringLiteral("select g, case when g = 20000 then pg_sleep(0.5) end\n"
                                          "from generate_series(1, 200000) g"));
    w->show();
    w->actExecExecute();
    TkvQuery *q = w->ResultQuery(0);
    QVERIFY(q->RecordCount() < 1000);
    QStringList progress;
    bool pressed = false;
    QObject::connect(q, &TkvQuery::rowsFetched, w, [&] {
        const QString t = FHost.Main->StatusText();
        if (t.contains(QStringLiteral("件処理中... [ESC]キーを押すと処理を中断")))
            progress << t;
        if (!whileTheServerWorks && !progress.isEmpty() && !pressed) {
            pressed = true;
            KvEscapePoll::SimulateEscape();
        }
    });
    // Escape as the wait for the server's rows begins.
    TkvConnection *conn = FHost.Form->dbsMain;
    const std::function<bool()> own = conn->WaitCallback();
    conn->SetWaitCallback([&] {
        if (whileTheServerWorks && !pressed) {
            pressed = true;
            KvEscapePoll::SimulateEscape();
        }
        return own();
    });
    QApplication::clipboard()->clear();
    w->fraData->btnCopyClick();
    conn->SetWaitCallback(own);
    QVERIFY(pressed);
    QVERIFY2(a.last().startsWith(QStringLiteral("Escape で中断しました。クリップボードに出力したのは ")), qPrintable(a.last()));
    const int written = a.last().section(QStringLiteral("出力したのは "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size() - 1, written); // the titles, then the rows written
    QCOMPARE(lines.last().section(QLatin1Char('\t'), 0, 0), QString::number(written));
    QVERIFY(written >= q->FetchSize() && written < 200000);
    QVERIFY(q->RecordCount() >= written && q->RecordCount() < 200000);
    if (!whileTheServerWorks)
        QVERIFY(!progress.isEmpty());
    // A read the server was cancelled in ends the result; a stop between rows leaves it readable.
    QCOMPARE(q->CutShort(), whileTheServerWorks);
    QVERIFY(!FHost.Main->StatusText().contains(QStringLiteral("[ESC]")));
}

void TestFSQL::historyNavigation()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QString());
    QCOMPARE(w->FLog, -1);
    w->actNextExecute();
    QCOMPARE(w->FLog, -1);
    w->txtSQL->setText(QStringLiteral("select 'first'"));
    w->actExecExecute();
    w->txtSQL->setText(QStringLiteral("select 'second'"));
    w->actExecExecute();
    QCOMPARE(SQLHistoryList.size(), 2);
    QCOMPARE(w->FLog, 0);
    // A run of an unchanged text adds nothing.
    w->actExecExecute();
    QCOMPARE(SQLHistoryList.size(), 2);
    w->actPrevExecute();
    QCOMPARE(w->FLog, 1);
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'first'\n"));
    w->actPrevExecute(); // nothing older
    QCOMPARE(w->FLog, 1);
    w->actNextExecute();
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'second'\n"));
    w->actNextExecute();
    QCOMPARE(w->FLog, -1);
    QCOMPARE(w->txtSQL->text(), QString());
    w->actPrevExecute();
    QCOMPARE(w->FLog, 0);
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'second'\n"));
    // The dialog's choice is shown.
    KvOnModal<TfrmSQLLog>([](TfrmSQLLog *d) {
        d->lstSQL->setCurrentRow(1);
        d->btnSelectClick();
    });
    w->actLogExecute();
    QCOMPARE(w->FLog, 1);
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'first'\n"));
}

void TestFSQL::filesSortedByName()
{
    const QString dir = FDir.path();
    const QStringList names{QStringLiteral("b.sql"), QStringLiteral("A.sql"), QStringLiteral("c.sql")};
    for (const QString &n : names) {
        QFile f(dir + QLatin1Char('/') + n);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("-- " + n + "\n").toUtf8());
    }
    TfrmSQL *w = newWindow(QStringLiteral("old"));
    w->LoadFiles({dir + QStringLiteral("/b.sql"), dir + QStringLiteral("/A.sql"), dir + QStringLiteral("/c.sql")});
    QCOMPARE(w->txtSQL->text(), QStringLiteral("-- A.sql\n-- b.sql\n-- c.sql\n"));
    // Two files dropped at once, the first without a final line end: two statements run.
    KvDialogAnswers a;
    QFile first(dir + QStringLiteral("/one.sql")), second(dir + QStringLiteral("/two.sql"));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write("insert into s.t values (60, 'one')\n;");
    first.close();
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write("insert into s.t values (61, 'two')\n");
    second.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first.fileName()), QUrl::fromLocalFile(second.fileName())});
    // As the desktop delivers a drop: the window is entered first, then the files dropped.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    QCOMPARE(w->txtSQL->text(), QStringLiteral("insert into s.t values (60, 'one')\n;\ninsert into s.t values (61, 'two')\n"));
    w->actExecExecute();
    QCOMPARE(a.texts, (QStringList{affected(1), affected(1)}));
    QCOMPARE(FDb->scalar(QStringLiteral("select string_agg(name, ',' order by id) from s.t where id >= 60")),
             QStringLiteral("one,two"));
}

// A Shift_JIS (CP932) file of Japanese text while the options say UTF-8: the user hears of its
// first bad line and chooses. Declined, the editor keeps its text; read as ANSI, the text is right,
// reaches the server as that text, and a save writes the very bytes back.
void TestFSQL::shiftJisFileAsTheUserChooses()
{
    QCOMPARE(Option.Encoding, 2);
    const QString text = QStringLiteral("insert into s.t values (50, '日本語のテキスト～①')\n-- 終わり\n");
    QStringEncoder cp932("CP932");
    const QByteArray bytes = cp932.encode(text);
    QVERIFY(!cp932.hasError());
    // Up to "～①" (Windows' own characters) the bytes are plain Shift_JIS.
    QStringEncoder sjis("Shift_JIS");
    const QByteArray plain = sjis.encode(text.left(text.indexOf(QStringLiteral("～"))));
    QVERIFY(!sjis.hasError());
    QVERIFY(bytes.startsWith(plain));
    const QString file = FDir.filePath(QStringLiteral("sjis.sql"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    TfrmSQL *w = newWindow(QStringLiteral("select 'kept'"));
    {
        KvDialogAnswers no(IDNO);
        QVERIFY(!w->LoadFiles({file}));
        QCOMPARE(no.texts.size(), 1);
        QVERIFY2(no.texts.first().contains(QStringLiteral("1 行目に UTF-8 として読めない文字があります。")), qPrintable(no.texts.first()));
        QVERIFY(no.texts.first().contains(QStringLiteral("ANSI (CP932) として開きますか？")));
        QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'kept'"));
        QCOMPARE(w->FileEncoding().kind(), TkvTextEncoding::Utf8);
    }
    KvDialogAnswers yes(IDYES);
    QVERIFY(w->LoadFiles({file}));
    QCOMPARE(w->txtSQL->text(), text);
    QCOMPARE(w->FileEncoding().kind(), TkvTextEncoding::Ansi);
    yes.clear();
    w->actExecExecute();
    QCOMPARE(yes.texts, QStringList{affected(1)});
    QCOMPARE(FDb->scalar(QStringLiteral("select name from s.t where id = 50")), QStringLiteral("日本語のテキスト～①"));
    // Saved where it came from: the same bytes.
    QVERIFY(w->SaveToFile(file));
    QFile back(file);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);
    back.close();
    // A character the file's encoding has not is reported, and the file is left as it was.
    yes.clear();
    w->txtSQL->setText(text + QStringLiteral("-- café\n"));
    QVERIFY(!w->SaveToFile(file));
    QCOMPARE(yes.texts.size(), 1);
    QVERIFY2(yes.texts.first().startsWith(QStringLiteral("3 行目に ANSI で書けない文字があります。")), qPrintable(yes.texts.first()));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);
}

// A file is written back with the line ends it was read with: only the lines the user changed
// differ, also where the first line ends without a line end of its own.
void TestFSQL::savedFileKeepsItsLineEnds_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("CR LF") << QByteArray("select 1;\r\nselect 2;\r\n") << QByteArray("select 1;\r\nselect 2;\r\n-- added\r\n");
    QTest::newRow("LF") << QByteArray("select 1;\nselect 2;\n") << QByteArray("select 1;\nselect 2;\n-- added\n");
    QTest::newRow("one line") << QByteArray("select 1;") << QByteArray("select 1;-- added\n");
}

void TestFSQL::savedFileKeepsItsLineEnds()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, written);
    const QString file = FDir.filePath(QStringLiteral("lineends.sql"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(read);
    }
    TfrmSQL *w = newWindow(QString());
    QVERIFY(w->LoadFiles({file}));
    w->txtSQL->append(QStringLiteral("-- added\n"));
    KvDialogAnswers ok(IDOK);
    QVERIFY(w->SaveToFile(file));
    QFile back(file);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), written);
}

// Bytes valid in no choice (Latin-1 text): reported, not opened whatever the answer, and never
// written over.
void TestFSQL::fileInNoEncodingIsNotOpened()
{
    const QByteArray bytes("insert into s.t values (51, 'caf\xE9 \xE0\xE0 end')\n");
    const QString file = FDir.filePath(QStringLiteral("latin1.sql"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    for (int option : {2, 0}) {
        Option.Encoding = option;
        TfrmSQL *w = newWindow(QString());
        KvDialogAnswers yes(IDYES);
        QVERIFY(!w->LoadFiles({file}));
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().contains(QStringLiteral("ファイルは開きません。")));
        QVERIFY(w->txtSQL->text().isEmpty());
        w->actExecExecute();
        QCOMPARE(FDb->scalar(QStringLiteral("select count(*) from s.t where id = 51")), QStringLiteral("0"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
}

// A file of a few megabytes goes into the editor in pieces with the count on the status bar;
// Escape stops the load and leaves the editor as it was.
void TestFSQL::largeFileLoadsInPiecesAndStopsOnEscape()
{
    const QString file = FDir.filePath(QStringLiteral("large.sql"));
    QByteArray line("insert into s.t values (1000, 'a line of a large script');\n");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < 60000; ++i) // about 3.5 MB
            f.write(line);
    }
    TfrmSQL *w = newWindow(QStringLiteral("select 'kept'"));
    // The status bar as each piece arrives in the editor.
    QSet<QString> messages;
    bool pressed = false, pressAt2 = false;
    QObject::connect(w->txtSQL, &QsciScintilla::textChanged, w, [&] {
        const QString t = FHost.Main->StatusText();
        if (t.contains(QStringLiteral("[ESC]キーを押すと処理を中断")))
            messages << t;
        if (pressAt2 && !pressed && t.startsWith(QStringLiteral("2 / "))) {
            pressed = true;
            KvEscapePoll::SimulateEscape();
        }
    });
    KvDialogAnswers a;
    QVERIFY(w->LoadFiles({file}));
    QCOMPARE(w->txtSQL->lines(), 60001);
    QCOMPARE(w->txtSQL->text(0), QString::fromLatin1(line));
    QVERIFY2(messages.size() >= 3, qPrintable(QStringList(messages.begin(), messages.end()).join(QLatin1Char('|'))));
    for (const QString &m : messages)
        QVERIFY2(m.contains(QStringLiteral(" / ")), qPrintable(m));
    QVERIFY(!FHost.Main->StatusText().contains(QStringLiteral("[ESC]")));
    // Escape during the load: the editor keeps what it had.
    w->txtSQL->setText(QStringLiteral("select 'kept'"));
    pressAt2 = true;
    QVERIFY(!w->LoadFiles({file}));
    QVERIFY(pressed);
    QCOMPARE(w->txtSQL->text(), QStringLiteral("select 'kept'"));
    QVERIFY(a.texts.isEmpty());
}

// Keys typed into a script, and the main window's edit commands following the editor: the run
// and save buttons and the commands' enabling read the editor's state, never a copy of its text
// (a large script would be copied at every key and four times a second).
void TestFSQL::typingCopiesNoText_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("runnable");
    QStringList script;
    for (int i = 0; i < 500; ++i)
        script << QStringLiteral("insert into s.t values (%1, 'a line of a script');").arg(100 + i);
    QTest::newRow("into a script") << script.join(QLatin1Char('\n')) << QStringLiteral("select 1;\n") << true;
    QTest::newRow("into an empty editor") << QString() << QStringLiteral("x") << true;
    QTest::newRow("a line end alone") << QString() << QStringLiteral("\n") << false;
}

void TestFSQL::typingCopiesNoText()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(bool, runnable);
    TfrmSQL *w = newWindow(start);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    w->txtSQL->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSQL));
    w->txtSQL->setCursorPosition(w->txtSQL->lines() / 2, 0);
    QAction *format = FHost.Main->Action(QStringLiteral("actEditFormat"));
    QTRY_COMPARE(format->isEnabled(), !start.trimmed().isEmpty());
    const quint64 copies = w->txtSQL->TextCopies();
    for (const QChar c : typed) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(w->txtSQL, Qt::Key_Return);
        else
            QTest::keyClick(w->txtSQL, c.toLatin1());
    }
    QCOMPARE(w->actExec->isEnabled(), runnable);
    QVERIFY(w->actSave->isEnabled());
    // The main window's pass of its edit commands has seen the new text.
    QTRY_COMPARE(format->isEnabled(), runnable);
    QCOMPARE(w->txtSQL->TextCopies(), copies);
}

void TestFSQL::connectionByIdentity()
{
    // A second connection window with the same key: the SQL window stays with the one chosen.
    TfrmObject *second = FHost.Connect(*FDb, QStringLiteral("s"));
    QVERIFY(second);
    auto *w = new TfrmSQL(second);
    QCOMPARE(w->OwnerConnectionForm(), second);
    QCOMPARE(w->cmbDBName->count(), 2);
    QCOMPARE(w->cmbDBName->itemText(0), w->cmbDBName->itemText(1));
    QVERIFY(w->cmbDBName->itemText(0).endsWith(QStringLiteral(":s")));
    QVERIFY(!w->windowTitle().endsWith(QStringLiteral(":s")));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("SQL 実行 - ")));
    QPointer<TfrmSQL> guard(w);
    // The first window closes: the SQL window keeps working on the second.
    FHost.Main->SubWindowOf(FHost.Form)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(w->cmbDBName->count(), 1);
    QVERIFY(guard);
    QCOMPARE(w->OwnerConnectionForm(), second);
    KvDialogAnswers a;
    w->txtSQL->setText(QStringLiteral("select pg_backend_pid()"));
    w->actExecExecute();
    QCOMPARE(w->ResultQuery(0)->AsString(0).toInt(), second->dbsMain->BackendPID());
    FHost.Form = second;
}

void TestFSQL::closesWithItsConnection()
{
    TfrmObject *second = FHost.Connect(*FDb, QStringLiteral("s"));
    auto *w = new TfrmSQL(FHost.Form);
    QPointer<TfrmSQL> guard(w);
    // Chosen in the combo: the other connection.
    w->cmbDBName->setCurrentIndex(1);
    w->cmbDBNameSelect();
    QCOMPARE(w->OwnerConnectionForm(), second);
    FHost.Main->SubWindowOf(second)->close();
    QTRY_VERIFY(!guard);
}

void TestFSQL::waysIntoTheWindow()
{
    QVERIFY(KvRunWindowCommand(QStringLiteral("actViewSQL"), FHost.Form));
    QVERIFY(FHost.Main->FindWindow<TfrmSQL>(QStringLiteral("SQL 実行 - ") + KvConnectionKey(FHost.Form->dbsMain), false));
    KvDialogAnswers a;
    KvSQLWindowOpener()(FHost.Form, QStringLiteral("insert into s.t values (40, 'cmd')"));
    QCOMPARE(a.texts, QStringList{affected(1)});
    QCOMPARE(FDb->scalar(QStringLiteral("select name from s.t where id = 40")), QStringLiteral("cmd"));
}

void TestFSQL::explainMode()
{
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("select * from s.t where id = :id\n;\nselect 2"));
    w->btnExplan->setChecked(true);
    w->btnExplanClick();
    QVERIFY(w->pagData->isHidden());
    w->actExecExecute();
    QCOMPARE(w->grdParam->rowCount(), 1);
    w->grdParam->item(0, 1)->setText(QStringLiteral("1"));
    w->actExecExecute();
    QTreeWidget *tree = w->fraExplan->lstPlan;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("select STATEMENT"));
    QVERIFY(tree->topLevelItem(0)->child(0)->text(0).contains(QStringLiteral("s.t")) ||
            tree->topLevelItem(0)->child(0)->text(0).contains(QStringLiteral(" on t")));
    QCOMPARE(w->SQLCount(), 0); // nothing ran
    // An error shows the message.
    w->txtSQL->setText(QStringLiteral("select nosuch from s.t"));
    w->actExecExecute();
    QVERIFY(a.texts.last().contains(QStringLiteral("nosuch")));
}

void TestFSQL::looksRight()
{
    // The window as the user sees it: results on their tabs, then the plan page. Pictures are
    // written when KV_SCREENSHOT_DIR names a folder.
    KvDialogAnswers a;
    FHost.Main->resize(1100, 760);
    TfrmSQL *w = newWindow(QStringLiteral("select id, name, 'テキスト' as label\nfrom s.t order by id\n;\nselect now()::date as today"));
    FHost.Main->SubWindowOf(w)->showMaximized();
    w->actExecExecute();
    QTRY_VERIFY(w->pagData->isVisible());
    QCOMPARE(w->pagData->count(), 2);
    TkvDBGridV *grid = w->ResultGrid(0);
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("テキスト"));
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        FHost.Main->grab().save(dir + QStringLiteral("/sqlwindow-results.png"));
    w->txtSQL->setText(QStringLiteral("select t.name, (select count(*) from s.t) from s.t join s.t t2 on t2.id = t.id where t.id > 1"));
    w->btnExplan->setChecked(true);
    w->btnExplanClick();
    w->actExecExecute();
    QTRY_VERIFY(w->fraExplan->isVisible());
    QVERIFY(w->fraExplan->lstPlan->topLevelItemCount() == 1);
    QVERIFY(w->fraExplan->lstPlan->columnWidth(0) > 300);
    if (!dir.isEmpty())
        FHost.Main->grab().save(dir + QStringLiteral("/sqlwindow-plan.png"));
}

// The upper area opens a quarter of the height the window was made with (or the height saved
// when one was last closed) and keeps it when the work area opens the window smaller or the user
// maximizes it: the result pages take the difference. Hiding the builder pane gives its room to
// the results, not to the editor.
void TestFSQL::editorKeepsItsHeightWhenTheWindowChangesSize_data()
{
    QTest::addColumn<int>("saved");    // SQLHeight saved before, 0 for none
    QTest::addColumn<int>("mainHeight");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("builder"); // the builder pane shown, then hidden again
    QTest::newRow("first opening, small work area") << 0 << 760 << false << false;
    QTest::newRow("first opening, maximized") << 0 << 900 << true << false;
    QTest::newRow("saved height, small work area") << 180 << 760 << false << false;
    QTest::newRow("saved height, maximized") << 180 << 900 << true << false;
    QTest::newRow("builder shown and hidden") << 0 << 900 << true << true;
}

void TestFSQL::editorKeepsItsHeightWhenTheWindowChangesSize()
{
    QFETCH(int, saved);
    QFETCH(int, mainHeight);
    QFETCH(bool, maximized);
    QFETCH(bool, builder);
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\EXECSQL");
    QVERIFY(SettingsRegistry);
    SettingsRegistry->DeleteKey(key);
    if (saved) {
        QVERIFY(SettingsRegistry->OpenKey(key, true));
        SettingsRegistry->WriteInteger(QStringLiteral("SQLHeight"), saved);
        SettingsRegistry->CloseKey();
    }
    FHost.Main->resize(1100, mainHeight);
    FHost.Main->show();
    QVERIFY(QTest::qWaitForWindowExposed(FHost.Main.get()));
    TfrmSQL *w = newWindow(QStringLiteral("select 1"));
    // Made at its design size: a quarter of what the tool bar leaves.
    const int expected = saved ? saved : (634 - w->tolCmd->sizeHint().height()) / 4;
    if (maximized)
        FHost.Main->SubWindowOf(w)->showMaximized();
    QTRY_VERIFY(w->isVisible());
    // The window does not open at the size it was made with: the test would prove nothing.
    QTRY_VERIFY(w->height() != 634);
    QTRY_COMPARE(w->pnlSQL->height(), expected);
    QCOMPARE(w->splSQL->sizes().value(1), w->splSQL->height() - expected - w->splSQL->handleWidth());
    if (builder) {
        w->btnShowDesign->setChecked(true);
        w->btnShowDesignClick();
        QTRY_VERIFY(w->pnlBuild->isVisible());
        const int withPane = w->pnlSQL->height();
        const int editor = w->splParam->height();
        QVERIFY(withPane > expected);
        w->btnShowDesign->setChecked(false);
        w->btnShowDesignClick();
        QTRY_VERIFY(!w->pnlBuild->isVisible());
        QTRY_COMPARE(w->splParam->height(), editor);
        QVERIFY(w->pnlSQL->height() < withPane);
    }
    w->close();
}

KV_TEST_MAIN(TestFSQL)
// In a window maximized in a main window 1280 pixels wide the whole tool bar shows, the
// connection combo included: no overflow button.
void TestFSQL::toolBarFitsA1280Screen()
{
    FHost.Main->resize(1280, 760);
    TfrmSQL *w = newWindow(QStringLiteral("select 1"));
    FHost.Main->SubWindowOf(w)->showMaximized();
    QApplication::processEvents();
    QVERIFY(w->cmbDBName->isVisible());
    auto *overflow = w->tolCmd->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(!overflow || !overflow->isVisible());
    const QRect combo(w->cmbDBName->mapTo(w, QPoint(0, 0)), w->cmbDBName->size());
    QVERIFY(w->rect().contains(combo));
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        FHost.Main->grab().save(dir + QStringLiteral("/sqlwindow-1280.png"));
}

// A shortcut the program or the SQL window gives one of its commands, pressed in an SQL editor,
// runs that command; the editor control's own binding of the key (Ctrl+T swaps two lines, Ctrl+L
// cuts one) does nothing.
void TestFSQL::programShortcutsWinInTheEditor_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("表・列") << "ViewField" << QKeySequence(Qt::CTRL | Qt::Key_T);
    QTest::newRow("SQLリファレンス") << "ViewTemplate" << QKeySequence(Qt::CTRL | Qt::Key_J);
    QTest::newRow("SQL") << "ViewSQL" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("検索") << "EditFind" << QKeySequence(Qt::CTRL | Qt::Key_F);
    QTest::newRow("置換") << "EditReplace" << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("ジャンプ") << "EditJump" << QKeySequence(Qt::CTRL | Qt::Key_G);
    QTest::newRow("次を検索") << "EditFindNext" << QKeySequence(Qt::Key_F3);
    QTest::newRow("前を検索") << "EditFindPrev" << QKeySequence(Qt::SHIFT | Qt::Key_F3);
    // A command of the SQL window itself (the editor cuts the line on Ctrl+L).
    QTest::newRow("履歴") << "actLog" << QKeySequence(Qt::CTRL | Qt::Key_L);
}

void TestFSQL::programShortcutsWinInTheEditor()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    const QString text = QStringLiteral("select 1\nfrom s.t\nwhere id = 1");
    TfrmSQL *w = newWindow(text);
    const bool own = command.startsWith(QLatin1String("act"));
    if (!own)
        QCOMPARE(FindShortcut(command)->Key, key);
    QAction *action = own ? w->findChild<QAction *>(command) : FHost.Main->Action(TfrmMain::ShortcutActionName(command));
    QVERIFY(action);
    QCOMPARE(action->shortcut(), key);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    FHost.Main->SubWindowOf(w)->setFocus();
    w->txtSQL->setFocus();
    w->txtSQL->setCursorPosition(1, 2);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->txtSQL));
    QTRY_VERIFY(action->isEnabled()); // the edit commands follow the focus
    // What the command opens is closed again: dialogs as they show, questions and input boxes
    // answered Cancel.
    KvDialogAnswers answers(IDCANCEL);
    KvModalCloser closer;
    QSignalSpy ran(action, &QAction::triggered);
    QTest::keyClick(w->txtSQL, key[0].key(), key[0].keyboardModifiers());
    QCOMPARE(ran.count(), 1);
    QCOMPARE(w->txtSQL->text(), text);
    // The editor's own binding of the key is gone.
    QVERIFY(!w->txtSQL->standardCommands()->boundTo(key[0].toCombined()));
}

void TestFSQL::typedValueIsWrittenBeforeARunAgain_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("inEditor"); // still in the cell's editor, else in the record only
    QTest::addColumn<bool>("refused");  // the table refuses the value
    for (const QString road : {QStringLiteral("button"), QStringLiteral("Alt+E"), QStringLiteral("F9"), QStringLiteral("menu")}) {
        QTest::addRow("%s, in the cell's editor", qPrintable(road)) << road << true << false;
        QTest::addRow("%s, record in edit", qPrintable(road)) << road << false << false;
    }
    QTest::newRow("button, refused value") << QStringLiteral("button") << true << true;
    QTest::newRow("F9, refused value, record in edit") << QStringLiteral("F9") << false << true;
}

// A value typed into an editable result and not yet written is written when the statement runs
// again, whichever road runs it, and the new result shows it; a value the table refuses is told
// and nothing runs, the record staying in edit with the value typed.
void TestFSQL::typedValueIsWrittenBeforeARunAgain()
{
    QFETCH(QString, road);
    QFETCH(bool, inEditor);
    QFETCH(bool, refused);
    if (refused)
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE s.t ADD CONSTRAINT no_x CHECK (name NOT LIKE '%x%')")), QString());
    KvDialogAnswers a;
    TfrmSQL *w = newWindow(QStringLiteral("SELECT id, name FROM s.t ORDER BY id"));
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    FHost.Main->SubWindowOf(w)->setFocus();
    w->actExecExecute();
    TfraData *frame = w->ResultFrame(0);
    QVERIFY(frame);
    if (!frame->btnUpdate->isChecked())
        frame->btnUpdate->trigger();
    QVERIFY(frame->btnUpdate->isChecked());
    TkvQuery *q = w->ResultQuery(0);
    TkvDBGridV *g = w->ResultGrid(0);
    QTRY_VERIFY(g->isVisible());
    g->setFocus();
    g->SetSelectedIndex(1);
    QTRY_VERIFY(QApplication::focusWidget() == g || QApplication::focusWidget() == g->InplaceEditor());
    const QString before = q->AsString(1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    const QString typed = g->InplaceEditor()->text();
    QVERIFY(typed != before);
    QCOMPARE(q->State(), dsEdit);
    if (!inEditor) {
        g->UpdateData();
        QCOMPARE(q->AsString(1), typed);
    }
    QCOMPARE(g->EditorTextPending(), inEditor);
    const QString id = q->AsString(0);
    const QString stored = QStringLiteral("SELECT name FROM s.t WHERE id = %1").arg(id);
    QCOMPARE(FDb->scalar(stored), before);

    if (road == QLatin1String("button")) {
        QWidget *button = w->tolCmd->widgetForAction(w->actExec);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (road == QLatin1String("Alt+E")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    } else if (road == QLatin1String("F9")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    } else {
        auto *menu = w->findChild<QMenu *>(QStringLiteral("mnuObject"));
        QVERIFY(menu);
        QAction *item = nullptr;
        for (QAction *m : menu->actions())
            if (m->text() == w->actExec->text())
                item = m;
        QVERIFY(item && item->isEnabled());
        item->trigger();
    }

    if (refused) {
        QTRY_COMPARE(a.texts.size(), 1);
        QVERIFY2(a.texts.first().contains(QStringLiteral("no_x")), qPrintable(a.texts.first()));
        // Nothing ran: the result is the one the value was typed into, its record still in edit.
        QCOMPARE(w->ResultQuery(0), q);
        QVERIFY(q->Active());
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(q->AsString(1), typed);
        QCOMPARE(FDb->scalar(stored), before);
        g->DropEditorText();
        q->Cancel();
        return;
    }
    QTRY_COMPARE(FDb->scalar(stored), typed);
    QCOMPARE(a.texts, QStringList());
    TkvQuery *again = w->ResultQuery(0);
    QVERIFY(again && again->Active());
    QCOMPARE(again->State(), dsBrowse);
    QCOMPARE(again->RowAsString(0, 0), id);
    QCOMPARE(again->RowAsString(0, 1), typed);
}

#include "test_fsql.moc"

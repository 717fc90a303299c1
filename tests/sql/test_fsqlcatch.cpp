// The statement capture window against the real server with the statistics extension: a
// workload's statements listed with the view's figures, the user and search filters, the reset
// (done, declined, refused by the server), plans of recorded statements (with and without
// positional parameters), the index adviser hand-over, the list outputs (clipboard, workbook,
// Escape), one window per connection and the refusal without the view.
#include "fsql.h"
#include "fsqlcatch.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvorder_testutil.h"
#include "kvstat_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"
#include "rexplan.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Column 5 holds the statement text. The match is case sensitive and the first row in list order
// wins, so a fragment has to be specific enough to name one statement. The nullptr for no match is
// also used the other way round: tests negate the result to prove that a statement is absent.
QTreeWidgetItem *rowWith(QTreeWidget *List, const QString &Part)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->text(5).contains(Part))
            return List->topLevelItem(i);
    return nullptr;
}

// Makes Row the only selected row and the current one. Setting both the current item and the
// selected flag keeps the result independent of how the list's selection mode links the two.
void selectRow(QTreeWidget *List, QTreeWidgetItem *Row)
{
    List->clearSelection();
    List->setCurrentItem(Row);
    Row->setSelected(true);
}

} // namespace

// One database and three roles serve the whole run, while the window host, the options and the
// statistics start afresh for each test. Tests therefore call workload() themselves, and before
// opening the window if the first listing has to show those statements.
class TestFSQLCatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void positionalParams_data();
    void positionalParams();
    void explainPrefix_data();
    void explainPrefix();
    void listsWorkloadWithFiguresOfTheView();
    void filters_data();
    void filters();
    void resetDoneAndDeclined();
    void resetRefusedByServer();
    void planOfStatementWithoutParameters();
    void planOfStatementWithParameters();
    void planDeclinedOpensNothing();
    void indexAdviserGetsStatement();
    void clipboardOutput_data();
    void clipboardOutput();
    void clipboardOutputDeclined();
    void outputStoppedByEscapeIsPartial();
    void workbookOutput();
    void windowMenu();
    void oneWindowPerConnection();
    void mainWindowCommandAndConnectionEnd();
    void refusedWithoutView();

private:
    void workload();
    TfrmSQLCatch *openWindow();
    // Has to outlive the roles: cleanupTestCase() drops them through this connection before it
    // resets the pointer.
    std::unique_ptr<KvTestDatabase> FDb;
    qlonglong FEvictions = -1; // the extension's evictions when the test began
    KvWindowHost FHost;
    // The names are the database's name plus a suffix, and the _ab name is the beginning of the
    // _abc name. The user filter rows depend on that overlap.
    QString FRoleAb, FRoleAbc, FRolePlain;
    // Written by the handler registered in initTestCase() when the index adviser command runs, and
    // emptied by init(), so a value found here comes from the current test.
    QString FAdvisedText;
    TfrmObject *FAdvisedOwner = nullptr;
};

void TestFSQLCatch::initTestCase()
{
    KvSubInitialize();
    KvRegisterSQLCatchWindow();
    // This handler stands at the receiving end of the index adviser command and only records what
    // it is handed. The hand-over can be checked without an adviser window.
    KvRegisterWindowCommand(QStringLiteral("actToolIndexAdviser"), [this](TfrmObject *Owner, const TkvWindowArgs &Args) {
        FAdvisedOwner = Owner;
        FAdvisedText = Args.Text;
    });
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvcatch"));
    KV_REQUIRE_DB(*FDb);
    // The fixture has to be loaded before the roles are made, because the GRANT below names
    // catch_b.
    QCOMPARE(kvLoadStatFixture(*FDb), QString());
    FRoleAb = FDb->name() + QStringLiteral("_ab");
    FRoleAbc = FDb->name() + QStringLiteral("_abc");
    FRolePlain = FDb->name() + QStringLiteral("_plain");
    // Roles belong to the server and not to one database, so a role left by an interrupted run
    // could still exist; dropping it first keeps CREATE ROLE from failing. The first two roles
    // need SELECT on catch_b because workload() reads it under their names. The third has a
    // password because it logs on itself.
    QCOMPARE(FDb->exec(QStringLiteral("DROP ROLE IF EXISTS %1, %2, %3;"
                                      "CREATE ROLE %1 LOGIN; CREATE ROLE %2 LOGIN; CREATE ROLE %3 LOGIN PASSWORD 'plain-pw';"
                                      "GRANT SELECT ON catch_b TO %1, %2;")
                           .arg(FRoleAb, FRoleAbc, FRolePlain)),
             QString());
}

void TestFSQLCatch::cleanupTestCase()
{
    // DROP OWNED comes first because it takes back the grants on catch_b; PostgreSQL refuses to
    // drop a role that still holds privileges. The condition skips this when the database was
    // never set up.
    if (FDb && FDb->ok())
        FDb->exec(QStringLiteral("DROP OWNED BY %1, %2, %3; DROP ROLE %1, %2, %3;").arg(FRoleAb, FRoleAbc, FRolePlain));
    FDb.reset();
    KvSubFinalize();
}

void TestFSQLCatch::init()
{
    // Several tests write to the global Option (PasteColumn, PasteDialog, ExcelDir). Without this
    // reset their values would leak into the next test.
    KvResetOptions();
    // The host starts before the statistics are reset, so the statements its connection runs while
    // opening are cleared as well.
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    // Each test starts from this database's statistics alone.
    QCOMPARE(kvResetStatistics(*FDb), QString());
    // Read after the reset, so that cleanup() gets the count as it stood when the test itself
    // began.
    FEvictions = kvStatEvictions(*FDb);
    FAdvisedText.clear();
    FAdvisedOwner = nullptr;
}

void TestFSQLCatch::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so the count taken in init() is passed on
    // whether or not the test succeeded.
    kvExplainStatEvictions(*FDb, FEvictions);
    FHost.Stop();
}

// Fills the statistics with known calls, row counts and owners that the tests refer to. A failing
// QCOMPARE leaves only this function, so the calling test carries on after the failure has been
// recorded.
void TestFSQLCatch::workload()
{
    // The extension replaces constants by $n, so the ids 1, 2 and 3 share one entry, "SELECT v
    // FROM catch_a WHERE id = $1", with 3 calls and 3 rows.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(FDb->exec(QStringLiteral("SELECT v FROM catch_a WHERE id = %1").arg(i + 1)), QString());
    // Both constants are replaced, 'changed' by $1 and 5 by $2. The rows with ids 1 to 4 are
    // changed, which gives the 4 rows expected later.
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE catch_a SET v = 'changed' WHERE id < 5")), QString());
    QCOMPARE(FDb->exec(QStringLiteral("SELECT count(*) FROM catch_b")), QString());
    // The line breaks are deliberate: the window has to show them as they are, while the clipboard
    // and workbook outputs turn them into spaces.
    QCOMPARE(FDb->exec(QStringLiteral("SELECT id\nFROM catch_c\nWHERE id = 5")), QString());
    // Entries are kept per user, and SET ROLE changes the user they are booked under, so no second
    // logon is needed. RESET ROLE gives the session its own user back for the statements that
    // follow.
    QCOMPARE(FDb->exec(QStringLiteral("SET ROLE %1; SELECT id FROM catch_b WHERE a_id = 7; RESET ROLE;").arg(FRoleAb)),
             QString());
    QCOMPARE(FDb->exec(QStringLiteral("SET ROLE %1; SELECT note FROM catch_b WHERE id = 3; RESET ROLE;").arg(FRoleAbc)),
             QString());
}

TfrmSQLCatch *TestFSQLCatch::openWindow()
{
    // Opens the window through the registered command, the way the program does, and not by
    // calling ShowWindow(). A command that fails gives nullptr, which callers have to check before
    // using the window.
    if (!KvRunWindowCommand(QStringLiteral("actViewSQLCatch"), FHost.Form))
        return nullptr;
    const QList<TfrmSQLCatch *> windows = FHost.Windows<TfrmSQLCatch>();
    // The last window in the host's list is taken, and an empty list also ends in nullptr.
    return windows.isEmpty() ? nullptr : windows.last();
}

// ---------------------------------------------------------------------------------------------

void TestFSQLCatch::positionalParams_data()
{
    // Each row gives a statement, the parameter numbers expected from it, each number once, and
    // the same text with $n rewritten to :pn.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("binds");
    QTest::newRow("plain") << "SELECT v FROM t WHERE id = $1 AND x = $2" << QList<int>{1, 2}
                           << "SELECT v FROM t WHERE id = :p1 AND x = :p2";
    // $10 has to be read as one number and not as $1 followed by 0. The repeated $1 is listed once
    // but rewritten in both places, and the colons of the ::int cast stay as they are.
    QTest::newRow("cast, repeat, two digits") << "SELECT $1::int + $10, $1" << QList<int>{1, 10}
                                              << "SELECT :p1::int + :p10, :p1";
    QTest::newRow("text literal") << "SELECT '$1', $2" << QList<int>{2} << "SELECT '$1', :p2";
    // The doubled quote does not end the literal, so the $1 after it is still text. Only $3,
    // outside the quotes, counts.
    QTest::newRow("doubled quote") << "SELECT 'it''s $1' || $3" << QList<int>{3} << "SELECT 'it''s $1' || :p3";
    // Inside double quotes $1 is a column name. The same characters after the equals sign are a
    // parameter.
    QTest::newRow("quoted name") << "SELECT \"$1\" FROM t WHERE a = $1" << QList<int>{1}
                                 << "SELECT \"$1\" FROM t WHERE a = :p1";
    // A line comment ends at the line break, so $1 is skipped and $2 on the next line is found.
    QTest::newRow("line comment") << "SELECT 1 -- $1\nWHERE $2" << QList<int>{2} << "SELECT 1 -- $1\nWHERE :p2";
    QTest::newRow("block comment") << "SELECT /* $1 /* $2 */ */ $3" << QList<int>{3} << "SELECT /* $1 /* $2 */ */ :p3";
    QTest::newRow("dollar body") << "DO $$ SELECT $1 $$" << QList<int>{} << "DO $$ SELECT $1 $$";
    // Only the full tag $f$ closes this body. The dollar sign of the $1 within it must not be
    // taken for the end, and scanning has to resume afterwards to find $4.
    QTest::newRow("tagged body") << "SELECT $f$ $1 $f$, $4" << QList<int>{4} << "SELECT $f$ $1 $f$, :p4";
    // PostgreSQL allows a dollar sign inside an identifier after its first character, so a$1 is
    // one name.
    QTest::newRow("inside a name") << "SELECT a$1 FROM t" << QList<int>{} << "SELECT a$1 FROM t";
    QTest::newRow("none") << "SELECT 1" << QList<int>{} << "SELECT 1";
}

void TestFSQLCatch::positionalParams()
{
    QFETCH(QString, statement);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, binds);
    // Both functions get the same input, so they have to agree on what counts as a parameter: a
    // number reported by one is a number rewritten by the other.
    QCOMPARE(PositionalParams(statement), numbers);
    QCOMPARE(PositionalParamsToBinds(statement), binds);
}

void TestFSQLCatch::explainPrefix_data()
{
    QTest::addColumn<QString>("statement");
    // Versions are in the server's numeric form, major times 10000 plus minor: 160002 is 16.2 and
    // 150004 is 15.4.
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("generic");
    QTest::newRow("16 with parameter") << "SELECT * FROM t WHERE id = $1" << 160002 << true;
    QTest::newRow("17 with parameter") << "SELECT * FROM t WHERE id = $1" << 170000 << true;
    // EXPLAIN knows GENERIC_PLAN from PostgreSQL 16 on; a 15 server would reject the option, so
    // the prefix must leave it out.
    QTest::newRow("15 with parameter") << "SELECT * FROM t WHERE id = $1" << 150004 << false;
    // The quoted '$1' is text and not a parameter, so even a version 16 server gets the ordinary
    // prefix.
    QTest::newRow("16 without parameter") << "SELECT * FROM t WHERE id = '$1'" << 160002 << false;
}

void TestFSQLCatch::explainPrefix()
{
    QFETCH(QString, statement);
    QFETCH(int, version);
    QFETCH(bool, generic);
    const QString prefix = ExplainPrefix(statement, version);
    QCOMPARE(prefix.contains(QStringLiteral("GENERIC_PLAN")), generic);
    // The parenthesised option form is required in both cases, with or without the generic plan.
    QVERIFY(prefix.contains(QStringLiteral("EXPLAIN (")));
}

// ---------------------------------------------------------------------------------------------

void TestFSQLCatch::listsWorkloadWithFiguresOfTheView()
{
    // The workload runs first because the window reads the statistics as it opens; no refresh is
    // triggered in this test.
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), TfrmSQLCatch::CaptionFor(FHost.Form));
    // The logon user is chosen: the statements run as the other roles are not listed.
    QCOMPARE(w->cmbUser->currentText(), FDb->server().user.toLower());
    // The first entry stands for all users, so a real role has to be found at an index above 0.
    // findText() gives -1 for a missing name, which the next check catches as well.
    QCOMPARE(w->cmbUser->itemText(0), QStringLiteral("(全て)"));
    QVERIFY(w->cmbUser->findText(FRoleAbc) > 0);
    QVERIFY(!rowWith(w->lstStat, QStringLiteral("a_id = $1")));

    // Every workload statement of the test user, with the view's figures under their names.
    const QString rows = FDb->scalar(QStringLiteral(
        "SELECT string_agg(r.rolname || '|' || d.datname || '|' || s.calls || '|' || s.rows || '|'"
        " || ((s.total_plan_time + s.total_exec_time) / 1000.0) || '|' || s.query, E'\\x1e' ORDER BY s.query)"
        " FROM public.pg_stat_statements s JOIN pg_roles r ON r.oid = s.userid"
        " JOIN pg_database d ON d.oid = s.dbid"
        " WHERE d.datname = current_database() AND r.rolname = current_user AND s.query ~ 'catch_[abc]'"
        " AND s.query NOT LIKE '%%pg_stat_statements%%'"));
    // Rows are parted by the character 0x1e because a statement may itself hold line breaks, which
    // makes a line feed useless as a separator.
    const QStringList viewRows = rows.split(QChar(0x1e), Qt::SkipEmptyParts);
    // The test user owns at least four entries: the SELECT and the UPDATE on catch_a, the count on
    // catch_b and the SELECT on catch_c. Without this check an empty answer would let the loop
    // pass with nothing compared.
    QVERIFY(viewRows.size() >= 4);
    for (const QString &v : viewRows) {
        const QStringList f = v.split(QLatin1Char('|'));
        // The statement was put last in the query because it may contain the separator. Everything
        // from the sixth field on is joined again to restore it.
        const QString query = f.mid(5).join(QLatin1Char('|'));
        // The whole text has to be equal here, unlike rowWith(), which settles for a fragment.
        QTreeWidgetItem *row = nullptr;
        for (int i = 0; i < w->lstStat->topLevelItemCount() && !row; ++i)
            if (w->lstStat->topLevelItem(i)->text(5) == query)
                row = w->lstStat->topLevelItem(i);
        QVERIFY2(row, qPrintable(query));
        QCOMPARE(row->text(0), f[0]);
        QCOMPARE(row->text(1), f[1]);
        QCOMPARE(row->text(2), f[2]);
        // The two orders differ: the query returns rows before time, while the list has time in
        // column 3 and rows in column 4. Hence column 4 goes with f[3] and column 3 with f[4].
        QCOMPARE(row->text(4), f[3]);
        // The list shows seconds, so the query divides the view's milliseconds by 1000. Rounding
        // to six decimals shifts a value by up to 0.0000005, hence a small tolerance and not
        // equality.
        QVERIFY2(qAbs(row->text(3).toDouble() - f[4].toDouble()) < 1.5e-6, qPrintable(row->text(3) + " " + f[4]));
        // The part after the decimal point always has six digits, trailing zeros included.
        QCOMPARE(row->text(3).section(QLatin1Char('.'), 1).size(), 6);
    }
    // The rows stand in one order, whatever order the extension keeps them in: by user, statement,
    // calls, time, rows.
    const QString order = kvListOrderFault(*FDb, kvTopLevelItems(w->lstStat),
                                           {{0, QStringLiteral("name")}, {5, QStringLiteral("text")}, {2, QStringLiteral("bigint")},
                                            {3, QStringLiteral("float8")}, {4, QStringLiteral("bigint")}},
                                           QStringLiteral("c0, c1, c2, c3, c4"));
    // An empty string means the order holds. The names c0 to c4 follow the sequence of the pairs
    // above and not the window's columns: c1 is column 5, the statement, and c2 is column 2, the
    // calls. Calls and rows are compared as numbers, so 10 comes after 9.
    QVERIFY2(order.isEmpty(), qPrintable(order));
    QTreeWidgetItem *select = rowWith(w->lstStat, QStringLiteral("SELECT v FROM catch_a WHERE id = $1"));
    QVERIFY(select);
    // The loop in workload() ran this statement three times with different ids, and each run
    // returned one row, so calls and rows are both 3.
    QCOMPARE(select->text(2), QStringLiteral("3"));
    QCOMPARE(select->text(4), QStringLiteral("3"));
    QTreeWidgetItem *update = rowWith(w->lstStat, QStringLiteral("UPDATE catch_a SET v = $1 WHERE id < $2"));
    QVERIFY(update);
    QCOMPARE(update->text(4), QStringLiteral("4"));

    // Selecting a row shows its whole statement.
    QTreeWidgetItem *multi = rowWith(w->lstStat, QStringLiteral("FROM catch_c"));
    QVERIFY(multi);
    selectRow(w->lstStat, multi);
    QCOMPARE(w->txtQuery->text(), QStringLiteral("SELECT id\nFROM catch_c\nWHERE id = $1"));
    QVERIFY(w->actExplan->isEnabled());
    QVERIFY(w->actSQLCopy->isEnabled());
    w->actSQLCopyExecute();
    // The copy keeps the line breaks, unlike the list output to the clipboard, which puts each
    // statement on one line.
    QCOMPARE(QApplication::clipboard()->text(), multi->text(5));

    w->resize(900, 520);
    // The picture is for looking at and is compared with nothing; the test only requires that it
    // can be written.
    QVERIFY(w->grab().save(QStringLiteral("/tmp/h8_sqlcatch.png")));
}

void TestFSQLCatch::filters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("user"); // "ab", "abc" (the roles), "all", "me"
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("absent");
    // Each fragment occurs in the workload of one user only: ab in the statement run as the first
    // role, abc in that of the second, mine in the logon user's. Seeing or missing a fragment
    // therefore tells whose statements are listed.
    const QString ab = QStringLiteral("a_id = $1"), abc = QStringLiteral("SELECT note FROM catch_b"),
                  mine = QStringLiteral("SELECT v FROM catch_a");
    // The user filter matches part of a name. The _ab name is contained in the _abc name, so
    // choosing the shorter one lists the statements of both roles.
    QTest::newRow("user is a substring of another") << "" << "ab" << QStringList{ab, abc} << QStringList{mine};
    // The other way round there is no overlap: the longer name is not contained in the shorter
    // one.
    QTest::newRow("the longer user alone") << "" << "abc" << QStringList{abc} << QStringList{ab, mine};
    QTest::newRow("all users") << "" << "all" << QStringList{ab, abc, mine} << QStringList{};
    QTest::newRow("logon user") << "" << "me" << QStringList{mine} << QStringList{ab, abc};
    // The recorded text reads "note FROM", so this finds it only if case is ignored.
    QTest::newRow("search text, any case") << "NOTE from" << "all" << QStringList{abc} << QStringList{ab, mine};
    // Both conditions have to hold. The logon user's count on catch_b fits the search text but is
    // left out by the user.
    QTest::newRow("search and user") << "catch_b" << "ab" << QStringList{ab, abc} << QStringList{mine};
    QTest::newRow("search finds nothing") << "no such text" << "all" << QStringList{} << QStringList{ab, abc, mine};
}

void TestFSQLCatch::filters()
{
    QFETCH(QString, search);
    QFETCH(QString, user);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, absent);
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    w->txtFind->setText(search);
    // The roles' names are known only at run time, so the data rows carry short keys that are
    // turned into names here. Any key not tested for, such as "all", falls through to the entry
    // for all users.
    const QString name = user == QLatin1String("ab")    ? FRoleAb
                         : user == QLatin1String("abc") ? FRoleAbc
                         : user == QLatin1String("me")  ? FDb->server().user.toLower()
                                                        : QStringLiteral("(全て)");
    w->cmbUser->setCurrentIndex(w->cmbUser->findText(name));
    // A name missing from the box gives index -1 and an empty choice; this check stops the test
    // before it filters by the wrong user.
    QCOMPARE(w->cmbUser->currentText(), name);
    w->actFind->trigger();
    for (const QString &s : listed)
        QVERIFY2(rowWith(w->lstStat, s), qPrintable(s));
    for (const QString &s : absent)
        QVERIFY2(!rowWith(w->lstStat, s), qPrintable(s));
    // When nothing should match, the list has to be empty altogether and not merely lack the three
    // known fragments.
    if (listed.isEmpty())
        QCOMPARE(w->lstStat->topLevelItemCount(), 0);
    QCOMPARE(w->actOutput->isEnabled(), w->lstStat->topLevelItemCount() > 0);
}

void TestFSQLCatch::resetDoneAndDeclined()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    // Reads the view directly, past the window. The query does not count itself, because its own
    // LIKE pattern is a constant and is recorded as $n.
    const QString count = QStringLiteral("SELECT count(*) FROM public.pg_stat_statements s JOIN pg_database d"
                                         " ON d.oid = s.dbid WHERE d.datname = current_database()"
                                         " AND s.query LIKE '%catch_a WHERE id = $1%'");
    {
        // The answers hold only for this block, so the next block can answer the same question
        // differently.
        KvDialogAnswers ans(IDNO);
        w->actSQLClear->trigger();
        QCOMPARE(ans.requests.size(), 1);
        QCOMPARE(ans.requests[0].Text, QStringLiteral("pg_stat_statementsの情報をクリアしますか？"));
        // The second button is the default, so pressing Enter on the question does not clear the
        // statistics.
        QCOMPARE(ans.requests[0].Flags & MB_DEFBUTTON2, MB_DEFBUTTON2);
    }
    QCOMPARE(FDb->scalar(count), QStringLiteral("1"));
    QVERIFY(rowWith(w->lstStat, QStringLiteral("catch_a WHERE id = $1")));
    {
        KvDialogAnswers ans(IDYES);
        w->actSQLClear->trigger();
        // Two dialogs are expected when the user agrees: the question, then the notice that the
        // clearing is done.
        QCOMPARE(ans.requests.size(), 2);
        QCOMPARE(ans.requests[1].Text, QStringLiteral("クリアしました。"));
        // The mask 0xf0 keeps the icon bits of the message box flags and drops the buttons and the
        // default button.
        QCOMPARE(ans.requests[1].Flags & 0xf0, MB_ICONINFORMATION);
    }
    QCOMPARE(FDb->scalar(count), QStringLiteral("0"));
    // No refresh is triggered here, so the reset has to reload the list itself.
    QVERIFY(!rowWith(w->lstStat, QStringLiteral("catch_a WHERE id = $1")));
}

void TestFSQLCatch::resetRefusedByServer()
{
    // A user who may read the view but not reset it: the server's refusal is shown and nothing
    // is reported as cleared.
    workload();
    // A real logon is needed here and not SET ROLE, since the window has to work on a connection
    // whose own user lacks the right to reset.
    auto *plain = FHost.Connect(*FDb, QStringLiteral("public"), FRolePlain, QStringLiteral("plain-pw"));
    QVERIFY(plain);
    // openWindow() works on the host's main connection, so the window for this second connection
    // is requested directly.
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(plain);
    QVERIFY(w);
    QCOMPARE(w->OwnerConnectionForm(), plain);
    KvDialogAnswers ans(IDYES);
    w->actSQLClear->trigger();
    QCOMPARE(ans.requests.size(), 2);
    QVERIFY2(ans.requests[1].Text.startsWith(QStringLiteral("エラーが発生しました。")), qPrintable(ans.requests[1].Text));
    // The name of the refused function shows that the server's own message is passed on to the
    // user after the general text.
    QVERIFY(ans.requests[1].Text.contains(QStringLiteral("pg_stat_statements_reset")));
    QCOMPARE(ans.requests[1].Flags & 0xf0, MB_ICONERROR);
    QVERIFY(!ans.shown(QStringLiteral("クリアしました。")));
    // Checked through the test database's own connection, so the answer does not depend on what
    // the refused user may see.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) > 0 FROM public.pg_stat_statements WHERE query LIKE "
                                        "'%catch_a WHERE id = $1%'")),
             QStringLiteral("t"));
    // The session is still usable after the refusal.
    w->actRefresh->trigger();
    QVERIFY(w->lstStat->topLevelItemCount() > 0);
}

void TestFSQLCatch::planOfStatementWithoutParameters()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QTreeWidgetItem *row = rowWith(w->lstStat, QStringLiteral("SELECT count(*) FROM catch_b"));
    QVERIFY(row);
    selectRow(w->lstStat, row);
    // Counted beforehand, so that the check below measures the one window that the double click
    // adds.
    const int before = FHost.Windows<TfrmSQL>().size();
    KvDialogAnswers ans(IDYES);
    // Emitting the signal runs the same handlers as a double click without needing mouse events.
    // The next test takes the other way to a plan, through actExplan.
    emit w->lstStat->itemDoubleClicked(row, 0);
    // A statement without parameters needs no values, so nothing may be asked; the message shows
    // the text of an unexpected dialog.
    QVERIFY2(ans.requests.isEmpty(), qPrintable(ans.requests.isEmpty() ? QString() : ans.requests[0].Text));
    const QList<TfrmSQL *> sqls = FHost.Windows<TfrmSQL>();
    QCOMPARE(sqls.size(), before + 1);
    TfrmSQL *sql = sqls.last();
    QCOMPARE(sql->OwnerConnectionForm(), FHost.Form);
    QCOMPARE(sql->txtSQL->text(), row->text(5));
    QVERIFY(sql->btnExplan->isChecked());
    // The plan is there already: the new window has run the EXPLAIN and not just taken over the
    // text.
    QVERIFY(sql->fraExplan->lstPlan->topLevelItemCount() > 0);
    QVERIFY(sql->fraExplan->PlanText(QLatin1Char('\t')).contains(QStringLiteral("catch_b")));
}

void TestFSQLCatch::planOfStatementWithParameters()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QTreeWidgetItem *row = rowWith(w->lstStat, QStringLiteral("SELECT v FROM catch_a WHERE id = $1"));
    QVERIFY(row);
    selectRow(w->lstStat, row);
    KvDialogAnswers ans(IDYES);
    w->actExplan->trigger();
    const QList<TfrmSQL *> sqls = FHost.Windows<TfrmSQL>();
    // No such window was open before, so exactly one means that a single trigger opened a single
    // window.
    QCOMPARE(sqls.size(), 1);
    TfrmSQL *sql = sqls.last();
    // The branch depends on the server the test runs against, so one run covers only one of the
    // two behaviours.
    if (FHost.Form->ServerVersion >= 160000) {
        // A generic plan, no values asked.
        QVERIFY(ans.requests.isEmpty());
        QCOMPARE(sql->txtSQL->text(), row->text(5));
        QVERIFY(sql->fraExplan->PlanText(QLatin1Char('\t')).contains(QStringLiteral("catch_a")));
        return;
    }
    // Older servers: the user is told why and asked for the values in the bind grid.
    QCOMPARE(ans.requests.size(), 1);
    QVERIFY(ans.requests[0].Text.contains(QStringLiteral("PostgreSQL 16")));
    // The $1 has become the named bind :p1, which is what gives the grid its single row.
    QCOMPARE(sql->txtSQL->text(), QStringLiteral("SELECT v FROM catch_a WHERE id = :p1"));
    QVERIFY(sql->grdParam->isVisible());
    QCOMPARE(sql->grdParam->rowCount(), 1);
    // The plan stays empty until a value has been entered and the statement is executed.
    QCOMPARE(sql->fraExplan->lstPlan->topLevelItemCount(), 0);
    sql->grdParam->item(0, 1)->setText(QStringLiteral("7"));
    sql->actExecExecute();
    const QString plan = sql->fraExplan->PlanText(QLatin1Char('\t'));
    QVERIFY2(plan.contains(QStringLiteral("catch_a")), qPrintable(plan));
    // The entered 7 shows up in the plan's condition, which proves that the value from the grid
    // reached the server.
    QVERIFY2(plan.contains(QStringLiteral("(id = 7)")), qPrintable(QString(plan).replace(QLatin1Char('\n'), QLatin1Char('/'))));
}

void TestFSQLCatch::planDeclinedOpensNothing()
{
    if (FHost.Form->ServerVersion >= 160000) {
        // Nothing is asked on these servers; the generic plan is checked above.
        QVERIFY(ExplainPrefix(QStringLiteral("SELECT $1"), FHost.Form->ServerVersion).contains(QStringLiteral("GENERIC_PLAN")));
        return;
    }
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QTreeWidgetItem *row = rowWith(w->lstStat, QStringLiteral("SELECT v FROM catch_a WHERE id = $1"));
    QVERIFY(row);
    selectRow(w->lstStat, row);
    // Answering No has to end the matter after one question, without opening an SQL window.
    KvDialogAnswers ans(IDNO);
    w->actExplan->trigger();
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(FHost.Windows<TfrmSQL>().size(), 0);
}

void TestFSQLCatch::indexAdviserGetsStatement()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    // With no row selected there is no statement to hand over, so the action is off until
    // selectRow() has run.
    QVERIFY(!w->actIndexAdviser->isEnabled());
    QTreeWidgetItem *row = rowWith(w->lstStat, QStringLiteral("SELECT v FROM catch_a WHERE id = $1"));
    QVERIFY(row);
    selectRow(w->lstStat, row);
    QVERIFY(w->actIndexAdviser->isEnabled());
    w->actIndexAdviser->trigger();
    QCOMPARE(FAdvisedText, row->text(5));
    // The owner handed over is the connection's window and not the capture window, so the adviser
    // knows which connection to work on.
    QCOMPARE(FAdvisedOwner, FHost.Form);
}

void TestFSQLCatch::clipboardOutput_data()
{
    // pasteColumn is the stored option, 1 for commas and 0 for tabs. tick matters only if the
    // dialog is shown, and separator is what has to come out.
    QTest::addColumn<int>("pasteColumn");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("separator");
    QTest::newRow("tab") << 0 << false << false << "\t";
    QTest::newRow("comma option") << 1 << false << false << ",";
    // This row and the next give the check box the opposite of the stored option, to show that the
    // user's choice wins.
    QTest::newRow("dialog ticks comma") << 0 << true << true << ",";
    QTest::newRow("dialog unticks comma") << 1 << true << false << "\t";
}

void TestFSQLCatch::clipboardOutput()
{
    QFETCH(int, pasteColumn);
    QFETCH(bool, dialog);
    QFETCH(bool, tick);
    QFETCH(QString, separator);
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    // Set after the window was opened, so the action has to read the options when it runs.
    Option.PasteColumn = pasteColumn;
    Option.PasteDialog = dialog;
    KvDialogAnswers ans(IDYES);
    // The first check box (commas) as the row says.
    ans.edit = [tick](TkvDialogRequest &r) {
        // The closing notice passes through here as well. Only a question that has check boxes is
        // changed.
        if (r.Kind == dkQuestion && !r.Checked.isEmpty())
            r.Checked[0] = tick;
    };
    w->actCopy->trigger();
    QCOMPARE(ans.requests.last().Text, QStringLiteral("クリップボードに出力しました。"));
    QCOMPARE(ans.requests.size(), dialog ? 2 : 1);
    // The choice made in the dialog is written back to the option: "dialog ticks comma" starts at
    // 0 and ends at 1.
    QCOMPARE(Option.PasteColumn, separator == QLatin1String(",") ? 1 : 0);
    const QString text = QApplication::clipboard()->text();
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    // The last line ends with a line break too. It is cut off first, since split() would otherwise
    // add an empty line. The number of lines equals the number of rows, so no header line is
    // written.
    const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), w->lstStat->topLevelItemCount());
    // Any line feed left inside a statement would push this count above the number of lines.
    QCOMPARE(text.count(QLatin1Char('\n')), lines.size());
    // The statement with line breaks is one line; the row's fields in order.
    QTreeWidgetItem *multi = rowWith(w->lstStat, QStringLiteral("FROM catch_c"));
    QVERIFY(multi);
    const QString expected = QStringList{multi->text(0), multi->text(1), multi->text(2), multi->text(3), multi->text(4),
                                         QStringLiteral("SELECT id FROM catch_c WHERE id = $1")}
                                 .join(separator);
    QVERIFY2(lines.contains(expected), qPrintable(expected));
}

void TestFSQLCatch::clipboardOutputDeclined()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    // The question is asked only with this option on; without it the copy would go ahead at once.
    Option.PasteDialog = true;
    // A known text makes it visible whether the declined copy touched the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    KvDialogAnswers ans(IDNO);
    w->actCopy->trigger();
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(ans.requests[0].Text, QStringLiteral("結果をクリップボードにコピーしますか？"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestFSQLCatch::outputStoppedByEscapeIsPartial()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    const int total = w->lstStat->topLevelItemCount();
    // With an empty list, "fewer than total" could never hold below.
    QVERIFY(total > 0);
    {
        KvDialogAnswers ans(IDYES);
        // A zero timer fires when events are next processed. Escape therefore arrives while
        // trigger() is already running the output and not before it starts.
        QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
        w->actCopy->trigger();
        // The warning takes the place of the success notice and does not come in addition to it.
        QCOMPARE(ans.requests.size(), 1);
        QVERIFY2(ans.requests[0].Text.startsWith(QStringLiteral("中断しました。")), qPrintable(ans.requests[0].Text));
        QVERIFY(ans.requests[0].Text.contains(QString::number(total)));
        QCOMPARE(ans.requests[0].Flags & 0xf0, MB_ICONWARNING);
        QVERIFY(QApplication::clipboard()->text().count(QStringLiteral("\r\n")) < total);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("partial.xlsx"));
    // The first timer was single shot and is used up, so the second output needs its own.
    QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
    const TListOutputResult r = WriteListWorkbook(w->lstStat, file);
    QVERIFY(r.Stopped);
    QCOMPARE(r.Total, total);
    QVERIFY(r.Written < total);
    // Stopping still leaves a file with the rows written so far, and it has to open as a valid
    // workbook.
    QVERIFY(QFileInfo::exists(file));
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    QCOMPARE(book->Cell(0, 1, 6).toString(), QStringLiteral("SQL"));
    // Rows and columns count from 1 and the header takes row 1, so n written rows fill rows 2 to n
    // + 1. With 3 written, rows 2 to 4 are filled and row 5 has to be empty.
    QVERIFY(book->Cell(0, r.Written + 2, 1).isNull());
}

void TestFSQLCatch::workbookOutput()
{
    workload();
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QTemporaryDir dir;
    Option.ExcelDir = dir.path();
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    QString proposed;
    // Set up before the trigger, because the save dialog is modal and trigger() does not return
    // until it has been dealt with. The proposed name is noted first, then another path is
    // accepted.
    KvOnModal<QFileDialog>([&](QFileDialog *d) {
        proposed = d->selectedFiles().value(0);
        KvAcceptFileDialog(d, file);
    });
    KvDialogAnswers ans(IDYES);
    w->actExcel->trigger();
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("SQLCATCH")), qPrintable(proposed));
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(ans.requests[0].Text, QStringLiteral("ファイルに出力しました。"));
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(book->Cell(0, 1, c + 1).toString(), w->lstStat->headerItem()->text(c));
    const int rows = w->lstStat->topLevelItemCount();
    for (int r = 0; r < rows; ++r) {
        const QTreeWidgetItem *item = w->lstStat->topLevelItem(r);
        QCOMPARE(book->Cell(0, r + 2, 1).toString(), item->text(0));
        QString sql = item->text(5);
        // In the workbook, as on the clipboard, a line break in a statement becomes one space.
        sql.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QCOMPARE(book->Cell(0, r + 2, 6).toString(), sql);
    }
    // The cell below the last row has to be empty, so the workbook holds no more rows than the
    // list.
    QVERIFY(book->Cell(0, rows + 2, 1).isNull());
}

void TestFSQLCatch::windowMenu()
{
    TfrmSQLCatch *w = openWindow();
    QVERIFY(w);
    QVERIFY(w->mnuObject);
    QCOMPARE(w->mnuObject->title(), QStringLiteral("SQLキャッチ(&O)"));
    QCOMPARE(kvMenuCaptions(w->mnuObject), (QStringList{QStringLiteral("表示(&V)"), QStringLiteral("クリア(&C)"),
                                                          QStringLiteral("-"), QStringLiteral("Excel出力"),
                                                          QStringLiteral("クリップボード出力")}));
    // In the main menu bar while the window is active, not inside the window.
    QVERIFY(FHost.MenuMergedWhenActive(w, w->mnuObject));
    // The items are the tool bar's actions.
    QAction *refresh = kvMenuItem(w->mnuObject, QStringLiteral("表示(&V)"));
    QAction *excel = kvMenuItem(w->mnuObject, QStringLiteral("Excel出力"));
    QAction *copy = kvMenuItem(w->mnuObject, QStringLiteral("クリップボード出力"));
    QAction *clear = kvMenuItem(w->mnuObject, QStringLiteral("クリア(&C)"));
    // Pointers are compared: the menu shows the very same action objects as the tool bar, so their
    // enabled state cannot drift apart.
    QCOMPARE(refresh, w->actRefresh);
    QCOMPARE(excel, w->actExcel);
    QCOMPARE(copy, w->actCopy);
    // Only presence is checked here. The end of this test shows by behaviour that the entry
    // follows actSQLClear.
    QVERIFY(clear);

    // 表示 reads the list with the search text; the outputs follow whether it has rows.
    w->txtFind->setText(QStringLiteral("no statement holds this text"));
    refresh->trigger();
    QCOMPARE(w->lstStat->topLevelItemCount(), 0);
    QVERIFY(!excel->isEnabled());
    QVERIFY(!copy->isEnabled());
    // Runs with the window already open, so the new statements appear only after the refresh, and
    // only once the search text is gone.
    workload();
    w->txtFind->clear();
    refresh->trigger();
    QVERIFY(rowWith(w->lstStat, QStringLiteral("catch_a WHERE id = $1")));
    QVERIFY(excel->isEnabled());
    QVERIFY(copy->isEnabled());

    // クリップボード出力 writes the list.
    Option.PasteDialog = false;
    Option.PasteColumn = 0;
    QApplication::clipboard()->setText(QStringLiteral("before"));
    {
        KvDialogAnswers ans(IDYES);
        copy->trigger();
        QCOMPARE(ans.requests.size(), 1);
        QCOMPARE(ans.requests[0].Text, QStringLiteral("クリップボードに出力しました。"));
    }
    // One line break per row, so the number of line breaks equals the number of rows listed.
    QCOMPARE(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), w->lstStat->topLevelItemCount());
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("catch_a WHERE id = $1")));

    // Excel出力 offers the save dialog with the window's file word.
    QString proposed;
    // The dialog is cancelled after its proposed name has been read, so no workbook is written in
    // this test.
    KvOnModal<QFileDialog>([&](QFileDialog *d) {
        proposed = d->selectedFiles().value(0);
        static_cast<QDialog *>(d)->reject();
    });
    excel->trigger();
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("SQLCATCH")), qPrintable(proposed));

    // クリア(&C) is the tool bar's reset: its state and its command.
    w->actSQLClear->setEnabled(false);
    // Switching the tool bar's action off and on has to carry over to the menu entry each time.
    QVERIFY(!clear->isEnabled());
    w->actSQLClear->setEnabled(true);
    QVERIFY(clear->isEnabled());
    QCOMPARE(clear->statusTip(), w->actSQLClear->statusTip());
    {
        KvDialogAnswers ans(IDNO);
        clear->trigger();
        QCOMPARE(ans.requests.size(), 1);
        QCOMPARE(ans.requests[0].Text, QStringLiteral("pg_stat_statementsの情報をクリアしますか？"));
    }
    // Declining from the menu keeps the rows, just as it does from the tool bar.
    QVERIFY(rowWith(w->lstStat, QStringLiteral("catch_a WHERE id = $1")));
    {
        KvDialogAnswers ans(IDYES);
        clear->trigger();
        QCOMPARE(ans.requests.size(), 2);
        QCOMPARE(ans.requests[1].Text, QStringLiteral("クリアしました。"));
    }
    QVERIFY(!rowWith(w->lstStat, QStringLiteral("catch_a WHERE id = $1")));
}

void TestFSQLCatch::oneWindowPerConnection()
{
    TfrmSQLCatch *first = TfrmSQLCatch::ShowWindow(FHost.Form);
    QVERIFY(first);
    TfrmSQLCatch *second = TfrmSQLCatch::ShowWindow(FHost.Form);
    // The second request has to return the existing window, not a new one with the same caption.
    QCOMPARE(second, first);
    QCOMPARE(FHost.Windows<TfrmSQLCatch>().size(), 1);
}

void TestFSQLCatch::mainWindowCommandAndConnectionEnd()
{
    auto *act = FHost.Main->findChild<QAction *>(QStringLiteral("actViewSQLCatch"));
    QVERIFY(act);
    // The command acts on the selected connection, so one is selected before the action is
    // expected to be enabled.
    FHost.Main->SelectConnectionForm(FHost.Form);
    QVERIFY(act->isEnabled());
    act->trigger();
    auto *w = FHost.Main->FindWindow<TfrmSQLCatch>(TfrmSQLCatch::CaptionFor(FHost.Form), false);
    QVERIFY(w);
    QCOMPARE(w->OwnerConnectionForm(), FHost.Form);
    QCOMPARE(w->cmbDBName->currentText(), KvConnectionKey(FHost.Form->dbsMain));
    // Closing the connection takes the window with it.
    QPointer<TfrmSQLCatch> guard(w);
    FHost.Main->SubWindowOf(FHost.Form)->close();
    // The deletion may wait for the event loop, so the check is repeated for a while and not made
    // just once.
    QTRY_VERIFY(!guard);
    // The connection window has been closed by this test, so the host must not keep a pointer to
    // it when cleanup() stops it.
    FHost.Form = nullptr;
}

void TestFSQLCatch::refusedWithoutView()
{
    // A second database that does not get the statistics fixture, so the view is missing from its
    // public schema.
    KvTestDatabase bare(QStringLiteral("kvcatchbare"));
    KV_REQUIRE_DB(bare);
    auto *form = FHost.Connect(bare, QStringLiteral("public"));
    KvDialogAnswers ans(IDYES);
    QVERIFY(!TfrmSQLCatch::ShowWindow(form));
    // The refusal is one warning and no question, and no half-built window may stay behind.
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(ans.requests[0].Text, QStringLiteral("pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"));
    QCOMPARE(ans.requests[0].Flags & 0xf0, MB_ICONWARNING);
    QCOMPARE(FHost.Windows<TfrmSQLCatch>().size(), 0);
    // The connection window goes before its database does.
    delete form;
}

KV_TEST_MAIN(TestFSQLCatch)
#include "test_fsqlcatch.moc"

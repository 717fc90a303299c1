// The view window on a real main window and connection window against the view fixture: the
// script of every view run into an empty database gives the same views back, the option and
// comment changes, compile through the execution window (a failure leaves the view as it was),
// the data page's filter with a free condition holding OR, the data page of a large view read as
// far as shown, new views and drop.
#include "faggregate.h"
#include "fddlexec.h"
#include "fdefine.h"
#include "fmview.h"
#include "fsource.h"
#include "fmemo.h"
#include "fobjreport.h"
#include "fview.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdbgrid.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvnamebar_testutil.h"
#include "kvobjects_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "rdata.h"
#include "rdatapage.h"

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

using namespace kvobj;

// Drives real view windows against a live test database and checks both what the window shows and
// what the catalogue holds afterwards. One database, filled once from the fixture, serves the
// whole run, while the main and connection windows start afresh for each test and data row.
// Changes to the database therefore outlive a test, so most tests drop what they create, and the
// order of the slots can matter. A typical test opens a window, edits it, lets helpers answer the
// dialogs while Compile runs, then queries the server through FDb, apart from the window.
class TestFView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTripOfEveryView();
    void scriptForACopy();
    void definitionPageChanges_data();
    void definitionPageChanges();
    void fullFormWritesTheOptionsAsSetNow();
    void commentDialogMarksModified();
    void failedCompileLeavesTheViewAsItWas();
    void partlyFailedCompileShowsTheViewAsItNowIs();
    void sourceCompileReplacesTheView();
    void dataFilterWithOr();
    void dataPageReadAsFarAsShown_data();
    void dataPageReadAsFarAsShown();
    void newViewTemplateRenameAndCompile();
    void dropView();
    void sameViewTwiceAndCommands();
    void headlessReport();
    void reportMenuOfTheWindow();
    void nameBar_data();
    void nameBar();
    void columnNameTheCharacterSetCannotHoldIsNamed_data();
    void columnNameTheCharacterSetCannotHoldIsNamed();
    void screenshot();

private:
    // Opens a view of schema vf on the host's connection window. The result is null when no new
    // window comes up, as for a view that is already open, so callers check it before use.
    TfrmView *open(const QString &name, TOpenMode mode = omDefine);
    // Lives from initTestCase to cleanupTestCase. Objects a test leaves in it are seen by the
    // tests after it.
    std::unique_ptr<KvTestDatabase> FDb;
    // Holds the main window and the connection window, Form; started in init and stopped in
    // cleanup, so window pointers are good for one test or data row.
    KvWindowHost FHost;
    // A message no test expects is answered, not left open, and fails the test at its end.
    std::unique_ptr<KvDialogAnswers> FUnexpected;
};

void TestFView::initTestCase()
{
    KvSubInitialize();
    // The tests below open materialized views, aggregates and functions as well as views, so the
    // windows of all four kinds are registered before the first connection.
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterAggregateWindow();
    KvRegisterSourceWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fview"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = fixtureText();
    // Checked apart from the SQL below, so that a fixture that could not be read is told from one
    // that failed to run.
    QVERIFY(!fixture.isEmpty());
    QCOMPARE(FDb->exec(fixture), QString());
}

void TestFView::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// The options are reset and the message catcher is in place before the host starts, so the windows
// come up with default options and a message during the connection is caught too.
void TestFView::init()
{
    KvResetOptions();
    FUnexpected = std::make_unique<KvDialogAnswers>(IDCANCEL);
    // The logon schema is vf. The script saved in sameViewTwiceAndCommands relies on it: names in
    // this schema come out without a qualifier there.
    FHost.Start(*FDb, QStringLiteral("vf"));
    QVERIFY(FHost.Form);
}

void TestFView::cleanup()
{
    // The hook is static and would otherwise act on the execution windows of later tests too.
    TfrmDDLExec::CreateHook() = nullptr;
    FHost.Stop();
    // Copied after the host has stopped, so that messages shown while closing count as well. The
    // check stands last because a failing QVERIFY2 leaves the method at once and would skip the
    // rest of the teardown.
    const QStringList unexpected = FUnexpected->texts;
    FUnexpected.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
}

TfrmView *TestFView::open(const QString &name, TOpenMode mode)
{
    return FHost.Open<TfrmView>(otView, QStringLiteral("vf"), name, mode);
}

// Writes the script of each view, runs all of them in a second database and compares a summary of
// the views on both sides.
void TestFView::roundTripOfEveryView()
{
    ScriptOption.Owner = 0; // always qualified
    KvTestDatabase target(QStringLiteral("fviewrt"));
    KV_REQUIRE_DB(target);
    // The second database gets just the base part of the fixture, so the views it holds afterwards
    // come from the script.
    QCOMPARE(target.exec(fixtureBase()), QString());
    QStringList names;
    {
        // Ordered by oid, which follows the order of creation, so a view built on another view
        // comes after it and the script can run from top to bottom.
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral(
            "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 'vf' AND c.relkind = 'v' ORDER BY c.oid"));
        for (q->First(); !q->Eof(); q->Next())
            names << q->AsString(0);
        q->Close();
    }
    // A lower bound on the fixture's views, so that a lookup that finds few or none does not pass
    // as a full round trip.
    QVERIFY(names.size() >= 8);
    QStringList script;
    for (const QString &name : names) {
        // The two empty strings stand where scriptForACopy gives a new schema and name; left
        // empty, the view keeps its own.
        const QStringList lines = FHost.Form->ObjectScript(otView, QStringLiteral("vf"), name, QString(), QString(), 0, QString());
        QVERIFY2(lines.first().startsWith(QStringLiteral("CREATE OR REPLACE VIEW \"vf\".")), qPrintable(lines.first()));
        // The privileges are added by grantLines; without them the reader role's entry checked
        // below would be missing in the target.
        script << lines << grantLines(FHost.Form, QStringLiteral("vf"), name, QStringLiteral("VIEW"));
    }
    const QString text = scriptText(script, QStringLiteral("vf"));
    QCOMPARE(target.exec(text), QString());
    const QString before = relationSummary(*FDb, 'v');
    // These three make sure that the summary really shows options, quoted text and privileges. If
    // it left them out, the two sides could be equal while the script lost them.
    QVERIFY(before.contains(QStringLiteral("check_option=local")));
    QVERIFY(before.contains(QStringLiteral("'a;b'")));
    QVERIFY(before.contains(QStringLiteral("kv_view_reader=r")));
    QCOMPARE(relationSummary(target, 'v'), before);
}

// The script is asked for under another name, and that name has to reach the comment statements as
// well as the CREATE.
void TestFView::scriptForACopy()
{
    ScriptOption.Owner = 0;
    const QStringList lines = FHost.Form->ObjectScript(otView, QStringLiteral("vf"), QStringLiteral("plain"),
                                                       QStringLiteral("vf"), QStringLiteral("plain_copy"), 0, QString());
    QCOMPARE(lines.first(), QStringLiteral("CREATE OR REPLACE VIEW \"vf\".\"plain_copy\""));
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY(text.contains(QStringLiteral("COMMENT ON VIEW \"vf\".\"plain_copy\" IS 'the plain view''s comment'")));
    QVERIFY(text.contains(QStringLiteral("COMMENT ON COLUMN \"vf\".\"plain_copy\".\"name\" IS 'the name'")));
    // The closing quote matters in this search: "plain_copy" does not contain "plain" with both
    // its quotes, so a hit means the old name was left somewhere.
    QVERIFY(!text.contains(QStringLiteral("\"plain\"")));
    QCOMPARE(FDb->exec(scriptText(lines, QStringLiteral("vf"))), QString());
    // pg_get_viewdef gives the query without the view's name, so the copy and its source compare
    // equal when the query is the same.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_viewdef('vf.plain_copy'::regclass) = pg_get_viewdef('vf.plain'::regclass)")),
             QStringLiteral("t"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW vf.plain_copy")), QString());
}

// Each row makes one change on the definition page, gives the one statement it must lead to, and a
// query that proves it in the catalogue. The rows share the fixture's views, so a change made by
// one row is still there for the next.
void TestFView::definitionPageChanges_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("control"); // "comment", "sb", "co", or a column name
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("check"); // a query that gives "t" after the compile
    QTest::newRow("check option set")
        << "barrier" << "co" << "local"
        << QStringList{"ALTER VIEW \"vf\".\"barrier\" SET ( check_option = 'local' )", ";"}
        << "SELECT 'check_option=local' = ANY (reloptions) FROM pg_class WHERE oid = 'vf.barrier'::regclass";
    // PostgreSQL stores null, not an empty array, once the last option is reset, which is why the
    // check asks for IS NULL.
    QTest::newRow("check option cleared")
        << "checked" << "co" << ""
        << QStringList{"ALTER VIEW \"vf\".\"checked\" RESET ( check_option )", ";"}
        << "SELECT reloptions IS NULL FROM pg_class WHERE oid = 'vf.checked'::regclass";
    // Choosing false writes the value out instead of resetting the option. The view still has the
    // check option set by the first row, and the statement must not repeat it.
    QTest::newRow("security barrier off")
        << "barrier" << "sb" << "false"
        << QStringList{"ALTER VIEW \"vf\".\"barrier\" SET ( security_barrier = 'false' )", ";"}
        << "SELECT 'security_barrier=false' = ANY (reloptions) FROM pg_class WHERE oid = 'vf.barrier'::regclass";
    // The semicolon inside the comment must not end the statement when the text is split for
    // execution.
    QTest::newRow("view comment")
        << "semi" << "comment" << "new; comment"
        << QStringList{"COMMENT ON VIEW \"vf\".\"semi\" IS 'new; comment'", ";"}
        << "SELECT obj_description('vf.semi'::regclass, 'pg_class') = 'new; comment'";
    // The second half of the check looks at a neighbouring column: a comment changed on one column
    // must not write anything for the others.
    QTest::newRow("one column comment")
        << "wide" << "third_long_column_name" << "third"
        << QStringList{"COMMENT ON COLUMN \"vf\".\"wide\".\"third_long_column_name\" IS 'third'", ";"}
        << "SELECT col_description('vf.wide'::regclass, 3) = 'third' AND col_description('vf.wide'::regclass, 2) IS NULL";
}

// Changes one control, compares the statements the window would run, compiles, and then asks both
// the server and the window whether the change has arrived.
void TestFView::definitionPageChanges()
{
    QFETCH(QString, view);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    QFETCH(QString, check);
    TfrmView *w = open(view);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabDefine);
    QVERIFY(!w->Modified());
    if (control == QLatin1String("comment")) {
        w->txtComment->setText(value);
        // QLineEdit sends textEdited for a user's typing but not for setText, so the signal is
        // sent by hand.
        Q_EMIT w->txtComment->textEdited(value);
    } else if (control == QLatin1String("sb")) {
        w->cmbSecurityBarrier->setCurrentText(value);
    } else if (control == QLatin1String("co")) {
        w->cmbCheckOption->setCurrentText(value);
    } else {
        // The control is a column name here. Row 0 is the header, so the search starts at 1, and
        // -1 remains when the name is not found.
        int row = -1;
        for (int r = 1; r < w->grdColumn->RowCount(); ++r)
            if (w->grdColumn->Cells(0, r) == control)
                row = r;
        QVERIFY(row > 0);
        w->grdColumn->SetCells(3, row, value);
        // SetCells fills the cell from code; the handler is called as well, to stand for the
        // user's typing. Column 3 holds the comment and column 0 the name.
        w->grdColumn->OnSetEditText(w->grdColumn, 3, row, value);
    }
    QVERIFY(w->Modified());
    QCOMPARE(w->GetSource(), expected);
    // Both helpers must exist before Compile: one answers its questions with yes, the other deals
    // with the execution window and keeps its log.
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QCOMPARE(FDb->scalar(check), QStringLiteral("t"));
    QVERIFY(!w->Modified());
    // The window read the object again: nothing is left to change.
    QCOMPARE(w->GetSource(), QStringList());
}

// On the source page GetSource gives the whole CREATE with its options, where the definition page
// gives just the changes.
void TestFView::fullFormWritesTheOptionsAsSetNow()
{
    TfrmView *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    w->cmbCheckOption->setCurrentText(QStringLiteral("cascaded"));
    // The flag is cleared before the page changes. The choice made above does not survive the new
    // reading, so it is made again below.
    w->SetModified(false);
    w->pagObject->setCurrentWidget(w->tabSource);
    // The page change read the view again; the option as set now is what the full form writes.
    w->cmbCheckOption->setCurrentText(QStringLiteral("cascaded"));
    const QStringList full = w->GetSource();
    QVERIFY2(full.contains(QStringLiteral("WITH(")), qPrintable(full.join('\n')));
    QVERIFY(full.contains(QStringLiteral(" check_option = 'cascaded'")));
    // The list is searched by whole lines, so ")" matches the line that closes WITH( and not a
    // parenthesis inside the query. With that line at index 5, AS has to be at 6.
    QCOMPARE(full.indexOf(QStringLiteral("AS")), full.indexOf(QStringLiteral(")"), full.indexOf(QStringLiteral("WITH("))) + 1);
}

void TestFView::commentDialogMarksModified()
{
    TfrmView *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    QVERIFY(!w->Modified());
    // Set up before the call: the memo is modal, so EditColumnComment does not return until
    // something has closed it.
    KvOnModal<TfrmMemo>([](TfrmMemo *m) {
        m->txtComment->setText(QStringLiteral("from the dialog"));
        m->btnOk->click();
    });
    w->EditColumnComment(1); // "id"
    QCOMPARE(w->grdColumn->Cells(3, 1), QStringLiteral("from the dialog"));
    QVERIFY(w->Modified());
    // Just the edited column gives a statement; the comments the view already has are not written
    // again.
    QCOMPARE(w->GetSource(), (QStringList{"COMMENT ON COLUMN \"vf\".\"plain\".\"id\" IS 'from the dialog'", ";"}));
}

// The first two statements succeed and the third fails, so the test shows that the earlier ones
// are undone with it.
void TestFView::failedCompileLeavesTheViewAsItWas()
{
    const QString defBefore = FDb->scalar(QStringLiteral("SELECT pg_get_viewdef('vf.on_view'::regclass)"));
    TfrmView *w = open(QStringLiteral("on_view"), omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    // A line holding a lone semicolon ends each statement, the same layout the program's own
    // scripts have.
    w->txtSource->setText(QStringLiteral("CREATE OR REPLACE VIEW vf.on_view AS SELECT id, name FROM vf.plain WHERE id < 2\n;\n"
                                         "COMMENT ON VIEW vf.on_view IS 'should not stay'\n;\n"
                                         "SELECT 1 / 0\n;\n"));
    QVERIFY(w->Modified());
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY(closer.Log.contains(QStringLiteral("division by zero")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_viewdef('vf.on_view'::regclass)")), defBefore);
    // A missing comment is null, which coalesce turns into "-". The view has none before the
    // compile, so "-" means that the second statement was rolled back.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT coalesce(obj_description('vf.on_view'::regclass, 'pg_class'), '-')")),
             QStringLiteral("-"));
    // The window keeps the user's text.
    QVERIFY(w->Modified());
    QVERIFY(w->txtSource->text().contains(QStringLiteral("should not stay")));
    // The failed run must not leave its transaction open, or later work on this connection would
    // run inside it.
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

// With the stop box cleared the statements that ran are committed: the window reads the view
// again as it now is, instead of keeping the text as edited (a second compile would run again
// what already ran).
void TestFView::partlyFailedCompileShowsTheViewAsItNowIs()
{
    // This test leaves on_view with a new query and a comment. The test before it expects the view
    // without a comment, so the order of the two slots has to stay.
    TfrmView *w = open(QStringLiteral("on_view"), omSource);
    QVERIFY(w);
    // The hook gets the execution window that Compile creates, so the stop box can be cleared
    // before the statements run. cleanup removes it again.
    TfrmDDLExec::CreateHook() = [](TfrmDDLExec *x) { x->chkErrorStop->setChecked(false); };
    w->txtSource->setText(QStringLiteral("CREATE OR REPLACE VIEW vf.on_view AS SELECT id, name FROM vf.plain WHERE id < 2\n;\n"
                                         "COMMENT ON VIEW vf.on_view IS 'ran before the failure'\n;\n"
                                         "SELECT 1 / 0\n;\n"));
    QVERIFY(w->Modified());
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QVERIFY(closer.Log.contains(QStringLiteral("division by zero")));
    // The message that the work was undone would be untrue here, as the first two statements are
    // kept.
    QVERIFY(!yes.texts.contains(KvUndoneText()));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('vf.on_view'::regclass, 'pg_class')")),
             QStringLiteral("ran before the failure"));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QVERIFY(!w->Modified());
    QVERIFY2(!w->txtSource->text().contains(QStringLiteral("1 / 0")), qPrintable(w->txtSource->text()));
    // The new condition comes back from the catalogue while the failing SELECT is gone: the text
    // is the view as read again, not the text as edited.
    QVERIFY2(w->txtSource->text().contains(QStringLiteral("< 2")), qPrintable(w->txtSource->text()));
}

void TestFView::sourceCompileReplacesTheView()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW vf.replace_me AS SELECT id FROM vf.items")), QString());
    TfrmView *w = open(QStringLiteral("replace_me"), omSource);
    QVERIFY(w);
    QString text = w->txtSource->text();
    QVERIFY(text.startsWith(QStringLiteral("CREATE OR REPLACE VIEW \"vf\".\"replace_me\"")));
    text.replace(QStringLiteral("FROM "), QStringLiteral("FROM ")); // unchanged query
    // Puts an option clause after the column list by matching the exact line the script writer
    // makes. If that layout changes, nothing is inserted and the query on reloptions below fails.
    text.replace(QStringLiteral("    (\"id\")"), QStringLiteral("    (\"id\")\nWITH( security_barrier = 'true' )"));
    w->txtSource->setText(text);
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = 'vf.replace_me'::regclass")),
             QStringLiteral("security_barrier=true"));
    QVERIFY(!w->Modified());
    QVERIFY(w->txtSource->text().contains(QStringLiteral(" security_barrier = 'true'")));
    QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW vf.replace_me")), QString());
}

// Combines a condition per column, a sort order and a free condition, then checks the rows, the
// tidied grid and the SELECT put on the clipboard.
void TestFView::dataFilterWithOr()
{
    TfrmView *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    TkvDataFilterPanel *p = w->pnlWhere;
    int idRow = -1;
    for (int r = 1; r < p->grdWhere->RowCount(); ++r)
        if (p->grdWhere->Cells(0, r) == QLatin1String("id"))
            idRow = r;
    // Row 0 holds the headings, so a found column has a row above 0.
    QVERIFY(idRow > 0);
    p->grdWhere->SetCells(2, idRow, QStringLiteral("2")); // id <> 2
    // Column 6 takes the place in the sort order and the direction. It is typed in lower case on
    // purpose: the grid must show it as "1 DESC" afterwards.
    p->grdWhere->SetCells(6, idRow, QStringLiteral("1 desc"));
    p->cmbWhere->setCurrentText(QStringLiteral("id = 1 OR id = 2 OR id = 3"));
    KvDialogAnswers ok(IDOK);
    // The switch to the data page runs the query, so the filter has to be complete before it.
    w->pagObject->setCurrentWidget(w->tabData);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    // The query holds no more rows than the page has needed, so the rest is fetched before the
    // rows are compared.
    q->FetchAll();
    QStringList ids;
    for (q->First(); !q->Eof(); q->Next())
        ids << q->AsString(0);
    // Without the parentheses id = 2 would come back too.
    QCOMPARE(ids, (QStringList{"3", "1"}));
    QCOMPARE(p->grdWhere->Cells(6, idRow), QStringLiteral("1 DESC"));
    // A free condition that has been used goes to the top of the box's list.
    QCOMPARE(p->cmbWhere->itemText(0), QStringLiteral("id = 1 OR id = 2 OR id = 3"));
    w->btnExecSQLClick();
    const QString sql = QApplication::clipboard()->text();
    QVERIFY(sql.startsWith(QStringLiteral("SELECT \"id\", \"name\" FROM \"vf\".\"plain\" WHERE")));
    // The search text stops before the closing parenthesis, so the check fixes the opening one and
    // not what follows the condition.
    QVERIFY(sql.contains(QStringLiteral("(id = 1 OR id = 2 OR id = 3")));
    QVERIFY(ok.texts.contains(QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。")));
    // The data page is not the place to drop the view from.
    QVERIFY(!w->actDelete->isEnabled());
}

// The data page of a view or a materialized view far larger than the grid holds the first screen
// only: a look-up under the program's savepoint (an aggregate of the column) and a query on the
// same connection read none of the rest, which a cursor on the server keeps; Ctrl+End reads it
// all, after which the session holds neither the cursor nor a transaction.
void TestFView::dataPageReadAsFarAsShown_data()
{
    QTest::addColumn<bool>("materialized");
    QTest::newRow("view") << false;
    QTest::newRow("materialized view") << true;
}

// Follows one large result through three stages: the first screen, other work on the same
// connection, and the jump to the end.
void TestFView::dataPageReadAsFarAsShown()
{
    QFETCH(bool, materialized);
    constexpr int kRows = 100000;
    // Runs once per data row. The DROP at the start clears what a failed earlier row may have left
    // behind.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS vbig CASCADE; CREATE SCHEMA vbig;"
                                      "CREATE VIEW vbig.big AS SELECT g AS id, 'row ' || g AS name FROM generate_series(1, %1) g;"
                                      "CREATE MATERIALIZED VIEW vbig.mbig AS SELECT * FROM vbig.big;")
                           .arg(kRows)),
             QString());
    // The two window classes are handled through their common base. One branch needs the cast,
    // since the conditional operator finds no common type for two unrelated pointers.
    TkvViewForm *w = materialized
                         ? static_cast<TkvViewForm *>(FHost.Open<TfrmMView>(otMView, QStringLiteral("vbig"), QStringLiteral("mbig"), omData))
                         : FHost.Open<TfrmView>(otView, QStringLiteral("vbig"), QStringLiteral("big"), omData);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    const int shown = q->RecordCount();
    // The upper bound is loose on purpose: the number of rows read depends on the size of the
    // grid, but it must stay far below 100000.
    QVERIFY2(shown > 0 && shown < 1000, qPrintable(QString::number(shown)));
    QVERIFY(!q->AllFetched());
    TkvConnection *conn = FHost.Form->dbsMain;
    // The rest of the test means something just because both use one connection; on a connection
    // of its own the grid's reading could not be disturbed.
    QCOMPARE(q->Connection(), conn);
    // The cursors this session holds open on the server, through the same connection.
    auto cursors = [conn] {
        // A query object of its own, so the grid's query keeps its rows and its place while the
        // cursors are counted.
        TkvQuery c;
        c.SetConnection(conn);
        c.SetReadOnly(true);
        c.SetSQL(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE statement LIKE '%vbig%'"));
        c.Open();
        return c.AsString(0);
    };
    {
        KvDialogAnswers ok(IDOK);
        w->fraData->SetSelectedField(0);
        // The count is that of the whole view although fewer than 1000 rows are held here, so it
        // cannot come from the rows in the grid.
        QCOMPARE(w->fraData->ShowAggregate(agCount), QStringLiteral("\"id\"列の件数 = %1").arg(kRows));
    }
    QCOMPARE(q->RecordCount(), shown);
    // The one open cursor is the grid's; it keeps the remaining rows on the server.
    QCOMPARE(cursors(), QStringLiteral("1"));
    // Asked again because counting the cursors was itself a query on the same connection, and that
    // must not pull in the rest either.
    QCOMPARE(q->RecordCount(), shown);
    // Ctrl+End: every row, in order.
    TkvCustomDBGrid *grid = w->fraData->VisibleGrid();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q->RecordCount(), kRows);
    QVERIFY(q->AllFetched());
    QCOMPARE(q->RecNo(), kRows);
    // RecNo counts from 1 but RowAsString from 0, so row 99999 is the last one and its name is
    // "row 100000".
    QCOMPARE(q->RowAsString(kRows - 1, 1), QStringLiteral("row %1").arg(kRows));
    QVERIFY(!q->CutShort());
    QCOMPARE(cursors(), QStringLiteral("0"));
    QVERIFY(!conn->InTransaction());
    QVERIFY(!conn->InReading());
    // The windows go before the schema, so none is still open on the views being dropped.
    FHost.CloseAll();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA vbig CASCADE")), QString());
}

// Takes a view from the empty template through two renames to its creation, after which the window
// has to turn into that of an existing view.
void TestFView::newViewTemplateRenameAndCompile()
{
    auto *w = FHost.Open<TfrmView>(otView, QStringLiteral("vf"), QString(), omDefine);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("VIEW - 新規"));
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    // These pages need a view that exists, so they stay hidden until the compile; the definition
    // page is checked again after it.
    for (QWidget *page : {static_cast<QWidget *>(w->tabDefine), w->tabData, w->tabExplan})
        QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(page)));
    w->txtName->setText(QStringLiteral("fresh"));
    // Leaving the box is what carries the name into the source text, so the handler is called
    // directly after the name is set.
    w->txtNameExit(false);
    QCOMPARE(w->txtSource->text(), QStringLiteral("CREATE VIEW \"vf\".\"fresh\" AS\nSELECT"));
    // Renaming changes the first occurrence only, in the first line holding it.
    w->txtSource->setText(QStringLiteral("-- about\nCREATE VIEW \"vf\".\"fresh\" AS\nSELECT 1 AS x -- \"vf\".\"fresh\""));
    w->txtName->setFocus();
    QApplication::processEvents();
    w->txtName->setText(QStringLiteral("fresher"));
    w->txtNameExit(false);
    QCOMPARE(w->txtSource->text(),
             QStringLiteral("-- about\nCREATE VIEW \"vf\".\"fresher\" AS\nSELECT 1 AS x -- \"vf\".\"fresh\""));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('vf.fresher') IS NOT NULL")), QStringLiteral("t"));
    QVERIFY(!w->IsNew());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("VIEW - vf.fresher @ ")));
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabDefine)));
    // The definition page has been filled from the new view: its first column is the x of the
    // query.
    QCOMPARE(w->grdColumn->Cells(0, 1), QStringLiteral("x"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW vf.fresher")), QString());
}

// The name has a capital, a blank and a semicolon, so the DROP works only if the name is quoted
// and the text is not split inside it.
void TestFView::dropView()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW vf.\"Drop; me\" AS SELECT 1 AS x")), QString());
    TfrmView *w = open(QStringLiteral("Drop; me"));
    QVERIFY(w);
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    QVERIFY(w->DeleteObject());
    // One helper answers both messages, the question before the drop and the notice after it, and
    // keeps their texts.
    QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトを削除しますか？")));
    QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('vf.\"Drop; me\"') IS NULL")), QStringLiteral("t"));
}

// Follows which commands are enabled as the window goes from unchanged to changed and back, and
// checks that a view gets one window at most.
void TestFView::sameViewTwiceAndCommands()
{
    TfrmView *w = open(QStringLiteral("both"));
    QVERIFY(w);
    QCOMPARE(w->cmbSecurityBarrier->currentText(), QStringLiteral("false"));
    QCOMPARE(w->cmbCheckOption->currentText(), QStringLiteral("cascaded"));
    QVERIFY(w->actOutput->isEnabled());
    QVERIFY(w->actDelete->isEnabled());
    // Nothing changed yet: nothing to make.
    QVERIFY(!w->actCompile->isEnabled());
    // No test-data window in the program yet: the command is there, but disabled.
    QVERIFY(w->actDataGenerate->isVisible());
    QVERIFY(!w->actDataGenerate->isEnabled());
    // The second request must give no new window; the count of child windows below confirms that
    // there is still one.
    QVERIFY(!open(QStringLiteral("both")));
    int count = 0;
    for (QWidget *c : FHost.Main->ChildWindows())
        count += qobject_cast<TfrmView *>(c) ? 1 : 0;
    QCOMPARE(count, 1);
    w->txtComment->setText(QStringLiteral("x"));
    Q_EMIT w->txtComment->textEdited(QStringLiteral("x"));
    // Output and compile swap places with the change: output is off while there are unsaved edits,
    // and compile is on.
    QVERIFY(!w->actOutput->isEnabled());
    QVERIFY(w->actCompile->isEnabled());
    // Saving writes the full form of the view as it stands in the catalogue.
    w->SetModified(false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v.sql"));
    QVERIFY(w->SaveScript(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    // The file has the program's line break between the options, and the second option starts with
    // the comma.
    QVERIFY(saved.contains(QStringLiteral(" security_barrier = 'false'") + KvLineBreak() + QStringLiteral(" , check_option = 'cascaded'")));
    // The logon schema is the default one: script output leaves it out.
    QVERIFY2(saved.startsWith(QStringLiteral("CREATE OR REPLACE VIEW \"both\"")), qPrintable(saved));
    // On the source page the text is the statement: 作成 is there without a change.
    w->pagObject->setCurrentWidget(w->tabSource);
    QVERIFY(w->actCompile->isEnabled());
}

namespace {
// One placed field of a report definition. For a BODY item the row counts from the top of the
// body, not of the sheet.
TkvDocElement reportItem(const QString &tag, const QString &name, int row, int col)
{
    TkvDocElement e;
    e.Name = tag;
    e.SetAttr("NAME", name);
    e.SetAttr("ROW", row);
    e.SetAttr("COL", col);
    return e;
}

// A view report: names, comment and DDL at the top, the columns from row 5, two per page.
void writeViewDefinition(const QString &name, const QString &type)
{
    TkvDocElement x;
    x.Name = "XLSDEF";
    x.SetAttr("TYPE", type);
    x.SetAttr("XLSFILE", QString());
    // The body starts in row 5, so a BODY item with ROW 1 is written to row 5 for the first
    // column, 6 for the second and 7 for the third.
    x.SetAttr("BODYTOP", 5);
    x.SetAttr("BODYCOUNT", 2);
    x.Children << reportItem("HEADER", "VIEWNAME", 1, 2) << reportItem("HEADER", "SCHEMA", 1, 4)
               << reportItem("HEADER", "COMMENT", 2, 2) << reportItem("HEADER", "DDL", 3, 2)
               << reportItem("HEADER", "CROSS", 4, 2) << reportItem("HEADER", "COVERCROSS", 4, 3)
               << reportItem("BODY", "SEQ", 1, 1) << reportItem("BODY", "COLUMNNAME", 1, 2)
               << reportItem("BODY", "DTYPE", 1, 3) << reportItem("BODY", "LENGTH", 1, 4)
               << reportItem("BODY", "SCALE", 1, 5) << reportItem("BODY", "COMMENT", 1, 6);
    // Stored under the report's name, by which the tests then ask for it. A test that needs a
    // definition writes it itself, so it does not depend on another test.
    KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, name), x);
}
} // namespace

// Makes the report from the connection window alone, without opening a view window, and reads the
// finished workbook back cell by cell.
void TestFView::headlessReport()
{
    // The column comment starts with an equals sign to prove that it reaches the cell as text and
    // not as a formula.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE VIEW vf.rep AS SELECT id, price, name FROM vf.items;"
                                      "COMMENT ON VIEW vf.rep IS 'report view';"
                                      "COMMENT ON COLUMN vf.rep.price IS '=not a formula';"
                                      "ALTER VIEW vf.rep SET (security_barrier = true)")),
             QString());
    writeViewDefinition(QStringLiteral("viewrep"), QStringLiteral("VIEW"));
    QTemporaryDir dir;
    const QString file = KvViewExcelFile<TfrmView>(FHost.Form, QStringLiteral("viewrep"), QStringLiteral("vf"),
                                                   QStringLiteral("rep"), dir.path());
    // The caller gives just the folder; the file is named after the view.
    QCOMPARE(file, QDir(dir.path()).filePath(QStringLiteral("rep.xlsx")));
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    QCOMPARE(book->Cell(0, 1, 2).toString(), QStringLiteral("rep"));
    QCOMPARE(book->Cell(0, 1, 4).toString(), QStringLiteral("vf"));
    QCOMPARE(book->Cell(0, 2, 2).toString(), QStringLiteral("report view"));
    const QString ddl = book->Cell(0, 3, 2).toString();
    // The headless report writes the full form, options included.
    QVERIFY2(ddl.contains(QStringLiteral(" security_barrier = 'true'")), qPrintable(ddl));
    QVERIFY(ddl.startsWith(QStringLiteral("CREATE OR REPLACE VIEW ")));
    // The objects the view uses; nothing uses it.
    QVERIFY2(book->Cell(0, 4, 2).toString().contains(QStringLiteral("vf.items")), qPrintable(book->Cell(0, 4, 2).toString()));
    QCOMPARE(book->Cell(0, 4, 3).toString(), QString());
    // The cells are number, name, type, length, scale and comment. A numeric(10,2) column gives 10
    // and 2, a varchar(40) gives 40 and no scale, and an integer gives neither.
    const QStringList expected[] = {{"1", "id", "integer", "", "", ""},
                                    {"2", "price", "numeric", "10", "2", "=not a formula"},
                                    {"3", "name", "character varying", "40", "", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            QCOMPARE(book->Cell(0, 5 + r, c + 1).toString(), expected[r][c]);
    // The same report into the second sheet of a workbook the caller writes (the connection
    // window's report of several objects into one workbook); the first sheet stays as it was.
    TkvXlsxBook shared;
    shared.AddSheet(QStringLiteral("first"));
    shared.SetCell(0, 1, 1, QStringLiteral("kept"));
    const int second = shared.AddSheet(QStringLiteral("VIEW.vf"));
    // The same writer works on a sheet of a book that is already open, so the results are compared
    // with the same expected table.
    KvViewExcelSheet<TfrmView>(FHost.Form, QStringLiteral("viewrep"), QStringLiteral("vf"), QStringLiteral("rep"), shared,
                               second);
    QCOMPARE(shared.Cell(0, 1, 1).toString(), QStringLiteral("kept"));
    QCOMPARE(shared.Cell(second, 1, 2).toString(), QStringLiteral("rep"));
    QCOMPARE(shared.Cell(second, 2, 2).toString(), QStringLiteral("report view"));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            QCOMPARE(shared.Cell(second, 5 + r, c + 1).toString(), expected[r][c]);
    QCOMPARE(FDb->exec(QStringLiteral("DROP VIEW vf.rep")), QString());
}

// On a connection in SJIS or EUC_JP, a view or materialized view whose name the set holds but
// one of whose column names it cannot does not open with the server's words: one message names
// the kind, the object and the column, and the connection goes on opening other views.
void TestFView::columnNameTheCharacterSetCannotHoldIsNamed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind"); // as the statement and the message name it
    QTest::addColumn<QString>("kindText");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("column");
    QTest::newRow("view, SJIS, accented letter") << int(otView) << "VIEW" << "ビュー" << "SJIS" << "é";
    // The column name mixes a character the set holds with one it does not, so a single bad
    // character has to be enough.
    QTest::newRow("materialized view, EUC_JP, emoji")
        << int(otMView) << "MATERIALIZED VIEW" << "マテリアライズドビュー" << "EUC_JP" << "列😀";
}

void TestFView::columnNameTheCharacterSetCannotHoldIsNamed()
{
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(QString, kindText);
    QFETCH(QString, encoding);
    QFETCH(QString, column);
    // Created through the test's own connection, before the limited one exists. The third column
    // can be written in both sets, so it must not be blamed later.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE %1 vf.名前ビュー AS SELECT 1 AS id, 'a'::text AS \"%2\", 'b'::text AS 備考")
                           .arg(kind, column)),
             QString());
    // A failing check returns from the method at once, so the drop is left to a scope guard. Both
    // rows use the same view name, and one left behind would stop the next CREATE.
    const auto dropAtExit =
        qScopeGuard([&] { FDb->exec(QStringLiteral("DROP %1 IF EXISTS vf.名前ビュー").arg(kind)); });
    const QString was = Option.CharacterSet;
    // The option is changed just for this one connection and put back directly after it, before
    // any check can leave the method.
    Option.CharacterSet = encoding;
    TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("vf"));
    Option.CharacterSet = was;
    QVERIFY(other);
    QCOMPARE(other->dbsMain->ClientEncoding(), encoding);
    // Counted beforehand, so that a window left half open by the failed attempt would show in the
    // second count.
    const int windows = FHost.Count<TkvViewForm>();
    KvDialogAnswers shown;
    QCOMPARE(other->OpenObject(type, QStringLiteral("vf"), QStringLiteral("名前ビュー"), omDefine, false, 0, 0, QString()),
             nullptr);
    QCOMPARE(shown.texts.size(), 1);
    const QString message = shown.texts.first();
    for (const QString &part : QStringList{QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない"),
                                kindText + QStringLiteral(" vf.名前ビュー"), column})
        QVERIFY2(message.contains(part), qPrintable(message));
    // These words are from PostgreSQL's own error text; finding them would mean that the server's
    // message was passed on.
    QVERIFY2(!message.contains(QLatin1String("has no equivalent")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("備考")), qPrintable(message));
    QCOMPARE(FHost.Count<TkvViewForm>(), windows);
    // Opening another view on the same connection shows that the failure did not leave it in an
    // aborted transaction.
    auto *plain = qobject_cast<TfrmView *>(
        other->OpenObject(otView, QStringLiteral("vf"), QStringLiteral("plain"), omDefine, false, 0, 0, QString()));
    QVERIFY(plain);
    QCOMPARE(plain->ObjectName(), QStringLiteral("plain"));
    // Still the one message from before: the second view opened without any.
    QCOMPARE(shown.texts.size(), 1);
}

// The menu must offer the definitions made for views and leave out those of other types, though
// both are stored side by side.
void TestFView::reportMenuOfTheWindow()
{
    writeViewDefinition(QStringLiteral("viewrep"), QStringLiteral("VIEW"));
    writeViewDefinition(QStringLiteral("tablerep"), QStringLiteral("TABLE"));
    TfrmView *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    QStringList items;
    for (QAction *a : w->popOutput->actions())
        if (!a->isSeparator())
            items << a->text();
    QVERIFY(items.contains(QStringLiteral("viewrep")));
    QVERIFY(!items.contains(QStringLiteral("tablerep")));
    // The window's report carries the change form of the definition page: nothing when unchanged.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("w.xlsx"));
    w->OutputExcelReport(QStringLiteral("viewrep"), file);
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    QCOMPARE(book->Cell(0, 1, 2).toString(), QStringLiteral("plain"));
    QCOMPARE(book->Cell(0, 3, 2).toString(), QString());
    // Row 6 is the second line of the body, the column "name", and cell 6 is its comment.
    QCOMPARE(book->Cell(0, 6, 6).toString(), QStringLiteral("the name"));
}

// The schema and name bar of the object windows: a new object's bar is open, its schema box
// lists the schemas, what is typed goes to lower case and the name box has the focus; an
// existing object's bar is closed and lists nothing.
void TestFView::nameBar_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    // The expected width of the schema box, which is 140 in the view, materialized view and
    // aggregate windows and 120 in the function window.
    QTest::addColumn<int>("schemaWidth");
    QTest::newRow("new view") << int(otView) << "vf" << QString() << 140;
    QTest::newRow("view") << int(otView) << "vf" << "plain" << 140;
    QTest::newRow("new materialized view") << int(otMView) << "vf" << QString() << 140;
    QTest::newRow("materialized view") << int(otMView) << "vf" << "mv_items" << 140;
    QTest::newRow("new aggregate") << int(otAggregate) << "vf_bar" << QString() << 140;
    QTest::newRow("aggregate") << int(otAggregate) << "vf_bar" << "bar_sum" << 140;
    QTest::newRow("new function") << int(otFunction) << "vf_bar" << QString() << 120;
    QTest::newRow("function") << int(otFunction) << "vf_bar" << "bar_f" << 120;
}

void TestFView::nameBar()
{
    QFETCH(int, type);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(int, schemaWidth);
    // Names keep the case typed unless the boxes fold it.
    Option.UseLowerName = false;
    // Runs for each data row on the same database, so each statement must accept that its object
    // is already there.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS vf_bar; "
                                      "CREATE OR REPLACE FUNCTION vf_bar.bar_f(integer) RETURNS integer "
                                      "LANGUAGE sql AS 'SELECT $1'; "
                                      "CREATE OR REPLACE AGGREGATE vf_bar.bar_sum(integer) (SFUNC = int4pl, STYPE = integer);")),
             QString());
    // A function or aggregate is not known by its name alone, since names can be overloaded, so
    // its oid is looked up. For views and new objects -1 is passed.
    int oid = -1;
    if (!name.isEmpty() && (type == otFunction || type == otAggregate))
        oid = FDb->scalar(QStringLiteral("SELECT P.oid FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                         "WHERE N.nspname = 'vf_bar' AND P.proname = '%1'")
                              .arg(name))
                  .toInt();
    auto *w = FHost.Open<TkvDefineForm>(type, schema, name, omDefine, oid);
    QVERIFY(w);
    const bool isNew = name.isEmpty();
    KvCheckNameBar(w, schema, name, schemaWidth, {QStringLiteral("vf_bar"), QStringLiteral("vf")}, isNew);
    // A failed check inside the helper returns from the helper only, so the result is asked for
    // here before going on. The typing checks below are for new objects.
    if (QTest::currentTestFailed() || !isNew)
        return;
    // VF is typed in capitals to see it folded to lower case.
    KvCheckNewNameBar(w, w->txtName, QStringLiteral("VF"));
    w->SetModified(false);
}

// Saves pictures of three pages for a person to look at. The test checks that they could be
// written, not what they show, and each run replaces the last ones.
void TestFView::screenshot()
{
    TfrmView *w = open(QStringLiteral("plain"));
    QVERIFY(w);
    w->btnOptionOpenerClick();
    // Pending layout and paint events are handled first, so that the picture shows the page in its
    // final state.
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_view_define.png")));
    w->pagObject->setCurrentWidget(w->tabData);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_view_data.png")));
    w->pagObject->setCurrentWidget(w->tabSource);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_view_source.png")));
}

KV_TEST_MAIN(TestFView)
#include "test_fview.moc"

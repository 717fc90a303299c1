// The materialized-view window against the view fixture: the script of every materialized view
// run into an empty database gives the same relations back (indexes, privileges and comments
// included), the re-create from the source page keeps what the text does not make again and
// leaves everything as it was when it fails, REFRESH with and without data (CONCURRENTLY where a
// unique index allows it, Escape cancelling a waiting one), the read-only data page and drop.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmview.h"
#include "fview.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvobjects_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "rdata.h"
#include "rstorage.h"

#include <QApplication>
#include <QTabWidget>

using namespace kvobj;

// One database with the view fixture serves the whole class, while init and cleanup give each test
// a fresh window host, reset options and a fallback dialog answerer. A test that expects dialogs
// makes its own KvDialogAnswers in a narrower scope; what is shown outside such a scope lands in
// FUnexpected and makes cleanup fail. Tests open a window, edit it, call its compile, refresh or
// delete, and then read the result from the server through FDb, not from the window alone. As the
// database is shared, tests that add relations or rows take them away again.
class TestFMView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void roundTripOfEveryMaterializedView();
    void fullFormTexts_data();
    void fullFormTexts();
    void recreateKeepsIndexesPrivilegesAndComment();
    void failedRecreateLeavesItAsItWas_data();
    void failedRecreateLeavesItAsItWas();
    void refresh_data();
    void refresh();
    void escapeCancelsAWaitingRefresh();
    void commentChangeFromTheDefinitionPage();
    void dataPageIsReadOnly();
    void newMaterializedViewFromTheSourcePage();
    void dropWithCascade();
    void compileThatAddsColumnsShowsThemOnTheDataPage_data();
    void compileThatAddsColumnsShowsThemOnTheDataPage();
    void screenshot();

private:
    // Opens name in schema vf, the fixture's schema. The result can be null, so callers check it
    // before use.
    TfrmMView *open(const QString &name, TOpenMode mode = omDefine);
    // Held by pointer because it can be made only after KvSubInitialize and has to be gone before
    // KvSubFinalize.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Lives from init to cleanup, around each test, and collects the texts of dialogs no test
    // asked for.
    std::unique_ptr<KvDialogAnswers> FUnexpected;
};

void TestFMView::initTestCase()
{
    KvSubInitialize();
    KvRegisterMViewWindow();
    // The plain view window is needed too: the test of added columns opens both kinds.
    KvRegisterViewWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fmview"));
    KV_REQUIRE_DB(*FDb);
    const QString fixture = fixtureText();
    // An empty text would run without an error and leave the later tests to fail far from the
    // cause.
    QVERIFY(!fixture.isEmpty());
    // An empty result from exec means that the server took every statement; the other set-up steps
    // in this file are checked the same way.
    QCOMPARE(FDb->exec(fixture), QString());
}

void TestFMView::cleanupTestCase()
{
    // The reverse of initTestCase's order: the database goes first, the library state it was made
    // under last.
    FDb.reset();
    KvSubFinalize();
}

void TestFMView::init()
{
    // Option and ScriptOption are globals that some tests change, such as ShowDDL and Owner, so
    // each test starts from the defaults.
    KvResetOptions();
    // Made before the host starts, so that a dialog during start-up is recorded as well. IDCANCEL
    // keeps an unexpected question from being agreed to.
    FUnexpected = std::make_unique<KvDialogAnswers>(IDCANCEL);
    FHost.Start(*FDb, QStringLiteral("vf"));
    QVERIFY(FHost.Form);
}

void TestFMView::cleanup()
{
    // The hooks set by tests capture locals by reference. Those locals are gone by now, also when
    // a check returned early, so the hook must not stay for the next test.
    TfrmDDLPreview::ExecHook() = nullptr;
    // Stopped while FUnexpected is still there, so that dialogs raised by closing windows are
    // caught too.
    FHost.Stop();
    // The texts are copied and the answerer released before the check, because a failing QVERIFY2
    // leaves the function at once.
    const QStringList unexpected = FUnexpected->texts;
    FUnexpected.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
}

TfrmMView *TestFMView::open(const QString &name, TOpenMode mode)
{
    return FHost.Open<TfrmMView>(otMView, QStringLiteral("vf"), name, mode);
}

// Scripts every materialized view of vf with its grants, runs the joined script in a second
// database and compares the summaries of both databases.
void TestFMView::roundTripOfEveryMaterializedView()
{
    // With 0 the names are written with their schema, which the check for "vf". below relies on.
    ScriptOption.Owner = 0;
    KvTestDatabase target(QStringLiteral("fmviewrt"));
    KV_REQUIRE_DB(target);
    // Only the base of the fixture goes into the target. A materialized view already there would
    // make the script's CREATE fail.
    QCOMPARE(target.exec(fixtureBase()), QString());
    QStringList names;
    {
        // Oids grow as relations are made, so a materialized view that reads an earlier one comes
        // after it in the script.
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral(
            "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 'vf' AND c.relkind = 'm' ORDER BY c.oid"));
        for (q->First(); !q->Eof(); q->Next())
            names << q->AsString(0);
        q->Close();
    }
    // With no names the loop and the comparison would pass without testing anything.
    QVERIFY(names.size() >= 3);
    QStringList script;
    for (const QString &name : names) {
        const QStringList lines = FHost.Form->ObjectScript(otMView, QStringLiteral("vf"), name, QString(), QString(), 0, QString());
        QVERIFY2(lines.first().startsWith(QStringLiteral("CREATE MATERIALIZED VIEW \"vf\".")), qPrintable(lines.first()));
        // The grants come from grantLines; without them the kv_view_reader entry checked below
        // would be missing in the target.
        script << lines << grantLines(FHost.Form, QStringLiteral("vf"), name, QStringLiteral("MATERIALIZED VIEW"));
    }
    QCOMPARE(target.exec(scriptText(script, QStringLiteral("vf"))), QString());
    const QString before = relationSummary(*FDb, 'm');
    // Equality alone would also hold if the summary left something out, so an index, a storage
    // parameter and a privilege are looked for by name first.
    QVERIFY(before.contains(QStringLiteral("CREATE UNIQUE INDEX mv_items_id")));
    QVERIFY(before.contains(QStringLiteral("autovacuum_enabled=false")));
    QVERIFY(before.contains(QStringLiteral("kv_view_reader=r")));
    const QString after = relationSummary(target, 'm');
    // Compared as lists of lines, so that a failure names the first line that differs instead of
    // printing two long texts.
    QCOMPARE(after.split(QLatin1Char('\n')), before.split(QLatin1Char('\n')));
    // The rows came along where the source had them.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM vf.mv_items")), QStringLiteral("4"));
}

void TestFMView::fullFormTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("present"); // lines the script must hold
    QTest::addColumn<QStringList>("absent");
    // Each entry stands for a whole line of the script: "AS" matches only a line that is exactly
    // AS, not a line containing it.
    QTest::newRow("not populated")
        << "mv_empty" << QStringList{"WITH NO DATA", "AS", "WITH (", ";"} << QStringList{};
    QTest::newRow("populated with indexes")
        << "mv_items"
        << QStringList{"CREATE UNIQUE INDEX mv_items_id ON \"vf\".\"mv_items\" USING btree (id)",
                       "COMMENT ON MATERIALIZED VIEW \"vf\".\"mv_items\" IS 'materialized; comment'",
                       "COMMENT ON COLUMN \"vf\".\"mv_items\".\"price\" IS 'the price'"}
        << QStringList{"WITH NO DATA"};
    // A quote inside the name is doubled within the quoted name: Mv "Odd" is written "Mv ""Odd""".
    QTest::newRow("odd name") << "Mv \"Odd\"" << QStringList{"CREATE MATERIALIZED VIEW \"vf\".\"Mv \"\"Odd\"\"\""}
                              << QStringList{"WITH NO DATA"};
}

void TestFMView::fullFormTexts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ScriptOption.Owner = 0;
    const QStringList lines = FHost.Form->ObjectScript(otMView, QStringLiteral("vf"), name, QString(), QString(), 0, QString());
    // QStringList::contains compares whole elements, so a wanted line with anything added to it
    // counts as missing.
    for (const QString &l : present)
        QVERIFY2(lines.contains(l), qPrintable(l + QStringLiteral(" in\n") + lines.join('\n')));
    for (const QString &l : absent)
        QVERIFY2(!lines.contains(l), qPrintable(l));
    // WITH NO DATA, where it stands, closes the statement.
    const int noData = lines.indexOf(QStringLiteral("WITH NO DATA"));
    // value() gives an empty string past the end of the list, so a missing ";" fails the
    // comparison instead of reading out of range.
    if (noData >= 0)
        QCOMPARE(lines.value(noData + 1), QStringLiteral(";"));
}

// The typed text holds only the new query. The indexes, the grant and the comment on the view have
// to be put back by the compile itself, which is what the catalogue queries at the end look for.
void TestFMView::recreateKeepsIndexesPrivilegesAndComment()
{
    // One index name holds a semicolon and a blank: a re-create that cut its statements at every
    // semicolon, or left the name unquoted, would break on it.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE MATERIALIZED VIEW vf.mv_re AS SELECT id, name FROM vf.items;"
                 "CREATE UNIQUE INDEX mv_re_id ON vf.mv_re (id); CREATE INDEX \"Re; Name\" ON vf.mv_re (name);"
                 "COMMENT ON MATERIALIZED VIEW vf.mv_re IS 'keep me'; COMMENT ON COLUMN vf.mv_re.name IS 'name note';"
                 "GRANT SELECT ON vf.mv_re TO kv_view_reader")),
             QString());
    TfrmMView *w = open(QStringLiteral("mv_re"), omSource);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    // The user writes a new query and nothing else.
    w->txtSource->setText(QStringLiteral("CREATE MATERIALIZED VIEW vf.mv_re AS\nSELECT id, name, price FROM vf.items WHERE id < 4\n;"));
    // Sends the compile through the preview dialog, where the hook can read the statements before
    // they run.
    Option.ShowDDL = true;
    QString preview;
    // Takes the place of showing the dialog: it keeps the text and accepts, so the compile goes on
    // without a user.
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *d) {
        preview = d->txtLog->text();
        return int(QDialog::Accepted);
    };
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    // The DROP is not in the typed text; the compile puts it in front. The CREATE follows as
    // typed, with its name still unquoted.
    QVERIFY2(preview.startsWith(QStringLiteral("DROP MATERIALIZED VIEW \"vf\".\"mv_re\"\n;\nCREATE MATERIALIZED VIEW vf.mv_re")),
             qPrintable(preview));
    // The column comment the text leaves out is named before anything runs.
    QVERIFY2(yes.texts.first().contains(QStringLiteral("列 name のコメント")), qPrintable(yes.texts.join('|')));
    QVERIFY(yes.texts.contains(QStringLiteral("コンパイルは正常に終了しました。")));
    // The table's four rows with the new id < 4 leave 3, so the new query was stored and not the
    // old one, which would give 4.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM vf.mv_re")), QStringLiteral("3"));
    QCOMPARE(FDb->scalar(QStringLiteral(
                 "SELECT string_agg(indexrelid::regclass::text, ',' ORDER BY 1) FROM pg_index WHERE indrelid = 'vf.mv_re'::regclass")),
             QStringLiteral("vf.\"Re; Name\",vf.mv_re_id"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('vf.mv_re'::regclass, 'pg_class')")), QStringLiteral("keep me"));
    // The new relation starts without grants, so the reader's SELECT is there only if the compile
    // gave it back.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT has_table_privilege('kv_view_reader', 'vf.mv_re', 'SELECT')")), QStringLiteral("t"));
    QVERIFY(!w->Modified());
    // The window has read the new definition: price is the third column of the query and stands in
    // row 3, so the columns begin at row 1.
    QCOMPARE(w->grdColumn->Cells(0, 3), QStringLiteral("price"));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QCOMPARE(FDb->exec(QStringLiteral("DROP MATERIALIZED VIEW vf.mv_re")), QString());
}

// The rows stop the re-create at three different points, the DROP, the CREATE and the making of
// the index. The message column holds a word that the server's error must contain.
void TestFMView::failedRecreateLeavesItAsItWas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // The DROP has gone through when this CREATE fails, so undoing has to bring the dropped
    // relation back.
    QTest::newRow("bad query") << "CREATE MATERIALIZED VIEW vf.mv_keep AS SELECT nothing FROM vf.items\n;" << QString()
                               << "nothing";
    // Here the DROP and the CREATE both succeed, and only the index mv_keep_name finds its column
    // name gone.
    QTest::newRow("index on a column the text drops")
        << "CREATE MATERIALIZED VIEW vf.mv_keep AS SELECT id FROM vf.items\n;" << QString() << "name";
    // The query itself is good, but vf.on_keep depends on the relation and stops the DROP.
    QTest::newRow("dependent view")
        << "CREATE MATERIALIZED VIEW vf.mv_keep AS SELECT id, name FROM vf.items WHERE id > 1\n;"
        << "CREATE VIEW vf.on_keep AS SELECT * FROM vf.mv_keep" << "on_keep";
}

// Compiles a text that cannot go through and checks both sides: the relation on the server equals
// the summary taken before, and the window still holds the user's text.
void TestFMView::failedRecreateLeavesItAsItWas()
{
    QFETCH(QString, text);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    // CASCADE and IF EXISTS let each row start alike, even when the row before stopped at a check
    // and left its relation or its dependent view behind.
    QCOMPARE(FDb->exec(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS vf.mv_keep CASCADE;"
                                      "CREATE MATERIALIZED VIEW vf.mv_keep AS SELECT id, name FROM vf.items;"
                                      "CREATE INDEX mv_keep_name ON vf.mv_keep (name);"
                                      "GRANT SELECT ON vf.mv_keep TO kv_view_reader")),
             QString());
    if (!setup.isEmpty())
        QCOMPARE(FDb->exec(setup), QString());
    const QString before = relationSummary(*FDb, 'm');
    TfrmMView *w = open(QStringLiteral("mv_keep"), omSource);
    QVERIFY(w);
    w->txtSource->setText(text);
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    // The size is tested first because last() on an empty list is not allowed.
    QVERIFY2(yes.texts.size() >= 1 && yes.texts.last().contains(message), qPrintable(yes.texts.join('|')));
    QVERIFY(!yes.texts.contains(QStringLiteral("コンパイルは正常に終了しました。")));
    QCOMPARE(relationSummary(*FDb, 'm'), before);
    // The old query gives 4 rows, the table's whole content, so the stored rows came back as well
    // as the definition.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM vf.mv_keep")), QStringLiteral("4"));
    // The edit is kept as unsaved, so the user can correct the text and compile again.
    QVERIFY(w->Modified());
    QCOMPARE(w->txtSource->text(), text);
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    // CASCADE takes vf.on_keep along in the row that made it.
    QCOMPARE(FDb->exec(QStringLiteral("DROP MATERIALIZED VIEW vf.mv_keep CASCADE")), QString());
}

// The ticks to make, whether CONCURRENTLY may be offered, and relispopulated afterwards as the
// server writes it, t or f. No row ticks both options, since the server refuses CONCURRENTLY
// together with WITH NO DATA.
void TestFMView::refresh_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noData");
    QTest::addColumn<bool>("concurrently");
    QTest::addColumn<bool>("offersConcurrently");
    QTest::addColumn<QString>("populated");
    QTest::newRow("with data") << "mv_items" << false << false << true << "t";
    QTest::newRow("concurrently") << "mv_items" << false << true << true << "t";
    QTest::newRow("with no data") << "mv_items" << true << false << true << "f";
    QTest::newRow("no unique index") << "mv_empty" << false << false << false << "t";
}

// Adds a row to the source table behind the materialized view, answers the REFRESH question with
// the row's ticks, and tells from the stored row count whether the refresh took place.
void TestFMView::refresh()
{
    QFETCH(QString, name);
    QFETCH(bool, noData);
    QFETCH(bool, concurrently);
    QFETCH(bool, offersConcurrently);
    QFETCH(QString, populated);
    // A row the materialized view does not hold yet.
    QCOMPARE(FDb->exec(QStringLiteral("REFRESH MATERIALIZED VIEW vf.mv_items; REFRESH MATERIALIZED VIEW vf.mv_empty WITH NO DATA;"
                                      "INSERT INTO vf.items VALUES (99, 'late', 1, now(), 'z')")),
             QString());
    TfrmMView *w = open(name);
    QVERIFY(w);
    QStringList options;
    KvDialogAnswers yes(IDYES);
    yes.edit = [&](TkvDialogRequest &r) {
        // Only the question carries the options; without this test a later dialog could replace
        // the list kept for the checks below.
        if (r.Kind != dkQuestion)
            return;
        options = r.Options;
        // Every box is set, not only the wanted one, so a tick that the window makes beforehand
        // cannot change the outcome.
        for (int i = 0; i < r.Options.size(); ++i)
            r.Checked[i] = (r.Options[i].startsWith(QStringLiteral("WITH NO DATA")) && noData)
                           || (r.Options[i].startsWith(QStringLiteral("CONCURRENTLY")) && concurrently);
    };
    const bool ran = w->actSendCommandExecute();
    // Deleted ahead of the checks, because one that fails returns at once and would leave row 99
    // to spoil the counts of other tests. The materialized view keeps its own copy of the row.
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM vf.items WHERE id = 99")), QString());
    QVERIFY(ran);
    QCOMPARE(yes.texts.first(), QStringLiteral("REFRESHコマンドを送信しますか？"));
    QCOMPARE(options.contains(QStringLiteral("CONCURRENTLY オプション")), offersConcurrently);
    QVERIFY(options.contains(QStringLiteral("WITH NO DATA オプション")));
    QVERIFY(yes.texts.contains(QStringLiteral("REFRESHコマンドを送信しました。")));
    const QString rel = QStringLiteral("'vf.%1'::regclass").arg(name);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT relispopulated FROM pg_class WHERE oid = ") + rel), populated);
    // Four fixture rows and row 99 make 5. Without data the count is not asked for, as the server
    // refuses to read a materialized view that is not populated.
    if (populated == QLatin1String("t"))
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM vf.") + name), QStringLiteral("5"));
    QCOMPARE(w->Populated(), populated == QLatin1String("t"));
    // Puts the two back as the fixture had them: mv_items filled without row 99, mv_empty without
    // data.
    QCOMPARE(FDb->exec(QStringLiteral("REFRESH MATERIALIZED VIEW vf.mv_items; REFRESH MATERIALIZED VIEW vf.mv_empty WITH NO DATA")),
             QString());
}

// A lock on vf.items makes the REFRESH wait. The timer ticks every 50 ms, and its sixth tick,
// after about 300 ms, simulates Escape, so the call has to come back by being cancelled.
void TestFMView::escapeCancelsAWaitingRefresh()
{
    TfrmMView *w = open(QStringLiteral("mv_items"));
    QVERIFY(w);
    KvDialogAnswers yes(IDYES);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The window goes on answering while the statement waits; after a while the user
        // presses Escape.
        if (++ticks == 6)
            KvEscapePoll::SimulateEscape();
    });
    // Starts as true, so that the check below also fails when the locked part was never run.
    bool ran = true;
    QVERIFY(FDb->withTableLocked(QStringLiteral("vf.items"), [&] {
        timer.start();
        ran = w->actSendCommandExecute();
        timer.stop();
    }));
    QVERIFY(!ran);
    // The timer can tick only while events are handled, so six ticks show that the window was not
    // frozen during the wait.
    QVERIFY(ticks >= 6);
    // The server's own error for a cancelled statement holds this word.
    QVERIFY2(yes.texts.last().contains(QStringLiteral("cancel")), qPrintable(yes.texts.join('|')));
    QVERIFY(!yes.texts.contains(QStringLiteral("REFRESHコマンドを送信しました。")));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    // The session is usable afterwards.
    QVERIFY(w->actSendCommandExecute());
}

void TestFMView::commentChangeFromTheDefinitionPage()
{
    TfrmMView *w = open(QStringLiteral("Mv \"Odd\""));
    QVERIFY(w);
    w->txtComment->setText(QStringLiteral("odd; one"));
    // setText does not send textEdited, which stands for typing by the user, so it is sent by hand
    // to let the window notice the change.
    Q_EMIT w->txtComment->textEdited(w->txtComment->text());
    QVERIFY(w->Modified());
    // A changed comment alone gives one COMMENT statement and no re-create. The semicolon within
    // the text stays inside the literal.
    QCOMPARE(w->GetSource(),
             (QStringList{"COMMENT ON MATERIALIZED VIEW \"vf\".\"Mv \"\"Odd\"\"\" IS 'odd; one'", ";"}));
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    w->Compile(w->actCompile);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description('vf.\"Mv \"\"Odd\"\"\"'::regclass, 'pg_class')")),
             QStringLiteral("odd; one"));
    QVERIFY(!w->Modified());
}

void TestFMView::dataPageIsReadOnly()
{
    TfrmMView *w = open(QStringLiteral("mv_items"), omData);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    // All rows are fetched first, so that RecordCount can be held against the server's full count.
    q->FetchAll();
    QCOMPARE(q->RecordCount(), FDb->scalar(QStringLiteral("SELECT count(*) FROM vf.mv_items")).toInt());
    QVERIFY(!w->fraData->btnUpdate->isEnabled());
    QVERIFY(!w->fraData->EditMode());
    QVERIFY(!w->fraData->btnIns->isEnabled());
}

void TestFMView::newMaterializedViewFromTheSourcePage()
{
    auto *w = FHost.Open<TfrmMView>(otMView, QStringLiteral("vf"), QString(), omDefine);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("MATERIALIZED VIEW - 新規"));
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    w->txtName->setText(QStringLiteral("mv_new"));
    w->txtNameExit(false);
    // Leaving the name field wrote the start of the statement, with schema and name quoted; the
    // test completes it with a query.
    QCOMPARE(w->txtSource->text(), QStringLiteral("CREATE MATERIALIZED VIEW \"vf\".\"mv_new\"\nAS SELECT"));
    w->txtSource->setText(w->txtSource->text() + QStringLiteral(" id FROM vf.items WITH NO DATA"));
    Option.ShowDDL = true;
    bool previewed = false;
    // The hook accepts as well as taking note, so an unwanted preview shows up as a failed check
    // and not as a dialog waiting for a user.
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *) {
        previewed = true;
        return int(QDialog::Accepted);
    };
    KvDialogAnswers yes(IDYES);
    w->Compile(w->actCompile);
    // Even with ShowDDL on, a new materialized view is made without the preview that the re-create
    // test gets.
    QVERIFY(!previewed);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT relispopulated FROM pg_class WHERE oid = 'vf.mv_new'::regclass")), QStringLiteral("f"));
    QVERIFY(!w->IsNew());
    // The storage page was hidden while there was no relation to describe; after the compile the
    // window works on the one just made.
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabStorage)));
    QCOMPARE(FDb->exec(QStringLiteral("DROP MATERIALIZED VIEW vf.mv_new")), QString());
}

void TestFMView::dropWithCascade()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE MATERIALIZED VIEW vf.mv_gone AS SELECT id FROM vf.items;"
                                      "CREATE VIEW vf.on_gone AS SELECT * FROM vf.mv_gone")),
             QString());
    TfrmMView *w = open(QStringLiteral("mv_gone"));
    QVERIFY(w);
    {
        // Without CASCADE the dependent view stops the drop, and the window stays.
        KvDialogAnswers yes(IDYES);
        QVERIFY(!w->DeleteObject());
        QVERIFY(yes.texts.last().contains(QStringLiteral("on_gone")));
    }
    KvDialogAnswers yes(IDYES);
    yes.tickAll = true; // CASCADE
    QVERIFY(w->DeleteObject());
    // to_regclass gives NULL for a missing name instead of an error, so one query can ask about
    // both relations.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('vf.mv_gone') IS NULL AND to_regclass('vf.on_gone') IS NULL")),
             QStringLiteral("t"));
}

void TestFMView::screenshot()
{
    TfrmMView *w = open(QStringLiteral("mv_items"));
    QVERIFY(w);
    // Lets the pending layout and paint events run, so that the picture shows the finished page.
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_mview_define.png")));
    w->pagObject->setCurrentWidget(w->tabStorage);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_mview_storage.png")));
    w->pagObject->setCurrentWidget(w->tabSource);
    QApplication::processEvents();
    QVERIFY(w->grab().save(QStringLiteral("/tmp/kv_mview_source.png")));
}

void TestFMView::compileThatAddsColumnsShowsThemOnTheDataPage_data()
{
    QTest::addColumn<bool>("materialized");
    QTest::newRow("view") << false;
    QTest::newRow("materialized view") << true;
}

// The data page selects every column of the view as it stands: after a compile that gives the
// view more columns, the page reads them too, not the columns it read before.
void TestFMView::compileThatAddsColumnsShowsThemOnTheDataPage()
{
    QFETCH(bool, materialized);
    const QString kind = materialized ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
    QCOMPARE(FDb->exec(QStringLiteral("CREATE %1 vf.grows AS SELECT id FROM vf.items").arg(kind)), QString());
    // The cast gives both branches of the conditional one common type; the plain view's pointer
    // then converts to it by itself.
    TkvViewForm *w = materialized
                         ? static_cast<TkvViewForm *>(FHost.Open<TfrmMView>(otMView, QStringLiteral("vf"), QStringLiteral("grows"), omData))
                         : FHost.Open<TfrmView>(otView, QStringLiteral("vf"), QStringLiteral("grows"), omData);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    QVERIFY(w->fraData->qryData->Active());
    // The page has now read its columns once, so a list kept from this moment would show up as 1
    // again at the end.
    QCOMPARE(w->fraData->qryData->FieldCount(), 1);

    w->pagObject->setCurrentWidget(w->tabSource);
    QCOMPARE(w->pagObject->currentWidget(), w->tabSource);
    // A plain view is replaced in place, which the server allows because id stays first and new
    // columns only follow it. Materialized views have no OR REPLACE, so theirs is a plain CREATE.
    w->txtSource->setText(materialized
                              ? QStringLiteral("CREATE MATERIALIZED VIEW vf.grows AS\nSELECT id, name, price FROM vf.items\n;")
                              : QStringLiteral("CREATE OR REPLACE VIEW vf.grows AS\nSELECT id, name, price FROM vf.items\n;"));
    {
        KvDialogAnswers yes(IDYES);
        KvExecCloser closer;
        w->Compile(w->actCompile);
    }
    // Attribute numbers above 0 are the view's own columns; system columns have negative ones.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = 'vf.grows'::regclass AND attnum > 0")),
             QStringLiteral("3"));
    QVERIFY(!w->Modified());
    QCOMPARE(w->grdColumn->Cells(0, 3), QStringLiteral("price"));

    w->pagObject->setCurrentWidget(w->tabData);
    QCOMPARE(w->pagObject->currentWidget(), w->tabData);
    TkvQuery *q = w->fraData->qryData;
    QVERIFY(q->Active());
    QCOMPARE(q->FieldCount(), 3);
    // The data page still has a query on vf.grows, so the windows are closed before the relation
    // is dropped.
    FHost.CloseAll();
    QCOMPARE(FDb->exec(QStringLiteral("DROP %1 vf.grows").arg(kind)), QString());
}

KV_TEST_MAIN(TestFMView)
#include "test_fmview.moc"

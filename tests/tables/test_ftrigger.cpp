// The trigger window against the fixture schema (its DDL builders and readers have their own
// test): every stored trigger written by script output and run again gives the same
// pg_get_triggerdef text; timing and events come from the type bits, not from words in names or
// conditions; the control rules; a new trigger created, changed, failed and dropped; opening
// from the registry and from the table window.
#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "ftrigger.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rcross.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

namespace {

// Gives the server's own CREATE TRIGGER text, a form in which two triggers can be compared
// whatever script made them. Table goes into a regclass literal as it stands, so it must already
// be qualified and quoted as SQL needs; Name is the raw name and is quoted here. Both are needed,
// since a trigger name is unique only within its table.
QString triggerDef(const KvTestDatabase &Db, const QString &Table, const QString &Name)
{
    return Db.scalar(QStringLiteral("SELECT pg_get_triggerdef(T.oid) FROM pg_trigger T WHERE T.tgrelid = '%1'::regclass "
                                    "AND T.tgname = %2")
                         .arg(Table, QuoteLiteral(Name)));
}

// A trigger that is dropped and made again gets a new oid even when its definition text is the
// same, so tests compare oids to prove that a compile really ran. Table and Name follow the same
// quoting rules as in triggerDef.
QString triggerOid(const KvTestDatabase &Db, const QString &Table, const QString &Name)
{
    return Db.scalar(QStringLiteral("SELECT T.oid FROM pg_trigger T WHERE T.tgrelid = '%1'::regclass AND T.tgname = %2")
                         .arg(Table, QuoteLiteral(Name)));
}

} // namespace

// All tests share one database with the fixture loaded, while the main window is started and
// stopped around each test. A test that changes a fixture trigger must therefore leave it as it
// was, or work on a trigger of its own.
class TestFTrigger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyTriggerRoundTrips_data();
    void everyTriggerRoundTrips();
    void wordsInNamesDoNotMislead();
    void firingStateAndCommentStay_data();
    void firingStateAndCommentStay();
    void controlRules_data();
    void controlRules();
    void insteadOfEmptiesATableName();
    void newChangeFailDrop();
    void failureWithoutTheStopBoxKeepsTheTrigger();
    void inputChecks_data();
    void inputChecks();
    void opensFromTheRegistryAndTheTableWindow();
    void crossReferencePage();

private:
    // Opens a trigger of schema tc. The table goes along with the name because the name alone does
    // not identify a trigger. The result is null when no new window comes up, which the registry
    // test uses for a trigger already open and for one that does not exist.
    TfrmTrigger *open(const QString &Name, const QString &Table, TOpenMode Mode = omDefine);
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Answers any message a test does not expect, so that none waits for a user.
    std::unique_ptr<KvDialogAnswers> FUnexpected;
    std::unique_ptr<KvExecCloser> FCloser;
};

void TestFTrigger::initTestCase()
{
    KvSubInitialize();
    // The table window is needed as well, because one test opens a trigger from the table's tree.
    KvRegisterTableWindow();
    KvRegisterTriggerWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftrigger"));
    KV_REQUIRE_DB(*FDb);
    const QString path = KvTestSourceFile(QStringLiteral("fixtures/trigger_cross_fixture.sql"));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    // exec returns the error text, so an empty string means that the whole script ran. The same
    // convention holds for the other exec calls here.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestFTrigger::cleanupTestCase()
{
    // The database goes before the library is finalized, the reverse of the order in initTestCase.
    FDb.reset();
    KvSubFinalize();
}

void TestFTrigger::init()
{
    // In place before the host starts, so that a message raised during start-up is answered too.
    FUnexpected = std::make_unique<KvDialogAnswers>();
    FHost.Start(*FDb, QStringLiteral("tc"));
    QVERIFY(FHost.Form);
    // After the main window has read the settings.
    Option.ShowDDL = false;
    // The options are global, so they are set before each test and not once for the whole run.
    Option.CloseDDL = true;
    Option.UseLowerName = true;
    ScriptOption.Owner = 0;
    FCloser = std::make_unique<KvExecCloser>();
}

// Runs even after a test has returned early from a failed check, so whatever a test may leave
// behind is undone here and not at the end of the test itself.
void TestFTrigger::cleanup()
{
    // Several tests end with edits still in a window. Clearing the flag first means that Stop
    // meets no modified form.
    for (QWidget *w : FHost.Main->ChildWindows())
        if (auto *t = qobject_cast<TkvForm *>(w))
            t->SetModified(false);
    FHost.Stop();
    // One test installs a hook that clears the stop box; left in place it would change the runs of
    // later tests.
    TfrmDDLExec::CreateHook() = nullptr;
    FCloser.reset();
    // Released last, so that messages raised while the windows close are still answered.
    FUnexpected.reset();
}

TfrmTrigger *TestFTrigger::open(const QString &Name, const QString &Table, TOpenMode Mode)
{
    return FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("tc"), Name, Mode, 0, Table);
}

// Qt Test calls a data function before init, so only the database may be used here, not the window
// host.
void TestFTrigger::everyTriggerRoundTrips_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    // The table travels in two forms: relname is the raw name that ObjectScript takes, and the
    // regclass text is already quoted and qualified as needed, so it can be pasted into SQL.
    QTest::addColumn<QString>("regclass");
    // Every trigger of the fixture's own making (partitions' copies follow their parent).
    const QString rows = FDb->scalar(QStringLiteral(
        "SELECT string_agg(C.relname || E'\\t' || T.tgname || E'\\t' || C.oid::regclass::text, E'\\n' ORDER BY T.tgname) "
        "FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid WHERE C.relnamespace = 'tc'::regnamespace "
        "AND NOT T.tgisinternal AND T.tgparentid = 0"));
    // scalar gives a single value, so all triggers arrive in one text with a line for each and
    // tabs between the fields. Skipping empty parts means that an empty result gives no rows,
    // where an empty line would have no f[1] to read.
    for (const QString &row : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = row.split(QLatin1Char('\t'));
        QTest::newRow(qPrintable(f[1])) << f[0] << f[1] << f[2];
    }
}

void TestFTrigger::everyTriggerRoundTrips()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, regclass);
    const QString before = triggerDef(*FDb, regclass, name);
    // Without this check a trigger that was not found would compare as empty text with empty text
    // at the end and pass.
    QVERIFY(!before.isEmpty());
    const QStringList lines = FHost.Form->ObjectScript(otTrigger, QStringLiteral("tc"), name, QString(), QString(), 0, table);
    // contains on a string list matches whole entries, so this asks for a line holding nothing but
    // the semicolon, not for a semicolon somewhere in the script.
    QVERIFY(lines.contains(QStringLiteral(";")));
    // With the trigger gone, the final comparison can only succeed if the script itself creates it
    // again.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TRIGGER ") + QuoteIdent(name) + QStringLiteral(" ON ") + regclass), QString());
    QVERIFY2(FDb->exec(lines.join(QLatin1Char('\n'))).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(triggerDef(*FDb, regclass, name), before);
}

// The name, the condition, the function name and the arguments of this trigger all hold words such
// as AFTER, INSERT and DELETE, yet it is a BEFORE UPDATE row trigger. A reader that searched the
// definition text for those words would tick the wrong boxes.
void TestFTrigger::wordsInNamesDoNotMislead()
{
    const QString before = triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("after_insert_delete"));
    const QString oid = triggerOid(*FDb, QStringLiteral("tc.tt"), QStringLiteral("after_insert_delete"));
    TfrmTrigger *w = open(QStringLiteral("after_insert_delete"), QStringLiteral("tt"));
    QVERIFY(w);
    QVERIFY(w->rdoBefore->isChecked());
    QVERIFY(!w->rdoAfter->isChecked());
    QVERIFY(w->chkUpdate->isChecked());
    QVERIFY(!w->chkInsert->isChecked());
    QVERIFY(!w->chkDelete->isChecked());
    QVERIFY(!w->chkTruncate->isChecked());
    QVERIFY(w->chkRow->isChecked());
    QVERIFY(w->txtWhen->text().contains(QStringLiteral("'AFTER INSERT DELETE'")));
    QCOMPARE(w->cmbFncNm->currentText(), QStringLiteral("Fn after insert delete"));
    QCOMPARE(KvTriggerArgsFromText(w->txtParam->text()), (QStringList{"DELETE", "INSERT"}));
    // Compiled as it stands, it comes back unchanged (as a new trigger).
    w->SetModified(true);
    // Called directly and not through the action: a disabled QAction ignores trigger(), and
    // controlRules shows that the action is disabled after loading.
    w->Compile(w->actCompile);
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("after_insert_delete")), before);
    // The equal text above would also hold if nothing had run; the new oid shows that the trigger
    // was made again.
    QVERIFY(triggerOid(*FDb, QStringLiteral("tc.tt"), QStringLiteral("after_insert_delete")) != oid);
    QVERIFY(!w->Modified());
}

void TestFTrigger::firingStateAndCommentStay_data()
{
    QTest::addColumn<QString>("firing"); // the ALTER TABLE words, empty: as usual
    QTest::addColumn<QString>("enabled"); // pg_trigger.tgenabled
    QTest::addColumn<QString>("comment"); // empty: none
    // The apostrophe checks that the comment is quoted properly on its way back into SQL.
    QTest::newRow("disabled, with a comment") << "DISABLE" << "D" << "kept while loading: it's off";
    QTest::newRow("replica only") << "ENABLE REPLICA" << "R" << "";
    QTest::newRow("always") << "ENABLE ALWAYS" << "A" << "";
    QTest::newRow("as usual, with a comment") << "" << "O" << "note";
}

// The text of pg_get_triggerdef holds neither the firing state nor the comment, so a trigger made
// again could lose both and still compare equal. They are read from the catalogue separately, once
// after a compile and once after script output.
void TestFTrigger::firingStateAndCommentStay()
{
    QFETCH(QString, firing);
    QFETCH(QString, enabled);
    QFETCH(QString, comment);
    // The leading DROP IF EXISTS lets the same script run twice in this test, and clears a trigger
    // left by a data row that failed halfway.
    QString make = QStringLiteral("DROP TRIGGER IF EXISTS trg_state ON tc.tt; CREATE TRIGGER trg_state AFTER INSERT ON tc.tt FOR EACH ROW EXECUTE FUNCTION tc.trgfn();");
    if (!firing.isEmpty())
        make += QStringLiteral("ALTER TABLE tc.tt ") + firing + QStringLiteral(" TRIGGER trg_state;");
    if (!comment.isEmpty())
        make += QStringLiteral("COMMENT ON TRIGGER trg_state ON tc.tt IS ") + QuoteLiteral(comment) + QLatin1Char(';');
    QCOMPARE(FDb->exec(make), QString());
    const QString state = QStringLiteral("SELECT T.tgenabled::text || '|' || coalesce(obj_description(T.oid, 'pg_trigger'), '<none>') "
                                         "FROM pg_trigger T WHERE T.tgrelid = 'tc.tt'::regclass AND T.tgname = 'trg_state'");
    const QString want = enabled + QLatin1Char('|') + (comment.isEmpty() ? QStringLiteral("<none>") : comment);
    // Checks the setup itself, so that a later mismatch can only come from the window or the
    // script.
    QCOMPARE(FDb->scalar(state), want);
    // Taken while the trigger fires on INSERT only. The second half makes that trigger afresh and
    // compares with this text, not with the one that has DELETE added.
    const QString def = triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_state"));

    // Changed on the definition page, it is dropped and made again: still firing as it did,
    // with its comment.
    const QString oid = triggerOid(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_state"));
    TfrmTrigger *w = open(QStringLiteral("trg_state"), QStringLiteral("tt"));
    QVERIFY(w);
    // click() acts as the user's click does and emits clicked, so the window's own handling marks
    // it as modified.
    w->chkDelete->click();
    QVERIFY(w->Modified());
    w->actCompile->trigger();
    QVERIFY(!w->Modified());
    QVERIFY(triggerOid(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_state")) != oid);
    QVERIFY(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_state")).contains(QStringLiteral("INSERT OR DELETE")));
    QCOMPARE(FDb->scalar(state), want);
    w->actExit->trigger();

    // Script output written into the database again gives the same trigger, state and comment.
    QCOMPARE(FDb->exec(make), QString());
    const QStringList lines =
        FHost.Form->ObjectScript(otTrigger, QStringLiteral("tc"), QStringLiteral("trg_state"), QString(), QString(), 0, QStringLiteral("tt"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP TRIGGER trg_state ON tc.tt")), QString());
    QVERIFY2(FDb->exec(lines.join(QLatin1Char('\n'))).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_state")), def);
    QCOMPARE(FDb->scalar(state), want);
    // Removes the test's own trigger, so that the shared schema ends as it began.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TRIGGER trg_state ON tc.tt")), QString());
}

// Each list holds object names with exactly one space between them, since the test splits on every
// space. Enabled and ticked are separate matters: a box can be ticked and locked because the kind
// of trigger leaves no choice.
void TestFTrigger::controlRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("enabled");  // names of controls that must be enabled
    QTest::addColumn<QString>("disabled"); // and disabled
    QTest::addColumn<QString>("checked");  // boxes and buttons that must be ticked
    QTest::addColumn<QString>("cleared");
    // PostgreSQL allows constraint triggers only as AFTER ... FOR EACH ROW, so chkRow is ticked
    // but locked and the other timings are disabled.
    QTest::newRow("constraint trigger") << QStringLiteral("trg_cons") << QStringLiteral("tt")
        << QStringLiteral("rdoAfter cmbRefSkm cmbRefTblNm chkDeferrable rdoSentence rdoTran txtWhen")
        << QStringLiteral("rdoBefore rdoInstead chkRow chkTruncate")
        << QStringLiteral("rdoAfter chkRow chkConstraint chkDeferrable rdoTran")
        << QStringLiteral("rdoBefore rdoInstead chkTruncate");
    // On a view, BEFORE and AFTER triggers can only be for each statement and cannot fire on
    // TRUNCATE, so both boxes are cleared and locked.
    QTest::newRow("statement trigger on a view") << QStringLiteral("trg_view_stmt") << QStringLiteral("tv")
        << QStringLiteral("rdoBefore rdoAfter txtWhen")
        << QStringLiteral("chkTruncate rdoInstead chkRow chkConstraint cmbRefTblNm chkDeferrable")
        << QStringLiteral("rdoBefore chkInsert") << QStringLiteral("chkTruncate chkRow");
    // An INSTEAD OF trigger must be for each row and takes neither a WHEN condition nor a column
    // list. That is why chkRow is ticked but locked, and txtWhen and txtUpdCol are disabled
    // although chkUpdate is ticked.
    QTest::newRow("instead of") << QStringLiteral("trg_instead") << QStringLiteral("tv")
        << QStringLiteral("rdoInstead") << QStringLiteral("rdoBefore rdoAfter chkRow chkTruncate txtWhen txtUpdCol")
        << QStringLiteral("rdoInstead chkRow chkInsert chkUpdate chkDelete") << QStringLiteral("chkTruncate");
    // A row trigger cannot fire on TRUNCATE, so chkRow ticked goes with chkTruncate locked. The
    // next row has the reverse: TRUNCATE ticked and chkRow locked.
    QTest::newRow("update of columns") << QStringLiteral("trg_upd_of") << QStringLiteral("tt")
        << QStringLiteral("txtUpdCol btnField chkRow txtWhen txtParam") << QStringLiteral("chkTruncate rdoInstead chkDeferrable")
        << QStringLiteral("chkUpdate chkRow") << QStringLiteral("chkInsert chkDelete");
    QTest::newRow("statement truncate") << QStringLiteral("trg_upd_of_trunc") << QStringLiteral("tt")
        << QStringLiteral("chkTruncate txtUpdCol") << QStringLiteral("chkRow")
        << QStringLiteral("rdoAfter chkUpdate chkTruncate") << QStringLiteral("chkRow");
}

void TestFTrigger::controlRules()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, enabled);
    QFETCH(QString, disabled);
    QFETCH(QString, checked);
    QFETCH(QString, cleared);
    TfrmTrigger *w = open(name, table);
    QVERIFY(w);
    // Finds a control by its object name. The checks below test the pointer before using it, so a
    // misspelled name fails with that name in the message and does not crash.
    auto widget = [w](const QString &n) {
        QWidget *c = w->findChild<QWidget *>(n);
        if (!c)
            qWarning() << "no control" << n;
        return c;
    };
    for (const QString &n : enabled.split(QLatin1Char(' ')))
        QVERIFY2(widget(n) && widget(n)->isEnabled(), qPrintable(n));
    for (const QString &n : disabled.split(QLatin1Char(' ')))
        QVERIFY2(widget(n) && !widget(n)->isEnabled(), qPrintable(n));
    // QAbstractButton is the common base of check boxes and radio buttons, so one list can name
    // both. Any other kind of control fails the cast and with it the check.
    for (const QString &n : checked.split(QLatin1Char(' ')))
        QVERIFY2(qobject_cast<QAbstractButton *>(widget(n)) && qobject_cast<QAbstractButton *>(widget(n))->isChecked(), qPrintable(n));
    for (const QString &n : cleared.split(QLatin1Char(' ')))
        QVERIFY2(qobject_cast<QAbstractButton *>(widget(n)) && !qobject_cast<QAbstractButton *>(widget(n))->isChecked(), qPrintable(n));
    // Loading changes nothing: the window is not modified and its script is the server's trigger.
    QVERIFY(!w->Modified());
    QVERIFY(!w->actCompile->isEnabled());
}

void TestFTrigger::insteadOfEmptiesATableName()
{
    // An empty object name opens the window for a new trigger.
    auto *w = FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("tc"), QString(), omDefine);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QCOMPARE(w->windowTitle(), QStringLiteral("TRIGGER - 新規"));
    w->cmbTableName->setCurrentText(QStringLiteral("tt"));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("tt"));
    // tt is a table, and INSTEAD OF works only on views, so choosing it has to empty the name;
    // otherwise the window would hold a pair that the server refuses.
    w->rdoInstead->click();
    QVERIFY(w->rdoInstead->isChecked());
    QCOMPARE(w->cmbTableName->currentText(), QString());
    QVERIFY(w->Modified());
    // A view suits INSTEAD OF.
    w->cmbTableName->setCurrentText(QStringLiteral("tv"));
    QCOMPARE(w->cmbTableName->currentText(), QStringLiteral("tv"));
}

// Takes one trigger through its whole life in a single window. Each step starts from the state the
// one before left, so the order of the blocks matters.
void TestFTrigger::newChangeFailDrop()
{
    auto *w = FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("tc"), QString(), omDefine);
    QVERIFY(w);
    w->txtName->setText(QStringLiteral("made_here"));
    w->cmbTableName->setCurrentText(QStringLiteral("tt"));
    w->rdoAfter->click();
    w->chkInsert->click();
    w->chkRow->click();
    w->cmbFncSkm->setCurrentText(QStringLiteral("tc"));
    w->cmbFncNm->setCurrentText(QStringLiteral("trgfn"));
    // Typed without SQL quoting; the window has to double the apostrophe, as the 'it''s' in the
    // server's text shows.
    w->txtParam->setText(QStringLiteral("it's"));
    QVERIFY(w->actCompile->isEnabled());
    w->actCompile->trigger();
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("made_here")),
             QStringLiteral("CREATE TRIGGER made_here AFTER INSERT ON tc.tt FOR EACH ROW EXECUTE FUNCTION tc.trgfn('it''s')"));
    // After the create, the same window has turned from a new trigger to an existing one: its
    // title names the trigger and the name panel is locked.
    QVERIFY(!w->IsNew());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("TRIGGER - tc.tt.made_here @ ")));
    QVERIFY(!w->pnlName->isEnabled());

    // Change: a second event.
    w->chkDelete->click();
    QVERIFY(w->Modified());
    w->actCompile->trigger();
    const QString changed = QStringLiteral(
        "CREATE TRIGGER made_here AFTER INSERT OR DELETE ON tc.tt FOR EACH ROW EXECUTE FUNCTION tc.trgfn('it''s')");
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("made_here")), changed);
    QVERIFY(!w->Modified());

    // A change the server refuses (OLD in the condition of an INSERT trigger): the drop that ran
    // first is undone with it, and the window keeps its edits.
    QTest::keyClicks(w->txtWhen, QStringLiteral("OLD.a IS NOT NULL"));
    QVERIFY(w->actCompile->isEnabled());
    {
        // Lives only in this block, so its recorded texts belong to this run alone and its Yes
        // does not answer the later questions.
        KvDialogAnswers stop(IDYES);
        w->actCompile->trigger();
        // The run stopped at the error is undone whole, and the user is told so (no resuming).
        QVERIFY2(stop.texts.contains(KvUndoneText()), qPrintable(stop.texts.join(QLatin1Char('|'))));
        QVERIFY(!stop.texts.contains(QStringLiteral("処理を中断しますか？")));
    }
    // A changed trigger is dropped and then created. If the drop had been committed by itself, the
    // trigger would be gone here and the text empty.
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("made_here")), changed);
    QVERIFY(w->Modified());
    QCOMPARE(w->txtWhen->text(), QStringLiteral("OLD.a IS NOT NULL"));

    // Drop: asked first; No keeps the trigger, Yes drops it and closes the window.
    w->SetModified(false);
    {
        KvDialogAnswers no(IDNO);
        w->actDelete->trigger();
        // The whole list is compared, so after No there must be no message beyond the question.
        // The Yes case uses contains, as other messages may come with the one it looks for.
        QCOMPARE(no.texts, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    }
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("made_here")), changed);
    {
        KvDialogAnswers yes(IDYES);
        w->actDelete->trigger();
        QVERIFY(yes.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    }
    // Counts by name over all tables, so a trigger made on the wrong table would be found as well.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'made_here'")), QStringLiteral("0"));
}

void TestFTrigger::failureWithoutTheStopBoxKeepsTheTrigger()
{
    // With the stop box cleared the run goes on past the failed create; the drop before it is
    // still not committed.
    const QString before = triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_row_before"));
    TfrmTrigger *w = open(QStringLiteral("trg_row_before"), QStringLiteral("tt"));
    QVERIFY(w);
    // The window that runs the statements is made during the compile, so the test has no pointer
    // to it beforehand and clears its box through the hook. cleanup removes the hook.
    TfrmDDLExec::CreateHook() = [](TfrmDDLExec *x) { x->chkErrorStop->setChecked(false); };
    // The drop is valid but the create names a function that does not exist, so the failure comes
    // only after the old trigger has been dropped.
    w->cmbFncNm->setCurrentText(QStringLiteral("no_such_function"));
    QVERIFY(w->Modified());
    KvDialogAnswers shown;
    w->actCompile->trigger();
    QCOMPARE(triggerDef(*FDb, QStringLiteral("tc.tt"), QStringLiteral("trg_row_before")), before);
    QVERIFY(w->Modified());
}

// Each row names one control to empty in an otherwise complete form, and the message expected for
// it. The two schema fields share the same text.
void TestFTrigger::inputChecks_data()
{
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("message");
    QTest::newRow("name") << QStringLiteral("txtName") << QStringLiteral("名前を入力して下さい。");
    QTest::newRow("schema") << QStringLiteral("cmbSchema") << QStringLiteral("スキーマ名を入力して下さい。");
    QTest::newRow("table") << QStringLiteral("cmbTableName") << QStringLiteral("テーブル名を入力して下さい。");
    // chkInsert is the only event ticked in the test, so a second click on it leaves the trigger
    // without any event.
    QTest::newRow("event") << QStringLiteral("chkInsert") << QStringLiteral("トリガーの起動イベントを指定して下さい。");
    QTest::newRow("function schema") << QStringLiteral("cmbFncSkm") << QStringLiteral("スキーマ名を入力して下さい。");
    QTest::newRow("function") << QStringLiteral("cmbFncNm") << QStringLiteral("ファンクション名を入力して下さい。");
}

void TestFTrigger::inputChecks()
{
    QFETCH(QString, clear);
    QFETCH(QString, message);
    auto *w = FHost.Open<TfrmTrigger>(otTrigger, QStringLiteral("tc"), QString(), omDefine);
    QVERIFY(w);
    w->txtName->setText(QStringLiteral("checked_one"));
    w->cmbTableName->setCurrentText(QStringLiteral("tt"));
    w->chkInsert->click();
    w->cmbFncSkm->setCurrentText(QStringLiteral("tc"));
    w->cmbFncNm->setCurrentText(QStringLiteral("trgfn"));
    // The control is emptied according to its kind: an edit is cleared, a combo box gets an empty
    // text, and a button is clicked once more, which unticks a check box that was ticked above.
    QWidget *c = w->findChild<QWidget *>(clear);
    QVERIFY(c);
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->clear();
    else if (auto *cb = qobject_cast<QComboBox *>(c))
        cb->setCurrentText(QString());
    else if (auto *b = qobject_cast<QAbstractButton *>(c))
        b->click();
    KvDialogAnswers shown;
    w->Compile(w->actCompile);
    // Exactly one message is expected, so the compile must stop at the missing input and not go on
    // to further checks or to the server. The count below confirms that nothing was created.
    QCOMPARE(shown.texts, QStringList{message});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'checked_one'")), QStringLiteral("0"));
}

void TestFTrigger::opensFromTheRegistryAndTheTableWindow()
{
    QVERIFY(KvHasWindowCommand(QStringLiteral("new:57")));
    TfrmTable *t = FHost.Open<TfrmTable>(otTable, QStringLiteral("tc"), QStringLiteral("tt"));
    QVERIFY(t);
    // Looks for the trigger by its text under the table's trigger node. A null node after the loop
    // means that the tree did not list it.
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < t->nodTrigger->childCount(); ++i)
        if (t->nodTrigger->child(i)->text(0) == QStringLiteral("trg_args"))
            node = t->nodTrigger->child(i);
    QVERIFY(node);
    // Emits the signal that a double click would raise, so the table window opens the trigger
    // itself. The new window is not returned, hence the search through the child windows.
    emit t->lstConst->itemDoubleClicked(node, 0);
    TfrmTrigger *w = nullptr;
    for (QWidget *c : FHost.Main->ChildWindows())
        if (auto *x = qobject_cast<TfrmTrigger *>(c))
            w = x;
    QVERIFY(w);
    QCOMPARE(w->ObjectName(), QStringLiteral("trg_args"));
    QCOMPARE(w->TableName(), QStringLiteral("tt"));
    // The first argument contains a comma and the second an apostrophe. Splitting at commas alone
    // would give three parts; the quoted text has to come back as two.
    QCOMPARE(KvTriggerArgsFromText(w->txtParam->text()), (QStringList{"a, b", "x'y"}));
    // The same trigger again brings the open window to the front.
    QVERIFY(!open(QStringLiteral("trg_args"), QStringLiteral("tt")));
    // Counting the trigger windows shows that the second request did not add another one.
    int triggers = 0;
    for (QWidget *c : FHost.Main->ChildWindows())
        triggers += qobject_cast<TfrmTrigger *>(c) ? 1 : 0;
    QCOMPARE(triggers, 1);
    // A trigger that is not there says so and opens nothing.
    KvDialogAnswers shown;
    QVERIFY(!open(QStringLiteral("no_such_trigger"), QStringLiteral("tt")));
    QCOMPARE(shown.texts, QStringList{QStringLiteral("定義情報を読み込めませんでした。")});
}

// Opened with omCross, the window must start on the cross-reference page with its tree filled. The
// root is the trigger as schema, table and name; below it come the table it belongs to and the
// function it calls.
void TestFTrigger::crossReferencePage()
{
    TfrmTrigger *w = open(QStringLiteral("t1_audit"), QStringLiteral("t1"), omCross);
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabCross);
    QCOMPARE(w->fraCross->lstTree1->topLevelItem(0)->text(0), QStringLiteral("tc.t1.t1_audit"));
    QStringList children;
    for (int i = 0; i < w->fraCross->lstTree1->topLevelItem(0)->childCount(); ++i)
        children << w->fraCross->lstTree1->topLevelItem(0)->child(i)->text(0);
    // Looks for the entries wherever they stand, so neither their order nor further entries
    // matter.
    QVERIFY2(children.contains(QStringLiteral("tc.t1")), qPrintable(children.join(QLatin1Char(' '))));
    QVERIFY2(children.contains(QStringLiteral("tc.trgfn()")), qPrintable(children.join(QLatin1Char(' '))));
    w->parentWidget()->resize(880, 560);
    w->grab().save(QStringLiteral("/tmp/h2/trigger_cross.png"));
    w->pagObject->setCurrentWidget(w->tabDefine);
    w->grab().save(QStringLiteral("/tmp/h2/trigger_define.png"));
    w->pagObject->setCurrentWidget(w->tabSource);
    // The quoted name shows that this page holds the text built by the program; the server's own
    // text leaves such a plain name unquoted, as with made_here above.
    QVERIFY(w->txtSource->text().startsWith(QStringLiteral("CREATE TRIGGER \"t1_audit\"")));
    w->grab().save(QStringLiteral("/tmp/h2/trigger_source.png"));
}


KV_TEST_MAIN(TestFTrigger)
#include "test_ftrigger.moc"

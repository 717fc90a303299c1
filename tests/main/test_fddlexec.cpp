// The DDL preview and execution windows and the compile road through them, against the real
// server: statement splitting, stop at an error and resume, commit and rollback, closing rules.
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "fscriptoption.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvmemo.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"

#include <QCheckBox>
#include <QDir>
#include <QScreen>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <libpq-fe.h>

#include <stdexcept>

// The paths of the explicit-transaction test.
enum TxPath { txStatement, txLookUp, txLookUpWithValues, txListStopped, txScriptNameTable, txCompileStopped, txCompileDone };
Q_DECLARE_METATYPE(TxPath)

class TestFDDLExec : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void splitting_data();
    void splitting();
    void statementsOfAScript_data();
    void statementsOfAScript();
    void stopAtErrorLeavesDatabaseUnchanged();
    void withoutStopCommitsTheOthersAndReportsTheFailure();
    void injectedFaults_data();
    void injectedFaults();
    void cleanRunClosesItselfWithCloseDDL();
    void cleanRunWithoutCloseDDLWaitsForTheUser();
    void closingAfterStopAsks();
    void closingDuringTheRunStopsIt();
    void stopWhileAStatementWaits_data();
    void stopWhileAStatementWaits();
    void emptyScriptRunsNothing();
    void stepsRunInTheCompilesTransaction();
    void windowStepsRunAtTheirPlaces();
    void previewCancelRunsNothing();
    void previewRunsTheScriptAsGiven();
    void linesOfAStatementReachTheServerAsLines_data();
    void linesOfAStatementReachTheServerAsLines();
    void previewCaptionAndFileName_data();
    void previewCaptionAndFileName();
    void previewSaveWritesTheScript();
    void screenshotAfterError();
    void staysAboveTheMainWindowAfterAClick();
    void explicitTransactionPaths_data();
    void explicitTransactionPaths();
    void compileRunsUnderTheLogonSchema_data();
    void compileRunsUnderTheLogonSchema();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFDDLExec::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ddlexec"));
    KV_REQUIRE_DB(*FDb);
}

void TestFDDLExec::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFDDLExec::init()
{
    KvResetOptions();
    FHost.StartMain();
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS s CASCADE; CREATE SCHEMA s;")), QString());
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
}

void TestFDDLExec::cleanup()
{
    TfrmDDLExec::CreateHook() = nullptr;
    TfrmDDLPreview::ExecHook() = nullptr;
    if (TfrmDDLExec *w = TfrmDDLExec::Current()) {
        KvDialogAnswers yes(IDYES);
        w->close();
    }
    FHost.Stop();
}

void TestFDDLExec::splitting_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("statements");
    QTest::newRow("last statement without separator")
        << QStringList{"CREATE TABLE s.a (x int)", ";", "CREATE TABLE s.b (x int)"} << QStringList{"a", "b"} << 2;
    QTest::newRow("two separators in a row")
        << QStringList{"CREATE TABLE s.a (x int)", ";", ";", "CREATE TABLE s.b (x int)", ";"} << QStringList{"a", "b"} << 2;
    QTest::newRow("indented separator belongs to the statement")
        << QStringList{"CREATE TABLE s.a (x int)", " ;", "CREATE TABLE s.b (x int)", ";"} << QStringList{"a", "b"} << 1;
    QTest::newRow("multi-line statement")
        << QStringList{"CREATE TABLE s.a (", "  x int", ")", ";"} << QStringList{"a"} << 1;
    // What a source text leaves after its last statement is no statement: nothing is sent.
    QTest::newRow("empty line after the last separator") << QStringList{"CREATE TABLE s.a (x int)", ";", ""} << QStringList{"a"} << 1;
    QTest::newRow("blank lines after the last separator")
        << QStringList{"CREATE TABLE s.a (x int)", ";", "", "  \t", ""} << QStringList{"a"} << 1;
    QTest::newRow("line comment after the last separator")
        << QStringList{"CREATE TABLE s.a (x int)", ";", "", "-- done", ""} << QStringList{"a"} << 1;
    QTest::newRow("block comments between and after")
        << QStringList{"CREATE TABLE s.a (x int)", ";", "/* one", "  two /* nested */ */", ";", "CREATE TABLE s.b (x int)", ";",
                       "/* end */ -- really"}
        << QStringList{"a", "b"} << 2;
}

void TestFDDLExec::splitting()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, tables);
    QFETCH(int, statements);
    TkvCompileTarget t;
    t.Object.Schema = QStringLiteral("s");
    t.Object.Name = QStringLiteral("a");
    t.IsNew = true;
    QString log;
    KvDialogAnswers yes(IDYES);
    KvExecCloser inspector;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *w) {
        QObject::connect(w->txtLog, &QsciScintilla::textChanged, w, [&, w]() { log = w->txtLog->text(); });
    };
    KvCompileScript(FHost.Form, script, t);
    const int outcomes = log.count(QStringLiteral("《正常終了》")) + log.count(QStringLiteral("《エラー》"));
    QCOMPARE(outcomes, statements);
    QStringList present;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
        if (FDb->scalar(QStringLiteral("SELECT to_regclass('s.%1') IS NOT NULL").arg(name)) == QLatin1String("t"))
            present << name;
    QCOMPARE(present, tables);
    QVERIFY(!log.contains(QStringLiteral("\n;\n")));
}

static const QStringList kThree{"CREATE TABLE s.t1 (x int)", ";", "INSERT INTO s.nowhere VALUES (1)", ";",
                                "CREATE TABLE s.t3 (x int)", ";"};

void TestFDDLExec::statementsOfAScript_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two") << QStringList{"CREATE x", "AS $$", "a;", "$$", " ; ", "COMMENT y", ";"}
                         << QStringList{"CREATE x\nAS $$\na;\n$$", "COMMENT y"};
    QTest::newRow("carriage returns") << QStringList{"A\r", "B\r", ";\r", "C"} << QStringList{"A\nB", "C"};
    QTest::newRow("empty ones") << QStringList{"", ";", "  ", ";", "D", ""} << QStringList{"D\n"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("comments alone") << QStringList{"E", ";", "-- note", "", ";", "/* a", "b */", "", "-- last"} << QStringList{"E"};
    QTest::newRow("comment before a statement") << QStringList{"-- note", "F", ";"} << QStringList{"-- note\nF"};
    QTest::newRow("comment marks inside a statement") << QStringList{"G '--' /* x */", ";"} << QStringList{"G '--' /* x */"};
    // A ";" line inside a routine's body, a literal or a comment is text of the statement.
    QTest::newRow("separator line inside a body")
        << QStringList{"CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$", "BEGIN", "  PERFORM 1", "  ;", "  RETURN 1;", "END",
                       "$$", ";", "H"}
        << QStringList{"CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$\nBEGIN\n  PERFORM 1\n  ;\n  RETURN 1;\nEND\n$$", "H"};
    QTest::newRow("tagged body holding $$") << QStringList{"I AS $b$", "'$$'", ";", "$b$", ";", "J"}
                                            << QStringList{"I AS $b$\n'$$'\n;\n$b$", "J"};
    QTest::newRow("literal and comment across lines") << QStringList{"K 'a", ";", "b' /* c", ";", "*/", ";", "L"}
                                                      << QStringList{"K 'a\n;\nb' /* c\n;\n*/", "L"};
    QTest::newRow("dollar signs that open nothing") << QStringList{"M $1, a$b, E'\\'$$'", ";", "N"} << QStringList{"M $1, a$b, E'\\'$$'", "N"};
}

void TestFDDLExec::statementsOfAScript()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(KvSplitScript(lines), expected);
}

void TestFDDLExec::stopAtErrorLeavesDatabaseUnchanged()
{
    KvDialogAnswers yes(IDYES);
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool checked = false;
    KvExecCloser inspector([&](TfrmDDLExec *w) {
        QVERIFY(w);
        const QString log = w->txtLog->text();
        QVERIFY(w->chkErrorStop->isChecked());
        QCOMPARE(log.count(QStringLiteral("《正常終了》")), 1);
        QCOMPARE(log.count(QStringLiteral("《エラー》")), 1);
        QVERIFY(log.contains(QStringLiteral("s.nowhere")));
        QVERIFY(!log.contains(QStringLiteral("CREATE TABLE s.t3")));
        // The first statement is undone with the run, and the log ends saying so; resuming would
        // run what is undone as well, so it is not offered.
        QVERIFY(log.endsWith(KvUndoneText()));
        QVERIFY(!w->btnOK->isEnabled());
        QVERIFY(w->EndProc());
        QCOMPARE(w->btnCancel->text(), QStringLiteral("終了(&X)"));
        QCOMPARE(w->ErrorCount(), 1);
        // A dialog of the main window, above it, and the only window that takes input.
        QCOMPARE(w->parentWidget(), static_cast<QWidget *>(FHost.Main.get()));
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(w));
        checked = true;
    });
    QVERIFY(!KvCompileScript(FHost.Form, kThree, t));
    QVERIFY(checked);
    QCOMPARE(yes.texts, QStringList{KvUndoneText()});
    QVERIFY(FHost.Main->isEnabled());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace")), QStringLiteral("0"));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

void TestFDDLExec::withoutStopCommitsTheOthersAndReportsTheFailure()
{
    KvDialogAnswers yes(IDYES);
    TfrmDDLExec::CreateHook() = [](TfrmDDLExec *w) { w->chkErrorStop->setChecked(false); };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool checked = false;
    KvExecCloser inspector([&](TfrmDDLExec *w) {
        QVERIFY(w);
        const QString log = w->txtLog->text();
        QCOMPARE(log.count(QStringLiteral("《正常終了》")), 2);
        QCOMPARE(log.count(QStringLiteral("《エラー》")), 1);
        QVERIFY(log.contains(QStringLiteral("スクリプト実行が完了しました。")));
        QVERIFY(log.contains(QStringLiteral("エラー: 1 件")));
        QCOMPARE(w->btnCancel->text(), QStringLiteral("終了(&X)"));
        QVERIFY(w->EndProc());
        checked = true;
    });
    // A failure is not a compile: the others are committed, the run is not reported as done.
    QVERIFY(!KvCompileScript(FHost.Form, kThree, t));
    QVERIFY(checked);
    QVERIFY(!yes.texts.contains(QStringLiteral("処理を中断しますか？")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NOT NULL AND to_regclass('s.t3') IS NOT NULL")),
             QStringLiteral("t"));
}

// A failing statement at each position of a three-statement compile, with and without the stop
// box, a change that must be all or nothing or not, inside the compile's transaction or without
// one, and the user pressing "継続(&U)" or "中止(&A)" where the run waits: the log, the message at
// the end and the server agree in every row.
void TestFDDLExec::injectedFaults_data()
{
    QTest::addColumn<int>("position");       // the failing statement, 1 to 3
    QTest::addColumn<bool>("stop");          // "エラー発生時に処理を中断する"
    QTest::addColumn<bool>("allOrNothing");
    QTest::addColumn<bool>("transaction");
    QTest::addColumn<bool>("resume");        // "継続(&U)" pressed where the run waits (else "中止(&A)")
    QTest::addColumn<bool>("resumeOffered");
    QTest::addColumn<QStringList>("ran");    // statements logged "《正常終了》"
    QTest::addColumn<bool>("undone");        // the log and a message say nothing was applied
    QTest::addColumn<QStringList>("tables"); // what the server has afterwards
    for (int p = 1; p <= 3; ++p) {
        QStringList others;
        for (int i = 1; i <= 3; ++i)
            if (i != p)
                others << QStringLiteral("t%1").arg(i);
        QStringList before;
        for (int i = 1; i < p; ++i)
            before << QStringLiteral("t%1").arg(i);
        const QByteArray at = QByteArray::number(p);
        for (bool aon : {false, true})
            for (bool resume : {false, true}) {
                const QByteArray kind = QByteArray(aon ? "all-or-nothing" : "plain") + (resume ? ", 継続" : ", 中止");
                QTest::newRow(QByteArray("stop at " + at + ", " + kind).constData()) << p << true << aon << true << resume << false << before << true << QStringList();
            }
        QTest::newRow(QByteArray("no stop at " + at + ", plain").constData()) << p << false << false << true << false << false << others << false << others;
        QTest::newRow(QByteArray("no stop at " + at + ", all-or-nothing").constData()) << p << false << true << true << false << false << others << true << QStringList();
        QTest::newRow(QByteArray("no transaction, stop at " + at + ", 継続").constData()) << p << true << false << false << true << true << others << false << others;
        QTest::newRow(QByteArray("no transaction, stop at " + at + ", 中止").constData()) << p << true << false << false << false << true << before << false << before;
    }
}

void TestFDDLExec::injectedFaults()
{
    QFETCH(int, position);
    QFETCH(bool, stop);
    QFETCH(bool, allOrNothing);
    QFETCH(bool, transaction);
    QFETCH(bool, resume);
    QFETCH(bool, resumeOffered);
    QFETCH(QStringList, ran);
    QFETCH(bool, undone);
    QFETCH(QStringList, tables);
    QStringList script;
    for (int i = 1; i <= 3; ++i)
        script << (i == position ? QStringLiteral("INSERT INTO s.nowhere VALUES (%1)").arg(i) : QStringLiteral("CREATE TABLE s.t%1 (x int)").arg(i))
               << QStringLiteral(";");
    KvDialogAnswers yes(IDYES);
    TfrmDDLExec::CreateHook() = [stop](TfrmDDLExec *w) { w->chkErrorStop->setChecked(stop); };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, transaction};
    t.AllOrNothing = allOrNothing;
    int seen = 0;
    KvExecCloser closer([&](TfrmDDLExec *w) {
        if (seen++ == 0)
            QCOMPARE(w->btnOK->isEnabled(), resumeOffered);
        if (resume)
            w->btnOK->click();
    });
    QVERIFY(!KvCompileScript(FHost.Form, script, t));
    QVERIFY(seen > 0);
    QCOMPARE(closer.Closed, 1);

    // What the log says ran: the statement before each "《正常終了》".
    QStringList logged;
    QString statement;
    for (QString line : closer.Log.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("CREATE TABLE s.")))
            statement = line.mid(15, 2);
        else if (line.startsWith(QLatin1String("INSERT")))
            statement = QStringLiteral("insert");
        else if (line == QStringLiteral("《正常終了》"))
            logged << statement;
    }
    QVERIFY2(logged == ran, qPrintable(closer.Log));
    QCOMPARE(closer.Log.count(QStringLiteral("《エラー》")), 1);
    QCOMPARE(closer.Log.contains(KvUndoneText()), undone);
    QCOMPARE(yes.texts.contains(KvUndoneText()), undone);
    QCOMPARE(yes.texts.count(KvUndoneText()), undone ? 1 : 0);
    // "中止" while the run waits at an error is asked; a run that has ended asks nothing.
    QCOMPARE(yes.texts.contains(QStringLiteral("処理を中断しますか？")), resumeOffered && !resume);
    QVERIFY(!yes.shown(QStringLiteral("正常")));
    const QString present = FDb->scalar(QStringLiteral(
        "SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_class WHERE relnamespace = 's'::regnamespace"));
    QCOMPARE(present, tables.join(QLatin1Char(',')));
    // The log and the server agree: what the log leaves standing is what the server has.
    QCOMPARE(undone ? QStringList() : logged, tables);
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

void TestFDDLExec::cleanRunClosesItselfWithCloseDDL()
{
    KvDialogAnswers yes(IDYES);
    QVERIFY(Option.CloseDDL);
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool after = false;
    QVERIFY(KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";", "CREATE TABLE s.t2 (x int)", ";"}, t,
                            [&]() { after = true; }));
    QVERIFY(after);
    QVERIFY(!TfrmDDLExec::Current());
    // No question, and the compile says it succeeded.
    QCOMPARE(yes.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace AND relkind = 'r'")),
             QStringLiteral("2"));
}

void TestFDDLExec::cleanRunWithoutCloseDDLWaitsForTheUser()
{
    KvDialogAnswers yes(IDYES);
    Option.CloseDDL = false;
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool open = false;
    KvExecCloser inspector([&](TfrmDDLExec *w) {
        open = w != nullptr && w->EndProc() && w->txtLog->text().contains(QStringLiteral("エラー: 0 件"));
    });
    QVERIFY(KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";"}, t));
    QVERIFY(open);
    // "終了(&X)" asks nothing; the compile says it succeeded.
    QCOMPARE(yes.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
}

void TestFDDLExec::closingAfterStopAsks()
{
    KvDialogAnswers no(IDNO);
    QStringList script = kThree;
    bool raised = false;
    try {
        TfrmDDLExec::ShowWindow(FHost.Form, script);
    } catch (const EkvAbort &) {
        raised = true;
    }
    QVERIFY(raised);
    TfrmDDLExec *w = TfrmDDLExec::Current();
    QVERIFY(w);
    w->btnCancel->click();
    QCOMPARE(no.texts, QStringList{QStringLiteral("処理を中断しますか？")});
    QCOMPARE(TfrmDDLExec::Current(), w);
    {
        KvDialogAnswers yes(IDYES);
        w->btnCancel->click();
    }
    QVERIFY(!TfrmDDLExec::Current());
    TfrmDDLExec::WaitProc();
    QVERIFY(FHost.Main->isEnabled());
}

void TestFDDLExec::closingDuringTheRunStopsIt()
{
    KvDialogAnswers yes(IDYES);
    bool closed = false;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *w) {
        QObject::connect(w->txtLog, &QsciScintilla::textChanged, w, [&, w]() {
            if (!closed && w->txtLog->text().contains(QStringLiteral("《正常終了》"))) {
                closed = true;
                w->close();
            }
        });
    };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    QVERIFY(!KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";", "CREATE TABLE s.t2 (x int)", ";"}, t));
    QVERIFY(closed);
    QVERIFY(!TfrmDDLExec::Current());
    QVERIFY(FHost.Main->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The statement after the close was not sent, and the one before it was rolled back.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 's'::regnamespace")), QStringLiteral("0"));
}

// A statement of the run waits for a lock another session holds: the window still takes the
// user's clicks, on the stop box and on "中止(&A)"; stopping cancels the waiting statement on the
// server, and the run ends as a stop between two statements does (the compile's transaction
// rolled back, nothing after the statement run, the session usable), all while the other session
// still holds its lock.
void TestFDDLExec::stopWhileAStatementWaits_data()
{
    QTest::addColumn<bool>("transaction");
    QTest::addColumn<bool>("boxTicked");
    QTest::addColumn<QString>("left"); // the tables of the schema afterwards
    QTest::newRow("in the compile's transaction") << true << true << QStringLiteral("locked");
    QTest::newRow("in the compile's transaction, stop box unticked") << true << false << QStringLiteral("locked");
    QTest::newRow("without a transaction") << false << true << QStringLiteral("locked,t1");
}

void TestFDDLExec::stopWhileAStatementWaits()
{
    QFETCH(bool, transaction);
    QFETCH(bool, boxTicked);
    QFETCH(QString, left);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.locked (x int)")), QString());
    TfrmObject *form = FHost.Form;
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer; // closes the window should the run stop otherwise
    QString log;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *w) {
        w->chkErrorStop->setChecked(boxTicked);
        QObject::connect(w->txtLog, &QsciScintilla::textChanged, w, [&, w] { log = w->txtLog->QsciScintilla::text(); });
    };
    bool clicked = false, boxFollowed = false, rescued = false;
    // Should the statement go on waiting after the click, the test ends it from outside after a
    // while (and fails), instead of waiting for ever.
    QTimer rescue;
    rescue.setSingleShot(true);
    rescue.setInterval(20000);
    QObject::connect(&rescue, &QTimer::timeout, &rescue, [&] {
        if (!form->dbsMain->Waiting())
            return;
        rescued = true;
        FDb->scalar(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(form->dbsMain->BackendPID()));
    });
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Current();
        if (clicked || !w || !w->Running() || !form->dbsMain->Waiting())
            return;
        // The server's view: the run's statement waits for the lock.
        const QString waiting = FDb->scalar(
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'").arg(form->dbsMain->BackendPID()));
        if (waiting != QLatin1String("1"))
            return;
        clicked = true;
        QTest::mouseClick(w->chkErrorStop, Qt::LeftButton);
        boxFollowed = w->chkErrorStop->isChecked() != boxTicked;
        rescue.start();
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
    poll.start();
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, transaction};
    bool compiled = true, heldAtTheEnd = false;
    QVERIFY(FDb->withTableLocked(QStringLiteral("s.locked"), [&] {
        compiled = KvCompileScript(form, {"CREATE TABLE s.t1 (x int)", ";", "INSERT INTO s.locked VALUES (1)", ";",
                                          "CREATE TABLE s.t3 (x int)", ";"},
                                   t);
        heldAtTheEnd = FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = 's.locked'::regclass "
                                                  "AND mode = 'AccessExclusiveLock' AND granted")) == QLatin1String("1");
    }));
    poll.stop();
    rescue.stop();
    QVERIFY(clicked);
    QVERIFY(boxFollowed);
    QVERIFY(!rescued);
    QVERIFY(!compiled);
    QVERIFY(heldAtTheEnd);
    QVERIFY(yes.texts.contains(QStringLiteral("処理を中断しますか？")));
    // The waiting statement was the last one sent, and it is no failure of the script.
    QVERIFY2(log.contains(QStringLiteral("INSERT INTO s.locked VALUES (1)")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("《エラー》")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("CREATE TABLE s.t3")), qPrintable(log));
    QVERIFY(!TfrmDDLExec::Current());
    QVERIFY(FHost.Main->isEnabled());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                        "WHERE relnamespace = 's'::regnamespace AND relkind = 'r'")),
             left);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM s.locked")), QStringLiteral("0"));
    // The session goes on as before the run.
    QCOMPARE(form->dbsMain->InTransaction(), !Option.UpdateToCommit);
    form->ExecuteSQL(QStringLiteral("SELECT 1"));
}

void TestFDDLExec::emptyScriptRunsNothing()
{
    KvDialogAnswers ok(IDOK);
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool created = false;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *) { created = true; };
    QVERIFY(!KvCompileScript(FHost.Form, {" \t", "", "\r"}, t));
    QVERIFY(!created);
    QCOMPARE(ok.texts, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
}

// A kind's own steps follow the script before the commit: alone they are a change without a
// preview or an execution window; a failing one undoes the script that ran before it.
void TestFDDLExec::stepsRunInTheCompilesTransaction()
{
    Option.ShowDDL = true;
    Option.CloseDDL = false;
    bool previewed = false, created = false;
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *) {
        previewed = true;
        return int(QDialog::Accepted);
    };
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *) { created = true; };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    t.AllOrNothing = true;
    bool inTransaction = false;
    t.AfterSteps = [&] {
        inTransaction = FHost.Form->dbsMain->InTransaction();
        FHost.Form->ExecuteSQL(QStringLiteral("CREATE TABLE s.stepped (x int)"));
    };
    {
        KvDialogAnswers ok(IDOK);
        QVERIFY(KvCompileScript(FHost.Form, {""}, t));
        QCOMPARE(ok.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    }
    QVERIFY(!previewed && !created);
    QVERIFY(inTransaction);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.stepped') IS NOT NULL")), QStringLiteral("t"));

    t.AfterSteps = [&] { FHost.Form->ExecuteSQL(QStringLiteral("SELECT 1 / 0")); };
    {
        KvDialogAnswers ok(IDOK);
        KvExecCloser closer;
        QVERIFY(!KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";"}, t));
        QVERIFY(ok.shown(QStringLiteral("division by zero")));
        QVERIFY(!ok.shown(QStringLiteral("コンパイルは正常に終了しました。")));
    }
    QVERIFY(previewed && created);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NULL")), QStringLiteral("t"));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

// Steps of a compile run in the execution window between the statements before their place and
// those after it, in the compile's transaction: the preview and the log show each step's text,
// the log its outcome; a step that fails is logged and counted as a failed statement is, the
// statements after it do not run, and everything is undone.
void TestFDDLExec::windowStepsRunAtTheirPlaces()
{
    Option.ShowDDL = true;
    Option.CloseDDL = false;
    QString previewed;
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *d) {
        previewed = d->txtLog->text();
        return int(QDialog::Accepted);
    };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("a"), QString(), 0}, true, true};
    t.AllOrNothing = true;
    const QStringList script{QStringLiteral("CREATE TABLE s.a (x int)"), QStringLiteral(";"), QStringLiteral("CREATE TABLE s.b (x int)"),
                             QStringLiteral(";")};
    QString seen;
    TkvExecStep step;
    step.AfterLines = 2;
    step.Text = QStringList{QStringLiteral("-- the step")};
    step.Run = [&](const std::function<bool(qint64, qint64)> &Progress) {
        TkvQuery *q = FHost.Form->OpenSQL(QStringLiteral("SELECT (to_regclass('s.a') IS NOT NULL) || ' ' || (to_regclass('s.b') IS NOT NULL)"), {});
        seen = q->AsString(0);
        FHost.Form->qryExec->Close();
        QVERIFY(!Progress(1, 2));
    };
    t.Steps << step;
    {
        KvDialogAnswers ok(IDOK);
        KvExecCloser closer;
        QVERIFY(KvCompileScript(FHost.Form, script, t));
        QCOMPARE(seen, QStringLiteral("true false"));
        QCOMPARE(previewed, QStringLiteral("CREATE TABLE s.a (x int)\n;\n-- the step\nCREATE TABLE s.b (x int)\n;"));
        QVERIFY2(closer.Log.contains(QStringLiteral("CREATE TABLE s.a (x int)\n《正常終了》\n\n-- the step\n《正常終了》\n\nCREATE TABLE s.b (x int)\n《正常終了》")),
                 qPrintable(closer.Log));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.b') IS NOT NULL")), QStringLiteral("t"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE s.a, s.b")), QString());

    t.Steps[0].Run = [](const std::function<bool(qint64, qint64)> &) { throw std::runtime_error("the step failed"); };
    {
        KvDialogAnswers ok(IDOK);
        KvExecCloser closer;
        QVERIFY(!KvCompileScript(FHost.Form, script, t));
        QVERIFY2(closer.Log.contains(QStringLiteral("-- the step\n《エラー》\nthe step failed")), qPrintable(closer.Log));
        QVERIFY2(!closer.Log.contains(QStringLiteral("CREATE TABLE s.b")), qPrintable(closer.Log));
        QVERIFY(ok.shown(KvUndoneText()));
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.a') IS NULL")), QStringLiteral("t"));
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
}

void TestFDDLExec::previewCancelRunsNothing()
{
    Option.ShowDDL = true;
    QString caption, shown;
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *d) {
        caption = d->windowTitle();
        shown = d->txtLog->text();
        return int(QDialog::Rejected);
    };
    bool created = false;
    TfrmDDLExec::CreateHook() = [&](TfrmDDLExec *) { created = true; };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    QVERIFY(!KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";"}, t));
    QVERIFY(!created);
    QCOMPARE(caption, QStringLiteral("s.t1 のコンパイル"));
    QCOMPARE(shown, QStringLiteral("CREATE TABLE s.t1 (x int)\n;"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NULL")), QStringLiteral("t"));

    // Accepting runs the same text, and the compile says how it ended.
    KvDialogAnswers ok(IDOK);
    TfrmDDLPreview::ExecHook() = [](TfrmDDLPreview *d) {
        if (d->chkModifySource->isVisible() || !d->txtLog->isReadOnly())
            return int(QDialog::Rejected);
        return int(QDialog::Accepted);
    };
    QVERIFY(KvCompileScript(FHost.Form, {"CREATE TABLE s.t1 (x int)", ";"}, t));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NOT NULL")), QStringLiteral("t"));
    QCOMPARE(ok.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
}

// Accepting the preview runs the script it was given: a line holding line breaks of its own (a
// comment written with carriage returns) reaches the server unchanged.
void TestFDDLExec::previewRunsTheScriptAsGiven()
{
    Option.ShowDDL = true;
    bool previewed = false;
    TfrmDDLPreview::ExecHook() = [&](TfrmDDLPreview *) {
        previewed = true;
        return int(QDialog::Accepted);
    };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    KvDialogAnswers ok(IDOK);
    QVERIFY(KvCompileScript(FHost.Form,
                            {"CREATE TABLE s.t1 (x int)", ";", "COMMENT ON TABLE s.t1 IS 'one\r\ntwo\nthree'", ";"}, t));
    QVERIFY(previewed);
    QCOMPARE(ok.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT replace(replace(obj_description('s.t1'::regclass, 'pg_class'),"
                                        " E'\\r', '<CR>'), E'\\n', '<LF>')")),
             QStringLiteral("one<CR><LF>two<LF>three"));
}

// The lines of one statement (a routine's body, a comment) reach the server joined by a line
// feed, with or without the execution window: no carriage return enters a body the server keeps.
void TestFDDLExec::linesOfAStatementReachTheServerAsLines_data()
{
    QTest::addColumn<bool>("execWindow");
    QTest::newRow("execution window") << true;
    QTest::newRow("no execution window") << false;
}

void TestFDDLExec::linesOfAStatementReachTheServerAsLines()
{
    QFETCH(bool, execWindow);
    Option.ShowDDL = false;
    TkvCompileTarget t{{otFunction, QStringLiteral("s"), QStringLiteral("two_lines"), QString(), 0}, true, true};
    t.ExecWindow = execWindow;
    KvDialogAnswers ok(IDOK);
    QVERIFY(KvCompileScript(FHost.Form,
                            {"CREATE FUNCTION s.two_lines() RETURNS int LANGUAGE plpgsql AS $$", "BEGIN", "    RETURN 1;",
                             "END", "$$", ";", "COMMENT ON FUNCTION s.two_lines() IS 'one", "two'", ";"},
                            t));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT replace(replace(prosrc || '|' || obj_description(oid, 'pg_proc'), E'\\r', '<CR>'),"
                                        " E'\\n', '<LF>') FROM pg_proc WHERE proname = 'two_lines'")),
             QStringLiteral("<LF>BEGIN<LF>    RETURN 1;<LF>END<LF>|one<LF>two"));
}

void TestFDDLExec::previewCaptionAndFileName_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("file");
    QTest::newRow("schema") << "public" << "t1" << "public.t1 のコンパイル" << "public.t1.sql";
    QTest::newRow("no schema") << "" << "role1" << "role1 のコンパイル" << "role1.sql";
    QTest::newRow("hostile name") << "../x" << "a/../../b\\c" << "../x.a/../../b\\c のコンパイル" << "..x.a....bc.sql";
    QTest::newRow("dots only") << "" << ".." << ".. のコンパイル" << "script.sql";
    QTest::newRow("script command") << "" << "インデックスの断片化解消" << "インデックスの断片化解消を実行" << "script.sql";
}

void TestFDDLExec::previewCaptionAndFileName()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, file);
    TfrmDDLPreview d;
    d.Prepare({"SELECT 1"}, schema, name);
    QCOMPARE(d.windowTitle(), caption);
    QCOMPARE(d.DefaultFileName(), file);
    QVERIFY(!d.DefaultFileName().contains(QLatin1Char('/')));
}

void TestFDDLExec::previewSaveWritesTheScript()
{
    Option.Encoding = 2; // UTF-8
    QTemporaryDir dir;
    TfrmDDLPreview d;
    d.Prepare({"CREATE TABLE 表 (x int)", ";"}, QStringLiteral("public"), QStringLiteral("表"));
    const QString file = dir.filePath(d.DefaultFileName());
    d.SaveToFile(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") + KvLinesText({QStringLiteral("CREATE TABLE 表 (x int)"), QStringLiteral(";")}).toUtf8());
}

void TestFDDLExec::screenshotAfterError()
{
    KvDialogAnswers yes(IDYES);
    TfrmDDLExec::CreateHook() = [](TfrmDDLExec *w) { w->chkErrorStop->setChecked(false); };
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    bool grabbed = false;
    KvExecCloser inspector([&](TfrmDDLExec *w) {
        QVERIFY(w);
        w->resize(640, 420);
        grabbed = w->grab().save(QStringLiteral("/tmp/ddlexec.png"));
    });
    KvCompileScript(FHost.Form, kThree, t);
    QVERIFY(grabbed);
}

// The execution window stopped at a failed statement stays above the maximised main window when
// the user clicks the main window, keeps the input, and answers Enter (継続 has the focus and runs
// the rest). Under X with a window manager the screen is saved for a look at the stacking.
void TestFDDLExec::staysAboveTheMainWindowAfterAClick()
{
    KvDialogAnswers yes(IDYES);
    FHost.Main->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(FHost.Main.get()));
    // Outside a transaction, where 継続 is offered after the failed statement.
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, false};
    bool checked = false;
    KvExecCloser inspector([&](TfrmDDLExec *w) {
        QVERIFY(w);
        QVERIFY(w->btnOK->isEnabled());
        QWidget *area = FHost.Main->mdiArea->viewport();
        QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
        QApplication::processEvents();
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(w));
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::topLevelAt(w->mapToGlobal(w->rect().center())), static_cast<QWidget *>(w));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The window manager restacks after the click.
            QTRY_COMPARE(QApplication::topLevelAt(w->mapToGlobal(w->rect().center())), static_cast<QWidget *>(w));
            QVERIFY(w->screen()->grabWindow(0).save(QDir::tempPath() + QStringLiteral("/ddlexec-over-main.png")));
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->btnOK));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(w->EndProc());
        QVERIFY(w->txtLog->text().contains(QStringLiteral("スクリプト実行が完了しました。")));
        checked = true;
    });
    KvCompileScript(FHost.Form, kThree, t);
    QVERIFY(checked);
    QVERIFY(FHost.Main->isEnabled());
}

// With explicit transactions (UpdateToCommit off) the user's uncommitted row must survive every
// statement the program sends on the session, failing or stopped, and the tool bar's COMMIT must
// keep it. Each path runs inside the transaction that holds the row, then COMMIT is pressed.

void TestFDDLExec::explicitTransactionPaths_data()
{
    QTest::addColumn<TxPath>("path");
    QTest::addColumn<bool>("tableMade"); // whether s.t1 exists after the commit
    QTest::newRow("failing statement") << txStatement << false;
    QTest::newRow("failing look-up") << txLookUp << false;
    QTest::newRow("failing look-up with values") << txLookUpWithValues << false;
    QTest::newRow("object list stopped by Escape") << txListStopped << false;
    QTest::newRow("script-name table missing in the source backup") << txScriptNameTable << false;
    QTest::newRow("compile stopped at an error") << txCompileStopped << false;
    QTest::newRow("compile without errors") << txCompileDone << true;
}

void TestFDDLExec::explicitTransactionPaths()
{
    QFETCH(TxPath, path);
    QFETCH(bool, tableMade);
    KvDialogAnswers yes(IDYES);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE s.mark (x int)")), QString());
    Option.UpdateToCommit = false;
    TfrmObject *g = FHost.Connect(*FDb, QStringLiteral("public")); // "BEGIN" after connecting
    QVERIFY(g->dbsMain->InTransaction());
    g->ExecuteSQL(QStringLiteral("INSERT INTO s.mark VALUES (1)"));
    g->dbsMain->ClearNotices();
    TkvCompileTarget t{{45, QStringLiteral("s"), QStringLiteral("t1"), QString(), 0}, true, true};
    const QString mark = QStringLiteral("SELECT count(*) FROM s.mark");

    auto raises = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EkvDBError &) {
            return true;
        }
        return false;
    };
    switch (path) {
    case txStatement:
        QVERIFY(raises([&] { g->ExecuteSQL(QStringLiteral("INSERT INTO s.nowhere VALUES (1)")); }));
        break;
    case txLookUp:
        QVERIFY(raises([&] { g->OpenSQL(QStringLiteral("SELECT * FROM s.nowhere")); }));
        break;
    case txLookUpWithValues: {
        QStringList names;
        QVERIFY(raises([&] { g->GetObject(names, QStringLiteral("s"), QStringLiteral("INDEX")); }));
        break;
    }
    case txListStopped: {
        QTreeWidgetItem *node = KvChildNode(KvChildNode(g->lstTree->topLevelItem(0), QStringLiteral("s")), QStringLiteral("TABLE"));
        QVERIFY(node);
        g->lstTree->setCurrentItem(node);
        // Another session holds a catalogue the list reads, so the list waits on the server and
        // the Escape poll cancels it there.
        int waits = 0;
        g->dbsMain->SetWaitCallback([&] { return ++waits >= 3; });
        QVERIFY(FDb->withTableLocked(QStringLiteral("pg_catalog.pg_description"), [&] { g->ShowObject(false); }));
        g->dbsMain->SetWaitCallback([] { return IsEscapePressed(); });
        QVERIFY(waits >= 3);
        QVERIFY(g->ListIncomplete());
        break;
    }
    case txScriptNameTable: {
        QTemporaryDir dir;
        Option.SaveBeforeSrc = true;
        Option.SaveBeforeSrcDir = dir.path() + QStringLiteral("/");
        ScriptOption.NameTable = {FDb->name() + QStringLiteral("=s.no_names")};
        QVERIFY(raises([&] { g->SaveBeforeSource(QStringLiteral("s"), QStringLiteral("mark"), 45, 0, QString()); }));
        ScriptOption.NameTable.clear();
        break;
    }
    case txCompileStopped: {
        KvExecCloser inspector;
        QVERIFY(!KvCompileScript(g, kThree, t));
        break;
    }
    case txCompileDone: {
        KvDialogAnswers ok(IDOK); // the compile's end message
        QVERIFY(KvCompileScript(g, {"CREATE TABLE s.t1 (x int)", ";"}, t));
        QCOMPARE(ok.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
        break;
    }
    }
    // Still the user's one transaction: usable, nothing committed behind the user's back, and no
    // second BEGIN was sent inside it.
    QCOMPARE(PQtransactionStatus(g->dbsMain->Handle()), PQTRANS_INTRANS);
    QCOMPARE(FDb->scalar(mark), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NOT NULL")), QStringLiteral("f"));
    QVERIFY2(!g->dbsMain->Notices().join(QLatin1Char('\n')).contains(QStringLiteral("already a transaction")),
             qPrintable(g->dbsMain->Notices().join(QLatin1Char('\n'))));

    FHost.Main->SelectConnection(g);
    FHost.Main->Action(QStringLiteral("actDBCommit"))->trigger();
    QCOMPARE(FHost.Main->StatusText(), QStringLiteral("現行データベース [ ") + FDb->server().user + QStringLiteral(" @ ")
                                      + FDb->name() + QStringLiteral(" ] のトランザクションを COMMIT しました。"));
    QCOMPARE(FDb->scalar(mark), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('s.t1') IS NOT NULL")), QString::fromLatin1(tableMade ? "t" : "f"));
    QVERIFY(g->dbsMain->InTransaction()); // the next transaction is open at once
    QVERIFY(yes.texts.filter(QStringLiteral("ROLLBACK")).isEmpty()); // no warning of a lost transaction
}

// How the user's session stands when a compile begins: auto-commit; explicit transactions with the
// user's block open; explicit transactions after the user ended the block without a new one.
enum TxStart { txAutoCommit, txInBlock, txNoBlock };
Q_DECLARE_METATYPE(TxStart)

void TestFDDLExec::compileRunsUnderTheLogonSchema_data()
{
    QTest::addColumn<TxStart>("start");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("execWindow");
    const std::pair<TxStart, const char *> starts[] = {{txAutoCommit, "auto-commit"}, {txInBlock, "user's block"},
                                                       {txNoBlock, "no block"}};
    for (const auto &[start, name] : starts)
        for (bool fails : {false, true})
            for (bool window : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(name), fails ? "fails" : "succeeds",
                                                                            window ? "execution window" : "direct")))
                    << start << fails << window;
}

// The user has set a search path of their own (schema s) and made it last; a compile whose script
// names its table without a schema makes it in the logon schema (public), and whether the compile
// succeeds or fails and is undone, the session's path is the user's afterwards, also once the user
// has rolled back the transaction that followed.
void TestFDDLExec::compileRunsUnderTheLogonSchema()
{
    QFETCH(TxStart, start);
    QFETCH(bool, fails);
    QFETCH(bool, execWindow);
    Option.UpdateToCommit = start == txAutoCommit;
    TfrmObject *g = FHost.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(g);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS public.made")), QString());
    g->ExecuteSQL(QStringLiteral("SET search_path TO s"));
    if (start != txAutoCommit)
        g->ExecuteSQL(QStringLiteral("COMMIT"));
    if (start == txInBlock)
        g->ExecuteSQL(QStringLiteral("BEGIN"));
    auto read = [g](const QString &Sql) {
        TkvQuery *q = g->OpenSQL(Sql);
        const QString value = q->AsString(0);
        g->qryExec->Close();
        return value;
    };
    const QString path = read(QStringLiteral("SHOW search_path"));
    QCOMPARE(path, QStringLiteral("s"));
    QStringList script{QStringLiteral("CREATE TABLE made (x int)"), QStringLiteral(";")};
    if (fails)
        script << QStringLiteral("SELECT 1 / 0") << QStringLiteral(";");
    TkvCompileTarget t{{45, QStringLiteral("public"), QStringLiteral("made"), QString(), 0}, true, true};
    t.AllOrNothing = true;
    t.ExecWindow = execWindow;
    KvDialogAnswers yes(IDYES);
    KvExecCloser closer;
    QCOMPARE(KvCompileScript(g, script, t), !fails);
    const QString said = yes.texts.join(QLatin1Char('\n')) + closer.Log;
    QCOMPARE(read(QStringLiteral("SELECT to_regclass('public.made') IS NOT NULL")), QString::fromLatin1(fails ? "f" : "t"));
    QCOMPARE(read(QStringLiteral("SELECT to_regclass('s.made') IS NOT NULL")), QStringLiteral("f"));
    QCOMPARE(read(QStringLiteral("SHOW search_path")), path);
    if (start != txAutoCommit && g->dbsMain->InTransaction()) {
        g->ExecuteSQL(QStringLiteral("ROLLBACK"));
        QVERIFY2(read(QStringLiteral("SHOW search_path")) == path, qPrintable(said));
    }
}

KV_TEST_MAIN(TestFDDLExec)
#include "test_fddlexec.moc"

// The main window: command-line switches, start-up and shut-down with settings and layout, the
// enabling of commands by connection state, transaction commands, and the logon started by the
// first paint.
#include "flogon.h"
#include "fmain.h"
#include "fobject.h"
#include "fcomment.h"
#include "fcomp.h"
#include "fdb.h"
#include "fimp.h"
#include "flob.h"
#include "fsupport.h"
#include "kvcommands.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_layout.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QStatusBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QSet>
#include <QToolButton>
#include <QDialog>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QTreeWidget>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <libpq-fe.h>

namespace {
// A child window of a connection window, made as the program's windows are.
class ChildOf : public TkvForm {
public:
    explicit ChildOf(QObject *Owner) : TkvForm(Owner)
    {
        FormCreate();
        CreateTaskButton();
    }
};

// The object list of the connection window's logon schema, read as the user reads it.
void showSchemaList(TfrmObject *Form, const QString &Schema)
{
    QVERIFY(KvShowTreeNode(Form, KvChildNode(Form->lstTree->topLevelItem(0), Schema)));
}
} // namespace

class TestFMain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void switches_data();
    void switches();
    void startupRestoresLayout();
    void startupFitsStoredBoundsOnScreen();
    void shutdownWritesLayoutSettingsAndHistory();
    void shutdownSaysWhatWasNotSaved_data();
    void shutdownSaysWhatWasNotSaved();
    void commandsFollowConnections();
    void transactionCommands();
    void commitOfFailedTransactionSaysRolledBack();
    void commitModeChangeReachesEveryConnection_data();
    void commitModeChangeReachesEveryConnection();
    void rollbackKeepsTheLogonSchema();
    void firstPaintLogsOnWithSwitches();
    void firstPaintWithoutUserOpensDialog();
    void findWindowByClassAndCaption();
    void loopMessages_data();
    void loopMessages();
    void supportLines();
    void storedShortcutsReachActions();
    void editCommandsActOnTheFocusedEditor();
    void objectMenuFollowsTheActiveConnectionWindow();
    void menuOfAWindowClosedUnderADialogStaysUntilItsLoopEnds();
    void toolbarLayoutSurvivesRestart();
    void rightClickOnTheBarsOpensTheirMenu_data();
    void rightClickOnTheBarsOpensTheirMenu();
    void serverButtons_data();
    void serverButtons();
    void serverButtonsOfTheTestServer();
    void commandArguments_data();
    void commandArguments();
    void activationFollowsTheActiveChild();
    void windowKeysBehindAModalDialogDoNothing_data();
    void windowKeysBehindAModalDialogDoNothing();
    void taskButtonsTellWindowsApart();
    void newWindowsInsideTheWorkArea();
    void captionNamesTheProductOnce();
    void refreshReadsTreeAndList();

private:
    QStringList switchArgs() const;
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestFMain::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fmain"));
    KV_REQUIRE_DB(*FDb);
}

void TestFMain::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFMain::init()
{
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI"));
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE"));
    SettingsRegistry->Flush();
    KvResetOptions();
}

QStringList TestFMain::switchArgs() const
{
    const KvServerInfo s = FDb->server();
    return {QStringLiteral("/u=") + s.user, QStringLiteral("/PS=") + s.password, QStringLiteral("/D=") + FDb->name(),
            QStringLiteral("/H=") + s.host, QStringLiteral("/P=") + s.port, QStringLiteral("/s=public")};
}

void TestFMain::switches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // user, password, database, host, port, schema
    QTest::newRow("all six") << QStringList{"/U=Scott", "/PS=Tiger", "/D=db", "/H=host", "/P=5433", "/S=app"}
                             << QStringList{"Scott", "Tiger", "db", "host", "5433", "app"};
    QTest::newRow("lower-case prefix keeps the value's case") << QStringList{"/u=MixedCase"}
                                                              << QStringList{"MixedCase", "", "", "", "", ""};
    QTest::newRow("empty user") << QStringList{"/U="} << QStringList{"", "", "", "", "", ""};
    QTest::newRow("/PS= is never the port") << QStringList{"/PS=5432"} << QStringList{"", "5432", "", "", "", ""};
    QTest::newRow("without equals nothing") << QStringList{"/PS", "/P", "/U"} << QStringList{"", "", "", "", "", ""};
    QTest::newRow("later repeat wins") << QStringList{"/D=first", "/d=second"} << QStringList{"", "", "second", "", "", ""};
    QTest::newRow("other arguments ignored") << QStringList{"-platform", "offscreen", "/X=1"}
                                             << QStringList{"", "", "", "", "", ""};
    QTest::newRow("value with equals and blanks") << QStringList{"/PS=a=b c "} << QStringList{"", "a=b c ", "", "", "", ""};
}

void TestFMain::switches()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    const TkvCommandLine c = ParseCommandLine(args);
    QCOMPARE((QStringList{c.UserID, c.Password, c.Database, c.Host, c.Port, c.Schema}), expected);
}

void TestFMain::startupRestoresLayout()
{
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), true));
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), 1); // minimised opens normal
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), 40);
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), 30);
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 900);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 640);
    SettingsRegistry->WriteBool(QStringLiteral("TaskBar"), false);
    SettingsRegistry->WriteBool(QStringLiteral("pnlEditVisible"), false);
    SettingsRegistry->CloseKey();
    // A setting changed in the file is read at creation.
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R"), true));
    SettingsRegistry->WriteInteger(QStringLiteral("TreeSort"), 1);
    SettingsRegistry->CloseKey();
    SettingsRegistry->Flush();

    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(Option.TreeSort, 1);
    QVERIFY(!w.isMinimized());
    QCOMPARE(w.size(), QSize(900, 640));
    QVERIFY(w.tolTask->isHidden());
    QVERIFY(w.pnlEdit->isHidden());
    QVERIFY(!w.pnlDB->isHidden());
    QVERIFY(!w.statusBar()->isHidden());
    // The 表示 menu's check marks say what is on the screen from the start.
    auto mark = [&w](const char *name) { return w.findChild<QAction *>(QLatin1String(name))->isChecked(); };
    QMenu *view = nullptr;
    for (QAction *a : w.menuBar()->actions())
        if (a->text() == QStringLiteral("表示(&V)"))
            view = a->menu();
    QVERIFY(view);
    emit view->aboutToShow();
    QVERIFY(!mark("mnuTaskBar"));
    QVERIFY(mark("mnuStatusBar"));
    w.findChild<QAction *>(QStringLiteral("mnuStatusBar"))->trigger();
    QVERIFY(w.statusBar()->isHidden());
    emit view->aboutToShow();
    QVERIFY(!mark("mnuStatusBar"));
}

// A stored position on no screen (a monitor since removed) and a size below the window's minimum
// bring the main window back onto the primary screen at its minimum size at least.
void TestFMain::startupFitsStoredBoundsOnScreen()
{
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), true));
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), 0);
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), -6000);
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), 9000);
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 12);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 9);
    SettingsRegistry->CloseKey();
    SettingsRegistry->Flush();
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(w.geometry().topLeft()), qPrintable(QStringLiteral("%1,%2").arg(w.x()).arg(w.y())));
    const QSize minimum = KvMinimumSizeOf(&w);
    QVERIFY(w.width() >= minimum.width() && w.height() >= minimum.height());
    QVERIFY(w.width() > 12 && w.height() > 9);
}

void TestFMain::shutdownWritesLayoutSettingsAndHistory()
{
    LoadOptions(); // the folders' defaults
    QDir().mkpath(Option.TempDir);
    // A history index written by an earlier run in UTF-8 with its byte-order mark.
    const QString history = Option.TempDir + QStringLiteral("SQLLOG.IDX");
    QVERIFY(KvWriteTextFile(history, QStringLiteral("SQLLOG1.SQL\tselect 'ａ'\r\nSQLLOG2.SQL\tselect 2\r\n"),
                            TkvTextEncoding::Utf8, true));
    {
        TfrmMain w;
        w.show();
        QCOMPARE(SQLHistoryList, (QStringList{QStringLiteral("SQLLOG1.SQL\tselect 'ａ'"), QStringLiteral("SQLLOG2.SQL\tselect 2")}));
        SQLHistoryList << QStringLiteral("SQLLOG3.SQL\tselect 3");
        w.resize(777, 555);
        w.pnlAdmin->hide();
        Option.TreeSort = 1;
        QVERIFY(w.close());
    }
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN"), false));
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Width"), 0), 777);
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Height"), 0), 555);
    QCOMPARE(SettingsRegistry->GetBool(QStringLiteral("pnlAdminVisible"), true), false);
    QCOMPARE(SettingsRegistry->GetDataType(QStringLiteral("pnlDBRect")), rdBinary);
    SettingsRegistry->CloseKey();
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R"), false));
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("TreeSort"), 0), 1);
    SettingsRegistry->CloseKey();
    QFile f(history);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // the encoding it was loaded with
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             QStringLiteral("SQLLOG1.SQL\tselect 'ａ'\r\nSQLLOG2.SQL\tselect 2\r\nSQLLOG3.SQL\tselect 3\r\n"));
}

// A folder the settings or the history cannot be written to: closing says which folder, and that
// the settings were not saved.
void TestFMain::shutdownSaysWhatWasNotSaved_data()
{
    QTest::addColumn<bool>("settingsBlocked"); // else the temporary folder is
    QTest::newRow("settings folder") << true;
    QTest::newRow("temporary folder") << false;
}

void TestFMain::shutdownSaysWhatWasNotSaved()
{
    QFETCH(bool, settingsBlocked);
    QTemporaryDir dir;
    // A folder that cannot be made, whoever runs the test: its parent is a file.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString blocked = blocker + QStringLiteral("/folder");
    std::unique_ptr<TkvRegistry> reg =
        TkvRegistry::FromFile((settingsBlocked ? blocked : dir.path()) + QStringLiteral("/settings.reg"));
    TkvRegistry *const saved = SettingsRegistry;
    SettingsRegistry = reg.get();
    struct Restore {
        TkvRegistry *r;
        ~Restore() { SettingsRegistry = r; }
    } restore{saved};
    {
        TfrmMain w;
        w.show();
        if (!settingsBlocked)
            Option.TempDir = blocked + QLatin1Char('/');
        KvDialogAnswers answers;
        QVERIFY(w.close());
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts[0].contains(QDir::toNativeSeparators(blocked)), qPrintable(answers.texts[0]));
        QVERIFY2(answers.texts[0].endsWith(QStringLiteral("設定は保存されませんでした。")), qPrintable(answers.texts[0]));
    }
    KvResetOptions();
}

void TestFMain::commandsFollowConnections()
{
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    auto enabled = [&w](const char *name) { return w.Action(QLatin1String(name))->isEnabled(); };
    QVERIFY(!enabled("actDBCommit"));
    QVERIFY(!enabled("actDBLogoff"));
    QVERIFY(enabled("actDBLogon"));
    // Without a window behind it a command stays disabled, connected or not.
    QVERIFY(!enabled("actAdminSession"));
    int opened = 0;
    KvRegisterWindowCommand(QStringLiteral("actAdminSession"), [&opened](TfrmObject *owner, const TkvWindowArgs &) {
        QVERIFY(owner);
        ++opened;
    });
    w.cmbDBNameChange();
    QVERIFY(!enabled("actAdminSession"));

    auto *f = host.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(enabled("actDBCommit"));
    QVERIFY(enabled("actDBLogoff"));
    QVERIFY(enabled("actAdminSession"));
    QVERIFY(!enabled("actAdminDBLink")); // Advanced Server only
    w.Action(QStringLiteral("actAdminSession"))->trigger();
    QCOMPARE(opened, 1);
    // Connections open but none selected: administration off, connection commands on.
    w.cmbDBName->setCurrentIndex(-1);
    w.cmbDBNameChange();
    QVERIFY(!enabled("actAdminSession"));
    QVERIFY(enabled("actDBCommit"));
    w.SelectConnection(f);
    w.Action(QStringLiteral("actDBLogoff"))->trigger();
    QCOMPARE(w.cmbDBName->count(), 0);
    QVERIFY(!enabled("actDBCommit"));
}

void TestFMain::transactionCommands()
{
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    Option.UpdateToCommit = false; // after the window read the settings
    const KvServerInfo s = FDb->server();
    auto *f = host.Connect(*FDb, QStringLiteral("public"));
    QVERIFY(f->dbsMain->InTransaction());
    f->ExecuteSQL(QStringLiteral("CREATE TABLE tc (a int)"));
    w.Action(QStringLiteral("actDBCommit"))->trigger();
    QCOMPARE(w.StatusText(), QStringLiteral("現行データベース [ ") + s.user + QStringLiteral(" @ ") + FDb->name()
                                 + QStringLiteral(" ] のトランザクションを COMMIT しました。"));
    QVERIFY(f->dbsMain->InTransaction()); // a new transaction begins at once
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'tc'")), QStringLiteral("1"));
    f->ExecuteSQL(QStringLiteral("INSERT INTO tc VALUES (1)"));
    w.Action(QStringLiteral("actDBRollback"))->trigger();
    QVERIFY(w.StatusText().endsWith(QStringLiteral(" ] のトランザクションを ROLLBACK しました。")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM tc")), QStringLiteral("0"));
    w.mdiArea->closeAllSubWindows();
    FDb->exec(QStringLiteral("DROP TABLE tc"));
}

void TestFMain::commitOfFailedTransactionSaysRolledBack()
{
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    Option.UpdateToCommit = false;
    const KvServerInfo s = FDb->server();
    auto *f = host.Connect(*FDb, QStringLiteral("public"));
    f->ExecuteSQL(QStringLiteral("CREATE TABLE tf (a int)"));
    // A statement sent past the program's savepoints fails: the server will answer COMMIT with ROLLBACK.
    PQclear(PQexec(f->dbsMain->Handle(), "SELECT 1/0"));
    QCOMPARE(PQtransactionStatus(f->dbsMain->Handle()), PQTRANS_INERROR);
    KvDialogAnswers shown;
    w.Action(QStringLiteral("actDBCommit"))->trigger();
    const QString where = QStringLiteral("現行データベース [ ") + s.user + QStringLiteral(" @ ") + FDb->name() + QStringLiteral(" ] のトランザクション");
    QCOMPARE(w.StatusText(), where + QStringLiteral("はエラーで中断されていたため、COMMIT できず ROLLBACK されました。"));
    QCOMPARE(shown.texts, QStringList{w.StatusText()});
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'tf'")), QStringLiteral("0"));
    QCOMPARE(PQtransactionStatus(f->dbsMain->Handle()), PQTRANS_INTRANS); // a new transaction is open
    // A COMMIT that the server keeps is still reported as such.
    f->ExecuteSQL(QStringLiteral("CREATE TABLE tf (a int)"));
    w.Action(QStringLiteral("actDBCommit"))->trigger();
    QCOMPARE(w.StatusText(), where + QStringLiteral("を COMMIT しました。"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'tf'")), QStringLiteral("1"));
    // Turning UpdateToCommit on commits every connection: a failed one is told, too.
    PQclear(PQexec(f->dbsMain->Handle(), "SELECT 1/0"));
    KvRegisterWindowCommand(QStringLiteral("actToolOption"), [](TfrmObject *, const TkvWindowArgs &) { Option.UpdateToCommit = true; });
    shown.clear();
    w.actToolOptionExecute();
    KvRegisterWindowCommand(QStringLiteral("actToolOption"), {});
    QCOMPARE(shown.texts, QStringList{where + QStringLiteral("はエラーで中断されていたため、COMMIT できず ROLLBACK されました。")});
    QVERIFY(!f->dbsMain->InTransaction());
    w.mdiArea->closeAllSubWindows();
    FDb->exec(QStringLiteral("DROP TABLE tf"));
}

// A change of the commit mode ends or starts the transaction of every open connection, even when
// one of them (the first of the combo here) has lost its session: the others are not left in the
// old mode (a row the user sent would stay uncommitted and be lost at close), and the loss is told
// once, in the offer to log on again, not as a failure of the change besides. A session logged on
// again starts in the new mode.
void TestFMain::commitModeChangeReachesEveryConnection_data()
{
    QTest::addColumn<bool>("turnOn"); // UpdateToCommit before: off, after: on; or the other way
    QTest::addColumn<bool>("logOnAgain");
    QTest::newRow("off to on commits") << true << false;
    QTest::newRow("on to off begins") << false << false;
    QTest::newRow("off to on, logged on again") << true << true;
    QTest::newRow("on to off, logged on again") << false << true;
}

void TestFMain::commitModeChangeReachesEveryConnection()
{
    QFETCH(bool, turnOn);
    QFETCH(bool, logOnAgain);
    // A row that failed half way left its table behind.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS tm; CREATE TABLE tm (a int)")), QString());
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    Option.UpdateToCommit = !turnOn;
    auto *lost = host.Connect(*FDb, QStringLiteral("public"));
    auto *kept = host.Connect(*FDb, QStringLiteral("public"));
    QCOMPARE(w.cmbDBName->itemData(0).value<QObject *>(), static_cast<QObject *>(lost));
    if (turnOn)
        kept->ExecuteSQL(QStringLiteral("INSERT INTO tm VALUES (1)"));
    const int pid = lost->MYSID;
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)), QStringLiteral("t"));
    QTRY_COMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)), QStringLiteral("0"));
    KvDialogAnswers shown(logOnAgain ? IDYES : IDNO);
    KvRegisterWindowCommand(QStringLiteral("actToolOption"),
                            [turnOn](TfrmObject *, const TkvWindowArgs &) { Option.UpdateToCommit = turnOn; });
    // As the menu command runs it: a failure it raises is shown by the command guard.
    KvGuard([&w] { w.actToolOptionExecute(); });
    KvRegisterWindowCommand(QStringLiteral("actToolOption"), {});
    QCOMPARE(Option.UpdateToCommit, turnOn);
    QCOMPARE(kept->dbsMain->InTransaction(), !turnOn);
    if (turnOn)
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM tm")), QStringLiteral("1"));
    QTRY_VERIFY(shown.shown(QStringLiteral("同じ設定で再接続しますか？")));
    QVERIFY2(shown.texts.size() == 1, qPrintable(shown.texts.join(QLatin1Char('|'))));
    QVERIFY2(shown.texts[0].contains(QStringLiteral("データベースとの接続が切断されました。")), qPrintable(shown.texts[0]));
    if (logOnAgain) {
        QTRY_VERIFY(lost->dbsMain->Connected());
        QVERIFY(lost->MYSID > 0 && lost->MYSID != pid);
        QCOMPARE(lost->dbsMain->InTransaction(), !turnOn);
    } else {
        QVERIFY(!lost->dbsMain->Connected());
    }
    w.mdiArea->closeAllSubWindows();
    FDb->exec(QStringLiteral("DROP TABLE tm"));
}

void TestFMain::rollbackKeepsTheLogonSchema()
{
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS logon_s")), QString());
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    Option.UpdateToCommit = false;
    auto *f = host.Connect(*FDb, QStringLiteral("logon_s"));
    QVERIFY(f->dbsMain->InTransaction());
    auto searchPath = [f] {
        TkvQuery *q = f->OpenSQL(QStringLiteral("SHOW search_path"));
        const QString path = q->AsString(0);
        f->qryExec->Close();
        return path;
    };
    QCOMPARE(searchPath(), QStringLiteral("logon_s"));
    w.Action(QStringLiteral("actDBRollback"))->trigger();
    QCOMPARE(searchPath(), QStringLiteral("logon_s")); // the session's schema outlives the transaction
    w.mdiArea->closeAllSubWindows();
}

void TestFMain::firstPaintLogsOnWithSwitches()
{
    TfrmMain w;
    w.show();
    w.FirstPaint(switchArgs());
    QCOMPARE(w.cmbDBName->count(), 1);
    QVERIFY(w.CurrentForm());
    QCOMPARE(w.CurrentForm()->DBName, FDb->name());
    // The last-used values are remembered, the password is not among them.
    const TkvLogonValues last = LoadLastUsedLogon();
    QCOMPARE(last.Database, FDb->name());
    QCOMPARE(last.UserID, FDb->server().user);
    w.FirstPaint(switchArgs()); // runs once only
    QCOMPARE(w.cmbDBName->count(), 1);
    w.mdiArea->closeAllSubWindows();
}

void TestFMain::firstPaintWithoutUserOpensDialog()
{
    TfrmMain w;
    w.show();
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        sawDialog = dlg != nullptr;
        if (dlg)
            dlg->reject();
    });
    w.FirstPaint({});
    QVERIFY(sawDialog);
    QCOMPARE(w.cmbDBName->count(), 0);
}

void TestFMain::findWindowByClassAndCaption()
{
    TfrmMain w;
    w.show();
    auto *a = new QWidget;
    a->setWindowTitle(QStringLiteral("X - 1"));
    auto *b = new QLabel;
    b->setWindowTitle(QStringLiteral("X - 1"));
    w.AddChild(a);
    w.AddChild(b);
    QCOMPARE(w.FindWindow(QWidget::staticMetaObject, QStringLiteral("X - 1"), false), b); // last first
    QCOMPARE(w.FindWindow(QLabel::staticMetaObject, QStringLiteral("X - 1"), false), b);
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(b));
    QCOMPARE(w.FindWindow<QWidget>(QStringLiteral("x - 1"), false), nullptr); // caption compared exactly
    QCOMPARE(w.FindWindow(QLabel::staticMetaObject, QStringLiteral("X - 1"), true), b);
    QCOMPARE(w.ActiveChild(), b);
}

void TestFMain::loopMessages_data()
{
    QTest::addColumn<int>("now");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0 << 0 << QStringLiteral(" [ESC]キーを押すと処理を中断");
    QTest::newRow("no total") << 12 << 0 << QStringLiteral("12件処理中... [ESC]キーを押すと処理を中断");
    QTest::newRow("with total") << 3 << 10 << QStringLiteral("3 / 10 [ESC]キーを押すと処理を中断");
}

void TestFMain::loopMessages()
{
    QFETCH(int, now);
    QFETCH(int, max);
    QFETCH(QString, text);
    TfrmMain w;
    w.SetLoopMessage(now, max);
    QCOMPARE(w.StatusText(), text);
}

void TestFMain::supportLines()
{
    const QStringList lines = TfrmSupport::SupportLines();
    QCOMPARE(lines.first(), QStringLiteral("【Kelvane情報】"));
    QVERIFY(lines.contains(QStringLiteral("  プログラムのパス   : ") + QCoreApplication::applicationFilePath().toLower()));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(QLatin1String("libpq")); }));
    QCOMPARE(TfrmSupport::PathLines(QStringLiteral("/usr/Bin:/bin")),
             (QStringList{QStringLiteral("  PATH環境変数       : /usr/bin"), QString(23, QLatin1Char(' ')) + QStringLiteral("/bin")}));
    QCOMPARE(TfrmSupport::PathLines(QStringLiteral("/bin:")).size(), 2);
    QCOMPARE(TfrmSupport::PathLines(QStringLiteral("/bin:")).last(), QString(23, QLatin1Char(' ')));
}

void TestFMain::storedShortcutsReachActions()
{
    KvResetOptions();
    FindShortcut(QStringLiteral("EditFind"))->Key = QKeySequence(QStringLiteral("Ctrl+Shift+F"));
    SaveOptions();
    {
        TfrmMain w;
        QCOMPARE(w.Action(QStringLiteral("actEditFind"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        QCOMPARE(w.Action(QStringLiteral("actViewSQL"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // The connection windows' delete command takes its key from its carrier.
        QCOMPARE(w.ObjectShortcut(QStringLiteral("actDelete")), QKeySequence(QKeySequence::Delete));
        w.Action(QStringLiteral("actViewSQL"))->setShortcut(QKeySequence(QStringLiteral("F9")));
        QVERIFY(w.close());
    }
    KvResetOptions();
    LoadOptions();
    QCOMPARE(FindShortcut(QStringLiteral("ViewSQL"))->Key, QKeySequence(QStringLiteral("F9")));
    QCOMPARE(FindShortcut(QStringLiteral("EditFind"))->Key, QKeySequence(QStringLiteral("Ctrl+Shift+F")));
}

void TestFMain::editCommandsActOnTheFocusedEditor()
{
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *memo = new TkvMemo;
    memo->setText(QStringLiteral("select a from t"));
    w.AddChild(memo);
    memo->setFocus();
    QApplication::setActiveWindow(&w);
    memo->setSelection(0, 0, 0, 6);
    QTRY_VERIFY(w.Action(QStringLiteral("actEditUpperCase"))->isEnabled());
    w.Action(QStringLiteral("actEditUpperCase"))->trigger();
    QCOMPARE(memo->text(), QStringLiteral("SELECT a from t"));
    memo->setReadOnly(true);
    QTRY_VERIFY(!w.Action(QStringLiteral("actEditCut"))->isEnabled());
    // No editor focused: the editor-only commands are off.
    w.cmbDBName->setFocus();
    QTRY_VERIFY(!w.Action(QStringLiteral("actEditFind"))->isEnabled());
}

namespace {
// The titles of the menu bar's menus, in order.
QStringList menuTitles(const TfrmMain &w)
{
    QStringList titles;
    for (QAction *a : w.menuBar()->actions())
        titles << a->text();
    return titles;
}
} // namespace

void TestFMain::objectMenuFollowsTheActiveConnectionWindow()
{
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QString object = QStringLiteral("オブジェクトリスト(&O)");
    QVERIFY(!menuTitles(w).contains(object));
    auto *f1 = host.Connect(*FDb, QStringLiteral("public"));
    auto *f2 = host.Connect(*FDb, QStringLiteral("public"));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f1));
    QTRY_COMPARE(w.MergedMenu(), f1->mnuObject);
    // Between 編集 and 表示, once.
    const QStringList titles = menuTitles(w);
    QCOMPARE(titles.count(object), 1);
    QCOMPARE(titles.indexOf(object), titles.indexOf(QStringLiteral("編集(&E)")) + 1);
    QCOMPARE(titles.indexOf(object) + 1, titles.indexOf(QStringLiteral("表示(&V)")));
    w.grab().save(QStringLiteral("/tmp/kv_object_menu.png"));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f2));
    QTRY_COMPARE(w.MergedMenu(), f2->mnuObject);
    QCOMPARE(menuTitles(w).count(object), 1);
    QVERIFY(!w.menuBar()->actions().contains(f1->mnuObject->menuAction()));
    // Another kind of child window: no object menu while it is active.
    auto *other = new QWidget;
    w.AddChild(other);
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(other));
    QTRY_VERIFY(!w.MergedMenu());
    QVERIFY(!menuTitles(w).contains(object));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f1));
    QTRY_COMPARE(w.MergedMenu(), f1->mnuObject);
    // Closing the connection windows takes the menu away with the last of them.
    w.SubWindowOf(other)->close();
    w.SubWindowOf(f1)->close();
    QTRY_COMPARE(w.MergedMenu(), f2->mnuObject);
    w.SubWindowOf(f2)->close();
    QTRY_VERIFY(!w.MergedMenu());
    QVERIFY(!menuTitles(w).contains(object));
    QCOMPARE(w.cmbDBName->count(), 0);
}

// The menu bar's key for the connection window's menu opens it, and a command of the menu's
// opening shows a message; while that message's loop runs, the window closes and is freed. Its
// menu, which the menu bar is still dispatching, stays alive (hidden) until no dialog's loop can
// reach it any more, and only then leaves the bar: the program goes on after the answer.
void TestFMain::menuOfAWindowClosedUnderADialogStaysUntilItsLoopEnds()
{
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QPointer<TfrmObject> f1 = host.Connect(*FDb, QStringLiteral("public"));
    auto *f2 = host.Connect(*FDb, QStringLiteral("public"));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f1));
    QTRY_COMPARE(w.MergedMenu(), f1->mnuObject);
    const QPointer<QMenu> menu = f1->mnuObject;
    bool freedInLoop = false, menuAliveInLoop = false, hiddenInLoop = false;
    int messages = 0;
    connect(menu, &QMenu::aboutToShow, &w, [&] {
        if (messages++)
            return;
        KvOnModal<QDialog>([&](QDialog *box) {
            QMdiSubWindow *frame = w.SubWindowOf(f1);
            QVERIFY(frame);
            frame->close();
            // Once the window is freed inside the message's loop, the message is answered.
            auto *poll = new QTimer(box);
            poll->setInterval(10);
            connect(poll, &QTimer::timeout, box, [&, box, poll] {
                if (f1)
                    return;
                poll->stop();
                freedInLoop = true;
                menuAliveInLoop = bool(menu);
                hiddenInLoop = menu && !menu->menuAction()->isVisible();
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            });
            poll->start();
        });
        ShowMsg(QStringLiteral("オブジェクトの一覧を確認してください。"), MB_OK | MB_ICONINFORMATION);
    });
    const QString object = QStringLiteral("オブジェクトリスト(&O)");
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    QVERIFY(freedInLoop);
    QVERIFY(menuAliveInLoop);
    QVERIFY(hiddenInLoop);
    // The menu may have opened after the answer: it is closed as the user closes it.
    if (QWidget *popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    QTRY_COMPARE(w.MergedMenu(), f2->mnuObject);
    QCOMPARE(menuTitles(w).count(object), 1);
    QVERIFY(w.menuBar()->actions().contains(f2->mnuObject->menuAction()));
    QVERIFY(f2->mnuObject->menuAction()->isVisible());
    host.Stop();
}

// A right click on the tool-bar area (a bar's button or combo, or the room beside the bars) pops
// up the ツールバー menu of 表示, 位置の初期化 included, with the shown bars ticked; the task bar
// keeps its own menu.
void TestFMain::rightClickOnTheBarsOpensTheirMenu_data()
{
    const QStringList bars{"標準", "編集", "表示", "ツール", "管理", "新規作成", "-", "位置の初期化"};
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("a bar's button") << "button" << bars;
    QTest::newRow("the database combo") << "combo" << bars;
    QTest::newRow("beside the bars") << "beside" << bars;
    QTest::newRow("the task bar") << "task bar" << QStringList{"閉じる"};
}

void TestFMain::rightClickOnTheBarsOpensTheirMenu()
{
    QFETCH(QString, where);
    QFETCH(QStringList, items);
    TfrmMain w;
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.pnlAdmin->hide();
    QWidget *target = &w;
    QPoint at;
    if (where == QLatin1String("button")) {
        target = w.pnlEdit->widgetForAction(w.Action(QStringLiteral("actEditCopy")));
        at = target->rect().center();
    } else if (where == QLatin1String("combo")) {
        target = w.cmbDBName;
        at = target->rect().center();
    } else if (where == QLatin1String("beside")) {
        const QRect edit = w.pnlEdit->geometry();
        at = QPoint(edit.right() + 30, edit.center().y());
        QVERIFY(!w.childAt(at));
    } else {
        target = w.tolTask;
        at = QPoint(target->width() - 5, target->height() / 2);
    }
    QStringList shown;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            shown << (a->isSeparator() ? QStringLiteral("-")
                                       : a->text() + (a->isCheckable() && a->isChecked() ? QStringLiteral(" *") : QString()));
        menu->close();
    });
    poll.start();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &e);
    QTRY_VERIFY(!shown.isEmpty());
    if (items.contains(QStringLiteral("位置の初期化"))) {
        // Every bar but the hidden one is ticked.
        for (QString &i : items)
            if (i != QStringLiteral("-") && i != QStringLiteral("位置の初期化") && i != QStringLiteral("管理"))
                i += QStringLiteral(" *");
    }
    QCOMPARE(shown, items);
}

void TestFMain::toolbarLayoutSurvivesRestart()
{
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The user moves a bar to the left edge, another to the row of the first, hides one.
        w.addToolBar(Qt::LeftToolBarArea, w.pnlTool2);
        w.insertToolBar(w.pnlEdit, w.pnlNewObj);
        w.pnlAdmin->hide();
        QVERIFY(w.close());
    }
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.toolBarArea(w.pnlTool2), Qt::LeftToolBarArea);
        QCOMPARE(w.toolBarArea(w.pnlNewObj), Qt::TopToolBarArea);
        QTRY_COMPARE(w.pnlNewObj->y(), w.pnlDB->y()); // restored into the first row
        QVERIFY(w.pnlNewObj->x() < w.pnlEdit->x());
        QVERIFY(w.pnlAdmin->isHidden());
        QVERIFY(!w.pnlTool->isHidden());

        // 位置の初期化 answered No leaves everything; Yes puts every bar back in its place.
        QMenu *bars = nullptr;
        for (QMenu *m : w.findChildren<QMenu *>())
            if (m->title() == QStringLiteral("ツールバー"))
                bars = m;
        QVERIFY(bars);
        QAction *reset = nullptr;
        for (QAction *a : bars->actions())
            if (a->text() == QStringLiteral("位置の初期化"))
                reset = a;
        QVERIFY(reset);
        KvDialogAnswers answers(IDNO);
        reset->trigger();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("ツールバーの位置を初期化します。よろしいですか？")});
        QVERIFY(!reset->isChecked());
        QCOMPARE(w.toolBarArea(w.pnlTool2), Qt::LeftToolBarArea);
        answers.answer = IDYES;
        reset->trigger();
        QVERIFY(!reset->isChecked());
        for (QToolBar *t : {w.pnlDB, w.pnlEdit, w.pnlTool, w.pnlAdmin, w.pnlTool2, w.pnlNewObj}) {
            QCOMPARE(w.toolBarArea(t), Qt::TopToolBarArea);
            QVERIFY(!t->isHidden());
            QVERIFY(!t->isFloating());
        }
        QTRY_VERIFY(w.pnlTool->y() > w.pnlDB->y());
        QCOMPARE(w.pnlEdit->y(), w.pnlDB->y());
        QCOMPARE(w.pnlAdmin->y(), w.pnlTool->y());
        QCOMPARE(w.pnlTool2->y(), w.pnlTool->y());
        QVERIFY(w.pnlNewObj->y() > w.pnlTool->y());
        QVERIFY(w.pnlDB->x() < w.pnlEdit->x());
        QVERIFY(w.pnlTool->x() < w.pnlAdmin->x() && w.pnlAdmin->x() < w.pnlTool2->x());
        QCOMPARE(w.pnlDB->minimumWidth(), 440);
        QCOMPARE(w.pnlAdmin->minimumWidth(), 146); // no Advanced Server connection
        QCOMPARE(w.pnlNewObj->minimumWidth(), 266);
        w.grab().save(QStringLiteral("/tmp/kv_toolbars_reset.png"));
    }
}

void TestFMain::serverButtons_data()
{
    QTest::addColumn<int>("dbVer");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("server"); // the server's version number
    QTest::addColumn<QStringList>("shown"); // of the six optional new-object buttons and the link command
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("adminWidth");
    QTest::newRow("9.2") << 90200 << false << 90200 << QStringList() << 220 << 145;
    QTest::newRow("9.3") << 90300 << false << 90300 << QStringList{"btnNewMView"} << 244 << 145;
    QTest::newRow("9.4") << 90400 << false << 90400 << QStringList{"btnNewMView", "btnNewAgrg"} << 268 << 145;
    QTest::newRow("10") << 999999 << false << 100012 << QStringList{"btnNewMView", "btnNewAgrg"} << 268 << 145;
    // Procedures from 11; packages and synonyms never on PostgreSQL.
    QTest::newRow("11") << 999999 << false << 110000 << QStringList{"btnNewMView", "btnNewAgrg", "btnNewProc"} << 292 << 145;
    QTest::newRow("15") << 999999 << false << 150004 << QStringList{"btnNewMView", "btnNewAgrg", "btnNewProc"} << 292 << 145;
    QTest::newRow("Advanced Server 9.4")
        << 90400 << true << 90400
        << QStringList{"btnNewMView", "btnNewAgrg", "btnNewProc", "btnNewPack", "btnNewPackB", "btnNewSynonym", "actAdminDBLink"}
        << 364 << 169;
    QTest::newRow("Advanced Server 9.2")
        << 90200 << true << 90200 << QStringList{"btnNewProc", "btnNewPack", "btnNewPackB", "btnNewSynonym", "actAdminDBLink"} << 316
        << 169;
}

void TestFMain::serverButtons()
{
    QFETCH(int, dbVer);
    QFETCH(bool, plus);
    QFETCH(int, server);
    QFETCH(QStringList, shown);
    QFETCH(int, newWidth);
    QFETCH(int, adminWidth);
    TfrmMain w;
    w.show();
    w.ShowServerButtons(dbVer, plus, server);
    QStringList visible;
    for (const char *n : {"btnNewMView", "btnNewAgrg", "btnNewProc", "btnNewPack", "btnNewPackB", "btnNewSynonym", "actAdminDBLink"})
        if (w.Action(QLatin1String(n))->isVisible())
            visible << QLatin1String(n);
    QCOMPARE(visible, shown);
    QCOMPARE(w.pnlNewObj->minimumWidth(), newWidth);
    QCOMPARE(w.pnlAdmin->minimumWidth(), adminWidth);
    QVERIFY(w.Action(QStringLiteral("btnNewTable"))->isVisible()); // the others always stand
    QVERIFY(!w.Action(QStringLiteral("actAdminDBLink"))->isEnabled() || plus);
}

// A connection to the test server (PostgreSQL, not Advanced Server): the main window offers the
// new procedure but neither packages nor synonyms, shown or enabled, and so does the connection
// window, whose synonym command stays away as its database-link command does; also once another
// window of the connection is the active one.
void TestFMain::serverButtonsOfTheTestServer()
{
    KvWindowHost host;
    host.Start(*FDb, QStringLiteral("public"), QSize(1100, 760));
    TfrmMain &w = *host.Main;
    TfrmObject *f = host.Form;
    QVERIFY(f && !f->g_bPostgresPlus && f->ServerVersion >= 110000);
    KvRegisterWindowCommand(QStringLiteral("new:51"), [](TfrmObject *, const TkvWindowArgs &) {});
    KvRegisterWindowCommand(QStringLiteral("new:53"), [](TfrmObject *, const TkvWindowArgs &) {});
    KvRegisterWindowCommand(QStringLiteral("new:54"), [](TfrmObject *, const TkvWindowArgs &) {});
    KvRegisterWindowCommand(QStringLiteral("new:60"), [](TfrmObject *, const TkvWindowArgs &) {});
    auto *child = new ChildOf(f);
    w.AddChild(child);
    for (QWidget *active : {static_cast<QWidget *>(f), static_cast<QWidget *>(child)}) {
        w.mdiArea->setActiveSubWindow(w.SubWindowOf(active));
        QTRY_COMPARE(w.ActiveChild(), active);
        w.cmbDBNameChange();
        QStringList wrong;
        for (const char *n : {"btnNewProc", "btnNewPack", "btnNewPackB", "btnNewSynonym", "actAdminDBLink"}) {
            QAction *a = w.Action(QLatin1String(n));
            const bool offered = QLatin1String(n) == QLatin1String("btnNewProc");
            if (a->isVisible() != offered || a->isEnabled() != offered)
                wrong << QLatin1String(n);
        }
        f->mnuObjectClick();
        for (const char *n : {"actNewPack", "actNewPackB", "actNewSynonym", "actSynonym"})
            if (QAction *a = f->ObjectAction(QLatin1String(n)); a && a->isVisible())
                wrong << QLatin1String(n);
        if (!f->ObjectAction(QStringLiteral("actNewProc"))->isVisible())
            wrong << QStringLiteral("actNewProc hidden");
        QCOMPARE(wrong.join(QLatin1Char(' ')), QString());
    }
    for (const char *c : {"new:51", "new:53", "new:54", "new:60"})
        KvRegisterWindowCommand(QLatin1String(c), {});
    host.CloseAll();
}

void TestFMain::commandArguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("focus");     // "editor", "list" or "none"
    QTest::addColumn<QString>("selection"); // the editor's selected text
    QTest::addColumn<QStringList>("args");  // Schema, Name, Mode, SchemaList, NameList, Text
    QTest::newRow("表・列 from a qualified selection") << "actViewField" << "editor" << "hr.emp"
                                                   << QStringList{"HR", "EMP", "0", "", "", ""};
    QTest::newRow("表・列 from a bare name: the logon schema") << "actViewField" << "editor" << "emp"
                                                          << QStringList{"public", "EMP", "0", "", "", ""};
    // Quoted names keep their case, and a dot inside quotes belongs to the name.
    QTest::newRow("表・列 from quoted names with a blank") << "actViewField" << "editor" << "\"Sales Dept\".\"Order Items\""
                                                      << QStringList{"Sales Dept", "Order Items", "0", "", "", ""};
    QTest::newRow("表・列 from a quoted name with a dot") << "actViewField" << "editor" << "hr.\"a.b\""
                                                     << QStringList{"HR", "a.b", "0", "", "", ""};
    QTest::newRow("表・列 from a quoted bare name: the logon schema") << "actViewField" << "editor" << "\"Mixed\""
                                                                 << QStringList{"public", "Mixed", "0", "", "", ""};
    QTest::newRow("表・列 from the list row") << "actViewField" << "list" << ""
                                           << QStringList{"public", "argtab", "0", "", "", ""};
    QTest::newRow("表・列 from anything else") << "actViewField" << "none" << "" << QStringList{"", "", "0", "", "", ""};
    QTest::newRow("SQLリファレンス with the selected text") << "actViewTemplate" << "editor" << "select"
                                                       << QStringList{"", "", "0", "", "", "select"};
    QTest::newRow("SQLリファレンス without an editor") << "actViewTemplate" << "list" << ""
                                                  << QStringList{"", "", "0", "", "", ""};
    QTest::newRow("バックアップ: the logon schema") << "actAdminExport" << "none" << ""
                                             << QStringList{"", "", "1", "public", "", ""};
    QTest::newRow("ロード: empty lists") << "actAdminLoad" << "editor" << "hr.emp" << QStringList{"", "", "0", "", "", ""};
    QTest::newRow("SQL実行: the editor loses the focus first") << "actViewSQL" << "editor" << "x"
                                                         << QStringList{"", "", "0", "", "", ""};
}

void TestFMain::commandArguments()
{
    QFETCH(QString, command);
    QFETCH(QString, focus);
    QFETCH(QString, selection);
    QFETCH(QStringList, args);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.argtab (a int)")), QString());
    KvWindowHost host;
    host.StartMain();
    TfrmMain &w = *host.Main;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *f = host.Connect(*FDb, QStringLiteral("public"));
    auto *memo = new TkvMemo;
    memo->setText(selection + QStringLiteral(" rest"));
    w.AddChild(memo);
    bool called = false;
    QWidget *focusAtOpen = nullptr;
    TkvWindowArgs got;
    KvRegisterWindowCommand(command, [&](TfrmObject *owner, const TkvWindowArgs &a) {
        called = owner == f;
        got = a;
        focusAtOpen = QApplication::focusWidget();
    });
    w.cmbDBNameChange();
    if (focus == QLatin1String("editor")) {
        w.mdiArea->setActiveSubWindow(w.SubWindowOf(memo));
        memo->setFocus();
        memo->setSelection(0, 0, 0, int(selection.size()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));
    } else if (focus == QLatin1String("list")) {
        w.mdiArea->setActiveSubWindow(w.SubWindowOf(f));
        f->lstTree->setCurrentItem(KvChildNode(KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("public")), QStringLiteral("TABLE")));
        f->ShowObject(false);
        QTreeWidgetItem *row = KvListRow(f->lstObject, QStringLiteral("argtab"));
        QVERIFY(row);
        f->lstObject->setCurrentItem(row);
        row->setSelected(true);
        f->lstObject->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->lstObject));
    } else {
        w.cmbDBName->setFocus();
    }
    w.SelectConnection(f);
    QVERIFY(w.Action(command)->isEnabled());
    w.Action(command)->trigger();
    KvRegisterWindowCommand(command, {});
    QVERIFY(called);
    QCOMPARE((QStringList{got.Schema, got.Name, QString::number(got.Mode), got.SchemaList, got.NameList, got.Text}), args);
    if (command == QLatin1String("actViewSQL"))
        QVERIFY(focusAtOpen != memo);
    w.mdiArea->closeAllSubWindows();
}



// Two logons through the dialog, then the user goes from window to window: at every activation
// the database combo (and so COMMIT and ROLLBACK), the task bar and the status bar follow the
// active child window and its connection; a closed child hands the activation back to the window
// the user came from.
void TestFMain::activationFollowsTheActiveChild()
{
    KvTestDatabase other(QStringLiteral("fmain2"));
    KV_REQUIRE_DB(other);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS act_one; CREATE TABLE IF NOT EXISTS act_one.t1 (a int)")), QString());
    QCOMPARE(other.exec(QStringLiteral("CREATE SCHEMA act_two; CREATE TABLE act_two.t1 (a int); CREATE TABLE act_two.t2 (a int)")),
             QString());
    KvWindowHost host;
    host.StartMain(QSize(1100, 760));
    TfrmMain &w = *host.Main;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Option.UpdateToCommit = false;
    auto logon = [&](const KvTestDatabase &Db, const QString &Schema) -> TfrmObject * {
        const KvServerInfo s = Db.server();
        QTimer::singleShot(50, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->accept();
        });
        if (!TfrmLogon::ShowWindow(s.host, s.port, Db.name(), Schema, s.user, s.password, false))
            return nullptr;
        return qobject_cast<TfrmObject *>(w.ChildWindows().constLast());
    };
    TfrmObject *f1 = logon(*FDb, QStringLiteral("act_one"));
    QVERIFY(f1);
    showSchemaList(f1, QStringLiteral("act_one"));
    TfrmObject *f2 = logon(other, QStringLiteral("act_two"));
    QVERIFY(f2 && f2 != f1);
    showSchemaList(f2, QStringLiteral("act_two"));
    QVERIFY(f1->ObjectCountText().startsWith(QStringLiteral("1個")));
    QVERIFY(f2->ObjectCountText().startsWith(QStringLiteral("2個")));

    auto *c2 = new ChildOf(f2);
    w.AddChild(c2);
    auto *c1 = new ChildOf(f1);
    w.AddChild(c1);
    auto follows = [&](QWidget *Active, TfrmObject *Connection) {
        QMdiSubWindow *sw = w.SubWindowOf(Active);
        if (!QTest::qWaitFor([&] { return w.mdiArea->activeSubWindow() == sw; }))
            return QStringLiteral("not active");
        QStringList wrong;
        if (w.CurrentForm() != Connection)
            wrong << QStringLiteral("combo");
        if (w.cmbDBName->currentText() != Connection->ConnectionKey())
            wrong << QStringLiteral("combo text ") + w.cmbDBName->currentText();
        if (w.StatusText() != Connection->ObjectCountText())
            wrong << QStringLiteral("status ") + w.StatusText();
        QToolButton *button = qobject_cast<TfrmObject *>(Active) ? static_cast<TfrmObject *>(Active)->TaskButton()
                                                                 : static_cast<TkvForm *>(Active)->TaskButton();
        if (!button || !button->isChecked())
            wrong << QStringLiteral("task button");
        for (QToolButton *b : w.tolTask->findChildren<QToolButton *>())
            if (b != button && b->isChecked() && b->isVisible())
                wrong << QStringLiteral("other button ") + b->text();
        return wrong.join(QStringLiteral(", "));
    };
    // The last logon's window is the current one after the dialog closed.
    QCOMPARE(follows(c1, f1), QString());
    struct Step {
        QWidget *window;
        TfrmObject *connection;
    };
    const Step steps[] = {{f2, f2}, {f1, f1}, {c2, f2}, {c1, f1}, {c2, f2}, {f2, f2}, {c1, f1}};
    for (const Step &step : steps) {
        w.mdiArea->setActiveSubWindow(w.SubWindowOf(step.window));
        QCOMPARE(follows(step.window, step.connection), QString());
    }
    // Through a task button as well.
    f2->TaskButton()->click();
    QCOMPARE(follows(f2, f2), QString());
    // The main window active again (after a dialog, or coming back from another window): the
    // platform's activation reaches every child window, and the child in front stays the one
    // the combo, the task bar and the status bar follow.
    for (QWidget *front : {static_cast<QWidget *>(c2), static_cast<QWidget *>(f1), static_cast<QWidget *>(f2)}) {
        w.mdiArea->setActiveSubWindow(w.SubWindowOf(front));
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        QCOMPARE(follows(front, qobject_cast<TfrmObject *>(front) ? static_cast<TfrmObject *>(front) : f2), QString());
    }

    // COMMIT from the main window acts on the active child's connection, not the first one.
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(c2));
    QCOMPARE(follows(c2, f2), QString());
    f1->ExecuteSQL(QStringLiteral("CREATE TABLE act_one.kept_open (a int)"));
    f2->ExecuteSQL(QStringLiteral("CREATE TABLE act_two.committed (a int)"));
    w.Action(QStringLiteral("actDBCommit"))->trigger();
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'committed'")), QStringLiteral("1"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'kept_open'")), QStringLiteral("0"));
    f1->ExecuteSQL(QStringLiteral("ROLLBACK"));
    f1->ExecuteSQL(QStringLiteral("BEGIN"));

    // The active window that takes another connection takes the combo with it.
    c2->SetOwnerForm(f1);
    QCOMPARE(w.CurrentForm(), f1);
    QCOMPARE(w.StatusText(), f1->ObjectCountText());
    c2->SetOwnerForm(f2);
    QCOMPARE(w.CurrentForm(), f2);

    // Closing: back to the window activated before, not to the first connection window.
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f1));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(f2));
    auto *c3 = new ChildOf(f2);
    w.AddChild(c3);
    QTRY_COMPARE(w.ActiveChild(), c3);
    w.SubWindowOf(c3)->close();
    QTRY_COMPARE(w.ActiveChild(), static_cast<QWidget *>(f2));
    QCOMPARE(follows(f2, f2), QString());
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(c2));
    w.mdiArea->setActiveSubWindow(w.SubWindowOf(c1));
    w.SubWindowOf(c1)->close();
    QTRY_COMPARE(w.ActiveChild(), static_cast<QWidget *>(c2));
    QCOMPARE(follows(c2, f2), QString());

    // A click on a connection window's title bar, with a tool window active before.
    // A click on a part of the window's title bar that no other window covers.
    auto clickTitle = [&](QWidget *Window) {
        QMdiSubWindow *sw = w.SubWindowOf(Window);
        QStyleOptionTitleBar option;
        option.initFrom(sw);
        const int height = sw->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sw);
        QWidget *viewport = w.mdiArea->viewport();
        if (!w.isActiveWindow()) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
        }
        // (A title bar out of sight or wholly covered is brought into sight first, as the user
        // moves the windows aside; that alone activates nothing.)
        for (int round = 0; round < 2; ++round) {
            for (int x = 8; x < sw->width() - 80; x += 4) {
                const QPoint at(x, height / 2);
                if (viewport->childAt(sw->mapTo(viewport, at)) == sw) {
                    QTest::mouseClick(sw, Qt::LeftButton, {}, at);
                    return;
                }
            }
            sw->move(0, 0);
            sw->raise();
        }
        QWidget *hit = viewport->childAt(sw->mapTo(viewport, QPoint(sw->width() / 2, height / 2)));
        QFAIL(qPrintable(QStringLiteral("the title bar is covered: %1x%2+%3+%4 by %5 %6")
                             .arg(sw->width()).arg(sw->height()).arg(sw->x()).arg(sw->y())
                             .arg(hit ? QLatin1String(hit->metaObject()->className()) : QStringLiteral("none"))
                             .arg(hit ? hit->objectName() : QString())));
    };
    auto *c4 = new ChildOf(f1);
    w.AddChild(c4);
    QCOMPARE(follows(c4, f1), QString());
    // Tiled, as the user arranges them so that every title bar can be reached.
    w.mdiArea->tileSubWindows();
    clickTitle(f2);
    QCOMPARE(follows(f2, f2), QString());
    clickTitle(c4);
    QCOMPARE(follows(c4, f1), QString());
    clickTitle(c2);
    QCOMPARE(follows(c2, f2), QString());

    // The restore window in front, then a third logon: the new connection window is the active
    // one and everything follows it, also once the logon dialog has gone.
    KvRegisterImpWindow();
    {
        KvDialogAnswers quiet; // a restore program that is not installed is said
        KvRunWindowCommand(QStringLiteral("actAdminImport"), f1);
    }
    QWidget *restore = w.ActiveChild();
    QVERIFY(restore && restore->inherits("TfrmImp"));
    QCOMPARE(follows(restore, f1), QString());
    w.mdiArea->tileSubWindows();
    TfrmObject *f3 = logon(other, QStringLiteral("public"));
    QVERIFY(f3 && f3 != f1 && f3 != f2);
    QCOMPARE(follows(f3, f3), QString());
    // Once what the dialog's going set off has run (its deactivation, the main window's
    // activation): still the new window.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(follows(f3, f3), QString());
    // Back to the restore window by its task button, and to the connections by their title bars.
    static_cast<TkvForm *>(restore)->TaskButton()->click();
    QCOMPARE(follows(restore, f1), QString());
    w.mdiArea->tileSubWindows();
    clickTitle(f2);
    QCOMPARE(follows(f2, f2), QString());
    clickTitle(restore);
    QCOMPARE(follows(restore, f1), QString());
    clickTitle(f3);
    QCOMPARE(follows(f3, f3), QString());
    // Closing the active connection window: the window that becomes active takes the combo, the
    // task bar and the status bar.
    QPointer<QWidget> closing = f3;
    w.SubWindowOf(f3)->close();
    QTRY_VERIFY(!closing && w.ActiveChild());
    QWidget *now = w.ActiveChild();
    TfrmObject *connection = qobject_cast<TfrmObject *>(now);
    if (!connection)
        connection = qobject_cast<TfrmObject *>(static_cast<TkvForm *>(now)->OwnerForm()->ConnectionWidget());
    QCOMPARE(follows(now, connection), QString());
    w.grab().save(QDir::temp().filePath(QStringLiteral("kv_activation.png")));
    host.CloseAll();
    FDb->exec(QStringLiteral("DROP SCHEMA act_one CASCADE"));
}

// Five windows on the task bar, two connection windows on databases of the same user and three
// tool windows, one of them of two connections: what every button shows tells its window apart
// (the window's kind, then its database: the connection windows' user and database), none is
// empty, no two read the same, each hint is its window's caption, and the buttons follow their
// windows' captions when those change.
void TestFMain::taskButtonsTellWindowsApart()
{
    KvTestDatabase other(QStringLiteral("fmain_task"));
    KV_REQUIRE_DB(other);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE OR REPLACE FUNCTION public.task_fn() RETURNS int LANGUAGE sql AS 'SELECT 1 -- one'")),
             QString());
    KvRegisterDBWindow();
    KvRegisterCommentWindow();
    KvRegisterCompWindow();
    KvWindowHost host;
    host.StartMain(QSize(1280, 760));
    TfrmMain &w = *host.Main;
    TfrmObject *f1 = host.Connect(*FDb, QStringLiteral("public"));
    TfrmObject *f2 = host.Connect(other, QStringLiteral("public"));
    QVERIFY(f1 && f2);
    KvRunWindowCommand(QStringLiteral("actAdminDatabase"), f2);
    KvRunWindowCommand(QStringLiteral("actViewComp"), f1);
    f1->lstTree->setCurrentItem(KvChildNode(f1->lstTree->topLevelItem(0), QStringLiteral("public")));
    f1->ShowObject(false);
    QTreeWidgetItem *fn = KvListRow(f1->lstObject, QStringLiteral("task_fn"));
    QVERIFY(fn);
    f1->lstObject->clearSelection();
    fn->setSelected(true);
    KvRunWindowCommand(QStringLiteral("actComment"), f1);

    struct Expect {
        const char *kind; // the class of the window
        QString text;     // what its button shows
    };
    // Names of more than 16 characters (the test databases' names) show their first 16 and "…".
    auto name = [](const QString &Name) { return Name.size() > 16 ? Name.left(16) + QChar(0x2026) : Name; };
    const QString user = FDb->server().user;
    const QList<Expect> expected{{"TfrmObject", name(user) + QStringLiteral(" @ ") + name(FDb->name())},
                                 {"TfrmObject", name(user) + QStringLiteral(" @ ") + name(other.name())},
                                 {"TfrmDB", QStringLiteral("サーバ情報 - ") + name(other.name())},
                                 {"TfrmComp", QStringLiteral("オブジェクト比較")},
                                 {"TfrmComment", QStringLiteral("コメントチェック - ") + name(FDb->name())}};
    QStringList texts, wrong;
    for (QAction *a : w.tolTask->actions()) {
        auto *b = qobject_cast<QToolButton *>(w.tolTask->widgetForAction(a));
        if (!b || !b->isVisible())
            continue;
        texts << b->text();
    }
    QCOMPARE(texts.size(), expected.size());
    for (const QWidget *child : w.ChildWindows()) {
        const QToolButton *b = qobject_cast<const TfrmObject *>(child) ? static_cast<const TfrmObject *>(child)->TaskButton()
                                                                      : qobject_cast<const TkvForm *>(child)->TaskButton();
        QVERIFY(b);
        bool found = false;
        for (const Expect &e : expected)
            if (child->inherits(e.kind) && b->text() == e.text)
                found = true;
        if (!found)
            wrong << QLatin1String(child->metaObject()->className()) + QStringLiteral(": ") + b->text();
        if (b->toolTip() != child->windowTitle())
            wrong << QStringLiteral("hint ") + b->toolTip() + QStringLiteral(" of ") + child->windowTitle();
        // The button shows all of its text.
        if (b->width() < b->sizeHint().width())
            wrong << QStringLiteral("cut: ") + b->text();
    }
    QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        w.grab().save(dir + QStringLiteral("/taskbar.png"));
    }
    host.CloseAll();
}

// Windows open inside the work area: none reaches beyond its right or bottom edge, also one that
// asks for more room than there is (it gets the area's size) and the connection window with a
// stored size larger than the area. A window opened while the active one is maximised is
// maximised too, its frame the area's and its contents the frame's.
void TestFMain::newWindowsInsideTheWorkArea()
{
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT"), true));
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), 3000);
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), 2000);
    SettingsRegistry->CloseKey();
    KvWindowHost host;
    host.StartMain(QSize(1100, 760));
    TfrmMain &w = *host.Main;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *area = w.mdiArea->viewport();
    auto inside = [&](QWidget *Child) {
        QMdiSubWindow *sw = w.SubWindowOf(Child);
        return sw && area->rect().contains(sw->geometry());
    };
    TfrmObject *f = host.Connect(*FDb, QStringLiteral("public"));
    QVERIFY2(inside(f), qPrintable(QStringLiteral("%1x%2").arg(w.SubWindowOf(f)->width()).arg(w.SubWindowOf(f)->height())));
    const QList<QSize> sizes{{700, 300}, {760, 500}, {600, 900}, {1500, 400}, {500, 420}, {640, 480}};
    QList<QWidget *> opened;
    for (const QSize &size : sizes) {
        auto *c = new QWidget;
        c->resize(size);
        w.AddChild(c);
        opened << c;
        QVERIFY2(inside(c), qPrintable(QStringLiteral("%1x%2 at %3,%4 in %5x%6")
                                           .arg(size.width()).arg(size.height())
                                           .arg(w.SubWindowOf(c)->x()).arg(w.SubWindowOf(c)->y())
                                           .arg(area->width()).arg(area->height())));
    }
    // A window that fits keeps the size it asked for.
    QCOMPARE(opened[0]->size(), sizes[0]);
    w.grab().save(QDir::temp().filePath(QStringLiteral("kv_work_area.png")));

    QMdiSubWindow *maxFrame = w.SubWindowOf(opened.last());
    maxFrame->showMaximized();
    QTRY_VERIFY(maxFrame->isMaximized());
    const QRect full = maxFrame->geometry();
    auto *later = new QWidget;
    later->resize(500, 300);
    QMdiSubWindow *sw = w.AddChild(later);
    QTRY_VERIFY(sw->isMaximized());
    // (The maximised window's buttons in the menu bar take some of the area's height.)
    QTRY_COMPARE(sw->geometry(), area->rect());
    QVERIFY(sw->width() == full.width() && sw->height() <= full.height());
    QCOMPARE(later->geometry(), sw->contentsRect());
    w.grab().save(QDir::temp().filePath(QStringLiteral("kv_work_area_max.png")));
    host.CloseAll();
}

// The main window's caption as the desktop shows it names the product once, with a maximised
// child ("Kelvane for Postgres - [child]") and without; dialogs keep their own captions. (The
// desktop adds the program's display name to a caption that does not end with it.)
void TestFMain::captionNamesTheProductOnce()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvane for Postgres"));
    KvSetProgramNames();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("KVP2R"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Marlowen"));
    auto shown = [](const QString &Title) {
        const QString name = QGuiApplication::applicationDisplayName();
        return Title.endsWith(name) ? Title : Title + QStringLiteral(" \u2014 ") + name;
    };
    KvWindowHost host;
    host.StartMain(QSize(1100, 760));
    TfrmMain &w = *host.Main;
    QCOMPARE(shown(w.windowTitle()), QStringLiteral("Kelvane for Postgres"));
    auto *child = new QWidget;
    child->setWindowTitle(QStringLiteral("TABLE - public.film"));
    QMdiSubWindow *sw = w.AddChild(child);
    sw->showMaximized();
    QTRY_VERIFY(sw->isMaximized());
    QCOMPARE(shown(w.windowTitle()), QStringLiteral("Kelvane for Postgres - [TABLE - public.film]"));
    QCOMPARE(shown(w.windowTitle()).count(QStringLiteral("Kelvane for Postgres")), 1);
    sw->showNormal();
    QCOMPARE(shown(w.windowTitle()), QStringLiteral("Kelvane for Postgres"));
    QCOMPARE(shown(QStringLiteral("ログオン")), QStringLiteral("ログオン"));
    host.CloseAll();
}

void TestFMain::windowKeysBehindAModalDialogDoNothing_data()
{
    QTest::addColumn<QString>("control"); // where in the dialog the key is typed
    QTest::addColumn<bool>("back");
    for (const char *control : {"editor", "OK button"})
        for (const bool back : {false, true})
            QTest::newRow(qPrintable(QLatin1String(control) + (back ? QStringLiteral(", Ctrl+Shift+Tab") : QStringLiteral(", Ctrl+Tab"))))
                << QString::fromLatin1(control) << back;
}

// The keys that switch the windows of the work area, typed in a modal dialog opened from one of
// them (値の入力 of a data grid), are the dialog's: the window in front stays, the dialog keeps
// the keyboard.
void TestFMain::windowKeysBehindAModalDialogDoNothing()
{
    QFETCH(QString, control);
    QFETCH(bool, back);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *first = new QWidget;
    first->setWindowTitle(QStringLiteral("first"));
    auto *second = new QWidget;
    second->setWindowTitle(QStringLiteral("second"));
    auto *owner = new QLineEdit(second);
    w.AddChild(first);
    QMdiSubWindow *front = w.AddChild(second);
    w.mdiArea->setActiveSubWindow(front);
    QTRY_COMPARE(w.mdiArea->activeSubWindow(), front);
    QMdiSubWindow *during = nullptr;
    bool dialogShown = false, dialogStayed = false;
    KvOnModal<TfrmLob>([&](TfrmLob *d) {
        dialogShown = true;
        QWidget *target = control == QLatin1String("editor") ? static_cast<QWidget *>(d->txtData) : d->btnOk;
        target->setFocus();
        QTest::keyClick(target, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        during = w.mdiArea->activeSubWindow();
        dialogStayed = d->isVisible();
        d->reject();
    });
    TLobValue value;
    TfrmLob::ShowWindow(owner, QStringLiteral("data"), value, false);
    QVERIFY(dialogShown);
    QVERIFY(dialogStayed);
    QCOMPARE(during, front);
    QCOMPARE(w.mdiArea->activeSubWindow(), front);
}

KV_TEST_MAIN(TestFMain)
#include "test_fmain.moc"// 最新の情報に更新 (F5) on a connection window reads the tree again as well as the list: a schema
// made meanwhile (in an SQL window, by another session) shows at once, and the user stays on
// the node they stood on, with the list of that node read again.
void TestFMain::refreshReadsTreeAndList()
{
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS f5_new CASCADE; DROP SCHEMA IF EXISTS f5_old CASCADE; "
                                      "CREATE SCHEMA f5_old; CREATE TABLE f5_old.t_before (a int);")),
             QString());
    KvWindowHost host;
    host.Start(*FDb, QStringLiteral("public"));
    TfrmObject *f = host.Form;
    QVERIFY(f);
    showSchemaList(f, QStringLiteral("f5_old"));
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("t_before")));
    QVERIFY(!KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("f5_new")));
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA f5_new; CREATE TABLE f5_old.t_after (a int);")), QString());
    host.Main->mdiArea->setActiveSubWindow(host.Main->SubWindowOf(f));
    QTRY_COMPARE(host.Main->ActiveChild(), static_cast<QWidget *>(f));
    host.Main->Action(QStringLiteral("actRefresh"))->trigger();
    QTRY_VERIFY(KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("f5_new")));
    QVERIFY(f->lstTree->currentItem());
    QCOMPARE(f->lstTree->currentItem()->text(0), QStringLiteral("f5_old"));
    QTRY_VERIFY(KvListRow(f->lstObject, QStringLiteral("t_after")));
    QVERIFY(KvListRow(f->lstObject, QStringLiteral("t_before")));
    // A schema dropped meanwhile goes from the tree.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA f5_new CASCADE;")), QString());
    host.Main->Action(QStringLiteral("actRefresh"))->trigger();
    QTRY_VERIFY(!KvChildNode(f->lstTree->topLevelItem(0), QStringLiteral("f5_new")));
    QCOMPARE(f->lstTree->currentItem()->text(0), QStringLiteral("f5_old"));
}



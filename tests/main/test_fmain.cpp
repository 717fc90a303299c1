// The main window: command-line switches, start-up and shut-down with settings and layout, the
// enabling of commands by connection state, transaction commands, and the logon started by the
// first paint.
#include "flogon.h"
#include "fmain.h"
#include "fobject.h"
#include "fsupport.h"
#include "kvcommands.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

class TestFMain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void switches_data();
    void switches();
    void startupRestoresLayout();
    void shutdownWritesLayoutSettingsAndHistory();
    void commandsFollowConnections();
    void transactionCommands();
    void firstPaintLogsOnWithSwitches();
    void firstPaintWithoutUserOpensDialog();
    void findWindowByClassAndCaption();
    void loopMessages_data();
    void loopMessages();
    void supportLines();
    void storedShortcutsReachActions();
    void editCommandsActOnTheFocusedEditor();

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

void TestFMain::commandsFollowConnections()
{
    TfrmMain w;
    w.show();
    auto enabled = [&w](const char *name) { return w.Action(QLatin1String(name))->isEnabled(); };
    QVERIFY(!enabled("actDBCommit"));
    QVERIFY(!enabled("actDBLogoff"));
    QVERIFY(enabled("actDBLogon"));
    // Without a window behind it a command stays disabled, connected or not.
    QVERIFY(!enabled("actAdminSession"));
    int opened = 0;
    KvRegisterWindowCommand(QStringLiteral("actAdminSession"), [&opened](TfrmObject *owner) {
        QVERIFY(owner);
        ++opened;
    });
    w.cmbDBNameChange();
    QVERIFY(!enabled("actAdminSession"));

    const KvServerInfo s = FDb->server();
    auto *f = new TfrmObject(&w, s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, s.password);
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
    TfrmMain w;
    w.show();
    Option.UpdateToCommit = false; // after the window read the settings
    const KvServerInfo s = FDb->server();
    auto *f = new TfrmObject(&w, s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, s.password);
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

KV_TEST_MAIN(TestFMain)
#include "test_fmain.moc"

// The logon dialog: field checks, saved connections, the logon through the command line and the
// reopening after a failed logon, against the real server and the secret service.
#include "flogon.h"
#include "fmain.h"
#include "fobject.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QTimer>
#include <QTreeWidget>

class TestFLogon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void okChecks_data();
    void okChecks();
    void okNeedsUserAndPassword();
    void saveNewThenUpdatePassword();
    void orderCommandsReachTheStore();
    void autoPassTakesSavedPassword();
    void failedLogonReopensWithTypedValues();

private:
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<TfrmMain> FMain;
};

void TestFLogon::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("flogon"));
    KV_REQUIRE_DB(*FDb);
}

void TestFLogon::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

void TestFLogon::init()
{
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE"));
    SettingsRegistry->Flush();
    FMain = std::make_unique<TfrmMain>();
}

void TestFLogon::cleanup()
{
    FMain->mdiArea->closeAllSubWindows();
    FMain.reset();
}

void TestFLogon::okChecks_data()
{
    QTest::addColumn<QStringList>("fields"); // user, database, host, port
    QTest::addColumn<QString>("message");
    QTest::newRow("all given") << QStringList{"u", "db", "h", "5432"} << QString();
    QTest::newRow("blanks trimmed") << QStringList{" u ", " db", "h ", " 5432 "} << QString();
    QTest::newRow("no user") << QStringList{"  ", "db", "h", "5432"} << QStringLiteral("ユーザー名を入力して下さい。");
    QTest::newRow("no database") << QStringList{"u", "", "h", "5432"} << QStringLiteral("データベースを入力して下さい。");
    QTest::newRow("no host") << QStringList{"u", "db", "", "5432"} << QStringLiteral("ホストを入力して下さい。");
    QTest::newRow("no port") << QStringList{"u", "db", "h", ""} << QStringLiteral("ポートを入力して下さい。");
    QTest::newRow("port zero") << QStringList{"u", "db", "h", "0"} << QStringLiteral("ポートの範囲は1～65535です。");
    QTest::newRow("port too large") << QStringList{"u", "db", "h", "65536"} << QStringLiteral("ポートの範囲は1～65535です。");
    QTest::newRow("negative port") << QStringList{"u", "db", "h", "-1"} << QStringLiteral("ポートの範囲は1～65535です。");
}

void TestFLogon::okChecks()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    TfrmLogon dlg(FMain.get());
    dlg.txtUserID->setText(fields[0]);
    dlg.txtPassword->setText(QStringLiteral("pw"));
    dlg.txtDatabase->setText(fields[1]);
    dlg.txtHost->setText(fields[2]);
    dlg.txtPort->setText(fields[3]);
    QStringList shown;
    TkvDialogHookScope hook([&](TkvDialogRequest &r) {
        shown << r.Text;
        return IDOK;
    });
    QCOMPARE(dlg.actOkExecute(), message.isEmpty());
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty())
        QCOMPARE(dlg.txtUserID->text(), fields[0].trimmed());
}

void TestFLogon::okNeedsUserAndPassword()
{
    TfrmLogon dlg(FMain.get());
    dlg.txtUserID->setText(QStringLiteral("u"));
    QVERIFY(!dlg.actOk->isEnabled());
    QTest::keyClicks(dlg.txtPassword, QStringLiteral("x"));
    QVERIFY(dlg.actOk->isEnabled());
    dlg.txtUserID->clear();
    QVERIFY(!dlg.actOk->isEnabled());
}

void TestFLogon::saveNewThenUpdatePassword()
{
    {
        TfrmLogon dlg(FMain.get());
        dlg.txtUserID->setText(QStringLiteral("u"));
        dlg.txtPassword->setText(QStringLiteral("first"));
        dlg.txtHost->setText(QStringLiteral("Server"));
        dlg.txtPort->setText(QStringLiteral("5432"));
        dlg.txtDatabase->setText(QStringLiteral("db"));
        dlg.txtSchema->setText(QStringLiteral("public"));
        dlg.chkSave->setChecked(true);
        dlg.LoadConnectionList();
        dlg.SaveConnection(true);
    }
    {
        // The same connection with the host in other letter case: only the password changes.
        TfrmLogon dlg(FMain.get());
        dlg.txtUserID->setText(QStringLiteral("u"));
        dlg.txtPassword->setText(QStringLiteral("second"));
        dlg.txtHost->setText(QStringLiteral("SERVER"));
        dlg.txtPort->setText(QStringLiteral("5432"));
        dlg.txtDatabase->setText(QStringLiteral("db"));
        dlg.txtSchema->setText(QStringLiteral("public"));
        dlg.LoadConnectionList();
        QCOMPARE(dlg.lstUserID->topLevelItemCount(), 1);
        QCOMPARE(dlg.txtPassword->text(), QStringLiteral("first")); // filled from the matching entry
        dlg.txtPassword->setText(QStringLiteral("second"));
        dlg.chkSave->setChecked(true);
        dlg.SaveConnection(true);
    }
    const auto list = LoadSavedConnections();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].Password, QStringLiteral("second"));
    QCOMPARE(list[0].Host, QStringLiteral("Server"));
    QCOMPARE(LoadLastUsedLogon().Host, QStringLiteral("SERVER"));
}

void TestFLogon::orderCommandsReachTheStore()
{
    for (const char *u : {"a", "b", "c"})
        WriteSavedConnection({QLatin1String(u), "h", "d", "s", "1", "p", NextSavedConnectionName(SavedConnectionNames())});
    TfrmLogon dlg(FMain.get());
    dlg.LoadConnectionList();
    QCOMPARE(dlg.lstUserID->topLevelItemCount(), 3);
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(2));
    QVERIFY(dlg.actUp->isEnabled());
    QVERIFY(!dlg.actDown->isEnabled());
    dlg.actUp->trigger();
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(0));
    QVERIFY(!dlg.actUp->isEnabled());
    dlg.actDel->trigger(); // "a" goes at once, with its saved password
    dlg.SaveConnection(false);
    QStringList users;
    for (const auto &e : LoadSavedConnections())
        users << e.UserID;
    QCOMPARE(users, (QStringList{"c", "b"}));
    QCOMPARE(SavedConnectionNames().size(), 2);
}

void TestFLogon::autoPassTakesSavedPassword()
{
    const KvServerInfo s = FDb->server();
    WriteSavedConnection({s.user, s.host, FDb->name(), QStringLiteral("public"), s.port, s.password, QStringLiteral("DB000")});
    // The command line names the connection with a wrong password: the saved one is used.
    QVERIFY(TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, QStringLiteral("wrong"), true));
    QCOMPARE(FMain->cmbDBName->count(), 1);
    QVERIFY(TfrmLogon::LastCreated());
    QCOMPARE(LoadSavedConnections().size(), 1); // AutoPass never adds an entry
}

void TestFLogon::failedLogonReopensWithTypedValues()
{
    const KvServerInfo s = FDb->server();
    QStringList shown;
    TkvDialogHookScope hook([&](TkvDialogRequest &r) {
        shown << r.Text;
        return IDOK;
    });
    QStringList reopened;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        reopened << dlg->txtUserID->text() << dlg->txtPassword->text() << dlg->txtDatabase->text() << dlg->txtHost->text()
                 << dlg->txtPort->text() << dlg->txtSchema->text();
        dlg->reject();
    });
    QVERIFY(!TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("app"), s.user, QStringLiteral("wrong"), true));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(QLatin1String("password authentication failed")), qPrintable(shown.join(QLatin1Char('\n'))));
    QCOMPARE(reopened, (QStringList{s.user, QStringLiteral("wrong"), FDb->name(), s.host, s.port, QStringLiteral("app")}));
    QCOMPARE(FMain->cmbDBName->count(), 0);
}

KV_TEST_MAIN(TestFLogon)
#include "test_flogon.moc"

// The logon dialog: field checks, saved connections, the logon through the command line and the
// reopening after a failed logon, against the real server and the secret service.
#include "flogon.h"
#include "fmain.h"
#include "fobject.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_layout.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QMdiArea>
#include <QTimer>
#include <QTreeWidget>

#include <optional>

// Qt Test calls initTestCase once, then init and cleanup around each test function and each data
// row of it, and cleanupTestCase at the end. The tests share one database in FDb, which lives for
// the whole run, while the main window in FHost is started afresh for each row. A check that fails
// returns from its function at once, so teardown belongs in cleanup, which still runs.
class TestFLogon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // Qt Test finds the rows of a data-driven test by name: the slot called like the test plus
    // "_data" runs first and fills the table that QFETCH reads. Rename both together.
    void okChecks_data();
    void okChecks();
    void okNeedsOnlyTheUser();
    void saveNewThenUpdatePassword();
    void orderCommandsReachTheStore();
    void autoPassTakesSavedPasswordOnlyWhenNoneGiven();
    void logonWithoutTypedPassword_data();
    void logonWithoutTypedPassword();
    void failedLogonReopensWithTypedValues();
    void storedSizeBelowTheMinimumIsRaised();
    void logonSchemaOfEveryRoad_data();
    void logonSchemaOfEveryRoad();

private:
    // Built in initTestCase, not with the fixture, because KvSubInitialize has to run first.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFLogon::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("flogon"));
    KV_REQUIRE_DB(*FDb);
    // Schemas whose names sort before public.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA aaa; CREATE SCHEMA \"Abc\"; CREATE SCHEMA shop;")), QString());
}

void TestFLogon::cleanupTestCase()
{
    // The database object goes before KvSubFinalize, the reverse of the order in which
    // initTestCase set the two up.
    FDb.reset();
    KvSubFinalize();
}

void TestFLogon::init()
{
    // The tests count stored connections exactly, one in saveNewThenUpdatePassword and three in
    // orderCommandsReachTheStore, so entries of an earlier test must be gone before the main
    // window starts.
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE"));
    SettingsRegistry->Flush();
    FHost.StartMain();
}

void TestFLogon::cleanup()
{
    FHost.Stop();
}

// A stored size too small for the dialog's controls (a hand-edited or damaged setting) opens the
// dialog at its minimum size instead; a sound stored size is kept.
void TestFLogon::storedSizeBelowTheMinimumIsRaised()
{
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\LOGON");
    // The first size lies below any usable minimum in both directions, the second is meant to be
    // kept as it is.
    for (const QSize stored : {QSize(4, 3), QSize(700, 520)}) {
        QVERIFY(SettingsRegistry->OpenKey(key, true));
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), stored.width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), stored.height());
        SettingsRegistry->CloseKey();
        QSize shown, minimum;
        // The handler is set up before ShowWindow because that call does not return until the
        // modal dialog closes. It copies both sizes out while the dialog exists, then rejects it,
        // which makes ShowWindow return false.
        KvOnModal<TfrmLogon>([&](TfrmLogon *dlg) {
            shown = dlg->size();
            minimum = KvMinimumSizeOf(dlg);
            dlg->reject();
        });
        QVERIFY(!TfrmLogon::ShowWindow(QString(), QString(), QString(), QString(), QString(), QString(), false));
        // Without this check a missing minimum would go unnoticed: expandedTo would then give back
        // 4x3 and the comparison below would pass with nothing raised. It also fails if the
        // handler never ran, since a default QSize is -1x-1.
        QVERIFY(minimum.width() > 4 && minimum.height() > 3);
        // expandedTo takes the larger value for width and height separately. With a minimum of
        // 400x300, for example, 4x3 becomes 400x300 and 700x520 stays.
        QCOMPARE(shown, stored.expandedTo(minimum));
    }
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
    // 0 and 65536 are the nearest values outside the range on either side, so an off-by-one in the
    // port check shows up here.
    QTest::newRow("port zero") << QStringList{"u", "db", "h", "0"} << QStringLiteral("ポートの範囲は1～65535です。");
    QTest::newRow("port too large") << QStringList{"u", "db", "h", "65536"} << QStringLiteral("ポートの範囲は1～65535です。");
    QTest::newRow("negative port") << QStringList{"u", "db", "h", "-1"} << QStringLiteral("ポートの範囲は1～65535です。");
}

void TestFLogon::okChecks()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    TfrmLogon dlg(FHost.Main.get());
    dlg.txtUserID->setText(fields[0]);
    dlg.txtPassword->setText(QStringLiteral("pw"));
    dlg.txtDatabase->setText(fields[1]);
    dlg.txtHost->setText(fields[2]);
    dlg.txtPort->setText(fields[3]);
    // Collects the message texts shown from here on, so it has to exist before actOkExecute is
    // called.
    KvDialogAnswers shown;
    QCOMPARE(dlg.actOkExecute(), message.isEmpty());
    // The whole list is compared, so a second message after the first, or a message on valid
    // input, fails as well.
    QCOMPARE(shown.texts, message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty())
        QCOMPARE(dlg.txtUserID->text(), fields[0].trimmed());
}

void TestFLogon::okNeedsOnlyTheUser()
{
    TfrmLogon dlg(FHost.Main.get());
    QVERIFY(!dlg.actOk->isEnabled());
    dlg.txtUserID->setText(QStringLiteral("u"));
    QVERIFY(dlg.actOk->isEnabled()); // libpq may find the password itself, or the server ask none
    // Key events go through the line edit as a user's typing does, unlike setText, which is used
    // for the user field.
    QTest::keyClicks(dlg.txtPassword, QStringLiteral("x"));
    QVERIFY(dlg.actOk->isEnabled());
    // The password box still holds "x" here, so this shows that a password without a user does not
    // enable the action.
    dlg.txtUserID->clear();
    QVERIFY(!dlg.actOk->isEnabled());
}

void TestFLogon::saveNewThenUpdatePassword()
{
    {
        TfrmLogon dlg(FHost.Main.get());
        dlg.txtUserID->setText(QStringLiteral("u"));
        dlg.txtPassword->setText(QStringLiteral("first"));
        dlg.txtHost->setText(QStringLiteral("Server"));
        dlg.txtPort->setText(QStringLiteral("5432"));
        dlg.txtDatabase->setText(QStringLiteral("db"));
        dlg.txtSchema->setText(QStringLiteral("public"));
        dlg.chkSave->setChecked(true);
        // The list is loaded before SaveConnection in both dialogs. Here the store is still empty,
        // so nothing matches and the typed password stays.
        dlg.LoadConnectionList();
        dlg.SaveConnection(true);
    }
    {
        // The same connection with the host in other letter case: only the password changes.
        TfrmLogon dlg(FHost.Main.get());
        dlg.txtUserID->setText(QStringLiteral("u"));
        dlg.txtPassword->setText(QStringLiteral("second"));
        dlg.txtHost->setText(QStringLiteral("SERVER"));
        dlg.txtPort->setText(QStringLiteral("5432"));
        dlg.txtDatabase->setText(QStringLiteral("db"));
        dlg.txtSchema->setText(QStringLiteral("public"));
        // Loading the list overwrites the typed "second" with the stored "first", because the
        // entry matches despite "SERVER" against "Server". That is why the password is set again
        // before saving.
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
    // The list entry keeps the host spelling it was first saved with, while the last used logon
    // below records the spelling typed last. The two are stored separately.
    QCOMPARE(list[0].Host, QStringLiteral("Server"));
    QCOMPARE(LoadLastUsedLogon().Host, QStringLiteral("SERVER"));
}

void TestFLogon::orderCommandsReachTheStore()
{
    // The names are read again on each pass, so every new entry gets a name that takes the ones
    // already written into account.
    for (const char *u : {"a", "b", "c"})
        WriteSavedConnection({QLatin1String(u), "h", "d", "s", "1", "p", NextSavedConnectionName(SavedConnectionNames())});
    TfrmLogon dlg(FHost.Main.get());
    dlg.LoadConnectionList();
    QCOMPARE(dlg.lstUserID->topLevelItemCount(), 3);
    // The order goes from a, b, c to a, c, b when the last row moves up. Deleting the first row
    // then leaves c, b, the order expected from the store at the end.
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
    // Counts the stored names as well as the entries, so a deleted connection may not leave its
    // name behind.
    QCOMPARE(SavedConnectionNames().size(), 2);
}

void TestFLogon::autoPassTakesSavedPasswordOnlyWhenNoneGiven()
{
    const KvServerInfo s = FDb->server();
    WriteSavedConnection({s.user, s.host, FDb->name(), QStringLiteral("public"), s.port, s.password, QStringLiteral("DB000")});
    // No password on the command line: the saved connection's password is used.
    QVERIFY(TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, QString(), true));
    QCOMPARE(FHost.Main->cmbDBName->count(), 1);
    QVERIFY(TfrmLogon::LastCreated());
    QCOMPARE(LoadSavedConnections().size(), 1); // AutoPass never adds an entry
    // Closes the connection made above, so that the count of 0 at the end of the test speaks for
    // the failed logon alone.
    FHost.Main->mdiArea->closeAllSubWindows();

    // A password given with "/PS=" is the one tried, even where a saved one would succeed.
    KvDialogAnswers shown;
    QString retried;
    QTimer timer;
    // ShowWindow blocks, so the reopened dialog has to be handled from a timer running inside its
    // event loop. The timer repeats because the dialog appears only after the logon has failed,
    // and the cast passes over ticks at which no logon dialog is active.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget())) {
            retried = dlg->txtPassword->text();
            dlg->reject();
        }
    });
    timer.start();
    QVERIFY(!TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, QStringLiteral("wrong"), true));
    QCOMPARE(shown.texts.size(), 1);
    QVERIFY2(shown.texts[0].contains(QLatin1String("password authentication failed")), qPrintable(shown.texts.join(QLatin1Char('\n'))));
    QCOMPARE(retried, QStringLiteral("wrong")); // the reopened dialog keeps it too
    QCOMPARE(FHost.Main->cmbDBName->count(), 0);
}

// Environment variables of libpq set for the length of one test and restored afterwards.
struct EnvScope {
    // An empty optional stands for a variable that was not set, which differs from one set to an
    // empty string. The destructor unsets the first and writes back the second.
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
    void set(const char *name, const QByteArray &value)
    {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        // A null value removes the variable, as the caller does with QByteArray() for PGPASSWORD,
        // while an empty but non-null value would set it to an empty string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        // Undoes the changes newest first. If a variable holding "a" is set to "b" and then to
        // "c", the list holds "a", "b"; going backwards writes "b" and then "a", so the original
        // value wins.
        for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
};

void TestFLogon::logonWithoutTypedPassword_data()
{
    QTest::addColumn<QString>("source"); // where libpq finds the password
    QTest::addColumn<QString>("refusal"); // libpq's text when the logon is refused
    QTest::newRow("password file") << QStringLiteral("file") << QString();
    QTest::newRow("PGPASSWORD") << QStringLiteral("env") << QString();
    // The file is found and read, but its only line names another database, so libpq takes no
    // password from it.
    QTest::newRow("password file of another database") << QStringLiteral("other") << QStringLiteral("no password supplied");
    QTest::newRow("none at all") << QString() << QStringLiteral("no password supplied");
}

void TestFLogon::logonWithoutTypedPassword()
{
    QFETCH(QString, source);
    QFETCH(QString, refusal);
    const KvServerInfo s = FDb->server();
    QTemporaryDir dir;
    const QString passFile = dir.path() + QStringLiteral("/pgpass");
    {
        // The inner block closes the file, which also flushes it, before libpq reads it during the
        // logon.
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString db = source == QLatin1String("other") ? QStringLiteral("elsewhere") : FDb->name();
        // One line of libpq's password file: host, port, database, user and password, separated by
        // colons.
        f.write(QStringLiteral("%1:%2:%3:%4:%5\n").arg(s.host, s.port, db, s.user, s.password).toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // libpq ignores a file others can read
    }
    EnvScope env;
    // For the other two sources the path names a file that does not exist in the new temporary
    // directory. This keeps libpq away from the password file of whoever runs the test.
    env.set("PGPASSFILE", source == QLatin1String("file") || source == QLatin1String("other") ? passFile.toUtf8()
                                                                                              : (dir.path() + QStringLiteral("/none")).toUtf8());
    // Unset for every source but "env", so that a PGPASSWORD from the surrounding environment
    // cannot let a row succeed that expects a refusal.
    env.set("PGPASSWORD", source == QLatin1String("env") ? s.password.toUtf8() : QByteArray());

    KvDialogAnswers shown;
    // The user types no password and presses 接続; a refused logon reopens the dialog, which is
    // then cancelled.
    int dialogs = 0;
    bool okEnabled = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        // The timer ticks every 10 ms and would meet the same dialog repeatedly. The mark lets
        // each dialog object be handled once, and a reopened dialog counts as the second because
        // it is a new object without the mark.
        if (!dlg || dlg->property("kvSeen").toBool())
            return;
        // Set before the action is triggered, since the logon may run an event loop in which the
        // timer ticks again.
        dlg->setProperty("kvSeen", true);
        if (++dialogs == 1) {
            dlg->txtPassword->clear();
            // Only recorded here and checked after ShowWindow returns: a failing QVERIFY would
            // leave just the lambda, with the dialog still open.
            okEnabled = dlg->actOk->isEnabled();
            dlg->grab().save(QStringLiteral("/tmp/kv_logon_nopass.png"));
            dlg->actOk->trigger();
        } else {
            dlg->reject();
        }
    });
    timer.start();
    const bool made = TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("public"), s.user, QString(), false);
    timer.stop();
    QVERIFY(okEnabled);
    // An empty refusal marks the rows in which libpq finds the password: one dialog, no message,
    // one connection. Otherwise the first dialog is followed by one message and a second dialog,
    // which the timer rejects.
    if (refusal.isEmpty()) {
        QVERIFY2(made, qPrintable(shown.texts.join(QLatin1Char('\n'))));
        QCOMPARE(dialogs, 1);
        QVERIFY(shown.texts.isEmpty());
        QCOMPARE(FHost.Main->cmbDBName->count(), 1);
        QVERIFY(TfrmLogon::LastCreated()->dbsMain->Connected());
    } else {
        QVERIFY(!made);
        QCOMPARE(dialogs, 2);
        QCOMPARE(shown.texts.size(), 1);
        QVERIFY2(shown.texts[0].contains(refusal), qPrintable(shown.texts[0])); // libpq's own words
        QCOMPARE(FHost.Main->cmbDBName->count(), 0);
    }
}

void TestFLogon::failedLogonReopensWithTypedValues()
{
    const KvServerInfo s = FDb->server();
    KvDialogAnswers shown;
    QStringList reopened;
    // The shot waits in the queue until an event loop runs. With the last argument true, the logon
    // is tried before any dialog opens, so the dialog it meets is the reopened one.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        reopened << dlg->txtUserID->text() << dlg->txtPassword->text() << dlg->txtDatabase->text() << dlg->txtHost->text()
                 << dlg->txtPort->text() << dlg->txtSchema->text();
        dlg->reject();
    });
    // "app" is not among the schemas created for this database. It serves as a recognisable value
    // that must come back in the schema box, since the wrong password already ends the logon.
    QVERIFY(!TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QStringLiteral("app"), s.user, QStringLiteral("wrong"), true));
    QCOMPARE(shown.texts.size(), 1);
    QVERIFY2(shown.texts[0].contains(QLatin1String("password authentication failed")), qPrintable(shown.texts.join(QLatin1Char('\n'))));
    QCOMPARE(reopened, (QStringList{s.user, QStringLiteral("wrong"), FDb->name(), s.host, s.port, QStringLiteral("app")}));
    QCOMPARE(FHost.Main->cmbDBName->count(), 0);
}

// Each road of a logon without a schema (the command line without "/S=", the dialog with its
// schema box left empty or naming no schema of the database) opens the session in the server's
// own schema for the user, not in the first system schema of the list; a schema given is used.
void TestFLogon::logonSchemaOfEveryRoad_data()
{
    QTest::addColumn<bool>("dialog"); // through the dialog's 接続, else the command line
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("expected");
    QTest::newRow("command line without /S=") << false << "" << "public";
    QTest::newRow("command line /S=shop") << false << "shop" << "shop";
    QTest::newRow("command line /S= of no schema") << false << "nosuch" << "public";
    QTest::newRow("dialog, schema box empty") << true << "" << "public";
    // PostgreSQL folds an unquoted Abc to abc, which does not exist here, so this row passes only
    // if the letter case survives on the way to the server.
    QTest::newRow("dialog, schema Abc") << true << "Abc" << "Abc";
    QTest::newRow("dialog, schema of no schema") << true << "nosuch" << "public";
}

void TestFLogon::logonSchemaOfEveryRoad()
{
    QFETCH(bool, dialog);
    QFETCH(QString, schema);
    QFETCH(QString, expected);
    const KvServerInfo s = FDb->server();
    KvDialogAnswers shown;
    if (dialog) {
        bool boxEmpty = false;
        KvOnModal<TfrmLogon>([&](TfrmLogon *dlg) {
            // Read before the row's schema is typed in, so it shows what the dialog itself put
            // there when ShowWindow was given no schema.
            boxEmpty = dlg->txtSchema->text().isEmpty();
            dlg->txtSchema->setText(schema);
            dlg->actOk->trigger();
        });
        QVERIFY(TfrmLogon::ShowWindow(s.host, s.port, FDb->name(), QString(), s.user, s.password, false));
        QVERIFY(boxEmpty); // the box's default
    } else {
        QStringList args{QStringLiteral("/U=") + s.user, QStringLiteral("/PS=") + s.password, QStringLiteral("/D=") + FDb->name(),
                         QStringLiteral("/H=") + s.host, QStringLiteral("/P=") + s.port};
        // An empty schema leaves the option out altogether, so the row tests a command line
        // without "/S=" and not one with an empty value.
        if (!schema.isEmpty())
            args << QStringLiteral("/S=") + schema;
        FHost.Main->FirstPaint(args);
    }
    QVERIFY2(shown.texts.isEmpty(), qPrintable(shown.texts.join(QLatin1Char('\n'))));
    QCOMPARE(FHost.Main->cmbDBName->count(), 1);
    TfrmObject *f = TfrmLogon::LastCreated();
    QVERIFY(f);
    // Both sides are compared: what the window holds as its logon schema, and what the server
    // reports for the open session. Either could be right while the other is wrong.
    QCOMPARE(f->LogonSchema(), expected);
    QCOMPARE(f->OpenSQL(QStringLiteral("SELECT current_schema()"))->AsString(0), expected);
    f->qryExec->Close();
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the definition.
KV_TEST_MAIN(TestFLogon)
#include "test_flogon.moc"

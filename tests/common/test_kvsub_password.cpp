// Saved passwords: the old scrambling, the secret store (the real one that the test command
// starts), migration of old values, and what happens when no store answers.
#include "kvdialogs_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_password.h"
#include "kvtest.h"

#include <QFile>
#include <QRandomGenerator>
#include <libpq-fe.h>

namespace {

// A file that cannot be opened gives an empty array, and a check that some text is absent passes
// on an empty array. A caller should therefore also look for something that must be present.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Logs on to the test server as user with password; returns the error text, empty on success.
QString LogOn(const KvTestDatabase &db, const QString &user, const QString &password)
{
    const KvServerInfo s = db.server();
    // These arrays must stay alive until the connect call returns, because the values array only
    // holds pointers into them.
    const QByteArray h = s.host.toUtf8(), p = s.port.toUtf8(), u = user.toUtf8(),
                     pw = password.toUtf8(), d = db.name().toUtf8();
    // Both arrays run in parallel and end with a null pointer, so a new parameter needs an entry
    // at the same position in each. The timeout is in seconds.
    const char *keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char *values[] = {h.constData(), p.constData(), u.constData(), pw.constData(), d.constData(), "10", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    QString err;
    // The message belongs to the connection, so it is copied before PQfinish frees it. PQfinish is
    // needed after a failed attempt too.
    if (PQstatus(conn) != CONNECTION_OK)
        err = QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return err;
}

// The random number keeps a key from meeting a secret or settings group left by another run or
// data row.
QString UniqueKey(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate());
}

} // namespace

// Qt Test runs initTestCase first, then the other private slots in order of declaration, and
// cleanupTestCase last. A slot ending in _data supplies the rows for the test of the same name.
class TestKvSubPassword : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        KvSetSecretStoreDisabled(false);
    }
    void cleanupTestCase() { KvSubFinalize(); }

    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("back");
        QTest::newRow("ascii") << "secret123" << "secret123";
        QTest::newRow("inner blank") << "a b" << "a b";
        // The old format pads with blanks and trims on reading: blanks around a password are lost
        // there (new passwords never go through it).
        QTest::newRow("surrounding blanks") << "  pw  " << "pw";
        QTest::newRow("non-ascii") << "パス日本語ü" << "パス日本語ü";
        QTest::newRow("empty") << "" << "";
    }

    // Checks the result both ways: it must unscramble to the expected text, and it may contain
    // only the sixteen symbols of the alphabet.
    void scrambleRoundTrip()
    {
        QFETCH(QString, plain);
        QFETCH(QString, back);
        const QString s = ScrambleText(plain);
        QCOMPARE(UnscrambleText(s), back);
        const QString alphabet = QStringLiteral("@;~[=]_:<>.,'-!?");
        for (QChar c : s)
            QVERIFY(alphabet.contains(c));
        // Empty input stays empty and gets no padding. Any other text gives at least 132
        // characters, however short it is.
        if (plain.isEmpty())
            QCOMPARE(s, QString());
        else
            QVERIFY(s.size() >= 132);
    }

    void scrambleLayout()
    {
        const QString seventy(70, QLatin1Char('x'));
        const QString s = ScrambleText(seventy);
        // Each of the 70 characters takes two symbols, and four more are added: 140 + 4 = 144. The
        // two characters of "pw" give 132 = 2 * 64 + 4, the size of a text padded to 64.
        QCOMPARE(s.size(), 144); // not padded: 2 * 70 + 4
        QCOMPARE(UnscrambleText(s), seventy);
        QCOMPARE(ScrambleText(QStringLiteral("pw")).size(), 132);
        // Malformed input yields an empty string: here one that has valid symbols but is too
        // short, then one with characters outside the alphabet.
        QCOMPARE(UnscrambleText(QStringLiteral("@;~[=")), QString());
        QCOMPARE(UnscrambleText(QStringLiteral("not scrambled at all")), QString());
        const QString a = ScrambleText(QStringLiteral("same")), b = ScrambleText(QStringLiteral("same"));
        // Scrambling the same text twice normally gives different results. Two may coincide by
        // chance, so this fails only when three in a row are equal.
        QVERIFY(a != b || ScrambleText(QStringLiteral("same")) != a);
        QCOMPARE(UnscrambleText(a), QStringLiteral("same"));
        QCOMPARE(UnscrambleText(b), QStringLiteral("same"));
    }

    void secretStoreKeepsPasswordsExactly_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "s3cret";
        QTest::newRow("blanks around") << "  pw with blanks  ";
        QTest::newRow("non-ascii") << "パスワード ü€";
        QTest::newRow("quotes and backslash") << "a'b\"c\\d;";
    }

    void secretStoreKeepsPasswordsExactly()
    {
        QFETCH(QString, password);
        QVERIFY2(KvSecretStoreAvailable(), "the test command starts a secret service");
        const QString key = UniqueKey("test/exact/");
        QCOMPARE(KvWriteSecret(key, password), ssOk);
        QString back;
        QCOMPARE(KvReadSecret(key, back), ssOk);
        QCOMPARE(back, password);
        QCOMPARE(KvDeleteSecret(key), ssOk);
        // back still holds the password from the first read, so the next check also shows that a
        // failed lookup clears the output.
        QCOMPARE(KvReadSecret(key, back), ssNotFound);
        QCOMPARE(back, QString());
    }

    void savedPasswordLeavesNoTraceInSettings()
    {
        auto reg = TkvRegistry::FromFile(KvTestSettingsDir() + QStringLiteral("/trace.kvreg"));
        const QString group = UniqueKey("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB");
        const QString password = QStringLiteral(" Trace-Me パス ");
        reg->OpenKey(group, true);
        reg->WriteString(QStringLiteral("User"), QStringLiteral("alice"));
        QVERIFY(WriteSavedPassword(*reg, QStringLiteral("Password"), password));
        reg->CloseKey();
        // The bytes are read from disk, so pending changes must be written out first.
        reg->Flush();
        const QByteArray bytes = FileBytes(reg->FileName());
        // Finding the user name proves that the file was read and the group written. Without it
        // the absence checks below would pass on an empty file.
        QVERIFY(bytes.contains("alice"));
        QVERIFY(!bytes.contains("Password"));
        QVERIFY(!bytes.contains(password.trimmed().toUtf8()));
        // Looks for the ASCII part alone, which would still show if the other characters were
        // stored in some escaped form.
        QVERIFY(!bytes.contains("Trace-Me"));
        // Read back through a fresh store on the same file: from the secret store, exactly.
        auto again = TkvRegistry::FromFile(reg->FileName());
        QVERIFY(again->OpenKey(group, false));
        QCOMPARE(ReadSavedPassword(*again, QStringLiteral("Password"), true), password);
        // An empty password removes the secret.
        QVERIFY(WriteSavedPassword(*again, QStringLiteral("Password"), QString()));
        QCOMPARE(ReadSavedPassword(*again, QStringLiteral("Password"), true), QString());
    }

    void oldScrambledValueLogsOnAndIsMigrated()
    {
        KvTestDatabase db;
        KV_REQUIRE_DB(db);
        // Roles are shared by the whole server, not owned by one database, hence the random
        // suffix.
        const QString role = QStringLiteral("kvt_pw_%1").arg(QRandomGenerator::global()->generate() % 1000000);
        const QString password = QStringLiteral("old pw日本");
        QCOMPARE(db.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'old pw日本'").arg(role)), QString());
        // A failing QCOMPARE returns from the function at once, and the guard still drops the
        // role. It is declared after db, so it runs while db still exists.
        auto dropRole = qScopeGuard([&] { db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role)); });
        // If the server let anyone in without checking, the successful logons below would prove
        // nothing.
        QVERIFY2(!LogOn(db, role, QStringLiteral("wrong")).isEmpty(), "the server checks passwords");

        // Settings written by an older version: the password scrambled in the settings.
        auto reg = TkvRegistry::FromFile(KvTestSettingsDir() + QStringLiteral("/old.kvreg"));
        const QString group = UniqueKey("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB");
        reg->OpenKey(group, true);
        // Written directly, not through WriteSavedPassword, so that the scrambled text really ends
        // up in the settings.
        reg->WriteString(QStringLiteral("Password"), ScrambleText(password));
        reg->CloseKey();

        reg->OpenKey(group, false);
        const QString read = ReadSavedPassword(*reg, QStringLiteral("Password"), true);
        QCOMPARE(read, password);
        QCOMPARE(LogOn(db, role, read), QString());

        // Saving it again moves it into the secret store; the settings lose the old value.
        QVERIFY(WriteSavedPassword(*reg, QStringLiteral("Password"), read));
        reg->CloseKey();
        reg->Flush();
        QVERIFY(!FileBytes(reg->FileName()).contains("Password"));
        auto again = TkvRegistry::FromFile(reg->FileName());
        QVERIFY(again->OpenKey(group, true));
        QVERIFY(!again->ValueExists(QStringLiteral("Password")));
        const QString migrated = ReadSavedPassword(*again, QStringLiteral("Password"), true);
        // The settings value is gone by now, so the password can only come from the secret store.
        QCOMPARE(migrated, password);
        QCOMPARE(LogOn(db, role, migrated), QString());
        // Saving an empty password removes the secret, so none is left behind.
        WriteSavedPassword(*again, QStringLiteral("Password"), QString());
    }

    void settingsRecordsKeepTheirPasswordsInTheStore()
    {
        KvResetOptions();
        LoadOptions();
        ExpdpOption.Pass = QStringLiteral(" expdp pass ");
        TrcOption.PlanPass = QStringLiteral("plan✓");
        DBTestOption.Password = QStringLiteral("dbtest");
        SaveOptions();
        const QByteArray bytes = FileBytes(SettingsRegistry->FileName());
        QVERIFY(!bytes.contains("expdp pass"));
        // The quotes make the search match the whole value name; a bare Pass would also be found
        // inside longer names.
        QVERIFY(!bytes.contains("\"Pass\""));
        QVERIFY(!bytes.contains("\"PlanPass\""));
        QVERIFY(!bytes.contains("\"Password\""));
        // Clears the records in memory, so that the comparisons below see what was loaded and not
        // what was assigned above.
        KvResetOptions();
        LoadOptions();
        QCOMPARE(ExpdpOption.Pass, QStringLiteral(" expdp pass "));
        QCOMPARE(TrcOption.PlanPass, QStringLiteral("plan✓"));
        QCOMPARE(DBTestOption.Password, QStringLiteral("dbtest"));
        // This record was never given a password, so it shows that the one saved for ExpdpOption
        // does not turn up here.
        QCOMPARE(ImpdpOption.Pass, QString());
        ExpdpOption.Pass.clear();
        TrcOption.PlanPass.clear();
        DBTestOption.Password.clear();
        SaveOptions();
    }

    void noSecretStoreSavesNothingAndTellsOnce()
    {
        KvSetSecretStoreDisabled(true);
        // The switch outlives this test, so it is set back even when a check fails and returns
        // early.
        auto restore = qScopeGuard([] { KvSetSecretStoreDisabled(false); });
        KvDialogAnswers shown;
        auto reg = TkvRegistry::FromFile(KvTestSettingsDir() + QStringLiteral("/nostore.kvreg"));
        reg->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB001"), true);
        const QString old = ScrambleText(QStringLiteral("older"));
        reg->WriteString(QStringLiteral("Password"), old);
        QVERIFY(!WriteSavedPassword(*reg, QStringLiteral("Password"), QStringLiteral("newer")));
        QVERIFY(!WriteSavedPassword(*reg, QStringLiteral("Other"), QStringLiteral("newer")));
        // Two failed saves under different names produce a single message.
        QCOMPARE(shown.requests.size(), 1);
        QCOMPARE(shown.requests[0].Text, QString::fromUtf8(KV_MSG_NO_SECRET_STORE));
        // The mask keeps only the icon bits, so other flags in the request do not affect the
        // comparison.
        QCOMPARE(shown.requests[0].Flags & 0x70, MB_ICONWARNING);
        // Nothing new was written; the old value stays readable.
        QCOMPARE(reg->GetString(QStringLiteral("Password"), QString()), old);
        QVERIFY(!reg->ValueExists(QStringLiteral("Other")));
        // Reading an old scrambled value works without the store, since the text is in the
        // settings themselves.
        QCOMPARE(ReadSavedPassword(*reg, QStringLiteral("Password"), true), QStringLiteral("older"));
    }
};

KV_TEST_MAIN(TestKvSubPassword)
#include "test_kvsub_password.moc"

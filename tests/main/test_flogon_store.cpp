// Saved connections: order, matching, free names, import from the older products, and that no
// password is written into the settings file.
#include "flogon_store.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_password.h"
#include "kvtest.h"

#include <QFile>

// Runs the functions of the connection store against the settings in SettingsRegistry and reads
// the results back through the same functions. KvSubInitialize() and KvSubFinalize() enclose the
// whole run, and init() empties the DATABASE key before every test, so entry names can be reused.
// Entries come in two ways: writeEntry() puts raw values with a scrambled password into a
// registry, while WriteSavedConnection() goes through the store. The matching and free-name tests
// work on lists in memory alone.
class TestFLogonStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void orderFollowsSortAndKeepsStrays();
    void matchingRule_data();
    void matchingRule();
    void freeNames_data();
    void freeNames();
    void passwordsStayOutOfSettings();
    void importFromOlderProducts();

private:
    void writeEntry(TkvRegistry &reg, const QString &key, const QString &user, const QString &host);
};

void TestFLogonStore::initTestCase()
{
    KvSubInitialize();
}

void TestFLogonStore::cleanupTestCase()
{
    KvSubFinalize();
}

// Clears only this product's saved connections; what importFromOlderProducts() writes under KVP
// and KVP2 is not touched here.
void TestFLogonStore::init()
{
    SettingsRegistry->DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE"));
    SettingsRegistry->Flush();
}

// Database, port and schema are fixed, so entries differ only in user and host. A QVERIFY that
// fails here returns from this helper, not from the calling test.
void TestFLogonStore::writeEntry(TkvRegistry &reg, const QString &key, const QString &user, const QString &host)
{
    QVERIFY(reg.OpenKey(key, true));
    reg.WriteString(QStringLiteral("UserID"), user);
    reg.WriteString(QStringLiteral("Database"), QStringLiteral("db"));
    reg.WriteString(QStringLiteral("Host"), host);
    reg.WriteString(QStringLiteral("Port"), QStringLiteral("5432"));
    reg.WriteString(QStringLiteral("Schema"), QStringLiteral("public"));
    // The password follows from the user, so a test can name it without storing it: user "b" gives
    // "pw-b".
    reg.WriteString(QStringLiteral("Password"), ScrambleText(QStringLiteral("pw-") + user));
    reg.CloseKey();
}

void TestFLogonStore::orderFollowsSortAndKeepsStrays()
{
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB000"), QStringLiteral("a"), QStringLiteral("h"));
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB001"), QStringLiteral("b"), QStringLiteral("h"));
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB002"), QStringLiteral("c"), QStringLiteral("h"));
    // "Sort" names a deleted entry (DB009), misses DB002 and differs in case for DB001.
    SaveConnectionOrder({QStringLiteral("db001"), QStringLiteral("DB009"), QStringLiteral("DB000")});
    const auto list = LoadSavedConnections();
    QStringList users;
    for (const auto &e : list)
        users << e.UserID;
    // "db001" finds DB001 (b), DB009 has no entry and yields nothing, DB000 gives a, and DB002,
    // absent from the order, comes last with c.
    QCOMPARE(users, (QStringList{"b", "a", "c"}));
    // An old scrambled password still reads back.
    QCOMPARE(list[0].Password, QStringLiteral("pw-b"));
}

void TestFLogonStore::matchingRule_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("host");
    // The expected index in the list, or -1 for no match.
    QTest::addColumn<int>("found");
    // The stored host is "server", so even this row relies on the host being compared without
    // regard to case.
    QTest::newRow("exact") << "u" << "public" << "Server" << 1;
    QTest::newRow("host in other case") << "u" << "public" << "SERVER" << 1;
    QTest::newRow("user in other case") << "U" << "public" << "Server" << -1;
    QTest::newRow("schema in other case") << "u" << "Public" << "Server" << -1;
}

void TestFLogonStore::matchingRule()
{
    QFETCH(QString, user);
    QFETCH(QString, schema);
    QFETCH(QString, host);
    QFETCH(int, found);
    // The two entries differ only in the password, "0" and "1", so index 1 can only come from
    // preferring the later one.
    QList<TkvSavedConnection> list;
    // Two equal entries: the last one wins.
    for (int i = 0; i < 2; ++i)
        list << TkvSavedConnection{"u", "server", "db", "public", "5432", QString::number(i), QString()};
    QCOMPARE(FindSavedConnection(list, user, QStringLiteral("db"), schema, host, QStringLiteral("5432")), found);
}

void TestFLogonStore::freeNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << QStringList{} << "DB000";
    // The lowest unused number is taken, not the one after the highest: DB002, not DB004.
    QTest::newRow("gap") << QStringList{"DB000", "DB001", "DB003"} << "DB002";
    QTest::newRow("other case") << QStringList{"db000"} << "DB001";
    // DB000 to DB999 are all taken. Three digits are a minimum width, so the next name grows to
    // four.
    QTest::newRow("past 999") << [] {
        QStringList l;
        for (int i = 0; i < 1000; ++i)
            l << QStringLiteral("DB%1").arg(i, 3, 10, QLatin1Char('0'));
        return l;
    }() << "DB1000";
}

void TestFLogonStore::freeNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, next);
    QCOMPARE(NextSavedConnectionName(names), next);
}

void TestFLogonStore::passwordsStayOutOfSettings()
{
    // Outer blanks and non-ASCII characters must come back unchanged.
    const QString secret = QStringLiteral("  秘密 pass ");
    WriteSavedConnection({QStringLiteral("u"), QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("s"), QStringLiteral("5432"),
                          secret, QStringLiteral("DB000")});
    SaveConnectionOrder({QStringLiteral("DB000")});
    // The file is read directly below, so pending values have to be on disk first.
    SettingsRegistry->Flush();
    QVERIFY2(KvSecretStoreAvailable(), "the test command starts a secret service");
    auto list = LoadSavedConnections();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].Password, secret);
    QFile f(SettingsRegistry->FileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Searching for the trimmed text also finds a copy that lost its outer blanks.
    QVERIFY(!bytes.contains(secret.trimmed().toUtf8()));
    QVERIFY(!bytes.contains(ScrambleText(secret).toUtf8()));
    // Not even a value name such as "Password" may remain in the file.
    QVERIFY(!bytes.toLower().contains("password"));
    // Deleting the entry removes its secret too.
    DeleteSavedConnection(QStringLiteral("DB000"));
    QString left;
    QCOMPARE(KvReadSecret(QStringLiteral("DATABASE/DB000/Password"), left), ssNotFound);
}

void TestFLogonStore::importFromOlderProducts()
{
    {
        TkvRegistry kvp(QStringLiteral("Marlowen"), QStringLiteral("KVP"));
        writeEntry(kvp, QStringLiteral("DATABASE\\A"), QStringLiteral("old1"), QStringLiteral("h"));
        writeEntry(kvp, QStringLiteral("DATABASE\\B"), QStringLiteral("same"), QStringLiteral("h"));
        // Written out so that LoadForeignConnections(), which opens these settings on its own,
        // finds the entries.
        kvp.Flush();
        TkvRegistry kvp2(QStringLiteral("Marlowen"), QStringLiteral("KVP2"));
        writeEntry(kvp2, QStringLiteral("DATABASE\\X"), QStringLiteral("same"), QStringLiteral("H")); // host in other case
        kvp2.Flush();
    }
    QCOMPARE(ProductVersion(QStringLiteral("KVP")), 1);
    QCOMPARE(ProductVersion(QStringLiteral("KVPR")), 1);
    QCOMPARE(ProductVersion(QStringLiteral("KVP2")), 2);
    QCOMPARE(ProductVersion(QStringLiteral("KVP2R")), 2);

    // This version already has "same" on host "h", and entries DB000, DB001, DB003 (DB003 not in "Sort").
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB000"), QStringLiteral("same"), QStringLiteral("h"));
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB001"), QStringLiteral("x"), QStringLiteral("h"));
    writeEntry(*SettingsRegistry, QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE\\DB003"), QStringLiteral("keep"), QStringLiteral("h"));
    SaveConnectionOrder({QStringLiteral("DB000"), QStringLiteral("DB001")});

    const auto foreign = LoadForeignConnections();
    QCOMPARE(foreign.size(), 3);
    QStringList words;
    for (const auto &e : foreign)
        words << e.KeyName;
    // For a foreign entry KeyName holds the product it came from, not its key: A and B both give
    // "KVP".
    QCOMPARE(words, (QStringList{"KVP", "KVP", "KVP2"}));
    QCOMPARE(foreign[0].Password, QStringLiteral("pw-old1"));

    auto existing = LoadSavedConnections();
    // The KVP2 entry on host "H" is imported, since this comparison respects host case, unlike
    // FindSavedConnection(); otherwise the count would be 1.
    QCOMPARE(ImportConnections(foreign, existing), 2); // "same"@"h" is already there
    const auto after = LoadSavedConnections();
    QStringList keys, users;
    for (const auto &e : after) {
        keys << e.KeyName;
        users << e.UserID;
    }
    // New entries go to the end and take free names: DB002 fills the gap, then DB004, because
    // DB003 is in use although the saved order omits it.
    QCOMPARE(keys, (QStringList{"DB000", "DB001", "DB003", "DB002", "DB004"}));
    QCOMPARE(users, (QStringList{"same", "x", "keep", "old1", "same"}));
    QCOMPARE(after[3].Password, QStringLiteral("pw-old1"));
}

// The moc include below is needed because the Q_OBJECT class is declared in a source file.
KV_TEST_MAIN(TestFLogonStore)
#include "test_flogon_store.moc"

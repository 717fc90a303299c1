// Work-space persistence in the settings store.
#include "kvsub_globals.h"
#include "kvtest.h"
#include "kvworkspace.h"

namespace {
// Builds an entry with fixed schema and connection texts. oid and table are filled in whatever the
// type, so a test can check that saving leaves out those that do not belong to it.
TkvWorkSpace entry(int type, const QString &name, quint32 oid = 0, const QString &table = QString())
{
    TkvWorkSpace w;
    w.ObjectType = type;
    w.Title = name + QStringLiteral(" (public)");
    w.Schema = QStringLiteral("public");
    w.ObjectName = name;
    w.Connect = QStringLiteral("u @ db/host:5432");
    w.oid = oid;
    w.TableName = table;
    return w;
}
// The entries lie below this key in subkeys named by their position: \0, \1 and so on.
const QString kKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\WORKSPACE");
} // namespace

// The tests go through the global WorkSpaceList: they fill it, save it, and then look either at
// the stored values through SettingsRegistry or at the list after loading. The store is shared
// between them, so each begins by saving a list of its own.
class TestKvWorkSpace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KvSubInitialize(); }
    void cleanupTestCase() { KvSubFinalize(); }

    // Twelve entries give the two-digit subkeys 10 and 11. Sorted as text they would come right
    // after 1, and t10 would land in third place.
    void twelveInOrder()
    {
        WorkSpaceList.clear();
        for (int i = 0; i < 12; ++i)
            WorkSpaceList.push_back(entry(45, QStringLiteral("t%1").arg(i)));
        SaveWorkSpace();
        // Emptied so that what is checked below can come from the store alone.
        WorkSpaceList.clear();
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 12);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(WorkSpaceList[size_t(i)].ObjectName, QStringLiteral("t%1").arg(i));
    }

    void valuesByKind()
    {
        // Type 52 should store its oid and type 57 its table name. The 99, "x" and 5 are extra
        // values that must not reach the store.
        WorkSpaceList = {entry(52, QStringLiteral("f"), 16384), entry(45, QStringLiteral("t"), 99, QStringLiteral("x")),
                         entry(57, QStringLiteral("trg"), 5, QStringLiteral("emp"))};
        SaveWorkSpace();
        TkvRegistry &reg = *SettingsRegistry;
        QVERIFY(reg.OpenKey(kKey + QStringLiteral("\\0"), false));
        QCOMPARE(reg.GetInteger(QStringLiteral("oid"), 0), 16384);
        QVERIFY(!reg.ValueExists(QStringLiteral("TableName")));
        reg.CloseKey();
        QVERIFY(reg.OpenKey(kKey + QStringLiteral("\\1"), false));
        QVERIFY(!reg.ValueExists(QStringLiteral("oid")));
        QVERIFY(!reg.ValueExists(QStringLiteral("TableName")));
        reg.CloseKey();
        QVERIFY(reg.OpenKey(kKey + QStringLiteral("\\2"), false));
        QCOMPARE(reg.GetString(QStringLiteral("TableName"), QString()), QStringLiteral("emp"));
        QVERIFY(!reg.ValueExists(QStringLiteral("oid")));
        reg.CloseKey();
        // The list still holds the three entries from above. That the oid of entry 1 turns from 99
        // to 0 shows that loading replaces them.
        LoadWorkSpace();
        QCOMPARE(WorkSpaceList[0].oid, 16384u);
        QCOMPARE(WorkSpaceList[1].oid, 0u);
        QCOMPARE(WorkSpaceList[1].TableName, QString());
        QCOMPARE(WorkSpaceList[2].TableName, QStringLiteral("emp"));
        QCOMPARE(WorkSpaceList[2].oid, 0u);
    }

    void missingValues()
    {
        WorkSpaceList.clear();
        // Saving an empty list removes the subkeys left by earlier tests, so the store holds just
        // the two entries written by hand below.
        SaveWorkSpace();
        TkvRegistry &reg = *SettingsRegistry;
        reg.OpenKey(kKey + QStringLiteral("\\0"), true);
        reg.WriteInteger(QStringLiteral("ObjectType"), 57);
        reg.WriteString(QStringLiteral("ObjectName"), QStringLiteral("trg"));
        reg.CloseKey();
        reg.OpenKey(kKey + QStringLiteral("\\1"), true);
        // This entry has no ObjectType; loading is expected to give it 45, while the absent
        // TableName of entry 0 becomes an empty text.
        reg.WriteString(QStringLiteral("ObjectName"), QStringLiteral("plain"));
        reg.CloseKey();
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 2);
        QCOMPARE(WorkSpaceList[0].TableName, QString());
        QCOMPARE(WorkSpaceList[1].ObjectType, 45);
    }

    void emptyRemovesAll()
    {
        WorkSpaceList = {entry(45, QStringLiteral("a")), entry(45, QStringLiteral("b"))};
        SaveWorkSpace();
        WorkSpaceList.pop_back();
        // Saving a shorter list must also delete the subkey \1 of the longer one, or loading would
        // bring "b" back.
        SaveWorkSpace();
        LoadWorkSpace();
        QCOMPARE(int(WorkSpaceList.size()), 1);
        WorkSpaceList.clear();
        SaveWorkSpace();
        QVERIFY(!SettingsRegistry->KeyExists(kKey + QStringLiteral("\\0")));
        LoadWorkSpace();
        QVERIFY(WorkSpaceList.empty());
    }
};

KV_TEST_MAIN_CORE(TestKvWorkSpace)
#include "test_kvworkspace.moc"

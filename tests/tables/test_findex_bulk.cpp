// The index kind's bulk script writer against the server: for every index of the fixture (hostile
// names, expressions, the kinds the window keeps as the server wrote them, a partitioned index
// and its partition's, constraint indexes, twin names in two schemas) the lines equal the
// per-object writer's under each script option that changes them, the statements sent do not
// grow with the number of indexes, and a missing index is reported on its own.
#include "findex.h"
#include "findex_read.h"
#include "fobject.h"
#include "ftable.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvbulk_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QtTest>

namespace {

QString fixtureSection(const QString &Name)
{
    return KvFixtureSection(QStringLiteral("const_index_fixture.sql"), Name);
}

// Schema and name of every index of the schemas, ordered.
QList<TkvObjectRequest> indexesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otIndex,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, '0' FROM pg_class C "
                                         "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1) AND C.relkind IN ('i', 'I')")
                              .arg(SchemaList));
}

} // namespace

class TestFIndexBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterTableWindow();
        KvRegisterIndexWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("findexbulk"));
        KV_REQUIRE_DB(*FDb);
        for (const char *s : {"tables", "indexes", "constraints"})
            QCOMPARE(FDb->exec(fixtureSection(QLatin1String(s))), QString());
        // A second schema in upper case with twins of the first one's names.
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA \"Ci2\"; CREATE TABLE \"Ci2\".items (a integer, t text);"
                                          "CREATE INDEX ix_plain ON \"Ci2\".items (t);"
                                          "CREATE INDEX \"Odd \"\"Index\"\" na;me\" ON \"Ci2\".items (lower(t));"
                                          "CREATE SCHEMA cs; CREATE TABLE cs.wide (a integer, b integer);")),
                 QString());
        QString many;
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE INDEX w%1 ON cs.wide (%2);").arg(i).arg(i % 2 ? QStringLiteral("a") : QStringLiteral("(a + %1)").arg(i));
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("ci"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase() { KvBulkTearDown(FHost, FDb, {}); }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otIndex, KvRegisterIndexWindow); }

    void bulkEqualsSingle_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("storage");
        QTest::newRow("qualified, storage") << 0 << true;
        QTest::newRow("other schemas qualified, storage") << 1 << true;
        QTest::newRow("never qualified, no storage") << 2 << false;
        QTest::newRow("qualified, no storage") << 0 << false;
    }

    void bulkEqualsSingle()
    {
        QFETCH(bool, storage);
        KvBulkApplyOwnerRow();
        ScriptOption.Storage = storage;
        const QList<TkvObjectRequest> list = indexesOf(*FDb, QStringLiteral("'ci', 'Ci2'"));
        // Every kind of the fixture is there: plain, fixed, partitioned and constraint indexes.
        QVERIFY(list.size() >= 25);
        QList<TkvBulkScript> bulk;
        KvCheckBulkEqualsSingle(FHost.Form, otIndex, list, {}, nullptr, &bulk);
        if (QTest::currentTestFailed())
            return;
        // The twins of the two schemas are told apart.
        int plain = 0;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].ObjectName == QLatin1String("ix_plain")) {
                ++plain;
                const QString want = list[i].Schema == QLatin1String("ci") ? QStringLiteral("(\"a\")") : QStringLiteral("(\"t\")");
                QVERIFY2(bulk[i].Lines.contains(want), qPrintable(bulk[i].Lines.join(u'\n')));
            }
        QCOMPARE(plain, 2);
    }

    void statementsDoNotGrow_data()
    {
        QTest::addColumn<bool>("storage");
        QTest::newRow("storage") << true;
        QTest::newRow("no storage") << false;
    }

    void statementsDoNotGrow()
    {
        QFETCH(bool, storage);
        ScriptOption.Storage = storage;
        const QList<TkvObjectRequest> all = indexesOf(*FDb, QStringLiteral("'cs'"));
        QCOMPARE(all.size(), 50);
        KvBulkRuns runs;
        KvCheckBulkStatements(FHost.Form, otIndex, all, {7}, &runs);
        if (QTest::currentTestFailed())
            return;
        for (const TkvBulkScript &s : runs.all)
            QVERIFY(s.Lines.size() >= 4);
        // The per-object writer sends more for each further index: what the bulk writer saves.
        QVERIFY(KvSingleWriterStatements(FHost.Form, otIndex, all.mid(0, 5)) > runs.firstStatements);
    }

    void missingIndexIsReportedAlone()
    {
        QList<TkvObjectRequest> list = indexesOf(*FDb, QStringLiteral("'Ci2'"));
        QVERIFY(!list.isEmpty());
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such index");
        list.insert(1, gone);
        KvCheckMissingReportedAlone(FHost.Form, otIndex, list, {1});
    }
};

QTEST_MAIN(TestFIndexBulk)
#include "test_findex_bulk.moc"

// The view kind's bulk script writer against the server: for every view of the fixture (quoted
// and upper-case names, options, comments on the view and its columns, twins in two schemas)
// the lines equal the per-object writer's under the script options that change them, the
// statements sent do not grow with the number of views, and a missing view is reported alone.
#include "fobject.h"
#include "fview.h"
#include "fview_bulk.h"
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

// Schema and name of every view of the schemas, ordered.
QList<TkvObjectRequest> viewsOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otView,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, '0' FROM pg_class C "
                                         "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1) AND C.relkind = 'v'")
                              .arg(SchemaList));
}

} // namespace

class TestFViewBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterViewWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fviewbulk"));
        KV_REQUIRE_DB(*FDb);
        QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("view_ddl_fixture.sql"))), QString());
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA vb; CREATE TABLE vb.t (a integer, \"B\" text);"
                     "CREATE VIEW vb.q AS SELECT a FROM vb.t;"
                     "CREATE VIEW vb.\"MyView\" WITH (security_barrier = on) AS SELECT a, \"B\" AS \"Col;x\" FROM vb.t WHERE a > 0;"
                     "CREATE VIEW vb.inv WITH (security_invoker = true, check_option = cascaded) AS SELECT * FROM vb.t;"
                     "COMMENT ON VIEW vb.q IS 'line one\nline two';"
                     "COMMENT ON COLUMN vb.\"MyView\".\"Col;x\" IS 'x';"
                     "CREATE SCHEMA vs; CREATE TABLE vs.t (a integer);")),
                 QString());
        QString many;
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE VIEW vs.v%1 AS SELECT a + %1 AS a FROM vs.t;").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("vb"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase() { KvBulkTearDown(FHost, FDb, {}); }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otView); }

    void bulkEqualsSingle_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("columns");
        QTest::newRow("qualified, columns") << 0 << true;
        QTest::newRow("other schemas qualified, no columns") << 1 << false;
        QTest::newRow("never qualified, columns") << 2 << true;
    }

    void bulkEqualsSingle()
    {
        QFETCH(bool, columns);
        KvBulkApplyOwnerRow();
        ScriptOption.ViewCol = columns;
        const QList<TkvObjectRequest> list = viewsOf(*FDb, QStringLiteral("'vb', 'Odd \"S\".x'"));
        QCOMPARE(list.size(), 5);
        // The twins q of the two schemas are told apart; the options are written.
        KvCheckBulkEqualsSingle(FHost.Form, otView, list, {QStringLiteral("security_invoker"), QStringLiteral("a label")});
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = viewsOf(*FDb, QStringLiteral("'vs'"));
        QCOMPARE(all.size(), 50);
        KvCheckBulkStatements(FHost.Form, otView, all);
    }

    void missingViewIsReportedAlone()
    {
        QList<TkvObjectRequest> list = viewsOf(*FDb, QStringLiteral("'vb'"));
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such view");
        list.prepend(gone);
        KvCheckMissingReportedAlone(FHost.Form, otView, list, {0});
    }
};

QTEST_MAIN(TestFViewBulk)
#include "test_fview_bulk.moc"

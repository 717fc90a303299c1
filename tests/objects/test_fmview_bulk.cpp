// The materialized-view kind's bulk script writer against the server: for every materialized view
// of the fixture (WITH NO DATA, storage parameters of the relation and of its TOAST table, a
// tablespace of its own, unique and partial indexes, comments on the view and its columns,
// privileges, quoted names and twins in two schemas) the lines equal the per-object writer's under
// the script options that change them, the statements sent do not grow with the number of
// materialized views, and a missing one is reported alone.
#include "fdefine.h"
#include "fmview.h"
#include "fview_bulk.h"
#include "kvbulk_testutil.h"
#include "kvcommands.h"
#include "kvdump_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QtTest>

namespace {

// SchemaList goes into IN (...) as it stands, so the caller passes quoted literals separated by
// commas, such as 'mb', 'ms'. The query sets no order, so callers must not expect a certain
// materialized view at a certain place.
QList<TkvObjectRequest> mviewsOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otMView,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, '0' FROM pg_class C "
                                         "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1) AND C.relkind = 'm'")
                              .arg(SchemaList));
}

} // namespace

// Unlike a class with a host per test, this one starts a single window host after the fixture is
// built and keeps it for all tests, which only read from the database. The option globals are the
// one thing they change, and init resets them.
class TestFMViewBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    // Holds the tablespace's folder, so it has to last until cleanupTestCase has dropped the
    // tablespace.
    std::unique_ptr<QTemporaryDir> FDir;
    KvWindowHost FHost;
    // A tablespace and a role belong to the server and not to FDb, so dropping the database does
    // not remove them; the names are kept for the teardown.
    QString FTbs, FRole;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterMViewWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fmviewbulk"));
        KV_REQUIRE_DB(*FDb);
        FRole = KvBulkRoleName(QStringLiteral("kv_mvb"));
        // The blanks and capitals make the name one that must be quoted wherever it is written.
        FTbs = QStringLiteral("Kv MV ") + FRole;
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvmvb-XXXXXX"));
        QVERIFY(FDir->isValid());
        const QString folder = FDir->path() + QStringLiteral("/t");
        // The server takes only an existing, empty folder that its own account owns, which a plain
        // temporary folder need not be.
        QVERIFY(KvMakeTablespaceFolder(folder));
        // Sent alone: CREATE TABLESPACE cannot run inside a transaction, and several statements in
        // one string would form one.
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(QuoteIdent(FTbs), QuoteLiteral(folder))), QString());
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1").arg(FRole)), QString());
        QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("view_ddl_fixture.sql"))), QString());
        // Each materialized view adds a case: no data, parameters for the relation and its TOAST
        // table together, TOAST parameters alone, and names holding quotes or a semicolon. The
        // comment on mb.stored has both a quote and a line break.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA mb; CREATE TABLE mb.t (a integer PRIMARY KEY, \"B\" text, c numeric(10,2));"
                     "INSERT INTO mb.t VALUES (1, 'x', 1.5), (2, 'y', 2.5);"
                     "CREATE MATERIALIZED VIEW mb.m AS SELECT a FROM mb.t;"
                     "CREATE MATERIALIZED VIEW mb.\"Empty\" AS SELECT a, \"B\" FROM mb.t WITH NO DATA;"
                     "CREATE MATERIALIZED VIEW mb.stored WITH (fillfactor = 70, autovacuum_enabled = off, "
                     "autovacuum_vacuum_scale_factor = 0.25, autovacuum_analyze_threshold = 500, "
                     "toast.autovacuum_vacuum_threshold = 100, toast.autovacuum_enabled = true, toast.log_autovacuum_min_duration = 10) "
                     "TABLESPACE %1 AS SELECT a, \"B\" AS \"Col;x\", c FROM mb.t WHERE a > 0;"
                     "CREATE UNIQUE INDEX \"MV \"\"a\"\"\" ON mb.stored (a);"
                     "CREATE INDEX stored_b ON mb.stored (\"Col;x\") WHERE a > 1;"
                     "CREATE INDEX stored_expr ON mb.stored ((c * 2));"
                     "COMMENT ON MATERIALIZED VIEW mb.stored IS 'it''s stored\nover two lines';"
                     "COMMENT ON COLUMN mb.stored.\"Col;x\" IS 'bee';"
                     "GRANT SELECT ON mb.stored TO %2;"
                     "CREATE MATERIALIZED VIEW mb.\"\"\"q\"\"\" AS SELECT a AS \"Col;x\" FROM mb.t;"
                     "CREATE MATERIALIZED VIEW mb.toastonly WITH (toast.autovacuum_vacuum_cost_delay = 5) AS SELECT \"B\" FROM mb.t;"
                     "CREATE SCHEMA ms; CREATE TABLE ms.t (a integer);")
                         .arg(QuoteIdent(FTbs), FRole)),
                 QString());
        QString many;
        // Each of the fifty has an index of its own, so a writer that asked per relation or per
        // index would send many more statements.
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE MATERIALIZED VIEW ms.v%1 AS SELECT a + %1 AS a FROM ms.t; CREATE INDEX ON ms.v%1 (a);").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("mb"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase()
    {
        // The schema goes first: the server does not drop a tablespace that still holds mb.stored,
        // nor a role that still has a privilege on it.
        KvBulkTearDown(FHost, FDb,
                       {QStringLiteral("DROP SCHEMA mb CASCADE"),
                        QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(QuoteIdent(FTbs)),
                        QStringLiteral("DROP ROLE IF EXISTS %1").arg(FRole)});
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otMView); }

    void bulkEqualsSingle_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<bool>("storage");
        QTest::newRow("qualified, columns, storage") << 0 << true << true;
        QTest::newRow("other schemas qualified, no columns, storage") << 1 << false << true;
        QTest::newRow("never qualified, columns, no storage") << 2 << true << false;
        QTest::newRow("qualified, no columns, no storage") << 0 << false << false;
    }

    void bulkEqualsSingle()
    {
        QFETCH(bool, columns);
        QFETCH(bool, storage);
        // The row's owner value is not fetched here but left to this helper; the test itself takes
        // only the other two columns.
        KvBulkApplyOwnerRow();
        ScriptOption.ViewCol = columns;
        ScriptOption.Storage = storage;
        const QList<TkvObjectRequest> list = mviewsOf(*FDb, QStringLiteral("'mb', 'Odd \"S\".x'"));
        // Five come from mb (m, Empty, stored, "q", toastonly) and the other two from the schema
        // of the view fixture.
        QCOMPARE(list.size(), 7);
        // What the fixture gives is written.
        QString all;
        // These texts must occur in the output, since two writers that both left them out would
        // still agree with each other.
        KvCheckBulkEqualsSingle(FHost.Form, otMView, list,
                                {QStringLiteral("WITH NO DATA"), QStringLiteral("CREATE UNIQUE INDEX \"MV \"\"a\"\"\" ON "),
                                 QStringLiteral("WHERE (a > 1)"), QStringLiteral("COMMENT ON COLUMN ")},
                                &all);
        // Compared with the option itself, so the storage texts must be there when it is on and
        // must be gone when it is off. Case and quoting count: one TOAST parameter is expected in
        // capitals without quotes, another in small letters with them.
        QCOMPARE(all.contains(QStringLiteral("TABLESPACE ") + QuoteIdent(FTbs)), storage);
        QCOMPARE(all.contains(QStringLiteral("fillfactor = '70'")), storage);
        QCOMPARE(all.contains(QStringLiteral("TOAST.AUTOVACUUM_VACUUM_COST_DELAY = 5")), storage);
        QCOMPARE(all.contains(QStringLiteral("toast.log_autovacuum_min_duration = '10'")), storage);
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = mviewsOf(*FDb, QStringLiteral("'ms'"));
        QCOMPARE(all.size(), 50);
        KvCheckBulkStatements(FHost.Form, otMView, all);
    }

    void missingMViewIsReportedAlone()
    {
        QList<TkvObjectRequest> list = mviewsOf(*FDb, QStringLiteral("'mb'"));
        TkvObjectRequest gone = list.first();
        // A copy of a real request with only the name changed, so nothing but the missing relation
        // can cause the error.
        gone.ObjectName = QStringLiteral("no such view");
        // Placed in the middle, so that a writer that skipped the missing one would shift the
        // results after it to the wrong requests.
        list.insert(2, gone);
        // A plain view of that name is no materialized view.
        TkvObjectRequest view = gone;
        view.Schema = QStringLiteral("Odd \"S\".x");
        view.ObjectName = QStringLiteral("q");
        list.append(view);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otMView)(FHost.Form, list);
        // Results are matched to requests by position, so a missing relation still needs an entry
        // of its own.
        QCOMPARE(bulk.size(), list.size());
        // The two bad requests stand at 2 and at the end. The cast gives both numbers the type of
        // size(), as the braced list needs a single type.
        for (qsizetype i : {qsizetype(2), list.size() - 1}) {
            QVERIFY(bulk[i].Lines.isEmpty());
            QCOMPARE(bulk[i].Error, KvLoadFailedText(list[i].Schema, list[i].ObjectName));
        }
        for (qsizetype i = 0; i < list.size() - 1; ++i)
            if (i != 2)
                QVERIFY(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty());
    }
};

QTEST_MAIN(TestFMViewBulk)
#include "test_fmview_bulk.moc"

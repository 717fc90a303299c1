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
    const QString all = Db.scalar(QStringLiteral(
        "SELECT string_agg(N.nspname || E'\\x02' || C.relname, E'\\x01' ORDER BY N.nspname, C.relname) "
        "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE N.nspname IN (%1) AND C.relkind = 'v'").arg(SchemaList));
    QList<TkvObjectRequest> list;
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = otView;
        r.Schema = row.section(QChar(2), 0, 0);
        r.ObjectName = row.section(QChar(2), 1);
        list.append(r);
    }
    return list;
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

    void cleanupTestCase()
    {
        FHost.Stop();
        FDb.reset();
        KvSubFinalize();
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter()
    {
        QVERIFY(KvScriptWriter(otView));
        QVERIFY(KvBulkScriptWriter(otView));
    }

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
        QFETCH(int, owner);
        QFETCH(bool, columns);
        ScriptOption.Owner = owner;
        ScriptOption.ViewCol = columns;
        const QList<TkvObjectRequest> list = viewsOf(*FDb, QStringLiteral("'vb', 'Odd \"S\".x'"));
        QCOMPARE(list.size(), 5);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otView)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString what = list[i].Schema + u'.' + list[i].ObjectName;
            const QStringList single = KvScriptWriter(otView)(FHost.Form, list[i]);
            QVERIFY2(bulk[i].Error.isEmpty(), qPrintable(what + u' ' + bulk[i].Error));
            QVERIFY2(!single.isEmpty(), qPrintable(what));
            QVERIFY2(bulk[i].Lines == single,
                     qPrintable(what + QStringLiteral("\nbulk:\n") + bulk[i].Lines.join(u'\n') + QStringLiteral("\nsingle:\n") +
                                single.join(u'\n')));
        }
        // The twins q of the two schemas are told apart; the options are written.
        QString all;
        for (const TkvBulkScript &s : bulk)
            all += s.Lines.join(u'\n') + u'\n';
        QVERIFY(all.contains(QStringLiteral("security_invoker")));
        QVERIFY(all.contains(QStringLiteral("a label")));
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = viewsOf(*FDb, QStringLiteral("'vs'"));
        QCOMPARE(all.size(), 50);
        const KvBulkRuns runs = KvRunBulkWriter(FHost.Form, otView, all);
        const QList<TkvBulkScript> &five = runs.first, &fifty = runs.all;
        const quint64 forFive = runs.firstStatements, forFifty = runs.allStatements;
        QVERIFY(forFive > 0);
        QCOMPARE(forFifty, forFive);
        QCOMPARE(five.size(), 5);
        for (const TkvBulkScript &s : fifty)
            QVERIFY(s.Error.isEmpty() && !s.Lines.isEmpty());
        QCOMPARE(fifty[7].Lines, KvScriptWriter(otView)(FHost.Form, all[7]));
    }

    void missingViewIsReportedAlone()
    {
        QList<TkvObjectRequest> list = viewsOf(*FDb, QStringLiteral("'vb'"));
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such view");
        list.prepend(gone);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otView)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        QVERIFY(bulk[0].Lines.isEmpty());
        QVERIFY(bulk[0].Error.contains(QStringLiteral("no such view")));
        for (qsizetype i = 1; i < list.size(); ++i)
            QVERIFY(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty());
    }
};

QTEST_MAIN(TestFViewBulk)
#include "test_fview_bulk.moc"

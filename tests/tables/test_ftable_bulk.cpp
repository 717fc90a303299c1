// The table kind's bulk script writer against the server: for every table of the fixture
// (identity, generated, serial and collated columns, a sequence owned by a column, column
// storage and statistics, comments with quotes, line breaks and hostile names, keys with index
// options in a tablespace of their own, foreign keys, CHECK and NOT VALID, EXCLUDE, inheritance,
// partitioned tables with partitions and a default partition, unlogged tables, storage
// parameters, indexes of their own, privileges and twins in an upper-case schema) the lines
// equal the per-object writer's under each script option that changes them, also for a copy
// under another name; the statements sent do not grow with the number of tables, and a missing
// table is reported on its own.
#include "fobject.h"
#include "ftable.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvbulk_testutil.h"
#include "kvdump_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString fixtureSection(const QString &Name)
{
    return KvFixtureSection(QStringLiteral("table_bulk_fixture.sql"), Name);
}

// Schema and name of every table of the schemas, ordered.
QList<TkvObjectRequest> tablesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otTable,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, '0' FROM pg_class C "
                                         "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1) AND C.relkind IN ('r', 'p')")
                              .arg(SchemaList));
}

} // namespace

class TestFTableBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QTemporaryDir FFolder;
    QString FRole;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterTableWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftablebulk"));
        KV_REQUIRE_DB(*FDb);
        QVERIFY(FFolder.isValid());
        const QString location = FFolder.path() + QStringLiteral("/space");
        QVERIFY(KvMakeTablespaceFolder(location));
        FDb->exec(QStringLiteral("DROP TABLESPACE IF EXISTS kv_tblbulk_space"));
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLESPACE kv_tblbulk_space LOCATION %1").arg(QuoteLiteral(location))), QString());
        QCOMPARE(FDb->exec(fixtureSection(QStringLiteral("tables"))), QString());
        QCOMPARE(FDb->exec(fixtureSection(QStringLiteral("wide"))), QString());
        // Privileges on a role of this run: the table's script leaves them to the privilege page.
        FRole = QStringLiteral("kv_tblbulk_%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; GRANT SELECT, INSERT ON tb.keys TO %1 WITH GRANT OPTION; "
                                          "GRANT SELECT (id, name) ON tb.cols TO %1;")
                               .arg(FRole)),
                 QString());
        FHost.Start(*FDb, QStringLiteral("tb"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase()
    {
        KvBulkTearDown(FHost, FDb,
                       {QStringLiteral("DROP SCHEMA tb, \"TbUp\", tw CASCADE"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(FRole),
                        QStringLiteral("DROP TABLESPACE IF EXISTS kv_tblbulk_space")});
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otTable, KvRegisterTableWindow); }

    void bulkEqualsSingle_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("storage");
        QTest::addColumn<bool>("index");
        QTest::addColumn<bool>("copy");
        QTest::newRow("qualified, storage, indexes") << 0 << true << true << false;
        QTest::newRow("other schemas qualified, storage") << 1 << true << false << false;
        QTest::newRow("never qualified, indexes") << 2 << false << true << false;
        QTest::newRow("qualified, nothing more") << 0 << false << false << false;
        QTest::newRow("copies, storage, indexes") << 1 << true << true << true;
        QTest::newRow("copies, no storage") << 0 << false << false << true;
    }

    void bulkEqualsSingle()
    {
        QFETCH(bool, storage);
        QFETCH(bool, index);
        QFETCH(bool, copy);
        KvBulkApplyOwnerRow();
        ScriptOption.Storage = storage;
        ScriptOption.Index = index;
        QList<TkvObjectRequest> list = tablesOf(*FDb, QStringLiteral("'tb', 'TbUp'"));
        QCOMPARE(list.size(), 20);
        if (copy)
            for (TkvObjectRequest &r : list) {
                r.NewSchema = QStringLiteral("Copy S");
                r.NewObjectName = r.ObjectName + QStringLiteral("_copy");
            }
        QList<TkvBulkScript> bulk;
        KvCheckBulkEqualsSingle(FHost.Form, otTable, list, {}, nullptr, &bulk);
        if (QTest::currentTestFailed())
            return;
        // What the fixture is there for shows in the texts.
        const auto text = [&](const QString &Schema, const QString &Name) {
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list[i].Schema == Schema && list[i].ObjectName == Name)
                    return bulk[i].Lines.join(u'\n');
            return QString();
        };
        const QString keys = text(QStringLiteral("tb"), QStringLiteral("keys"));
        // A copy keeps its keys only.
        QCOMPARE(keys.contains(QStringLiteral("NOT VALID")) && keys.contains(QStringLiteral("EXCLUDE USING gist")), !copy);
        QCOMPARE(keys.contains(QStringLiteral("CREATE INDEX keys_twice")), index);
        // Constraints are written with qualified names, the indexes as the session's search path
        // names them (the per-object writer reads them once the qualified names are over).
        QCOMPARE(keys.contains(QStringLiteral("tb.twice(500)")), !copy);
        if (index && !copy) {
            TkvQuery q;
            q.SetConnection(FHost.Form->dbsMain);
            q.SetSQL(QStringLiteral("SELECT pg_get_indexdef('tb.keys_twice'::regclass), current_setting('search_path')"));
            q.Open();
            const QString def = q.AsString(0);
            QVERIFY2(keys.contains(def), qPrintable(def + u'\n' + q.AsString(1) + u'\n' + keys));
            q.Close();
        }
        const QString cols = text(QStringLiteral("tb"), QStringLiteral("cols"));
        for (const QString &mark : {QStringLiteral("GENERATED ALWAYS AS IDENTITY"), QStringLiteral("bigserial"),
                                    QStringLiteral("SET STORAGE EXTERNAL"), QStringLiteral("SET STATISTICS 300"),
                                    QStringLiteral("line one\nline two")})
            QVERIFY2(cols.contains(mark), qPrintable(mark + u'\n' + cols));
        // The identity's own settings; a sequence owned under a name of its own comes ahead of
        // its table, which a copy shares instead.
        QVERIFY2(cols.contains(QStringLiteral("GENERATED BY DEFAULT AS IDENTITY (START WITH 5 INCREMENT BY 5 CACHE 2)")), qPrintable(cols));
        QCOMPARE(cols.contains(QStringLiteral("CREATE SEQUENCE ")), !copy);
        const QString odd = text(QStringLiteral("tb"), QStringLiteral("Odd \"Table\" na;me"));
        QCOMPARE(odd.contains(QStringLiteral("USING INDEX TABLESPACE \"kv_tblbulk_space\"")), storage);
        QCOMPARE(odd.contains(QStringLiteral("fillfactor = '70'")), storage);
        const QString opts = text(QStringLiteral("tb"), QStringLiteral("opts"));
        QVERIFY2(opts.contains(QStringLiteral("CREATE UNLOGGED TABLE")), qPrintable(opts));
        QCOMPARE(opts.contains(QStringLiteral("AUTOVACUUM_ANALYZE_THRESHOLD = 100")), storage);
        // A value the server keeps in exponent form is written as the same number.
        QCOMPARE(text(QStringLiteral("tb"), QStringLiteral("novac")).contains(QStringLiteral("AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.00001,")),
                 storage);
        const QString rest = text(QStringLiteral("tb"), QStringLiteral("measure_rest"));
        QVERIFY2(rest.contains(QStringLiteral("PARTITION OF tb.measure")) && rest.contains(QStringLiteral("DEFAULT")), qPrintable(rest));
        const QString child = text(QStringLiteral("tb"), QStringLiteral("child"));
        QCOMPARE(child.contains(QStringLiteral("INHERITS (\"tb\".\"parent\", \"tb\".\"parent2\")")), storage);
        // A comment longer than a line edit's default limit is written whole.
        QVERIFY(text(QStringLiteral("tb"), QStringLiteral("longnote")).contains(QStringLiteral("長い").repeated(20000) + u'\''));
        // The twins of the two schemas are told apart.
        QVERIFY(text(QStringLiteral("TbUp"), QStringLiteral("cols")).contains(QStringLiteral("the twin")));
        QVERIFY(!cols.contains(QStringLiteral("the twin")));
    }

    void statementsDoNotGrow_data()
    {
        QTest::addColumn<bool>("storage");
        QTest::addColumn<bool>("index");
        QTest::newRow("storage, indexes") << true << true;
        QTest::newRow("no storage, no indexes") << false << false;
    }

    void statementsDoNotGrow()
    {
        QFETCH(bool, storage);
        QFETCH(bool, index);
        ScriptOption.Storage = storage;
        ScriptOption.Index = index;
        const QList<TkvObjectRequest> all = tablesOf(*FDb, QStringLiteral("'tw'"));
        QCOMPARE(all.size(), 50);
        KvBulkRuns runs;
        KvCheckBulkStatements(FHost.Form, otTable, all, {7}, &runs);
        if (QTest::currentTestFailed())
            return;
        for (const TkvBulkScript &s : runs.all)
            QVERIFY(s.Lines.size() >= 8);
        // The per-object writer sends more for each further table: what the bulk writer saves.
        QVERIFY(KvSingleWriterStatements(FHost.Form, otTable, all.mid(0, 5)) > runs.firstStatements);
    }

    void sessionSettingsAreKept()
    {
        // The search path and the jit setting the writer changes while it reads are put back.
        TkvQuery q;
        q.SetConnection(FHost.Form->dbsMain);
        q.SetUserText(true); // the session's settings as they stand
        q.SetSQL(QStringLiteral("SELECT set_config('jit', 'on', false), current_setting('search_path') || '/' || current_setting('jit')"));
        q.Open();
        const QString before = q.AsString(1);
        q.Close();
        QCOMPARE(before, QStringLiteral("tb/on"));
        KvBulkScriptWriter(otTable)(FHost.Form, tablesOf(*FDb, QStringLiteral("'tb'")));
        q.SetSQL(QStringLiteral("SELECT current_setting('search_path') || '/' || current_setting('jit')"));
        q.Open();
        QCOMPARE(q.AsString(0), before);
        q.Close();
    }

    void missingTableIsReportedAlone()
    {
        QList<TkvObjectRequest> list = tablesOf(*FDb, QStringLiteral("'TbUp'"));
        QVERIFY(!list.isEmpty());
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such table");
        list.insert(1, gone);
        // A name of another kind is no table either.
        TkvObjectRequest index = list.first();
        index.ObjectName = QStringLiteral("keys_note");
        list.append(index);
        KvCheckMissingReportedAlone(FHost.Form, otTable, list, {1, list.size() - 1});
    }
};

QTEST_MAIN(TestFTableBulk)
#include "test_ftable_bulk.moc"

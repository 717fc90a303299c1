// The trigger kind's bulk script writer against the server: for every trigger of the fixture (row
// and statement level, BEFORE, AFTER, INSTEAD OF, TRUNCATE, UPDATE OF, WHEN, constraint triggers,
// transition tables, arguments with quotes, hostile names, a partition's copy, same-named
// triggers on different tables and in two schemas, disabled and commented ones) the lines equal
// the per-object writer's under each option that changes them, the statements sent do not grow
// with the number of triggers, and a missing trigger is reported on its own.
#include "fobject.h"
#include "ftable.h"
#include "ftrigger.h"
#include "ftrigger_bulk.h"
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

// Schema, table and name of every trigger of the schemas, ordered.
QList<TkvObjectRequest> triggersOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otTrigger,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, T.tgname::text FROM pg_trigger T "
                                         "JOIN pg_class C ON C.oid = T.tgrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1) AND NOT T.tgisinternal")
                              .arg(SchemaList),
                          true);
}

} // namespace

class TestFTriggerBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterTableWindow();
        KvRegisterTriggerWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftriggerbulk"));
        KV_REQUIRE_DB(*FDb);
        QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("trigger_cross_fixture.sql"))), QString());
        // A second schema in upper case with twins of the first one's names, a function of an
        // upper-case name in another schema, a constraint trigger from an upper-case table,
        // same-named triggers on two tables, a disabled and a commented trigger.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA \"Tc2\";"
                     "CREATE FUNCTION \"Tc2\".\"Trg Fn\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;"
                     "CREATE TABLE \"Tc2\".\"Up Tab\" (id integer PRIMARY KEY, \"Val\" text);"
                     "CREATE TABLE \"Tc2\".tt (id integer, a integer);"
                     "CREATE TRIGGER trg_row_before AFTER DELETE ON \"Tc2\".tt FOR EACH ROW EXECUTE FUNCTION tc.trgfn();"
                     "CREATE TRIGGER same BEFORE UPDATE OF \"Val\" ON \"Tc2\".\"Up Tab\" FOR EACH ROW "
                     "  WHEN (NEW.\"Val\" IS NOT NULL) EXECUTE FUNCTION \"Tc2\".\"Trg Fn\"('X');"
                     "CREATE TRIGGER same AFTER INSERT ON \"Tc2\".tt EXECUTE FUNCTION \"Tc2\".\"Trg Fn\"();"
                     "CREATE CONSTRAINT TRIGGER cons_up AFTER UPDATE ON \"Tc2\".tt FROM \"Tc2\".\"Up Tab\" "
                     "  DEFERRABLE INITIALLY IMMEDIATE FOR EACH ROW EXECUTE FUNCTION \"Tc2\".\"Trg Fn\"();"
                     "CREATE TRIGGER off_one BEFORE INSERT ON \"Tc2\".tt FOR EACH ROW EXECUTE FUNCTION tc.trgfn();"
                     "ALTER TABLE \"Tc2\".tt DISABLE TRIGGER off_one;"
                     "COMMENT ON TRIGGER same ON \"Tc2\".tt IS 'a comment';"
                     "CREATE TRIGGER same AFTER DELETE ON tc.t2 FOR EACH ROW EXECUTE FUNCTION tc.trgfn();"
                     "CREATE SCHEMA tm; CREATE TABLE tm.wide (a integer);")),
                 QString());
        QString many;
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE TRIGGER w%1 AFTER INSERT ON tm.wide FOR EACH ROW EXECUTE FUNCTION tc.trgfn('%1');").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("tc"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase() { KvBulkTearDown(FHost, FDb, {}); }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otTrigger, KvRegisterTriggerWindow); }

    void bulkEqualsSingle_data() { KvBulkOwnerRows(true); }

    void bulkEqualsSingle()
    {
        KvBulkApplyOwnerRow(true);
        const QList<TkvObjectRequest> list = triggersOf(*FDb, QStringLiteral("'tc', 'Tc2'"));
        QCOMPARE(list.size(), 24);
        // The fixture's forms are there.
        QList<TkvBulkScript> bulk;
        KvCheckBulkEqualsSingle(FHost.Form, otTrigger, list,
                                {QStringLiteral("INSTEAD OF "), QStringLiteral("CREATE CONSTRAINT TRIGGER "),
                                 QStringLiteral("TRUNCATE"), QStringLiteral("UPDATE OF "), QStringLiteral("WHEN ("),
                                 QStringLiteral("FOR EACH ROW"), QStringLiteral("REFERENCING OLD TABLE"),
                                 QStringLiteral("INITIALLY DEFERRED"), QStringLiteral("'it''s'")},
                                nullptr, &bulk);
        if (QTest::currentTestFailed())
            return;
        // Same-named triggers are told apart by their tables.
        KvCheckTwinsApart(list, bulk, QStringLiteral("same"), [](const TkvObjectRequest &R) {
            return R.TableName == QLatin1String("t2")   ? QStringLiteral("AFTER DELETE")
                   : R.TableName == QLatin1String("tt") ? QStringLiteral("AFTER INSERT")
                                                        : QStringLiteral("BEFORE UPDATE");
        }, 3);
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = triggersOf(*FDb, QStringLiteral("'tm'"));
        QCOMPARE(all.size(), 50);
        KvBulkRuns runs;
        KvCheckBulkStatements(FHost.Form, otTrigger, all, {7}, &runs);
        if (QTest::currentTestFailed())
            return;
        for (qsizetype i = 0; i < runs.all.size(); ++i)
            QVERIFY(runs.all[i].Lines.join(u'\n').contains(QStringLiteral("('%1')").arg(all[i].ObjectName.mid(1))));
        // The per-object writer sends more for each further trigger: what the bulk writer saves.
        QVERIFY(KvSingleWriterStatements(FHost.Form, otTrigger, all.mid(0, 5)) > runs.firstStatements);
    }

    void missingTriggerIsReportedAlone()
    {
        QList<TkvObjectRequest> list = triggersOf(*FDb, QStringLiteral("'Tc2'"));
        QVERIFY(list.size() >= 4);
        // An unknown name, and a trigger asked for on a table it is not on.
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such trigger");
        list.insert(1, gone);
        TkvObjectRequest elsewhere = list.first();
        elsewhere.TableName = QStringLiteral("Up Tab");
        elsewhere.ObjectName = QStringLiteral("off_one");
        list.insert(3, elsewhere);
        KvCheckMissingReportedAlone(FHost.Form, otTrigger, list, {1, 3});
    }
};

QTEST_MAIN(TestFTriggerBulk)
#include "test_ftrigger_bulk.moc"

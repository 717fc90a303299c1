// The rule kind's bulk script writer against the server: for every rule of the fixture (every
// event, ALSO and INSTEAD, conditions, INSTEAD NOTHING, several actions, views' "_RETURN" rules,
// hostile names and texts, same-named rules on different tables and in two schemas, commented
// ones) the lines equal the per-object writer's under each option that changes them, the
// statements sent do not grow with the number of rules, and a missing rule is reported on its
// own.
#include "fobject.h"
#include "frule.h"
#include "frule_bulk.h"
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

QString fixture(const char *Section)
{
    return KvFixtureSection(QStringLiteral("rule_fixture.sql"), QLatin1String(Section));
}

// Schema, table and name of every rule of the schemas, ordered.
QList<TkvObjectRequest> rulesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otRule,
                          QStringLiteral("SELECT N.nspname::text, C.relname::text, R.rulename::text FROM pg_rewrite R "
                                         "JOIN pg_class C ON C.oid = R.ev_class JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname IN (%1)")
                              .arg(SchemaList),
                          true);
}

} // namespace

class TestFRuleBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterTableWindow();
        KvRegisterRuleWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("frulebulk"));
        KV_REQUIRE_DB(*FDb);
        for (const char *s : {"tables", "views", "rules"})
            QCOMPARE(FDb->exec(fixture(s)), QString());
        // Same-named rules on two tables of one schema and in a second schema, a SELECT-event
        // view of an upper-case name, and a rule whose action names a table of another schema.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE RULE v_insert AS ON INSERT TO ru.log WHERE new.a IS NULL DO INSTEAD NOTHING;"
                     "CREATE SCHEMA \"Ru2\"; CREATE TABLE \"Ru2\".t (a integer, b text);"
                     "CREATE VIEW \"Ru2\".\"Up View\" AS SELECT a FROM \"Ru2\".t WHERE b <> 'DO INSTEAD';"
                     "CREATE RULE r_or_nested AS ON UPDATE TO \"Ru2\".t DO ALSO INSERT INTO ru.log (a) VALUES (new.a);"
                     "CREATE RULE v_insert AS ON INSERT TO \"Ru2\".\"Up View\" DO INSTEAD INSERT INTO \"Ru2\".t (a) VALUES (new.a);"
                     "COMMENT ON RULE v_insert ON \"Ru2\".\"Up View\" IS 'twin';"
                     "CREATE SCHEMA rm; CREATE TABLE rm.wide (a integer);")),
                 QString());
        QString many;
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE RULE w%1 AS ON UPDATE TO rm.wide WHERE new.a = %1 DO ALSO NOTHING;").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("ru"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase() { KvBulkTearDown(FHost, FDb, {}); }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otRule, KvRegisterRuleWindow); }

    void bulkEqualsSingle_data() { KvBulkOwnerRows(true); }

    void bulkEqualsSingle()
    {
        KvBulkApplyOwnerRow(true);
        const QList<TkvObjectRequest> list = rulesOf(*FDb, QStringLiteral("'ru', 'Ru \"Odd\" Sch', 'Ru2'"));
        QCOMPARE(list.size(), 13);
        // The fixture's forms are there: every event, INSTEAD and ALSO, conditions, NOTHING.
        QList<TkvBulkScript> bulk;
        KvCheckBulkEqualsSingle(FHost.Form, otRule, list,
                                {QStringLiteral("ON SELECT"), QStringLiteral("ON INSERT"), QStringLiteral("ON UPDATE"),
                                 QStringLiteral("ON DELETE"), QStringLiteral("DO INSTEAD"), QStringLiteral("\nWHERE"),
                                 QStringLiteral("NOTHING")},
                                nullptr, &bulk);
        if (QTest::currentTestFailed())
            return;
        // Same-named rules are told apart by their tables and schemas.
        KvCheckTwinsApart(list, bulk, QStringLiteral("v_insert"), [](const TkvObjectRequest &R) {
            return R.TableName == QLatin1String("log") ? QStringLiteral("NOTHING")
                   : R.Schema == QLatin1String("Ru2")  ? QStringLiteral("INSERT INTO \"Ru2\".t")
                                                       : QStringLiteral("INSERT INTO ru.t");
        }, 3);
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = rulesOf(*FDb, QStringLiteral("'rm'"));
        QCOMPARE(all.size(), 50);
        KvBulkRuns runs;
        KvCheckBulkStatements(FHost.Form, otRule, all, {7}, &runs);
        if (QTest::currentTestFailed())
            return;
        for (qsizetype i = 0; i < runs.all.size(); ++i)
            QVERIFY(runs.all[i].Lines.join(u'\n').contains(QStringLiteral("= %1").arg(all[i].ObjectName.mid(1))));
        // The per-object writer sends more for each further rule: what the bulk writer saves.
        QVERIFY(KvSingleWriterStatements(FHost.Form, otRule, all.mid(0, 5)) > runs.firstStatements);
        // The session's search path is back.
        QCOMPARE(FHost.Form->OpenSQL(QStringLiteral("SHOW search_path"))->AsString(0), QStringLiteral("ru"));
        FHost.Form->qryExec->Close();
    }

    void missingRuleIsReportedAlone()
    {
        QList<TkvObjectRequest> list = rulesOf(*FDb, QStringLiteral("'Ru2'"));
        QCOMPARE(list.size(), 3);
        // An unknown name, and a rule asked for on a table it is not on.
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such rule");
        list.insert(1, gone);
        TkvObjectRequest elsewhere = list.first();
        elsewhere.TableName = QStringLiteral("t");
        elsewhere.ObjectName = QStringLiteral("v_insert");
        list.insert(3, elsewhere);
        KvCheckMissingReportedAlone(FHost.Form, otRule, list, {1, 3});
    }
};

QTEST_MAIN(TestFRuleBulk)
#include "test_frule_bulk.moc"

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
    const QString all = Db.scalar(QStringLiteral(
        "SELECT string_agg(N.nspname || E'\\x02' || C.relname || E'\\x02' || R.rulename, E'\\x01' "
        "ORDER BY N.nspname, C.relname, R.rulename) "
        "FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE N.nspname IN (%1)").arg(SchemaList));
    QList<TkvObjectRequest> list;
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = otRule;
        r.Schema = row.section(QChar(2), 0, 0);
        r.TableName = row.section(QChar(2), 1, 1);
        r.ObjectName = row.section(QChar(2), 2);
        list.append(r);
    }
    return list;
}

QString describe(const TkvObjectRequest &R)
{
    return R.Schema + u'.' + R.TableName + u'.' + R.ObjectName;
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

    void cleanupTestCase()
    {
        FHost.Stop();
        FDb.reset();
        KvSubFinalize();
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter()
    {
        QVERIFY(KvScriptWriter(otRule));
        QVERIFY(KvBulkScriptWriter(otRule));
        KvUnregisterObjectKind(otRule);
        QVERIFY(!KvBulkScriptWriter(otRule));
        KvRegisterRuleWindow();
        QVERIFY(KvBulkScriptWriter(otRule));
    }

    void bulkEqualsSingle_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("lowerName");
        QTest::newRow("qualified") << 0 << true;
        QTest::newRow("other schemas qualified") << 1 << true;
        QTest::newRow("never qualified") << 2 << true;
        QTest::newRow("qualified, upper-case names folded") << 0 << false;
    }

    void bulkEqualsSingle()
    {
        QFETCH(int, owner);
        QFETCH(bool, lowerName);
        ScriptOption.Owner = owner;
        Option.UseLowerName = lowerName;
        const QList<TkvObjectRequest> list = rulesOf(*FDb, QStringLiteral("'ru', 'Ru \"Odd\" Sch', 'Ru2'"));
        QCOMPARE(list.size(), 13);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otRule)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        QString all;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString what = describe(list[i]);
            const QStringList single = KvScriptWriter(otRule)(FHost.Form, list[i]);
            QVERIFY2(bulk[i].Error.isEmpty(), qPrintable(what + u' ' + bulk[i].Error));
            QVERIFY2(!single.isEmpty(), qPrintable(what));
            QVERIFY2(bulk[i].Lines == single,
                     qPrintable(what + QStringLiteral("\nbulk:\n") + bulk[i].Lines.join(u'\n') + QStringLiteral("\nsingle:\n") +
                                single.join(u'\n')));
            all += single.join(u'\n') + u'\n';
        }
        // The fixture's forms are there: every event, INSTEAD and ALSO, conditions, NOTHING.
        for (const char *form : {"ON SELECT", "ON INSERT", "ON UPDATE", "ON DELETE", "DO INSTEAD", "\nWHERE", "NOTHING"})
            QVERIFY2(all.contains(QLatin1String(form)), form);
        // Same-named rules are told apart by their tables and schemas.
        int twins = 0;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].ObjectName == QLatin1String("v_insert")) {
                ++twins;
                const QString text = bulk[i].Lines.join(u'\n');
                QVERIFY2(text.contains(list[i].TableName == QLatin1String("log") ? QStringLiteral("NOTHING")
                                       : list[i].Schema == QLatin1String("Ru2") ? QStringLiteral("INSERT INTO \"Ru2\".t")
                                                                                 : QStringLiteral("INSERT INTO ru.t")),
                         qPrintable(text));
            }
        QCOMPARE(twins, 3);
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = rulesOf(*FDb, QStringLiteral("'rm'"));
        QCOMPARE(all.size(), 50);
        const KvBulkRuns runs = KvRunBulkWriter(FHost.Form, otRule, all);
        QVERIFY(runs.firstStatements > 0);
        QCOMPARE(runs.allStatements, runs.firstStatements);
        QCOMPARE(runs.first.size(), 5);
        QCOMPARE(runs.all.size(), 50);
        for (qsizetype i = 0; i < runs.all.size(); ++i) {
            QVERIFY(runs.all[i].Error.isEmpty());
            QVERIFY(runs.all[i].Lines.join(u'\n').contains(QStringLiteral("= %1").arg(all[i].ObjectName.mid(1))));
        }
        // The per-object writer sends more for each further rule: what the bulk writer saves.
        TkvConnection *c = FHost.Form->dbsMain;
        const quint64 before = c->StatementCount();
        for (const TkvObjectRequest &r : all.mid(0, 5))
            KvScriptWriter(otRule)(FHost.Form, r);
        QVERIFY(c->StatementCount() - before > runs.firstStatements);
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
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otRule)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        for (int i : {1, 3}) {
            QVERIFY2(bulk[i].Lines.isEmpty(), qPrintable(describe(list[i])));
            QCOMPARE(bulk[i].Error, KvLoadFailedText(list[i].Schema, list[i].ObjectName));
            QVERIFY_THROWS_EXCEPTION(std::exception, KvScriptWriter(otRule)(FHost.Form, list[i]));
        }
        for (qsizetype i = 0; i < list.size(); ++i)
            if (i != 1 && i != 3)
                QVERIFY(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty());
        QVERIFY(KvBulkScriptWriter(otRule)(FHost.Form, {}).isEmpty());
    }
};

QTEST_MAIN(TestFRuleBulk)
#include "test_frule_bulk.moc"

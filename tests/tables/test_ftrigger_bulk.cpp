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
    const QString all = Db.scalar(QStringLiteral(
        "SELECT string_agg(N.nspname || E'\\x02' || C.relname || E'\\x02' || T.tgname, E'\\x01' "
        "ORDER BY N.nspname, C.relname, T.tgname) "
        "FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE N.nspname IN (%1) AND NOT T.tgisinternal").arg(SchemaList));
    QList<TkvObjectRequest> list;
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = otTrigger;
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

    void cleanupTestCase()
    {
        FHost.Stop();
        FDb.reset();
        KvSubFinalize();
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter()
    {
        QVERIFY(KvScriptWriter(otTrigger));
        QVERIFY(KvBulkScriptWriter(otTrigger));
        KvUnregisterObjectKind(otTrigger);
        QVERIFY(!KvBulkScriptWriter(otTrigger));
        KvRegisterTriggerWindow();
        QVERIFY(KvBulkScriptWriter(otTrigger));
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
        const QList<TkvObjectRequest> list = triggersOf(*FDb, QStringLiteral("'tc', 'Tc2'"));
        QCOMPARE(list.size(), 24);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otTrigger)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        QString all;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString what = describe(list[i]);
            const QStringList single = KvScriptWriter(otTrigger)(FHost.Form, list[i]);
            QVERIFY2(bulk[i].Error.isEmpty(), qPrintable(what + u' ' + bulk[i].Error));
            QVERIFY2(!single.isEmpty(), qPrintable(what));
            QVERIFY2(bulk[i].Lines == single,
                     qPrintable(what + QStringLiteral("\nbulk:\n") + bulk[i].Lines.join(u'\n') + QStringLiteral("\nsingle:\n") +
                                single.join(u'\n')));
            all += single.join(u'\n') + u'\n';
        }
        // The fixture's forms are there.
        for (const char *form : {"INSTEAD OF ", "CREATE CONSTRAINT TRIGGER ", "TRUNCATE", "UPDATE OF ", "WHEN (", "FOR EACH ROW",
                                 "REFERENCING OLD TABLE", "INITIALLY DEFERRED", "'it''s'"})
            QVERIFY2(all.contains(QLatin1String(form)), form);
        // Same-named triggers are told apart by their tables.
        int same = 0;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].ObjectName == QLatin1String("same")) {
                ++same;
                const QString text = bulk[i].Lines.join(u'\n');
                QVERIFY2(text.contains(list[i].TableName == QLatin1String("t2") ? QStringLiteral("AFTER DELETE")
                                       : list[i].TableName == QLatin1String("tt") ? QStringLiteral("AFTER INSERT")
                                                                                   : QStringLiteral("BEFORE UPDATE")),
                         qPrintable(text));
            }
        QCOMPARE(same, 3);
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = triggersOf(*FDb, QStringLiteral("'tm'"));
        QCOMPARE(all.size(), 50);
        const KvBulkRuns runs = KvRunBulkWriter(FHost.Form, otTrigger, all);
        QVERIFY(runs.firstStatements > 0);
        QCOMPARE(runs.allStatements, runs.firstStatements);
        QCOMPARE(runs.first.size(), 5);
        QCOMPARE(runs.all.size(), 50);
        for (qsizetype i = 0; i < runs.all.size(); ++i) {
            QVERIFY(runs.all[i].Error.isEmpty());
            QVERIFY(runs.all[i].Lines.join(u'\n').contains(QStringLiteral("('%1')").arg(all[i].ObjectName.mid(1))));
        }
        // The per-object writer sends more for each further trigger: what the bulk writer saves.
        TkvConnection *c = FHost.Form->dbsMain;
        const quint64 before = c->StatementCount();
        for (const TkvObjectRequest &r : all.mid(0, 5))
            KvScriptWriter(otTrigger)(FHost.Form, r);
        QVERIFY(c->StatementCount() - before > runs.firstStatements);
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
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otTrigger)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        for (int i : {1, 3}) {
            QVERIFY2(bulk[i].Lines.isEmpty(), qPrintable(describe(list[i])));
            QCOMPARE(bulk[i].Error, KvLoadFailedText(list[i].Schema, list[i].ObjectName));
            QVERIFY_THROWS_EXCEPTION(std::exception, KvScriptWriter(otTrigger)(FHost.Form, list[i]));
        }
        for (qsizetype i = 0; i < list.size(); ++i)
            if (i != 1 && i != 3)
                QVERIFY(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty());
        QVERIFY(KvBulkScriptWriter(otTrigger)(FHost.Form, {}).isEmpty());
    }
};

QTEST_MAIN(TestFTriggerBulk)
#include "test_ftrigger_bulk.moc"

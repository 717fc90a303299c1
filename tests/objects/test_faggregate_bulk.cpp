// The aggregate kind's bulk script writer against the server: for every aggregate of the fixture
// (overloads, an aggregate over "*", moving-aggregate, ordered-set and hypothetical-set ones,
// combine, serial and deserial functions, initial conditions, a sort operator, comments and
// privileges, quoted names) the lines equal the per-object writer's, the statements sent do not
// grow with the number of aggregates, and a missing one is reported alone.
#include "faggregate.h"
#include "faggregate_bulk.h"
#include "fdefine.h"
#include "kvbulk_testutil.h"
#include "kvcommands.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QtTest>

namespace {

// SchemaList is spliced unchanged into the IN (...) clause, so callers pass ready SQL literals
// such as 'ab', 'AB' with their single quotes. The join on pg_aggregate keeps plain functions like
// ab.step out of the result, although they live in the same schema.
QList<TkvObjectRequest> aggregatesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otAggregate,
                          QStringLiteral("SELECT N.nspname::text, P.proname::text, P.oid::text FROM pg_proc P "
                                         "JOIN pg_namespace N ON N.oid = P.pronamespace "
                                         "JOIN pg_aggregate A ON A.aggfnoid = P.oid WHERE N.nspname IN (%1)")
                              .arg(SchemaList));
}

} // namespace

// The slots share one database, one host form and one role, all set up in initTestCase. A slot
// that creates objects in ab must drop them again, because bulkEqualsSingle counts what it finds
// there.
class TestFAggregateBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Used in three places that must agree: the GRANT in the fixture, the privilege line expected
    // by bulkEqualsSingle, and the DROP ROLE at the end.
    QString FRole;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterAggregateWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("faggbulk"));
        KV_REQUIRE_DB(*FDb);
        FRole = KvBulkRoleName(QStringLiteral("kv_agb"));
        // exec gives back a string, and an empty one counts as success here, so a failing
        // statement shows its text in the comparison.
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1").arg(FRole)), QString());
        QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("aggregate_ddl_fixture.sql"))), QString());
        // Order matters: ab.step has to exist before the two-argument ab.s that uses it, and each
        // aggregate before its COMMENT, GRANT or REVOKE. The four ab.s overloads can be told apart
        // only by their arguments, and schemas ab and "AB" only by case.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA ab;"
                     "CREATE AGGREGATE ab.s(integer) (SFUNC = int4pl, STYPE = integer);"
                     "CREATE AGGREGATE ab.s(bigint) (SFUNC = int8pl, STYPE = bigint, INITCOND = '0');"
                     "CREATE AGGREGATE ab.s(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0');"
                     "CREATE FUNCTION ab.step(s bigint, a text, b integer) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT s + b';"
                     "CREATE AGGREGATE ab.s(a text, \"B c\" integer) (SFUNC = ab.step, STYPE = bigint);"
                     "COMMENT ON AGGREGATE ab.s(bigint) IS 'the bigint one';"
                     "GRANT EXECUTE ON FUNCTION ab.s(integer) TO %1;"
                     "REVOKE ALL ON FUNCTION ab.s(bigint) FROM PUBLIC;"
                     "CREATE AGGREGATE ab.myavg(numeric) (SFUNC = numeric_avg_accum, STYPE = internal, SSPACE = 128, "
                     "FINALFUNC = numeric_avg, COMBINEFUNC = numeric_avg_combine, SERIALFUNC = numeric_avg_serialize, "
                     "DESERIALFUNC = numeric_avg_deserialize, PARALLEL = SAFE);"
                     "CREATE AGGREGATE ab.mypct(float8 ORDER BY float8) (SFUNC = ordered_set_transition, STYPE = internal, "
                     "FINALFUNC = percentile_cont_float8_final);"
                     "CREATE AGGREGATE ab.myrank(VARIADIC \"any\" ORDER BY VARIADIC \"any\") (SFUNC = ordered_set_transition_multi, "
                     "STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL);"
                     "CREATE AGGREGATE ab.msum(integer) (SFUNC = int4_avg_accum, STYPE = int8[], FINALFUNC = int8_avg, "
                     "INITCOND = '{0,0}', MSFUNC = int4_avg_accum, MINVFUNC = int4_avg_accum_inv, MSTYPE = int8[], "
                     "MFINALFUNC = int8_avg, MINITCOND = '{0,0}', MFINALFUNC_MODIFY = READ_ONLY);"
                     "CREATE SCHEMA \"AB\";"
                     "CREATE AGGREGATE \"AB\".s(integer) (SFUNC = int4pl, STYPE = integer);"
                     "CREATE SCHEMA am;")
                         .arg(FRole)),
                 QString());
        QString many;
        // Both %1 markers take the same number, so i = 7 gives am.a7 with INITCOND '7'. All fifty
        // statements go to the server in one exec.
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE AGGREGATE am.a%1(integer) (SFUNC = int4pl, STYPE = integer, INITCOND = '%1');").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("ab"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase()
    {
        // PostgreSQL roles belong to the whole cluster, not to one database, so the role needs its
        // own drop. The schema goes first, since DROP ROLE fails while the grant on ab.s(integer)
        // still refers to the role.
        KvBulkTearDown(FHost, FDb,
                       {QStringLiteral("DROP SCHEMA ab CASCADE"),
                        QStringLiteral("DROP ROLE IF EXISTS %1").arg(FRole)});
    }

    // Qt Test calls this before every test function and every data row, so options set for one row
    // don't carry over to the next.
    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otAggregate); }

    void bulkEqualsSingle_data() { KvBulkOwnerRows(); }

    void bulkEqualsSingle()
    {
        KvBulkApplyOwnerRow();
        const QList<TkvObjectRequest> list = aggregatesOf(*FDb, QStringLiteral("'ab', 'AB', 'Agg \"S\".x'"));
        // Eight come from ab, one from "AB" and the other four from the schema whose name holds a
        // space, quotes and a dot. The exact count stops the comparison from passing on a list
        // that lost some.
        QCOMPARE(list.size(), 13);
        // What the fixture gives is written.
        KvCheckBulkEqualsSingle(FHost.Form, otAggregate, list,
                                {QStringLiteral("CREATE AGGREGATE \"ab\".\"s\"(*)"), QStringLiteral("ORDER BY VARIADIC \"any\""),
                                 QStringLiteral("HYPOTHETICAL"), QStringLiteral("SERIALFUNC"), QStringLiteral("DESERIALFUNC"),
                                 QStringLiteral("MINVFUNC"), QStringLiteral("COMMENT ON AGGREGATE \"ab\".\"s\"(bigint)"),
                                 QStringLiteral("SORTOP"), QStringLiteral("\"B c\" integer"),
                                 QStringLiteral("(integer) TO \"") + FRole + u'"'});
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = aggregatesOf(*FDb, QStringLiteral("'am'"));
        QCOMPARE(all.size(), 50);
        KvCheckBulkStatements(FHost.Form, otAggregate, all);
    }

    void missingAggregateIsReportedAlone()
    {
        QList<TkvObjectRequest> list = aggregatesOf(*FDb, QStringLiteral("'ab'"));
        // Taken before ab.gone is created, so it counts just the aggregates that must still be
        // written in full: eight.
        const qsizetype found = list.size();
        // One dropped after its id was taken, a plain function, and one without an id.
        QCOMPARE(FDb->exec(QStringLiteral("CREATE AGGREGATE ab.gone(integer) (SFUNC = int4pl, STYPE = integer)")), QString());
        TkvObjectRequest gone;
        for (const TkvObjectRequest &r : aggregatesOf(*FDb, QStringLiteral("'ab'")))
            if (r.ObjectName == QLatin1String("gone"))
                gone = r;
        // Fails if the loop found no aggregate named gone, which would leave the request without
        // an id and make it the same case as noId.
        QVERIFY(gone.OID != 0);
        QCOMPARE(FDb->exec(QStringLiteral("DROP AGGREGATE ab.gone(integer)")), QString());
        // Keeps schema ab but carries the id of int4pl, which is present in pg_proc and absent
        // from pg_aggregate.
        TkvObjectRequest plain = gone;
        plain.ObjectName = QStringLiteral("int4pl");
        plain.OID = FDb->scalar(QStringLiteral("SELECT 'int4pl'::regproc::oid")).toUInt();
        TkvObjectRequest noId = gone;
        noId.OID = 0;
        // Placing a failing request between good ones shows whether later results stay at their
        // own positions. With eight found, the list grows to eleven and the failing entries sit at
        // 1, 9 and 10.
        list.insert(1, gone);
        list.append(plain);
        list.append(noId);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otAggregate)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        for (qsizetype i : {qsizetype(1), list.size() - 2, list.size() - 1}) {
            QVERIFY(bulk[i].Lines.isEmpty());
            // The expected text is built from the request's own schema and name, so the plain
            // function is reported under ab and int4pl.
            QCOMPARE(bulk[i].Error, KvLoadFailedText(list[i].Schema, list[i].ObjectName));
        }
        qsizetype written = 0;
        // Each true condition adds 1. The sum must equal found, so no good aggregate may be lost
        // because of the three failures around it.
        for (const TkvBulkScript &s : bulk)
            written += s.Error.isEmpty() && !s.Lines.isEmpty();
        QCOMPARE(written, found);
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after the class, or the
// meta-object code is missing at link time.
QTEST_MAIN(TestFAggregateBulk)
#include "test_faggregate_bulk.moc"

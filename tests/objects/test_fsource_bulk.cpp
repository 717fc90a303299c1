// The routines' bulk script writer against the server: for every function and procedure of a
// fixture (quoted names, overloads, twins in two schemas, comments, privileges granted to a
// role and taken from PUBLIC) the lines equal the per-object writer's under the script options
// that change them, the statements sent do not grow with the number of routines, and a routine
// that is gone is reported alone.
#include "fobject.h"
#include "fsource.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvbulk_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QDateTime>
#include <QtTest>

namespace {

// Kind, schema, name and object id of every function and procedure of the schemas, ordered.
QList<TkvObjectRequest> routinesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    // Control characters 2 and 1 separate the fields and the rows because quoted names may hold
    // dots, quotes and spaces. SchemaList goes into the IN clause as it is, so callers pass ready
    // SQL literals such as 'rb'. The prokind filter leaves out aggregates and window functions,
    // and the oid as last sort key gives overloads of one name a fixed order.
    const QString all = Db.scalar(QStringLiteral(
        "SELECT string_agg(P.prokind::text || E'\\x02' || N.nspname || E'\\x02' || P.proname || E'\\x02' || P.oid::text, "
        "E'\\x01' ORDER BY N.nspname, P.proname, P.oid) "
        "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
        "WHERE N.nspname IN (%1) AND P.prokind IN ('f', 'p')").arg(SchemaList));
    QList<TkvObjectRequest> list;
    // Skipping empty parts turns an empty text into an empty list instead of one blank request.
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = row.section(QChar(2), 0, 0) == QLatin1String("p") ? otProcedure : otFunction;
        r.Schema = row.section(QChar(2), 1, 1);
        r.ObjectName = row.section(QChar(2), 2, 2);
        r.OID = row.section(QChar(2), 3, 3).toUInt();
        list.append(r);
    }
    return list;
}

// The requests of one kind.
QList<TkvObjectRequest> ofKind(const QList<TkvObjectRequest> &All, int Kind)
{
    // Keeps the order of the input, so results can be matched with requests by position.
    QList<TkvObjectRequest> r;
    for (const TkvObjectRequest &q : All)
        if (q.ObjectType == Kind)
            r << q;
    return r;
}

} // namespace

// One database, host window and role serve all tests. They are made in initTestCase and released
// in cleanupTestCase; the tests only read the fixture, so they do not depend on each other's
// order.
class TestFSourceBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // The bare name, without SQL quotes: statements add the quotes, and bulkEqualsSingle searches
    // the scripts for it.
    QString FRole;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterSourceWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fsourcebulk"));
        KV_REQUIRE_DB(*FDb);
        // Roles belong to the whole server, not to one database, so the time in milliseconds keeps
        // the name apart from a role left by another run. The spaces force quoting wherever it is
        // used.
        FRole = QStringLiteral("kv bulk reader ") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString role = QLatin1Char('"') + FRole + QLatin1Char('"');
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN;").arg(role)), QString());
        // Seven routines, five functions and two procedures. f(a integer) exists in both schemas,
        // and the function whose name includes quotes has an integer and a text overload. PUBLIC
        // may execute new functions by default, so the REVOKE makes a difference the script has to
        // show.
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA \"Unit \"\"S\"\".x\"; CREATE SCHEMA rb;"
                     "CREATE FUNCTION \"Unit \"\"S\"\".x\".f(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
                     "CREATE FUNCTION \"Unit \"\"S\"\".x\".\"\"\"f\"\"\"(a integer) RETURNS integer LANGUAGE sql AS 'SELECT -a';"
                     "CREATE FUNCTION \"Unit \"\"S\"\".x\".\"\"\"f\"\"\"(a text) RETURNS text LANGUAGE sql AS 'SELECT a';"
                     "CREATE PROCEDURE \"Unit \"\"S\"\".x\".\"P.roc\"(INOUT a integer) LANGUAGE sql AS 'SELECT a';"
                     "CREATE FUNCTION rb.f(a integer) RETURNS integer LANGUAGE plpgsql SECURITY DEFINER AS $b$BEGIN\n"
                     "  RETURN a * 2; -- twice\nEND$b$;"
                     "CREATE FUNCTION rb.\"Upper\"(VARIADIC x text[], OUT n integer) LANGUAGE sql AS $$SELECT 1$$;"
                     "CREATE PROCEDURE rb.p() LANGUAGE plpgsql AS $$BEGIN NULL; END$$;"
                     "COMMENT ON FUNCTION rb.f(integer) IS 'it''s f';"
                     "REVOKE EXECUTE ON FUNCTION rb.f(integer) FROM PUBLIC;"
                     "GRANT EXECUTE ON FUNCTION rb.f(integer) TO %1 WITH GRANT OPTION;"
                     "GRANT EXECUTE ON PROCEDURE rb.p() TO %1;"
                     "CREATE SCHEMA rs;").arg(role)),
                 QString());
        QString many;
        // arg() fills both places of %1, while $1 stays as the SQL parameter: i = 7 gives fn7 with
        // the body SELECT $1 + 7.
        for (int i = 1; i <= 50; ++i)
            many += QStringLiteral("CREATE FUNCTION rs.fn%1(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1 + %1';").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("rb"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase()
    {
        // The schema comes before the role, since the server refuses to drop a role that still
        // holds privileges, here those on rb.f and rb.p.
        KvBulkTearDown(FHost, FDb, {QStringLiteral("DROP SCHEMA rb CASCADE"), QStringLiteral("DROP ROLE \"%1\"").arg(FRole)});
    }

    // Qt calls this before each test function and each data row, so options set by one row do not
    // leak into the next.
    void init() { KvResetOptions(); }

    void registeredForRoutinesAndTypes()
    {
        QVERIFY(KvBulkScriptWriter(otFunction));
        QVERIFY(KvBulkScriptWriter(otProcedure));
        QVERIFY(KvBulkScriptWriter(otType));
        // Packages are still written one by one.
        QVERIFY(!KvBulkScriptWriter(otPackage));
    }

    // Qt pairs this with bulkEqualsSingle by the _data suffix and runs that test once per row.
    void bulkEqualsSingle_data() { KvBulkOwnerRows(); }

    void bulkEqualsSingle()
    {
        KvBulkApplyOwnerRow();
        // The schema name is a string literal here, so its inner quotes stand single, unlike the
        // doubled ones in the quoted identifier of CREATE SCHEMA.
        const QList<TkvObjectRequest> all = routinesOf(*FDb, QStringLiteral("'rb', 'Unit \"S\".x'"));
        QCOMPARE(all.size(), 7);
        QString text;
        // A writer is looked up by kind, so each call gets requests of one kind only. The texts
        // are joined for the checks after the loop.
        for (int kind : {otFunction, otProcedure}) {
            const QList<TkvObjectRequest> list = ofKind(all, kind);
            QVERIFY(!list.isEmpty());
            QString kindText;
            KvCheckBulkEqualsSingle(FHost.Form, kind, list, {}, &kindText);
            text += kindText;
        }
        // Comments and privileges are part of the text compared.
        QVERIFY(text.contains(QStringLiteral("it''s f")));
        QVERIFY(text.contains(FRole));
        QVERIFY(text.contains(QStringLiteral("REVOKE")));
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = routinesOf(*FDb, QStringLiteral("'rs'"));
        QCOMPARE(all.size(), 50);
        KvCheckBulkStatements(FHost.Form, otFunction, all, {30});
    }

    void goneRoutineIsReportedAlone()
    {
        QList<TkvObjectRequest> list = ofKind(routinesOf(*FDb, QStringLiteral("'rb'")), otFunction);
        QVERIFY(!list.isEmpty());
        // A copy of a real request keeps its kind and schema; object id 0 belongs to no routine.
        // Inserted at index 1 of the two functions in rb, it has a living neighbour on either
        // side, which shows that neither is lost or shifted.
        TkvObjectRequest gone = list.first();
        gone.OID = 0;
        gone.ObjectName = QStringLiteral("gone");
        list.insert(1, gone);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otFunction)(FHost.Form, list);
        // One result per request, in the same order; this must hold before bulk is indexed below.
        QCOMPARE(bulk.size(), list.size());
        QVERIFY(bulk[1].Lines.isEmpty());
        QVERIFY(bulk[1].Error.contains(QStringLiteral("gone")));
        for (qsizetype i = 0; i < list.size(); ++i)
            if (i != 1)
                QVERIFY(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty());
    }
};

QTEST_MAIN(TestFSourceBulk)
#include "test_fsource_bulk.moc"

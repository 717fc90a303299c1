// The types' bulk script writer against the server: for every type of the fixture (composite
// types with collations, arrays, dropped and commented attributes, enums with odd labels, ranges
// with and without their options, a base type, a shell type, comments and privileges, quoted
// names and twins in two schemas) the lines equal the per-object writer's under the script
// options that change them, the statements sent do not grow with the number of types, and a
// missing type is reported alone (a domain too: the type writer does not write domains).
#include "fdefine.h"
#include "fsource.h"
#include "kvbulk_testutil.h"
#include "kvcommands.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QtTest>

namespace {

// The types of the schemas as the object list shows them.
QList<TkvObjectRequest> typesOf(const KvTestDatabase &Db, const QString &SchemaList)
{
    return KvBulkRequests(Db, otType,
                          QStringLiteral("SELECT N.nspname::text, T.typname::text, '0' FROM pg_type T "
                                         "JOIN pg_namespace N ON N.oid = T.typnamespace LEFT JOIN pg_class C ON C.oid = T.typrelid "
                                         "WHERE N.nspname IN (%1) AND (C.relkind = 'c' OR T.typtype IN ('e', 'r', 'p') OR "
                                         "(T.typtype = 'b' AND T.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))")
                              .arg(SchemaList));
}

} // namespace

class TestFTypeBulk : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    QString FRole;

private Q_SLOTS:
    void initTestCase()
    {
        KvSubInitialize();
        KvRegisterSourceWindow();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftypebulk"));
        KV_REQUIRE_DB(*FDb);
        FRole = KvBulkRoleName(QStringLiteral("kv type reader"));
        const QString role = QLatin1Char('"') + FRole + QLatin1Char('"');
        QCOMPARE(FDb->exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role)), QString());
        QCOMPARE(FDb->exec(KvFixtureText(QStringLiteral("routine_fixture.sql"))), QString());
        QCOMPARE(FDb->exec(QStringLiteral(
                     "CREATE SCHEMA \"Typ \"\"S\"\".x\";"
                     "CREATE TYPE \"Typ \"\"S\"\".x\".e AS ENUM ('a', 'line\ntwo', '', 'it''s \"q\"');"
                     "CREATE TYPE \"Typ \"\"S\"\".x\".\"\"\"pair\"\"\" AS (\"Col;x\" text COLLATE \"POSIX\", \"B\" rt.mood[], "
                     "c \"Typ \"\"S\"\".x\".e, gone integer, d numeric(8,3)[]);"
                     "ALTER TYPE \"Typ \"\"S\"\".x\".\"\"\"pair\"\"\" DROP ATTRIBUTE gone;"
                     "COMMENT ON COLUMN \"Typ \"\"S\"\".x\".\"\"\"pair\"\"\".\"Col;x\" IS 'an attribute''s comment';"
                     "COMMENT ON TYPE \"Typ \"\"S\"\".x\".\"\"\"pair\"\"\" IS 'line one\nline two';"
                     "CREATE TYPE \"Typ \"\"S\"\".x\".pair AS (a integer);"
                     "CREATE TYPE \"Typ \"\"S\"\".x\".\"Span\" AS RANGE (SUBTYPE = float8, SUBTYPE_OPCLASS = float8_ops);"
                     "CREATE TYPE \"Typ \"\"S\"\".x\".\"Later\";"
                     "CREATE DOMAIN \"Typ \"\"S\"\".x\".d AS integer NOT NULL DEFAULT 3 CONSTRAINT positive CHECK (VALUE > 0);"
                     "GRANT USAGE ON TYPE \"Typ \"\"S\"\".x\".e TO %1 WITH GRANT OPTION;"
                     "REVOKE USAGE ON TYPE \"Typ \"\"S\"\".x\".pair FROM PUBLIC;"
                     "CREATE SCHEMA tm;")
                         .arg(role)),
                 QString());
        QString many;
        for (int i = 1; i <= 50; ++i)
            many += i % 3 == 0 ? QStringLiteral("CREATE TYPE tm.t%1 AS ENUM ('x%1');").arg(i)
                    : i % 3 == 1 ? QStringLiteral("CREATE TYPE tm.t%1 AS (a integer, b text);").arg(i)
                                 : QStringLiteral("CREATE TYPE tm.t%1 AS RANGE (SUBTYPE = int4);").arg(i);
        QCOMPARE(FDb->exec(many), QString());
        FHost.Start(*FDb, QStringLiteral("rt"));
        QVERIFY(FHost.Form);
    }

    void cleanupTestCase()
    {
        KvBulkTearDown(FHost, FDb,
                       {QStringLiteral("DROP SCHEMA \"Typ \"\"S\"\".x\" CASCADE"),
                        QStringLiteral("DROP ROLE \"%1\"").arg(FRole)});
    }

    void init() { KvResetOptions(); }

    void registeredBesideTheWriter() { KvCheckBulkRegistered(otType); }

    void bulkEqualsSingle_data() { KvBulkOwnerRows(); }

    void bulkEqualsSingle()
    {
        KvBulkApplyOwnerRow();
        const QList<TkvObjectRequest> list = typesOf(*FDb, QStringLiteral("'rt', 'Typ \"S\".x'"));
        QCOMPARE(list.size(), 12);
        // What the fixture gives is written: every kind, collations, comments and privileges.
        QString all;
        KvCheckBulkEqualsSingle(FHost.Form, otType, list,
                                {QStringLiteral("AS ENUM ("), QStringLiteral("AS RANGE ("), QStringLiteral("INPUT"),
                                 QStringLiteral("COLLATE "), QStringLiteral("SUBTYPE_DIFF"), QStringLiteral("line one\nline two"),
                                 QStringLiteral("'line\ntwo'"), QStringLiteral("REVOKE"), QStringLiteral("WITH GRANT OPTION"),
                                 QStringLiteral(" rt.mood[],"), QStringLiteral("\"Col;x\""), FRole},
                                &all);
        QVERIFY(!all.contains(QLatin1String("gone")));
    }

    void statementsDoNotGrow()
    {
        const QList<TkvObjectRequest> all = typesOf(*FDb, QStringLiteral("'tm'"));
        QCOMPARE(all.size(), 50);
        KvCheckBulkStatements(FHost.Form, otType, all, {0, 1, 2, 49});
    }

    void missingTypeIsReportedAlone()
    {
        QList<TkvObjectRequest> list = typesOf(*FDb, QStringLiteral("'Typ \"S\".x'"));
        const qsizetype found = list.size();
        TkvObjectRequest gone = list.first();
        gone.ObjectName = QStringLiteral("no such type");
        TkvObjectRequest domain = gone;
        domain.ObjectName = QStringLiteral("d");
        list.insert(1, gone);
        list.append(domain);
        const QList<TkvBulkScript> bulk = KvBulkScriptWriter(otType)(FHost.Form, list);
        QCOMPARE(bulk.size(), list.size());
        for (qsizetype i : {qsizetype(1), list.size() - 1}) {
            QVERIFY(bulk[i].Lines.isEmpty());
            QCOMPARE(bulk[i].Error, KvLoadFailedText(list[i].Schema, list[i].ObjectName));
            // The per-object writer does not write it either.
            QVERIFY_THROWS_EXCEPTION(std::exception, KvScriptWriter(otType)(FHost.Form, list[i]));
        }
        qsizetype written = 0;
        for (const TkvBulkScript &s : bulk)
            written += s.Error.isEmpty() && !s.Lines.isEmpty();
        QCOMPARE(written, found);
    }
};

QTEST_MAIN(TestFTypeBulk)
#include "test_ftype_bulk.moc"

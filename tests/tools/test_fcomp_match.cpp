// The comparison's display-free parts: schema qualifiers taken out of DDL texts, the list query's
// kinds by server, the matching keys and the run over two lists with a DDL writer of its own.
#include "fcomp_match.h"
#include "kvdberror.h"
#include "kvsub_types.h"
#include "kvtest.h"

#include <QtTest>

namespace {

// Builds a list entry with Code derived from Kind, so the two cannot disagree in a test. The
// schema defaults to s1, the usual first side; entries for the other side pass s2. Argument type
// numbers are not set here, so a test that needs them fills ArgTypes itself.
TkvCompEntry entry(const QString &Kind, const QString &Name, const QString &Schema = QStringLiteral("s1"),
                   const QString &Param = QString(), const QString &Table = QString())
{
    TkvCompEntry e;
    e.Kind = Kind;
    e.Code = GetObjectTypeCode(Kind);
    e.Name = Name;
    e.Schema = Schema;
    e.Param = Param;
    e.Table = Table;
    return e;
}

} // namespace

// Lets a QVariant hold an entry, which addColumn and QFETCH need in the keys test. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace,
// and before the first use.
Q_DECLARE_METATYPE(TkvCompEntry)

class TestFcompMatch : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the schema to drop, the DDL text and the text expected back. Qt Test pairs
    // this with removeSchemaPrefix by the _data suffix and runs that slot once per row, so the two
    // names must change together.
    void removeSchemaPrefix_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower qualifier") << "s1" << "CREATE INDEX i ON s1.t USING btree (a)"
                                         << "CREATE INDEX i ON t USING btree (a)";
        QTest::newRow("quoted lower qualifier") << "s1" << "SELECT \"s1\".t.a FROM \"s1\".t" << "SELECT t.a FROM t";
        // PostgreSQL folds unquoted names to lower case, so S1.t means schema s1 and loses its
        // qualifier.
        QTest::newRow("upper typed unquoted folds") << "s1" << "SELECT * FROM S1.t" << "SELECT * FROM t";
        // A schema with capitals is matched only by its quoted form. The quotes of "T" must stay,
        // since without them the name would fold to t.
        QTest::newRow("upper-case schema quoted") << "S1" << "CREATE VIEW \"S1\".v AS SELECT a FROM \"S1\".\"T\""
                                                  << "CREATE VIEW v AS SELECT a FROM \"T\"";
        // Reverse of the folding row: both s1 and S1 unquoted mean the schema s1, not "S1", so
        // nothing is taken out.
        QTest::newRow("upper-case schema not folded") << "S1" << "SELECT s1.a FROM S1.t" << "SELECT s1.a FROM S1.t";
        QTest::newRow("not inside identifiers") << "s1" << "SELECT xs1.a, s1x.b, s1_t.c FROM s1.s1t"
                                                << "SELECT xs1.a, s1x.b, s1_t.c FROM s1t";
        QTest::newRow("not inside literals") << "s1" << "COMMENT ON TABLE s1.t IS 'from s1.t and \"s1\".u'"
                                             << "COMMENT ON TABLE t IS 'from s1.t and \"s1\".u'";
        // The backslash keeps the quote inside the E'' literal. If the literal ended there, the
        // s1.t in it would be stripped and the real closing quote would open a new literal that
        // hides s1.f().
        QTest::newRow("escaped literal") << "s1" << "SELECT E'it\\'s s1.t', s1.f()" << "SELECT E'it\\'s s1.t', f()";
        QTest::newRow("not a qualifier") << "s1" << "SELECT s1 FROM t AS s1" << "SELECT s1 FROM t AS s1";
        // Only the first part of a dotted name can be the schema. In t.s1.x the s1 follows a dot,
        // so it stays.
        QTest::newRow("second part is a column") << "s1" << "SELECT t.s1.x FROM s1.t" << "SELECT t.s1.x FROM t";
        QTest::newRow("owned by") << "s1" << "ALTER SEQUENCE s1.q OWNED BY s1.t.id" << "ALTER SEQUENCE q OWNED BY t.id";
        // The exception to leaving literals alone: with ::regclass behind it the literal names a
        // relation, and the two sides would differ by schema alone if the qualifier stayed.
        QTest::newRow("regclass literal") << "s1" << "DEFAULT nextval('s1.t_id_seq'::regclass)"
                                          << "DEFAULT nextval('t_id_seq'::regclass)";
        QTest::newRow("dollar body left alone") << "s1" << "CREATE FUNCTION s1.f() AS $f$SELECT s1.g()$f$ LANGUAGE sql"
                                                << "CREATE FUNCTION f() AS $f$SELECT s1.g()$f$ LANGUAGE sql";
        // A dollar sign followed by a digit is a parameter. Read as the start of a dollar-quoted
        // body, $1 would swallow the text up to $2 and s1.f would keep its qualifier.
        QTest::newRow("parameter is no tag") << "s1" << "SELECT $1 + s1.f($2)" << "SELECT $1 + f($2)";
        QTest::newRow("comments left alone") << "s1" << "-- s1.t\r\nSELECT /* s1.t */ s1.t.a"
                                             << "-- s1.t\r\nSELECT /* s1.t */ t.a";
        // A quote within a quoted name is written twice, so "a""b" has to be reduced to a"b before
        // it is compared with the schema.
        QTest::newRow("quote inside quoted name") << "a\"b" << "SELECT \"a\"\"b\".t" << "SELECT t";
        // The names here are s1" and s"1. Stopping at the first inner quote would take the former
        // for s1 and cut it wrongly.
        QTest::newRow("quoted name with a quote, other schema") << "s1" << "SELECT \"s1\"\"\".t, \"s\"\"1\".u"
                                                               << "SELECT \"s1\"\"\".t, \"s\"\"1\".u";
        // A quoted name that never closes runs to the end of the text and is copied unchanged,
        // while qualifiers before it are still removed.
        QTest::newRow("unclosed quoted name") << "s1" << "SELECT s1.t, \"s1" << "SELECT t, \"s1";
        QTest::newRow("longer and shorter words") << "s1" << "SELECT S12.a, S.b, s1.c" << "SELECT S12.a, S.b, c";
        QTest::newRow("punctuation between names") << "s1" << "CHECK ((s1.f(a) > 0)),\t(s1.t).x::s1.ty[]; s1.u"
                                                   << "CHECK ((f(a) > 0)),\t(t).x::ty[]; u";
        // Comments begin with two characters, so a single minus or slash must not hide the
        // qualifiers after it.
        QTest::newRow("lone minus and slash") << "s1" << "a - s1.b / s1.c -s1.d" << "a - b / c -d";
        QTest::newRow("non-ascii schema") << "スキーマ" << "SELECT * FROM スキーマ.t, \"スキーマ\".u" << "SELECT * FROM t, u";
    }
    void removeSchemaPrefix()
    {
        QFETCH(QString, schema);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(KvRemoveSchemaPrefix(schema, text), expected);
    }

    // Rows of pressed kind buttons, two version numbers and the Advanced Server flag, with the
    // kinds the list query should take. The expected lists are compared in order, not as sets.
    void takenCodes_data()
    {
        QTest::addColumn<QList<int>>("pressed");
        QTest::addColumn<int>("dbver");
        QTest::addColumn<int>("server");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> pg15All = {otTable, otIndex, otView, otFunction, otType, otTrigger, otSequence, otRule,
                                    otMView, otAggregate, otProcedure};
        // No button pressed means every kind the server offers, not an empty list.
        QTest::newRow("none pressed pg15") << QList<int>{} << 999999 << 150004 << false << pg15All;
        // The result follows the fixed order of kinds, not the order of pressing: view then table
        // gives table then view.
        QTest::newRow("two pressed") << QList<int>{int(otView), int(otTable)} << 999999 << 150004 << false
                                     << QList<int>{otTable, otView};
        // PostgreSQL has materialized views from 9.3 on, so the only pressed kind drops out. With
        // none left the choice falls back to all kinds of this server, here without materialized
        // views, aggregates and procedures.
        QTest::newRow("mview on 9.2 counts as none") << QList<int>{int(otMView)} << 90200 << 90200 << false
                                                     << QList<int>{otTable, otIndex, otView, otFunction, otType,
                                                                   otTrigger, otSequence, otRule};
        QTest::newRow("package on postgres counts as none")
            << QList<int>{int(otPackage)} << 999999 << 150004 << false << pg15All;
        QTest::newRow("advanced server kinds") << QList<int>{int(otPackage), int(otSynonym), int(otPackageBody)}
                                               << 999999 << 150004 << true
                                               << QList<int>{otPackage, otPackageBody, otSynonym};
    }
    void takenCodes()
    {
        QFETCH(QList<int>, pressed);
        QFETCH(int, dbver);
        QFETCH(int, server);
        QFETCH(bool, plus);
        QFETCH(QList<int>, expected);
        QCOMPARE(KvCompTakenCodes(pressed, dbver, server, plus), expected);
    }

    void listSQLSchemaRestriction()
    {
        // The quote in the schema name must be doubled, as the name goes into the statement as a
        // literal. Both schema aliases have to carry the restriction, or one half of the union
        // would list other schemas too.
        const QString one = KvCompListSQL({otTable, otTrigger}, 999999, 150004, false, QStringList{QStringLiteral("it's")});
        QVERIFY(one.contains(QStringLiteral("TblNsp.nspname = 'it''s'")));
        QVERIFY(one.contains(QStringLiteral("Nms.nspname = 'it''s'")));
        QVERIFY(one.contains(QStringLiteral("\r\nUNION ALL\r\n")));
        // A union is sorted by column position: 4 is the order number of the kind, then 2 the name
        // and 3 the schema.
        QVERIFY(one.endsWith(QStringLiteral("ORDER BY 4, 2, 3")));
        // The all-schemas choice turns into an exclusion of the system schemas, and a single kind
        // needs no union.
        const QString all = KvCompListSQL({otTable}, 999999, 150004, false, QStringList{KvCompAllSchemas()});
        QVERIFY(all.contains(QStringLiteral("TblNsp.nspname NOT IN ('pg_catalog', 'information_schema')")));
        QVERIFY(!all.contains(QStringLiteral("UNION ALL")));
        // Two schemas of one session are listed by one statement, each name a literal.
        const QString two = KvCompListSQL({otTable, otTrigger}, 999999, 150004, false, QStringList{"s1", "it's"});
        QVERIFY(two.contains(QStringLiteral("TblNsp.nspname IN ('s1', 'it''s')")));
        QVERIFY(two.contains(QStringLiteral("Nms.nspname IN ('s1', 'it''s')")));
        QVERIFY(!two.contains(QStringLiteral("nspname = ")));
    }

    // Advanced Server: packages, package bodies and synonyms in their places of the list, each
    // restricted by its own schema column.
    void listSQLAdvancedServer()
    {
        // The procedure is passed last but comes out first, because the parts follow their order
        // numbers 11 to 14 and not the order of the argument.
        const QString sql = KvCompListSQL({otPackage, otPackageBody, otSynonym, otProcedure}, 999999, 150004, true,
                                          QStringList{QStringLiteral("s1")});
        const QStringList parts = sql.split(QStringLiteral("\r\nUNION ALL\r\n"));
        // QCOMPARE leaves the test on a mismatch, so the indexes 0 to 3 below are reached only
        // with four parts.
        QCOMPARE(parts.size(), 4);
        QVERIFY(parts[0].startsWith(QStringLiteral(" SELECT 'PROCEDURE', Prc.proname, Nms.nspname, 11 AS OrdNo")));
        QVERIFY(parts[1].startsWith(QStringLiteral(" SELECT 'PACKAGE', pac.pkgname, Nms.nspname, 12 AS OrdNo")));
        QVERIFY(parts[1].contains(QStringLiteral("pac.oid::int8 AS OIDNo")));
        QVERIFY(parts[2].startsWith(QStringLiteral(" SELECT 'PACKAGE BODY', pac.pkgname, Nms.nspname, 13 AS OrdNo")));
        QVERIFY(parts[3].startsWith(QStringLiteral(" SELECT 'SYNONYM', Syn.synname, Nms.nspname, 14 AS OrdNo")));
        for (const QString &p : parts)
            QVERIFY2(p.contains(QStringLiteral("Nms.nspname = 's1'")), qPrintable(p));
    }

    void typeNamesMissingNeverEmpty()
    {
        QList<TkvCompEntry> l = {entry(QStringLiteral("FUNCTION"), QStringLiteral("f")),
                                 entry(QStringLiteral("TABLE"), QStringLiteral("t"))};
        // Type 23 has a name in the map and 999999 has none. The unknown one becomes #999999, so
        // overloads that differ only in such a type still get different keys.
        l[0].ArgTypes = {23, 999999};
        // Argument types on a table must be ignored: Param stays empty although 23 could be
        // resolved.
        l[1].ArgTypes = {23};
        KvCompApplyTypeNames(l, {{23, QStringLiteral("int4")}});
        QCOMPARE(l[0].Param, QStringLiteral("int4,#999999"));
        QCOMPARE(l[1].Param, QString()); // not a routine
    }

    // Pairs of entries with the schema switch and whether their keys should be equal. Entries
    // without a given schema are in s1, so "s2" on the second one makes the schemas differ.
    void keys_data()
    {
        QTest::addColumn<TkvCompEntry>("a");
        QTest::addColumn<TkvCompEntry>("b");
        QTest::addColumn<bool>("withSchema");
        QTest::addColumn<bool>("match");
        const QString F = QStringLiteral("FUNCTION"), T = QStringLiteral("TRIGGER"), R = QStringLiteral("RULE");
        QTest::newRow("table other schema, schema-less") << entry("TABLE", "t") << entry("TABLE", "t", "s2") << false << true;
        QTest::newRow("table other schema, with schema") << entry("TABLE", "t") << entry("TABLE", "t", "s2") << true << false;
        QTest::newRow("kind differs") << entry("TABLE", "t") << entry("VIEW", "t") << false << false;
        QTest::newRow("name case differs") << entry("TABLE", "t") << entry("TABLE", "T") << false << false;
        QTest::newRow("overload same args") << entry(F, "f", "s1", "int4") << entry(F, "f", "s2", "int4") << false << true;
        QTest::newRow("overload other args") << entry(F, "f", "s1", "int4") << entry(F, "f", "s2", "text") << false << false;
        // Argument order is part of a routine's identity: f(int4,text) and f(text,int4) are two
        // functions.
        QTest::newRow("arg order") << entry(F, "f", "s1", "int4,text") << entry(F, "f", "s2", "text,int4") << false << false;
        // Trigger names are unique only within a table, so the table belongs to the key even when
        // schemas are ignored.
        QTest::newRow("trigger other table") << entry(T, "tg", "s1", "", "a") << entry(T, "tg", "s2", "", "b") << false << false;
        QTest::newRow("rule same table") << entry(R, "r", "s1", "", "a") << entry(R, "r", "s2", "", "a") << false << true;
    }
    void keys()
    {
        QFETCH(TkvCompEntry, a);
        QFETCH(TkvCompEntry, b);
        QFETCH(bool, withSchema);
        QFETCH(bool, match);
        // Only equality of the keys is checked, which leaves their format free to change.
        QCOMPARE(KvCompKey(a, withSchema) == KvCompKey(b, withSchema), match);
    }

    // The schema may be left out of the keys when each side names one schema. With all schemas on
    // either side the same name can occur in several of them, and keys without the schema would
    // collide.
    void schemaLess_data()
    {
        QTest::addColumn<QString>("db1");
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("db2");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<bool>("expected");
        const QString all = KvCompAllSchemas();
        QTest::newRow("two schemas one db") << "a" << "s1" << "a" << "s2" << true;
        QTest::newRow("same schema two dbs") << "a" << "s1" << "b" << "s1" << true;
        QTest::newRow("all on both dbs") << "a" << all << "b" << all << false;
        QTest::newRow("all on one side") << "a" << all << "a" << "public" << false;
    }
    void schemaLess()
    {
        QFETCH(QString, db1);
        QFETCH(QString, s1);
        QFETCH(QString, db2);
        QFETCH(QString, s2);
        QFETCH(bool, expected);
        QCOMPARE(KvCompSchemaLess(db1, s1, db2, s2), expected);
    }

    // The run over two lists: each side's own qualifiers go, a failing writer is reported on the
    // pair, never compared as equal, and Escape ends the run with what was found.
    void compare()
    {
        const QList<TkvCompEntry> l1 = {entry("TABLE", "same"), entry("TABLE", "diff"), entry("TABLE", "only1"),
                                        entry("VIEW", "broken")};
        const QList<TkvCompEntry> l2 = {entry("TABLE", "same", "s2"), entry("TABLE", "diff", "s2"),
                                        entry("VIEW", "broken", "s2"), entry("TABLE", "only2", "s2")};
        int calls = 0;
        const TkvCompDDL ddl = [&](int Side, const TkvCompEntry &E) -> QString {
            // Counted before the throw, so a failing call is included in the total.
            ++calls;
            if (E.Name == QLatin1String("broken") && Side == 2)
                throw EkvDBError(QStringLiteral("relation does not exist"));
            const QString extra = E.Name == QLatin1String("diff") && Side == 2 ? QStringLiteral(", b int") : QString();
            // The entry's own schema goes into the text, so s1.same and s2.same become equal only
            // if each side's qualifier is removed before comparing.
            return QStringLiteral("CREATE TABLE %1.%2 (a int%3);").arg(E.Schema, E.Name, extra);
        };
        QList<TkvCompRow> rows;
        QVERIFY(KvCompCompare(l1, l2, false, ddl, {}, rows));
        // Three names occur on both sides, and two texts each make 6. Objects found on one side
        // need no DDL, so only1 and only2 add nothing.
        QCOMPARE(calls, 6);
        QMap<QString, QString> got;
        // Keyed by name, taken from the side that has the object. The five names are distinct, so
        // no row overwrites another in the map.
        for (const TkvCompRow &r : rows)
            got.insert((r.Has1 ? r.Entry1.Name : r.Entry2.Name), KvCompStateText(r.State, r.Reason));
        QCOMPARE(got.value("same"), QStringLiteral("内容一致"));
        QCOMPARE(got.value("diff"), QStringLiteral("内容不一致"));
        QCOMPARE(got.value("only1"), QStringLiteral("比較先１にのみ存在"));
        QCOMPARE(got.value("only2"), QStringLiteral("比較先２にのみ存在"));
        QVERIFY2(got.value("broken").startsWith(QStringLiteral("比較不可")), qPrintable(got.value("broken")));
        // The reason names the side that failed along with the error text, so the user can tell
        // which connection to look at.
        QVERIFY(got.value("broken").contains(QStringLiteral("比較先２: relation does not exist")));
        QCOMPARE(rows.size(), 5);

        // An empty text is a failure too.
        rows.clear();
        // Both sides return an empty text here; compared plainly they would count as equal.
        QVERIFY(KvCompCompare({entry("TABLE", "e")}, {entry("TABLE", "e", "s2")}, false,
                              [](int, const TkvCompEntry &) { return QString(); }, {}, rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].State, TkvCompState::Failed);

        // Escape after the first pair: false, one row kept.
        rows.clear();
        int polls = 0;
        // The first poll returns false and the second true, so one pair is finished before the run
        // stops. The false result tells the caller that the rows are incomplete.
        QVERIFY(!KvCompCompare(l1, l2, false, ddl, [&] { return ++polls > 1; }, rows));
        QCOMPARE(rows.size(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the class.
KV_TEST_MAIN(TestFcompMatch)
#include "test_fcomp_match.moc"

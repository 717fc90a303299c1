// The constraint's DDL builders without a window: the kind and action codes, the CHECK
// wrapping, the ADD statement of every kind with every option the window keeps (run on the
// server, which must store the definition, attributes and comment the builder meant), the DROP
// statement and the storage line of a key.
#include "fconst_ddl.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"

#include <QFile>

// QTest::addColumn and QFETCH carry each value in a QVariant, so the model has to be known to Qt's
// meta-type system. The declaration must stand at global scope, outside the namespace below, and
// before the first use as a column type.
Q_DECLARE_METATYPE(TkvConstraintModel)

namespace {

QString fixtureSection(const QString &name)
{
    return KvFixtureSection(QStringLiteral("const_index_fixture.sql"), name);
}

// Looks the constraint up by raw, unquoted names; QuoteLiteral makes them SQL literals, so a quote
// or semicolon in a name does no harm. The two-argument arg() fills both places in one pass. The
// schema is not part of the condition, so table names have to differ between the test schemas.
QString constraintDef(const KvTestDatabase &db, const QString &table, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT pg_get_constraintdef(CO.oid) FROM pg_constraint CO JOIN pg_class TB ON TB.oid = "
                                    "CO.conrelid WHERE TB.relname = %1 AND CO.conname = %2")
                         .arg(QuoteLiteral(table), QuoteLiteral(name)));
}

// These are names as the catalog stores them. Quotes are added where SQL is written, so "Ta b;le"
// can serve both as builder input and as the relname to look up. kWeird is a table in ci, the
// other two tables are in kSchema.
const QString kWeird = QStringLiteral("We;ird \"Tab\"");
const QString kSchema = QStringLiteral("Ddl.Sch");
const QString kTable = QStringLiteral("Ta b;le");
const QString kParent = QStringLiteral("Pa\"rent");

// What the server keeps of a constraint beside its definition: its attributes (NO INHERIT of a
// check), the options of its index and its comment.
QString constraintFacts(const KvTestDatabase &db, const QString &table, const QString &name)
{
    // One NULL would turn the whole concatenation into NULL, hence the COALESCE around options and
    // comment. The index is joined only for p, u and x: the conindid of a foreign key points at
    // the index of the referenced table, whose options would be reported as its own.
    return db.scalar(QStringLiteral("SELECT 'deferrable=' || CO.condeferrable || ' deferred=' || CO.condeferred || ' valid=' || "
                                    "CO.convalidated || CASE WHEN CO.contype = 'c' THEN ' noinherit=' || CO.connoinherit ELSE '' "
                                    "END || ' options=' || COALESCE(array_to_string(IC.reloptions, ','), '<none>') || "
                                    "' comment=' || COALESCE(obj_description(CO.oid, 'pg_constraint'), '<none>') "
                                    "FROM pg_constraint CO JOIN pg_class TB ON TB.oid = CO.conrelid "
                                    "LEFT JOIN pg_class IC ON IC.oid = CO.conindid AND CO.contype IN ('p', 'u', 'x') "
                                    "WHERE TB.relname = %1 AND CO.conname = %2")
                         .arg(QuoteLiteral(table), QuoteLiteral(name)));
}

} // namespace

// Qt Test runs initTestCase once, then init before each data row, and cleanupTestCase at the end.
// Each test slot takes its rows from the slot of the same name with _data, so the two names must
// change together.
class TestFConstDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void kindCodes_data();
    void kindCodes();
    void actionCodes_data();
    void actionCodes();
    void checkClauseRunsOnTheServer_data();
    void checkClauseRunsOnTheServer();
    void addSourceRunsOnTheServer_data();
    void addSourceRunsOnTheServer();
    void dropSource_data();
    void dropSource();
    void storageScript_data();
    void storageScript();

private:
    // Created in initTestCase and used by init for every row, even for tests that only compare
    // text.
    std::unique_ptr<KvTestDatabase> FDb;
    // The SQL is read from disk once and executed again by init for each row.
    QString FBuilderFixture;
};

void TestFConstDdl::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fconstddl"));
    KV_REQUIRE_DB(*FDb);
    // A section that yields no text would let init execute nothing and leave the rows to fail
    // later on absent tables; here it stops the run at once.
    QVERIFY(!fixtureSection(QStringLiteral("tables")).isEmpty());
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/ddl_builder_fixture.sql")));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    FBuilderFixture = QString::fromUtf8(f.readAll());
}

void TestFConstDdl::cleanupTestCase()
{
    FDb.reset();
}

void TestFConstDdl::init()
{
    // Option is global and some rows set this flag to true. A failed QCOMPARE returns from the
    // test at once, so the reset belongs here and not at the end of those tests.
    Option.UseLowerName = false;
    // Every test starts from the tables as written.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS ci CASCADE; DROP SCHEMA IF EXISTS \"Ddl.Sch\" CASCADE;")), QString());
    // exec hands back an empty string on success, so comparing with QString() shows the server's
    // message when a statement fails. The schemas have to be dropped before this, or the objects
    // left by the previous row would still be there.
    QCOMPARE(FDb->exec(fixtureSection(QStringLiteral("tables"))), QString());
    QCOMPARE(FDb->exec(FBuilderFixture), QString());
}

void TestFConstDdl::kindCodes_data()
{
    // The values streamed into a row must have exactly the column's type, which is why the rows
    // cast the enum constants with int().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("primary") << int(ckPrimary) << "PRIMARY KEY" << "p";
    QTest::newRow("unique") << int(ckUnique) << "UNIQUE KEY" << "u";
    QTest::newRow("foreign") << int(ckForeign) << "FOREIGN KEY" << "f";
    QTest::newRow("check") << int(ckCheck) << "CHECK" << "c";
    QTest::newRow("exclude") << int(ckExclude) << "EXCLUDE" << "x";
    QTest::newRow("below") << -1 << QString() << QString();
    QTest::newRow("above") << 5 << QString() << QString();
}

void TestFConstDdl::kindCodes()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(KvConstKindText(kind), text);
    QCOMPARE(KvConstKindCode(kind), code);
    // The kinds -1 and 5 both give an empty code, so no way back to one kind exists for them and
    // the round trip is checked for real kinds only.
    if (!code.isEmpty())
        QCOMPARE(KvConstKindOfCode(code), kind);
}

void TestFConstDdl::actionCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("no action") << "a" << 0 << "NO ACTION";
    QTest::newRow("restrict") << "r" << 1 << "RESTRICT";
    QTest::newRow("cascade") << "c" << 2 << "CASCADE";
    QTest::newRow("set null") << "n" << 3 << "SET NULL";
    QTest::newRow("set default") << "d" << 4 << "SET DEFAULT";
    // An unknown letter or none is the default action.
    QTest::newRow("unknown") << "z" << 0 << "NO ACTION";
    QTest::newRow("empty") << "" << 0 << "NO ACTION";
    QTest::newRow("two letters") << "ar" << 0 << "NO ACTION";
}

void TestFConstDdl::actionCodes()
{
    QFETCH(QString, code);
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(KvFkActionOfCode(code), index);
    // The indexes in the table run from 0 to 4, so index + 5 below is 5 to 9 and past the last
    // action in every row: SET NULL is checked as 3 here and then 8 is asked for.
    QCOMPARE(KvFkActionText(index), text);
    // An index outside the group is the default action as well.
    QCOMPARE(KvFkActionText(index + 5), QStringLiteral("NO ACTION"));
}

void TestFConstDdl::checkClauseRunsOnTheServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The text starts with "(" and ends with ")", but these two do not belong together. Taking
    // them for an outer pair would give CHECK (lo > 0) AND (hi > 0), which is not a valid clause.
    QTest::newRow("two groups") << "(lo > 0) AND (hi > 0)" << "CHECK (((lo > 0) AND (hi > 0)))";
    QTest::newRow("one group") << "(lo > 0)" << "CHECK ((lo > 0))";
    QTest::newRow("bare") << "lo > 0" << "CHECK ((lo > 0))";
    // The line break has to survive: on a single line "-- low end" would swallow the second
    // condition and the closing parenthesis.
    QTest::newRow("comment in the middle") << "lo > 0 -- low end\nAND hi > 0" << "CHECK (((lo > 0) AND (hi > 0)))";
    // The closing parenthesis must land on a line after the trailing comment, or it becomes part
    // of it.
    QTest::newRow("comment at the end") << "lo > 0 AND hi > 0 -- both\n" << "CHECK (((lo > 0) AND (hi > 0)))";
    QTest::newRow("group and comment") << "(lo > 0) -- low\n" << "CHECK ((lo > 0))";
}

void TestFConstDdl::checkClauseRunsOnTheServer()
{
    // The clause the builder writes is what the server stores, comments and all.
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // This is kWeird in quoted form, with its inner quotes doubled. The name tmp_chk can be reused
    // by each row because init rebuilds the table in between.
    const QString sql = QStringLiteral("ALTER TABLE ci.\"We;ird \"\"Tab\"\"\" ADD CONSTRAINT tmp_chk ") + KvCheckClause(text);
    QCOMPARE(FDb->exec(sql), QString());
    // The server prints the parsed expression, without comments and with its own parentheses, so
    // differently written texts such as "lo > 0" and "(lo > 0)" share one expected definition.
    QCOMPARE(constraintDef(*FDb, kWeird, QStringLiteral("tmp_chk")), expected);
}

void TestFConstDdl::addSourceRunsOnTheServer_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<TkvConstraintModel>("model");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("facts");
    auto base = [](int Kind, const QString &Name) {
        TkvConstraintModel m;
        m.Kind = Kind;
        // The prefix is handed over already quoted and with its dot, while Table and Name stay raw
        // for the builder to quote.
        m.TablePrefix = QuoteIdent(kSchema) + QLatin1Char('.');
        m.Table = kTable;
        m.Name = Name;
        // In the exclusion rows below, Mixed Col, which is in this list, comes out quoted, while
        // int4range(lo, hi), which is not, comes out as an expression.
        m.TableColumns = {QStringLiteral("id"), QStringLiteral("Mixed Col"), QStringLiteral("x\"y"), QStringLiteral("a.b"),
                          QStringLiteral("lo"), QStringLiteral("hi"), QStringLiteral("rng")};
        return m;
    };
    const QString head = QStringLiteral("ALTER TABLE \"Ddl.Sch\".\"Ta b;le\" ADD CONSTRAINT ");
    // Facts of a constraint with nothing special set. Check rows can't use it, since
    // constraintFacts adds a noinherit part for them.
    const QString plain = QStringLiteral("deferrable=false deferred=false valid=true options=<none> comment=<none>");

    // The definition printed for a key leaves out WITH and the tablespace. fillfactor=70 is
    // therefore confirmed through the facts, and the tablespace only by the compared lines and by
    // the server accepting them.
    TkvConstraintModel m = base(ckPrimary, QStringLiteral("Pk \"odd\".x"));
    m.Columns = {QStringLiteral("id"), QStringLiteral("Mixed Col")};
    m.Include = {QStringLiteral("x\"y")};
    m.IndexOptions = {QStringLiteral("fillfactor=70")};
    m.Tablespace = QStringLiteral("pg_default");
    m.HasComment = true;
    m.Comment = QStringLiteral("it's; \"the\" key");
    QTest::newRow("primary key, include, options, tablespace, comment")
        << false << m
        << QStringList{head + "\"Pk \"\"odd\"\".x\"", "PRIMARY KEY (id, \"Mixed Col\") INCLUDE (\"x\"\"y\") WITH (fillfactor='70')",
                       "USING INDEX", "TABLESPACE pg_default", ";",
                       "COMMENT ON CONSTRAINT \"Pk \"\"odd\"\".x\" ON \"Ddl.Sch\".\"Ta b;le\" IS 'it''s; \"the\" key'", ";"}
        << "PRIMARY KEY (id, \"Mixed Col\") INCLUDE (\"x\"\"y\")"
        << "deferrable=false deferred=false valid=true options=fillfactor=70 comment=it's; \"the\" key";

    // The dots in u.nnd and a.b are part of one identifier, so each must be quoted whole and not
    // split into schema and name.
    m = base(ckUnique, QStringLiteral("u.nnd"));
    m.Columns = {QStringLiteral("a.b")};
    m.NullsNotDistinct = true;
    m.Deferrable = m.InitiallyDeferred = true;
    QTest::newRow("unique nulls not distinct, deferred")
        << false << m << QStringList{head + "\"u.nnd\"", "UNIQUE NULLS NOT DISTINCT (\"a.b\")", "DEFERRABLE INITIALLY DEFERRED", ";"}
        << "UNIQUE NULLS NOT DISTINCT (\"a.b\") DEFERRABLE INITIALLY DEFERRED"
        << "deferrable=true deferred=true valid=true options=<none> comment=<none>";

    m = base(ckUnique, QStringLiteral("u_initially"));
    m.Columns = {QStringLiteral("lo")};
    // Deferrable stays unset, and the builder then leaves this flag out. PostgreSQL takes
    // INITIALLY DEFERRED alone to imply DEFERRABLE, so writing it would store deferrable=true
    // instead of the plain facts.
    m.InitiallyDeferred = true;
    QTest::newRow("initially deferred only with deferrable")
        << false << m << QStringList{head + "u_initially", "UNIQUE (lo)", ";"} << "UNIQUE (lo)" << plain;

    m = base(ckForeign, QStringLiteral("Fk Full"));
    m.FkColumns = {QStringLiteral("pid")};
    m.RefSchema = kSchema;
    m.RefTable = kParent;
    m.RefColumns = {QStringLiteral("Id")};
    m.MatchFull = true;
    // Action numbers are those of actionCodes_data: 3 is written as SET NULL and 2 as CASCADE.
    m.OnUpdate = 3;
    m.OnDelete = 2;
    m.Deferrable = true;
    m.NotValid = true;
    QTest::newRow("foreign key, every option")
        << false << m
        << QStringList{head + "\"Fk Full\"",
                       "FOREIGN KEY (pid) REFERENCES \"Ddl.Sch\".\"Pa\"\"rent\"(\"Id\") MATCH FULL ON UPDATE SET NULL ON DELETE CASCADE",
                       "DEFERRABLE NOT VALID", ";"}
        << "FOREIGN KEY (pid) REFERENCES \"Ddl.Sch\".\"Pa\"\"rent\"(\"Id\") MATCH FULL ON UPDATE SET NULL ON DELETE CASCADE "
           "DEFERRABLE NOT VALID"
        << "deferrable=true deferred=false valid=false options=<none> comment=<none>";

    m = base(ckForeign, QStringLiteral("fk_code"));
    m.FkColumns = {QStringLiteral("pcode")};
    m.RefSchema = kSchema;
    m.RefTable = kParent;
    m.RefColumns = {QStringLiteral("co.de")};
    // Only the delete action is set, yet ON UPDATE NO ACTION is written too. The server omits that
    // default when it prints the definition, so the lines and the definition differ here.
    m.OnDelete = 4;
    QTest::newRow("foreign key, default actions written")
        << false << m
        << QStringList{head + "fk_code",
                       "FOREIGN KEY (pcode) REFERENCES \"Ddl.Sch\".\"Pa\"\"rent\"(\"co.de\") ON UPDATE NO ACTION ON DELETE SET DEFAULT",
                       ";"}
        << "FOREIGN KEY (pcode) REFERENCES \"Ddl.Sch\".\"Pa\"\"rent\"(\"co.de\") ON DELETE SET DEFAULT" << plain;

    m = base(ckCheck, QStringLiteral("Chk; \"x\""));
    // The text is spread over several list entries at its line breaks, and the closing parenthesis
    // starts an entry of its own, clear of "-- ordered".
    m.Check = QStringLiteral("lo > 0 -- low end\nAND hi > lo -- ordered\n");
    m.NoInherit = true;
    m.NotValid = true;
    m.HasComment = true;
    m.Comment = QString();
    QTest::newRow("check with comments, no inherit, not valid, empty comment")
        << false << m
        << QStringList{head + "\"Chk; \"\"x\"\"\"", "CHECK (lo > 0 -- low end", "AND hi > lo -- ordered", ") NO INHERIT", "NOT VALID", ";",
                       "COMMENT ON CONSTRAINT \"Chk; \"\"x\"\"\" ON \"Ddl.Sch\".\"Ta b;le\" IS ''", ";"}
        << "CHECK (((lo > 0) AND (hi > lo))) NO INHERIT NOT VALID"
        << "deferrable=false deferred=false valid=false noinherit=true options=<none> comment=<none>";

    m = base(ckCheck, QStringLiteral("chk_group"));
    // Surrounding blanks are trimmed and the existing pair of parentheses serves as that of CHECK,
    // so no second pair is written.
    m.Check = QStringLiteral("  (lo <> 0)\n");
    QTest::newRow("check of one group") << false << m << QStringList{head + "chk_group", "CHECK (lo <> 0)", ";"}
                                        << "CHECK ((lo <> 0))"
                                        << "deferrable=false deferred=false valid=true noinherit=false options=<none> comment=<none>";

    m = base(ckExclude, QStringLiteral("Ex \"rng\""));
    m.Method = QStringLiteral("GIST");
    // The second element loses its outer blanks and the third, blank one is dropped. range_ops is
    // written but missing from the server's definition, because a default operator class is not
    // printed.
    m.Elements = {{QStringLiteral("rng"), QString(), QString(), QString(), QStringLiteral("&&")},
                  {QStringLiteral(" int4range(lo, hi) "), QString(), QString(), QStringLiteral("range_ops"), QStringLiteral("-|-")},
                  {QStringLiteral("  "), QString(), QString(), QString(), QStringLiteral("=")}};
    m.Where = QStringLiteral("id > 0");
    m.Tablespace = QStringLiteral("pg_default");
    m.Deferrable = true;
    QTest::newRow("exclusion, predicate, tablespace")
        << false << m
        << QStringList{head + "\"Ex \"\"rng\"\"\"", "EXCLUDE USING gist (rng WITH &&, int4range(lo, hi) range_ops WITH -|-)",
                       "USING INDEX", "TABLESPACE pg_default", "WHERE (id > 0) DEFERRABLE", ";"}
        << "EXCLUDE USING gist (rng WITH &&, int4range(lo, hi) WITH -|-) WHERE ((id > 0)) DEFERRABLE"
        << "deferrable=true deferred=false valid=true options=<none> comment=<none>";

    m = base(ckExclude, QStringLiteral("ex_btree"));
    m.Method = QStringLiteral("BTREE");
    // The fields are column or expression, direction, nulls order, operator class and operator,
    // but the class is written before the direction. The server prints neither int4_ops nor NULLS
    // FIRST, both being defaults here, the latter for DESC.
    m.Elements = {{QStringLiteral("Mixed Col"), QStringLiteral("DESC"), QStringLiteral("FIRST"), QStringLiteral("int4_ops"),
                   QStringLiteral("=")}};
    m.IndexOptions = {QStringLiteral("fillfactor=80")};
    QTest::newRow("btree exclusion, order and options")
        << false << m
        << QStringList{head + "ex_btree", "EXCLUDE USING btree (\"Mixed Col\" int4_ops DESC NULLS FIRST WITH =) WITH (fillfactor='80')",
                       ";"}
        << "EXCLUDE USING btree (\"Mixed Col\" DESC WITH =) WITH (fillfactor='80')"
        << "deferrable=false deferred=false valid=true options=fillfactor=80 comment=<none>";

    // With useLowerName true even id and pk_lower are quoted, though they don't need it. The
    // stored names are the same, so the server still prints a bare id.
    m = base(ckPrimary, QStringLiteral("pk_lower"));
    m.Columns = {QStringLiteral("id")};
    QTest::newRow("every name quoted")
        << true << m << QStringList{"ALTER TABLE \"Ddl.Sch\".\"Ta b;le\" ADD CONSTRAINT \"pk_lower\"", "PRIMARY KEY (\"id\")", ";"}
        << "PRIMARY KEY (id)" << plain;
}

void TestFConstDdl::addSourceRunsOnTheServer()
{
    QFETCH(bool, useLowerName);
    QFETCH(TkvConstraintModel, model);
    QFETCH(QStringList, lines);
    QFETCH(QString, definition);
    QFETCH(QString, facts);
    // Must be set before the builder is called, since its output depends on the flag.
    Option.UseLowerName = useLowerName;
    const QStringList add = KvConstraintAddSource(model);
    QCOMPARE(add, lines);
    // The entries have to be joined with line breaks: with blanks, a "--" comment in a check would
    // hide the rest of the statement.
    QCOMPARE(FDb->exec(add.join(QLatin1Char('\n'))), QString());
    QCOMPARE(constraintDef(*FDb, kTable, model.Name), definition);
    QCOMPARE(constraintFacts(*FDb, kTable, model.Name), facts);
    // The drop the window writes removes it again.
    QCOMPARE(FDb->exec(KvConstraintDropSource(kSchema, kTable, model.Name).join(QLatin1Char('\n'))), QString());
    // No row is found any more, and the lookup then gives an empty string.
    QCOMPARE(constraintDef(*FDb, kTable, model.Name), QString());
}

// Only the text is compared here, so s, t and c need not exist in the database;
// addSourceRunsOnTheServer executes the drop.
void TestFConstDdl::dropSource_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("drop");
    QTest::newRow("plain") << false << "s" << "t" << "c" << "ALTER TABLE s.t DROP CONSTRAINT c";
    QTest::newRow("hostile") << false << "Ddl.Sch" << "Ta b;le" << "C \"1\""
                             << "ALTER TABLE \"Ddl.Sch\".\"Ta b;le\" DROP CONSTRAINT \"C \"\"1\"\"\"";
    QTest::newRow("every name quoted") << true << "s" << "t" << "c" << "ALTER TABLE \"s\".\"t\" DROP CONSTRAINT \"c\"";
}

void TestFConstDdl::dropSource()
{
    QFETCH(bool, useLowerName);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, drop);
    Option.UseLowerName = useLowerName;
    // The parentheses around the list keep the preprocessor from taking its comma as a separator
    // of macro arguments.
    QCOMPARE(KvConstraintDropSource(schema, table, name), (QStringList{drop, QStringLiteral(";")}));
}

void TestFConstDdl::storageScript_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("tablespace");
    QTest::addColumn<QStringList>("expected");
    // Here the clause is one indented line, whereas KvConstraintAddSource puts USING INDEX and
    // TABLESPACE in separate entries.
    QTest::newRow("primary") << int(ckPrimary) << "pg_default" << QStringList{"        USING INDEX TABLESPACE pg_default"};
    QTest::newRow("unique, hostile name") << int(ckUnique) << "Fast \"Space\""
                                          << QStringList{"        USING INDEX TABLESPACE \"Fast \"\"Space\"\"\""};
    QTest::newRow("no tablespace") << int(ckPrimary) << QString() << QStringList();
    // An exclusion constraint gets no storage line even with a tablespace set, although the ADD
    // statement does write one for it.
    QTest::newRow("exclusion") << int(ckExclude) << "pg_default" << QStringList();
    QTest::newRow("foreign") << int(ckForeign) << "pg_default" << QStringList();
    QTest::newRow("check") << int(ckCheck) << "pg_default" << QStringList();
}

void TestFConstDdl::storageScript()
{
    QFETCH(int, kind);
    QFETCH(QString, tablespace);
    QFETCH(QStringList, expected);
    TkvConstraintModel m;
    m.Kind = kind;
    m.Tablespace = tablespace;
    QCOMPARE(KvConstraintStorageScript(m), expected);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below,
// after the class.
KV_TEST_MAIN_CORE(TestFConstDdl)
#include "test_fconst_ddl.moc"

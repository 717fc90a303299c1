// The program-unit DDL builders without a display: the type texts (composite padding and
// COLLATE, enum labels as literals, range and base options), the server definition's header
// rewritten for script output without touching the body, the access-list statements, the drop
// statements and the re-create of a type, the templates of new units and the rename inside the
// text. Round trips on the server use names that need quoting, beside units named t and f whose
// neighbours "t" and "f" carry the quotes in their names: a statement meant for one must never
// reach the other. The window itself is tested against the server in test_fsource.
#include "fsource_ddl.h"
#include "kvdb.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// QTest columns look their type up through Qt's metatype system. The range struct is used as a
// column itself; the attribute struct is used as a QList, for which declaring the element type is
// enough.
Q_DECLARE_METATYPE(TkvRangeType)
Q_DECLARE_METATYPE(TkvTypeAttribute)

namespace {

// Upper case, a space, double quotes and a dot in one schema name: it works in SQL only as "Unit
// ""S"".x". A builder that leaves out the quoting, forgets to double the quotes or splits at the
// dot yields a different name.
const QString kSchema = QStringLiteral("Unit \"S\".x");

// Text is taken by value because replace() changes it in place. Quotes are doubled, so it's
// becomes 'it''s'; backslashes pass through unchanged, which suits standard-conforming strings.
QString literal(QString Text)
{
    return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// The units of the schema as the catalogue lists them: routines with their arguments, types
// with their labels, comment and access list.
QString unitsOf(const KvTestDatabase &Db)
{
    // The schema name is escaped twice, from the inside out: first as a quoted identifier, because
    // the regnamespace cast parses its input as one, then as a string literal around that. The one
    // arg() call fills both %1 places. Sorting inside string_agg gives each unit a fixed place on
    // its own line, so two snapshots can be compared as text and split at the newlines. Of the
    // types, only enums (typtype 'e') are listed.
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(x, E'\\n' ORDER BY x) FROM ("
        "SELECT p.oid::regprocedure::text AS x FROM pg_proc p WHERE p.pronamespace = %1::regnamespace "
        "UNION ALL SELECT format('%s %s %s %s', t.oid::regtype, "
        " (SELECT array_agg(e.enumlabel ORDER BY e.enumsortorder) FROM pg_enum e WHERE e.enumtypid = t.oid), "
        " coalesce(obj_description(t.oid, 'pg_type'), '<none>'), coalesce(t.typacl::text, '<default>')) "
        "FROM pg_type t WHERE t.typnamespace = %1::regnamespace AND t.typtype = 'e') u")
                         .arg(literal(QLatin1Char('"') + QString(kSchema).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'))));
}

QString fixture()
{
    // A fixture that cannot be read yields an empty script, not an error here; the server tests
    // notice it when they look for the fixture's units in their first snapshot.
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/source_ddl_fixture.sql")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test runs each slot without the _data suffix as a test and calls the matching _data slot
// first to fill its rows. The builder tests compare plain text and need no server;
// dropsReachOnlyTheirUnit and typeRecreateOnTheServer run the same builders' output against a
// database filled from the fixture.
class TestFSourceDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void enumLabelsAreLiterals_data();
    void enumLabelsAreLiterals();
    void compositeAttributes_data();
    void compositeAttributes();
    void rangeOptions_data();
    void rangeOptions();
    void baseTypeOptions();
    void scriptHeaderOnly_data();
    void scriptHeaderOnly();
    void splProcedure_data();
    void splProcedure();
    void aclStatements_data();
    void aclStatements();
    void commentStatement();
    void templatesNameTheUnit_data();
    void templatesNameTheUnit();
    void procedureTemplateFollowsTheServer_data();
    void procedureTemplateFollowsTheServer();
    void renameInText_data();
    void renameInText();
    void catalogueSQLPerKind_data();
    void catalogueSQLPerKind();
    void packageBodyBackupStaysInItsFolder_data();
    void packageBodyBackupStaysInItsFolder();
    void dropStatement_data();
    void dropStatement();
    void dropsReachOnlyTheirUnit();
    void typeRecreate_data();
    void typeRecreate();
    void typeRecreateOnTheServer();
};

void TestFSourceDdl::init()
{
    // Option is global and the quoting of names depends on it. Qt Test calls init() before each
    // data row, so no row sees settings left by an earlier one.
    KvResetOptions();
    Option.UseLowerName = false; // names quoted only where they need it
}

void TestFSourceDdl::enumLabelsAreLiterals_data()
{
    // The expected text is given line by line: a comma ends each label but the last, and the
    // terminator stands on a line of its own.
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three") << QStringList{"a", "b", "c"}
                           << QStringList{"CREATE TYPE s.e", "AS ENUM (", "    'a',", "    'b',", "    'c'", ")", ";"};
    // Each quote is doubled without regard to its neighbours: the two in x''y become four. A
    // builder that took '' for an already escaped quote would change the label.
    QTest::newRow("quote") << QStringList{"it's", "x''y"}
                           << QStringList{"CREATE TYPE s.e", "AS ENUM (", "    'it''s',", "    'x''''y'", ")", ";"};
    // PostgreSQL allows an enum without labels, so the empty list must still give a complete
    // statement.
    QTest::newRow("none") << QStringList{} << QStringList{"CREATE TYPE s.e", "AS ENUM (", ")", ";"};
}

void TestFSourceDdl::enumLabelsAreLiterals()
{
    QFETCH(QStringList, labels);
    QFETCH(QStringList, expected);
    QCOMPARE(EnumTypeText(QStringLiteral("s.e"), labels), expected);
}

void TestFSourceDdl::compositeAttributes_data()
{
    QTest::addColumn<QList<TkvTypeAttribute>>("attributes");
    QTest::addColumn<QStringList>("expected");
    // The name column is 30 characters wide: "a" is followed by 29 spaces, then the type.
    const QString pad = QStringLiteral("a").leftJustified(30);
    // The comma must follow the COLLATE clause, not the type name. An attribute with an empty
    // collation gets no clause at all.
    QTest::newRow("collate and comma") << QList<TkvTypeAttribute>{{"a", "text", "pg_catalog.\"C\"", ""}, {"b", "integer", "", ""}}
                                       << QStringList{"CREATE TYPE s.t", "AS (", "    " + pad + "text COLLATE pg_catalog.\"C\",",
                                                      "    " + QStringLiteral("b").leftJustified(30) + "integer", ")", ";"};
    const QString longName = QString(30, QLatin1Char('x'));
    QTest::newRow("30 characters") << QList<TkvTypeAttribute>{{longName, "date", "", ""}}
                                   << QStringList{"CREATE TYPE s.t", "AS (", "    " + longName + "date", ")", ";"};
    QTest::newRow("no attributes") << QList<TkvTypeAttribute>{} << QStringList{"CREATE TYPE s.t", "AS (", ")", ";"};
    // An attribute whose name is itself a quoted identifier keeps its quotes.
    QTest::newRow("quoted name") << QList<TkvTypeAttribute>{{"\"b\"", "text", ""}}
                                 << QStringList{"CREATE TYPE s.t", "AS (", "    " + QStringLiteral("\"\"\"b\"\"\"").leftJustified(30) + "text",
                                                ")", ";"};
}

void TestFSourceDdl::compositeAttributes()
{
    QFETCH(QList<TkvTypeAttribute>, attributes);
    QFETCH(QStringList, expected);
    QCOMPARE(CompositeTypeText(QStringLiteral("s.t"), attributes), expected);
}

void TestFSourceDdl::rangeOptions_data()
{
    QTest::addColumn<TkvRangeType>("range");
    QTest::addColumn<QStringList>("expected");
    // An empty field means the option is left out. Only SUBTYPE, which CREATE TYPE requires, is
    // set here, so it is the only line in the parentheses.
    QTest::newRow("subtype only") << TkvRangeType{"integer", "", "", "", "", ""}
                                  << QStringList{"CREATE TYPE s.r", "AS RANGE (", "    SUBTYPE = integer", ")", ";"};
    // The fields follow the order of the expected lines. From the second option on the comma leads
    // the line, so an option can be left out without touching the line before it.
    QTest::newRow("everything") << TkvRangeType{"text", "pg_catalog.text_ops", "pg_catalog.\"C\"", "s.canon", "s.diff", "s.rs"}
                                << QStringList{"CREATE TYPE s.r", "AS RANGE (", "    SUBTYPE = text",
                                               "  , SUBTYPE_OPCLASS = pg_catalog.text_ops", "  , COLLATION = pg_catalog.\"C\"",
                                               "  , CANONICAL = s.canon", "  , SUBTYPE_DIFF = s.diff",
                                               "  , MULTIRANGE_TYPE_NAME = s.rs", ")", ";"};
}

void TestFSourceDdl::rangeOptions()
{
    QFETCH(TkvRangeType, range);
    QFETCH(QStringList, expected);
    QCOMPARE(RangeTypeText(QStringLiteral("s.r"), range), expected);
}

void TestFSourceDdl::baseTypeOptions()
{
    // The receive function is never set, and the expected text has no line for it: support
    // functions without a name are skipped.
    TkvBaseType b;
    b.Input = QStringLiteral("s.t_in");
    b.Output = QStringLiteral("s.t_out");
    b.Send = QStringLiteral("s.t_send");
    // The values are the codes pg_type stores: length -1 is written as VARIABLE, alignment i as
    // int4 and storage x as extended.
    b.Length = -1;
    b.Align = QStringLiteral("i");
    b.Storage = QStringLiteral("x");
    b.Category = QStringLiteral("U");
    // Whether there is a default is a flag apart from its text, so that an empty default can be
    // told from none.
    b.HasDefault = true;
    b.Default = QStringLiteral("it's");
    b.Delimiter = QStringLiteral(",");
    b.Collatable = true;
    // The extra parentheses round the expected list are needed: the preprocessor would otherwise
    // take the commas inside the braces for further macro arguments.
    QCOMPARE(BaseTypeText(QStringLiteral("s.t"), b),
             (QStringList{"CREATE TYPE s.t", "(", "    INPUT = s.t_in", "  , OUTPUT = s.t_out", "  , SEND = s.t_send",
                          "  , INTERNALLENGTH = VARIABLE", "  , ALIGNMENT = int4", "  , STORAGE = extended",
                          "  , CATEGORY = 'U'", "  , PREFERRED = FALSE", "  , DEFAULT = 'it''s'", "  , DELIMITER = ','",
                          "  , COLLATABLE = TRUE", ")", ";"}));
    // The same struct goes on with a few fields changed. A positive length is written as a number,
    // and PASSEDBYVALUE is a bare keyword without a value.
    b.Length = 8;
    b.ByValue = true;
    // The text it's is still in Default; the flag alone has to suppress the line.
    b.HasDefault = false;
    b.Element = QStringLiteral("s.other");
    const QStringList lines = BaseTypeText(QStringLiteral("s.t"), b);
    QVERIFY(lines.contains(QStringLiteral("  , INTERNALLENGTH = 8")));
    QVERIFY(lines.contains(QStringLiteral("  , PASSEDBYVALUE")));
    QVERIFY(lines.contains(QStringLiteral("  , ELEMENT = s.other")));
    // The lines are joined first because contains() on a list matches whole elements only, while
    // here the word must not turn up anywhere in the text.
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("DEFAULT")));
}

void TestFSourceDdl::scriptHeaderOnly_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("serverSchema");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QStringList>("expected");
    // The body names rt.f and rt.g with their schema on purpose: whatever happens to the header,
    // these must come out unchanged. The final newline of the definition must not produce an empty
    // last line.
    const QString def = QStringLiteral("CREATE OR REPLACE FUNCTION rt.f(a integer)\n RETURNS integer\n LANGUAGE sql\n"
                                       "AS $function$SELECT rt.f(1) + rt.g()$function$\n");
    const QStringList body{" RETURNS integer", " LANGUAGE sql", "AS $function$SELECT rt.f(1) + rt.g()$function$"};
    // Without the script flag the prefix is ignored: the header keeps rt.f although "rt". was
    // passed.
    QTest::newRow("window keeps it") << def << "rt" << "\"rt\"." << false
                                     << (QStringList{"CREATE OR REPLACE FUNCTION rt.f(a integer)"} + body);
    QTest::newRow("schema omitted") << def << "rt" << "" << true << (QStringList{"CREATE OR REPLACE FUNCTION f(a integer)"} + body);
    QTest::newRow("schema quoted") << def << "rt" << "\"rt\"." << true
                                   << (QStringList{"CREATE OR REPLACE FUNCTION \"rt\".f(a integer)"} + body);
    // The schema is passed as the server wrote it, quotes included, since that is the form to be
    // found in the header. With an empty prefix its dot goes too, leaving p().
    const QString proc = QStringLiteral("CREATE OR REPLACE PROCEDURE \"My S\".p()\n LANGUAGE sql\nAS $procedure$SELECT 1$procedure$\n");
    QTest::newRow("procedure") << proc << "\"My S\"" << "" << true
                               << QStringList{"CREATE OR REPLACE PROCEDURE p()", " LANGUAGE sql", "AS $procedure$SELECT 1$procedure$"};
}

void TestFSourceDdl::scriptHeaderOnly()
{
    QFETCH(QString, definition);
    QFETCH(QString, serverSchema);
    QFETCH(QString, prefix);
    QFETCH(bool, script);
    QFETCH(QStringList, expected);
    QCOMPARE(RoutineDefinitionText(definition, serverSchema, prefix, script), expected);
}

void TestFSourceDdl::splProcedure_data()
{
    QTest::addColumn<bool>("definer");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("expected");
    // Only invoker rights need a line, as definer rights are the default of an SPL procedure. An
    // empty argument list still gives the parentheses.
    QTest::newRow("invoker, no arguments") << false << "" << QStringList{"CREATE OR REPLACE PROCEDURE s.p()", "AUTHID CURRENT_USER", "IS", "BEGIN", "  NULL;", "END"};
    QTest::newRow("definer") << true << "a integer" << QStringList{"CREATE OR REPLACE PROCEDURE s.p(a integer)", "IS", "BEGIN", "  NULL;", "END"};
}

void TestFSourceDdl::splProcedure()
{
    QFETCH(bool, definer);
    QFETCH(QString, args);
    QFETCH(QStringList, expected);
    // The body starts and ends with a newline, yet the expected lines have no blank one after IS
    // or after END: the builder has to drop both.
    QCOMPARE(ProcedureSPLText(QStringLiteral("s."), QStringLiteral("p"), args, definer, QStringLiteral("\nBEGIN\n  NULL;\nEND\n")),
             expected);
}

void TestFSourceDdl::aclStatements_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QStringList>("expected");
    const QString on = QStringLiteral(" ON FUNCTION s.f(a integer)");
    // Both revokes come first so that the grants start from nothing. Without them, the rights
    // PUBLIC and the owner hold by default on a new function would survive, even where the stored
    // list lacks them.
    const QStringList revoke{"REVOKE ALL" + on + " FROM PUBLIC", ";", "REVOKE ALL" + on + " FROM own", ";"};
    // A null access list means the object still has its default privileges, so no statement is
    // written. That differs from an empty list, tested below, where the revokes must run and no
    // grant follows.
    QTest::newRow("defaults") << QStringList{} << true << QStringList{};
    QTest::newRow("public revoked")
        << QStringList{"own=X/own", "\"Bob Smith\"=X*/own"} << false
        << (revoke + QStringList{"GRANT EXECUTE" + on + " TO own", ";", "GRANT EXECUTE" + on + " TO \"Bob Smith\" WITH GRANT OPTION", ";"});
    // Nothing before the equals sign stands for PUBLIC.
    QTest::newRow("public kept") << QStringList{"=X/own", "own=X/own"} << false
                                 << (revoke + QStringList{"GRANT EXECUTE" + on + " TO PUBLIC", ";", "GRANT EXECUTE" + on + " TO own", ";"});
    QTest::newRow("nothing left") << QStringList{} << false << revoke;
    // A role named "own" (quotes included) beside own: the grant goes to that role.
    QTest::newRow("role whose name is a quoted identifier")
        << QStringList{"own=X/own", "\"\"\"own\"\"\"=X/own"} << false
        << (revoke + QStringList{"GRANT EXECUTE" + on + " TO own", ";", "GRANT EXECUTE" + on + " TO \"\"\"own\"\"\"", ";"});
}

void TestFSourceDdl::aclStatements()
{
    QFETCH(QStringList, items);
    QFETCH(bool, isNull);
    QFETCH(QStringList, expected);
    QCOMPARE(AclText(QStringLiteral("FUNCTION"), QStringLiteral("s.f(a integer)"), QStringLiteral("own"), items, isNull), expected);
}

void TestFSourceDdl::commentStatement()
{
    QCOMPARE(CommentText(QStringLiteral("TYPE"), QStringLiteral("s.t"), QStringLiteral("it's")),
             (QStringList{"COMMENT ON TYPE s.t IS 'it''s'", ";"}));
    // No comment gives no statement, rather than one that sets an empty text.
    QVERIFY(CommentText(QStringLiteral("TYPE"), QStringLiteral("s.t"), QString()).isEmpty());
}

void TestFSourceDdl::templatesNameTheUnit_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // The name New F has a space and capitals and so needs quotes, while the schema s stays bare
    // under the options set in init().
    QTest::newRow("function") << int(otFunction) << "CREATE FUNCTION s.\"New F\"() /* (引数, 引数...) */" << "";
    QTest::newRow("procedure") << int(otProcedure) << "CREATE PROCEDURE s.\"New F\"() /* (引数, 引数...) */" << "";
    QTest::newRow("package") << int(otPackage) << "CREATE PACKAGE s.\"New F\"" << "";
    QTest::newRow("package body") << int(otPackageBody) << "CREATE PACKAGE BODY s.\"New F\"" << "";
    QTest::newRow("type") << int(otType) << "CREATE TYPE s.\"New F\"" << "CREATE TYPE name";
}

void TestFSourceDdl::templatesNameTheUnit()
{
    QFETCH(int, type);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QStringList lines = UnitTemplate(type, QStringLiteral("s"), QStringLiteral("New F"));
    // Checked before first() and last(), which must not be called on an empty list.
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.first(), first);
    QCOMPARE(lines.last(), last);
    // A table is no program unit: the result is an empty list, not a failure.
    QVERIFY(UnitTemplate(otTable, QStringLiteral("s"), QStringLiteral("x")).isEmpty());
}

void TestFSourceDdl::procedureTemplateFollowsTheServer_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("native");
    // Versions are in the server's numeric form, 100000 for 10 and 110000 for 11. Native
    // procedures begin at 110000, so the first two rows sit on either side of that limit.
    QTest::newRow("PostgreSQL 10") << 100000 << false << false;
    QTest::newRow("PostgreSQL 11") << 110000 << false << true;
    QTest::newRow("PostgreSQL 15") << 150000 << false << true;
    QTest::newRow("Advanced Server 15") << 150000 << true << false;
}

// PostgreSQL's own procedures take a body in a language ("AS $$ ... $$ LANGUAGE plpgsql"); the
// IS form is Advanced Server's (and the only one before PostgreSQL had procedures).
void TestFSourceDdl::procedureTemplateFollowsTheServer()
{
    QFETCH(int, version);
    QFETCH(bool, advanced);
    QFETCH(bool, native);
    TkvUnitServer server;
    server.Version = version;
    server.PostgresPlus = advanced;
    const QStringList lines = UnitTemplate(otProcedure, QStringLiteral("s"), QStringLiteral("p"), server);
    QCOMPARE(lines.first(), QStringLiteral("CREATE PROCEDURE s.p() /* (引数, 引数...) */"));
    // contains() compares whole lines, so this finds an IS that stands alone and not the letters
    // within another line. Exactly one of the two forms may be present.
    QCOMPARE(lines.contains(QStringLiteral("IS")), !native);
    QCOMPARE(lines.contains(QStringLiteral("$$ LANGUAGE plpgsql;")), native);
    QCOMPARE(lines.contains(QStringLiteral("AS $$")), native);
}

void TestFSourceDdl::renameInText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("schema");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");
    // Only the header changes: s.f() in the second line stays. The F of FUNCTION stays as well, so
    // the search must match the name as a name and not as a letter.
    QTest::newRow("name") << QStringList{"CREATE FUNCTION s.f() RETURNS int", "AS $$ SELECT s.f() $$;"} << false << "f" << "g"
                          << QStringList{"CREATE FUNCTION s.g() RETURNS int", "AS $$ SELECT s.f() $$;"};
    // The line searched for need not be the first of the text: the note ahead of it is passed
    // over. S is found for s, the new name is quoted as it needs to be, and the later s.t is left
    // alone.
    QTest::newRow("schema, any case") << QStringList{"-- note", "CREATE TYPE S.t", "x s.t"} << true << "s" << "Other"
                                      << QStringList{"-- note", "CREATE TYPE \"Other\".t", "x s.t"};
    QTest::newRow("absent") << QStringList{"CREATE TYPE a.b"} << false << "zz" << "yy" << QStringList{"CREATE TYPE a.b"};
}

void TestFSourceDdl::renameInText()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, schema);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);
    // The search text and its replacement are built by the same function, so whatever it puts
    // round a name is present on both sides and survives the exchange. The lines are changed in
    // place; QFETCH made them a local copy.
    const bool changed = schema ? ReplaceInFirstLine(lines, SchemaRenameText(before), SchemaRenameText(after))
                                : ReplaceInFirstLine(lines, NameRenameText(before), NameRenameText(after));
    QCOMPARE(lines, expected);
    // The tag is a C string, so it is wrapped to compare its characters and not its address. A
    // name that is not found must return false and leave the lines as they were.
    QCOMPARE(changed, QTest::currentDataTag() != QLatin1String("absent"));
}

void TestFSourceDdl::catalogueSQLPerKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QString>("mustHave");
    QTest::addColumn<QString>("mustLack");
    // The two text columns are a fragment the query must contain and one it must not. A function's
    // query may not ask for :SCHEMA, as a schema and name would not tell overloads apart.
    QTest::newRow("function") << int(otFunction) << 150000 << false << "pg_get_functiondef" << ":SCHEMA";
    QTest::newRow("native procedure") << int(otProcedure) << 110000 << false << "pg_get_functiondef" << ":SCHEMA";
    // An SPL procedure is put together from its stored source, so the version alone must not lead
    // to pg_get_functiondef: 150000 is above the limit for native procedures.
    QTest::newRow("SPL procedure") << int(otProcedure) << 150000 << true << "prosrc" << "pg_get_functiondef";
    // pg_type has the typacl column from PostgreSQL 9.2 on; a query naming it would fail on 9.1.
    QTest::newRow("type, 9.1") << int(otType) << 90100 << false << ":OBJNAME" << "typacl";
    QTest::newRow("type, 15") << int(otType) << 150000 << false << "typacl" << ":OID";
    QTest::newRow("package body") << int(otPackageBody) << 90500 << true << "pkgbodysrc" << ":OID";
}

void TestFSourceDdl::catalogueSQLPerKind()
{
    QFETCH(int, type);
    QFETCH(int, version);
    QFETCH(bool, plus);
    QFETCH(QString, mustHave);
    QFETCH(QString, mustLack);
    TkvUnitServer s;
    s.Version = version;
    s.PostgresPlus = plus;
    const QString sql = SourceQuerySQL(type, s);
    QVERIFY2(sql.contains(mustHave), qPrintable(sql));
    QVERIFY2(!sql.contains(mustLack), qPrintable(sql));
    QVERIFY(SourceQuerySQL(otTable, s).isEmpty());
}

void TestFSourceDdl::packageBodyBackupStaysInItsFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "pkg" << "" << "pkg.SQL";
    // The slashes are removed and the dots kept: ../../etc/pkg turns into ....etcpkg, a plain file
    // name that can no longer leave the folder.
    QTest::newRow("climbing") << "../../etc/pkg" << "" << "....etcpkg.SQL";
    // A name made of dots alone has no usable character left, so underscores take its place.
    QTest::newRow("dots only") << ".." << "" << "___.SQL";
    // An existing backup is not overwritten: the next free name gets a number, pkg01.SQL.
    QTest::newRow("taken") << "pkg" << "pkg.SQL" << "pkg01.SQL";
}

void TestFSourceDdl::packageBodyBackupStaysInItsFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!existing.isEmpty()) {
        // Opening the file for writing is enough to create it; it is closed at the end of the
        // block, before the name is asked for.
        QFile f(dir.filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString file = PackageBodyBackupFile(dir.path(), name);
    // Both paths go through QFileInfo so that they are compared in the same absolute form.
    QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(QFileInfo(file).fileName(), expected);
    // The function only chooses a name; creating the file is left to the caller.
    QVERIFY(!QFileInfo::exists(file));
}

void TestFSourceDdl::dropStatement_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("takesCascade");
    // The schema already in its quoted form, with the dot that ends the prefix; %1 takes the kind
    // of unit.
    const QString s = QStringLiteral("DROP %1 \"Unit \"\"S\"\".x\".");
    // The quotes belong to the name, so "f" becomes """f""". Written as "f", the statement would
    // drop the neighbour f.
    QTest::newRow("function overload, its name a quoted identifier")
        << int(otFunction) << false << "\"f\"" << "a integer" << false << s.arg("FUNCTION") + "\"\"\"f\"\"\"(a integer)" << true;
    // A function without arguments still needs its empty parentheses, and the dot in F.n stays
    // inside the quotes instead of separating a schema.
    QTest::newRow("function, cascade") << int(otFunction) << false << "F.n" << "" << true << s.arg("FUNCTION") + "\"F.n\"() CASCADE"
                                       << true;
    QTest::newRow("native procedure") << int(otProcedure) << false << "P.roc" << "INOUT a integer" << true
                                      << s.arg("PROCEDURE") + "\"P.roc\"(INOUT a integer) CASCADE" << true;
    // Arguments and cascade are both passed in, and neither may appear in the statement.
    QTest::newRow("SPL procedure: no arguments, no cascade") << int(otProcedure) << true << "P.roc" << "a integer" << true
                                                             << s.arg("PROCEDURE") + "\"P.roc\"" << false;
    QTest::newRow("package") << int(otPackage) << true << "Pkg" << "" << true << s.arg("PACKAGE") + "\"Pkg\"" << true;
    QTest::newRow("package body") << int(otPackageBody) << true << "Pkg" << "" << false << s.arg("PACKAGE BODY") + "\"Pkg\"" << true;
    QTest::newRow("type, cascade") << int(otType) << false << "\"t\"" << "" << true << s.arg("TYPE") + "\"\"\"t\"\"\" CASCADE" << true;
    // The two functions answer separately: for a table the statement is empty although the cascade
    // question is answered with true. A caller has to test the statement itself.
    QTest::newRow("no program unit") << int(otTable) << false << "t" << "" << false << "" << true;
}

void TestFSourceDdl::dropStatement()
{
    QFETCH(int, type);
    QFETCH(bool, plus);
    QFETCH(QString, name);
    QFETCH(QString, identity);
    QFETCH(bool, cascade);
    QFETCH(QString, expected);
    QFETCH(bool, takesCascade);
    TkvUnitServer server;
    server.Version = 150000;
    server.PostgresPlus = plus;
    QCOMPARE(UnitDropStatement(type, server, kSchema, name, identity, cascade), expected);
    QCOMPARE(UnitDropTakesCascade(type, server), takesCascade);
}

void TestFSourceDdl::dropsReachOnlyTheirUnit()
{
    KvTestDatabase db(QStringLiteral("fsddldr"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture()), QString());
    TkvUnitServer server;
    server.Version = 150000;
    const QString before = unitsOf(db);
    // Makes sure the type with the quotes in its name exists before anything is dropped.
    QVERIFY(before.contains(QStringLiteral("\"\"\"t\"\"\"")));
    // No cascade: the drop succeeds only if nothing depends on the type, so it cannot take other
    // units along unnoticed. An empty result from exec stands for success.
    QCOMPARE(db.exec(UnitDropStatement(otType, server, kSchema, QStringLiteral("\"t\""), QString(), false)), QString());
    QCOMPARE(db.exec(UnitDropStatement(otFunction, server, kSchema, QStringLiteral("\"f\""), QStringLiteral("a integer"), false)),
             QString());
    QCOMPARE(db.exec(UnitDropStatement(otProcedure, server, kSchema, QStringLiteral("P.roc"), QStringLiteral("INOUT a integer"), true)),
             QString());
    // Exactly those three are gone.
    QStringList left = before.split(QLatin1Char('\n'));
    left.removeIf([](const QString &Unit) {
        // The snapshot shows argument types without names, hence (integer) here although the drop
        // was given "a integer". Other overloads of the function do not match.
        return Unit.contains(QStringLiteral("\"\"\"t\"\"\"")) || Unit.contains(QStringLiteral("\"\"\"f\"\"\"(integer)"))
               || Unit.contains(QStringLiteral("P.roc"));
    });
    // Guards the filter itself: if it also matched a neighbour, the expected list would lose that
    // unit and could hide a wrong drop.
    QCOMPARE(left.size(), before.split(QLatin1Char('\n')).size() - 3);
    QCOMPARE(unitsOf(db), left.join(QLatin1Char('\n')));
}

void TestFSourceDdl::typeRecreate_data()
{
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<bool>("aclIsNull");
    QTest::addColumn<QStringList>("expected");
    const QString t = QStringLiteral("\"Unit \"\"S\"\".x\".\"\"\"t\"\"\"");
    const QStringList drop{"DROP TYPE " + t, ";"};
    const QStringList acl{"REVOKE ALL ON TYPE " + t + " FROM PUBLIC", ";", "REVOKE ALL ON TYPE " + t + " FROM own", ";",
                          "GRANT USAGE ON TYPE " + t + " TO own", ";"};
    // The terminator is recognised despite the spaces round it and is kept as written. The access
    // list goes between the CREATE and the statements that follow it.
    QTest::newRow("privileges right after the CREATE")
        << QStringList{"CREATE TYPE x AS ENUM ('a')", " ; ", "COMMENT ON TYPE x IS 'c'", ";"} << false
        << (drop + QStringList{"CREATE TYPE x AS ENUM ('a')", " ; "} + acl + QStringList{"COMMENT ON TYPE x IS 'c'", ";"});
    // Without the added terminator the first REVOKE would run into the CREATE statement.
    QTest::newRow("a text without its terminator") << QStringList{"CREATE TYPE x AS ENUM ('a')"} << false
                                                   << (drop + QStringList{"CREATE TYPE x AS ENUM ('a')", ";"} + acl);
    // The test passes the same access item for each row, so here the null flag must win over a
    // list that is not empty.
    QTest::newRow("the default privileges") << QStringList{"CREATE TYPE x AS ENUM ('a')", ";"} << true
                                            << (drop + QStringList{"CREATE TYPE x AS ENUM ('a')", ";"});
}

void TestFSourceDdl::typeRecreate()
{
    QFETCH(QStringList, text);
    QFETCH(bool, aclIsNull);
    QFETCH(QStringList, expected);
    // The text is carried over as it is: its CREATE TYPE x stays, while the drop and the
    // privileges use the schema and name passed in. The caller must therefore supply a text that
    // creates that very type. In the item own=U/own, U is USAGE.
    QCOMPARE(TypeRecreateScript(kSchema, QStringLiteral("\"t\""), text, QStringLiteral("own"), QStringList{"own=U/own"}, aclIsNull),
             expected);
}

void TestFSourceDdl::typeRecreateOnTheServer()
{
    KvTestDatabase db(QStringLiteral("fsddlty"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture()), QString());
    const KvServerInfo srv = db.server();
    // Loading goes through the program's own connection and query classes, while the script and
    // the snapshots use the test database's helper.
    TkvConnection connection;
    connection.SetParam(QStringLiteral("Server"), srv.host);
    connection.SetParam(QStringLiteral("Port"), srv.port);
    connection.SetParam(QStringLiteral("Database"), db.name());
    connection.SetParam(QStringLiteral("User_Name"), srv.user);
    connection.SetParam(QStringLiteral("Password"), srv.password);
    connection.Open();
    // Declared after the connection it points to, so it is destroyed first.
    TkvQuery query;
    query.SetConnection(&connection);
    query.SetReadOnly(true);
    TkvUnitRequest r;
    r.ObjectType = otType;
    r.Schema = kSchema;
    // The bare name as the catalogue holds it, quotes being part of it. SchemaPrefix, in contrast,
    // is ready SQL with its final dot, as the first loaded line shows.
    r.Name = QStringLiteral("\"t\"");
    r.SchemaPrefix = QLatin1Char('"') + QString(kSchema).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QStringLiteral("\".");
    // The real version, not a fixed one as in the tests without a server, because the catalogue
    // query depends on it.
    r.Server.Version = connection.ServerVersion();
    const TkvUnitSource unit = KvLoadUnitSource(&query, r);
    QVERIFY(unit.Found);
    QCOMPARE(unit.Lines.first(), QStringLiteral("CREATE TYPE \"Unit \"\"S\"\".x\".\"\"\"t\"\"\""));
    const QString before = unitsOf(db);
    // The text as loaded, with a label added in front.
    QStringList text = unit.Lines;
    // Inserted right after the opening line because the new label can then always end in a comma;
    // at the end, the line before it would need one as well.
    text.insert(text.indexOf(QStringLiteral("AS ENUM (")) + 1, QStringLiteral("    'new',"));
    // Owner and access list come from the loaded unit, since DROP TYPE discards the privileges and
    // the script has to restore them.
    QCOMPARE(db.exec(TypeRecreateScript(kSchema, r.Name, text, unit.Owner, unit.AclItems, unit.AclIsNull).join(QLatin1Char('\n'))),
             QString());
    // The label is there; comment, privileges and the neighbour t are as they were.
    QCOMPARE(unitsOf(db), QString(before).replace(QStringLiteral("{a,it's}"), QStringLiteral("{new,a,it's}")));
    // Shows that the replacement above had something to replace; otherwise two unchanged snapshots
    // could compare as equal. The replacement changes every occurrence, so the comparison also
    // relies on one type alone having these labels.
    QVERIFY(before.contains(QStringLiteral("{a,it's}")));
    QVERIFY(before.contains(QStringLiteral("Unit Reader")));
}

KV_TEST_MAIN_CORE(TestFSourceDdl)
#include "test_fsource_ddl.moc"

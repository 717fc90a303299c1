// The aggregate DDL builders without a display: the CREATE AGGREGATE statement of every option and
// kind, its argument text, the drop, the comment and privilege statements that follow a re-create,
// the rename of a new aggregate's header, the template and the catalogue statement per server
// version. Round trips read aggregates whose names, support functions and sort operator need
// quoting, write them into a second database and compare the catalogue's rows: the support
// function "add" (quotes part of its name) must not become add, an empty access list must stay
// empty, and a name holding "(" must still be granted on.
#include "faggregate_ddl.h"
#include "kvdb.h"
#include "kvsub_funcargs.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QFile>

#include <memory>

namespace {

// The name holds quotes, a space and a dot, so a builder that leaves it unquoted, keeps its quotes
// single or splits at the dot yields a different object. Quoted rightly it reads "Agg ""S"".x".
const QString kSchema = QStringLiteral("Agg \"S\".x");

// Returns the fixture SQL, either whole or cut at the marker line, so that a round trip's target
// database gets what the aggregates build on but not the aggregates. A file that can't be opened
// gives a null string.
QString fixture(bool Aggregates)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/aggregate_ddl_fixture.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString all = QString::fromUtf8(f.readAll());
    const int at = all.indexOf(QStringLiteral("\n-- @aggregates\n"));
    // The conditional binds last, so this reads (Aggregates || at < 0) ? all : all.left(at):
    // without the marker the whole text comes back even when false was asked for.
    return Aggregates || at < 0 ? all : all.left(at);
}

// Makes an SQL string literal by doubling single quotes: it's becomes 'it''s'. Backslashes pass
// through unchanged, which holds as long as the server reads plain literals in the standard way.
// Text is taken by value because replace() edits it in place.
QString literal(QString Text)
{
    return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// What the catalogue says of one aggregate of the schema, support functions and operator by
// name, with its arguments, comment and access list.
QString describe(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral(
        "SELECT concat_ws(' | ', a.aggfnoid::regprocedure, pg_get_function_arguments(p.oid), a.aggkind, a.aggnumdirectargs, "
        "a.aggtransfn::regprocedure, a.aggfinalfn::regprocedure, a.aggcombinefn::regprocedure, a.aggserialfn::regprocedure, "
        "a.aggdeserialfn::regprocedure, a.aggmtransfn::regprocedure, a.aggminvtransfn::regprocedure, "
        "a.aggmfinalfn::regprocedure, a.aggfinalextra, a.aggmfinalextra, a.aggfinalmodify, a.aggmfinalmodify, "
        "a.aggsortop::regoperator, a.aggtranstype::regtype, a.aggtransspace, a.aggmtranstype::regtype, a.aggmtransspace, "
        "coalesce(a.agginitval, '<null>'), coalesce(a.aggminitval, '<null>'), p.proparallel, "
        "coalesce(obj_description(p.oid, 'pg_proc'), '<none>'), (SELECT pg_catalog.array_agg(i::text ORDER BY i::text) FROM pg_catalog.unnest(coalesce(p.proacl, pg_catalog.acldefault('f', p.proowner))) i)::text) "
        "FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = %1 AND p.proname = %2").arg(literal(kSchema), literal(Name)));
}

// Both parts are raw names without SQL quoting; quotes inside Name belong to the name. An empty
// Schema stands for a function to be written unqualified.
TkvAggFunc fn(const QString &Schema, const QString &Name)
{
    return TkvAggFunc{Schema, Name};
}

// Type is SQL text that already carries any quoting it needs, while Name is raw and gets quoted by
// the builder. Order puts the argument on the ORDER BY side, and mode "v" marks it VARIADIC where
// "i" is plain input.
TFuncArgument arg(const QString &Type, const QString &Name = QString(), bool Order = false, const QString &Mode = QStringLiteral("i"))
{
    TFuncArgument a;
    a.strTypeNaCon = Type;
    a.strArgName = Name;
    a.blnOrder = Order;
    a.strMode = Mode;
    return a;
}

} // namespace

// QTest::addColumn and QFETCH carry these types through QVariant, which needs them declared as
// metatypes. The macro has to stand at global scope, outside the unnamed namespace, and ahead of
// the first use.
Q_DECLARE_METATYPE(TRecAgrInf)
Q_DECLARE_METATYPE(TkvAggPrivileges)
Q_DECLARE_METATYPE(FncArgArray)

class TestFAggregateDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase and cleanupTestCase run once around the
    // whole class, init runs before each test function and each data row, and a slot ending in
    // _data fills the table for the slot of the same name without that ending.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sourceText_data();
    void sourceText();
    void argumentText_data();
    void argumentText();
    void dropStatement_data();
    void dropStatement();
    void commentStatements_data();
    void commentStatements();
    void privilegeStatements_data();
    void privilegeStatements();
    void renameHeader_data();
    void renameHeader();
    void templateNamesTheAggregate();
    void querySQLPerServer_data();
    void querySQLPerServer();
    void roundTrip_data();
    void roundTrip();
    void missingAggregateReadsNothing();

private:
    // Gives 0 when the schema has no such aggregate, because an empty text converts to 0.
    // Overloads aren't told apart, so it suits names that occur once in the schema.
    quint32 oidOf(const QString &Name) const;
    // The order matters: members are destroyed from the last to the first, so the query goes
    // before the connection it points to, and the connection before the database it is open on.
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<TkvConnection> FConn;
    std::unique_ptr<TkvQuery> FQuery;
};

void TestFAggregateDdl::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("faggddl"));
    KV_REQUIRE_DB(*FDb);
    // exec() reports by returning an error text, so comparing with an empty string demands success
    // and prints the server's message on failure.
    QCOMPARE(FDb->exec(fixture(true)), QString());
    const KvServerInfo srv = FDb->server();
    // The loaders under test take a TkvQuery, so the database that FDb filled is opened a second
    // time through the program's own connection class.
    FConn = std::make_unique<TkvConnection>();
    FConn->SetParam(QStringLiteral("Server"), srv.host);
    FConn->SetParam(QStringLiteral("Port"), srv.port);
    FConn->SetParam(QStringLiteral("Database"), FDb->name());
    FConn->SetParam(QStringLiteral("User_Name"), srv.user);
    FConn->SetParam(QStringLiteral("Password"), srv.password);
    FConn->Open();
    FQuery = std::make_unique<TkvQuery>();
    FQuery->SetConnection(FConn.get());
    // Everything is created through FDb beforehand; the tests use this query for nothing but the
    // loaders' reads.
    FQuery->SetReadOnly(true);
}

void TestFAggregateDdl::cleanupTestCase()
{
    // Query, connection, database: each is released before the one it depends on, so nothing is
    // still connected through FConn when the database object goes.
    FQuery.reset();
    FConn.reset();
    FDb.reset();
}

void TestFAggregateDdl::init()
{
    KvResetOptions();
}

quint32 TestFAggregateDdl::oidOf(const QString &Name) const
{
    return FDb->scalar(QStringLiteral("SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                      "WHERE n.nspname = %1 AND p.proname = %2").arg(literal(kSchema), literal(Name)))
        .toUInt();
}

void TestFAggregateDdl::sourceText_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<TRecAgrInf>("info");
    QTest::addColumn<QStringList>("expected");

    // This record sets every option so that one row pins the whole order of the clauses. The
    // numbers and modify codes are picked to differ between the plain and the moving half, 16
    // against 8 and "w" against "s", which shows up a swapped field.
    TRecAgrInf n;
    n.Kind = QStringLiteral("n");
    // The function's name is five characters long, quotes included. Each quote is doubled and the
    // whole is wrapped again, giving """add"""; dropping the inner quotes would call a different
    // function, add.
    n.SFunc = fn(QStringLiteral("My \"S\""), QStringLiteral("\"add\""));
    n.SType = QStringLiteral("bigint");
    n.SSpace = 16;
    // The dot is part of the name, so it must come out inside one pair of quotes as "Fin.Al" and
    // not as a schema and a function.
    n.FinalFunc = fn(QStringLiteral("s"), QStringLiteral("Fin.Al"));
    n.FinalFuncExtra = true;
    n.FinalModify = QStringLiteral("w");
    n.CombineFunc = fn(QStringLiteral("s"), QStringLiteral("comb"));
    n.SerialFunc = fn(QStringLiteral("s"), QStringLiteral("ser"));
    n.DeserialFunc = fn(QStringLiteral("s"), QStringLiteral("deser"));
    n.HasInitCond = true;
    // The value is a\b'c. Its backslash calls for an E'' literal, in which the backslash is
    // doubled along with the quote: E'a\\b''c'. The C++ literal in the expected list doubles the
    // backslashes once more. MINITCOND below has no backslash and stays a plain '0'.
    n.InitCond = QStringLiteral("a\\b'c");
    n.MsFunc = fn(QStringLiteral("s"), QStringLiteral("madd"));
    // With no schema the function must be written as "msub" alone, without an empty quoted part or
    // a dot in front.
    n.MinVFunc = fn(QString(), QStringLiteral("msub"));
    n.MSType = QStringLiteral("bigint");
    n.MSSpace = 8;
    n.MFinalFunc = fn(QStringLiteral("s"), QStringLiteral("mfin"));
    n.MFinalFuncExtra = true;
    n.MFinalModify = QStringLiteral("s");
    n.HasMInitCond = true;
    n.MInitCond = QStringLiteral("0");
    // An operator outside pg_catalog needs the OPERATOR(schema.op) form. The schema is quoted
    // there, but the operator symbol isn't, as it is no identifier.
    n.SortOption = QStringLiteral(">>>");
    n.SortOpSchema = QStringLiteral("Ops");
    n.Parallel = QStringLiteral("r");
    // In the expected list the first option starts with two blanks and each later one with a
    // comma, so leaving an option out never leaves a stray comma. The closing parenthesis and the
    // semicolon are list entries of their own.
    QTest::newRow("normal: every option, names to quote, a backslash in the initial state")
        << "\"Value\" integer" << n
        << QStringList{"CREATE AGGREGATE \"My \"\"S\"\"\".\"Sum(All)\"(\"Value\" integer)",
                       "(",
                       "  SFUNC         = \"My \"\"S\"\"\".\"\"\"add\"\"\"",
                       ", STYPE         = bigint",
                       ", SSPACE        = 16",
                       ", FINALFUNC     = \"s\".\"Fin.Al\"",
                       ", FINALFUNC_EXTRA",
                       ", FINALFUNC_MODIFY = READ_WRITE",
                       ", COMBINEFUNC   = \"s\".\"comb\"",
                       ", SERIALFUNC    = \"s\".\"ser\"",
                       ", DESERIALFUNC  = \"s\".\"deser\"",
                       ", INITCOND      = E'a\\\\b''c'",
                       ", MSFUNC        = \"s\".\"madd\"",
                       ", MINVFUNC      = \"msub\"",
                       ", MSTYPE        = bigint",
                       ", MSSPACE       = 8",
                       ", MFINALFUNC    = \"s\".\"mfin\"",
                       ", MFINALFUNC_EXTRA",
                       ", MFINALFUNC_MODIFY = SHAREABLE",
                       ", MINITCOND     = '0'",
                       ", SORTOP        = OPERATOR(\"Ops\".>>>)",
                       ", PARALLEL      = RESTRICTED",
                       ")",
                       ";"};

    // What isn't set must leave no line behind: there is no INITCOND without HasInitCond, and no
    // size, final function or moving state. "u" is the server's default and gives no PARALLEL line
    // either. Empty argument text turns into (*), and an operator of pg_catalog is written as a
    // plain quoted '>'.
    TRecAgrInf plain;
    plain.Kind = QStringLiteral("n");
    plain.SFunc = fn(QStringLiteral("pg_catalog"), QStringLiteral("int4larger"));
    plain.SType = QStringLiteral("integer");
    plain.SortOption = QStringLiteral(">");
    plain.SortOpSchema = QStringLiteral("pg_catalog");
    plain.Parallel = QStringLiteral("u");
    QTest::newRow("no arguments, built-in sort operator, parallel unsafe")
        << "" << plain
        << QStringList{"CREATE AGGREGATE \"My \"\"S\"\"\".\"Sum(All)\"(*)", "(", "  SFUNC         = \"pg_catalog\".\"int4larger\"",
                       ", STYPE         = integer", ", SORTOP        = '>'", ")", ";"};

    // For kind "o" the moving function and the sort operator are filled in on purpose and must
    // still be missing from the result, so the kind decides and not just whether a field is set.
    TRecAgrInf o;
    o.Kind = QStringLiteral("o");
    o.SFunc = fn(QStringLiteral("s"), QStringLiteral("st"));
    o.SType = QStringLiteral("text[]");
    o.MsFunc = fn(QStringLiteral("s"), QStringLiteral("ignored")); // ordered-set aggregates have no moving state
    o.SortOption = QStringLiteral(">");
    o.HasInitCond = true;
    o.InitCond = QStringLiteral("{}");
    QTest::newRow("ordered-set: no moving options, no sort operator")
        << "double precision ORDER BY text" << o
        << QStringList{"CREATE AGGREGATE \"My \"\"S\"\"\".\"Sum(All)\"(double precision ORDER BY text)", "(",
                       "  SFUNC         = \"s\".\"st\"", ", STYPE         = text[]", ", INITCOND      = '{}'", ")", ";"};

    // A copy of the ordered-set record, so its moving function and sort operator come along and
    // must be left out for kind "h" as well. HYPOTHETICAL is a bare keyword and comes last.
    TRecAgrInf h = o;
    h.Kind = QStringLiteral("h");
    h.Parallel = QStringLiteral("s");
    QTest::newRow("hypothetical-set")
        << "integer ORDER BY integer" << h
        << QStringList{"CREATE AGGREGATE \"My \"\"S\"\"\".\"Sum(All)\"(integer ORDER BY integer)", "(",
                       "  SFUNC         = \"s\".\"st\"", ", STYPE         = text[]", ", INITCOND      = '{}'",
                       ", PARALLEL      = SAFE", ", HYPOTHETICAL", ")", ";"};
}

void TestFAggregateDdl::sourceText()
{
    QFETCH(QString, args);
    QFETCH(TRecAgrInf, info);
    QFETCH(QStringList, expected);
    // Whole lists are compared, so the order of the clauses, the padding and the split into lines
    // are all part of what is checked.
    QCOMPARE(BuildAggregateSource(QStringLiteral("My \"S\""), QStringLiteral("Sum(All)"), args, info), expected);
}

void TestFAggregateDdl::argumentText_data()
{
    QTest::addColumn<FncArgArray>("args");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("direct");
    QTest::addColumn<QString>("expected");
    // No arguments give an empty text here. The (*) is added later, by BuildAggregateSource and
    // AggregateDropStatement.
    QTest::newRow("none") << FncArgArray{} << "n" << 0 << "";
    // Names are quoted and types are not: Value becomes "Value", and the name "x", which includes
    // its quotes, becomes """x""".
    QTest::newRow("names to quote") << FncArgArray{arg("integer", "Value"), arg("text", "\"x\"")} << "n" << 0
                                    << "\"Value\" integer, \"\"\"x\"\"\" text";
    QTest::newRow("variadic") << FncArgArray{arg("\"any\"", QString(), false, "v")} << "n" << 0 << "VARIADIC \"any\"";
    // The two sides are joined by ORDER BY without a comma in front of it; commas separate only
    // arguments of the same side.
    QTest::newRow("direct and ordered") << FncArgArray{arg("double precision", "f"), arg("text", QString(), true)} << "o" << 1
                                        << "\"f\" double precision ORDER BY text";
    // Without a direct argument the text begins with ORDER BY and has no leading blank.
    QTest::newRow("ordered only") << FncArgArray{arg("text", QString(), true), arg("integer", QString(), true)} << "o" << 0
                                  << "ORDER BY text, integer";
    // Here the list holds the variadic argument on both sides, so it is written twice simply
    // because it is there twice. The shared rows further down expect the same kind of text from a
    // list that holds it once.
    QTest::newRow("variadic ordered") << FncArgArray{arg("\"any\"", QString(), false, "v"), arg("\"any\"", QString(), true, "v")}
                                      << "h" << 1 << "VARIADIC \"any\" ORDER BY VARIADIC \"any\"";
    // The count of 0 direct arguments agrees with a list that has none, so the argument is written
    // once. Set against the shared rows, this shows that the count, and not the VARIADIC mode,
    // tells the cases apart.
    QTest::newRow("variadic ORDER BY argument alone") << FncArgArray{arg("\"any\"", QString(), true, "v")} << "o" << 0
                                                      << "ORDER BY VARIADIC \"any\"";
    // The catalogue holds a variadic array shared by both sides once (every argument direct); the
    // argument reader reads it as the ORDER BY argument.
    QTest::newRow("shared variadic, hypothetical-set") << FncArgArray{arg("\"any\"", QString(), true, "v")} << "h" << 1
                                                       << "VARIADIC \"any\" ORDER BY VARIADIC \"any\"";
    // Two direct arguments are counted but only "f" is listed as one, so the variadic argument
    // belongs to both sides and has to be repeated before ORDER BY.
    QTest::newRow("shared variadic after a direct argument")
        << FncArgArray{arg("double precision", "f"), arg("\"any\"", QString(), true, "v")} << "o" << 2
        << "\"f\" double precision, VARIADIC \"any\" ORDER BY VARIADIC \"any\"";
}

void TestFAggregateDdl::argumentText()
{
    QFETCH(FncArgArray, args);
    QFETCH(QString, kind);
    QFETCH(int, direct);
    QFETCH(QString, expected);
    QCOMPARE(AggregateArgumentText(args, kind, direct), expected);
}

void TestFAggregateDdl::dropStatement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("expected");
    // The blank in front of DROP is part of the expected text. Schema and name are raw and get
    // quoted, whereas the identity is finished SQL and goes in unchanged.
    QTest::newRow("one overload") << "Sum(All)" << "\"Value\" integer" << false
                                  << " DROP AGGREGATE \"Agg \"\"S\"\".x\".\"Sum(All)\"(\"Value\" integer)";
    // An empty identity must become (*), since DROP AGGREGATE needs that form for an aggregate
    // without arguments.
    QTest::newRow("no arguments, cascade") << "\"cat\"" << "" << true << " DROP AGGREGATE \"Agg \"\"S\"\".x\".\"\"\"cat\"\"\"(*) CASCADE";
}

void TestFAggregateDdl::dropStatement()
{
    QFETCH(QString, name);
    QFETCH(QString, identity);
    QFETCH(bool, cascade);
    QFETCH(QString, expected);
    QCOMPARE(AggregateDropStatement(kSchema, name, identity, cascade), expected);
}

void TestFAggregateDdl::commentStatements_data()
{
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("expected");
    const QString on = QStringLiteral("COMMENT ON AGGREGATE \"Agg \"\"S\"\".x\".\"Pick\"(double precision ORDER BY text) IS ");
    // HasComment decides, not the text: false yields no statement at all, while the next row has
    // the same empty text and still yields one.
    QTest::newRow("none") << false << "" << QStringList{};
    QTest::newRow("empty but set") << true << "" << QStringList{on + "''", ";"};
    // The same literal rule as for INITCOND: the backslash brings in the E prefix and is doubled,
    // and the quote is doubled too.
    QTest::newRow("quote and backslash") << true << "it's \\ odd" << QStringList{on + "E'it''s \\\\ odd'", ";"};
}

void TestFAggregateDdl::commentStatements()
{
    QFETCH(bool, has);
    QFETCH(QString, comment);
    QFETCH(QStringList, expected);
    TRecAgrInf info;
    info.HasComment = has;
    info.Comment = comment;
    QCOMPARE(AggregateCommentStatements(kSchema, QStringLiteral("Pick"), QStringLiteral("double precision ORDER BY text"), info),
             expected);
}

void TestFAggregateDdl::privilegeStatements_data()
{
    QTest::addColumn<TkvAggPrivileges>("privileges");
    QTest::addColumn<QStringList>("expected");
    // PostgreSQL's GRANT and REVOKE have no AGGREGATE keyword, so an aggregate's privileges go
    // through ON FUNCTION. The "(" inside the quoted name must not be taken for the start of the
    // arguments.
    const QString on = QStringLiteral(" ON FUNCTION \"Agg \"\"S\"\".x\".\"Sum(All)\"(integer)");
    // A new function can be executed by PUBLIC and by its owner by default. Both are taken away
    // first, so that afterwards exactly the listed grants remain.
    const QStringList revoke{"REVOKE ALL" + on + " FROM PUBLIC", ";", "REVOKE ALL" + on + " FROM \"own\"", ";"};
    TkvAggPrivileges p;
    p.ArgTypes = QStringLiteral("integer");
    p.Owner = QStringLiteral("own");
    // AclIsNull is true in a fresh record. A null list means the server's defaults, which a
    // re-created aggregate has anyway, so nothing is to be sent.
    QTest::newRow("defaults") << p << QStringList{};
    // A list that is present but empty means that nobody holds a privilege. The two REVOKEs must
    // appear without any GRANT; treating it like null would give PUBLIC its access back.
    p.AclIsNull = false;
    QTest::newRow("everything revoked") << p << revoke;
    // Entries read grantee=privileges/grantor. X is EXECUTE, a star after it adds the grant
    // option, and nothing before the equals sign means PUBLIC. The quotes around Agg Reader belong
    // to the entry's notation and must not be doubled in the GRANT.
    p.AclItems = QStringList{"own=X/own", "\"Agg Reader\"=X*/own", "=X/own"};
    QTest::newRow("grantees")
        << p
        << (revoke + QStringList{"GRANT EXECUTE" + on + " TO \"own\"", ";",
                                 "GRANT EXECUTE" + on + " TO \"Agg Reader\" WITH GRANT OPTION", ";",
                                 "GRANT EXECUTE" + on + " TO PUBLIC", ";"});
}

void TestFAggregateDdl::privilegeStatements()
{
    QFETCH(TkvAggPrivileges, privileges);
    QFETCH(QStringList, expected);
    QCOMPARE(AggregatePrivilegeStatements(kSchema, QStringLiteral("Sum(All)"), privileges), expected);
}

void TestFAggregateDdl::renameHeader_data()
{
    QTest::addColumn<QString>("oldSchema");
    QTest::addColumn<QString>("newSchema");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("expected");
    // The same six lines that renameHeader() starts from, serving as the result of the rows where
    // nothing may change. The two copies have to be edited together.
    const QStringList text{"-- \"ex\".\"first\" stays in a comment", "CREATE AGGREGATE \"ex\".\"first\"() /* x */",
                           "(", "   SFUNC = \"ex\".\"first\"", ")", "create aggregate \"EX\".\"FIRST\""};
    // The last line matches although its case differs, and only its name part is replaced, so "EX"
    // stays. The name in the SFUNC option and in the comment isn't a header and must survive.
    QTest::newRow("name, every header, case ignored")
        << "ex" << "ex" << "first" << "New One"
        << QStringList{"-- \"ex\".\"first\" stays in a comment", "CREATE AGGREGATE \"ex\".\"New One\"() /* x */", "(",
                       "   SFUNC = \"ex\".\"first\"", ")", "create aggregate \"EX\".\"New One\""};
    // The mirror case: only the schema part changes, is quoted anew, and "FIRST" keeps its
    // capitals.
    QTest::newRow("schema") << "ex" << "Other \"S\"" << "first" << "first"
                            << QStringList{"-- \"ex\".\"first\" stays in a comment",
                                           "CREATE AGGREGATE \"Other \"\"S\"\"\".\"first\"() /* x */", "(",
                                           "   SFUNC = \"ex\".\"first\"", ")", "create aggregate \"Other \"\"S\"\"\".\"FIRST\""};
    // Empty old names match no header, so the text is left alone even though a new name is given.
    QTest::newRow("nothing saved yet") << "" << "ex" << "" << "second" << text;
    QTest::newRow("unchanged") << "ex" << "ex" << "first" << "first" << text;
}

void TestFAggregateDdl::renameHeader()
{
    QFETCH(QString, oldSchema);
    QFETCH(QString, newSchema);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QStringList, expected);
    QStringList lines{"-- \"ex\".\"first\" stays in a comment", "CREATE AGGREGATE \"ex\".\"first\"() /* x */",
                      "(", "   SFUNC = \"ex\".\"first\"", ")", "create aggregate \"EX\".\"FIRST\""};
    AggregateRenameHeader(lines, oldSchema, newSchema, oldName, newName);
    QCOMPARE(lines, expected);
}

void TestFAggregateDdl::templateNamesTheAggregate()
{
    const QStringList lines = AggregateTemplate(QStringLiteral("ex"), QStringLiteral("New One"));
    // QStringList::count compares whole lines, so these two counts don't overlap: two headers
    // carry the argument placeholder, and the third ends right after the name.
    QCOMPARE(lines.count(QStringLiteral("CREATE AGGREGATE \"ex\".\"New One\"() /* (引数, 引数...) */")), 2);
    QCOMPARE(lines.count(QStringLiteral("CREATE AGGREGATE \"ex\".\"New One\"")), 1);
    for (const char *title : {"-- ORDER BYなしの場合", "-- ORDER BYありの場合", "-- 旧構文の場合"})
        QVERIFY(lines.contains(QString::fromUtf8(title)));
    // Renamed as the boxes change, every header follows.
    QStringList renamed = lines;
    AggregateRenameHeader(renamed, QStringLiteral("ex"), QStringLiteral("ex"), QStringLiteral("New One"), QStringLiteral("second"));
    // On the joined text count() looks for substrings, so 3 is the two headers with a placeholder
    // plus the one without. The check after it makes sure that the old name is left nowhere,
    // comments included.
    QCOMPARE(renamed.join(QLatin1Char('\n')).count(QStringLiteral("\"ex\".\"second\"")), 3);
    QVERIFY(!renamed.join(QLatin1Char('\n')).contains(QStringLiteral("New One")));
}

void TestFAggregateDdl::querySQLPerServer_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("lacks");
    // Versions use the server's numeric form, 90500 for 9.5 and 150000 for 15. A column named
    // under "lacks" doesn't exist on that server, and asking for it would make the whole query
    // fail there.
    QTest::newRow("9.5") << 90500 << QStringList{"aggmtransfn"} << QStringList{"aggcombinefn", "proparallel", "aggfinalmodify"};
    QTest::newRow("10") << 100000 << QStringList{"aggcombinefn", "aggserialfn", "proparallel"} << QStringList{"aggfinalmodify"};
    QTest::newRow("15") << 150000 << QStringList{"aggcombinefn", "aggfinalmodify", "aggmfinalmodify"} << QStringList{};
}

void TestFAggregateDdl::querySQLPerServer()
{
    QFETCH(int, version);
    QFETCH(QStringList, has);
    QFETCH(QStringList, lacks);
    const QString sql = AggregateQuerySQL(version);
    for (const QString &h : has)
        QVERIFY2(sql.contains(h), qPrintable(h));
    for (const QString &l : lacks)
        QVERIFY2(!sql.contains(l), qPrintable(l));
    // Every form runs on the server and reads the same columns.
    TRecAgrInf info;
    QString identity;
    // The version passed selects the form of the statement, not the server it runs on. The older
    // forms work here because a newer server still has the columns they name.
    QVERIFY(KvLoadAggregate(FQuery.get(), oidOf(QStringLiteral("Sum(All)")), version, info, identity));
    QCOMPARE(identity, QStringLiteral("\"Value\" integer"));
    QCOMPARE(info.SFunc.Name, QStringLiteral("\"add\""));
    // The aggregate has a combine function, but the 9.5 form can't ask for it. The field must then
    // be unset, so that no COMBINEFUNC clause would be written.
    QCOMPARE(info.CombineFunc.isSet(), version >= 90600);
}

void TestFAggregateDdl::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("support functions named as quoted identifiers, a \"(\" in the name, grants") << "Sum(All)";
    QTest::newRow("an empty access list, a backslash in the initial state") << "\"cat\"";
    QTest::newRow("a sort operator outside pg_catalog") << "Max Of";
    QTest::newRow("ordered-set, final function modify") << "Pick";
}

// Reads one aggregate with the loaders, turns it into a script, runs that in a second database and
// compares what both catalogues say. This also catches text that looks right but means something
// else to the server.
void TestFAggregateDdl::roundTrip()
{
    QFETCH(QString, name);
    const quint32 oid = oidOf(name);
    QVERIFY(oid != 0);
    const int version = FConn->ServerVersion();
    TRecAgrInf info;
    QString identity;
    QVERIFY(KvLoadAggregate(FQuery.get(), oid, version, info, identity));
    FncArgArray args;
    QVERIFY(GetFuncArguments(oid, FQuery.get(), args, version));
    // The header is built from the arguments read by GetFuncArguments, while the comment uses the
    // identity from KvLoadAggregate. The run in the target thus also shows that both name the same
    // aggregate.
    QStringList script = BuildAggregateSource(kSchema, name, AggregateArgumentText(args, info.Kind, info.SortArgNum), info);
    // These come after the CREATE because they refer to the aggregate it makes.
    script << AggregateCommentStatements(kSchema, name, identity, info)
           << AggregatePrivilegeStatements(kSchema, name, KvLoadAggregatePrivileges(FQuery.get(), oid));

    KvTestDatabase target(QStringLiteral("faggddlrt"));
    KV_REQUIRE_DB(target);
    // Loaded without the aggregates, since the script's own CREATE would otherwise meet an
    // aggregate that is already there.
    QCOMPARE(target.exec(fixture(false)), QString());
    QCOMPARE(target.exec(script.join(QLatin1Char('\n'))), QString());
    const QString want = describe(*FDb, name);
    // Without this guard two empty descriptions would compare equal, and the test would pass with
    // nothing found.
    QVERIFY(!want.isEmpty());
    QCOMPARE(describe(target, name), want);
}

// Uses an object id at which no aggregate is found. A failed load must leave both output arguments
// as they were, which the preset "kept" values show.
void TestFAggregateDdl::missingAggregateReadsNothing()
{
    TRecAgrInf info;
    info.Kind = QStringLiteral("kept");
    QString identity = QStringLiteral("kept");
    QVERIFY(!KvLoadAggregate(FQuery.get(), 1, FConn->ServerVersion(), info, identity));
    QCOMPARE(info.Kind, QStringLiteral("kept"));
    QCOMPARE(identity, QStringLiteral("kept"));
    // This loader has no success flag. A missing aggregate comes back with AclIsNull set, the
    // state that produces no statements, so no REVOKE is made for something that isn't there.
    const TkvAggPrivileges p = KvLoadAggregatePrivileges(FQuery.get(), 1);
    QVERIFY(p.AclIsNull);
    QVERIFY(AggregatePrivilegeStatements(kSchema, QStringLiteral("gone"), p).isEmpty());
}

KV_TEST_MAIN_CORE(TestFAggregateDdl)
#include "test_faggregate_ddl.moc"

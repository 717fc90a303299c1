// The index's DDL builders without a window: the element list, the CREATE, DROP and move
// statements with hostile names and every option (run on the server, which must give back the
// definition the builder meant), which catalogue descriptions the window can express, and the
// script of an index it cannot.
#include "findex_ddl.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"

#include <QFile>

// Qt Test passes both structs through its data tables, so QMetaType has to know them. The macro
// specialises a template and must stay at global scope, ahead of the addColumn and QFETCH calls
// that use the types.
Q_DECLARE_METATYPE(TkvIndexModel)
Q_DECLARE_METATYPE(TkvIndexCatalog)

namespace {

// The dot, the space, the semicolon and the capitals each break a statement that leaves out the
// quotes. The server rows create indexes on this table, so the fixture has to define it under
// exactly these names.
const QString kSchema = QStringLiteral("Ddl.Sch");
const QString kTable = QStringLiteral("Ta b;le");

// A builder returns its script as lines, with the semicolon as a line of its own. Joining with
// newlines gives one text that exec can run.
QString sqlOf(const QStringList &Script)
{
    return Script.join(QLatin1Char('\n'));
}

// An index described as the catalogue describes ix on s.t (a).
TkvIndexCatalog plainCatalog()
{
    TkvIndexCatalog c;
    c.Table = QStringLiteral("t");
    c.TableSchema = QStringLiteral("s");
    c.AccessMethod = QStringLiteral("btree");
    c.TableKind = QStringLiteral("r");
    c.IndexKind = QStringLiteral("i");
    c.KeyColumns = {QStringLiteral("a")};
    // KeyColumns holds bare names while KeyTexts and AllTexts hold the text as it stands in the
    // definition. For a the two look the same; for Mixed Col the text carries quotes.
    c.KeyTexts = {QStringLiteral("a")};
    c.AllTexts = {QStringLiteral("a")};
    c.QuotedName = QStringLiteral("ix");
    c.QuotedTableSchema = QStringLiteral("s");
    c.QuotedTable = QStringLiteral("t");
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree (a)");
    return c;
}

} // namespace

// Most tests compare builder output with literal text and send no statement. Only
// createRunsOnTheServer uses the database, yet initTestCase prepares it once for the whole class.
// The quoting option is global state, so init() resets it before each row.
class TestFIndexDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void expressionList_data();
    void expressionList();
    void createSource_data();
    void createSource();
    void dropAndMove_data();
    void dropAndMove();
    void createRunsOnTheServer_data();
    void createRunsOnTheServer();
    void expressible_data();
    void expressible();
    void fixedSource_data();
    void fixedSource();

private:
    // Owned by the test object: created in initTestCase and released in cleanupTestCase, so every
    // row shares one database. A server row therefore has to drop the index it creates.
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestFIndexDdl::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("findexddl"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/ddl_builder_fixture.sql")));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    // An empty result from exec means success here; comparing instead of testing a flag puts any
    // returned text in the failure output.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestFIndexDdl::cleanupTestCase()
{
    FDb.reset();
}

void TestFIndexDdl::init()
{
    // Names are quoted only where they need it, so the expected texts read plainly.
    Option.UseLowerName = false;
}

void TestFIndexDdl::expressionList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << "lower(t)" << "lower(t)";
    // Each line is trimmed and the pieces are joined with a comma and a space, so the indent
    // before (a + b) and the tab after it vanish.
    QTest::newRow("lines") << "lower(t)\n  (a + b)\t\n" << "lower(t), (a + b)";
    QTest::newRow("blank lines") << "\n\na\n\n b \n" << "a, b";
    // A line that already ends in a comma gets no second separator: a, followed by b gives a,b
    // without a space.
    QTest::newRow("trailing comma") << "a,\nb" << "a,b";
    // Nothing but white space yields an empty list, not a stray comma.
    QTest::newRow("empty") << "  \n\t\n" << "";
}

void TestFIndexDdl::expressionList()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(KvIndexExpressionList(text), expected);
}

void TestFIndexDdl::createSource_data()
{
    QTest::addColumn<bool>("unique");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<bool>("expression");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("tablespace");
    QTest::addColumn<QStringList>("expected");
    // An empty tablespace leaves out the TABLESPACE line altogether. A quote inside a name is
    // doubled, so x"y becomes "x""y".
    QTest::newRow("columns") << false << false << false << QStringList{"a", "Mixed Col", "x\"y"} << QString()
                             << QStringList{"CREATE INDEX \"n\"", "ON ci.\"T\"", "USING btree", "(a, \"Mixed Col\", \"x\"\"y\")", ";"};
    QTest::newRow("unique tablespace") << true << false << false << QStringList{"a"} << "pg_default"
                                       << QStringList{"CREATE UNIQUE INDEX \"n\"", "ON ci.\"T\"", "USING btree", "(a)",
                                                      "TABLESPACE pg_default", ";"};
    // With expression set, the element list comes from Expressions, which createSource() fills for
    // every row. The other rows carry the same text and must not show it.
    QTest::newRow("hash expression") << false << true << true << QStringList{} << QString()
                                     << QStringList{"CREATE INDEX \"n\"", "ON ci.\"T\"", "USING hash", "(lower(t), (a + 1))", ";"};
}

void TestFIndexDdl::createSource()
{
    QFETCH(bool, unique);
    QFETCH(bool, hash);
    QFETCH(bool, expression);
    QFETCH(QStringList, columns);
    QFETCH(QString, tablespace);
    // QFETCH makes a local copy, so editing expected[0] below does not touch the data table.
    QFETCH(QStringList, expected);
    Option.UseLowerName = false;
    TkvIndexModel m;
    m.Name = QStringLiteral("N");
    // The prefix arrives already quoted and with its dot, and the builder puts it before the table
    // name as it is. Table is the bare name and is quoted by the builder.
    m.TablePrefix = QStringLiteral("ci.");
    m.Table = QStringLiteral("T");
    m.Unique = unique;
    m.Hash = hash;
    m.Expression = expression;
    m.Columns = columns;
    m.Expressions = QStringLiteral("lower(t)\n(a + 1)\n");
    m.Tablespace = tablespace;
    // "N" is upper case, so it is quoted; the builder never lower-cases a name.
    expected[0].replace(QStringLiteral("\"n\""), QStringLiteral("\"N\""));
    QCOMPARE(KvIndexCreateSource(m), expected);
}

void TestFIndexDdl::dropAndMove_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tablespace");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("move");
    QTest::newRow("plain") << false << "s" << "ix" << "fast" << "DROP INDEX s.ix" << "ALTER INDEX s.ix SET TABLESPACE fast";
    QTest::newRow("hostile") << false << "Ddl.Sch" << "Ix \"1\";x" << "Fast Space"
                             << "DROP INDEX \"Ddl.Sch\".\"Ix \"\"1\"\";x\""
                             << "ALTER INDEX \"Ddl.Sch\".\"Ix \"\"1\"\";x\" SET TABLESPACE \"Fast Space\"";
    // With UseLowerName on, even names that need no quotes get them: s.ix turns into "s"."ix".
    QTest::newRow("every name quoted") << true << "s" << "ix" << "fast" << "DROP INDEX \"s\".\"ix\""
                                       << "ALTER INDEX \"s\".\"ix\" SET TABLESPACE \"fast\"";
}

void TestFIndexDdl::dropAndMove()
{
    QFETCH(bool, useLowerName);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, tablespace);
    QFETCH(QString, drop);
    QFETCH(QString, move);
    Option.UseLowerName = useLowerName;
    // The drop builder takes a bare schema name and quotes it itself, unlike the move builder,
    // which expects a finished prefix.
    QCOMPARE(KvIndexDropSource(schema, name), (QStringList{drop, QStringLiteral(";")}));
    // The move takes the prefix as the window writes it.
    QCOMPARE(KvIndexAlterTablespace(QuoteIdent(schema) + QLatin1Char('.'), name, tablespace),
             (QStringList{move, QStringLiteral(";")}));
}

void TestFIndexDdl::createRunsOnTheServer_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<TkvIndexModel>("model");
    QTest::addColumn<QString>("definition");
    // Each row starts from a fresh model, so flags such as Unique or Hash do not carry over. Qt
    // Test runs this data function before init(), with the option as the previous test left it;
    // that is harmless because kSchema needs quotes under either setting.
    auto base = [](const QString &Name) {
        TkvIndexModel m;
        m.Name = Name;
        m.TablePrefix = QuoteIdent(kSchema) + QLatin1Char('.');
        m.Table = kTable;
        return m;
    };
    TkvIndexModel m = base(QStringLiteral("Ix \"1\".x"));
    m.Unique = true;
    m.Columns = {QStringLiteral("Mixed Col"), QStringLiteral("x\"y"), QStringLiteral("a.b")};
    QTest::newRow("unique, hostile names") << false << m
        << "CREATE UNIQUE INDEX \"Ix \"\"1\"\".x\" ON \"Ddl.Sch\".\"Ta b;le\" USING btree (\"Mixed Col\", \"x\"\"y\", \"a.b\")";
    m = base(QStringLiteral("ix_hash"));
    m.Hash = true;
    m.Columns = {QStringLiteral("id")};
    // pg_get_indexdef does not print the tablespace, so the expected definition has no such
    // clause.
    m.Tablespace = QStringLiteral("pg_default");
    QTest::newRow("hash in a tablespace") << false << m
        << "CREATE INDEX ix_hash ON \"Ddl.Sch\".\"Ta b;le\" USING hash (id)";
    m = base(QStringLiteral("Ix Expr"));
    m.Expression = true;
    // This column does not exist in the expected definition: with Expression set, Columns must
    // have no influence.
    m.Columns = {QStringLiteral("ignored")};
    // The blank line is skipped and lo is trimmed. The server prints its own parentheses around an
    // operator expression, so one pair in the input comes back as two.
    m.Expressions = QStringLiteral("lower(\"x\"\"y\")\n\n(\"Mixed Col\" + 1)\n  lo  \n");
    QTest::newRow("expressions") << false << m
        << "CREATE INDEX \"Ix Expr\" ON \"Ddl.Sch\".\"Ta b;le\" USING btree (lower(\"x\"\"y\"), ((\"Mixed Col\" + 1)), lo)";
    m = base(QStringLiteral("ix_lower"));
    m.Columns = {QStringLiteral("lo"), QStringLiteral("hi")};
    // The statement is sent with every name quoted, but the server stores the bare names and
    // prints ix_lower, lo and hi without quotes.
    QTest::newRow("every name quoted") << true << m << "CREATE INDEX ix_lower ON \"Ddl.Sch\".\"Ta b;le\" USING btree (lo, hi)";
}

void TestFIndexDdl::createRunsOnTheServer()
{
    QFETCH(bool, useLowerName);
    QFETCH(TkvIndexModel, model);
    QFETCH(QString, definition);
    Option.UseLowerName = useLowerName;
    const QStringList create = KvIndexCreateSource(model);
    QCOMPARE(FDb->exec(sqlOf(create)), QString());
    // Quoted twice on purpose: first as identifiers, so the dots inside the names do not split
    // them, then as a string literal for the regclass cast.
    const QString regclass = QuoteLiteral(QuoteIdentIfNeeded(kSchema) + QLatin1Char('.') + QuoteIdentIfNeeded(model.Name));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_indexdef(%1::regclass)").arg(regclass)), definition);
    // Moved and dropped by the window's other statements (a wrong name would not be found).
    QCOMPARE(FDb->exec(sqlOf(KvIndexAlterTablespace(QuoteIdent(kSchema) + QLatin1Char('.'), model.Name,
                                                    QStringLiteral("pg_default")))),
             QString());
    QCOMPARE(FDb->exec(sqlOf(KvIndexDropSource(kSchema, model.Name))), QString());
    // to_regclass gives null for an unknown name where a cast would raise an error, so this proves
    // the drop hit the right index and frees the name.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass(%1) IS NULL").arg(regclass)), QStringLiteral("t"));
}

void TestFIndexDdl::expressible_data()
{
    QTest::addColumn<TkvIndexCatalog>("index");
    QTest::addColumn<bool>("expressible");
    // The rows reuse c, and some build on the row before without a reset. Moving a row or
    // inserting one can change what its neighbours test.
    TkvIndexCatalog c = plainCatalog();
    QTest::newRow("plain") << c << true;
    c.Definition = QStringLiteral("CREATE INDEX ix ON t USING btree (a)");
    QTest::newRow("table without its schema") << c << true;
    c = plainCatalog();
    c.Unique = true;
    c.Definition = QStringLiteral("CREATE UNIQUE INDEX ix ON s.t USING btree (a)");
    QTest::newRow("unique") << c << true;
    // Definition still says UNIQUE from the row above, so the flag and the text now disagree, and
    // that alone must refuse the index.
    c.Unique = false;
    QTest::newRow("unique in the text only") << c << false;
    c = plainCatalog();
    c.AccessMethod = QStringLiteral("hash");
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING hash (a)");
    QTest::newRow("hash") << c << true;
    c.AccessMethod = QStringLiteral("gist");
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING gist (a)");
    QTest::newRow("gist") << c << false;
    c = plainCatalog();
    // The definition text stays that of the plain index; the kind by itself has to decide.
    c.IndexKind = QStringLiteral("I");
    QTest::newRow("partitioned") << c << false;
    c = plainCatalog();
    c.ParentIndex = QStringLiteral("s.parent_ix");
    QTest::newRow("a partition's") << c << false;
    c = plainCatalog();
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree (a DESC)");
    QTest::newRow("desc") << c << false;
    c = plainCatalog();
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree (a) WHERE (a > 0)");
    QTest::newRow("predicate") << c << false;
    c = plainCatalog();
    // AllTexts now has b beyond the keys, in step with the INCLUDE clause of the definition.
    c.AllTexts << QStringLiteral("b");
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree (a) INCLUDE (b)");
    QTest::newRow("include") << c << false;
    c = plainCatalog();
    c.KeyTexts.clear();
    c.AllTexts.clear();
    c.KeyColumns.clear();
    // The empty parentheses match the empty lists, so the refusal cannot be put down to a text
    // that differs.
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree ()");
    QTest::newRow("no keys") << c << false;
    c = plainCatalog();
    c.HasExpressions = true;
    c.KeyColumns.clear();
    c.KeyTexts = c.AllTexts = {QStringLiteral("lower(b)"), QStringLiteral("a")};
    c.Definition = QStringLiteral("CREATE INDEX ix ON s.t USING btree (lower(b), a)");
    QTest::newRow("expression") << c << true;
    c = plainCatalog();
    // Two column names stand against one key text, while the definition still fits that text.
    c.KeyColumns = {QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("columns and texts differ") << c << false;
    c = plainCatalog();
    c.QuotedName = QStringLiteral("\"Ix \"\"1\"\".x\"");
    c.QuotedTableSchema = QStringLiteral("\"Ddl.Sch\"");
    c.QuotedTable = QStringLiteral("\"Ta b;le\"");
    c.KeyColumns = {QStringLiteral("Mixed Col")};
    c.KeyTexts = c.AllTexts = {QStringLiteral("\"Mixed Col\"")};
    c.Definition = QStringLiteral("CREATE INDEX \"Ix \"\"1\"\".x\" ON \"Ddl.Sch\".\"Ta b;le\" USING btree (\"Mixed Col\")");
    QTest::newRow("hostile names") << c << true;
    // Only the collation is added to the accepted row above, so the quoted names are not what
    // causes the refusal.
    c.Definition = QStringLiteral("CREATE INDEX \"Ix \"\"1\"\".x\" ON \"Ddl.Sch\".\"Ta b;le\" USING btree (\"Mixed Col\" COLLATE \"C\")");
    QTest::newRow("hostile names, collation") << c << false;
}

void TestFIndexDdl::expressible()
{
    QFETCH(TkvIndexCatalog, index);
    QFETCH(bool, expressible);
    QCOMPARE(KvIndexIsExpressible(index), expressible);
}

void TestFIndexDdl::fixedSource_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("ownTablespace");
    QTest::addColumn<QString>("shownTablespace");
    QTest::addColumn<QStringList>("expected");
    const QString def = QStringLiteral("CREATE INDEX \"Ix 1\" ON \"Ddl.Sch\".\"Ta b;le\" USING gist (rng)");
    QTest::newRow("definition alone") << QString() << QString() << QString() << QStringList{def, ";"};
    // The parent's name is already quoted and schema-qualified, and it goes into the ATTACH
    // statement unchanged.
    QTest::newRow("a partition's index") << "\"Ddl.Sch\".\"Parent Ix\"" << QString() << QString()
                                         << QStringList{def, ";",
                                                        "ALTER INDEX \"Ddl.Sch\".\"Parent Ix\" ATTACH PARTITION \"Ddl.Sch\".\"Ix 1\"",
                                                        ";"};
    // The move is written only when both values are set: the index's own tablespace and the one to
    // show. The next two rows each leave one of them empty and get the definition alone.
    QTest::newRow("a tablespace of its own") << QString() << "Fast Space" << "Fast Space"
                                             << QStringList{def, ";", "ALTER INDEX \"Ddl.Sch\".\"Ix 1\" SET TABLESPACE \"Fast Space\"",
                                                            ";"};
    QTest::newRow("storage clauses not wanted") << QString() << "Fast Space" << QString() << QStringList{def, ";"};
    QTest::newRow("the database's tablespace") << QString() << QString() << "pg_default" << QStringList{def, ";"};
}

void TestFIndexDdl::fixedSource()
{
    QFETCH(QString, parent);
    QFETCH(QString, ownTablespace);
    QFETCH(QString, shownTablespace);
    QFETCH(QStringList, expected);
    TkvIndexCatalog c;
    c.AccessMethod = QStringLiteral("gist");
    c.IndexKind = QStringLiteral("i");
    // Taken from the expected script, so the comparison also proves that the definition passes
    // through unaltered as the first line.
    c.Definition = expected.first();
    c.ParentIndex = parent;
    c.Tablespace = ownTablespace;
    QCOMPARE(KvIndexFixedSource(c, kSchema, QStringLiteral("Ix 1"), QuoteIdent(kSchema) + QLatin1Char('.'), shownTablespace),
             expected);
}

KV_TEST_MAIN_CORE(TestFIndexDdl)
#include "test_findex_ddl.moc"

// The trigger's DDL builders and readers without a window: the CREATE script of every form, run
// on the server, which must give back the trigger the builder meant (pg_get_triggerdef) and the
// arguments as written; the DROP statement; the type bits, the WHEN reader and the argument box.
#include "ftrigger_ddl.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"

#include <QFile>

// Lets a whole TkvTriggerDef travel in a QVariant, which addColumn and QFETCH need for the "def"
// columns below. The macro has to stand at global scope, so it comes before the anonymous
// namespace.
Q_DECLARE_METATYPE(TkvTriggerDef)

namespace {

// Both names are kept raw and break if written without quotes: the dot would read as a schema
// separator, the blank and the semicolon would cut the statement. The expected texts below spell
// them out as "Ddl.Sch" and "Ta b;le", so a change here has to be made there too.
const QString kSchema = QStringLiteral("Ddl.Sch");
const QString kTable = QStringLiteral("Ta b;le");

// Gives an empty text when the file cannot be opened; initTestCase turns that into a failure
// naming the file.
QString readFixture(const QString &Name)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/") + Name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The trigger Name on the relation Relation (a regclass text).
QString triggerWhere(const QString &Relation, const QString &Name)
{
    // Starts with a blank so that a caller can put its own SELECT list in front, using the alias
    // T. Relation must already carry identifier quotes, because regclass parses it, while Name is
    // compared raw with tgname. The table is part of the condition because trigger names are
    // unique only within one table. The two-argument arg() fills both places in one pass, so a
    // percent sign in a name is not replaced again.
    return QStringLiteral(" FROM pg_trigger T WHERE T.tgrelid = %1::regclass AND T.tgname = %2")
        .arg(QuoteLiteral(Relation), QuoteLiteral(Name));
}

// A trigger on the builder fixture's table, calling its function.
TkvTriggerDef hostileDef(const QString &Name)
{
    // Sets the names only; the caller adds timing, events and the rest. The schema prefix goes in
    // already quoted and with its dot, the other names raw. The prefix is built while the data
    // rows are made, before the test sets UseLowerName, which does no harm because this schema
    // name needs quotes under either setting.
    TkvTriggerDef d;
    d.Name = Name;
    d.TableSchemaPrefix = QuoteIdent(kSchema) + QLatin1Char('.');
    d.Table = kTable;
    d.FuncSchema = kSchema;
    d.FuncName = QStringLiteral("Trg Fn");
    return d;
}

} // namespace

// The builder, argument text and WHEN tests compare plain values; the others need the database
// that initTestCase fills and FDb holds for the whole run. A test that creates a trigger also
// drops it, since later rows may use the same name again. The global Option is the other shared
// state, and init() sets it back before each row.
class TestFTriggerDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void builder_data();
    void builder();
    void createRunsOnTheServer_data();
    void createRunsOnTheServer();
    void argumentsOfTheCatalogue_data();
    void argumentsOfTheCatalogue();
    void dropSource_data();
    void dropSource();
    void argumentText_data();
    void argumentText();
    void whenText_data();
    void whenText();
    void typeBits_data();
    void typeBits();

private:
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestFTriggerDdl::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftriggerddl"));
    KV_REQUIRE_DB(*FDb);
    // The first script brings the schema tc that typeBits works on, the second the table, view and
    // function with the hostile names.
    for (const char *name : {"trigger_cross_fixture.sql", "ddl_builder_fixture.sql"}) {
        const QString sql = readFixture(QLatin1String(name));
        // Checked before running, so that an unreadable script is reported by its name and not
        // later as a missing table.
        QVERIFY2(!sql.isEmpty(), name);
        // exec returns an error text, and an empty one means success, so a failing comparison
        // shows what went wrong.
        QCOMPARE(FDb->exec(sql), QString());
    }
}

void TestFTriggerDdl::cleanupTestCase()
{
    FDb.reset();
}

void TestFTriggerDdl::init()
{
    // Runs before every data row. Without it a row that sets the option to true would leave it on
    // for later tests that do not set it themselves, such as argumentsOfTheCatalogue.
    Option.UseLowerName = false;
}

void TestFTriggerDdl::builder_data()
{
    QTest::addColumn<TkvTriggerDef>("def");
    QTest::addColumn<QStringList>("lines");
    // The smallest definition: lower-case names that need no quotes, and no event yet. Rows that
    // leave Timing alone expect BEFORE, and rows without ForEachRow expect no FOR EACH line, which
    // the server reads as statement level.
    auto base = [] {
        TkvTriggerDef d;
        d.Name = QStringLiteral("t");
        d.TableSchemaPrefix = QStringLiteral("s.");
        d.Table = QStringLiteral("tb");
        d.FuncSchema = QStringLiteral("s");
        d.FuncName = QStringLiteral("f");
        return d;
    };
    // The column list belongs to UPDATE alone, so it must come before OR TRUNCATE. The blank that
    // ends the event line is part of the expected text, as the lists are compared exactly.
    TkvTriggerDef d = base();
    d.Update = true;
    d.UpdateColumns = QStringLiteral("a, b");
    d.Truncate = true;
    QTest::newRow("update of with truncate") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE UPDATE OF a, b OR TRUNCATE ", "ON s.tb", "EXECUTE PROCEDURE s.f()", ";"};
    d = base();
    // The order of the events is fixed by the builder, not by the caller: DELETE comes before
    // UPDATE.
    d.Insert = d.Delete = d.Update = true;
    d.ForEachRow = true;
    d.Args = {QStringLiteral("x")};
    QTest::newRow("events in their order, one argument") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE INSERT OR DELETE OR UPDATE ", "ON s.tb", "FOR EACH ROW",
                       "EXECUTE PROCEDURE s.f('x')", ";"};
    d = base();
    d.Timing = TkvTriggerDef::tmAfter;
    d.Insert = true;
    d.ForEachRow = true;
    // The empty argument has to stay as '' in its place, and the comma inside the last one must
    // not make two arguments of it.
    d.Args = {QStringLiteral("it's"), QString(), QStringLiteral("a, b")};
    QTest::newRow("every argument, quotes doubled") << d
        << QStringList{"CREATE TRIGGER t", "AFTER INSERT ", "ON s.tb", "FOR EACH ROW",
                       "EXECUTE PROCEDURE s.f('it''s', '', 'a, b')", ";"};
    d = base();
    d.Timing = TkvTriggerDef::tmAfter;
    d.Delete = true;
    d.ForEachRow = true;
    d.Constraint = true;
    d.RefSchema = QStringLiteral("r");
    d.RefTable = QStringLiteral("rt");
    d.Deferrable = d.InitiallyDeferred = true;
    QTest::newRow("constraint trigger") << d
        << QStringList{"CREATE CONSTRAINT TRIGGER t", "AFTER DELETE ", "ON s.tb", "FROM r.rt", "DEFERRABLE ",
                       "INITIALLY DEFERRED", "FOR EACH ROW", "EXECUTE PROCEDURE s.f()", ";"};
    // Goes on with the definition above, whose constraint fields are all still set. With
    // WithInstead off the builder leaves out CONSTRAINT, FROM, DEFERRABLE and INITIALLY DEFERRED
    // and writes a plain trigger.
    d.WithInstead = false;
    QTest::newRow("constraint parts on an old server") << d
        << QStringList{"CREATE TRIGGER t", "AFTER DELETE ", "ON s.tb", "FOR EACH ROW", "EXECUTE PROCEDURE s.f()", ";"};
    d = base();
    d.Timing = TkvTriggerDef::tmInstead;
    d.Insert = true;
    d.ForEachRow = true;
    QTest::newRow("instead of") << d
        << QStringList{"CREATE TRIGGER t", "INSTEAD OF INSERT ", "ON s.tb", "FOR EACH ROW", "EXECUTE PROCEDURE s.f()", ";"};
    d = base();
    d.Update = true;
    d.ForEachRow = true;
    // This definition serves the next three rows as well; only When changes between them.
    d.When = QStringLiteral("new.a > 1");
    QTest::newRow("when without parentheses") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE UPDATE ", "ON s.tb", "FOR EACH ROW", "WHEN (new.a > 1)",
                       "EXECUTE PROCEDURE s.f()", ";"};
    // The closing parenthesis after a comment goes onto a line of its own, out of the comment.
    d.When = QStringLiteral("new.a > 1 -- note");
    QTest::newRow("when ending in a comment") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE UPDATE ", "ON s.tb", "FOR EACH ROW", "WHEN (new.a > 1 -- note", ")",
                       "EXECUTE PROCEDURE s.f()", ";"};
    // The text already has its outer pair, so no second one is added.
    d.When = QStringLiteral("(new.a > 1)");
    QTest::newRow("when with parentheses") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE UPDATE ", "ON s.tb", "FOR EACH ROW", "WHEN (new.a > 1)",
                       "EXECUTE PROCEDURE s.f()", ";"};
    // Begins and ends with a parenthesis, yet the two are not a pair: the first closes after the
    // 1. Testing only the first and last character would leave out the outer pair and give WHEN
    // (new.a > 1) AND (new.b < 2), which the server rejects.
    d.When = QStringLiteral("(new.a > 1) AND (new.b < 2)");
    QTest::newRow("when of two parenthesised parts") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE UPDATE ", "ON s.tb", "FOR EACH ROW", "WHEN ((new.a > 1) AND (new.b < 2))",
                       "EXECUTE PROCEDURE s.f()", ";"};
    d = base();
    d.Timing = TkvTriggerDef::tmAfter;
    d.Update = true;
    d.OldTable = QStringLiteral("o");
    d.NewTable = QStringLiteral("n");
    QTest::newRow("transition tables") << d
        << QStringList{"CREATE TRIGGER t", "AFTER UPDATE ", "ON s.tb", "REFERENCING OLD TABLE AS o NEW TABLE AS n",
                       "EXECUTE PROCEDURE s.f()", ";"};
    // A trigger that does not fire as usual is made so again, and keeps its comment.
    d = base();
    d.Insert = true;
    // Enabled holds the letters of pg_trigger.tgenabled: D disabled, R replica, A always, O the
    // normal state. CREATE TRIGGER cannot express the first three, so an ALTER TABLE follows it,
    // and the comment comes last.
    d.Enabled = QStringLiteral("D");
    d.HasComment = true;
    d.Comment = QStringLiteral("it's off");
    QTest::newRow("disabled, with a comment") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE INSERT ", "ON s.tb", "EXECUTE PROCEDURE s.f()", ";",
                       "ALTER TABLE s.tb DISABLE TRIGGER t", ";", "COMMENT ON TRIGGER t ON s.tb IS 'it''s off'", ";"};
    d.HasComment = false;
    d.Enabled = QStringLiteral("R");
    QTest::newRow("on replicas") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE INSERT ", "ON s.tb", "EXECUTE PROCEDURE s.f()", ";",
                       "ALTER TABLE s.tb ENABLE REPLICA TRIGGER t", ";"};
    d.Enabled = QStringLiteral("A");
    QTest::newRow("always") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE INSERT ", "ON s.tb", "EXECUTE PROCEDURE s.f()", ";",
                       "ALTER TABLE s.tb ENABLE ALWAYS TRIGGER t", ";"};
    // O is what a new trigger has anyway, so no ALTER TABLE is written. HasComment alone decides
    // about the COMMENT statement: a null Comment still gives IS ''.
    d.Enabled = QStringLiteral("O");
    d.HasComment = true;
    d.Comment = QString();
    QTest::newRow("as usual, with an empty comment") << d
        << QStringList{"CREATE TRIGGER t", "BEFORE INSERT ", "ON s.tb", "EXECUTE PROCEDURE s.f()", ";",
                       "COMMENT ON TRIGGER t ON s.tb IS ''", ";"};
}

void TestFTriggerDdl::builder()
{
    QFETCH(TkvTriggerDef, def);
    QFETCH(QStringList, lines);
    // Names as they are: the quoting rule has its own tests.
    Option.UseLowerName = false;
    QCOMPARE(KvTriggerCreateSQL(def), lines);
}

void TestFTriggerDdl::createRunsOnTheServer_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<TkvTriggerDef>("def");
    QTest::addColumn<QString>("relation"); // as a regclass text
    // The server's own rendering, which differs from the builder's text: it prints EXECUTE
    // FUNCTION for the builder's EXECUTE PROCEDURE, spells out FOR EACH STATEMENT and quotes only
    // names that need it. A match therefore shows that the meaning arrived, not just the wording.
    QTest::addColumn<QString>("definition");
    const QString table = QStringLiteral("\"Ddl.Sch\".\"Ta b;le\"");
    const QString fn = QStringLiteral(" EXECUTE FUNCTION \"Ddl.Sch\".\"Trg Fn\"");
    TkvTriggerDef d = hostileDef(QStringLiteral("Trg \"1\".x"));
    d.Insert = d.Update = true;
    // The column list is passed on as it is, so the caller quotes its names; the trigger's own
    // name is given raw and quoted by the builder.
    d.UpdateColumns = QStringLiteral("\"Mixed Col\", \"x\"\"y\"");
    d.ForEachRow = true;
    // The server stores the parsed condition, so the note is gone from the expected definition.
    // Had the closing parenthesis landed inside the comment, the CREATE would fail.
    d.When = QStringLiteral("new.lo > 0 -- positive");
    d.Args = {QStringLiteral("it's"), QString(), QStringLiteral("a, b")};
    QTest::newRow("row, update of, when ending in a comment, arguments") << false << d << table
        << "CREATE TRIGGER \"Trg \"\"1\"\".x\" BEFORE INSERT OR UPDATE OF \"Mixed Col\", \"x\"\"y\" ON " + table +
               " FOR EACH ROW WHEN ((new.lo > 0))" + fn + "('it''s', '', 'a, b')";
    d = hostileDef(QStringLiteral("trg_stmt"));
    d.Timing = TkvTriggerDef::tmAfter;
    d.Delete = d.Truncate = true;
    QTest::newRow("statement, delete and truncate") << false << d << table
        << "CREATE TRIGGER trg_stmt AFTER DELETE OR TRUNCATE ON " + table + " FOR EACH STATEMENT" + fn + "()";
    d = hostileDef(QStringLiteral("Trg Cons"));
    d.Timing = TkvTriggerDef::tmAfter;
    d.Delete = d.Update = true;
    d.UpdateColumns = QStringLiteral("lo");
    d.ForEachRow = true;
    d.Constraint = true;
    d.RefSchema = kSchema;
    // Given raw, with a quote inside, so the builder must both quote the name and double that
    // quote.
    d.RefTable = QStringLiteral("Pa\"rent");
    d.Deferrable = d.InitiallyDeferred = true;
    d.When = QStringLiteral("(old.lo IS NOT NULL)");
    QTest::newRow("constraint trigger") << false << d << table
        << "CREATE CONSTRAINT TRIGGER \"Trg Cons\" AFTER DELETE OR UPDATE OF lo ON " + table +
               " FROM \"Ddl.Sch\".\"Pa\"\"rent\" DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN ((old.lo IS NOT NULL))" + fn + "()";
    d = hostileDef(QStringLiteral("trg_instead"));
    // INSTEAD OF triggers are allowed on views only. The relation column has to name the same
    // view, because the test looks the trigger up by it.
    d.Table = QStringLiteral("Vi.ew");
    d.Timing = TkvTriggerDef::tmInstead;
    d.Insert = d.Delete = true;
    d.ForEachRow = true;
    QTest::newRow("instead of on a view") << false << d << QStringLiteral("\"Ddl.Sch\".\"Vi.ew\"")
        << "CREATE TRIGGER trg_instead INSTEAD OF INSERT OR DELETE ON \"Ddl.Sch\".\"Vi.ew\" FOR EACH ROW" + fn + "()";
    d = hostileDef(QStringLiteral("trg_transition"));
    d.Timing = TkvTriggerDef::tmAfter;
    d.Update = true;
    // Transition table names are raw as well. Without quotes the blank in one and the dot in the
    // other would be syntax errors.
    d.OldTable = QStringLiteral("Old Rows");
    d.NewTable = QStringLiteral("new.rows");
    QTest::newRow("transition tables") << false << d << table
        << "CREATE TRIGGER trg_transition AFTER UPDATE ON " + table +
               " REFERENCING OLD TABLE AS \"Old Rows\" NEW TABLE AS \"new.rows\" FOR EACH STATEMENT" + fn + "()";
    // The builder quotes even trg_quoted here, but the server prints it bare: quoting a lower-case
    // name still means the same object.
    d = hostileDef(QStringLiteral("trg_quoted"));
    d.Insert = true;
    d.ForEachRow = true;
    QTest::newRow("every name quoted") << true << d << table
        << "CREATE TRIGGER trg_quoted BEFORE INSERT ON " + table + " FOR EACH ROW" + fn + "()";
}

void TestFTriggerDdl::createRunsOnTheServer()
{
    QFETCH(bool, useLowerName);
    QFETCH(TkvTriggerDef, def);
    QFETCH(QString, relation);
    QFETCH(QString, definition);
    // Must be set before the builder and the drop are called, since both read it while they quote
    // names.
    Option.UseLowerName = useLowerName;
    const QStringList create = KvTriggerCreateSQL(def);
    QCOMPARE(FDb->exec(create.join(QLatin1Char('\n'))), QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_get_triggerdef(T.oid)") + triggerWhere(relation, def.Name)), definition);
    // The window's drop removes it again.
    QCOMPARE(FDb->exec(KvTriggerDropSource(kSchema, def.Table, def.Name, false).join(QLatin1Char('\n'))), QString());
    // Counting gives a definite 0 for a trigger that is gone, and proves that the drop hit this
    // trigger on this relation.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*)") + triggerWhere(relation, def.Name)), QStringLiteral("0"));
}

void TestFTriggerDdl::argumentsOfTheCatalogue_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("none") << QStringList();
    // Differs from the row above only in the count, as the joined bytes alone hardly tell no
    // argument from an empty one.
    QTest::newRow("one empty") << QStringList{""};
    QTest::newRow("quotes, blanks, commas") << QStringList{"it's", "a, b", " two  blanks ", "\"x\""};
    QTest::newRow("backslash and line break") << QStringList{"a\\b", "line\nbreak"};
    QTest::newRow("not ASCII") << QStringList{"表（全角）", "é"};
}

void TestFTriggerDdl::argumentsOfTheCatalogue()
{
    // What the builder writes, the server keeps, and the reader gives back argument for argument.
    QFETCH(QStringList, args);
    TkvTriggerDef d = hostileDef(QStringLiteral("trg_args"));
    d.Insert = true;
    d.Args = args;
    QCOMPARE(FDb->exec(KvTriggerCreateSQL(d).join(QLatin1Char('\n'))), QString());
    const QString where = triggerWhere(QStringLiteral("\"Ddl.Sch\".\"Ta b;le\""), d.Name);
    // tgargs is a bytea in which each argument ends with a zero byte, so it is fetched as hex to
    // get through a text result unharmed. For example "it's" and "a, b" arrive as
    // 6974277300612c206200.
    const QByteArray raw = QByteArray::fromHex(FDb->scalar(QStringLiteral("SELECT encode(T.tgargs, 'hex')") + where).toLatin1());
    // The count goes to the reader along with the bytes: no argument is an empty value with count
    // 0, one empty argument is a single zero byte with count 1.
    const int count = FDb->scalar(QStringLiteral("SELECT T.tgnargs") + where).toInt();
    QCOMPARE(count, args.size());
    QCOMPARE(KvTriggerArgsOfCatalog(raw, count), args);
    // The argument box shows them so that they read back the same.
    QCOMPARE(KvTriggerArgsFromText(KvTriggerArgsText(KvTriggerArgsOfCatalog(raw, count))), args);
    // Every row creates trg_args on the same table, so the next one can only start after this
    // drop.
    QCOMPARE(FDb->exec(KvTriggerDropSource(kSchema, kTable, d.Name, false).join(QLatin1Char('\n'))), QString());
}

void TestFTriggerDdl::dropSource_data()
{
    QTest::addColumn<bool>("useLowerName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("drop");
    QTest::newRow("plain") << false << "trg" << false << "DROP TRIGGER trg ON \"Ddl.Sch\".\"Ta b;le\"";
    QTest::newRow("hostile name") << false << "Trg \"1\".x" << false << "DROP TRIGGER \"Trg \"\"1\"\".x\" ON \"Ddl.Sch\".\"Ta b;le\"";
    QTest::newRow("cascade") << false << "trg" << true << "DROP TRIGGER trg ON \"Ddl.Sch\".\"Ta b;le\" CASCADE";
    // With the option on, even trg gets quotes; the schema and table have them in every row
    // because they cannot do without.
    QTest::newRow("every name quoted") << true << "trg" << false << "DROP TRIGGER \"trg\" ON \"Ddl.Sch\".\"Ta b;le\"";
}

void TestFTriggerDdl::dropSource()
{
    QFETCH(bool, useLowerName);
    QFETCH(QString, name);
    QFETCH(bool, cascade);
    QFETCH(QString, drop);
    Option.UseLowerName = useLowerName;
    // The extra parentheses keep the comma inside the braces from being taken as a further macro
    // argument.
    QCOMPARE(KvTriggerDropSource(kSchema, kTable, name, cascade), (QStringList{drop, QStringLiteral(";")}));
}

void TestFTriggerDdl::argumentText_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one plain") << QStringList{"x"} << QStringLiteral("x");
    // A single argument is shown bare, and its comma does not split it when read back.
    QTest::newRow("one with a comma") << QStringList{"a, b"} << QStringLiteral("a, b");
    // Shown bare, 'x' would read back as x without its quotes. Written as a literal, with the
    // inner quotes doubled, it keeps them.
    QTest::newRow("one that reads as a literal") << QStringList{"'x'"} << QStringLiteral("'''x'''");
    // Needs the two quotes, because an empty text already means no arguments at all.
    QTest::newRow("one empty") << QStringList{""} << QStringLiteral("''");
    QTest::newRow("several") << QStringList{"it's", "", "a, b"} << QStringLiteral("'it''s', '', 'a, b'");
}

void TestFTriggerDdl::argumentText()
{
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    QCOMPARE(KvTriggerArgsText(args), text);
    // The reverse direction on the same row: a change to the text form has to be made in both
    // functions together.
    QCOMPARE(KvTriggerArgsFromText(text), args);
}

void TestFTriggerDdl::whenText_data()
{
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("when");
    QTest::newRow("none") << QStringLiteral("CREATE TRIGGER w AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION f()")
                          << QString();
    // The result keeps both pairs of parentheses that the server prints, the one of the WHEN
    // clause and the one of the expression.
    QTest::newRow("plain") << QStringLiteral("CREATE TRIGGER w BEFORE UPDATE ON s.t FOR EACH ROW WHEN ((new.a > 1)) EXECUTE FUNCTION f()")
                           << QStringLiteral("((new.a > 1))");
    // The trigger name, the table name, the condition and the argument all contain the words or
    // parentheses a plain search would stop at. The reader has to skip quoted names and literals,
    // both when it looks for WHEN and when it looks for the closing parenthesis.
    QTest::newRow("words in quoted names and literals")
        << QStringLiteral("CREATE TRIGGER \"x WHEN (y\" BEFORE UPDATE ON s.\"EXECUTE (\" FOR EACH ROW WHEN ((new.b <> 'WHEN (x) EXECUTE')) "
                          "EXECUTE FUNCTION f('WHEN (')")
        << QStringLiteral("((new.b <> 'WHEN (x) EXECUTE'))");
}

void TestFTriggerDdl::whenText()
{
    QFETCH(QString, def);
    QFETCH(QString, when);
    QCOMPARE(KvTriggerWhenText(def), when);
}

void TestFTriggerDdl::typeBits_data()
{
    // Holds only the middle of the statement; the test puts the trigger name in front and the
    // function behind. The table must follow the first " ON " and end at a blank or at the end of
    // the text, since the test cuts it out for the drop.
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("timing");
    QTest::addColumn<QString>("events"); // R row, I insert, D delete, U update, T truncate
    QTest::newRow("before row insert update") << QStringLiteral("BEFORE INSERT OR UPDATE ON tc.tt FOR EACH ROW")
                                              << int(TkvTriggerDef::tmBefore) << QStringLiteral("RIU");
    QTest::newRow("after statement delete truncate") << QStringLiteral("AFTER DELETE OR TRUNCATE ON tc.tt")
                                                     << int(TkvTriggerDef::tmAfter) << QStringLiteral("DT");
    QTest::newRow("instead of on a view") << QStringLiteral("INSTEAD OF DELETE ON tc.tv FOR EACH ROW")
                                          << int(TkvTriggerDef::tmInstead) << QStringLiteral("RD");
}

void TestFTriggerDdl::typeBits()
{
    QFETCH(QString, create);
    QFETCH(int, timing);
    QFETCH(QString, events);
    // The bits as the server stores them for a trigger made for the purpose.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TRIGGER bits_probe ") + create + QStringLiteral(" EXECUTE FUNCTION tc.trgfn()")),
             QString());
    // Looked up by name alone, which is enough as long as bits_probe exists on one table at a
    // time.
    const int bits = FDb->scalar(QStringLiteral("SELECT tgtype FROM pg_trigger WHERE tgname = 'bits_probe'")).toInt();
    // From "INSTEAD OF DELETE ON tc.tv FOR EACH ROW" the first section leaves "tc.tv FOR EACH ROW"
    // and the second "tc.tv". The drop comes before the comparisons, so a wrong bit in one row
    // does not leave the trigger behind for the next.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TRIGGER bits_probe ON ") + create.section(QStringLiteral(" ON "), 1).section(QLatin1Char(' '), 0, 0)),
             QString());
    const TkvTriggerType t = KvDecodeTriggerType(bits);
    QCOMPARE(int(t.Timing), timing);
    // A letter that is missing must give false, so unwanted bits are caught too: "DT" demands
    // Delete and Truncate and also that Row, Insert and Update are off.
    QCOMPARE(t.Row, events.contains(QLatin1Char('R')));
    QCOMPARE(t.Insert, events.contains(QLatin1Char('I')));
    QCOMPARE(t.Delete, events.contains(QLatin1Char('D')));
    QCOMPARE(t.Update, events.contains(QLatin1Char('U')));
    QCOMPARE(t.Truncate, events.contains(QLatin1Char('T')));
}

KV_TEST_MAIN_CORE(TestFTriggerDdl)
#include "test_ftrigger_ddl.moc"

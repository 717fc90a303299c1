// The view and materialized-view DDL builders without a display: the query without its
// terminator, the column list, the CREATE script of every option, the definition page's change
// statements, drop, REFRESH, the re-create of a materialized view and what it cannot give back,
// the text of a new object and the index helpers. Round trips on the server use names that need
// quoting, beside relations named q and m whose neighbours "q" and "m" carry the quotes in their
// names: a statement meant for one must never reach the other.
#include "fview_ddl.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QFile>

namespace {

// Blank, capitals, double quotes and a dot in one schema name: written as an identifier it becomes
// "Odd ""S"".x", so a builder that forgets to double the quotes, or that splits names at dots,
// fails on the server.
const QString kSchema = QStringLiteral("Odd \"S\".x");

// With Views false the text stops before the "-- @views" line, which leaves what the views are
// built on without the views themselves. A text without that marker is returned whole, and a file
// that cannot be opened gives a null string.
QString fixture(bool Views)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/view_ddl_fixture.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString all = QString::fromUtf8(f.readAll());
    // The marker must stand alone on its line between plain line feeds, because the file is read
    // without newline translation.
    const int at = all.indexOf(QStringLiteral("\n-- @views\n"));
    return Views || at < 0 ? all : all.left(at);
}

// Identifiers and literals of the tests' own SQL, written here so that no builder under test
// checks itself.
QString ident(QString Name)
{
    // Name is taken by value because replace() edits it in place. A name that already contains
    // quotes gets them doubled inside new ones: "q" with its quotes becomes """q""", while plain q
    // becomes "q".
    return QLatin1Char('"') + Name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}
QString rel(const QString &Name)
{
    return ident(kSchema) + QLatin1Char('.') + ident(Name);
}
QString oidOf(const QString &Name)
{
    // Gives an SQL expression, not a number. The quoted name goes into a string literal, so single
    // quotes are doubled on top of the identifier's own quoting, and the server resolves it
    // through regclass. A relation that does not exist makes the whole query fail instead of
    // matching no row.
    return QLatin1Char('\'') + rel(Name).replace(QLatin1Char('\''), QLatin1String("''")) + QStringLiteral("'::regclass");
}

// What the catalogue says of one relation: its query, options, comments, indexes and whether it
// holds data.
QString describe(const KvTestDatabase &Db, const QString &Name)
{
    return Db.scalar(QStringLiteral(
        "SELECT format('%s | %s | %s | %s | %s | %s', pg_get_viewdef(c.oid), coalesce(array_to_string(c.reloptions, ','), ''), "
        "coalesce(obj_description(c.oid, 'pg_class'), '<none>'), "
        "(SELECT string_agg(a.attname || '=' || coalesce(col_description(c.oid, a.attnum), '<none>'), ',' ORDER BY a.attnum) "
        " FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
        "(SELECT coalesce(string_agg(pg_get_indexdef(i.indexrelid), ',' ORDER BY 1), '') FROM pg_index i WHERE i.indrelid = c.oid), "
        "c.relispopulated) FROM pg_class c WHERE c.oid = %1").arg(oidOf(Name)));
}

// The record of one relation as a window fills it from the catalogue.
TkvViewRecord readRecord(const KvTestDatabase &Db, const QString &Name)
{
    // The regclass expression itself is put into each query below, so the server looks the name up
    // anew each time.
    const QString oid = oidOf(Name);
    // Several values travel through one scalar, a line each. Empty parts are skipped so that an
    // empty result gives an empty list and not a list with one empty entry.
    const auto list = [&](const QString &Sql) {
        return Db.scalar(Sql.arg(oid)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    TkvViewRecord r;
    r.Materialized = Db.scalar(QStringLiteral("SELECT relkind FROM pg_class WHERE oid = %1").arg(oid)) == QLatin1String("m");
    r.Qualifier = ident(kSchema) + QLatin1Char('.');
    r.Name = Name;
    r.Columns = list(QStringLiteral("SELECT string_agg(attname, E'\\n' ORDER BY attnum) FROM pg_attribute "
                                    "WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped"));
    // Split without skipping empty parts, unlike the list helper: a column without a comment must
    // keep its empty entry, or later comments would move to the wrong column. Columns id and Name
    // with a comment only on the second give "" and "the name". A comment with a line break in it
    // would shift the entries too.
    r.ColumnComments = Db.scalar(QStringLiteral("SELECT string_agg(coalesce(col_description(attrelid, attnum), ''), E'\\n' ORDER BY attnum) "
                                                "FROM pg_attribute WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped")
                                     .arg(oid))
                           .split(QLatin1Char('\n'));
    r.Comment = Db.scalar(QStringLiteral("SELECT obj_description(%1, 'pg_class')").arg(oid));
    r.Definition = Db.scalar(QStringLiteral("SELECT pg_get_viewdef(%1)").arg(oid));
    const QStringList options = list(QStringLiteral("SELECT array_to_string(reloptions, E'\\n') FROM pg_class WHERE oid = %1"));
    for (int i = 0; i < options.size(); ++i) {
        // Only the first "=" separates key from value; section(1) keeps the rest, so a value may
        // contain further "=" signs.
        const QString key = options[i].section(QLatin1Char('='), 0, 0), value = options[i].section(QLatin1Char('='), 1);
        // The two kinds carry their options differently: a view as key and value pairs which the
        // builder formats, a materialized view as finished lines, with a comma after each one but
        // the last.
        if (!r.Materialized)
            r.Options << qMakePair(key, value);
        else
            r.StorageClauses << QStringLiteral("    ") + key + QStringLiteral(" = ") + value
                                    + (i + 1 < options.size() ? QStringLiteral(",") : QString());
    }
    // Wrapped only when there are options, since the server does not accept an empty WITH () list.
    if (!r.StorageClauses.isEmpty())
        r.StorageClauses = QStringList{QStringLiteral("WITH (")} + r.StorageClauses + QStringList{QStringLiteral(")")};
    r.Populated = Db.scalar(QStringLiteral("SELECT relispopulated FROM pg_class WHERE oid = %1").arg(oid)) == QLatin1String("t");
    // One complete CREATE INDEX per line, ordered by index oid so that the list does not depend on
    // the order of the catalogue's rows.
    r.Indexes = list(QStringLiteral("SELECT string_agg(pg_get_indexdef(indexrelid), E'\\n' ORDER BY indexrelid) FROM pg_index WHERE indrelid = %1"));
    // The relation the index definitions are made on. The create script swaps this text for the
    // name it creates, which in the round trip is the same relation.
    r.IndexTarget = rel(Name);
    return r;
}

// Script lines as one text the server runs whole: each statement ends with its ";" line.
QString sqlOf(const QStringList &Script)
{
    // Each ";" comes on a line of its own, so a statement whose last line ends in a "--" comment
    // is still terminated.
    return Script.join(QLatin1Char('\n'));
}

using Pairs = QList<QPair<QString, QString>>;

} // namespace

// Needed for QTest::addColumn and QFETCH to carry these records through a data table. The macro
// has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(TkvViewRecord)
Q_DECLARE_METATYPE(TkvViewChange)
Q_DECLARE_METATYPE(TkvMViewRecreate)

class TestFViewDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this slot before each test function and again before each row of its table, so
    // the reset is not limited to the start of the run.
    void init();

    // Qt Test pairs slots by name: the function ending in _data fills the table and its partner
    // then runs once per row. Rename both together, or QFETCH finds no data.
    void queryText_data();
    void queryText();
    void columnLinesBreakAfterSeventy();
    void createScript_data();
    void createScript();
    void createScriptRoundTrip_data();
    void createScriptRoundTrip();
    void changeScript_data();
    void changeScript();
    void changesReachOnlyTheirRelation();
    void dropScript_data();
    void dropScript();
    void dropReachesOnlyItsRelation();
    void refreshStatement_data();
    void refreshStatement();
    void refreshReachesOnlyItsRelation();
    void recreateScript_data();
    void recreateScript();
    void recreateOnTheServer();
    void newObjectText_data();
    void newObjectText();
    void textCreatesIndex_data();
    void textCreatesIndex();
    void retargetIndex_data();
    void retargetIndex();
};

void TestFViewDdl::init()
{
    KvResetOptions();
}

// Only a ";" that ends the statement is removed, together with what follows it. Text before it
// stays as it is, including the leading blank of the first row, and a ";" inside a literal, quoted
// name, comment or dollar quote does not count.
void TestFViewDdl::queryText_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("terminator") << " SELECT 1;" << " SELECT 1";
    // The blank in front of the terminator goes as well, so nothing trails the query.
    QTest::newRow("terminator and blanks") << "SELECT 1 ;\n  " << "SELECT 1";
    // A comment behind the terminator is dropped with it. The "block comment" row below is the
    // counterpart: without a terminator the comment belongs to the query and stays.
    QTest::newRow("terminator before a comment") << "SELECT 1; -- done\n" << "SELECT 1";
    QTest::newRow("literal") << "SELECT ';' AS x;" << "SELECT ';' AS x";
    QTest::newRow("literal ends the text") << "SELECT 'a;'" << "SELECT 'a;'";
    QTest::newRow("quoted name") << "SELECT 1 AS \"x;\"" << "SELECT 1 AS \"x;\"";
    QTest::newRow("doubled quote in literal") << "SELECT 'it''s;'" << "SELECT 'it''s;'";
    // The SQL is E'\';' where the backslash escapes the middle quote, so the literal holds '; and
    // ends at the last quote. Read as a plain literal it would close early and leave the ";"
    // looking like a terminator.
    QTest::newRow("escape string") << "SELECT E'\\';'" << "SELECT E'\\';'";
    // Another statement follows this ";", so it does not end the text and both statements stay.
    QTest::newRow("inner semicolon only") << "SELECT 1; SELECT 2" << "SELECT 1; SELECT 2";
    QTest::newRow("block comment") << "SELECT 1 /* ; */" << "SELECT 1 /* ; */";
    // The first ";" is the content of the dollar-quoted string; only the one behind the closing
    // tag goes.
    QTest::newRow("dollar quote") << "SELECT $q$;$q$;" << "SELECT $q$;$q$";
}

void TestFViewDdl::queryText()
{
    QFETCH(QString, definition);
    QFETCH(QString, expected);
    QCOMPARE(KvViewQueryText(definition), expected);
}

void TestFViewDdl::columnLinesBreakAfterSeventy()
{
    QStringList columns;
    // Padding the number to two digits makes each name eight characters long, ten with quotes and
    // eleven with its comma, so the widths checked below are predictable. No name contains a
    // comma, which the split at the end depends on.
    for (int i = 0; i < 30; ++i)
        columns << QStringLiteral("col%1abc").arg(i, 2, 10, QLatin1Char('0'));
    const QStringList lines = KvViewColumnLines(columns);
    QVERIFY(lines.size() > 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("    (")));
    QVERIFY(lines.last().endsWith(QStringLiteral(")")));
    QVERIFY(!lines.last().endsWith(QStringLiteral(",)")));
    QString joined;
    for (int i = 0; i < lines.size(); ++i) {
        // The opening parenthesis belongs to the first line alone; continuation lines carry just
        // the indent.
        if (i > 0)
            QVERIFY(lines[i].startsWith(QStringLiteral("    ")) && !lines[i].startsWith(QStringLiteral("    (")));
        // A line is written once it has passed 70 characters, not earlier.
        if (i < lines.size() - 1) {
            QVERIFY(lines[i].size() > 70);
            // An inner line ends with a comma, so its last comma section is empty and section -2
            // is the last column. Without that column and its comma the line must not have passed
            // the limit, give or take one character. With a four-blank indent, six columns make 4
            // + 6 * 11 = 70, which is not past it; the seventh makes 81, and 81 - 10 - 1 is 70
            // again.
            QVERIFY(lines[i].size() - lines[i].section(QLatin1Char(','), -2, -2).size() - 1 <= 70 + 1);
        }
        joined += lines[i].trimmed();
    }
    // Undoes the formatting: the outer parentheses go, then the text is split at commas and each
    // name loses its quotes. Getting the same list back shows that no column is lost, repeated or
    // reordered where a line breaks.
    joined.remove(0, 1).chop(1);
    QStringList back;
    for (const QString &c : joined.split(QLatin1Char(',')))
        back << c.mid(1, c.size() - 2);
    QCOMPARE(back, columns);
}

void TestFViewDdl::createScript_data()
{
    QTest::addColumn<TkvViewRecord>("record");
    QTest::addColumn<QStringList>("expected");

    TkvViewRecord v;
    v.Qualifier = QStringLiteral("\"My S\".");
    v.Name = QStringLiteral("V.iew \"1\"");
    v.Columns = QStringList{"id", "Label.Col"};
    // Comments match Columns by position. The empty one for id produces no statement, and the
    // quote in "it's" is doubled in the literal.
    v.ColumnComments = QStringList{"", "it's"};
    v.Comment = QStringLiteral("the \"view\"");
    // Option values are written as quoted literals, and each pair after the first starts with its
    // own comma.
    v.Options = Pairs{{"security_barrier", "true"}, {"check_option", "local"}};
    // Given as the server prints it, with a leading blank and a terminator. The script takes it
    // apart at line breaks, and the terminator moves to its own line.
    v.Definition = QStringLiteral(" SELECT 1 AS id,\n    2 AS \"Label.Col\";");
    QTest::newRow("view: columns, options, comments")
        << v
        << QStringList{"CREATE OR REPLACE VIEW \"My S\".\"V.iew \"\"1\"\"\"", "    (\"id\",\"Label.Col\")", "WITH(",
                       " security_barrier = 'true'", " , check_option = 'local'", ")", "AS", " SELECT 1 AS id,",
                       "    2 AS \"Label.Col\"", ";", "COMMENT ON VIEW \"My S\".\"V.iew \"\"1\"\"\" IS 'the \"view\"'", ";",
                       "COMMENT ON COLUMN \"My S\".\"V.iew \"\"1\"\"\".\"Label.Col\" IS 'it''s'", ";"};

    // An empty Qualifier gives an unqualified name. WithColumns is false, so the list is left out
    // although Columns is filled, and a comment of blanks alone counts as no comment.
    TkvViewRecord bare;
    bare.Name = QStringLiteral("\"q\"");
    bare.WithColumns = false;
    bare.Columns = QStringList{"a"};
    bare.ColumnComments = QStringList{"  "};
    bare.Definition = QStringLiteral("SELECT 1 AS a; -- done");
    QTest::newRow("unqualified, no column list, a name that is a quoted identifier")
        << bare << QStringList{"CREATE OR REPLACE VIEW \"\"\"q\"\"\"", "AS", "SELECT 1 AS a", ";"};

    TkvViewRecord m;
    m.Materialized = true;
    m.Qualifier = QStringLiteral("\"s\".");
    m.Name = QStringLiteral("Mat");
    m.Columns = QStringList{"id"};
    m.ColumnComments = QStringList{"key"};
    m.Options = Pairs{{"security_barrier", "true"}}; // never written for a materialized view
    // These lines are copied unchanged between the column list and AS.
    m.StorageClauses = QStringList{"WITH (", "    autovacuum_enabled = false", ")", "TABLESPACE \"pg_default\""};
    m.Definition = QStringLiteral(" SELECT 1 AS id;");
    m.Populated = false;
    // Only the first index is on IndexTarget, so only its relation is replaced by the name being
    // created; the second is on s.elsewhere and stays untouched.
    m.Indexes = QStringList{"CREATE UNIQUE INDEX mat_id ON s.old USING btree (id)", "CREATE INDEX other ON s.elsewhere USING btree (id)"};
    m.IndexTarget = QStringLiteral("s.old");
    QTest::newRow("materialized: storage, no data, indexes on the new name")
        << m
        << QStringList{"CREATE MATERIALIZED VIEW \"s\".\"Mat\"", "    (\"id\")", "WITH (", "    autovacuum_enabled = false", ")",
                       "TABLESPACE \"pg_default\"", "AS", " SELECT 1 AS id", "WITH NO DATA", ";",
                       "COMMENT ON COLUMN \"s\".\"Mat\".\"id\" IS 'key'", ";",
                       "CREATE UNIQUE INDEX mat_id ON \"s\".\"Mat\" USING btree (id)", ";",
                       "CREATE INDEX other ON s.elsewhere USING btree (id)", ";"};
}

void TestFViewDdl::createScript()
{
    QFETCH(TkvViewRecord, record);
    QFETCH(QStringList, expected);
    QCOMPARE(KvViewCreateScript(record), expected);
}

void TestFViewDdl::createScriptRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("view with options and comments, its name a quoted identifier") << "\"q\"";
    QTest::newRow("plain view") << "q";
    QTest::newRow("materialized view with storage, indexes and comments") << "\"m\"";
    QTest::newRow("plain materialized view") << "m";
}

// Runs the script built from one database in a second one that has the underlying objects but no
// views, then compares what both catalogues say.
void TestFViewDdl::createScriptRoundTrip()
{
    QFETCH(QString, name);
    KvTestDatabase source(QStringLiteral("fvddl"));
    KV_REQUIRE_DB(source);
    // exec returns the server's error text, so an empty string means that the SQL ran.
    QCOMPARE(source.exec(fixture(true)), QString());
    KvTestDatabase target(QStringLiteral("fvddlrt"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(fixture(false)), QString());
    const QString want = describe(source, name);
    // Guards the comparison below: if both summaries were empty because a query failed, they would
    // be equal and the test would pass for nothing.
    QVERIFY2(!want.isEmpty(), qPrintable(name));
    QCOMPARE(target.exec(sqlOf(KvViewCreateScript(readRecord(source, name)))), QString());
    QCOMPARE(describe(target, name), want);
    // The neighbour with the other name was not made in its place.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = %1::regnamespace AND relkind IN ('v', 'm')")
                               .arg(QLatin1Char('\'') + ident(kSchema).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''))),
             QStringLiteral("1"));
}

void TestFViewDdl::changeScript_data()
{
    QTest::addColumn<TkvViewChange>("change");
    QTest::addColumn<QStringList>("expected");

    TkvViewChange none;
    none.View.Qualifier = QStringLiteral("\"s\".");
    none.View.Name = QStringLiteral("v");
    // Each option holds its name, the stored value and the entered value. The last two are
    // compared without surrounding blanks, so " true " equals "true" and no statement is written.
    none.Options = {{"security_barrier", "true", " true "}, {"check_option", "", ""}};
    QTest::newRow("nothing changed") << none << QStringList{};

    TkvViewChange v;
    // Qualifier is already quoted and ends with its dot, while Name is the raw catalogue name that
    // the builder has to quote.
    v.View.Qualifier = QStringLiteral("\"Odd \"\"S\"\".x\".");
    v.View.Name = QStringLiteral("\"q\"");
    v.View.Comment = QStringLiteral("it's now");
    v.CommentChanged = true;
    // A new value gives SET, a blank one gives RESET, which returns the option to the server's
    // default.
    v.Options = {{"security_barrier", "true", "false"}, {"check_option", "local", " "}};
    // The semicolon in the comment shows that statements are separated by list entries and not by
    // looking for ";" in the text.
    v.ColumnComments = Pairs{{"Label.Col", "new; label"}};
    const QString q = QStringLiteral("\"Odd \"\"S\"\".x\".\"\"\"q\"\"\"");
    QTest::newRow("view: comment, both options, a column comment")
        << v
        << QStringList{"COMMENT ON VIEW " + q + " IS 'it''s now'", ";",
                       "ALTER VIEW " + q + " SET ( security_barrier = 'false' )", ";",
                       "ALTER VIEW " + q + " RESET ( check_option )", ";",
                       "COMMENT ON COLUMN " + q + ".\"Label.Col\" IS 'new; label'", ";"};

    TkvViewChange m;
    m.View.Materialized = true;
    m.View.Qualifier = QStringLiteral("\"s\".");
    m.View.Name = QStringLiteral("Mat");
    // CommentChanged decides whether a statement is written, not the text: a null comment still
    // gives IS '', and PostgreSQL removes a comment when it is set to the empty string.
    m.View.Comment = QString();
    m.CommentChanged = true;
    // Taken over as they are, terminators included, and placed ahead of the tablespace and comment
    // statements.
    m.StorageStatements = QStringList{"ALTER MATERIALIZED VIEW \"s\".\"Mat\" SET (autovacuum_enabled = true)", ";"};
    // Outer blanks are trimmed and the rest is quoted, so the blank inside the name survives.
    m.Tablespace = QStringLiteral(" Fast Disk ");
    m.ColumnComments = Pairs{{"id", ""}};
    QTest::newRow("materialized: storage, tablespace, comment cleared, column comment cleared")
        << m
        << QStringList{"ALTER MATERIALIZED VIEW \"s\".\"Mat\" SET (autovacuum_enabled = true)", ";",
                       "ALTER MATERIALIZED VIEW \"s\".\"Mat\" SET TABLESPACE \"Fast Disk\"", ";",
                       "COMMENT ON MATERIALIZED VIEW \"s\".\"Mat\" IS ''", ";",
                       "COMMENT ON COLUMN \"s\".\"Mat\".\"id\" IS ''", ";"};

    // Copied from the row without changes, so the tablespace is the only thing that could produce
    // a statement.
    TkvViewChange t = none;
    t.Tablespace = QStringLiteral("elsewhere");
    QTest::newRow("a view has no tablespace") << t << QStringList{};
}

void TestFViewDdl::changeScript()
{
    QFETCH(TkvViewChange, change);
    QFETCH(QStringList, expected);
    QCOMPARE(KvViewChangeScript(change), expected);
}

void TestFViewDdl::changesReachOnlyTheirRelation()
{
    KvTestDatabase db(QStringLiteral("fvddlch"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture(true)), QString());
    // Taken before any change; comparing whole summaries at the end catches a statement that hit a
    // neighbour in any of the fields.
    const QString plainView = describe(db, QStringLiteral("q")), plainMView = describe(db, QStringLiteral("m"));

    TkvViewChange v;
    v.View.Qualifier = ident(kSchema) + QLatin1Char('.');
    v.View.Name = QStringLiteral("\"q\"");
    v.View.Comment = QStringLiteral("now");
    v.CommentChanged = true;
    v.Options = {{"security_barrier", "true", "false"}, {"check_option", "local", ""}};
    v.ColumnComments = Pairs{{"price", "the price"}};
    QCOMPARE(db.exec(sqlOf(KvViewChangeScript(v))), QString());
    const QString oid = oidOf(QStringLiteral("\"q\""));
    // Exactly one entry is left: RESET removed check_option from the stored options instead of
    // leaving an empty value behind.
    QCOMPARE(db.scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = %1").arg(oid)),
             QStringLiteral("security_barrier=false"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT obj_description(%1, 'pg_class')").arg(oid)), QStringLiteral("now"));
    // Column comments are stored by attribute number, and price is the third column of this view
    // in the fixture.
    QCOMPARE(db.scalar(QStringLiteral("SELECT col_description(%1, 3)").arg(oid)), QStringLiteral("the price"));

    TkvViewChange m;
    m.View.Materialized = true;
    m.View.Qualifier = ident(kSchema) + QLatin1Char('.');
    m.View.Name = QStringLiteral("\"m\"");
    m.View.Comment = QStringLiteral("changed");
    m.CommentChanged = true;
    // Every PostgreSQL server has this tablespace, so the statement can run without preparing one.
    m.Tablespace = QStringLiteral("pg_default");
    QCOMPARE(db.exec(sqlOf(KvViewChangeScript(m))), QString());
    QCOMPARE(db.scalar(QStringLiteral("SELECT obj_description(%1, 'pg_class')").arg(oidOf(QStringLiteral("\"m\"")))),
             QStringLiteral("changed"));

    // The neighbours named q and m are as they were.
    QCOMPARE(describe(db, QStringLiteral("q")), plainView);
    QCOMPARE(describe(db, QStringLiteral("m")), plainMView);
}

void TestFViewDdl::dropScript_data()
{
    QTest::addColumn<bool>("materialized");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<QString>("expected");
    QTest::newRow("view") << false << "s" << "v" << false << "DROP VIEW \"s\".\"v\"";
    // Quotes inside the schema name are doubled, and the dot in V.1 stays inside its quotes and
    // does not become a separator.
    QTest::newRow("view, cascade, names to quote") << false << "My \"S\"" << "V.1" << true
                                                   << "DROP VIEW \"My \"\"S\"\"\".\"V.1\" CASCADE";
    QTest::newRow("materialized, its name a quoted identifier") << true << "s" << "\"m\"" << false
                                                               << "DROP MATERIALIZED VIEW \"s\".\"\"\"m\"\"\"";
    QTest::newRow("materialized, cascade") << true << "s" << "Mat" << true << "DROP MATERIALIZED VIEW \"s\".\"Mat\" CASCADE";
}

void TestFViewDdl::dropScript()
{
    QFETCH(bool, materialized);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(bool, cascade);
    QFETCH(QString, expected);
    // The extra parentheses keep the comma between the braces from being taken as another macro
    // argument.
    QCOMPARE(KvViewDropScript(materialized, schema, name, cascade), (QStringList{expected, ";"}));
}

void TestFViewDdl::dropReachesOnlyItsRelation()
{
    KvTestDatabase db(QStringLiteral("fvddldr"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture(true)), QString());
    // Makes a dependent on the view to be dropped, so that the server refuses the plain DROP and
    // the CASCADE form has something to take along.
    QCOMPARE(db.exec(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2").arg(rel(QStringLiteral("on q")), rel(QStringLiteral("\"q\"")))),
             QString());
    const QString plainView = describe(db, QStringLiteral("q")), plainMView = describe(db, QStringLiteral("m"));
    // A dependent view keeps it without CASCADE.
    QVERIFY(db.exec(sqlOf(KvViewDropScript(false, kSchema, QStringLiteral("\"q\""), false))).contains(QStringLiteral("depend")));
    QCOMPARE(db.exec(sqlOf(KvViewDropScript(false, kSchema, QStringLiteral("\"q\""), true))), QString());
    // Nothing depends on this one, so it goes without CASCADE.
    QCOMPARE(db.exec(sqlOf(KvViewDropScript(true, kSchema, QStringLiteral("\"m\""), false))), QString());
    // The schema is compared as a string literal here, so its double quotes are not doubled as
    // they are in an identifier. The result m,q also shows that CASCADE removed the dependent view
    // "on q".
    QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                      "WHERE relkind IN ('v', 'm') AND relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = 'Odd \"S\".x')")),
             QStringLiteral("m,q"));
    QCOMPARE(describe(db, QStringLiteral("q")), plainView);
    QCOMPARE(describe(db, QStringLiteral("m")), plainMView);
}

void TestFViewDdl::refreshStatement_data()
{
    // CONCURRENTLY together with WITH NO DATA has no row, because the server rejects that
    // combination.
    QTest::addColumn<bool>("concurrently");
    QTest::addColumn<bool>("noData");
    QTest::addColumn<QString>("expected");
    // The statement comes as a single string without a terminator, unlike the scripts, which are
    // lists with ";" entries.
    QTest::newRow("plain") << false << false << "REFRESH MATERIALIZED VIEW \"Odd \"\"S\"\".x\".\"\"\"m\"\"\"";
    QTest::newRow("concurrently") << true << false << "REFRESH MATERIALIZED VIEW CONCURRENTLY \"Odd \"\"S\"\".x\".\"\"\"m\"\"\"";
    QTest::newRow("with no data") << false << true << "REFRESH MATERIALIZED VIEW \"Odd \"\"S\"\".x\".\"\"\"m\"\"\" WITH NO DATA";
}

void TestFViewDdl::refreshStatement()
{
    QFETCH(bool, concurrently);
    QFETCH(bool, noData);
    QFETCH(QString, expected);
    QCOMPARE(KvMViewRefreshStatement(kSchema, QStringLiteral("\"m\""), concurrently, noData), expected);
}

void TestFViewDdl::refreshReachesOnlyItsRelation()
{
    KvTestDatabase db(QStringLiteral("fvddlrf"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture(true)), QString());
    const auto populated = [&db](const QString &Name) {
        return db.scalar(QStringLiteral("SELECT relispopulated FROM pg_class WHERE oid = %1").arg(oidOf(Name)));
    };
    // WITH NO DATA empties the view and marks it as not populated, a change that is easy to tell
    // from the untouched neighbour.
    QCOMPARE(db.exec(KvMViewRefreshStatement(kSchema, QStringLiteral("\"m\""), false, true)), QString());
    QCOMPARE(populated(QStringLiteral("\"m\"")), QStringLiteral("f"));
    QCOMPARE(populated(QStringLiteral("m")), QStringLiteral("t"));
    // Has to come before the concurrent refresh: the server refuses CONCURRENTLY on a materialized
    // view that holds no data.
    QCOMPARE(db.exec(KvMViewRefreshStatement(kSchema, QStringLiteral("\"m\""), false, false)), QString());
    // Its unique index lets it be refreshed while it stays readable.
    QCOMPARE(db.exec(KvMViewRefreshStatement(kSchema, QStringLiteral("\"m\""), true, false)), QString());
    QCOMPARE(populated(QStringLiteral("\"m\"")), QStringLiteral("t"));
}

void TestFViewDdl::recreateScript_data()
{
    QTest::addColumn<TkvMViewRecreate>("recreate");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("lost");

    TkvMViewRecreate all;
    all.Schema = QStringLiteral("s");
    all.Name = QStringLiteral("Mat");
    // Stands for what a user typed: besides the view it creates one index in lower-case keywords
    // and sets the comments of the view and of column Name. The script must recognise these and
    // not add the stored versions again.
    all.Text = QStringLiteral("CREATE MATERIALIZED VIEW s.\"Mat\" AS SELECT 1 AS id, 2 AS \"Name\"\n;\n"
                              "create unique index \"M \"\"id\"\"\" on s.\"Mat\" (id);\n"
                              "COMMENT ON COLUMN s.\"Mat\".\"Name\" IS 'kept';\n"
                              "comment on materialized view s.\"Mat\" is 'typed';\n\n");
    // Each pair is the raw index name and its definition. The first name occurs in a CREATE INDEX
    // of the text and is skipped; m_name does not, so its definition is appended.
    all.Indexes = Pairs{{"M \"id\"", "CREATE UNIQUE INDEX \"M \"\"id\"\"\" ON s.\"Mat\" USING btree (id)"},
                        {"m_name", "CREATE INDEX m_name ON s.\"Mat\" USING btree (\"Name\")"}};
    // Does not appear in the expected script, because the text has its own comment on the view and
    // that one wins.
    all.Comment = QStringLiteral("stored");
    all.GrantLines = QStringList{"GRANT SELECT ON s.\"Mat\" TO reader", ";"};
    // Only id is reported as lost: it has a stored comment that the text does not set. Name is
    // commented in the text, and the pairs with an empty name or a blank comment are ignored.
    all.ColumnComments = Pairs{{"id", "the key"}, {"Name", "the name"}, {"", "no column"}, {"x", " "}};
    all.OwnerName = QStringLiteral("Other Role");
    // The owner is reported only because it is somebody else; the re-created view will belong to
    // the user who runs the script.
    all.OwnedByUser = false;
    all.Statistics = QStringLiteral("st1, st2");
    // The text ends in two line feeds, which split into two empty entries at the end. Both are
    // removed, since the script is expected without trailing blank lines.
    QStringList text = all.Text.split(QLatin1Char('\n'));
    text.removeLast();
    text.removeLast();
    // The expected order is drop, the user's text, the missing indexes, then the grants. The
    // messages about what is lost are in Japanese and follow the order column comments, owner,
    // statistics.
    QTest::newRow("what the text makes is not made twice; what it cannot is said")
        << all
        << (QStringList{"DROP MATERIALIZED VIEW \"s\".\"Mat\"", ";"} + text
            + QStringList{";", "CREATE INDEX m_name ON s.\"Mat\" USING btree (\"Name\")", ";", "GRANT SELECT ON s.\"Mat\" TO reader", ";"})
        << QStringList{"列 id のコメント", "所有者 Other Role (作成したユーザーの所有になります)", "拡張統計 st1, st2"};

    TkvMViewRecreate bare;
    bare.Schema = QStringLiteral("Odd \"S\".x");
    bare.Name = QStringLiteral("\"m\"");
    // Neither terminated nor commented: the script has to add the ";" line and then write the
    // stored comment itself.
    bare.Text = QStringLiteral("CREATE MATERIALIZED VIEW x AS SELECT 1");
    bare.Comment = QStringLiteral("it's");
    // The last grant has no ";" entry, so the script must close it, without doubling the one that
    // is already there.
    bare.GrantLines = QStringList{"REVOKE ALL ON x FROM PUBLIC", ";", "GRANT SELECT ON x TO r"};
    QTest::newRow("a text without its terminator, the stored comment, grants closed")
        << bare
        << QStringList{"DROP MATERIALIZED VIEW \"Odd \"\"S\"\".x\".\"\"\"m\"\"\"", ";", "CREATE MATERIALIZED VIEW x AS SELECT 1", ";",
                       "COMMENT ON MATERIALIZED VIEW \"Odd \"\"S\"\".x\".\"\"\"m\"\"\" IS 'it''s'", ";",
                       "REVOKE ALL ON x FROM PUBLIC", ";", "GRANT SELECT ON x TO r", ";"}
        << QStringList{};
}

void TestFViewDdl::recreateScript()
{
    QFETCH(TkvMViewRecreate, recreate);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lost);
    QStringList gotLost;
    // Fills gotLost as it builds the script, so the list can only be compared after this call.
    QCOMPARE(KvMViewRecreateScript(recreate, gotLost), expected);
    QCOMPARE(gotLost, lost);
}

void TestFViewDdl::recreateOnTheServer()
{
    KvTestDatabase db(QStringLiteral("fvddlre"));
    KV_REQUIRE_DB(db);
    QCOMPARE(db.exec(fixture(true)), QString());
    const QString plainMView = describe(db, QStringLiteral("m"));
    const QString before = describe(db, QStringLiteral("\"m\""));
    // Read before the script runs, because the drop takes the comments and the column list out of
    // the catalogue.
    const TkvViewRecord stored = readRecord(db, QStringLiteral("\"m\""));
    TkvMViewRecreate r;
    r.Schema = kSchema;
    r.Name = QStringLiteral("\"m\"");
    // The user writes a narrower query, and the options it had.
    r.Text = QStringLiteral("CREATE MATERIALIZED VIEW %1 WITH (autovacuum_enabled = false) AS\n"
                            "SELECT id, \"Name\" FROM %2 WHERE id < 3\n;")
                 .arg(rel(QStringLiteral("\"m\"")), rel(QStringLiteral("Items")));
    // One line per index, with a tab between name and definition; the name is the raw relname that
    // the script looks for in the text.
    const QStringList indexes =
        db.scalar(QStringLiteral("SELECT string_agg(c.relname || E'\\t' || pg_get_indexdef(i.indexrelid), E'\\n' ORDER BY c.relname) "
                                 "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = %1")
                      .arg(oidOf(QStringLiteral("\"m\""))))
            .split(QLatin1Char('\n'));
    QCOMPARE(indexes.size(), 2);
    for (const QString &index : indexes)
        r.Indexes << qMakePair(index.section(QLatin1Char('\t'), 0, 0), index.section(QLatin1Char('\t'), 1));
    r.Comment = stored.Comment;
    // value(i) gives an empty string if the comment list is shorter than the column list, where
    // operator[] would read past its end.
    for (int i = 0; i < stored.Columns.size(); ++i)
        r.ColumnComments << qMakePair(stored.Columns[i], stored.ColumnComments.value(i));
    QStringList lost;
    const QStringList script = KvMViewRecreateScript(r, lost);
    // The text sets no column comments, so the stored one on Name is reported and not written
    // back.
    QCOMPARE(lost, QStringList{QStringLiteral("列 Name のコメント")});
    QCOMPARE(db.exec(sqlOf(script)), QString());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(rel(QStringLiteral("\"m\"")))), QStringLiteral("2"));
    // Made again with its indexes and comment; only the query and the column comment changed.
    QString after = describe(db, QStringLiteral("\"m\""));
    QVERIFY(after.contains(QStringLiteral("WHERE")));
    // Cuts off the first field, up to the first " | ", so that the intended change of the query
    // does not count. It works only while the query itself does not contain that separator.
    const auto withoutQuery = [](const QString &Summary) { return Summary.section(QStringLiteral(" | "), 1); };
    // The old summary is adjusted for the one expected loss, so any other difference in options,
    // comments, indexes or data state fails the test.
    QCOMPARE(withoutQuery(after), withoutQuery(before).replace(QStringLiteral("Name=the name"), QStringLiteral("Name=<none>")));
    QCOMPARE(describe(db, QStringLiteral("m")), plainMView);
}

void TestFViewDdl::newObjectText_data()
{
    QTest::addColumn<bool>("materialized");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Schema and name lose their outer blanks before quoting, while the blank inside "New View"
    // stays. A view has AS at the end of the first line, a materialized view at the start of the
    // second.
    QTest::newRow("view") << false << " vf " << " New View " << "CREATE VIEW \"vf\".\"New View\" AS\nSELECT";
    QTest::newRow("materialized view") << true << "My \"S\"" << "m" << "CREATE MATERIALIZED VIEW \"My \"\"S\"\"\".\"m\"\nAS SELECT";
}

void TestFViewDdl::newObjectText()
{
    QFETCH(bool, materialized);
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(KvViewTemplate(materialized, schema, name), expected);
}

// The index column holds the raw catalogue name. An unquoted name in the text stands for its
// lower-case form, a quoted one for exactly what is between the quotes with doubled quotes undone.
void TestFViewDdl::textCreatesIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("creates");
    QTest::newRow("bare, any case of the keywords") << "create unique index m_name on x (a)" << "m_name" << true;
    QTest::newRow("quoted lower-case name") << "CREATE INDEX \"m_name\" ON x (a)" << "m_name" << true;
    // The whole identifier has to match; m_name as the beginning of m_name2 is not enough.
    QTest::newRow("a longer name") << "CREATE INDEX m_name2 ON x (a)" << "m_name" << false;
    // Unquoted idx creates an index called idx, which is a different one from Idx, so the stored
    // index would still have to be made.
    QTest::newRow("capitals need their quotes") << "CREATE INDEX idx ON x (a)" << "Idx" << false;
    QTest::newRow("capitals quoted") << "CREATE INDEX CONCURRENTLY IF NOT EXISTS \"Idx\" ON x (a)" << "Idx" << true;
    QTest::newRow("quotes in the name") << "CREATE INDEX \"M \"\"id\"\"\" ON x (a)" << "M \"id\"" << true;
    // The statement must be a CREATE INDEX; naming the index elsewhere does not make it.
    QTest::newRow("only named in a comment") << "COMMENT ON INDEX m_name IS 'x'" << "m_name" << false;
}

void TestFViewDdl::textCreatesIndex()
{
    QFETCH(QString, text);
    QFETCH(QString, index);
    QFETCH(bool, creates);
    QCOMPARE(KvTextCreatesIndex(text, index), creates);
}

void TestFViewDdl::retargetIndex_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ON") << "CREATE INDEX i ON s.a USING btree (id)" << "s.a" << "CREATE INDEX i ON \"t\".\"b\" USING btree (id)";
    // ONLY is kept and the relation behind it is replaced, so the target is not expected directly
    // after ON.
    QTest::newRow("ON ONLY") << "CREATE INDEX i ON ONLY s.a USING btree (id)" << "s.a"
                             << "CREATE INDEX i ON ONLY \"t\".\"b\" USING btree (id)";
    QTest::newRow("another relation") << "CREATE INDEX i ON s.other USING btree (id)" << "s.a"
                                      << "CREATE INDEX i ON s.other USING btree (id)";
    // An empty target matches nothing and leaves the definition as it is, rather than inserting
    // the new name somewhere.
    QTest::newRow("no target") << "CREATE INDEX i ON s.a USING btree (id)" << "" << "CREATE INDEX i ON s.a USING btree (id)";
}

void TestFViewDdl::retargetIndex()
{
    QFETCH(QString, definition);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    // The replacement is passed already quoted and goes into the definition unchanged.
    QCOMPARE(KvRetargetIndex(definition, target, QStringLiteral("\"t\".\"b\"")), expected);
}

// Because a class with Q_OBJECT is declared in this .cpp, the moc output is included after it;
// without that include the class has no meta-object code to link with.
KV_TEST_MAIN_CORE(TestFViewDdl)
#include "test_fview_ddl.moc"

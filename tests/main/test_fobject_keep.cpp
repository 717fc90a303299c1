// What the connection window's paste and script output make keeps every property of the
// original that pg_dump writes, over a fixture that holds them all (sequences owned under names of
// their own, granted and commented; tablespaces, storage parameters, compression, column options
// and statistics targets; replica identity and a clustered index; row security with policies;
// extended statistics; a partitioned table with its partitions, a partitioned index and keys;
// names that need quotes), over the census fixture (every kind of relation, inheritance and
// partition, constraint, trigger, rule, policy and publication) and over the sample schema:
// - every table pasted with its rows into another schema and into another database's window
//   (a table that inherits, with the tables it inherits from, which the paste makes first; tables
//   that name one another by keys both ways, a policy and a rule, pasted together):
//   pg_dump --schema-only of the whole database (of both databases for another database's
//   window) is what it was but for the copies, which alone stand in the schema pasted into and
//   join no publication; the rows of every table but the copies are what they were (as SELECT *
//   reads them: a copy that joined an inheritance tree would show); each copy's pg_dump is its
//   original's with the names of the copies, its own rows are its original's, and a row added
//   without its numbered key takes a new one;
// - the script output of the whole list of every schema, in one file and in a file each, run by
//   psql as one transaction that stops at the first error, in a session that finds no name
//   without its schema, makes the schemas again as pg_dump shows them.
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fobjectcmd_copy.h"
#include "kvcensus_testutil.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvtwins_testutil.h"
#include "kvwindowhost_testutil.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

namespace {

// The schemas of the fixture and of the sample.
const QStringList kFixtureSchemas{QStringLiteral("fx"), QStringLiteral("Fx Other")};
const QStringList kSampleSchemas{QStringLiteral("shop")};
// The schema of the tables whose copies must join nothing that was not copied (inheritance, a
// partition in its own column order, a rule with a comment).
const QStringList kLinkSchemas{QStringLiteral("s")};
// The schema of the tables whose rows script output writes (generated, identity, inheritance,
// partitions) and of access lists left to the default, granted and revoked.
const QStringList kDataSchemas{QStringLiteral("kr")};
// The schema of the tables pasted together whose copies name one another.
const QString kSelectionSchema = QStringLiteral("sel");

// A pattern of pg_dump and psql that matches exactly the name (schema and name when both given).
QString dumpPattern(const QString &Schema, const QString &Name = QString())
{
    const QString schema = KvTbsIdent(Schema);
    return Name.isEmpty() ? schema : schema + QLatin1Char('.') + KvTbsIdent(Name);
}

// pg_dump --schema-only of Db with Arguments, the lines that differ from run to run and the
// comments left out. A failure gives a text that says so.
QString dump(const KvTestDatabase &Db, const QStringList &Arguments)
{
    const KvServerInfo s = Db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    const QString exe = s.pgBin.isEmpty() ? QStringLiteral("pg_dump") : s.pgBin + QStringLiteral("/pg_dump");
    p.start(exe, QStringList{QStringLiteral("--schema-only"), QStringLiteral("-h"), s.host, QStringLiteral("-p"), s.port, QStringLiteral("-U"),
                             s.user}
                     + Arguments + QStringList{Db.name()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pg_dump failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("--")) && !line.startsWith(QStringLiteral("\\restrict")) &&
            !line.startsWith(QStringLiteral("\\unrestrict")) && !line.trimmed().isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

// The statements of a dump: each ends with a line ending in ";" outside parentheses, quotes and
// dollar quotes (a rule of several actions holds several such lines).
QStringList dumpStatements(const QString &Dump)
{
    static const QRegularExpression dollarTag(QStringLiteral("\\$[A-Za-z_]*\\$"));
    QStringList out;
    QString statement, dollar; // the tag of the dollar quote open
    QChar quote;               // the quote open
    int depth = 0;
    for (const QString &line : Dump.split(QLatin1Char('\n'))) {
        statement += (statement.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!dollar.isEmpty()) {
                if (line.mid(i, dollar.size()) == dollar) {
                    i += dollar.size() - 1;
                    dollar.clear();
                }
            } else if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('$') && (i == 0 || !(line[i - 1].isLetterOrNumber() || line[i - 1] == QLatin1Char('_')))) {
                const QRegularExpressionMatch m = dollarTag.match(line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
                if (m.hasMatch()) {
                    dollar = m.captured();
                    i += dollar.size() - 1;
                }
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')')) {
                --depth;
            }
        }
        if (depth <= 0 && quote.isNull() && dollar.isEmpty() && line.endsWith(QLatin1Char(';'))) {
            out << statement;
            statement.clear();
            depth = 0;
        }
    }
    if (!statement.isEmpty())
        out << statement;
    return out;
}

// Where two sorted lists of statements part (a statement written more often in one than in the
// other as well).
QString difference(const QStringList &Made, const QStringList &Expected)
{
    QMap<QString, int> times;
    for (const QString &s : Made)
        ++times[s];
    for (const QString &s : Expected)
        --times[s];
    QStringList lines;
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        if (it.value() != 0)
            lines << QStringLiteral("%1 %2").arg(it.value() > 0 ? QStringLiteral("+") : QStringLiteral("-")).arg(it.key());
    return lines.join(QLatin1Char('\n'));
}

// pg_dump --schema-only of a whole database but the schema dst (where the copies stand), as
// sorted statements: a statement that names anything of dst belongs to the copies (but a
// publication's member: a copy joins no publication), and the session settings pg_dump writes
// before each object (a tablespace, say) say nothing of what stands.
QStringList dumpOutsideDst(const KvTestDatabase &Db)
{
    static const QRegularExpression dst(QStringLiteral("(^|[^A-Za-z0-9_\"])(dst|\"dst\")\\.")),
        setting(QStringLiteral("^(SET |SELECT pg_catalog\\.set_config\\()"), QRegularExpression::MultilineOption);
    QStringList out;
    for (const QString &statement : dumpStatements(dump(Db, {})))
        if ((!dst.match(statement).hasMatch() || statement.startsWith(QStringLiteral("ALTER PUBLICATION "))) &&
            !setting.match(statement).hasMatch())
            out << statement;
    out.sort();
    return out;
}

// The rows of a query that gives one text array a row, each as its elements joined by a tab, in
// the order of the arrays.
QStringList rowsOf(const KvTestDatabase &Db, const QString &Sql)
{
    const QString all = Db.scalar(QStringLiteral("SELECT string_agg(concat_ws(E'\\t', VARIADIC x), E'\\n' ORDER BY x) FROM (%1) q(x)").arg(Sql));
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
}

// The rows of every table of a database (its foreign tables aside) as SELECT * reads them (an
// inheritance parent's with its children's): their number and a sum of their texts, by table.
QMap<QString, QString> tableRows(const KvTestDatabase &Db)
{
    // One statement reads every table: query_to_xml runs each table's own query.
    QMap<QString, QString> out;
    for (const QString &row : rowsOf(Db, QStringLiteral("SELECT ARRAY[T.name, (xpath('/row/x/text()', query_to_xml(format('SELECT count(*) "
                                                        "|| '' '' || coalesce(md5(string_agg(t::text, E''\\n'' ORDER BY t::text)), '''') AS x "
                                                        "FROM %s t', T.name), false, true, '')))[1]::text] FROM (SELECT quote_ident(N.nspname) "
                                                        "|| '.' || quote_ident(C.relname) FROM pg_class C JOIN pg_namespace N "
                                                        "ON N.oid = C.relnamespace WHERE C.relkind IN ('r', 'p') AND N.nspname NOT IN "
                                                        "('pg_catalog', 'information_schema') AND N.nspname NOT LIKE 'pg\\_%') T(name)"))) {
        const QStringList f = row.split(QLatin1Char('\t'));
        out.insert(f[0], f.value(1));
    }
    return out;
}

// A table's own rows (a partitioned table's are its partitions'), counted and summed.
QString ownRows(const KvTestDatabase &Db, const TkvSchemaName &Table)
{
    const QString name = dumpPattern(Table.first, Table.second);
    const bool partitioned = Db.scalar(QStringLiteral("SELECT relkind FROM pg_class WHERE oid = '%1'::regclass").arg(QString(name).replace(
                                           QLatin1Char('\''), QStringLiteral("''")))) == QLatin1String("p");
    return Db.scalar(QStringLiteral("SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, E'\\n' ORDER BY t::text)), '') FROM %1%2 t")
                         .arg(partitioned ? QString() : QStringLiteral("ONLY "), name));
}

// The tables Table inherits from, from the first ancestor down (each after the tables it
// inherits from), Table last.
QList<TkvSchemaName> family(const KvTestDatabase &Db, const TkvSchemaName &Table)
{
    QList<TkvSchemaName> out;
    const std::function<void(const TkvSchemaName &)> add = [&](const TkvSchemaName &T) {
        if (out.contains(T))
            return;
        for (const QString &row : rowsOf(Db, QStringLiteral("SELECT ARRAY[PN.nspname, P.relname] FROM pg_inherits I "
                                                           "JOIN pg_class P ON P.oid = I.inhparent JOIN pg_namespace PN ON PN.oid = P.relnamespace "
                                                           "JOIN pg_class K ON K.oid = I.inhrelid JOIN pg_namespace KN ON KN.oid = K.relnamespace "
                                                           "WHERE KN.nspname = %1 AND K.relname = %2 AND NOT K.relispartition")
                                                .arg(QuoteLiteral(T.first), QuoteLiteral(T.second)))) {
            const QStringList f = row.split(QLatin1Char('\t'));
            add(TkvSchemaName(f[0], f[1]));
        }
        out << T;
    };
    add(Table);
    return out;
}

// A table of the fixture or the sample and every part the catalogue gives it, matched with its
// copy's: each relation (the table, its partitions by their bounds, their indexes by what they
// index, their sequences by the column that owns them) and each statistics object.
struct TTableParts {
    QList<TkvSchemaName> Tables;                // the table, then its partitions
    QMap<QString, TkvSchemaName> Relations;     // a key telling the part apart: the part
};

TTableParts tableParts(const KvTestDatabase &Db, const QString &Schema, const QString &Table)
{
    TTableParts parts;
    // Each table by its path from the table down (its partitions' bounds).
    const QString tables = QStringLiteral(
        "WITH RECURSIVE r(oid, path) AS (SELECT C.oid, ''::text COLLATE \"C\" FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
        "WHERE N.nspname = %1 AND C.relname = %2 UNION ALL SELECT I.inhrelid, r.path || '/' || pg_get_expr(C.relpartbound, C.oid) "
        "FROM r JOIN pg_inherits I ON I.inhparent = r.oid JOIN pg_class C ON C.oid = I.inhrelid WHERE C.relispartition) ")
                               .arg(QuoteLiteral(Schema), QuoteLiteral(Table));
    for (const QString &row : rowsOf(Db, tables + QStringLiteral("SELECT ARRAY[r.path, N.nspname, C.relname] FROM r JOIN pg_class C "
                                                                 "ON C.oid = r.oid JOIN pg_namespace N ON N.oid = C.relnamespace ORDER BY 1"))) {
        const QStringList f = row.split(QLatin1Char('\t'));
        parts.Tables << TkvSchemaName(f[1], f[2]);
        parts.Relations.insert(QStringLiteral("table ") + f[0], TkvSchemaName(f[1], f[2]));
    }
    const QString parts2 = tables + QStringLiteral(
        "SELECT ARRAY['index ' || r.path || ' ' || A.amname || ' ' || I.indisunique || ' ' || "
        "(SELECT string_agg(pg_get_indexdef(I.indexrelid, k, true), ',' ORDER BY k) FROM generate_series(1, I.indnatts) k) || ' ' || "
        "coalesce(pg_get_expr(I.indpred, I.indrelid), ''), N.nspname, X.relname] FROM r JOIN pg_index I ON I.indrelid = r.oid "
        "JOIN pg_class X ON X.oid = I.indexrelid JOIN pg_am A ON A.oid = X.relam JOIN pg_namespace N ON N.oid = X.relnamespace "
        "UNION ALL SELECT ARRAY['sequence ' || r.path || ' ' || T.attname, N.nspname, S.relname] FROM r JOIN pg_depend D "
        "ON D.refobjid = r.oid AND D.refclassid = 'pg_class'::regclass AND D.classid = 'pg_class'::regclass AND D.deptype IN ('a', 'i') "
        "JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' JOIN pg_namespace N ON N.oid = S.relnamespace "
        "JOIN pg_attribute T ON T.attrelid = r.oid AND T.attnum = D.refobjsubid "
        "UNION ALL SELECT ARRAY['statistics ' || r.path || ' ' || S.stxkeys::text || ' ' || S.stxkind::text, N.nspname, S.stxname] "
        "FROM r JOIN pg_statistic_ext S ON S.stxrelid = r.oid JOIN pg_namespace N ON N.oid = S.stxnamespace");
    for (const QString &row : rowsOf(Db, parts2)) {
        const QStringList f = row.split(QLatin1Char('\t'));
        parts.Relations.insert(f[0], TkvSchemaName(f[1], f[2]));
    }
    return parts;
}

// The names of the original's parts and of the copy's, by what they are.
TkvCopyNames copyNames(const TTableParts &Original, const TTableParts &Copy)
{
    TkvCopyNames names;
    for (auto it = Original.Relations.cbegin(); it != Original.Relations.cend(); ++it) {
        const TkvSchemaName copy = Copy.Relations.value(it.key());
        names.Objects.insert(it.value(), copy);
        if (it.key().startsWith(QStringLiteral("index ")))
            names.Constraints.insert(it.value().second, copy.second);
    }
    return names;
}

// pg_dump of the tables (the partitions of a partitioned table are tables of their own there),
// their sequences and everything else pg_dump writes with them, as sorted statements; the
// owner's name is the running user's in both, and a copy's owner is whoever pasted it.
QStringList tablesDump(const KvTestDatabase &Db, const QList<TkvSchemaName> &Tables, const TkvCopyNames *Names = nullptr)
{
    QStringList arguments{QStringLiteral("--no-owner")};
    for (const TkvSchemaName &t : Tables)
        arguments << QStringLiteral("-t") << dumpPattern(t.first, t.second);
    QStringList statements = dumpStatements(dump(Db, arguments));
    if (Names) {
        // The names written as pg_dump writes them: in quotes only where they must be.
        const bool was = Option.UseLowerName;
        Option.UseLowerName = false;
        for (QString &s : statements)
            s = KvCopyStatement(s, *Names);
        Option.UseLowerName = was;
    }
    statements.sort();
    return statements;
}

} // namespace

class TestFObjectKeep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void censusHoldsEveryValue();
    void censusNamesWhatIsMissing_data();
    void censusNamesWhatIsMissing();
    void pasteKeepsEveryProperty_data();
    void pasteKeepsEveryProperty();
    void scriptMakesEverySchemaAgain_data();
    void scriptMakesEverySchemaAgain();

private:
    // Loads the sample, the fixtures and the census fixture (their tablespaces and roles named
    // for this run).
    QString load(const KvTestDatabase &Db) const;

    std::unique_ptr<KvTestTablespaces> FSpaces;
    std::unique_ptr<KvCensusFixture> FCensus;
    QString FSpace, FOwner, FReader;
    std::unique_ptr<KvTestDatabase> FOriginal, FOther;
    // Both databases as loaded, before any paste (every paste's copies are dropped after it):
    // their dumps but the schema dst, and the rows of their tables.
    QStringList FOriginalDump, FOtherDump;
    QMap<QString, QString> FOriginalRows, FOtherRows;
    KvWindowHost FHost;
};

QString TestFObjectKeep::load(const KvTestDatabase &Db) const
{
    QFile sample(KvTestSourceFile(QStringLiteral("../scripts/sample.sql")));
    if (!sample.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + sample.fileName();
    if (const QString error = Db.exec(QString::fromUtf8(sample.readAll())); !error.isEmpty())
        return error;
    QString fixture = KvFixtureText(QStringLiteral("property_keep_fixture.sql"));
    if (fixture.isEmpty())
        return QStringLiteral("cannot read the fixture");
    fixture.replace(QStringLiteral(":\"fx_space\""), KvTbsIdent(FSpace));
    fixture.replace(QStringLiteral(":\"fx_owner\""), KvTbsIdent(FOwner));
    fixture.replace(QStringLiteral(":\"fx_reader\""), KvTbsIdent(FReader));
    if (const QString error = Db.exec(fixture); !error.isEmpty())
        return error;
    const QString links = KvFixtureText(QStringLiteral("paste_links_fixture.sql"));
    if (links.isEmpty())
        return QStringLiteral("cannot read the fixture of links");
    if (const QString error = Db.exec(QStringLiteral("CREATE SCHEMA s;") + links); !error.isEmpty())
        return error;
    QString rows = KvFixtureText(QStringLiteral("script_data_fixture.sql"));
    if (rows.isEmpty())
        return QStringLiteral("cannot read the fixture of rows");
    rows.replace(QStringLiteral(":\"fx_reader\""), KvTbsIdent(FReader));
    if (const QString error = Db.exec(rows); !error.isEmpty())
        return error;
    const QString selection = KvFixtureText(QStringLiteral("paste_selection_fixture.sql"));
    if (selection.isEmpty())
        return QStringLiteral("cannot read the fixture of a selection");
    if (const QString error = Db.exec(selection); !error.isEmpty())
        return error;
    return FCensus->Load(Db);
}

void TestFObjectKeep::initTestCase()
{
    KvSubInitialize();
    KvRegisterTwinWindows();
    FSpaces = std::make_unique<KvTestTablespaces>(QStringLiteral("kvkeep"));
    QVERIFY(FSpaces->ok());
    FSpace = FSpaces->Name(QStringLiteral("space"));
    FOwner = QStringLiteral("kvkeep_owner_") + FSpaces->Tag();
    FReader = QStringLiteral("kvkeep_reader_") + FSpaces->Tag();
    FCensus = std::make_unique<KvCensusFixture>(*FSpaces);
    FOriginal = std::make_unique<KvTestDatabase>(QStringLiteral("keep"));
    KV_REQUIRE_DB(*FOriginal);
    QVERIFY(FSpaces->Make(*FOriginal, FSpace));
    for (const QString &role : {FOwner, FReader})
        QCOMPARE(FOriginal->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1").arg(KvTbsIdent(role))), QString());
    QCOMPARE(load(*FOriginal), QString());
    QCOMPARE(FOriginal->exec(QStringLiteral("CREATE SCHEMA dst")), QString());
    // The other database holds the same objects, copied from the first: the copy's namesakes,
    // and the tables its foreign keys refer to.
    FOther = std::make_unique<KvTestDatabase>(QStringLiteral("keep_other"), FOriginal->name());
    KV_REQUIRE_DB(*FOther);
    FOriginalDump = dumpOutsideDst(*FOriginal);
    FOtherDump = dumpOutsideDst(*FOther);
    QVERIFY2(FOriginalDump.filter(QStringLiteral("CREATE TABLE")).size() >= 12, qPrintable(FOriginalDump.join(QLatin1Char('\n'))));
    FOriginalRows = tableRows(*FOriginal);
    FOtherRows = tableRows(*FOther);
}

void TestFObjectKeep::cleanupTestCase()
{
    FOriginal.reset();
    FOther.reset();
    if (FSpaces)
        FSpaces->DropAll(QStringList{FOwner, FReader} + (FCensus ? FCensus->Roles() : QStringList()));
    KvSubFinalize();
}

void TestFObjectKeep::init()
{
    KvResetOptions();
    Option.ShowDDL = false;
    Option.CloseDDL = true;
    FHost.StartMain();
}

void TestFObjectKeep::cleanup()
{
    CopyObjectList.clear();
    FHost.Stop();
}

// The census fixture holds every value of the catalogue that changes what DDL writes; the
// census as it stands is printed.
void TestFObjectKeep::censusHoldsEveryValue()
{
    QString error;
    const QList<KvCensusRow> census = KvCensus(*FOriginal, KvCensusFixture::Schemas(), &error);
    QVERIFY2(!census.isEmpty(), qPrintable(error));
    qInfo().noquote() << QStringLiteral("census of %1:\n").arg(KvCensusFixture::Schemas().join(QStringLiteral(", "))) + KvCensusTable(census);
    QStringList missing;
    for (const KvCensusRow &r : census)
        if (r.Count <= 0)
            missing << r.Fact;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("the census fixture lacks:\n") + missing.join(QLatin1Char('\n'))));
}

// The census names each fact a database lacks: the fixture, loaded afresh, loses one object.
void TestFObjectKeep::censusNamesWhatIsMissing_data()
{
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("exclusion constraint")
        << QStringLiteral("ALTER TABLE cz.emp DROP CONSTRAINT emp_no_overlap")
        << QStringList{QStringLiteral("constraint: EXCLUDE"), QStringLiteral("constraint DEFERRABLE: EXCLUDE"),
                       QStringLiteral("comment on a constraint: EXCLUDE"), QStringLiteral("index USING gist")};
    QTest::newRow("disabled rule")
        << QStringLiteral("DROP RULE dept_dropped ON cz.dept") << QStringList{QStringLiteral("rule disabled")};
    QTest::newRow("partition in another column order")
        << QStringLiteral("DROP TABLE cz.reading_2024")
        << QStringList{QStringLiteral("partition whose columns stand in another order than its parent's"), QStringLiteral("index USING brin")};
    QTest::newRow("grandchildren")
        << QStringLiteral("DROP TABLE cz.race_car, cz.amphibian")
        << QStringList{QStringLiteral("inheritance: grandchild"), QStringLiteral("inheritance: child of two parents")};
}

void TestFObjectKeep::censusNamesWhatIsMissing()
{
    QFETCH(QString, drop);
    QFETCH(QStringList, missing);
    KvTestDatabase db(QStringLiteral("keep_census"));
    KV_REQUIRE_DB(db);
    QCOMPARE(FCensus->Load(db), QString());
    QCOMPARE(db.exec(drop), QString());
    QString error;
    const QList<KvCensusRow> census = KvCensus(db, KvCensusFixture::Schemas(), &error);
    QVERIFY2(!census.isEmpty(), qPrintable(error));
    QStringList named;
    for (const KvCensusRow &r : census)
        if (r.Count <= 0)
            named << r.Fact;
    named.sort();
    missing.sort();
    QCOMPARE(named, missing);
}

// Every table of the fixture and of the sample, into another schema and into another database;
// and tables that name one another, pasted together (also: the rest of the selection, each of its
// schema; links: every relation a copy's key, policy, rule or trigger names beside its own table).
void TestFObjectKeep::pasteKeepsEveryProperty_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("otherDatabase");
    QTest::addColumn<QStringList>("also");
    QTest::addColumn<QStringList>("links");
    const QStringList schemas = kFixtureSchemas + kSampleSchemas + kLinkSchemas + KvCensusFixture::Schemas();
    QStringList literals;
    for (const QString &s : schemas)
        literals << QuoteLiteral(s);
    const QStringList tables =
        rowsOf(*FOriginal, QStringLiteral("SELECT ARRAY[N.nspname, C.relname] FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                          "WHERE N.nspname IN (%1) AND C.relkind IN ('r', 'p') AND NOT C.relispartition ORDER BY 1")
                                .arg(literals.join(QLatin1Char(','))));
    QVERIFY(tables.size() >= 12);
    for (const QString &row : tables) {
        const QStringList f = row.split(QLatin1Char('\t'));
        for (const bool other : {false, true})
            QTest::newRow(qPrintable(f[0] + QLatin1Char('.') + f[1] + (other ? QStringLiteral(", another database") : QStringLiteral(", another schema"))))
                << f[0] << f[1] << other << QStringList() << QStringList();
    }
    // Selected in an order that names tables before they are pasted: keys both ways, a policy
    // reading another copy and the table kept, a rule writing another copy.
    const QStringList links{QStringLiteral("dst.ledger_kc -> dst.xlog_kc"), QStringLiteral("dst.p1_kc -> dst.p2_kc"),
                            QStringLiteral("dst.p2_kc -> dst.p1_kc"), QStringLiteral("dst.p2_kc -> sel.kept"),
                            QStringLiteral("dst.t_kc -> dst.X_kc"), QStringLiteral("dst.t_kc -> sel.kept")};
    for (const bool other : {false, true})
        QTest::newRow(other ? "selection naming one another, another database" : "selection naming one another, another schema")
            << kSelectionSchema << QStringLiteral("p1") << other
            << QStringList{QStringLiteral("p2"), QStringLiteral("t"), QStringLiteral("ledger"), QStringLiteral("X"), QStringLiteral("xlog")}
            << links;
}

void TestFObjectKeep::pasteKeepsEveryProperty()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(bool, otherDatabase);
    QFETCH(QStringList, also);
    QFETCH(QStringList, links);
    KvTestDatabase &target = otherDatabase ? *FOther : *FOriginal;
    // The table, with the tables it inherits from: the table first, as a user may select them;
    // then the rest of the selection.
    QList<TkvSchemaName> tables = family(*FOriginal, TkvSchemaName(schema, table));
    QList<TkvObjectRef> selection{TkvObjectRef{otTable, schema, table, QString(), QString(), 0}};
    for (const TkvSchemaName &t : tables)
        if (t != TkvSchemaName(schema, table))
            selection << TkvObjectRef{otTable, t.first, t.second, QString(), QString(), 0};
    for (const QString &t : also) {
        tables << TkvSchemaName(schema, t);
        selection << TkvObjectRef{otTable, schema, t, QString(), QString(), 0};
    }
    const auto copyOf = [](const TkvSchemaName &T) { return TkvSchemaName(QStringLiteral("dst"), T.second + QStringLiteral("_kc")); };

    TfrmObject *source = FHost.Connect(*FOriginal, schema);
    QVERIFY(source);
    TfrmObject *form = otherDatabase ? FHost.Connect(*FOther, QStringLiteral("dst")) : source;
    QVERIFY(form);
    KvCopyObjects(source, selection);
    QCOMPARE(int(CopyObjectList.size()), int(selection.size()));
    KvDialogAnswers answers;
    // Each copy is named after its original; the names offered for its indexes are taken.
    QStringList asked;
    answers.edit = [&](TkvDialogRequest &r) {
        if (r.Kind == dkInput && r.Text == QStringLiteral("新規オブジェクト名")) {
            asked << r.Value;
            r.Value = KvQuoteName(r.Value + QStringLiteral("_kc"));
        }
    };
    KvExecCloser closer;
    const int pasted = KvPasteCommand(form, QStringLiteral("dst"));
    struct Drop {
        KvTestDatabase &db;
        QList<TkvSchemaName> copies;
        ~Drop()
        {
            for (const TkvSchemaName &c : copies)
                db.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(dumpPattern(c.first, c.second)));
            // A sequence a paste into another database made for defaults that draw from one no
            // copied table owns stands on its own: the next case starts from an empty schema.
            db.exec(QStringLiteral("DO $$DECLARE r record; BEGIN FOR r IN SELECT relname FROM pg_class "
                                   "WHERE relnamespace = 'dst'::regnamespace AND relkind = 'S' LOOP "
                                   "EXECUTE format('DROP SEQUENCE IF EXISTS dst.%I CASCADE', r.relname); END LOOP; END$$"));
        }
    } drop{target, {}};
    for (auto it = tables.crbegin(); it != tables.crend(); ++it)
        drop.copies << copyOf(*it);
    QVERIFY2(pasted == int(tables.size()), qPrintable(closer.Log + answers.texts.join(QLatin1Char('\n'))));
    // Every table is pasted after the tables it inherits from.
    QCOMPARE(asked.size(), int(tables.size()));
    for (const TkvSchemaName &t : tables)
        for (const QString &row : rowsOf(*FOriginal, QStringLiteral("SELECT ARRAY[P.relname::text] FROM pg_inherits I JOIN pg_class P ON P.oid = I.inhparent "
                                                                   "WHERE I.inhrelid = '%1'::regclass")
                                                        .arg(dumpPattern(t.first, t.second).replace(QLatin1Char('\''), QStringLiteral("''")))))
            QVERIFY2(asked.indexOf(row) < asked.indexOf(t.second), qPrintable(asked.join(QLatin1Char(' '))));

    // Nothing but the copies changed, in either database: the dumps but the schema pasted into,
    // the rows of every table.
    const QStringList originalAfter = dumpOutsideDst(*FOriginal), otherAfter = otherDatabase ? dumpOutsideDst(*FOther) : FOtherDump;
    QVERIFY2(originalAfter == FOriginalDump, qPrintable(difference(originalAfter, FOriginalDump)));
    QVERIFY2(otherAfter == FOtherDump, qPrintable(difference(otherAfter, FOtherDump)));
    for (KvTestDatabase *db : {FOriginal.get(), FOther.get()}) {
        QMap<QString, QString> rows = tableRows(*db);
        for (auto it = rows.begin(); it != rows.end();)
            it = it.key().startsWith(QStringLiteral("dst.")) && db == &target ? rows.erase(it) : std::next(it);
        QCOMPARE(rows, db == FOriginal.get() ? FOriginalRows : FOtherRows);
    }
    // A copy's keys, policies, rules and triggers name the copies of the tables pasted with it,
    // by oid, and the originals of the others.
    if (!links.isEmpty()) {
        QStringList named = rowsOf(target, QStringLiteral(
            "SELECT DISTINCT ARRAY[format('%s.%s -> %s.%s', ON_.nspname, O.relname, RN.nspname, R.relname)] FROM pg_depend D "
            "JOIN pg_class O ON O.oid = CASE D.classid WHEN 'pg_constraint'::regclass THEN (SELECT conrelid FROM pg_constraint WHERE oid = D.objid) "
            "WHEN 'pg_policy'::regclass THEN (SELECT polrelid FROM pg_policy WHERE oid = D.objid) "
            "WHEN 'pg_rewrite'::regclass THEN (SELECT ev_class FROM pg_rewrite WHERE oid = D.objid) "
            "WHEN 'pg_trigger'::regclass THEN (SELECT tgrelid FROM pg_trigger WHERE oid = D.objid) END "
            "JOIN pg_namespace ON_ ON ON_.oid = O.relnamespace JOIN pg_class R ON R.oid = D.refobjid AND R.relkind IN ('r', 'p') "
            "JOIN pg_namespace RN ON RN.oid = R.relnamespace WHERE D.refclassid = 'pg_class'::regclass AND R.oid <> O.oid "
            "AND ON_.nspname = 'dst'"));
        named.sort();
        QCOMPARE(named, links);
    }

    // Each copy's dump is its original's, every name the copies'; the schema pasted into holds
    // the copies' parts and nothing else; each copy holds its original's own rows.
    QList<TkvSchemaName> originalTables, copiedTables;
    TkvCopyNames names;
    QStringList parts;
    for (const TkvSchemaName &t : tables) {
        const TTableParts original = tableParts(*FOriginal, t.first, t.second), copy = tableParts(target, copyOf(t).first, copyOf(t).second);
        QVERIFY(!original.Tables.isEmpty());
        QCOMPARE(copy.Relations.keys(), original.Relations.keys());
        const TkvCopyNames some = copyNames(original, copy);
        for (auto it = some.Objects.cbegin(); it != some.Objects.cend(); ++it)
            names.Objects.insert(it.key(), it.value());
        for (auto it = some.Constraints.cbegin(); it != some.Constraints.cend(); ++it)
            names.Constraints.insert(it.key(), it.value());
        originalTables << original.Tables;
        copiedTables << copy.Tables;
        for (const TkvSchemaName &part : copy.Relations)
            parts << part.second;
        QCOMPARE(ownRows(target, copyOf(t)), ownRows(*FOriginal, t));
    }
    // In another database, a sequence the originals' defaults draw from that none of the pasted
    // tables owns is made once in the schema pasted into, under its own name, and drawn from there.
    if (otherDatabase) {
        QStringList drawing;
        for (const TkvSchemaName &t : originalTables)
            drawing << QuoteLiteral(dumpPattern(t.first, t.second)) + QStringLiteral("::regclass");
        const QString list = drawing.join(QLatin1Char(','));
        for (const QString &row : rowsOf(*FOriginal, QStringLiteral("SELECT DISTINCT ARRAY[N.nspname::text, S.relname::text] FROM pg_attrdef F "
                                                                   "JOIN pg_depend D ON D.classid = 'pg_attrdef'::regclass AND D.objid = F.oid "
                                                                   "AND D.refclassid = 'pg_class'::regclass JOIN pg_class S ON S.oid = D.refobjid AND S.relkind = 'S' "
                                                                   "JOIN pg_namespace N ON N.oid = S.relnamespace WHERE F.adrelid IN (%1) AND NOT EXISTS "
                                                                   "(SELECT 1 FROM pg_depend O WHERE O.classid = 'pg_class'::regclass AND O.objid = S.oid "
                                                                   "AND O.refclassid = 'pg_class'::regclass AND O.deptype IN ('a', 'i') AND O.refobjid IN (%1))")
                                                        .arg(list))) {
            const QStringList f = row.split(QLatin1Char('\t'));
            names.Objects.insert(TkvSchemaName(f[0], f[1]), TkvSchemaName(QStringLiteral("dst"), f[1]));
            parts << f[1];
        }
    }
    parts.sort();
    QStringList inDst = rowsOf(target, QStringLiteral("SELECT ARRAY[relname::text] FROM pg_class WHERE relnamespace = 'dst'::regnamespace "
                                                      "AND relkind NOT IN ('t') UNION ALL SELECT ARRAY[stxname::text] FROM pg_statistic_ext "
                                                      "WHERE stxnamespace = 'dst'::regnamespace"));
    inDst.sort();
    QCOMPARE(inDst, parts);
    const QStringList expected = tablesDump(*FOriginal, originalTables, &names), made = tablesDump(target, copiedTables);
    if (made != expected)
        qWarning().noquote() << difference(made, expected);
    QVERIFY2(made == expected, qPrintable(difference(made, expected)));

    // A row added without its numbered columns (serial, identity, a sequence the column owns)
    // takes new numbers from the copy's own sequences, past the copied rows.
    const QString copyName = copyOf(TkvSchemaName(schema, table)).second;
    const QStringList numbered = rowsOf(target, QStringLiteral("SELECT ARRAY[A.attname::text] FROM pg_attribute A WHERE A.attrelid = '%1'::regclass "
                                                               "AND A.attnum > 0 AND (A.attidentity <> '' OR pg_get_serial_sequence('%1', "
                                                               "A.attname) IS NOT NULL)")
                                                    .arg(QStringLiteral("dst.") + KvTbsIdent(copyName).replace(QLatin1Char('\''), QStringLiteral("''"))));
    QString inserted = QStringLiteral("no numbered column");
    if (!numbered.isEmpty()) {
        QStringList others = rowsOf(target, QStringLiteral("SELECT ARRAY[quote_ident(A.attname)] FROM pg_attribute A WHERE A.attrelid = 'dst.%1'::regclass "
                                                           "AND A.attnum > 0 AND NOT A.attisdropped AND A.attgenerated = '' AND A.attidentity = '' "
                                                           "AND pg_get_serial_sequence('dst.%1', A.attname) IS NULL")
                                                .arg(KvTbsIdent(copyName)));
        const QString copyTable = QStringLiteral("dst.") + KvTbsIdent(copyName);
        QStringList maxima;
        for (const QString &c : numbered)
            maxima << QStringLiteral("max(%1)").arg(KvTbsIdent(c));
        const QString before = target.scalar(QStringLiteral("SELECT concat_ws(' ', %1) FROM %2").arg(maxima.join(QLatin1Char(',')), copyTable));
        // The row taken out first keeps every other value (unique ones among them) free; the
        // copy's own triggers (one that keeps rows from being deleted among them) are still.
        QCOMPARE(target.exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER;"
                                            "CREATE TEMP TABLE kv_row AS SELECT * FROM %1 ORDER BY ctid LIMIT 1;"
                                            "DELETE FROM %1 t WHERE t.ctid = (SELECT ctid FROM %1 ORDER BY ctid LIMIT 1);"
                                            "INSERT INTO %1 (%2) SELECT %2 FROM kv_row;")
                                 .arg(copyTable, others.join(QLatin1Char(',')))),
                 QString());
        inserted = target.scalar(QStringLiteral("SELECT concat_ws(' ', %1) FROM %2").arg(maxima.join(QLatin1Char(',')), copyTable));
        QVERIFY2(inserted != before, qPrintable(before));
        const QStringList b = before.split(QLatin1Char(' ')), a = inserted.split(QLatin1Char(' '));
        for (int i = 0; i < a.size(); ++i)
            QVERIFY2(a[i].toLongLong() > b.value(i).toLongLong(), qPrintable(numbered[i] + QStringLiteral(": ") + before + QStringLiteral(" -> ") + inserted));
    }
    QStringList pastedNames;
    for (const TkvSchemaName &t : tables)
        pastedNames << t.first + QLatin1Char('.') + t.second;
    qInfo().noquote() << QStringLiteral("%1 -> dst%2: pg_dump of the whole database%3 alike but for the copies; rows of %4 table(s) alike; "
                                        "the copies' pg_dump (%5 table(s), %6 statements) alike with their names; own rows alike; "
                                        "a new row's numbers %7")
                             .arg(pastedNames.join(QStringLiteral(", ")), otherDatabase ? QStringLiteral(" (another database)") : QString(),
                                  otherDatabase ? QStringLiteral("s") : QString())
                             .arg(FOriginalRows.size() + (otherDatabase ? FOtherRows.size() : 0))
                             .arg(copiedTables.size())
                             .arg(made.size())
                             .arg(inserted);
}

// The list of every schema of the fixture, of the census fixture and of the sample, in one file and
// in a file each.
void TestFObjectKeep::scriptMakesEverySchemaAgain_data()
{
    QTest::addColumn<QStringList>("schemas");
    QTest::addColumn<bool>("oneFile");
    QTest::addColumn<bool>("withIndexes"); // "テーブルスクリプトに従属インデックスも追加する"
    QTest::addColumn<bool>("withData");    // "データも出力(INSERT文)"
    QTest::newRow("fixture, one file") << kFixtureSchemas << true << false << false;
    QTest::newRow("fixture, a file each") << kFixtureSchemas << false << false << false;
    QTest::newRow("fixture, one file, indexes with their tables") << kFixtureSchemas << true << true << false;
    QTest::newRow("fixture, a file each, indexes with their tables") << kFixtureSchemas << false << true << false;
    QTest::newRow("census, one file") << KvCensusFixture::Schemas() << true << false << false;
    QTest::newRow("census, a file each") << KvCensusFixture::Schemas() << false << false << false;
    QTest::newRow("census, one file, indexes with their tables") << KvCensusFixture::Schemas() << true << true << false;
    QTest::newRow("census, a file each, indexes with their tables") << KvCensusFixture::Schemas() << false << true << false;
    QTest::newRow("sample, one file") << kSampleSchemas << true << false << false;
    QTest::newRow("sample, a file each") << kSampleSchemas << false << false << false;
    QTest::newRow("rows, one file, with data") << kDataSchemas << true << false << true;
    QTest::newRow("rows, a file each, with data") << kDataSchemas << false << true << true;
}

void TestFObjectKeep::scriptMakesEverySchemaAgain()
{
    QFETCH(QStringList, schemas);
    QFETCH(bool, oneFile);
    QFETCH(bool, withIndexes);
    QFETCH(bool, withData);
    Option.ShowLevel1 = true;
    FHost.Form = FHost.Connect(*FOriginal, schemas.first());
    TfrmObject *form = FHost.Form;
    QVERIFY(form);
    // Every row of each schema's list, as Ctrl+A selects it, and the schemas themselves.
    const QList<TkvObjectRef> objects = FHost.ListObjects(schemas);
    QVERIFY(!objects.isEmpty());
    QMap<QString, int> perKind;
    for (const TkvObjectRef &r : objects)
        ++perKind[r.Kind == otSchema ? QStringLiteral("SCHEMA") : GetObjectTypeName(static_cast<quint8>(r.Kind))];
    ScriptOption.OneScript = oneFile;
    ScriptOption.Dir = !oneFile;
    ScriptOption.SameName = true;
    ScriptOption.Owner = 0;
    ScriptOption.Index = withIndexes; // the indexes are rows of the list too
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    ScriptOption.Insert = withData;
    ScriptOption.InsertMode = 0; // the rows in the table's own script
    ScriptOption.Storage = true;
    QTemporaryDir dir;
    TkvScriptRun run;
    run.Path = oneFile ? dir.filePath(QStringLiteral("schemas.sql")) : dir.path() + QLatin1Char('/');
    const TkvScriptResult result = KvOutputScripts(form, objects, run);
    QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));

    // The files in the order the run gives.
    const QStringList files = result.Files;
    QVERIFY(!files.isEmpty());
    KvTestDatabase made(QStringLiteral("keep_made"));
    KV_REQUIRE_DB(made);
    QCOMPARE(KvCensusFixture::MakeOutside(made), QString());
    for (const QString &f : files) {
        QString output, script;
        const bool ran = KvRunScriptFile(made, f, &output);
        KvReadTextFile(f, script, GetTextEncoding());
        QVERIFY2(ran, qPrintable(QDir(dir.path()).relativeFilePath(f) + QStringLiteral(": ") + output + QLatin1Char('\n') + script));
        QVERIFY2(script.startsWith(QStringLiteral("SET check_function_bodies = false")), qPrintable(f));
    }
    QStringList arguments;
    for (const QString &schema : schemas)
        arguments << QStringLiteral("-n") << dumpPattern(schema);
    const QString dumpMade = dump(made, arguments), dumpOriginal = dump(*FOriginal, arguments);
    QVERIFY2(dumpOriginal.contains(QStringLiteral("CREATE TABLE")), qPrintable(dumpOriginal));
    const QStringList madeStatements = dumpStatements(dumpMade), originalStatements = dumpStatements(dumpOriginal);
    if (dumpMade != dumpOriginal)
        qWarning().noquote() << difference(madeStatements, originalStatements);
    QVERIFY2(dumpMade == dumpOriginal, qPrintable(difference(madeStatements, originalStatements)));
    // Every relation's access list is the original's (none stays none: pg_dump reads an explicit
    // list equal to the default as the default), and every table holds the original's own rows.
    QStringList literals;
    for (const QString &schema : schemas)
        literals << QuoteLiteral(schema);
    const QString relations = QStringLiteral("SELECT ARRAY[N.nspname || '.' || C.relname, coalesce(C.relacl::text, 'NULL'), C.relkind::text] "
                                             "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname IN (%1) "
                                             "AND C.relkind IN ('r', 'p', 'v', 'm', 'S', 'f')")
                                  .arg(literals.join(QLatin1Char(',')));
    const QStringList aclsMade = rowsOf(made, relations), aclsOriginal = rowsOf(*FOriginal, relations);
    QCOMPARE(aclsMade, aclsOriginal);
    int tablesWithRows = 0;
    if (withData)
        for (const QString &row : aclsOriginal) {
            const QStringList f = row.split(QLatin1Char('\t'));
            if (f[2] != QLatin1String("r") && f[2] != QLatin1String("p"))
                continue;
            const TkvSchemaName table(f[0].section(QLatin1Char('.'), 0, 0), f[0].section(QLatin1Char('.'), 1));
            const QString original = ownRows(*FOriginal, table);
            QCOMPARE(ownRows(made, table) + QLatin1Char(' ') + f[0], original + QLatin1Char(' ') + f[0]);
            tablesWithRows += !original.startsWith(QStringLiteral("0 "));
        }
    // Every sequence stands where the original's does: a row added later takes a new number.
    const QString sequences = QStringLiteral("SELECT ARRAY[schemaname || '.' || sequencename, coalesce(last_value::text, 'none')] "
                                             "FROM pg_sequences WHERE schemaname IN (%1)")
                                  .arg(literals.join(QLatin1Char(',')));
    if (withData)
        QCOMPARE(rowsOf(made, sequences), rowsOf(*FOriginal, sequences));
    QStringList selected;
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        selected << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo().noquote() << QStringLiteral("%1: selected %2 (%3); written %4, left to their tables' scripts: %5")
                             .arg(schemas.join(QStringLiteral(", ")))
                             .arg(objects.size())
                             .arg(selected.join(QStringLiteral(", ")))
                             .arg(result.Written)
                             .arg(result.Skipped.size());
    qInfo().noquote() << QStringLiteral("%1 file(s) ran through psql -1 with ON_ERROR_STOP and an empty search path; pg_dump --schema-only of %2: "
                                        "%3 lines, %4 statements, alike; access lists of %5 relation(s) alike; own rows of %6 table(s) alike")
                             .arg(files.size())
                             .arg(schemas.join(QStringLiteral(", ")))
                             .arg(dumpMade.count(QLatin1Char('\n')) + 1)
                             .arg(madeStatements.size())
                             .arg(aclsOriginal.size())
                             .arg(tablesWithRows);
}

KV_TEST_MAIN(TestFObjectKeep)
#include "test_fobject_keep.moc"

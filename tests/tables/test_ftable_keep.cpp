// A table made again by its window (a column moved, or a column renamed while another moves)
// keeps everything pg_dump writes of the whole database: every table of the keep fixture and of
// the sample schema, each in a database of its own copied from one loaded once; and every table
// of every fixture of tables made again and of the census fixture, moved, renamed with a move and
// deleted a column of, in step with the server's own statements on a second copy.
#include "fddlexec.h"
#include "fmview.h"
#include "fobject.h"
#include "ftable.h"
#include "fview.h"
#include "kvcensus_testutil.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvgrid_testutil.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtbs_testutil.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <future>

namespace {

// The rows of every table of the schemas the test loads and of Schemas, each table's count and a
// digest of its rows that does not depend on the order of its columns (each row as JSON, keys in
// their order).
QString rowDigest(const KvTestDatabase &Db, const QStringList &Schemas = {})
{
    QStringList literals{QStringLiteral("'fx'"), QStringLiteral("'Fx Other'"), QStringLiteral("'shop'")};
    for (const QString &schema : Schemas)
        literals << KvTbsLiteral(schema);
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(C.oid::regclass::text || '=' || (xpath('/row/s/text()', query_to_xml(format("
        "'SELECT count(*) || '':'' || coalesce(md5(string_agg(to_jsonb(T)::text, '','' ORDER BY to_jsonb(T)::text)), '''') AS s "
        "FROM ONLY %s T', C.oid::regclass), false, true, '')))[1]::text, E'\\n' ORDER BY C.oid::regclass::text) "
        "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace WHERE C.relkind = 'r' AND N.nspname IN (%1)")
                         .arg(literals.join(QStringLiteral(", "))));
}

// A dump with every list of exactly the table's columns sorted (the alias list a view writes
// for a table whose column was renamed lists them in the table's order, under the names the view
// knew them by), and the column lists of publications (kept in the table's order), so that two
// dumps of the database compare equal but for the order of the table's columns. Each of Sets: a
// list of the table's columns as pg_dump names them.
QString anyOrder(const QString &Dump, const QList<QStringList> &Sets)
{
    QList<QSet<QString>> sets;
    QSet<QString> all;
    for (const QStringList &names : Sets) {
        sets << QSet<QString>(names.cbegin(), names.cend());
        all.unite(sets.last());
    }
    QStringList lines = Dump.split(QLatin1Char('\n'));
    static const QRegularExpression list(QStringLiteral("\\(([^()]*)\\)"));
    for (QString &line : lines) {
        const bool publication = line.startsWith(QStringLiteral("ALTER PUBLICATION "));
        QString out;
        qsizetype from = 0;
        for (auto it = list.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QStringList items = m.captured(1).split(QStringLiteral(", "));
            const QSet<QString> found(items.cbegin(), items.cend());
            if (!sets.contains(found) && !(publication && all.contains(found)))
                continue;
            items.sort();
            out += line.mid(from, m.capturedStart(1) - from) + items.join(QStringLiteral(", "));
            from = m.capturedEnd(1);
        }
        line = out + line.mid(from);
    }
    return lines.join(QLatin1Char('\n'));
}

// The table's columns as pg_dump names them.
QStringList dumpNames(const KvTestDatabase &Db, const QString &Qualified)
{
    return Db.scalar(QStringLiteral("SELECT string_agg(quote_ident(attname), E'\\n' ORDER BY attnum) FROM pg_attribute "
                                    "WHERE attrelid = '%1'::regclass AND attnum > 0 AND NOT attisdropped")
                         .arg(QString(Qualified).replace(QLatin1Char('\''), QStringLiteral("''"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Compares two dumps of the whole database and says how they compared, as the closing note
// quotes it: the number of lines and the first line that differs.
bool sameDump(const QString &What, const QString &Before, const QString &After)
{
    const QStringList b = Before.split(QLatin1Char('\n')), a = After.split(QLatin1Char('\n'));
    qInfo("%s: pg_dump --schema-only (whole database, each table's columns in any order): %lld lines before, %lld lines after: %s",
          qPrintable(What), qlonglong(b.size()), qlonglong(a.size()), a == b ? "alike" : "DIFFERENT");
    if (a != b) {
        int shown = 0;
        for (qsizetype i = 0; i < qMax(a.size(), b.size()) && shown < 8; ++i)
            if (b.value(i) != a.value(i)) {
                qInfo("  line %lld:\n    want: %s\n    got:  %s", qlonglong(i + 1), qPrintable(b.value(i)), qPrintable(a.value(i)));
                ++shown;
            }
    }
    return a == b;
}

} // namespace

class TestFTableKeep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rebuildKeepsEveryProperty_data();
    void rebuildKeepsEveryProperty();
    void whatCannotBeMadeAgainIsNamed_data();
    void whatCannotBeMadeAgainIsNamed();
    // Each fixture's tables in a function of its own (each function has five minutes).
    void keepFixtureRebuiltThreeWays();
    void sampleRebuiltThreeWays();
    void inheritanceRebuiltThreeWays();
    void dependentsRebuiltThreeWays();
    void kindsRebuiltThreeWays();
    void censusRebuiltThreeWays();

private:
    // A database copied from the loaded one, with a connection window on it in Schema.
    std::unique_ptr<KvTestDatabase> fresh(const QString &Schema);
    // Closes the windows and the connection on a case's database before the database goes.
    struct TStopFirst {
        KvWindowHost &Host;
        ~TStopFirst() { Host.Stop(); }
    };
    // Makes the table of W again: Rename (when given) renamed to RenameTo and Move moved one row
    // up, the questions answered by the caller's answers. False when the compile did not go
    // through; its log goes to Log.
    bool rebuild(TfrmTable *W, const QString &Rename, const QString &RenameTo, const QString &Move, QString &Log);
    // Every table of Schemas moved, renamed with a move and deleted a column of, in step with
    // the server's own statements on a second copy of Loaded (else of the loaded database).
    void rebuildThreeWays(const QStringList &Schemas, const KvTestDatabase *Loaded = nullptr);

    std::unique_ptr<KvTestTablespaces> FSpaces;
    std::unique_ptr<KvTestDatabase> FLoaded;
    // The census fixture alone, in a database of its own: its copies and dumps stay small.
    std::unique_ptr<KvCensusFixture> FCensus;
    std::unique_ptr<KvTestDatabase> FCensusLoaded;
    QStringList FRoles;
    QString FLoadedDump;
    KvWindowHost FHost;
};

void TestFTableKeep::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    FSpaces = std::make_unique<KvTestTablespaces>(QStringLiteral("kvkeep"));
    QVERIFY(FSpaces->ok());
    FLoaded = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepl"));
    KV_REQUIRE_DB(*FLoaded);
    const QString space = FSpaces->Name(QStringLiteral("space"));
    QVERIFY(FSpaces->Make(*FLoaded, space));
    const QString owner = QStringLiteral("kvkeep_owner_") + FSpaces->Tag(), reader = QStringLiteral("kvkeep_reader_") + FSpaces->Tag();
    FRoles = {owner, reader};
    for (const QString &role : FRoles)
        QCOMPARE(FLoaded->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 NOLOGIN").arg(KvTbsIdent(role))), QString());
    QString fixture = KvFixtureText(QStringLiteral("property_keep_fixture.sql"));
    QVERIFY(!fixture.isEmpty());
    fixture.replace(QStringLiteral(":\"fx_space\""), KvTbsIdent(space));
    fixture.replace(QStringLiteral(":\"fx_owner\""), KvTbsIdent(owner));
    fixture.replace(QStringLiteral(":\"fx_reader\""), KvTbsIdent(reader));
    QCOMPARE(FLoaded->exec(fixture), QString());
    QFile sample(KvTestSourceFile(QStringLiteral("../scripts/sample.sql")));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QCOMPARE(FLoaded->exec(QString::fromUtf8(sample.readAll())), QString());
    // The other fixtures of tables made again: inheritance and partitions, what reads a column,
    // a table with every kind of dependent, what the drop takes along, a chain of views, tables
    // of the kinds a rebuild must treat apart.
    for (const QString &file : {QStringLiteral("table_inherit_rebuild_fixture.sql"), QStringLiteral("table_compile_fixture.sql"),
                                QStringLiteral("table_recreate_fixture.sql"), QStringLiteral("table_rebuild_chain_fixture.sql"),
                                QStringLiteral("table_rebuild_kinds_fixture.sql")}) {
        const QString text = KvFixtureText(file);
        QVERIFY2(!text.isEmpty(), qPrintable(file));
        QCOMPARE(FLoaded->exec(text), QString());
    }
    FLoadedDump = KvDumpSchema(*FLoaded, QString(), true);
    FCensus = std::make_unique<KvCensusFixture>(*FSpaces);
    FCensusLoaded = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepz"));
    KV_REQUIRE_DB(*FCensusLoaded);
    QCOMPARE(FCensus->Load(*FCensusLoaded), QString());
    for (const QString &mark : {QStringLiteral("GRANT SELECT,USAGE ON SEQUENCE fx.customer_customer_id_seq"),
                                QStringLiteral("COMMENT ON SEQUENCE fx.ticket_id_seq"), QStringLiteral("SET COMPRESSION"),
                                QStringLiteral("SET (n_distinct=-0.5)"), QStringLiteral("REPLICA IDENTITY USING INDEX customer_email_key"),
                                QStringLiteral("CLUSTER ON customer_name_ix"), QStringLiteral("FORCE ROW LEVEL SECURITY"),
                                QStringLiteral("CREATE POLICY orders_of_ranked"), QStringLiteral("ADD TABLE ONLY fx.customer"),
                                QStringLiteral("CREATE STATISTICS fx.customer_stats"), QStringLiteral("RETURNS SETOF fx.customer"),
                                QStringLiteral("BEGIN ATOMIC"), QStringLiteral("DEFAULT nextval('fx.ticket_id_seq'::regclass)"),
                                QStringLiteral("ATTACH PARTITION fx.measure_2024"), QStringLiteral("CREATE INDEX mc_val_ix ON ONLY fx.measure"),
                                QStringLiteral("REFERENCES fx.city(name)"), QString(QStringLiteral("SET default_tablespace = ") + space),
                                QStringLiteral("ALTER INDEX fx.customer_lower_ix ALTER COLUMN 1 SET STATISTICS 300"),
                                QStringLiteral("CREATE TABLE \"Fx Other\".\"Order Line\""), QStringLiteral("CREATE VIEW shop.order_total")})
        QVERIFY2(FLoadedDump.contains(mark), qPrintable(mark));
}

void TestFTableKeep::cleanupTestCase()
{
    FLoaded.reset();
    FCensusLoaded.reset();
    if (FSpaces)
        FSpaces->DropAll(FRoles + (FCensus ? FCensus->Roles() : QStringList()));
    KvSubFinalize();
}

void TestFTableKeep::init()
{
    KvResetOptions();
    Option.ShowDDL = false; // no preview: the script runs as built
    Option.BackupData = true;
    IsToastObject = false;
}

void TestFTableKeep::cleanup()
{
    TfrmDDLExec::CreateHook() = nullptr;
    FHost.Stop();
}

std::unique_ptr<KvTestDatabase> TestFTableKeep::fresh(const QString &Schema)
{
    auto db = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepc"), FLoaded->name());
    if (db->ok())
        FHost.Start(*db, Schema);
    return db;
}

bool TestFTableKeep::rebuild(TfrmTable *W, const QString &Rename, const QString &RenameTo, const QString &Move, QString &Log)
{
    TkvStringGrid *g = W->grdColumn;
    if (!Rename.isEmpty())
        g->SetCells(1, KvGridRow(g, Rename), RenameTo);
    g->SetRow(KvGridRow(g, Move));
    W->actColUp->trigger();
    W->SetModified(true);
    if (!W->NeedsRecreate())
        return false;
    KvExecCloser closer;
    W->Compile(nullptr);
    Log = closer.Log;
    return !W->Modified();
}

void TestFTableKeep::rebuildKeepsEveryProperty_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("rename"); // the column renamed together with the move (none for a partition)
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<QString>("move"); // the column moved one place up
    QTest::newRow("fx.customer") << "fx" << "customer" << "rank" << "grade" << "note";
    QTest::newRow("fx.orders") << "fx" << "orders" << "customer_id" << "client_id" << "note";
    QTest::newRow("fx.ticket") << "fx" << "ticket" << "no" << "ticket_no" << "title";
    QTest::newRow("fx.ticket_log") << "fx" << "ticket_log" << "next_id" << "next_ident" << "next_customer";
    QTest::newRow("fx.city") << "fx" << "city" << "name" << "city_name" << "code";
    QTest::newRow("fx.measure") << "fx" << "measure" << "city" << "town" << "memo";
    QTest::newRow("fx.measure_2024") << "fx" << "measure_2024" << "" << "" << "memo";
    QTest::newRow("fx.measure_2025") << "fx" << "measure_2025" << "" << "" << "val";
    QTest::newRow("fx.measure_flag") << "fx" << "measure_flag" << "city" << "place" << "flag";
    QTest::newRow("\"Fx Other\".\"Order Line\"") << "Fx Other" << "Order Line" << "Unit Price" << "Price Each" << "qty#";
    QTest::newRow("shop.customer") << "shop" << "customer" << "customer_id" << "cust_id" << "email";
    QTest::newRow("shop.product") << "shop" << "product" << "price" << "unit_price" << "picture";
    QTest::newRow("shop.orders") << "shop" << "orders" << "customer_id" << "cust_id" << "note";
    QTest::newRow("shop.order_line") << "shop" << "order_line" << "quantity" << "qty" << "product_id";
}

void TestFTableKeep::rebuildKeepsEveryProperty()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, rename);
    QFETCH(QString, renameTo);
    QFETCH(QString, move);
    QElapsedTimer took;
    took.start();
    const auto db = fresh(schema);
    const TStopFirst stop{FHost};
    KV_REQUIRE_DB(*db);
    QVERIFY(FHost.Form);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString qualified = KvTbsIdent(schema) + QLatin1Char('.') + KvTbsIdent(table);
    const QString oid = QStringLiteral("SELECT '%1'::regclass::oid").arg(qualified);
    const QString oldOid = db->scalar(oid);
    QVERIFY(!oldOid.isEmpty());
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, schema, table);
    QVERIFY(w);

    // A column moved: the database's dump is the same but for the order of the table's columns.
    const QString rowsBefore = rowDigest(*db);
    {
        KvDialogAnswers answers(IDYES);
        QString log;
        QVERIFY2(rebuild(w, QString(), QString(), move, log), qPrintable(answers.texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + log.right(2000)));
        QVERIFY2(!log.contains(QStringLiteral("《エラー》")), qPrintable(log));
        QVERIFY2(answers.questions().isEmpty(), qPrintable(answers.questions().join(QLatin1Char('\n'))));
        QVERIFY(db->scalar(oid) != oldOid);
        QCOMPARE(rowDigest(*db), rowsBefore);
        const QList<QStringList> names{dumpNames(*db, qualified)};
        QVERIFY(sameDump(tag + QStringLiteral(", a column moved"), anyOrder(FLoadedDump, names),
                         anyOrder(KvDumpSchema(*db, QString(), true), names)));
    }
    if (rename.isEmpty()) {
        // A partition's columns are its parent's: they are renamed there.
        qInfo("%s: took %lld ms", qPrintable(tag), qlonglong(took.elapsed()));
        return;
    }

    // A column renamed while another moves: the dump is the one ALTER TABLE ... RENAME COLUMN
    // gives.
    const QString renameSql = QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(qualified, KvTbsIdent(rename), KvTbsIdent(renameTo));
    const QString backSql = QStringLiteral("ALTER TABLE %1 RENAME COLUMN %3 TO %2").arg(qualified, KvTbsIdent(rename), KvTbsIdent(renameTo));
    QCOMPARE(db->exec(renameSql), QString());
    const QString want = KvDumpSchema(*db, QString(), true);
    const QString rowsWant = rowDigest(*db);
    QCOMPARE(db->exec(backSql), QString());
    {
        KvDialogAnswers answers(IDYES);
        QString log;
        QVERIFY2(rebuild(w, rename, renameTo, move, log), qPrintable(answers.texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + log.right(2000)));
        QVERIFY2(!log.contains(QStringLiteral("《エラー》")), qPrintable(log));
        QVERIFY2(answers.questions().isEmpty(), qPrintable(answers.questions().join(QLatin1Char('\n'))));
        QCOMPARE(rowDigest(*db), rowsWant);
        // A view that read the column by its old name goes on naming it so.
        QStringList now = dumpNames(*db, qualified), known = now;
        known.replace(known.indexOf(db->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(KvTbsLiteral(renameTo)))),
                      db->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(KvTbsLiteral(rename))));
        const QList<QStringList> names{now, known};
        QVERIFY(sameDump(tag + QStringLiteral(", a column renamed and another moved"), anyOrder(want, names),
                         anyOrder(KvDumpSchema(*db, QString(), true), names)));
    }
    qInfo("%s: took %lld ms", qPrintable(tag), qlonglong(took.elapsed()));
}

void TestFTableKeep::whatCannotBeMadeAgainIsNamed_data()
{
    QTest::addColumn<QString>("extra");  // what the test adds to the fixture
    QTest::addColumn<QString>("remove"); // the column deleted (else "note" moves up)
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("kept"); // what must not be named
    const QStringList kept{QStringLiteral("customer_report"), QStringLiteral("customer_named"), QStringLiteral("customer_rank_of"),
                           QStringLiteral("customer_stats"), QStringLiteral("orders_of_ranked"), QStringLiteral("ticket_log"),
                           QStringLiteral("sequence")};
    QTest::newRow("a view over the function of the row type")
        << "CREATE VIEW fx.first_customers AS SELECT customer_id, name FROM fx.customer_report(1)" << ""
        << QStringList{QStringLiteral("view fx.first_customers")} << kept;
    QTest::newRow("a BEGIN ATOMIC routine returning the row type")
        << "CREATE FUNCTION fx.customer_top() RETURNS SETOF fx.customer LANGUAGE sql BEGIN ATOMIC SELECT * FROM fx.customer; END" << ""
        << QStringList{QStringLiteral("function fx.customer_top()")} << kept;
    QTest::newRow("what reads a removed column")
        << "" << "rank"
        << QStringList{QStringLiteral("function fx.customer_rank_of(integer)"), QStringLiteral("policy orders_of_ranked"),
                       QStringLiteral("customer_stats"), QStringLiteral("customer_lower_ix"), QStringLiteral("customer_ranked")}
        << QStringList{QStringLiteral("customer_report"), QStringLiteral("customer_named"), QStringLiteral("ticket_log"), QStringLiteral("sequence")};
}

void TestFTableKeep::whatCannotBeMadeAgainIsNamed()
{
    QFETCH(QString, extra);
    QFETCH(QString, remove);
    QFETCH(QStringList, named);
    QFETCH(QStringList, kept);
    const auto db = fresh(QStringLiteral("fx"));
    const TStopFirst stop{FHost};
    KV_REQUIRE_DB(*db);
    QVERIFY(FHost.Form);
    if (!extra.isEmpty())
        QCOMPARE(db->exec(extra), QString());
    const QString before = KvDumpSchema(*db, QString());
    const QString rowsBefore = rowDigest(*db);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("fx"), QStringLiteral("customer"));
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    if (remove.isEmpty()) {
        g->SetRow(KvGridRow(g, QStringLiteral("note")));
        w->actColUp->trigger();
    } else {
        g->SetRow(KvGridRow(g, remove));
        w->btnColDelete->click();
    }
    w->SetModified(true);
    QVERIFY(w->NeedsRecreate());
    // Declined: what would be lost is named before anything runs, and nothing changes.
    KvDialogAnswers answers(IDNO);
    KvExecCloser closer;
    w->Compile(nullptr);
    QCOMPARE(closer.Log, QString());
    const QStringList asked = answers.questions();
    QCOMPARE(asked.size(), 1);
    for (const QString &n : named)
        QVERIFY2(asked.first().contains(n), qPrintable(n + QStringLiteral("\n") + asked.first()));
    // Only that is named: nothing the rebuild can make again.
    for (const QString &k : kept)
        QVERIFY2(!asked.first().contains(k), qPrintable(k + QStringLiteral("\n") + asked.first()));
    QVERIFY(w->Modified());
    QCOMPARE(KvDumpSchema(*db, QString()), before);
    QCOMPARE(rowDigest(*db), rowsBefore);
}

namespace {

// A dump cut into its statements (each ends at a line that ends with ";").
QStringList statements(const QString &Dump)
{
    QStringList out;
    QString current;
    for (const QString &line : Dump.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("--")) || line.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            out << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// The items of One that Other does not have (each counted as often as it stands).
QStringList onlyIn(const QStringList &One, QStringList Other)
{
    QStringList only;
    for (const QString &item : One) {
        const qsizetype at = Other.indexOf(item);
        if (at >= 0)
            Other.removeAt(at);
        else
            only << item;
    }
    return only;
}

// What a question named as the server describes it: columns and constraints that become a
// table's own ("column c of table s.t", "constraint k on table s.t") and tables whose parents
// come in another order (a name alone).
struct TNamed {
    QSet<QString> Columns, Constraints; // quoted as pg_dump writes them
    QSet<QString> ParentOrder;
};

TNamed namedIn(const KvTestDatabase &Db, const QStringList &Questions)
{
    TNamed n;
    static const QRegularExpression column(QStringLiteral("^column (.+) of table (\\S+)$")),
        constraint(QStringLiteral("^constraint (.+) on table (\\S+)$")), table(QStringLiteral("^[^ ]+\\.[^ ]+$"));
    auto quoted = [&Db](const QString &Name) { return Db.scalar(QStringLiteral("SELECT quote_ident(%1)").arg(KvTbsLiteral(Name))); };
    for (const QString &q : Questions)
        for (const QString &line : q.split(QStringLiteral("\r\n"))) {
            if (const QRegularExpressionMatch m = column.match(line); m.hasMatch())
                n.Columns.insert(quoted(m.captured(1)));
            else if (const QRegularExpressionMatch m = constraint.match(line); m.hasMatch())
                n.Constraints.insert(quoted(m.captured(1)));
            else if (table.match(line).hasMatch())
                n.ParentOrder.insert(line);
        }
    return n;
}

// Why two dumps differ beyond what the question named, empty when they do not: a statement of
// one that the other lacks must be a CREATE TABLE that differs only in lines of the named
// columns and constraints, and in its INHERITS line where its parents' order was named.
QString unexplained(const QString &Want, const QString &Got, const TNamed &Named, bool *Differ)
{
    const QStringList want = statements(Want), got = statements(Got);
    const QStringList lost = onlyIn(want, got), extra = onlyIn(got, want);
    *Differ = !lost.isEmpty() || !extra.isEmpty();
    QStringList why;
    for (const QString &e : extra) {
        const QString head = e.section(QLatin1Char('\n'), 0, 0);
        QString pair;
        for (const QString &l : lost)
            if (l.section(QLatin1Char('\n'), 0, 0) == head)
                pair = l;
        if (pair.isEmpty() || !head.startsWith(QStringLiteral("CREATE TABLE "))) {
            why << QStringLiteral("written:\n") + e;
            continue;
        }
        const QStringList a = e.split(QLatin1Char('\n')), b = pair.split(QLatin1Char('\n'));
        for (const QString &line : onlyIn(a, b)) {
            const QString t = line.trimmed();
            const bool named = (t.startsWith(QStringLiteral("CONSTRAINT ")) && Named.Constraints.contains(t.section(QLatin1Char(' '), 1, 1))) ||
                               Named.Columns.contains(t.section(QLatin1Char(' '), 0, 0)) ||
                               (t.startsWith(QStringLiteral("INHERITS ")) && !Named.ParentOrder.isEmpty());
            if (!named)
                why << head + QStringLiteral(" writes, unnamed: ") + line;
        }
        for (const QString &line : onlyIn(b, a))
            if (!(line.startsWith(QStringLiteral("INHERITS ")) && !Named.ParentOrder.isEmpty()))
                why << head + QStringLiteral(" no longer writes: ") + line;
    }
    // pg_dump writes the default of a column a table inherits apart (ALTER TABLE ONLY ... SET
    // DEFAULT); once the column is named as the table's own, the table's CREATE TABLE writes the
    // same default in the column's line.
    static const QRegularExpression setDefault(QStringLiteral("^ALTER TABLE ONLY (.+?) ALTER COLUMN (.+?) SET DEFAULT (.+);\\n$"));
    auto defaultInLine = [&got, &Named](const QString &Statement) {
        const QRegularExpressionMatch m = setDefault.match(Statement);
        if (!m.hasMatch() || !Named.Columns.contains(m.captured(2)))
            return false;
        const QString tail = QStringLiteral(" DEFAULT ") + m.captured(3);
        for (const QString &e : got)
            if (e.startsWith(QStringLiteral("CREATE TABLE ") + m.captured(1) + QStringLiteral(" (")))
                for (const QString &line : e.split(QLatin1Char('\n'))) {
                    const QString t = line.trimmed();
                    if (t.startsWith(m.captured(2) + QLatin1Char(' ')) &&
                        (t.contains(tail + QLatin1Char(' ')) || t.endsWith(tail + QLatin1Char(',')) || t.endsWith(tail)))
                        return true;
                }
        return false;
    };
    for (const QString &l : lost) {
        bool paired = false;
        for (const QString &e : extra)
            paired = paired || e.section(QLatin1Char('\n'), 0, 0) == l.section(QLatin1Char('\n'), 0, 0);
        if (!paired && !defaultInLine(l))
            why << QStringLiteral("no longer written:\n") + l;
    }
    return why.join(QLatin1Char('\n'));
}

// The objects of the database that a column's drop may take, each as "kind<tab>name|identity"
// (not the parts of a partitioned index or of a constraint of a partitioned table: they go with it).
QStringList objectsOf(const KvTestDatabase &Db)
{
    return Db.scalar(QStringLiteral(
                         "WITH o(classid, objid, objsubid, name) AS ("
                         "SELECT 'pg_class'::regclass, C.oid, 0, C.relname::text FROM pg_class C WHERE C.relnamespace >= 16384 "
                         "AND NOT EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = C.oid AND C.relkind IN ('i', 'I')) "
                         "UNION ALL SELECT 'pg_class'::regclass, A.attrelid, A.attnum, A.attname::text FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid "
                         "WHERE C.relnamespace >= 16384 AND C.relkind IN ('r', 'p', 'f') AND A.attnum > 0 AND NOT A.attisdropped "
                         "UNION ALL SELECT 'pg_constraint'::regclass, K.oid, 0, K.conname::text FROM pg_constraint K WHERE K.connamespace >= 16384 "
                         "AND K.conparentid = 0 "
                         "UNION ALL SELECT 'pg_trigger'::regclass, T.oid, 0, T.tgname::text FROM pg_trigger T WHERE NOT T.tgisinternal "
                         "UNION ALL SELECT 'pg_rewrite'::regclass, R.oid, 0, R.rulename::text FROM pg_rewrite R WHERE R.rulename <> '_RETURN' "
                         "AND R.ev_class >= 16384 "
                         "UNION ALL SELECT 'pg_policy'::regclass, P.oid, 0, P.polname::text FROM pg_policy P "
                         "UNION ALL SELECT 'pg_statistic_ext'::regclass, S.oid, 0, S.stxname::text FROM pg_statistic_ext S "
                         "UNION ALL SELECT 'pg_proc'::regclass, F.oid, 0, F.proname::text FROM pg_proc F WHERE F.pronamespace >= 16384) "
                         "SELECT string_agg((pg_identify_object(classid, objid, objsubid)).type || E'\\t' || name || '|' || "
                         "(pg_identify_object(classid, objid, objsubid)).identity, E'\\n' ORDER BY 1) FROM o"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void TestFTableKeep::keepFixtureRebuiltThreeWays()
{
    rebuildThreeWays({QStringLiteral("fx"), QStringLiteral("Fx Other")});
}

void TestFTableKeep::sampleRebuiltThreeWays()
{
    rebuildThreeWays({QStringLiteral("shop")});
}

void TestFTableKeep::inheritanceRebuiltThreeWays()
{
    rebuildThreeWays({QStringLiteral("th")});
}

// Every kind of dependent, what the drop takes along, a chain of views.
void TestFTableKeep::dependentsRebuiltThreeWays()
{
    rebuildThreeWays({QStringLiteral("tc"), QStringLiteral("tr"), QStringLiteral("tv")});
}

// A child that is a parent too, a deferrable foreign key, a partition's own CHECK, a materialized
// view's index, a typed table, names in quotes.
void TestFTableKeep::kindsRebuiltThreeWays()
{
    rebuildThreeWays({QStringLiteral("tk")});
}

// An object for each value of the catalogue that changes what DDL writes.
void TestFTableKeep::censusRebuiltThreeWays()
{
    rebuildThreeWays(KvCensusFixture::Schemas(), FCensusLoaded.get());
}

void TestFTableKeep::rebuildThreeWays(const QStringList &Schemas, const KvTestDatabase *Loaded)
{
    const QString loaded = (Loaded ? Loaded : FLoaded.get())->name();
    QStringList literals;
    for (const QString &schema : Schemas)
        literals << KvTbsLiteral(schema);
    QElapsedTimer took;
    took.start();
    // The window works on one database, the server's own statements on the other; after each
    // step the two must be alike but for the order of the columns moved and what was named.
    auto a = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepa"), loaded);
    auto b = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepb"), loaded);
    KV_REQUIRE_DB(*a);
    KV_REQUIRE_DB(*b);
    FHost.Start(*a, QStringLiteral("public"));
    const TStopFirst stop{FHost};
    QVERIFY(FHost.Form);
    const QStringList tables =
        a->scalar(QStringLiteral("SELECT string_agg(N.nspname || E'\\t' || C.relname, E'\\n' ORDER BY N.nspname, C.relname) FROM pg_class C "
                                 "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE C.relkind IN ('r', 'p', 'f') AND N.nspname IN (%1)")
                      .arg(literals.join(QStringLiteral(", "))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!tables.isEmpty());
    QStringList failures, notes;
    int moves = 0, renames = 0, deletes = 0, named = 0;
    QList<QStringList> moved; // every column list of the tables moved so far (in both dumps, in any order)
    QString dumpB = KvDumpSchema(*b, QString(), true);
    for (const QString &entry : tables) {
        const QString schema = entry.section(QLatin1Char('\t'), 0, 0), table = entry.section(QLatin1Char('\t'), 1);
        const QString qualified = KvTbsIdent(schema) + QLatin1Char('.') + KvTbsIdent(table);
        const QString literal = KvTbsLiteral(qualified);
        TfrmTable *w = FHost.Open<TfrmTable>(otTable, schema, table);
        if (!w) {
            failures << qualified + QStringLiteral(": its window did not open");
            continue;
        }
        TkvStringGrid *g = w->grdColumn;
        auto columns = [&](const KvTestDatabase &Db, bool Quoted = false) {
            return Db.scalar(QStringLiteral("SELECT string_agg(%2, E'\\n' ORDER BY attnum) FROM pg_attribute WHERE attrelid = %1::regclass "
                                            "AND attnum > 0 AND NOT attisdropped")
                                 .arg(literal, Quoted ? QStringLiteral("quote_ident(attname)") : QStringLiteral("attname")))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // Closed, whatever became of its edits.
        auto closeWindow = [w] {
            KvDialogAnswers no(IDNO);
            w->SetModified(false);
            w->close();
        };
        // One step: the grid changed by Edit, the server's statement Server run on the other
        // database; the two compared.
        bool diverged = false;
        QStringList askedBefore; // what the table's earlier steps named stays as it became
        auto step = [&](const QString &What, const std::function<void()> &Edit, const QString &Server, QStringList Order) {
            QStringList removedByServer;
            QStringList before;
            const bool removal = What.startsWith(QStringLiteral("delete"));
            if (removal)
                before = objectsOf(*b);
            moved << columns(*a, true);
            // The server's database is dumped while the window works on the other.
            std::future<QString> dumpingB;
            if (!Server.isEmpty()) {
                const QString error = b->exec(Server);
                if (!error.isEmpty()) {
                    failures << qualified + QStringLiteral(", ") + What + QStringLiteral(": the server refused ") + Server + QStringLiteral(": ") + error;
                    return false;
                }
                dumpingB = std::async(std::launch::async, [&b] { return KvDumpSchema(*b, QString(), true); });
            }
            if (removal) {
                removedByServer = onlyIn(before, objectsOf(*b));
                // The columns that stay, in the order they have in the window's database.
                const QStringList left = columns(*b);
                for (const QString &c : columns(*a))
                    if (left.contains(c))
                        Order << c;
            }
            Edit();
            w->SetModified(true);
            KvDialogAnswers answers(IDYES);
            KvExecCloser closer;
            w->Compile(nullptr);
            const QString tag = qualified + QStringLiteral(", ") + What;
            if (closer.Log.contains(QStringLiteral("《エラー》")) || w->Modified()) {
                failures << tag + QStringLiteral(": not made: ") + closer.Log.right(600) + answers.texts.join(QLatin1Char('\n')).right(400);
                return false;
            }
            const QStringList asked = answers.questions();
            named += asked.size();
            if (!asked.isEmpty())
                qInfo("%s: asked: %s", qPrintable(tag), qPrintable(QString(asked.join(QLatin1Char('\n'))).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));
            // What the server took along is named, each by its name.
            for (const QString &object : removedByServer) {
                const QString kindName = object.section(QLatin1Char('|'), 0, 0);
                const QString kind = kindName.section(QLatin1Char('\t'), 0, 0), name = kindName.section(QLatin1Char('\t'), 1);
                if ((kind == QLatin1String("table column") && name == What.section(QLatin1Char(' '), 1)) || kind == QLatin1String("sequence"))
                    continue; // the column asked for, and the sequence it owns
                // By its name, or quoted as a statement the question shows writes it.
                const QString quoted = a->scalar(QStringLiteral("SELECT quote_ident(%1)").arg(KvTbsLiteral(name)));
                if (asked.isEmpty() || !(asked.first().contains(name) || asked.first().contains(quoted)))
                    failures << tag + QStringLiteral(": the server's drop takes ") + object + QStringLiteral(", the question did not name it");
            }
            if (!Order.isEmpty() && columns(*a) != Order)
                failures << tag + QStringLiteral(": columns ") + columns(*a).join(QLatin1Char(',')) + QStringLiteral(", asked ") + Order.join(QLatin1Char(','));
            moved << columns(*a, true);
            const QString dumpA = KvDumpSchema(*a, QString(), true);
            if (dumpingB.valid())
                dumpB = dumpingB.get();
            bool differ = false;
            askedBefore << asked;
            const QString why = unexplained(anyOrder(dumpB, moved), anyOrder(dumpA, moved), namedIn(*a, askedBefore), &differ);
            if (!why.isEmpty())
                failures << tag + QStringLiteral(": pg_dump differs:\n") + why;
            diverged = diverged || differ;
            if (rowDigest(*a, Schemas) != rowDigest(*b, Schemas))
                failures << tag + QStringLiteral(": the rows differ");
            qInfo("%s: pg_dump alike%s, rows alike", qPrintable(tag), differ ? " but for what was named" : "");
            return true;
        };
        // The three steps, as far as they go: a failed one leaves the two databases apart.
        bool failed = false;
        [&] {
            // Moved: the last column one place up.
            QStringList now = columns(*a);
            if (now.size() < 2) {
                notes << qualified + QStringLiteral(": one column, nothing to move, rename or delete");
                return;
            }
            // A typed table's columns follow its type: the window says so before anything runs,
            // and nothing changes.
            if (a->scalar(QStringLiteral("SELECT reloftype <> 0 FROM pg_class WHERE oid = %1::regclass").arg(literal)) == QLatin1String("t")) {
                ++moves;
                const QString tag = qualified + QStringLiteral(", move ") + now.last();
                const QString dumpBefore = KvDumpSchema(*a, QString(), true);
                g->SetRow(KvGridRow(g, now.last()));
                w->actColUp->trigger();
                w->SetModified(true);
                KvDialogAnswers answers(IDYES);
                KvExecCloser closer;
                w->Compile(nullptr);
                if (!answers.questions().isEmpty() || !answers.last().contains(QStringLiteral("型付きテーブル")))
                    failures << tag + QStringLiteral(": not refused as a typed table's: ") + answers.texts.join(QLatin1Char('\n'));
                else if (!closer.Log.isEmpty() || KvDumpSchema(*a, QString(), true) != dumpBefore || rowDigest(*a, Schemas) != rowDigest(*b, Schemas))
                    failures << tag + QStringLiteral(": refused, yet something ran: ") + closer.Log.right(600);
                else
                    notes << tag + QStringLiteral(": refused, a typed table's columns following its type");
                return;
            }
            QStringList order = now;
            order.swapItemsAt(order.size() - 1, order.size() - 2);
            ++moves;
            if (!step(QStringLiteral("move ") + now.last(), [&] {
                    g->SetRow(KvGridRow(g, now.last()));
                    w->actColUp->trigger();
                }, QString(), order)) {
                failed = true;
                return;
            }
            // The table's own columns (not a parent's, not in a partition key, not of a type):
            // the one that most objects read first.
            const QStringList own =
                a->scalar(QStringLiteral(
                              "SELECT string_agg(A.attname, E'\\n' ORDER BY (SELECT count(*) FROM pg_depend D WHERE D.refclassid = 'pg_class'::regclass "
                              "AND D.refobjid = A.attrelid AND D.refobjsubid = A.attnum AND NOT (D.classid = 'pg_attrdef'::regclass) "
                              "AND NOT (D.classid = 'pg_class'::regclass AND D.objid = A.attrelid)) DESC, A.attnum DESC) "
                              "FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid WHERE A.attrelid = %1::regclass AND A.attnum > 0 "
                              "AND NOT A.attisdropped AND A.attislocal AND A.attinhcount = 0 AND C.reloftype = 0 "
                              "AND NOT EXISTS (SELECT 1 FROM pg_partitioned_table P WHERE P.partrelid = A.attrelid AND A.attnum = ANY (P.partattrs))")
                              .arg(literal))
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (own.isEmpty()) {
                notes << qualified + QStringLiteral(": no column of its own (its parent's, a partition key or a type's): moved only");
                return;
            }
            // A column renamed while the last one moves up: not one that an inheriting table
            // takes from another parent too (the server renames no such column).
            now = columns(*a);
            QStringList renamable = own;
            for (const QString &shared :
                 a->scalar(QStringLiteral("SELECT string_agg(X.attname, E'\\n') FROM pg_inherits I JOIN pg_attribute X ON X.attrelid = I.inhrelid "
                                          "WHERE I.inhparent = %1::regclass AND X.attnum > 0 AND X.attinhcount > 1")
                               .arg(literal))
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                renamable.removeAll(shared);
            const QString rename = renamable.isEmpty()                                       ? now.last()
                                   : renamable.last() == now.last() && renamable.size() > 1 ? renamable.value(renamable.size() - 2)
                                                                                            : renamable.last();
            const QString renamed = rename + QStringLiteral("_r");
            if (rename != now.last()) {
                order = now;
                order.replace(order.indexOf(rename), renamed);
                order.swapItemsAt(order.size() - 1, order.size() - 2);
                ++renames;
                if (!step(QStringLiteral("rename ") + rename + QStringLiteral(" with a move"), [&] {
                        g->SetCells(1, KvGridRow(g, rename), renamed);
                        g->SetRow(KvGridRow(g, now.last()));
                        w->actColUp->trigger();
                    }, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(qualified, KvTbsIdent(rename), KvTbsIdent(renamed)), order)) {
                    failed = true;
                    return;
                }
            } else {
                notes << qualified + QStringLiteral(": its one column of its own that can be renamed is the last, or it has none: not renamed");
            }
            // The column that most objects read deleted.
            const QString gone = own.first() == rename && rename != now.last() ? renamed : own.first();
            ++deletes;
            failed = !step(QStringLiteral("delete ") + gone, [&] {
                g->SetRow(KvGridRow(g, gone));
                w->btnColDelete->click();
            }, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2 CASCADE").arg(qualified, KvTbsIdent(gone)), QStringList());
        }();
        closeWindow();
        qInfo("%s: %lld ms so far", qPrintable(qualified), qlonglong(took.elapsed()));
        if (diverged || failed) {
            // What was named (or what a failure left) stays in the window's database: both
            // start again from the loaded one.
            FHost.Stop();
            a = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepa"), loaded);
            b = std::make_unique<KvTestDatabase>(QStringLiteral("kvkeepb"), loaded);
            KV_REQUIRE_DB(*a);
            KV_REQUIRE_DB(*b);
            FHost.Start(*a, QStringLiteral("public"));
            moved.clear();
            dumpB = KvDumpSchema(*b, QString(), true);
        }
    }
    qInfo("%lld tables: %d moves, %d renames with a move, %d deletes; %d questions; %lld ms",
          qlonglong(tables.size()), moves, renames, deletes, named, qlonglong(took.elapsed()));
    for (const QString &n : notes)
        qInfo("%s", qPrintable(n));
    // Each failure in full (the message of a failed check is cut short).
    for (const QString &f : failures)
        qWarning("%s", qPrintable(f));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

KV_TEST_MAIN(TestFTableKeep)
#include "test_ftable_keep.moc"

// A table made again by its window (a column moved, or a column renamed while another moves)
// keeps everything pg_dump writes of the whole database: every table of the keep fixture and of
// the sample schema, each in a database of its own copied from one loaded once.
#include "fddlexec.h"
#include "fmview.h"
#include "fobject.h"
#include "ftable.h"
#include "fview.h"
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

namespace {

// The rows of every table of the schemas the test loads, each table's count and a digest of its
// rows that does not depend on the order of its columns (each row as JSON, keys in their order).
QString rowDigest(const KvTestDatabase &Db)
{
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(C.oid::regclass::text || '=' || (xpath('/row/s/text()', query_to_xml(format("
        "'SELECT count(*) || '':'' || coalesce(md5(string_agg(to_jsonb(T)::text, '','' ORDER BY to_jsonb(T)::text)), '''') AS s "
        "FROM ONLY %s T', C.oid::regclass), false, true, '')))[1]::text, E'\\n' ORDER BY C.oid::regclass::text) "
        "FROM pg_class C WHERE C.relkind = 'r' AND C.relnamespace IN ('fx'::regnamespace, '\"Fx Other\"'::regnamespace, 'shop'::regnamespace)"));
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

    std::unique_ptr<KvTestTablespaces> FSpaces;
    std::unique_ptr<KvTestDatabase> FLoaded;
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
    FLoadedDump = KvDumpSchema(*FLoaded, QString(), true);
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
    if (FSpaces)
        FSpaces->DropAll(FRoles);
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
        QVERIFY2(rebuild(w, QString(), QString(), move, log), qPrintable(log + answers.texts.join(QLatin1Char('\n'))));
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
        QVERIFY2(rebuild(w, rename, renameTo, move, log), qPrintable(log + answers.texts.join(QLatin1Char('\n'))));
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

KV_TEST_MAIN(TestFTableKeep)
#include "test_ftable_keep.moc"

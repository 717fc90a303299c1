// The aggregate window against the fixture's aggregates: the CREATE AGGREGATE text of each kind,
// script output run into a second database giving the same catalogue rows, comments and
// privileges, aggregates over twin domains of two schemas told apart by caption, drop and
// comment, compile keeping them, a failed compile keeping the old aggregate, the template of a
// new aggregate and the delete command.
#include "faggregate.h"
#include "faggregate_bulk.h"
#include "fsample.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvappdir_testutil.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rcross.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Every aggregate of the schema as the catalogue describes it, support functions and types by
// name, with its comment and access list (entries sorted): one line per aggregate.
const char *const kAggregateRows =
    "SELECT string_agg(concat_ws(' | ', a.aggfnoid::regprocedure, a.aggkind, a.aggnumdirectargs, a.aggtransfn, "
    "a.aggfinalfn, a.aggcombinefn, a.aggserialfn, a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, a.aggmfinalfn, "
    "a.aggfinalextra, a.aggmfinalextra, a.aggfinalmodify, a.aggmfinalmodify, a.aggsortop::regoperator, "
    "a.aggtranstype::regtype, a.aggtransspace, a.aggmtranstype::regtype, a.aggmtransspace, "
    "coalesce(a.agginitval, '<null>'), coalesce(a.aggminitval, '<null>'), p.proparallel, "
    "coalesce(obj_description(p.oid, 'pg_proc'), '<none>'), coalesce((SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(p.proacl) x), '<default>')), E'\\n' "
    "ORDER BY a.aggfnoid::regprocedure::text) "
    "FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname = 'ex'";

// Each signature lists its argument types flat, the way a regprocedure cast reads them, so
// "ex.pick(double precision,text)" has no ORDER BY although the aggregate is an ordered-set one. A
// statement that needs the ORDER BY has to take its argument list from the catalogue instead.
const QStringList kSignatures{"ex.neg_sum(integer)", "ex.my_avg(numeric)", "ex.pick(double precision,text)",
                              "ex.hrank(integer,integer)"};

// The first cut drops the schema and keeps whatever follows the first dot; the second stops at the
// opening parenthesis. For "rx.ag(rx.dom)" that gives "ag(rx.dom)" and then "ag", so dots inside
// the argument types do no harm. The schema itself must not contain a dot.
QString nameOf(const QString &signature)
{
    return signature.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0);
}

} // namespace

// The tests share one database and change it, and Qt Test runs the slots in the order they are
// declared. Compiling leaves ex.neg_sum with the initial state 5, and the template test leaves
// ex.second behind. The source text test, which expects INITCOND '0', and the script test, which
// compares the whole of schema ex with a freshly loaded fixture, therefore have to stay ahead of
// both.
class TestFAggregate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first two slots run once around the whole class, init and cleanup around each test and
    // each data row. The database therefore lives for the whole run, while the window host is new
    // for each row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sourceText_data();
    void sourceText();
    void scriptIntoAnotherDatabase();
    void sharedVariadicArrayScriptRunsElsewhere();
    void twinDomainAggregates_data();
    void twinDomainAggregates();
    void twinDomainCreateText_data();
    void twinDomainCreateText();
    void crossRootNamesEveryArgument_data();
    void crossRootNamesEveryArgument();
    void compileKeepsCommentAndPrivileges();
    void failedCompileKeepsTheAggregate();
    void newAggregateTemplate();
    void deleteWithCascade();
    void sampleButtonShowsTheAggregateSample();
    void captionNamesEveryArgument_data();
    void captionNamesEveryArgument();

private:
    // Opens an aggregate of schema ex only. Tests on aggregates of other schemas call FHost.Open
    // themselves with the schema they need.
    TfrmAggregate *open(const QString &signature, TOpenMode mode = omSource);
    QString oidOf(const QString &signature) const
    {
        // The cast finds the one overload with exactly these argument types, which a lookup by
        // name could not do. An unknown signature makes the cast fail in the server, so the tests
        // read an empty result as "no such aggregate". The signature goes between single quotes
        // unescaped and must not contain one.
        return FDb->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature));
    }

    // Created in initTestCase and released in cleanupTestCase. The host is started on this
    // database, so it has to be stopped first, which cleanup does after each row.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
    // Kept after loading so that the script test can load the same support functions into its
    // second database.
    QString FFixture;
};

// The window class is registered before any test opens one. An empty text from exec counts as
// success here and in the rest of the tests; anything else is the error, which QCOMPARE then
// prints.
void TestFAggregate::initTestCase()
{
    KvSubInitialize();
    KvRegisterAggregateWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("fagg"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/aggregate_exec_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    FFixture = QString::fromUtf8(f.readAll());
    QCOMPARE(FDb->exec(FFixture), QString());
    // Aggregates of one name over domains of one name in the schemas rx and "RX".
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA rx; CREATE SCHEMA \"RX\";"
                                      "CREATE DOMAIN rx.dom AS int; CREATE DOMAIN \"RX\".dom AS int;"
                                      "CREATE FUNCTION rx.sf(int, rx.dom) RETURNS int LANGUAGE sql AS 'SELECT $1';"
                                      "CREATE FUNCTION rx.sf(int, \"RX\".dom) RETURNS int LANGUAGE sql AS 'SELECT $1';"
                                      "CREATE AGGREGATE rx.ag(rx.dom) (SFUNC = rx.sf, STYPE = int);"
                                      "CREATE AGGREGATE rx.ag(\"RX\".dom) (SFUNC = rx.sf, STYPE = int);")),
             QString());
}

// The database goes before KvSubFinalize, the reverse of the order in which initTestCase set them
// up.
void TestFAggregate::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// UpdateToCommit is set after the reset, so that the reset cannot undo it, and before the host
// starts. If the check on the form fails, Qt Test skips the test function for this row, so the
// tests can use FHost.Form without checking it again.
void TestFAggregate::init()
{
    KvResetOptions();
    Option.UpdateToCommit = true;
    FHost.Start(*FDb, QStringLiteral("ex"));
    QVERIFY(FHost.Form);
}

// Runs after a failed row too. Two tests stop the host and start it again with tw as the logon
// schema; this call ends that second session as well, and the next init goes back to ex.
void TestFAggregate::cleanup()
{
    FHost.Stop();
}

TfrmAggregate *TestFAggregate::open(const QString &signature, TOpenMode mode)
{
    const QString oid = oidOf(signature);
    // An unknown signature gives a null window instead of one opened with OID 0, so the caller's
    // QVERIFY stops the test there.
    if (oid.isEmpty())
        return nullptr;
    return FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("ex"), nameOf(signature), mode, oid.toUInt());
}

// Entries in "present" must equal a whole line, padding and leading comma included; entries in
// "absent" are only the start of a line. An option that must not appear is thus caught whatever
// value follows it.
void TestFAggregate::sourceText_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("normal with moving and parallel options")
        << "ex.neg_sum(integer)"
        << QStringList{"CREATE AGGREGATE \"ex\".\"neg_sum\"(integer)", "  SFUNC         = \"ex\".\"int_add\"",
                       ", STYPE         = bigint", ", FINALFUNC     = \"ex\".\"final_neg\"",
                       ", COMBINEFUNC   = \"ex\".\"combine\"", ", INITCOND      = '0'", ", MSFUNC        = \"ex\".\"int_add\"",
                       ", MINVFUNC      = \"ex\".\"int_sub\"", ", MSTYPE        = bigint",
                       ", MFINALFUNC    = \"ex\".\"final_neg\"", ", MINITCOND     = '0'", ", PARALLEL      = SAFE", ";"}
        << QStringList{", HYPOTHETICAL", ", SERIALFUNC    = "};
    // PostgreSQL accepts serial functions only with the state type internal, which is why the two
    // are checked together. READ_ONLY is expected as a written line although it is the server's
    // default for a plain aggregate.
    QTest::newRow("serial functions and final modify")
        << "ex.my_avg(numeric)"
        << QStringList{", STYPE         = internal", ", SERIALFUNC    = \"ex\".\"ser\"", ", DESERIALFUNC  = \"ex\".\"deser\"",
                       ", COMBINEFUNC   = \"pg_catalog\".\"numeric_avg_combine\"", ", FINALFUNC_MODIFY = READ_ONLY"}
        << QStringList{", INITCOND      = "};
    // The catalogue holds the two argument types as one list with the number of direct arguments
    // beside it. With one direct argument the text has to break after the first type, giving
    // "double precision ORDER BY text". Ordered-set aggregates have no moving-aggregate mode,
    // hence no MSFUNC line.
    QTest::newRow("ordered-set")
        << "ex.pick(double precision,text)"
        << QStringList{"CREATE AGGREGATE \"ex\".\"pick\"(double precision ORDER BY text)", ", FINALFUNC_EXTRA",
                       ", INITCOND      = '{}'"}
        << QStringList{", HYPOTHETICAL", ", MSFUNC        = "};
    // Both arguments are integers, so only the place of ORDER BY shows which one is direct.
    // HYPOTHETICAL is what separates this kind from the ordered-set row above, where the same line
    // must be missing.
    QTest::newRow("hypothetical-set") << "ex.hrank(integer,integer)"
                                      << QStringList{"CREATE AGGREGATE \"ex\".\"hrank\"(integer ORDER BY integer)",
                                                     ", HYPOTHETICAL"}
                                      << QStringList{", PARALLEL      = "};
}

void TestFAggregate::sourceText()
{
    QFETCH(QString, signature);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    TfrmAggregate *w = open(signature);
    QVERIFY(w);
    const QStringList lines = w->txtSource->text().split(QLatin1Char('\n'));
    for (const QString &p : present)
        QVERIFY2(lines.contains(p), qPrintable(p + QStringLiteral("\n--- in ---\n") + lines.join('\n')));
    // Compares by prefix, so ", INITCOND      = " rejects the option with any value. The leading
    // comma matters: ", MINITCOND" does not start with it and is not mistaken for INITCOND.
    for (const QString &a : absent)
        for (const QString &l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    // Filling the source page while opening must not count as an edit.
    QVERIFY(!w->Modified());
    // A picture for looking at, taken for one row only. The result of save is ignored, so a system
    // where the path cannot be written does not fail the test.
    if (signature.contains(QStringLiteral("neg_sum")))
        w->grab().save(QStringLiteral("/tmp/kv_aggregate.png"));
}

void TestFAggregate::scriptIntoAnotherDatabase()
{
    // The second database has the support functions but none of the aggregates.
    KvTestDatabase target(QStringLiteral("faggto"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(FFixture), QString());
    // DROP AGGREGATE needs the ORDER BY that the signatures lack, so the argument list comes from
    // pg_get_function_identity_arguments. For ex.pick the statement becomes DROP AGGREGATE
    // ex.pick(double precision ORDER BY text). The list is read from the first database and the
    // statement is run in the second.
    for (const QString &s : kSignatures)
        QCOMPARE(target.exec(QStringLiteral("DROP AGGREGATE ") + s.left(s.indexOf('(')) + QLatin1Char('(') +
                             FDb->scalar(QStringLiteral("SELECT pg_get_function_identity_arguments('%1'::regprocedure)").arg(s)) +
                             QLatin1Char(')')),
                 QString());
    // Shows that kSignatures covers each aggregate of the fixture's schema ex. Without this, one
    // left over from the fixture would make the final comparison agree although no script had made
    // it.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid "
                                          "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'ex'")),
             QStringLiteral("0"));
    for (const QString &s : kSignatures) {
        const QStringList lines = FHost.Form->ObjectScript(otAggregate, QStringLiteral("ex"), nameOf(s), QString(), QString(),
                                                      oidOf(s).toUInt(), QString());
        // Joined, an empty script would be an empty text and might run without an error, so its
        // length is checked before it is sent.
        QVERIFY(lines.size() > 4);
        QCOMPARE(target.exec(lines.join(QLatin1Char('\n'))), QString());
    }
    // The rows name functions and types rather than giving their OIDs, which differ between
    // databases. The two checks that follow make sure a grant and a comment are in the expected
    // text at all; otherwise the comparison would also hold if both sides had none.
    const QString expected = FDb->scalar(QString::fromLatin1(kAggregateRows));
    QVERIFY(expected.contains(QStringLiteral("ex_reader")));
    QVERIFY(expected.contains(QStringLiteral("it's moving")));
    QCOMPARE(target.scalar(QString::fromLatin1(kAggregateRows)), expected);
}

// rank(VARIADIC "any" ORDER BY VARIADIC "any"): one variadic array serves the direct and the
// aggregated arguments; the catalogue holds it once. Its script makes the same aggregate in
// another database.
void TestFAggregate::sharedVariadicArrayScriptRunsElsewhere()
{
    // Kept apart from the aggregate because the second database gets only the schema; the
    // aggregate there has to come from the script.
    const char *const schema = "CREATE SCHEMA hx";
    const char *const aggregate =
        "CREATE AGGREGATE hx.vrank(VARIADIC \"any\" ORDER BY VARIADIC \"any\") "
        "(SFUNC = ordered_set_transition_multi, STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL)";
    const char *const describe =
        "SELECT string_agg(concat_ws(' | ', p.proname, pg_get_function_arguments(p.oid), a.aggkind, a.aggnumdirectargs, "
        "p.pronargs, p.provariadic::regtype, a.aggtransfn, a.aggfinalfn, a.aggfinalextra), E'\\n' ORDER BY p.proname) "
        "FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid WHERE p.pronamespace = 'hx'::regnamespace";
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS hx CASCADE")), QString());
    QCOMPARE(FDb->exec(QString::fromLatin1(schema) + QLatin1Char(';') + QString::fromLatin1(aggregate)), QString());
    const QString expected = FDb->scalar(QString::fromLatin1(describe));
    // The fields after the argument text are the kind h, one direct argument, one stored argument
    // and the variadic type. Splitting the stored list after the first argument would leave
    // nothing for the ORDER BY side, so the variadic argument has to be written a second time.
    QVERIFY(expected.contains(QStringLiteral("VARIADIC \"any\" ORDER BY VARIADIC \"any\" | h | 1 | 1 | \"any\"")));

    KvTestDatabase target(QStringLiteral("faggvar"));
    KV_REQUIRE_DB(target);
    QCOMPARE(target.exec(QString::fromLatin1(schema)), QString());
    // The cast counts stored arguments, so "any" stands here once although the CREATE text names
    // it twice.
    const QString signature = QStringLiteral("hx.vrank(\"any\")");
    const QStringList lines = FHost.Form->ObjectScript(otAggregate, QStringLiteral("hx"), nameOf(signature), QString(),
                                                       QString(), oidOf(signature).toUInt(), QString());
    QVERIFY(lines.size() > 4);
    QVERIFY2(lines.contains(QStringLiteral("CREATE AGGREGATE \"hx\".\"vrank\"(VARIADIC \"any\" ORDER BY VARIADIC \"any\")")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(target.exec(lines.join(QLatin1Char('\n'))), QString());
    QCOMPARE(target.scalar(QString::fromLatin1(describe)), expected);
    // Calls the new aggregate rather than only describing it. Among 1 to 5 two values come before
    // 3, so the hypothetical rank of 3 is 2 + 1 = 3.
    QCOMPARE(target.scalar(QStringLiteral("SELECT hx.vrank(3) WITHIN GROUP (ORDER BY x) FROM generate_series(1, 5) x")),
             QStringLiteral("3"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA hx CASCADE")), QString());
}

void TestFAggregate::twinDomainAggregates_data()
{
    // The aggregate's argument list around its one type (%1).
    QTest::addColumn<QString>("arguments");
    QTest::newRow("ordered-set") << "ORDER BY %1";
    QTest::newRow("plain") << "%1";
}

// Two aggregates tw.ag over the domains tw.dom and "TW".dom, opened with tw the logon schema:
// their captions read apart, each naming its type's schema, and the drop and comment texts of
// each, run where the search path is the other schema, reach that aggregate and no other.
void TestFAggregate::twinDomainAggregates()
{
    QFETCH(QString, arguments);
    // The order carries meaning below: index i is the schema whose domain the aggregate takes, and
    // 1 - i is the other one, put on the search path when the texts are run.
    const QStringList schemas{QStringLiteral("tw"), QStringLiteral("TW")};
    QString fixture = QStringLiteral("DROP SCHEMA IF EXISTS tw CASCADE; DROP SCHEMA IF EXISTS \"TW\" CASCADE;"
                                     "CREATE SCHEMA tw; CREATE SCHEMA \"TW\";");
    for (const QString &schema : schemas) {
        const QString dom = KvQuoteName(schema) + QStringLiteral(".dom");
        // The three values go in with a single arg call, so a marker inside one value is not
        // replaced by another. In the ordered-set row the second pass creates tw.ag(ORDER BY
        // "TW".dom) with the comment 'over TW', which later tells which aggregate a comment text
        // reached.
        fixture += QStringLiteral("CREATE DOMAIN %1 AS int;"
                                  "CREATE FUNCTION tw.sf(int, %1) RETURNS int LANGUAGE sql AS 'SELECT $1';"
                                  "CREATE AGGREGATE tw.ag(%2) (SFUNC = tw.sf, STYPE = int);"
                                  "COMMENT ON AGGREGATE tw.ag(%2) IS 'over %3';")
                       .arg(dom, arguments.arg(dom), schema);
    }
    QCOMPARE(FDb->exec(fixture), QString());
    // init started the host on ex. The case needs tw as the logon schema, since that is where a
    // type of tw could be mistaken for one that needs no schema in front.
    FHost.Stop();
    FHost.Start(*FDb, QStringLiteral("tw"));
    QVERIFY(FHost.Form);

    QStringList oids, captions, drops;
    QList<QStringList> comments(2);
    for (int i = 0; i < 2; ++i) {
        const QString &schema = schemas.at(i);
        // No ORDER BY here even in the ordered-set row, because a regprocedure cast takes only the
        // argument types.
        const QString oid = oidOf(QStringLiteral("tw.ag(%1.dom)").arg(KvQuoteName(schema)));
        QVERIFY(!oid.isEmpty());
        oids << oid;
        auto *w = FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("tw"), QStringLiteral("ag"), omSource, oid.toUInt());
        QVERIFY(w);
        const QString caption = w->windowTitle();
        // With no direct argument, the ordered-set caption has a space between the opening
        // parenthesis and ORDER BY. The parentheses in the check that follows make the type list
        // match in full, so a further argument or a missing schema fails it.
        const QString order = arguments.startsWith(QLatin1String("ORDER")) ? QStringLiteral(" ORDER BY ") : QString();
        const QString type = KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(QStringLiteral("dom"));
        QVERIFY2(caption.contains(QLatin1Char('(') + order + type + QLatin1Char(')')), qPrintable(caption));
        captions << caption;
        // Only collected here. The drops run last, because the comment texts need both aggregates
        // to be there still.
        drops << w->GetDropSource();
        // The comment as the script of the one aggregate and the script of many write it.
        TkvObjectRequest request;
        request.ObjectType = otAggregate;
        request.Schema = QStringLiteral("tw");
        request.ObjectName = QStringLiteral("ag");
        request.OID = oid.toUInt();
        // The single script and the script of many come from different calls, so both are checked
        // for the same aggregate. One request must give one script, which is what makes first()
        // valid below.
        const QList<TkvBulkScript> bulk = KvAggregateBulkScripts(FHost.Form, {request});
        QCOMPARE(bulk.size(), 1);
        for (const QStringList &script : {FHost.Form->ObjectScript(otAggregate, QStringLiteral("tw"), QStringLiteral("ag"), QString(),
                                                                   QString(), oid.toUInt(), QString()),
                                          bulk.first().Lines}) {
            QStringList commentLines;
            for (const QString &line : script)
                if (line.startsWith(QLatin1String("COMMENT ON AGGREGATE ")))
                    commentLines << line;
            // Exactly one line must match. None would leave the later loop with nothing to run and
            // the test would pass without checking a comment.
            QCOMPARE(commentLines.size(), 1);
            comments[i] << commentLines.first();
        }
    }
    QVERIFY(captions.at(0) != captions.at(1));

    // An object's OID is unique only within its own catalogue, so the class has to be given too;
    // otherwise a comment on some other kind of object with the same number could be read.
    auto commentOf = [this](const QString &oid) {
        return FDb->scalar(QStringLiteral("SELECT description FROM pg_description WHERE objoid = %1 "
                                          "AND classoid = 'pg_proc'::regclass").arg(oid));
    };
    // Looks up by OID because both aggregates share the name tw.ag, and a count by name could not
    // tell which of them was dropped.
    auto exists = [this](const QString &oid) {
        return FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(oid)) == QLatin1String("1");
    };
    // Each text runs where the other schema's domain is the one the bare name finds. A comment
    // text that reached the other aggregate would have given it this one's comment.
    for (int i = 0; i < 2; ++i) {
        // With i = 0 the path is "TW". A text saying only tw.ag(dom) would then mean the aggregate
        // over "TW".dom and put 'over tw' on it, which the comparison for j = 1 would catch.
        const QString otherPath = QStringLiteral("SET search_path = %1;").arg(KvQuoteName(schemas.at(1 - i)));
        for (const QString &comment : comments.at(i)) {
            QCOMPARE(FDb->exec(otherPath + comment), QString());
            for (int j = 0; j < 2; ++j)
                QCOMPARE(commentOf(oids.at(j)), QStringLiteral("over %1").arg(schemas.at(j)));
        }
    }
    // The first pass must remove aggregate 0 and leave 1 in place; the second removes 1. The
    // survivor is checked in the first pass only, as nothing is left after the second.
    for (int i = 0; i < 2; ++i) {
        const QString otherPath = QStringLiteral("SET search_path = %1;").arg(KvQuoteName(schemas.at(1 - i)));
        QCOMPARE(FDb->exec(otherPath + drops.at(i)), QString());
        QVERIFY(!exists(oids.at(i)));
        if (i == 0)
            QVERIFY(exists(oids.at(1)));
    }
    // Leaves the database without the twin schemas. A row that fails earlier returns before this
    // line, which is why the fixture begins with DROP SCHEMA IF EXISTS.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA tw CASCADE; DROP SCHEMA \"TW\" CASCADE")), QString());
}

void TestFAggregate::twinDomainCreateText_data()
{
    // The aggregate's argument list around its type (%1) and the options after SFUNC and STYPE.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("options");
    QTest::newRow("plain") << "%1" << QString();
    // One function serves both moving roles because its state and its value are the same domain.
    // This row puts the domain into the moving state type as well, a further place where the
    // CREATE text has to name its schema.
    QTest::newRow("moving state") << "%1" << ", MSFUNC = tw.sf, MINVFUNC = tw.sf, MSTYPE = %1";
    QTest::newRow("ordered-set") << "ORDER BY %1" << QString();
    // Two arguments of the same type, one on each side of ORDER BY; the stored type list then
    // holds the domain's OID twice.
    QTest::newRow("ordered-set with a direct argument") << "%1 ORDER BY %1" << QString();
}

// An aggregate tw.agsum over and with the state of the logon schema's domain tw.dom, where "TW"
// has a domain dom too (and tw.sf an overload over it): the CREATE text of the source page, of
// the script and of the script of many, run after the aggregate is dropped in a session whose
// path is "TW", makes it again over and with tw.dom, not over "TW".dom.
void TestFAggregate::twinDomainCreateText()
{
    QFETCH(QString, arguments);
    QFETCH(QString, options);
    const QString dom = QStringLiteral("tw.dom");
    // Both overloads of tw.sf work, so a CREATE text with a bare dom would succeed over "TW".dom
    // instead of failing, and only the comparison of types can show it. The options use replace
    // rather than arg because some rows have none and so no marker. For "moving state" the
    // statement ends with MSTYPE = tw.dom.
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS tw CASCADE; DROP SCHEMA IF EXISTS \"TW\" CASCADE;"
                                      "CREATE SCHEMA tw; CREATE SCHEMA \"TW\";"
                                      "CREATE DOMAIN tw.dom AS int; CREATE DOMAIN \"TW\".dom AS int;"
                                      "CREATE FUNCTION tw.sf(tw.dom, tw.dom) RETURNS tw.dom LANGUAGE sql AS 'SELECT $1';"
                                      "CREATE FUNCTION tw.sf(\"TW\".dom, \"TW\".dom) RETURNS \"TW\".dom LANGUAGE sql AS 'SELECT $1';"
                                      "CREATE AGGREGATE tw.agsum(%1) (SFUNC = tw.sf, STYPE = %2%3);")
                           .arg(arguments.arg(dom), dom, QString(options).replace(QStringLiteral("%1"), dom))),
             QString());
    FHost.Stop();
    FHost.Start(*FDb, QStringLiteral("tw"));
    QVERIFY(FHost.Form);
    // Keeps the ORDER BY, as DROP AGGREGATE wants it. A regprocedure cast would not take this
    // form, so the OID is looked up by name further down, which is enough because tw has only one
    // agsum.
    const QString signature = QStringLiteral("tw.agsum(%1)").arg(arguments.arg(dom));
    // The aggregate by the oids of its types, as no search path reads them otherwise.
    const QString describe = QStringLiteral(
        "SELECT concat_ws(' | ', p.proargtypes, a.aggkind, a.aggnumdirectargs, a.aggtranstype::oid, "
        "a.aggmtranstype::oid) FROM pg_proc p JOIN pg_aggregate a ON a.aggfnoid = p.oid "
        "WHERE p.pronamespace = 'tw'::regnamespace AND p.proname = 'agsum'");
    const QString expected = FDb->scalar(describe);
    const QString domOid = FDb->scalar(QStringLiteral("SELECT 'tw.dom'::regtype::oid"));
    // Checks the starting point: the first argument is tw.dom. The separator after the number
    // matters, since without it 1640 would also match 16401.
    QVERIFY2(expected.startsWith(domOid + QLatin1Char(' ')) || expected.startsWith(domOid + QStringLiteral(" | ")),
             qPrintable(expected));
    // Fields count from 0: argument types, kind, number of direct arguments, then the state type
    // at 3.
    QCOMPARE(expected.section(QStringLiteral(" | "), 3, 3), domOid);

    const QString oid = FDb->scalar(QStringLiteral("SELECT p.oid FROM pg_proc p WHERE p.pronamespace = 'tw'::regnamespace "
                                                   "AND p.proname = 'agsum'"));
    QVERIFY(!oid.isEmpty());
    auto *w = FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("tw"), QStringLiteral("agsum"), omSource, oid.toUInt());
    QVERIFY(w);
    TkvObjectRequest request;
    request.ObjectType = otAggregate;
    request.Schema = QStringLiteral("tw");
    request.ObjectName = QStringLiteral("agsum");
    request.OID = oid.toUInt();
    const QList<TkvBulkScript> bulk = KvAggregateBulkScripts(FHost.Form, {request});
    QCOMPARE(bulk.size(), 1);
    // The three texts are taken before the first drop, while the OID still names an aggregate.
    // Each pass of the loop below then drops what the one before it made, so each text has to
    // create the aggregate by itself.
    const QStringList texts{w->txtSource->text(),
                            FHost.Form->ObjectScript(otAggregate, QStringLiteral("tw"), QStringLiteral("agsum"), QString(),
                                                     QString(), oid.toUInt(), QString())
                                .join(QLatin1Char('\n')),
                            bulk.first().Lines.join(QLatin1Char('\n'))};
    for (const QString &text : texts) {
        QVERIFY(text.contains(QLatin1String("CREATE AGGREGATE")));
        // The signature gives the schema of the aggregate and of its types, so the drop finds it
        // whatever search path is in force.
        QCOMPARE(FDb->exec(QStringLiteral("DROP AGGREGATE ") + signature), QString());
        QCOMPARE(FDb->exec(QStringLiteral("SET search_path = \"TW\";") + text), QString());
        // The types are compared as OIDs, so an aggregate over "TW".dom shows as a different
        // number even though both domains are called dom.
        QVERIFY2(FDb->scalar(describe) == expected, qPrintable(text));
    }
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA tw CASCADE; DROP SCHEMA \"TW\" CASCADE")), QString());
}

// The signature is what the lookup takes, the root what the page shows. They differ in the space
// after the comma, and the root lists the arguments flat, without ORDER BY. The last two rows
// differ only in the domain's schema.
void TestFAggregate::crossRootNamesEveryArgument_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("root");
    QTest::newRow("plain") << "ex.neg_sum(integer)" << "ex.neg_sum(integer)";
    QTest::newRow("ordered-set") << "ex.pick(double precision,text)" << "ex.pick(double precision, text)";
    QTest::newRow("hypothetical-set") << "ex.hrank(integer,integer)" << "ex.hrank(integer, integer)";
    QTest::newRow("domain of its own schema") << "rx.ag(rx.dom)" << "rx.ag(rx.dom)";
    QTest::newRow("domain of the twin schema") << "rx.ag(\"RX\".dom)" << "rx.ag(\"RX\".dom)";
}

// The cross-reference page of the aggregate window starts from the window's own aggregate, named
// with every argument it takes, as its privilege page names them: an ordered-set aggregate's
// aggregated arguments too, and a domain with its schema, so twins read apart.
void TestFAggregate::crossRootNamesEveryArgument()
{
    QFETCH(QString, signature);
    QFETCH(QString, root);
    const QString oid = oidOf(signature);
    QVERIFY(!oid.isEmpty());
    // The rows come from ex and rx, so the schema is read from the catalogue and the window opened
    // directly; the helper open would look in ex.
    const QString schema = FDb->scalar(QStringLiteral("SELECT n.nspname FROM pg_proc p JOIN pg_namespace n "
                                                      "ON n.oid = p.pronamespace WHERE p.oid = %1").arg(oid));
    auto *w = FHost.Open<TfrmAggregate>(otAggregate, schema, nameOf(signature), omCross, oid.toUInt());
    QVERIFY(w);
    QCOMPARE(w->pagObject->currentWidget(), w->tabCross);
    QVERIFY(w->fraCross);
    QTreeWidgetItem *top = w->fraCross->lstTree1->topLevelItem(0);
    QVERIFY(top);
    QCOMPARE(top->text(0), root);
    // The text shows how the root is named, the OID that it really stands for the aggregate the
    // window was opened on.
    QCOMPARE(TfraCross::NodeObject(top).nOid, oid.toUInt());
    QCOMPARE(w->fraCross->lstTree2->topLevelItem(0)->text(0), root);
}

void TestFAggregate::compileKeepsCommentAndPrivileges()
{
    const QString before = FDb->scalar(QString::fromLatin1(kAggregateRows));
    TfrmAggregate *w = open(QStringLiteral("ex.neg_sum(integer)"));
    QVERIFY(w);
    QString text = w->txtSource->text();
    // If the line were missing, the replacement would change nothing and the later checks would
    // fail for a reason hard to see. It also depends on no earlier test having changed this
    // aggregate.
    QVERIFY(text.contains(QStringLiteral(", INITCOND      = '0'")));
    text.replace(QStringLiteral(", INITCOND      = '0'"), QStringLiteral(", INITCOND      = '5'"));
    w->txtSource->setText(text);
    QVERIFY(w->Modified());
    // Must exist before Compile is called, as it answers the message boxes and keeps their texts.
    // Comparing the whole list shows that the success message was the only one.
    KvDialogAnswers answers;
    w->Compile(w->actCompile);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    // Re-created: a new oid, the changed initial state, the comment and grants as they were.
    QVERIFY(oidOf(QStringLiteral("ex.neg_sum(integer)")) != QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT agginitval FROM pg_aggregate WHERE aggfnoid = 'ex.neg_sum(integer)'::regprocedure")),
             QStringLiteral("5"));
    QString after = FDb->scalar(QString::fromLatin1(kAggregateRows));
    QVERIFY(after != before);
    // In each row the initial state is followed by the moving one, so " | 5 | 0 | " is the edited
    // pair. Putting 0 back must give the earlier text exactly, which shows that the comment, the
    // access list and the other options survived the new aggregate.
    QCOMPARE(after.replace(QStringLiteral(" | 5 | 0 | "), QStringLiteral(" | 0 | 0 | ")), before);
    // Compiled from the source page, the window closes.
    QTRY_VERIFY(!FHost.Main->ChildWindows().contains(w));
}

void TestFAggregate::failedCompileKeepsTheAggregate()
{
    const QString oid = oidOf(QStringLiteral("ex.pick(double precision,text)"));
    const QString before = FDb->scalar(QString::fromLatin1(kAggregateRows));
    TfrmAggregate *w = open(QStringLiteral("ex.pick(double precision,text)"));
    QVERIFY(w);
    // The padding after the keyword means "SFUNC " with a space matches the option line. With that
    // option misnamed, the server finds no state function and its error names sfunc, which the
    // check on the message looks for.
    w->txtSource->setText(w->txtSource->text().replace(QStringLiteral("SFUNC "), QStringLiteral("SFUNK ")));
    KvDialogAnswers answers;
    w->Compile(w->actCompile);
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(QStringLiteral("sfunc"), Qt::CaseInsensitive), qPrintable(answers.texts.first()));
    // The same OID shows that the old aggregate is still there, not an equal one made again. After
    // a failure the window also stays open and counts as modified, so the edited text is not lost.
    QCOMPARE(oidOf(QStringLiteral("ex.pick(double precision,text)")), oid);
    QCOMPARE(FDb->scalar(QString::fromLatin1(kAggregateRows)), before);
    QVERIFY(FHost.Main->ChildWindows().contains(w));
    QVERIFY(w->Modified());
}

void TestFAggregate::newAggregateTemplate()
{
    // An empty name together with omDefine opens the window for a new aggregate. It has no
    // privileges to show yet, so the grant page is hidden while the source page stays.
    auto *w = FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("ex"), QString(), omDefine);
    QVERIFY(w);
    QVERIFY(w->IsNew());
    QVERIFY(w->pnlName->isEnabled());
    QVERIFY(!w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabGrant)));
    QVERIFY(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabSource)));
    w->txtName->setText(QStringLiteral("first"));
    // Setting the text from code moves no focus, so the handler for leaving the field is called by
    // hand; it is what writes the name into the template.
    w->txtNameExit();
    const QStringList lines = w->txtSource->text().split(QLatin1Char('\n'));
    // The template has three headers: two followed by a placeholder for the arguments and one, for
    // the old syntax, ending after the name. contains and count on the list compare whole lines,
    // so the first form is not counted as the second.
    QCOMPARE(lines.count(QStringLiteral("CREATE AGGREGATE \"ex\".\"first\"() /* (引数, 引数...) */")), 2);
    QCOMPARE(lines.count(QStringLiteral("CREATE AGGREGATE \"ex\".\"first\"")), 1);
    for (const char *title : {"-- ORDER BYなしの場合", "-- ORDER BYありの場合", "-- 旧構文の場合"})
        QVERIFY(lines.contains(QString::fromUtf8(title)));
    // Renaming follows into every header, the rest stays.
    w->txtName->setText(QStringLiteral("second"));
    w->txtNameExit();
    const QString text = w->txtSource->text();
    // Three matches the two headers with arguments plus the one without. Together with the check
    // that "first" is gone, it shows that renaming replaces the old name rather than adding
    // another.
    QCOMPARE(text.count(QStringLiteral("\"ex\".\"second\"")), 3);
    QVERIFY(!text.contains(QStringLiteral("\"first\"")));

    // A real definition compiles and the aggregate exists afterwards.
    w->txtSource->setText(QStringLiteral("CREATE AGGREGATE \"ex\".\"second\"(integer)\n(\n  SFUNC = ex.int_add\n, STYPE = bigint\n, INITCOND = '0'\n)"));
    KvDialogAnswers answers;
    w->Compile(w->actCompile);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    // The state starts at 0 and int_add adds each value: 1 + 2 + 3 + 4 = 10. The aggregate stays
    // in ex afterwards.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT ex.second(x) FROM generate_series(1, 4) x")), QStringLiteral("10"));
}

// The sample button opens the sample viewer on the aggregate's sample installed beside the
// program, once per window; without the file it says so and no viewer stays.
void TestFAggregate::sampleButtonShowsTheAggregateSample()
{
    const QString build = KvTestBuildDir();
    QVERIFY2(!build.isEmpty(), "KV_TEST_BUILD_DIR names the build folder");
    QString expected;
    QVERIFY(KvReadTextFile(build + TfrmSample::SampleFileName(otAggregate), expected, TkvTextEncoding(TkvTextEncoding::Utf8)));
    // Guards the later comparison: an empty or wrong sample file could otherwise match an equally
    // empty viewer.
    QVERIFY(expected.contains(QStringLiteral("CREATE AGGREGATE")));
    // Removes a copy left in the common data folder, so that the build folder is where the sample
    // lies in the first half and neither place has it in the second.
    QFile::remove(CommonDataDir + TfrmSample::SampleFileName(otAggregate));
    auto *w = FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("ex"), QString(), omDefine);
    QVERIFY(w);
    QVERIFY(w->actSample->isEnabled());
    // Only visible viewers count, because a closed window can stay among the top-level widgets
    // until it is deleted.
    auto visibleViewers = [] {
        QList<TfrmSample *> viewers;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TfrmSample *>(t); s && s->isVisible())
                viewers << s;
        return viewers;
    };
    {
        const KvAppDirScope installed(build);
        // Triggered twice on purpose: the second click must not open another viewer.
        w->actSample->trigger();
        w->actSample->trigger();
        const QList<TfrmSample *> viewers = visibleViewers();
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.first()->txtSample->text(), expected);
        viewers.first()->close();
    }
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // File names are appended directly to the folder, so the path needs its closing slash. The
    // viewer from the first half is closed by now, and the last check waits for the event loop, as
    // a window may go away with a delay.
    const KvAppDirScope nothingInstalled(empty.path() + QLatin1Char('/'));
    KvDialogAnswers answers;
    w->actSample->trigger();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("ファイルが見つかりません。")});
    QTRY_VERIFY(visibleViewers().isEmpty());
}

void TestFAggregate::deleteWithCascade()
{
    // The view makes the aggregate something another object depends on, so a plain drop is refused
    // and only CASCADE can succeed.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE AGGREGATE ex.doomed(integer) (SFUNC = ex.int_add, STYPE = bigint, INITCOND = '0');"
                                      "CREATE VIEW ex.uses_doomed AS SELECT ex.doomed(x) FROM generate_series(1, 3) x")),
             QString());
    TfrmAggregate *w = open(QStringLiteral("ex.doomed(integer)"));
    QVERIFY(w);
    {
        // Without CASCADE the view keeps it.
        KvDialogAnswers answers(IDYES);
        // The question is answered with yes but no box is ticked. The refusal has to reach the
        // user as the server's message, and the aggregate must still be there for the second
        // attempt. The block ends the first set of answers before the next one is made.
        QVERIFY(!w->DeleteObject());
        QVERIFY(answers.texts.last().contains(QStringLiteral("depend")));
        QVERIFY(!oidOf(QStringLiteral("ex.doomed(integer)")).isEmpty());
    }
    KvDialogAnswers answers(IDYES);
    // The only difference from the first attempt. The drop now goes through and takes the view
    // with it, as the last count shows.
    answers.tickAll = true;
    QVERIFY(w->DeleteObject());
    QCOMPARE(answers.texts.first(), QStringLiteral("オブジェクトを削除しますか？"));
    QCOMPARE(answers.texts.last(), QStringLiteral("オブジェクトが削除されました。"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'doomed'")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'uses_doomed'")), QStringLiteral("0"));
}

// The two functions that follow are still tests of this class: their slots are declared in it, so
// they may be defined after the entry point.
KV_TEST_MAIN(TestFAggregate)
// The caption names every argument of the aggregate: a variadic array shared by the direct and
// the aggregated arguments on both sides, nothing before its first one. The drop text, and the
// script's comment and grant texts, reach that aggregate when run.
void TestFAggregate::captionNamesEveryArgument_data()
{
    QTest::addColumn<QString>("create"); // run in the schema hc, which is made for the row
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("typeList");
    // The signature names "any" once, as stored, while the caption must show it on both sides of
    // ORDER BY.
    QTest::newRow("hypothetical-set over VARIADIC \"any\"")
        << "CREATE AGGREGATE hc.hrank(VARIADIC \"any\" ORDER BY VARIADIC \"any\") (SFUNC = ordered_set_transition_multi, "
           "STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL)"
        << "hc.hrank(\"any\")" << "VARIADIC \"any\" ORDER BY VARIADIC \"any\"";
    // The support functions come from the fixture in ex. The expected list uses the catalogue's
    // type name "int4" where the signature says integer.
    QTest::newRow("hypothetical-set with a fixed direct argument")
        << "CREATE AGGREGATE hc.hfix(integer ORDER BY integer) (SFUNC = ex.hrank_state, STYPE = bigint, INITCOND = '0', "
           "FINALFUNC = ex.hrank_final, FINALFUNC_EXTRA, HYPOTHETICAL)"
        << "hc.hfix(integer,integer)" << "\"int4\" ORDER BY \"int4\"";
    QTest::newRow("ordered-set")
        << "CREATE AGGREGATE hc.pct(float8 ORDER BY float8) (SFUNC = ordered_set_transition, STYPE = internal, "
           "FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA)"
        << "hc.pct(float8,float8)" << "\"float8\" ORDER BY \"float8\"";
}

void TestFAggregate::captionNamesEveryArgument()
{
    QFETCH(QString, create);
    QFETCH(QString, signature);
    QFETCH(QString, typeList);
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS hc CASCADE; CREATE SCHEMA hc; ") + create), QString());
    const QString name = signature.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0);
    // PostgreSQL accepts an aggregate under ON FUNCTION with its flat list of types, so the
    // signature works here for each kind without an ORDER BY.
    QCOMPARE(FDb->exec(QStringLiteral("COMMENT ON FUNCTION %1 IS 'kept'; GRANT EXECUTE ON FUNCTION %1 TO ex_reader").arg(signature)),
             QString());
    const QString oid = oidOf(signature);
    QVERIFY(!oid.isEmpty());
    auto *w = FHost.Open<TfrmAggregate>(otAggregate, QStringLiteral("hc"), name, omSource, oid.toUInt());
    QVERIFY(w);
    QCOMPARE(w->TypeList(), typeList);
    QVERIFY2(w->windowTitle().contains(QLatin1Char('(') + typeList + QLatin1Char(')')), qPrintable(w->windowTitle()));

    // The script of the aggregate, run after the window's drop text took it away, makes it again
    // with its comment and its privilege.
    const QStringList script = FHost.Form->ObjectScript(otAggregate, QStringLiteral("hc"), name, QString(), QString(),
                                                        oid.toUInt(), QString());
    // The script was taken just before this, because it is written from the OID, which no longer
    // names anything once the drop has run.
    const QString drop = w->GetDropSource();
    QCOMPARE(FDb->exec(drop), QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(oid)), QStringLiteral("0"));
    QCOMPARE(FDb->exec(script.join(QLatin1Char('\n'))), QString());
    // The aggregate made by the script has a new OID, so it is looked up again before its comment
    // is read.
    const QString made = oidOf(signature);
    QVERIFY(!made.isEmpty());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT obj_description(%1, 'pg_proc')").arg(made)), QStringLiteral("kept"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT has_function_privilege('ex_reader', %1::oid, 'EXECUTE')").arg(made)),
             QStringLiteral("t"));
    QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA hc CASCADE")), QString());
}

#include "test_faggregate.moc"

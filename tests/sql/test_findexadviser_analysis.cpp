// The index adviser's analysis and cost test against the real server: text helpers, plan
// reading, candidates and proposals, refusal of statements that would change data before they
// run, and the undo scope that keeps the user's open transaction as it was.
#include "findexadviser_analysis.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_sqlparse.h"
#include "kvtest.h"

#include <QFile>
#include <QLocale>

// Tests the index adviser in two layers. The first half feeds its text helpers from data tables
// and needs no connection. The second half runs AnalyzeStatement and RunCostTest on FConn, a
// session that init() opens afresh for each test, and looks at the outcome through FDb, which
// works in another session and so sees only committed data. The tests share one fixture database,
// so a test that commits a row deletes it again before it ends.
class TestFIndexAdviserAnalysis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eraseStr_data();
    void eraseStr();
    void hasKeyword_data();
    void hasKeyword();
    void quoteColumnList();
    void usedIndexesOfPlan_data();
    void usedIndexesOfPlan();
    void candidatesGroupedByOr();
    void rotatedColumnLists_data();
    void rotatedColumnLists();
    void namedPlaceholders_data();
    void namedPlaceholders();
    void refusal_data();
    void refusal();
    void planTime_data();
    void planTime();
    void planTimeIgnoresUserLocale();
    void costDifference_data();
    void costDifference();

    void proposesForUnindexedColumnOnly_data();
    void proposesForUnindexedColumnOnly();
    void orGroupsAndAliases_data();
    void orGroupsAndAliases();
    void namesCountUp();
    void indexOnlyScanCountsAsUse();
    void viewProposesNothing();
    void partitionedTable();
    void partitionIndexesCountWithTheTable_data();
    void partitionIndexesCountWithTheTable();
    void dataChangingRefusedBeforeRun_data();
    void dataChangingRefusedBeforeRun();
    void statementErrorLeavesNothing();
    void costTestUsesIndexAndLeavesNothing();
    void openTransactionKeptUncommitted();
    void updateAndDeleteAnalysedAndUndone_data();
    void updateAndDeleteAnalysedAndUndone();
    void bindValuesReachThePlan();

private:
    int rowCount(const QString &Where);
    int indexCount();
    // Lives from initTestCase() to cleanupTestCase(). Its queries run outside FConn's transaction,
    // which is what lets a test tell an uncommitted row from a committed one.
    std::unique_ptr<KvTestDatabase> FDb;
    // The session handed to the adviser. It is replaced for each test and each data row, so
    // planner settings made with SET do not reach the next one.
    std::unique_ptr<TkvConnection> FConn;
};

namespace {
using L = QStringList;

QStringList lines(const QString &Text)
{
    return Text.split(QLatin1Char('\n'));
}

// Finds a proposal by its column text, in which several columns are joined as "a, b". The pointer
// leads into r, so r must outlive it; nullptr means no proposal has exactly these columns in this
// order.
const TkvAdviserProposal *findProposal(const TkvAdviserResult &r, const QString &Columns)
{
    for (const TkvAdviserProposal &p : r.Proposals)
        if (p.ColumnText() == Columns)
            return &p;
    return nullptr;
}

// Searches the indexes of all tables in the result by bare name, without the schema, and gives the
// first match. The pointer leads into r and is nullptr when the name is not listed.
const TkvAdviserIndex *findIndex(const TkvAdviserResult &r, const QString &Name)
{
    for (const TkvAdviserTable &t : r.Tables)
        for (const TkvAdviserIndex &i : t.Indexes)
            if (i.Name == Name)
                return &i;
    return nullptr;
}

// Flattens the proposals to texts such as "adv.items:a, b". The order of the result is kept, so
// comparing with a list checks the order of the proposals as well as their content.
QStringList proposalColumns(const TkvAdviserResult &r)
{
    QStringList l;
    for (const TkvAdviserProposal &p : r.Proposals)
        l << p.TableText + QLatin1Char(':') + p.ColumnText();
    return l;
}
} // namespace

void TestFIndexAdviserAnalysis::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("advisor"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/index_adviser_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // exec() is expected to give back an empty text; any other text fails the comparison and shows
    // up in the test log. The same holds for the other exec() checks here.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    // All pages visible, so the planner can read an index alone.
    QCOMPARE(FDb->exec(QStringLiteral("VACUUM ANALYZE adv.orders")), QString());
    // VACUUM cannot run inside a transaction block, and several statements sent in one string form
    // such a block, so each table has a call of its own. The ANALYZE part gives the planner the
    // row statistics that the expected plans depend on.
    QCOMPARE(FDb->exec(QStringLiteral("VACUUM ANALYZE adv.items")), QString());
}

void TestFIndexAdviserAnalysis::cleanupTestCase()
{
    // The session goes before the database object, because PostgreSQL does not drop a database
    // while another session is connected to it. Normally cleanup() has already released FConn.
    FConn.reset();
    FDb.reset();
    KvSubFinalize();
}

void TestFIndexAdviserAnalysis::init()
{
    // Options are global and a test may change them, as quoteColumnList() does, so each test
    // starts from the reset state.
    KvResetOptions();
    const KvServerInfo s = FDb->server();
    FConn = std::make_unique<TkvConnection>();
    FConn->SetParam(QStringLiteral("Server"), s.host);
    FConn->SetParam(QStringLiteral("Port"), s.port);
    FConn->SetParam(QStringLiteral("Database"), FDb->name());
    FConn->SetParam(QStringLiteral("User_Name"), s.user);
    FConn->SetParam(QStringLiteral("Password"), s.password);
    FConn->Open();
    // Names without a schema are the logon schema's, as the connection window's session has it.
    FConn->Exec(QStringLiteral("SET search_path = adv, public"));
}

// Runs after a failed test too. A transaction the test left open ends with its session, and
// PostgreSQL rolls it back, so its rows and locks do not disturb the next test.
void TestFIndexAdviserAnalysis::cleanup()
{
    FConn.reset();
}

// Where is pasted into the statement as it stands; "true" counts the whole table. The count comes
// from FDb's session, so rows that FConn has inserted but not committed are missing from it.
int TestFIndexAdviserAnalysis::rowCount(const QString &Where)
{
    return FDb->scalar(QStringLiteral("SELECT count(*) FROM adv.items WHERE ") + Where).toInt();
}

// Counts the indexes in schema adv, those on partitions included. Tests take the number before and
// after a cost test: a trial index left behind, or an existing one lost, would change it.
int TestFIndexAdviserAnalysis::indexCount()
{
    return FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = 'adv'")).toInt();
}

// ---------------------------------------------------------------------------------------------
// Helpers without the server

void TestFIndexAdviserAnalysis::eraseStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("erased");
    QTest::newRow("lower-cased") << "Orders" << "orders";
    QTest::newRow("trailing semicolon") << "CODE;" << "code";
    QTest::newRow("quoted keeps case") << "\"MyCol\"" << "MyCol";
    // Two quotes inside a quoted name stand for one, so reading must go on past them and gives
    // a"b. In the next row the quote after a stands alone, so the name ends there and the x is
    // dropped.
    QTest::newRow("doubled quote") << "\"a\"\"b\"" << "a\"b";
    QTest::newRow("after closing quote dropped") << "\"a\"x" << "a";
}

void TestFIndexAdviserAnalysis::eraseStr()
{
    QFETCH(QString, text);
    QFETCH(QString, erased);
    QCOMPARE(EraseStr(text), erased);
}

void TestFIndexAdviserAnalysis::hasKeyword_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("line break around") << "INTO" << "select a\r\ninto\r\nb from t" << true;
    QTest::newRow("tab") << "INSERT" << "insert\tinto t" << true;
    // The search does not skip comments: slash and star only separate words, so a keyword inside a
    // comment is found as well.
    QTest::newRow("comment mark") << "DROP" << "/*drop*/ x" << true;
    QTest::newRow("part of a word") << "DROP" << "select dropped from t" << false;
    QTest::newRow("star split off") << "FROM" << "select*from t" << true;
}

void TestFIndexAdviserAnalysis::hasKeyword()
{
    QFETCH(QString, word);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // Only the sign of the result is checked: above zero means found. The words are given in
    // capitals and the texts in small letters, so the match must ignore case.
    QCOMPARE(HasKeyword(word, text) > 0, found);
}

void TestFIndexAdviserAnalysis::quoteColumnList()
{
    // With this option off, names keep their case and are quoted where they need it. The next
    // init() resets the option.
    Option.UseLowerName = false;
    // The list is cut at the commas and the blanks around each name go. Only B gets quotes, since
    // PostgreSQL would fold an unquoted B to b and look for another column.
    QCOMPARE(QuoteColumnList(QStringLiteral("a, B ,c")), QStringLiteral("a,\"B\",c"));
    QCOMPARE(QuoteColumnList(QStringLiteral(" code ")), QStringLiteral("code"));
}

void TestFIndexAdviserAnalysis::usedIndexesOfPlan_data()
{
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("used");
    QTest::newRow("index scan") << L{"Index Scan using orders_pkey on orders  (cost=0.42..8.44 rows=1 width=4)"}
                                << L{"orders_pkey"};
    QTest::newRow("index only scan") << L{"  ->  Index Only Scan using ix on t t1  (cost=0.29..4.31 rows=1 width=4)"}
                                     << L{"ix"};
    // A bitmap scan names its index after "on", while the other index scans name it after "using"
    // and put the table after "on". Reading the wrong word would report a table as an index. The
    // quotes around the name are removed.
    QTest::newRow("bitmap") << L{"  ->  Bitmap Index Scan on \"My Ix\"  (cost=0.00..4.3 rows=5 width=0)"}
                            << L{"My Ix"};
    QTest::newRow("quoted scan name") << L{"Index Scan using \"IDX_a\"\"b\" on t"} << L{"IDX_a\"b"};
    // One entry is returned for each scan in plan order, so an index that is scanned twice appears
    // twice; the sequential scan adds nothing.
    QTest::newRow("backward, twice")
        << L{"Index Scan Backward using a_idx on t", "Index Scan using a_idx on t", "Seq Scan on t"}
        << L{"a_idx", "a_idx"};
    QTest::newRow("index only backward") << L{"Index Only Scan Backward using b_idx on t"} << L{"b_idx"};
    QTest::newRow("sequential scan") << L{"Seq Scan on orders  (cost=0.00..3000.00 rows=1 width=4)"} << L{};
}

void TestFIndexAdviserAnalysis::usedIndexesOfPlan()
{
    QFETCH(QStringList, plan);
    QFETCH(QStringList, used);
    QCOMPARE(UsedIndexesOfPlan(plan), used);
}

void TestFIndexAdviserAnalysis::candidatesGroupedByOr()
{
    // Starts at -1 so that the check below can pass only if IndexCandidates sets the count itself.
    int orCount = -1;
    const auto c = IndexCandidates(L{"x.A", "=", "1", "OR", "b", ">", "2", "or", "\"C\"", "=", "3"}, orCount);
    QCOMPARE(orCount, 2);
    // One entry comes back per token, operators and values included, which makes 11. The two ORs
    // split them into group 0 (entries 0 to 2), group 1 (entries 3 to 6) and group 2 (entries 7 to
    // 10).
    QCOMPARE(int(c.size()), 11);
    QCOMPARE(c[0].FTableName, QStringLiteral("x"));
    QCOMPARE(c[0].FColumnName, QStringLiteral("a"));
    QCOMPARE(c[0].FIndexNo, 0);
    QCOMPARE(c[3].FIndexNo, 1); // the OR token belongs to the group it starts
    QCOMPARE(c[4].FTableName, QString());
    QCOMPARE(c[4].FIndexNo, 1);
    // A quoted name keeps its capital, while the unquoted x.A above became a. The lower-case "or"
    // before it starts a group just as "OR" does.
    QCOMPARE(c[8].FColumnName, QStringLiteral("C"));
    QCOMPARE(c[8].FIndexNo, 2);
    for (const auto &e : c)
        QVERIFY(!e.FFind);
}

void TestFIndexAdviserAnalysis::rotatedColumnLists_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("lists");
    // Each column leads one list, which then goes on in order and wraps round at the end: from c
    // the next column is a, hence "c,a". Every column thus gets a list in which it comes first.
    QTest::newRow("three, limit 2") << L{"a", "b", "c"} << 2 << L{"a,b", "b,c", "c,a"};
    QTest::newRow("three, limit 1") << L{"a", "b", "c"} << 1 << L{"a", "b", "c"};
    // The limit is cut to the number of columns, so no column appears twice in one list: 5 over
    // two columns still gives lists of two.
    QTest::newRow("limit above count") << L{"a", "b"} << 5 << L{"a,b", "b,a"};
    QTest::newRow("none") << L{} << 2 << L{};
}

void TestFIndexAdviserAnalysis::rotatedColumnLists()
{
    QFETCH(QStringList, columns);
    QFETCH(int, limit);
    QFETCH(QStringList, lists);
    QStringList got;
    for (const QStringList &l : RotatedColumnLists(columns, limit))
        got << l.join(QLatin1Char(','));
    QCOMPARE(got, lists);
}

void TestFIndexAdviserAnalysis::namedPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    // All digits after the dollar sign belong to the number, so $12 becomes :p12 and not :p1
    // followed by a 2.
    QTest::newRow("two") << "select * from t where a = $1 and b > $12" << "select * from t where a = :p1 and b > :p12";
    QTest::newRow("literal and name kept") << "select '$1', \"$2\" from t where c = $3"
                                           << "select '$1', \"$2\" from t where c = :p3";
    // Text between the two $$ marks is a string literal, so the $1 in it stays. The $1 after the
    // equals sign is a real placeholder and is replaced.
    QTest::newRow("dollar quote kept") << "select $$a $1$$ from t where c=$1" << "select $$a $1$$ from t where c=:p1";
    QTest::newRow("none") << "select 1" << "select 1";
}

void TestFIndexAdviserAnalysis::namedPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    QCOMPARE(NamedPlaceholders(text), named);
}

void TestFIndexAdviserAnalysis::refusal_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("changesData");
    QTest::newRow("select") << "select * from t where a = 1" << false << false;
    // A row lock is no change of data (the analyser itself does not take the clause).
    QTest::newRow("for update is a lock") << "select * from t where a = 1 for update" << true << false;
    QTest::newRow("for no key update") << "select * from t for no key update" << true << false;
    // Words inside literals and quoted names must not count as commands, or harmless queries such
    // as this one and the next would be refused.
    QTest::newRow("word in a literal") << "select * from t where note = 'delete me'" << false << false;
    QTest::newRow("quoted column") << "select \"update\" from t" << false << false;
    QTest::newRow("insert") << "insert into t values (1)" << true << true;
    // UPDATE and DELETE are analysed (their run is always undone).
    QTest::newRow("update") << "update t set a = 1 where b = 2" << false << false;
    QTest::newRow("delete") << "delete from t where a = 1" << false << false;
    QTest::newRow("select into") << "select * into t2 from t" << true << true;
    QTest::newRow("inserting with clause") << "with d as (insert into t values (1) returning *) select * from d" << true
                                           << true;
    QTest::newRow("merge") << "merge into t using u on t.a = u.a when matched then delete" << true << true;
    QTest::newRow("truncate") << "truncate t" << true << true;
    QTest::newRow("create") << "create table x as select 1" << true << true;
    // An empty text is not parsed and keeps the kind sqltNone. It is refused, but the message does
    // not speak of a change of data.
    QTest::newRow("nothing") << "" << true << false;
}

void TestFIndexAdviserAnalysis::refusal()
{
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    QFETCH(bool, changesData);
    TkvParseList items, tables, order;
    QStringList where, group, having;
    QString view;
    int kind = sqltNone;
    try {
        if (!sql.isEmpty())
            kind = ParseSQL(sql, items, tables, order, where, group, having, MsgAdviserParse, view);
    } catch (const ESQLParseError &) {
        kind = sqltNone; // the statement is refused all the same
    }
    const QString r = AdviserRefusal(sql, kind);
    // An empty text from AdviserRefusal means the statement may be analysed. The parsed kind is
    // added to the failure output, because the decision rests on it as well as on the text.
    QVERIFY2(r.isEmpty() != refused, qPrintable(r + QStringLiteral(" kind ") + QString::number(kind)));
    if (refused)
        QVERIFY(r.startsWith(MsgAdviserRefused));
    // A refusal comes in two forms, and only the one for statements that change data mentions
    // EXPLAIN ANALYZE. This tells an INSERT apart from a query that is merely not supported, such
    // as one with FOR UPDATE.
    QCOMPARE(r.contains(QStringLiteral("EXPLAIN ANALYZE")), changesData);
}

void TestFIndexAdviserAnalysis::planTime_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    // The label depends on the server version: "Execution Time" for 15, "Execution time" for 9.4
    // and "Total runtime" for 9.3. The planning time also ends in ms but must not be taken for the
    // run time.
    QTest::newRow("15") << 150004 << L{"Seq Scan on t", "Planning Time: 0.1 ms", "Execution Time: 12.345 ms"} << true
                        << "12.345" << " ms";
    QTest::newRow("9.4") << 90400 << L{"Execution time: 3.5 ms"} << true << "3.5" << " ms";
    QTest::newRow("9.3") << 90300 << L{"Seq Scan on t", "Total runtime: 0.042 ms"} << true << "0.042" << " ms";
    QTest::newRow("last line wins") << 150004 << L{"Execution Time: 1 ms", "Execution Time: 2 ms"} << true << "2"
                                    << " ms";
    // Without a time line the function returns false and leaves value and unit empty. When a time
    // is found, the unit keeps the blank in front of it, as in " ms".
    QTest::newRow("none") << 150004 << L{"Seq Scan on t"} << false << "" << "";
}

void TestFIndexAdviserAnalysis::planTime()
{
    QFETCH(int, version);
    QFETCH(QStringList, plan);
    QFETCH(bool, found);
    QString value, unit;
    QCOMPARE(PlanTime(plan, PlanTimeLabel(version), value, unit), found);
    QTEST(value, "value");
    QTEST(unit, "unit");
}

void TestFIndexAdviserAnalysis::planTimeIgnoresUserLocale()
{
    // A user whose numbers use a decimal comma still reads the server's "12.5" as twelve and a half.
    const QLocale saved;
    // With German as the default locale, a number formatted by the user's settings would read
    // "-12,25". The expected text has a point, so formatting must not follow that default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString d = CostDifference(12.5, 0.25);
    // The default locale holds for the whole process and QCOMPARE leaves the function on failure,
    // so the locale is put back before the check and not after it.
    QLocale::setDefault(saved);
    QCOMPARE(d, QStringLiteral("-12.25"));
}

void TestFIndexAdviserAnalysis::costDifference_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The difference is after minus before, so a gain is negative: 0.25 - 10.5 gives "-10.25". A
    // decimals value of -1 asks for no rounding.
    QTest::newRow("faster") << 10.5 << 0.25 << -1 << "-10.25";
    // Equal costs give ±0 with a leading blank, which stands where the other texts end or carry
    // their sign, so the blank is part of the expected value.
    QTest::newRow("same") << 1.0 << 1.0 << -1 << " ±0";
    QTest::newRow("slower") << 1.0 << 3.5 << -1 << "+2.5";
    // Times as the server writes them: the binary remainder of the subtraction is not shown.
    QTest::newRow("server places, faster") << 12.345 << 12.319 << 3 << "-0.026";
    QTest::newRow("server places, slower") << 5.1 << 5.126 << 3 << "+0.026";
    QTest::newRow("server places, same") << 0.1 << 0.1 << 3 << " ±0";
}

void TestFIndexAdviserAnalysis::costDifference()
{
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(CostDifference(before, after, decimals), text);
    // The unrounded difference shows the remainder the rounding removes.
    if (decimals == 3 && before != after)
        QVERIFY(CostDifference(before, after).size() > text.size());
}

// ---------------------------------------------------------------------------------------------
// Against the server

void TestFIndexAdviserAnalysis::proposesForUnindexedColumnOnly_data()
{
    // A proposal is made whether or not the column already has an index. Created tells the two
    // cases apart: if true, Name is the existing index; if false, it is a new name built from the
    // table, such as IDX_orders.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("name");
    QTest::newRow("unindexed code") << "select * from adv.orders where code = 4711" << "code" << false << "IDX_orders";
    QTest::newRow("indexed customer") << "select * from orders where customer = 5" << "customer" << true
                                      << "orders_customer_idx";
    QTest::newRow("primary key") << "select note from adv.orders o where o.id = 9" << "id" << true << "orders_pkey";
}

void TestFIndexAdviserAnalysis::proposesForUnindexedColumnOnly()
{
    QFETCH(QString, sql);
    QFETCH(QString, columns);
    QFETCH(bool, created);
    QFETCH(QString, name);
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), lines(sql), QStringLiteral("adv"), 2);
    QCOMPARE(int(r.Proposals.size()), 1);
    const TkvAdviserProposal &p = r.Proposals[0];
    QCOMPARE(p.ColumnText(), columns);
    QCOMPARE(p.Created, created);
    QCOMPARE(p.Name, name);
    QCOMPARE(p.Type, created && name.endsWith(QLatin1String("pkey")) ? QStringLiteral("UNIQUE INDEX")
                                                                       : QStringLiteral("NONUNIQUE INDEX"));
    // The existing indexes of the table, used as the plan says.
    QCOMPARE(int(r.Tables.size()), 1);
    // Both indexes of the table, orders_pkey and orders_customer_idx, are listed in every case,
    // used or not. The Used checks below then expect at most the one on the queried column to be
    // marked.
    QCOMPARE(int(r.Tables[0].Indexes.size()), 2);
    const TkvAdviserIndex *customer = findIndex(r, QStringLiteral("orders_customer_idx"));
    const TkvAdviserIndex *pkey = findIndex(r, QStringLiteral("orders_pkey"));
    QVERIFY(customer && pkey);
    QCOMPARE(customer->Columns, QStringLiteral("customer"));
    QCOMPARE(customer->Schema, QStringLiteral("adv"));
    QCOMPARE(customer->Used, columns == QLatin1String("customer"));
    QCOMPARE(pkey->Used, columns == QLatin1String("id"));
    QCOMPARE(pkey->Type, QStringLiteral("UNIQUE INDEX"));
    // The query on code finds no index to use, so the list is empty exactly in the case where the
    // proposal is not yet created.
    QCOMPARE(r.UsedIndexes.isEmpty(), !created);
    // The time line stands in the plan only if the statement was really run and not just planned.
    QVERIFY(r.PlanLines.join(QLatin1Char('\n')).contains(QStringLiteral("Execution Time")));
}

void TestFIndexAdviserAnalysis::orGroupsAndAliases_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("proposals");
    // Columns joined by OR go to separate groups and are not combined: although the limit is 2,
    // the result is a and b, not "a, b" and "b, a".
    QTest::newRow("or splits groups") << "select * from adv.items where a = 1 or b = 2" << 2
                                      << L{"adv.items:a", "adv.items:b"};
    QTest::newRow("and rotates") << "select * from adv.items where a = 1 and b = 2 and c = 3" << 2
                                 << L{"adv.items:a, b", "adv.items:b, c", "adv.items:c, a"};
    QTest::newRow("limit 1") << "select * from adv.items where a = 1 and b = 2" << 1
                             << L{"adv.items:a", "adv.items:b"};
    QTest::newRow("alias counts") << "select * from adv.items x where x.a = 1" << 2 << L{"adv.items:a"};
    // PostgreSQL folds unquoted names to lower case, so alias X and the reference x.A mean x and
    // a. The next row needs the exact match, because a quoted "X" is not folded.
    QTest::newRow("unquoted alias in any case") << "select * from adv.items X where x.A = 1" << 2 << L{"adv.items:a"};
    QTest::newRow("quoted alias keeps its case") << "select * from adv.items \"X\" where \"X\".a = 1" << 2
                                                 << L{"adv.items:a"};
    // A plain index on a does not serve a comparison of a::text, so a is left out and only b
    // remains.
    QTest::newRow("qualified cast is no column") << "select * from adv.items x where x.a::text = '1' and x.b = 2" << 2
                                                 << L{"adv.items:b"};
    // a and A are the same column once folded. Without removing the repeat, the limit of 2 would
    // lead to an index on "a, a".
    QTest::newRow("repeated column once") << "select * from adv.items where a > 1 and A < 5" << 2
                                          << L{"adv.items:a"};
    QTest::newRow("join assigns by table")
        << "select * from adv.items i, adv.orders o where i.a = 1 and o.code = 2" << 2
        << L{"adv.items:a", "adv.orders:code"};
}

void TestFIndexAdviserAnalysis::orGroupsAndAliases()
{
    QFETCH(QString, sql);
    QFETCH(int, limit);
    QFETCH(QStringList, proposals);
    // The schema passed in is public, while the statements name adv themselves. The expected texts
    // start with adv, so the schema written in the statement wins over the one passed.
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), lines(sql), QStringLiteral("public"), limit);
    QCOMPARE(proposalColumns(r), proposals);
}

void TestFIndexAdviserAnalysis::namesCountUp()
{
    const TkvAdviserResult r = AnalyzeStatement(
        FConn.get(), lines(QStringLiteral("select * from adv.items where a = 1 and b = 2 and c = 3")), QStringLiteral("adv"), 2);
    QStringList names;
    for (const auto &p : r.Proposals)
        names << p.Name;
    // The three proposals are for one table and would otherwise share a name, so a number starting
    // at 2 is added. The extra parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    QCOMPARE(names, (L{"IDX_items", "IDX_items2", "IDX_items3"}));
}

void TestFIndexAdviserAnalysis::indexOnlyScanCountsAsUse()
{
    // Only an index-only scan is left to the planner for this query.
    FConn->Exec(QStringLiteral("SET enable_seqscan = off; SET enable_bitmapscan = off"));
    const TkvAdviserResult r = AnalyzeStatement(
        FConn.get(), lines(QStringLiteral("select customer from adv.orders where customer = 5")), QStringLiteral("adv"), 2);
    // Checks first that the planner chose the scan this test is about; otherwise the Used checks
    // below would prove nothing about index-only scans. On failure the whole plan is printed.
    QVERIFY2(r.PlanLines.join(QLatin1Char('\n')).contains(QStringLiteral("Index Only Scan using orders_customer_idx")),
             qPrintable(r.PlanLines.join(QLatin1Char('\n'))));
    const TkvAdviserIndex *customer = findIndex(r, QStringLiteral("orders_customer_idx"));
    QVERIFY(customer);
    QVERIFY(customer->Used);
    QVERIFY(!findIndex(r, QStringLiteral("orders_pkey"))->Used);
}

void TestFIndexAdviserAnalysis::viewProposesNothing()
{
    const TkvAdviserResult r = AnalyzeStatement(
        FConn.get(), lines(QStringLiteral("select * from adv.v_orders where code = 1")), QStringLiteral("adv"), 2);
    // A plain view cannot carry an index in PostgreSQL, so it is not listed as a table and no
    // proposal is made for its column. The statement is still run and its plan returned.
    QVERIFY(r.Tables.empty());
    QVERIFY(r.Proposals.empty());
    QVERIFY(!r.PlanLines.isEmpty());
}

void TestFIndexAdviserAnalysis::partitionedTable()
{
    // The plan reads the partitions' indexes; the partitioned index stands for them.
    FConn->Exec(QStringLiteral("SET enable_seqscan = off; SET enable_bitmapscan = off"));
    // Two conditions with a limit of 1 give two single-column proposals: kind, which already has
    // an index, and at, which has none and serves as the trial index further down.
    const QStringList sql = lines(QStringLiteral("select * from adv.events where kind = 7 and at = 5"));
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), sql, QStringLiteral("adv"), 1);
    QVERIFY2(r.PlanLines.join(QLatin1Char('\n')).contains(QStringLiteral("kind_idx on events_")),
             qPrintable(r.PlanLines.join(QLatin1Char('\n'))));
    QCOMPARE(int(r.Tables.size()), 1);
    QCOMPARE(r.Tables[0].Text, QStringLiteral("adv.events"));
    // The plan names the indexes of the single partitions, yet the result lists the one on
    // adv.events and marks it used. The adviser has to follow a partition's index up to its parent
    // for this.
    const TkvAdviserIndex *kind = findIndex(r, QStringLiteral("events_kind_idx"));
    QVERIFY(kind);
    QVERIFY(kind->Used);
    QCOMPARE(proposalColumns(r), (L{"adv.events:kind", "adv.events:at"}));
    QVERIFY(r.Proposals[0].Created);
    QCOMPARE(r.Proposals[0].Name, QStringLiteral("events_kind_idx"));
    QVERIFY(!r.Proposals[1].Created);
    QCOMPARE(r.Proposals[1].Name, QStringLiteral("IDX_events"));
    // The trial index on the partitioned table is timed and goes again.
    FConn->Exec(QStringLiteral("RESET ALL"));
    // RESET ALL also takes back the search_path set in init(), so the statement below names its
    // schema. The count is taken here as the state to return to.
    const int indexes = indexCount();
    const TkvCostTestResult t = RunCostTest(FConn.get(), lines(QStringLiteral("select * from adv.events where at = 5")),
                                            r.Proposals[1]);
    // What the server says, not how long it took: the timed statement scans the partitions'
    // indexes on "at" only with the trial index, both plans carry their times, and the index is
    // gone again.
    const QString before = t.Before.join(QLatin1Char('\n'));
    const QString after = t.After.join(QLatin1Char('\n'));
    QVERIFY2(!before.contains(QStringLiteral("at_idx")), qPrintable(before));
    // An index created on a partitioned table gets a counterpart on each partition, which
    // PostgreSQL names after the partition and the column. Both must show up in the second plan.
    QVERIFY2(after.contains(QStringLiteral("events_1_at_idx")) && after.contains(QStringLiteral("events_2_at_idx")),
             qPrintable(after));
    QVERIFY(t.BeforeMs > 0 && t.AfterMs > 0);
    QCOMPARE(t.BeforeUnit, QStringLiteral(" ms"));
    QCOMPARE(indexCount(), indexes);
    // Looks for the partitions' trial indexes by name in all schemas, in case the parent index was
    // removed but one of theirs stayed.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname LIKE '%at_idx'")), QStringLiteral("0"));
}

// A table partitioned by month whose partitions carry indexes of their own: those count with the
// table's (the partitions' keys, attached to the table's key, count as that one key); an index
// the plan uses on a partition is used; a proposal is made when indexes of its columns cover
// every partition.
void TestFIndexAdviserAnalysis::partitionIndexesCountWithTheTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("name");
    // Both partitions have an index on customer_id, so the column counts as covered. No single
    // index on the table does this, so the proposal takes the name of the first partition's index.
    QTest::newRow("an index on each partition")
        << "select * from adv.payment where customer_id = 5"
        << L{"idx_fk_payment_p2022_01_customer_id", "idx_fk_payment_p2022_02_customer_id"} << true
        << "idx_fk_payment_p2022_01_customer_id";
    // Only one partition has an index on staff_id. The plan may use it and it is marked so, but
    // the other partition is not covered, so the proposal stays open under a new name.
    QTest::newRow("an index on one partition") << "select * from adv.payment where staff_id = 2"
                                               << L{"idx_fk_payment_p2022_01_staff_id"} << false << "IDX_payment";
}

void TestFIndexAdviserAnalysis::partitionIndexesCountWithTheTable()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, used);
    QFETCH(bool, created);
    QFETCH(QString, name);
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), lines(sql), QStringLiteral("adv"), 2);
    const QString plan = r.PlanLines.join(QLatin1Char('\n'));
    QCOMPARE(int(r.Tables.size()), 1);
    QStringList listed, shownUsed;
    for (const TkvAdviserIndex &i : r.Tables[0].Indexes) {
        listed << i.Name;
        if (i.Used)
            shownUsed << i.Name;
    }
    // Sorted because the order of the listing is not what is tested here. The partitions' own keys
    // must not appear, since payment_pkey stands for them.
    listed.sort();
    QCOMPARE(listed, (L{"idx_fk_payment_p2022_01_customer_id", "idx_fk_payment_p2022_01_staff_id",
                        "idx_fk_payment_p2022_02_customer_id", "payment_pkey"}));
    QVERIFY2(shownUsed == used, qPrintable(shownUsed.join(QLatin1Char(',')) + QLatin1Char('\n') + plan));
    QCOMPARE(findIndex(r, QStringLiteral("idx_fk_payment_p2022_02_customer_id"))->Columns, QStringLiteral("customer_id"));
    QCOMPARE(findIndex(r, QStringLiteral("payment_pkey"))->Type, QStringLiteral("UNIQUE INDEX"));
    QCOMPARE(int(r.Proposals.size()), 1);
    QCOMPARE(r.Proposals[0].Created, created);
    QCOMPARE(r.Proposals[0].Name, name);
    QCOMPARE(r.Proposals[0].TableText, QStringLiteral("adv.payment"));
}

void TestFIndexAdviserAnalysis::dataChangingRefusedBeforeRun_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("insert") << "insert into adv.items values (5001, 99, 99, 99)";
    QTest::newRow("select into") << "select * into adv.copy from adv.items";
    QTest::newRow("with insert") << "with d as (insert into adv.items values (5001, 99, 99, 99) returning *) "
                                    "select * from d";
    QTest::newRow("truncate") << "truncate adv.items";
}

void TestFIndexAdviserAnalysis::dataChangingRefusedBeforeRun()
{
    QFETCH(QString, sql);
    // The connection's own count of statements sent. If it is unchanged after the refusal, not
    // even a BEGIN or an EXPLAIN went to the server.
    const quint64 sent = FConn->StatementCount();
    // PostgreSQL counts the rows a statement touched even when its transaction is rolled back. A
    // change that was made and then undone would show here, while the row counts would look
    // untouched.
    const auto before = FDb->scalar(QStringLiteral("SELECT n_tup_ins + n_tup_upd + n_tup_del FROM pg_stat_user_tables "
                                                   "WHERE relid = 'adv.items'::regclass"));
    bool refused = false;
    try {
        AnalyzeStatement(FConn.get(), lines(sql), QStringLiteral("adv"), 2);
    } catch (const EkvAdviserRefused &e) {
        refused = true;
        QVERIFY(e.Message().startsWith(MsgAdviserRefused));
    }
    QVERIFY(refused);
    // Nothing reached the server: the statement never ran.
    QCOMPARE(FConn->StatementCount(), sent);
    bool costRefused = false;
    try {
        // Built by hand, since the refused analysis returned no proposal. This shows that
        // RunCostTest refuses such a statement by itself and does not rely on an earlier
        // AnalyzeStatement.
        TkvAdviserProposal p;
        p.Schema = QStringLiteral("adv");
        p.Table = QStringLiteral("items");
        p.Name = QStringLiteral("IDX_items");
        p.Columns = L{"a"};
        RunCostTest(FConn.get(), lines(sql), p);
    } catch (const EkvAdviserRefused &) {
        costRefused = true;
    }
    QVERIFY(costRefused);
    QCOMPARE(FConn->StatementCount(), sent);
    QCOMPARE(rowCount(QStringLiteral("true")), 1000);
    // 99 is the value the INSERT rows of the data table would have written; the total of 1000 just
    // above also covers TRUNCATE.
    QCOMPARE(rowCount(QStringLiteral("a = 99")), 0);
    // to_regclass gives NULL for a name that does not exist instead of raising an error, so the
    // absence of the table can be asked for directly.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('adv.copy') IS NULL")), QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT n_tup_ins + n_tup_upd + n_tup_del FROM pg_stat_user_tables WHERE relid = "
                                        "'adv.items'::regclass")),
             before);
}

void TestFIndexAdviserAnalysis::statementErrorLeavesNothing()
{
    bool failed = false;
    try {
        AnalyzeStatement(FConn.get(), lines(QStringLiteral("select * from adv.items where nosuch = 1")),
                         QStringLiteral("adv"), 2);
    } catch (const EkvDBError &e) {
        failed = true;
        // The server's own message must reach the caller, so the user can read which column is
        // wrong.
        QVERIFY(e.text().contains(QStringLiteral("nosuch")));
    }
    QVERIFY(failed);
    // There was no transaction before the call, so none may be left after the error. One left open
    // in the failed state would make the server reject the next analysis below.
    QVERIFY(!FConn->InTransaction());
    // The session goes on.
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), lines(QStringLiteral("select * from adv.items where b = 3")),
                                                QStringLiteral("adv"), 2);
    QCOMPARE(proposalColumns(r), L{"adv.items:b"});
}

void TestFIndexAdviserAnalysis::costTestUsesIndexAndLeavesNothing()
{
    // Two lines and a closing semicolon on purpose: the statement must still run with EXPLAIN in
    // front of it, and the details below must show both lines unchanged.
    const QStringList sql = lines(QStringLiteral("select * from adv.orders\nwhere code = 123457;"));
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), sql, QStringLiteral("adv"), 2);
    const TkvAdviserProposal *p = findProposal(r, QStringLiteral("code"));
    QVERIFY(p);
    QVERIFY(!p->Created);
    const int indexes = indexCount();
    const TkvCostTestResult t = RunCostTest(FConn.get(), sql, *p);
    const QString before = t.Before.join(QLatin1Char('\n'));
    const QString after = t.After.join(QLatin1Char('\n'));
    // Without an index on code the first run has to read the whole table. The second plan names
    // the trial index, which proves that the two timings compare different plans.
    QVERIFY2(before.contains(QStringLiteral("Seq Scan on orders")), qPrintable(before));
    QVERIFY2(after.contains(QStringLiteral("IDX_orders")), qPrintable(after));
    QVERIFY(t.BeforeMs > 0 && t.AfterMs > 0);
    QCOMPARE(t.BeforeUnit, QStringLiteral(" ms"));
    QVERIFY(!t.Difference.isEmpty());
    // No index, no transaction, no change behind.
    QCOMPARE(indexCount(), indexes);
    // The name is quoted inside the string because it contains capitals; unquoted it would be
    // folded to idx_orders, and the check would pass even if the index were still there.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('adv.\"IDX_orders\"') IS NULL")), QStringLiteral("t"));
    QVERIFY(!FConn->InTransaction());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM adv.orders")), QStringLiteral("200000"));

    const QString message = CostTestMessage(t);
    QVERIFY(message.contains(QStringLiteral("[インデックス作成前]　　") + t.BeforeValue + QStringLiteral(" ms")));
    QVERIFY(message.contains(QStringLiteral("[インデックス作成後]　　") + t.AfterValue + QStringLiteral(" ms")));
    QVERIFY(message.endsWith(t.Difference + QStringLiteral(" ms")));
    const QStringList details = CostTestDetails(sql, *p, t);
    QCOMPARE(details.first(), QStringLiteral("[ SQL ]"));
    // The statement's own lines follow the heading directly, as entries 1 and 2 of the list.
    QCOMPARE(details.mid(1, 2), sql);
    // Only the index name is quoted in the shown command, since orders and code are plain
    // lower-case names.
    QVERIFY(details.contains(QStringLiteral("CREATE INDEX \"IDX_orders\" ON adv.orders(code)")));
    QVERIFY(details.contains(QStringLiteral("[ インデックス作成後 ]")));
    QCOMPARE(details.last(), QStringLiteral("Total runtime: ") + t.Difference + QStringLiteral("  ms"));
}

void TestFIndexAdviserAnalysis::updateAndDeleteAnalysedAndUndone_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("update, auto-commit") << "update adv.items set a = 99 where b = 3" << false;
    QTest::newRow("update, open transaction") << "update adv.items set a = 99 where b = 3" << true;
    QTest::newRow("delete, auto-commit") << "delete from adv.items where b = 3" << false;
    QTest::newRow("delete, open transaction") << "delete from adv.items where b = 3" << true;
}

void TestFIndexAdviserAnalysis::updateAndDeleteAnalysedAndUndone()
{
    QFETCH(QString, sql);
    QFETCH(bool, inTransaction);
    // Must be above zero, or the UPDATE and DELETE would touch nothing and the checks that they
    // were undone would pass without meaning.
    const int matching = rowCount(QStringLiteral("b = 3"));
    QVERIFY(matching > 0);
    if (inTransaction) {
        // The user's own uncommitted row, which the statement also matches.
        FConn->StartTransaction();
        FConn->Exec(QStringLiteral("INSERT INTO adv.items VALUES (7002, 1, 3, 1)"));
    }
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), lines(sql), QStringLiteral("adv"), 2);
    QVERIFY(!r.PlanLines.isEmpty());
    // UPDATE and DELETE get proposals from their WHERE clause as a SELECT does. The column a that
    // the UPDATE sets is not a search condition and is not proposed.
    QCOMPARE(proposalColumns(r), L{"adv.items:b"});
    const TkvAdviserProposal *p = findProposal(r, QStringLiteral("b"));
    QVERIFY(p);
    const int indexes = indexCount();
    // The result is not looked at; only what the call leaves behind matters. The statement is run
    // for the timing with and without the index, and all of it must be undone.
    RunCostTest(FConn.get(), lines(sql), *p);
    QCOMPARE(indexCount(), indexes);
    // Both calls must leave the transaction state as they found it: none left open in auto-commit,
    // and the user's own neither committed nor rolled back.
    QCOMPARE(FConn->InTransaction(), inTransaction);
    if (inTransaction) {
        // The user's row is there for the session, unchanged, and not yet committed.
        qint64 rows = -1;
        FConn->Exec(QStringLiteral("SELECT 1 FROM adv.items WHERE id = 7002 AND a = 1"), &rows);
        QCOMPARE(rows, 1);
        // The row is visible to FConn but not to FDb's session, which shows that it is still
        // uncommitted.
        QCOMPARE(rowCount(QStringLiteral("id = 7002")), 0);
        // The commit proves that the transaction was still sound: PostgreSQL turns a COMMIT in a
        // failed transaction into a rollback, and the row would then be missing.
        FConn->Commit();
        QCOMPARE(rowCount(QStringLiteral("id = 7002 AND a = 1")), 1);
        // Later tests and the count below expect the fixture's rows only, so the committed row is
        // taken out again.
        QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM adv.items WHERE id = 7002")), QString());
    }
    // Nothing the statement changed stays.
    QCOMPARE(rowCount(QStringLiteral("b = 3")), matching);
    QCOMPARE(rowCount(QStringLiteral("a = 99")), 0);
}

void TestFIndexAdviserAnalysis::openTransactionKeptUncommitted()
{
    // The user's transaction with a row not yet committed.
    FConn->StartTransaction();
    FConn->Exec(QStringLiteral("INSERT INTO adv.items VALUES (7001, 5, 5, 5)"));
    const QStringList sql = lines(QStringLiteral("select * from adv.items where b = 5"));
    const TkvAdviserResult r = AnalyzeStatement(FConn.get(), sql, QStringLiteral("adv"), 2);
    QVERIFY(FConn->InTransaction());
    const TkvAdviserProposal *p = findProposal(r, QStringLiteral("b"));
    QVERIFY(p);
    // The trial index is created and removed inside the user's transaction. The undo can therefore
    // go back only to a point after the user's INSERT, not to the start of the transaction.
    RunCostTest(FConn.get(), sql, *p);
    QVERIFY(FConn->InTransaction());
    // A failed analysis inside the transaction leaves it usable too.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, AnalyzeStatement(FConn.get(), lines(QStringLiteral("select nosuch from adv.items")),
                                                          QStringLiteral("adv"), 2));
    QVERIFY(FConn->InTransaction());
    // The row is there for the session, and nobody else sees it: neither committed nor lost.
    qint64 rows = -1;
    // After an error PostgreSQL rejects further commands until the transaction, or a savepoint in
    // it, is rolled back. That this query runs and finds the row shows that only the adviser's
    // part was undone.
    FConn->Exec(QStringLiteral("SELECT 1 FROM adv.items WHERE id = 7001"), &rows);
    QCOMPARE(rows, 1);
    QCOMPARE(rowCount(QStringLiteral("id = 7001")), 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('adv.\"IDX_items\"') IS NULL")), QStringLiteral("t"));
    FConn->Commit();
    QCOMPARE(rowCount(QStringLiteral("id = 7001")), 1);
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM adv.items WHERE id = 7001")), QString());
}

void TestFIndexAdviserAnalysis::bindValuesReachThePlan()
{
    int asked = 0;
    const TkvAdviserResult r = AnalyzeStatement(
        FConn.get(), lines(QStringLiteral("select * from adv.orders where customer = :cust")), QStringLiteral("adv"), 2,
        [&asked](TkvQuery *q) {
            ++asked;
            // The query passed to the callback already has its placeholders parsed, so the values
            // can be filled in by position. QCOMPARE leaves only the lambda when it fails; the
            // analysis around it goes on.
            QCOMPARE(q->ParamCount(), 1);
            q->Param(0).value = QStringLiteral("7");
            q->Param(0).typeOid = 23;
        });
    // The values are asked for once per analysis, so a user would not have to enter them twice.
    QCOMPARE(asked, 1);
    // The plan shows the value itself and not a placeholder, so the estimate and the chosen index
    // belong to the value given.
    QVERIFY(r.PlanLines.join(QLatin1Char('\n')).contains(QStringLiteral("customer = 7")));
    QVERIFY(findIndex(r, QStringLiteral("orders_customer_idx"))->Used);
    // A numbered placeholder is asked for the same way.
    QString name;
    const TkvAdviserResult n = AnalyzeStatement(
        FConn.get(), lines(QStringLiteral("select * from adv.orders where customer = $1")), QStringLiteral("adv"), 2,
        [&name](TkvQuery *q) {
            // The name is taken out to be checked after the call. With any other number of
            // parameters it stays empty and the comparison with p1 fails. $1 arrives as p1 because
            // NamedPlaceholders rewrote it.
            name = q->ParamCount() == 1 ? q->Param(0).name : QString();
            q->Param(0).value = QStringLiteral("8");
        });
    QCOMPARE(name, QStringLiteral("p1"));
    QVERIFY(n.PlanLines.join(QLatin1Char('\n')).contains(QStringLiteral("customer = 8")));
    // Asking for values stops the analysis quietly with nothing run.
    QVERIFY_THROWS_EXCEPTION(EkvAbort, AnalyzeStatement(FConn.get(), lines(QStringLiteral("select * from adv.orders where code = :c")),
                                                        QStringLiteral("adv"), 2, [](TkvQuery *) { throw EkvAbort(); }));
    // EkvAbort comes through to the caller unchanged, and the session is left without an open
    // transaction, as before the call.
    QVERIFY(!FConn->InTransaction());
}

// Supplies the program's entry point for this class. The moc output is included below it because
// the Q_OBJECT class is declared in this source and not in a header.
KV_TEST_MAIN(TestFIndexAdviserAnalysis)
#include "test_findexadviser_analysis.moc"

// The query builder's model: designs written as SQL and read back (joins of every kind, aliases,
// expressions, grouping, order, names that need quoting), each written SELECT run on the server
// against a hand-written equivalent; INSERT, UPDATE, DELETE and CREATE VIEW run in a transaction
// that is rolled back; the alias sequence, the order keys, the grid rules, table removal, alias
// renaming, the kind switch and the refusal of text the builder cannot show.
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvsqlbld_model.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvtest.h"

#include <QFile>

#include <libpq-fe.h>

namespace {

// Reads columns from the test server's catalogue, as the builder's host does.
class TServerCatalog : public TkvSQLBuildCatalog {
public:
    // The connection is borrowed, not owned, and has to outlive the catalogue; cleanupTestCase
    // releases the catalogue first.
    explicit TServerCatalog(TkvConnection *C) : FConn(C) {}
    // The schema for tables named without one: "customer" becomes public.customer in the design,
    // as removeTable checks.
    QString LogonSchema() const override { return QStringLiteral("public"); }
    // Two queries: the names of the primary key's columns first, then the columns in table order,
    // where each name is looked up among the keys to set its flag. Schema and Name are compared
    // with the catalogue as they stand, so they arrive without SQL quotes and with their exact
    // capitals.
    QList<TkvSQLBuildColumn> ReadColumns(const QString &Schema, const QString &Name) override
    {
        QStringList keys;
        {
            // The block ends this query before the next one is opened on the same connection.
            TkvQuery q;
            q.SetConnection(FConn);
            // indkey holds the column numbers of the index, so a key over several columns gives
            // one row for each. A table without a primary key gives none, and every column is then
            // marked as no key.
            q.SetSQL(QStringLiteral(
                "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                "AND a.attnum = ANY (i.indkey) WHERE i.indisprimary AND i.indrelid = "
                "(SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE c.relname = :NAME AND n.nspname = :SCHEMANM)"));
            q.ParamByName(QStringLiteral("NAME")).value = Name;
            q.ParamByName(QStringLiteral("SCHEMANM")).value = Schema;
            q.Open();
            for (; !q.Eof(); q.Next())
                keys << q.AsString(0);
        }
        TkvQuery q;
        q.SetConnection(FConn);
        // The order matters: the pick lists and the boxes' items show the columns in the order
        // they are read here.
        q.SetSQL(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                "WHERE table_name = :NAME AND table_schema = :SCHEMANM "
                                "ORDER BY ordinal_position"));
        q.ParamByName(QStringLiteral("NAME")).value = Name;
        q.ParamByName(QStringLiteral("SCHEMANM")).value = Schema;
        q.Open();
        QList<TkvSQLBuildColumn> columns;
        for (; !q.Eof(); q.Next())
            columns.append({q.AsString(0), keys.contains(q.AsString(0)), q.AsString(1)});
        return columns;
    }
    // Finds the result columns of a query without running it: the server parses it as a prepared
    // statement and describes that. On failure the answer is false, Error holds the server's
    // message and Columns is left as it was.
    bool DescribeQuery(const QString &SQL, QList<TkvSQLBuildColumn> &Columns,
                       QString &Error) override
    {
        TkvSavepoint guard(FConn); // a failed prepare must not end the user's transaction
        // The empty name is PostgreSQL's unnamed statement, which the next unnamed prepare
        // replaces, so nothing has to be deallocated.
        PGresult *r = PQprepare(FConn->Handle(), "", SQL.toUtf8().constData(), 0, nullptr);
        const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!prepared)
            Error = QString::fromUtf8(PQresultErrorMessage(r));
        // The error text belongs to the result, so it had to be copied into Error before this call
        // frees it.
        PQclear(r);
        if (!prepared)
            return false;
        r = PQdescribePrepared(FConn->Handle(), "");
        // A described query gives names in result order. The key flag stays false and the type
        // empty, since neither is looked up here.
        for (int i = 0; i < PQnfields(r); ++i)
            Columns.append({QString::fromUtf8(PQfname(r, i)), false, QString()});
        PQclear(r);
        // Counts successful descriptions only; the failure path has returned before this line.
        ++Described;
        return true;
    }
    // Lets subqueryBox check that reading one subquery asks the server exactly once.
    int Described = 0;

private:
    TkvConnection *FConn;
};

// A design as text, for comparing: tables, joins and the filled grid rows.
QStringList DescribeDesign(const TkvSQLDesignModel &M)
{
    // Box positions are left out, so two designs that differ just in placement compare equal. Rows
    // that are empty, such as the input row at the end of the grid, are skipped as well.
    QStringList d;
    for (const TkvSQLBuildTable *t : M.Tables())
        d << QStringLiteral("table %1|%2|%3").arg(t->HeaderText(), t->AliasText(), t->JoinFilter);
    // The join kind is written as its number: 0 inner, 1 left, 2 right, 3 full. The same numbers
    // appear in joinTextReadBack_data.
    for (const TkvSQLBuildConnect *c : M.Connects())
        d << QStringLiteral("join %1.%2 %3 %4.%5 kind %6")
                 .arg(c->FromTable->Alias(), c->FromColumn,
                      SQLBuildConnectOperator(c->ConnectType), c->ToTable->Alias(), c->ToColumn)
                 .arg(int(c->JoinType));
    for (const TkvSQLGridRow &r : M.Rows())
        if (!r.IsEmpty())
            d << QStringLiteral("row ") + QStringList(r.Cells.begin(), r.Cells.end()).join(u'|');
    return d;
}

} // namespace

// Each test fills its own design model and shares one database, one connection and one catalogue.
// Statements that change data run between StartTransaction and Rollback, so the later tests still
// find the fixture's rows. The global options that some tests change are put back by init().
class TestKvSQLBld : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void selectRoundTrip_data();
    void selectRoundTrip();
    void joinOnAQuotedColumn();
    void joinTextReadBack_data();
    void joinTextReadBack();
    void oracleNotationOnlyWhenAsked();
    void changeStatements_data();
    void changeStatements();
    void keywordNames_data();
    void keywordNames();
    void createView();
    void viewNameReadBack_data();
    void viewNameReadBack();
    void expressionWithAlias();
    void subqueryBox();

    void aliasSequence();
    void orderKeys();
    void gridEditRules();
    void removeTable();
    void renameAlias();
    void kindSwitch();
    void refusedText_data();
    void refusedText();

private:
    // The rows of a query as text lines (sorted unless Ordered).
    QStringList Rows(const QString &SQL, bool Ordered);
    // Runs SQL in a transaction that is rolled back and answers the rows of Check read inside it
    // (of SQL itself when Check is empty), or SQL and the server's error.
    QStringList RunRolledBack(const QString &SQL, const QString &Check);
    // Builds a design: tables "name|alias", joins "from:column:to:column:kind:operator" (table
    // numbers, kind I/L/R/F), grid rows of seven cells split at "|".
    void Build(TkvSQLDesignModel &M, const QStringList &Tables, const QStringList &Joins,
               const QStringList &GridRows);

    std::unique_ptr<KvTestDatabase> FDb;
    // A connection of the test's own beside the one inside FDb. The catalogue and the written
    // statements both use it, so the catalogue sees what an open transaction has done.
    TkvConnection FConn;
    // Holds a pointer to FConn.
    std::unique_ptr<TServerCatalog> FCatalog;
};

// The fixture is loaded through FDb before the test's own connection opens. The catalogue is made
// last because it needs the connection.
void TestKvSQLBld::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("sqlbld"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/sqlbld_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
    const KvServerInfo s = FDb->server();
    FConn.SetParam(QStringLiteral("Server"), s.host);
    FConn.SetParam(QStringLiteral("Port"), s.port);
    FConn.SetParam(QStringLiteral("Database"), FDb->name());
    FConn.SetParam(QStringLiteral("User_Name"), s.user);
    FConn.SetParam(QStringLiteral("Password"), s.password);
    FConn.Open();
    FCatalog = std::make_unique<TServerCatalog>(&FConn);
}

// The reverse of the setup: the catalogue lets go of the connection, then the connection closes,
// then the database goes. PostgreSQL does not drop a database while another session is connected
// to it.
void TestKvSQLBld::cleanupTestCase()
{
    FCatalog.reset();
    FConn.Close();
    FDb.reset();
    KvSubFinalize();
}

// With UseLowerName on, generated names are quoted part by part, as in "public"."orders".
// oracleNotationOnlyWhenAsked and keywordNames switch it off, so it is set again before each test.
void TestKvSQLBld::init()
{
    Option.UseLowerName = true;
    FormatOption = TFormatOption();
}

QStringList TestKvSQLBld::RunRolledBack(const QString &SQL, const QString &Check)
{
    QStringList rows;
    // The statement and its check query share this transaction, so the check sees the change
    // although it is never committed.
    FConn.StartTransaction();
    try {
        if (Check.isEmpty()) {
            rows = Rows(SQL, true);
        } else {
            FConn.Exec(SQL);
            rows = Rows(Check, true);
        }
    } catch (const EkvDBError &e) {
        // The statement and the server's message become the answer, so the caller's comparison
        // fails with both in view and does not end in an exception.
        rows = QStringList{SQL + QStringLiteral("\n") + e.message};
    }
    // Reached on both paths. After an error PostgreSQL refuses further statements in the
    // transaction until it is rolled back, so the shared connection would be of no use to the next
    // test without this.
    FConn.Rollback();
    return rows;
}

// Runs a query and turns each record into one line with its cells joined by "|", the form in which
// the tests compare results. Errors leave as EkvDBError, which RunRolledBack catches.
QStringList TestKvSQLBld::Rows(const QString &SQL, bool Ordered)
{
    TkvQuery q;
    q.SetConnection(&FConn);
    // The texts run here hold casts such as order_id::text and have no parameters to fill in. The
    // :NAME queries of the catalogue leave this setting alone.
    q.SetParamCreate(false);
    q.SetSQL(SQL);
    q.Open();
    // The loop below goes by record number up to RecordCount, so the records are fetched
    // completely first.
    q.FetchAll();
    QStringList rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList cells;
        // A null gets a text of its own, so it differs from an empty string. The outer join tests
        // depend on this; createView, for example, expects "<null>|13".
        for (int c = 0; c < q.FieldCount(); ++c)
            cells << (q.RowIsNull(r, c) ? QStringLiteral("<null>") : q.RowAsString(r, c));
        rows << cells.join(u'|');
    }
    // Without an ORDER BY the server may return rows in a different order for two equal queries,
    // so both sides are sorted here. With Ordered the server's order is part of the comparison.
    if (!Ordered)
        rows.sort();
    return rows;
}

// Adds to the model without clearing it, so it can be called in steps: keywordNames adds the table
// first and the grid rows in a second call. The numbers in Joins count the tables of the same
// call. The kind of statement has to be set before, because changing it may wipe the design.
void TestKvSQLBld::Build(TkvSQLDesignModel &M, const QStringList &Tables, const QStringList &Joins,
                         const QStringList &GridRows)
{
    M.SetCatalog(FCatalog.get());
    QList<TkvSQLBuildTable *> tables;
    for (const QString &t : Tables) {
        // The last bar divides name and alias: orders|"Ord X" gives the table orders with the
        // alias "Ord X", quotes included. Without a bar the model chooses the next free alias.
        const qsizetype bar = t.lastIndexOf(u'|');
        tables << (bar < 0 ? M.AddTable(t) : M.AddTable(t.left(bar), t.mid(bar + 1)));
    }
    for (const QString &j : Joins) {
        // Traced for "1:order_id:2:Order Id:L:0": from table 1, column order_id, to table 2,
        // column Order Id, left join, operator 0. A column name with a colon would give more than
        // six parts and fail the check.
        const QStringList p = j.split(u':');
        QCOMPARE(p.size(), 6);
        TkvSQLBuildConnect *c =
            M.AddConnect(tables[p[0].toInt()], tables[p[2].toInt()], p[1], p[3]);
        c->JoinType = p[4] == u"L"   ? jtLeftOuter
                      : p[4] == u"R" ? jtRightOuter
                      : p[4] == u"F" ? jtFullOuter
                                     : jtInner;
        // The number is the enum's value: 0 is "=", and 4 is "<=" as in the row with the non-equal
        // condition.
        c->ConnectType = TkvSQLBuildConnectType(p[5].toInt());
    }
    for (const QString &r : GridRows) {
        const QStringList cells = r.split(u'|');
        QCOMPARE(cells.size(), int(gcColumnCount));
        // The last row is the empty input row. The row number is kept for the whole pass because
        // the edit at the end may add the next input row, which the following pass then fills.
        const int last = M.RowCount() - 1;
        for (int col = 0; col < gcColumnCount; ++col)
            M.SetCell(last, col, cells[col]);
        // The check box is the last edit, so the grid's own rule leaves it as given.
        M.GridSetEditText(last, gcShow, cells[gcShow]);
    }
}

// --- Round trips ----------------------------------------------------------------------------------

void TestKvSQLBld::selectRoundTrip_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("joins");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("handWritten");
    QTest::addColumn<bool>("ordered");

    // These tables get the aliases a and b from the model's own sequence, so the grid rows below
    // are written with those prefixes.
    const QStringList custOrders{QStringLiteral("customer"), QStringLiteral("orders")};
    // The seven cells are field, alias, show, sort type, sort number, group and condition.
    // "a.name||1|昇順|1||" is therefore the field a.name, without alias, shown, ascending, as first
    // sort key.
    const QStringList nameAmount{
        QStringLiteral("a.name||1|昇順|1||"),
        QStringLiteral("b.order_id||1|昇順|2||"),
        QStringLiteral("b.amount||1||||"),
    };
    QTest::newRow("inner join in WHERE")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:I:0")} << nameAmount
        << QStringLiteral("SELECT c.name, o.order_id, o.amount FROM customer c JOIN orders o "
                          "ON c.cust_id = o.cust_id ORDER BY c.name, o.order_id")
        << true;
    // Customers without an order appear once with nulls for the order's columns, which an inner
    // join would drop.
    QTest::newRow("left join")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:L:0")} << nameAmount
        << QStringLiteral("SELECT c.name, o.order_id, o.amount FROM customer c LEFT JOIN orders o "
                          "ON c.cust_id = o.cust_id ORDER BY c.name, o.order_id")
        << true;
    // The hand-written text has no ORDER BY although the design sorts, so the last column is false
    // and the rows are compared as sorted lines. The full join below does the same.
    QTest::newRow("right join")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:R:0")} << nameAmount
        << QStringLiteral("SELECT c.name, o.order_id, o.amount FROM customer c RIGHT JOIN orders o "
                          "ON c.cust_id = o.cust_id")
        << false;
    QTest::newRow("full join")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:F:0")} << nameAmount
        << QStringLiteral("SELECT c.name, o.order_id, o.amount FROM customer c FULL JOIN orders o "
                          "ON c.cust_id = o.cust_id")
        << false;
    // The join drawn from the second box to the first: the first table is written first, so
    // the join keyword turns round.
    QTest::newRow("left join drawn backwards")
        << custOrders << QStringList{QStringLiteral("1:cust_id:0:cust_id:L:0")} << nameAmount
        << QStringLiteral("SELECT c.name, o.order_id, o.amount FROM orders o LEFT JOIN customer c "
                          "ON c.cust_id = o.cust_id")
        << false;
    // Three ways to write a name meet here. The table is SQL text, quoted with its inner quotes
    // doubled; the join's column Order Id is the plain catalogue name; the grid's fields are SQL
    // text again, as in c."Qty".
    QTest::newRow("three tables, quoted names, two left joins")
        << QStringList{QStringLiteral("customer"), QStringLiteral("orders"),
                       QStringLiteral("\"Sales Dept\".\"Line \"\"Item\"\"\"")}
        << QStringList{QStringLiteral("0:cust_id:1:cust_id:L:0"),
                       QStringLiteral("1:order_id:2:Order Id:L:0")}
        << QStringList{QStringLiteral("a.name||1|昇順|1||"),
                       QStringLiteral("b.order_id||1|昇順|2||"),
                       QStringLiteral("c.\"Qty\"||1|昇順|3||"), QStringLiteral("c.note||1||||")}
        << QStringLiteral("SELECT c.name, o.order_id, l.\"Qty\", l.note FROM customer c "
                          "LEFT JOIN orders o ON c.cust_id = o.cust_id "
                          "LEFT JOIN \"Sales Dept\".\"Line \"\"Item\"\"\" l "
                          "ON o.order_id = l.\"Order Id\" ORDER BY 1, 2, 3")
        << true;
    // The box of the table "twin" (quotes in its name) beside the table twin: the statement
    // reads each, not the other twice.
    QTest::newRow("twin names: a quoted table beside a plain one")
        << QStringList{QStringLiteral("\"\"\"twin\"\"\""), QStringLiteral("twin")}
        << QStringList{QStringLiteral("0:c:1:c:I:0")}
        << QStringList{QStringLiteral("a.id||1|昇順|1||"), QStringLiteral("b.id||1||||")}
        << QStringLiteral("SELECT q.id, p.id FROM \"\"\"twin\"\"\" q JOIN twin p ON q.c = p.c ORDER BY q.id")
        << true;
    // The right join follows the inner one and keeps the line items that have no matching pair,
    // with a null name. Operator 4 gives the "<=" of the hand-written ON condition.
    QTest::newRow("mixed inner and right join, non-equal condition")
        << QStringList{QStringLiteral("customer"), QStringLiteral("orders"),
                       QStringLiteral("\"Sales Dept\".\"Line \"\"Item\"\"\"")}
        << QStringList{QStringLiteral("0:cust_id:1:cust_id:I:0"),
                       QStringLiteral("1:order_id:2:Order Id:R:4")}
        << QStringList{QStringLiteral("a.name||1||||"), QStringLiteral("c.\"Qty\"||1||||"),
                       QStringLiteral("c.note||1||||")}
        << QStringLiteral("SELECT c.name, l.\"Qty\", l.note FROM customer c "
                          "JOIN orders o ON c.cust_id = o.cust_id "
                          "RIGHT JOIN \"Sales Dept\".\"Line \"\"Item\"\"\" l "
                          "ON o.order_id <= l.\"Order Id\"")
        << false;
    // The design sorts by name alone, so the order of several orders of one customer is open, and
    // the rows are compared without regard to order. The quoted alias keeps its quotes in the grid
    // field.
    QTest::newRow("aliases of the user, one quoted")
        << QStringList{QStringLiteral("customer|cu"), QStringLiteral("orders|\"Ord X\"")}
        << QStringList{QStringLiteral("0:cust_id:1:cust_id:L:0")}
        << QStringList{QStringLiteral("cu.name|who|1|降順|1||"),
                       QStringLiteral("\"Ord X\".amount||1||||")}
        << QStringLiteral("SELECT c.name who, o.amount FROM customer c LEFT JOIN orders o "
                          "ON c.cust_id = o.cust_id ORDER BY c.name DESC")
        << false;
    // A row with an empty show cell adds just its condition: "a.city||||||= 'Tokyo'" goes to WHERE
    // and not to the SELECT list. The b.amount row does both, because it is shown and has a
    // condition.
    QTest::newRow("expressions, conditions, BETWEEN")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:I:0")}
        << QStringList{QStringLiteral("upper(a.name)|big|1|昇順|1||"),
                       QStringLiteral("b.amount * 2|twice|1||||"),
                       QStringLiteral("b.amount||1||||BETWEEN 30 AND 100"),
                       QStringLiteral("a.city||||||= 'Tokyo'"),
                       QStringLiteral("lower(a.name)||||||<> lower(a.city)")}
        << QStringLiteral("SELECT upper(c.name) big, o.amount * 2 twice, o.amount "
                          "FROM customer c, orders o "
                          "WHERE c.cust_id = o.cust_id AND o.amount BETWEEN 30 AND 100 "
                          "AND c.city = 'Tokyo' AND lower(c.name) <> lower(c.city) ORDER BY big")
        << true;
    // A design without boxes has no FROM. Results are compared as text, so the computed 1 + 1 and
    // the literal 2 both read "2|x".
    QTest::newRow("no table: the items alone")
        << QStringList{} << QStringList{}
        << QStringList{QStringLiteral("1 + 1|two|1||||"), QStringLiteral("'x'||1||||")}
        << QStringLiteral("SELECT 2, 'x'") << true;
    // The group cell decides where a row goes: GROUP BY lists the field, SUM and COUNT wrap it, so
    // that "*" becomes COUNT(*), and HAVING sends the row's condition to the HAVING clause. That
    // last row is not shown.
    QTest::newRow("GROUP BY, aggregates and HAVING")
        << custOrders << QStringList{QStringLiteral("0:cust_id:1:cust_id:L:0")}
        << QStringList{QStringLiteral("a.name||1|昇順|1|GROUP BY|"),
                       QStringLiteral("b.amount|total|1|||SUM|"),
                       QStringLiteral("*||1|||COUNT|"),
                       QStringLiteral("SUM(b.amount)|||||HAVING|> 60")}
        << QStringLiteral("SELECT c.name, SUM(o.amount) total, COUNT(*) FROM customer c "
                          "LEFT JOIN orders o ON c.cust_id = o.cust_id GROUP BY c.name "
                          "HAVING SUM(o.amount) > 60 ORDER BY c.name")
        << true;
}

// Checks the written statement in two ways: its rows against those of a hand-written query, and
// its text by reading it into a second model. The design is described after DesignToSQL, because
// writing may fill or renumber the sort cells, as orderKeys shows; an earlier description could
// differ from what is read back.
void TestKvSQLBld::selectRoundTrip()
{
    QFETCH(QStringList, tables);
    QFETCH(QStringList, joins);
    QFETCH(QStringList, rows);
    QFETCH(QString, handWritten);
    QFETCH(bool, ordered);

    TkvSQLDesignModel m;
    Build(m, tables, joins, rows);
    const QString sql = m.DesignToSQL();
    // The (+) mark appears only with SetOracleOuterJoin(true), which this test does not call.
    QVERIFY2(!sql.contains(QLatin1String("(+)")), qPrintable(sql));
    const QStringList expected = Rows(handWritten, ordered);
    // Two empty results would compare equal and prove nothing, so each data row has to yield rows.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(Rows(sql, ordered), expected);

    // Read back into a new model: the same design, and the same text again.
    const QStringList design = DescribeDesign(m);
    TkvSQLDesignModel back;
    back.SetCatalog(FCatalog.get());
    QVERIFY(back.SQLToDesign(sql));
    QCOMPARE(back.SQLType(), sqltSelect);
    QCOMPARE(DescribeDesign(back), design);
    QCOMPARE(back.DesignToSQL(), sql);
}

void TestKvSQLBld::joinTextReadBack_data()
{
    QTest::addColumn<QString>("text");
    // One text for each join, in the form "from.column operator to.column kind n", with the kinds
    // 0 inner, 1 left, 2 right and 3 full.
    QTest::addColumn<QStringList>("joins");
    QTest::addColumn<QStringList>("filters");

    QTest::newRow("LEFT OUTER JOIN")
        << QStringLiteral("SELECT c.name, o.amount FROM customer c LEFT OUTER JOIN orders o "
                          "ON c.cust_id = o.cust_id")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 1")} << QStringList{};
    // The side on the left of "=" becomes the join's start. RIGHT JOIN keeps the rows of orders,
    // and o stands on that left side here, so the drawn join is a left one: kind 1, not 2.
    QTest::newRow("RIGHT JOIN with the joined table on the left of =")
        << QStringLiteral("SELECT c.name, o.amount FROM customer c RIGHT JOIN orders o "
                          "ON o.cust_id = c.cust_id")
        << QStringList{QStringLiteral("o.cust_id = c.cust_id kind 1")} << QStringList{};
    QTest::newRow("FULL OUTER JOIN")
        << QStringLiteral("select c.name, o.amount from customer c full outer join orders o "
                          "on c.cust_id = o.cust_id")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 3")} << QStringList{};
    QTest::newRow("INNER JOIN and a WHERE condition")
        << QStringLiteral("SELECT c.name, o.amount FROM customer c INNER JOIN orders o "
                          "ON c.cust_id = o.cust_id WHERE o.amount > 40")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 0")} << QStringList{};
    // The extra condition is kept as the table's join filter. In WHERE it would also remove the
    // customers without an open order, whom the left join has to keep.
    QTest::newRow("left join with a filter in ON")
        << QStringLiteral("SELECT c.name, o.amount FROM customer c LEFT JOIN orders o "
                          "ON c.cust_id = o.cust_id AND o.status = 'open'")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 1")}
        << QStringList{QStringLiteral("o.status = 'open'")};
    // USING names one column for both sides and reads as an equal join. Customer and ORDERS are
    // unquoted, so they have to be folded to lower case before the catalogue can find their
    // columns.
    QTest::newRow("USING and an unquoted mixed-case table name")
        << QStringLiteral("SELECT c.name, o.amount FROM Customer c LEFT JOIN ORDERS o "
                          "USING (cust_id)")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 1")} << QStringList{};
    // The join's columns are held as catalogue names, so "Order Id" is listed without the quotes
    // it has in the text.
    QTest::newRow("chain of three with a quoted table")
        << QStringLiteral("SELECT c.name, l.note FROM customer c JOIN orders o "
                          "ON c.cust_id = o.cust_id "
                          "RIGHT JOIN \"Sales Dept\".\"Line \"\"Item\"\"\" l "
                          "ON o.order_id = l.\"Order Id\"")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 0"),
                       QStringLiteral("o.order_id = l.Order Id kind 2")}
        << QStringList{};
    // left followed by a bracket is the string function. Taken for the start of another join, it
    // would cut the ON condition short.
    QTest::newRow("function named like a join word in ON")
        << QStringLiteral("SELECT c.name, o.amount FROM customer c LEFT JOIN orders o "
                          "ON c.cust_id = o.cust_id AND left(o.status, 1) = 'o'")
        << QStringList{QStringLiteral("c.cust_id = o.cust_id kind 1")}
        << QStringList{QStringLiteral("left(o.status, 1) = 'o'")};
}

void TestKvSQLBld::joinTextReadBack()
{
    QFETCH(QString, text);
    QFETCH(QStringList, joins);
    QFETCH(QStringList, filters);

    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    QVERIFY(m.SQLToDesign(text));
    QStringList got;
    for (const TkvSQLBuildConnect *c : m.Connects())
        got << QStringLiteral("%1.%2 %3 %4.%5 kind %6")
                   .arg(c->FromTable->Alias(), c->FromColumn,
                        SQLBuildConnectOperator(c->ConnectType), c->ToTable->Alias(), c->ToColumn)
                   .arg(int(c->JoinType));
    QCOMPARE(got, joins);
    QStringList gotFilters;
    for (const TkvSQLBuildTable *t : m.Tables()) {
        // A box without columns would mean that the table's name did not reach the catalogue in
        // the right form, although the text itself was accepted.
        QVERIFY2(!t->Columns().isEmpty(), qPrintable(t->HeaderText()));
        if (!t->JoinFilter.isEmpty())
            gotFilters << t->JoinFilter;
    }
    QCOMPARE(gotFilters, filters);

    // Written again, the statement gives the rows of the text it was read from.
    const QString sql = m.DesignToSQL();
    // The new text may differ from the one read, for example in its join notation, so the results
    // are compared and not the statements.
    QCOMPARE(Rows(sql, false), Rows(text, false));
}

// "count(*) AS films" is an expression with its alias: the grid holds the counted expression, its
// aggregate and the alias, and the statement written again gives the same rows.
void TestKvSQLBld::expressionWithAlias()
{
    const QString text = QStringLiteral("SELECT city, count(*) AS films FROM customer GROUP BY city");
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    QVERIFY(m.SQLToDesign(text));
    const QList<TkvSQLGridRow> rows = m.Rows();
    // Guards the index below. Row 0 is the city and row 1 the counted expression.
    QVERIFY(rows.size() >= 2);
    QCOMPARE(rows[1][gcField], QStringLiteral("*"));
    QCOMPARE(rows[1][gcGroup], QStringLiteral("COUNT"));
    QCOMPARE(rows[1][gcAlias], QStringLiteral("films"));
    QCOMPARE(Rows(m.DesignToSQL(), false), Rows(text, false));
}

void TestKvSQLBld::oracleNotationOnlyWhenAsked()
{
    // With this option off, lower-case names are written without quotes, which gives the bare
    // public.orders expected below.
    Option.UseLowerName = false;
    TkvSQLDesignModel m;
    Build(m, {QStringLiteral("customer"), QStringLiteral("orders")},
          {QStringLiteral("0:cust_id:1:cust_id:L:0")}, {QStringLiteral("a.name||1||||")});
    const QString ansi = m.DesignToSQL();
    QVERIFY2(ansi.contains(QLatin1String("LEFT JOIN public.orders b")), qPrintable(ansi));

    // The mark goes on the side that may be missing. In the left join from a to b that is b, so
    // the text reads a.cust_id = b.cust_id(+); turned into a right join the mark moves to a.
    m.SetOracleOuterJoin(true);
    const QString oracle = m.DesignToSQL();
    QVERIFY2(oracle.contains(QLatin1String("a.cust_id = b.cust_id(+)")), qPrintable(oracle));
    // Changes the join in the model directly; the next DesignToSQL picks it up without a further
    // call.
    m.Connects().front()->JoinType = jtRightOuter;
    const QString right = m.DesignToSQL();
    QVERIFY2(right.contains(QLatin1String("a.cust_id(+) = b.cust_id")), qPrintable(right));

    // The notation reads back as the outer join it stands for.
    TkvSQLDesignModel back;
    back.SetCatalog(FCatalog.get());
    // The reading model has the same notation switched on, so the text it writes at the end can
    // equal the one it read.
    back.SetOracleOuterJoin(true);
    QVERIFY(back.SQLToDesign(right));
    QCOMPARE(back.Connects().size(), 1);
    QCOMPARE(back.Connects().front()->JoinType, jtRightOuter);
    QCOMPARE(back.DesignToSQL(), right);
}

// A join drawn from the column "c" (quotes in its name) of the table "twin" to the column c of
// the table twin: the condition names that column, not its twin beside it.
void TestKvSQLBld::joinOnAQuotedColumn()
{
    TkvSQLDesignModel m;
    // The column goes in as its catalogue name, which consists of a c between two quote
    // characters. Writing it doubles those quotes and encloses the whole, giving three quotes on
    // each side. The other end of the join is the plain column c.
    Build(m, {QStringLiteral("\"\"\"twin\"\"\""), QStringLiteral("twin")}, {QStringLiteral("0:\"c\":1:c:I:0")},
          {QStringLiteral("a.id||1|昇順|1||"), QStringLiteral("b.id||1||||")});
    const QString sql = m.DesignToSQL();
    QVERIFY2(sql.contains(QStringLiteral("a.\"\"\"c\"\"\" = ")), qPrintable(sql));
    QCOMPARE(Rows(sql, true),
             Rows(QStringLiteral("SELECT q.id, p.id FROM \"\"\"twin\"\"\" q JOIN twin p ON q.\"\"\"c\"\"\" = p.c ORDER BY q.id"), true));
}

void TestKvSQLBld::changeStatements_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    // For INSERT and UPDATE the second cell, which is the alias in a SELECT, holds the value as
    // SQL text. The last cell is still the condition.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("check");  // a query run after the statement, in the transaction
    QTest::addColumn<QString>("result"); // its answer

    // The value is SQL text with a doubled quote and is stored as Eve's. The statement does not
    // mention city, which therefore stays null and shows as "-" through coalesce.
    QTest::newRow("insert") << int(sqltInsert) << QStringLiteral("customer")
                            << QStringList{QStringLiteral("cust_id|7|||||"),
                                           QStringLiteral("\"name\"|'Eve''s'|||||")}
                            << QStringLiteral("SELECT name || '/' || coalesce(city, '-') FROM "
                                              "customer WHERE cust_id = 7")
                            << QStringLiteral("Eve's/-");
    // One row with this number is already in the fixture, so the inserted one makes it two.
    QTest::newRow("insert into a quoted table")
        << int(sqltInsert) << QStringLiteral("\"Sales Dept\".\"Line \"\"Item\"\"\"")
        << QStringList{QStringLiteral("\"Order Id\"|12|||||"), QStringLiteral("\"Qty\"|9|||||")}
        << QStringLiteral("SELECT count(*) FROM \"Sales Dept\".\"Line \"\"Item\"\"\" "
                          "WHERE \"Order Id\" = 12")
        << QStringLiteral("2");
    // The status row has a value and goes to SET; the amount row has just a condition and goes to
    // WHERE. Orders 10 and 12 are above 60 and change; 11, 13 and 14 keep their status.
    QTest::newRow("update")
        << int(sqltUpdate) << QStringLiteral("orders")
        << QStringList{QStringLiteral("status|'done'|||||"),
                       QStringLiteral("amount||||||> 60")}
        << QStringLiteral("SELECT string_agg(order_id || status, ',' ORDER BY order_id) FROM orders")
        << QStringLiteral("10done,11closed,12done,13open,14closed");
    // The two conditions are joined with AND. Orders 11 and 14 are closed and below 60 and are
    // removed.
    QTest::newRow("delete")
        << int(sqltDelete) << QStringLiteral("orders")
        << QStringList{QStringLiteral("status||||||= 'closed'"),
                       QStringLiteral("amount||||||< 60")}
        << QStringLiteral("SELECT string_agg(order_id::text, ',' ORDER BY order_id) FROM orders")
        << QStringLiteral("10,12,13");
}

void TestKvSQLBld::changeStatements()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QStringList, rows);
    QFETCH(QString, check);
    QFETCH(QString, result);

    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    // Set before Build, because a table gets its alias when it is added and a change of kind wipes
    // the design.
    m.SetSQLType(TkvSQLType(kind));
    Build(m, {table}, {}, rows);
    QCOMPARE(m.Tables().size(), 1);
    QCOMPARE(m.Tables().front()->AliasText(), QString()); // no alias for these kinds
    const QString sql = m.DesignToSQL();

    // Comparing with a list of one line also catches a failed statement, whose answer is the SQL
    // and the error text.
    QCOMPARE(RunRolledBack(sql, check), QStringList{result});

    // Read back: the same kind, table and rows.
    TkvSQLDesignModel back;
    back.SetCatalog(FCatalog.get());
    QVERIFY(back.SQLToDesign(sql));
    QCOMPARE(int(back.SQLType()), kind);
    QCOMPARE(DescribeDesign(back), DescribeDesign(m));
    QCOMPARE(back.DesignToSQL(), sql);
}

// A table named like a keyword of the server ("order", in the logon schema, so written without
// its schema) with columns "user" and "desc", and the option that writes lower-case names bare:
// the statement of every kind, its grid rows taken from the grid's pick list, names them in
// quotes and runs.
void TestKvSQLBld::keywordNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows"); // cells after the picked column of a row
    QTest::addColumn<QString>("check");    // a query run after the statement, in the transaction
    QTest::addColumn<QString>("result");
    // The part before the colon is the column to pick, the rest the cells that follow the field.
    // With an empty check the SELECT itself is run, and its two lines are joined with a comma:
    // "1|x,2|y".
    QTest::newRow("select") << int(sqltSelect) << QStringList{QStringLiteral("user:||1|昇順|1||"), QStringLiteral("desc:||1||||")}
                            << QString() << QStringLiteral("1|x,2|y");
    QTest::newRow("insert") << int(sqltInsert) << QStringList{QStringLiteral("id:|7|||||"), QStringLiteral("user:|7|||||")}
                            << QStringLiteral("SELECT string_agg(id || '/' || \"user\", ',' ORDER BY id) FROM \"order\"")
                            << QStringLiteral("1/1,2/2,7/7");
    // The row whose desc is 'x' gets 9, the other keeps its 2. The answer is ordered by id, so it
    // reads "9,2".
    QTest::newRow("update") << int(sqltUpdate) << QStringList{QStringLiteral("user:|9|||||"), QStringLiteral("desc:||||||= 'x'")}
                            << QStringLiteral("SELECT string_agg(\"user\"::text, ',' ORDER BY id) FROM \"order\"")
                            << QStringLiteral("9,2");
    QTest::newRow("delete") << int(sqltDelete) << QStringList{QStringLiteral("desc:||||||= 'x'")}
                            << QStringLiteral("SELECT string_agg(id::text, ',') FROM \"order\"") << QStringLiteral("2");
}

void TestKvSQLBld::keywordNames()
{
    QFETCH(int, kind);
    QFETCH(QStringList, rows);
    QFETCH(QString, check);
    QFETCH(QString, result);

    Option.UseLowerName = false;
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    m.SetSQLType(TkvSQLType(kind));
    // The table has to be in the model before the pick list can be asked for, so the grid rows
    // follow in a second Build.
    Build(m, {QStringLiteral("order")}, {}, {});
    const TkvSQLBuildTable *t = m.Tables().front();
    const QStringList picks = m.PickListItems(gcField);
    // The pick list and the table's items run in parallel: an item's position among the plain
    // names gives the SQL text to put in the grid. The next steps depend on equal length and
    // order.
    QCOMPARE(picks.size(), t->Items().size());
    QStringList grid;
    for (const QString &r : rows) {
        const qsizetype colon = r.indexOf(u':');
        const qsizetype at = t->Items().indexOf(r.left(colon));
        QVERIFY2(at >= 0, qPrintable(r));
        // For "desc:||||||= 'x'" the picked text of the column desc takes the place of the part up
        // to the colon, and the other cells follow unchanged.
        grid << picks[at] + r.mid(colon + 1);
    }
    // Adds the rows to the same model; no tables are given, so the box from the first call stays
    // the only one.
    Build(m, {}, {}, grid);
    const QString sql = m.DesignToSQL();

    if (check.isEmpty())
        QCOMPARE(RunRolledBack(sql, check).join(u','), result);
    else
        QCOMPARE(RunRolledBack(sql, check), QStringList{result});
}

void TestKvSQLBld::createView()
{
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    m.SetSQLDesign(true); // the host's switch between SELECT and CREATE VIEW keeps the drawing
    m.SetSQLType(sqltCreateView);
    m.SetSQLDesign(false);
    // Given as the plain name. The capitals and the blank make quotes necessary in the statement,
    // which is checked below.
    m.SetViewName(QStringLiteral("Open Orders"));
    Build(m, {QStringLiteral("customer"), QStringLiteral("orders")},
          {QStringLiteral("0:cust_id:1:cust_id:R:0")},
          {QStringLiteral("a.name||1||||"), QStringLiteral("b.order_id||1||||= 13")});
    const QString sql = m.DesignToSQL();
    QVERIFY2(sql.startsWith(QLatin1String("CREATE VIEW \"Open Orders\"")), qPrintable(sql));

    // CREATE VIEW is transactional in PostgreSQL, so the rollback takes the view away again and no
    // DROP is needed.
    FConn.StartTransaction();
    try {
        FConn.Exec(sql);
        // Order 13 has no customer. The right join keeps it with a null name, and an inner join
        // would give no row at all.
        QCOMPARE(Rows(QStringLiteral("SELECT * FROM \"Open Orders\""), true),
                 QStringList{QStringLiteral("<null>|13")});
    } catch (const EkvDBError &e) {
        // QFAIL leaves the function, so the rollback has to come before it.
        FConn.Rollback();
        QFAIL(qPrintable(sql + QStringLiteral("\n") + e.message));
    }
    FConn.Rollback();

    TkvSQLDesignModel back;
    back.SetCatalog(FCatalog.get());
    // The view is gone by now. Reading the statement needs the catalogue for the tables in its
    // SELECT, not for the view itself.
    QVERIFY(back.SQLToDesign(sql));
    QCOMPARE(back.SQLType(), sqltCreateView);
    QCOMPARE(back.ViewName(), QStringLiteral("Open Orders"));
    QCOMPARE(DescribeDesign(back), DescribeDesign(m));
}

// The view name of a CREATE VIEW read into the design is written back naming exactly that view:
// "v" (quotes part of the name) stays apart from v, a period inside quotes stays in the name.
void TestKvSQLBld::viewNameReadBack_data()
{
    // The columns are the name as typed in CREATE VIEW, the name as it must be written back, and
    // the schema and view name the server has to store. In the first row the three quotes on each
    // side stand for an enclosing quote and one doubled quote, so the stored name is "v" with its
    // quotes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("view");
    QTest::newRow("quotes part of the name") << "\"\"\"v\"\"\"" << "\"\"\"v\"\"\"" << "public" << "\"v\"";
    QTest::newRow("in a schema") << "\"Sales Dept\".\"\"\"v\"\"\"" << "\"Sales Dept\".\"\"\"v\"\"\"" << "Sales Dept" << "\"v\"";
    QTest::newRow("period in the name") << "\"a.b\"" << "\"a.b\"" << "public" << "a.b";
    // Unquoted capitals are folded to lower case while reading, as the server does. The result is
    // written in quotes because init() leaves UseLowerName on.
    QTest::newRow("capitals folded") << "Open_View" << "\"open_view\"" << "public" << "open_view";
    QTest::newRow("blank") << "\"Open View\"" << "\"Open View\"" << "public" << "Open View";
}

void TestKvSQLBld::viewNameReadBack()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, schema);
    QFETCH(QString, view);
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    QVERIFY(m.SQLToDesign(QStringLiteral("CREATE VIEW ") + name + QStringLiteral(" AS SELECT a.name FROM customer a")));
    QCOMPARE(m.SQLType(), sqltCreateView);
    const QString sql = m.DesignToSQL();
    QVERIFY2(sql.startsWith(QStringLiteral("CREATE VIEW ") + written + QStringLiteral(" AS")), qPrintable(sql));
    FConn.StartTransaction();
    try {
        FConn.Exec(sql);
        // Lists the views of both schemas, not just the one expected. A view stored in the wrong
        // schema or under a neighbouring name would show up as a different line.
        QCOMPARE(Rows(QStringLiteral("SELECT n.nspname || '|' || c.relname FROM pg_class c JOIN pg_namespace n ON "
                                     "n.oid = c.relnamespace WHERE c.relkind = 'v' AND n.nspname IN ('public', 'Sales Dept')"),
                      false),
                 QStringList{schema + u'|' + view});
    } catch (const EkvDBError &e) {
        FConn.Rollback();
        QFAIL(qPrintable(sql + QStringLiteral("\n") + e.message));
    }
    FConn.Rollback();
}

void TestKvSQLBld::subqueryBox()
{
    // A subquery in FROM becomes a box whose columns are the described result columns; the
    // subquery is written back as it stands.
    const QString text = QStringLiteral(
        "SELECT s.city, s.n FROM (SELECT city, count(*) AS n FROM customer GROUP BY city) s "
        "WHERE s.n > 1");
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    const int described = FCatalog->Described;
    QVERIFY(m.SQLToDesign(text));
    // One subquery asks for exactly one successful description; reading its columns twice would
    // raise the count by two.
    QCOMPARE(FCatalog->Described, described + 1);
    QCOMPARE(m.Tables().size(), 1);
    const TkvSQLBuildTable *t = m.Tables().front();
    QVERIFY(t->IsSubquery());
    QCOMPARE(t->TableSchema(), QString());
    // "*" comes first, as for a table, and the described columns follow in the order of the
    // subquery's SELECT list.
    QCOMPARE(t->Items(), (QStringList{QStringLiteral("*"), QStringLiteral("city"),
                                      QStringLiteral("n")}));
    const QString sql = m.DesignToSQL();
    // The condition s.n > 1 leaves the one city with more than one customer.
    QCOMPARE(Rows(sql, false), QStringList{QStringLiteral("Tokyo|2")});

    // A subquery that cannot be described gives a box with "*" only and says why; the user's
    // open transaction goes on.
    FConn.StartTransaction();
    // An uncommitted change, made before the failing description so that the end of the test can
    // tell whether the transaction lived through it.
    FConn.Exec(QStringLiteral("UPDATE orders SET status = 'kept' WHERE order_id = 10"));
    TkvSQLDesignModel bad;
    bad.SetCatalog(FCatalog.get());
    QStringList warnings;
    // Collects the warnings, because SQLToDesign still answers true for such a text: the statement
    // can be shown, with less in its box.
    bad.OnWarning = [&](const QString &w) { warnings << w; };
    QVERIFY(bad.SQLToDesign(QStringLiteral("SELECT s.x FROM (SELECT x FROM no_such_table) s")));
    QCOMPARE(bad.Tables().size(), 1);
    QCOMPARE(bad.Tables().front()->Items(), QStringList{QStringLiteral("*")});
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.front().contains(QLatin1String("no_such_table")), qPrintable(warnings.front()));
    // The failed prepare would normally leave the transaction aborted, and this query would fail
    // as well. The savepoint in DescribeQuery limits the damage, and the new status is still
    // there.
    QCOMPARE(Rows(QStringLiteral("SELECT status FROM orders WHERE order_id = 10"), true),
             QStringList{QStringLiteral("kept")});
    FConn.Rollback();
}

// --- Model rules ----------------------------------------------------------------------------------

void TestKvSQLBld::aliasSequence()
{
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    QStringList aliases;
    for (int i = 0; i < 3; ++i)
        aliases << m.AddTable(QStringLiteral("customer"))->AliasText();
    QCOMPARE(aliases, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // 23 more boxes bring the total to 26, one for each letter, so the last is z.
    for (int i = 3; i < 26; ++i)
        m.AddTable(QStringLiteral("orders"));
    QCOMPARE(m.Tables().back()->AliasText(), QStringLiteral("z"));
    // NewAlias names the next free alias without reserving it: the following 26 boxes still begin
    // with aa and end with az.
    QCOMPARE(m.NewAlias(), QStringLiteral("aa"));
    for (int i = 0; i < 26; ++i)
        m.AddTable(QStringLiteral("orders"));
    // After "az" comes "aaa": "ba" never occurs.
    QCOMPARE(m.Tables().back()->AliasText(), QStringLiteral("az"));
    QCOMPARE(m.NewAlias(), QStringLiteral("aaa"));
    // A freed alias is used again.
    m.RemoveTable(m.Tables()[1]);
    // The search starts from the beginning, so the gap at b is found before the sequence goes on
    // to "aaa".
    QCOMPARE(m.NewAlias(), QStringLiteral("b"));
    // Placement: the second box 150 pixels right of the first; past the width, the next band.
    QCOMPARE(m.Tables()[0]->Left, 16);
    // The box now at index 1 was added third. Removing its neighbour does not move it, so it still
    // stands two steps of 150 from the first: 316.
    QCOMPARE(m.Tables()[1]->Left, 16 + 2 * 150);
    TkvSQLDesignModel narrow;
    narrow.SetCatalog(FCatalog.get());
    narrow.SetAreaWidth(200);
    narrow.AddTable(QStringLiteral("customer"));
    // The second box starts at 16 + 150 = 166, still inside the width of 200. The third would
    // start at 316, so it goes back to 16 and down by 176, from 16 to 192.
    QCOMPARE(narrow.AddTable(QStringLiteral("orders"))->Bounds().topLeft(), QPoint(166, 16));
    QCOMPARE(narrow.AddTable(QStringLiteral("orders"))->Bounds().topLeft(), QPoint(16, 192));
}

void TestKvSQLBld::orderKeys()
{
    // Sort numbers 2, "x1" and none with 降順: keys 00002, 00001 and 99999; 123456 sorts before
    // 99999 because the keys compare as text.
    TkvSQLDesignModel m;
    m.SetSQLDesign(true); // the rows are filled first, as a user may have typed them over time
    // While SetSQLDesign(true) is in force the rows stay as typed. Otherwise the sort numbers
    // could be rewritten after the first row, before the others are there.
    Build(m, {QStringLiteral("orders")}, {},
          {QStringLiteral("a.order_id||1||2||"), QStringLiteral("a.amount||1||x1||"),
           QStringLiteral("a.status||1|降順|||"), QStringLiteral("a.cust_id||1||123456||")});
    m.SetSQLDesign(false);
    const QString sql = m.DesignToSQL();
    // Writing the statement also renumbers the sort cells. As text the keys run 00001, 00002,
    // 123456, 99999, so amount gets 1, order_id 2, cust_id 3 and status 4.
    QCOMPARE(m.Cell(0, gcSortOrder), QStringLiteral("2"));
    QCOMPARE(m.Cell(1, gcSortOrder), QStringLiteral("1"));
    QCOMPARE(m.Cell(2, gcSortOrder), QStringLiteral("4"));
    QCOMPARE(m.Cell(3, gcSortOrder), QStringLiteral("3"));
    // This row had a sort number but no sort type; it is filled in as ascending.
    QCOMPARE(m.Cell(0, gcSort), QStringLiteral("昇順"));
    // The part from ORDER on is squeezed before the comparison, so blanks and line breaks in the
    // written layout do not matter.
    const QString order = KvSqueezeText(sql.mid(sql.indexOf(QLatin1String("ORDER"))));
    QCOMPARE(order, QStringLiteral("ORDERBYa.amount,a.order_id,a.cust_id,a.statusDESC"));
    QCOMPARE(Rows(sql, true), Rows(QStringLiteral("SELECT order_id, amount, status, cust_id FROM "
                                                  "orders ORDER BY amount, order_id, cust_id, "
                                                  "status DESC"),
                                   true));
}

void TestKvSQLBld::gridEditRules()
{
    TkvSQLDesignModel m;
    m.SetCatalog(FCatalog.get());
    m.AddTable(QStringLiteral("customer"));
    QString written;
    // The model hands over its text through this callback after an edit; the test keeps the last
    // one received.
    m.OnSQLText = [&](const QString &t) { written = t; };
    // Even an unused grid has one row, the empty input row.
    QCOMPARE(m.RowCount(), 1);
    m.GridSetEditText(0, gcField, QStringLiteral("a.name"));
    // A filled input row gets its check and a new input row after it; the text follows.
    QCOMPARE(m.RowCount(), 2);
    QVERIFY(m.Rows()[0].Shown());
    QVERIFY(m.Rows()[1].IsEmpty());
    QVERIFY2(written.contains(QLatin1String("a.name")), qPrintable(written));
    QCOMPARE(written, m.SQLText());
    // Emptying the sort number empties the sort type, and the other way round.
    m.GridSetEditText(0, gcSort, QStringLiteral("降順"));
    m.GridSetEditText(0, gcSortOrder, QStringLiteral("1"));
    QVERIFY2(written.contains(QLatin1String("DESC")), qPrintable(written));
    m.GridSetEditText(0, gcSortOrder, QString());
    QCOMPARE(m.Cell(0, gcSort), QString());
    QVERIFY(!m.SQLText().contains(QLatin1String("ORDER")));
    // Which cells may be edited follows the kind.
    QVERIFY(m.CanEditCell(0, gcGroup));
    // The show cell is a check box, so it cannot be edited as text.
    QVERIFY(!m.CanEditCell(0, gcShow));
    QCOMPARE(m.ColumnHeader(gcAlias), QStringLiteral("別名"));
    // The grid has the same columns for each kind, but their use changes: gcAlias is headed as the
    // value here and cannot be edited for a DELETE, which sets no values, and the sort type is not
    // in use.
    m.SetSQLType(sqltDelete);
    QVERIFY(!m.CanEditCell(0, gcAlias));
    QVERIFY(m.CanEditCell(0, gcCondition));
    QVERIFY(!m.ColumnInUse(gcSort));
    QCOMPARE(m.ColumnHeader(gcAlias), QStringLiteral("値"));
    // Pick lists: every column item of every table, prefixed and quoted.
    m.SetSQLType(sqltSelect);
    // The change to DELETE wiped the design with its customer box, so this table is the first one
    // and gets the alias a again.
    m.AddTable(QStringLiteral("\"Sales Dept\".\"Line \"\"Item\"\"\""));
    QCOMPARE(m.PickListItems(gcField),
             (QStringList{QStringLiteral("a.*"), QStringLiteral("a.\"Order Id\""),
                          QStringLiteral("a.\"Qty\""), QStringLiteral("a.\"note\"")}));
    QCOMPARE(m.PickListItems(gcGroup).size(), 14);
    // The flag comes from the primary key query of the catalogue: the first column belongs to the
    // key and the third does not.
    QVERIFY(m.Tables().front()->Columns()[0].Key);
    QVERIFY(!m.Tables().front()->Columns()[2].Key);
    // Column items into the grid: one row per item.
    m.AddColumnsToGrid(m.Tables().front(), {QStringLiteral("note"), QStringLiteral("*")}, true);
    // The items were given as plain names in this order. The column is prefixed and quoted on the
    // way into the grid, while "*" gets the prefix alone.
    QCOMPARE(m.Cell(0, gcField), QStringLiteral("a.\"note\""));
    QCOMPARE(m.Cell(1, gcField), QStringLiteral("a.*"));
    QVERIFY(m.Rows()[1].Shown());
    QCOMPARE(Rows(m.SQLText(), false).size(), 4);
}

void TestKvSQLBld::removeTable()
{
    TkvSQLDesignModel m;
    // Both joins touch the middle table, so removing it has to take both, together with the grid
    // row that uses its alias b.
    Build(m, {QStringLiteral("customer"), QStringLiteral("orders"), QStringLiteral("orders")},
          {QStringLiteral("0:cust_id:1:cust_id:L:0"), QStringLiteral("1:order_id:2:order_id:I:0")},
          {QStringLiteral("a.name||1||||"), QStringLiteral("b.amount||1||||"),
           QStringLiteral("c.status||1||||")});
    m.SetSelected(m.Tables()[1]);
    m.RemoveTable(m.Tables()[1]);
    // The removed box was the selected one; the model must not keep a pointer to it.
    QCOMPARE(m.Selected(), nullptr);
    QCOMPARE(m.Connects().size(), 0);
    // The third box keeps its alias c although b is free now, since the grid rows refer to it.
    QCOMPARE(DescribeDesign(m),
             (QStringList{QStringLiteral("table public.customer|a|"),
                          QStringLiteral("table public.orders|c|"),
                          QStringLiteral("row a.name||1||||"), QStringLiteral("row c.status||1||||")}));
    QVERIFY(!m.SQLText().contains(QLatin1String("b.")));
    // No join is left between the two tables, so the result is their product: 4 customers times 5
    // orders.
    QCOMPARE(Rows(m.SQLText(), false).size(), 4 * 5);

    // For the other kinds every row goes with the table; without a value INSERT writes its
    // first line only.
    TkvSQLDesignModel ins;
    ins.SetCatalog(FCatalog.get());
    ins.SetSQLType(sqltInsert);
    Build(ins, {QStringLiteral("orders")}, {}, {QStringLiteral("order_id||||||")});
    // The logon schema's table too is named with its schema.
    QCOMPARE(KvSqueezeText(ins.SQLText()), QStringLiteral("INSERTINTO\"public\".\"orders\""));
    ins.RemoveTable(ins.Tables().front());
    // The order_id row had no prefix that would tie it to a table, yet it goes with the box; the
    // one row left is the empty input row.
    QCOMPARE(ins.RowCount(), 1);
    QCOMPARE(ins.SQLText(), QString());
}

void TestKvSQLBld::renameAlias()
{
    TkvSQLDesignModel m;
    // The second row writes the alias as a capital A. Renaming has to find it as well, because
    // unquoted names do not differ by case in SQL.
    Build(m, {QStringLiteral("customer"), QStringLiteral("orders")},
          {QStringLiteral("0:cust_id:1:cust_id:I:0")},
          {QStringLiteral("a.name||1||||"), QStringLiteral("A.city||1||||= 'Tokyo'"),
           QStringLiteral("b.amount||1||||> a.cust_id")});
    m.ChangeAlias(m.Tables()[0], QStringLiteral("cu"));
    QCOMPARE(m.Cell(0, gcField), QStringLiteral("cu.name"));
    QCOMPARE(m.Cell(1, gcField), QStringLiteral("cu.city"));
    // The alias is replaced inside conditions too. Left as a.cust_id, it would refer to an alias
    // that the statement no longer has.
    QCOMPARE(m.Cell(2, gcCondition), QStringLiteral("> cu.cust_id"));
    QCOMPARE(Rows(m.SQLText(), false),
             Rows(QStringLiteral("SELECT c.name, c.city, o.amount FROM customer c, orders o WHERE "
                                 "c.cust_id = o.cust_id AND c.city = 'Tokyo' AND o.amount > "
                                 "c.cust_id"),
                  false));
    // Clearing the alias makes the quoted table name the prefix.
    m.ChangeAlias(m.Tables()[0], QString());
    QCOMPARE(m.Cell(0, gcField), QStringLiteral("\"customer\".name"));
    QVERIFY(!Rows(m.SQLText(), false).isEmpty());
}

void TestKvSQLBld::kindSwitch()
{
    TkvSQLDesignModel m;
    Build(m, {QStringLiteral("customer")}, {}, {QStringLiteral("a.name||1||||")});
    QVERIFY(!m.SQLText().isEmpty());
    // A starting text that the model would not write, so the empty string expected below must have
    // come through the callback.
    QString written = QStringLiteral("unchanged");
    m.OnSQLText = [&](const QString &t) { written = t; };
    // The host's switch to CREATE VIEW keeps the design.
    m.SetSQLDesign(true);
    m.SetSQLType(sqltCreateView);
    m.SetSQLDesign(false);
    QCOMPARE(m.Tables().size(), 1);
    // The filled row and the input row after it.
    QCOMPARE(m.RowCount(), 2);
    // A switch to UPDATE wipes drawing, grid and text.
    m.SetSQLType(sqltUpdate);
    QCOMPARE(m.Tables().size(), 0);
    QCOMPARE(m.RowCount(), 1);
    QCOMPARE(written, QString());
    // The saved text is emptied together with the drawing, so nothing of the former SELECT is left
    // behind.
    QCOMPARE(m.SaveSQL(), QString());
    QCOMPARE(m.ColumnHeader(gcAlias), QStringLiteral("値"));
    QVERIFY(!m.ShowColumnEditable());
}

void TestKvSQLBld::refusedText_data()
{
    QTest::addColumn<QString>("text");
    // Both texts are valid SQL, but a design of boxes, joins and grid rows has no place for a
    // second SELECT or a locking clause.
    QTest::newRow("union") << QStringLiteral("SELECT name FROM customer UNION SELECT status FROM orders");
    QTest::newRow("for update") << QStringLiteral("SELECT name FROM customer FOR UPDATE");
}

void TestKvSQLBld::refusedText()
{
    QFETCH(QString, text);
    TkvSQLDesignModel m;
    // The model is filled first, so the checks below show that a refused text clears the old
    // design and does not leave it beside text it does not match.
    Build(m, {QStringLiteral("customer")}, {}, {QStringLiteral("a.name||1||||")});
    QStringList warnings;
    m.OnWarning = [&](const QString &w) { warnings << w; };
    QVERIFY(!m.SQLToDesign(text));
    QCOMPARE(warnings, QStringList{QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。")});
    QCOMPARE(m.Tables().size(), 0);
    QCOMPARE(m.RowCount(), 1);
    // The refused text is remembered as the one the model is in step with. That is why the second
    // call answers true without reading: the user gets the message once, not each time the same
    // text is offered.
    QVERIFY(m.InStep(text));
    // The same text is not read (nor refused) again.
    QVERIFY(m.SQLToDesign(text));
    QCOMPARE(warnings.size(), 1);
}

KV_TEST_MAIN(TestKvSQLBld)
#include "test_kvsqlbld.moc"

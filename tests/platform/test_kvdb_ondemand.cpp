// Reading on demand against the real server: a result much larger than what is read stays partly
// read while other statements run on the same connection (look-ups, the program's savepoints, a
// second result, row changes, COMMIT), in auto-commit and inside the user's transaction; the rows
// read afterwards are the right ones; errors are those of the plain statement; Escape and the
// read callback stop a read and keep the rows; the end of the transaction ends the result.
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvtest.h"

#include <QSignalSpy>

#include <libpq-fe.h>

namespace {

constexpr int kRows = 1000; // rows of the table "item"
constexpr int kStep = 50;   // rows read at a time

// The first column of the dataset's rows, checked to be 1, 2, 3, ... (no gap, no repeat).
bool consecutive(const TkvQuery &q, int From = 1)
{
    for (int r = 0; r < q.RecordCount(); ++r)
        if (q.RowAsString(r, 0) != QString::number(From + r))
            return false;
    return true;
}

bool blockOpen(const TkvConnection &c)
{
    return PQtransactionStatus(c.Handle()) != PQTRANS_IDLE;
}

} // namespace

class TestKvdbOnDemand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void otherStatementsLeaveTheRestUnread_data();
    void otherStatementsLeaveTheRestUnread();
    void autoCommitChangeKeepsTheResultAsItBegan();
    void errorsAreThoseOfThePlainStatement_data();
    void errorsAreThoseOfThePlainStatement();
    void statementsNoCursorHandsOut_data();
    void statementsNoCursorHandsOut();
    void readAllStopsAndGoesOn();
    void escapeDuringAReadKeepsTheRows_data();
    void escapeDuringAReadKeepsTheRows();
    void escapeWhileABlockComesStopsAfterIt();
    void failureLaterInTheResult_data();
    void failureLaterInTheResult();
    void readingTransactionEndsWithItsResults();
    void parametersAndRowChanges_data();
    void parametersAndRowChanges();
    void sessionLostWhileAResultIsOpen();
    void definitionOfATableBeingRead_data();
    void definitionOfATableBeingRead();

private:
    void connect(TkvConnection &c);
    void open(TkvQuery &q, TkvConnection &c, const QString &sql);
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestKvdbOnDemand::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvdbod"));
    KV_REQUIRE_DB(*FDb);
}

void TestKvdbOnDemand::init()
{
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS item, note, scratch;"
                 "CREATE TABLE item (id int PRIMARY KEY, name text NOT NULL);"
                 "INSERT INTO item SELECT i, '品目' || i FROM generate_series(1, %1) i;"
                 "CREATE TABLE note (n int); INSERT INTO note VALUES (0);"
                 "CREATE TABLE scratch (id int);")
                 .arg(kRows)),
             QString());
}

void TestKvdbOnDemand::connect(TkvConnection &c)
{
    const KvServerInfo s = FDb->server();
    c.SetParam(QStringLiteral("Server"), s.host);
    c.SetParam(QStringLiteral("Port"), s.port);
    c.SetParam(QStringLiteral("Database"), FDb->name());
    c.SetParam(QStringLiteral("User_Name"), s.user);
    c.SetParam(QStringLiteral("Password"), s.password);
    c.Open();
}

void TestKvdbOnDemand::open(TkvQuery &q, TkvConnection &c, const QString &sql)
{
    q.SetConnection(&c);
    q.SetReadOnDemand(true);
    q.SetReadOnly(true);
    q.SetFetchSize(kStep);
    q.SetSQL(sql);
    q.Open();
}

// Whatever runs on the connection while a result is open reads none of its rest; reading on
// gives the right rows, unless the statement ended the transaction that held them.
void TestKvdbOnDemand::otherStatementsLeaveTheRestUnread_data()
{
    QTest::addColumn<bool>("userTransaction");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("rowsAtTheEnd");
    for (bool user : {false, true}) {
        const char *mode = user ? "user's transaction" : "auto-commit";
        for (const char *s : {"look-up", "query through Exec", "failing look-up", "program's savepoint",
                              "second result", "row change"})
            QTest::addRow("%s, %s", mode, s) << user << QString::fromLatin1(s) << kRows;
    }
    // In auto-commit a COMMIT (or ROLLBACK) has no transaction of the user's to end.
    QTest::addRow("auto-commit, COMMIT") << false << QStringLiteral("COMMIT") << kRows;
    QTest::addRow("auto-commit, ROLLBACK") << false << QStringLiteral("ROLLBACK") << kRows;
    QTest::addRow("user's transaction, COMMIT") << true << QStringLiteral("COMMIT") << kStep;
    QTest::addRow("user's transaction, ROLLBACK") << true << QStringLiteral("ROLLBACK") << kStep;
    QTest::addRow("user's transaction, rollback to a savepoint before it")
        << true << QStringLiteral("rollback to savepoint") << kStep;
}

void TestKvdbOnDemand::otherStatementsLeaveTheRestUnread()
{
    QFETCH(bool, userTransaction);
    QFETCH(QString, statement);
    QFETCH(int, rowsAtTheEnd);
    TkvConnection c;
    connect(c);
    if (userTransaction) {
        c.StartTransaction();
        c.Exec(QStringLiteral("SAVEPOINT before_result"));
    }
    TkvQuery q;
    open(q, c, QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    QSignalSpy cut(&q, &TkvQuery::cutShort);
    QCOMPARE(q.RecordCount(), kStep);
    QVERIFY(!q.AllFetched());
    QVERIFY(q.ReadsFromCursor());
    QCOMPARE(c.InTransaction(), userTransaction);

    if (statement == QLatin1String("look-up")) {
        TkvQuery other;
        other.SetConnection(&c);
        other.SetSQL(QStringLiteral("SELECT relname FROM pg_class WHERE relname = 'item'"));
        other.Open();
        other.FetchAll();
        QCOMPARE(other.AsString(0), QStringLiteral("item"));
    } else if (statement == QLatin1String("query through Exec")) {
        qint64 rows = 0;
        c.Exec(QStringLiteral("SELECT id FROM item"), &rows);
        QCOMPARE(rows, qint64(kRows));
    } else if (statement == QLatin1String("failing look-up")) {
        // As the program runs a look-up that may fail: under its savepoint.
        TkvSavepoint guard(&c);
        TkvQuery other;
        other.SetConnection(&c);
        other.SetSQL(QStringLiteral("SELECT no_such_column FROM item"));
        QVERIFY_THROWS_EXCEPTION(EkvDBError, other.Open());
        guard.End();
    } else if (statement == QLatin1String("program's savepoint")) {
        TkvSavepoint guard(&c);
        QCOMPARE(guard.Active(), userTransaction);
        c.Exec(QStringLiteral("SELECT count(*) FROM item"));
        guard.End();
    } else if (statement == QLatin1String("second result")) {
        TkvQuery second;
        open(second, c, QStringLiteral("SELECT id FROM item ORDER BY id DESC"));
        QCOMPARE(second.RecordCount(), kStep);
        QCOMPARE(second.AsString(0), QString::number(kRows));
        QCOMPARE(q.RecordCount(), kStep);
        second.FetchAll();
        QCOMPARE(second.RecordCount(), kRows);
        QCOMPARE(second.RowAsString(kRows - 1, 0), QStringLiteral("1"));
    } else if (statement == QLatin1String("row change")) {
        c.Exec(QStringLiteral("UPDATE note SET n = n + 1"));
        // Auto-commit commits it at once; the user's transaction keeps it to itself.
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT n FROM note")), userTransaction ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (statement == QLatin1String("COMMIT")) {
        c.Exec(QStringLiteral("COMMIT"));
    } else if (statement == QLatin1String("ROLLBACK")) {
        c.Exec(QStringLiteral("ROLLBACK"));
    } else if (statement == QLatin1String("rollback to savepoint")) {
        c.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT before_result"));
    }
    // Nothing of the rest was read for the statement.
    QCOMPARE(q.RecordCount(), kStep);
    if (userTransaction && rowsAtTheEnd == kRows) {
        QVERIFY(c.InTransaction());
        QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1); // the user's transaction is usable
    }
    if (!userTransaction)
        QVERIFY(!c.InTransaction());

    q.FetchAll();
    QCOMPARE(q.RecordCount(), rowsAtTheEnd);
    QVERIFY(consecutive(q));
    QVERIFY(q.AllFetched());
    QCOMPARE(q.CutShort(), rowsAtTheEnd != kRows);
    QCOMPARE(cut.count(), rowsAtTheEnd != kRows ? 1 : 0);
    if (q.CutShort())
        QVERIFY2(q.CutShortReason().contains(QStringLiteral("トランザクション")), qPrintable(q.CutShortReason()));
    QCOMPARE(q.RowAsString(rowsAtTheEnd - 1, 1), QStringLiteral("品目%1").arg(rowsAtTheEnd));
    // Read to its end, the result holds no transaction of its own open.
    if (!userTransaction)
        QVERIFY(!blockOpen(c));
    else if (statement == QLatin1String("row change")) {
        c.Commit();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT n FROM note")), QStringLiteral("1"));
    }
}

// In auto-commit a change commits at once, and a result opened before it reads on as it began:
// the rows not read yet show the values before the change, as every row of one statement does.
void TestKvdbOnDemand::autoCommitChangeKeepsTheResultAsItBegan()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    open(q, c, QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    QVERIFY(blockOpen(c)); // the reading transaction holds the cursor
    QVERIFY(!c.InTransaction());
    QCOMPARE(c.Exec(QStringLiteral("UPDATE item SET name = 'changed' WHERE id > 900")), qint64(100));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item WHERE name = 'changed'")), QStringLiteral("100"));
    QVERIFY(!blockOpen(c)); // committed: the server keeps the rest outside any transaction
    QCOMPARE(q.RecordCount(), kStep);
    QVERIFY(q.FetchAll());
    QCOMPARE(q.RecordCount(), kRows);
    QVERIFY(consecutive(q));
    QCOMPARE(q.RowAsString(kRows - 1, 1), QStringLiteral("品目%1").arg(kRows));
    QVERIFY(!q.CutShort());
    // A new statement sees the change.
    TkvQuery again;
    open(again, c, QStringLiteral("SELECT name FROM item WHERE id = 1000"));
    QCOMPARE(again.AsString(0), QStringLiteral("changed"));
    QVERIFY(!blockOpen(c));
}

// A statement the server refuses fails as it does without reading on demand (text, SQLSTATE,
// position), and leaves the user's transaction and its work as they were.
void TestKvdbOnDemand::errorsAreThoseOfThePlainStatement_data()
{
    QTest::addColumn<bool>("userTransaction");
    QTest::addColumn<QString>("sql");
    for (bool user : {false, true}) {
        const char *mode = user ? "user's transaction" : "auto-commit";
        QTest::addRow("%s, syntax error", mode) << user << QStringLiteral("SELECT id\nFRM item");
        QTest::addRow("%s, unknown column", mode) << user << QStringLiteral("SELECT id, nosuch FROM item");
        QTest::addRow("%s, bad constant", mode) << user << QStringLiteral("SELECT 'x'::int FROM item");
        QTest::addRow("%s, failure in the first rows", mode) << user << QStringLiteral("SELECT 1 / (id - id) FROM item");
    }
}

void TestKvdbOnDemand::errorsAreThoseOfThePlainStatement()
{
    QFETCH(bool, userTransaction);
    QFETCH(QString, sql);
    bool workKept = false;
    auto failure = [&](bool onDemand) {
        TkvConnection c;
        connect(c);
        if (userTransaction) {
            c.StartTransaction();
            c.Exec(QStringLiteral("UPDATE note SET n = 42"));
        }
        TkvQuery q;
        q.SetConnection(&c);
        q.SetReadOnDemand(onDemand);
        q.SetReadOnly(true);
        q.SetFetchSize(kStep);
        q.SetSQL(sql);
        EkvDBError error;
        try {
            q.Open();
            error.message = QStringLiteral("no error");
        } catch (const EkvDBError &e) {
            error = e;
        }
        if (onDemand) {
            // The work before the failure is still there, in a transaction that goes on; in
            // auto-commit no transaction stays open.
            if (userTransaction) {
                TkvQuery n;
                n.SetConnection(&c);
                n.SetSQL(QStringLiteral("SELECT n FROM note"));
                n.Open();
                workKept = n.AsString(0) == QLatin1String("42") && c.InTransaction();
            } else {
                workKept = !blockOpen(c);
            }
        }
        return error;
    };
    const EkvDBError plain = failure(false);
    const EkvDBError onDemand = failure(true);
    QVERIFY(!plain.sqlState.isEmpty());
    QCOMPARE(onDemand.message, plain.message);
    QCOMPARE(onDemand.text(), plain.text());
    QCOMPARE(onDemand.sqlState, plain.sqlState);
    QCOMPARE(onDemand.position, plain.position);
    QVERIFY(workKept);
}

// Statements that no cursor hands out still run and give their rows; those that change rows
// commit in auto-commit as always.
void TestKvdbOnDemand::statementsNoCursorHandsOut_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("cursor");
    QTest::newRow("values") << "VALUES (7), (8), (9)" << "7" << 3 << true;
    QTest::newRow("table") << "TABLE item" << "1" << kRows << true;
    QTest::newRow("end semicolon and comment") << "SELECT 5 FROM item; -- the end" << "5" << kRows << true;
    QTest::newRow("comment at the end") << "SELECT 6 FROM item -- the end" << "6" << kRows << true;
    QTest::newRow("with delete") << "WITH d AS (DELETE FROM item WHERE id <= 3 RETURNING id) SELECT count(*) FROM d"
                                 << "3" << 1 << false;
    QTest::newRow("insert returning") << "INSERT INTO scratch VALUES (4), (5) RETURNING id" << "4" << 2 << false;
    QTest::newRow("show") << "SHOW client_encoding" << "UTF8" << 1 << false;
    QTest::newRow("explain") << "EXPLAIN SELECT 1" << "Result  (cost=0.00..0.01 rows=1 width=4)" << 1 << false;
}

void TestKvdbOnDemand::statementsNoCursorHandsOut()
{
    QFETCH(QString, sql);
    QFETCH(QString, first);
    QFETCH(int, rows);
    QFETCH(bool, cursor);
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetReadOnDemand(true);
    q.SetReadOnly(true);
    q.SetFetchSize(1);
    q.SetSQL(sql);
    q.Open();
    QCOMPARE(q.AsString(0), first);
    QCOMPARE(q.ReadsFromCursor(), cursor);
    q.FetchAll();
    QCOMPARE(q.RecordCount(), rows);
    QVERIFY(!q.CutShort());
    q.Close();
    QVERIFY(!blockOpen(c));
    // What the statement changed is committed.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), sql.contains(QLatin1String("DELETE"))
                                                                           ? QString::number(kRows - 3)
                                                                           : QString::number(kRows));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM scratch")),
             sql.startsWith(QLatin1String("INSERT")) ? QStringLiteral("2") : QStringLiteral("0"));
}

// Reading the rest block after block asks the read callback now and then between two blocks: it
// sees the count grow, stops the read when asked (the rows read stay, the rest can still be read)
// and hears of the end.
void TestKvdbOnDemand::readAllStopsAndGoesOn()
{
    TkvConnection c;
    connect(c);
    QList<qint64> counts;
    int done = 0;
    bool stop = true;
    c.SetReadCallback([&](qint64 rows, bool end) {
        if (end) {
            ++done;
            return false;
        }
        counts << rows;
        return stop;
    });
    TkvQuery q;
    // The server takes a while every 10,000 rows, so that the callback is asked several times.
    open(q, c, QStringLiteral("SELECT g, CASE WHEN g % 10000 = 0 THEN pg_sleep(0.05) END FROM generate_series(1, 100000) g"));
    QSignalSpy fetched(&q, &TkvQuery::rowsFetched);
    QVERIFY(!q.FetchAll());
    QCOMPARE(counts.size(), 1);
    QCOMPARE(done, 1);
    const int read = q.RecordCount();
    QVERIFY2(read > kStep && read < 100000, qPrintable(QString::number(read)));
    QCOMPARE(counts.first(), qint64(read));
    QVERIFY(!q.AllFetched());
    QVERIFY(!q.CutShort());
    QVERIFY(consecutive(q));
    // The views heard of the rows read once.
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.first().at(0).toInt(), kStep);
    QCOMPARE(fetched.first().at(1).toInt(), read - kStep);
    // Last goes to the last row read.
    q.Last();
    QVERIFY(q.RecordCount() > read);
    QCOMPARE(q.RecNo(), q.RecordCount());
    // Going on reads the rest.
    counts.clear();
    stop = false;
    QVERIFY(q.FetchAll());
    QCOMPARE(q.RecordCount(), 100000);
    QVERIFY(consecutive(q));
    QVERIFY(!counts.isEmpty());
    for (int i = 1; i < counts.size(); ++i)
        QVERIFY(counts[i] > counts[i - 1]);
    QCOMPARE(done, 3);
    QVERIFY(!blockOpen(c));
}

// Escape while the server computes a block (the wait callback) cancels that read: the rows that
// came stay, the rest cannot be read, and the user's transaction goes on as it was.
void TestKvdbOnDemand::escapeDuringAReadKeepsTheRows_data()
{
    QTest::addColumn<bool>("userTransaction");
    QTest::newRow("auto-commit") << false;
    QTest::newRow("user's transaction") << true;
}

void TestKvdbOnDemand::escapeDuringAReadKeepsTheRows()
{
    QFETCH(bool, userTransaction);
    TkvConnection c;
    connect(c);
    if (userTransaction) {
        c.StartTransaction();
        c.Exec(QStringLiteral("UPDATE note SET n = 42"));
    }
    TkvQuery q;
    // Rows after the 100th take the server a long time each.
    open(q, c, QStringLiteral("SELECT g, CASE WHEN g > 100 THEN pg_sleep(1) END FROM generate_series(1, 1000) g"));
    QCOMPARE(q.RecordCount(), kStep);
    bool pressed = false;
    c.SetWaitCallback([&] { return pressed = true; });
    try {
        q.FetchAll();
        QFAIL("the read was not stopped");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("57014"));
    }
    c.SetWaitCallback(nullptr);
    QVERIFY(pressed);
    QVERIFY(q.RecordCount() >= kStep && q.RecordCount() <= 100);
    QVERIFY(consecutive(q));
    QVERIFY(q.CutShort());
    QVERIFY(q.AllFetched());
    QVERIFY(!q.FetchNext()); // nothing more, and no error again
    QCOMPARE(c.InTransaction(), userTransaction);
    TkvQuery n;
    n.SetConnection(&c);
    n.SetSQL(QStringLiteral("SELECT n FROM note"));
    n.Open();
    QCOMPARE(n.AsString(0), userTransaction ? QStringLiteral("42") : QStringLiteral("0"));
}

// Escape while a block of FetchAll is on its way and the server answers within a second: the
// block comes in whole, the read stops after it, and the rest can still be read.
void TestKvdbOnDemand::escapeWhileABlockComesStopsAfterIt()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    open(q, c, QStringLiteral("SELECT g, CASE WHEN g = 2000 THEN pg_sleep(0.3) END FROM generate_series(1, 100000) g"));
    bool pressed = false;
    c.SetWaitCallback([&] { return pressed = true; });
    QVERIFY(!q.FetchAll());
    QVERIFY(pressed);
    const int read = q.RecordCount();
    QVERIFY2(read > 2000 && read < 100000, qPrintable(QString::number(read)));
    QVERIFY(!q.AllFetched());
    QVERIFY(!q.CutShort());
    QVERIFY(consecutive(q));
    // The connection's own wait callback is back.
    pressed = false;
    QVERIFY_THROWS_EXCEPTION(EkvDBError, c.Exec(QStringLiteral("SELECT pg_sleep(0.3)")));
    QVERIFY(pressed);
    c.SetWaitCallback(nullptr);
    QVERIFY(q.FetchAll());
    QCOMPARE(q.RecordCount(), 100000);
    QVERIFY(consecutive(q));
}

// A row that fails further on in the result: the rows before it stay, the error is the server's,
// and another result open beside it reads on.
void TestKvdbOnDemand::failureLaterInTheResult_data()
{
    escapeDuringAReadKeepsTheRows_data();
}

void TestKvdbOnDemand::failureLaterInTheResult()
{
    QFETCH(bool, userTransaction);
    TkvConnection c;
    connect(c);
    if (userTransaction)
        c.StartTransaction();
    TkvQuery other, q;
    open(other, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
    open(q, c, QStringLiteral("SELECT id, 1 / (id - 500) FROM item ORDER BY id"));
    try {
        q.FetchAll();
        QFAIL("no error");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("22012"));
        QVERIFY(q.CutShortReason().contains(e.message));
    }
    QVERIFY(q.RecordCount() >= kStep && q.RecordCount() < 500);
    QVERIFY(consecutive(q));
    QVERIFY(q.CutShort());
    QCOMPARE(c.InTransaction(), userTransaction);
    QCOMPARE(other.RecordCount(), kStep);
    QVERIFY(other.FetchAll());
    QCOMPARE(other.RecordCount(), kRows);
    QVERIFY(consecutive(other));
}

// The program's reading transaction (auto-commit) is there only while a result reads in it:
// the last one read to its end or closed ends it.
void TestKvdbOnDemand::readingTransactionEndsWithItsResults()
{
    TkvConnection c;
    connect(c);
    {
        TkvQuery a, b;
        open(a, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
        QVERIFY(blockOpen(c));
        QVERIFY(!c.InTransaction());
        QVERIFY(c.InReading());
        open(b, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
        a.Close();
        QVERIFY(blockOpen(c));
        b.FetchAll();
        QVERIFY(!blockOpen(c));
        QVERIFY(!c.InReading());
        // A result of one block holds nothing open.
        open(a, c, QStringLiteral("SELECT id FROM item WHERE id <= 10"));
        QCOMPARE(a.RecordCount(), 10);
        QVERIFY(a.AllFetched());
        QVERIFY(!blockOpen(c));
        open(a, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
        QVERIFY(blockOpen(c));
    }
    // The dataset's end closes its cursor.
    QVERIFY(!blockOpen(c));
    // The program's own transaction block (KvRunTogether, BEGIN) commits its work, also while
    // a result is read.
    TkvQuery a;
    open(a, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
    KvRunTogether(&c, [&] { c.Exec(QStringLiteral("UPDATE note SET n = 7")); });
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT n FROM note")), QStringLiteral("7"));
    QVERIFY(a.FetchAll());
    QCOMPARE(a.RecordCount(), kRows);
    QVERIFY(consecutive(a));
    a.Close();
    QVERIFY(!blockOpen(c));
    // No cursor is left on the server.
    TkvQuery cursors;
    cursors.SetConnection(&c);
    cursors.SetSQL(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name <> ''"));
    cursors.Open();
    QCOMPARE(cursors.AsString(0), QStringLiteral("0"));
}

// A query with parameters whose rows can be changed: a change of a row read commits by the
// auto-commit switch, and the rest reads on; in the user's transaction it waits for the commit.
void TestKvdbOnDemand::parametersAndRowChanges_data()
{
    escapeDuringAReadKeepsTheRows_data();
}

void TestKvdbOnDemand::parametersAndRowChanges()
{
    QFETCH(bool, userTransaction);
    TkvConnection c;
    connect(c);
    c.SetAutoCommit(!userTransaction);
    if (userTransaction)
        c.StartTransaction();
    TkvQuery q;
    q.SetConnection(&c);
    q.SetReadOnDemand(true);
    q.SetFetchSize(kStep);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item WHERE id > :low ORDER BY id"));
    q.ParamByName(QStringLiteral("low")).value = 100;
    q.Open();
    QVERIFY(q.ReadsFromCursor());
    QCOMPARE(q.AsString(0), QStringLiteral("101"));
    QVERIFY(q.CanModify());
    q.Edit();
    q.SetValue(1, QStringLiteral("りんご"));
    q.Post();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 101")),
             userTransaction ? QStringLiteral("品目101") : QStringLiteral("りんご"));
    QCOMPARE(q.RecordCount(), kStep);
    QVERIFY(q.FetchAll());
    QCOMPARE(q.RecordCount(), kRows - 100);
    QVERIFY(consecutive(q, 101));
    QCOMPARE(q.RowAsString(0, 1), QStringLiteral("りんご"));
    if (userTransaction) {
        c.Commit();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 101")), QStringLiteral("りんご"));
    }
}

// The session ends while a result is open: the next read says so once, the rows read stay.
void TestKvdbOnDemand::sessionLostWhileAResultIsOpen()
{
    TkvConnection c;
    connect(c);
    QSignalSpy lost(&c, &TkvConnection::connectionLost);
    TkvQuery q;
    open(q, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
    QCOMPARE(FDb->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(c.BackendPID())), QString());
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.FetchNext());
    QCOMPARE(q.RecordCount(), kStep);
    QVERIFY(q.CutShort());
    QVERIFY2(q.CutShortReason().contains(QStringLiteral("切断")), qPrintable(q.CutShortReason()));
    QVERIFY(q.AllFetched());
    QCOMPARE(lost.count(), 1);
    QVERIFY(!q.FetchNext());
    q.Close();
    c.Open();
    open(q, c, QStringLiteral("SELECT id FROM item ORDER BY id"));
    QVERIFY(q.FetchAll());
    QCOMPARE(q.RecordCount(), kRows);
}

// A definition of the table a result reads (ALTER, DROP, TRUNCATE, CREATE INDEX) runs while the
// result is open: in auto-commit the server has kept the rest, which reads on; in the user's
// transaction the result ends first (a table a cursor still reads cannot be changed in the same
// session), with the rows read.
void TestKvdbOnDemand::definitionOfATableBeingRead_data()
{
    QTest::addColumn<bool>("userTransaction");
    QTest::addColumn<QString>("statement");
    for (bool user : {false, true}) {
        const char *mode = user ? "user's transaction" : "auto-commit";
        QTest::addRow("%s, alter", mode) << user << QStringLiteral("ALTER TABLE item ADD COLUMN extra int");
        QTest::addRow("%s, create index", mode) << user << QStringLiteral("CREATE INDEX item_name ON item (name)");
        QTest::addRow("%s, truncate", mode) << user << QStringLiteral("TRUNCATE item");
        QTest::addRow("%s, drop", mode) << user << QStringLiteral("DROP TABLE item");
        QTest::addRow("%s, do block", mode) << user << QStringLiteral("DO $$ BEGIN EXECUTE 'ALTER TABLE item ADD COLUMN extra int'; END $$");
    }
}

void TestKvdbOnDemand::definitionOfATableBeingRead()
{
    QFETCH(bool, userTransaction);
    QFETCH(QString, statement);
    TkvConnection c;
    connect(c);
    if (userTransaction)
        c.StartTransaction();
    TkvQuery q;
    open(q, c, QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    c.Exec(statement);
    QCOMPARE(q.RecordCount(), kStep);
    QCOMPARE(c.InTransaction(), userTransaction);
    q.FetchAll();
    QCOMPARE(q.RecordCount(), userTransaction ? kStep : kRows);
    QVERIFY(consecutive(q));
    QCOMPARE(q.CutShort(), userTransaction);
    if (userTransaction) {
        c.Commit();
        QVERIFY(!q.CutShortReason().isEmpty());
    }
}

KV_TEST_MAIN_CORE(TestKvdbOnDemand)
#include "test_kvdb_ondemand.moc"

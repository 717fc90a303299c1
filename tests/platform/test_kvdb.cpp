// The data-access layer against the real server.
#include "kvdb.h"
#include "kvdb_blocks.h"
#include "kvdb_savepoint.h"
#include "kvtest.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>

#include <array>

#include <libpq-fe.h>

class TestKvdb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void connectOutcomes_data();
    void connectOutcomes();
    void connectTimeout();
    void executeAndRowsAffected();
    void execRowsReturned_data();
    void execRowsReturned();
    void parametersReachServerAsValues();
    void transactions();
    void blocksEndedAreCounted_data();
    void blocksEndedAreCounted();
    void autoCommitSwitch_data();
    void autoCommitSwitch();
    void failedPostKeepsUserTransaction();
    void incrementalFetch();
    void errorMidStreamCutsShort();
    void otherStatementFinishesStream();
    void bookmarksAndLocate();
    void randomRowAccess();
    void rowEditingOnKeyedTable();
    void rowEditingStaleRow();
    void revertedFieldIsLeftOut_data();
    void revertedFieldIsLeftOut();
    void rowChangeReachingSeveralRowsIsUndone_data();
    void rowChangeReachingSeveralRowsIsUndone();
    void rowEditingWithoutKey();
    void readOnlyResults_data();
    void readOnlyResults();
    void largeValues();
    void storedValuesAsServerSent_data();
    void storedValuesAsServerSent();
    void structuredError();
    void cancelFromWaitCallback();
    void backendTerminated();
    void lossIsToldOnceWithTheServersReason_data();
    void lossIsToldOnceWithTheServersReason();
    void noticesAndMultiStatement();
    void controlsSuspended();
    void catalogGeneration_data();
    void catalogGeneration();
    void catalogGenerationOfSessionAndRows();
    void blockUnreadAsTheServerHasIt_data();
    void blockUnreadAsTheServerHasIt();
    void sentAheadAnswers_data();
    void sentAheadAnswers();
    void sentAheadFallsBack_data();
    void sentAheadFallsBack();
    void sentAheadSessionBreaks();
    void statementFromAWaitIsRefused_data();
    void statementFromAWaitIsRefused();
    void clientCharacterSets_data();
    void clientCharacterSets();
    void clientCharacterSetMatchesServer_data();
    void clientCharacterSetMatchesServer();
    void valueTheCharacterSetCannotHoldTold_data();
    void valueTheCharacterSetCannotHoldTold();
    void unconvertibleCharacterSetRefused_data();
    void unconvertibleCharacterSetRefused();
    void sessionLeavesUnconvertibleSet();
    void rowChangeOnValueTheSetCannotTellApart_data();
    void rowChangeOnValueTheSetCannotTellApart();
    void rowChangeRefusedForEveryCharacterReadAsAnother_data();
    void rowChangeRefusedForEveryCharacterReadAsAnother();

private:
    void connect(TkvConnection &c, const QString &password = QString());
    // Opens c under the client character set Encoding: the error's text when it fails, else empty.
    QString connectIn(TkvConnection &c, const QString &Encoding);
    std::unique_ptr<KvTestDatabase> FDb;
};

void TestKvdb::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvdb"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE item (id serial PRIMARY KEY, name text NOT NULL, qty int, price numeric(10,2),"
                 " born date, at timestamptz, flag boolean, pic bytea);"
                 "INSERT INTO item (name, qty, price, born, flag) SELECT '品目' || i, i, i * 1.5, date '2026-01-01' + i, i % 2 = 0"
                 " FROM generate_series(1, 1000) i;"
                 "CREATE TABLE nokey (a int, b text); INSERT INTO nokey VALUES (1, 'x'), (1, 'x');"
                 "CREATE VIEW nokey_view AS SELECT a, b FROM nokey;"
                 "CREATE TABLE ukey (code text NOT NULL UNIQUE, note text); INSERT INTO ukey VALUES ('A', 'a');"
                 "CREATE TABLE nullukey (code text UNIQUE, note text); INSERT INTO nullukey VALUES ('A', 'a');"
                 "CREATE TABLE inh_parent (id int PRIMARY KEY, v text);"
                 "CREATE TABLE inh_child (extra int) INHERITS (inh_parent);"
                 "INSERT INTO inh_parent VALUES (1, 'parent'); INSERT INTO inh_child VALUES (1, 'child', 5);")),
             QString());
}

void TestKvdb::connect(TkvConnection &c, const QString &password)
{
    const KvServerInfo s = FDb->server();
    c.SetParam(QStringLiteral("Server"), s.host);
    c.SetParam(QStringLiteral("Port"), s.port);
    c.SetParam(QStringLiteral("Database"), FDb->name());
    c.SetParam(QStringLiteral("User_Name"), s.user);
    c.SetParam(QStringLiteral("Password"), password.isNull() ? s.password : password);
    c.SetParam(QStringLiteral("ApplicationName"), QStringLiteral("kvp2r-test"));
    c.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
    c.Open();
}

QString TestKvdb::connectIn(TkvConnection &c, const QString &Encoding)
{
    c.SetParam(QStringLiteral("CharacterSet"), Encoding);
    try {
        connect(c);
    } catch (const EkvDBError &e) {
        return e.text();
    }
    return QString();
}

void TestKvdb::connectOutcomes_data()
{
    QTest::addColumn<bool>("goodPassword");
    QTest::newRow("good password") << true;
    QTest::newRow("bad password") << false;
}

void TestKvdb::connectOutcomes()
{
    QFETCH(bool, goodPassword);
    TkvConnection c;
    try {
        connect(c, goodPassword ? QString() : QStringLiteral("wrong-password"));
        QVERIFY(goodPassword);
        QVERIFY(c.Connected());
        QVERIFY(c.ServerVersion() >= 120000);
        QVERIFY(!c.ServerVersionText().isEmpty());
        TkvQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT current_setting('application_name'), current_setting('client_encoding')"));
        q.Open();
        QCOMPARE(q.AsString(0), QStringLiteral("kvp2r-test"));
        QCOMPARE(q.AsString(1), QStringLiteral("UTF8"));
    } catch (const EkvDBError &e) {
        QVERIFY2(!goodPassword, qPrintable(e.text()));
        QVERIFY(!c.Connected());
        QVERIFY2(e.text().contains(QLatin1String("password authentication failed")), qPrintable(e.text()));
        QVERIFY2(!e.text().contains(QLatin1String("wrong-password")), "the password is never part of an error");
    }
}

void TestKvdb::connectTimeout()
{
    // A listener that never answers: the TCP handshake completes in the kernel, the server greeting
    // never comes.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    TkvConnection c;
    c.SetParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    c.SetParam(QStringLiteral("Port"), QString::number(silent.serverPort()));
    c.SetParam(QStringLiteral("Database"), QStringLiteral("x"));
    c.SetParam(QStringLiteral("User_Name"), QStringLiteral("x"));
    c.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("2"));
    try {
        c.Open();
        QFAIL("connected to a silent listener");
    } catch (const EkvDBError &e) {
        QVERIFY2(e.text().contains(QLatin1String("timeout")) && e.text().contains(QLatin1String("expired")),
                 qPrintable(e.text()));
    }
    QVERIFY(!c.Connected());
}

void TestKvdb::executeAndRowsAffected()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("CREATE TEMP TABLE t (a int)"));
    q.ExecSQL();
    q.SetSQL(QStringLiteral("INSERT INTO t SELECT generate_series(1, 7)"));
    q.ExecSQL();
    QCOMPARE(q.RowsAffected(), 7);
    q.SetSQL(QStringLiteral("UPDATE t SET a = a + 1 WHERE a > :min"));
    q.ParamByName(QStringLiteral("MIN")).value = 4;
    q.ExecSQL();
    QCOMPARE(q.RowsAffected(), 3);
    QCOMPARE(q.CommandStatus(), QStringLiteral("UPDATE 3"));
    QCOMPARE(c.Exec(QStringLiteral("DELETE FROM t")), 7);
}

void TestKvdb::execRowsReturned_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("rows"); // -1: no result with rows
    QTest::newRow("query") << "SELECT generate_series(1, 3)" << qint64(3);
    QTest::newRow("empty query") << "SELECT 1 WHERE false" << qint64(0);
    QTest::newRow("returning") << "INSERT INTO r VALUES (1), (2) RETURNING a" << qint64(2);
    QTest::newRow("plain insert") << "INSERT INTO r VALUES (3)" << qint64(-1);
    QTest::newRow("definition") << "CREATE TEMP TABLE r2 (a int)" << qint64(-1);
    QTest::newRow("last of several") << "SELECT 1; INSERT INTO r VALUES (4)" << qint64(1);
}

void TestKvdb::execRowsReturned()
{
    QFETCH(QString, sql);
    QFETCH(qint64, rows);
    TkvConnection c;
    connect(c);
    c.Exec(QStringLiteral("CREATE TEMP TABLE r (a int)"));
    qint64 returned = 99;
    c.Exec(sql, &returned);
    QCOMPARE(returned, rows);
}

void TestKvdb::parametersReachServerAsValues()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    // A hostile value stays a value; a name used twice is bound once; a cast and a literal colon
    // stay as written.
    q.SetSQL(QStringLiteral("SELECT :v::text, :V = :v, 'a:b', :n IS NULL, $$:x$$"));
    QCOMPARE(q.ParamCount(), 2);
    q.ParamByName(QStringLiteral("v")).value = QStringLiteral("'); DROP TABLE item; --");
    q.ParamByName(QStringLiteral("n")).value = QVariant();
    q.Open();
    QCOMPARE(q.AsString(0), QStringLiteral("'); DROP TABLE item; --"));
    QCOMPARE(q.Value(1).toBool(), true);
    QCOMPARE(q.AsString(2), QStringLiteral("a:b"));
    QCOMPARE(q.Value(3).toBool(), true);
    QCOMPARE(q.AsString(4), QStringLiteral(":x"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("1000"));

    // Parameter creation off: the colon is text and the statement runs unchanged.
    q.SetParamCreate(false);
    q.SetSQL(QStringLiteral("SELECT ':plain' AS a, 1 AS b"));
    QCOMPARE(q.ParamCount(), 0);
    q.Open();
    QCOMPARE(q.AsString(QStringLiteral("a")), QStringLiteral(":plain"));
}

void TestKvdb::transactions()
{
    TkvConnection c;
    connect(c);
    c.Exec(QStringLiteral("CREATE TABLE tx (a int)"));
    QVERIFY(!c.InTransaction());
    c.StartTransaction();
    QVERIFY(c.InTransaction());
    c.Exec(QStringLiteral("INSERT INTO tx VALUES (1)"));
    c.Rollback();
    QVERIFY(!c.InTransaction());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM tx")), QStringLiteral("0"));
    c.StartTransaction();
    c.Exec(QStringLiteral("INSERT INTO tx VALUES (2)"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM tx")), QStringLiteral("0")); // not yet visible
    c.Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM tx")), QStringLiteral("1"));
    c.Exec(QStringLiteral("DROP TABLE tx"));
}

// Inside a block (with a savepoint "a" and a failed statement when asked), one text runs through
// Exec or a query's ExecSQL: the blocks it ends are counted, whatever the command tags say (a
// ROLLBACK TO SAVEPOINT is tagged ROLLBACK and ends none; a COMMIT of a block in error is tagged
// ROLLBACK and ends it), a routine's statement body taken as one statement.
void TestKvdb::blocksEndedAreCounted_data()
{
    QTest::addColumn<bool>("query");
    QTest::addColumn<bool>("failed"); // the block is in error before the text
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ended");
    for (bool query : {false, true}) {
        const auto row = [&](const char *Name, bool Failed, const char *Text, int Ended) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(query ? QStringLiteral("query") : QStringLiteral("exec"), QLatin1String(Name))))
                << query << Failed << QString::fromLatin1(Text) << Ended;
        };
        row("COMMIT", false, "COMMIT", 1);
        row("ROLLBACK AND CHAIN", false, "ROLLBACK AND CHAIN", 1);
        row("ROLLBACK TO", false, "ROLLBACK TO SAVEPOINT a", 0);
        row("COMMIT of a failed block", true, "COMMIT", 1);
        row("ROLLBACK TO, then COMMIT; BEGIN; ROLLBACK", false, "ROLLBACK WORK TO a; COMMIT; BEGIN; ROLLBACK", 2);
        row("a statement body, then ROLLBACK TO", false,
            "CREATE FUNCTION kv_one() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END; ROLLBACK TO a", 0);
        row("a query", false, "SELECT 1", 0);
    }
}

void TestKvdb::blocksEndedAreCounted()
{
    QFETCH(bool, query);
    QFETCH(bool, failed);
    QFETCH(QString, text);
    QFETCH(int, ended);
    TkvConnection c;
    connect(c);
    c.Exec(QStringLiteral("BEGIN"));
    c.Exec(QStringLiteral("SAVEPOINT a"));
    if (failed)
        QVERIFY_THROWS_EXCEPTION(EkvDBError, c.Exec(QStringLiteral("SELECT 1/0")));
    const quint64 before = KvBlocksEnded(&c);
    if (query) {
        TkvQuery q;
        q.SetConnection(&c);
        q.SetParamCreate(false);
        q.SetSQL(text);
        q.ExecSQL();
    } else {
        c.Exec(text);
    }
    QCOMPARE(KvBlocksEnded(&c) - before, quint64(ended));
}

void TestKvdb::autoCommitSwitch_data()
{
    QTest::addColumn<bool>("autoCommit");
    QTest::newRow("on: the change is committed at once") << true;
    QTest::newRow("off: the change waits in an open transaction") << false;
}

void TestKvdb::autoCommitSwitch()
{
    QFETCH(bool, autoCommit);
    TkvConnection c;
    connect(c);
    c.SetAutoCommit(autoCommit);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, qty FROM item WHERE id = 5"));
    q.Open();
    QVERIFY(!c.InTransaction());
    q.Edit();
    q.SetValue(QStringLiteral("qty"), 5000);
    q.Post();
    QCOMPARE(c.InTransaction(), !autoCommit);
    const QString seenOutside = FDb->scalar(QStringLiteral("SELECT qty FROM item WHERE id = 5"));
    QCOMPARE(seenOutside, autoCommit ? QStringLiteral("5000") : QStringLiteral("5"));
    if (!autoCommit) {
        c.Rollback();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT qty FROM item WHERE id = 5")), QStringLiteral("5"));
    } else {
        c.Exec(QStringLiteral("UPDATE item SET qty = 5 WHERE id = 5"));
    }
}

void TestKvdb::failedPostKeepsUserTransaction()
{
    TkvConnection c;
    connect(c);
    c.StartTransaction();
    c.Exec(QStringLiteral("UPDATE item SET qty = -1 WHERE id = 1"));
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item WHERE id = 2"));
    q.Open();
    q.Edit();
    q.SetValue(QStringLiteral("name"), QVariant()); // NOT NULL violation
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.Post());
    q.Cancel();
    // The earlier change of the user's own transaction is still there and can be committed.
    QCOMPARE(c.Exec(QStringLiteral("UPDATE item SET qty = qty WHERE id = 1 AND qty = -1")), 1);
    c.Rollback();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT qty FROM item WHERE id = 1")), QStringLiteral("1"));
}

void TestKvdb::incrementalFetch()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetFetchSize(50);
    QSignalSpy fetched(&q, &TkvQuery::rowsFetched);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    q.Open();
    QCOMPARE(q.RecordCount(), 50);
    QVERIFY(!q.AllFetched());
    QCOMPARE(q.Value(0).toInt(), 1);
    // The stored text of a row read in the first step stays readable while later steps come in.
    const QByteArrayView firstName = q.TextBytes(1);
    QCOMPARE(QString::fromUtf8(firstName), QStringLiteral("品目1"));
    q.SetRecNo(50);
    QCOMPARE(q.RecordCount(), 50);
    q.Next(); // needs the next step
    QCOMPARE(q.RecordCount(), 100);
    QCOMPARE(q.Value(0).toInt(), 51);
    QCOMPARE(fetched.count(), 2);
    q.Last();
    QVERIFY(q.AllFetched());
    QVERIFY(q.Eof());
    QCOMPARE(q.RecordCount(), 1000);
    QCOMPARE(q.AsString(1), QStringLiteral("品目1000"));
    QCOMPARE(QString::fromUtf8(q.TextBytes(1)), q.AsString(1));
    QCOMPARE(QString::fromUtf8(firstName), QStringLiteral("品目1"));
    QVERIFY(q.TextBytes(99).isEmpty());
    q.Next();
    QVERIFY(q.Eof());
    QCOMPARE(q.RecNo(), 1000);
    q.First();
    QVERIFY(q.Bof());
    QCOMPARE(q.Value(0).toInt(), 1);
    QCOMPARE(q.MoveBy(10), 10);
    QCOMPARE(q.Value(0).toInt(), 11);

    // A fetch size of -1 reads the whole result on Open, in one piece.
    fetched.clear();
    q.SetFetchSize(-1);
    q.Open();
    QVERIFY(q.AllFetched());
    QCOMPARE(q.RecordCount(), 1000);
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.first().at(1).toInt(), 1000);
    q.Last();
    QCOMPARE(q.AsString(1), QStringLiteral("品目1000"));
}

void TestKvdb::otherStatementFinishesStream()
{
    TkvConnection c;
    connect(c);
    TkvQuery big, other;
    big.SetConnection(&c);
    other.SetConnection(&c);
    big.SetFetchSize(10);
    big.SetSQL(QStringLiteral("SELECT id FROM item ORDER BY id"));
    big.Open();
    QCOMPARE(big.RecordCount(), 10);
    other.SetSQL(QStringLiteral("SELECT count(*) FROM item"));
    other.Open();
    QCOMPARE(other.AsString(0), QStringLiteral("1000"));
    // Nothing was lost: the first dataset was read to its end before the second statement ran.
    QVERIFY(big.AllFetched());
    QCOMPARE(big.RecordCount(), 1000);
    big.Last();
    QCOMPARE(big.Value(0).toInt(), 1000);
}

void TestKvdb::bookmarksAndLocate()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetFetchSize(20);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    q.Open();
    q.SetRecNo(7);
    const TkvBookmark seven = q.GetBookmark();
    QVERIFY(q.Locate({QStringLiteral("name")}, {QStringLiteral("品目500")}));
    QCOMPARE(q.Value(0).toInt(), 500);
    const TkvBookmark fiveHundred = q.GetBookmark();
    QVERIFY(q.CompareBookmarks(seven, fiveHundred) < 0);
    QVERIFY(q.CompareBookmarks(fiveHundred, seven) > 0);
    QCOMPARE(q.CompareBookmarks(seven, seven), 0);
    q.GotoBookmark(seven);
    QCOMPARE(q.Value(0).toInt(), 7);
    QVERIFY(!q.Locate({QStringLiteral("name")}, {QStringLiteral("missing")}));
    QVERIFY(q.Locate({QStringLiteral("NAME")}, {QStringLiteral("品目99")}, false, true)); // partial: 品目99
    QCOMPARE(q.Value(0).toInt(), 99);
    // A row inserted mid-way keeps every bookmark valid and ordered by position.
    q.GotoBookmark(seven);
    q.Insert();
    q.SetValue(QStringLiteral("name"), QStringLiteral("挿入"));
    q.Post();
    const TkvBookmark inserted = q.GetBookmark();
    QVERIFY(q.CompareBookmarks(inserted, seven) < 0);
    q.GotoBookmark(fiveHundred);
    QCOMPARE(q.Value(0).toInt(), 500);
    q.GotoBookmark(inserted);
    QVERIFY(q.Value(0).toInt() > 1000);
    q.Delete();
    QVERIFY(!q.BookmarkValid(inserted));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.GotoBookmark(inserted));
}

void TestKvdb::randomRowAccess()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetFetchSize(20);
    q.SetSQL(QStringLiteral("SELECT id, name, qty FROM item WHERE id <= 30 ORDER BY id"));
    q.Open();
    q.SetRecNo(3);
    QSignalSpy scrolled(&q, &TkvQuery::scrolled);
    // Reading other rows leaves the current one where it is and fetches nothing.
    QCOMPARE(q.RowAsString(9, 1), QStringLiteral("品目10"));
    QCOMPARE(q.RowAsString(0, 0), QStringLiteral("1"));
    QVERIFY(!q.RowIsNull(5, 2));
    QVERIFY(q.RowIsNull(25, 0)); // not fetched yet
    QCOMPARE(q.RowAsString(25, 0), QString());
    QCOMPARE(q.RowBookmark(25), TkvBookmark(0));
    QCOMPARE(q.RecordCount(), 20);
    QCOMPARE(q.RecNo(), 3);
    QCOMPARE(scrolled.count(), 0);
    const TkvBookmark b = q.RowBookmark(9);
    QVERIFY(b != 0);
    QCOMPARE(q.RowOfBookmark(b), 9);
    QCOMPARE(q.RowOfBookmark(TkvBookmark(999999)), -1);
    // The row being edited shows its pending values; others their stored ones.
    QVERIFY(!q.Modified());
    QCOMPARE(q.EditRow(), -1);
    q.Edit();
    QCOMPARE(q.EditRow(), 2);
    QVERIFY(!q.Modified());
    q.SetValue(2, QVariant());
    q.SetValue(1, QStringLiteral("変更"));
    QVERIFY(q.Modified());
    QCOMPARE(q.RowAsString(2, 1), QStringLiteral("変更"));
    QVERIFY(q.RowIsNull(2, 2));
    QCOMPARE(q.RowAsString(1, 1), QStringLiteral("品目2"));
    q.Cancel();
    QCOMPARE(q.RowAsString(2, 1), QStringLiteral("品目3"));
    QVERIFY(!q.RowIsNull(2, 2));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.RowIsNull(0, 7));
}

void TestKvdb::rowEditingOnKeyedTable()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name AS label, qty, price, born, flag, qty * 2 AS twice FROM item WHERE id <= 3 ORDER BY id"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    QVERIFY(q.FieldByName(QStringLiteral("id")).isKey);
    QVERIFY(q.FieldByName(QStringLiteral("twice")).readOnly);
    QCOMPARE(q.FieldByName(QStringLiteral("label")).readOnly, false);

    // Edit: only the changed column is written, through its real name behind the alias.
    q.SetRecNo(2);
    q.Edit();
    QCOMPARE(q.State(), dsEdit);
    q.SetValue(QStringLiteral("label"), QStringLiteral("変更 'quoted'"));
    q.SetValue(QStringLiteral("price"), QStringLiteral("12.345"));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.SetValue(QStringLiteral("twice"), 1));
    q.Post();
    QCOMPARE(q.State(), dsBrowse);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name || '|' || price FROM item WHERE id = 2")),
             QStringLiteral("変更 'quoted'|12.35"));
    QCOMPARE(q.AsString(QStringLiteral("price")), QStringLiteral("12.35")); // refreshed from the server

    // Cancel leaves the row as it was.
    q.Edit();
    q.SetValue(QStringLiteral("qty"), 99);
    QCOMPARE(q.Value(QStringLiteral("qty")).toInt(), 99);
    q.Cancel();
    QCOMPARE(q.Value(QStringLiteral("qty")).toInt(), 2);

    // Insert takes defaults (the serial) back from the server.
    q.Append();
    QCOMPARE(q.State(), dsInsert);
    q.SetValue(QStringLiteral("label"), QStringLiteral("新規"));
    q.SetValue(QStringLiteral("born"), QDate(2026, 12, 12));
    q.Post();
    const int newId = q.Value(QStringLiteral("id")).toInt();
    QVERIFY(newId > 1000);
    QCOMPARE(q.RecordCount(), 4);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT born FROM item WHERE id = %1").arg(newId)), QStringLiteral("2026-12-12"));

    // Delete.
    q.Delete();
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item WHERE id = %1").arg(newId)), QStringLiteral("0"));

    // A unique key on a not-null column serves when there is no primary key.
    q.SetSQL(QStringLiteral("SELECT note, code FROM ukey"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    q.Edit();
    q.SetValue(QStringLiteral("note"), QStringLiteral("b"));
    q.Post();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT note FROM ukey WHERE code = 'A'")), QStringLiteral("b"));
}

void TestKvdb::revertedFieldIsLeftOut_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("twice"); // the field was set twice before it was taken back
    QTest::newRow("new row") << true << false;
    QTest::newRow("new row, set twice") << true << true;
    QTest::newRow("row edited") << false << false;
    QTest::newRow("row edited, set twice") << false << true;
}

// A field whose change is taken back has none: the row's write leaves its column out (a new
// row's NOT NULL column takes its default), and the row reads the field as it was.
void TestKvdb::revertedFieldIsLeftOut()
{
    QFETCH(bool, insert);
    QFETCH(bool, twice);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS rev;"
                                      " CREATE TABLE rev (id serial PRIMARY KEY, name text, d date NOT NULL DEFAULT '2000-01-01');"
                                      " INSERT INTO rev (name, d) VALUES ('one', '2026-03-04')")),
             QString());
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name, d FROM rev ORDER BY id"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    if (insert)
        q.Append();
    else
        q.Edit();
    const QString before = q.AsString(QStringLiteral("d"));
    q.SetValue(QStringLiteral("name"), QStringLiteral("new"));
    q.SetValue(QStringLiteral("d"), QVariant());
    if (twice)
        q.SetValue(QStringLiteral("d"), QStringLiteral("2026-05-06"));
    QVERIFY(q.FieldModified(2));
    q.RevertField(QStringLiteral("d"));
    QVERIFY(!q.FieldModified(2));
    QVERIFY(q.FieldModified(1));
    QVERIFY(q.Modified());
    QCOMPARE(q.AsString(QStringLiteral("d")), before);
    QCOMPARE(q.IsNull(2), insert);
    q.Post();
    QCOMPARE(q.State(), dsBrowse);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id || ' ' || name || ' ' || d, ',' ORDER BY id) FROM rev")),
             insert ? QStringLiteral("1 one 2026-03-04,2 new 2000-01-01") : QStringLiteral("1 new 2026-03-04"));
    // The row holds what the server wrote.
    QCOMPARE(q.AsString(QStringLiteral("d")), insert ? QStringLiteral("2000-01-01") : QStringLiteral("2026-03-04"));
    // Outside an edit there is nothing to take back.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.RevertField(2));
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE rev")), QString());
}

void TestKvdb::rowEditingWithoutKey()
{
    // Rows alike in every value, NULLs, and types without an equality operator (json, point).
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE kless (n int, j json, p point, t text, bin bytea);"
                 "INSERT INTO kless VALUES (1, '{\"a\": 1}', '(1,2)', NULL, '\\x00ff'), (1, '{\"a\": 1}', '(1,2)', NULL, '\\x00ff'),"
                 " (2, NULL, NULL, 'two', NULL);"
                 "CREATE TABLE klesspart (k int, v text) PARTITION BY LIST (k);"
                 "CREATE TABLE klesspart1 PARTITION OF klesspart FOR VALUES IN (1);"
                 "CREATE TABLE klesspart2 PARTITION OF klesspart FOR VALUES IN (2);"
                 "INSERT INTO klesspart VALUES (1, 'a'), (2, 'a');")),
             QString());
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT * FROM kless ORDER BY n"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    QVERIFY(!q.FieldByName(QStringLiteral("n")).isKey);

    // An edit of one of two alike rows changes that one only.
    q.SetRecNo(1);
    q.Edit();
    q.SetValue(QStringLiteral("t"), QStringLiteral("changed"));
    q.Post();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(n || ':' || coalesce(t, '-'), ',' ORDER BY n, t) FROM kless")),
             QStringLiteral("1:changed,1:-,2:two"));
    QCOMPARE(q.AsString(QStringLiteral("t")), QStringLiteral("changed"));

    // The edited row is found again by its new values; a delete of the other alike row leaves it.
    q.Edit();
    q.SetValue(QStringLiteral("n"), 5);
    q.Post();
    q.SetRecNo(2);
    QCOMPARE(q.AsString(QStringLiteral("t")), QString());
    q.Delete();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(n || ':' || coalesce(t, '-'), ',' ORDER BY n) FROM kless")),
             QStringLiteral("2:two,5:changed"));

    // A row another session changed meanwhile is not found: nothing is written.
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE kless SET t = 'elsewhere' WHERE n = 2")), QString());
    for (q.First(); !q.Eof() && q.AsString(QStringLiteral("n")) != QStringLiteral("2"); q.Next()) {
    }
    QVERIFY(!q.Eof());
    q.Edit();
    q.SetValue(QStringLiteral("t"), QStringLiteral("mine"));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.Post());
    q.Cancel();
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.Delete());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT t FROM kless WHERE n = 2")), QStringLiteral("elsewhere"));

    // A partitioned table: the row of the partition shown, not its neighbour at the same place.
    q.SetSQL(QStringLiteral("SELECT * FROM klesspart ORDER BY k"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    q.SetRecNo(2);
    q.Edit();
    q.SetValue(QStringLiteral("v"), QStringLiteral("b"));
    q.Post();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(k || v, ',' ORDER BY k) FROM klesspart")), QStringLiteral("1a,2b"));
}

void TestKvdb::rowEditingStaleRow()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item WHERE id = 10"));
    q.Open();
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE item SET id = 100010 WHERE id = 10")), QString());
    q.Edit();
    q.SetValue(1, QStringLiteral("gone"));
    try {
        q.Post();
        QFAIL("a post to a row that is gone reported success");
    } catch (const EkvDBError &e) {
        QVERIFY(e.text().contains(QStringLiteral("見つかりません")));
    }
    q.Cancel();
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE item SET id = 10 WHERE id = 100010")), QString());
}

void TestKvdb::rowChangeReachingSeveralRowsIsUndone_data()
{
    QTest::addColumn<int>("mode"); // 0 auto-commit on, 1 auto-commit off, 2 the user's block
    QTest::addColumn<bool>("deleting");
    for (int mode = 0; mode < 3; ++mode) {
        const char *name[] = {"auto-commit", "switch off", "user's block"};
        QTest::newRow(qPrintable(QStringLiteral("update, %1").arg(QLatin1String(name[mode])))) << mode << false;
        QTest::newRow(qPrintable(QStringLiteral("delete, %1").arg(QLatin1String(name[mode])))) << mode << true;
    }
}

void TestKvdb::rowChangeReachingSeveralRowsIsUndone()
{
    // The parent's key does not cover its child's rows: the key of the child's row shown through
    // the parent finds the parent's row too. The change must not reach either of them.
    QFETCH(int, mode);
    QFETCH(bool, deleting);
    const QString rows = QStringLiteral("SELECT string_agg(tableoid::regclass || ':' || v, ',' ORDER BY v) FROM inh_parent");
    const QString before = FDb->scalar(rows);
    QCOMPARE(before, QStringLiteral("inh_child:child,inh_parent:parent"));
    TkvConnection c;
    connect(c);
    c.SetAutoCommit(mode == 0);
    if (mode == 2)
        c.StartTransaction();
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, v FROM inh_parent ORDER BY v"));
    q.Open();
    QVERIFY(q.CanModify());
    QCOMPARE(q.AsString(1), QStringLiteral("child"));
    try {
        if (deleting) {
            q.Delete();
        } else {
            q.Edit();
            q.SetValue(1, QStringLiteral("changed"));
            q.Post();
        }
        QFAIL("a change that reached two rows was taken");
    } catch (const EkvDBError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("2 件")), qPrintable(e.text()));
    }
    if (!deleting)
        q.Cancel();
    QCOMPARE(q.RecordCount(), 2);
    // Nothing changed, and a transaction block the change ran in is still usable.
    QCOMPARE(c.Exec(QStringLiteral("UPDATE item SET qty = qty WHERE id = 1")), 1);
    if (mode != 0)
        c.Commit();
    QVERIFY(!c.InTransaction());
    QCOMPARE(FDb->scalar(rows), before);
}

void TestKvdb::readOnlyResults_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("readOnlySwitch");
    QTest::newRow("table without key, not every column") << "SELECT b FROM nokey" << false;
    QTest::newRow("unique key on a nullable column") << "SELECT code FROM nullukey" << false;
    QTest::newRow("view without key") << "SELECT a, b FROM nokey_view" << false;
    QTest::newRow("key column not selected") << "SELECT name FROM item WHERE id < 3" << false;
    QTest::newRow("join of two tables") << "SELECT i.id, k.a FROM item i, nokey k WHERE i.id = 1" << false;
    QTest::newRow("expressions only") << "SELECT 1 AS x, now()" << false;
    QTest::newRow("read-only switch") << "SELECT id, name FROM item WHERE id = 1" << true;
}

void TestKvdb::readOnlyResults()
{
    QFETCH(QString, sql);
    QFETCH(bool, readOnlySwitch);
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetReadOnly(readOnlySwitch);
    q.SetSQL(sql);
    q.Open();
    QVERIFY(!q.CanModify());
    QVERIFY(!q.ReadOnlyReason().isEmpty());
    try {
        q.Edit();
        QFAIL("edit of a read-only result");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.text(), q.ReadOnlyReason());
    }
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.Delete());
    QCOMPARE(q.State(), dsBrowse);
}

void TestKvdb::largeValues()
{
    TkvConnection c;
    connect(c);
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (auto &ch : big)
        ch = char(gen.bounded(256));
    bytes += big;
    const QString text = QStringLiteral("長い文字列\n'\"\\ ") + QString(200000, QLatin1Char('x'));

    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name, pic FROM item WHERE id = 20"));
    q.Open();
    QVERIFY(q.FieldByName(QStringLiteral("pic")).isBinary());
    q.Edit();
    {
        auto w = q.CreateBlobStream(q.FieldIndex(QStringLiteral("pic")), QIODevice::WriteOnly);
        QCOMPARE(w->write(bytes), qint64(bytes.size()));
        w->close();
        auto t = q.CreateBlobStream(q.FieldIndex(QStringLiteral("name")), QIODevice::WriteOnly);
        t->write(text.toUtf8());
    } // closing by destruction stores the value too
    q.Post();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT md5(pic) FROM item WHERE id = 20")),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));

    // Read back through a fresh dataset, both as value and as a stream.
    q.SetSQL(QStringLiteral("SELECT pic, name FROM item WHERE id = 20"));
    q.Open();
    QCOMPARE(q.AsBytes(0), bytes);
    auto r = q.CreateBlobStream(0, QIODevice::ReadOnly);
    QCOMPARE(r->readAll(), bytes);
    auto rt = q.CreateBlobStream(1, QIODevice::ReadOnly);
    QCOMPARE(QString::fromUtf8(rt->readAll()), text);
    QCOMPARE(q.AsString(1), text);

    // Binary values as parameters.
    q.SetSQL(QStringLiteral("SELECT length(:b::bytea), :b::bytea = decode('00ff', 'hex')"));
    q.ParamByName(QStringLiteral("b")).value = QByteArray::fromHex("00ff");
    q.Open();
    QCOMPARE(q.Value(0).toInt(), 2);
    QCOMPARE(q.Value(1).toBool(), true);
}

void TestKvdb::storedValuesAsServerSent_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("every kind of value, NULL and empty apart")
        << QStringLiteral(
               "SELECT i, CASE WHEN i % 3 = 0 THEN NULL ELSE i::text END,"
               " CASE WHEN i % 5 = 0 THEN '' WHEN i % 5 = 1 THEN NULL ELSE repeat('値', i % 40) END,"
               " (i * 1.25)::numeric(12,2), i % 2 = 0, date '2026-01-01' + i,"
               " timestamptz '2026-01-01 00:00+00' + i * interval '1 minute', decode(md5(i::text), 'hex'),"
               " CASE WHEN i % 7 = 0 THEN ''::bytea WHEN i % 7 = 1 THEN NULL ELSE '\\x00ff'::bytea END,"
               " i::float8 / 3, ARRAY[i, NULL], json_build_object('i', i), NULL::int, ''::text"
               " FROM generate_series(1, 3000) i");
    QString wide = QStringLiteral("SELECT i");
    for (int k = 0; k < 70; ++k)
        wide += QStringLiteral(", CASE WHEN (i + %1) % 4 = 0 THEN NULL WHEN (i + %1) % 4 = 1 THEN '' ELSE (i * %1)::text END")
                    .arg(k);
    QTest::newRow("a row wider than 64 fields") << wide + QStringLiteral(" FROM generate_series(1, 500) i");
    QTest::newRow("values larger than a chunk of rows")
        << QStringLiteral("SELECT i, CASE WHEN i = 2 THEN repeat('x', 9 * 1024 * 1024) || i ELSE i::text END, NULL::text"
                          " FROM generate_series(1, 3) i");
    QTest::newRow("no rows") << QStringLiteral("SELECT 1 AS a, NULL::text AS b WHERE false");
}

// Whatever way the rows come (in steps, one result per row, or all at once) and however the
// dataset keeps them, each value reads as the server's own text, NULL told apart from an empty
// text, beside the same statement's result read straight through libpq.
void TestKvdb::storedValuesAsServerSent()
{
    QFETCH(QString, sql);
    TkvConnection c;
    connect(c);
    PGresult *direct = PQexec(c.Handle(), sql.toUtf8().constData());
    QCOMPARE(PQresultStatus(direct), PGRES_TUPLES_OK);
    const int rows = PQntuples(direct), fields = PQnfields(direct);
    struct Mode {
        int fetchSize;
        bool readOnly;
        bool keepMemory = false; // opened before over other rows, whose memory it keeps
    };
    for (const Mode m : {Mode{7, true}, Mode{7, false}, Mode{-1, true}, Mode{50, true}, Mode{-1, true, true}, Mode{7, true, true}}) {
        TkvQuery q;
        q.SetConnection(&c);
        q.SetFetchSize(m.fetchSize);
        q.SetReadOnly(m.readOnly);
        if (m.keepMemory) {
            // Rows of another shape, in several chunks, whose memory the compared rows take over.
            q.SetKeepRowMemory(true);
            q.SetSQL(QStringLiteral("SELECT repeat('y', 100 + i % 50), NULL::text, i FROM generate_series(1, 5000) i"));
            q.Open();
            q.FetchAll();
            q.Close();
        }
        q.SetSQL(sql);
        q.Open();
        q.FetchAll();
        const QByteArray mode = "fetch size " + QByteArray::number(m.fetchSize) + (m.readOnly ? " read-only" : "") +
                                (m.keepMemory ? " over kept memory" : "");
        QVERIFY2(q.RecordCount() == rows, mode);
        QVERIFY2(q.FieldCount() == fields, mode);
        for (int f = 0; f < fields; ++f)
            QVERIFY2(q.Fields()[size_t(f)].typeOid == PQftype(direct, f), mode);
        for (int r = 0; r < rows; ++r) {
            for (int f = 0; f < fields; ++f) {
                const bool null = PQgetisnull(direct, r, f);
                const QByteArray text(PQgetvalue(direct, r, f), PQgetlength(direct, r, f));
                const QByteArray where = mode + " row " + QByteArray::number(r) + " field " + QByteArray::number(f);
                QVERIFY2(q.RowIsNull(r, f) == null, where);
                QVERIFY2(q.RowAsString(r, f) == QString::fromUtf8(text), where);
            }
        }
        // The current row's reads go through the same storage.
        if (rows > 0) {
            q.Last();
            for (int f = 0; f < fields; ++f) {
                QVERIFY2(q.IsNull(f) == bool(PQgetisnull(direct, rows - 1, f)), mode);
                QVERIFY2(q.TextBytes(f) == QByteArrayView(PQgetvalue(direct, rows - 1, f), PQgetlength(direct, rows - 1, f)),
                         mode);
            }
        }
    }
    PQclear(direct);
}

void TestKvdb::structuredError()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT 1 FROM item WHER id = 1"));
    try {
        q.Open();
        QFAIL("syntax error not raised");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("42601"));
        QCOMPARE(e.severity, QStringLiteral("ERROR"));
        QCOMPARE(e.position, 25); // at "id": "WHER" reads as an alias
        QVERIFY(e.text().contains(e.message));
    }
    c.Exec(QStringLiteral("CREATE TEMP TABLE u (k int CONSTRAINT u_k UNIQUE)"));
    c.Exec(QStringLiteral("INSERT INTO u VALUES (1)"));
    try {
        c.Exec(QStringLiteral("INSERT INTO u VALUES (1)"));
        QFAIL("unique violation not raised");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("23505"));
        QCOMPARE(e.constraintName, QStringLiteral("u_k"));
        QCOMPARE(e.tableName, QStringLiteral("u"));
        QVERIFY(e.detail.contains(QLatin1String("(k)=(1)")));
    }
    try {
        c.Exec(QStringLiteral("DO $$ BEGIN RAISE EXCEPTION 'ひどい' USING DETAIL = 'd', HINT = 'h', ERRCODE = 'P0001'; END $$"));
        QFAIL("raise not raised");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.message, QStringLiteral("ひどい"));
        QCOMPARE(e.detail, QStringLiteral("d"));
        QCOMPARE(e.hint, QStringLiteral("h"));
        QCOMPARE(e.sqlState, QStringLiteral("P0001"));
    }
    QVERIFY(c.Connected()); // errors leave the connection usable
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
}

void TestKvdb::cancelFromWaitCallback()
{
    TkvConnection c;
    connect(c);
    int calls = 0;
    c.SetWaitCallback([&] { return ++calls >= 3; }); // "Escape" after ~150 ms
    try {
        c.Exec(QStringLiteral("SELECT pg_sleep(20)"));
        QFAIL("not cancelled");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("57014"));
    }
    c.SetWaitCallback(nullptr);
    QVERIFY(c.Connected());
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
}

void TestKvdb::errorMidStreamCutsShort()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetFetchSize(50);
    q.SetSQL(QStringLiteral("SELECT 1 / (5000 - g) FROM generate_series(1, 10000) g"));
    q.Open();
    QCOMPARE(q.RecordCount(), 50);
    QVERIFY(!q.CutShort());
    try {
        q.FetchAll();
        QFAIL("the division by zero was not reported");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("22012"));
    }
    QVERIFY(q.AllFetched());
    QVERIFY(q.CutShort());
    QVERIFY(q.RecordCount() >= 50 && q.RecordCount() < 5000);
    // The session goes on.
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
}

void TestKvdb::backendTerminated()
{
    TkvConnection c;
    connect(c);
    QSignalSpy lost(&c, &TkvConnection::connectionLost);
    const int pid = c.BackendPID();
    bool killed = false;
    c.SetWaitCallback([&] {
        if (!killed) {
            killed = true;
            FDb->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        }
        return false;
    });
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT pg_sleep(20)"));
    try {
        q.Open();
        QFAIL("statement survived a terminated backend");
    } catch (const EkvDBError &e) {
        QVERIFY2(e.sqlState == QLatin1String("57P01") || e.sqlState == QLatin1String("08006"), qPrintable(e.sqlState + e.text()));
    }
    QVERIFY(killed);
    QVERIFY(!c.Connected());
    QCOMPARE(lost.count(), 1);
    QVERIFY(!q.Active());
    // Further use reports the closed connection instead of crashing.
    QVERIFY_THROWS_EXCEPTION(EkvDBError, q.Open());
    QVERIFY_THROWS_EXCEPTION(EkvDBError, c.Exec(QStringLiteral("SELECT 1")));
    // And the connection can be opened again.
    c.SetWaitCallback(nullptr);
    c.Open();
    QVERIFY(c.Connected());
}

void TestKvdb::lossIsToldOnceWithTheServersReason_data()
{
    QTest::addColumn<QString>("how"); // the statement that finds the loss
    QTest::newRow("statement") << "exec";
    QTest::newRow("query") << "query";
    QTest::newRow("own session ended by itself") << "self";
}

// The first statement that finds the session ended says so in one text: the program's sentence,
// then the server's reason once, without libpq's generic lines. It is told once: the next error
// of the same session has nothing more to tell, and a new session's loss is told again.
void TestKvdb::lossIsToldOnceWithTheServersReason()
{
    QFETCH(QString, how);
    TkvConnection c;
    connect(c);
    const quint64 session = c.Session();
    QVERIFY(session > 0);
    const int pid = c.BackendPID();
    if (how != QLatin1String("self"))
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)), QStringLiteral("t"));
    EkvDBError first;
    try {
        if (how == QLatin1String("query")) {
            TkvQuery q;
            q.SetConnection(&c);
            q.SetSQL(QStringLiteral("SELECT 1"));
            q.Open();
        } else if (how == QLatin1String("self")) {
            c.Exec(QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())"));
        } else {
            c.Exec(QStringLiteral("SELECT 1"));
        }
        QFAIL("the statement ran on an ended session");
    } catch (const EkvDBError &e) {
        first = e;
    }
    QVERIFY(c.Lost());
    QCOMPARE(first.lostSession, session);
    const QString reason = QStringLiteral("terminating connection due to administrator command");
    QVERIFY2(first.text().startsWith(QStringLiteral("データベースとの接続が切断されました。\n")), qPrintable(first.text()));
    QCOMPARE(first.text().count(reason), 1);
    QVERIFY2(!first.text().contains(QStringLiteral("server closed the connection")), qPrintable(first.text()));
    QVERIFY2(!first.text().contains(QStringLiteral("This probably means")), qPrintable(first.text()));
    QVERIFY(!KvLossTold(session));
    QCOMPARE(KvLossText(first), first.text());
    QVERIFY(KvLossTold(session));
    // A later statement on the same session: nothing more to tell.
    try {
        c.Exec(QStringLiteral("SELECT 1"));
        QFAIL("the statement ran on an ended session");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.lostSession, session);
        QCOMPARE(KvLossText(e), QString());
    }
    QCOMPARE(KvTakeLossText(session), QString());
    // Other errors are told as they are.
    c.Open();
    QVERIFY(c.Session() > session);
    try {
        c.Exec(QStringLiteral("SELECT * FROM no_such_table"));
        QFAIL("no error");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.lostSession, quint64(0));
        QCOMPARE(KvLossText(e), e.text());
    }
    // The new session's loss is told again.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(c.BackendPID())), QStringLiteral("t"));
    QVERIFY_THROWS_EXCEPTION(EkvDBError, c.Exec(QStringLiteral("SELECT 1")));
    QVERIFY2(KvTakeLossText(c.Session()).contains(reason), "the new session's loss is told");
    QCOMPARE(KvTakeLossText(c.Session()), QString());
}

void TestKvdb::noticesAndMultiStatement()
{
    TkvConnection c;
    connect(c);
    QSignalSpy notices(&c, &TkvConnection::noticeReceived);
    c.Exec(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'お知らせ %', 1; END $$"));
    QCOMPARE(notices.count(), 1);
    QVERIFY(c.Notices().constLast().contains(QStringLiteral("お知らせ 1")));
    // A text of several statements opens with the simple protocol; its rows are the dataset.
    TkvQuery q;
    q.SetConnection(&c);
    q.SetParamCreate(false);
    q.SetSQL(QStringLiteral("SET LOCAL work_mem = '8MB'; SELECT id, name FROM item WHERE id <= 3 ORDER BY id"));
    q.Open();
    q.Last();
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(q.FieldCount(), 2);
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
}

void TestKvdb::controlsSuspended()
{
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id FROM item ORDER BY id"));
    q.Open();
    QSignalSpy scrolled(&q, &TkvQuery::scrolled);
    QSignalSpy reset(&q, &TkvQuery::dataSetChanged);
    q.DisableControls();
    q.DisableControls();
    for (int i = 0; i < 10; ++i)
        q.Next();
    q.EnableControls();
    QCOMPARE(scrolled.count(), 0);
    QCOMPARE(reset.count(), 0); // still suspended once
    q.EnableControls();
    QCOMPARE(reset.count(), 1);
    q.Next();
    QCOMPARE(scrolled.count(), 1);
    QCOMPARE(q.Value(0).toInt(), 12);
}

// What moves the catalogue generation: every statement that is not a plain query, however it
// is sent and whether it succeeds or not; plain queries, savepoints set or released, a block
// begun and the search path set leave it alone.
void TestKvdb::catalogGeneration_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("how"); // Exec, ExecSQL, Open or read-only Open; "in a block": after BEGIN and SAVEPOINT a
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("fails");
    QTest::newRow("SELECT, Exec") << "SELECT 1" << "Exec" << false << false;
    QTest::newRow("SELECT, ExecSQL") << "SELECT 1" << "ExecSQL" << false << false;
    QTest::newRow("SELECT of a keyed table, Open") << "SELECT * FROM item WHERE id < 3" << "Open" << false << false;
    QTest::newRow("WITH, Open") << "WITH x AS (SELECT 1 AS a) SELECT a FROM x" << "Open" << false << false;
    QTest::newRow("SHOW, Open") << "SHOW search_path" << "Open" << false << false;
    QTest::newRow("failing SELECT, Open") << "SELECT * FROM no_such_table" << "Open" << false << true;
    QTest::newRow("CREATE, Exec") << "CREATE TABLE gen_a (x int)" << "Exec" << true << false;
    QTest::newRow("CREATE, ExecSQL") << "CREATE TABLE gen_b (x int)" << "ExecSQL" << true << false;
    QTest::newRow("failing CREATE, ExecSQL") << "CREATE TABLE item (x int)" << "ExecSQL" << true << true;
    QTest::newRow("ALTER, Exec") << "ALTER TABLE gen_a ADD COLUMN y int" << "Exec" << true << false;
    QTest::newRow("DROP, ExecSQL") << "DROP TABLE gen_b" << "ExecSQL" << true << false;
    QTest::newRow("SELECT INTO, Exec") << "SELECT 1 AS x INTO gen_c" << "Exec" << true << false;
    QTest::newRow("SELECT INTO, Open") << "SELECT 1 AS x INTO gen_d" << "Open" << true << false;
    QTest::newRow("SELECT INTO, ExecSQL") << "SELECT 1 AS x INTO gen_e" << "ExecSQL" << true << false;
    QTest::newRow("SELECT then CREATE, Exec") << "SELECT 1; CREATE TABLE gen_f (x int)" << "Exec" << true << false;
    QTest::newRow("SELECT then CREATE, ExecSQL") << "SELECT 1; CREATE TABLE gen_g (x int)" << "ExecSQL" << true << false;
    QTest::newRow("CREATE then SELECT, Open") << "CREATE TABLE gen_h (x int); SELECT 1" << "Open" << true << false;
    QTest::newRow("SELECT then CREATE, Open") << "SELECT 1; CREATE TABLE gen_i (x int)" << "Open" << true << false;
    QTest::newRow("INSERT, ExecSQL") << "INSERT INTO nokey VALUES (9, 'gen')" << "ExecSQL" << true << false;
    QTest::newRow("DO, Exec") << "DO $$ BEGIN CREATE TABLE gen_j (x int); END $$" << "Exec" << true << false;
    QTest::newRow("ROLLBACK, ExecSQL") << "ROLLBACK" << "ExecSQL" << true << false;
    QTest::newRow("SET, Exec") << "SET work_mem = '8MB'" << "Exec" << true << false;
    // A query read in one round trip (read-only, no parameters), such as the statements that set
    // and put back the program's search path around its own.
    QTest::newRow("SELECT, read-only Open")
        << "SELECT pg_catalog.set_config('search_path', 'public', false)" << "read-only Open" << false << false;
    QTest::newRow("SELECT then CREATE, read-only Open")
        << "SELECT 1; CREATE TABLE gen_k (x int)" << "read-only Open" << true << false;
    QTest::newRow("SET search_path, Exec") << "SET search_path TO public" << "Exec" << false << false;
    QTest::newRow("RESET search_path, ExecSQL") << "RESET search_path" << "ExecSQL" << false << false;
    // In a block with the savepoint a set.
    QTest::newRow("SAVEPOINT, Exec in a block") << "SAVEPOINT b" << "Exec in a block" << false << false;
    QTest::newRow("RELEASE, ExecSQL in a block") << "RELEASE SAVEPOINT a" << "ExecSQL in a block" << false << false;
    QTest::newRow("SET LOCAL search_path, Exec in a block")
        << "SET LOCAL search_path = public" << "Exec in a block" << false << false;
    QTest::newRow("ROLLBACK TO, Exec in a block") << "ROLLBACK TO SAVEPOINT a" << "Exec in a block" << true << false;
    QTest::newRow("SAVEPOINT then CREATE, Exec in a block")
        << "SAVEPOINT b; CREATE TABLE gen_l (x int)" << "Exec in a block" << true << false;
    // A block begun changes nothing yet, alone or with a savepoint in one text, however sent.
    QTest::newRow("BEGIN, Exec") << "BEGIN" << "Exec" << false << false;
    QTest::newRow("START TRANSACTION, ExecSQL")
        << "START TRANSACTION ISOLATION LEVEL REPEATABLE READ" << "ExecSQL" << false << false;
    QTest::newRow("BEGIN and SAVEPOINT, ExecSQL") << "BEGIN; SAVEPOINT s" << "ExecSQL" << false << false;
    QTest::newRow("BEGIN and SAVEPOINT, Exec") << "BEGIN; SAVEPOINT s;" << "Exec" << false << false;
    QTest::newRow("BEGIN then CREATE, ExecSQL") << "BEGIN; CREATE TABLE gen_m (x int)" << "ExecSQL" << true << false;
    // A text of such statements and queries is what they are sent one by one.
    QTest::newRow("BEGIN and a query, Exec") << "BEGIN; SELECT 1" << "Exec" << false << false;
    QTest::newRow("BEGIN and a failing query, Exec") << "BEGIN; SELECT 1/0" << "Exec" << false << true;
    QTest::newRow("BEGIN and a failing query, ExecSQL") << "begin; select 1/0" << "ExecSQL" << false << true;
    QTest::newRow("BEGIN and SELECT INTO, Exec") << "BEGIN; SELECT 1 AS x INTO gen_n" << "Exec" << true << false;
}

void TestKvdb::catalogGeneration()
{
    QFETCH(QString, sql);
    QFETCH(QString, how);
    QFETCH(bool, moves);
    QFETCH(bool, fails);
    TkvConnection c;
    connect(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetParamCreate(false);
    q.SetSQL(sql);
    if (how.endsWith(QLatin1String(" in a block"))) {
        how.chop(11);
        c.Exec(QStringLiteral("BEGIN"));
        c.Exec(QStringLiteral("SAVEPOINT a"));
    }
    if (how == QLatin1String("read-only Open")) {
        q.SetReadOnly(true);
        how = QStringLiteral("Open");
    }
    const quint64 generation = c.CatalogGeneration();
    const quint64 statements = c.StatementCount();
    bool failed = false;
    try {
        if (how == QLatin1String("Exec"))
            c.Exec(sql);
        else if (how == QLatin1String("ExecSQL"))
            q.ExecSQL();
        else {
            q.Open();
            q.FetchAll();
        }
    } catch (const EkvDBError &) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    QCOMPARE(c.CatalogGeneration() != generation, moves);
    QVERIFY(c.StatementCount() > statements);
    // A block the text left in error answers nothing more.
    if (PQtransactionStatus(c.Handle()) == PQTRANS_INERROR)
        c.Exec(QStringLiteral("ROLLBACK"));
    // Reading the rows of a plain query afterwards moves nothing either.
    const quint64 after = c.CatalogGeneration();
    q.SetSQL(QStringLiteral("SELECT relname FROM pg_class LIMIT 3"));
    q.Open();
    q.FetchAll();
    q.Close();
    QCOMPARE(c.CatalogGeneration(), after);
}

// After texts sent by Exec, by a query's Open ("query: ") or as the layer's own savepoint
// ("guard"), the connection says the block open has run nothing that takes its snapshot exactly
// when the server still takes SET TRANSACTION ISOLATION LEVEL there.
void TestKvdb::blockUnreadAsTheServerHasIt_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("unread");
    QTest::newRow("BEGIN") << QStringList{"BEGIN"} << true;
    QTest::newRow("BEGIN and SET LOCAL as one text") << QStringList{"BEGIN; SET LOCAL lock_timeout = 1000"} << true;
    QTest::newRow("BEGIN, SHOW through a query") << QStringList{"BEGIN", "query: SHOW search_path"} << true;
    QTest::newRow("BEGIN, the layer's savepoint") << QStringList{"BEGIN", "guard"} << true;
    QTest::newRow("BEGIN, savepoint, rollback to it") << QStringList{"BEGIN; SAVEPOINT a", "ROLLBACK TO SAVEPOINT a; RELEASE a"}
                                                      << true;
    QTest::newRow("BEGIN, a query") << QStringList{"BEGIN", "query: SELECT 1"} << false;
    QTest::newRow("BEGIN and a query as one text") << QStringList{"BEGIN; SELECT 1"} << false;
    QTest::newRow("BEGIN, savepoint, a query, rollback to it")
        << QStringList{"BEGIN", "SAVEPOINT a", "SELECT 1", "ROLLBACK TO SAVEPOINT a", "RELEASE a"} << false;
    QTest::newRow("a block read, COMMIT and BEGIN as one text") << QStringList{"BEGIN", "SELECT 1", "COMMIT; BEGIN"} << true;
    QTest::newRow("a block read, COMMIT AND CHAIN") << QStringList{"BEGIN", "SELECT 1", "COMMIT AND CHAIN"} << true;
    QTest::newRow("a query, then BEGIN") << QStringList{"SELECT 1", "BEGIN"} << true;
}

void TestKvdb::blockUnreadAsTheServerHasIt()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, unread);
    TkvConnection c;
    connect(c);
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("guard")) {
            TkvSavepoint guard(&c);
            guard.End();
        } else if (step.startsWith(QLatin1String("query: "))) {
            TkvQuery q;
            q.SetConnection(&c);
            q.SetSQL(step.mid(7));
            q.Open();
            q.FetchAll();
            q.Close();
        } else {
            c.Exec(step);
        }
    }
    QVERIFY(c.InTransaction());
    QCOMPARE(c.BlockUnread(), unread);
    bool accepted = true;
    try {
        c.Exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"));
    } catch (const EkvDBError &) {
        accepted = false;
    }
    QCOMPARE(accepted, unread);
}

// A new session, a closed one, a rollback and a row change made through a dataset move it.
void TestKvdb::catalogGenerationOfSessionAndRows()
{
    TkvConnection c;
    const quint64 initial = c.CatalogGeneration();
    connect(c);
    QVERIFY(c.CatalogGeneration() != initial);
    QSignalSpy closed(&c, &TkvConnection::closed);
    quint64 g = c.CatalogGeneration();
    c.Close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(c.CatalogGeneration() != g);
    c.Close(); // nothing open: no signal
    QCOMPARE(closed.count(), 1);
    g = c.CatalogGeneration();
    c.Open();
    QVERIFY(c.CatalogGeneration() != g);

    c.StartTransaction();
    g = c.CatalogGeneration();
    c.Rollback();
    QVERIFY(c.CatalogGeneration() != g);

    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT id, name FROM item WHERE id = 1"));
    q.Open();
    g = c.CatalogGeneration();
    q.Edit();
    q.SetValue(QStringLiteral("name"), QStringLiteral("世代"));
    q.Post();
    QVERIFY(c.CatalogGeneration() != g);
}

namespace {

// Everything a reader sees of an open dataset: fields with their types, then every row's values
// with NULL told apart from an empty text.
QStringList datasetText(TkvQuery &q)
{
    QStringList out;
    QString head;
    for (const TkvField &f : q.Fields())
        head += f.name + QLatin1Char(':') + QString::number(f.typeOid) + QLatin1Char(' ');
    out << head << QString::number(q.RecordCount());
    for (int row = 0; row < q.RecordCount(); ++row) {
        QString line;
        for (int field = 0; field < q.FieldCount(); ++field)
            line += (q.RowIsNull(row, field) ? QStringLiteral("<null>") : q.RowAsString(row, field)) + QLatin1Char('|');
        out << line;
    }
    return out;
}

struct AheadCase {
    QString sql;
    QVariantList values;
};

const QList<AheadCase> kAheadCases = {
    {QStringLiteral("SELECT id, name, qty, price, born, flag FROM item WHERE id <= :N ORDER BY id"), {QVariant(40)}},
    {QStringLiteral("SELECT name FROM item WHERE name = :NAME"), {QVariant(QStringLiteral("品目7"))}},
    {QStringLiteral("SELECT :A::text IS NULL, coalesce(:B::int, -1)"), {QVariant(), QVariant()}},
    {QStringLiteral("SELECT id FROM item WHERE id < 0"), {}},
    {QStringLiteral("SELECT length(:BYTES::bytea), md5(:BYTES::bytea)"), {QVariant(QByteArray("\0\x01\xff;'", 5))}},
    {QStringLiteral("SELECT a, b FROM nokey"), {}},
};

void setValues(TkvQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size() && i < q.ParamCount(); ++i)
        q.Param(i).value = values[i];
}

} // namespace

void TestKvdb::sentAheadAnswers_data()
{
    QTest::addColumn<QList<int>>("openOrder");
    QTest::newRow("in the order sent") << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("last first") << QList<int>{5, 0, 4, 1, 3, 2};
    QTest::newRow("some never opened") << QList<int>{2, 4};
}

// Answers taken from statements sent ahead are the answers the usual road gives, and opening
// sends nothing more, in whatever order the datasets are opened.
void TestKvdb::sentAheadAnswers()
{
    QFETCH(QList<int>, openOrder);
    TkvConnection c;
    connect(c);
    QList<QStringList> expected;
    for (const AheadCase &k : kAheadCases) {
        TkvQuery q;
        q.SetConnection(&c);
        q.SetReadOnly(true);
        q.SetSQL(k.sql);
        setValues(q, k.values);
        q.Open();
        expected << datasetText(q);
    }
    std::vector<std::unique_ptr<TkvQuery>> queries;
    QList<TkvQuery *> sent;
    for (const AheadCase &k : kAheadCases) {
        queries.push_back(std::make_unique<TkvQuery>());
        TkvQuery &q = *queries.back();
        q.SetConnection(&c);
        q.SetReadOnly(true);
        q.SetSQL(k.sql);
        setValues(q, k.values);
        sent << &q;
    }
    const quint64 before = c.StatementCount();
    c.SendAhead(sent);
    QCOMPARE(c.StatementCount() - before, quint64(kAheadCases.size()));
    QVERIFY(c.HasAhead());
    for (int i : openOrder) {
        queries[size_t(i)]->Open();
        QCOMPARE(datasetText(*queries[size_t(i)]).join(QLatin1Char('\n')), expected[i].join(QLatin1Char('\n')));
    }
    QCOMPARE(c.StatementCount() - before, quint64(kAheadCases.size()));
    // Once every answer is taken (or a statement of its own runs) the session is as before.
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
    QVERIFY(!c.HasAhead());
    QVERIFY(!c.InTransaction());
    queries[0]->Open(); // nothing left ahead: the usual road
    QCOMPARE(datasetText(*queries[0]), expected[0]);
}

void TestKvdb::sentAheadFallsBack_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("parameter changed before the open") << "parameter";
    QTest::newRow("row changed by another statement in between") << "statement";
    QTest::newRow("row changed by a dataset's own edit in between") << "edit";
    QTest::newRow("a failed statement does not fail the others") << "failure";
    QTest::newRow("a query gone before its open") << "destroyed";
    QTest::newRow("a dataset that edits rows is not sent") << "editable";
    QTest::newRow("a streaming dataset is read first") << "streaming";
    QTest::newRow("Escape cancels the statement waited for") << "escape";
    QTest::newRow("inside a transaction that fails") << "transaction";
}

// Whatever happens between sending ahead and opening, a dataset never shows an answer that is
// stale or that belongs to another statement, and the session stays usable.
void TestKvdb::sentAheadFallsBack()
{
    QFETCH(QString, what);
    FDb->exec(QStringLiteral("UPDATE item SET qty = 5 WHERE id = 5"));
    TkvConnection c;
    connect(c);
    auto make = [&c](const QString &sql) {
        auto q = std::make_unique<TkvQuery>();
        q->SetConnection(&c);
        q->SetReadOnly(true);
        q->SetSQL(sql);
        return q;
    };
    auto qty = make(QStringLiteral("SELECT qty FROM item WHERE id = :ID"));
    qty->ParamByName(QStringLiteral("ID")).value = 5;
    auto count = make(QStringLiteral("SELECT count(*) FROM item"));
    const quint64 before = c.StatementCount();

    if (what == QLatin1String("parameter")) {
        c.SendAhead({qty.get(), count.get()});
        qty->ParamByName(QStringLiteral("ID")).value = 6;
        qty->Open();
        QCOMPARE(qty->AsString(0), QStringLiteral("6"));
        QCOMPARE(c.StatementCount() - before, quint64(3));
    } else if (what == QLatin1String("statement")) {
        c.SendAhead({qty.get(), count.get()});
        c.Exec(QStringLiteral("UPDATE item SET qty = 55 WHERE id = 5"));
        qty->Open();
        QCOMPARE(qty->AsString(0), QStringLiteral("55"));
        FDb->exec(QStringLiteral("UPDATE item SET qty = 5 WHERE id = 5"));
    } else if (what == QLatin1String("edit")) {
        TkvQuery editor;
        editor.SetConnection(&c);
        editor.SetSQL(QStringLiteral("SELECT id, qty FROM item WHERE id = 5"));
        editor.Open();
        c.SendAhead({qty.get()});
        editor.Edit();
        editor.SetValue(QStringLiteral("qty"), 56);
        editor.Post();
        qty->Open();
        QCOMPARE(qty->AsString(0), QStringLiteral("56"));
        FDb->exec(QStringLiteral("UPDATE item SET qty = 5 WHERE id = 5"));
    } else if (what == QLatin1String("failure")) {
        auto bad = make(QStringLiteral("SELECT 1 / (qty - qty) FROM item WHERE id = 1"));
        c.SendAhead({qty.get(), bad.get(), count.get()});
        qty->Open();
        QCOMPARE(qty->AsString(0), QStringLiteral("5"));
        try {
            bad->Open();
            QFAIL("division by zero answered");
        } catch (const EkvDBError &e) {
            QCOMPARE(e.sqlState, QStringLiteral("22012"));
        }
        QVERIFY(!bad->Active());
        count->Open();
        QCOMPARE(count->AsString(0), QStringLiteral("1000"));
    } else if (what == QLatin1String("destroyed")) {
        c.SendAhead({qty.get(), count.get()});
        qty.reset();
        count->Open();
        QCOMPARE(count->AsString(0), QStringLiteral("1000"));
        QCOMPARE(c.StatementCount() - before, quint64(2));
        QVERIFY(!c.HasAhead());
    } else if (what == QLatin1String("editable")) {
        auto row = make(QStringLiteral("SELECT id, qty FROM item WHERE id = :ID"));
        row->ParamByName(QStringLiteral("ID")).value = 5;
        row->SetReadOnly(false);
        c.SendAhead({row.get(), count.get()});
        QCOMPARE(c.StatementCount() - before, quint64(1));
        row->Open();
        QCOMPARE(row->AsString(1), QStringLiteral("5"));
        QVERIFY(row->CanModify());
        count->Open();
        QCOMPARE(count->AsString(0), QStringLiteral("1000"));
    } else if (what == QLatin1String("streaming")) {
        TkvQuery big;
        big.SetConnection(&c);
        big.SetFetchSize(10);
        big.SetSQL(QStringLiteral("SELECT id FROM item ORDER BY id"));
        big.Open();
        QCOMPARE(big.RecordCount(), 10);
        c.SendAhead({count.get()});
        QVERIFY(big.AllFetched());
        QCOMPARE(big.RecordCount(), 1000);
        count->Open();
        QCOMPARE(count->AsString(0), QStringLiteral("1000"));
    } else if (what == QLatin1String("escape")) {
        auto slow = make(QStringLiteral("SELECT pg_sleep(20)"));
        int calls = 0;
        c.SetWaitCallback([&] { return ++calls >= 3; });
        c.SendAhead({slow.get(), count.get()});
        try {
            slow->Open();
            QFAIL("not cancelled");
        } catch (const EkvDBError &e) {
            QCOMPARE(e.sqlState, QStringLiteral("57014"));
        }
            c.SetWaitCallback(nullptr);
        count->Open();
        QCOMPARE(count->AsString(0), QStringLiteral("1000"));
    } else if (what == QLatin1String("transaction")) {
        auto bad = make(QStringLiteral("SELECT 1 / (qty - qty) FROM item WHERE id = 1"));
        c.StartTransaction();
        c.SendAhead({bad.get(), count.get()});
        QVERIFY_THROWS_EXCEPTION(EkvDBError, bad->Open());
        // As when sent one by one: the failed statement ended what the block can do.
        try {
            count->Open();
            QFAIL("a statement ran in a failed transaction block");
        } catch (const EkvDBError &e) {
            QCOMPARE(e.sqlState, QStringLiteral("25P02"));
        }
        c.Rollback();
        QVERIFY(!c.InTransaction());
    }
    QVERIFY(!c.HasAhead() || what == QLatin1String("parameter"));
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
    QVERIFY(!c.HasAhead());
    QVERIFY(!c.InTransaction());
}

// The session ending while answers are still to come: the open says so, nothing hangs, and the
// connection logs on again and sends ahead as before.
void TestKvdb::sentAheadSessionBreaks()
{
    TkvConnection c;
    connect(c);
    const int pid = c.BackendPID();
    TkvQuery slow, count;
    for (TkvQuery *q : {&slow, &count}) {
        q->SetConnection(&c);
        q->SetReadOnly(true);
    }
    slow.SetSQL(QStringLiteral("SELECT pg_sleep(20)"));
    count.SetSQL(QStringLiteral("SELECT count(*) FROM item"));
    bool killed = false;
    c.SetWaitCallback([&] {
        if (!killed) {
            killed = true;
            FDb->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        }
        return false;
    });
    c.SendAhead({&slow, &count});
    QVERIFY_THROWS_EXCEPTION(EkvDBError, slow.Open());
    QVERIFY(killed);
    QVERIFY(!c.Connected());
    QVERIFY(!c.HasAhead());
    QVERIFY_THROWS_EXCEPTION(EkvDBError, count.Open());
    c.SetWaitCallback(nullptr);
    c.Open();
    c.SendAhead({&count});
    QVERIFY(c.HasAhead());
    count.Open();
    QCOMPARE(count.AsString(0), QStringLiteral("1000"));
}

void TestKvdb::statementFromAWaitIsRefused_data()
{
    QTest::addColumn<bool>("ahead");
    QTest::newRow("statement sent at its open") << false;
    QTest::newRow("statements sent ahead") << true;
}

// The wait callback lets events run (the Escape poll); a statement started from one of them
// (a timer's, say) is refused at once and takes nothing of the answers being waited for.
void TestKvdb::statementFromAWaitIsRefused()
{
    QFETCH(bool, ahead);
    TkvConnection c;
    connect(c);
    TkvQuery slow, count, inner;
    for (TkvQuery *q : {&slow, &count, &inner}) {
        q->SetConnection(&c);
        q->SetReadOnly(true);
    }
    slow.SetSQL(QStringLiteral("SELECT 42 FROM pg_sleep(0.3)"));
    count.SetSQL(QStringLiteral("SELECT count(*) FROM item"));
    inner.SetSQL(QStringLiteral("SELECT 1"));
    QStringList refused;
    c.SetWaitCallback([&] {
        if (refused.isEmpty()) {
            for (const std::function<void()> &start : std::initializer_list<std::function<void()>>{
                     [&] { inner.Open(); }, [&] { c.Exec(QStringLiteral("SELECT 1")); }, [&] { c.SendAhead({&inner}); }}) {
                try {
                    start();
                    refused << QStringLiteral("ran");
                } catch (const EkvDBError &e) {
                    refused << e.sqlState;
                }
            }
        }
        return false;
    });
    const quint64 before = c.StatementCount();
    if (ahead)
        c.SendAhead({&slow, &count});
    slow.Open();
    QCOMPARE(slow.AsString(0), QStringLiteral("42"));
    // SendAhead refuses by sending nothing; the other two by an error.
    QCOMPARE(refused, (QStringList{QStringLiteral("55006"), QStringLiteral("55006"), QStringLiteral("ran")}));
    QVERIFY(!inner.Active());
    c.SetWaitCallback(nullptr);
    count.Open();
    QCOMPARE(count.AsString(0), QStringLiteral("1000"));
    QCOMPARE(c.StatementCount() - before, quint64(2));
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
}

// A session in another character set than UTF8 (the setting "CharacterSet", earlier products'
// names of a set included) reads and writes the same texts as one in UTF8: statements, names,
// values, parameters, row changes, cursors, errors and notices.
void TestKvdb::clientCharacterSets_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("encoding"); // the server's name of the set the session uses
    QTest::newRow("EUC_JP") << "EUC_JP" << "EUC_JP";
    QTest::newRow("SJIS") << "SJIS" << "SJIS";
    QTest::newRow("Shift_JIS") << "Shift_JIS" << "SJIS";
    QTest::newRow("JA16EUC, an earlier product's name") << "JA16EUC" << "EUC_JP";
    QTest::newRow("CP932, Windows' name") << "cp932" << "SJIS";
    QTest::newRow("UTF8") << "UTF8" << "UTF8";
}

void TestKvdb::clientCharacterSets()
{
    QFETCH(QString, setting);
    QFETCH(QString, encoding);
    // "ソ" and "表" end in the byte of "\" in SJIS; "①", "髙" and "～" are of the Windows sets.
    const QString values[] = {QStringLiteral("ソース表示"), QStringLiteral("①髙～－"), QStringLiteral("abc")};
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS 社員表; CREATE TABLE 社員表 (番号 int PRIMARY KEY, 氏名 text, 備考 text);"
                                      "INSERT INTO 社員表 VALUES (1, 'ソース表示', '能力'), (2, '①髙～－', NULL), (3, 'abc', 'x');")),
             QString());
    // A statement the server refuses ("invalid byte sequence") fails the row with its text.
    try {
        TkvConnection c;
        c.SetParam(QStringLiteral("CharacterSet"), setting);
        connect(c);
        TkvQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT current_setting('client_encoding'), 'あいう' AS 見出し"));
        q.Open();
        QCOMPARE(q.AsString(0), encoding);
        QCOMPARE(q.AsString(1), QStringLiteral("あいう"));
        QCOMPARE(q.Fields()[1].name, QStringLiteral("見出し"));

        // Names and values of a table, with a parameter; the rows read from a cursor as well.
        for (const bool onDemand : {false, true}) {
            q.Close();
            q.SetReadOnDemand(onDemand);
            q.SetSQL(QStringLiteral("SELECT 番号, 氏名, 備考 FROM 社員表 WHERE 氏名 <> :除く ORDER BY 番号"));
            q.ParamByName(QStringLiteral("除く")).value = QStringLiteral("該当なし");
            q.Open();
            QCOMPARE(q.Fields()[1].name, QStringLiteral("氏名"));
            QCOMPARE(q.RecordCount(), 3);
            for (int i = 0; i < 3; ++i) {
                q.SetRecNo(i + 1);
                QCOMPARE(q.AsString(1), values[i]);
                QCOMPARE(q.RowAsString(i, 1), values[i]);
            }
            QCOMPARE(q.RowAsString(0, 2), QStringLiteral("能力"));
            QCOMPARE(QString::fromUtf8(q.RowTextBytes(0, 1)), values[0]); // rows are kept in UTF-8
        }
        q.Close();
        q.SetReadOnDemand(false);

        // A row change through the dataset, and a statement: both reach the table as written.
        q.SetSQL(QStringLiteral("SELECT 番号, 氏名, 備考 FROM 社員表 WHERE 番号 = :番号"));
        q.ParamByName(QStringLiteral("番号")).value = 1;
        q.Open();
        QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
        q.Edit();
        q.SetValue(2, QStringLiteral("表計算～"));
        q.Post();
        QCOMPARE(q.AsString(2), QStringLiteral("表計算～"));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT 備考 FROM 社員表 WHERE 番号 = 1")), QStringLiteral("表計算～"));
        QCOMPARE(c.Exec(QStringLiteral("UPDATE 社員表 SET 備考 = '実行済み' WHERE 氏名 = '①髙～－'")), 1);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT 備考 FROM 社員表 WHERE 番号 = 2")), QStringLiteral("実行済み"));

        // The server's words: an error naming a Japanese name, a notice.
        try {
            c.Exec(QStringLiteral("SELECT * FROM 無い表"));
            QFAIL("no error");
        } catch (const EkvDBError &e) {
            QCOMPARE(e.sqlState, QStringLiteral("42P01"));
            QVERIFY2(e.message.contains(QStringLiteral("無い表")), qPrintable(e.message));
        }
        c.ClearNotices();
        c.Exec(QStringLiteral("DO $$ BEGIN RAISE NOTICE '通知: %', 'ソ'; END $$"));
        QVERIFY2(c.Notices().join(QLatin1Char('\n')).contains(QStringLiteral("通知: ソ")), qPrintable(c.Notices().join(QLatin1Char('\n'))));

        // A character the set cannot hold is not sent as another one: the statement is refused
        // before it goes, and the session goes on.
        if (encoding != QLatin1String("UTF8")) {
            const quint64 before = c.StatementCount();
            for (const QString &sql : {QStringLiteral("UPDATE 社員表 SET 備考 = '😀' WHERE 番号 = 3")}) {
                QVERIFY_THROWS_EXCEPTION(EkvDBError, c.Exec(sql));
                try {
                    q.Close();
                    q.SetSQL(sql);
                    q.ExecSQL();
                    QFAIL("sent");
                } catch (const EkvDBError &e) {
                    QCOMPARE(e.sqlState, QStringLiteral("22P05"));
                    QVERIFY2(e.message.contains(QStringLiteral("😀")) && e.message.contains(encoding), qPrintable(e.message));
                }
            }
            QCOMPARE(c.StatementCount(), before);
            QCOMPARE(FDb->scalar(QStringLiteral("SELECT 備考 FROM 社員表 WHERE 番号 = 3")), QStringLiteral("x"));
        }
        QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
    } catch (const EkvDBError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

// Each character goes to the server and comes back as itself: the platform's conversion agrees
// with the server's for every character the set holds, the Windows extensions among them.
void TestKvdb::clientCharacterSetMatchesServer_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("codes"); // every code of the set, as rows of bytea
    QTest::newRow("EUC_JP") << "EUC_JP"
                            << "SELECT decode(lpad(to_hex(h * 256 + l), 4, '0'), 'hex') FROM generate_series(161, 254) h, generate_series(161, 254) l"
                               " UNION ALL SELECT decode('8e' || to_hex(l), 'hex') FROM generate_series(161, 223) l"
                               " UNION ALL SELECT decode('8f' || to_hex(h * 256 + l), 'hex') FROM generate_series(161, 254) h, generate_series(161, 254) l";
    QTest::newRow("SJIS") << "SJIS"
                          << "SELECT decode(to_hex(h * 256 + l), 'hex') FROM generate_series(129, 252) h, generate_series(64, 252) l"
                             " WHERE h NOT BETWEEN 160 AND 223 AND l <> 127"
                             " UNION ALL SELECT decode(to_hex(l), 'hex') FROM generate_series(161, 223) l";
}

void TestKvdb::clientCharacterSetMatchesServer()
{
    QFETCH(QString, encoding);
    QFETCH(QString, codes);
    // The characters of the set as the server reads its codes (a code it refuses is no character).
    QCOMPARE(FDb->exec(QStringLiteral("CREATE OR REPLACE FUNCTION kv_read_code(b bytea, enc text) RETURNS text LANGUAGE plpgsql"
                                      " AS $$ BEGIN RETURN convert_from(b, enc); EXCEPTION WHEN others THEN RETURN NULL; END $$")),
             QString());
    const QString points = FDb->scalar(QStringLiteral("SELECT string_agg(DISTINCT ascii(t)::text, ',') FROM (SELECT kv_read_code(b, '%1') t FROM (%2) AS c(b)) s"
                                                      " WHERE t IS NOT NULL").arg(encoding, codes));
    QString text;
    for (const QString &p : points.split(QLatin1Char(',')))
        text += QString::fromUcs4(std::array<char32_t, 1>{char32_t(p.toUInt())}.data(), 1);
    QVERIFY2(text.size() > 7000, qPrintable(QString::number(text.size())));
    try {
        TkvConnection c;
        c.SetParam(QStringLiteral("CharacterSet"), encoding);
        connect(c);
        TkvQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT string_agg(chr(p), '' ORDER BY o), string_agg(chr(p), '' ORDER BY o) = :t"
                                " FROM unnest(string_to_array(:p, ',')::int[]) WITH ORDINALITY AS u(p, o)"));
        q.ParamByName(QStringLiteral("p")).value = points;
        q.ParamByName(QStringLiteral("t")).value = text;
        q.Open();
        QCOMPARE(q.AsString(0), text);                 // read: the program shows the server's characters
        QCOMPARE(q.AsString(1), QStringLiteral("t")); // sent: the server reads the characters typed
    } catch (const EkvDBError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

// A row holding a value the session's character set cannot hold fails its statement with words
// that say so, beside the server's own, whether the value is in the first rows read or later.
void TestKvdb::valueTheCharacterSetCannotHoldTold_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("fetchSize"); // 0: every row at once
    QTest::newRow("EUC_JP") << "EUC_JP" << 0;
    QTest::newRow("SJIS") << "SJIS" << 0;
    QTest::newRow("EUC_JP, a later block of rows") << "EUC_JP" << 10;
}

void TestKvdb::valueTheCharacterSetCannotHoldTold()
{
    QFETCH(QString, encoding);
    QFETCH(int, fetchSize);
    TkvConnection c;
    QCOMPARE(connectIn(c, encoding), QString());
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT n, CASE WHEN n = 50 THEN pg_catalog.chr(128512) ELSE '表' END FROM "
                            "pg_catalog.generate_series(1, 60) AS n"));
    if (fetchSize)
        q.SetFetchSize(fetchSize);
    try {
        q.Open();
        q.FetchAll();
        QFAIL("read");
    } catch (const EkvDBError &e) {
        QCOMPARE(e.sqlState, QStringLiteral("22P05"));
        QVERIFY2(e.text().startsWith(QStringLiteral("クライアントの文字セット(") + encoding + QStringLiteral(")で表せない")),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(e.message), qPrintable(e.text()));
    }
    q.Close();
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
}

// A character set the server offers but this platform cannot convert is refused at logon, with
// what to do about it, and no session is kept.
void TestKvdb::unconvertibleCharacterSetRefused_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("EUC_JIS_2004") << "EUC_JIS_2004";
    QTest::newRow("SHIFT_JIS_2004") << "SHIFT_JIS_2004";
    QTest::newRow("JOHAB") << "JOHAB";
}

void TestKvdb::unconvertibleCharacterSetRefused()
{
    QFETCH(QString, encoding);
    TkvConnection c;
    c.SetParam(QStringLiteral("CharacterSet"), encoding);
    try {
        connect(c);
        QFAIL("connected");
    } catch (const EkvDBError &e) {
        QVERIFY2(e.text().contains(encoding) && e.text().contains(QStringLiteral("CharacterSet")), qPrintable(e.text()));
    }
    QVERIFY(!c.Connected());
}

// A session the user switched to a character set this platform cannot convert (SET
// client_encoding in the SQL window) refuses what it cannot send, shows no text it reads as
// another, but still sends what reads alike in every set, so that the user can switch it back
// without logging on again.
void TestKvdb::sessionLeavesUnconvertibleSet()
{
    try {
        TkvConnection c;
        c.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("SJIS"));
        connect(c);
        c.Exec(QStringLiteral("SET client_encoding = 'EUC_JIS_2004'"));
        QCOMPARE(c.ClientEncoding(), QStringLiteral("EUC_JIS_2004"));
        try {
            c.Exec(QStringLiteral("SELECT 'ソ'"));
            QFAIL("sent");
        } catch (const EkvDBError &e) {
            QVERIFY2(e.message.contains(QStringLiteral("EUC_JIS_2004")), qPrintable(e.message));
        }
        QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
        // Read, a character the program cannot convert is not shown as another one (the set's
        // code of "表" is UTF-8's "ɽ"): it stays a mark that something is there.
        TkvQuery r;
        r.SetConnection(&c);
        r.SetSQL(QStringLiteral("SELECT 'a' || chr(34920)"));
        r.Open();
        QCOMPARE(r.AsString(0), QStringLiteral("a\uFFFD\uFFFD"));
        r.Close();
        c.Exec(QStringLiteral("RESET client_encoding"));
        QCOMPARE(c.ClientEncoding(), QStringLiteral("SJIS"));
        TkvQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT 'ソ表'"));
        q.Open();
        QCOMPARE(q.AsString(0), QStringLiteral("ソ表"));
    } catch (const EkvDBError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

// Two characters the session's set writes under one code read back alike: a row whose key (or,
// without a key, any value) holds one of them cannot be told from the row holding the other, and
// a change of it is refused before anything is sent rather than reaching that other row.
void TestKvdb::rowChangeOnValueTheSetCannotTellApart_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("keyed");    // the table has a primary key; else every value tells the row
    QTest::addColumn<QString>("type");  // the type of the first column
    QTest::addColumn<QString>("shown");  // the value of the row changed
    QTest::addColumn<QString>("other");  // the value of the other row
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<bool>("refused");
    const QString waveDash = QStringLiteral("\u301C"), fullTilde = QStringLiteral("\uFF5E");
    const QString brokenBar = QStringLiteral("\u00A6"), fullBrokenBar = QStringLiteral("\uFFE4");
    QTest::newRow("SJIS, update, wave dash") << "SJIS" << true << "text" << waveDash << fullTilde << false << true;
    QTest::newRow("SJIS, delete, wave dash") << "SJIS" << true << "text" << waveDash << fullTilde << true << true;
    QTest::newRow("SJIS, update, double vertical line")
        << "SJIS" << true << "text" << QStringLiteral("a\u2016") << QStringLiteral("a\u2225") << false << true;
    QTest::newRow("SJIS, update, minus sign") << "SJIS" << true << "text" << QStringLiteral("\u2212") << QStringLiteral("\uFF0D") << false << true;
    QTest::newRow("SJIS, delete, cent sign") << "SJIS" << true << "text" << QStringLiteral("\u00A2") << QStringLiteral("\uFFE0") << true << true;
    QTest::newRow("SJIS, update, yen sign") << "SJIS" << true << "text" << QStringLiteral("\u00A5") << QStringLiteral("\\") << false << true;
    QTest::newRow("SJIS, update, without a key") << "SJIS" << false << "text" << waveDash << fullTilde << false << true;
    QTest::newRow("SJIS, delete, without a key") << "SJIS" << false << "text" << waveDash << fullTilde << true << true;
    QTest::newRow("EUC_JP, update, broken bar") << "EUC_JP" << true << "text" << brokenBar << fullBrokenBar << false << true;
    QTest::newRow("EUC_JP, delete, broken bar") << "EUC_JP" << true << "text" << brokenBar << fullBrokenBar << true << true;
    QTest::newRow("EUC_JP, update, Japanese key") << "EUC_JP" << true << "text" << QStringLiteral("ソ表") << QStringLiteral("ソ") << false << false;
    QTest::newRow("SJIS, update, Japanese key") << "SJIS" << true << "text" << QStringLiteral("ソ表") << QStringLiteral("ソ") << false << false;
    QTest::newRow("SJIS, delete, Japanese key") << "SJIS" << true << "text" << QStringLiteral("ソ表") << QStringLiteral("ソ") << true << false;
    QTest::newRow("UTF8, update, wave dash") << "UTF8" << true << "text" << waveDash << fullTilde << false << false;
    QTest::newRow("UTF8, delete, wave dash") << "UTF8" << true << "text" << waveDash << fullTilde << true << false;
    QTest::newRow("UTF8, update, without a key") << "UTF8" << false << "text" << waveDash << fullTilde << false << false;
    // The server writes a bytea's text itself, in ASCII: its "\" is no "¥".
    QTest::newRow("SJIS, update, bytea key") << "SJIS" << true << "bytea" << QStringLiteral("ab") << QStringLiteral("cd") << false << false;
    QTest::newRow("SJIS, delete, bytea without a key") << "SJIS" << false << "bytea" << QStringLiteral("ab") << QStringLiteral("cd") << true << false;
}

void TestKvdb::rowChangeOnValueTheSetCannotTellApart()
{
    QFETCH(QString, encoding);
    QFETCH(bool, keyed);
    QFETCH(QString, type);
    QFETCH(QString, shown);
    QFETCH(QString, other);
    QFETCH(bool, deleting);
    QFETCH(bool, refused);
    // The value of the row shown as the server reads it whatever the session's set. Both rows hold
    // the same other value: without a key only the first value tells them apart.
    const QString shownValue = QStringLiteral("pg_catalog.convert_from('\\x%1'::bytea, 'UTF8')::%2")
                                   .arg(QString::fromLatin1(shown.toUtf8().toHex()), type);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS kv_alike; CREATE TABLE kv_alike (k %1%2, v text);"
                                      "INSERT INTO kv_alike VALUES ($q$%3$q$, 'v'), ($q$%4$q$, 'v');")
                           .arg(type, keyed ? QStringLiteral(" PRIMARY KEY") : QString(), shown, other)),
             QString());
    // The rows as the server holds them, the row shown first, read by the fixture's own session (UTF8).
    const QString rows = QStringLiteral("SELECT string_agg(k::text || '=' || v, ',' ORDER BY k = %1 DESC) FROM kv_alike").arg(shownValue);
    shown = FDb->scalar(QStringLiteral("SELECT ($q$%1$q$::%2)::text").arg(shown, type));
    other = FDb->scalar(QStringLiteral("SELECT ($q$%1$q$::%2)::text").arg(other, type));
    const QString before = shown + QStringLiteral("=v,") + other + QStringLiteral("=v");
    QCOMPARE(FDb->scalar(rows), before);
    TkvConnection c;
    QCOMPARE(connectIn(c, encoding), QString());
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT k, v FROM kv_alike WHERE k = %1").arg(shownValue));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    QCOMPARE(q.RecordCount(), 1);
    const quint64 statements = c.StatementCount();
    try {
        if (deleting) {
            q.Delete();
        } else {
            q.Edit();
            q.SetValue(1, QStringLiteral("changed"));
            q.Post();
        }
        QVERIFY2(!refused, "the change was sent");
    } catch (const EkvDBError &e) {
        QVERIFY2(refused, qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("列 \"k\"")) && e.text().contains(encoding), qPrintable(e.text()));
        QCOMPARE(c.StatementCount(), statements);
        if (!deleting)
            q.Cancel();
    }
    if (refused) {
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(FDb->scalar(rows), before);
    } else if (deleting) {
        QCOMPARE(q.RecordCount(), 0);
        QCOMPARE(FDb->scalar(rows), other + QStringLiteral("=v"));
    } else {
        QCOMPARE(q.AsString(1), QStringLiteral("changed"));
        QCOMPARE(FDb->scalar(rows), shown + QStringLiteral("=changed,") + other + QStringLiteral("=v"));
    }
    QCOMPARE(c.Exec(QStringLiteral("SELECT 1")), 1);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE kv_alike")), QString());
}

// Every character the server writes in the session's set under a code it reads back as another
// character, as the server's own conversion finds them: a row whose key holds it is not changed.
void TestKvdb::rowChangeRefusedForEveryCharacterReadAsAnother_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("SJIS") << "SJIS";
    QTest::newRow("EUC_JP") << "EUC_JP";
}

void TestKvdb::rowChangeRefusedForEveryCharacterReadAsAnother()
{
    QFETCH(QString, encoding);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE OR REPLACE FUNCTION kv_write_code(t text, enc text) RETURNS bytea LANGUAGE plpgsql"
                                      " AS $$ BEGIN RETURN convert_to(t, enc); EXCEPTION WHEN others THEN RETURN NULL; END $$;"
                                      "DROP TABLE IF EXISTS kv_read_as_another; CREATE TABLE kv_read_as_another (k text PRIMARY KEY, v text);"
                                      "INSERT INTO kv_read_as_another SELECT t, 'v' FROM"
                                      " (SELECT pg_catalog.chr(p) AS t FROM pg_catalog.generate_series(128, 65533) AS p"
                                      "  WHERE p NOT BETWEEN 55296 AND 57343) AS c"
                                      " WHERE kv_write_code(t, '%1') IS NOT NULL AND convert_from(kv_write_code(t, '%1'), '%1') <> t")
                           .arg(encoding)),
             QString());
    const QString rows = QStringLiteral("SELECT count(*) || ':' || string_agg(k || '=' || v, ',' ORDER BY k) FROM kv_read_as_another");
    const QString before = FDb->scalar(rows);
    QVERIFY2(!before.startsWith(QLatin1String("0:")), qPrintable(before));
    TkvConnection c;
    QCOMPARE(connectIn(c, encoding), QString());
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT k, v FROM kv_read_as_another"));
    q.Open();
    QVERIFY2(q.CanModify(), qPrintable(q.ReadOnlyReason()));
    const quint64 statements = c.StatementCount();
    for (int i = 1; i <= q.RecordCount(); ++i) {
        q.SetRecNo(i);
        try {
            q.Edit();
            q.SetValue(1, QStringLiteral("changed"));
            q.Post();
            QFAIL(qPrintable(QStringLiteral("the change of the row shown as \"%1\" was sent").arg(q.AsString(0))));
        } catch (const EkvDBError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("列 \"k\"")), qPrintable(e.text()));
            q.Cancel();
        }
    }
    QCOMPARE(c.StatementCount(), statements);
    QCOMPARE(FDb->scalar(rows), before);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE kv_read_as_another; DROP FUNCTION kv_write_code(text, text)")), QString());
}

KV_TEST_MAIN_CORE(TestKvdb)
#include "test_kvdb.moc"

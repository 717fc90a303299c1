// The INSERT writer of script output against the server: the rows read back the same (md5 of
// the ordered table text) for NULLs, empty texts, quotes, backslashes, bytea, json, arrays and
// timestamps with fractions and zones, at every batch size and encoding; the literals; the data
// files stay inside their folder and the shared file is written afresh.
#include "fobject.h"
#include "fobjectcmd.h"
#include "ftable.h"
#include "ftable_insert.h"
#include "kvdb.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_runfiles.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <stdexcept>

// Checks the INSERT writer from three sides: its text is run back into a second table and compared
// on the server, its literal and path functions are called with fixed inputs, and its data files
// are read from a temporary folder. One database, filled from a fixture, serves the whole run,
// while a window host is started and stopped around each test. The writer reads through that
// window's connection (dbsMain); checks and re-imports go through FDb. Tests that write several
// tables in one run pass one TkvRunFiles through the calls, or leave the run to KvOutputScripts.
class TestFTableInsert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sameRowsAfterReimport_data();
    void sameRowsAfterReimport();
    void childAndSequencesMadeAsTheyStand();
    void unreadableSequenceMovedPastTheRows();
    void sameBytesWhateverTheBatch_data();
    void sameBytesWhateverTheBatch();
    void literals_data();
    void literals();
    void filePaths_data();
    void filePaths();
    void sharedFileIsWrittenAfresh();
    void tableWithoutRowsLeavesNoFile();
    void tablesWhoseNamesCleanAlikeKeepTheirFiles();
    void partitionedSequenceSetOnceAfterItsLastRows_data();
    void partitionedSequenceSetOnceAfterItsLastRows();

private:
    // Casts each row to its text form and joins the rows in id order, so the table needs an id
    // column. The row form tells NULL (nothing between the commas) from an empty text (a pair of
    // quotes). A timestamp with zone prints in the session's zone, so both tables must be summed
    // under the same settings. Without rows string_agg gives NULL, and md5 of it is NULL too.
    QString md5(const QString &table) const
    {
        return FDb->scalar(QStringLiteral("SELECT md5(string_agg(t::text, E'\\n' ORDER BY t.id)) FROM %1 t").arg(table));
    }
    // Shared by all tests, so those that make tables start with DROP TABLE IF EXISTS to clear what
    // an earlier test or data row left.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

void TestFTableInsert::initTestCase()
{
    KvSubInitialize();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftins"));
    KV_REQUIRE_DB(*FDb);
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/table_ddl_fixture.sql")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // exec returns the error text; an empty string means the SQL went through. The fixture brings
    // td.rows, which holds rows, and td.ref, which holds none; several tests rest on that
    // difference.
    QCOMPARE(FDb->exec(QString::fromUtf8(f.readAll())), QString());
}

void TestFTableInsert::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// Qt Test calls this before each data row as well as each plain test, so every row works with a
// window and connection of its own. Tests change the global ScriptOption and do not put it back
// themselves.
void TestFTableInsert::init()
{
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("td"));
    QVERIFY(FHost.Form);
}

void TestFTableInsert::cleanup()
{
    FHost.Stop();
}

void TestFTableInsert::sameRowsAfterReimport_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("session"); // settings of the session that reads the script back
    QTest::newRow("one row a batch") << 1 << int(TkvTextEncoding::Utf8) << "";
    QTest::newRow("batches of two") << 2 << int(TkvTextEncoding::Utf8) << "";
    QTest::newRow("one batch, UTF-16") << 1000 << int(TkvTextEncoding::Utf16LE) << "";
    // With this setting off the server takes a backslash in a plain '...' literal as an escape, so
    // text with backslashes survives only when written as E'...', which reads the same under
    // either setting.
    QTest::newRow("read back without standard strings") << 3 << int(TkvTextEncoding::Utf8) << "SET standard_conforming_strings = off;";
    // A timestamp with zone written without its offset would be read in this zone and come out as
    // another moment; the offset in the literal prevents that.
    QTest::newRow("read back in another zone") << 1000 << int(TkvTextEncoding::Utf8) << "SET TimeZone = 'Pacific/Chatham';";
}

void TestFTableInsert::sameRowsAfterReimport()
{
    QFETCH(int, batch);
    QFETCH(int, encoding);
    QFETCH(QString, session);
    // LIKE without INCLUDING copies columns and types but no defaults, so every value in the copy
    // has to come from the script. The table is made anew for each data row, or the rows of the
    // previous one would be counted in the sum.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS td.rows_back; CREATE TABLE td.rows_back (LIKE td.rows)")), QString());
    const TkvTextEncoding enc(static_cast<TkvTextEncoding::Kind>(encoding));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Reads td.rows but names td.rows_back in the statements, so the script can be run beside its
    // source. The output device is asked for through a callback, here the same buffer at each
    // call, and the result is the number of rows written.
    const qint64 rows = KvWriteTableInserts(FHost.Form->dbsMain, QStringLiteral("td.\"rows\""), QStringLiteral("td.rows_back"),
                                            [&buffer] { return &buffer; }, enc, batch);
    QCOMPARE(QString::number(rows), FDb->scalar(QStringLiteral("SELECT count(*) FROM td.rows")));
    // The connection is left as it was found.
    QVERIFY(!FHost.Form->dbsMain->InTransaction());
    QString text = KvDecodeText(buffer.data(), enc);
    QVERIFY(text.contains(QStringLiteral("INSERT INTO td.rows_back VALUES(")));
    // Statements end with a line holding only ";".
    text.replace(KvLineBreak() + QStringLiteral(";") + KvLineBreak(), QStringLiteral(";") + KvLineBreak());
    QCOMPARE(FDb->exec(session + text), QString());
    QCOMPARE(md5(QStringLiteral("td.rows_back")), md5(QStringLiteral("td.rows")));
}

// The rows of a table that inherits, whose columns stand in another order than a CREATE TABLE
// ... INHERITS makes (its parent's first), go to their own columns in a table made that way; the
// sequences of its numbered columns stand where the source's stand after the rows (a row inserted
// and deleted has moved them past the last value; one was never called).
void TestFTableInsert::childAndSequencesMadeAsTheyStand()
{
    // The numbers differ on purpose from what the rows suggest. Column n takes 1 and 2 for the
    // kept rows and 3 for the deleted one, so td.kid_n_seq stands at "3 true" while the highest n
    // left is 2. The row of td.fresh brings its own id 5, so its sequence stays at "1 false".
    // Setting either sequence from the highest value in the table would fail the check.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS td.kid, td.kid_back, td.base, td.base_back, td.fresh, td.fresh_back;"
                 "CREATE TABLE td.base (a int, pa text);"
                 "CREATE TABLE td.kid (c int, pa text, n int GENERATED BY DEFAULT AS IDENTITY, a int);"
                 "ALTER TABLE td.kid INHERIT td.base;"
                 "INSERT INTO td.kid (c, pa, a) VALUES (7, 'pa', 77), (8, NULL, 88);"
                 "INSERT INTO td.kid (c, pa, a) VALUES (9, 'gone', 99); DELETE FROM td.kid WHERE c = 9;"
                 "CREATE TABLE td.base_back (a int, pa text);"
                 "CREATE TABLE td.kid_back (c int, pa text, n int GENERATED BY DEFAULT AS IDENTITY, a int) INHERITS (td.base_back);"
                 "CREATE TABLE td.fresh (id serial, v int); CREATE TABLE td.fresh_back (id serial, v int);"
                 "INSERT INTO td.fresh (id, v) VALUES (5, 1);")),
             QString());
    // The made table holds the parent's columns first.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'td.kid_back'::regclass "
                                        "AND attnum > 0")),
             QStringLiteral("a,pa,c,n"));
    const TkvTextEncoding enc(TkvTextEncoding::Utf8);
    // A buffer for each table, and each script run before the next is written, so a failed import
    // belongs to one table.
    for (const QString &table : {QStringLiteral("kid"), QStringLiteral("fresh")}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        KvWriteTableInserts(FHost.Form->dbsMain, QStringLiteral("td.") + table, QStringLiteral("td.") + table + QStringLiteral("_back"),
                            [&buffer] { return &buffer; }, enc, 1000);
        QString text = KvDecodeText(buffer.data(), enc);
        text.replace(KvLineBreak() + QStringLiteral(";") + KvLineBreak(), QStringLiteral(";") + KvLineBreak());
        QCOMPARE(FDb->exec(text), QString());
    }
    // Columns are picked by name because a mix-up need not raise an error: the first row's values
    // in source order (7, 'pa', 1, 77), put by position into a, pa, c, n, fit the types and would
    // give a = 7 and n = 77. The right text is "77/pa/7/1 88//8/2"; format prints NULL as nothing.
    const QString rows = QStringLiteral("SELECT string_agg(format('%s/%s/%s/%s', a, pa, c, n), ' ' ORDER BY c) FROM ONLY td.%1");
    QCOMPARE(FDb->scalar(rows.arg(QStringLiteral("kid_back"))), FDb->scalar(rows.arg(QStringLiteral("kid"))));
    // Both parts count: "3 true" and "4 false" hand out the same next number, yet only the first
    // is where the source stands. The sequence names below are the ones the server derives from
    // table and column.
    const QString position = QStringLiteral("SELECT last_value || ' ' || is_called FROM %1");
    QCOMPARE(FDb->scalar(position.arg(QStringLiteral("td.kid_back_n_seq"))), FDb->scalar(position.arg(QStringLiteral("td.kid_n_seq"))));
    QCOMPARE(FDb->scalar(position.arg(QStringLiteral("td.fresh_back_id_seq"))), FDb->scalar(position.arg(QStringLiteral("td.fresh_id_seq"))));
}

// When the sequence's position cannot be read, the script has to move the new sequence by the rows
// themselves. The source sequence is set to 40 while the highest id is 9, so the number drawn at
// the end tells the two ways apart: 10 comes from the rows, 41 would come from the source
// sequence.
void TestFTableInsert::unreadableSequenceMovedPastTheRows()
{
    // A role that may read the table but not its sequence.
    const QString role = QStringLiteral("kv_ftins_noseq_") + QString::number(QCoreApplication::applicationPid());
    // Roles belong to the whole server and not to one database, hence the process id in the name
    // and the DROP ROLE IF EXISTS. The role gets USAGE on the schema and SELECT on the table, and
    // no grant on the sequence.
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS td.guarded, td.guarded_back;"
                 "CREATE TABLE td.guarded (id serial, v int); CREATE TABLE td.guarded_back (id serial, v int);"
                 "INSERT INTO td.guarded (id, v) VALUES (5, 1), (9, 2); SELECT setval('td.guarded_id_seq', 40);"
                 "DROP ROLE IF EXISTS %1; CREATE ROLE %1;"
                 "GRANT USAGE ON SCHEMA td TO %1; GRANT SELECT ON td.guarded TO %1;").arg(role)),
             QString());
    TkvConnection *c = FHost.Form->dbsMain;
    c->Exec(QStringLiteral("SET ROLE ") + role);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The error is kept and checked only after the role is reset and dropped. A failed QCOMPARE
    // returns from the function at once, and an exception would leave it too; either would leave
    // the role on the server and the connection under it.
    QString error;
    try {
        KvWriteTableInserts(c, QStringLiteral("td.guarded"), QStringLiteral("td.guarded_back"), [&buffer] { return &buffer; },
                            TkvTextEncoding(TkvTextEncoding::Utf8), 1000);
    } catch (const EkvDBError &e) {
        error = e.text();
    }
    c->Exec(QStringLiteral("RESET ROLE"));
    // DROP OWNED takes back the grants first; the server refuses to drop a role that still holds
    // privileges.
    QCOMPARE(FDb->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role)), QString());
    QCOMPARE(error, QString());
    QString text = KvDecodeText(buffer.data(), TkvTextEncoding(TkvTextEncoding::Utf8));
    text.replace(KvLineBreak() + QStringLiteral(";") + KvLineBreak(), QStringLiteral(";") + KvLineBreak());
    QCOMPARE(FDb->exec(text), QString());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id || ':' || v, ' ' ORDER BY id) FROM td.guarded_back")),
             QStringLiteral("5:1 9:2"));
    // The next row the made table numbers itself does not collide with the rows.
    QCOMPARE(FDb->scalar(QStringLiteral("INSERT INTO td.guarded_back (v) VALUES (3) RETURNING id")), QStringLiteral("10"));
}

void TestFTableInsert::sameBytesWhateverTheBatch_data()
{
    QTest::addColumn<int>("batch"); // 0: exactly the table's row count
    QTest::addColumn<bool>("userBlock"); // written inside a transaction the user opened
    QTest::newRow("one row a batch") << 1 << false;
    QTest::newRow("batches of two") << 2 << false;
    QTest::newRow("batches of three") << 3 << false;
    // The edge case where the last batch is full, so the end of the table does not show as a short
    // batch.
    QTest::newRow("one batch of exactly the rows") << 0 << false;
    QTest::newRow("one row a batch, user's block") << 1 << true;
    QTest::newRow("batches of three, user's block") << 3 << true;
}

// The batch size may only change how rows are fetched, not what is written. The text of one batch
// larger than the table is the measure, and each batch size must give the same bytes, also inside
// a transaction the user has open.
void TestFTableInsert::sameBytesWhateverTheBatch()
{
    QFETCH(int, batch);
    QFETCH(bool, userBlock);
    const int count = FDb->scalar(QStringLiteral("SELECT count(*) FROM td.rows")).toInt();
    // Batches of three must need more than one read, or that row would test the same as one whole
    // batch.
    QVERIFY(count > 3);
    if (batch == 0)
        batch = count;
    TkvConnection *c = FHost.Form->dbsMain;
    // Gives the row count and the raw bytes of one run. td.rows_back is only a name in the text
    // here: the script is not run, so the table is not touched.
    auto write = [c](int Batch) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const qint64 n = KvWriteTableInserts(c, QStringLiteral("td.\"rows\""), QStringLiteral("td.rows_back"),
                                             [&buffer] { return &buffer; }, TkvTextEncoding(TkvTextEncoding::Utf8), Batch);
        return std::make_pair(n, buffer.data());
    };
    // The whole table in one batch larger than it: every row read at once.
    const auto whole = write(count + 1);
    QCOMPARE(whole.first, qint64(count));
    // Opened after the reference text is written, so that text comes from a run outside any block.
    if (userBlock)
        c->StartTransaction();
    const auto batched = write(batch);
    if (userBlock) {
        // The user's block is left open, and the session still answers in it.
        QVERIFY(c->InTransaction());
        // InTransaction alone does not show a block that an error has aborted; the server refuses
        // a SELECT in such a block, so a query that answers proves it is still usable.
        TkvQuery q;
        q.SetConnection(c);
        q.SetSQL(QStringLiteral("SELECT count(*) FROM td.rows"));
        q.Open();
        QCOMPARE(q.AsString(0), QString::number(count));
        q.Close();
        c->Rollback();
    }
    QCOMPARE(batched.first, qint64(count));
    QCOMPARE(batched.second, whole.second);
}

void TestFTableInsert::literals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<uint>("oid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("want");
    QTest::newRow("NULL") << "" << true << 25u << "text" << "NULL";
    QTest::newRow("empty text stays empty") << "" << false << 25u << "text" << "''";
    QTest::newRow("quote doubled") << "it's" << false << 1043u << "character varying(10)" << "'it''s'";
    // In C++ escapes: the value is a\b and the expected literal is E'a\\b', the backslash doubled
    // inside an escape string.
    QTest::newRow("backslash as escape string") << "a\\b" << false << 25u << "text" << "E'a\\\\b'";
    // The blanks that pad character(4) are part of the text and stay in the literal.
    QTest::newRow("char(n) quoted") << "ab  " << false << 1042u << "character(4)" << "'ab  '";
    QTest::newRow("integer bare") << "-42" << false << 23u << "integer" << "-42";
    QTest::newRow("numeric bare") << "1.50" << false << 1700u << "numeric" << "1.50";
    // Bare, NaN would be read as a column name, so this value of a numeric type is quoted where
    // ordinary numbers are not, and the cast keeps its type.
    QTest::newRow("NaN quoted and cast") << "NaN" << false << 701u << "double precision" << "'NaN'::double precision";
    // The server prints booleans as t or f; a bare t would be read as a column name, so the
    // keyword is written.
    QTest::newRow("boolean") << "t" << false << 16u << "boolean" << "true";
    // The server's hex form starts with a backslash, so it follows the same rule as text with
    // backslashes: \x00ff becomes E'\\x00ff'.
    QTest::newRow("bytea hex") << "\\x00ff" << false << 17u << "bytea" << "E'\\\\x00ff'";
    // The type name goes into the cast as given, with its precision, and the fraction and offset
    // stay as the server printed them.
    QTest::newRow("timestamp with zone cast")
        << "2026-12-13 23:59:59.123456+09" << false << 1184u << "timestamp(6) with time zone"
        << "'2026-12-13 23:59:59.123456+09'::timestamp(6) with time zone";
    QTest::newRow("time cast") << "13:01:02.5" << false << 1083u << "time without time zone" << "'13:01:02.5'::time without time zone";
    QTest::newRow("json quoted") << "{\"a\": 1}" << false << 114u << "json" << "'{\"a\": 1}'";
    QTest::newRow("money quoted") << "$1.00" << false << 790u << "money" << "'$1.00'";
}

void TestFTableInsert::literals()
{
    QFETCH(QString, text);
    QFETCH(bool, isNull);
    QFETCH(uint, oid);
    QFETCH(QString, type);
    QFETCH(QString, want);
    QCOMPARE(KvInsertLiteral(text, isNull, oid, type), want);
}

void TestFTableInsert::filePaths_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("schemaFirst");
    QTest::addColumn<bool>("subDir");
    QTest::addColumn<QString>("want"); // below the root
    // In the file-per-table rows (mode 1) the schema and DATA folders are there although subDir is
    // false; schemaFirst only swaps the two.
    QTest::newRow("file per table, schemas first") << "s" << "t" << 1 << true << false << "s/DATA/t.SQL";
    QTest::newRow("file per table, kinds first") << "s" << "t" << 1 << false << false << "DATA/s/t.SQL";
    QTest::newRow("shared, sub folders, schemas first") << "s" << "t" << 2 << true << true << "s/_DATA.SQL";
    // The shared file stands in TABLE when kinds come first, not in the DATA folder that the files
    // of single tables use.
    QTest::newRow("shared, sub folders, kinds first") << "s" << "t" << 2 << false << true << "TABLE/_DATA.SQL";
    QTest::newRow("shared, one folder") << "s" << "t" << 2 << true << false << "_DATA.SQL";
    // Slashes are dropped and each dot of these names becomes an underscore: ".." gives "__" and
    // "../../etc/passwd" gives "____etcpasswd". No part of the path is left that leads out of the
    // root.
    QTest::newRow("climbing names stay inside") << ".." << "../../etc/passwd" << 1 << true << false << "__/DATA/____etcpasswd.SQL";
    // Characters are dropped and not replaced, a/b becoming ab, so different names can end up
    // alike; tablesWhoseNamesCleanAlikeKeepTheirFiles covers that case.
    QTest::newRow("separators and reserved characters") << "a/b" << "x:y*z" << 1 << false << false << "DATA/ab/xyz.SQL";
}

void TestFTableInsert::filePaths()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(int, mode);
    QFETCH(bool, schemaFirst);
    QFETCH(bool, subDir);
    QFETCH(QString, want);
    QCOMPARE(KvInsertFilePath(QStringLiteral("/tmp/out/"), schema, table, mode, schemaFirst, subDir), QStringLiteral("/tmp/out/") + want);
}

void TestFTableInsert::sharedFileIsWrittenAfresh()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptOption.InsertMode = 2;
    ScriptOption.Dir = false;
    ScriptOption.OneScript = false;
    ScriptOption.Owner = 0;
    const QString shared = dir.path() + QStringLiteral("/_DATA.SQL");
    {
        // The block closes the file, so the old statement is on disk before the writer opens the
        // same path.
        QFile stale(shared);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("INSERT INTO stale VALUES(1)\r\n;\r\n");
    }
    // Carries from call to call which files this run has begun. One object must serve the whole
    // loop: it lets a file left by an earlier run be replaced while a file begun in this run is
    // continued.
    TkvRunFiles started;
    for (const QString &t : {QStringLiteral("ref"), QStringLiteral("rows")})
        KvTableScriptData(FHost.Form, QStringLiteral("td"), t, nullptr, dir.path(), true, started);
    QFile f(shared);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(!text.contains(QStringLiteral("stale")));
    // td.ref has no rows: every statement is one of td.rows.
    QCOMPARE(text.count(QStringLiteral("INSERT INTO ")),
             FDb->scalar(QStringLiteral("SELECT count(*) FROM td.rows")).toInt());
    // With Dir off and the shared mode, both tables lead to the one file in the root: no file for
    // the empty td.ref.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("_DATA.SQL")});
}

void TestFTableInsert::tableWithoutRowsLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptOption.InsertMode = 1;
    ScriptOption.OneScript = false;
    TkvRunFiles started;
    KvTableScriptData(FHost.Form, QStringLiteral("td"), QStringLiteral("ref"), nullptr, dir.path(), true, started);
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/td/DATA/ref.SQL")));
    // The same call for a table with rows does make its file, which shows that the path pattern
    // checked above is right and the missing ref.SQL is not just looked for in the wrong place.
    KvTableScriptData(FHost.Form, QStringLiteral("td"), QStringLiteral("rows"), nullptr, dir.path(), true, started);
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/td/DATA/rows.SQL")));
}

// Tables whose names clean to the same file name each write their own data file, numbered as
// their DDL files are; a table written again in the run goes on in its file.
void TestFTableInsert::tablesWhoseNamesCleanAlikeKeepTheirFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptOption.InsertMode = 1;
    ScriptOption.OneScript = false;
    ScriptOption.Owner = 0;
    // The three names a"b, a/b and ab are different tables to the server and all clean to "ab".
    // Each holds one telling word, so its file can be known by its content.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS td.\"a\"\"b\", td.\"a/b\", td.ab;"
                                      "CREATE TABLE td.\"a\"\"b\" (v text); INSERT INTO td.\"a\"\"b\" VALUES ('quote');"
                                      "CREATE TABLE td.\"a/b\" (v text); INSERT INTO td.\"a/b\" VALUES ('slash');"
                                      "CREATE TABLE td.ab (v text); INSERT INTO td.ab VALUES ('plain');")),
             QString());
    TkvRunFiles files;
    const QStringList tables{QStringLiteral("a\"b"), QStringLiteral("a/b"), QStringLiteral("ab")};
    // The order decides the numbers: the first table takes ab.SQL, the next two ab_2.SQL and
    // ab_3.SQL.
    for (const QString &t : tables)
        KvTableScriptData(FHost.Form, QStringLiteral("td"), t, nullptr, dir.path(), true, files);
    // Written a second time with the same run object, a/b must find its own ab_2.SQL again and add
    // to it, neither starting ab_4.SQL nor replacing the first statement.
    KvTableScriptData(FHost.Form, QStringLiteral("td"), QStringLiteral("a/b"), nullptr, dir.path(), true, files);
    const QString data = dir.path() + QStringLiteral("/td/DATA/");
    QCOMPARE(QDir(data).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("ab.SQL"), QStringLiteral("ab_2.SQL"), QStringLiteral("ab_3.SQL")}));
    const QStringList values{QStringLiteral("quote"), QStringLiteral("slash"), QStringLiteral("plain")};
    const QStringList names{QStringLiteral("ab.SQL"), QStringLiteral("ab_2.SQL"), QStringLiteral("ab_3.SQL")};
    for (int i = 0; i < names.size(); ++i) {
        QFile f(data + names[i]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Only the table written twice (index 1) has two statements.
        QCOMPARE(text.count(QStringLiteral("INSERT INTO ")), i == 1 ? 2 : 1);
        // Every word is looked for in every file, so a row that went to a neighbour's file shows
        // as well as a missing one.
        for (int j = 0; j < values.size(); ++j)
            QCOMPARE(text.contains(values[j]), i == j);
    }
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE td.\"a\"\"b\", td.\"a/b\", td.ab")), QString());
}

// Script output with data of a partitioned table whose identity numbers its partitions' rows:
// the sequence is set once, in the data file of the last partition written that holds rows,
// after those rows, where the source's stands.
void TestFTableInsert::partitionedSequenceSetOnceAfterItsLastRows_data()
{
    QTest::addColumn<QStringList>("tables"); // written in this order
    QTest::addColumn<QString>("last");       // the data file that sets the sequence
    // td.ev is written first but holds no rows itself; they lie in its partitions.
    QTest::newRow("every partition written holds rows") << QStringList{"ev", "ev_1", "ev_2"} << "ev_2";
    // ev_3 is empty and gets no data, so the setting has to go to ev_2 although a later table is
    // still in the list.
    QTest::newRow("the last partition written holds none") << QStringList{"ev", "ev_1", "ev_2", "ev_3"} << "ev_2";
    QTest::newRow("one partition alone") << QStringList{"ev_1"} << "ev_1";
}

void TestFTableInsert::partitionedSequenceSetOnceAfterItsLastRows()
{
    QFETCH(QStringList, tables);
    QFETCH(QString, last);
    // Inserting through the parent draws ids 1 to 4 from td.ev_id_seq: 1 and 4 go to ev_1, 2 and 3
    // to ev_2, and ev_3 stays empty. Dropping td.ev takes the partitions along, so naming it alone
    // is enough.
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS td.ev;"
                                      "CREATE TABLE td.ev (id integer GENERATED BY DEFAULT AS IDENTITY, kind integer NOT NULL) PARTITION BY LIST (kind);"
                                      "CREATE TABLE td.ev_1 PARTITION OF td.ev FOR VALUES IN (1);"
                                      "CREATE TABLE td.ev_2 PARTITION OF td.ev FOR VALUES IN (2);"
                                      "CREATE TABLE td.ev_3 PARTITION OF td.ev FOR VALUES IN (3);"
                                      "INSERT INTO td.ev (kind) VALUES (1), (2), (2), (1)")),
             QString());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptOption.Insert = true;
    ScriptOption.InsertMode = 1;
    ScriptOption.OneScript = false;
    ScriptOption.Owner = 0;
    // The whole list goes into one run, since which file is the last with rows can only be told
    // from all the tables together.
    QList<TkvObjectRef> items;
    for (const QString &t : tables)
        items << TkvObjectRef{otTable, QStringLiteral("td"), t, QString(), QString(), 0};
    const TkvScriptResult result = KvOutputScripts(FHost.Form, items, TkvScriptRun{dir.path(), QString(), true});
    QCOMPARE(result.Failed, QStringList());
    // Built in the form of setval's last two arguments, here "4, true", so it can be searched for
    // in the script as it stands.
    const QString position = FDb->scalar(QStringLiteral("SELECT last_value || ', ' || is_called FROM td.ev_id_seq"));
    for (const QString &t : tables) {
        QFile f(dir.path() + QStringLiteral("/td/DATA/") + t + QStringLiteral(".SQL"));
        // A file that cannot be opened counts as empty text, so a missing file and an empty one
        // are treated alike below.
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // ONLY leaves out the partitions' rows: td.ev counts 0 and must have no text, though a
        // plain count would give 4.
        QCOMPARE(text.isEmpty(), FDb->scalar(QStringLiteral("SELECT count(*) FROM ONLY td.") + t) == QLatin1String("0"));
        const qsizetype set = text.indexOf(QStringLiteral("pg_catalog.setval("));
        // indexOf gives -1 when the call is missing, so this checks both ways: present in the
        // expected file, absent from the others.
        QCOMPARE(set >= 0, t == last);
        if (t != last)
            continue;
        QCOMPARE(text.count(QStringLiteral("pg_catalog.setval(")), 1);
        // Set before the last INSERT, the sequence would be in place before its rows are.
        QVERIFY2(set > text.lastIndexOf(QStringLiteral("INSERT INTO ")), qPrintable(text));
        QVERIFY2(text.mid(set).contains(QStringLiteral("'id'), ") + position + QLatin1Char(')')), qPrintable(text.mid(set)));
    }
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE td.ev")), QString());
}

// The Q_OBJECT class stands in this .cpp, so the output of moc has to be included below it.
KV_TEST_MAIN(TestFTableInsert)
#include "test_ftable_insert.moc"

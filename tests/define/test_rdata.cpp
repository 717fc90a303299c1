// The data frame against a real keyed table: the statement shaping (sort, row limit), browsing,
// editing, inserting, deleting and pasting in both commit modes, aggregates, the read-only rule
// of a table without key, column widths per table, and the outputs to the clipboard and to a
// spreadsheet file read back.
#include "kvdialogs_testutil.h"
#include "kvserverlog_testutil.h"
#include "kvtest.h"
#include "kvwarnings_testutil.h"

#include "flob.h"
#include "fmemo.h"
#include "fxlssql.h"
#include "kvwait.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_files.h"
#include "kvxlsx.h"
#include "rdata.h"
#include "rdata_output.h"
#include "rdatapage.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A stand-in for the table window: its name marks the kind, its row-count box gives the limit.
struct Owner {
    QWidget w;
    QLineEdit *txtRecord;
    TfraData *frame;
    TkvConnection conn;
    explicit Owner(const KvTestDatabase &db, const QString &name = QStringLiteral("frmTable1"))
    {
        w.setObjectName(name);
        txtRecord = new QLineEdit(&w);
        txtRecord->setObjectName(QStringLiteral("txtRecord"));
        const KvServerInfo s = db.server();
        conn.SetParam(QStringLiteral("Server"), s.host);
        conn.SetParam(QStringLiteral("Port"), s.port);
        conn.SetParam(QStringLiteral("Database"), db.name());
        conn.SetParam(QStringLiteral("User_Name"), s.user);
        conn.SetParam(QStringLiteral("Password"), s.password);
        conn.Open();
        frame = new TfraData(&w);
        auto *lay = new QVBoxLayout(&w);
        lay->addWidget(txtRecord);
        lay->addWidget(frame, 1);
        frame->SetConnection(&conn);
        w.resize(800, 400);
    }
    void show(const QString &sql)
    {
        frame->SetSQL(sql);
        frame->Prepare();
        frame->Open();
    }
    // The process id of the frame's session on the server (its statements in the server's log).
    qint64 session()
    {
        TkvQuery q;
        q.SetConnection(&conn);
        q.SetSQL(QStringLiteral("SELECT pg_backend_pid()"));
        q.Open();
        return q.Value(0).toLongLong();
    }
    // The shown values of one field, fetched rows in order.
    QStringList column(int field) const
    {
        QStringList l;
        for (int r = 0; r < frame->qryData->RecordCount(); ++r)
            l << frame->CellText(r, field);
        return l;
    }
};

// Types text into a widget one character at a time, as the keyboard would (any script).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

const char *kRowsSQL = "SELECT coalesce(string_agg(id || '|' || name || '|' || coalesce(qty::text, '~'), ';' ORDER BY id), '')"
                       " FROM item";

} // namespace

class TestRData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void statementBody_data();
    void statementBody();
    void orderByFound_data();
    void orderByFound();
    void selectListCount_data();
    void selectListCount();

    void rowLimit();
    void rowLimitRejectsText();
    void sortByTitle_data();
    void sortByTitle();
    void titleClickOnRowsTheServerCannotSort_data();
    void titleClickOnRowsTheServerCannotSort();
    void editCommitModes_data();
    void editCommitModes();
    void insertRecord_data();
    void insertRecord();
    void deleteSeveral_data();
    void deleteSeveral();
    void deleteCurrentOnly();
    void deleteFailureKeepsAutoCommit();
    void partialDeleteShowsTheTable();
    void pasteCopiedRecords_data();
    void pasteCopiedRecords();
    void aggregates_data();
    void aggregates();
    void aggregateWithoutRows();
    void tableWithoutKeyNeedsAllItsColumns();
    void tableReadTwiceIsReadOnly_data();
    void tableReadTwiceIsReadOnly();
    void columnWidthsPerTable();
    void columnWidthsKeptOnEveryClose_data();
    void columnWidthsKeptOnEveryClose();
    void widthsStayWithTheNameTheyWereMadeUnder();
    void widthsOfTwinNamesApart();
    void binaryCellsShowHex();
    void stripedRecords_data();
    void stripedRecords();
    void gridsTakeTheDataFont_data();
    void gridsTakeTheDataFont();
    void horizontalShowMode_data();
    void horizontalShowMode();
    void lazyFirstScreen();
    void largeTableReadAsFarAsShown_data();
    void largeTableReadAsFarAsShown();
    void textCellEditor();
    void movedColumnKeepsItsField_data();
    void movedColumnKeepsItsField();
    void nextRecordNotSelectedForEditing_data();
    void nextRecordNotSelectedForEditing();
    void editWritesOnlyTheRecordEdited_data();
    void editWritesOnlyTheRecordEdited();
    void dateCellEditor();
    void datePickerKeepsTheRestOfTheValue_data();
    void datePickerKeepsTheRestOfTheValue();
    void datePickerCalendarKeys_data();
    void datePickerCalendarKeys();
    void datePickerEscapeInARecordBeingWritten_data();
    void datePickerEscapeInARecordBeingWritten();
    void datePickerStartsOnTheTypedText_data();
    void datePickerStartsOnTheTypedText();
    void doubleClickOpensTheCellEditor_data();
    void doubleClickOpensTheCellEditor();
    void dateTimeFormatsInTheGrids_data();
    void dateTimeFormatsInTheGrids();
    void dateTimeTypedOverTheShownValue_data();
    void dateTimeTypedOverTheShownValue();
    void endOfDayInTheGrid_data();
    void endOfDayInTheGrid();
    void valueEditorsAreAllDriven();
    void valueEditorsWriteByEveryRoad_data();
    void valueEditorsWriteByEveryRoad();

    void clipboardRoundTrip_data();
    void clipboardRoundTrip();
    void clipboardEscapeSaysPartial();
    void outputsHoldWhatTheGridShows_data();
    void outputsHoldWhatTheGridShows();
    void outputRunsAgainOnlyAfterAsking_data();
    void outputRunsAgainOnlyAfterAsking();
    void spreadsheetOutput();
    void spreadsheetTemplateAndHorizontal();
    void spreadsheetLineBreaksAndTextRows();
    void spreadsheetNumbersKeepTheirDigits_data();
    void spreadsheetNumbersKeepTheirDigits();
    void xlsSettingsDialogChecks();
    void enterInAFileBoxOfTheXlsDialogStarts_data();
    void enterInAFileBoxOfTheXlsDialogStarts();

    void dataSelectText_data();
    void dataSelectText();
    void dataSelectSortCells();
    void filterRowsAsPsql_data();
    void filterRowsAsPsql();

    void lobHelpers();
    void lobTextOverBinaryChangesNothing();
    void lobRoundTrips_data();
    void lobRoundTrips();
    void lobReadOnly();
    void binaryCellByOwner_data();
    void binaryCellByOwner();
    void binaryDigitsTypedThenDialog_data();
    void binaryDigitsTypedThenDialog();
    void cellDialogsAnswerTheirKeys_data();
    void cellDialogsAnswerTheirKeys();
    void lobFilesFromTheUser_data();
    void lobFilesFromTheUser();
    void lobSaveThroughTheDialog_data();
    void lobSaveThroughTheDialog();
    void screenshots();

private:
    QString rows() const { return FDb->scalar(QString::fromLatin1(kRowsSQL)); }
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvDialogAnswers> FAnswers;
    std::unique_ptr<KvServerLog> FLog; // the statements that change data
    QTemporaryDir FTemp;
};

void TestRData::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvdata"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "CREATE TABLE item (id serial PRIMARY KEY, name text NOT NULL, qty int, price numeric(10,2),"
                 " note text, data bytea, d date);"
                 "COMMENT ON COLUMN item.name IS '名前';"
                 "CREATE TABLE nokey (a int, b text);"
                 "INSERT INTO nokey VALUES (1, 'x');"
                 "CREATE TABLE child (id int PRIMARY KEY, item_id int REFERENCES item(id));"
                 "CREATE TABLE big (id int PRIMARY KEY, code varchar(20), n int, t text);"
                 "INSERT INTO big SELECT i, lpad(i::text, 8, '0'), i * 3, 'row ' || i FROM generate_series(1, 100000) i;")),
             QString());
    Option.TempDir = FTemp.path() + QStringLiteral("/temp/");
    FLog = std::make_unique<KvServerLog>(*FDb, QStringLiteral("mod"));
    QCOMPARE(FLog->error(), QString());
}

void TestRData::init()
{
    QCOMPARE(FDb->exec(QStringLiteral(
                 "TRUNCATE item, child RESTART IDENTITY;"
                 "INSERT INTO item (name, qty, price, note, data) VALUES"
                 " ('りんご', 3, 1.50, 'plain', '\\x00ff41'), ('みかん', 1, 2.25, 'a\tb', NULL),"
                 " ('ぶどう', NULL, 3.00, 'say \"hi\"', NULL), ('もも', 4, 0.50, E'l1\\r\\nl2', NULL),"
                 " ('なし', 2, 10.00, 'x,y', NULL);")),
             QString());
    Option.UpdateToCommit = true;
    Option.UpdateMode = true;
    FAnswers = std::make_unique<KvDialogAnswers>();
}

void TestRData::cleanup()
{
    FAnswers.reset();
}

// ---------------------------------------------------------------------------------------------
// Statement text

void TestRData::statementBody_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain") << "SELECT 1" << "SELECT 1\n";
    QTest::newRow("end semicolon") << "SELECT 1;" << "SELECT 1\n";
    QTest::newRow("semicolon and blanks") << "SELECT 1 ;  \n" << "SELECT 1 \n";
    QTest::newRow("semicolon in literal kept") << "SELECT ';' AS x" << "SELECT ';' AS x\n";
    QTest::newRow("literal then end") << "SELECT 'a;b';" << "SELECT 'a;b'\n";
    QTest::newRow("comment after end") << "SELECT 1; -- done" << "SELECT 1\n";
    QTest::newRow("trailing comment") << "SELECT 1 -- note" << "SELECT 1 -- note\n";
    QTest::newRow("semicolon in comment") << "SELECT 1 /* a; */" << "SELECT 1 /* a; */\n";
}

void TestRData::statementBody()
{
    QFETCH(QString, sql);
    QFETCH(QString, body);
    QCOMPARE(DataStatementBody(sql), body);
}

void TestRData::orderByFound_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("found");
    QTest::newRow("upper") << "SELECT * FROM t ORDER BY 1" << true;
    QTest::newRow("lower") << "select * from t order by 1" << true;
    QTest::newRow("mixed, line break") << "SELECT * FROM t Order\n  By a" << true;
    QTest::newRow("in literal") << "SELECT 'order by' FROM t" << false;
    QTest::newRow("in comment") << "SELECT * FROM t -- order by a" << false;
    QTest::newRow("in quoted name") << "SELECT \"order by\" FROM t" << false;
    QTest::newRow("none") << "SELECT * FROM t" << false;
}

void TestRData::orderByFound()
{
    QFETCH(QString, sql);
    QFETCH(bool, found);
    QCOMPARE(DataHasOrderBy(sql), found);
}

void TestRData::selectListCount_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("count");
    QTest::newRow("star") << "SELECT * FROM t" << 1;
    QTest::newRow("three") << "SELECT a, b, c FROM t" << 3;
    QTest::newRow("function arguments") << "SELECT coalesce(a, b, c), d FROM t" << 2;
    QTest::newRow("lower case") << "select a, b from t" << 2;
    QTest::newRow("comma in literal") << "SELECT 'x,y', a FROM t" << 2;
    QTest::newRow("subquery") << "SELECT (SELECT max(x) FROM u), a FROM t" << 2;
    QTest::newRow("not a select") << "VALUES (1, 2)" << 0;
}

void TestRData::selectListCount()
{
    QFETCH(QString, sql);
    QFETCH(int, count);
    QCOMPARE(DataSelectListCount(sql), count);
}

// ---------------------------------------------------------------------------------------------
// Browsing

void TestRData::rowLimit()
{
    Owner o(*FDb);
    o.txtRecord->setText(QStringLiteral("3"));
    o.show(QStringLiteral("SELECT * FROM item ORDER BY id;"));
    o.frame->qryData->FetchAll();
    QCOMPARE(o.frame->qryData->RecordCount(), 3);
    QVERIFY(o.frame->qryData->SQL().endsWith(QLatin1String("\nLIMIT 3")));
    // The SQL window gets no limit.
    Owner sql(*FDb, QStringLiteral("frmSQL1"));
    sql.txtRecord->setText(QStringLiteral("3"));
    sql.show(QStringLiteral("SELECT * FROM item"));
    sql.frame->qryData->FetchAll();
    QCOMPARE(sql.frame->qryData->RecordCount(), 5);
    // An empty box: no limit.
    o.txtRecord->clear();
    o.show(QStringLiteral("SELECT * FROM item"));
    o.frame->qryData->FetchAll();
    QCOMPARE(o.frame->qryData->RecordCount(), 5);
}

void TestRData::rowLimitRejectsText()
{
    Owner o(*FDb);
    o.txtRecord->setText(QStringLiteral("1; DROP TABLE nokey"));
    o.frame->SetSQL(QStringLiteral("SELECT * FROM item"));
    o.frame->Prepare();
    bool thrown = false;
    try {
        o.frame->Open();
    } catch (const EkvDBError &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM nokey")), QStringLiteral("1"));
}

void TestRData::sortByTitle_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("first");  // names after one click on the "qty" title
    QTest::addColumn<QStringList>("second"); // after the second click
    const QStringList asc{"みかん", "なし", "りんご", "もも", "ぶどう"};
    const QStringList desc{"ぶどう", "もも", "りんご", "なし", "みかん"};
    const QStringList byId{"りんご", "みかん", "ぶどう", "もも", "なし"};
    QTest::newRow("plain") << "SELECT id, name, qty FROM item" << asc << desc;
    QTest::newRow("ending semicolon") << "SELECT id, name, qty FROM item;" << asc << desc;
    QTest::newRow("semicolon in a literal") << "SELECT id, name, qty FROM item WHERE note <> ';'" << QStringList{"みかん", "なし", "りんご", "もも", "ぶどう"} << desc;
    // A statement with its own ORDER BY, in any case, runs again unchanged.
    QTest::newRow("lower-case order by") << "select id, name, qty from item order by id" << byId << byId;
    // A statement that limits its own rows keeps them; the sort orders them outside the limit.
    QTest::newRow("own LIMIT") << "SELECT id, name, qty FROM item LIMIT 5" << asc << desc;
    QTest::newRow("own OFFSET and FETCH") << "select id, name, qty from item offset 0 rows fetch first 5 rows only;" << asc << desc;
    QTest::newRow("WITH and LIMIT, trailing comment") << "WITH w AS (SELECT id, name, qty FROM item) SELECT * FROM w LIMIT 5 -- five" << asc << desc;
    QTest::newRow("LIMIT only in a subquery") << "SELECT id, name, qty FROM item WHERE id IN (SELECT id FROM item LIMIT 5)" << asc << desc;
}

void TestRData::sortByTitle()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    Owner o(*FDb, QStringLiteral("frmSQL1"));
    o.show(sql);
    o.frame->grdData1->titleClick(2);
    QVERIFY(FAnswers->texts.isEmpty());
    o.frame->qryData->FetchAll();
    QCOMPARE(o.column(1), first);
    o.frame->grdData1->titleClick(2);
    o.frame->qryData->FetchAll();
    QCOMPARE(o.column(1), second);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    // The third click is ascending again; the horizontal grid sorts the same way.
    o.frame->btnGridTypeClick();
    o.frame->grdData2->titleClick(2);
    o.frame->qryData->FetchAll();
    QCOMPARE(o.column(1), first);
}

void TestRData::titleClickOnRowsTheServerCannotSort_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("SHOW") << "SHOW search_path";
    QTest::newRow("EXPLAIN") << "EXPLAIN SELECT id, name, qty FROM item";
    QTest::newRow("EXPLAIN after a comment") << "/* plan */ explain select * from item;";
}

// Rows of a statement that is no query (SHOW, EXPLAIN) cannot be ordered by the server: a title
// click leaves the statement as it is instead of sending it with an ORDER BY that fails and
// empties the grid.
void TestRData::titleClickOnRowsTheServerCannotSort()
{
    QFETCH(QString, sql);
    Owner o(*FDb, QStringLiteral("frmSQL1"));
    o.show(sql);
    o.frame->qryData->FetchAll();
    const QStringList before = o.column(0);
    QVERIFY(!before.isEmpty());
    o.frame->grdData1->titleClick(0);
    o.frame->qryData->FetchAll();
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QVERIFY(o.frame->qryData->Active());
    QCOMPARE(o.column(0), before);
}

void TestRData::editCommitModes_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::newRow("commit at once") << true;
    QTest::newRow("user's transaction") << false;
}

void TestRData::editCommitModes()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    Owner o(*FDb);
    if (!updateToCommit)
        o.conn.StartTransaction(); // as the connection window does
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    QVERIFY(o.frame->btnIns->isEnabled());
    q.Edit();
    q.SetValue(1, QStringLiteral("林檎"));
    const bool before = o.conn.AutoCommit();
    o.frame->btnNextClick(); // leaving the record posts it
    QCOMPARE(q.State(), dsBrowse);
    QCOMPARE(o.conn.AutoCommit(), before);
    const QString seen = FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 1"));
    QCOMPARE(seen, updateToCommit ? QStringLiteral("林檎") : QStringLiteral("りんご"));
    if (!updateToCommit) {
        o.conn.Commit();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 1")), QStringLiteral("林檎"));
    }
}

void TestRData::insertRecord_data()
{
    editCommitModes_data();
}

void TestRData::insertRecord()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    Owner o(*FDb);
    if (!updateToCommit)
        o.conn.StartTransaction();
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    o.frame->btnInsClick();
    TkvQuery &q = *o.frame->qryData;
    QCOMPARE(q.State(), dsInsert);
    q.SetValue(0, 99);
    q.SetValue(1, QStringLiteral("かき"));
    q.SetValue(2, 7);
    o.frame->btnFirstClick();
    QCOMPARE(q.State(), dsBrowse);
    if (!updateToCommit) {
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item WHERE id = 99")), QStringLiteral("0"));
        o.conn.Commit();
    }
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name || qty FROM item WHERE id = 99")), QStringLiteral("かき7"));
}

void TestRData::deleteSeveral_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::addColumn<bool>("autoCommitBefore");
    QTest::newRow("commit at once, switch on") << true << true;
    QTest::newRow("commit at once, switch off") << true << false;
    QTest::newRow("user's transaction, switch on") << false << true;
}

void TestRData::deleteSeveral()
{
    QFETCH(bool, updateToCommit);
    QFETCH(bool, autoCommitBefore);
    Option.UpdateToCommit = updateToCommit;
    Owner o(*FDb);
    if (!updateToCommit)
        o.conn.StartTransaction();
    o.conn.SetAutoCommit(autoCommitBefore);
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    q.FetchAll();
    TBookmarkList &sel = o.frame->grdData1->SelectedRows();
    for (int r : {1, 2, 4})
        sel.SetSelected(q.RowBookmark(r), true);
    o.frame->btnDelClick();
    QCOMPARE(FAnswers->texts, QStringList{kDataDeleteText});
    QCOMPARE(o.conn.AutoCommit(), autoCommitBefore);
    // The query was run again: the remaining rows.
    QVERIFY(q.Active());
    q.FetchAll();
    QCOMPARE(o.column(0), (QStringList{"1", "4"}));
    if (!updateToCommit) {
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("5"));
        o.conn.Commit();
    }
    QCOMPARE(rows(), QStringLiteral("1|りんご|3;4|もも|4"));
}

void TestRData::deleteCurrentOnly()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    q.SetRecNo(3);
    // Cancel first: nothing happens.
    FAnswers->answer = IDCANCEL;
    o.frame->btnDelClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("5"));
    FAnswers->answer = IDOK;
    o.frame->btnDelClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item WHERE id = 3")), QStringLiteral("0"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("4"));
    QCOMPARE(q.RecordCount(), 4); // removed from the rows, no reopen
}

void TestRData::deleteFailureKeepsAutoCommit()
{
    QCOMPARE(FDb->exec(QStringLiteral("INSERT INTO child VALUES (1, 2)")), QString());
    Owner o(*FDb);
    o.conn.SetAutoCommit(false);
    o.conn.StartTransaction();
    o.show(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    q.FetchAll();
    o.frame->grdData1->SelectedRows().SetSelected(q.RowBookmark(1), true);
    o.frame->grdData1->SelectedRows().SetSelected(q.RowBookmark(3), true);
    // The button's handler reports the error; the switch is back as it was.
    o.frame->btnDel->trigger();
    QCOMPARE(FAnswers->texts.size(), 2);
    QVERIFY2(FAnswers->texts.last().contains(QStringLiteral("child")), qPrintable(FAnswers->texts.last()));
    QVERIFY(!o.conn.AutoCommit());
    o.conn.Rollback();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("5"));
}

// Three selected records, the first of them (id 2) kept by a child row: the two after it are
// deleted and stay deleted, the report says so, and the frame reads its rows again: it shows
// what the table holds, also what the deletes changed elsewhere (a trigger on the table).
void TestRData::partialDeleteShowsTheTable()
{
    QCOMPARE(FDb->exec(QStringLiteral(
                 "INSERT INTO child VALUES (1, 2);"
                 "CREATE FUNCTION count_deletes() RETURNS trigger LANGUAGE plpgsql AS"
                 " $$BEGIN UPDATE item SET qty = qty + 10 WHERE id = 1; RETURN OLD; END$$;"
                 "CREATE TRIGGER count_deletes AFTER DELETE ON item FOR EACH ROW EXECUTE FUNCTION count_deletes();")),
             QString());
    struct Drop {
        KvTestDatabase &db;
        ~Drop() { db.exec(QStringLiteral("DROP TRIGGER IF EXISTS count_deletes ON item; DROP FUNCTION IF EXISTS count_deletes()")); }
    } drop{*FDb};
    Option.UpdateToCommit = true;
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    q.FetchAll();
    TBookmarkList &sel = o.frame->grdData1->SelectedRows();
    for (int r : {1, 3, 4})
        sel.SetSelected(q.RowBookmark(r), true);
    o.frame->btnDel->trigger();
    QCOMPARE(FAnswers->texts.size(), 2);
    const QString said = FAnswers->texts.last();
    QVERIFY2(said.contains(QStringLiteral("child")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("選択された 3 件のレコードのうち 2 件を削除しました。")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("2 件目のレコード (id=2) は削除できませんでした。")), qPrintable(said));
    QVERIFY(o.conn.AutoCommit());
    QCOMPARE(rows(), QStringLiteral("1|りんご|23;2|みかん|1;3|ぶどう|~"));
    QVERIFY(q.Active());
    q.FetchAll();
    QCOMPARE(o.column(0), (QStringList{"1", "2", "3"}));
    QCOMPARE(o.column(2), (QStringList{"23", "1", ""}));
}

void TestRData::pasteCopiedRecords_data()
{
    editCommitModes_data();
}

void TestRData::pasteCopiedRecords()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    const QString before = rows();
    Owner o(*FDb);
    if (!updateToCommit)
        o.conn.StartTransaction();
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    q.FetchAll();
    TBookmarkList &sel = o.frame->grdData1->SelectedRows();
    sel.SetSelected(q.RowBookmark(1), true);
    sel.SetSelected(q.RowBookmark(2), true);
    o.frame->grdData1->SetSelRange(0, 2); // whole records, as a click on the indicator selects them
    o.frame->mnuCopyClick();
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, QStringLiteral("2\tみかん\t1\r\n3\tぶどう\t\r\n"));
    o.frame->btnDelClick();
    q.FetchAll();
    QCOMPARE(q.RecordCount(), 3);
    o.frame->grdData1->setFocus();
    o.frame->mnuPasteClick();
    // The paste leaves an empty new record open; moving away drops it.
    o.frame->btnFirstClick();
    if (!updateToCommit)
        o.conn.Commit();
    QCOMPARE(rows(), before);
}

void TestRData::aggregates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("count") << int(agCount) << 2 << "\"qty\"列の件数 = 4";
    QTest::newRow("sum") << int(agSum) << 2 << "\"qty\"列の合計 = 10";
    QTest::newRow("avg") << int(agAverage) << 3 << "\"price\"列の平均 = 3.4500000000000000";
    QTest::newRow("max") << int(agMax) << 1 << "\"name\"列の最大 = りんご";
    QTest::newRow("min") << int(agMin) << 2 << "\"qty\"列の最小 = 1";
}

void TestRData::aggregates()
{
    QFETCH(int, kind);
    QFETCH(int, field);
    QFETCH(QString, text);
    Owner o(*FDb);
    o.txtRecord->setText(QStringLiteral("1")); // the aggregate ignores the limit and the sort
    o.show(QStringLiteral("SELECT id, name, qty, price FROM item;"));
    o.frame->SortByField(1);
    o.frame->SetSelectedField(field);
    QCOMPARE(o.frame->ShowAggregate(TDataAggregate(kind)), text);
    QCOMPARE(FAnswers->texts.last(), text);
}

void TestRData::aggregateWithoutRows()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, qty FROM item WHERE id < 0"));
    o.frame->SetSelectedField(1);
    QCOMPARE(o.frame->ShowAggregate(agSum), kDataNoRecords);
    o.frame->SetSQL(QStringLiteral("SELECT id, qty FROM item WHERE"));
    QCOMPARE(o.frame->ShowAggregate(agSum), kDataAggregateError);
}

void TestRData::tableWithoutKeyNeedsAllItsColumns()
{
    Owner o(*FDb);
    // Rows of a table without a key that leave out one of its columns cannot be told apart.
    o.show(QStringLiteral("SELECT b FROM nokey"));
    QVERIFY(o.frame->EditMode());
    o.frame->btnUpdate->setChecked(true);
    o.frame->btnUpdateClick();
    QCOMPARE(FAnswers->texts, QStringList{kDataReadOnlyText});
    QVERIFY(!o.frame->EditMode());
    QVERIFY(!o.frame->btnIns->isEnabled());
    QVERIFY(!o.frame->btnDel->isEnabled());
    // The keyed table stays writable, and so do all the columns of the table without a key.
    for (const QString &sql : {QStringLiteral("SELECT * FROM item"), QStringLiteral("SELECT * FROM nokey")}) {
        FAnswers->clear();
        o.show(sql);
        o.frame->btnUpdate->setChecked(true);
        o.frame->btnUpdateClick();
        QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(sql));
        QVERIFY2(o.frame->btnIns->isEnabled(), qPrintable(sql));
    }
}

// A query that reads one table twice (a self-join) gives rows made of columns of two of the
// table's rows, all named after the one table: a change keyed on one row would write the other
// row's values into it, so such a result cannot be edited. Reading it once more only in a
// condition or a scalar sub-query leaves the result editable.
void TestRData::tableReadTwiceIsReadOnly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("writable");
    QTest::newRow("self-join, both sides") << "SELECT a.*, b.* FROM item a JOIN item b ON b.id = a.id + 1" << false;
    QTest::newRow("self-join, one column of the other side")
        << "SELECT a.id, b.name FROM item a JOIN item b ON b.id = a.id + 1" << false;
    QTest::newRow("comma list, one name qualified")
        << "SELECT a.id, a.name, b.qty FROM public.item a, item AS b WHERE b.id = a.id + 1" << false;
    QTest::newRow("quoted and upper-case names")
        << "SELECT a.id, b.name FROM \"item\" a LEFT JOIN ITEM b ON b.id = a.id + 1" << false;
    QTest::newRow("join in parentheses") << "SELECT x.id, y.name FROM (item x JOIN item y ON y.id = x.id + 1)" << false;
    QTest::newRow("sub-query in FROM")
        << "SELECT a.id, s.name FROM item a JOIN (SELECT id, name FROM item) s ON s.id = a.id + 1" << false;
    QTest::newRow("WITH query")
        << "WITH w AS (SELECT id, name FROM item) SELECT item.id, w.name FROM item JOIN w ON w.id = item.id + 1" << false;
    QTest::newRow("qualified column names") << "SELECT item.id, item.name FROM item WHERE item.qty > 0" << true;
    QTest::newRow("IN sub-query") << "SELECT id, name FROM item WHERE id IN (SELECT id FROM item WHERE qty > 1)" << true;
    QTest::newRow("EXISTS sub-query")
        << "SELECT i.id, i.name FROM item i WHERE EXISTS (SELECT 1 FROM item j WHERE j.id = i.id + 1)" << true;
    QTest::newRow("scalar sub-query") << "SELECT i.id, i.name, (SELECT max(qty) FROM item) AS top FROM item i" << true;
    QTest::newRow("another table joined") << "SELECT i.id, i.name FROM item i JOIN child c ON c.item_id = i.id" << true;
    QTest::newRow("name in a literal and a comment")
        << "SELECT id, name FROM item WHERE note <> 'from item' -- JOIN item b\n" << true;
}

void TestRData::tableReadTwiceIsReadOnly()
{
    QFETCH(QString, sql);
    QFETCH(bool, writable);
    Owner o(*FDb);
    o.show(sql);
    QVERIFY(o.frame->qryData->Active());
    o.frame->btnUpdate->setChecked(true);
    o.frame->btnUpdateClick();
    if (writable) {
        QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('|'))));
        QVERIFY2(o.frame->qryData->CanModify(), qPrintable(o.frame->qryData->ReadOnlyReason()));
        QVERIFY(o.frame->btnIns->isEnabled());
        QVERIFY(o.frame->btnDel->isEnabled());
    } else {
        QCOMPARE(FAnswers->texts, QStringList{kDataReadOnlyText});
        QVERIFY(!o.frame->EditMode());
        QVERIFY(!o.frame->qryData->CanModify());
        QVERIFY(!o.frame->btnIns->isEnabled());
        QVERIFY(!o.frame->btnDel->isEnabled());
    }
}

void TestRData::columnWidthsPerTable()
{
    {
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item"));
        o.show(QStringLiteral("SELECT id, name FROM item"));
        o.frame->grdData1->Columns()[1].SetWidth(123);
        o.frame->grdData2->SetDefaultColWidth(77);
        o.frame->Close();
    }
    const QString file = Option.TempDir + QStringLiteral("public.item.ini");
    QVERIFY(QFile::exists(file));
    const TkvIniFile ini(file, GetTextEncoding());
    QCOMPARE(ini.ReadString(QStringLiteral("COLWIDTH_V"), QStringLiteral("name"), QString()), QStringLiteral("123"));
    QCOMPARE(ini.ReadString(QStringLiteral("COLWIDTH_H"), QStringLiteral("(ALL)"), QString()), QStringLiteral("77"));
    Owner o(*FDb);
    o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item"));
    o.show(QStringLiteral("SELECT id, name FROM item"));
    QCOMPARE(o.frame->grdData1->Columns()[1].Width(), 123);
    QCOMPARE(o.frame->grdData2->DefaultColWidth(), 77);
    // Another owner keeps no file.
    Owner s(*FDb, QStringLiteral("frmSQL1"));
    s.frame->SetTableName(QStringLiteral("SQL"));
    s.show(QStringLiteral("SELECT 1 AS x"));
    s.frame->Close();
    QVERIFY(!QFile::exists(Option.TempDir + QStringLiteral("SQL.ini")));
}

void TestRData::columnWidthsKeptOnEveryClose_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("window closed") << "window closed";
    QTest::newRow("sort") << "sort";
    QTest::newRow("edit mode switched") << "edit mode switched";
    QTest::newRow("statement run again") << "statement run again";
}

// The widths the user gave are kept whenever the query closes: the owner window going, a sort,
// the edit-mode switch, the statement run again.
void TestRData::columnWidthsKeptOnEveryClose()
{
    QFETCH(QString, close);
    const QString file = Option.TempDir + QStringLiteral("public.item.ini");
    QFile::remove(file);
    {
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item"));
        o.show(QStringLiteral("SELECT id, name FROM item"));
        o.frame->grdData1->Columns()[1].SetWidth(131);
        if (close == QLatin1String("sort"))
            o.frame->grdData1->titleClick(2);
        else if (close == QLatin1String("edit mode switched"))
            o.frame->btnUpdate->trigger();
        else if (close == QLatin1String("statement run again"))
            o.show(QStringLiteral("SELECT id, name FROM item"));
        if (close != QLatin1String("window closed")) {
            QVERIFY(o.frame->qryData->Active());
            QCOMPARE(o.frame->grdData1->Columns()[1].Width(), 131);
        }
    }
    QVERIFY(QFile::exists(file));
    const TkvIniFile ini(file, GetTextEncoding());
    QCOMPARE(ini.ReadString(QStringLiteral("COLWIDTH_V"), QStringLiteral("name"), QString()), QStringLiteral("131"));
}

// Widths belong to the table they were made under: a frame that shows another table next (the
// table renamed, the window pointed elsewhere) files the shown widths under the name they were
// made under and leaves the other name's stored widths alone.
void TestRData::widthsStayWithTheNameTheyWereMadeUnder()
{
    const QString before = Option.TempDir + QStringLiteral("public.item_before.ini");
    const QString after = Option.TempDir + QStringLiteral("public.item.ini");
    QFile::remove(before);
    QFile::remove(after);
    {
        // The new name already has widths of its own.
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item"));
        o.show(QStringLiteral("SELECT id, name FROM item"));
        o.frame->grdData1->Columns()[1].SetWidth(97);
    }
    QVERIFY(QFile::exists(after));
    {
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item_before"));
        o.show(QStringLiteral("SELECT id, name FROM item"));
        o.frame->grdData1->Columns()[1].SetWidth(143);
        o.frame->SetTableName(QStringLiteral("public"), QStringLiteral("item"));
        o.show(QStringLiteral("SELECT id, name FROM item"));
        QVERIFY(o.frame->qryData->Active());
        // The widths shown now are the ones stored for the name shown.
        QCOMPARE(o.frame->grdData1->Columns()[1].Width(), 97);
        const TkvIniFile stored(after, GetTextEncoding());
        QCOMPARE(stored.ReadString(QStringLiteral("COLWIDTH_V"), QStringLiteral("name"), QString()), QStringLiteral("97"));
    }
    const TkvIniFile made(before, GetTextEncoding());
    QCOMPARE(made.ReadString(QStringLiteral("COLWIDTH_V"), QStringLiteral("name"), QString()), QStringLiteral("143"));
}

// Twin names (a table and one whose name holds the quotes) keep their widths in files of their
// own, each beside its own WHERE history.
void TestRData::widthsOfTwinNamesApart()
{
    const QStringList names{QStringLiteral("twin"), QStringLiteral("\"twin\"")};
    for (int i = 0; i < names.size(); ++i) {
        QFile::remove(WhereHistoryFileName(QStringLiteral("public"), names[i]));
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), names[i]);
        o.show(QStringLiteral("SELECT id, name FROM item"));
        o.frame->grdData1->Columns()[1].SetWidth(101 + i * 50);
    }
    for (int i = 0; i < names.size(); ++i) {
        const TkvIniFile ini(WhereHistoryFileName(QStringLiteral("public"), names[i]), GetTextEncoding());
        QCOMPARE(ini.ReadString(QStringLiteral("COLWIDTH_V"), QStringLiteral("name"), QString()), QString::number(101 + i * 50));
        Owner o(*FDb);
        o.frame->SetTableName(QStringLiteral("public"), names[i]);
        o.show(QStringLiteral("SELECT id, name FROM item"));
        QCOMPARE(o.frame->grdData1->Columns()[1].Width(), 101 + i * 50);
    }
}

void TestRData::binaryCellsShowHex()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    QCOMPARE(o.frame->CellText(0, 1), QStringLiteral("00FF41"));
    QCOMPARE(o.frame->CellText(1, 1), QString());
}

void TestRData::stripedRecords_data()
{
    QTest::addColumn<bool>("stripe");
    QTest::newRow("AddStripe on") << true;
    QTest::newRow("AddStripe off") << false;
}

// With AddStripe every other record of the record-per-row grid is painted in the stripe colour,
// as the user sees the grid: its painted pixels, between the texts of the cells.
void TestRData::stripedRecords()
{
    QFETCH(bool, stripe);
    const bool old = Option.AddStripe;
    Option.AddStripe = stripe;
    Owner o(*FDb);
    Option.AddStripe = old;
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    TkvDBGridV *g = o.frame->grdData1;
    g->horizontalHeader()->resizeSection(1, 200);
    QApplication::processEvents();
    const QImage shot = g->viewport()->grab().toImage();
    const QColor base = g->palette().color(QPalette::Base);
    // Records 2 to 4 (none of them the current one): a point in the empty right part of the name.
    for (int record = 2; record <= 4; ++record) {
        const QRect cell = g->visualRect(g->model()->index(record, 1));
        QVERIFY(cell.width() >= 150);
        const QColor painted = shot.pixelColor(cell.right() - 5, cell.center().y());
        const QColor expected = stripe && record % 2 == 1 ? QColor(255, 255, 204) : base;
        QVERIFY2(painted == expected, qPrintable(QStringLiteral("record %1: %2, expected %3").arg(record).arg(painted.name(), expected.name())));
    }
    if (stripe)
        shot.save(QDir::temp().filePath(QStringLiteral("kv_data_stripes.png")));
}

void TestRData::gridsTakeTheDataFont_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("letters"); // DataColWidthH
    QTest::newRow("14 pt, 20 letters") << 14 << 20;
    QTest::newRow("8 pt, 5 letters") << 8 << 5;
}

// Both data grids show the data font of the options, not the query builder's grid font; the
// record-per-column grid's columns are as wide as DataColWidthH letters "A" in that font.
void TestRData::gridsTakeTheDataFont()
{
    QFETCH(int, size);
    QFETCH(int, letters);
    const TkvOption old = Option;
    const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    Option.DataFontName = family;
    Option.DataFontSize = size;
    Option.DataColWidthH = letters;
    Option.GridFontName = QStringLiteral("Sans Serif");
    Option.GridFontSize = size + 3;
    Owner o(*FDb);
    Option = old;
    o.show(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    for (TkvCustomDBGrid *g : {static_cast<TkvCustomDBGrid *>(o.frame->grdData1), static_cast<TkvCustomDBGrid *>(o.frame->grdData2)}) {
        QCOMPARE(g->font().pointSize(), size);
        QCOMPARE(g->font().family(), family);
    }
    TkvDBGridH *h = o.frame->grdData2;
    QCOMPARE(h->DefaultColWidth(), QFontMetrics(h->font()).horizontalAdvance(QString(letters, QLatin1Char('A'))));
}

void TestRData::horizontalShowMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field"); // of SELECT id, name, qty, price, data, d
    QTest::addColumn<bool>("right");
    const char *names[] = {"text", "integer", "numeric", "bytea", "date"};
    // Standard: numbers right, the rest left; 1: all left; 2 (and above): all right.
    const bool standard[] = {false, true, true, false, false};
    for (int f = 0; f < 5; ++f) {
        QTest::addRow("standard, %s", names[f]) << 0 << f + 1 << standard[f];
        QTest::addRow("left, %s", names[f]) << 1 << f + 1 << false;
        QTest::addRow("right, %s", names[f]) << 2 << f + 1 << true;
    }
    QTest::addRow("above right, text") << 3 << 1 << true;
}

// The record-per-column grid places each field's text by the display mode of the options, as
// painted on the screen; the record-per-row grid keeps numbers right and text left whatever the
// mode.
void TestRData::horizontalShowMode()
{
    QFETCH(int, mode);
    QFETCH(int, field);
    QFETCH(bool, right);
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE item SET data = '\\x0a0bff', d = '2026-01-02' WHERE id = 2")), QString());
    const int oldMode = Option.DataShowMode;
    Option.DataShowMode = mode;
    Owner o(*FDb);
    o.w.resize(900, 400);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, qty, price, data, d FROM item ORDER BY id"));
    Option.DataShowMode = oldMode;
    o.frame->btnGridTypeClick();
    TkvDBGridH *g = o.frame->grdData2;
    QVERIFY(g->isVisible());
    QCOMPARE(g->Rows()[field].Alignment() & Qt::AlignHorizontal_Mask, right ? Qt::AlignRight : Qt::AlignLeft);
    // The vertical grid is not touched by the mode.
    const bool number = field == 2 || field == 3;
    QCOMPARE(o.frame->grdData1->Columns()[field].Alignment() & Qt::AlignHorizontal_Mask,
             number ? Qt::AlignRight : Qt::AlignLeft);
    // The in-place editor of a field places its text as the cell does.
    g->SetSelectedIndex(field);
    QCOMPARE(g->InplaceEditor()->alignment() & Qt::AlignHorizontal_Mask, right ? Qt::AlignRight : Qt::AlignLeft);
    // Binary cells show their bytes in upper-case hexadecimal.
    if (field == 4)
        QCOMPARE(o.frame->CellText(1, field), QStringLiteral("0A0BFF"));

    // The painted text of the second record (not the current one) sits at the side the mode
    // gives: the dark pixels of the cell start near its left edge or end near its right one.
    g->horizontalHeader()->resizeSection(1, 220);
    QApplication::processEvents();
    const QRect cell = g->visualRect(g->model()->index(field, 1));
    QVERIFY(cell.width() >= 200);
    const QImage shot = g->viewport()->grab().toImage();
    int first = -1, last = -1;
    for (int x = cell.left() + 1; x < cell.right(); ++x)
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) < 110) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    QVERIFY2(first >= 0, "no text painted");
    if (right) {
        QVERIFY2(cell.right() - last <= 8, qPrintable(QStringLiteral("text ends at %1 of %2").arg(last).arg(cell.right())));
        QVERIFY(first - cell.left() > 60);
    } else {
        QVERIFY2(first - cell.left() <= 8, qPrintable(QStringLiteral("text starts at %1 of %2").arg(first).arg(cell.left())));
        QVERIFY(cell.right() - last > 60);
    }
    if (field == 1) { // one grab of each mode to look at
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (!dir.isEmpty())
            o.w.grab().save(dir + QStringLiteral("/data_h_mode%1.png").arg(mode));
    }
}

void TestRData::lazyFirstScreen()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT * FROM big ORDER BY id"));
    // Only the first step is read; the rest comes as the grid scrolls.
    QVERIFY(!o.frame->qryData->AllFetched());
    QVERIFY(o.frame->qryData->RecordCount() < 1000);
}

// The data page of a table much larger than the grid: an aggregate (a look-up under the
// program's savepoint) and a row change run on the same connection without reading the rest;
// the change commits by the commit mode; reading on (the last record) gives the right rows. In
// the user's transaction its COMMIT ends the result, and the frame says so under the grid.
void TestRData::largeTableReadAsFarAsShown_data()
{
    editCommitModes_data();
}

void TestRData::largeTableReadAsFarAsShown()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    Owner o(*FDb);
    o.w.show();
    if (!updateToCommit)
        o.conn.StartTransaction();
    o.show(QStringLiteral("SELECT id, code, n, t FROM big ORDER BY id"));
    TkvQuery &q = *o.frame->qryData;
    const int shown = q.RecordCount();
    QVERIFY(shown > 0 && shown < 1000);
    QVERIFY(!q.AllFetched());
    o.frame->SetSelectedField(2);
    QCOMPARE(o.frame->ShowAggregate(agCount), QStringLiteral("\"n\"列の件数 = 100000"));
    q.First();
    q.Edit();
    q.SetValue(3, QStringLiteral("changed"));
    o.frame->btnNextClick(); // leaving the record posts it
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT t FROM big WHERE id = 1")),
             updateToCommit ? QStringLiteral("changed") : QStringLiteral("row 1"));
    QCOMPARE(q.RecordCount(), shown);
    QVERIFY(!o.frame->lblCutShort->isVisibleTo(o.frame));
    if (updateToCommit) {
        o.frame->btnLastClick();
        QCOMPARE(q.RecordCount(), 100000);
        QCOMPARE(q.RecNo(), 100000);
        for (int r = 0; r < q.RecordCount(); ++r)
            if (q.RowAsString(r, 0) != QString::number(r + 1))
                QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(r).arg(q.RowAsString(r, 0))));
        QCOMPARE(q.RowAsString(0, 3), QStringLiteral("changed"));
        QCOMPARE(q.RowAsString(99999, 3), QStringLiteral("row 100000"));
        QVERIFY(!q.CutShort());
    } else {
        o.conn.Commit();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT t FROM big WHERE id = 1")), QStringLiteral("changed"));
        QVERIFY(q.CutShort());
        o.frame->btnLastClick();
        QCOMPARE(q.RecordCount(), shown);
        QVERIFY(o.frame->lblCutShort->isVisibleTo(o.frame));
        QVERIFY2(o.frame->lblCutShort->text().contains(QString::number(shown)), qPrintable(o.frame->lblCutShort->text()));
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        if (!dir.isEmpty()) {
            QApplication::processEvents();
            o.w.grab().save(dir + QStringLiteral("/data_cut_short.png"));
        }
    }
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE big SET t = 'row 1' WHERE id = 1")), QString());
}

void TestRData::textCellEditor()
{
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE item SET note = E'a\\nb' WHERE id = 1")), QString());
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, note FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    // OK without a change leaves the value alone (its LF line end included).
    KvOnModal<TfrmMemo>([](TfrmMemo *d) { d->btnOk->click(); });
    o.frame->EditCell();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    // A changed text is written.
    KvOnModal<TfrmMemo>([](TfrmMemo *d) {
        d->txtComment->setText(QStringLiteral("x\ny"));
        d->btnOk->click();
    });
    o.frame->EditCell();
    QCOMPARE(o.frame->qryData->State(), dsEdit);
    o.frame->btnNextClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT note FROM item WHERE id = 1")), QStringLiteral("x\ny"));
    // A text holding both kinds of line end, confirmed unchanged, is not rewritten either.
    QCOMPARE(FDb->exec(QStringLiteral("UPDATE item SET note = E'a\\r\\nb\\nc' WHERE id = 2")), QString());
    o.show(QStringLiteral("SELECT id, note FROM item ORDER BY id"));
    o.frame->btnNextClick(); // id 2
    o.frame->grdData1->SetSelectedIndex(1);
    KvOnModal<TfrmMemo>([](TfrmMemo *d) { d->btnOk->click(); });
    o.frame->EditCell();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT note = E'a\\r\\nb\\nc' FROM item WHERE id = 2")), QStringLiteral("t"));
}

void TestRData::movedColumnKeepsItsField_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("action");
    for (const bool h : {false, true}) {
        const QString grid = h ? QStringLiteral("record per column") : QStringLiteral("record per row");
        for (const char *action : {"sort", "aggregate", "text editor"})
            QTest::newRow(qPrintable(grid + QStringLiteral(", ") + QLatin1String(action))) << h << QString::fromLatin1(action);
    }
}

// A column dragged to another place in the grid keeps its field: its title sorts by it, its
// aggregates and its cell editor work on it.
void TestRData::movedColumnKeepsItsField()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, action);
    Owner o(*FDb);
    if (horizontal)
        o.frame->btnGridTypeClick();
    o.show(QStringLiteral("SELECT id, name, qty, note FROM item")); // no ORDER BY of its own: the sort adds one
    TkvCustomDBGrid *g = o.frame->VisibleGrid();
    QCOMPARE(g, horizontal ? static_cast<TkvCustomDBGrid *>(o.frame->grdData2) : o.frame->grdData1);
    g->MoveColumn(3, 0); // note, id, name, qty
    QCOMPARE(g->FieldColumns()[0].FieldName(), QStringLiteral("note"));
    QCOMPARE(g->FieldColumns()[3].FieldName(), QStringLiteral("qty"));
    if (action == QLatin1String("sort")) {
        o.frame->SortByField(0); // the title of "note"
        QVERIFY2(o.frame->qryData->SQL().contains(QStringLiteral("ORDER BY 4")), qPrintable(o.frame->qryData->SQL()));
        QCOMPARE(o.frame->qryData->AsString(QStringLiteral("note")), QStringLiteral("a\tb"));
    } else if (action == QLatin1String("aggregate")) {
        o.frame->SetSelectedField(3); // the column of "qty"
        QCOMPARE(o.frame->ShowAggregate(agSum), QStringLiteral("\"qty\"列の合計 = 10"));
    } else {
        // The statement has no order: the record of id 1 is found, not taken to come first.
        QVERIFY(o.frame->qryData->Locate({QStringLiteral("id")}, {1}));
        g->SetSelectedIndex(0); // the cell of "note"
        KvOnModal<TfrmMemo>([](TfrmMemo *d) {
            QCOMPARE(d->txtComment->text(), QStringLiteral("plain"));
            d->txtComment->setText(QStringLiteral("changed"));
            d->btnOk->click();
        });
        o.frame->EditCell();
        QCOMPARE(o.frame->qryData->State(), dsEdit);
        o.frame->btnNextClick();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT id || name || note FROM item WHERE id = 1")),
                 QStringLiteral("1りんごchanged"));
    }
}

void TestRData::nextRecordNotSelectedForEditing_data()
{
    QTest::addColumn<QString>("steps"); // keys and actions, one letter each, from 'りんご' in the name column
    QTest::addColumn<int>("record");    // the current record (RecNo) before typing
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed"); // the editor's text after typing "x"
    // A record merely moved to: its value is not offered for overwriting, typing goes on after it.
    QTest::newRow("Down") << "D" << 2 << 1 << "みかんx";
    QTest::newRow("Down, Up") << "DU" << 1 << 1 << "りんごx";
    QTest::newRow("PageDown") << "P" << 5 << 1 << "なしx";
    QTest::newRow("navigator: next") << "N" << 2 << 1 << "みかんx";
    QTest::newRow("Down, Escape") << "DE" << 2 << 1 << "みかんx";
    QTest::newRow("Down, F2") << "DF" << 2 << 1 << "みかんx";
    // Left and Right on a record moved to still go to the neighbouring cell, and a cell moved to
    // by field is offered for overwriting, as a cell clicked is.
    QTest::newRow("Down, Right, Left") << "DRL" << 2 << 1 << "x";
    QTest::newRow("Down, Right") << "DR" << 2 << 2 << "x";
    QTest::newRow("click") << "C" << 2 << 1 << "x";
}

// Moving to another record shows its cell in the editor without its value selected: a key typed
// there goes on after the value and does not overwrite it. A cell the user chose keeps offering
// its value for overwriting.
void TestRData::nextRecordNotSelectedForEditing()
{
    QFETCH(QString, steps);
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(QString, typed);
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    TkvDBGridV *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(1);
    QCOMPARE(g->InplaceEditor()->text(), QStringLiteral("りんご"));
    for (const QChar step : steps) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target == g || target == g->InplaceEditor());
        switch (step.unicode()) {
        case 'D': QTest::keyClick(target, Qt::Key_Down); break;
        case 'U': QTest::keyClick(target, Qt::Key_Up); break;
        case 'P': QTest::keyClick(target, Qt::Key_PageDown); break;
        case 'R': QTest::keyClick(target, Qt::Key_Right); break;
        case 'L': QTest::keyClick(target, Qt::Key_Left); break;
        case 'E': QTest::keyClick(target, Qt::Key_Escape); break;
        case 'F': QTest::keyClick(target, Qt::Key_F2); break;
        case 'N': o.frame->btnNextClick(); break;
        case 'C': {
            const QRect r = g->visualRect(g->model()->index(1, 1));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            break;
        }
        default: QFAIL("unknown step");
        }
    }
    QCOMPARE(o.frame->qryData->RecNo(), record);
    QCOMPARE(g->SelectedIndex(), field);
    QLineEdit *editor = g->InplaceEditor();
    QVERIFY(editor->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(editor->text(), typed);
    QCOMPARE(o.frame->qryData->State(), dsEdit);
}

void TestRData::editWritesOnlyTheRecordEdited_data()
{
    QTest::addColumn<bool>("horizontal"); // the grid the value is typed into
    QTest::addColumn<QString>("leave");   // how the record is left: Enter, navigator, other grid
    for (const bool horizontal : {false, true}) {
        const QString grid = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
        QTest::newRow(qPrintable(grid + QStringLiteral(", Enter"))) << horizontal << QStringLiteral("enter");
        QTest::newRow(qPrintable(grid + QStringLiteral(", next record"))) << horizontal << QStringLiteral("next");
        QTest::newRow(qPrintable(grid + QStringLiteral(", other grid, next record"))) << horizontal << QStringLiteral("switch");
    }
}

// A value typed into one cell of either grid goes to that record and field only, however the
// record is left (Enter, the navigator, the other grid shown first): no other record, no other
// field and nothing the other grid's editor holds is written, and no editor is committed to a
// view it does not belong to.
void TestRData::editWritesOnlyTheRecordEdited()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, leave);
    KvQtWarningWatch warnings(KvEditorWarningParts());
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, qty FROM item ORDER BY id"));
    if (horizontal)
        o.frame->btnGridTypeClick();
    TkvCustomDBGrid *g = o.frame->VisibleGrid();
    TkvCustomDBGrid *other = horizontal ? static_cast<TkvCustomDBGrid *>(o.frame->grdData1)
                                        : static_cast<TkvCustomDBGrid *>(o.frame->grdData2);
    QVERIFY(g->isVisible());
    g->setFocus();
    g->SetSelectedIndex(1);
    o.frame->btnNextClick();
    QCOMPARE(o.frame->qryData->RecNo(), 2);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(g->InplaceEditor()->text(), QStringLiteral("みかんx"));
    // The tool bar's buttons are clicked as the user clicks them (they take no focus).
    auto click = [&](QAction *Action) {
        QWidget *button = o.frame->tolLeft->widgetForAction(Action);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    if (leave == QLatin1String("enter")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
        if (leave == QLatin1String("switch")) {
            click(o.frame->btnGridType);
            QVERIFY(other->isVisible());
        }
        click(o.frame->btnNext);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    o.frame->btnLastClick();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QCOMPARE(rows(), QStringLiteral("1|りんご|3;2|みかんx|1;3|ぶどう|~;4|もも|4;5|なし|2"));
    QCOMPARE(warnings.seen, QStringList());
}

void TestRData::dateCellEditor()
{
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, d FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    const QDate today = QDate::currentDate();
    o.frame->EditCell();
    // An empty cell starts on today at 00:00:00.
    QVERIFY(o.frame->dtpInputDate->isVisible());
    // (the day after, across midnight)
    QVERIFY2(o.frame->dtpInputDate->date() == today || o.frame->dtpInputDate->date() == QDate::currentDate(),
             qPrintable(o.frame->dtpInputDate->date().toString(Qt::ISODate)));
    QCOMPARE(o.frame->dtpInputDate->time(), QTime(0, 0));
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    o.frame->dtpInputDate->setDate(QDate(2026, 3, 4));
    QCOMPARE(o.frame->qryData->State(), dsEdit);
    o.frame->btnNextClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT d FROM item WHERE id = 1")), QStringLiteral("2026-03-04"));
}

void TestRData::datePickerKeepsTheRestOfTheValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("timestamp with a fraction") << "timestamp" << "2026-03-04 05:06:07.654321" << "2027-03-04 05:06:07.654321";
    QTest::newRow("timestamp(3)") << "timestamp(3)" << "2026-03-04 05:06:07.5" << "2027-03-04 05:06:07.5";
    QTest::newRow("timestamp, whole second") << "timestamp" << "2026-03-04 05:06:07" << "2027-03-04 05:06:07";
    QTest::newRow("timestamptz with a fraction") << "timestamptz" << "2026-03-04 05:06:07.25+00" << "2027-03-04 05:06:07.25+00";
    QTest::newRow("timestamptz off the hour") << "timestamptz" << "2026-03-04 05:06:07.125+05:30" << "2027-03-04 05:06:07.125+05:30";
    QTest::newRow("timestamp before Christ") << "timestamp" << "0500-03-04 05:06:07.25 BC" << "0499-03-04 05:06:07.25 BC";
    QTest::newRow("date") << "date" << "2026-03-04" << "2027-03-04";
    QTest::newRow("date before the Gregorian reform") << "date" << "1700-02-28" << "1701-02-28";
}

// The picker changes the date; the rest of the value (the fraction of a second, the zone, the
// era) goes back to the server as it was.
void TestRData::datePickerKeepsTheRestOfTheValue()
{
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS stamp; CREATE TABLE stamp (id int PRIMARY KEY, v %1);"
                                      "INSERT INTO stamp VALUES (1, '%2'), (2, NULL)")
                           .arg(type, stored)),
             QString());
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, v FROM stamp ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    o.frame->EditCell();
    QVERIFY(o.frame->dtpInputDate->isVisible());
    const QDate shown = o.frame->dtpInputDate->date();
    // One year later: towards the present for a year before Christ.
    o.frame->dtpInputDate->setDate(shown.addYears(stored.endsWith(QLatin1String(" BC")) ? -1 : 1));
    QCOMPARE(o.frame->qryData->State(), dsEdit);
    o.frame->btnNextClick();
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT v = '%1'::%2 FROM stamp WHERE id = 1").arg(expected, type)), QStringLiteral("t"));
}

void TestRData::datePickerCalendarKeys_data()
{
    QTest::addColumn<QString>("road");    // how the calendar closes
    QTest::addColumn<bool>("moved");      // a day moved with the calendar's Right key first
    QTest::addColumn<bool>("empty");      // the table has no rows
    QTest::addColumn<QString>("written"); // "" nothing, "+N" the picker's start and N days, "=15" the 15th of its month
    for (const bool empty : {false, true}) {
        const QString table = empty ? QStringLiteral(", empty table") : QStringLiteral(", table with a row");
        for (const char *road : {"Alt+Down", "Alt+Up", "F4"}) {
            QTest::newRow(qPrintable(QLatin1String(road) + table)) << road << false << empty << "";
            QTest::newRow(qPrintable(QLatin1String(road) + QStringLiteral(", a day moved") + table)) << road << true << empty << "+1";
        }
        QTest::newRow(qPrintable(QStringLiteral("Escape") + table)) << "Escape" << false << empty << "";
        QTest::newRow(qPrintable(QStringLiteral("Escape, a day moved") + table)) << "Escape" << true << empty << "";
        // The day the cell holds, picked, changes nothing; an empty cell gets the day it showed.
        QTest::newRow(qPrintable(QStringLiteral("Enter") + table)) << "Enter" << false << empty << (empty ? "+0" : "");
        QTest::newRow(qPrintable(QStringLiteral("Enter, a day moved") + table)) << "Enter" << true << empty << "+1";
        QTest::newRow(qPrintable(QStringLiteral("a day clicked") + table)) << "click" << false << empty << "=15";
    }
}

// The picker's calendar, dropped down by Ctrl+Enter, closes by the keys that drop it down (the
// day as it stands), by Escape (the cell as it was before the calendar dropped down: a day moved
// there is taken back) and by a day picked with Enter or the mouse. However it closes, the picker
// goes with it and the grid has the focus; leaving the record writes the day the cell holds, and
// nothing when the cell is as it was.
void TestRData::datePickerCalendarKeys()
{
    QFETCH(QString, road);
    QFETCH(bool, moved);
    QFETCH(bool, empty);
    QFETCH(QString, written);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS cal; CREATE TABLE cal (id int PRIMARY KEY DEFAULT 1, d date);")
                       + (empty ? QString() : QStringLiteral("INSERT INTO cal VALUES (1, '2026-03-04');"))),
             QString());
    const QString before = FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(ctid::text || ' ' || d, ','), '') FROM cal"));
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, d FROM cal ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(1);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    const qint64 session = o.session();
    FLog->mark();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QDateTimeEdit *picker = o.frame->dtpInputDate;
    QTRY_VERIFY(picker->isVisible());
    QCalendarWidget *calendar = picker->calendarWidget();
    QVERIFY(calendar);
    QTRY_VERIFY(calendar->isVisible());
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    const QDate start = picker->date();
    if (moved) {
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(picker->date(), start.addDays(1));
    }
    if (road == QLatin1String("click")) {
        QModelIndex day;
        for (int r = 0; r < view->model()->rowCount() && !day.isValid(); ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->index(r, c).data().toString() == QLatin1String("15"))
                    day = view->model()->index(r, c);
        QVERIFY(day.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(day).center());
    } else {
        const QKeySequence key(road == QLatin1String("Enter") ? QStringLiteral("Return") : road);
        QTest::keyClick(view, key[0].key(), key[0].keyboardModifiers());
    }
    // The calendar and the picker close; the grid has the focus.
    QTRY_VERIFY(!calendar->isVisible());
    QTRY_VERIFY(!picker->isVisible());
    QTRY_VERIFY2(o.w.focusWidget() == g || o.w.focusWidget() == editor,
                 qPrintable(o.w.focusWidget() ? QLatin1String(o.w.focusWidget()->metaObject()->className()) : QStringLiteral("no focus")));
    QString day;
    if (written.startsWith(QLatin1Char('+')))
        day = start.addDays(written.mid(1).toInt()).toString(Qt::ISODate);
    else if (written.startsWith(QLatin1Char('=')))
        day = QDate(start.year(), start.month(), written.mid(1).toInt()).toString(Qt::ISODate);
    // The cell.
    if (day.isEmpty()) {
        QCOMPARE(o.frame->qryData->State(), dsBrowse);
        QCOMPARE(o.frame->qryData->RecordCount(), empty ? 0 : 1);
        if (!empty)
            QCOMPARE(o.frame->qryData->AsString(1), QStringLiteral("2026-03-04"));
    } else {
        QCOMPARE(o.frame->qryData->State(), empty ? dsInsert : dsEdit);
        QCOMPARE(o.frame->qryData->AsString(1), day);
    }
    // Leaving the record writes it: the statement sent, and the table.
    o.frame->btnNextClick();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    if (day.isEmpty()) {
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QLatin1Char('\n'))));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT coalesce(string_agg(ctid::text || ' ' || d, ','), '') FROM cal")), before);
    } else {
        QVERIFY2(sent.size() == 1 && sent[0].startsWith(empty ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")),
                 qPrintable(sent.join(QLatin1Char('\n'))));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id || ' ' || d, ',') FROM cal")), QStringLiteral("1 ") + day);
    }
}

void TestRData::datePickerEscapeInARecordBeingWritten_data()
{
    QTest::addColumn<bool>("insert");   // a new record (else the record there, edited)
    QTest::addColumn<QString>("column"); // the date column the picker stands on
    QTest::addColumn<bool>("typed");    // the date cell was typed before the picker opened
    QTest::addColumn<QString>("road");  // how the picker opens
    for (const bool insert : {true, false}) {
        const QString record = insert ? QStringLiteral("new record") : QStringLiteral("record edited");
        for (const char *column : {"d", "dn"})
            for (const char *road : {"Ctrl+Enter", "… button", "double-click"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(record, QLatin1String(column), QString::fromUtf8(road))))
                    << insert << QString::fromLatin1(column) << false << QString::fromUtf8(road);
        QTest::newRow(qPrintable(record + QStringLiteral(", d typed first, Ctrl+Enter")))
            << insert << QStringLiteral("d") << true << QStringLiteral("Ctrl+Enter");
    }
}

// In a record already being written (another cell typed: a new record, or one being edited),
// the picker's calendar dropped down over a date cell, a day moved there and Escape put the cell
// back as it was before: a cell without a change of its own has none, so the statement that
// writes the record leaves its column out (a new record's column takes its default, also where
// the column is NOT NULL); a cell typed before keeps what was typed.
void TestRData::datePickerEscapeInARecordBeingWritten()
{
    QFETCH(bool, insert);
    QFETCH(QString, column);
    QFETCH(bool, typed);
    QFETCH(QString, road);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS esc;"
                                      " CREATE TABLE esc (id serial PRIMARY KEY, name text, d date DEFAULT '2000-01-01',"
                                      " dn date NOT NULL DEFAULT '1999-12-31');"
                                      " INSERT INTO esc (name, d, dn) VALUES ('one', '2026-03-04', '2026-03-05')")),
             QString());
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, d, dn FROM esc ORDER BY id"));
    TkvQuery *q = o.frame->qryData;
    TkvCustomDBGrid *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(1);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    const qint64 session = o.session();
    FLog->mark();
    // The record being written: another cell typed.
    if (insert) {
        QTest::keyClick(editor, Qt::Key_Insert);
        QCOMPARE(q->State(), dsInsert);
    }
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    editor->selectAll();
    typeText(editor, QStringLiteral("new"));
    const int field = q->FieldIndex(column);
    g->SetSelectedIndex(field);
    QCOMPARE(q->State(), insert ? dsInsert : dsEdit);
    QCOMPARE(q->AsString(1), QStringLiteral("new"));
    if (typed) {
        QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
        editor->selectAll();
        typeText(editor, QStringLiteral("2026/05/06"));
        g->SetSelectedIndex(1);
        g->SetSelectedIndex(field);
        QVERIFY(q->FieldModified(field));
    } else {
        QVERIFY(!q->FieldModified(field));
    }
    const QString cell = q->AsString(field);
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    // The picker, by the road, its calendar dropped down at once.
    if (road == QLatin1String("Ctrl+Enter")) {
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    } else if (road == QStringLiteral("… button")) {
        QToolButton *button = nullptr;
        for (QToolButton *b : editor->findChildren<QToolButton *>())
            if (b->defaultAction() == g->InplaceEditor()->EllipsisButton())
                button = b;
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        // A double-click ends with the button's release, which the test's double-click leaves out.
        QTest::mouseDClick(editor, Qt::LeftButton);
        QTest::mouseRelease(editor, Qt::LeftButton);
    }
    QDateTimeEdit *picker = o.frame->dtpInputDate;
    QTRY_VERIFY(picker->isVisible());
    QCalendarWidget *calendar = picker->calendarWidget();
    QVERIFY(calendar);
    QTRY_VERIFY(calendar->isVisible());
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    // A day moved is written to the cell as it is moved to; Escape takes it back.
    const QDate start = picker->date();
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(picker->date(), start.addDays(1));
    QCOMPARE(q->AsString(field), start.addDays(1).toString(Qt::ISODate));
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!calendar->isVisible());
    QTRY_VERIFY(!picker->isVisible());
    QCOMPARE(q->State(), insert ? dsInsert : dsEdit);
    QCOMPARE(q->FieldModified(field), typed);
    QCOMPARE(q->AsString(field), cell);
    QCOMPARE(q->AsString(1), QStringLiteral("new"));
    // Leaving the record writes it: the statement names the date column only when it was typed.
    o.frame->btnNextClick();
    QCOMPARE(q->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    QVERIFY2(sent.size() == 1 && sent[0].startsWith(insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")),
             qPrintable(sent.join(QLatin1Char('\n'))));
    // The columns written: before the row's condition of an UPDATE, before the RETURNING list.
    QString written = sent[0].left(sent[0].indexOf(QLatin1String(" RETURNING ")));
    if (!insert)
        written = written.left(written.indexOf(QLatin1String(" WHERE ")));
    QVERIFY2(written.contains(QLatin1String("\"name\"")), qPrintable(sent[0]));
    QVERIFY2(written.contains(QLatin1Char('"') + column + QLatin1Char('"')) == typed, qPrintable(sent[0]));
    const QString other = column == QLatin1String("d") ? QStringLiteral("dn") : QStringLiteral("d");
    QVERIFY2(!written.contains(QLatin1Char('"') + other + QLatin1Char('"')), qPrintable(sent[0]));
    // The table: the record as written, its date columns as they were or their defaults.
    const QString rows = QStringLiteral("SELECT string_agg(id || ' ' || name || ' ' || d || ' ' || dn, ',' ORDER BY id) FROM esc");
    QString expected = insert ? QStringLiteral("1 one 2026-03-04 2026-03-05,2 new 2000-01-01 1999-12-31")
                              : QStringLiteral("1 new 2026-03-04 2026-03-05");
    if (typed)
        expected.replace(insert ? QStringLiteral("2000-01-01") : QStringLiteral("2026-03-04"), QStringLiteral("2026-05-06"));
    QCOMPARE(FDb->scalar(rows), expected);
}

void TestRData::datePickerStartsOnTheTypedText_data()
{
    QTest::addColumn<bool>("insert");   // a new record (else the record there, edited)
    QTest::addColumn<QString>("column"); // the column typed into
    QTest::addColumn<QString>("typed");  // the text typed into the cell, left unwritten
    QTest::addColumn<QString>("road");   // how the picker opens
    QTest::addColumn<bool>("pick");      // a day moved and picked with Enter (else Escape)
    for (const bool insert : {false, true}) {
        const QString record = insert ? QStringLiteral("new record") : QStringLiteral("record edited");
        for (const char *road : {"Ctrl+Enter", "… button", "double-click"})
            for (const bool pick : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, a date typed, %2, %3")
                                             .arg(record, QString::fromUtf8(road), pick ? QStringLiteral("Enter") : QStringLiteral("Escape"))))
                    << insert << QStringLiteral("d") << QStringLiteral("2026/05/06") << QString::fromUtf8(road) << pick;
        QTest::newRow(qPrintable(record + QStringLiteral(", a date and time typed, Ctrl+Enter, Enter")))
            << insert << QStringLiteral("ts") << QStringLiteral("2026/05/06 12:34:56") << QStringLiteral("Ctrl+Enter") << true;
        QTest::newRow(qPrintable(record + QStringLiteral(", text that is no date, Ctrl+Enter, Enter")))
            << insert << QStringLiteral("d") << QStringLiteral("no date") << QStringLiteral("Ctrl+Enter") << true;
    }
}

// Text typed into a date cell and not yet written is what the picker's calendar starts on, read
// as the cell reads it (text that is no date leaves it on the value stored, today for a new
// record); the day moved to and picked with Enter is what the record is written with, Escape
// leaves the typed value.
void TestRData::datePickerStartsOnTheTypedText()
{
    QFETCH(bool, insert);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, road);
    QFETCH(bool, pick);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS typedpick;"
                                      " CREATE TABLE typedpick (id serial PRIMARY KEY, d date, ts timestamp);"
                                      " INSERT INTO typedpick (d, ts) VALUES ('2026-03-04', '2026-03-04 01:02:03')")),
             QString());
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, d, ts FROM typedpick ORDER BY id"));
    TkvQuery *q = o.frame->qryData;
    TkvCustomDBGrid *g = o.frame->grdData1;
    const int field = q->FieldIndex(column);
    g->setFocus();
    g->SetSelectedIndex(field);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    const qint64 session = o.session();
    FLog->mark();
    if (insert) {
        QTest::keyClick(editor, Qt::Key_Insert);
        QCOMPARE(q->State(), dsInsert);
        QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    }
    const QString stored = q->AsString(field);
    editor->selectAll();
    typeText(editor, typed);
    QCOMPARE(editor->text(), typed);
    QCOMPARE(q->AsString(field), stored); // typed, not yet written
    // The picker, by the road, its calendar dropped down at once.
    if (road == QLatin1String("Ctrl+Enter")) {
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    } else if (road == QStringLiteral("… button")) {
        QToolButton *button = nullptr;
        for (QToolButton *b : editor->findChildren<QToolButton *>())
            if (b->defaultAction() == g->InplaceEditor()->EllipsisButton())
                button = b;
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        // A double-click ends with the button's release, which the test's double-click leaves out.
        QTest::mouseDClick(editor, Qt::LeftButton);
        QTest::mouseRelease(editor, Qt::LeftButton);
    }
    QDateTimeEdit *picker = o.frame->dtpInputDate;
    QTRY_VERIFY(picker->isVisible());
    QCalendarWidget *calendar = picker->calendarWidget();
    QVERIFY(calendar);
    QTRY_VERIFY(calendar->isVisible());
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    // The day the calendar starts on: the typed one, read in the user's date format.
    const QDate typedDay = QDate::fromString(typed.left(10), QStringLiteral("yyyy/MM/dd"));
    const QDate start = typedDay.isValid() ? typedDay
                        : stored.isEmpty()  ? QDate::currentDate()
                                            : QDate::fromString(stored.left(10), Qt::ISODate);
    QVERIFY(start.isValid());
    QCOMPARE(picker->date(), start);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, pick ? Qt::Key_Return : Qt::Key_Escape);
    QTRY_VERIFY(!picker->isVisible());
    // Leaving the record writes it: the day picked, or the typed value after Escape; the time
    // typed is kept.
    const QDate written = pick ? start.addDays(1) : start;
    QString expected = written.toString(Qt::ISODate);
    if (column == QLatin1String("ts"))
        expected += typed.mid(10);
    o.frame->btnNextClick();
    QCOMPARE(q->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    QVERIFY2(sent.size() == 1 && sent[0].startsWith(insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")),
             qPrintable(sent.join(QLatin1Char('\n'))));
    QVERIFY2(sent[0].contains(expected), qPrintable(sent[0]));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT %1::text FROM typedpick WHERE id = %2").arg(column).arg(insert ? 2 : 1)),
             expected);
}

void TestRData::doubleClickOpensTheCellEditor_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("editor");
    QTest::newRow("date") << "d" << "date picker";
    QTest::newRow("bytea") << "data" << "binary dialog";
    QTest::newRow("text") << "note" << "text dialog";
}

// With the grid editable a double click lands in the grid's in-place editor: it opens the cell's
// own editor all the same, as the ... button does.
void TestRData::doubleClickOpensTheCellEditor()
{
    QFETCH(QString, column);
    QFETCH(QString, editor);
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, %1 FROM item ORDER BY id").arg(column));
    QVERIFY(o.frame->btnUpdate->isChecked());
    TkvCustomDBGrid *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(1);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->isVisible());
    bool dialog = false;
    if (editor == QLatin1String("binary dialog"))
        KvOnModal<TfrmLob>([&dialog](TfrmLob *d) {
            dialog = true;
            d->reject();
        });
    else if (editor == QLatin1String("text dialog"))
        KvOnModal<TfrmMemo>([&dialog](TfrmMemo *d) {
            dialog = true;
            d->btnCancel->click();
        });
    // A double-click ends with the button's release, which the test's double-click leaves out.
    QTest::mouseDClick(g->InplaceEditor(), Qt::LeftButton);
    QTest::mouseRelease(g->InplaceEditor(), Qt::LeftButton);
    if (editor == QLatin1String("date picker"))
        QTRY_VERIFY(o.frame->dtpInputDate->isVisible());
    else
        QTRY_VERIFY(dialog);
}

void TestRData::dateTimeFormatsInTheGrids_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QStringList>("shown");  // d, t, ts, tz of the two records
    QTest::addColumn<QString>("typed");      // typed over the time stamp of the first record
    const struct {
        const char *name, *date, *time;
        QStringList shown;
        const char *typed;
    } pairs[] = {
        {"defaults", "yyyy/MM/dd", "HH:mm:ss",
         {"2026/03/04", "13:14:15.5", "2026/03/04 13:14:15.123456", "2026/03/04 22:14:15.123456+09",
          "0500/03/04 BC", "00:00:00", "0500/03/04 05:06:07.25 BC", "0500/03/04 14:25:06.25+09:18:59 BC"},
         "2027/06/05 23:12:13.654321"},
        {"day first, 12-hour", "dd/MM/yyyy", "hh:mm:ss AP",
         {"04/03/2026", "01:14:15.5 PM", "04/03/2026 01:14:15.123456 PM", "04/03/2026 10:14:15.123456 PM +09",
          "04/03/0500 BC", "12:00:00 AM", "04/03/0500 05:06:07.25 AM BC", "04/03/0500 02:25:06.25 PM +09:18:59 BC"},
         "05/06/2027 11:12:13.654321 PM"},
        {"two-digit year, minutes", "MM/dd/yy", "HH:mm",
         {"03/04/26", "13:14:15.5", "03/04/26 13:14:15.123456", "03/04/26 22:14:15.123456+09",
          "03/04/00 BC", "00:00", "03/04/00 05:06:07.25 BC", "03/04/00 14:25:06.25+09:18:59 BC"},
         "06/05/27 23:12:13.654321"},
    };
    for (const char *owner : {"frmTable1", "frmSQL1"})
        for (const bool h : {false, true})
            for (const auto &p : pairs)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(QLatin1String(owner).startsWith(QLatin1String("frmSQL")) ? QStringLiteral("SQL result")
                                                                                                           : QStringLiteral("data page"),
                                                  h ? QStringLiteral("record per column") : QStringLiteral("record per row"),
                                                  QLatin1String(p.name))))
                    << QString::fromLatin1(owner) << h << QString::fromLatin1(p.date) << QString::fromLatin1(p.time)
                    << p.shown << QString::fromLatin1(p.typed);
}

// Dates, times and time stamps show in the user's formats in both grids of a data page and of an
// SQL result, the fraction of a second, the zone and the era included; the record-per-row grid's
// columns are wide enough for them; a value typed in the formats is written as the value it
// stands for, and a value edited in part keeps the rest (era, fraction, zone) exactly.
void TestRData::dateTimeFormatsInTheGrids()
{
    QFETCH(QString, owner);
    QFETCH(bool, horizontal);
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QStringList, shown);
    QFETCH(QString, typed);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS moment; CREATE TABLE moment (id int PRIMARY KEY, d date, t time, ts timestamp, tz timestamptz);"
                 "INSERT INTO moment VALUES (1, '2026-03-04', '13:14:15.5', '2026-03-04 13:14:15.123456', '2026-03-04 13:14:15.123456+00'),"
                 " (2, '0500-03-04 BC', '00:00:00', '0500-03-04 05:06:07.25 BC', '0500-03-04 05:06:07.25+00 BC')")),
             QString());
    const QLocale locale;
    QLocale::setDefault(QLocale::c()); // the AM/PM marks in English
    const QString date = Option.DateFormat, time = Option.TimeFormat;
    struct Restore {
        QLocale l;
        QString d, t;
        int cap;
        ~Restore()
        {
            QLocale::setDefault(l);
            Option.DateFormat = d;
            Option.TimeFormat = t;
            Option.DataColWidthV = cap;
        }
    } restore{locale, date, time, Option.DataColWidthV};
    Option.DateFormat = dateFormat;
    Option.TimeFormat = timeFormat;
    // The user's largest column width above the longest of these values: the widths are the formats'.
    Option.DataColWidthV = 60;
    Owner o(*FDb, owner);
    o.conn.Exec(QStringLiteral("SET TimeZone TO 'Asia/Tokyo'")); // the user's zone: 500 BC keeps its local mean time
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    if (horizontal)
        o.frame->btnGridTypeClick();
    o.show(QStringLiteral("SELECT id, d, t, ts, tz FROM moment ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->VisibleGrid();
    QCOMPARE(g, horizontal ? static_cast<TkvCustomDBGrid *>(o.frame->grdData2) : o.frame->grdData1);
    QStringList now;
    for (int r = 0; r < 2; ++r)
        for (int f = 1; f <= 4; ++f)
            now << g->CellText(r, f);
    QCOMPARE(now, shown);
    if (!horizontal) {
        // Every value is shown whole: none is cut with an ellipsis.
        for (int f = 1; f <= 4; ++f) {
            const QFontMetrics fm(g->FieldColumns()[f].Font());
            for (int r = 0; r < 2; ++r)
                QVERIFY2(fm.horizontalAdvance(now[r * 4 + f - 1]) <= g->columnWidth(f) - 5,
                         qPrintable(QStringLiteral("%1: %2 pixels for a column of %3").arg(now[r * 4 + f - 1])
                                        .arg(fm.horizontalAdvance(now[r * 4 + f - 1])).arg(g->columnWidth(f))));
        }
    }
    const qint64 session = o.session();
    FLog->mark();
    // A new time stamp typed in the formats over the first record's.
    g->setFocus();
    g->SetSelectedIndex(3);
    QVERIFY(g->InplaceEditor()->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), typed);
    o.frame->btnNextClick();
    // The second record's time stamp with zone edited in part: its year only.
    g->SetSelectedIndex(4);
    QLineEdit *editor = g->InplaceEditor();
    QString whole = editor->text();
    QVERIFY2(whole.contains(QStringLiteral("0500")) && whole.endsWith(QStringLiteral("+09:18:59 BC")), qPrintable(whole));
    editor->selectAll();
    QTest::keyClicks(editor, whole.replace(QStringLiteral("0500"), QStringLiteral("0499")));
    o.frame->btnFirstClick();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    QCOMPARE(sent.size(), 2);
    QVERIFY2(sent[0].startsWith(QStringLiteral("UPDATE")) && sent[0].contains(QStringLiteral("$1 = '2027-06-05 23:12:13.654321'")),
             qPrintable(sent[0]));
    QVERIFY2(sent[1].startsWith(QStringLiteral("UPDATE")) && sent[1].contains(QStringLiteral("$1 = '0499-03-04 14:25:06.25+09:18:59 BC'")),
             qPrintable(sent[1]));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT ts = '2027-06-05 23:12:13.654321' AND tz = '2026-03-04 13:14:15.123456+00'"
                                        " FROM moment WHERE id = 1")),
             QStringLiteral("t"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT tz = '0499-03-04 05:06:07.25+00 BC' AND ts = '0500-03-04 05:06:07.25 BC'"
                                        " FROM moment WHERE id = 2")),
             QStringLiteral("t"));
}

void TestRData::dateTimeTypedOverTheShownValue_data()
{
    QTest::addColumn<int>("field");     // 1 ts, 2 d, 3 tt, 4 tz, 5 d2, 6 ts2, 7 d3 of the first record
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written"); // the parameter sent; empty: nothing is sent, the user is told
    QTest::newRow("1960 edited") << 1 << "01.01.60 10:01" << "1960-01-01 10:01:00";
    QTest::newRow("44 BC edited") << 2 << "16.03.44 BC" << "0044-03-16 BC";
    QTest::newRow("PM against the zone") << 3 << "11:55PM-03:30" << "23:55:00-03:30";
    QTest::newRow("AM, blank, against the zone") << 3 << "11:54 AM-03:30" << "11:54:00-03:30";
    QTest::newRow("PM, blank, zone") << 3 << "11:56 PM -03:30" << "23:56:00-03:30";
    // Not in the formats: the server would read the mark and the zone as one zone turned round.
    QTest::newRow("PM against the zone, ISO date") << 4 << "2026-03-04 11:55PM-03:30" << "";
    // A date typed with a time of day is the day the formats read; the ISO style goes as typed.
    QTest::newRow("date and midnight over 1960") << 5 << "05.08.60 0:00" << "1960-08-05";
    QTest::newRow("date and afternoon over 1960") << 5 << "05.08.60 3:00 pm" << "1960-08-05";
    QTest::newRow("full year and midnight over 1960") << 5 << "05.08.1960 0:00" << "1960-08-05";
    QTest::newRow("ISO date and time over 1960") << 5 << "1960-08-05 3:00" << "1960-08-05";
    // Day first, with a rest the formats do not read: the server would read the day as the month.
    QTest::newRow("date and a zone over 1960") << 5 << "05.08.60 0:00+05" << "";
    QTest::newRow("144 BC edited") << 7 << "16.03.44 BC" << "0144-03-16 BC";
    QTest::newRow("144 BC, time edited") << 6 << "15.03.44 10:01 BC" << "0144-03-15 10:01:00 BC";
}

// A value typed over a cell in the formats the cell shows is written as what the user reads in
// it: a two-digit year keeps the century the cell's value has, an AM/PM mark counts beside a
// zone; a text the server would read otherwise is refused with a word to the user.
void TestRData::dateTimeTypedOverTheShownValue()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS moment2; CREATE TABLE moment2 (id int PRIMARY KEY, ts timestamp, d date, tt timetz,"
                 " tz timestamptz, d2 date, ts2 timestamp, d3 date);"
                 "INSERT INTO moment2 VALUES (1, '1960-01-01 10:00:07', '0044-03-15 BC', '11:00:00-03:30',"
                 " '2026-03-04 10:00:00+00', '1960-05-08', '0144-03-15 10:00:00 BC', '0144-03-15 BC'),"
                 " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)")),
             QString());
    const QLocale locale;
    QLocale::setDefault(QLocale::c()); // the AM/PM marks in English
    struct Restore {
        QLocale l;
        QString d, t;
        ~Restore()
        {
            QLocale::setDefault(l);
            Option.DateFormat = d;
            Option.TimeFormat = t;
        }
    } restore{locale, Option.DateFormat, Option.TimeFormat};
    Option.DateFormat = QStringLiteral("dd.MM.yy");
    Option.TimeFormat = QStringLiteral("H:mm");
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, ts, d, tt, tz, d2, ts2, d3 FROM moment2 ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->grdData1;
    const qint64 session = o.session();
    FLog->mark();
    g->setFocus();
    g->SetSelectedIndex(field);
    QVERIFY(g->InplaceEditor()->isVisible());
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), typed);
    // The tool button's road: a refusal reaches the user as any error of the button does.
    o.frame->btnNext->trigger();
    if (written.isEmpty()) {
        QVERIFY2(FAnswers->texts.join(QLatin1Char('\n')).contains(typed), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
        o.frame->qryData->Cancel();
        QCOMPARE(FLog->statements(session, true), QStringList());
        return;
    }
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent[0].startsWith(QStringLiteral("UPDATE")) && sent[0].contains(QStringLiteral("$1 = '%1'").arg(written)),
             qPrintable(sent[0]));
}

void TestRData::endOfDayInTheGrid_data()
{
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<int>("field");        // 1 t (time), 2 tz (time with time zone)
    QTest::addColumn<QStringList>("shown"); // the end of the day, midnight, noon
    QTest::newRow("time, 12-hour") << "hh:mm:ss AP" << 1 << QStringList{"24:00:00", "12:00:00 AM", "12:00:00 PM"};
    QTest::newRow("time, 24-hour") << "HH:mm:ss" << 1 << QStringList{"24:00:00", "00:00:00", "12:00:00"};
    QTest::newRow("time with zone, 12-hour") << "h:mm AP" << 2
                                             << QStringList{"24:00+09", "12:00 AM +09", "12:00 PM +09"};
    QTest::newRow("time with zone, 24-hour") << "HH:mm:ss" << 2
                                             << QStringList{"24:00:00+09", "00:00:00+09", "12:00:00+09"};
}

// The end of the day (24:00:00, which time and time with zone hold) shows as itself in both
// clocks, not as the midnight it follows; its cell edited and left as it was keeps it.
void TestRData::endOfDayInTheGrid()
{
    QFETCH(QString, timeFormat);
    QFETCH(int, field);
    QFETCH(QStringList, shown);
    QCOMPARE(FDb->exec(QStringLiteral(
                 "DROP TABLE IF EXISTS endofday; CREATE TABLE endofday (id int PRIMARY KEY, t time, tz timetz);"
                 "INSERT INTO endofday VALUES (1, '24:00:00', '24:00:00+09'), (2, '00:00:00', '00:00:00+09'),"
                 " (3, '12:00:00', '12:00:00+09')")),
             QString());
    const QString stored = QStringLiteral("SELECT string_agg(t::text || ' ' || tz::text, ', ' ORDER BY id) FROM endofday");
    const QString before = FDb->scalar(stored);
    const QLocale locale;
    QLocale::setDefault(QLocale::c()); // the AM/PM marks in English
    struct Restore {
        QLocale l;
        QString t;
        ~Restore()
        {
            QLocale::setDefault(l);
            Option.TimeFormat = t;
        }
    } restore{locale, Option.TimeFormat};
    Option.TimeFormat = timeFormat;
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, t, tz FROM endofday ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->grdData1;
    const auto cells = [g, field, &shown] {
        QStringList l;
        for (int r = 0; r < shown.size(); ++r)
            l << g->CellText(r, field);
        return l;
    };
    QCOMPARE(cells(), shown);
    // Each cell edited: its text typed over itself, and the next record taken.
    g->setFocus();
    for (int r = 0; r < shown.size(); ++r) {
        g->SetSelectedIndex(field);
        QLineEdit *editor = g->InplaceEditor();
        QVERIFY(editor->isVisible());
        const QString whole = editor->text();
        editor->selectAll();
        QTest::keyClicks(editor, whole);
        if (r + 1 < shown.size())
            o.frame->btnNext->trigger();
        else
            o.frame->btnFirst->trigger();
    }
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(stored), before);
    QCOMPARE(cells(), shown);
}

namespace {

// One column of every family of types the data page tells apart, with a value the user gives it
// and the value the server reads from it.
struct ValueColumn {
    const char *name, *type, *old; // the column, its type, the value of the record already there
    const char *value, *written;   // typed or pasted; what the server reads (in the column's type)
    const char *dialog;            // put into the text or binary dialog
};
const ValueColumn kValueColumns[] = {
    {"d", "date", "2026-03-04", "2026/05/06", "2026-05-06", ""},
    {"t", "time", "13:14:15", "07:08:09.5", "07:08:09.5", ""},
    {"tt", "time with time zone", "13:14:15+00", "07:08:09.5+05:30", "07:08:09.5+05:30", ""},
    {"ts", "timestamp", "2026-03-04 13:14:15.123456", "2026/05/06 07:08:09.654321", "2026-05-06 07:08:09.654321", ""},
    {"tz", "timestamptz", "2026-03-04 13:14:15.123456+00", "2026/05/06 07:08:09.654321-03:30",
     "2026-05-06 07:08:09.654321-03:30", ""},
    {"iv", "interval", "1 day", "2 days 03:04:05", "2 days 03:04:05", ""},
    {"b", "bytea", "\\x00", "616263", "\\x616263", "abc"},
    {"x", "text", "old", "新しい値", "新しい値", "メモの値"},
    {"v", "varchar(20)", "old", "可変長の値", "可変長の値", "メモの値"},
    {"c", "char(4)", "old", "固定", "固定", "メモ"},
    {"j", "json", "{}", "{\"a\": 1}", "{\"a\": 1}", "[1, 2]"},
    {"jb", "jsonb", "{}", "{\"b\": [1, 2]}", "{\"b\": [1, 2]}", "{\"c\": null}"},
    {"xm", "xml", "<o/>", "<a>1</a>", "<a>1</a>", "<m>メモ</m>"},
    {"f", "boolean", "false", "yes", "true", ""},
    {"n", "numeric(10,2)", "1.5", "12.34", "12.34", ""},
    {"i", "integer", "1", "42", "42", ""},
    {"r", "double precision", "1.5", "2.25", "2.25", ""},
    {"e", "mood", "sad", "happy", "happy", ""},
    {"u", "uuid", "00000000-0000-0000-0000-000000000000", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
     "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", ""},
    {"a", "integer[]", "{1}", "{1,2,3}", "{1,2,3}", ""},
};

// The table of every such column, with one record unless Empty.
QString valueTableSQL(bool Empty)
{
    QString columns, names, olds;
    for (const ValueColumn &c : kValueColumns) {
        columns += QStringLiteral(", %1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(c.name);
        olds += (olds.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'')
                + QString::fromUtf8(c.old).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
    QString sql = QStringLiteral("DROP TABLE IF EXISTS val; DROP TYPE IF EXISTS mood;"
                                 " CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');"
                                 " CREATE TABLE val (id serial PRIMARY KEY%1);").arg(columns);
    if (!Empty)
        sql += QStringLiteral(" INSERT INTO val (%1) VALUES (%2);").arg(names, olds);
    return sql;
}

// The roads to a value each editor offers: the grid's own editor by typing and by paste (its
// key and the record menu's), and the editor the … button opens by the button, its key
// Ctrl+Enter and a double-click.
QStringList roadsOf(TDataCellEditor Editor)
{
    const QStringList inPlace{QStringLiteral("typing, Enter"), QStringLiteral("paste, Ctrl+V"),
                              QStringLiteral("paste, record menu")};
    const QStringList dialog{QStringLiteral("Ctrl+Enter, dialog"), QStringLiteral("… button, dialog"),
                             QStringLiteral("double-click, dialog")};
    switch (Editor) {
    case deInPlace:
        return inPlace;
    case deText:
        return inPlace + dialog;
    case deDate:
        return inPlace + QStringList{QStringLiteral("Ctrl+Enter, calendar keys"), QStringLiteral("… button, a day clicked"),
                                     QStringLiteral("double-click, a day clicked"), QStringLiteral("… button, calendar keys")};
    case deBinary: // typed and pasted as the hexadecimal digits of its bytes
        return inPlace + dialog;
    }
    return {};
}

} // namespace

// The editor the data page chooses for each column of the fixture is one whose roads the test
// drives, and every editor it can choose is chosen for some column: an editor added later has
// its roads added here, and a family of types it takes a column in the fixture.
void TestRData::valueEditorsAreAllDriven()
{
    QCOMPARE(FDb->exec(valueTableSQL(true)), QString());
    QSet<int> chosen;
    for (const ValueColumn &c : kValueColumns) {
        const unsigned oid = FDb->scalar(QStringLiteral("SELECT atttypid FROM pg_attribute WHERE attrelid = 'val'::regclass"
                                                        " AND attname = '%1'").arg(QLatin1String(c.name))).toUInt();
        const TDataCellEditor e = DataCellEditor(oid);
        QVERIFY2(!roadsOf(e).isEmpty(), c.name);
        chosen << int(e);
    }
    for (int e = 0; e < kDataCellEditorCount; ++e)
        QVERIFY2(chosen.contains(e), qPrintable(QStringLiteral("no column takes editor %1").arg(e)));
}

void TestRData::valueEditorsWriteByEveryRoad_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("horizontal"); // the record-per-column grid
    QTest::addColumn<bool>("empty");      // the table has no rows
    QTest::addColumn<QString>("value");   // typed, pasted or put into the editor's dialog
    QTest::addColumn<QString>("written"); // the value the server reads; "+N" a day N days after the picker's start, "=15" the 15th of its month
    // The editor of each column as the data page chooses it, from the column's type.
    // The first column of each editor by every road it offers, in both grids, on a table with
    // rows and on an empty one; every other column (its type's own reading of the value) by
    // typing, and by the … button where its editor has one, on a table with rows.
    QCOMPARE(FDb->exec(valueTableSQL(true)), QString());
    QSet<int> seen;
    for (const ValueColumn &c : kValueColumns) {
        const unsigned oid = FDb->scalar(QStringLiteral("SELECT atttypid FROM pg_attribute WHERE attrelid = 'val'::regclass"
                                                        " AND attname = '%1'").arg(QLatin1String(c.name))).toUInt();
        const TDataCellEditor editor = DataCellEditor(oid);
        const bool first = !seen.contains(int(editor));
        seen << int(editor);
        for (const QString &road : roadsOf(editor)) {
            if (!first && !road.startsWith(QLatin1String("typing")) && !road.startsWith(QStringLiteral("… button")))
                continue;
            if (!first && road == QStringLiteral("… button, calendar keys"))
                continue;
            QString value = QString::fromUtf8(c.value), written = QString::fromUtf8(c.written);
            if (road.endsWith(QLatin1String("dialog"))) {
                value = QString::fromUtf8(c.dialog);
                if (written != QLatin1String("\\x616263"))
                    written = value;
            } else if (road.endsWith(QLatin1String("keys"))) {
                written = QStringLiteral("+1");
            } else if (road.endsWith(QLatin1String("clicked"))) {
                written = QStringLiteral("=15");
            }
            for (const bool horizontal : {false, true})
                for (const bool empty : {false, true})
                    if (first || (!horizontal && !empty))
                        QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3, %4")
                                                 .arg(QLatin1String(c.name), road,
                                                      horizontal ? QStringLiteral("record per column") : QStringLiteral("record per row"),
                                                      empty ? QStringLiteral("empty table") : QStringLiteral("table with rows"))))
                        << QString::fromUtf8(c.name) << road << horizontal << empty << value << written;
        }
    }
}

// Every editor of a value of the data page writes by every road it offers, in both layouts of
// the records, on a table with rows (the first record changes: UPDATE) and on one without (the
// first record is begun: INSERT): the grid's own editor by typing and by paste, the date picker
// by its calendar's keys and by a day clicked there (opened by Ctrl+Enter, the … button or a
// double-click), the text and binary dialogs by each of those roads. The statement carries the
// value, and the table holds it.
void TestRData::valueEditorsWriteByEveryRoad()
{
    QFETCH(QString, column);
    QFETCH(QString, road);
    QFETCH(bool, horizontal);
    QFETCH(bool, empty);
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(FDb->exec(valueTableSQL(empty)), QString());
    Owner o(*FDb);
    o.conn.Exec(QStringLiteral("SET TimeZone TO 'UTC'"));
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    if (horizontal)
        o.frame->btnGridTypeClick();
    o.show(QStringLiteral("SELECT * FROM val ORDER BY id"));
    QCOMPARE(o.frame->qryData->RecordCount(), empty ? 0 : 1);
    TkvCustomDBGrid *g = o.frame->VisibleGrid();
    QCOMPARE(g, horizontal ? static_cast<TkvCustomDBGrid *>(o.frame->grdData2) : o.frame->grdData1);
    const int field = o.frame->qryData->FieldIndex(column);
    g->setFocus();
    g->SetSelectedIndex(field);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    const qint64 session = o.session();
    FLog->mark();
    // The dialogs of text and binary values, answered as the user does.
    if (road.endsWith(QLatin1String("dialog"))) {
        if (column == QLatin1String("b"))
            KvOnModal<TfrmLob>([value](TfrmLob *d) {
                d->pagData->setCurrentWidget(d->tabText);
                d->txtData->setText(value);
                d->btnOk->click();
            });
        else
            KvOnModal<TfrmMemo>([value](TfrmMemo *d) {
                d->txtComment->setText(value);
                d->btnOk->click();
            });
    }
    // The cell's own editor, by the road's first step.
    if (road.startsWith(QLatin1String("Ctrl+Enter"))) {
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    } else if (road.startsWith(QStringLiteral("…"))) {
        QToolButton *button = nullptr;
        for (QToolButton *b : editor->findChildren<QToolButton *>())
            if (b->defaultAction() == g->InplaceEditor()->EllipsisButton())
                button = b;
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (road.startsWith(QLatin1String("double-click"))) {
        // A double-click ends with the button's release, which the test's double-click leaves out.
        QTest::mouseDClick(editor, Qt::LeftButton);
        QTest::mouseRelease(editor, Qt::LeftButton);
    } else if (road.startsWith(QLatin1String("typing"))) {
        typeText(editor, value);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (road == QLatin1String("paste, Ctrl+V")) {
        QGuiApplication::clipboard()->setText(value);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        // The record menu, opened on the current record's title.
        QGuiApplication::clipboard()->setText(value);
        const QRect cell = g->CellRect(g->CurrentRecord(), field);
        QHeaderView *titles = horizontal ? g->horizontalHeader() : g->verticalHeader();
        const QPoint at = horizontal ? QPoint(cell.center().x(), titles->height() / 2) : QPoint(titles->width() / 2, cell.center().y());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, titles->mapToGlobal(at));
        QApplication::sendEvent(titles->viewport(), &menu);
        QTRY_VERIFY(o.frame->popRecord->isVisible());
        QVERIFY(o.frame->mnuPaste->isEnabled());
        QTest::mouseClick(o.frame->popRecord, Qt::LeftButton, Qt::NoModifier,
                          o.frame->popRecord->actionGeometry(o.frame->mnuPaste).center());
        QTRY_VERIFY(!o.frame->popRecord->isVisible());
    }
    if (road.contains(QLatin1String("calendar")) || road.contains(QLatin1String("day"))) {
        QTRY_VERIFY(o.frame->dtpInputDate->isVisible());
        QCalendarWidget *calendar = o.frame->dtpInputDate->calendarWidget();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible()); // dropped down at once
        const QDate start = o.frame->dtpInputDate->date();
        auto *view = calendar->findChild<QTableView *>();
        QVERIFY(view);
        if (road.contains(QLatin1String("keys"))) {
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Return);
            written = start.addDays(written.mid(1).toInt()).toString(Qt::ISODate);
        } else {
            QModelIndex day;
            for (int r = 0; r < view->model()->rowCount() && !day.isValid(); ++r)
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    if (view->model()->index(r, c).data().toString() == QLatin1String("15"))
                        day = view->model()->index(r, c);
            QVERIFY(day.isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(day).center());
            written = QDate(start.year(), start.month(), 15).toString(Qt::ISODate);
        }
        // The day picked closes the calendar and the picker; the grid has the focus again.
        QTRY_VERIFY(!o.frame->dtpInputDate->isVisible());
        // (The window's own focus: the closing calendar may leave no window active without a window manager.)
        QTRY_VERIFY2(o.w.focusWidget() == g || o.w.focusWidget() == editor,
                     qPrintable(o.w.focusWidget() ? o.w.focusWidget()->objectName() + QLatin1Char(' ')
                                                        + QLatin1String(o.w.focusWidget()->metaObject()->className())
                                                  : QStringLiteral("no focus")));
        // The rest of the value is kept: the time of the record, midnight for a new one.
        if (column != QLatin1String("d"))
            written += empty ? QStringLiteral(" 00:00:00") : QStringLiteral(" 13:14:15.123456");
        if (column == QLatin1String("tz") && !empty)
            written += QStringLiteral("+00");
    }
    o.frame->btnNextClick(); // leaving the record writes it
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    const QStringList sent = FLog->statements(session, true);
    QVERIFY2(sent.size() == 1 && sent[0].startsWith(empty ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")),
             qPrintable(sent.join(QLatin1Char('\n'))));
    // The statement's value, read by the server as the column's type, is the value written (the
    // program may send another spelling of it: "t" for "true"); compared as the type's text, as
    // json and xml have no equality.
    const QString type = FDb->scalar(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute"
                                                    " WHERE attrelid = 'val'::regclass AND attname = '%1'").arg(column));
    const QString literal = QLatin1Char('\'') + QString(written).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\$1 = ('(?:[^']|'')*')")).match(sent[0]);
    QVERIFY2(m.hasMatch(), qPrintable(sent[0]));
    QVERIFY2(FDb->scalar(QStringLiteral("SELECT (%1::%2)::text = (%3::%2)::text").arg(m.captured(1), type, literal)) == QLatin1String("t"),
             qPrintable(sent[0] + QStringLiteral("\nwanted: ") + written));
    // The table holds it: one record, with the value written.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FILTER (WHERE %1::text IS NOT DISTINCT FROM (%2::%3)::text) || '/' || count(*)"
                                        " FROM val").arg(column, literal, type)),
             QStringLiteral("1/1"));
}

// ---------------------------------------------------------------------------------------------
// Output

namespace {
// Splits comma-separated text with the output's quoting.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList rec;
    QString v;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    v += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                v += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            rec << v;
            v.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            rec << v;
            v.clear();
            records << rec;
            rec.clear();
            ++i;
        } else {
            v += c;
        }
    }
    return records;
}
} // namespace

void TestRData::clipboardRoundTrip_data()
{
    QTest::addColumn<bool>("comma");
    QTest::newRow("tsv") << false;
    QTest::newRow("csv") << true;
}

void TestRData::clipboardRoundTrip()
{
    QFETCH(bool, comma);
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, name, note, data FROM item ORDER BY id"));
    const TDataOutputResult r = CopyDataText(*o.frame, true, comma, 0);
    QCOMPARE(r.Written, 5);
    QVERIFY(!r.Stopped);
    const QString text = QApplication::clipboard()->text();
    const QList<QStringList> back = comma ? parseCsv(text) : ParseGridClipboard(text);
    QCOMPARE(back.size(), 6);
    QCOMPARE(back[0], (QStringList{"id", "name", "note", "data"}));
    // Each value as the server holds it (line breaks as LF), binary as hexadecimal.
    QCOMPARE(back[1], (QStringList{"1", "りんご", "plain", "00FF41"}));
    QCOMPARE(back[2][2], QStringLiteral("a\tb"));
    QCOMPARE(back[3][2], QStringLiteral("say \"hi\""));
    QCOMPARE(back[4][2], QStringLiteral("l1\nl2"));
    QCOMPARE(back[5][2], QStringLiteral("x,y"));
    // Comments as titles.
    CopyDataText(*o.frame, true, comma, 1);
    const QList<QStringList> titled = ParseGridClipboard(QApplication::clipboard()->text());
    QVERIFY(titled[0].join(QLatin1Char('|')).contains(QStringLiteral("名前")));
}

void TestRData::clipboardEscapeSaysPartial()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT * FROM big"));
    KvEscapePoll::Begin();
    KvEscapePoll::SimulateEscape();
    const TDataOutputResult r = CopyDataText(*o.frame, false, false, 0);
    KvEscapePoll::End();
    QVERIFY(r.Stopped);
    QVERIFY(r.Written < 100000);
    QVERIFY(r.Message != QStringLiteral("クリップボードに出力しました。"));
    QVERIFY(r.Message.contains(QString::number(r.Written)));
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1String("\r\n")), r.Written);
}

void TestRData::outputsHoldWhatTheGridShows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("param"); // the value of :x, or none
    QTest::addColumn<QString>("state"); // what a second run of the statement would change
    QTest::addColumn<bool>("partial");  // the grid holds only its first rows when the output starts
    QTest::newRow("bind variable") << "SELECT :x::int AS v, 'k' || :x AS w FROM generate_series(1, 3)" << "42"
                                   << "SELECT count(*) FROM out_log" << false;
    QTest::newRow("volatile functions") << "SELECT now()::text AS t, random() AS r, nextval('out_seq') AS n FROM generate_series(1, 120)"
                                        << "" << "SELECT last_value || '/' || is_called FROM out_seq" << true;
    QTest::newRow("data-modifying WITH") << "WITH ins AS (INSERT INTO out_log (v) SELECT random() FROM generate_series(1, 4) RETURNING id, v) "
                                            "SELECT * FROM ins ORDER BY id"
                                         << "" << "SELECT count(*) || '/' || max(id) FROM out_log" << false;
}

void TestRData::outputsHoldWhatTheGridShows()
{
    QFETCH(QString, sql);
    QFETCH(QString, param);
    QFETCH(QString, state);
    QFETCH(bool, partial);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS out_log; DROP SEQUENCE IF EXISTS out_seq; "
                                      "CREATE SEQUENCE out_seq; CREATE TABLE out_log (id serial PRIMARY KEY, v float8)")),
             QString());
    Owner o(*FDb);
    // As the SQL window runs a statement with bind variables: ":x" is a parameter, its value bound.
    o.frame->qryData->SetParamCreate(!param.isEmpty());
    o.frame->SetSQL(sql);
    o.frame->Prepare();
    if (!param.isEmpty())
        o.frame->qryData->ParamByName(QStringLiteral("x")).value = param;
    o.frame->Open();
    const QString before = FDb->scalar(state);
    TfraData &f = *o.frame;
    // A long result: the grid has read its first rows only, and the outputs fetch the rest.
    QCOMPARE(!f.qryData->AllFetched(), partial);
    TDataSheetSettings s;
    s.FileName = FTemp.path() + QStringLiteral("/again.xlsx");
    s.Title = 2;
    const TDataOutputResult sheet = WriteDataSheet(f, s);
    const TDataOutputResult copy = CopyDataText(f, false, false, 0);
    QList<QStringList> grid;
    for (int r = 0; r < f.qryData->RecordCount(); ++r) {
        QStringList row;
        for (int n = 0; n < f.qryData->FieldCount(); ++n)
            row << f.CellText(r, n);
        grid << row;
    }
    QVERIFY(!grid.isEmpty());
    QCOMPARE(copy.Written, grid.size());
    QCOMPARE(sheet.Written, grid.size());
    QCOMPARE(ParseGridClipboard(QApplication::clipboard()->text()), grid);
    const auto book = TkvXlsxBook::OpenTemplate(s.FileName);
    for (int r = 0; r < grid.size(); ++r)
        for (int n = 0; n < grid[r].size(); ++n) {
            const QVariant cell = book->Cell(0, r + 1, n + 1);
            if (cell.typeId() == QMetaType::Double)
                QCOMPARE(cell.toDouble(), grid[r][n].toDouble());
            else
                QCOMPARE(cell.toString(), grid[r][n]);
        }
    // The statement ran once: the sequence stands at the grid's last value, the rows it
    // inserted are those the grid shows.
    if (sql.contains(QLatin1String("nextval")))
        QCOMPARE(FDb->scalar(state), grid.last().last() + QStringLiteral("/true"));
    else
        QCOMPARE(FDb->scalar(state), before);
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestRData::outputRunsAgainOnlyAfterAsking_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No: nothing runs, nothing is written") << int(IDNO);
    QTest::newRow("Yes: the statement runs again for the file") << int(IDYES);
}

void TestRData::outputRunsAgainOnlyAfterAsking()
{
    QFETCH(int, answer);
    QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS out_log; CREATE TABLE out_log (id serial PRIMARY KEY, v float8)")), QString());
    Owner o(*FDb);
    o.show(QStringLiteral("WITH ins AS (INSERT INTO out_log (v) VALUES (1) RETURNING id) SELECT * FROM ins"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM out_log")), QStringLiteral("1"));
    // Fresh data asked for in the settings dialog: only a new run can give it.
    Option.ExcelDialog = false;
    Option.ExcelRefresh = true;
    const QString file = FTemp.path() + QStringLiteral("/again/fresh.xlsx");
    KvOnModal<TfrmXlsSQL>([file](TfrmXlsSQL *d) {
        d->txtSaveFile->setText(file);
        d->chkRefresh->setChecked(true);
        d->btnOkClick();
    });
    FAnswers->answer = answer;
    o.frame->btnExcelClick();
    Option.ExcelRefresh = false;
    QCOMPARE(FAnswers->texts.value(0), kDataRunAgainText);
    if (answer == IDNO) {
        QCOMPARE(FAnswers->texts.size(), 1);
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM out_log")), QStringLiteral("1"));
        QVERIFY(!QFile::exists(file));
    } else {
        QCOMPARE(FAnswers->texts.value(1), QStringLiteral("ファイルに出力しました。"));
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM out_log")), QStringLiteral("2"));
        QCOMPARE(TkvXlsxBook::OpenTemplate(file)->Cell(0, 2, 1).toDouble(), 2.0);
    }
}

void TestRData::spreadsheetOutput()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT * FROM big ORDER BY id"));
    TDataSheetSettings s;
    s.FileName = FTemp.path() + QStringLiteral("/out/big.xlsx");
    const TDataOutputResult r = WriteDataSheet(*o.frame, s);
    QCOMPARE(r.Written, 100000);
    QCOMPARE(r.Message, QStringLiteral("ファイルに出力しました。"));
    const auto book = TkvXlsxBook::OpenTemplate(s.FileName);
    QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("id"));
    QCOMPARE(book->Cell(0, 1, 2).toString(), QStringLiteral("code"));
    // Numbers as numbers, character values as text (leading zeros kept).
    for (int id : {1, 777, 54321, 100000}) {
        QCOMPARE(book->Cell(0, id + 1, 1).typeId(), QMetaType::Double);
        QCOMPARE(book->Cell(0, id + 1, 1).toDouble(), double(id));
        QCOMPARE(book->Cell(0, id + 1, 2).typeId(), QMetaType::QString);
        QCOMPARE(book->Cell(0, id + 1, 2).toString(), QStringLiteral("%1").arg(id, 8, 10, QLatin1Char('0')));
        QCOMPARE(book->Cell(0, id + 1, 3).toDouble(), double(id * 3));
        QCOMPARE(book->Cell(0, id + 1, 4).toString(), QStringLiteral("row %1").arg(id));
    }
    QVERIFY(book->Cell(0, 100002, 1).isNull());
    // The "@" format on the character columns.
    const QString styles = KvRunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), s.FileName, QStringLiteral("xl/styles.xml")});
    QVERIFY2(styles.contains(QStringLiteral("formatCode=\"@\"")), qPrintable(styles.left(400)));
    const QString sheet = KvRunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), s.FileName, QStringLiteral("xl/worksheets/sheet1.xml")}).left(2000);
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\"[^>]*style=\"[1-9]"))), qPrintable(sheet));
}

void TestRData::spreadsheetTemplateAndHorizontal()
{
    // A template with a sheet of its own: the output goes into a new sheet of the given name,
    // one record per column.
    const QString tpl = FTemp.path() + QStringLiteral("/tpl.xlsx");
    {
        TkvXlsxBook b;
        const int s = b.AddSheet(QStringLiteral("表紙"));
        b.SetCell(s, 1, 1, QStringLiteral("報告"));
        b.SaveAs(tpl);
    }
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, name FROM item ORDER BY id"));
    TDataSheetSettings s;
    s.FileName = FTemp.path() + QStringLiteral("/h.xlsx");
    s.Template = tpl;
    s.Sheet = QStringLiteral("データ");
    s.Direction = 1;
    s.Top = 1;
    s.Left = 1;
    s.Title = 1;
    const TDataOutputResult r = WriteDataSheet(*o.frame, s);
    QCOMPARE(r.Written, 5);
    const auto book = TkvXlsxBook::OpenTemplate(s.FileName);
    QCOMPARE(book->Cell(book->SheetIndex(QStringLiteral("表紙")), 1, 1).toString(), QStringLiteral("報告"));
    const int d = book->SheetIndex(QStringLiteral("データ"));
    QVERIFY(d >= 0);
    QCOMPARE(book->Cell(d, 2, 2).toString(), QStringLiteral("id"));
    QCOMPARE(book->Cell(d, 3, 2).toString(), QStringLiteral("名前")); // the column's comment
    QCOMPARE(book->Cell(d, 2, 3).toDouble(), 1.0);
    QCOMPARE(book->Cell(d, 3, 3).toString(), QStringLiteral("りんご"));
    QCOMPARE(book->Cell(d, 3, 7).toString(), QStringLiteral("なし"));
}

// Carriage returns inside a value reach the sheet's cell as line feeds, in both directions; one
// record per column gives the rows of character fields the text format "@", whole.
void TestRData::spreadsheetLineBreaksAndTextRows()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT 7 AS n, E'a\\r\\nb\\rc' AS t, '007'::varchar AS u"));
    for (const int direction : {0, 1}) {
        TDataSheetSettings s;
        s.FileName = FTemp.path() + QStringLiteral("/breaks%1.xlsx").arg(direction);
        s.Direction = direction;
        const TDataOutputResult r = WriteDataSheet(*o.frame, s);
        QCOMPARE(r.Written, 1);
        const auto book = TkvXlsxBook::OpenTemplate(s.FileName);
        // The value of t stands at row 2, column 2 either way.
        QCOMPARE(book->Cell(0, 2, 2).toString(), QStringLiteral("a\nb\nc"));
        QCOMPARE((direction == 0 ? book->Cell(0, 2, 3) : book->Cell(0, 3, 2)).toString(), QStringLiteral("007"));
    }
    const QString file = FTemp.path() + QStringLiteral("/breaks1.xlsx");
    const QString sheet = KvRunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    const QString styles = KvRunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/styles.xml")});
    // The rows of t and u carry a format of their own, the "@" one; the row of n does not.
    const QRegularExpression rowStyle(QStringLiteral("<row r=\"(\\d+)\"[^>]* s=\"(\\d+)\"[^>]*customFormat=\"1\""));
    QMap<int, int> rows;
    for (auto it = rowStyle.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows.insert(m.captured(1).toInt(), m.captured(2).toInt());
    }
    QCOMPARE(rows.keys(), (QList<int>{2, 3}));
    // The style of those rows is the text format.
    const QRegularExpression xfs(QStringLiteral("<cellXfs[^>]*>(.*)</cellXfs>"), QRegularExpression::DotMatchesEverythingOption);
    const QString xfList = xfs.match(styles).captured(1);
    QStringList xf;
    for (auto it = QRegularExpression(QStringLiteral("<xf [^>]*>")).globalMatch(xfList); it.hasNext();)
        xf << it.next().captured(0);
    const QString rowXf = xf.value(rows.value(2));
    const QString numFmtId = QRegularExpression(QStringLiteral("numFmtId=\"(\\d+)\"")).match(rowXf).captured(1);
    QVERIFY2(numFmtId == QLatin1String("49")
                 || styles.contains(QStringLiteral("numFmtId=\"%1\" formatCode=\"@\"").arg(numFmtId)),
             qPrintable(rowXf + QLatin1Char('\n') + styles));
}

// The server's numbers in the sheet, read back from the file in both directions: a number a cell
// holds exactly stays a number, one of more than 15 significant digits is text with its digits.
void TestRData::spreadsheetNumbersKeepTheirDigits_data()
{
    QTest::addColumn<QString>("value");    // SQL expression of the column
    QTest::addColumn<QString>("expected"); // the digits as the file must give them back
    QTest::addColumn<bool>("asText");
    QTest::newRow("bigint 2^53 + 1") << "9007199254740993::bigint" << "9007199254740993" << true;
    QTest::newRow("negative bigint") << "(-9007199254740993)::bigint" << "-9007199254740993" << true;
    QTest::newRow("17 significant digits") << "12345678901234567.89::numeric" << "12345678901234567.89" << true;
    QTest::newRow("numeric(30,10) full") << "12345678901234567890.1234567890::numeric(30,10)"
                                         << "12345678901234567890.1234567890" << true;
    QTest::newRow("numeric(30,10) short") << "1.5::numeric(30,10)" << "1.5" << false;
    QTest::newRow("small decimal") << "0.000001234::numeric" << "0.000001234" << false;
    QTest::newRow("negative decimal") << "(-42.5)::numeric" << "-42.5" << false;
    QTest::newRow("15-digit bigint") << "123456789012345::bigint" << "123456789012345" << false;
    QTest::newRow("double precision") << "0.1::float8" << "0.1" << false;
    QTest::newRow("double of 17 digits") << "0.30000000000000004::float8" << "0.30000000000000004" << true;
    QTest::newRow("NaN") << "'NaN'::numeric" << "NaN" << true;
}

void TestRData::spreadsheetNumbersKeepTheirDigits()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(bool, asText);
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT %1 AS n, 'x'::text AS t").arg(value));
    for (const int direction : {0, 1}) {
        TDataSheetSettings s;
        s.FileName = FTemp.path() + QStringLiteral("/digits%1.xlsx").arg(direction);
        s.Direction = direction;
        QCOMPARE(WriteDataSheet(*o.frame, s).Written, 1);
        // The package as written, then the value through the spreadsheet layer.
        const QString sheet = KvRunProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), s.FileName, QStringLiteral("xl/worksheets/sheet1.xml")});
        // The value stands below its title (A2), or beside it with one record per column (B1).
        const int row = direction == 0 ? 2 : 1, col = direction == 0 ? 1 : 2;
        const QRegularExpression ref(QStringLiteral("<c r=\"%1\"([^>]*)>").arg(TkvXlsxBook::CellRef(row, col)));
        const QRegularExpressionMatch m = ref.match(sheet);
        QVERIFY2(m.hasMatch(), qPrintable(sheet.left(1000)));
        QCOMPARE(m.captured(1).contains(QStringLiteral("t=\"")), asText);
        const QVariant cell = TkvXlsxBook::OpenTemplate(s.FileName)->Cell(0, row, col);
        if (asText) {
            QCOMPARE(cell.typeId(), int(QMetaType::QString));
            QCOMPARE(cell.toString(), expected);
        } else {
            QCOMPARE(cell.typeId(), int(QMetaType::Double));
            QCOMPARE(cell.toDouble(), expected.toDouble());
        }
    }
}

void TestRData::xlsSettingsDialogChecks()
{
    Option.ExcelTop = 4;
    Option.ExcelLeft = 2;
    Option.ExcelSheet = QStringLiteral("S");
    TfrmXlsSQL dlg(nullptr);
    QCOMPARE(dlg.txtRow->text(), QStringLiteral("5"));
    QCOMPARE(dlg.cmbColumn->currentText(), QStringLiteral("C"));
    QCOMPARE(dlg.cmbColumn->count(), 256);
    QCOMPARE(dlg.cmbColumn->itemText(255), QStringLiteral("IV"));
    dlg.txtSaveFile->setText(FTemp.path() + QStringLiteral("/x.xlsx"));
    dlg.txtRow->setText(QStringLiteral("0"));
    dlg.btnOkClick();
    QCOMPARE(FAnswers->texts.last(), QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"));
    dlg.txtRow->setText(QStringLiteral("3"));
    dlg.txtFormFile->setText(FTemp.path() + QStringLiteral("/none.xlsx"));
    dlg.btnOkClick();
    QVERIFY(FAnswers->texts.last().endsWith(QStringLiteral(" が存在しません。")));
    dlg.txtFormFile->clear();
    dlg.cmbColumn->setCurrentIndex(27);
    dlg.btnOkClick();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(Option.ExcelTop, 2);
    QCOMPARE(Option.ExcelLeft, 27);
    QCOMPARE(WithExcelExtension(QStringLiteral("/a/b")), QStringLiteral("/a/b.xlsx"));
    QCOMPARE(WithExcelExtension(QStringLiteral("/a/b.XLS")), QStringLiteral("/a/b.XLS"));
}

void TestRData::enterInAFileBoxOfTheXlsDialogStarts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("named"); // a name in the file box
    QTest::newRow("file box, a name") << "save" << true;
    QTest::newRow("file box, no name") << "save" << false;
    QTest::newRow("form file box") << "form" << true;
}

// Enter in a file box of the spreadsheet dialog presses 開始, the dialog's default button, as
// Enter does in the fields of every dialog: the output starts, or is refused with the focus on
// the empty file box. No file dialog opens; the "..." buttons open theirs only when pressed.
void TestRData::enterInAFileBoxOfTheXlsDialogStarts()
{
    QFETCH(QString, box);
    QFETCH(bool, named);
    // A file dialog that opens is noted and closed again.
    struct FileDialogWatch : QObject {
        int opened = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<QFileDialog *>(o)) {
                ++opened;
                QMetaObject::invokeMethod(o, "reject", Qt::QueuedConnection);
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    const auto unwatch = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    TfrmXlsSQL dlg(nullptr);
    const QString file = FTemp.path() + QStringLiteral("/enter_%1.xlsx").arg(QTest::currentDataTag()).replace(u' ', u'_');
    QFile::remove(file);
    dlg.txtSaveFile->setText(named ? file : QString());
    dlg.txtFormFile->clear();
    dlg.txtRow->setText(QStringLiteral("1"));
    QSignalSpy started(dlg.btnOk, &QPushButton::clicked);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QLineEdit *field = box == QLatin1String("form") ? dlg.txtFormFile : dlg.txtSaveFile;
    if (field == dlg.txtFormFile) {
        // A form file the box names, that exists: the output starts with it.
        QFile form(FTemp.path() + QStringLiteral("/enter_form.xlsx"));
        QVERIFY(form.open(QIODevice::WriteOnly));
        form.close();
        field->setText(form.fileName());
    }
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(started.count(), 1);
    QCOMPARE(watch.opened, 0);
    QCOMPARE(FAnswers->texts, QStringList());
    if (named) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    } else {
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.txtSaveFile));
    }
}

// ---------------------------------------------------------------------------------------------
// Data page SELECT

void TestRData::dataSelectText_data()
{
    QTest::addColumn<QString>("equal");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("sql");
    QTest::newRow("nothing") << "" << "" << "" << "" << "SELECT \"id\", \"Na\"\"me\" FROM \"public\".\"item\"";
    QTest::newRow("where text only") << "" << "" << "" << "qty > 1 OR qty IS NULL"
                                     << "SELECT \"id\", \"Na\"\"me\" FROM \"public\".\"item\" WHERE (qty > 1 OR qty IS NULL\n)";
    QTest::newRow("grid and text") << "1" << "2" << "5" << "x OR y"
                                   << "SELECT \"id\", \"Na\"\"me\" FROM \"public\".\"item\" WHERE \"id\" = 1 AND \"qty\" BETWEEN 2 AND 5 AND (x OR y\n)";
    QTest::newRow("lower only") << "" << "2" << "" << ""
                                << "SELECT \"id\", \"Na\"\"me\" FROM \"public\".\"item\" WHERE \"qty\" >= 2 ";
    QTest::newRow("upper only") << "" << "" << "5" << ""
                                << "SELECT \"id\", \"Na\"\"me\" FROM \"public\".\"item\" WHERE \"qty\" <= 5 ";
}

void TestRData::dataSelectText()
{
    QFETCH(QString, equal);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, where);
    QFETCH(QString, sql);
    QList<TDataFilterRow> rows(2);
    rows[0].Name = QStringLiteral("id");
    rows[0].Equal = equal;
    rows[1].Name = QStringLiteral("qty");
    rows[1].Lower = lower;
    rows[1].Upper = upper;
    QCOMPARE(BuildDataSelectText(QStringLiteral("public"), QStringLiteral("item"),
                                 {QStringLiteral("id"), QStringLiteral("Na\"me")}, rows, where),
             sql);
}

void TestRData::dataSelectSortCells()
{
    QList<TDataFilterRow> rows(3);
    rows[0].Name = QStringLiteral("a");
    rows[0].Sort = QStringLiteral("2");
    rows[1].Name = QStringLiteral("b");
    rows[1].Sort = QStringLiteral("1 desc");
    rows[2].Name = QStringLiteral("c");
    rows[2].Sort = QStringLiteral("abc");
    const QString sql = BuildDataSelectText(QStringLiteral("s"), QStringLiteral("t"), {}, rows, QString());
    QVERIFY(sql.endsWith(QLatin1String(" ORDER BY \"b\" DESC,\"a\"")));
    QCOMPARE(rows[0].Sort, QStringLiteral("2"));
    QCOMPARE(rows[1].Sort, QStringLiteral("1 DESC"));
    QCOMPARE(rows[2].Sort, QString());
}

void TestRData::filterRowsAsPsql_data()
{
    QTest::addColumn<QString>("like");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("psqlWhere");
    QTest::newRow("or alone") << "" << "" << "qty = 1 OR qty IS NULL" << "qty = 1 OR qty IS NULL";
    // Without its parentheses the text's OR would reach past the grid's condition (id 2 has qty 1).
    QTest::newRow("grid and or") << "" << "2" << "id = 4 OR id = 2" << "qty >= 2 AND (id = 4 OR id = 2)";
    QTest::newRow("like and or") << "'%ん%'" << "" << "id = 2 OR id = 5" << "name LIKE '%ん%' AND (id = 2 OR id = 5)";
    QTest::newRow("comment at end") << "" << "1" << "id <> 2 -- not two" << "qty >= 1 AND id <> 2";
}

void TestRData::filterRowsAsPsql()
{
    QFETCH(QString, like);
    QFETCH(QString, lower);
    QFETCH(QString, where);
    QFETCH(QString, psqlWhere);
    QList<TDataFilterRow> rows(2);
    rows[0].Name = QStringLiteral("name");
    rows[0].Like = like;
    rows[1].Name = QStringLiteral("qty");
    rows[1].Lower = lower;
    rows[1].Sort = QStringLiteral("1");
    const QString sql = BuildDataSelectText(QStringLiteral("public"), QStringLiteral("item"), {QStringLiteral("id")}, rows, where);
    Owner o(*FDb);
    o.show(sql);
    o.frame->qryData->FetchAll();
    qputenv("PGPASSWORD", FDb->server().password.toUtf8()); // psql reads it from its environment
    const QString expected = KvRunProgram(FDb->server().pgBin + QStringLiteral("/psql"),
                                          {QStringLiteral("-XAtq"), QStringLiteral("-h"), FDb->server().host,
                                           QStringLiteral("-p"), FDb->server().port, QStringLiteral("-U"),
                                           FDb->server().user, QStringLiteral("-d"), FDb->name(), QStringLiteral("-c"),
                                           QStringLiteral("SELECT id FROM item WHERE ") + psqlWhere
                                               + QStringLiteral(" ORDER BY qty, id")});
    QVERIFY2(!expected.startsWith(QLatin1String("<failed")), qPrintable(expected));
    // Rows of equal qty may come in any order: compare as sets, and the qty order through psql.
    QStringList got = o.column(0);
    QStringList want = expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!want.isEmpty());
    got.sort();
    want.sort();
    QCOMPARE(got, want);
}

// ---------------------------------------------------------------------------------------------
// LOB dialog

namespace {
QByteArray jxrBytes()
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/pictures/gradient.jxr")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pngBytes()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}
} // namespace

void TestRData::lobHelpers()
{
    QCOMPARE(TfrmLob::GetImageFormat(pngBytes()), QStringLiteral("PNG"));
    QCOMPARE(TfrmLob::GetImageFormat(QByteArray("\x00\xff\x41", 3)), QStringLiteral("UNKNOWN"));
    QCOMPARE(TfrmLob::GetImageFormat(QByteArray()), QStringLiteral("UNKNOWN"));
    // JPEG XR through jxrlib; its signature alone is no picture.
    QFile jxr(KvTestSourceFile(QStringLiteral("fixtures/pictures/gradient.jxr")));
    QVERIFY(jxr.open(QIODevice::ReadOnly));
    QCOMPARE(TfrmLob::GetImageFormat(jxr.readAll()), QStringLiteral("WMPHOTO"));
    QCOMPARE(TfrmLob::GetImageFormat(QByteArray("II\xbc\x01\x08\x00\x00\x00", 8)), QStringLiteral("UNKNOWN"));
    QCOMPARE(TfrmLob::HexDump(QByteArray("\x00\xff\x41", 3)), QStringLiteral("00 FF 41"));
    QCOMPARE(TfrmLob::HexDump(QByteArray(16, 'A')), QStringLiteral("41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n"));
    QCOMPARE(TfrmLob::DecodeText(QByteArray("abc")), QStringLiteral("abc"));
    // Control characters alone read blank: the next encodings of the cascade are tried.
    QCOMPARE(TfrmLob::DecodeText(QByteArray("\x00\x20", 2)), QString(QChar(0x2000)));
    QByteArray utf16(reinterpret_cast<const char *>(u"日本"), 4);
    QCOMPARE(TfrmLob::DecodeText(utf16).size() > 0, true);
}

void TestRData::lobTextOverBinaryChangesNothing()
{
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    const QString md5 = FDb->scalar(QStringLiteral("SELECT md5(data) FROM item WHERE id = 1"));
    o.frame->grdData1->SetSelectedIndex(1);
    KvOnModal<TfrmLob>([](TfrmLob *d) {
        QCOMPARE(d->pagData->currentWidget(), d->tabBinary);
        QCOMPARE(d->txtBinary->toPlainText(), QStringLiteral("00 FF 41"));
        d->pagData->setCurrentWidget(d->tabText); // shows the bytes as text
        d->btnOk->click();
    });
    o.frame->EditLobCell();
    QCOMPARE(o.frame->qryData->State(), dsBrowse);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT md5(data) FROM item WHERE id = 1")), md5);
}

void TestRData::lobRoundTrips_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected"); // hex of the stored value, "NULL" for null
    QTest::newRow("text") << "text" << QString::fromLatin1(QStringLiteral("日本語テキスト").toUtf8().toHex());
    QTest::newRow("png") << "png" << QString::fromLatin1(pngBytes().toHex());
    QTest::newRow("JPEG XR") << "jxr" << QString::fromLatin1(jxrBytes().toHex());
    QTest::newRow("null") << "null" << "NULL";
    QTest::newRow("empty text") << "empty" << "";
}

void TestRData::lobRoundTrips()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    const QString png = FTemp.path() + QStringLiteral("/p");
    {
        QFile f(png);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(action == QLatin1String("jxr") ? jxrBytes() : pngBytes());
    }
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    FAnswers->answer = IDYES;
    KvOnModal<TfrmLob>([action, png](TfrmLob *d) {
        if (action == QLatin1String("text") || action == QLatin1String("empty")) {
            d->pagData->setCurrentWidget(d->tabText);
            // As a user would: the shown text replaced (the empty case: typed, then deleted).
            d->txtData->setText(QStringLiteral("日本語テキスト"));
            if (action == QLatin1String("empty"))
                d->txtData->setText(QString());
            d->btnOk->click();
        } else if (action == QLatin1String("png") || action == QLatin1String("jxr")) {
            d->LoadFromFile(png);
            QCOMPARE(d->pagData->currentWidget(), d->tabImage);
            QVERIFY(!d->pagData->isTabVisible(d->pagData->indexOf(d->tabText)));
            // The picture itself is shown, not an empty frame.
            QVERIFY(!d->ImgBytes->pixmap().isNull());
            if (action == QLatin1String("jxr"))
                QCOMPARE(d->ImgBytes->pixmap().size(), QSize(40, 30));
            d->btnOk->click();
        } else {
            d->btnDataDelete->click();
        }
    });
    o.frame->EditLobCell();
    o.frame->btnNextClick(); // posts
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT coalesce(encode(data, 'hex'), 'NULL') FROM item WHERE id = 1")), expected);
    if (action == QLatin1String("png")) {
        // Saved without extension: ".png" is added, the bytes are the cell's.
        o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
        o.frame->grdData1->SetSelectedIndex(1);
        const QString out = FTemp.path() + QStringLiteral("/saved");
        KvOnModal<TfrmLob>([out](TfrmLob *d) {
            d->SaveToFile(out);
            d->btnCancel->click();
        });
        o.frame->EditLobCell();
        QFile f(out + QStringLiteral(".png"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), pngBytes());
    }
}

void TestRData::lobReadOnly()
{
    Owner o(*FDb, QStringLiteral("frmSQL1"));
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    bool okEnabled = true;
    KvOnModal<TfrmLob>([&okEnabled](TfrmLob *d) {
        okEnabled = d->btnOk->isEnabled() || d->btnDataDelete->isEnabled();
        d->btnCancel->click();
    });
    o.frame->EditLobCell();
    QVERIFY(!okEnabled);
}

void TestRData::binaryCellByOwner_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("writable");
    QTest::newRow("table window") << "frmTable1" << true;
    QTest::newRow("SQL window") << "frmSQL1" << false;
    QTest::newRow("view window") << "frmView1" << false;
    QTest::newRow("materialized-view window") << "frmMView1" << false;
}

// A binary value's cell takes typed digits where its dialog writes the value (a table window);
// where the dialog only shows it, so does the cell, and the columns beside it stay writable. A
// column of another type under the same name in the next statement is writable again.
void TestRData::binaryCellByOwner()
{
    QFETCH(QString, owner);
    QFETCH(bool, writable);
    Owner o(*FDb, owner);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, data FROM item ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(2);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    QCOMPARE(editor->text(), QStringLiteral("00FF41"));
    QCOMPARE(editor->isReadOnly(), !writable);
    editor->selectAll();
    typeText(editor, QStringLiteral("7f"));
    o.frame->btnNextClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT encode(data, 'hex') FROM item WHERE id = 1")),
             writable ? QStringLiteral("7f") : QStringLiteral("00ff41"));
    // The name beside it, in the next record.
    g->SetSelectedIndex(1);
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    QVERIFY(!editor->isReadOnly());
    editor->selectAll();
    typeText(editor, QStringLiteral("梨"));
    o.frame->btnNextClick();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 2")), QStringLiteral("梨"));
    // The next statement: a text column named as the binary one was.
    o.show(QStringLiteral("SELECT id, name, note AS data FROM item ORDER BY id"));
    g->setFocus();
    g->SetSelectedIndex(2);
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    QCOMPARE(editor->text(), QStringLiteral("plain"));
    QVERIFY(!editor->isReadOnly());
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestRData::binaryDigitsTypedThenDialog_data()
{
    QTest::addColumn<bool>("confirmed"); // the dialog is left with OK, after its text is set
    QTest::addColumn<QString>("written");
    QTest::newRow("dialog cancelled") << false << "7f00";
    QTest::newRow("dialog confirmed") << true << "78797a";
}

// Digits typed into a binary value's cell are written before its dialog opens: cancelled, the
// dialog leaves them as the value; confirmed, its value is the one written, not the digits.
void TestRData::binaryDigitsTypedThenDialog()
{
    QFETCH(bool, confirmed);
    QFETCH(QString, written);
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    TkvCustomDBGrid *g = o.frame->grdData1;
    g->setFocus();
    g->SetSelectedIndex(1);
    QLineEdit *editor = g->InplaceEditor();
    QTRY_VERIFY(editor->isVisible() && editor->hasFocus());
    editor->selectAll();
    typeText(editor, QStringLiteral("7F00"));
    bool shown = false;
    KvOnModal<TfrmLob>([&shown, confirmed](TfrmLob *d) {
        shown = true;
        if (!confirmed) {
            d->reject();
            return;
        }
        d->pagData->setCurrentWidget(d->tabText);
        d->txtData->setText(QStringLiteral("xyz"));
        d->btnOk->click();
    });
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(shown);
    o.frame->btnNextClick();
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT encode(data, 'hex') FROM item WHERE id = 1")), written);
}

void TestRData::cellDialogsAnswerTheirKeys_data()
{
    QTest::addColumn<QString>("field"); // a text column (文字列の編集) or a bytea one (値の入力)
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("written");
    for (const char *field : {"note", "data"}) {
        QTest::newRow(qPrintable(QLatin1String(field) + QStringLiteral(", Escape"))) << QString::fromLatin1(field) << QStringLiteral("Escape") << false;
        QTest::newRow(qPrintable(QLatin1String(field) + QStringLiteral(", Ctrl+Enter"))) << QString::fromLatin1(field) << QStringLiteral("Ctrl+Enter") << true;
        QTest::newRow(qPrintable(QLatin1String(field) + QStringLiteral(", Ctrl+Tab to OK, Space"))) << QString::fromLatin1(field) << QStringLiteral("Ctrl+Tab, Space") << true;
    }
}

// The dialog a cell opens takes its keys in its editor, where Tab and Enter type: Escape cancels
// and leaves the cell alone, Ctrl+Enter confirms, Ctrl+Tab takes the focus on to OK.
void TestRData::cellDialogsAnswerTheirKeys()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(bool, written);
    const QString value = field == QLatin1String("data") ? QStringLiteral("coalesce(encode(data, 'escape'), 'NULL')") : field;
    const QString read = QStringLiteral("SELECT %1 FROM item WHERE id = 2").arg(value);
    const QString before = FDb->scalar(read);
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, %1 FROM item ORDER BY id").arg(field));
    o.frame->btnNextClick(); // id 2
    o.frame->grdData1->SetSelectedIndex(1);
    bool found = false;
    bool closedByKeys = false;
    bool tabReachedOk = false;
    KvOnModal<QDialog>([&](QDialog *d) {
        auto *editor = d->findChild<TkvMemo *>();
        QPushButton *ok = nullptr;
        if (auto *memo = qobject_cast<TfrmMemo *>(d))
            ok = memo->btnOk;
        else if (auto *lob = qobject_cast<TfrmLob *>(d))
            ok = lob->btnOk;
        found = editor && editor->isVisible() && ok;
        if (!found) {
            d->reject();
            return;
        }
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("x"));
        if (keys == QLatin1String("Escape")) {
            QTest::keyClick(editor, Qt::Key_Escape);
        } else if (keys == QLatin1String("Ctrl+Enter")) {
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        } else {
            QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
            tabReachedOk = d->focusWidget() == ok;
            // Space on anything else might open a window of its own (a file dialog).
            if (tabReachedOk)
                QTest::keyClick(ok, Qt::Key_Space);
        }
        closedByKeys = !d->isVisible();
        if (d->isVisible())
            d->reject();
    });
    o.frame->EditCell();
    QVERIFY(found);
    QVERIFY(closedByKeys);
    if (keys.startsWith(QLatin1String("Ctrl+Tab")))
        QVERIFY(tabReachedOk);
    if (!written)
        QCOMPARE(o.frame->qryData->State(), dsBrowse);
    o.frame->btnNextClick(); // posts what was written
    const QString typed = (before == QLatin1String("NULL") ? QString() : before) + QStringLiteral("x");
    QCOMPARE(FDb->scalar(read), written ? typed : before);
}

namespace {
// Answers the next file dialog as a user does: the name typed into its name box, then Enter.
void answerFileDialog(const QString &FileName)
{
    KvOnModal<QFileDialog>([FileName](QFileDialog *d) {
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // The offscreen platform does not activate a new window by itself.
        QApplication::setActiveWindow(d);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, FileName);
        QTest::keyClick(edit, Qt::Key_Return);
        if (d->isVisible()) // the name completion took the first Enter
            QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Files dragged onto a widget: the drop is delivered only when the drag is accepted, as the
// window system does. True when the widget took the drag.
bool dropFiles(QWidget *Target, const QStringList &Files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &f : Files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    const QPointF at(Target->width() / 2.0, Target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &drop);
    return true;
}

// The first item's value becomes a PNG picture.
QString storePictureSQL()
{
    return QStringLiteral("UPDATE item SET data = decode('%1', 'hex') WHERE id = 1").arg(QString::fromLatin1(pngBytes().toHex()));
}

QByteArray md5Hex(const QByteArray &Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Md5).toHex();
}
} // namespace

void TestRData::lobFilesFromTheUser_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("startWithPicture");
    QTest::addColumn<bool>("stored"); // the file's bytes reach the server; else the value stays
    QTest::addColumn<QString>("message");
    QTest::newRow("load button") << "load" << false << true << "ファイルからデータを読込みました。";
    QTest::newRow("picture page open button") << "open" << true << true << "ファイルからデータを読込みました。";
    QTest::newRow("one file dropped on the picture") << "drop" << true << true << "ファイルからデータを読込みました。";
    QTest::newRow("two files dropped") << "drop2" << true << false << "ドロップするファイルは１個にしてください。";
    QTest::newRow("dropped on the binary page") << "drop" << false << false << "";
    QTest::newRow("load dialog cancelled") << "cancel" << false << false << "";
}

// Loading a value from a file through the dialog's buttons and its file dialog, or by files
// dropped on it: the bytes the server stores are the file's (md5 on the server), and what is
// refused leaves the stored value as it was.
void TestRData::lobFilesFromTheUser()
{
    QFETCH(QString, how);
    QFETCH(bool, startWithPicture);
    QFETCH(bool, stored);
    QFETCH(QString, message);
    if (startWithPicture)
        QCOMPARE(FDb->exec(storePictureSQL()), QString());
    const QString before = FDb->scalar(QStringLiteral("SELECT md5(data) FROM item WHERE id = 1"));
    // A file of every byte value, zeros and line ends among them.
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.append(char((i * 7) % 256));
    const QString file = FTemp.path() + QStringLiteral("/load.bin");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    bool dropTaken = false;
    KvOnModal<TfrmLob>([&](TfrmLob *d) {
        if (how == QLatin1String("load") || how == QLatin1String("cancel")) {
            d->pagData->setCurrentWidget(d->tabOther);
            if (how == QLatin1String("load"))
                answerFileDialog(file);
            else
                KvOnModal<QFileDialog>([](QFileDialog *f) {
                    QApplication::setActiveWindow(f);
                    QTest::keyClick(f, Qt::Key_Escape);
                });
            QTest::mouseClick(d->btnLoadFromFile, Qt::LeftButton);
        } else if (how == QLatin1String("open")) {
            QCOMPARE(d->pagData->currentWidget(), d->tabImage);
            answerFileDialog(file);
            QTest::mouseClick(d->btnImageOpen, Qt::LeftButton);
        } else {
            QStringList files{file};
            if (how == QLatin1String("drop2"))
                files << file;
            dropTaken = dropFiles(d, files);
        }
        if (stored) // a loaded file that is no picture is shown as binary
            QCOMPARE(d->pagData->currentWidget(), d->tabBinary);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    o.frame->EditLobCell();
    o.frame->btnNextClick(); // posts
    QCOMPARE(FAnswers->texts.join(QLatin1Char('|')), message);
    QCOMPARE(dropTaken, how.startsWith(QLatin1String("drop")) && startWithPicture);
    const QString after = FDb->scalar(QStringLiteral("SELECT md5(data) FROM item WHERE id = 1"));
    QCOMPARE(after, stored ? QString::fromLatin1(md5Hex(bytes)) : before);
}

void TestRData::lobSaveThroughTheDialog_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("binary, name with extension") << false << "out.dat" << "out.dat";
    QTest::newRow("binary, name without extension") << false << "plain" << "plain";
    QTest::newRow("picture, name without extension") << true << "pic" << "pic.png";
}

// Saving the value through the save button and its file dialog writes exactly the bytes the
// server holds (md5 on the server); a picture without an extension gets its format's.
void TestRData::lobSaveThroughTheDialog()
{
    QFETCH(bool, picture);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    if (picture)
        QCOMPARE(FDb->exec(storePictureSQL()), QString());
    QTemporaryDir dir;
    Owner o(*FDb);
    o.show(QStringLiteral("SELECT id, data FROM item ORDER BY id"));
    o.frame->grdData1->SetSelectedIndex(1);
    KvOnModal<TfrmLob>([&](TfrmLob *d) {
        answerFileDialog(dir.filePath(typed));
        if (picture) {
            QCOMPARE(d->pagData->currentWidget(), d->tabImage);
            QTest::mouseClick(d->btnImageSave, Qt::LeftButton);
        } else {
            d->pagData->setCurrentWidget(d->tabOther);
            QTest::mouseClick(d->btnSaveToFile, Qt::LeftButton);
        }
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    o.frame->EditLobCell();
    QCOMPARE(FAnswers->texts, QStringList{QStringLiteral("ファイルに出力しました。")});
    QFile f(dir.filePath(written));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(dir.filePath(written)));
    QCOMPARE(QString::fromLatin1(md5Hex(f.readAll())), FDb->scalar(QStringLiteral("SELECT md5(data) FROM item WHERE id = 1")));
}

void TestRData::screenshots()
{
    Owner o(*FDb);
    o.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.w));
    o.show(QStringLiteral("SELECT id, name, qty, price, note, data, d FROM item ORDER BY id"));
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    if (!dir.isEmpty())
        o.w.grab().save(dir + QStringLiteral("/data_v.png"));
    o.frame->btnGridTypeClick();
    QApplication::processEvents();
    QVERIFY(o.frame->grdData2->isVisible());
    if (!dir.isEmpty())
        o.w.grab().save(dir + QStringLiteral("/data_h.png"));
    o.frame->btnGridTypeClick();
    o.frame->grdData1->SetSelectedIndex(5);
    KvOnModal<TfrmLob>([dir](TfrmLob *d) {
        QApplication::processEvents();
        if (!dir.isEmpty())
            d->grab().save(dir + QStringLiteral("/lob.png"));
        d->btnCancel->click();
    });
    o.frame->EditLobCell();
}

KV_TEST_MAIN(TestRData)
#include "test_rdata.moc"

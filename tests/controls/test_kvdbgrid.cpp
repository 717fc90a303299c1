// The data grids against a real keyed table: editing, inserting and deleting in both commit modes,
// the selection rules, copy and paste, and the record-per-column grid on the same data.
#include "kvdialogs_testutil.h"
#include "kvserverlog_testutil.h"
#include "kvtest.h"

#include "kvdbgrid.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include "kveditcmd.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>

#include <memory>

namespace {

// Every table row as one text, in key order: "id|name|qty|note;..." with NULL as "~".
// Types text into a widget one character at a time, as the keyboard would (any script).
// The server process of a connection: what the statement log names its statements by.
qint64 backendPid(TkvConnection &Connection)
{
    TkvQuery q;
    q.SetConnection(&Connection);
    q.SetSQL(QStringLiteral("SELECT pg_backend_pid()"));
    q.Open();
    const qint64 pid = q.Value(0).toLongLong();
    q.Close();
    return pid;
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The five records every test starts from.
const char *kItemsSQL = "TRUNCATE item RESTART IDENTITY;"
                        "INSERT INTO item (name, qty, note) VALUES"
                        " ('りんご', 1, 'plain'), ('み\tかん', 2, 'line1\nline2'), ('\"ぶどう\"', NULL, 'say \"hi\"'),"
                        " ('もも', 4, E'cr\\r\\nlf'), ('なし', 5, 'x');";

const char *kRowsSQL = "SELECT coalesce(string_agg(id || '|' || name || '|' || coalesce(qty::text, '~') || '|'"
                       " || coalesce(note, '~'), ';' ORDER BY id), '') FROM item";

struct Fixture {
    TkvConnection conn;
    TkvQuery query;
    std::unique_ptr<TkvDBGridV> v;
    std::unique_ptr<TkvDBGridH> h;
};

// A paint device that keeps the texts drawn on it, in order, with where each began.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QPointF at;
    };
    QList<Drawn> drawn;
    // All texts drawn, joined (a text of several fonts arrives in pieces).
    QString text() const
    {
        QString t;
        for (const Drawn &d : drawn)
            t += d.text;
        return t;
    }
    QPaintEngine *paintEngine() const override { return &FEngine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 1000;
        case PdmHeight: return 200;
        case PdmWidthMM: return 265;
        case PdmHeightMM: return 53;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96; // the resolutions
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder *r) : QPaintEngine(QPaintEngine::AllFeatures), FRecorder(r) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override { FRecorder->drawn << Drawn{item.text(), p}; }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder *FRecorder;
    };
    mutable Engine FEngine{this};
};

} // namespace

class TestKvDBGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void clipboardValueQuoting_data();
    void clipboardValueQuoting();
    void parseClipboard_data();
    void parseClipboard();
    void blobHexText();

    void lazyFetch();
    void hiddenGridTakesRowsWhenShown();
    void editCommitModes_data();
    void editCommitModes();
    void insertCommitModes_data();
    void insertCommitModes();
    void deleteRecords_data();
    void deleteRecords();
    void deleteCancelled();
    void partialDeleteSaysHowFarItCame_data();
    void partialDeleteSaysHowFarItCame();
    void editMenuDeleteAsksNothing();
    void copyOneCell();
    void copyOneRecord();
    void copySeveralAndPasteBack_data();
    void copySeveralAndPasteBack();
    void pasteFailureReportsWrittenRows();
    void pastePlainTextIntoEditor();
    void ctrlClickToggles_data();
    void ctrlClickToggles();
    void allSelectedIsPerGrid();
    void shiftKeysAndRanges();
    void enterAndTabAtLastColumn();
    void wheelAppendsAtEnd();
    void escapeCancelsInsert();
    void untouchedNewRecordIsDropped_data();
    void untouchedNewRecordIsDropped();
    void failedPostReported();
    void leavingGrid();
    void indicatorImages();
    void columnModel();
    void fieldRowModel();
    void recordPerColumnGrid();
    void recordPerColumnWidths();
    void blobEditText();
    void binaryCellEditor_data();
    void binaryCellEditor();

    void drawHookStripesAndNumbers();
    void narrowCellShowsItIsCut_data();
    void narrowCellShowsItIsCut();
    void drawRowCellHook();
    void titleDragMovesColumn_data();
    void titleDragMovesColumn();
    void userWidthWrittenBack();
    void pickListDropDown_data();
    void pickListDropDown();
    void selectAllThenCopy_data();
    void selectAllThenCopy();
    void editMenuDoesWhatTheKeysDo_data();
    void editMenuDoesWhatTheKeysDo();
    void emptyTableTakesPasteAndTyping_data();
    void emptyTableTakesPasteAndTyping();
    void storedColumnsAndAssign();
    void columnFontAndPopupMenu();
    void lookChangeReachesViews_data();
    void lookChangeReachesViews();

private:
    void open(Fixture &f, bool horizontal = false, const QString &sql = QString());
    QWidget *keyTarget(TkvCustomDBGrid &g);
    void key(TkvCustomDBGrid &g, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier);
    void clickCell(TkvCustomDBGrid &g, int record, int field, Qt::KeyboardModifiers m = Qt::NoModifier,
                   Qt::MouseButton b = Qt::LeftButton);
    void clickIndicator(TkvCustomDBGrid &g, int record, Qt::KeyboardModifiers m = Qt::NoModifier,
                        Qt::MouseButton b = Qt::LeftButton, int offset = 5);
    QString rows() const { return FDb->scalar(QString::fromLatin1(kRowsSQL)); }
    static void bothGrids(); // the data rows of a test run on both grids

    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<KvDialogAnswers> FAnswers;
    std::unique_ptr<KvServerLog> FLog; // the statements that change data
};

void TestKvDBGrid::initTestCase()
{
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvgrid"));
    KV_REQUIRE_DB(*FDb);
    FLog = std::make_unique<KvServerLog>(*FDb, QStringLiteral("mod"));
    QCOMPARE(FLog->error(), QString());
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE item (id serial PRIMARY KEY, name text NOT NULL, qty int, note text);"
                                      "CREATE TABLE bin (id int PRIMARY KEY, data bytea);"
                                      "CREATE TABLE many (id int PRIMARY KEY, v text);"
                                      "INSERT INTO many SELECT i, 'v' || i FROM generate_series(1, 5000) i;")),
             QString());
}

void TestKvDBGrid::init()
{
    QCOMPARE(FDb->exec(QString::fromUtf8(kItemsSQL)), QString());
    Option.UpdateToCommit = true;
    FAnswers = std::make_unique<KvDialogAnswers>();
}

void TestKvDBGrid::cleanup()
{
    FAnswers.reset();
}

void TestKvDBGrid::open(Fixture &f, bool horizontal, const QString &sql)
{
    const KvServerInfo s = FDb->server();
    f.conn.SetParam(QStringLiteral("Server"), s.host);
    f.conn.SetParam(QStringLiteral("Port"), s.port);
    f.conn.SetParam(QStringLiteral("Database"), FDb->name());
    f.conn.SetParam(QStringLiteral("User_Name"), s.user);
    f.conn.SetParam(QStringLiteral("Password"), s.password);
    f.conn.Open();
    f.query.SetConnection(&f.conn);
    f.query.SetSQL(sql.isEmpty() ? QStringLiteral("SELECT id, name, qty, note FROM item ORDER BY id") : sql);
    f.query.Open();
    TkvCustomDBGrid *g;
    if (horizontal) {
        f.h = std::make_unique<TkvDBGridH>();
        g = f.h.get();
    } else {
        f.v = std::make_unique<TkvDBGridV>();
        g = f.v.get();
    }
    // The table-data frame runs both grids with multiple selection.
    g->SetOptions(g->Options() | dgMultiSelect);
    g->SetDataSet(&f.query);
    g->resize(700, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g));
    g->activateWindow();
    g->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(g));
}

QWidget *TestKvDBGrid::keyTarget(TkvCustomDBGrid &g)
{
    return g.InplaceEditor()->isVisible() ? static_cast<QWidget *>(g.InplaceEditor()) : &g;
}

void TestKvDBGrid::key(TkvCustomDBGrid &g, Qt::Key k, Qt::KeyboardModifiers m)
{
    QTest::keyClick(keyTarget(g), k, m);
}

void TestKvDBGrid::clickCell(TkvCustomDBGrid &g, int record, int field, Qt::KeyboardModifiers m, Qt::MouseButton b)
{
    const bool h = dynamic_cast<TkvDBGridH *>(&g) != nullptr;
    const QModelIndex idx = h ? g.model()->index(field, record) : g.model()->index(record, field);
    g.scrollTo(idx);
    const QRect r = g.visualRect(idx);
    QVERIFY(r.isValid());
    // Presses land on the grid's data area, under the editor if it covers the cell.
    QTest::mouseClick(g.viewport(), b, m, r.center() + QPoint(0, 0));
}

void TestKvDBGrid::clickIndicator(TkvCustomDBGrid &g, int record, Qt::KeyboardModifiers m, Qt::MouseButton b,
                                  int offset)
{
    const bool h = dynamic_cast<TkvDBGridH *>(&g) != nullptr;
    QHeaderView *ind = h ? g.horizontalHeader() : g.verticalHeader();
    const int pos = ind->sectionViewportPosition(record) + ind->sectionSize(record) / 2;
    QTest::mouseClick(ind->viewport(), b, m, h ? QPoint(pos, offset) : QPoint(offset, pos));
}

// ---------------------------------------------------------------------------------------------
// Text routines

void TestKvDBGrid::clipboardValueQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("copied");
    QTest::newRow("plain") << QStringLiteral("abc 日本") << QStringLiteral("abc 日本");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("\"a\tb\"");
    QTest::newRow("crlf") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("quote") << QStringLiteral("say \"x\"") << QStringLiteral("\"say \"\"x\"\"\"");
    QTest::newRow("empty") << QString() << QString();
}

void TestKvDBGrid::clipboardValueQuoting()
{
    QFETCH(QString, value);
    QFETCH(QString, copied);
    QCOMPARE(GridClipboardValue(value), copied);
}

void TestKvDBGrid::parseClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("records");
    using L = QList<QStringList>;
    QTest::newRow("two records") << QStringLiteral("a\tb\r\nc\td\r\n") << L{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no final line end") << QStringLiteral("a\tb\r\nc") << L{{"a", "b"}};
    QTest::newRow("quoted tab") << QStringLiteral("\"x\ty\"\tz\r\n") << L{{"x\ty", "z"}};
    // Each quoted value stays in its own field, unchanged.
    QTest::newRow("doubled quote before tab") << QStringLiteral("\"a\"\"\tb\"\tc\r\n") << L{{"a\"\tb", "c"}};
    QTest::newRow("quoted line break") << QStringLiteral("\"l1\nl2\"\t2\r\nn\t3\r\n") << L{{"l1\nl2", "2"}, {"n", "3"}};
    QTest::newRow("lf only") << QStringLiteral("a\nb\n") << L{{"a"}, {"b"}};
    QTest::newRow("empty values") << QStringLiteral("\t\r\n") << L{{"", ""}};
    QTest::newRow("quote inside value") << QStringLiteral("a\"b\tc\r\n") << L{{"a\"b", "c"}};
}

void TestKvDBGrid::parseClipboard()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, records);
    QCOMPARE(ParseGridClipboard(text), records);
}

void TestKvDBGrid::blobHexText()
{
    QCOMPARE(BlobHexText(QStringLiteral("AB")), QStringLiteral("41004200"));
    QCOMPARE(BlobHexText(QStringLiteral("AB"), 3), QStringLiteral("410042"));
    QCOMPARE(BlobHexText(QString()), QString());
    QCOMPARE(BlobHexText(QString(150, QLatin1Char('x')).left(100)).size(), 400);
}

// ---------------------------------------------------------------------------------------------
// Data set and commit modes

void TestKvDBGrid::lazyFetch()
{
    Fixture f;
    const KvServerInfo s = FDb->server();
    f.conn.SetParam(QStringLiteral("Server"), s.host);
    f.conn.SetParam(QStringLiteral("Port"), s.port);
    f.conn.SetParam(QStringLiteral("Database"), FDb->name());
    f.conn.SetParam(QStringLiteral("User_Name"), s.user);
    f.conn.SetParam(QStringLiteral("Password"), s.password);
    f.conn.Open();
    f.query.SetConnection(&f.conn);
    f.query.SetFetchSize(50);
    f.query.SetSQL(QStringLiteral("SELECT id, v FROM many ORDER BY id"));
    f.query.Open();
    TkvDBGridV v;
    v.SetDataSet(&f.query);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QCoreApplication::processEvents();
    // The first screen needs no more than the first step of rows.
    QCOMPARE(f.query.RecordCount(), 50);
    QCOMPARE(v.model()->rowCount(), 50);
    QCOMPARE(v.model()->index(49, 1).data().toString(), QStringLiteral("v50"));
    // Scrolling to the bottom asks for the next step only.
    v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(f.query.RecordCount(), 100);
    QCOMPARE(v.model()->rowCount(), 100);
    QCOMPARE(f.query.RecNo(), 1);
    // Ctrl+End reaches the last record.
    key(v, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(f.query.RecordCount(), 5000);
    QCOMPARE(v.model()->rowCount(), 5000);
    QCOMPARE(v.CurrentRecord(), 4999);
    QCOMPARE(v.currentIndex().row(), 4999);
}

// Two grids of one dataset in a stack, as a data frame has them: the hidden one learns of the rows
// fetched meanwhile when it shows (its header does not grow while hidden), with the same values
// and the dataset's current record; a row deleted while it is hidden is gone when it shows.
void TestKvDBGrid::hiddenGridTakesRowsWhenShown()
{
    Fixture f;
    const KvServerInfo s = FDb->server();
    f.conn.SetParam(QStringLiteral("Server"), s.host);
    f.conn.SetParam(QStringLiteral("Port"), s.port);
    f.conn.SetParam(QStringLiteral("Database"), FDb->name());
    f.conn.SetParam(QStringLiteral("User_Name"), s.user);
    f.conn.SetParam(QStringLiteral("Password"), s.password);
    f.conn.Open();
    f.conn.StartTransaction(); // the rows of "many" stay as they are for the other tests
    f.query.SetConnection(&f.conn);
    f.query.SetFetchSize(50);
    f.query.SetSQL(QStringLiteral("SELECT id, v FROM many ORDER BY id"));
    QStackedWidget stack;
    auto *v = new TkvDBGridV(&stack);
    auto *h = new TkvDBGridH(&stack);
    stack.addWidget(v);
    stack.addWidget(h);
    v->SetDataSet(&f.query);
    h->SetDataSet(&f.query);
    stack.resize(600, 300);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    f.query.Open();
    QCoreApplication::processEvents();
    QCOMPARE(h->model()->columnCount(), 50);

    f.query.FetchAll();
    f.query.SetRecNo(4001);
    QCOMPARE(v->model()->rowCount(), 5000);
    QCOMPARE(h->horizontalHeader()->count(), 50); // hidden: no entry per row fetched
    stack.setCurrentWidget(h);
    QCoreApplication::processEvents();
    QCOMPARE(h->model()->columnCount(), 5000);
    QCOMPARE(h->horizontalHeader()->count(), 5000);
    QCOMPARE(h->model()->index(1, 4999).data().toString(), QStringLiteral("v5000"));
    QCOMPARE(h->CurrentRecord(), 4000);
    QCOMPARE(h->currentIndex().column(), 4000);

    // Hidden again, behind again, and a row deleted meanwhile.
    stack.setCurrentWidget(v);
    f.query.Open();
    f.query.FetchNext(100);
    QCOMPARE(h->model()->columnCount(), 50);
    f.query.SetRecNo(11);
    f.query.Delete();
    f.query.FetchAll();
    stack.setCurrentWidget(h);
    QCoreApplication::processEvents();
    QCOMPARE(f.query.RecordCount(), 4999);
    QCOMPARE(h->model()->columnCount(), 4999);
    QCOMPARE(v->model()->rowCount(), 4999);
    QCOMPARE(h->model()->index(1, 10).data().toString(), QStringLiteral("v12"));
    QCOMPARE(h->model()->index(1, 4998).data().toString(), QStringLiteral("v5000"));
    f.conn.Rollback();
}

void TestKvDBGrid::editCommitModes_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::newRow("commit each change") << true;
    QTest::newRow("explicit transaction") << false;
}

void TestKvDBGrid::editCommitModes()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 0, 1);
    QVERIFY(v.InplaceEditor()->isVisible());
    QCOMPARE(v.InplaceEditor()->text(), QStringLiteral("りんご"));
    typeText(v.InplaceEditor(), QStringLiteral("林檎"));
    QCOMPARE(f.query.State(), dsEdit);
    key(v, Qt::Key_Down); // leaves the record: it is posted under the key press's switch
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(v.CurrentRecord(), 1);
    QVERIFY(f.conn.AutoCommit()); // back to its state before the key press
    QCOMPARE(v.model()->index(0, 1).data().toString(), QStringLiteral("林檎"));
    const QString seen = FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 1"));
    if (updateToCommit) {
        QVERIFY(!f.conn.InTransaction());
        QCOMPARE(seen, QStringLiteral("林檎"));
    } else {
        QVERIFY(f.conn.InTransaction());
        QCOMPARE(seen, QStringLiteral("りんご"));
        f.conn.Commit();
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 1")), QStringLiteral("林檎"));
    }
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestKvDBGrid::insertCommitModes_data()
{
    editCommitModes_data();
}

void TestKvDBGrid::insertCommitModes()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 4, 1);
    key(v, Qt::Key_Down); // at the end of the data: a new record
    QCOMPARE(f.query.State(), dsInsert);
    QCOMPARE(v.CurrentRecord(), 5);
    QCOMPARE(v.model()->rowCount(), 6);
    QCOMPARE(v.IndicatorImage(5), 2);
    typeText(v.InplaceEditor(), QStringLiteral("すもも"));
    key(v, Qt::Key_Tab);
    QCOMPARE(v.SelectedIndex(), 2);
    typeText(v.InplaceEditor(), QStringLiteral("7"));
    key(v, Qt::Key_Up); // posts the new record
    QCOMPARE(f.query.State(), dsBrowse);
    QVERIFY(f.conn.AutoCommit()); // as it was before
    QCOMPARE(v.model()->index(5, 0).data().toString(), QStringLiteral("6")); // the server's key came back
    const QString expect = QStringLiteral("6|すもも|7|~");
    if (updateToCommit) {
        QVERIFY(rows().endsWith(expect));
    } else {
        QVERIFY(!rows().endsWith(expect));
        f.conn.Commit();
        QVERIFY(rows().endsWith(expect));
    }
    // Ins inserts before the current record.
    clickCell(v, 1, 1);
    key(v, Qt::Key_Insert);
    QCOMPARE(f.query.State(), dsInsert);
    QCOMPARE(v.CurrentRecord(), 1);
    typeText(v.InplaceEditor(), QStringLiteral("かき"));
    key(v, Qt::Key_Down);
    if (!updateToCommit)
        f.conn.Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item WHERE name = 'かき'")), QStringLiteral("1"));
}

void TestKvDBGrid::deleteRecords_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::addColumn<int>("count");
    QTest::newRow("one, commit each") << true << 1;
    QTest::newRow("several, commit each") << true << 3;
    QTest::newRow("one, explicit") << false << 1;
    QTest::newRow("several, explicit") << false << 3;
    QTest::newRow("current only, commit each") << true << 0;
}

void TestKvDBGrid::deleteRecords()
{
    QFETCH(bool, updateToCommit);
    QFETCH(int, count);
    Option.UpdateToCommit = updateToCommit;
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    // Records 1, 2 and 3 (ids 2, 3, 4) selected with the indicator, or only record 1 current.
    clickIndicator(v, 1);
    if (count == 0) {
        clickCell(v, 1, 2); // a plain click on a data cell selects nothing
        QCOMPARE(v.SelectedRows().Count(), 0);
    }
    for (int r = 2; r <= count; ++r)
        clickIndicator(v, r, Qt::ControlModifier);
    QCOMPARE(v.SelectedRows().Count(), count);
    key(v, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FAnswers->texts.size(), 1);
    QCOMPARE(FAnswers->texts.first(), count < 2 ? QStringLiteral("レコードを削除しますか？")
                                          : QStringLiteral("選択されたレコードをすべて削除してよいですか？"));
    QVERIFY(f.conn.AutoCommit()); // as it was before
    QCOMPARE(v.SelectedRows().Count(), 0);
    const int gone = std::max(count, 1);
    QCOMPARE(v.model()->rowCount(), 5 - gone);
    QString expectIds = QStringLiteral("1");
    for (int id = 2 + gone; id <= 5; ++id)
        expectIds += QStringLiteral(",") + QString::number(id);
    const QString idsSQL = QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM item");
    if (updateToCommit) {
        QCOMPARE(FDb->scalar(idsSQL), expectIds);
    } else {
        QCOMPARE(FDb->scalar(idsSQL), QStringLiteral("1,2,3,4,5"));
        f.conn.Commit();
        QCOMPARE(FDb->scalar(idsSQL), expectIds);
    }
}

void TestKvDBGrid::deleteCancelled()
{
    Fixture f;
    open(f);
    FAnswers->answer = IDCANCEL;
    clickIndicator(*f.v, 2);
    key(*f.v, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FAnswers->texts.size(), 1);
    QCOMPARE(f.v->model()->rowCount(), 5);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("5"));
    // Without dgConfirmDelete nothing is asked.
    f.v->SetOptions(f.v->Options() & ~dgConfirmDelete);
    key(*f.v, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(FAnswers->texts.size(), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("4"));
}

// Four selected records, the third of them (id 3) kept by a referencing row: the records after it
// are deleted (last to first), the delete stops there, and the report says how many went, which
// record failed and what was not tried; the grid shows what the table holds.
void TestKvDBGrid::partialDeleteSaysHowFarItCame_data()
{
    QTest::addColumn<bool>("updateToCommit");
    QTest::addColumn<bool>("editCommand"); // the edit menu's delete instead of Ctrl+Delete
    QTest::newRow("commit each, Ctrl+Delete") << true << false;
    QTest::newRow("commit each, edit command") << true << true;
    QTest::newRow("explicit, Ctrl+Delete") << false << false;
}

void TestKvDBGrid::partialDeleteSaysHowFarItCame()
{
    QFETCH(bool, updateToCommit);
    QFETCH(bool, editCommand);
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE kept (item_id int REFERENCES item (id)); INSERT INTO kept VALUES (3)")),
             QString());
    struct Drop {
        KvTestDatabase &db;
        ~Drop() { db.exec(QStringLiteral("DROP TABLE IF EXISTS kept")); }
    } drop{*FDb};
    Option.UpdateToCommit = updateToCommit;
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    for (int r = 1; r <= 4; ++r) // ids 2, 3, 4 and 5
        clickIndicator(v, r, r == 1 ? Qt::NoModifier : Qt::ControlModifier);
    QCOMPARE(v.SelectedRows().Count(), 4);
    if (editCommand) {
        bool thrown = false;
        try {
            v.InplaceEditor()->ClearSelected();
        } catch (const EkvDeleteError &e) {
            thrown = true;
            QCOMPARE(e.selected, 4);
            QCOMPARE(e.deleted, 2);
            QCOMPARE(e.notTried, 1);
            QCOMPARE(e.failedRecord, 3);
            QCOMPARE(e.failedKey, QStringLiteral("id=3"));
            QCOMPARE(e.sqlState, QStringLiteral("23503"));
            FAnswers->texts << e.text();
        }
        QVERIFY(thrown);
    } else {
        key(v, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(FAnswers->texts.value(0), QStringLiteral("選択されたレコードをすべて削除してよいですか？"));
        FAnswers->texts.removeFirst();
    }
    QCOMPARE(FAnswers->texts.size(), 1);
    const QString said = FAnswers->texts.first();
    QVERIFY2(said.contains(QStringLiteral("kept")), qPrintable(said)); // the server's error first
    QVERIFY2(said.contains(QStringLiteral("選択された 4 件のレコードのうち 2 件を削除しました。")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("3 件目のレコード (id=3) を削除できなかったため、残りの 1 件は削除していません。")),
             qPrintable(said));
    QCOMPARE(said.contains(QStringLiteral("まだコミットされていません")), !updateToCommit);
    QVERIFY(!f.query.ControlsDisabled());
    if (!updateToCommit)
        f.conn.Commit();
    const QString idsSQL = QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM item");
    QCOMPARE(FDb->scalar(idsSQL), QStringLiteral("1,2,3"));
    // The grid holds what the table holds.
    QStringList shown;
    for (int r = 0; r < v.model()->rowCount(); ++r)
        shown << v.CellText(r, 0);
    QCOMPARE(shown.join(QLatin1Char(',')), QStringLiteral("1,2,3"));
}

void TestKvDBGrid::editMenuDeleteAsksNothing()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickIndicator(v, 0);
    clickIndicator(v, 2, Qt::ControlModifier);
    clickIndicator(v, 4, Qt::ControlModifier);
    QCOMPARE(v.SelectedRows().Count(), 3);
    f.conn.SetAutoCommit(false);
    v.InplaceEditor()->ClearSelected();
    QVERIFY(FAnswers->texts.isEmpty());
    QCOMPARE(v.SelectedRows().Count(), 0);
    QCOMPARE(v.model()->rowCount(), 2);
    // The edit command leaves the auto-commit switch alone: switched off before it, the deletes
    // wait in an open transaction.
    QVERIFY(!f.conn.AutoCommit());
    QVERIFY(f.conn.InTransaction());
    f.conn.Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM item")), QStringLiteral("2,4"));
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TestKvDBGrid::copyOneCell()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 1, 3);
    QCOMPARE(v.SelectedRows().Count(), 0);
    // With no record selected the field's value is copied as it stands.
    v.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line1\nline2"));
    // Ctrl+C in the editor with nothing selected copies the editor's selected text.
    QGuiApplication::clipboard()->clear();
    v.InplaceEditor()->setSelection(0, 5);
    key(v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line1"));
}

void TestKvDBGrid::copyOneRecord()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickIndicator(v, 2);
    QCOMPARE(v.SelectedRows().Count(), 1);
    QVERIFY(v.AllColumnsSelected());
    key(v, Qt::Key_C, Qt::ControlModifier); // the editor hands it to the grid
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3\t\"\"\"ぶどう\"\"\"\t\t\"say \"\"hi\"\"\""));
    // Two Shift+Right from a plain click: the record and three fields.
    clickCell(v, 0, 1);
    key(v, Qt::Key_Right, Qt::ShiftModifier);
    key(v, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(v.SelectedRows().Count(), 1);
    QCOMPARE(v.ColStart(), 1);
    QCOMPARE(v.ColEnd(), 3);
    v.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("りんご\t1\tplain"));
    // Tab collapses the range to the new current column.
    key(v, Qt::Key_Tab);
    QCOMPARE(v.ColStart(), v.ColEnd());
}

void TestKvDBGrid::copySeveralAndPasteBack_data()
{
    editCommitModes_data();
}

void TestKvDBGrid::copySeveralAndPasteBack()
{
    QFETCH(bool, updateToCommit);
    Option.UpdateToCommit = updateToCommit;
    const QString before = rows();
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    // Records 1 to 4 by Shift+click on the indicator: every field, one line each.
    clickIndicator(v, 1);
    clickIndicator(v, 4, Qt::ShiftModifier);
    QCOMPARE(v.SelectedRows().Count(), 4);
    v.CopyToClipboard();
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text.count(QLatin1String("\r\n")), 4);
    QVERIFY(text.endsWith(QLatin1String("\r\n")));
    QVERIFY(text.startsWith(QStringLiteral("2\t\"み\tかん\"\t2\t\"line1\nline2\"\r\n")));
    // The CR LF inside a value comes out as LF.
    QVERIFY(text.contains(QStringLiteral("\"cr\nlf\"")));
    // Delete them, then paste the text back through the editor.
    key(v, Qt::Key_Delete, Qt::ControlModifier);
    if (!updateToCommit)
        f.conn.Commit();
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("1"));
    clickCell(v, 0, 1);
    key(v, Qt::Key_V, Qt::ControlModifier);
    QVERIFY2(FAnswers->texts.size() == 1, qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QVERIFY(f.conn.AutoCommit()); // as it was before
    // The paste leaves one more, empty record open; leaving it without changes drops it.
    QCOMPARE(f.query.State(), dsInsert);
    QVERIFY(!f.query.Modified());
    key(v, Qt::Key_Down);
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(v.model()->rowCount(), 5);
    if (!updateToCommit) {
        QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("1"));
        f.conn.Commit();
    }
    // Identical rows, the CR LF inside a value aside (the copy writes LF).
    QString expected = before;
    expected.replace(QStringLiteral("cr\r\nlf"), QStringLiteral("cr\nlf"));
    QCOMPARE(rows(), expected);
}

void TestKvDBGrid::pasteFailureReportsWrittenRows()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 0, 1);
    // Line 3 repeats the key of line 1.
    const QString text = QStringLiteral("10\ta\t1\tn\r\n11\tb\t2\tn\r\n10\tc\t3\tn\r\n12\td\t4\tn\r\n");
    bool thrown = false;
    try {
        v.InplaceEditor()->PasteRecords(text);
    } catch (const EkvPasteError &e) {
        thrown = true;
        QCOMPARE(e.failedLine, 3);
        QCOMPARE(e.written, 2);
        QCOMPARE(e.sqlState, QStringLiteral("23505"));
        QVERIFY(e.text().contains(QStringLiteral("3 行目で中断")));
        QVERIFY(e.text().contains(QStringLiteral("1 行目から 2 行目までは書き込まれています")));
    }
    QVERIFY(thrown);
    QVERIFY(f.conn.AutoCommit()); // as it was before
    QVERIFY(!f.query.ControlsDisabled());
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM item WHERE id >= 10")),
             QStringLiteral("10,11"));
    // Through the edit command the same report reaches the user.
    f.query.Cancel();
    QGuiApplication::clipboard()->setText(QStringLiteral("20\tx\r\n\t\r\n"));
    clickCell(v, 0, 1);
    key(v, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(FAnswers->texts.size(), 1);
    QVERIFY2(FAnswers->texts.first().contains(QStringLiteral("2 行目で中断")), qPrintable(FAnswers->texts.first()));
    QVERIFY(FAnswers->texts.first().contains(QStringLiteral("1 行目は書き込まれています")));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 20")), QStringLiteral("x"));
}

void TestKvDBGrid::pastePlainTextIntoEditor()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 0, 3);
    QGuiApplication::clipboard()->setText(QStringLiteral("ただの文字"));
    key(v, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(v.InplaceEditor()->text(), QStringLiteral("ただの文字"));
    QCOMPARE(v.model()->rowCount(), 5);
    QCOMPARE(f.query.State(), dsEdit);
}

// ---------------------------------------------------------------------------------------------
// Selection

void TestKvDBGrid::ctrlClickToggles_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("onIndicator");
    QTest::newRow("rows, data cell") << false << false;
    QTest::newRow("rows, indicator") << false << true;
    QTest::newRow("columns, data cell") << true << false;
    QTest::newRow("columns, indicator") << true << true;
}

void TestKvDBGrid::ctrlClickToggles()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, onIndicator);
    Fixture f;
    open(f, horizontal);
    TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : *f.v;
    auto ctrlClick = [&](int record) {
        if (onIndicator)
            clickIndicator(g, record, Qt::ControlModifier);
        else
            clickCell(g, record, 1, Qt::ControlModifier);
    };
    clickIndicator(g, 0);
    QCOMPARE(g.Bookmarks().Count(), 1);
    ctrlClick(2); // not selected: now selected
    QCOMPARE(g.Bookmarks().Count(), 2);
    QVERIFY(g.Bookmarks().Contains(f.query.RowBookmark(2)));
    ctrlClick(2); // selected: now not
    QCOMPARE(g.Bookmarks().Count(), 1);
    QVERIFY(!g.Bookmarks().Contains(f.query.RowBookmark(2)));
    ctrlClick(0);
    QCOMPARE(g.Bookmarks().Count(), 0);
}

void TestKvDBGrid::allSelectedIsPerGrid()
{
    Fixture f;
    open(f);
    TkvDBGridV other;
    TkvDBGridH side;
    other.SetDataSet(&f.query);
    side.SetDataSet(&f.query);
    clickIndicator(*f.v, 1);
    QVERIFY(f.v->AllColumnsSelected());
    QVERIFY(!other.AllColumnsSelected());
    QVERIFY(!side.AllRowsSelected());
    QCOMPARE(other.SelectedRows().Count(), 0);
}

void TestKvDBGrid::shiftKeysAndRanges()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 0, 1);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    key(v, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(v.SelectedRows().Count(), 3);
    key(v, Qt::Key_Up, Qt::ShiftModifier); // back toward the anchor
    QCOMPARE(v.SelectedRows().Count(), 2);
    QCOMPARE(v.CurrentRecord(), 1);
    key(v, Qt::Key_Down); // without Shift the selection goes
    QCOMPARE(v.SelectedRows().Count(), 0);
    // Shift+click three rows below: four records, the columns from the anchor column.
    clickCell(v, 0, 1);
    clickCell(v, 3, 2, Qt::ShiftModifier);
    QCOMPARE(v.SelectedRows().Count(), 4);
    QCOMPARE(v.ColStart(), 1);
    QCOMPARE(v.ColEnd(), 2);
    v.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("りんご\t1\r\n\"み\tかん\"\t2\r\n\"\"\"ぶどう\"\"\"\t\r\nもも\t4\r\n"));
    // A right-click on the indicator edge keeps selection and current cell.
    clickIndicator(v, 1, Qt::NoModifier, Qt::RightButton, 3);
    QCOMPARE(v.SelectedRows().Count(), 4);
    QCOMPARE(v.CurrentRecord(), 3);
    // Ctrl+Left: first data column, all columns, current record not selected.
    key(v, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(v.SelectedIndex(), 0);
    QVERIFY(v.AllColumnsSelected());
    QVERIFY(!v.SelectedRows().Contains(f.query.GetBookmark()));
    // Escape clears.
    key(v, Qt::Key_Escape);
    QCOMPARE(v.SelectedRows().Count(), 0);
}

void TestKvDBGrid::enterAndTabAtLastColumn()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 4, 3);
    QCOMPARE(v.SelectedRows().Count(), 0);
    key(v, Qt::Key_Return);
    QCOMPARE(v.SelectedIndex(), 3);
    QCOMPARE(v.CurrentRecord(), 4);
    QCOMPARE(v.SelectedRows().Count(), 1);
    key(v, Qt::Key_Tab); // last record, last column: a new record, first tab stop
    QCOMPARE(f.query.State(), dsInsert);
    QCOMPARE(v.CurrentRecord(), 5);
    QCOMPARE(v.SelectedIndex(), 0);
    key(v, Qt::Key_Up); // unchanged: the insert is dropped
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(v.model()->rowCount(), 5);
}

void TestKvDBGrid::wheelAppendsAtEnd()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 4, 1);
    QWheelEvent we(QPointF(50, 50), v.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.viewport(), &we);
    QCOMPARE(f.query.State(), dsInsert);
    QCOMPARE(v.CurrentRecord(), 5);
}

void TestKvDBGrid::escapeCancelsInsert()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 2, 1);
    typeText(v.InplaceEditor(), QStringLiteral("変更"));
    key(v, Qt::Key_Escape); // drops the typed text
    QCOMPARE(v.InplaceEditor()->text(), QStringLiteral("\"ぶどう\""));
    key(v, Qt::Key_Escape); // cancels the edit state
    QCOMPARE(f.query.State(), dsBrowse);
    key(v, Qt::Key_Insert);
    typeText(v.InplaceEditor(), QStringLiteral("x"));
    key(v, Qt::Key_Escape);
    key(v, Qt::Key_Escape);
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(v.model()->rowCount(), 5);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM item")), QStringLiteral("5"));
}

void TestKvDBGrid::untouchedNewRecordIsDropped_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("reached"); // the name of the record current afterwards; empty: a new one
    for (const bool h : {false, true}) {
        const QString grid = h ? QStringLiteral("record per column, ") : QStringLiteral("record per row, ");
        QTest::newRow(qPrintable(grid + QStringLiteral("click above"))) << h << QStringLiteral("click 0") << QStringLiteral("りんご");
        QTest::newRow(qPrintable(grid + QStringLiteral("click below"))) << h << QStringLiteral("click 4") << QStringLiteral("もも");
        QTest::newRow(qPrintable(grid + QStringLiteral("Ins again"))) << h << QStringLiteral("insert") << QString();
    }
    QTest::newRow("record per row, Ctrl+Home") << false << QStringLiteral("first") << QStringLiteral("りんご");
    QTest::newRow("record per row, Ctrl+End") << false << QStringLiteral("last") << QStringLiteral("なし");
}

// A new record the user left without giving it a value holds nothing to write: moving to
// another record (or starting another new one) drops it, and no row of defaults reaches the
// table.
void TestKvDBGrid::untouchedNewRecordIsDropped()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, gesture);
    QFETCH(QString, reached);
    Fixture f;
    open(f, horizontal);
    TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : static_cast<TkvCustomDBGrid &>(*f.v);
    const QString before = rows();
    clickCell(g, 2, 1);
    key(g, Qt::Key_Insert);
    QCOMPARE(f.query.State(), dsInsert);
    QCOMPARE(f.query.RecordCount(), 6);
    if (gesture.startsWith(QLatin1String("click")))
        clickCell(g, gesture.mid(6).toInt(), 1);
    else if (gesture == QLatin1String("insert"))
        key(g, Qt::Key_Insert);
    else
        key(g, gesture == QLatin1String("first") ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    QCOMPARE(rows(), before);
    if (reached.isEmpty()) {
        QCOMPARE(f.query.State(), dsInsert);
        QCOMPARE(f.query.RecordCount(), 6);
    } else {
        QCOMPARE(f.query.State(), dsBrowse);
        QCOMPARE(f.query.RecordCount(), 5);
        QCOMPARE(f.query.AsString(1), reached);
    }
}

void TestKvDBGrid::failedPostReported()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickCell(v, 0, 2);
    typeText(v.InplaceEditor(), QStringLiteral("abc")); // not an integer
    key(v, Qt::Key_Down);
    QCOMPARE(FAnswers->texts.size(), 1);
    QVERIFY2(FAnswers->texts.first().contains(QStringLiteral("integer")), qPrintable(FAnswers->texts.first()));
    QVERIFY(f.conn.AutoCommit()); // back to its state before, also after the failed key press
    QCOMPARE(f.query.State(), dsEdit);
    QCOMPARE(v.CurrentRecord(), 0);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT qty FROM item WHERE id = 1")), QStringLiteral("1"));
    // Put right, the same key posts.
    clickCell(v, 0, 2);
    typeText(v.InplaceEditor(), QStringLiteral("8"));
    key(v, Qt::Key_Down);
    QCOMPARE(FAnswers->texts.size(), 1);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT qty FROM item WHERE id = 1")), QStringLiteral("8"));
}

void TestKvDBGrid::leavingGrid()
{
    Fixture f;
    open(f);
    QWidget box;
    auto *layout = new QHBoxLayout(&box);
    TkvDBGridV *v = f.v.get();
    layout->addWidget(v);
    auto *other = new QLineEdit(&box);
    layout->addWidget(other);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // An insert nobody touched is dropped on leaving the grid.
    clickCell(*v, 2, 1);
    key(*v, Qt::Key_Insert);
    QCOMPARE(f.query.State(), dsInsert);
    other->setFocus();
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(v->model()->rowCount(), 5);
    // Typed text is written to the field on leaving; the record stays open.
    clickCell(*v, 2, 1);
    typeText(v->InplaceEditor(), QStringLiteral("柿"));
    other->setFocus();
    QCOMPARE(f.query.State(), dsEdit);
    QCOMPARE(f.query.AsString(1), QStringLiteral("柿"));
    v->setParent(nullptr);
}

void TestKvDBGrid::indicatorImages()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    clickIndicator(v, 1);
    clickIndicator(v, 3, Qt::ControlModifier);
    clickCell(v, 0, 1);
    QCOMPARE(v.IndicatorImage(0), 0);  // current, browsing
    QCOMPARE(v.IndicatorImage(1), -1); // the plain click emptied the selection
    clickIndicator(v, 2, Qt::ControlModifier);
    QCOMPARE(v.IndicatorImage(2), 4);  // current and selected
    QCOMPARE(v.IndicatorImage(0), -1);
    clickIndicator(v, 4, Qt::ControlModifier);
    QCOMPARE(v.IndicatorImage(2), 3);  // selected, not current
    QCOMPARE(v.IndicatorImage(4), 4);
    typeText(v.InplaceEditor(), QStringLiteral("9"));
    QCOMPARE(v.IndicatorImage(4), 1); // edit state: current and selected records
    QCOMPARE(v.IndicatorImage(2), 1);
    QCOMPARE(v.IndicatorImage(0), -1);
    // The images reach the screen: dark pixels in the current record's indicator cell only.
    QHeaderView *ind = v.verticalHeader();
    const QImage img = ind->grab().toImage();
    auto darkIn = [&](int record) {
        int dark = 0;
        const int top = ind->sectionViewportPosition(record);
        for (int y = top; y < top + ind->sectionSize(record); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 80)
                    ++dark;
        return dark;
    };
    QVERIFY(darkIn(4) > 0);
    QCOMPARE(darkIn(0), 0);
}

void TestKvDBGrid::columnModel()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TDBGridColumns &cols = v.Columns();
    QCOMPARE(cols.Count(), 4);
    QCOMPARE(cols[1].FieldName(), QStringLiteral("name"));
    QCOMPARE(cols[1].TitleCaption(), QStringLiteral("name"));
    cols[1].SetTitleCaption(QStringLiteral("品名"));
    QCOMPARE(v.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
    QCOMPARE(cols[2].Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    cols[3].SetWidth(150);
    QCOMPARE(cols[3].Width(), 150);
    QCOMPARE(v.columnWidth(3), 150);
    // A hidden column is skipped by column moves.
    cols[2].SetVisible(false);
    clickCell(v, 0, 1);
    key(v, Qt::Key_Right);
    QCOMPARE(v.SelectedIndex(), 3);
    cols[2].SetVisible(true);
    // A read-only column is no tab stop and takes no typing.
    cols[2].SetReadOnly(true);
    QVERIFY(cols[2].ReadOnly());
    clickCell(v, 0, 1);
    key(v, Qt::Key_Tab);
    QCOMPARE(v.SelectedIndex(), 3);
    clickCell(v, 0, 2);
    QVERIFY(v.InplaceEditor()->isReadOnly());
    typeText(v.InplaceEditor(), QStringLiteral("5"));
    QCOMPARE(f.query.State(), dsBrowse);
    // An ellipsis button raises the edit-button event.
    QSignalSpy pressed(&v, &TkvCustomDBGrid::editButtonClick);
    cols[3].SetButtonStyle(cbsEllipsis);
    clickCell(v, 0, 3);
    QVERIFY(v.InplaceEditor()->EllipsisButton()->isVisible());
    v.InplaceEditor()->EllipsisButton()->trigger();
    QCOMPARE(pressed.count(), 1);
    clickCell(v, 0, 1);
    QVERIFY(!v.InplaceEditor()->EllipsisButton()->isVisible());
    // Colour and defaults.
    cols[0].SetColor(Qt::yellow);
    QCOMPARE(v.model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    cols.RestoreDefaults();
    QCOMPARE(cols[1].TitleCaption(), QStringLiteral("name"));
    QVERIFY(!cols[2].ReadOnly());
    QCOMPARE(cols[3].ButtonStyle(), cbsAuto);
    QVERIFY(!v.model()->index(0, 0).data(Qt::BackgroundRole).isValid());
}

void TestKvDBGrid::fieldRowModel()
{
    Fixture f;
    open(f, true);
    TkvDBGridH &h = *f.h;
    TDBGridRows &rows = h.Rows();
    QCOMPARE(rows.Count(), 4);
    QCOMPARE(rows[3].Width(), -1); // field rows have no width of their own
    rows[3].SetTitleCaption(QStringLiteral("備考"));
    QCOMPARE(h.model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("備考"));
    rows[1].SetVisible(false);
    clickCell(h, 0, 0);
    key(h, Qt::Key_Down);
    QCOMPARE(h.SelectedIndex(), 2);
}

// ---------------------------------------------------------------------------------------------
// Record per column

void TestKvDBGrid::recordPerColumnGrid()
{
    Fixture f;
    open(f, true);
    TkvDBGridH &h = *f.h;
    TkvDBGridV v; // the twin over the same data set
    v.SetDataSet(&f.query);
    QCOMPARE(h.model()->rowCount(), 4);    // fields
    QCOMPARE(h.model()->columnCount(), 5); // records
    QCOMPARE(h.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("name"));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(h.model()->index(c, r).data(), v.model()->index(r, c).data());
    // Edit the third record's name in its column; Right leaves the record and posts it.
    clickCell(h, 2, 1);
    QCOMPARE(h.CurrentRecord(), 2);
    QCOMPARE(v.CurrentRecord(), 2);
    QCOMPARE(h.InplaceEditor()->text(), QStringLiteral("\"ぶどう\""));
    typeText(h.InplaceEditor(), QStringLiteral("葡萄"));
    key(h, Qt::Key_Down); // next field row: the text goes to the field
    QCOMPARE(h.SelectedIndex(), 2);
    QCOMPARE(v.model()->index(2, 1).data().toString(), QStringLiteral("葡萄"));
    key(h, Qt::Key_Right);
    QCOMPARE(f.query.State(), dsBrowse);
    QCOMPARE(h.CurrentRecord(), 3);
    QVERIFY(f.conn.AutoCommit()); // as it was before
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT name FROM item WHERE id = 3")), QStringLiteral("葡萄"));
    // Up and Down add the current record and never remove it.
    QVERIFY(h.SelectedCols().Contains(f.query.GetBookmark()) || h.SelectedCols().Count() == 0);
    key(h, Qt::Key_Down);
    QVERIFY(h.SelectedCols().Contains(f.query.GetBookmark()));
    // Tab on the last field row goes to the next record's first field row.
    key(h, Qt::Key_Down);
    QCOMPARE(h.SelectedIndex(), 3);
    key(h, Qt::Key_Tab);
    QCOMPARE(h.CurrentRecord(), 4);
    QCOMPARE(h.SelectedIndex(), 0);
    // Shift+click two columns to the right: three records, rows from the anchor row.
    clickCell(h, 1, 1);
    clickCell(h, 3, 2, Qt::ShiftModifier);
    QCOMPARE(h.SelectedCols().Count(), 3);
    h.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("\"み\tかん\"\t2\r\n葡萄\t\r\nもも\t4\r\n"));
    // A click on the indicator row: that record with all its rows, no line end.
    clickIndicator(h, 0);
    QVERIFY(h.AllRowsSelected());
    h.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\tりんご\t1\tplain"));
}

void TestKvDBGrid::recordPerColumnWidths()
{
    Fixture f;
    open(f, true);
    TkvDBGridH &h = *f.h;
    h.SetDefaultColWidth(90);
    QCOMPARE(h.GetColWidth(3), 90);
    h.horizontalHeader()->resizeSection(1, 120); // the user sizes one record column
    QCOMPARE(h.DefaultColWidth(), 120);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(h.GetColWidth(c), 120);
}

void TestKvDBGrid::blobEditText()
{
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM bin; INSERT INTO bin VALUES (1, decode(repeat('41', 150), 'hex')),"
                                      " (2, NULL), (3, ''::bytea);")),
             QString());
    Fixture f;
    const KvServerInfo s = FDb->server();
    f.conn.SetParam(QStringLiteral("Server"), s.host);
    f.conn.SetParam(QStringLiteral("Port"), s.port);
    f.conn.SetParam(QStringLiteral("Database"), FDb->name());
    f.conn.SetParam(QStringLiteral("User_Name"), s.user);
    f.conn.SetParam(QStringLiteral("Password"), s.password);
    f.conn.Open();
    f.query.SetConnection(&f.conn);
    f.query.SetSQL(QStringLiteral("SELECT id, data FROM bin ORDER BY id"));
    f.query.Open();
    TkvDBGridV v;
    v.SetDataSet(&f.query);
    f.query.First();
    // The cell shows the hexadecimal of the value's bytes.
    QCOMPARE(v.Model()->DisplayText(0, 1), QStringLiteral("41").repeated(150));
    QCOMPARE(v.Model()->DisplayText(1, 1), QString());
    // The editor holds what the cell shows: the digits of every byte, which it writes back.
    QCOMPARE(v.EditText(1), QStringLiteral("41").repeated(150));
    QVERIFY(v.FieldEditable(1));
    QVERIFY(v.FieldEditable(0));
    f.query.Next();
    QCOMPARE(v.EditText(1), QString());
    f.query.Next();
    QCOMPARE(v.EditText(1), QString());
}

void TestKvDBGrid::binaryCellEditor_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("before"); // the value's hexadecimal digits
    QTest::addColumn<QString>("input");  // typed over the cell's text; "+X": X typed after it;
                                         // "paste X": X pasted over it; "<BS>": the text deleted; empty: none
    QTest::addColumn<int>("road");       // the key that ends the edit
    QTest::addColumn<QString>("after");  // the value's digits afterwards ("~": NULL); "error": unchanged, the user told
    const QString shortValue = QStringLiteral("414243");
    const QString longValue = QStringLiteral("41").repeated(150); // longer than a cell shows of a text
    QTest::newRow("short, typed, Enter") << false << shortValue << "00ff7f" << int(Qt::Key_Return) << "00ff7f";
    QTest::newRow("short, typed, Down") << false << shortValue << "C3A9" << int(Qt::Key_Down) << "c3a9";
    QTest::newRow("short, typed, Tab") << false << shortValue << "0A0d" << int(Qt::Key_Tab) << "0a0d";
    QTest::newRow("short, pasted, Enter") << false << shortValue << "paste DEADBEEF" << int(Qt::Key_Return) << "deadbeef";
    QTest::newRow("short, pasted, Down") << false << shortValue << "paste 00" << int(Qt::Key_Down) << "00";
    QTest::newRow("short, deleted, Enter") << false << shortValue << "<BS>" << int(Qt::Key_Return) << "~";
    QTest::newRow("short, record per column, typed, Enter") << true << shortValue << "7E" << int(Qt::Key_Return) << "7e";
    QTest::newRow("long, typed after, Down") << false << longValue << "+42" << int(Qt::Key_Down) << longValue + "42";
    QTest::newRow("long, record per column, typed after, Enter") << true << longValue << "+4243" << int(Qt::Key_Return)
                                                                << longValue + "4243";
    QTest::newRow("long, untouched, Down") << false << longValue << "" << int(Qt::Key_Down) << longValue;
    // Past the 32767 characters a line editor holds by default: held whole, typed after, pasted.
    const QString hugeValue = QStringLiteral("0123456789ABCDEF").repeated(1250) + QStringLiteral("FEEDFACE"); // 10004 bytes
    const QString hugerValue = QStringLiteral("0123456789abcdef").repeated(1875) + QStringLiteral("c0ffee");   // 15003 bytes
    QTest::newRow("past a line's default length, typed after, Enter")
        << false << hugeValue + hugeValue << "+EE" << int(Qt::Key_Return) << (hugeValue + hugeValue + "EE").toLower();
    QTest::newRow("past a line's default length, pasted, Down")
        << false << shortValue << "paste " + hugerValue + hugerValue << int(Qt::Key_Down) << hugerValue + hugerValue;
    QTest::newRow("invalid, odd digits, Enter") << false << shortValue << "41F" << int(Qt::Key_Return) << "error";
    QTest::newRow("invalid, not hexadecimal, Down") << false << shortValue << "4G" << int(Qt::Key_Down) << "error";
    QTest::newRow("invalid, pasted with the server's prefix, Enter") << false << shortValue << "paste \\x41"
                                                                     << int(Qt::Key_Return) << "error";
    QTest::newRow("invalid, long typed after, Tab") << false << longValue << "+4" << int(Qt::Key_Tab) << "error";
}

// A binary value's editor shows what its cell shows, the hexadecimal digits of every byte, and
// what is typed or pasted there is written as the bytes those digits stand for, by every key that
// ends the edit. Text that is not such digits is refused with a message, and nothing is written.
void TestKvDBGrid::binaryCellEditor()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(int, road);
    QFETCH(QString, after);
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM bin; INSERT INTO bin VALUES (1, decode('%1', 'hex')), (2, '\\x00');")
                           .arg(before)),
             QString());
    const QString stored = QStringLiteral("SELECT string_agg(id || ':' || coalesce(encode(data, 'hex'), '~'), ';' ORDER BY id) FROM bin");
    Fixture f;
    open(f, horizontal, QStringLiteral("SELECT id, data FROM bin ORDER BY id"));
    TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : *f.v;
    clickCell(g, 0, 1);
    QLineEdit *editor = g.InplaceEditor();
    QVERIFY(editor->isVisible());
    QCOMPARE(g.Model()->DisplayText(0, 1), before.toUpper());
    QCOMPARE(editor->text(), before.toUpper());
    QVERIFY(!editor->isReadOnly());
    const qint64 session = backendPid(f.conn);
    FLog->mark();

    QString typed = before.toUpper(); // the editor's text once the input is in
    if (input.startsWith(QLatin1String("paste "))) {
        typed = input.mid(6);
        editor->selectAll();
        QGuiApplication::clipboard()->setText(typed);
        key(g, Qt::Key_V, Qt::ControlModifier);
    } else if (input == QLatin1String("<BS>")) {
        typed.clear();
        editor->selectAll();
        key(g, Qt::Key_Backspace);
    } else if (input.startsWith(QLatin1Char('+'))) {
        typed += input.mid(1);
        editor->end(false);
        typeText(editor, input.mid(1));
    } else if (!input.isEmpty()) {
        typed = input;
        editor->selectAll();
        typeText(editor, input);
    }
    QCOMPARE(editor->text(), typed);
    key(g, Qt::Key(road));

    if (after == QLatin1String("error")) {
        QCOMPARE(FAnswers->texts.size(), 1);
        QVERIFY2(FAnswers->texts.first().contains(QStringLiteral("16 進数")), qPrintable(FAnswers->texts.first()));
        // The cell keeps the text to be put right; nothing reached the server.
        QCOMPARE(g.CurrentRecord(), 0);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(FLog->statements(session), QStringList());
        QCOMPARE(FDb->scalar(stored), QStringLiteral("1:%1;2:00").arg(before));
        // Escape gives the value back.
        key(g, Qt::Key_Escape);
        QCOMPARE(editor->text(), before.toUpper());
        key(g, Qt::Key_Escape);
        QCOMPARE(f.query.State(), dsBrowse);
        QCOMPARE(FLog->statements(session), QStringList());
        QCOMPARE(FDb->scalar(stored), QStringLiteral("1:%1;2:00").arg(before));
        return;
    }
    QVERIFY2(FAnswers->texts.isEmpty(), qPrintable(FAnswers->texts.join(QLatin1Char('\n'))));
    // The key put the text into the field: the cell shows the new value.
    const QString shown = after == QLatin1String("~") ? QString() : after.toUpper();
    QCOMPARE(g.Model()->DisplayText(0, 1), shown);
    // The record let go as the grid lets it go on leaving it.
    g.UpdateData();
    if (f.query.State() != dsBrowse)
        f.query.Post();
    QCOMPARE(FDb->scalar(stored), QStringLiteral("1:%1;2:00").arg(after));
    const QStringList sent = FLog->statements(session);
    if (after == before)
        QCOMPARE(sent, QStringList());
    else
        QVERIFY2(sent.size() == 1 && sent.first().startsWith(QStringLiteral("UPDATE")), qPrintable(sent.join(QLatin1Char('\n'))));
    // Back on the cell, the editor shows the value written.
    clickCell(g, 1, 1);
    clickCell(g, 0, 1);
    QCOMPARE(editor->text(), shown);
}

// ---------------------------------------------------------------------------------------------
// Drawing hooks, column moves, pick lists, select-all

namespace {
// Drags a title from one section to another, with the button held while the pointer moves.
void dragTitle(QHeaderView *titles, int from, int to)
{
    const bool horizontal = titles->orientation() == Qt::Horizontal;
    auto centre = [&](int section) {
        const int p = titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2;
        return horizontal ? QPoint(p, titles->height() / 2) : QPoint(titles->width() / 2, p);
    };
    QWidget *vp = titles->viewport();
    const QPoint a = centre(from), b = centre(to) + (horizontal ? QPoint(to > from ? 8 : -8, 0) : QPoint(0, to > from ? 4 : -4));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 10; ++i) {
        const QPoint p = a + (b - a) * i / 10;
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, b);
}

bool isDark(QRgb c)
{
    return qGray(c) < 100;
}
} // namespace

void TestKvDBGrid::drawHookStripesAndNumbers()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    v.resize(520, 200);
    // What the table-data frame paints: stripes on odd record numbers that are not selected, and
    // numbers right-aligned on a filled cell.
    int calls = 0;
    v.OnDrawColumnCell = [&](TkvGridCanvas &canvas, const QRect &rect, int dataCol, TColumn column, TGridDrawState state) {
        ++calls;
        if ((canvas.Record + 1) % 2 == 1 && !(state & gdSelected)) {
            canvas.BrushColor = QColor(0xFF, 0xFF, 0xCC);
            canvas.FontColor = Qt::black;
            v.DefaultDrawColumnCell(canvas, rect, dataCol, column, state);
        }
        const unsigned type = f.query.Fields()[size_t(column.FieldIndex())].typeOid;
        if (type == 23) {
            QString text = v.CellText(canvas.Record, dataCol);
            if (text.startsWith(QLatin1Char('.')))
                text.prepend(QLatin1Char('0'));
            canvas.FillRect(rect);
            canvas.TextOut(rect.right() + 1 - canvas.TextWidth(text) - 2, rect.top() + 2, text);
        }
    };
    v.viewport()->update();
    // grab() paints at once; the layout the resize posted settles first.
    QCoreApplication::processEvents();
    const QImage img = v.viewport()->grab().toImage();
    QVERIFY(calls > 0);
    v.grab().save(QStringLiteral("/tmp/kvdbgrid_stripes.png"));
    // Record 5 (odd, striped) and record 4 (even) of the name column: background at the cell's
    // right end, clear of the text.
    auto cellRect = [&](int record, int field) { return v.visualRect(v.model()->index(record, field)); };
    const QRect name5 = cellRect(4, 1), name4 = cellRect(3, 1);
    QCOMPARE(QColor(img.pixel(name5.right() - 3, name5.center().y())), QColor(0xFF, 0xFF, 0xCC));
    QCOMPARE(QColor(img.pixel(name4.right() - 3, name4.center().y())), v.palette().color(QPalette::Base));
    // The quantity of record 5 ("5") stands at the right end of its striped cell.
    const QRect qty = cellRect(4, 2);
    int minX = INT_MAX, maxX = -1;
    for (int y = qty.top() + 1; y < qty.bottom(); ++y)
        for (int x = qty.left() + 1; x < qty.right(); ++x)
            if (isDark(img.pixel(x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    QVERIFY2(maxX >= 0, "no text in the numeric cell");
    QVERIFY2(maxX >= qty.right() - 8, qPrintable(QStringLiteral("right end %1 of cell %2").arg(maxX).arg(qty.right())));
    QVERIFY(minX > qty.center().x());
    QCOMPARE(QColor(img.pixel(qty.left() + 3, qty.center().y())), QColor(0xFF, 0xFF, 0xCC));
    // Without the default drawing and without a hook a cell is only filled.
    v.OnDrawColumnCell = nullptr;
    v.SetDefaultDrawing(false);
    QCoreApplication::processEvents();
    const QImage plain = v.viewport()->grab().toImage();
    const QRect name2 = cellRect(1, 1);
    for (int x = name2.left() + 1; x < name2.right(); ++x)
        QVERIFY(!isDark(plain.pixel(x, name2.center().y())));
}

// A value wider than its cell shows that it is cut: an ellipsis at its end, its start (a
// number's most significant digits) readable from the cell's left, never the value's tail that
// would read as another number.
void TestKvDBGrid::narrowCellShowsItIsCut_data()
{
    QTest::addColumn<QString>("value"); // SQL expression
    QTest::addColumn<int>("width");     // of the cell, in pixels
    QTest::addColumn<bool>("cut");
    QTest::newRow("long number, narrow column") << "12345678901234567.89::numeric" << 80 << true;
    QTest::newRow("negative long number") << "(-12345678901234567.89)::numeric" << 80 << true;
    QTest::newRow("long bigint") << "9007199254740993::bigint" << 60 << true;
    QTest::newRow("long text") << "'abcdefghijklmnopqrstuvwxyz'::text" << 60 << true;
    QTest::newRow("number that fits") << "42::int" << 80 << false;
    QTest::newRow("text that fits") << "'ab'::text" << 80 << false;
}

void TestKvDBGrid::narrowCellShowsItIsCut()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(bool, cut);
    Fixture f;
    open(f);
    f.query.Close();
    const QString type = FDb->scalar(QStringLiteral("SELECT pg_typeof(%1)::text").arg(value));
    f.conn.Exec(QStringLiteral("CREATE TEMP TABLE wide (id int PRIMARY KEY, v %1); INSERT INTO wide VALUES (1, %2), (2, %2)")
                    .arg(type, value));
    f.query.SetSQL(QStringLiteral("SELECT id, v FROM wide ORDER BY id"));
    f.query.Open();
    TkvDBGridV &v = *f.v;
    v.horizontalHeader()->resizeSection(1, width);
    const QString full = v.CellText(1, 1);
    QCOMPARE(full, FDb->scalar(QStringLiteral("SELECT (%1)::text").arg(value)));

    // The cell as the grid paints it.
    const QRect rect = v.visualRect(v.model()->index(1, 1));
    QCOMPARE(v.horizontalHeader()->sectionSize(1), width);
    TextRecorder recorder;
    {
        QPainter p(&recorder);
        v.PaintCell(&p, rect, 1, 1);
    }
    QVERIFY(!recorder.drawn.isEmpty());
    const QString shown = recorder.text();
    const QFontMetrics fm(v.Columns().Items(1).Font());
    const qreal left = recorder.drawn.first().at.x();
    QVERIFY2(left >= rect.left(), qPrintable(QStringLiteral("text starts at %1, the cell at %2").arg(left).arg(rect.left())));
    if (cut) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY2(kept.size() >= 3 && full.startsWith(kept), qPrintable(kept + QStringLiteral(" of ") + full));
        QVERIFY2(fm.horizontalAdvance(shown) <= rect.width(), qPrintable(shown));
    } else {
        QCOMPARE(shown, full);
    }

    // The editor on the cell: a click offers the value whole (all of it selected), a record moved
    // to offers it for appending. Either way it shows from its start, with the mark when cut.
    TDBGridInplaceEdit *e = v.InplaceEditor();
    for (const bool moved : {false, true}) {
        if (moved) {
            clickCell(v, 0, 1);
            key(v, Qt::Key_Down);
        } else {
            clickCell(v, 1, 1);
        }
        QCOMPARE(v.CurrentRecord(), 1);
        QTRY_VERIFY(e->isVisible());
        QCOMPARE(e->text(), full);
        QCOMPARE(e->selectedText(), moved ? QString() : full);
        TextRecorder editor;
        e->render(&editor);
        QVERIFY(!editor.drawn.isEmpty());
        const QString drawn = editor.text();
        QVERIFY2(editor.drawn.first().at.x() >= 0,
                 qPrintable(QStringLiteral("the editor's text starts at %1").arg(editor.drawn.first().at.x())));
        QVERIFY2(drawn.startsWith(full), qPrintable(drawn));
        QCOMPARE(drawn.endsWith(QChar(0x2026)), cut);
    }
    // What is typed on a value offered for appending still goes to its end.
    QTest::keyClicks(e, QStringLiteral("7"));
    QCOMPARE(e->text(), full + QStringLiteral("7"));
    key(v, Qt::Key_Escape);
}

void TestKvDBGrid::drawRowCellHook()
{
    Fixture f;
    open(f, true);
    TkvDBGridH &h = *f.h;
    QSet<QPair<int, int>> seen; // (record, data row)
    h.OnDrawRowCell = [&](TkvGridCanvas &canvas, const QRect &rect, int dataRow, TRow row, TGridDrawState state) {
        seen.insert({canvas.Record, dataRow});
        QCOMPARE(row.Index(), dataRow);
        if (dataRow == 2 && canvas.Record == 0) {
            canvas.BrushColor = Qt::green;
            h.DefaultDrawRowCell(canvas, rect, dataRow, row, state);
        }
    };
    h.viewport()->update();
    // grab() paints at once; what the hook's setting posted is handled first.
    QCoreApplication::processEvents();
    const QImage img = h.viewport()->grab().toImage();
    QVERIFY(seen.contains({1, 3}));
    const QRect r = h.visualRect(h.model()->index(2, 0));
    QCOMPARE(QColor(img.pixel(r.left() + 2, r.center().y())), QColor(Qt::green));
}

void TestKvDBGrid::bothGrids()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("record per row") << false;
    QTest::newRow("record per column") << true;
}

void TestKvDBGrid::titleDragMovesColumn_data()
{
    bothGrids();
}

void TestKvDBGrid::titleDragMovesColumn()
{
    QFETCH(bool, horizontal);
    Fixture f;
    open(f, horizontal);
    TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : *f.v;
    QList<QPair<int, int>> moves;
    g.OnColumnMoved = [&](int from, int to) { moves << qMakePair(from, to); };
    if (!horizontal)
        f.v->Columns()[3].SetWidth(140);
    QHeaderView *titles = horizontal ? g.verticalHeader() : g.horizontalHeader();
    dragTitle(titles, 3, 1);
    QCOMPARE(moves, (QList<QPair<int, int>>{{3, 1}}));
    TDBGridColumns &cols = g.FieldColumns();
    QCOMPARE(cols[1].FieldName(), QStringLiteral("note"));
    QCOMPARE(cols[2].FieldName(), QStringLiteral("name"));
    QCOMPARE(cols[1].FieldIndex(), 3);
    // The header shows the new order and takes no visual move of its own.
    const Qt::Orientation o = horizontal ? Qt::Vertical : Qt::Horizontal;
    QCOMPARE(g.model()->headerData(1, o).toString(), QStringLiteral("note"));
    QCOMPARE(titles->visualIndex(1), 1);
    const QModelIndex cell = horizontal ? g.model()->index(1, 0) : g.model()->index(0, 1);
    QCOMPARE(cell.data().toString(), QStringLiteral("plain"));
    if (!horizontal)
        QCOMPARE(f.v->Columns()[1].Width(), 140);
    // The order stays through a new layout and a data change; copy and edit follow it.
    g.SetOptions(g.Options() & ~dgRowLines);
    f.query.DisableControls();
    f.query.EnableControls();
    QCOMPARE(cols[1].FieldName(), QStringLiteral("note"));
    if (!horizontal)
        QCOMPARE(f.v->Columns()[1].Width(), 140);
    clickIndicator(g, 1);
    g.CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2\t\"line1\nline2\"\t\"み\tかん\"\t2"));
    clickCell(g, 0, 1);
    QCOMPARE(g.InplaceEditor()->text(), QStringLiteral("plain"));
    typeText(g.InplaceEditor(), QStringLiteral("moved"));
    if (horizontal)
        key(g, Qt::Key_Down); // to the next field row, whose text the editor selects
    key(g, horizontal ? Qt::Key_Right : Qt::Key_Down);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT note FROM item WHERE id = 1")), QStringLiteral("moved"));
}

void TestKvDBGrid::userWidthWrittenBack()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TColumn note = v.Columns()[3];
    const int avg = QFontMetrics(note.Font()).averageCharWidth();
    v.horizontalHeader()->resizeSection(3, 200); // the user sizes the column
    QCOMPARE(note.Width(), 200);
    QCOMPARE(note.DisplayWidth(), (200 + avg / 2 - 3) / avg);
    // The width survives a new layout and reopening the data set.
    v.SetOptions(v.Options() & ~dgColLines);
    QCOMPARE(v.columnWidth(3), 200);
    f.query.Close();
    f.query.Open();
    QCOMPARE(v.Columns()[3].FieldName(), QStringLiteral("note"));
    QCOMPARE(v.columnWidth(3), 200);
    // A column the user never sized takes its width from its display width.
    TColumn qty = v.Columns()[2];
    QCOMPARE(v.columnWidth(2), qty.DefaultWidth());
}

// The pick list drops down by Alt+Down or F4; Enter takes the entry marked in it, and so does the
// key that dropped it (F4 or Alt+Down), which closes it again. The keys go to the window as the
// user types them, so that they reach the list while it is down.
void TestKvDBGrid::pickListDropDown_data()
{
    QTest::addColumn<int>("openKey");
    QTest::addColumn<int>("openModifiers");
    QTest::addColumn<int>("closeKey");
    QTest::addColumn<int>("closeModifiers");
    QTest::newRow("Alt+Down, Enter") << int(Qt::Key_Down) << int(Qt::AltModifier) << int(Qt::Key_Return)
                                     << int(Qt::NoModifier);
    QTest::newRow("F4, F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down, Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << int(Qt::Key_Down)
                                        << int(Qt::AltModifier);
}

void TestKvDBGrid::pickListDropDown()
{
    QFETCH(int, openKey);
    QFETCH(int, openModifiers);
    QFETCH(int, closeKey);
    QFETCH(int, closeModifiers);
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TColumn note = v.Columns()[3];
    note.SetPickList({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    note.SetDropDownRows(2);
    QCOMPARE(note.DropDownRows(), 2);
    clickCell(v, 1, 3);
    TDBGridInplaceEdit *ed = v.InplaceEditor();
    QVERIFY(ed->isVisible());
    QVERIFY(ed->DropDownButton()->isVisible());
    QTRY_VERIFY(ed->hasFocus());
    QWindow *window = v.window()->windowHandle();
    QTest::keyClick(window, Qt::Key(openKey), Qt::KeyboardModifiers(openModifiers));
    QTRY_VERIFY(ed->ListVisible());
    QListWidget *list = ed->PickListBox();
    QCOMPARE(list->count(), 3);
    QVERIFY(list->height() < 3 * list->sizeHintForRow(0)); // two rows show at once
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key(closeKey), Qt::KeyboardModifiers(closeModifiers));
    QTRY_VERIFY(!ed->ListVisible());
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(ed->text(), QStringLiteral("乙"));
    QCOMPARE(f.query.State(), dsEdit);
    key(v, Qt::Key_Down);
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT note FROM item WHERE id = 2")), QStringLiteral("乙"));
    // Escape closes the list without a value.
    clickCell(v, 2, 3);
    ed->DropDown();
    QVERIFY(ed->ListVisible());
    QTest::keyClick(ed->PickListBox(), Qt::Key_Down);
    QTest::keyClick(ed->PickListBox(), Qt::Key_Escape);
    QVERIFY(!ed->ListVisible());
    QCOMPARE(f.query.State(), dsBrowse);
    // No drop-down on a read-only column, nor with another button style.
    note.SetReadOnly(true);
    clickCell(v, 2, 3);
    QVERIFY(!ed->DropDownButton()->isVisible());
    note.SetReadOnly(false);
    note.SetButtonStyle(cbsEllipsis);
    clickCell(v, 2, 3);
    QVERIFY(!ed->DropDownButton()->isVisible());
}

// Select all (Ctrl+A, or the edit menu's command) in a grid whose editor merely stands on the
// current cell (also clicked there) marks every record, to the last on the server, and the next
// copy takes them all; so it does while the user edits the cell (F2) with nothing selected and the
// caret after the text's last character. With the caret inside the text (a double click into it,
// typing and a move left) it selects the cell's text.
void TestKvDBGrid::selectAllThenCopy_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("gesture"); // what the user did on the cell after choosing it
    QTest::addColumn<bool>("editing");    // whether that is editing the cell
    QTest::addColumn<bool>("text");       // whether select-all then takes the cell's text
    QTest::addColumn<bool>("byMenu");     // the edit menu's command instead of Ctrl+A
    // A click on a cell places the editor with the whole text selected: its text is taken.
    QTest::newRow("record per row, Ctrl+A") << false << "" << false << true << false;
    QTest::newRow("record per row, menu") << false << "" << false << true << true;
    // A click into the editor leaves the caret before the first character.
    QTest::newRow("record per row, click on the editor, Ctrl+A") << false << "click" << false << true << false;
    QTest::newRow("record per row, click, Home, Ctrl+A") << false << "click,Home" << false << true << false;
    QTest::newRow("record per row, click, Home, menu") << false << "click,Home" << false << true << true;
    QTest::newRow("record per row, click, part selected, menu") << false << "click,part" << false << true << true;
    QTest::newRow("record per row, click, End, Ctrl+A") << false << "click,End" << false << false << false;
    QTest::newRow("record per row, F2, Home, Ctrl+A") << false << "F2,Home" << true << true << false;
    QTest::newRow("record per row, F2, part selected, Ctrl+A") << false << "F2,part" << true << true << false;
    QTest::newRow("record per row, F2, part selected, menu") << false << "F2,part" << true << true << true;
    QTest::newRow("record per row, F2, End, menu") << false << "F2,End" << true << false << true;
    QTest::newRow("record per row, F2, Ctrl+A") << false << "F2" << true << false << false;
    QTest::newRow("record per row, F2, menu") << false << "F2" << true << false << true;
    QTest::newRow("record per row, double click into the editor, Ctrl+A") << false << "double click" << true << true
                                                                          << false;
    QTest::newRow("record per row, typed, Ctrl+A") << false << "typed" << true << true << false;
    QTest::newRow("record per row, typed, menu") << false << "typed" << true << true << true;
    QTest::newRow("record per column, Ctrl+A") << true << "" << false << true << false;
    QTest::newRow("record per column, F2, menu") << true << "F2" << true << false << true;
    QTest::newRow("record per column, typed, menu") << true << "typed" << true << true << true;
    QTest::newRow("record per column, click, Home, menu") << true << "click,Home" << false << true << true;
    QTest::newRow("record per column, click, part selected, Ctrl+A") << true << "click,part" << false << true << false;
    QTest::newRow("record per column, click, End, Ctrl+A") << true << "click,End" << false << false << false;
    QTest::newRow("record per column, F2, Home, Ctrl+A") << true << "F2,Home" << true << true << false;
    QTest::newRow("record per column, F2, part selected, menu") << true << "F2,part" << true << true << true;
}

void TestKvDBGrid::selectAllThenCopy()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, gesture);
    QFETCH(bool, editing);
    QFETCH(bool, text);
    QFETCH(bool, byMenu);
    Fixture f;
    const KvServerInfo s = FDb->server();
    f.conn.SetParam(QStringLiteral("Server"), s.host);
    f.conn.SetParam(QStringLiteral("Port"), s.port);
    f.conn.SetParam(QStringLiteral("Database"), FDb->name());
    f.conn.SetParam(QStringLiteral("User_Name"), s.user);
    f.conn.SetParam(QStringLiteral("Password"), s.password);
    f.conn.Open();
    f.query.SetConnection(&f.conn);
    f.query.SetFetchSize(50); // most rows are still on the server when select-all runs
    f.query.SetSQL(QStringLiteral("SELECT id, v FROM many ORDER BY id"));
    f.query.Open();
    std::unique_ptr<TkvCustomDBGrid> g;
    if (horizontal)
        g = std::make_unique<TkvDBGridH>();
    else
        g = std::make_unique<TkvDBGridV>();
    g->SetOptions(g->Options() | dgMultiSelect);
    g->SetDataSet(&f.query);
    g->resize(500, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    g->activateWindow();
    g->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(g.get()));
    QVERIFY(!f.query.AllFetched());
    clickCell(*g, 3, 1);
    TDBGridInplaceEdit *ed = g->InplaceEditor();
    QVERIFY(ed->isVisible());
    QTRY_VERIFY(ed->hasFocus());
    QCOMPARE(ed->text(), QStringLiteral("v4"));
    const QStringList steps = gesture.split(QLatin1Char(','));
    const QString caret = steps.value(1);
    if (steps.first() == QLatin1String("F2")) {
        QTest::keyClick(ed, Qt::Key_F2);
    } else if (steps.first() == QLatin1String("click")) {
        QTest::mouseClick(ed, Qt::LeftButton, Qt::NoModifier, QPoint(2, ed->height() / 2));
    } else if (gesture == QLatin1String("double click")) {
        QTest::mouseDClick(ed, Qt::LeftButton, Qt::NoModifier, QPoint(2, ed->height() / 2));
    } else if (gesture == QLatin1String("typed")) {
        QTest::keyClicks(ed, QStringLiteral("w5"));
        QTest::keyClick(ed, Qt::Key_Left);
    }
    if (caret == QLatin1String("Home")) {
        QTest::keyClick(ed, Qt::Key_Home);
        QCOMPARE(ed->cursorPosition(), 0);
    } else if (caret == QLatin1String("End")) {
        QTest::keyClick(ed, Qt::Key_End);
        QCOMPARE(ed->cursorPosition(), int(ed->text().size()));
    } else if (caret == QLatin1String("part")) {
        // One character selected from where the caret stands.
        QTest::keyClick(ed, ed->cursorPosition() == 0 ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
        QVERIFY(ed->hasSelectedText());
        QVERIFY(ed->selectedText().size() < ed->text().size());
    }
    QCOMPARE(g->EditingCell(), editing);
    const int marked = g->Bookmarks().Count();
    QGuiApplication::clipboard()->clear();
    QWidget main;
    TkvEditCommands commands(&main);
    if (byMenu)
        commands.actEditSelectAllExecute(QApplication::focusWidget());
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    if (text) {
        // The cell's text, and no record more than before.
        QCOMPARE(ed->selectedText(), ed->text());
        QVERIFY(!ed->text().isEmpty());
        QCOMPARE(g->Bookmarks().Count(), marked);
        QVERIFY(!f.query.AllFetched());
        // Nothing typed stays behind.
        QTest::keyClick(ed, Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return;
    }
    QVERIFY(f.query.AllFetched());
    QCOMPARE(g->Bookmarks().Count(), 5000);
    QCOMPARE(g->SelStart(), 0);
    QCOMPARE(g->SelEnd(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5001);
    QCOMPARE(lines.first(), QStringLiteral("1\tv1"));
    QCOMPARE(lines.at(4999), QStringLiteral("5000\tv5000"));
    QCOMPARE(lines.last(), QString());
    // Any other control is left to the text select-all.
    QLineEdit other;
    QVERIFY(!KvDBGridSelectAll(&other));
}

// The 編集 menu's copy, paste and 削除 (and the edit tool bar's buttons, which run the same
// commands) on a grid, or on its cell editor, do what the keys do there, in each state the grid
// stands in: the clipboard's text, the records and the statements the server receives are the
// same. Tab-separated lines pasted become records; while the user edits the cell's text the
// commands are the text's; 削除 deletes the records selected, as Ctrl+Del does once it is
// confirmed.
void TestKvDBGrid::editMenuDoesWhatTheKeysDo_data()
{
    QTest::addColumn<bool>("horizontal");
    // "cell": a click on a cell; "indicator": a record selected by its indicator; "all": every
    // record marked by Ctrl+A; "editing": a move to the next field, F2 and part of the text
    // selected.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("command");   // "copy", "paste", "delete"
    QTest::addColumn<QKeySequence>("shortcut"); // the key that runs the command there
    QTest::addColumn<QString>("clipboard"); // what the clipboard holds before
    const QString records = QStringLiteral("10\t貼り付け\t7\tメモ\r\n11\tもう一件\t8\t\r\n");
    const QKeySequence copy(QKeySequence::Copy), paste(QKeySequence::Paste);
    QTest::newRow("cell, paste records") << false << "cell" << "paste" << paste << records;
    QTest::newRow("cell, paste text") << false << "cell" << "paste" << paste << QStringLiteral("ただの文字");
    QTest::newRow("editing, paste records") << false << "editing" << "paste" << paste << records;
    QTest::newRow("indicator, copy") << false << "indicator" << "copy" << copy << QStringLiteral("前");
    QTest::newRow("all, copy") << false << "all" << "copy" << copy << QStringLiteral("前");
    QTest::newRow("editing, copy") << false << "editing" << "copy" << copy << QStringLiteral("前");
    QTest::newRow("indicator, delete") << false << "indicator" << "delete" << QKeySequence(Qt::CTRL | Qt::Key_Delete)
                                       << QString();
    QTest::newRow("editing, delete") << false << "editing" << "delete" << QKeySequence(Qt::Key_Delete) << QString();
    QTest::newRow("record per column, cell, paste records") << true << "cell" << "paste" << paste << records;
    QTest::newRow("record per column, all, copy") << true << "all" << "copy" << copy << QStringLiteral("前");
    QTest::newRow("record per column, indicator, delete")
        << true << "indicator" << "delete" << QKeySequence(Qt::CTRL | Qt::Key_Delete) << QString();
}

void TestKvDBGrid::editMenuDoesWhatTheKeysDo()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, state);
    QFETCH(QString, command);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, clipboard);
    const QString start = rows();
    // The same state reached afresh for each road; what the road leaves, once the grid has let go
    // of the record it stands on.
    auto road = [&](bool byMenu) -> QString {
        [&] {
            QCOMPARE(FDb->exec(QString::fromUtf8(kItemsSQL)), QString());
            QCOMPARE(rows(), start);
        }();
        Fixture f;
        open(f, horizontal);
        TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : *f.v;
        const qint64 session = backendPid(f.conn);
        if (state == QLatin1String("indicator")) {
            clickIndicator(g, 1);
        } else if (state == QLatin1String("all")) {
            clickCell(g, 0, 1);
            key(g, Qt::Key_A, Qt::ControlModifier);
        } else if (state == QLatin1String("cell")) {
            clickCell(g, 1, 3); // the note
        } else {
            clickCell(g, 1, 2);
            if (state == QLatin1String("editing")) {
                // The move marks the record; F2 edits the note, whose first line is selected.
                key(g, Qt::Key_Right);
                key(g, Qt::Key_F2);
                g.InplaceEditor()->setSelection(0, 5);
                [&] { QVERIFY(g.EditingCell()); }();
            }
        }
        QWidget *focus = QApplication::focusWidget();
        [&] { QVERIFY(focus == &g || focus == g.InplaceEditor()); }();
        QGuiApplication::clipboard()->setText(clipboard);
        FAnswers->clear();
        FLog->mark();
        if (byMenu) {
            QWidget main;
            TkvEditCommands commands(&main);
            if (command == QLatin1String("copy")) {
                [&] { QVERIFY(TkvEditCommands::actEditCopyUpdate(focus)); }();
                commands.actEditCopyExecute(focus);
            } else if (command == QLatin1String("paste")) {
                [&] { QVERIFY(TkvEditCommands::actEditPasteUpdate(focus)); }();
                commands.actEditPasteExecute(focus);
            } else {
                [&] { QVERIFY(TkvEditCommands::actEditDeleteUpdate(focus)); }();
                commands.actEditDeleteExecute(focus);
            }
        } else {
            QTest::keyClick(focus, shortcut[0].key(), shortcut[0].keyboardModifiers());
        }
        const QString copied = QGuiApplication::clipboard()->text();
        const QString editor = g.InplaceEditor()->isVisible() ? g.InplaceEditor()->text() : QString();
        // The record the grid stands on is let go: changes written, an untouched new record dropped.
        QString failed;
        try {
            g.UpdateData();
            if (f.query.State() == dsInsert && !f.query.Modified())
                f.query.Cancel();
            else if (f.query.State() != dsBrowse)
                f.query.Post();
        } catch (const EkvDBError &e) {
            failed = e.text();
        }
        return QStringLiteral("clipboard: %1\neditor: %2\nrecords: %3\nstatements: %4\nfailed: %5")
            .arg(copied, editor, rows(), FLog->statements(session).join(QStringLiteral(" | ")), failed);
    };
    const QString byKey = road(false);
    QVERIFY(!QTest::currentTestFailed());
    const QString byMenu = road(true);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(byMenu, byKey);
    // The command did what it is for, and Ctrl+Del asked before it deleted.
    if (command == QLatin1String("paste") && clipboard.contains(QLatin1Char('\t')))
        QVERIFY2(byKey.contains(QStringLiteral("10|貼り付け|7|メモ;11|もう一件|8|")), qPrintable(byKey));
    else if (command == QLatin1String("paste"))
        QVERIFY2(byKey.contains(QStringLiteral("UPDATE")) && byKey.contains(QStringLiteral("ただの文字")), qPrintable(byKey));
    else if (command == QLatin1String("copy"))
        QVERIFY2(!byKey.startsWith(QStringLiteral("clipboard: 前\n")), qPrintable(byKey));
    else
        QVERIFY2(byKey.contains(QStringLiteral("DELETE")) == (state == QLatin1String("indicator")), qPrintable(byKey));
    if (state == QLatin1String("editing") && command == QLatin1String("copy"))
        QVERIFY2(byKey.startsWith(QStringLiteral("clipboard: line1\n")), qPrintable(byKey));
}

void TestKvDBGrid::emptyTableTakesPasteAndTyping_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("road");      // "Ctrl+V", "edit menu" (編集 → 貼り付け), "typing", "click, typing"
    QTest::addColumn<QString>("input");     // the clipboard's text, or what is typed
    QTest::addColumn<QString>("records");   // the table afterwards
    const QString records = QStringLiteral("10\t貼り付け\t7\tメモ\r\n11\tもう一件\t8\t\r\n");
    const QString pasted = QStringLiteral("10|貼り付け|7|メモ;11|もう一件|8|");
    for (const bool h : {false, true}) {
        const QString grid = h ? QStringLiteral("record per column, ") : QStringLiteral("record per row, ");
        for (const QString road : {QStringLiteral("Ctrl+V"), QStringLiteral("edit menu")}) {
            QTest::newRow(qPrintable(grid + road + QStringLiteral(", records"))) << h << road << records << pasted;
            QTest::newRow(qPrintable(grid + road + QStringLiteral(", a value"))) << h << road << QStringLiteral("ただの文字")
                                                                               << QStringLiteral("1|ただの文字|~|~");
        }
        QTest::newRow(qPrintable(grid + QStringLiteral("typing"))) << h << "typing" << QStringLiteral("入力")
                                                                 << QStringLiteral("1|入力|~|~");
        // The field chosen by a click on the first record's place.
        QTest::newRow(qPrintable(grid + QStringLiteral("click, typing"))) << h << "click, typing" << QStringLiteral("入力")
                                                                        << QStringLiteral("1|入力|~|~");
    }
}

// A table without rows takes what is pasted or typed into its grid: the paste (by its key or by
// the edit menu, which is not greyed) and the first key begin the first record, as on a table
// with rows they edit the current one.
void TestKvDBGrid::emptyTableTakesPasteAndTyping()
{
    QFETCH(bool, horizontal);
    QFETCH(QString, road);
    QFETCH(QString, input);
    QFETCH(QString, records);
    QCOMPARE(FDb->exec(QStringLiteral("TRUNCATE item RESTART IDENTITY")), QString());
    Fixture f;
    open(f, horizontal);
    TkvCustomDBGrid &g = horizontal ? static_cast<TkvCustomDBGrid &>(*f.h) : *f.v;
    QCOMPARE(f.query.RecordCount(), 0);
    if (road.startsWith(QLatin1String("click"))) {
        QVERIFY(g.SelectedIndex() != 1);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, g.CellRect(-1, 1).center());
        QCOMPARE(g.SelectedIndex(), 1);
    } else {
        g.SetSelectedIndex(1); // the name
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus == &g || focus == g.InplaceEditor());
    const qint64 session = backendPid(f.conn);
    FLog->mark();
    if (road.endsWith(QLatin1String("typing"))) {
        typeText(focus, input);
    } else {
        QGuiApplication::clipboard()->setText(input);
        if (road == QLatin1String("edit menu")) {
            QWidget main;
            TkvEditCommands commands(&main);
            QVERIFY(TkvEditCommands::actEditPasteUpdate(focus));
            commands.actEditPasteExecute(focus);
        } else {
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        }
    }
    // The record the grid stands on is let go as the grid lets it go on leaving it.
    g.UpdateData();
    if (f.query.State() == dsInsert && !f.query.Modified())
        f.query.Cancel();
    else if (f.query.State() != dsBrowse)
        f.query.Post();
    QCOMPARE(rows(), records);
    const QStringList sent = FLog->statements(session);
    QVERIFY2(!sent.isEmpty() && sent.first().startsWith(QStringLiteral("INSERT INTO")), qPrintable(sent.join(QLatin1Char('\n'))));
    QVERIFY(FAnswers->texts.isEmpty());
}

void TestKvDBGrid::storedColumnsAndAssign()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TDBGridColumns &cols = v.Columns();
    QCOMPARE(cols.State(), csDefault);
    cols.RebuildColumns();
    QCOMPARE(cols.State(), csCustomized);
    QCOMPARE(cols.Count(), 4);
    QVERIFY(cols[0].Stored());
    cols[1].SetTitleCaption(QStringLiteral("品名"));
    cols[1].SetPickList({QStringLiteral("a")});
    cols[1].SetDropDownRows(3);
    cols[1].SetColor(Qt::cyan);
    cols[3].Assign(cols[1]);
    // Stored columns take the source's field as well.
    QCOMPARE(cols[3].FieldName(), QStringLiteral("name"));
    QCOMPARE(cols[3].TitleCaption(), QStringLiteral("品名"));
    QCOMPARE(cols[3].PickList(), QStringList{QStringLiteral("a")});
    QCOMPARE(cols[3].DropDownRows(), 3);
    QCOMPARE(cols[3].Color(), QColor(Qt::cyan));
    // A stored column whose field is gone shows nothing and cannot be edited.
    f.query.Close();
    f.query.SetSQL(QStringLiteral("SELECT id, qty FROM item ORDER BY id"));
    f.query.Open();
    QCOMPARE(cols.Count(), 4);
    QCOMPARE(cols[1].FieldIndex(), -1);
    QCOMPARE(cols[2].FieldIndex(), 1);
    QCOMPARE(v.model()->index(0, 2).data().toString(), QStringLiteral("1"));
    QCOMPARE(v.model()->index(0, 1).data().toString(), QString());
    QVERIFY(!v.FieldEditable(1));
    // Back to default columns: one per field again.
    cols.SetState(csDefault);
    QCOMPARE(cols.Count(), 2);
    QCOMPARE(cols[1].FieldName(), QStringLiteral("qty"));
    // A default column keeps its own field when assigned from another.
    cols[0].Assign(cols[1]);
    QCOMPARE(cols[0].FieldName(), QStringLiteral("id"));
}

void TestKvDBGrid::columnFontAndPopupMenu()
{
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TColumn name = v.Columns()[1];
    QFont big = v.font();
    big.setPointSize(v.font().pointSize() + 6);
    name.SetFont(big);
    QCOMPARE(name.Font().pointSize(), big.pointSize());
    QCOMPARE(v.model()->index(0, 1).data(Qt::FontRole).value<QFont>().pointSize(), big.pointSize());
    QCOMPARE(v.Columns()[2].Font().pointSize(), v.font().pointSize());
    clickCell(v, 0, 1);
    QCOMPARE(v.InplaceEditor()->font().pointSize(), big.pointSize());
    // A right click on a cell of a column with a popup menu shows that menu.
    QMenu menu;
    menu.addAction(QStringLiteral("並び替え(&S)"));
    name.SetPopupMenu(&menu);
    const QRect r = v.visualRect(v.model()->index(2, 1));
    QContextMenuEvent ev(QContextMenuEvent::Mouse, r.center(), v.viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(v.viewport(), &ev);
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    const QRect other = v.visualRect(v.model()->index(2, 2));
    QContextMenuEvent ev2(QContextMenuEvent::Mouse, other.center(), v.viewport()->mapToGlobal(other.center()));
    QApplication::sendEvent(v.viewport(), &ev2);
    // Whatever the click posted has run: still no menu.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!menu.isVisible());
}

void TestKvDBGrid::lookChangeReachesViews_data()
{
    // What a column's change asks its views to read again: a new width alone changes no title and
    // no cell (the section resize repaints); the others change the cells shown, a title the titles.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reread"); // the cells (and titles) are announced as changed
    QTest::addColumn<bool>("title");  // the titles are announced as changed
    QTest::newRow("width") << "width" << false << false;
    QTest::newRow("same width") << "same width" << false << false;
    QTest::newRow("title") << "title" << true << true;
    QTest::newRow("colour") << "colour" << true << false;
    QTest::newRow("alignment") << "alignment" << true << false;
    QTest::newRow("font") << "font" << true << false;
}

void TestKvDBGrid::lookChangeReachesViews()
{
    QFETCH(QString, change);
    QFETCH(bool, reread);
    QFETCH(bool, title);
    Fixture f;
    open(f);
    TkvDBGridV &v = *f.v;
    TColumn col = v.Columns()[1];
    const int before = v.columnWidth(1);
    QSignalSpy titleSpy(v.model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy cellSpy(v.model(), &QAbstractItemModel::dataChanged);
    if (change == QLatin1String("width")) {
        col.SetWidth(before + 37);
        QCOMPARE(v.columnWidth(1), before + 37);
        QCOMPARE(col.Width(), before + 37);
    } else if (change == QLatin1String("same width")) {
        col.SetWidth(before);
        QCOMPARE(v.columnWidth(1), before);
    } else if (change == QLatin1String("title")) {
        col.SetTitleCaption(QStringLiteral("品名"));
        QCOMPARE(v.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("品名"));
    } else if (change == QLatin1String("colour")) {
        col.SetColor(QColor(Qt::yellow));
        QCOMPARE(v.model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    } else if (change == QLatin1String("alignment")) {
        col.SetAlignment(Qt::AlignRight);
        QCOMPARE(v.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    } else {
        QFont font = v.font();
        font.setBold(true);
        col.SetFont(font);
        QVERIFY(v.model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    }
    if (reread) {
        QVERIFY(!cellSpy.isEmpty());
        if (title)
            QVERIFY(!titleSpy.isEmpty());
    } else {
        QCOMPARE(titleSpy.count(), 0);
        QCOMPARE(cellSpy.count(), 0);
    }
}

KV_TEST_MAIN(TestKvDBGrid)
#include "test_kvdbgrid.moc"

// The table access matrix: the C/R/U/D rules on a table of statements, and the window against the
// real server with the statistics extension: the table list of a schema, the matrix of a
// workload for "*" and for checked tables, the user choice, the warning without a checked table,
// the reset, the output file word and one window per connection.
#include "fsqlcrud.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvorder_testutil.h"
#include "kvstat_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// The matrix rows of a table whose statement holds Part: their letters as "CRUD" with "-" for a
// mark left empty, one entry per row.
QStringList marksOf(QTreeWidget *List, const QString &Table, const QString &Part)
{
    // Column 0 holds the table name, columns 1 to 4 the marks for C, R, U and D, and column 5 the
    // statement text. An empty result means that no row matched, which differs from a row without
    // marks, that one giving "----".
    QStringList marks;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = List->topLevelItem(i);
        // The table name must match exactly, and Part is looked for with regard to case. Several
        // matching rows give several entries, so comparing the result with a list of one string
        // also proves that the row is not doubled.
        if (r->text(0) != Table || !r->text(5).contains(Part))
            continue;
        QString m;
        // Column c takes the letter at c - 1: a row with "*" in columns 1 and 2 only gives "CR--".
        for (int c = 1; c <= 4; ++c)
            m += r->text(c) == QLatin1String("*") ? QString(QStringLiteral("CRUD")[c - 1]) : QStringLiteral("-");
        marks << m;
    }
    return marks;
}

} // namespace

// One database serves all the tests, while the window host, the options and the statistics start
// afresh for each. A test that needs rows runs workload(), opens the window and triggers
// actRefresh, in that order, because opening the window alone builds no matrix.
class TestFSQLCRUD : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void matrixOfWorkload_data();
    void matrixOfWorkload();
    void tableListOfSchema();
    void checkedTablesOnly();
    void noTableChecked();
    void userChoice();
    void resetClearsMatrix();
    void outputFileWord();
    void windowMenu();
    void oneWindowPerConnection();

private:
    void workload();
    // Returns nullptr when the command is refused or no window appears, since the QtTest check
    // macros return without a value and can't be used in a function with a result. The callers
    // check the pointer.
    TfrmSQLCRUD *openWindow();
    void check(TfrmSQLCRUD *w, const QStringList &Tables);
    std::unique_ptr<KvTestDatabase> FDb;
    qlonglong FEvictions = -1; // the extension's evictions when the test began
    KvWindowHost FHost;
};

void TestFSQLCRUD::initTestCase()
{
    // The shared setup comes first and the window is registered before any test, as openWindow()
    // reaches it through a command and not through its class.
    KvSubInitialize();
    KvRegisterSQLCRUDWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvcrud"));
    KV_REQUIRE_DB(*FDb);
    QCOMPARE(kvLoadStatFixture(*FDb), QString());
    // The second schema holds a single table, so tableListOfSchema() can expect an exact count
    // after switching to it.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA other; CREATE TABLE other.elsewhere (id int);")), QString());
}

void TestFSQLCRUD::cleanupTestCase()
{
    // The database goes before the shared setup is taken down, in the reverse order of
    // initTestCase().
    FDb.reset();
    KvSubFinalize();
}

void TestFSQLCRUD::init()
{
    // Tests change global options, such as the output folder and the clipboard settings, so they
    // are put back before each test and not left to the test that changed them.
    KvResetOptions();
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(FHost.Form);
    // Without this reset the statements of earlier tests would still be in the statistics and add
    // rows to this test's matrix. The eviction count is read after it, as the starting point for
    // the comparison in cleanup().
    QCOMPARE(kvResetStatistics(*FDb), QString());
    FEvictions = kvStatEvictions(*FDb);
}

void TestFSQLCRUD::cleanup()
{
    // The extension keeps a limited number of statements and drops entries when it is full, so a
    // row missing from a matrix can come from that. This runs before the host stops and gets the
    // count that init() took.
    kvExplainStatEvictions(*FDb, FEvictions);
    FHost.Stop();
}

void TestFSQLCRUD::workload()
{
    // Each statement covers another way to name a table: target and source of one INSERT, a join,
    // a CTE, a quoted name, a qualified name between line breaks, and a name in parentheses. The
    // extension stores constants as parameters, so id = 1 becomes something like id = $2; tests
    // that look for a statement must use a part without constants.
    const QStringList statements = {
        QStringLiteral("INSERT INTO catch_c (id) SELECT a_id FROM catch_b WHERE id > 90"),
        QStringLiteral("UPDATE catch_a SET v = 'x' WHERE id = 1"),
        QStringLiteral("DELETE FROM catch_b WHERE id = 0"),
        QStringLiteral("SELECT a.v FROM catch_a a JOIN catch_b b ON b.id = a.id WHERE b.note IS NULL"),
        QStringLiteral("WITH w AS (SELECT id FROM catch_a WHERE id < 3) DELETE FROM catch_c WHERE id IN (SELECT id FROM w)"),
        QStringLiteral("SELECT count(*) FROM \"Catch Quoted\""),
        QStringLiteral("SELECT id\nFROM public.catch_mv\nWHERE id = 4"),
        QStringLiteral("SELECT count(*) FROM ONLY (catch_c)"),
    };
    for (const QString &s : statements)
        QCOMPARE(FDb->exec(s), QString());
}

TfrmSQLCRUD *TestFSQLCRUD::openWindow()
{
    // Goes through the menu command, the way a user opens the window, while
    // oneWindowPerConnection() calls ShowWindow() directly.
    if (!KvRunWindowCommand(QStringLiteral("actViewSQLCRUD"), FHost.Form))
        return nullptr;
    const QList<TfrmSQLCRUD *> windows = FHost.Windows<TfrmSQLCRUD>();
    return windows.isEmpty() ? nullptr : windows.last();
}

void TestFSQLCRUD::check(TfrmSQLCRUD *w, const QStringList &Tables)
{
    // Every item is set, not only the named ones, so "*", which is checked when the window opens,
    // is cleared unless Tables holds it. A name that is not in the list has no effect.
    for (int i = 0; i < w->lstTable->count(); ++i) {
        QListWidgetItem *item = w->lstTable->item(i);
        item->setCheckState(Tables.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

// ---------------------------------------------------------------------------------------------

void TestFSQLCRUD::rules_data()
{
    // The marks describe the whole statement and not the part a table plays in it: for INSERT INTO
    // a ... SELECT ... FROM b, both a and b get "CR--".
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("touches");
    QTest::addColumn<QString>("marks"); // "CRUD" with "-" for an empty mark
    QTest::newRow("select") << "t" << "SELECT * FROM t WHERE id = $1" << true << "-R--";
    QTest::newRow("insert") << "t" << "INSERT INTO t (id) VALUES ($1)" << true << "C---";
    QTest::newRow("update") << "t" << "UPDATE t SET v = $1" << true << "--U-";
    QTest::newRow("delete") << "t" << "DELETE FROM t WHERE id = $1" << true << "---D";
    // Table name and statement differ in case here, so neither the name nor the statement word may
    // be compared by case.
    QTest::newRow("lower case") << "T" << "delete from t where id = $1" << true << "---D";
    QTest::newRow("insert select, target") << "a" << "INSERT INTO a (x) SELECT y FROM b WHERE z = $1" << true << "CR--";
    QTest::newRow("insert select, source") << "b" << "INSERT INTO a (x) SELECT y FROM b WHERE z = $1" << true << "CR--";
    QTest::newRow("join") << "b" << "SELECT * FROM a JOIN b ON a.id = b.id" << true << "-R--";
    QTest::newRow("cte source") << "src" << "WITH x AS (SELECT * FROM src WHERE id > $1) INSERT INTO dst SELECT * FROM x"
                                << true << "CR--";
    QTest::newRow("cte target") << "dst" << "WITH x AS (SELECT * FROM src WHERE id > $1) INSERT INTO dst SELECT * FROM x"
                                << true << "CR--";
    // A quoted name counts even at the end of the text, unlike the plain name in the "last word"
    // row.
    QTest::newRow("quoted name") << "My Table" << "SELECT * FROM \"My Table\"" << true << "-R--";
    QTest::newRow("qualified") << "t" << "SELECT * FROM public.t WHERE id = $1" << true << "-R--";
    // The next three rows pin that line breaks, "\n" as well as "\r\n", bound a name just as
    // blanks do.
    QTest::newRow("qualified, line break") << "t" << "SELECT *\nFROM public.t\nWHERE id = $1" << true << "-R--";
    QTest::newRow("line break before") << "t" << "SELECT *\nFROM\nt WHERE id = $1" << true << "-R--";
    QTest::newRow("line break after") << "t" << "SELECT * FROM t\r\nWHERE id = $1" << true << "-R--";
    // For an untouched table the marks stay empty too, although the statement holds SELECT.
    QTest::newRow("only in parentheses") << "t" << "SELECT count(*) FROM (t)" << false << "----";
    QTest::newRow("last word") << "t" << "SELECT * FROM t" << false << "----";
    QTest::newRow("part of a longer name") << "t" << "SELECT * FROM tt WHERE id = $1" << false << "----";
    // The U comes from the column name updated_at: a statement word also counts as the start of a
    // longer word. A table name does not, as the row with tt shows.
    QTest::newRow("column like updated_at") << "t" << "SELECT updated_at FROM t WHERE id = $1" << true << "-RU-";
    // Touches and the marks are separate results: the table is found, but CREATE is not one of the
    // words that set a mark, so C stands for INSERT alone.
    QTest::newRow("no statement word") << "t" << "CREATE TABLE t (id int)" << true << "----";
}

void TestFSQLCRUD::rules()
{
    QFETCH(QString, table);
    QFETCH(QString, statement);
    QFETCH(bool, touches);
    QFETCH(QString, marks);
    // The rule is called directly with a text, so a failure here lies in the rule itself and not
    // in the window or the statistics.
    const TCRUDMarks m = StatementCRUD(table, statement);
    QCOMPARE(m.Touches, touches);
    // Joined into the form that marksOf() gives, so a failure shows all four marks at once.
    QString got;
    got += m.C ? QLatin1Char('C') : QLatin1Char('-');
    got += m.R ? QLatin1Char('R') : QLatin1Char('-');
    got += m.U ? QLatin1Char('U') : QLatin1Char('-');
    got += m.D ? QLatin1Char('D') : QLatin1Char('-');
    QCOMPARE(got, marks);
}

void TestFSQLCRUD::matrixOfWorkload_data()
{
    // Here part picks the statement and table the row within it. A list of one string asks for
    // exactly one such row, an empty list for none.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("insert select target") << "catch_c" << "INSERT INTO catch_c" << QStringList{"CR--"};
    QTest::newRow("insert select source") << "catch_b" << "INSERT INTO catch_c" << QStringList{"CR--"};
    QTest::newRow("update") << "catch_a" << "UPDATE catch_a" << QStringList{"--U-"};
    QTest::newRow("delete") << "catch_b" << "DELETE FROM catch_b" << QStringList{"---D"};
    QTest::newRow("join, first") << "catch_a" << "JOIN catch_b" << QStringList{"-R--"};
    QTest::newRow("join, second") << "catch_b" << "JOIN catch_b" << QStringList{"-R--"};
    // The table that is only read and the one that is deleted from both get "-R-D", as the CTE and
    // the DELETE are one statement.
    QTest::newRow("cte read table") << "catch_a" << "WITH w AS" << QStringList{"-R-D"};
    QTest::newRow("cte deleted table") << "catch_c" << "WITH w AS" << QStringList{"-R-D"};
    QTest::newRow("quoted table") << "Catch Quoted" << "\"Catch Quoted\"" << QStringList{"-R--"};
    QTest::newRow("materialized view") << "catch_mv" << "public.catch_mv" << QStringList{"-R--"};
    // The INSERT and the CTE do give catch_c rows, so only the part shows that this statement
    // gives none.
    QTest::newRow("only in parentheses") << "catch_c" << "ONLY (catch_c)" << QStringList{};
    QTest::newRow("untouched table") << "catch_mv" << "catch_b" << QStringList{};
}

void TestFSQLCRUD::matrixOfWorkload()
{
    QFETCH(QString, table);
    QFETCH(QString, part);
    QFETCH(QStringList, marks);
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    // Nothing is built before 表示.
    QCOMPARE(w->lstStat->topLevelItemCount(), 0);
    w->actRefresh->trigger();
    // Some cases expect no row, and they would pass on an empty matrix as well; this makes sure
    // that it was built.
    QVERIFY(w->lstStat->topLevelItemCount() > 0);
    QCOMPARE(marksOf(w->lstStat, table, part), marks);
}

void TestFSQLCRUD::tableListOfSchema()
{
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), TfrmSQLCRUD::CaptionFor(FHost.Form));
    QCOMPARE(w->cmbSchema->currentText(), QStringLiteral("public"));
    QVERIFY(w->cmbSchema->findText(QStringLiteral("other")) >= 0);
    QStringList names;
    for (int i = 0; i < w->lstTable->count(); ++i)
        names << w->lstTable->item(i)->text();
    // "*" is the first item and not a table; the tables follow from index 1.
    QCOMPARE(names.value(0), QStringLiteral("*"));
    QCOMPARE(w->lstTable->item(0)->checkState(), Qt::Checked);
    for (const QString &t : {QStringLiteral("catch_a"), QStringLiteral("catch_b"), QStringLiteral("catch_c"),
                             QStringLiteral("Catch Quoted"), QStringLiteral("catch_mv")})
        QVERIFY2(names.contains(t), qPrintable(names.join(QLatin1Char(','))));
    QVERIFY(!names.contains(QStringLiteral("elsewhere")));
    // Another schema: its tables, and "*" alone checked again.
    w->lstTable->item(1)->setCheckState(Qt::Checked);
    w->cmbSchema->setCurrentIndex(w->cmbSchema->findText(QStringLiteral("other")));
    // The handler that fills the table list is called directly after the index is set from code.
    w->cmbSchemaSelect();
    // The two items are "*" and the one table of that schema.
    QCOMPARE(w->lstTable->count(), 2);
    QCOMPARE(w->lstTable->item(1)->text(), QStringLiteral("elsewhere"));
    QCOMPARE(w->lstTable->item(0)->checkState(), Qt::Checked);
    // Item 1 was checked in the list of public just before, so this shows that a check is not
    // carried over by position.
    QCOMPARE(w->lstTable->item(1)->checkState(), Qt::Unchecked);
}

void TestFSQLCRUD::checkedTablesOnly()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    check(w, {QStringLiteral("catch_b")});
    w->actRefresh->trigger();
    // The workload names catch_b in three statements: as the source of the INSERT, in the DELETE
    // and in the join.
    QVERIFY(w->lstStat->topLevelItemCount() >= 3);
    for (int i = 0; i < w->lstStat->topLevelItemCount(); ++i)
        QCOMPARE(w->lstStat->topLevelItem(i)->text(0), QStringLiteral("catch_b"));
    // "*" makes every listed table a target, checked or not.
    check(w, {QStringLiteral("*"), QStringLiteral("catch_b")});
    w->actRefresh->trigger();
    QVERIFY(!marksOf(w->lstStat, QStringLiteral("catch_a"), QStringLiteral("UPDATE catch_a")).isEmpty());
    // Each table's statements stand together, in the order of their texts, on every refresh.
    QMap<QString, QList<QTreeWidgetItem *>> byTable;
    // A table name that differs from the row above must be new to the map. With rows a, a, b, a
    // the fourth row fails, because a already has its group.
    for (int i = 0; i < w->lstStat->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = w->lstStat->topLevelItem(i);
        if (i > 0 && row->text(0) != w->lstStat->topLevelItem(i - 1)->text(0))
            QVERIFY2(!byTable.contains(row->text(0)), qPrintable(row->text(0)));
        byTable[row->text(0)] << row;
    }
    // With a single table the grouping check above could not fail, so at least two are asked for.
    QVERIFY(byTable.size() >= 2);
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        // The order is checked within each table by the statement column, 5, compared as text. An
        // empty result means that the rows are in order, otherwise it describes the fault.
        const QString order = kvListOrderFault(*FDb, it.value(), {{5, QStringLiteral("text")}}, QStringLiteral("c0"));
        QVERIFY2(order.isEmpty(), qPrintable(it.key() + QStringLiteral(": ") + order));
    }
    // Selecting a row shows its statement.
    QTreeWidgetItem *row = w->lstStat->topLevelItem(0);
    w->lstStat->setCurrentItem(row);
    row->setSelected(true);
    QCOMPARE(w->txtQuery->text(), row->text(5));
    QVERIFY(w->actExplan->isEnabled());
    w->resize(900, 480);
    // The picture is left in /tmp for looking at; the test fails if it can't be written.
    QVERIFY(w->grab().save(QStringLiteral("/tmp/h8_sqlcrud.png")));
}

void TestFSQLCRUD::noTableChecked()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    // The empty list clears "*" as well, which would otherwise stand for all tables.
    check(w, {});
    // Must exist before the action is triggered, because the message comes up, and is answered,
    // inside trigger().
    KvDialogAnswers ans(IDYES);
    w->actRefresh->trigger();
    QCOMPARE(ans.requests.size(), 1);
    QCOMPARE(ans.requests[0].Text, QStringLiteral("対象テーブルを選択して下さい。"));
    // The mask keeps the icon bits of the message box flags, so the buttons don't matter to the
    // comparison.
    QCOMPARE(ans.requests[0].Flags & 0xf0, MB_ICONWARNING);
    QCOMPARE(w->lstStat->topLevelItemCount(), 0);
}

void TestFSQLCRUD::userChoice()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    // The user box offers names in lower case and starts with the user of the connection.
    const QString me = FDb->server().user.toLower();
    QCOMPARE(w->cmbUser->currentText(), me);
    w->actRefresh->trigger();
    const int mine = w->lstStat->topLevelItemCount();
    QVERIFY(mine > 0);
    // No user chosen: no statement is found.
    w->cmbUser->setCurrentIndex(-1);
    w->actRefresh->trigger();
    // The refresh empties the matrix that was there before instead of leaving the old rows, and
    // the output is disabled with it.
    QCOMPARE(w->lstStat->topLevelItemCount(), 0);
    QVERIFY(!w->actOutput->isEnabled());
    w->cmbUser->setCurrentIndex(0);
    QCOMPARE(w->cmbUser->currentText(), QStringLiteral("(全て)"));
    w->actRefresh->trigger();
    // The workload ran as this one user after the statistics were reset, so all users together are
    // expected to give the same number of rows.
    QCOMPARE(w->lstStat->topLevelItemCount(), mine);
    QVERIFY(w->actOutput->isEnabled());
}

void TestFSQLCRUD::resetClearsMatrix()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    w->actRefresh->trigger();
    // Shows that the row was there; without this, its absence after the clearing would prove
    // nothing.
    QVERIFY(!marksOf(w->lstStat, QStringLiteral("catch_a"), QStringLiteral("UPDATE catch_a")).isEmpty());
    KvDialogAnswers ans(IDYES);
    w->actSQLClear->trigger();
    QVERIFY(ans.shown(QStringLiteral("クリアしました。")));
    // Read without another refresh: the clearing itself must bring the matrix up to date.
    QVERIFY(marksOf(w->lstStat, QStringLiteral("catch_a"), QStringLiteral("UPDATE catch_a")).isEmpty());
    // Asks the server, so that emptying the window's list alone would not pass. The view covers
    // all databases of the server, hence the join that limits it to this one. The query does not
    // count itself, as its text starts with SELECT.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM public.pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid"
                                        " WHERE d.datname = current_database() AND s.query LIKE 'UPDATE catch_a%'")),
             QStringLiteral("0"));
}

void TestFSQLCRUD::outputFileWord()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    w->actRefresh->trigger();
    QTemporaryDir dir;
    // The file goes to a folder that is deleted with dir at the end of the test; the next init()
    // restores the option.
    Option.ExcelDir = dir.path();
    const QString file = dir.filePath(QStringLiteral("matrix.xlsx"));
    QString proposed;
    // Set up before the action, since the file dialog runs inside trigger(). The lambda notes the
    // proposed name before it replaces it with the file in the temporary folder.
    KvOnModal<QFileDialog>([&](QFileDialog *d) {
        proposed = d->selectedFiles().value(0);
        KvAcceptFileDialog(d, file);
    });
    KvDialogAnswers ans(IDYES);
    w->actExcel->trigger();
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QStringLiteral("TBLACCESS")), qPrintable(proposed));
    QVERIFY(ans.shown(QStringLiteral("ファイルに出力しました。")));
    auto book = TkvXlsxBook::OpenTemplate(file);
    QVERIFY(book);
    QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("テーブル名"));
    // The sheet counts from 0, rows and columns from 1: row 1 is the heading and row 2 the first
    // row of the matrix.
    QCOMPARE(book->Cell(0, 2, 1).toString(), w->lstStat->topLevelItem(0)->text(0));
}

void TestFSQLCRUD::windowMenu()
{
    workload();
    TfrmSQLCRUD *w = openWindow();
    QVERIFY(w);
    QVERIFY(w->mnuObject);
    QCOMPARE(w->mnuObject->title(), QStringLiteral("テーブルアクセス表(&O)"));
    QCOMPARE(kvMenuCaptions(w->mnuObject), (QStringList{QStringLiteral("表示(&V)"), QStringLiteral("クリア(&D)"),
                                                          QStringLiteral("-"), QStringLiteral("Excel出力"),
                                                          QStringLiteral("クリップボード出力")}));
    // In the main menu bar while the window is active, not inside the window.
    QVERIFY(FHost.MenuMergedWhenActive(w, w->mnuObject));
    // Every item is the tool bar's action.
    QAction *refresh = kvMenuItem(w->mnuObject, QStringLiteral("表示(&V)"));
    QAction *clear = kvMenuItem(w->mnuObject, QStringLiteral("クリア(&D)"));
    QAction *excel = kvMenuItem(w->mnuObject, QStringLiteral("Excel出力"));
    QAction *copy = kvMenuItem(w->mnuObject, QStringLiteral("クリップボード出力"));
    // The pointers are compared, so menu and tool bar can't differ in their enabled state or in
    // what they do.
    QCOMPARE(refresh, w->actRefresh);
    QCOMPARE(clear, w->actSQLClear);
    QCOMPARE(excel, w->actExcel);
    QCOMPARE(copy, w->actCopy);

    // The matrix is built only by 表示; the outputs follow it.
    QCOMPARE(w->lstStat->topLevelItemCount(), 0);
    QVERIFY(!excel->isEnabled());
    QVERIFY(!copy->isEnabled());
    refresh->trigger();
    QCOMPARE(marksOf(w->lstStat, QStringLiteral("catch_a"), QStringLiteral("UPDATE catch_a")), QStringList{QStringLiteral("--U-")});
    QVERIFY(excel->isEnabled());
    QVERIFY(copy->isEnabled());

    Option.PasteDialog = false;
    Option.PasteColumn = 1;
    {
        // Each block has its own recorder, so the messages of the copy can't satisfy the checks on
        // the clearing below.
        KvDialogAnswers ans(IDYES);
        copy->trigger();
        QVERIFY(ans.shown(QStringLiteral("クリップボードに出力しました。")));
    }
    // The fields are the table, the four marks and the statement, split by commas. For "--U-" the
    // fields of C, R and D stay empty, which gives "catch_a,,,*,,UPDATE catch_a".
    QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("catch_a,,,*,,UPDATE catch_a")),
             qPrintable(QApplication::clipboard()->text()));

    {
        KvDialogAnswers ans(IDYES);
        clear->trigger();
        // The clearing asks first; the recorder answers with IDYES, and only the second message
        // shows that it was carried out.
        QVERIFY(ans.shown(QStringLiteral("pg_stat_statementsの情報をクリアしますか？")));
        QVERIFY(ans.shown(QStringLiteral("クリアしました。")));
    }
    QVERIFY(marksOf(w->lstStat, QStringLiteral("catch_a"), QStringLiteral("UPDATE catch_a")).isEmpty());
}

void TestFSQLCRUD::oneWindowPerConnection()
{
    TfrmSQLCRUD *first = TfrmSQLCRUD::ShowWindow(FHost.Form);
    QVERIFY(first);
    // The second call must give back the same window. The count below can expect 1 because init()
    // starts the host anew for each test.
    QCOMPARE(TfrmSQLCRUD::ShowWindow(FHost.Form), first);
    QCOMPARE(FHost.Windows<TfrmSQLCRUD>().size(), 1);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
KV_TEST_MAIN(TestFSQLCRUD)
#include "test_fsqlcrud.moc"

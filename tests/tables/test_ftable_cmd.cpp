// The table window's commands against the server: the enabling rules of the command bar, the
// window menu and the column buttons, dropping the table with and without CASCADE, the column
// grid's editing rules, the dependents popup (enabling, opening through the registered window of
// the kind, dropping an index, a trigger and a constraint), and saving the CREATE script.
#include "fddlexec.h"
#include "fmemo.h"
#include "kvform_toast.h"
#include "fmain.h"
#include "fobject.h"
#include "fprint.h"
#include "ftable.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvexec_testutil.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvprinter.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Run anew by init() before every test and data row; the leading DROP ... CASCADE clears what the
// row before left. The tests count on its details: kc.t has four columns in this order, so they
// fill grid rows 1 to 4 and the spare row is 5; name and price carry the lengths 20 and 8,2; big_v
// makes a plain DROP of kc.big fail. A column added here shifts row numbers in many tests.
const char *const kSchema =
    "DROP SCHEMA IF EXISTS kc CASCADE; CREATE SCHEMA kc;"
    "CREATE TABLE kc.t (id int PRIMARY KEY, name varchar(20), price numeric(8,2), note text);"
    "CREATE INDEX t_name_ix ON kc.t (name);"
    "ALTER TABLE kc.t ADD CONSTRAINT t_price_ck CHECK (price >= 0);"
    "CREATE FUNCTION kc.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
    "CREATE TRIGGER t_trg BEFORE INSERT ON kc.t FOR EACH ROW EXECUTE FUNCTION kc.trg();"
    "CREATE TABLE kc.plain (a int);"
    "CREATE TABLE kc.big (a int, b text);"
    "CREATE VIEW kc.big_v AS SELECT a FROM kc.big;";

} // namespace

// One database serves the whole run, while the schema and the window host are set up anew for each
// data row. Tests may therefore drop or rebuild tables freely, but must not count on anything a
// former test left behind.
class TestFTableCmd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these four by name: the first two run once around the whole run, init() and
    // cleanup() around each test function and each row of its data table.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commandBarAndMenu();
    // A slot with _data after a test's name fills that test's table of rows and is not run as a
    // test itself. The QFETCH names must match the columns added there.
    void enablingRules_data();
    void enablingRules();
    void columnMoveRules_data();
    void columnMoveRules();
    void cellEditable_data();
    void cellEditable();
    void gridEditingRules();
    void columnGridMovesOnByEnter();
    void typeTypedWholeStaysAsTyped_data();
    void typeTypedWholeStaysAsTyped();
    void ellipsisDialogOpensOnTheTypedText_data();
    void ellipsisDialogOpensOnTheTypedText();
    void rowChangesKeepTheEditorOnItsRow_data();
    void rowChangesKeepTheEditorOnItsRow();
    void insertAndDeleteRows();
    void dropTable_data();
    void dropTable();
    void popupEnabling();
    void popupOpensThroughTheRegisteredWindow();
    void popupDelete_data();
    void popupDelete();
    void saveToFile();
    void printTitleNamesTheTable();

private:
    // A pointer, so that the database can be made after KvSubInitialize() and released before
    // KvSubFinalize(), not at the destruction of the test object.
    std::unique_ptr<KvTestDatabase> FDb;
    // Started on FDb in init() and stopped in cleanup(); the tests open their windows through it.
    KvWindowHost FHost;
};

void TestFTableCmd::initTestCase()
{
    KvSubInitialize();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("ftcmd"));
    KV_REQUIRE_DB(*FDb);
}

// Undoes initTestCase() in the opposite order.
void TestFTableCmd::cleanupTestCase()
{
    FDb.reset();
    KvSubFinalize();
}

// Options are global and tests write to them (saveToFile sets Option.Encoding), so each row starts
// with a reset. The schema has to stand before the host starts on it. A failed check here keeps Qt
// Test from running the row.
void TestFTableCmd::init()
{
    KvResetOptions();
    KvRegisterTableWindow();
    // exec() is expected to give back an empty text; anything else is shown as the reason the row
    // failed.
    QCOMPARE(FDb->exec(QString::fromLatin1(kSchema)), QString());
    FHost.Start(*FDb, QStringLiteral("kc"));
    QVERIFY(FHost.Form);
}

// Runs after a failed test too, which is why the registrations are taken back here and not at the
// end of the tests that make them. Their handlers hold references to local variables of the test
// (open, asked) that are gone by now, so a registration left standing could write into dead memory
// in a later row. For rows that registered nothing the calls are made all the same.
void TestFTableCmd::cleanup()
{
    KvUnregisterObjectKind(otIndex);
    KvUnregisterObjectWindow(QStringLiteral("actDataGenerate"));
    FHost.Stop();
}

// Reads the texts of the actions in order, a separator as "-", and compares whole lists, so a
// moved, missing or added command shows up as well as a renamed one.
void TestFTableCmd::commandBarAndMenu()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    QStringList bar;
    for (QAction *a : w->tolCmd->actions())
        bar << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Only the first seven entries are fixed; what follows the first separator is left open.
    QCOMPARE(bar.mid(0, 7), (QStringList{"作成(&C)", "生成(&W)", "出力(&P)", "削除(&D)", "戻す(&R)", "終了(&X)", "-"}));
    QCOMPARE(w->mnuObject->title(), QStringLiteral("TABLE(&O)"));
    QStringList menu;
    // The report items of the data folder's definitions follow the commands.
    for (QAction *a : w->mnuObject->actions())
        if (!w->ReportActions().contains(a))
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, (QStringList{"作成(&C)", "削除(&D)", "生成(&W)", "-", "印刷(&P)"}));
    QCOMPARE(w->actOutput->menu(), w->popOutput);
    QList<QAction *> output = w->popOutput->actions();
    // Taken out of the copied list only; the menu keeps its report items.
    output.removeIf([w](QAction *a) { return w->ReportActions().contains(a); });
    // Compared as pointers, not as texts: the menu must hold the very actions whose enabling
    // enablingRules() checks.
    QCOMPARE(output, (QList<QAction *>{w->actPrint, w->actSave}));
    QStringList popup;
    for (QAction *a : w->popConst->actions())
        popup << a->text();
    QCOMPARE(popup, (QStringList{"開く(&O)", "削除(&D)", "新規作成(&N)"}));
    // A picture of the window with its output menu for a person to look at, when asked for.
    if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        w->window()->grab().save(dir + QStringLiteral("/table_commands.png"));
        // popup() returns at once, where exec() would block the test until the menu is closed.
        w->mnuObject->popup(w->mapToGlobal(QPoint(0, 20)));
        // Shown once a menu effect, if the style has one, is over.
        QTRY_VERIFY(w->mnuObject->isVisible());
        w->mnuObject->grab().save(dir + QStringLiteral("/table_menu.png"));
        w->mnuObject->hide();
    }
}

// What a row does to the window before the actions are looked at. Plain and DataWindow need no
// step of their own: the latter is carried out through the row's dataWindow flag.
enum Setup { Plain, Modified, DataPage, NewTable, Toast, DataWindow };

// The flags state facts about the window, not the expected state of each action; enablingRules()
// works those states out from them. A new row must set setup and flags to agree, for instance
// Modified together with modified = true.
void TestFTableCmd::enablingRules_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("toast");
    QTest::addColumn<bool>("dataPage");
    QTest::addColumn<bool>("dataWindow");
    QTest::newRow("existing table") << int(Plain) << true << false << false << false << false;
    QTest::newRow("modified") << int(Modified) << true << true << false << false << false;
    QTest::newRow("data page") << int(DataPage) << true << false << false << true << false;
    QTest::newRow("new table") << int(NewTable) << false << false << false << false << false;
    QTest::newRow("toast table") << int(Toast) << true << false << true << false << false;
    QTest::newRow("test-data window there") << int(DataWindow) << true << false << false << false << true;
}

void TestFTableCmd::enablingRules()
{
    QFETCH(int, setup);
    QFETCH(bool, exists);
    QFETCH(bool, modified);
    QFETCH(bool, toast);
    QFETCH(bool, dataPage);
    QFETCH(bool, dataWindow);
    QString open;
    // Registered for this row alone; the other rows expect actDataGenerate to be disabled because
    // no handler is there. The handler notes the names it was given and opens nothing.
    if (dataWindow)
        KvRegisterObjectWindow(QStringLiteral("actDataGenerate"), [&open](TfrmObject *, const TkvWindowArgs &a) {
            open = a.Schema + QLatin1Char('.') + a.Name;
        });
    QString name = QStringLiteral("t");
    QString schema = QStringLiteral("kc");
    // An empty name opens the window for a table that does not exist yet.
    if (setup == NewTable)
        name.clear();
    if (setup == Toast) {
        schema = QStringLiteral("pg_toast");
        // The toast table's name is made by the server and changes whenever init() creates kc.t
        // again, so it is looked up through reltoastrelid. kc.t has one because of its text
        // column.
        name = FDb->scalar(QStringLiteral("SELECT relname FROM pg_class WHERE oid = (SELECT reltoastrelid FROM pg_class "
                                          "WHERE oid = 'kc.t'::regclass)"));
        QVERIFY(!name.isEmpty());
    }
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, schema, name);
    QVERIFY(w);
    QCOMPARE(KvIsToastWindow(w), toast);
    if (setup == Modified) {
        // A real key press, so the change reaches the window the way a user's typing does.
        w->txtComment->setFocus();
        QTest::keyClick(w->txtComment, Qt::Key_X);
    }
    if (setup == DataPage)
        w->pagObject->setCurrentWidget(w->tabData);
    // Called directly so the actions are up to date at this point, without waiting for the window
    // to do it by itself.
    w->UpdateCommands();
    QCOMPARE(w->Modified(), modified);
    // CanCompile() is asked of the window and not fixed by the row, so the checks hold for either
    // answer. Example: in the "modified" row output is false whatever it says, and actCompile must
    // equal it; in the "existing table" row it is the other way round, with actCompile false and
    // the three output actions equal to it.
    const bool output = exists && !modified && w->CanCompile();
    QCOMPARE(w->actCompile->isEnabled(), !toast && modified && w->CanCompile());
    QCOMPARE(w->actDataGenerate->isEnabled(), exists && !toast && dataWindow);
    QCOMPARE(w->actOutput->isEnabled(), output);
    QCOMPARE(w->actPrint->isEnabled(), output);
    QCOMPARE(w->actSave->isEnabled(), output);
    // The data page blocks deleting though the table exists; a toast table blocks it on any page.
    QCOMPARE(w->actDelete->isEnabled(), exists && !dataPage && !toast);
    QVERIFY(w->actRefresh->isEnabled());
    QVERIFY(w->actExit->isEnabled());
    // An enabled action is not enough: triggering it must reach the registered handler with this
    // table's schema and name.
    if (dataWindow) {
        w->actDataGenerate->trigger();
        QCOMPARE(open, QStringLiteral("kc.t"));
    }
}

// A column can move up unless it is the first and down unless only the spare row lies below it;
// the spare row itself never moves.
void TestFTableCmd::columnMoveRules_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    // kc.t has four columns: rows 1 to 4, the spare row 5.
    QTest::newRow("first") << 1 << false << true;
    QTest::newRow("middle") << 2 << true << true;
    QTest::newRow("last data row") << 4 << true << false;
    QTest::newRow("spare row") << 5 << false << false;
}

// Checks the enabling first, then the moves. Up followed by down is a round trip, which works only
// if the cursor goes along with the column: from row 4, note goes to row 3 and has to be the
// current row there for down to bring it back to 4.
void TestFTableCmd::columnMoveRules()
{
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(bool, down);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    // The heading, four columns and the spare row.
    QCOMPARE(w->grdColumn->RowCount(), 6);
    w->grdColumn->SetRow(row);
    w->UpdateCommands();
    QCOMPARE(w->actColUp->isEnabled(), up);
    QCOMPARE(w->actColDown->isEnabled(), down);
    const QString name = w->grdColumn->Cells(1, row);
    // Both are triggered in every row, the disabled ones included. On the spare row neither may
    // change anything, which the !up && !down case checks.
    w->actColUp->trigger();
    w->actColDown->trigger();
    if (up) {
        // Up then down brings the column back to its place, through the row above.
        QCOMPARE(w->grdColumn->Cells(1, row), name);
        // Two moves that cancel out still count as a change.
        QVERIFY(w->Modified());
    }
    if (!up && !down) {
        QCOMPARE(w->grdColumn->Cells(1, row), name);
        QVERIFY(!w->Modified());
    }
    // A single move up this time. For row 2, name lands in row 1, id comes down to row 2, and the
    // cursor stands on row 1.
    if (up) {
        w->grdColumn->SetRow(row);
        const QString above = w->grdColumn->Cells(1, row - 1);
        w->actColUp->trigger();
        QCOMPARE(w->grdColumn->Cells(1, row - 1), name);
        QCOMPARE(w->grdColumn->Cells(1, row), above);
        QCOMPARE(w->grdColumn->Row(), row - 1);
    }
}

// The grid columns are 0 key, 1 name, 2 type, 3 length, 4 NOT NULL, 5 default and 6 comment.
// Columns 0 and 4 are tick boxes and take no text editor. The type needs a name first, and the
// length needs a type that has one, whatever its letter case and with or without an array suffix.
void TestFTableCmd::cellEditable_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("editable");
    QTest::newRow("key box") << 0 << "a" << "integer" << false;
    QTest::newRow("not null box") << 4 << "a" << "integer" << false;
    QTest::newRow("name") << 1 << "" << "" << true;
    QTest::newRow("type with name") << 2 << "a" << "" << true;
    QTest::newRow("type without name") << 2 << "" << "" << false;
    QTest::newRow("length of varchar") << 3 << "a" << "character varying" << true;
    QTest::newRow("length of numeric array") << 3 << "a" << "numeric[]" << true;
    QTest::newRow("length of bit varying") << 3 << "a" << "BIT VARYING" << true;
    QTest::newRow("length of interval") << 3 << "a" << "interval" << true;
    QTest::newRow("length of integer") << 3 << "a" << "integer" << false;
    QTest::newRow("length of text") << 3 << "a" << "text" << false;
    QTest::newRow("default") << 5 << "a" << "integer" << true;
    QTest::newRow("comment") << 6 << "a" << "integer" << true;
}

// Puts the row's name and type over the single column of kc.plain, then asks twice: the rule
// itself through ColumnCellEditable(), and the grid's edit triggers after the selection handler
// has applied it.
void TestFTableCmd::cellEditable()
{
    QFETCH(int, col);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, editable);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("plain"));
    QVERIFY(w);
    w->grdColumn->SetCells(1, 1, name);
    w->grdColumn->SetCells(2, 1, type);
    QCOMPARE(w->ColumnCellEditable(col, 1), editable);
    // Selecting the cell lets the grid edit it or not.
    w->grdColumn->SetRow(1);
    w->grdColumn->SetCol(col);
    bool canSelect = true;
    // Called by hand so that the handler runs for this cell even if the cursor already stood on
    // it. canSelect is only there to be passed in; the result is read from the edit triggers.
    w->grdColumn->OnSelectCell(w->grdColumn, col, 1, canSelect);
    QCOMPARE(w->grdColumn->editTriggers() != QAbstractItemView::NoEditTriggers, editable);
}

// One window goes through all the steps, each on the state the former left: name is a key column
// from the first tick on and loses its length in a later step. Reload() then brings back the saved
// state for the last checks.
void TestFTableCmd::gridEditingRules()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    const int nameRow = 2, priceRow = 3;
    QCOMPARE(g->Cells(1, nameRow), QStringLiteral("name"));
    QCOMPARE(g->Cells(4, nameRow), QString());
    QVERIFY(!w->Modified());
    // Ticking the key ticks NOT NULL.
    g->SetChecked(0, nameRow, true);
    QCOMPARE(g->Cells(4, nameRow), QStringLiteral("1"));
    QVERIFY(w->Modified());
    // NOT NULL of a key column cannot be unticked.
    g->SetChecked(4, nameRow, false);
    QCOMPARE(g->Cells(4, nameRow), QStringLiteral("1"));
    // Row 4 is note, which is not a key column, so its NOT NULL can be taken away again.
    g->SetChecked(4, 4, true);
    g->SetChecked(4, 4, false);
    QCOMPARE(g->Cells(4, 4), QString());
    // A type without length empties the length; one with length keeps it.
    QCOMPARE(g->Cells(3, priceRow), QStringLiteral("8,2"));
    // SetEditText() stands for a user's edit: the rules that follow an edit run, as the length
    // cell shows here and below.
    g->SetEditText(2, priceRow, QStringLiteral("numeric"));
    QCOMPARE(g->Cells(3, priceRow), QStringLiteral("8,2"));
    QCOMPARE(g->Cells(3, nameRow), QStringLiteral("20"));
    g->SetEditText(2, nameRow, QStringLiteral("integer"));
    QCOMPARE(g->Cells(3, nameRow), QString());
    // A name typed into the spare row adds a spare row; the new column has no load position.
    const int spare = g->RowCount() - 1;
    // With six rows the spare one is 5. Typing there makes it a column and adds row 6 as the new
    // spare row, so RowCount() is 7, that is spare + 2.
    g->SetEditText(1, spare, QStringLiteral("added"));
    QCOMPARE(g->RowCount(), spare + 2);
    QCOMPARE(g->Cells(1, spare), QStringLiteral("added"));
    QVERIFY(!g->Objects(1, spare).isValid());
    QVERIFY(g->Objects(1, 1).isValid());
    for (int c = 0; c < g->ColCount(); ++c)
        QCOMPARE(g->Cells(c, spare + 1), QString());
    // An edit that puts back the saved text on an unmodified window leaves it unmodified.
    KvDialogAnswers yes(IDYES);
    w->Reload(nullptr);
    QVERIFY(!w->Modified());
    // Writes the cell's own text back; only a text that differs may mark the window as modified.
    g->SetEditText(6, 1, g->Cells(6, 1));
    QVERIFY(!w->Modified());
    g->SetEditText(6, 1, QStringLiteral("new comment"));
    QVERIFY(w->Modified());
}

// The column grid is in the definition windows' access mode: its editor is open on the current
// cell, and Enter writes what was typed and goes on to the next column, so a new column is typed
// by keys alone: name, Enter, type, Enter; at the last column Enter keeps the cell.
void TestFTableCmd::columnGridMovesOnByEnter()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    // Keys are sent to the application's focus widget, and there is none unless one of its windows
    // is active.
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    TkvStringGrid *g = w->grdColumn;
    const int spare = g->RowCount() - 1;
    g->setFocus();
    g->SetCurrentCell(1, spare);
    // The editor may open only after events have been handled, so this waits for it and its focus;
    // keys sent earlier could go to the grid.
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("added"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(g->Cells(1, spare), QStringLiteral("added"));
    QCOMPARE(g->Col(), 2);
    QCOMPARE(g->Row(), spare);
    // Enter has ended the name's editor. The type cell's editor has to be there before more is
    // typed.
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("integer"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(g->Cells(2, spare), QStringLiteral("integer"));
    QCOMPARE(g->Col(), 3);
    QVERIFY(w->Modified());
    // At the last column (コメント) Enter keeps the cell.
    g->SetCurrentCell(6, 1);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Neither the row nor the column changes: Enter does not wrap to the next row.
    QCOMPARE(g->Row(), 1);
    QCOMPARE(g->Col(), 6);
}

// A type typed whole into the 型 cell stays as typed when the user leaves the cell by Tab, Enter
// or a click elsewhere, though the list shows the types by their display names (integer, not
// int4) and longer names begin with it (int4multirange); the beginning of a longer name alone is
// completed to it.
void TestFTableCmd::typeTypedWholeStaysAsTyped_data()
{
    // leave names the way out of the cell, which the test turns into a key or a click; written is
    // what the cell must hold afterwards. In the varchar(10) row the length stays in the type cell
    // as typed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("written");
    QTest::newRow("int4 by Tab") << "int4" << "tab" << "int4";
    QTest::newRow("int8 by Enter") << "int8" << "enter" << "int8";
    QTest::newRow("float8 by a click") << "float8" << "click" << "float8";
    QTest::newRow("bool by Tab") << "bool" << "tab" << "bool";
    QTest::newRow("varchar(10) by Enter") << "varchar(10)" << "enter" << "varchar(10)";
    QTest::newRow("timestamptz by a click") << "timestamptz" << "click" << "timestamptz";
    QTest::newRow("int4multi completed by Tab") << "int4multi" << "tab" << "int4multirange";
}

// Types a name into the spare row first, because a type cell without a name cannot be edited, then
// the type, and leaves the cell in the row's way.
void TestFTableCmd::typeTypedWholeStaysAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, written);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    TkvStringGrid *g = w->grdColumn;
    const int spare = g->RowCount() - 1;
    g->setFocus();
    g->SetCurrentCell(1, spare);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("added"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(g->Col(), 2);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), typed);
    if (leave == QLatin1String("tab")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else if (leave == QLatin1String("enter")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
        // The name cell of the first column.
        const QRect cell = g->visualRect(g->model()->index(0, 1));
        // visualRect() is in viewport coordinates, so the click goes to the viewport. The model's
        // rows start below the heading: model row 0 is grid row 1, as the next check shows.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(g->Row(), 1);
    }
    // Read from the spare row noted at the start, not from the current row, which the click has
    // changed.
    QTRY_COMPARE(g->Cells(2, spare), written);
}

// The "…" button of the 省略時値 and コメント cells opens its dialog on the text the cell's editor
// holds, what the user typed included; what the dialog returns is written to the cell (and stands
// in its editor, if one is open there).
void TestFTableCmd::ellipsisDialogOpensOnTheTypedText_data()
{
    // The typed text differs from both the saved text and the one the dialog returns, so each
    // check can tell which of the three it got.
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("returned"); // what the dialog is given; empty: confirmed as it came
    QTest::addColumn<QString>("written");
    QTest::newRow("コメント changed") << 6 << "typed note" << "note from the dialog" << "note from the dialog";
    QTest::newRow("コメント confirmed") << 6 << "typed note" << "" << "typed note";
    QTest::newRow("省略時値 changed") << 5 << "'typed'" << "'from the dialog'" << "'from the dialog'";
    QTest::newRow("省略時値 confirmed") << 5 << "'typed'" << "" << "'typed'";
}

void TestFTableCmd::ellipsisDialogOpensOnTheTypedText()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, returned);
    QFETCH(QString, written);
    // Done before the window opens, so that both cells are loaded with a text. The dialog could
    // otherwise not be told apart from one that opens on the saved value.
    QCOMPARE(FDb->exec(QStringLiteral("COMMENT ON COLUMN kc.t.name IS 'saved note';"
                                      "ALTER TABLE kc.t ALTER COLUMN name SET DEFAULT 'saved'")),
             QString());
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    TkvStringGrid *g = w->grdColumn;
    const int nameRow = 2;
    QCOMPARE(g->Cells(1, nameRow), QStringLiteral("name"));
    QVERIFY(!g->Cells(col, nameRow).isEmpty());
    // Read from the cell instead of spelled out: the server may show a default with a cast, such
    // as 'saved'::character varying.
    const QString saved = g->Cells(col, nameRow);
    g->setFocus();
    g->SetCurrentCell(col, nameRow);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    TkvInplaceEditor *editor = g->InplaceEditor();
    QTest::keyClicks(editor, typed);
    // The typed text is still in the editor only, so a dialog that took its text from the cell
    // would show the saved one.
    QCOMPARE(g->Cells(col, nameRow), saved);
    auto *button = editor->findChild<QToolButton *>();
    QVERIFY(button && button->isVisible());
    QString shown;
    // Set up before the click, because the click runs the modal dialog and comes back only once it
    // is closed. An empty returned leaves the dialog's text alone and just confirms it.
    KvOnModal<TfrmMemo>([&](TfrmMemo *m) {
        shown = m->txtComment->text();
        if (!returned.isEmpty())
            m->txtComment->setText(returned);
        m->btnOk->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown, typed);
    QCOMPARE(g->Cells(col, nameRow), written);
    // The editor is asked for again, as the one from before the dialog may be gone.
    if (TkvInplaceEditor *open = g->InplaceEditor())
        QCOMPARE(open->text(), written);
    QVERIFY(w->Modified());
}

// The editor of the access-mode column grid belongs to the cell it was opened on. A name typed but
// not yet written when a column is deleted, inserted or moved is written to its own column (or
// dropped with it), and the name typed next goes to the row the cursor stands on, which is the
// column the rebuild then renames, never another one.
void TestFTableCmd::rowChangesKeepTheEditorOnItsRow_data()
{
    // after lists the column names once the button has done its work, final once next has been
    // typed too. The cursor's column must be the one that changes from after to final.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("final");
    // Row 2 is name. It goes together with the typed "lost", price moves up to row 2 under the
    // cursor, and "cost" renames price.
    QTest::newRow("delete drops the name with its column")
        << "btnColDelete" << 2 << "lost" << QStringList{"id", "price", "note"}
        << "cost" << QStringList{"id", "cost", "note"};
    // The new empty column takes row 2 and name moves to row 3, where "label" is written. "added"
    // then names the new column.
    QTest::newRow("insert writes the name to its column below the new one")
        << "btnColInsert" << 2 << "label" << QStringList{"id", "", "label", "price", "note"}
        << "added" << QStringList{"id", "added", "label", "price", "note"};
    // price gets "cost" and moves from row 3 to 2, the cursor with it, so "amount" replaces "cost"
    // and leaves name in row 3 alone.
    QTest::newRow("up writes the name to the column it moves")
        << "btnColUp" << 3 << "cost" << QStringList{"id", "cost", "name", "note"}
        << "amount" << QStringList{"id", "amount", "name", "note"};
    // name gets "label" and moves from row 2 to 3. "title" has to land in row 3, not on price,
    // which is now in row 2.
    QTest::newRow("down writes the name to the column it moves")
        << "btnColDown" << 2 << "label" << QStringList{"id", "price", "label", "note"}
        << "title" << QStringList{"id", "price", "title", "note"};
}

// Follows a name through the grid and on to the server: type without Enter, press the button, type
// again, compile, then compare the real table's columns with the grid's.
void TestFTableCmd::rowChangesKeepTheEditorOnItsRow()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QString, next);
    QFETCH(QStringList, final);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    FHost.Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    TkvStringGrid *g = w->grdColumn;
    // The column names in grid order, without the heading row and the spare row.
    auto names = [g] {
        QStringList list;
        for (int r = 1; r < g->RowCount() - 1; ++r)
            list << g->Cells(1, r);
        return list;
    };
    g->setFocus();
    g->SetCurrentCell(1, row);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), typed);
    auto *b = w->findChild<QToolButton *>(button);
    QVERIFY(b && b->isEnabled());
    // Clicked with the mouse while the editor is open, the case in which a pending text could end
    // up in the wrong row.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(names(), after);
    QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
    // An editor left on its old row would write the next name into another column, which the
    // rebuild would then rename.
    QCOMPARE(g->InplaceEditor()->Row(), g->Row());
    QCOMPARE(g->Col(), 1);
    QTest::keyClicks(QApplication::focusWidget(), next);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Only the insert row has an empty name in after; a null QString compares equal to an empty
    // one.
    if (after.contains(QString())) {
        // A new column needs its type too; Enter has gone on to the type cell.
        QCOMPARE(g->Col(), 2);
        QTRY_VERIFY(g->InplaceEditor() && g->InplaceEditor()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("integer"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(names(), final);
    // Both are set up before Compile(), so that nothing it shows waits for a user; the log is read
    // from closer afterwards.
    KvDialogAnswers answers(IDYES);
    KvExecCloser closer;
    w->Compile(nullptr);
    QVERIFY2(!closer.Log.contains(QStringLiteral("《エラー》")), qPrintable(closer.Log));
    // Dropped columns stay in pg_attribute and system columns have negative numbers, so both are
    // left out. PostgreSQL cannot reorder the columns of a table in place; the moved and inserted
    // columns are in this order only if the table was built anew.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                        "WHERE attrelid = 'kc.t'::regclass AND attnum > 0 AND NOT attisdropped")),
             final.join(QLatin1Char(',')));
}

// Goes through the button handlers directly. Of six rows, inserting at 2 makes seven, with name
// pushed to row 3. Deleting at the spare row 6 changes nothing; deleting at row 5 takes note away,
// leaving six rows with price as the last column.
void TestFTableCmd::insertAndDeleteRows()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    TkvStringGrid *g = w->grdColumn;
    const int rows = g->RowCount();
    g->SetRow(2);
    w->btnColInsertClick();
    QCOMPARE(g->RowCount(), rows + 1);
    QCOMPARE(g->Cells(1, 2), QString());
    QCOMPARE(g->Cells(1, 3), QStringLiteral("name"));
    QVERIFY(!g->Objects(1, 2).isValid());
    // Deleting the spare row does nothing; deleting the last data row leaves an empty spare row.
    g->SetRow(g->RowCount() - 1);
    w->btnColDeleteClick();
    QCOMPARE(g->RowCount(), rows + 1);
    g->SetRow(g->RowCount() - 2);
    w->btnColDeleteClick();
    QCOMPARE(g->RowCount(), rows);
    QVERIFY(w->Modified());
    for (int c = 0; c < g->ColCount(); ++c)
        QCOMPARE(g->Cells(c, g->RowCount() - 1), QString());
    QCOMPARE(g->Cells(1, g->RowCount() - 2), QStringLiteral("price"));
}

// The first row ticks CASCADE and still answers no: the option alone must not drop anything.
void TestFTableCmd::dropTable_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cascade");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("no") << int(IDNO) << true << false;
    QTest::newRow("yes, a view depends on it") << int(IDYES) << false << false;
    QTest::newRow("yes with CASCADE") << int(IDYES) << true << true;
}

// kc.big has a view on it, so answering yes without CASCADE is refused by the server, and table
// and view must share the same fate in all three rows.
void TestFTableCmd::dropTable()
{
    QFETCH(int, answer);
    QFETCH(bool, cascade);
    QFETCH(bool, dropped);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("big"));
    QVERIFY(w);
    // Tells whether the window still exists. After a successful drop w may dangle, so only this
    // pointer is looked at.
    QPointer<TfrmTable> alive(w);
    KvDialogAnswers a(answer);
    // Set before the trigger, since the question is asked and answered inside it.
    a.tickAll = cascade;
    w->actDelete->trigger();
    QCOMPARE(a.texts.value(0), QStringLiteral("オブジェクトを削除しますか？"));
    QCOMPARE(a.options(), QStringList{QStringLiteral("CASCADE オプション")});
    // to_regclass() gives null for a missing relation where a cast to regclass would raise an
    // error, so the query answers t or f in either case.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('kc.big') IS NULL")), dropped ? QStringLiteral("t") : QStringLiteral("f"));
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('kc.big_v') IS NULL")), dropped ? QStringLiteral("t") : QStringLiteral("f"));
    if (dropped) {
        QCOMPARE(a.texts.value(1), QStringLiteral("オブジェクトが削除されました。"));
        // Waits, because the window may be deleted only after the command has returned.
        QTRY_VERIFY(alive.isNull());
    } else {
        QVERIFY(!alive.isNull());
        // Refused by the server: its error is shown, never the success message.
        if (answer == IDYES)
            QVERIFY(a.texts.value(1).contains(QStringLiteral("big_v")));
        QVERIFY(!a.texts.contains(QStringLiteral("オブジェクトが削除されました。")));
    }
}

// Calls the popup's preparation with a node and reads the enabling, without showing a menu.
void TestFTableCmd::popupEnabling()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    QTreeWidgetItem *index = KvChildNode(w->nodIndex, QStringLiteral("t_name_ix"));
    QVERIFY(index);
    // Without an index window: delete only.
    w->popConstPopup(index);
    QVERIFY(!w->mnuConstOpen->isEnabled());
    QVERIFY(w->mnuConstDelete->isEnabled());
    QVERIFY(!w->mnuConstNew->isEnabled());
    // Registered while the window is already open, so the popup must look the kind up each time it
    // is prepared. The handler is never meant to open anything here; being registered is what
    // counts.
    KvRegisterObjectKind(otIndex, [](TfrmObject *, const TkvObjectRequest &) -> QWidget * { return nullptr; }, {});
    w->popConstPopup(index);
    QVERIFY(w->mnuConstOpen->isEnabled());
    QVERIFY(w->mnuConstDelete->isEnabled());
    QVERIFY(w->mnuConstNew->isEnabled());
    QVERIFY(!w->mnuConstNew->icon().isNull() || index->icon(0).isNull());
    // A group node: new only.
    w->popConstPopup(w->nodIndex);
    QVERIFY(!w->mnuConstOpen->isEnabled());
    QVERIFY(!w->mnuConstDelete->isEnabled());
    QVERIFY(w->mnuConstNew->isEnabled());
    // No node: nothing.
    w->popConstPopup(nullptr);
    // Clears the current item and prepares the popup again, so that neither the argument nor the
    // tree names a node.
    w->lstConst->setCurrentItem(nullptr);
    w->popConstPopup(nullptr);
    QVERIFY(!w->mnuConstOpen->isEnabled() && !w->mnuConstDelete->isEnabled() && !w->mnuConstNew->isEnabled());
}

// The handler records each request and returns no window; what is checked is the request. Return
// on the tree asks for the index by name, while New asks for the same kind and schema with an
// empty name.
void TestFTableCmd::popupOpensThroughTheRegisteredWindow()
{
    QList<TkvObjectRequest> asked;
    KvRegisterObjectKind(otIndex, [&asked](TfrmObject *, const TkvObjectRequest &r) -> QWidget * {
        asked << r;
        return nullptr;
    }, {});
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    QTreeWidgetItem *index = KvChildNode(w->nodIndex, QStringLiteral("t_name_ix"));
    QVERIFY(index);
    w->lstConst->setCurrentItem(index);
    QTest::keyClick(w->lstConst, Qt::Key_Return);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].ObjectType, int(otIndex));
    QCOMPARE(asked[0].Schema, QStringLiteral("kc"));
    QCOMPARE(asked[0].ObjectName, QStringLiteral("t_name_ix"));
    w->popConstPopup(index);
    w->mnuConstNewClick();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].ObjectName, QString());
    QCOMPARE(asked[1].Schema, QStringLiteral("kc"));
}

// gone is asked before and after: it must give f while the object is there, which also proves that
// the query names the right one.
void TestFTableCmd::popupDelete_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("gone"); // true once the object is dropped
    QTest::newRow("index") << "INDEX" << "t_name_ix" << "インデックスを削除しますか？" << "インデックスが削除されました。"
                           << "SELECT to_regclass('kc.t_name_ix') IS NULL";
    QTest::newRow("trigger") << "TRIGGER" << "t_trg" << "トリガーを削除しますか？" << "トリガーが削除されました。"
                             << "SELECT NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 't_trg')";
    QTest::newRow("constraint") << "CONSTRAINT" << "t_price_ck" << "制約を削除しますか？" << "制約が削除されました。"
                                << "SELECT NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 't_price_ck')";
}

// Two ways to the same command: the Delete key answered with no, which must ask once and leave the
// object, then the popup's item answered with yes, which must drop it.
void TestFTableCmd::popupDelete()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QString, question);
    QFETCH(QString, done);
    QFETCH(QString, gone);
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    TkvTreeNode *groupNode = group == QLatin1String("INDEX") ? w->nodIndex : group == QLatin1String("TRIGGER") ? w->nodTrigger : w->nodConstraint;
    QTreeWidgetItem *node = KvChildNode(groupNode, name);
    QVERIFY(node);
    {
        // In a block of its own, so that these answers are gone before the ones for yes are set
        // up.
        KvDialogAnswers no(IDNO);
        w->lstConst->setCurrentItem(node);
        QTest::keyClick(w->lstConst, Qt::Key_Delete);
        QCOMPARE(no.texts, QStringList{question});
        QCOMPARE(FDb->scalar(gone), QStringLiteral("f"));
    }
    KvDialogAnswers yes(IDYES);
    // Prepares the popup for this node first; that enables the item triggered next.
    w->popConstPopup(node);
    QVERIFY(w->mnuConstDelete->isEnabled());
    w->mnuConstDelete->trigger();
    QCOMPARE(yes.texts.value(0), question);
    QCOMPARE(yes.texts.value(1), done);
    QCOMPARE(FDb->scalar(gone), QStringLiteral("t"));
    // The tree was read again.
    groupNode = group == QLatin1String("INDEX") ? w->nodIndex : group == QLatin1String("TRIGGER") ? w->nodTrigger : w->nodConstraint;
    // Looked up by name from a freshly read group node, as the nodes from before the deletion may
    // no longer exist.
    QVERIFY(!KvChildNode(groupNode, name));
    // Dropping a dependent must leave the table itself in place.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT to_regclass('kc.t') IS NOT NULL")), QStringLiteral("t"));
}

void TestFTableCmd::saveToFile()
{
    // Set before saving; with this setting the file is expected in UTF-8 without a byte order
    // mark.
    Option.Encoding = 2;
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.sql"));
    // An empty script is a valid outcome here: SaveSourceToFile() must then return false and leave
    // no file, and the save action is disabled.
    const QStringList source = w->Script();
    // The file holds the window's CREATE script and nothing else; without one nothing is written.
    QCOMPARE(w->SaveSourceToFile(file), !source.isEmpty());
    QCOMPARE(QFile::exists(file), !source.isEmpty());
    QCOMPARE(w->actSave->isEnabled(), !source.isEmpty() && w->CanCompile());
    if (!source.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // The lines are joined by the same helper for the comparison, so the line ends and the end
        // of the text are compared too.
        QCOMPARE(QString::fromUtf8(bytes), KvLinesText(source));
    }
}

// Printing the table: the print dialog and every page are titled schema "." table.
void TestFTableCmd::printTitleNamesTheTable()
{
    TfrmTable *w = FHost.Open<TfrmTable>(otTable, QStringLiteral("kc"), QStringLiteral("t"));
    QVERIFY(w);
    QVERIFY(w->actPrint->isEnabled());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    // The script and the page may hold Japanese text, so a font with those glyphs is named.
    PrintOption.FontName = QStringLiteral("Noto Sans Mono CJK JP");
    // The shared printer is turned to a PDF file, so that the pages can be read back as text.
    // Refresh() comes after the changes to it.
    QPrinter *p = PrinterInfo()->Printer();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    PrinterInfo()->Refresh();
    QString title;
    // Set up before the trigger, as the print dialog is modal; it notes the title and confirms.
    KvOnModal<TfrmPrint>([&title](TfrmPrint *d) {
        title = d->FTitle;
        d->btnOk->click();
    });
    w->actPrint->trigger();
    QCOMPARE(title, QStringLiteral("kc.t"));
    // The file may be finished only after the action has returned.
    QTRY_VERIFY(QFileInfo(pdf).size() > 0);
    // -layout keeps the lines as they stand on the page, and "-" sends the text to standard
    // output. The program has to be installed where the tests run.
    const QString text = KvRunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("CREATE TABLE")), qPrintable(text));
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // The first line with text in it is the title of the first page.
    QCOMPARE(lines.first().trimmed(), QStringLiteral("kc.t"));
    // The title must be the bare name, without the kind in front of it.
    QVERIFY2(!text.contains(QStringLiteral("TABLE - ")), qPrintable(text));
}

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it is included
// below, where the class is complete.
KV_TEST_MAIN(TestFTableCmd)
#include "test_ftable_cmd.moc"

// The report-definition editor: definitions created, changed, reordered, renamed (also in letter
// case only) and deleted, read back by the report writers' own reader and the report menus
// (kind, output mode, items and their order); a template path with a line break, "<", "&" and
// quotes unchanged; the checks of saving; the kind rule; the replace question, the change
// question on another tab and on closing; the menus rebuilt after the editor closes.
#include "fdefine_report.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjreport.h"
#include "fusercmd.h"
#include "fxlssetup.h"
#include "kvdialogs_testutil.h"
#include "kvdoc.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_globals.h"
#include "kvreg.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QSet>
#include <QTabBar>

namespace {

// The value holds a CR LF pair, markup characters and both kinds of quote. XML turns a raw line
// break inside an attribute into a space, so this path reads back equal only if it is stored
// escaped.
const QString kNasty = QStringLiteral("C:\\テンプレート\\<a & b>\r\n\"q\" 'it''s'.xlsx");
// Shared by the tab-switch and closing tests, so both ways of leaving an edited definition have to
// ask in the same words.
const QString kChanged = QStringLiteral("情報が変更されています。保存しますか？");

// Key is the stored key of an item, such as "SCHEMA", not the caption shown in the grid. It is a
// plain pointer, so it needs text that outlives the item; the tests pass literals.
struct Item {
    const char *Key;
    int Row, Col;
};

// Writes a definition straight through KvWriteDoc, so a loading test does not depend on the
// editor's own saving. The fixed BODYCOUNT of 10 is what the tab-switch and closing tests expect
// when nothing was saved.
void writeDef(const QString &Name, const QString &Type, const QList<Item> &Header = {}, const QList<Item> &Body = {},
              const QString &XlsFile = QStringLiteral("form.xlsx"))
{
    TkvDocElement x;
    x.Name = QStringLiteral("XLSDEF");
    x.SetAttr(QStringLiteral("XLSFILE"), XlsFile);
    x.SetAttr(QStringLiteral("BODYTOP"), 3);
    x.SetAttr(QStringLiteral("BODYCOUNT"), 10);
    x.SetAttr(QStringLiteral("OUTPUTTYPE"), 0);
    x.SetAttr(QStringLiteral("TYPE"), Type);
    // Appends to x.Children in call order, so the header items precede the body items in the file.
    // The lambda changes x by reference and must run before x is written.
    auto add = [&x](const char *Child, const QList<Item> &Items) {
        for (const Item &i : Items) {
            TkvDocElement c;
            c.Name = QLatin1String(Child);
            c.SetAttr(QStringLiteral("NAME"), QLatin1String(i.Key));
            c.SetAttr(QStringLiteral("ROW"), i.Row);
            c.SetAttr(QStringLiteral("COL"), i.Col);
            x.Children << c;
        }
    };
    add("HEADER", Header);
    add("BODY", Body);
    KvWriteDoc(KvDocPath(TkvDocKind::XlsDef, Name), x);
}

QStringList tabs(const TfrmXLSSetup &Dlg)
{
    QStringList names;
    for (int i = 0; i < Dlg.tabReport->count(); ++i)
        names << Dlg.tabReport->tabText(i);
    return names;
}

// The grid's data rows as "ROW,COL,item".
QStringList rows(TkvStringGrid *Grid)
{
    QStringList out;
    // Starts at 1 to pass over the heading row. The empty last row is included, so a grid without
    // data gives one entry, ",,", rather than an empty list.
    for (int r = 1; r < Grid->RowCount(); ++r)
        out << Grid->Cells(0, r) + QLatin1Char(',') + Grid->Cells(1, r) + QLatin1Char(',') + Grid->Cells(2, r);
    return out;
}

// What the writers read of a list of items: "KEY@ROW,COL".
QStringList items(const QList<TkvReportItem> &List)
{
    QStringList out;
    // Term is used unchecked as an index into the term table. Comparing by key keeps the expected
    // lists independent of the order of that table.
    for (const TkvReportItem &i : List)
        out << ReportTermTable()[i.Term].Key + QLatin1Char('@') + QString::number(i.Row) + QLatin1Char(',') + QString::number(i.Col);
    return out;
}

// Types a row as the user does: each cell through the grid's edit path.
void typeRow(TkvStringGrid *Grid, int Row, const QString &R, const QString &C, const QString &Caption)
{
    // The columns are 0 for ROW, 1 for COL and 2 for the item. The row has to exist already, so
    // callers type rows in ascending order and rely on the empty row that appears below a filled
    // last one.
    Grid->SetEditText(0, Row, R);
    Grid->SetEditText(1, Row, C);
    Grid->SetEditText(2, Row, Caption);
}

void pickKind(TfrmXLSSetup &Dlg, int Index)
{
    // Qt emits activated() for a choice by the user, not for setCurrentIndex(), so the signal is
    // sent by hand. Index 0 is saved as OBJECT, 1 as TABLE and 2 as VIEW.
    Dlg.cmbDataType->setCurrentIndex(Index);
    Q_EMIT Dlg.cmbDataType->activated(Index);
}

QString fileText(const QString &Name)
{
    // Gives a null string if the file cannot be opened, so a missing file shows up as a failed
    // text check in the caller.
    QFile f(KvDocPath(TkvDocKind::XlsDef, Name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test runs the private slots as tests and feeds those with a matching _data slot one row at a
// time. The definition folder and the options outlive a single test, so init() resets both before
// each run and no test may count on what another one left.
class TestFXlsSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createEditReorderRenameDelete();
    void caseOnlyRenameKeepsTheDefinition();
    void replaceQuestion_data();
    void replaceQuestion();
    void checks_data();
    void checks();
    void kindRule();
    void unusualFiles();
    void changeQuestionOnAnotherTab_data();
    void changeQuestionOnAnotherTab();
    void closeAsksToo();
    void menusRebuiltAfterTheEditor();
    void layoutKept();
    void screenshot();
    void tabsShownWhenOpened_data();
    void tabsShownWhenOpened();

private:
    // Declared outside the slots section so that Qt Test does not run it as a test.
    void show(TfrmXLSSetup &Dlg);
    // A member rather than a local of the one test that starts it, so cleanup() can stop it even
    // if that test returns early on a failed check.
    KvWindowHost FHost;
};

void TestFXlsSetup::initTestCase()
{
    KvSubInitialize();
    TfrmXLSSetup::Register();
}

void TestFXlsSetup::cleanupTestCase() { KvSubFinalize(); }

void TestFXlsSetup::init()
{
    KvResetOptions();
    // Removes the folder itself along with its files, so a test begins without a single definition
    // and its first write has to cope with a missing folder.
    QDir(KvDocFolder(TkvDocKind::XlsDef)).removeRecursively();
}

void TestFXlsSetup::cleanup()
{
    // The hook is static and some hooks capture locals of their test by reference. A failed check
    // leaves the test early, so clearing it here keeps a later ShowWindow() from calling a lambda
    // whose captures are gone.
    TfrmXLSSetup::ExecHook() = nullptr;
    // Runs after every test, including those that never started the host and the one that already
    // stopped it, so Stop() must accept both.
    FHost.Stop();
}

void TestFXlsSetup::show(TfrmXLSSetup &Dlg)
{
    // Lists the definitions before the window appears, so a test has to write its files before
    // calling show(); files added later are not in the tabs yet.
    KvGuard([&Dlg] { Dlg.ListDefinitions(); });
    Dlg.show();
    // A failure here returns from this helper only; the calling test is marked failed but runs on.
    // The wait matters to the tests that compare the focus widget afterwards.
    QVERIFY(QTest::qWaitForWindowExposed(&Dlg));
}

void TestFXlsSetup::createEditReorderRenameDelete()
{
    // Answers message boxes with the given button and records their texts. An empty answers.texts
    // therefore proves that no question was asked and no check complained.
    KvDialogAnswers answers(IDYES);
    TfrmXLSSetup dlg;
    show(dlg);
    QVERIFY(tabs(dlg).isEmpty());
    // A first definition can be added to an empty folder.
    QVERIFY(dlg.actAdd->isEnabled() && !dlg.actOk->isEnabled() && !dlg.actDelete->isEnabled());
    dlg.actAdd->trigger();
    // One tab with an empty text, not an empty list: the new definition has a tab but no name yet.
    QCOMPARE(tabs(dlg), QStringList{QString()});
    QVERIFY(dlg.Changed() && dlg.actOk->isEnabled() && !dlg.actAdd->isEnabled());
    // The item lists are empty until a kind is picked, which proposes the name.
    QVERIFY(dlg.PickList(0).isEmpty());
    pickKind(dlg, 1);
    QCOMPARE(dlg.txtName->text(), QStringLiteral("テーブル定義"));
    // List 0 belongs to the header grid, 1 to the first body grid and 2 to the second. The first
    // index of actRow follows the same numbering.
    QCOMPARE(dlg.PickList(2), QStringList({"連番", "制約・索引名", "制約・索引情報"}));
    QVERIFY(dlg.grpOutputType->isEnabled());
    dlg.txtXlsFile->setText(kNasty);
    dlg.txtBodyTop->setText(QStringLiteral("5"));
    dlg.txtBodyCount->setText(QStringLiteral("20"));
    dlg.rdoOutputType->button(1)->click();
    // The grids take the captions the user sees, while the file holds keys: this row is read back
    // below as TABLENAME@2,3.
    typeRow(dlg.grdHeaderCol, 1, QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("テーブル名"));
    typeRow(dlg.grdHeaderCol, 2, QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("スキーマ"));
    typeRow(dlg.grdBodyCol1, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("連番"));
    typeRow(dlg.grdBodyCol1, 2, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("カラム名"));
    typeRow(dlg.grdBodyCol1, 3, QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("データ型"));
    typeRow(dlg.grdBodyCol2, 1, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("制約・索引名"));
    // Each filled last row got an empty one below it.
    QCOMPARE(dlg.grdHeaderCol->RowCount(), 4);
    QCOMPARE(dlg.grdBodyCol1->RowCount(), 5);
    dlg.actOk->trigger();
    QVERIFY(answers.texts.isEmpty());
    QVERIFY(!dlg.Changed());
    QCOMPARE(tabs(dlg), QStringList{"テーブル定義"});

    // The writers' reader and the menus see the definition as entered.
    TkvReportDef def = ReadReportDefinition(QStringLiteral("テーブル定義"));
    QCOMPARE(def.Type, QStringLiteral("TABLE"));
    QCOMPARE(def.XlsFile, kNasty);
    QCOMPARE(def.BodyTop, 5);
    QCOMPARE(def.BodyCount, 20);
    QCOMPARE(def.OutputType, 1);
    QCOMPARE(items(def.Header), QStringList({"TABLENAME@2,3", "SCHEMA@2,8"}));
    QCOMPARE(items(def.Body), QStringList({"SEQ@1,1", "COLUMNNAME@1,2", "DTYPE@1,3"}));
    QCOMPARE(items(def.Body2), QStringList({"CONSTNAME@1,2"}));
    // A table definition with output type 1 gives mode 2. An object list with the same output type
    // gives 0, as kindRule() shows.
    QCOMPARE(ReportMode(QStringLiteral("テーブル定義")), 2);
    QCOMPARE(KvReportNames(rtTable), QStringList{"テーブル定義"});
    QVERIFY(KvReportNames(rtView).isEmpty());
    // The document's attributes in their order, the children after them.
    const QString text = fileText(QStringLiteral("テーブル定義"));
    // The dot does not match a line feed by default, so the pattern also fails if the line break
    // of the path is written raw between XLSFILE and BODYTOP.
    QVERIFY2(QRegularExpression(QStringLiteral("<XLSDEF XLSFILE=.*BODYTOP=\"5\" BODYCOUNT=\"20\" OUTPUTTYPE=\"1\" TYPE=\"TABLE\">"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // The blank after "<BODY" keeps the search from stopping at "<BODY2".
    QVERIFY(text.indexOf(QStringLiteral("<HEADER")) < text.indexOf(QStringLiteral("<BODY ")));
    QVERIFY(text.indexOf(QStringLiteral("<BODY ")) < text.indexOf(QStringLiteral("<BODY2")));

    // Loaded again as written.
    QCOMPARE(rows(dlg.grdHeaderCol), QStringList({"2,3,テーブル名", "2,8,スキーマ", ",,"}));
    QCOMPARE(dlg.txtXlsFile->text(), kNasty);
    QCOMPARE(dlg.rdoOutputType->checkedId(), 1);

    // Reorder: the data type moves up above the column name; the first row cannot go up, the
    // last data row cannot go down, the empty last row has no row commands.
    dlg.grdBodyCol1->SetCurrentCell(0, 1);
    // QAction::trigger() does nothing on a disabled action, so the states are brought up to date
    // for the current cell before they are checked or a row command is fired.
    dlg.UpdateActions();
    QVERIFY(!dlg.actRow[1][TfrmXLSSetup::raUp]->isEnabled() && dlg.actRow[1][TfrmXLSSetup::raDown]->isEnabled());
    // Rows 1 to 3 hold data, so row 4 is the empty last one.
    dlg.grdBodyCol1->SetCurrentCell(0, 4);
    dlg.UpdateActions();
    QVERIFY(!dlg.actRow[1][TfrmXLSSetup::raAdd]->isEnabled() && !dlg.actRow[1][TfrmXLSSetup::raDelete]->isEnabled());
    dlg.grdBodyCol1->SetCurrentCell(0, 3);
    dlg.UpdateActions();
    QVERIFY(!dlg.actRow[1][TfrmXLSSetup::raDown]->isEnabled());
    dlg.actRow[1][TfrmXLSSetup::raUp]->trigger();
    // The selection moved from row 3 to row 2 along with its data, so pressing the command again
    // would go on moving the same row.
    QCOMPARE(dlg.grdBodyCol1->Row(), 2);
    QVERIFY(dlg.Changed());
    // A header row deleted, an empty one inserted (left empty: not written).
    dlg.grdHeaderCol->SetCurrentCell(0, 1);
    dlg.UpdateActions();
    // Deleting row 1 brings "2,8" up to row 1, and the add that follows inserts above it. The
    // result is an empty row, the schema row and the empty last row.
    dlg.actRow[0][TfrmXLSSetup::raDelete]->trigger();
    dlg.actRow[0][TfrmXLSSetup::raAdd]->trigger();
    QCOMPARE(rows(dlg.grdHeaderCol), QStringList({",,", "2,8,スキーマ", ",,"}));
    dlg.actOk->trigger();
    def = ReadReportDefinition(QStringLiteral("テーブル定義"));
    // The order of the grid rows decides the order in the file, whatever the COL values say: DTYPE
    // with column 3 now comes before COLUMNNAME with column 2.
    QCOMPARE(items(def.Body), QStringList({"SEQ@1,1", "DTYPE@1,3", "COLUMNNAME@1,2"}));
    QCOMPARE(items(def.Header), QStringList({"SCHEMA@2,8"}));

    // Renamed: the file of the new name, the former one gone.
    dlg.txtName->setText(QStringLiteral("Tbl & <A>"));
    dlg.actOk->trigger();
    QVERIFY(answers.texts.isEmpty());
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList{"Tbl & <A>"});
    QCOMPARE(tabs(dlg), QStringList{"Tbl & <A>"});
    // def was read before the renaming, so this compares the content under the new name with that
    // under the former one.
    QCOMPARE(items(ReadReportDefinition(QStringLiteral("Tbl & <A>")).Body), items(def.Body));

    // A second definition; the tabs follow the names.
    dlg.actAdd->trigger();
    pickKind(dlg, 2);
    QCOMPARE(dlg.txtName->text(), QStringLiteral("ビュー定義"));
    dlg.txtBodyTop->setText(QStringLiteral("1"));
    dlg.txtBodyCount->setText(QStringLiteral("1"));
    typeRow(dlg.grdHeaderCol, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("DDL文"));
    dlg.actOk->trigger();
    QCOMPARE(tabs(dlg), QStringList({"Tbl & <A>", "ビュー定義"}));
    QCOMPARE(KvReportNames(rtView), QStringList{"ビュー定義"});
    QCOMPARE(items(ReadReportDefinition(QStringLiteral("ビュー定義")).Header), QStringList{"DDL@1,1"});

    // Delete: No keeps it, Yes removes the file (No is the default).
    dlg.tabReport->setCurrentIndex(1);
    // Saving lists the definitions again and may show another one, so the test selects the tab and
    // confirms what is shown before it deletes.
    QCOMPARE(dlg.txtName->text(), QStringLiteral("ビュー定義"));
    answers.clear();
    answers.answer = IDNO;
    dlg.actDelete->trigger();
    QCOMPARE(answers.texts, QStringList{"このExcel定義を削除しますか？"});
    // The mask takes the default-button bits out of the message box flags; MB_DEFBUTTON2 makes the
    // second button, No, the default.
    QCOMPARE(answers.requests.first().Flags & 0xF00, MB_DEFBUTTON2);
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef).size(), 2);
    answers.answer = IDYES;
    dlg.actDelete->trigger();
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList{"Tbl & <A>"});
    QCOMPARE(tabs(dlg), QStringList{"Tbl & <A>"});

    // Undo after Yes brings back what was loaded.
    dlg.txtBodyTop->setText(QStringLiteral("9"));
    // clear() empties the record of questions but keeps the chosen answer, so Yes from the
    // deletion above still applies to the undo question.
    answers.clear();
    dlg.actRefresh->trigger();
    QCOMPARE(answers.texts, QStringList{"全ての変更を取り消しますか？"});
    QCOMPARE(dlg.txtBodyTop->text(), QStringLiteral("5"));
    QVERIFY(!dlg.Changed());
}

void TestFXlsSetup::caseOnlyRenameKeepsTheDefinition()
{
    writeDef(QStringLiteral("Report"), QStringLiteral("OBJECT"), {{"OBJECTTYPE", 1, 2}}, {{"OBJECTNAME", 1, 1}});
    // Answering No makes a wrongly asked replace question stop the save, so the checks of the file
    // below would fail too.
    KvDialogAnswers answers(IDNO);
    TfrmXLSSetup dlg;
    show(dlg);
    dlg.txtName->setText(QStringLiteral("REPORT"));
    // A value changes together with the name, so the test can tell a rewritten definition from a
    // file that was merely renamed. Where file names ignore case both names are one file, and
    // removing the former name after writing the new one would destroy it.
    dlg.txtBodyCount->setText(QStringLiteral("7"));
    dlg.actOk->trigger();
    // No replace question: it is the same definition.
    QVERIFY(answers.texts.isEmpty());
    // The comparison is case-sensitive and expects one entry, so neither a kept old spelling nor a
    // second file under the old name passes.
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList{"REPORT"});
    const TkvReportDef def = ReadReportDefinition(QStringLiteral("REPORT"));
    QCOMPARE(def.BodyCount, 7);
    QCOMPARE(items(def.Header), QStringList{"OBJECTTYPE@1,2"});
    QCOMPARE(items(def.Body), QStringList{"OBJECTNAME@1,1"});
    QCOMPARE(tabs(dlg), QStringList{"REPORT"});
    // And back in another case again.
    dlg.txtName->setText(QStringLiteral("report"));
    dlg.actOk->trigger();
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList{"report"});
    QCOMPARE(ReadReportDefinition(QStringLiteral("report")).BodyCount, 7);
}

void TestFXlsSetup::replaceQuestion_data()
{
    QTest::addColumn<bool>("newOne"); // a new definition, else a rename of the one shown
    QTest::addColumn<int>("answer");
    QTest::newRow("rename, no") << false << IDNO;
    QTest::newRow("rename, yes") << false << IDYES;
    QTest::newRow("new, no") << true << IDNO;
    QTest::newRow("new, yes") << true << IDYES;
}

void TestFXlsSetup::replaceQuestion()
{
    QFETCH(bool, newOne);
    QFETCH(int, answer);
    // The two definitions differ in kind and in items, so the checks after the question can tell
    // whose content the file holds.
    writeDef(QStringLiteral("Alpha"), QStringLiteral("OBJECT"), {}, {{"SEQ", 1, 1}});
    writeDef(QStringLiteral("Beta"), QStringLiteral("VIEW"), {{"VIEWNAME", 1, 1}});
    KvDialogAnswers answers(answer);
    TfrmXLSSetup dlg;
    show(dlg);
    if (newOne) {
        dlg.actAdd->trigger();
        pickKind(dlg, 2);
        dlg.txtBodyTop->setText(QStringLiteral("1"));
        dlg.txtBodyCount->setText(QStringLiteral("1"));
        // The caption typed here is stored as VIEWNAME, the same item Beta has. Both the new
        // definition and the rename of Beta therefore end in the same content, and one set of
        // checks serves both.
        typeRow(dlg.grdHeaderCol, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("ビュー名"));
    } else {
        dlg.tabReport->setCurrentIndex(1);
        QCOMPARE(dlg.txtName->text(), QStringLiteral("Beta"));
    }
    // The other definition's name in another letter case is still its name.
    dlg.txtName->setText(QStringLiteral("ALPHA"));
    dlg.actOk->trigger();
    // The question shows the name as stored, "Alpha", not as typed.
    QCOMPARE(answers.texts, QStringList{"Excel定義「Alpha」は既に存在します。置き換えますか？"});
    QCOMPARE(answers.requests.first().Flags & 0xF00, MB_DEFBUTTON2);
    if (answer == IDNO) {
        // With No neither file changes, and the editor keeps the typed name as an unsaved change.
        QCOMPARE(ReadReportDefinition(QStringLiteral("Alpha")).Type, QStringLiteral("OBJECT"));
        QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList({"Alpha", "Beta"}));
        QVERIFY(dlg.Changed());
        QCOMPARE(dlg.txtName->text(), QStringLiteral("ALPHA"));
    } else {
        // A rename to ALPHA uses up Beta's file as well, leaving one definition. A new one
        // replaces just Alpha, so Beta remains and there are two.
        QCOMPARE(KvDocItems(TkvDocKind::XlsDef), newOne ? QStringList({"ALPHA", "Beta"}) : QStringList{"ALPHA"});
        const TkvReportDef def = ReadReportDefinition(QStringLiteral("ALPHA"));
        QCOMPARE(def.Type, QStringLiteral("VIEW"));
        QCOMPARE(items(def.Header), QStringList{"VIEWNAME@1,1"});
        QVERIFY(!dlg.Changed());
    }
}

void TestFXlsSetup::checks_data()
{
    // The column holds the index for pickKind(); -1 stands for a definition whose kind was never
    // picked.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("header"); // ROW, COL, item of header row 1
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus"); // the control (or "grid:col,row") that gets the focus
    // Valid in all three cells, as this item is in the header list of kind 0. A row that varies
    // another field can then fail on that field alone.
    const QStringList ok = {"1", "1", "スキーマ"};
    QTest::newRow("no kind") << -1 << "X" << "1" << "1" << ok << "定義タイプを入力して下さい。" << "cmbDataType";
    QTest::newRow("blank name") << 0 << "  " << "1" << "1" << ok << "Excel定義名を入力して下さい。" << "txtName";
    QTest::newRow("leaves the folder") << 0 << "../out" << "1" << "1" << ok << "Excel定義名に \"/\" は使用できません。"
                                       << "txtName";
    // The name has no slash, yet it gets the same message as one that has.
    QTest::newRow("dot dot") << 0 << ".." << "1" << "1" << ok << "Excel定義名に \"/\" は使用できません。" << "txtName";
    QTest::newRow("start 0") << 0 << "X" << "0" << "1" << ok << "行の指定が無効です。" << "txtBodyTop";
    // An empty number is refused like 0, with the message for rows, and the focus goes to the
    // field at fault.
    QTest::newRow("count empty") << 0 << "X" << "1" << "" << ok << "行の指定が無効です。" << "txtBodyCount";
    QTest::newRow("row 0") << 0 << "X" << "1" << "1" << QStringList{"0", "1", "スキーマ"} << "行の指定が無効です。"
                           << "grid:0,1";
    // A fraction is refused rather than cut to 1.
    QTest::newRow("row no integer") << 0 << "X" << "1" << "1" << QStringList{"1.5", "1", "スキーマ"}
                                    << "行の指定が無効です。" << "grid:0,1";
    // Columns are given as numbers; a spreadsheet letter does not pass.
    QTest::newRow("col no integer") << 0 << "X" << "1" << "1" << QStringList{"1", "B", "スキーマ"}
                                    << "桁の指定が無効です。" << "grid:1,1";
    // An empty message marks the case that has to be saved: a row whose item is blank is skipped
    // before its "0" and "x" are looked at, and it is not written.
    QTest::newRow("row without item is not checked") << 0 << "X" << "1" << "1" << QStringList{"0", "x", ""} << ""
                                                     << "";
}

void TestFXlsSetup::checks()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, top);
    QFETCH(QString, count);
    QFETCH(QStringList, header);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    KvDialogAnswers answers(IDYES);
    TfrmXLSSetup dlg;
    show(dlg);
    dlg.actAdd->trigger();
    if (kind >= 0)
        pickKind(dlg, kind);
    // Set after the kind, because picking a kind may put a proposed name into this field.
    dlg.txtName->setText(name);
    dlg.txtBodyTop->setText(top);
    dlg.txtBodyCount->setText(count);
    typeRow(dlg.grdHeaderCol, 1, header[0], header[1], header[2]);
    dlg.actOk->trigger();
    if (message.isEmpty()) {
        QVERIFY(answers.texts.isEmpty());
        QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList{name});
        QVERIFY(ReadReportDefinition(name).Header.isEmpty());
        return;
    }
    QCOMPARE(answers.texts, QStringList{message});
    // A failed check leaves the folder empty, so the checks come before anything is written.
    QVERIFY(KvDocItems(TkvDocKind::XlsDef).isEmpty());
    // "../out" joined to the definition folder would have ended up here, one level above it.
    QVERIFY(!QFile::exists(KvDocFolder(TkvDocKind::XlsDef) + QStringLiteral("../out.def")));
    QVERIFY(dlg.Changed());
    if (focus.startsWith(QStringLiteral("grid:"))) {
        // mid(5) drops "grid:", and the rest is column first, then row: "1,1" is the COL cell of
        // the first data row.
        const QStringList cell = focus.mid(5).split(QLatin1Char(','));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.grdHeaderCol));
        QCOMPARE(dlg.grdHeaderCol->Col(), cell[0].toInt());
        QCOMPARE(dlg.grdHeaderCol->Row(), cell[1].toInt());
    } else {
        // Checked first because focusWidget() may be null and the next line goes through the
        // pointer. The expected text is the object name of the input field.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }
}

void TestFXlsSetup::kindRule()
{
    writeDef(QStringLiteral("テーブル定義"), QStringLiteral("TABLE"));
    KvDialogAnswers answers(IDYES);
    TfrmXLSSetup dlg;
    show(dlg);
    dlg.actAdd->trigger();
    pickKind(dlg, 1);
    // The proposed name is already taken by the file written above, so the proposal gets the
    // suffix 1.
    QCOMPARE(dlg.txtName->text(), QStringLiteral("テーブル定義1"));
    typeRow(dlg.grdBodyCol1, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("連番"));
    typeRow(dlg.grdBodyCol2, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("連番"));
    // The same kind again changes nothing.
    pickKind(dlg, 1);
    QCOMPARE(rows(dlg.grdBodyCol1), QStringList({"1,1,連番", ",,"}));
    // Another kind empties all three grids; the name typed stays; the object list has no
    // output-type choice.
    pickKind(dlg, 0);
    // These two are needed for the save below, since an empty start or count is refused.
    dlg.txtBodyTop->setText(QStringLiteral("1"));
    dlg.txtBodyCount->setText(QStringLiteral("1"));
    for (TkvStringGrid *g : dlg.Grids())
        QCOMPARE(rows(g), QStringList{",,"});
    QCOMPARE(dlg.txtName->text(), QStringLiteral("テーブル定義1"));
    QVERIFY(!dlg.grpOutputType->isEnabled());
    QCOMPARE(dlg.PickList(0), QStringList({"オブジェクトタイプ", "スキーマ"}));
    QVERIFY(dlg.PickList(2).isEmpty());
    // Its value is still written.
    dlg.rdoOutputType->button(1)->setChecked(true);
    dlg.actOk->trigger();
    QVERIFY(answers.texts.isEmpty());
    const TkvReportDef def = ReadReportDefinition(QStringLiteral("テーブル定義1"));
    QCOMPARE(def.Type, QStringLiteral("OBJECT"));
    QCOMPARE(def.OutputType, 1);
    // The output type is kept in the file but has no effect on the mode of an object list.
    QCOMPARE(ReportMode(QStringLiteral("テーブル定義1")), 0);
}

void TestFXlsSetup::unusualFiles()
{
    // An item key not in the term table loads as the first entry.
    writeDef(QStringLiteral("A"), QStringLiteral("VIEW"), {{"BOGUS", 2, 3}});
    // Written byte by byte because writeDef() can only produce well-formed definitions. QFile does
    // not create folders, and init() removed this one, so the folder has to be back before the
    // open.
    QFile bad(KvDocFolder(TkvDocKind::XlsDef) + QStringLiteral("B.def"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<KVDOC><XLSDEF TYPE=\"TABLE\"/></KVDOC>");
    bad.close();
    QFile broken(KvDocFolder(TkvDocKind::XlsDef) + QStringLiteral("C.def"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // This one has a version but breaks off inside a tag, so it fails as XML and not for its
    // version.
    broken.write("<KVDOC KVDOC-VERSION=\"2\"><XLSDEF");
    broken.close();
    KvDialogAnswers answers(IDYES);
    TfrmXLSSetup dlg;
    show(dlg);
    // The three tabs come from the file names; just the definition shown is loaded. The two bad
    // files therefore cause no message until their tabs are selected.
    QVERIFY(answers.texts.isEmpty());
    QCOMPARE(tabs(dlg), QStringList({"A", "B", "C"}));
    QCOMPARE(dlg.cmbDataType->currentText(), QStringLiteral("ビュー定義"));
    // An unknown key falls back to entry 0 of the term table while its row 2 and column 3 are
    // kept.
    QCOMPARE(rows(dlg.grdHeaderCol), QStringList({"2,3,オブジェクト一覧", ",,"}));
    // A file without a version is refused; a file that is not XML too, and it can be deleted.
    dlg.tabReport->setCurrentIndex(1);
    QCOMPARE(answers.texts, QStringList{"このバージョンのファイルには対応していません。"});
    // A file that cannot be loaded leaves the editor blank instead of showing the values of the
    // previous tab.
    QCOMPARE(dlg.txtName->text(), QString());
    answers.clear();
    dlg.tabReport->setCurrentIndex(2);
    QCOMPARE(answers.texts, QStringList{"指定されたファイルの形式を認識できません。"});
    // The failed load does not count as a change, so leaving or deleting this tab brings no
    // question about saving.
    QVERIFY(!dlg.Changed() && dlg.actDelete->isEnabled());
    dlg.actDelete->trigger();
    QCOMPARE(KvDocItems(TkvDocKind::XlsDef), QStringList({"A", "B"}));
}

void TestFXlsSetup::changeQuestionOnAnotherTab_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("tab");        // the tab shown afterwards
    QTest::addColumn<int>("betaCount");  // Beta's BODYCOUNT afterwards
    QTest::addColumn<QString>("editor"); // the count the editor shows
    // Cancel puts the tab strip back on Beta, tab 1: the editor still shows 44 while the file
    // holds 10.
    QTest::newRow("cancel keeps the edits") << IDCANCEL << 1 << 10 << QStringLiteral("44");
    // No goes on to Gamma, tab 2, whose own count is 10, and Beta's file keeps its 10.
    QTest::newRow("no drops them") << IDNO << 2 << 10 << QStringLiteral("10");
    // Saved, listed again and the first definition shown.
    QTest::newRow("yes saves them") << IDYES << 0 << 44 << QStringLiteral("10");
}

void TestFXlsSetup::changeQuestionOnAnotherTab()
{
    QFETCH(int, answer);
    QFETCH(int, tab);
    QFETCH(int, betaCount);
    QFETCH(QString, editor);
    for (const char *n : {"Alpha", "Beta", "Gamma"})
        writeDef(QLatin1String(n), QStringLiteral("OBJECT"));
    KvDialogAnswers answers(answer);
    TfrmXLSSetup dlg;
    show(dlg);
    dlg.tabReport->setCurrentIndex(1);
    // Moving between tabs without an edit asks nothing, so the question below comes from the
    // changed count alone.
    QVERIFY(answers.texts.isEmpty());
    dlg.txtBodyCount->setText(QStringLiteral("44"));
    dlg.tabReport->setCurrentIndex(2);
    QCOMPARE(answers.texts, QStringList{kChanged});
    // The low four bits of the flags hold the set of buttons; Cancel has to be among them, as it
    // is the answer that stays on the tab.
    QCOMPARE(answers.requests.first().Flags & 0x0F, MB_YESNOCANCEL);
    QCOMPARE(dlg.tabReport->currentIndex(), tab);
    // Whatever the answer, the definition in the editor has to be the one whose tab is selected;
    // otherwise a later save would go to the wrong name.
    QCOMPARE(dlg.txtName->text(), dlg.tabReport->tabText(tab));
    QCOMPARE(dlg.txtBodyCount->text(), editor);
    QCOMPARE(ReadReportDefinition(QStringLiteral("Beta")).BodyCount, betaCount);
    QCOMPARE(dlg.Changed(), answer == IDCANCEL);
}

void TestFXlsSetup::closeAsksToo()
{
    writeDef(QStringLiteral("Alpha"), QStringLiteral("OBJECT"));
    KvDialogAnswers answers(IDCANCEL);
    TfrmXLSSetup dlg;
    show(dlg);
    // A value typed in a cell editor that is still open is committed before the question.
    dlg.grdBodyCol1->setFocus();
    dlg.grdBodyCol1->SetCurrentCell(0, 1);
    // The grid may or may not have a cell editor open here. With one, the text is only placed in
    // it and nothing is committed, so the question below depends on closing to commit it; without
    // one, the value goes through the grid's edit path.
    if (!dlg.grdBodyCol1->InplaceEditor())
        dlg.grdBodyCol1->SetEditText(0, 1, QStringLiteral("0"));
    else
        dlg.grdBodyCol1->InplaceEditor()->setText(QStringLiteral("0"));
    dlg.actExit->trigger();
    QCOMPARE(answers.texts, QStringList{kChanged});
    QVERIFY(dlg.isVisible());
    // Yes with a check failing (the row has no item, the count is 0) keeps the window open.
    dlg.txtBodyCount->setText(QStringLiteral("0"));
    answers.answer = IDYES;
    answers.clear();
    dlg.actExit->trigger();
    // The order counts: first the question, then the message of the check that stopped the save.
    QCOMPARE(answers.texts, QStringList({kChanged, "行の指定が無効です。"}));
    QVERIFY(dlg.isVisible());
    answers.answer = IDNO;
    dlg.actExit->trigger();
    QVERIFY(!dlg.isVisible());
    // The file still has the 10 from writeDef(), so none of the three attempts to close wrote the
    // edited count.
    QCOMPARE(ReadReportDefinition(QStringLiteral("Alpha")).BodyCount, 10);
}

void TestFXlsSetup::menusRebuiltAfterTheEditor()
{
    auto db = std::make_unique<KvTestDatabase>(QStringLiteral("fxlssetup"));
    KV_REQUIRE_DB(*db);
    // Written before the host starts, so the change to the two new names below must come from a
    // rebuild after the editor closes.
    writeDef(QStringLiteral("OLD"), QStringLiteral("OBJECT"));
    FHost.Start(*db, QStringLiteral("public"));
    QVERIFY(FHost.Main->Action(QStringLiteral("actToolReportSetup"))->isEnabled());
    // Runs while the action below has the editor open, standing in for the user. A failed check in
    // it returns from the lambda, not from the test, so the checks of the menus still run.
    TfrmXLSSetup::ExecHook() = [](TfrmXLSSetup *dlg) {
        KvDialogAnswers answers(IDYES);
        // OLD is the sole definition and so the one shown. Its confirmation is the single question
        // counted at the end.
        dlg->actDelete->trigger();
        dlg->actAdd->trigger();
        pickKind(*dlg, 1);
        dlg->txtName->setText(QStringLiteral("NEW & <ONE>"));
        dlg->txtBodyTop->setText(QStringLiteral("4"));
        dlg->txtBodyCount->setText(QStringLiteral("30"));
        dlg->rdoOutputType->button(1)->click();
        dlg->actOk->trigger();
        dlg->actAdd->trigger();
        pickKind(*dlg, 0);
        // The name stays as proposed for this kind, オブジェクト一覧, which is why it is expected in the
        // tabs and menus.
        dlg->txtBodyTop->setText(QStringLiteral("1"));
        dlg->txtBodyCount->setText(QStringLiteral("1"));
        dlg->actOk->trigger();
        QCOMPARE(tabs(*dlg), QStringList({"NEW & <ONE>", "オブジェクト一覧"}));
        QVERIFY(answers.texts.size() == 1);
    };
    FHost.Main->Action(QStringLiteral("actToolReportSetup"))->trigger();
    TfrmXLSSetup::ExecHook() = nullptr;
    // The main window's report menu and the connection window's copy: the definitions with
    // their output modes.
    auto listed = [](QMenu *Menu) {
        QStringList names;
        // The definitions stand before the first separator, and the entries after it are not part
        // of the comparison. The name is read from a property because "&" in the text of an action
        // marks a mnemonic.
        for (QAction *a : Menu->actions()) {
            if (a->isSeparator())
                break;
            names << a->property("kvCaption").toString() + QLatin1Char('|') + QString::number(a->data().toInt());
        }
        return names;
    };
    // The table with output type 1 has mode 2 and the object list mode 0, in the order of the
    // tabs.
    const QStringList expected = {"NEW & <ONE>|2", "オブジェクト一覧|0"};
    QCOMPARE(listed(FHost.Main->mnuReportMenu), expected);
    QCOMPARE(listed(FHost.Form->mnuReport), expected);
    // Stopped here while db still exists; cleanup() runs after this function has returned and
    // destroyed it.
    FHost.Stop();
}

void TestFXlsSetup::layoutKept()
{
    // Changes the layout while the editor is open; ShowWindow() has stored it by the time it
    // returns, as the checks below read it from the settings.
    TfrmXLSSetup::ExecHook() = [](TfrmXLSSetup *dlg) {
        dlg->resize(900, 640);
        dlg->grdBodyCol2->setColumnWidth(2, 211);
        dlg->grdHeaderCol->setColumnWidth(0, 61);
    };
    TfrmXLSSetup::ShowWindow();
    QVERIFY(SettingsRegistry->OpenKey(QStringLiteral("GUI\\XLSSETUP"), false));
    // The value name is the name of the grid followed by the column: "BODY2" and column 2 give
    // BODY22. The default 0 differs from the widths expected here, so a value that was not stored
    // fails.
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("BODY22"), 0), 211);
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("HEADER0"), 0), 61);
    // Column 0 of the first body grid was not touched; its width of 50 shows that unchanged
    // columns are stored as well.
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("BODY10"), 0), 50);
    QCOMPARE(SettingsRegistry->GetInteger(QStringLiteral("Width"), 0), 900);
    SettingsRegistry->CloseKey();
    // Read again when the editor opens next.
    QSize size;
    int body2 = 0, header0 = 0;
    // Copies the values out, since they are compared after the editor has closed.
    TfrmXLSSetup::ExecHook() = [&](TfrmXLSSetup *dlg) {
        size = dlg->size();
        body2 = dlg->grdBodyCol2->columnWidth(2);
        header0 = dlg->grdHeaderCol->columnWidth(0);
    };
    TfrmXLSSetup::ShowWindow();
    QCOMPARE(size, QSize(900, 640));
    QCOMPARE(body2, 211);
    QCOMPARE(header0, 61);
}

void TestFXlsSetup::screenshot()
{
    writeDef(QStringLiteral("テーブル定義書"), QStringLiteral("TABLE"),
             {{"TABLENAME", 2, 3}, {"SCHEMA", 2, 8}, {"COMMENT", 3, 3}},
             {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}, {"DTYPE", 1, 4}, {"LENGTH", 1, 5}, {"NOTNULL", 1, 6}},
             QStringLiteral("/home/user/templates/table.xlsx"));
    writeDef(QStringLiteral("オブジェクト一覧"), QStringLiteral("OBJECT"));
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    TfrmXLSSetup dlg;
    show(dlg);
    // オブジェクト一覧 sorts before テーブル定義書, so the table definition, written first, is on tab 1.
    dlg.tabReport->setCurrentIndex(1);
    QCOMPARE(dlg.txtName->text(), QStringLiteral("テーブル定義書"));
    QCOMPARE(dlg.PickList(0).size(), 7);
    const QImage image = dlg.grab().toImage();
    QVERIFY(!image.isNull() && image.width() > 400);
    // The picture is written only if the variable names a folder; a normal run checks the grab and
    // leaves no file.
    if (!dir.isEmpty())
        QVERIFY(image.save(dir + QStringLiteral("/xlssetup.png")));
}

void TestFXlsSetup::tabsShownWhenOpened_data()
{
    QTest::addColumn<QStringList>("names");
    // The names have to be listed in the order of the tabs, as they are compared with the strip
    // and used by index.
    QTest::newRow("one") << QStringList{QStringLiteral("単独")};
    QTest::newRow("three") << QStringList{QStringLiteral("オブジェクト一覧"), QStringLiteral("テーブル定義書"), QStringLiteral("ビュー定義書")};
}

// The editor opened as the menu opens it, on a folder that holds definitions: the tab strip as
// shown has its height, every tab's rectangle lies in it with its name drawn there (pixels of
// more than the background in the grabbed picture), and a click on a tab shows its definition.
void TestFXlsSetup::tabsShownWhenOpened()
{
    QFETCH(QStringList, names);
    for (const QString &n : names)
        writeDef(n, QStringLiteral("OBJECT"), {}, {{"SEQ", 1, 1}});
    // The checks sit inside the hook, so without this flag the test would pass if the hook were
    // never called.
    bool ran = false;
    TfrmXLSSetup::ExecHook() = [&](TfrmXLSSetup *d) {
        ran = true;
        // The hook shows the window itself and waits, because the positions and the picture need a
        // laid-out, visible dialog.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QTabBar *bar = d->tabReport;
        QCOMPARE(tabs(*d), names);
        QVERIFY2(bar->isVisible() && bar->height() >= bar->sizeHint().height() && bar->height() > 10,
                 qPrintable(QStringLiteral("tab strip %1 high").arg(bar->height())));
        const QImage image = d->grab().toImage();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // A tab that is scrolled away or cut off by the strip fails here, before its pixels
            // are looked at.
            QVERIFY2(!tab.isEmpty() && bar->rect().contains(tab), qPrintable(names[i]));
            // tabRect() is relative to the strip while the picture shows the whole dialog, so the
            // corner is mapped to the dialog first.
            const QRect shown(bar->mapTo(d, tab.topLeft()), tab.size());
            QSet<QRgb> colours;
            // QImage::copy() fills parts outside the picture with made-up pixels; the intersection
            // keeps them out of the colour count.
            const QImage part = image.copy(shown.intersected(image.rect()));
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    colours.insert(part.pixel(x, y));
            // A tab with a plain background and frame has few colours, while the smoothed edges of
            // drawn text add many shades.
            QVERIFY2(colours.size() > 4, qPrintable(names[i] + QStringLiteral(": nothing drawn")));
        }
        const int last = bar->count() - 1;
        // With three names the click has to move from the first tab to the third; with one it
        // checks that the click leaves its definition shown.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(last).center());
        QCOMPARE(bar->currentIndex(), last);
        QCOMPARE(d->txtName->text(), names[last]);
        const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
        // Both data rows reach this line; the size test limits the picture to the run with three
        // tabs.
        if (!dir.isEmpty() && names.size() == 3)
            QVERIFY(image.save(dir + QStringLiteral("/xlssetup_three.png")));
    };
    TfrmXLSSetup::ShowWindow();
    QVERIFY(ran);
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below
// it; without that the meta-object functions would be missing when linking.
KV_TEST_MAIN(TestFXlsSetup)
#include "test_fxlssetup.moc"

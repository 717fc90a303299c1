// The test-data generator window: how it opens on a table, its modes, the checks before a run,
// and the run and test run through the generator's engine with the log and the data frame.
#include "fdatagen.h"

#include "fdatagen_catalog.h"
#include "fdatagen_column.h"
#include "fdatagen_run.h"
#include "fdatagen_settings.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvtoolbar.h"
#include "kvwait.h"
#include "rdata.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("データ生成ツール");
// Both the load and the save of the window size open this registry key, so the two have to keep
// using the same path.
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\DATAGENERATE");
const QString AskLoad = QStringLiteral("前回の設定値を読み込みますか？");
const QString AskGenerate = QStringLiteral("データを生成します。よろしいですか？");
const QString AskUpdate = QStringLiteral("データを更新します。よろしいですか？");
const QString AskTest = QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                       "(実際にテーブルにはデータは生成されません。)よろしいですか？");
const QString MsgTestFailed = QStringLiteral("テストに失敗しました。");
const QString kEscHint = QStringLiteral("[ESC]キーを押すと処理を中断");

// List columns.
enum { colName, colType, colNotNull, colSetType, colParam };

// Set while ShowWindow runs and null otherwise. As a QPointer it also clears itself when the
// window is destroyed, so Current() cannot hand out a dead pointer after an exception.
QPointer<TfrmDataGenerate> s_current;

// The cast gives null when there is no main window or it is of another type, so callers test the
// result before using it.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// Picks the window the dialog is placed over: the main window first, then the top-level window of
// the owner, and null when there is neither. ShowWindow centres on this parent.
QWidget *dialogParent(TfrmObject *AOwner)
{
    if (TfrmMain *m = mainWindow())
        return m;
    return AOwner ? AOwner->window() : nullptr;
}

// The plain-text look of the log: every syntax colour is the font colour, no bracket marks.
void plainLog(TkvMemo *Memo)
{
    // A copy is changed here, so the user's shared editor options stay as they are for the other
    // editors.
    TkvEditorOption plain = EditorOption;
    plain.CommentColor = plain.ConstColor = plain.ReserveColor = plain.FontColor;
    plain.CommentBkColor = plain.ConstBkColor = plain.ReserveBkColor = plain.Color;
    Memo->ApplyEditorOption(plain, QStringList());
    Memo->setBraceMatching(QsciScintilla::NoBraceMatch);
}

// Builds one of the three count fields. Nine characters hold at most 999999999, which stays below
// the 32-bit limit of 2147483647, so the value fits the int read in RunSettings. A leading minus
// uses up one of the nine until absoluteCount removes it.
TkvNumEdit *countEdit(QWidget *Parent, const char *Name)
{
    auto *e = new TkvNumEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetAllowMinus(true); // a minus typed is turned into the absolute value
    e->setMaxLength(9);
    e->setFixedWidth(90);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Watches Escape for the whole run: a press at any moment is remembered until the run polls it,
// and input meant for other windows waits meanwhile.
struct EscapeWatch {
    EscapeWatch() { KvEscapePoll::Begin(); }
    ~EscapeWatch() { KvEscapePoll::End(); }
    // A copy would call End a second time for a single Begin, so copying is ruled out.
    EscapeWatch(const EscapeWatch &) = delete;
    EscapeWatch &operator=(const EscapeWatch &) = delete;
};

} // namespace

// The hook lives in a function-local static and is returned by reference, so a caller installs one
// by assigning to the result. It is empty until then, and ShowWindow skips an empty hook.
std::function<void(TfrmDataGenerate *)> &TfrmDataGenerate::ShownHook()
{
    static std::function<void(TfrmDataGenerate *)> hook;
    return hook;
}

TfrmDataGenerate *TfrmDataGenerate::Current()
{
    return s_current.data();
}

// Builds the whole window without showing it. The controls have to exist before their texts are
// set, and the table's names have to be in cmbSchema and txtName before ReadColumns, which takes
// them from there. An exception from that read leaves through the constructor, so ShowWindow never
// reaches show().
TfrmDataGenerate::TfrmDataGenerate(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName)
    : TkvForm(AOwner, dialogParent(AOwner)), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmDataGenerate"));
    // ShowWindow owns the window through a unique_ptr. If Qt also deleted it on close, it would be
    // destroyed twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A dialog over the main window: it stays on top, nothing else takes input while it is open,
    // and it has no task-bar button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(kCaption);
    setWindowIcon(KvIcon(103));
    buildControls();
    cmbSchema->setEditText(Schema);
    txtName->setText(ObjectName);
    // The parent table is first assumed to be in the same schema; ReadColumns replaces this when a
    // foreign key names another one.
    cmbMasterSchema->setEditText(Schema);
    pagGenerate->setCurrentWidget(tabOption);
    fraColumn->SetContext(AOwner, Schema);
    FormCreate();
    plainLog(txtLog);
    // The condition is a line or two: the user's editor without the ruler and line numbers.
    TkvEditorOption compact = EditorOption;
    compact.ShowRuler = false;
    compact.ShowRecNo = false;
    txtWhere->ApplyEditorOption(compact, ReserveWordList);
    // The fixed value's editor has no left margin bar.
    TkvEditorOption noMargin = EditorOption;
    noMargin.ShowRecNo = false;
    fraColumn->txtVariable->ApplyEditorOption(noMargin, ReserveWordList);
    ReadColumns();
}

TfrmDataGenerate::~TfrmDataGenerate() = default;

// Creates the controls, lays them out and connects them. The widgets are owned by their Qt
// parents, so nothing here is deleted by hand. The connections come last, so setting initial
// states above them runs no handler.
void TfrmDataGenerate::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar: the three commands and the table, which cannot be changed here.
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExec = tolCmd->addAction(KvIcon(28), QStringLiteral("実行(&E)"));
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnTest = tolCmd->addAction(KvIcon(43), QStringLiteral("テスト(&T)"));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnExit = tolCmd->addAction(KvIcon(42), QStringLiteral("終了(&X)"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    tolCmd->addSeparator();
    auto *pnlTable = new QWidget(tolCmd);
    pnlTable->setObjectName(QStringLiteral("pnlTable"));
    {
        auto *h = new QHBoxLayout(pnlTable);
        h->setContentsMargins(8, 0, 4, 0);
        cmbSchema = new TkvComboBox(pnlTable);
        cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
        cmbSchema->setEditable(true);
        cmbSchema->setMinimumWidth(130);
        txtName = new TkvStrEdit(pnlTable);
        txtName->setObjectName(QStringLiteral("txtName"));
        txtName->setMinimumWidth(200);
        h->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlTable));
        h->addWidget(cmbSchema);
        h->addSpacing(8);
        h->addWidget(new QLabel(QStringLiteral("名前"), pnlTable));
        h->addWidget(txtName);
        // Disabling the panel locks both fields at once. Their texts still matter: ReadColumns
        // reads the table they name, and the saved settings are looked up by txtName.
        pnlTable->setEnabled(false);
    }
    tolCmd->addWidget(pnlTable);
    layout->addWidget(tolCmd);

    pagGenerate = new QTabWidget(this);
    pagGenerate->setObjectName(QStringLiteral("pagGenerate"));
    tabOption = new QWidget(pagGenerate);
    tabOption->setObjectName(QStringLiteral("tabOption"));
    tabLog = new QWidget(pagGenerate);
    tabLog->setObjectName(QStringLiteral("tabLog"));
    pagGenerate->addTab(tabOption, QStringLiteral("オプション"));
    pagGenerate->addTab(tabLog, QStringLiteral(" 結果"));
    layout->addWidget(pagGenerate, 1);

    // The option page: the method, the column list and the column settings.
    auto *optionLayout = new QVBoxLayout(tabOption);
    optionLayout->setContentsMargins(6, 6, 6, 6);
    grpMethod = new QGroupBox(QStringLiteral(" データ生成方法 "), tabOption);
    grpMethod->setObjectName(QStringLiteral("grpMethod"));
    {
        auto *g = new QGridLayout(grpMethod);
        g->setContentsMargins(8, 4, 8, 4);
        g->setVerticalSpacing(3);
        rdoNormal = new QRadioButton(QStringLiteral("通常のデータ生成"), grpMethod);
        rdoNormal->setObjectName(QStringLiteral("rdoNormal"));
        rdoNormal->setChecked(true);
        lblCount = new QLabel(QStringLiteral("作成件数"), grpMethod);
        txtCount = countEdit(grpMethod, "txtCount");
        rdoMaster = new QRadioButton(QStringLiteral("親テーブルのデータに従属するデータを作成"), grpMethod);
        rdoMaster->setObjectName(QStringLiteral("rdoMaster"));
        lblMaster = new QLabel(QStringLiteral("親テーブル名"), grpMethod);
        cmbMasterSchema = new TkvComboBox(grpMethod);
        cmbMasterSchema->setObjectName(QStringLiteral("cmbMasterSchema"));
        cmbMasterSchema->setEditable(true);
        cmbMasterSchema->setMinimumWidth(130);
        cmbMasterTable = new TkvComboBox(grpMethod);
        cmbMasterTable->setObjectName(QStringLiteral("cmbMasterTable"));
        cmbMasterTable->setEditable(true);
        cmbMasterTable->setMinimumWidth(180);
        lblCount2 = new QLabel(QStringLiteral("親テーブル１件あたりの子テーブルの件数"), grpMethod);
        txtCountFrom = countEdit(grpMethod, "txtCountFrom");
        lblCount3 = new QLabel(QStringLiteral("～"), grpMethod);
        txtCountTo = countEdit(grpMethod, "txtCountTo");
        rdoUpdate = new QRadioButton(QStringLiteral("既存データのUPDATE(※主キーのないテーブルには行えません)"), grpMethod);
        rdoUpdate->setObjectName(QStringLiteral("rdoUpdate"));
        lblWhere = new QLabel(QStringLiteral("条件指定(WHERE句以降を記述)"), grpMethod);
        txtWhere = new TkvMemo(grpMethod);
        txtWhere->setObjectName(QStringLiteral("txtWhere"));
        txtWhere->setMarginWidth(0, 0);
        txtWhere->setMarginWidth(1, 0);
        txtWhere->setFixedHeight(56);
        auto *hint1 = new QLabel(QStringLiteral("※マスクデータを作成する場合、該当項目の設定値を「固定値」、内容を'*****'などとし、"),
                                 grpMethod);
        auto *hint2 = new QLabel(QStringLiteral("　その他の項目の設定値は「未指定」としてください。"), grpMethod);

        // The row counter moves on only after the last item of a row, so the normal mode's button
        // and its count share row 0. The parent mode then takes rows 1 and 2, and the update mode
        // rows 3 to 7.
        int r = 0;
        g->addWidget(rdoNormal, r, 0, 1, 2);
        auto *countRow = new QHBoxLayout;
        countRow->addWidget(lblCount);
        countRow->addWidget(txtCount);
        countRow->addStretch();
        g->addLayout(countRow, r++, 2);
        g->addWidget(rdoMaster, r++, 0, 1, 3);
        auto *masterRow = new QHBoxLayout;
        masterRow->addWidget(lblMaster);
        masterRow->addWidget(cmbMasterSchema);
        masterRow->addWidget(new QLabel(QStringLiteral("."), grpMethod));
        masterRow->addWidget(cmbMasterTable);
        masterRow->addSpacing(16);
        masterRow->addWidget(lblCount2);
        masterRow->addWidget(txtCountFrom);
        masterRow->addWidget(lblCount3);
        masterRow->addWidget(txtCountTo);
        masterRow->addStretch();
        g->addLayout(masterRow, r++, 1, 1, 2);
        g->addWidget(rdoUpdate, r++, 0, 1, 3);
        g->addWidget(lblWhere, r++, 1, 1, 2);
        g->addWidget(txtWhere, r++, 1, 1, 2);
        g->addWidget(hint1, r++, 1, 1, 2);
        g->addWidget(hint2, r++, 1, 1, 2);
        // Column 0 serves as the indent: the fields belonging to a mode start in column 1, at
        // least 16 pixels to the right of the radio buttons.
        g->setColumnMinimumWidth(0, 16);
        g->setColumnStretch(2, 1);
    }
    optionLayout->addWidget(grpMethod);

    auto *split = new QSplitter(Qt::Vertical, tabOption);
    split->setObjectName(QStringLiteral("splColumn"));
    split->setChildrenCollapsible(false);
    lstColumn = new TkvListView(split);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setHeaderLabels({QStringLiteral("項目名"), QStringLiteral("データ型"), QStringLiteral("必須"),
                                QStringLiteral("設定値"), QStringLiteral("パラメータ")});
    lstColumn->setRootIsDecorated(false);
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows must stay in the order of FTable.Columns, because SelectColumn, UpdateColumnTexts and
    // rdoNormalClick use a column's index as its row number. Sorting, or clickable headers that
    // lead to it, would write texts to the wrong column.
    lstColumn->setSortingEnabled(false);
    lstColumn->SetSortID(0);
    lstColumn->header()->setSectionsClickable(false);
    lstColumn->header()->setStretchLastSection(true);
    lstColumn->setColumnWidth(colName, 160);
    lstColumn->setColumnWidth(colType, 120);
    lstColumn->setColumnWidth(colNotNull, 40);
    lstColumn->setColumnWidth(colSetType, 140);
    fraColumn = new TfraDataGenColumn(split);
    split->addWidget(lstColumn);
    split->addWidget(fraColumn);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({240, 260});
    optionLayout->addWidget(split, 1);

    // The result page: the log, or the test run's rows.
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    txtLog = new TkvMemo(tabLog);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setWrapMode(QsciScintilla::WrapNone);
    // The data frame and the log share the result page. btnExecClick shows the log and hides the
    // frame, and btnTestClick does the reverse, so the page holds one of them at a time.
    fraData = new TfraData(this);
    fraData->setParent(tabLog);
    fraData->hide();
    // The rows of a test run are for viewing, so the frame's commands for updating, exporting,
    // copying, inserting and deleting are hidden. An action that is null is skipped.
    for (QAction *a : {fraData->btnUpdate, fraData->btnExcel, fraData->btnCopy, fraData->btnIns, fraData->btnDel})
        if (a)
            a->setVisible(false);
    stsDatagen = new QStatusBar(tabLog);
    stsDatagen->setObjectName(QStringLiteral("stsDatagen"));
    stsDatagen->setSizeGripEnabled(false);
    // A permanent widget sits at the right of the bar and is not covered by showMessage, so the
    // Escape hint stays readable while runStatus changes the text beside it.
    stsDatagen->addPermanentWidget(new QLabel(kEscHint, stsDatagen));
    logLayout->addWidget(txtLog, 1);
    logLayout->addWidget(fraData, 1);
    logLayout->addWidget(stsDatagen);

    // Events.
    connect(btnExec, &QAction::triggered, this, KvGuarded([this] { btnExecClick(); }));
    connect(btnTest, &QAction::triggered, this, KvGuarded([this] { btnTestClick(); }));
    connect(btnExit, &QAction::triggered, this, KvGuarded([this] { btnExitClick(); }));
    for (QRadioButton *r : {rdoNormal, rdoMaster, rdoUpdate})
        connect(r, &QRadioButton::clicked, this, KvGuarded([this] { rdoNormalClick(); }));
    // The two parent lists are filled when they are dropped down, so opening the window does not
    // read the schemas and tables for them.
    cmbMasterSchema->OnDropDown = KvGuarded([this] { cmbMasterSchemaDropDown(); });
    cmbMasterTable->OnDropDown = KvGuarded([this] { cmbMasterTableDropDown(); });
    for (TkvComboBox *c : {cmbMasterSchema, cmbMasterTable})
        connect(c, &QComboBox::activated, this, KvGuarded([this] { cmbMasterTableSelect(); }));
    for (TkvNumEdit *e : {txtCount, txtCountFrom, txtCountTo})
        connect(e, &QLineEdit::textEdited, this, KvGuarded([this, e] { absoluteCount(e); }));
    // Moving the current row shows that column in the settings frame. The index comes from the
    // item's data, and -1 stands for no current row. The frame also gets the mode, since the set
    // types it offers depend on it.
    connect(lstColumn, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Item) {
        KvGuard([&] {
            const int index = Item ? Item->data(colName, Qt::UserRole).toInt() : -1;
            fraColumn->SelectColumn(&FTable, index, rdoMaster->isChecked());
        });
    });
    // When the frame has stored a column's settings into FTable, the row's two setting texts are
    // rebuilt from the record, which keeps the list and the records in step.
    fraColumn->OnStored = [this](int Index) { UpdateColumnTexts(Index); };
}

// Gives the columns their first settings, saved ones if the user accepts them and defaults
// otherwise, then brings the controls in line. It relies on ReadColumns having filled FTable and
// FMasterColumns, because the defaults are chosen from both.
void TfrmDataGenerate::FormActivate()
{
    TkvWaitCursor wait;
    bool defaults = true;
    if (GenSettingsExist(txtName->text()) && ShowMsg(AskLoad, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        defaults = false;
        // Loading starts from what the controls show now, and the column settings go straight into
        // FTable.Columns. The run settings reach the controls only when the load reports Loaded.
        TGenRunSettings run = RunSettings();
        if (LoadGenSettings(txtName->text(), run, FTable.Columns) == TGenLoad::Loaded)
            applyRunSettings(run);
    }
    if (defaults)
        SetDefaultTypes(FTable, rdoMaster->isChecked(), FMasterColumns, QDateTime::currentDateTime());
    // Every record passes through the controls: a set type its column's list does not offer
    // becomes no setting, and the list texts follow the records.
    for (int i = lstColumn->topLevelItemCount() - 1; i >= 0; --i) {
        // The frame shows and stores the column it has selected, so the selection has to come
        // before the two calls below. The loop runs from the last row to the first and so ends on
        // the top row.
        SelectColumn(i);
        fraColumn->ShowColumnParams();
        fraColumn->StoreColumnParams();
    }
    // The radio buttons were set with setChecked, which emits no clicked signal, so the handler is
    // called by hand to enable the right fields and drop parent settings that do not fit the mode.
    rdoNormalClick();
    // A table without columns has no row to select; -1 then tells the frame to show none.
    SelectColumn(lstColumn->topLevelItemCount() > 0 ? 0 : -1);
}

// Creates the window, shows it, fills in its settings and then runs a local event loop until
// closeEvent ends it, so the caller gets control back after the close. The unique_ptr destroys the
// window on return or on an exception.
void TfrmDataGenerate::ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName)
{
    std::unique_ptr<TfrmDataGenerate> w(new TfrmDataGenerate(AOwner, Schema, ObjectName));
    if (QWidget *p = w->parentWidget()) {
        // Centres the window on its parent. With the parent's centre at (960, 540) and a window of
        // 900 by 780, the top left corner goes to (960 - 450, 540 - 390), that is (510, 150).
        const QRect r = p->frameGeometry();
        w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    s_current = w.get();
    w->show();
    QEventLoop loop;
    // Set before FormActivate, whose question box already processes events, so closeEvent can find
    // the loop from here on.
    w->FLoop = &loop;
    // The settings offer and the defaults come once the window stands.
    KvGuard([&] { w->FormActivate(); });
    // The window can already be closed when FormActivate returns, and then the hook must not be
    // called on it.
    if (ShownHook() && !w->FClosed) {
        QPointer<TfrmDataGenerate> guard(w.get());
        std::function<void(TfrmDataGenerate *)> hook = ShownHook();
        // A zero timer fires once the loop below is running, so a hook that closes the window can
        // end that loop. The hook is captured as a copy, so a later change of ShownHook does not
        // affect this call, and the timer is dropped if the window is destroyed first.
        QTimer::singleShot(0, w.get(), [hook, guard] {
            if (guard)
                KvGuard([&] { hook(guard.data()); });
        });
    }
    // Quitting a loop that has not started has no effect. If the window was closed before this
    // point, exec() would wait for a close that has already happened, so FClosed is tested first.
    if (!w->FClosed)
        loop.exec();
    // The loop is a local declared after the window, so it is destroyed first. Clearing the
    // pointer keeps a late close event from calling quit() on a dead loop.
    w->FLoop = nullptr;
    s_current = nullptr;
}

// The base class handles the event first and may refuse it. Only an accepted close marks the
// window closed and ends the modal loop; after a refusal ShowWindow goes on waiting.
void TfrmDataGenerate::closeEvent(QCloseEvent *e)
{
    TkvForm::closeEvent(e);
    if (e->isAccepted()) {
        FClosed = true;
        if (FLoop)
            FLoop->quit();
    }
}

void TfrmDataGenerate::btnExitClick()
{
    close();
}

void TfrmDataGenerate::LoadWindowSettings()
{
    // The default size is applied first, so it remains in force when the registry key cannot be
    // opened.
    resize(900, 780);
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvReadWindowSize(this);
    SettingsRegistry->CloseKey();
}

void TfrmDataGenerate::SaveWindowSettings()
{
    // The size of a maximized or minimized window is not one to restore, so the previously stored
    // size is left in place.
    if (isMaximized() || isMinimized())
        return;
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->CloseKey();
}

// Reads the table named in the tool bar and rebuilds the list, one row per column in the order of
// FTable.Columns. It then proposes a parent table and loads the parent's columns, which
// FormActivate later needs for the default set types.
void TfrmDataGenerate::ReadColumns()
{
    TkvWaitCursor wait(Qt::BusyCursor);
    lstColumn->clear();
    FTable = ReadGenTable(FOwner->dbsMain, cmbSchema->currentText(), txtName->text());
    for (int i = 0; i < FTable.Columns.size(); ++i) {
        const TColParams &c = FTable.Columns[i];
        auto *item = new TkvListItem(QStringList{c.ColumnName, c.TypeText, c.NotNull ? QStringLiteral("Y") : QString(),
                                                 QString(), QString()});
        // The column's index in FTable travels with the row; the selection handler and
        // rdoNormalClick read it back to tell the frame which record to show.
        item->setData(colName, Qt::UserRole, i);
        item->setTextAlignment(colNotNull, Qt::AlignCenter);
        // Key columns show the index icon; the others keep its room, so the names line up.
        if (FTable.IsPrimary(c.ColumnName)) {
            item->setIcon(colName, KvIcon(46));
        } else {
            // A view whose icon size has not been set reports an invalid size, so 16 by 16 is used
            // instead; a pixmap of invalid size would reserve no room.
            QPixmap blank(lstColumn->iconSize().isValid() ? lstColumn->iconSize() : QSize(16, 16));
            blank.fill(Qt::transparent);
            item->setIcon(colName, QIcon(blank));
        }
        lstColumn->addTopLevelItem(item);
    }
    // A single-column foreign key proposes the parent mode with the table it references.
    if (!FTable.Foreign1.isEmpty() && !FTable.MasterTable.isEmpty()) {
        rdoMaster->setChecked(true);
        cmbMasterSchema->setEditText(FTable.MasterSchema);
        cmbMasterTable->setEditText(FTable.MasterTable);
    }
    // Called whether or not a foreign key was found, because setEditText does not emit activated.
    // Without a parent table name it simply leaves the column list empty.
    cmbMasterTableSelect();
    fraColumn->SetTemplateNames(GenTemplateNames());
}

// Normal is the answer when neither of the other two buttons is checked, so a result is given even
// if no button is.
TGenMode TfrmDataGenerate::Mode() const
{
    if (rdoMaster->isChecked())
        return TGenMode::Master;
    if (rdoUpdate->isChecked())
        return TGenMode::Update;
    return TGenMode::Normal;
}

// Every field is read whatever the mode, so the values of the modes not in use are saved too and
// come back with the next load.
TGenRunSettings TfrmDataGenerate::RunSettings() const
{
    TGenRunSettings r;
    r.Mode = Mode();
    r.Count = qint64(txtCount->ValueFloat());
    r.MasterSchema = cmbMasterSchema->currentText();
    r.MasterTable = cmbMasterTable->currentText();
    r.CountFrom = txtCountFrom->ValueInt();
    r.CountTo = txtCountTo->ValueInt();
    r.Where = txtWhere->text();
    return r;
}

// Puts loaded run settings into the controls. It does not enable or disable fields, since
// setChecked emits no clicked signal; FormActivate calls rdoNormalClick afterwards for that.
void TfrmDataGenerate::applyRunSettings(const TGenRunSettings &Run)
{
    switch (Run.Mode) {
    case TGenMode::Normal:
        rdoNormal->setChecked(true);
        break;
    case TGenMode::Master:
        rdoMaster->setChecked(true);
        break;
    case TGenMode::Update:
        rdoUpdate->setChecked(true);
        break;
    }
    txtCount->setText(QString::number(Run.Count));
    txtCountFrom->setText(QString::number(Run.CountFrom));
    txtCountTo->setText(QString::number(Run.CountTo));
    cmbMasterSchema->setEditText(Run.MasterSchema);
    cmbMasterTable->setEditText(Run.MasterTable);
    txtWhere->setText(Run.Where);
    // Setting the combo texts by code does not emit activated, so the parent's columns are read
    // again here for the table just set.
    cmbMasterTableSelect();
}

// A new current row reaches the frame through currentItemChanged. Selecting the row that is
// already current emits nothing, so the frame is then told directly, which refreshes it. An index
// outside the list counts as none: 5 in a list of three rows clears the current row and passes -1.
void TfrmDataGenerate::SelectColumn(int Index)
{
    QTreeWidgetItem *item = Index >= 0 && Index < lstColumn->topLevelItemCount() ? lstColumn->topLevelItem(Index) : nullptr;
    if (item && lstColumn->currentItem() != item) {
        lstColumn->setCurrentItem(item);
    } else {
        if (!item)
            lstColumn->setCurrentItem(nullptr);
        fraColumn->SelectColumn(&FTable, item ? Index : -1, rdoMaster->isChecked());
    }
    if (item)
        item->setSelected(true);
}

// Rebuilds the two texts from the record. A record of type stNone may mean that nothing was chosen
// or that "未指定" was picked; the record cannot tell them apart, so the frame's combo box decides,
// and only for the column it is showing. Otherwise both texts are blank.
void TfrmDataGenerate::UpdateColumnTexts(int Index)
{
    if (Index < 0 || Index >= FTable.Columns.size() || Index >= lstColumn->topLevelItemCount())
        return;
    const TColParams &c = FTable.Columns[Index];
    QTreeWidgetItem *item = lstColumn->topLevelItem(Index);
    QString caption;
    if (c.SetType != TSetType::stNone)
        caption = SetTypeCaption(c.SetType);
    else if (fraColumn->ColumnIndex() == Index && fraColumn->cmbSetType->currentIndex() >= 0)
        caption = fraColumn->cmbSetType->currentText(); // "未指定" chosen
    item->setText(colSetType, caption);
    item->setText(colParam, c.SetType == TSetType::stNone && caption.isEmpty() ? QString() : GenParamText(c));
}

// Makes the window follow the checked mode: enables the fields of that mode, drops parent settings
// that need a parent row, reloads the parent's columns and refreshes the frame. It is also called
// directly by FormActivate, because a mode set by code does not emit clicked.
void TfrmDataGenerate::rdoNormalClick()
{
    const bool normal = rdoNormal->isChecked(), master = rdoMaster->isChecked(), update = rdoUpdate->isChecked();
    lblCount->setEnabled(normal);
    txtCount->setEnabled(normal);
    for (QWidget *w : std::initializer_list<QWidget *>{lblMaster, cmbMasterSchema, cmbMasterTable, lblCount2, lblCount3,
                                                        txtCountFrom, txtCountTo})
        w->setEnabled(master);
    lblWhere->setEnabled(update);
    txtWhere->setEnabled(update);
    // Outside the parent mode there is no parent row to read: columns on 親テーブル値 get no
    // setting (the update mode's lists do not offer it either).
    if (!master) {
        // The indexes are collected before the records are cleared, because afterwards nothing
        // would show which columns had been on stMaster and their rows would keep the old texts.
        QList<int> cleared;
        for (int i = 0; i < FTable.Columns.size(); ++i)
            if (FTable.Columns[i].SetType == TSetType::stMaster)
                cleared << i;
        GenClearMasterColumns(FTable);
        for (int i : cleared) {
            lstColumn->topLevelItem(i)->setText(colSetType, QString());
            lstColumn->topLevelItem(i)->setText(colParam, QString());
        }
    }
    cmbMasterTableSelect();
    // The selected column's list follows the mode.
    if (QTreeWidgetItem *item = lstColumn->currentItem())
        fraColumn->SelectColumn(&FTable, item->data(colName, Qt::UserRole).toInt(), master);
}

void TfrmDataGenerate::cmbMasterSchemaDropDown()
{
    if (!FOwner)
        return;
    QStringList schemas;
    // The schemas are read before the combo box is emptied, so a read that raises leaves the
    // present list and text alone.
    FOwner->GetSchemaInfo(schemas, false);
    // clear() also wipes the edit text, so what the user typed is kept and put back once the items
    // are in. The blocker keeps the refill from emitting signals as if the user had chosen
    // something.
    const QString current = cmbMasterSchema->currentText();
    const QSignalBlocker block(cmbMasterSchema);
    cmbMasterSchema->clear();
    cmbMasterSchema->addItems(schemas);
    cmbMasterSchema->setEditText(current);
}

void TfrmDataGenerate::cmbMasterTableDropDown()
{
    if (!FOwner)
        return;
    QStringList tables;
    // The tables offered are those of the schema now in cmbMasterSchema, so each drop-down follows
    // the latest schema text.
    FOwner->GetObject(tables, cmbMasterSchema->currentText(), QStringLiteral("TABLE"));
    const QString current = cmbMasterTable->currentText();
    const QSignalBlocker block(cmbMasterTable);
    cmbMasterTable->clear();
    cmbMasterTable->addItems(tables);
    cmbMasterTable->setEditText(current);
}

// Reloads the parent's column names for the table now named and passes them to the frame. A blank
// schema or table, or an owner that is gone, gives an empty list, which is passed on as well so
// that the frame does not keep the names of an earlier parent.
void TfrmDataGenerate::cmbMasterTableSelect()
{
    FMasterColumns.clear();
    const QString schema = cmbMasterSchema->currentText().trimmed(), table = cmbMasterTable->currentText().trimmed();
    if (FOwner && !schema.isEmpty() && !table.isEmpty())
        FMasterColumns = ReadGenColumnNames(FOwner->dbsMain, cmbMasterSchema->currentText(), cmbMasterTable->currentText());
    fraColumn->SetMasterColumns(FMasterColumns);
}

// Removes a typed minus and moves the cursor back with the text: "-12" with the cursor at 3
// becomes "12" with the cursor at 2. The qMax keeps the position from falling below 0. setText
// does not emit textEdited, so this does not call itself again.
void TfrmDataGenerate::absoluteCount(TkvNumEdit *Edit)
{
    const QString text = Edit->text();
    if (text.startsWith(QLatin1Char('-'))) {
        const int pos = Edit->cursorPosition();
        Edit->setText(text.mid(1));
        Edit->setCursorPosition(qMax(0, pos - 1));
    }
}

// Runs the checks on the records and the control values and, on a failure, leads the user to the
// cause. The option page is brought up first, because a control on a hidden page cannot take the
// focus.
bool TfrmDataGenerate::InputCheck()
{
    const TGenCheck check = GenInputCheck(FTable, RunSettings(), FOwner ? FOwner->dbsMain : nullptr);
    if (check.Ok())
        return true;
    ShowMsg(check.Message, MB_ICONWARNING);
    pagGenerate->setCurrentWidget(tabOption);
    if (check.Column >= 0) {
        // The column is selected before the switch below, so that txtStrDigit belongs to the
        // failing column when it gets the focus. A control named by the check takes the focus over
        // from the list.
        SelectColumn(check.Column);
        lstColumn->setFocus();
    }
    switch (check.Control) {
    case TGenCheck::fcCount:
        txtCount->setFocus();
        break;
    case TGenCheck::fcMasterSchema:
        cmbMasterSchema->setFocus();
        break;
    case TGenCheck::fcMasterTable:
        cmbMasterTable->setFocus();
        break;
    case TGenCheck::fcCountFrom:
        txtCountFrom->setFocus();
        break;
    case TGenCheck::fcCountTo:
        txtCountTo->setFocus();
        break;
    case TGenCheck::fcStrDigit:
        fraColumn->txtStrDigit->setFocus();
        break;
    case TGenCheck::fcColumns:
    case TGenCheck::fcNone:
        lstColumn->setFocus();
        break;
    }
    return false;
}

// The settings are written before every run; a file that cannot be written is said, and the
// run goes on.
void TfrmDataGenerate::saveSettings()
{
    // Only a std::runtime_error becomes a message; an exception of another kind passes to the
    // caller and stops the run before it starts.
    try {
        SaveGenSettings(txtName->text(), RunSettings(), FTable.Columns);
    } catch (const std::runtime_error &e) {
        ShowMsg(QString::fromStdString(e.what()), MB_ICONWARNING);
    }
}

void TfrmDataGenerate::appendLog(const QString &Line)
{
    // The added line break leaves an empty last line: after three one-line entries the editor
    // counts 4 lines and the last index is 3. Scrolling to it keeps the newest entry in view.
    txtLog->append(Line + QLatin1Char('\n'));
    const int last = qMax(0, txtLog->lines() - 1);
    txtLog->ensureLineVisible(last);
}

// Shows the run's progress in this window and in the main window. An empty text ends the display:
// the message here is cleared and the main window returns to its default one.
void TfrmDataGenerate::runStatus(const QString &Text)
{
    TfrmMain *main = mainWindow();
    if (Text.isEmpty()) {
        stsDatagen->clearMessage();
        if (main)
            main->SetDefMessage();
    } else {
        stsDatagen->showMessage(Text);
        if (main)
            main->SetStatusText(Text);
    }
}

// Checks, asks, saves the settings and then runs the engine, with its log and status lines coming
// back through the two callbacks. The result true says that the run was started and returned, not
// that it wrote rows; how it went is not examined here.
bool TfrmDataGenerate::btnExecClick()
{
    ExitActiveControl(this);
    if (!FOwner || !InputCheck())
        return false;
    const bool update = Mode() == TGenMode::Update;
    if (ShowMsg(update ? AskUpdate : AskGenerate, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return false;
    // Saved after the confirmation and before the run, so a declined run writes nothing, while one
    // that fails midway can still be repeated with the same settings.
    saveSettings();
    pagGenerate->setCurrentWidget(tabLog);
    fraData->hide();
    txtLog->show();
    txtLog->clear();
    TkvWaitCursor wait;
    TkvDataGenRun run(FOwner->dbsMain, FTable, RunSettings());
    run.Log = [this](const QString &Line) { appendLog(Line); };
    run.Status = [this](const QString &Text) { runStatus(Text); };
    // Clears the status texts when the function is left, also when Execute raises. It is declared
    // before the Escape watch, so the watch ends first.
    struct StatusBack {
        TfrmDataGenerate *w;
        ~StatusBack() { w->runStatus(QString()); }
    } back{this};
    EscapeWatch escape;
    run.Execute();
    return true;
}

// Runs the engine's test into the data frame instead of the log. No Log callback is set here; the
// outcome comes back in the result and is reported once the run is over.
bool TfrmDataGenerate::btnTestClick()
{
    // Edits in the frame reach FTable only when they are stored, so the column being shown is
    // stored first; the checks and the test then work on its latest values.
    fraColumn->StoreColumnParams();
    if (!FOwner || !InputCheck())
        return false;
    if (ShowMsg(AskTest, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return false;
    saveSettings();
    txtLog->hide();
    fraData->show();
    // Rows left from an earlier test are closed before the same query is made read-only and filled
    // again.
    fraData->Close();
    fraData->SetEditMode(false);
    fraData->qryData->SetReadOnly(true);
    TkvWaitCursor wait;
    TkvDataGenRun run(FOwner->dbsMain, FTable, RunSettings());
    run.Status = [this](const QString &Text) { runStatus(Text); };
    // Declared outside the inner block because it is needed after it. The block ends the Escape
    // watch and clears the status before the message box opens; with the watch still on, input
    // meant for that box would be held back.
    TGenTestResult result;
    {
        struct StatusBack {
            TfrmDataGenerate *w;
            ~StatusBack() { w->runStatus(QString()); }
        } back{this};
        EscapeWatch escape;
        result = run.Test(fraData->qryData);
    }
    // In the update mode the error text is put below a general failure line; in the other modes it
    // is shown alone.
    if (!result.Error.isEmpty())
        ShowMsg(Mode() == TGenMode::Update ? MsgTestFailed + QStringLiteral("\r\n") + result.Error : result.Error,
                MB_ICONERROR);
    // After an Escape the user stays on the page that was open; otherwise the result page comes
    // up, also when there was an error.
    if (!result.Escaped)
        pagGenerate->setCurrentWidget(tabLog);
    return true;
}

void KvRegisterDataGenerateWindow()
{
    // Ties the window to the action name that the object windows use. The call blocks until the
    // generator is closed, because ShowWindow runs its own loop.
    KvRegisterObjectWindow(QStringLiteral("actDataGenerate"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmDataGenerate::ShowWindow(Owner, Args.Schema, Args.Name);
    });
}

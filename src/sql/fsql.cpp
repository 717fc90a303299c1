/*
 * Builds the window where SQL is typed, run and shown as result pages or a plan, and manages its
 * text, connection and layout. Text enters the editor from history, files, drops or another
 * window, through KvSetEditorText or, for loaded files, KvLoadEditorText. LoadFiles remembers the
 * encoding and line ends that SaveToFile later writes with. The connection combo drives bindOwner
 * and releaseOwner, which attach or detach every query of the window. FUpperHeight carries the
 * wanted height of the editor area between the splitter, the pane button, the stored settings and
 * resizing.
 */
#include "fsql.h"

#include "kvsub_layout.h"
#include "fmain.h"
#include "fobject.h"
#include "fsqllog.h"
#include "kvcommands.h"
#include "kvdbcombo.h"
#include "kvdb.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsqlbld_designer.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "rdata.h"
#include "rexplan.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kCaption = QStringLiteral("SQL 実行");
const QString kGuiExecSQLKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\EXECSQL");
// Used by both the open and the save dialog; Qt separates the choices at each ";;".
const QString kFileFilter = QStringLiteral("SQLファイル(*.sql);;テキストファイル(*.txt);;すべてのファイル(*)");
const QString MsgSaved = QStringLiteral("ファイルに出力しました。");

// Null when there is no main window or it is of another type, so callers test the result before
// using it.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// The type column offers the known type names and takes any other name typed.
class TTypeDelegate : public QStyledItemDelegate {
public:
    // The form is only borrowed. The grid that owns this delegate sits inside that form, so the
    // pointer holds while a cell can be edited.
    TTypeDelegate(TfrmSQL *Form, QObject *Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    // The type names are asked for when a cell is opened, not when the window is built, so the
    // catalogue is not queried until someone edits a type. The empty first entry lets the user
    // choose no type.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        c->addItem(QString());
        c->addItems(FForm->TypeList());
        return c;
    }
    // On an editable combo box setCurrentText fills the edit field even when no entry matches, so
    // a type name typed earlier comes back unchanged.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    // Stores the text of the edit field, not an index, which is what lets a name outside the list
    // be kept.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    TfrmSQL *FForm;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfrmSQL::TfrmSQL(TfrmObject *AOwner) : TkvForm(AOwner)
{
    // The data frames know their owner by this name.
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(kCaption);
    // Qt sends drag events only to widgets that accept drops; dragEnterEvent and dropEvent depend
    // on this.
    setAcceptDrops(true);
    // Qt holds back the resize event of a hidden window until it is shown, so resizeEvent does not
    // run before fraExplan has been created further down.
    resize(984, 634);

    // Commands.
    auto action = [this](const char *name, const QString &caption, const QString &shortcut) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(shortcut));
            // Limits the shortcut to the focus being inside this window. With a wider context, two
            // open SQL windows would both claim F9 and Qt would treat the key as ambiguous.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // A shortcut works only when its action belongs to a widget, so the action is added to the
        // window itself, whether or not a tool bar shows it.
        addAction(a);
        return a;
    };
    actExec = action("actExec", QStringLiteral("実行(&E)"), QStringLiteral("F9"));
    actPrev = action("actPrev", QStringLiteral("前(&P)"), QStringLiteral("Ctrl+Up"));
    actNext = action("actNext", QStringLiteral("次(&N)"), QStringLiteral("Ctrl+Down"));
    actLog = action("actLog", QStringLiteral("履歴(&L)"), QStringLiteral("Ctrl+L"));
    // Ctrl+O in the editor is the pop-up's "定義情報".
    actOpen = action("actOpen", QStringLiteral("開く(&O)"), QString());
    actSave = action("actSave", QStringLiteral("保存(&S)"), QString());
    actExit = action("actExit", QStringLiteral("終了(&X)"), QString());

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {actExec, actPrev, actNext, actLog, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto tool = [this](const char *name, const QString &text, const QString &hint, bool checkable) {
        auto *b = new QToolButton(tolOption);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(checkable);
        tolOption->addWidget(b);
        return b;
    };
    // The text and hint are left empty because setDefaultAction takes both from the action, along
    // with its enabled state.
    btnOpen = tool("btnOpen", QString(), QString(), false);
    btnOpen->setDefaultAction(actOpen);
    btnSave = tool("btnSave", QString(), QString(), false);
    btnSave->setDefaultAction(actSave);
    btnShowDesign = tool("btnShowDesign", QStringLiteral("SQLビルダ"), QStringLiteral("SQLビルダを表示します。"), true);
    btnExplan = tool("btnExplan", QStringLiteral("実行計画"), QStringLiteral("実行計画を表示します。"), true);
    pnlName = new QLabel(QStringLiteral("　データベース"), tolOption);
    tolOption->addWidget(pnlName);
    cmbDBName = new QComboBox(tolOption);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    // Narrow enough for the whole tool bar to fit a window on a 1280-pixel screen; the list
    // shows the connection keys at their full width.
    cmbDBName->setMinimumContentsLength(24);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolOption->addWidget(cmbDBName);
    tolCmd->addWidget(tolOption);

    // The editor area: the query builder pane, the editor and the bind-variable grid.
    pnlSQL = new QWidget;
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    pnlSQL->setMinimumHeight(30);
    splBuild = new QSplitter(Qt::Vertical, pnlSQL);
    splBuild->setObjectName(QStringLiteral("splBuild"));
    // A QSplitter takes each widget created with it as parent as its next pane, so the order of
    // construction is the layout: the builder pane on top, then the splitter with the editor and
    // the variable grid.
    pnlBuild = new QWidget(splBuild);
    pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
    pnlBuild->setMinimumHeight(60);
    createBuilderPane();
    pnlBuild->hide();
    splParam = new QSplitter(Qt::Horizontal, splBuild);
    splParam->setObjectName(QStringLiteral("splParam"));
    txtSQL = new TkvMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->SetCodeAssistOwner(this);
    SQLDesign->SetSQLText(txtSQL);
    grdParam = new QTableWidget(0, 3, splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    grdParam->setHorizontalHeaderLabels({QStringLiteral("バインド変数名"), QStringLiteral("値"), QStringLiteral("型")});
    grdParam->verticalHeader()->hide();
    grdParam->setItemDelegateForColumn(2, new TTypeDelegate(this, grdParam));
    grdParam->hide();
    // Only the editor, pane 0, has a stretch factor, so extra width goes to it and not to the
    // variable grid.
    splParam->setStretchFactor(0, 1);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->addWidget(splBuild);

    // The result area: the result pages, or the plan page in explain mode.
    pnlResult = new QWidget;
    pagData = new QTabWidget(pnlResult);
    pagData->setObjectName(QStringLiteral("pagData"));
    pagData->setTabPosition(QTabWidget::South);
    tabData = new QWidget;
    tabData->setObjectName(QStringLiteral("tabData"));
    auto *dataLayout = new QVBoxLayout(tabData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    FMain = createResult();
    fraData = FMain.View;
    fraData->SetTableName(QStringLiteral("SQL"));
    dataLayout->addWidget(fraData);
    pagData->addTab(tabData, QStringLiteral("結果"));
    // Shares the result area with pagData. Only one of the two is visible at a time, and
    // btnExplanClick swaps them.
    pagExplan = new QTabWidget(pnlResult);
    pagExplan->setObjectName(QStringLiteral("pagExplan"));
    pagExplan->setTabPosition(QTabWidget::South);
    tabExplan = new QWidget;
    auto *explanLayout = new QVBoxLayout(tabExplan);
    explanLayout->setContentsMargins(0, 0, 0, 0);
    fraExplan = new TfraExplan(tabExplan);
    fraExplan->setObjectName(QStringLiteral("fraExplan"));
    // The plan of the user's statement, under the session's path as the user shaped it.
    fraExplan->qryPlan->SetUserText(true);
    explanLayout->addWidget(fraExplan);
    pagExplan->addTab(tabExplan, QStringLiteral("実行計画"));
    pagExplan->hide();
    auto *resultLayout = new QVBoxLayout(pnlResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(pagData);
    resultLayout->addWidget(pagExplan);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    splSQL->addWidget(pnlSQL);
    splSQL->addWidget(pnlResult);
    splSQL->setChildrenCollapsible(false);
    pnlResult->setMinimumHeight(90);
    // The upper area keeps the height it was given when the window changes size (the work area
    // may open the window smaller than it was made, or the user maximizes it): the result pages
    // take the difference, so the editor keeps its rows. In it the builder pane and its drawing
    // keep theirs, and the editor and the column grid take the rest.
    splSQL->setStretchFactor(0, 0);
    splSQL->setStretchFactor(1, 1);
    splBuild->setStretchFactor(0, 0);
    splBuild->setStretchFactor(1, 1);
    // Qt emits splitterMoved when the user drags the handle but not on setSizes. Code that chooses
    // a new upper height with setSizes therefore has to store FUpperHeight itself.
    connect(splSQL, &QSplitter::splitterMoved, this, [this] { FUpperHeight = pnlSQL->height(); });

    qrySQL = new TkvQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(splSQL, 1);

    // Slots that lead to LoadFiles or SaveToFile, which throw EkvDBError, run inside KvGuard,
    // since Qt does not support exceptions passing out of a slot.
    connect(actExec, &QAction::triggered, this, [this] { KvGuard([this] { actExecExecute(); }); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actLog, &QAction::triggered, this, [this] { KvGuard([this] { actLogExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { KvGuard([this] { actSaveExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(btnExplan, &QToolButton::clicked, this, [this] { btnExplanClick(); });
    connect(btnShowDesign, &QToolButton::clicked, this, [this] { btnShowDesignClick(); });
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    // The callbacks are assigned before FDBCombo->Start runs at the end of the constructor, so
    // they are in place when the combo first needs them.
    FDBCombo->ItemText = [](TfrmObject *Form) { return KvConnectionText(Form, 1); };
    FDBCombo->OnOwner = [this](TfrmObject *Form) { bindOwner(Form); };
    FDBCombo->OnRelease = [this] { releaseOwner(); };
    // The activated signal comes from a choice by the user and not from changes made in code, so
    // refilling the list does not switch the connection.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameSelect(); });
    connect(txtSQL, &QsciScintilla::textChanged, this, &TfrmSQL::updateActions);

    // Creation: the window joins the work area, gets its task button and its icon, and works
    // with the connection window it was opened for.
    CreateTaskButton();
    SetWindowImage(10);
    CreateFormMenu(QStringLiteral("SQL実行(&O)"), {actExec, nullptr, actPrev, actNext, actLog, nullptr, actOpen, actSave});
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    FDBCombo->Start(AOwner);
    updateActions();
    txtSQL->setFocus();
}

TfrmSQL::~TfrmSQL()
{
    // Called from the destructor body, while the members that the combo's callbacks reach through
    // this still exist.
    FDBCombo->WindowClosing();
}

void TfrmSQL::Register()
{
    // There are two ways in: the menu command opens an empty window, while the opener below puts a
    // given statement in the editor and runs it at once. Both do nothing without a connection
    // window.
    KvRegisterWindowCommand(QStringLiteral("actViewSQL"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        if (Owner)
            new TfrmSQL(Owner);
    });
    KvRegisterSQLWindowOpener([](TfrmObject *Owner, const QString &SQL) {
        if (!Owner)
            return;
        auto *w = new TfrmSQL(Owner);
        w->setEditorText(SQL);
        w->actExecExecute();
    });
}

// Keeps only local paths that are existing files. Folders, web links and vanished files are left
// out, so the list can be empty even though something was dropped.
QStringList KvDroppedFiles(const QMimeData *Data)
{
    QStringList files;
    for (const QUrl &u : Data->urls())
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile())
            files << u.toLocalFile();
    return files;
}

// Compares whole names without regard to case and character by character, so "A.sql" comes before
// "b.sql" but "10.sql" before "2.sql". Names that differ only in case have no fixed order between
// them.
void KvSortFileNames(QStringList &Names)
{
    std::sort(Names.begin(), Names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

// ---------------------------------------------------------------------------------------------
// Results

TfrmSQL::TResult TfrmSQL::createResult()
{
    // A data frame of this window: its dataset fetches its first rows when opened and more only
    // as far as the grid is scrolled.
    TResult r;
    r.View = new TfraData(this);
    r.Query = r.View->qryData;
    // The user's statements run under the session's path as the user shaped it.
    r.Query->SetUserText(true);
    if (FOwner)
        r.Query->SetConnection(FOwner->dbsMain);
    // The constructor makes the first frame before fraData is assigned, so only later frames are
    // matched to the grid type that the first one currently shows.
    if (fraData && r.View->GridType() != fraData->GridType())
        r.View->btnGridTypeClick();
    return r;
}

// An index outside the current results gives null, so callers can probe without knowing the count.
// ResultQuery follows the same rule.
TfraData *TfrmSQL::ResultFrame(int Index) const
{
    return Index >= 0 && Index < int(fraDatas.size()) ? fraDatas[size_t(Index)].View : nullptr;
}

TkvQuery *TfrmSQL::ResultQuery(int Index) const
{
    return Index >= 0 && Index < int(fraDatas.size()) ? fraDatas[size_t(Index)].Query : nullptr;
}

// Looks the frame up through the tab page and not through fraDatas, so it takes a tab number. A
// tab out of range or a page without a data frame gives null.
TkvDBGridV *TfrmSQL::ResultGrid(int Tab) const
{
    QWidget *page = pagData->widget(Tab);
    auto *frame = page ? page->findChild<TfraData *>() : nullptr;
    return frame ? frame->grdData1 : nullptr;
}

void TfrmSQL::dropResults()
{
    // Only frames marked as owned are deleted; the others are merely dropped from the list.
    for (TResult &r : fraDatas)
        if (r.Owned) {
            // Both grids let go of the dataset before the frame is deleted, so neither refers to a
            // query that is being destroyed.
            r.View->grdData1->SetDataSet(nullptr);
            r.View->grdData2->SetDataSet(nullptr);
            delete r.View;
        }
    fraDatas.clear();
    FSQLCount = 0;
    // Runs backwards because removeTab shifts the later indexes down, and stops at 1 so that the
    // fixed first page stays. removeTab does not delete the page, hence the explicit delete.
    // Frames deleted above have already left their pages, so nothing is freed twice.
    for (int i = pagData->count() - 1; i >= 1; --i) {
        QWidget *page = pagData->widget(i);
        pagData->removeTab(i);
        delete page;
    }
    FTab = 0;
}

// ---------------------------------------------------------------------------------------------
// Connection

void TfrmSQL::cmbDBNameSelect()
{
    FDBCombo->Select();
}

void TfrmSQL::bindOwner(TfrmObject *Form)
{
    // The search is recursive, so it also reaches queries held by child widgets. Each is closed
    // before it gets the new connection, so no open result of the old one is carried over.
    for (TkvQuery *q : findChildren<TkvQuery *>()) {
        q->Close();
        q->SetConnection(Form->dbsMain);
    }
    SQLDesign->SetDatabase(Form->dbsMain, Form->g_bPostgresPlus);
    SetToolCaption(kCaption, Form->dbsMain, KvConnectionText(Form, 0));
}

void TfrmSQL::releaseOwner()
{
    // The queries let go of the connection now; the window closes once the current event ends.
    for (TkvQuery *q : findChildren<TkvQuery *>())
        q->SetConnection(nullptr);
    SQLDesign->SetDatabase(nullptr, false);
}

void TfrmSQL::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// ---------------------------------------------------------------------------------------------
// History, files

void KvSetEditorText(TkvMemo *Editor, const QString &Text)
{
    QString t = Text;
    // The editor works with plain LF line ends; SaveToFile puts CR LF back when the loaded file
    // had them.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Editor->setText(t);
    // Without this, undo would bring back the text that was just replaced.
    Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Editor->setCursorPosition(0, 0);
}

bool KvLoadEditorText(TkvMemo *Editor, const QString &Text)
{
    // Up to this size the editor takes the text at once without a noticeable wait.
    constexpr qsizetype kPiece = 1 << 20;
    // The limit is 1,048,576 UTF-16 units. Larger texts are appended piece by piece so that
    // progress can be shown and Escape can stop the load.
    if (Text.size() <= kPiece) {
        KvSetEditorText(Editor, Text);
        return true;
    }
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Kept so that Escape can put the previous text back.
    const QString before = Editor->text();
    TfrmMain *m = mainWindow();
    // Rounds up: 2,500,000 units give 3 pieces. It is an estimate, because pieces cut back to a
    // line end are shorter and can add up to more.
    const int total = static_cast<int>((t.size() + kPiece - 1) / kPiece);
    TkvWaitCursor wait;
    KvEscapePoll::Begin();
    // Keeps Scintilla from recording every appended piece for undo. It must be switched on again
    // below, also after a stop, or the editor would have no undo from then on.
    Editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    Editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    bool stopped = false;
    int done = 0;
    for (qsizetype at = 0; at < t.size();) {
        qsizetype end = std::min(t.size(), at + kPiece);
        // A piece ends after a line end (or at a whole character), so no character is split.
        const qsizetype lf = t.lastIndexOf(QLatin1Char('\n'), end - 1);
        // The search backwards can find a line end before this piece; lf >= at rejects that, since
        // cutting there would make no progress. With at 0 and the last LF at 1,048,500, the piece
        // ends at 1,048,501 and the next starts there. The last piece is taken whole.
        if (end < t.size() && lf >= at)
            end = lf + 1;
        else if (end < t.size() && t.at(end - 1).isHighSurrogate())
            --end;
        const QByteArray piece = QStringView(t).mid(at, end - at).toUtf8();
        // The length is counted in UTF-8 bytes, not in characters.
        Editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(piece.size()), piece.constData());
        at = end;
        ++done;
        // The maximum keeps the total from falling below the pieces already done when the estimate
        // was too low.
        if (m)
            m->SetLoopMessage(done, std::max(done, total));
        if (KvEscapePoll::IsEscapePressed()) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        Editor->setText(before);
    }
    Editor->FlushTextChange();
    Editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Editor->setCursorPosition(0, 0);
    // The loop is left by break and not by return, so a stopped load also reaches this End and the
    // restoring calls around it.
    KvEscapePoll::End();
    if (m)
        m->SetDefMessage();
    return !stopped;
}

void KvStepSQLHistory(QWidget *Window, int &Log, TkvHistoryStep Step, const std::function<void()> &Show,
                      const std::function<void()> &Clear)
{
    // Log is an index into SQLHistoryList, with -1 for no entry and 0 for the newest. With three
    // entries, Older goes from -1 to 0, 1 and 2 and then stays; with an empty list it does
    // nothing. Newer goes back down to -1.
    switch (Step) {
    case TkvHistoryStep::Older:
        if (Log < SQLHistoryList.size() - 1) {
            ++Log;
            Show();
        }
        break;
    case TkvHistoryStep::Newer:
        if (Log < 0)
            return;
        --Log;
        // Clears before showing the newer entry. At -1 no entry follows, and the emptied editor is
        // the result.
        Clear();
        if (Log >= 0)
            Show();
        break;
    case TkvHistoryStep::Choose:
        // A negative result means nothing was chosen; position and text stay as they are.
        if (const int i = TfrmSQLLog::ShowWindow(Window); i >= 0) {
            Log = i;
            Show();
        }
        break;
    }
}

void TfrmSQL::setEditorText(const QString &Text)
{
    KvSetEditorText(txtSQL, Text);
    updateActions();
}

void TfrmSQL::ShowLog()
{
    TkvWaitCursor wait;
    QString text;
    ReadSQLHistory(FLog, text); // an unreadable entry shows an empty editor
    setEditorText(text);
    txtSQL->setModified(false);
    // With the builder shown, the entry is read into it; a hidden builder is left alone.
    if (pnlBuild->isVisible())
        KvGuard([this] { SQLDesign->SQLToDesign(); });
}

void TfrmSQL::StepLog(TkvHistoryStep Step)
{
    KvStepSQLHistory(this, FLog, Step, [this] { ShowLog(); },
                     [this] {
                         setEditorText(QString());
                         txtSQL->setModified(false);
                     });
}

void TfrmSQL::actPrevExecute()
{
    // Closed first, because the step replaces the text the suggestions were opened for.
    txtSQL->CloseCodeAssist();
    StepLog(TkvHistoryStep::Older);
}

void TfrmSQL::actNextExecute()
{
    txtSQL->CloseCodeAssist();
    StepLog(TkvHistoryStep::Newer);
}

void TfrmSQL::actLogExecute()
{
    StepLog(TkvHistoryStep::Choose);
}

bool TfrmSQL::LoadFiles(QStringList FileNames)
{
    // The files are joined in name order, whatever order they were selected or dropped in.
    KvSortFileNames(FileNames);
    QString all;
    std::optional<TkvTextEncoding> used;
    bool mixed = false;
    std::optional<bool> crlf;
    for (const QString &f : FileNames) {
        QString text;
        TkvTextEncoding encoding;
        switch (KvOpenTextFile(f, text, encoding, GetTextEncoding())) {
        // All files are read before the editor is touched, so a failure or refusal at a later file
        // leaves the old text in place.
        case TkvOpenResult::Failed: throw EkvDBError(QStringLiteral("ファイルを読み込めませんでした。") + f);
        case TkvOpenResult::Declined: return false; // the user was told, or chose
        case TkvOpenResult::Read: break;
        }
        // Comparing with the previous file is enough: any difference among the files shows up
        // between two neighbours, and the flag then stays set.
        mixed = mixed || (used && !(*used == encoding));
        used = encoding;
        // The first line end of the first file that has one says how the text's lines end.
        if (!crlf) {
            // For "a\r\nb" the LF is at 2 and the CR before it makes this true. The lf > 0 test
            // covers a file that starts with a line end. A file without one leaves the question to
            // the next file.
            if (const qsizetype lf = text.indexOf(QLatin1Char('\n')); lf >= 0)
                crlf = lf > 0 && text.at(lf - 1) == QLatin1Char('\r');
        }
        // Each file starts on a line of its own: a file without a final line end does not run
        // into the next one.
        if (!all.isEmpty() && !all.endsWith(QLatin1Char('\n')) && !all.endsWith(QLatin1Char('\r')))
            all += QLatin1Char('\n');
        all += text;
    }
    // The encoding and line-end fields change only after this succeeds, so after a stopped load
    // they still describe the text that is back in the editor.
    if (!KvLoadEditorText(txtSQL, all))
        return false;
    updateActions();
    // Files read in another encoding than the options' are written back in the one they had.
    FFileEncoding = used && !mixed ? *used : GetTextEncoding();
    FFileCrLf = crlf.value_or(false);
    txtSQL->setModified(true);
    if (pnlBuild->isVisible())
        SQLDesign->SQLToDesign();
    return true;
}

void TfrmSQL::actOpenExecute()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QString(), QString(), kFileFilter);
    if (!files.isEmpty())
        LoadFiles(files);
}

bool TfrmSQL::SaveToFile(const QString &File)
{
    QString text = txtSQL->text();
    if (FFileCrLf) {
        // Reduces everything to LF first. Otherwise a CR LF already in the text, for example from
        // a paste, would become CR CR LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    int bad = 0;
    // Checked before the file is opened for writing, so an existing file is not overwritten with
    // text that lost characters. On failure bad holds the line number for the message. This case
    // returns false, while a failed write throws.
    if (!KvCanEncodeText(text, FFileEncoding, &bad)) {
        ShowMsg(QString::number(bad) + QStringLiteral(" 行目に ") + FFileEncoding.Name() +
                    QStringLiteral(" で書けない文字があります。ファイルには書き込みません。\r\n") + QDir::toNativeSeparators(File),
                MB_ICONERROR);
        return false;
    }
    if (!KvWriteTextFile(File, text, FFileEncoding, false))
        throw EkvDBError(QStringLiteral("ファイルに書き込めませんでした。") + File);
    ShowMsg(MsgSaved, MB_ICONINFORMATION);
    return true;
}

void TfrmSQL::actSaveExecute()
{
    const QString file = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("Script.sql"), kFileFilter);
    if (file.isEmpty())
        return;
    SaveToFile(file);
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent *e)
{
    // Accepts any drag that carries URLs; whether they are files is decided at the drop.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmSQL::dropEvent(QDropEvent *e)
{
    const QStringList files = KvDroppedFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    // LoadFiles can throw, and an exception must not leave a Qt event handler.
    KvGuard([&] { LoadFiles(files); });
}

// ---------------------------------------------------------------------------------------------
// Panes and layout

void TfrmSQL::btnExplanClick()
{
    // Only swaps what is visible; no statement is run or explained here.
    const bool plan = btnExplan->isChecked();
    pagData->setVisible(!plan);
    pagExplan->setVisible(plan);
    txtSQL->CloseCodeAssist();
}

void TfrmSQL::btnShowDesignClick()
{
    const bool show = btnShowDesign->isChecked();
    // Hiding the pane takes its height from the upper area: the editor keeps its rows and the
    // result pages get the room.
    if (!show && pnlBuild->isVisible()) {
        // The handle's width is taken off because setSizes divides only the space of the panes.
        // With 596 left, a builder pane of 300 and an editor of 150, the upper area becomes 150
        // and the results get 446.
        const int total = splSQL->height() - splSQL->handleWidth();
        FUpperHeight = qMax(pnlSQL->minimumHeight(), splParam->height());
        splSQL->setSizes({FUpperHeight, qMax(0, total - FUpperHeight)});
    }
    pnlBuild->setVisible(show);
    if (show) {
        // Half the client height for the pane; in it the column grid gets room for a few rows
        // and the drawing all the rest.
        const int h = (height() - tolCmd->sizeHint().height()) / 4;
        const int client = height() - tolCmd->sizeHint().height();
        splSQL->setSizes({3 * h, qMax(90, client - 3 * h)});
        FUpperHeight = 3 * h;
        splBuild->setSizes({2 * h, h});
        // Room for five rows, the header and a small margin, but at most h. With rows and header
        // of 24 that is 148, which leaves 152 of the 300 for the drawing.
        const int grid = qMin(h, grdColumn->verticalHeader()->defaultSectionSize() * 5 + grdColumn->horizontalHeader()->sizeHint().height() + 4);
        splDesign->setSizes({2 * h - grid, grid});
        KvGuard([this] { SQLDesign->SQLToDesign(); });
    }
    txtSQL->CloseCodeAssist();
}

bool KvEditorHasStatement(const TkvMemo *Editor)
{
    // Runs on every text change, so the length is tested first and a large text is not copied at
    // each keystroke. Only a text of one or two units is fetched, to tell a lone line end from a
    // statement.
    const int length = Editor->length();
    if (length > 2)
        return true;
    const QString text = Editor->QsciScintilla::text(); // two characters at most
    return !text.isEmpty() && text != QLatin1String("\n") && text != QLatin1String("\r\n");
}

void TfrmSQL::updateActions()
{
    actExec->setEnabled(KvEditorHasStatement(txtSQL));
    // Saving needs only some text, so a lone line end can be saved though it cannot be run.
    actSave->setEnabled(txtSQL->length() > 0);
}

QStringList TfrmSQL::TypeList()
{
    if (!FTypeListLoaded && FOwner) {
        // Set before the query, so a failed catalogue read is not repeated each time a cell is
        // opened. The exception is swallowed and the fixed names below still fill the list.
        FTypeListLoaded = true;
        QStringList all;
        try {
            FOwner->GetDataType(all, ObjType());
        } catch (const EkvDBError &) {
        }
        for (const QString &name : all) {
            unsigned oid = 0;
            // Keeps only names that TypeNameToFieldType can resolve, each once.
            if (TypeNameToFieldType(name, oid) && !L_tstrTypLst.contains(name))
                L_tstrTypLst << name;
        }
        // The types every server has, also when the catalogue list names them otherwise.
        for (const char *n : {"smallint", "integer", "bigint", "numeric", "real", "double precision", "text",
                              "character varying", "date", "timestamp without time zone",
                              "timestamp with time zone", "time without time zone", "boolean"})
            if (!L_tstrTypLst.contains(QLatin1String(n)))
                L_tstrTypLst << QLatin1String(n);
    }
    return L_tstrTypLst;
}

void TfrmSQL::resizeEvent(QResizeEvent *e)
{
    TkvForm::resizeEvent(e);
    // The first column takes what the window leaves after 329 pixels, 655 at a width of 984, and
    // at least 100.
    fraExplan->SetColumnWidths(qMax(100, width() - 329), 100, 80, 80);
    keepUpperHeight();
}

void TfrmSQL::keepUpperHeight()
{
    // The layout has sized the splitter already; the result pages take what the window gained
    // or lost, down to their minimum.
    if (FUpperHeight <= 0)
        return;
    const int total = splSQL->height() - splSQL->handleWidth();
    // FUpperHeight itself is not changed here, so the wanted height returns when there is room
    // again. With 400 wanted and a minimum of 90 for the results, a total of 450 gives 360 and a
    // total of 700 gives 400.
    const int upper = qMax(pnlSQL->minimumHeight(), qMin(FUpperHeight, total - pnlResult->minimumHeight()));
    // Before the first layout the total can be zero or less, and then nothing is set.
    if (total > 0 && splSQL->sizes().value(0) != upper)
        splSQL->setSizes({upper, total - upper});
}

void TfrmSQL::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // Done on the first show only, so hiding and showing the window later does not move the focus.
    if (FFirstShow) {
        FFirstShow = false;
        keepUpperHeight();
        txtSQL->setFocus();
    }
}

bool TfrmSQL::FormCloseQuery()
{
    // The grids let go of the dataset before the window closes. Closing is not refused, and no
    // question is asked about changed text.
    fraData->grdData1->SetDataSet(nullptr);
    fraData->grdData2->SetDataSet(nullptr);
    if (TfrmMain *m = mainWindow())
        m->SetStatusText(QString());
    return true;
}

void TfrmSQL::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiExecSQLKey, true))
        return;
    KvReadWindowSize(this);
    // Taken after KvReadWindowSize, because the limits below depend on the restored height.
    const int client = height() - tolCmd->sizeHint().height();
    const int d = client / 4;
    const bool build = SettingsRegistry->GetBool(QStringLiteral("ShowBuild"), false);
    // setChecked does not emit clicked, so btnShowDesignClick does not run and its default split
    // does not replace the stored heights.
    btnShowDesign->setChecked(build);
    pnlBuild->setVisible(build);
    const int sqlHeight = qMin(SettingsRegistry->GetInteger(QStringLiteral("SQLHeight"), d), client);
    // Each height is limited by the one around it. With 600 available and 450, 300 and 200 stored,
    // the splits are 450/150, 300/150 and 200/100. The minimum of 60 wins over a smaller upper
    // area.
    const int buildHeight = qMax(60, qMin(SettingsRegistry->GetInteger(QStringLiteral("BuildHeight"), 2 * d), sqlHeight));
    const int designHeight = SettingsRegistry->GetInteger(QStringLiteral("DesignHeight"), d);
    splSQL->setSizes({qMax(30, sqlHeight), qMax(90, client - sqlHeight)});
    FUpperHeight = qMax(30, sqlHeight);
    splBuild->setSizes({buildHeight, qMax(0, sqlHeight - buildHeight)});
    const int design = qMax(30, qMin(designHeight, buildHeight));
    splDesign->setSizes({design, qMax(0, buildHeight - design)});
    grdParam->hide();
    SettingsRegistry->CloseKey();
}

void TfrmSQL::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiExecSQLKey, true))
        return;
    KvWriteWindowSize(this);
    // Taken from the button, because isVisible is also false for a pane whose window is already
    // hidden.
    SettingsRegistry->WriteBool(QStringLiteral("ShowBuild"), btnShowDesign->isChecked());
    // The whole upper area including the builder pane, which is why loading subtracts the pane's
    // height to get the editor's.
    SettingsRegistry->WriteInteger(QStringLiteral("SQLHeight"), pnlSQL->height());
    SettingsRegistry->WriteInteger(QStringLiteral("BuildHeight"), pnlBuild->height());
    SettingsRegistry->WriteInteger(QStringLiteral("DesignHeight"), pnlDesign->height());
    SettingsRegistry->CloseKey();
}

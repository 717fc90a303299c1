/*
 * Builds a window that takes one SQL statement, has it analysed against the chosen connection, and
 * lists the existing indexes of its tables beside proposed new ones. actExecExecute is the centre:
 * it passes the editor's lines to AnalyzeStatement, stores the answer in FResult, and fillTrees
 * rebuilds both lists from it. Proposal rows hold only a position in FResult.Proposals, so rows
 * and FResult have to be replaced together. Creating or dropping an index ends in a new analysis.
 * Bind values are collected by CheckBind, which stops the first run so that the user can fill the
 * grid and start the command again.
 */
#include "findexadviser.h"

#include "kvsub_layout.h"
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "ftablelist.h"
#include "fsql.h"
#include "fsqllog.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_sqlparse.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("インデックスアドバイザ");
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\INDEXADVISER");
// The row texts are also read back as data: mnuIndexDeleteClick compares the third sub-item with
// kUsed to choose its question, and selectedIndexNode recognises the placeholder row by kNoIndex.
// Rows must therefore be filled from these same constants.
const QString kUsed = QStringLiteral("使用");
const QString kUnused = QStringLiteral("未使用");
const QString kCreated = QStringLiteral("作成済");
const QString kNotCreated = QStringLiteral("未作成");
const QString kNoIndex = QStringLiteral("(インデックスがありません)");
const QString MsgColCount = QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。");
const QString MsgNoTable = QStringLiteral("対象のテーブルが見つかりません。");
const QString MsgEnterBind = QStringLiteral("バインド変数値を入力して下さい。");
const QString MsgDropUsed = QStringLiteral("インデックスを削除しますか？");
const QString MsgDropUnused =
    QStringLiteral("このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？");
const QString MsgDropped = QStringLiteral("インデックスが削除されました。");
const QString MsgTestAsk = QStringLiteral("作成前と作成後でコストを比較します。\r\n(インデックスを作成し、比較後にインデックスを削除します。)\r\nよろしいですか？");
const QString MsgSaveDetails = QStringLiteral("詳細情報を保存する。");
const QString MsgWriteFailed = QStringLiteral("ファイルに書き込めませんでした。");
const QString kRunsNote = QStringLiteral(
    "解析とテストでは SQL を EXPLAIN ANALYZE で実際に実行します (実行後にロールバックします)。データや定義を変更する SQL は実行しません。");

// Role of a proposal node's index into the result's proposals.
constexpr int kProposalRole = Qt::UserRole + 1;

// Null when there is no main window or it is of another type, so callers test the result before
// using it.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// The editor's text as lines (no empty line after a last line break).
QStringList editorLines(QString Text)
{
    // "SELECT 1\r\nFROM t\r\n" becomes three parts after the split, the last one empty, and comes
    // back as two lines. Only one empty part is dropped, so a blank line before the end stays. An
    // empty text gives an empty list.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = Text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The bind grid's type column picks from the types the values can be sent as.
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(std::function<QStringList()> Items, QObject *Parent)
        : QStyledItemDelegate(Parent), FItems(std::move(Items))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        // Editable, so a type name that is not in the list can be typed. The empty first entry
        // lets the user go back to no type at all.
        c->setEditable(true);
        c->addItem(QString());
        // The list is asked for each time an editor opens, not when the delegate is built, because
        // the types come from a connection that is not there yet during construction.
        c->addItems(FItems());
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // On an editable combo this sets the edit text even when no entry matches, so a typed name
        // survives reopening the cell.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList()> FItems;
};

// Colours a whole row. columnCount covers the columns the item holds data for, so call this after
// SetSubItems, as fillTrees does; earlier, only the name would be coloured.
void paintNode(QTreeWidgetItem *Node, const QColor &Color)
{
    for (int c = 0; c < Node->columnCount(); ++c)
        Node->setForeground(c, Color);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfrmIndexAdviser::TfrmIndexAdviser(TfrmObject *AOwner) : TkvForm(AOwner)
{
    setObjectName(QStringLiteral("frmIndexAdviser"));
    setWindowTitle(kCaption);
    resize(1150, 640);

    // The hint carries two texts split at the first "|": for "解析|入力したSQL文を解析します。" the tool tip is
    // "解析" and the status tip is the rest.
    auto action = [this](const char *name, const QString &caption, const QString &hint, const QString &shortcut) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), 1));
        if (!shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(shortcut));
            // The shortcut works only while the focus is in this window or one of its children, so
            // F9 or Ctrl+L pressed in another window does not reach this one. It needs the
            // addAction below, which ties the action to the window.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        return a;
    };
    actExec = action("actExec", QStringLiteral("解析(&E)"), QStringLiteral("解析|入力したSQL文を解析します。"), QStringLiteral("F9"));
    actPrev = action("actPrev", QStringLiteral("前(&P)"), QStringLiteral("前の履歴|過去に実行したSQL文を呼び出します。"),
                     QStringLiteral("Ctrl+Up"));
    actNext = action("actNext", QStringLiteral("次(&N)"), QStringLiteral("次の履歴|過去に実行したSQL文を呼び出します。"),
                     QStringLiteral("Ctrl+Down"));
    actLog = action("actLog", QStringLiteral("履歴(&L)"), QStringLiteral("履歴|過去に実行したSQL文を一覧表示します。"),
                    QStringLiteral("Ctrl+L"));
    actExit = action("actExit", QStringLiteral("終了(&X)"), QStringLiteral("終了|画面を閉じます。"), QString());
    actCreate = action("actCreate", QStringLiteral("作成"), QStringLiteral("作成|インデックスを作成します。"), QString());
    actTest = action("actTest", QStringLiteral("テスト"),
                     QStringLiteral("テスト|インデックス作成前と作成後の、それぞれの実行コストを計測します。"), QString());
    actNameChange = action("actNameChange", QStringLiteral("名前の変更"), QStringLiteral("名前の変更|インデックス名を変更します。"),
                           QString());
    mnuIndexOpen = new QAction(QStringLiteral("開く(&O)"), this);
    mnuIndexOpen->setObjectName(QStringLiteral("mnuIndexOpen"));
    mnuIndexDelete = new QAction(QStringLiteral("削除(&D)"), this);
    mnuIndexDelete->setObjectName(QStringLiteral("mnuIndexDelete"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {actExec, actPrev, actNext, actLog, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();
    tolCmd->addWidget(new QLabel(QStringLiteral("作成するインデックス列の上限数 "), tolCmd));
    txtColCount = new TkvNumEdit(tolCmd);
    txtColCount->setObjectName(QStringLiteral("txtColCount"));
    txtColCount->setText(QStringLiteral("2"));
    txtColCount->setMaximumWidth(50);
    tolCmd->addWidget(txtColCount);
    tolCmd->addWidget(new QLabel(QStringLiteral("　データベース "), tolCmd));
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(40);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolCmd->addWidget(cmbDBName);

    // The user is told before anything runs that the analysis executes the statement.
    lblNote = new QLabel(kRunsNote, this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setContentsMargins(4, 2, 4, 2);

    // Editor and bind-variable grid.
    pnlSQL = new QWidget;
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    splParam = new QSplitter(Qt::Horizontal, pnlSQL);
    splParam->setObjectName(QStringLiteral("splParam"));
    txtSQL = new TkvMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->SetCodeAssistOwner(this);
    grdParam = new QTableWidget(0, 3, splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    grdParam->setHorizontalHeaderLabels({QStringLiteral("バインド変数名"), QStringLiteral("値"), QStringLiteral("型")});
    grdParam->verticalHeader()->hide();
    // A view does not take ownership of its delegates, so the grid is given as parent to have the
    // delegate deleted with it.
    grdParam->setItemDelegateForColumn(2, new TPickListDelegate([this] { return TypeList(); }, grdParam));
    grdParam->hide();
    splParam->setStretchFactor(0, 1);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->addWidget(splParam);

    // The two lists.
    auto makeTree = [](const char *name, const QStringList &sections, int paramWidth) {
        auto *t = new TkvTreeView;
        t->setObjectName(QLatin1String(name));
        // The type column is wide enough for "NONUNIQUE INDEX" in the window font.
        t->SetSections(sections, {220, 150, paramWidth, 110});
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // The parameter column, not the last one, takes up the spare width; the index columns
        // shown there can be long while the state column is short.
        t->header()->setStretchLastSection(false);
        t->header()->setSectionResizeMode(2, QHeaderView::Stretch);
        return t;
    };
    lstIndex = makeTree("lstIndex",
                        {QStringLiteral("現在のインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                         QStringLiteral("使用 / 未使用")},
                        672);
    lstNewIndex = makeTree("lstNewIndex",
                           {QStringLiteral("作成するインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                            QStringLiteral("未作成/作成済")},
                           670);
    pnlIndex = new QWidget;
    pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
    auto *indexLayout = new QVBoxLayout(pnlIndex);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(lstIndex);
    pnlNewIndex = new QWidget;
    pnlNewIndex->setObjectName(QStringLiteral("pnlNewIndex"));
    auto *newLayout = new QVBoxLayout(pnlNewIndex);
    newLayout->setContentsMargins(0, 0, 0, 0);
    newLayout->addWidget(lstNewIndex);

    pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    btnCreate = new QPushButton(QStringLiteral("作成"), pnlButton);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnCreate->setToolTip(actCreate->toolTip());
    btnTest = new QPushButton(QStringLiteral("テスト"), pnlButton);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setToolTip(actTest->toolTip());
    auto *buttonLayout = new QHBoxLayout(pnlButton);
    buttonLayout->setContentsMargins(4, 4, 4, 4);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(btnCreate);
    buttonLayout->addWidget(btnTest);

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->addWidget(pnlSQL);
    splMain->addWidget(pnlIndex);
    splMain->addWidget(pnlNewIndex);
    splMain->setChildrenCollapsible(false);
    splMain->setSizes({180, 220, 180});

    popIndex = new QMenu(this);
    popIndex->setObjectName(QStringLiteral("popIndex"));
    popIndex->addAction(mnuIndexOpen);
    popIndex->addAction(mnuIndexDelete);
    popNewIndex = new QMenu(this);
    popNewIndex->setObjectName(QStringLiteral("popNewIndex"));
    popNewIndex->addAction(actCreate);
    popNewIndex->addAction(actTest);
    popNewIndex->addAction(actNameChange);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(lblNote);
    layout->addWidget(splMain, 1);
    layout->addWidget(pnlButton);

    connect(actExec, &QAction::triggered, this, [this] { KvGuard([this] { actExecExecute(); }); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actLog, &QAction::triggered, this, [this] { KvGuard([this] { actLogExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(actCreate, &QAction::triggered, this, [this] { KvGuard([this] { actCreateExecute(); }); });
    connect(actTest, &QAction::triggered, this, [this] { KvGuard([this] { actTestExecute(); }); });
    connect(actNameChange, &QAction::triggered, this, [this] { KvGuard([this] { actNameChangeExecute(); }); });
    connect(mnuIndexOpen, &QAction::triggered, this, [this] { KvGuard([this] { mnuIndexOpenClick(); }); });
    connect(mnuIndexDelete, &QAction::triggered, this, [this] { KvGuard([this] { mnuIndexDeleteClick(); }); });
    connect(btnCreate, &QPushButton::clicked, actCreate, &QAction::trigger);
    connect(btnTest, &QPushButton::clicked, actTest, &QAction::trigger);
    // The connection combo: the chosen connection window becomes the owner, titles the window,
    // and its going closes the window.
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    FDBCombo->ItemText = [](TfrmObject *Form) { return KvConnectionText(Form, 1); };
    FDBCombo->OnOwner = [this](TfrmObject *Form) {
        SetToolCaption(kCaption, Form->dbsMain, KvConnectionText(Form, 0));
    };
    // activated is sent only for a choice made by the user, so refilling the combo in DBChange
    // does not switch the connection through this path.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    connect(txtSQL, &QsciScintilla::textChanged, this, &TfrmIndexAdviser::updateActions);
    connect(lstNewIndex, &QTreeWidget::currentItemChanged, this, &TfrmIndexAdviser::updateActions);
    connect(lstIndex, &QTreeWidget::currentItemChanged, this, &TfrmIndexAdviser::updateActions);
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, this, [this] { KvGuard([this] { mnuIndexOpenClick(); }); });
    // Goes through the action's enabled state, which updateActions keeps off for table nodes and
    // for proposals already created.
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (actNameChange->isEnabled())
            actNameChange->trigger();
    });
    connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Without an item under the mouse the current row stays as it was, and the menu then
        // applies to that row.
        if (QTreeWidgetItem *item = lstIndex->itemAt(p))
            lstIndex->setCurrentItem(item); // a right click selects
        updateActions();
        // For a scroll area the requested position is in viewport coordinates, so it has to be
        // mapped through the viewport; through the list itself it would be off by the header's
        // height.
        popIndex->popup(lstIndex->viewport()->mapToGlobal(p));
    });
    connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (QTreeWidgetItem *item = lstNewIndex->itemAt(p))
            lstNewIndex->setCurrentItem(item);
        updateActions();
        popNewIndex->popup(lstNewIndex->viewport()->mapToGlobal(p));
    });
    connect(txtColCount, &QLineEdit::editingFinished, this, [this] {
        // Gives early notice of a zero only. actExecExecute tests the number again before it is
        // used and refuses whatever is below 1.
        if (txtColCount->text() == QLatin1String("0")) {
            ShowMsg(MsgColCount, MB_ICONWARNING);
            txtColCount->setFocus();
            txtColCount->selectAll();
        }
    });
    // Lets eventFilter see the list's key presses before the list handles them.
    lstIndex->installEventFilter(this);

    CreateTaskButton();
    SetWindowImage(120);
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    // ItemText and OnOwner are assigned above, so the combo has both callbacks by the time it
    // starts.
    FDBCombo->Start(AOwner);
    FLog = -1;
    updateActions();
    txtSQL->setFocus();
}

TfrmIndexAdviser::~TfrmIndexAdviser()
{
    // Runs while cmbDBName and the other child widgets still exist; the base class destructor
    // deletes them afterwards.
    FDBCombo->WindowClosing();
}

void TfrmIndexAdviser::Register()
{
    // One opener for both ways in: the main window's command, and the statement capture
    // window, which hands the statement over in Args.Text.
    KvRegisterWindowCommand(QStringLiteral("actToolIndexAdviser"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        // Without a connection window there is nothing to analyse against, so no window is opened.
        if (!Owner)
            return;
        auto *w = new TfrmIndexAdviser(Owner);
        if (!Args.Text.isEmpty())
            w->OpenStatement(Args.Text);
    });
}

std::function<QString(QWidget *, const QString &)> &TfrmIndexAdviser::SaveFileHook()
{
    // One hook for the whole process, returned by reference so that it can be assigned. While it
    // is empty, actTestExecute shows the file dialog.
    static std::function<QString(QWidget *, const QString &)> hook;
    return hook;
}

void TfrmIndexAdviser::OpenStatement(const QString &Text)
{
    // A captured statement carries "$n" for its constants: the bind grid asks for them.
    setEditorText(NamedPlaceholders(Text));
    // Marks the text as changed so that actExecExecute enters it in the history; that happens only
    // for modified text. It has to follow setEditorText and precede the analysis.
    txtSQL->setModified(true);
    // This call does not come through an action's connection, so it brings its own KvGuard, like
    // the one around actExec.
    KvGuard([this] { actExecExecute(); });
}

// ---------------------------------------------------------------------------------------------
// Connection

void TfrmIndexAdviser::cmbDBNameChange()
{
    FDBCombo->Select();
}

void TfrmIndexAdviser::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// ---------------------------------------------------------------------------------------------
// History

void TfrmIndexAdviser::setEditorText(const QString &Text)
{
    KvSetEditorText(txtSQL, Text);
    updateActions();
}

void TfrmIndexAdviser::ShowLog()
{
    TkvWaitCursor wait;
    QString text;
    ReadSQLHistory(FLog, text); // an unreadable entry leaves the editor empty
    setEditorText(text);
    // A recalled entry is already in the history. Left as modified, it would be added a second
    // time when it is analysed unchanged.
    txtSQL->setModified(false);
}

void TfrmIndexAdviser::StepLog(TkvHistoryStep Step)
{
    // The first callback loads the entry that FLog points to, so it relies on FLog having been
    // moved beforehand. The second one empties the editor, also unmodified, so that the empty text
    // is not taken for a new entry.
    KvStepSQLHistory(this, FLog, Step, [this] { ShowLog(); },
                     [this] {
                         setEditorText(QString());
                         txtSQL->setModified(false);
                     });
}

void TfrmIndexAdviser::actPrevExecute()
{
    StepLog(TkvHistoryStep::Older);
}

void TfrmIndexAdviser::actNextExecute()
{
    StepLog(TkvHistoryStep::Newer);
}

void TfrmIndexAdviser::actLogExecute()
{
    StepLog(TkvHistoryStep::Choose);
}

// ---------------------------------------------------------------------------------------------
// Analysis

QStringList TfrmIndexAdviser::statementLines() const
{
    // A selection takes precedence, so one statement out of several in the editor can be analysed
    // or tested. The history entry in actExecExecute still takes the whole text.
    return editorLines(txtSQL->hasSelectedText() ? txtSQL->selectedText() : txtSQL->text());
}

void TfrmIndexAdviser::runStep(const std::function<void()> &Step)
{
    // A statement the analysis cannot take is a warning that ends the command; nothing ran.
    try {
        // Only the two refusal types are turned into a warning here. Exceptions of other types
        // pass through to the caller; actExecExecute, for example, handles EkvDBError itself. The
        // EkvAbort thrown after the message stops the rest of the command once the user has been
        // told.
        Step();
    } catch (const ESQLParseError &e) {
        ShowMsg(e.Message(), MB_ICONWARNING);
        throw EkvAbort();
    } catch (const EkvAdviserRefused &e) {
        ShowMsg(e.Message(), MB_ICONWARNING);
        throw EkvAbort();
    }
}

// Handed to AnalyzeStatement and RunCostTest as a callback. A first run with "$1" in the statement
// finds the grid hidden, shows it, puts the cursor on the first value and ends with EkvAbort. The
// next run finds the grid shown and, if KvFillBindGrid does not ask for input again, copies the
// values into the query's parameters.
void TfrmIndexAdviser::CheckBind(TkvQuery *Query)
{
    QList<TkvParam> &params = Query->Params();
    if (params.isEmpty()) {
        grdParam->hide();
        return;
    }
    bool ask = false;
    // isHidden is true only after an explicit hide. isVisible would also be false while the window
    // itself is not on screen yet, and would then count as a grid that was never shown.
    if (grdParam->isHidden()) {
        ask = true;
        // The grid gets a third of the panel. At a width of 1150, w is 383, the editor keeps 767,
        // and each of the three columns is 383 / 3 - 2 = 125 wide, which leaves 8 pixels for the
        // frame.
        const int w = pnlSQL->width() / 3;
        splParam->setSizes({pnlSQL->width() - w, w});
        for (int c = 0; c < 3; ++c)
            grdParam->setColumnWidth(c, w / 3 - 2);
    }
    QStringList names;
    for (const TkvParam &p : params)
        names << p.name;
    if (KvFillBindGrid(grdParam, names))
        ask = true;
    grdParam->show();
    if (ask) {
        grdParam->setCurrentCell(0, 1);
        if (TfrmMain *m = mainWindow())
            m->SetStatusText(MsgEnterBind);
        throw EkvAbort();
    }
    // The text is cleared only if it is still this window's prompt, so a message set by something
    // else in the meantime stays.
    if (TfrmMain *m = mainWindow(); m && m->StatusText() == MsgEnterBind)
        m->SetStatusText(QString()); // asked and answered
    // Values go as text in the type chosen (the server reads them exactly); an empty value is
    // NULL, an unknown type name lets the server infer the type.
    for (int r = 0; r < params.size(); ++r) {
        // Row r belongs to parameter r, because the grid was filled from names in parameter order.
        // The loop needs an item in the value and type cells of each row.
        const QString value = grdParam->item(r, 1)->text();
        // Starts at 0 for each row so that the type of the previous parameter cannot carry over.
        unsigned oid = 0;
        TypeNameToFieldType(grdParam->item(r, 2)->text().trimmed(), oid);
        params[r].typeOid = oid;
        params[r].value = value.isEmpty() ? QVariant() : QVariant(value);
    }
}

QStringList TfrmIndexAdviser::TypeList()
{
    if (!FTypeListLoaded && FOwner) {
        // Set before the read, so a read that fails is not repeated each time a type cell is
        // opened. Without an owner the flag stays false, and a later call tries again.
        FTypeListLoaded = true;
        QStringList all;
        FOwner->GetDataType(all, ObjType());
        for (const QString &name : all) {
            unsigned oid = 0;
            // Keeps only names that map to a sendable type, each of them once.
            if (TypeNameToFieldType(name, oid) && !L_tstrTypLst.contains(name))
                L_tstrTypLst << name;
        }
    }
    return L_tstrTypLst;
}

void TfrmIndexAdviser::actExecExecute()
{
    if (!FOwner)
        return;
    // The limit is tested before the history and the server are touched, so a refused number
    // changes nothing.
    const int limit = txtColCount->ValueInt();
    if (limit < 1) {
        ShowMsg(MsgColCount, MB_ICONWARNING);
        txtColCount->setFocus();
        throw EkvAbort();
    }
    TkvWaitCursor wait;
    // History: a changed text becomes the newest entry.
    if (txtSQL->isModified() && Option.SQLBuf > 0) {
        // Stores the whole editor text, even when only a selection is analysed.
        if (!AddSQLHistory(editorLines(txtSQL->text())))
            throw EkvAbort();
        // The entry just added is the newest, so stepping to older entries starts from it.
        FLog = 0;
    }
    // Cleared before the analysis, not after it: when CheckBind stops the run to ask for values,
    // the second start finds unmodified text and adds no duplicate entry.
    txtSQL->setModified(false);

    // Filled as a local first. When the analysis is stopped or fails, FResult and both lists still
    // hold the previous analysis and still match each other.
    TkvAdviserResult result;
    try {
        runStep([&] {
            result = AnalyzeStatement(FOwner->dbsMain, statementLines(), FOwner->LogonSchema(), limit,
                                      [this](TkvQuery *q) { CheckBind(q); });
        });
    } catch (const EkvDBError &e) {
        txtSQL->setFocus();
        KvShowError(e, MB_ICONERROR);
        throw EkvAbort();
    }
    // Rows refer to FResult.Proposals by position, so fillTrees has to follow at once.
    FResult = result;
    fillTrees();
    if (FResult.Tables.empty())
        ShowMsg(MsgNoTable, MB_ICONERROR);
}

// Rebuilds both lists from FResult and discards their old nodes, so node pointers taken before
// this call must not be used after it.
void TfrmIndexAdviser::fillTrees()
{
    lstIndex->setUpdatesEnabled(false);
    lstNewIndex->setUpdatesEnabled(false);
    lstIndex->clear();
    lstNewIndex->clear();
    const QColor red(Qt::red), grey(Qt::gray);
    for (const TkvAdviserTable &t : FResult.Tables) {
        TkvTreeNode *tableNode = lstIndex->AddNode(nullptr, t.Text);
        if (t.Indexes.empty()) {
            // A table without indexes gets a placeholder row; selectedIndexNode rejects it, so it
            // cannot be opened or dropped.
            paintNode(lstIndex->AddNode(tableNode, kNoIndex), red);
            continue;
        }
        for (const TkvAdviserIndex &i : t.Indexes) {
            TkvTreeNode *n = lstIndex->AddNode(tableNode, i.Name);
            // The order matters to the commands, which read sub-item 2 as the use state and
            // sub-item 3 as the schema. The schema comes after the last headed column.
            n->SetSubItems({i.Type, i.Columns, i.Used ? kUsed : kUnused, i.Schema});
            if (!i.Used)
                paintNode(n, red);
        }
    }
    lstIndex->expandAll();
    for (int p = 0; p < int(FResult.Proposals.size()); ++p) {
        const TkvAdviserProposal &x = FResult.Proposals[size_t(p)];
        TkvTreeNode *tableNode = nullptr;
        // Looks for the table's node by its text, so proposals of one table share a node even when
        // they are not adjacent. Proposals for tables A, B, A give node A with positions 0 and 2
        // and node B with position 1. A row's place in the tree therefore says nothing about its
        // place in the vector, and the position is stored in the row.
        for (int i = 0; i < lstNewIndex->topLevelItemCount() && !tableNode; ++i)
            if (lstNewIndex->topLevelItem(i)->text(0) == x.TableText)
                tableNode = lstNewIndex->Node(lstNewIndex->topLevelItem(i));
        if (!tableNode)
            tableNode = lstNewIndex->AddNode(nullptr, x.TableText);
        TkvTreeNode *n = lstNewIndex->AddNode(tableNode, x.Name);
        n->SetSubItems({x.Type, x.ColumnText(), x.Created ? kCreated : kNotCreated});
        n->setData(0, kProposalRole, p);
        if (x.Created)
            paintNode(n, grey);
    }
    lstNewIndex->expandAll();
    lstIndex->setUpdatesEnabled(true);
    lstNewIndex->setUpdatesEnabled(true);
    updateActions();
}

const TkvAdviserProposal *TfrmIndexAdviser::SelectedProposal() const
{
    // The result points into FResult.Proposals and is valid only until the next analysis replaces
    // FResult. Code that opens dialogs or analyses again should copy what it still needs first.
    QTreeWidgetItem *n = lstNewIndex->currentItem();
    if (!n || !n->parent())
        return nullptr;
    const int p = n->data(0, kProposalRole).toInt();
    return p >= 0 && p < int(FResult.Proposals.size()) ? &FResult.Proposals[size_t(p)] : nullptr;
}

TkvTreeNode *TfrmIndexAdviser::selectedIndexNode() const
{
    QTreeWidgetItem *n = lstIndex->currentItem();
    // Only child rows are indexes; a node without a parent is a table.
    if (!n || !n->parent() || n->text(0) == kNoIndex)
        return nullptr;
    return lstIndex->Node(n);
}

void TfrmIndexAdviser::updateActions()
{
    actExec->setEnabled(KvEditorHasStatement(txtSQL));
    const TkvAdviserProposal *p = SelectedProposal();
    // A proposal already created can no longer be created, tested or renamed, so all three actions
    // share one condition, and the two buttons follow it.
    const bool proposal = p && !p->Created;
    for (QAction *a : {actCreate, actTest, actNameChange})
        a->setEnabled(proposal);
    btnCreate->setEnabled(proposal);
    btnTest->setEnabled(proposal);
    const bool index = selectedIndexNode() != nullptr;
    mnuIndexOpen->setEnabled(index);
    mnuIndexDelete->setEnabled(index);
}

// ---------------------------------------------------------------------------------------------
// Index and proposal commands

void TfrmIndexAdviser::mnuIndexOpenClick()
{
    // Return and a double click get here without the menu's enabled state, so the selection is
    // tested again.
    TkvTreeNode *n = selectedIndexNode();
    if (!n || !FOwner)
        return;
    FOwner->OpenObject(otIndex, n->SubItems().value(3), n->Text(), Option.OpenMode, false, 0, 0, QString());
}

void TfrmIndexAdviser::mnuIndexDeleteClick()
{
    TkvTreeNode *n = selectedIndexNode();
    if (!n || !FOwner)
        return;
    const bool used = n->SubItems().value(2) == kUsed;
    // "No" is the default button, so pressing Enter by reflex does not drop the index. The
    // question depends on whether the analysed statement's plan used it.
    if (ShowMsg(used ? MsgDropUsed : MsgDropUnused, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The index as the catalogue names it.
    FOwner->ExecuteSQL(QStringLiteral("DROP INDEX ") + KvQuoteNamePart(n->SubItems().value(3)) + QLatin1Char('.')
                       + KvQuoteNamePart(n->Text()));
    // Dropping an index can change the plan and the proposals, so the statement is analysed again.
    // This rebuilds the list, and n is no longer valid afterwards.
    actExecExecute();
    ShowMsg(MsgDropped, MB_ICONINFORMATION);
}

void TfrmIndexAdviser::actCreateExecute()
{
    const TkvAdviserProposal *p = SelectedProposal();
    if (!p || p->Created || !FOwner)
        return;
    // Script and name are copied out of the proposal before any window opens, because p points
    // into FResult. The same script goes to the preview and then to the execution.
    QStringList script = ProposalDDLLines(*p) << QStringLiteral(";");
    const QString name = p->Name;
    // Remembers the connection for which the command was started, even if another one is chosen
    // while the preview is open. The QPointer becomes null if that window is destroyed.
    QPointer<TfrmObject> owner = FOwner;
    if (TfrmDDLPreview::ShowWindow(script, FOwner->LogonSchema(), name)) {
        KvGuard([&] { TfrmDDLExec::ShowWindow(owner.data(), script); });
        TfrmDDLExec::WaitProc();
    }
    // Runs also when the preview was declined. FOwner is tested again because the connection
    // window can have gone while the other windows were open.
    if (FOwner)
        actExecExecute();
}

void TfrmIndexAdviser::actNameChangeExecute()
{
    QTreeWidgetItem *n = lstNewIndex->currentItem();
    const TkvAdviserProposal *p = SelectedProposal();
    if (!p || p->Created)
        return;
    QString value = p->Name;
    // Asks until the name contains something other than blanks or the user cancels. Cancelling
    // leaves the proposal as it was.
    for (;;) {
        if (!InputBoxEx(QStringLiteral("インデックス名の変更"), QStringLiteral("新しいインデックス名を入力して下さい。"), value))
            return;
        if (!value.trimmed().isEmpty())
            break;
    }
    // SelectedProposal returns a const pointer, so the change goes through the stored position,
    // whose range it has just checked. The name lives only in FResult and is replaced by the next
    // analysis.
    FResult.Proposals[size_t(n->data(0, kProposalRole).toInt())].Name = value;
    n->setText(0, value);
}

void TfrmIndexAdviser::actTestExecute()
{
    const TkvAdviserProposal *selected = SelectedProposal();
    if (!selected || selected->Created || !FOwner)
        return;
    // A copy, because the pointer refers to FResult and the proposal is still needed after the
    // dialogs, for the details file.
    const TkvAdviserProposal proposal = *selected;
    if (ShowMsg(MsgTestAsk, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    TkvCostTestResult r;
    {
        TkvWaitCursor wait;
        // CheckBind can stop the test to ask for values, just as in the analysis. FCostTest then
        // keeps the previous result, since it is assigned only after a complete run.
        runStep([&] { r = RunCostTest(FOwner->dbsMain, statementLines(), proposal, [this](TkvQuery *q) { CheckBind(q); }); });
    }
    FCostTest = r;
    bool save = false;
    AskWithOptions(CostTestMessage(r), MB_OK | MB_ICONINFORMATION, {{MsgSaveDetails, &save}});
    if (!save)
        return;
    const QString suggested = QStringLiteral("Index_Adviser_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral(".txt");
    const QString file = SaveFileHook()
        ? SaveFileHook()(this, suggested)
        : QFileDialog::getSaveFileName(this, QString(), suggested,
                                       QStringLiteral("テキストファイル(*.txt);;すべてのファイル(*)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EkvDBError(MsgWriteFailed + file);
    const QByteArray bytes = (CostTestDetails(editorLines(txtSQL->text()), proposal, r).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // QFile buffers its output, so a full disk may show only at the flush; both the byte count and
    // the flush have to succeed.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EkvDBError(MsgWriteFailed + file);
}

// ---------------------------------------------------------------------------------------------
// Layout and events

bool TfrmIndexAdviser::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstIndex && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete) {
            // Called directly and not through the menu action; mnuIndexDeleteClick itself ignores
            // a table node or the placeholder row. Returning true keeps the key from the list's
            // own handling.
            KvGuard([this] { mnuIndexDeleteClick(); });
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            KvGuard([this] { mnuIndexOpenClick(); });
            return true;
        }
    }
    return TkvForm::eventFilter(Watched, e);
}

void TfrmIndexAdviser::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // Only the first showing moves the focus to the editor; later ones leave it where the user had
    // it.
    if (FFirstShow) {
        FFirstShow = false;
        txtSQL->setFocus();
    }
}

void TfrmIndexAdviser::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvReadWindowSize(this);
    // A stored value below 1 is raised to 1, so the window does not start with a limit that
    // actExecExecute refuses. Without a stored value the limit is 2, as in the constructor.
    txtColCount->setText(QString::number(qMax(1, SettingsRegistry->GetInteger(QStringLiteral("ColCount"), 2))));
    // With the grid hidden, the next statement that has parameters asks for their values again.
    grdParam->hide();
    SettingsRegistry->CloseKey();
}

void TfrmIndexAdviser::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->WriteInteger(QStringLiteral("ColCount"), txtColCount->ValueInt());
    // The registry object is shared, so each successful OpenKey here and in LoadWindowSettings is
    // paired with a CloseKey.
    SettingsRegistry->CloseKey();
}

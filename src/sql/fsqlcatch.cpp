/*
 * Lists the statements that pg_stat_statements has recorded for the current database, filtered by
 * a search text and a user, and lets one be copied, explained or passed to the index adviser. Free
 * functions query or reset the statistics view and write a list out as text or workbook;
 * TkvStatWindow supplies the widgets and commands, and TfrmSQLCatch the search row and the query.
 * Choosing a database binds qryStat to its connection first, then fills the user combo and reloads
 * the list. qryStat serves both reads, so each sets its own SQL and parameter mode. A derived
 * constructor must lay out the base's widgets and end with FinishCreate.
 */
#include "fsqlcatch.h"

#include "kvsub_layout.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fxlssql.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdbcombo.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvtoolbar.h"
#include "kvwait.h"
#include "kvxls.h"
#include "kvxlsx.h"
#include "rexplan.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("SQLキャッチ");
const QString MsgNoView = QStringLiteral("pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。");
const QString AskReset = QStringLiteral("pg_stat_statementsの情報をクリアしますか？");
const QString MsgReset = QStringLiteral("クリアしました。");
const QString MsgError = QStringLiteral("エラーが発生しました。\r\n");
const QString MsgSaved = QStringLiteral("ファイルに出力しました。");
const QString MsgCopied = QStringLiteral("クリップボードに出力しました。");
// Both the first item of the user combo and the value ShowStatements compares against to drop the
// user filter, so the two must stay the same text.
const QString AllUsers = QStringLiteral("(全て)");
const QString MsgNoAdviser = QStringLiteral("インデックスアドバイザを開く事が出来ません。");

// Null when there is no main window or it is of another type; callers test the result before using
// it.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// Flattens a cell so that one list row stays one output line. The CR LF pair goes first: "a\r\nb"
// becomes "a b", whereas replacing the single characters first would leave two spaces.
QString oneLine(QString Text)
{
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

// The message of an output that Escape stopped: how many of the rows went out.
QString partialMessage(const TListOutputResult &r, const QString &Where)
{
    return QStringLiteral("中断しました。%1件中%2件だけを%3に出力しました。")
        .arg(r.Total)
        .arg(r.Written)
        .arg(Where);
}

// Runs one read of the connection under a savepoint, so a failure leaves the user's transaction
// usable.
template <typename F>
void readGuarded(TkvConnection *Connection, F Work)
{
    // If Work throws, End is skipped and the exception goes on to the caller while guard is
    // destroyed during unwinding.
    TkvSavepoint guard(Connection);
    Work();
    guard.End();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Services over the statistics view

bool StatStatementsExists(TkvConnection *Connection)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetParamCreate(false);
    // Only a view in the public schema counts, because the reset and the list query both name it
    // as public.pg_stat_statements.
    q.SetSQL(QStringLiteral("SELECT c.relname FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                            " WHERE 0 = 0 AND ns.nspname = 'public' AND c.relkind = 'v'"
                            " AND c.relname = 'pg_stat_statements'"));
    bool found = false;
    readGuarded(Connection, [&] {
        q.Open();
        found = !q.IsEmpty();
        q.Close();
    });
    return found;
}

// Packs the extension's version into one comparable number, major * 100 + minor: "1.8" gives 108
// and "1.10" gives 110, which keeps 1.10 above 1.8. Returns 0 when the extension is not installed.
int StatStatementsVersion(TkvConnection *Connection)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetParamCreate(false);
    q.SetSQL(QStringLiteral("SELECT extversion FROM pg_extension WHERE extname = 'pg_stat_statements'"));
    QString text;
    readGuarded(Connection, [&] {
        q.Open();
        if (!q.IsEmpty())
            text = q.AsString(0);
        q.Close();
    });
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty())
        return 0;
    // value() yields an empty string for a part that is not there, which converts to 0, so "2"
    // alone would give 200.
    return parts.value(0).toInt() * 100 + parts.value(1).toInt();
}

// The expression refers to the statistics view by the alias s, so the query it is put into must
// use that alias.
QString StatTotalTimeExpr(int ExtensionVersion)
{
    // 1.8 renamed total_time and added the planning time beside it.
    if (ExtensionVersion >= 108)
        return QStringLiteral("(s.total_plan_time + s.total_exec_time)");
    // Version 0, meaning no installed extension was found, also ends here.
    return QStringLiteral("s.total_time");
}

// Database errors are not caught here; actSQLClearExecute turns them into a message.
void ResetStatStatements(TkvConnection *Connection)
{
    // From 1.7 the reset takes a user, a database and a statement (0 for all): the window shows
    // one database, and so clears that database alone, leaving the others' figures alone.
    const int version = StatStatementsVersion(Connection);
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetParamCreate(false);
    q.SetSQL(version >= 107 ? QStringLiteral("SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database"
                                             " WHERE datname = current_database()), 0)")
                            : QStringLiteral("SELECT public.pg_stat_statements_reset()"));
    readGuarded(Connection, [&] {
        // The reset is a function called through SELECT, so opening the query is what runs it; the
        // result is not read.
        q.Open();
        q.Close();
    });
}

// Joins the rows into lines ending in CR LF, without the column headers. Cells "a" and "b\nc" with
// a tab come out as "a", tab, "b c". Result is overwritten from the start, and after Escape the
// text still holds the rows finished so far.
QString ListOutputText(QTreeWidget *List, QChar Separator, TListOutputResult &Result)
{
    Result = {};
    Result.Total = List->topLevelItemCount();
    const int columns = List->columnCount();
    TfrmMain *m = mainWindow();
    KvEscapeWatch escape(40, 1, true); // before the first row, then at most every 40 ms
    QString text;
    for (int r = 0; r < Result.Total; ++r) {
        // Escape is checked between rows only, so Written counts complete rows and the text never
        // ends in the middle of one.
        if (escape.pressed()) {
            Result.Stopped = true;
            break;
        }
        if (m)
            m->SetLoopMessage(r + 1, Result.Total);
        const QTreeWidgetItem *item = List->topLevelItem(r);
        // Column 0 is written outside the loop so that separators stand only between cells, with
        // none at the end of a line.
        text += oneLine(item->text(0));
        for (int c = 1; c < columns; ++c) {
            text += Separator;
            text += oneLine(item->text(c));
        }
        text += QStringLiteral("\r\n");
        ++Result.Written;
    }
    return text;
}

// Copies the headers and rows into a single sheet and saves it. Cells are written as the list's
// display text, and progress goes to the main window when there is one.
TListOutputResult WriteListWorkbook(QTreeWidget *List, const QString &FileName)
{
    TListOutputResult result;
    result.Total = List->topLevelItemCount();
    const int columns = List->columnCount();
    TkvXlsxBook book;
    const int sheet = book.AddSheet(QStringLiteral("Sheet1"));
    for (int c = 0; c < columns; ++c)
        book.SetCell(sheet, 1, c + 1, List->headerItem()->text(c));
    TfrmMain *m = mainWindow();
    KvEscapeWatch escape(40, 1, true); // before the first row, then at most every 40 ms
    for (int r = 0; r < result.Total; ++r) {
        if (escape.pressed()) {
            result.Stopped = true;
            break;
        }
        if (m)
            m->SetLoopMessage(r + 1, result.Total);
        const QTreeWidgetItem *item = List->topLevelItem(r);
        // Sheet rows and columns count from 1 and row 1 holds the headers, so list row 0 goes to
        // sheet row 2 and list column 0 to sheet column 1.
        for (int c = 0; c < columns; ++c)
            book.SetCell(sheet, r + 2, c + 1, oneLine(item->text(c)));
        ++result.Written;
    }
    // Runs after a stop as well: the file then holds the headers and the rows written so far, and
    // the caller learns of it through Stopped.
    SaveReportWorkbook(book, FileName);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The shared window part

TkvStatWindow::TkvStatWindow(TfrmObject *AOwner, const QString &Caption, const QString &GuiKey, const QString &FileWord,
                             const QString &ClearMenuCaption)
    : TkvForm(AOwner), FCaption(Caption), FGuiKey(GuiKey), FFileWord(FileWord)
{
    // Creates the shared widgets but sets no layout. The derived constructor has to place tolCmd,
    // cmbUser and splQuery, give lstStat its columns, and call FinishCreate.
    setWindowTitle(Caption);
    resize(800, 560);

    // A hint has the form "short|long": the part before the bar becomes the tool tip, the part
    // after it the status tip. Without a bar the whole text serves as both.
    auto action = [this](const char *name, const QString &caption, const QString &hint = QString()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) {
            a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        }
        addAction(a);
        return a;
    };
    actRefresh = action("actRefresh", QStringLiteral("表示(&V)"));
    actSQLClear = action("actSQLClear", QStringLiteral("クリア(&D)"));
    actOutput = action("actOutput", QStringLiteral("出力(&P)"),
                       QStringLiteral("表の結果を外部に出力します。|表の結果を外部に出力します。"));
    actExcel = action("actExcel", QStringLiteral("Excel出力"), QStringLiteral("Excel出力|実行結果をEXCELに出力します。"));
    actCopy = action("actCopy", QStringLiteral("クリップボード出力"),
                     QStringLiteral("クリップボード出力|実行結果をクリップボードにコピーします。"));
    actExit = action("actExit", QStringLiteral("終了(&X)"));
    actExplan = action("actExplan", QStringLiteral("実行計画(&P)"),
                       QStringLiteral("実行計画|トレース情報内で選択中のSQL文に対する実行計画を表示します。"));
    actSQLCopy = action("actSQLCopy", QStringLiteral("SQL文をコピー(&C)"),
                        QStringLiteral("SQL文をコピー|トレース情報内で選択中のSQL文を、クリップボードにコピーします。"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actSQLClear);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    btnOutput = new QToolButton(tolCmd);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    // actOutput has no slot of its own. It gives the button its caption and enabled state, while
    // InstantPopup makes a click open the menu with the Excel and clipboard actions.
    btnOutput->setDefaultAction(actOutput);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addWidget(btnOutput);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    pnlName = new QLabel(QStringLiteral("　データベース"), tolCmd);
    tolCmd->addWidget(pnlName);
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(18);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolCmd->addWidget(cmbDBName);

    // Created without a parent; the derived window moves it into its own panel.
    cmbUser = new TkvComboBox;
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->SetCharCase(ecLowerCase);
    cmbUser->setMaxVisibleItems(20);
    cmbUser->setMinimumContentsLength(10);

    lstStat = new TkvListView;
    lstStat->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstStat->setSelectionMode(QAbstractItemView::SingleSelection);
    lstStat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstStat->setRootIsDecorated(false);
    lstStat->setContextMenuPolicy(Qt::CustomContextMenu);
    popList = new QMenu(this);
    popList->setObjectName(QStringLiteral("popList"));
    popList->addAction(actExplan);
    popList->addAction(actSQLCopy);

    txtQuery = new TkvMemo;
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    txtQuery->setReadOnly(true);
    txtQuery->setEolVisibility(false);

    // The window's menu, in the main menu bar while the window is active.
    mnuObject = CreateFormMenu(Caption + QStringLiteral("(&O)"), {actRefresh});
    // An empty or identical caption lets the menu share the tool bar's action. Otherwise the menu
    // needs a second action, as for the capture window, whose "クリア(&C)" differs from the tool
    // bar's "クリア(&D)".
    if (ClearMenuCaption.isEmpty() || ClearMenuCaption == actSQLClear->text()) {
        mnuObject->addAction(actSQLClear);
    } else {
        // Its own caption, the tool bar action's command and state.
        QAction *clear = mnuObject->addAction(ClearMenuCaption, actSQLClear, &QAction::trigger);
        clear->setObjectName(QStringLiteral("mnuSQLClear"));
        const auto follow = [clear, this] {
            clear->setEnabled(actSQLClear->isEnabled());
            clear->setVisible(actSQLClear->isVisible());
            clear->setToolTip(actSQLClear->toolTip());
            clear->setStatusTip(actSQLClear->statusTip());
        };
        // The signal reports later changes only, so the starting state is copied once by hand.
        follow();
        connect(actSQLClear, &QAction::changed, clear, follow);
    }
    mnuObject->addSeparator();
    mnuObject->addAction(actExcel);
    mnuObject->addAction(actCopy);

    splQuery = new QSplitter(Qt::Vertical);
    splQuery->setObjectName(QStringLiteral("splQuery"));
    splQuery->addWidget(lstStat);
    splQuery->addWidget(txtQuery);
    splQuery->setChildrenCollapsible(false);
    splQuery->setSizes({360, 120});

    qryStat = new TkvQuery(this);
    qryStat->setObjectName(QStringLiteral("qryStat"));

    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actSQLClear, &QAction::triggered, this, [this] { KvGuard([this] { actSQLClearExecute(); }); });
    connect(actExcel, &QAction::triggered, this, [this] { KvGuard([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { KvGuard([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(actExplan, &QAction::triggered, this, [this] { KvGuard([this] { actExplanExecute(); }); });
    connect(actSQLCopy, &QAction::triggered, this, [this] { KvGuard([this] { actSQLCopyExecute(); }); });
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    // The query is bound before OwnerChanged runs, because the derived window reads through
    // qryStat there.
    FDBCombo->OnOwner = [this](TfrmObject *) {
        FDBCombo->BindQueryAndTitle(qryStat, FCaption);
        OwnerChanged();
    };
    // Takes the connection away from qryStat, so that it does not go on pointing at one the window
    // has given up.
    FDBCombo->OnRelease = [this] { qryStat->SetConnection(nullptr); };
    // activated fires for a choice made by the user, not when code changes the index, so refilling
    // the combo does not come through here.
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });
    // Shows the selected row's full SQL in the memo, or empties it when nothing is selected.
    // Read-only is lifted just for the write, as in TListFill.
    connect(lstStat, &QTreeWidget::itemSelectionChanged, this, [this] {
        txtQuery->setReadOnly(false);
        txtQuery->setText(SelectedStatement());
        txtQuery->setReadOnly(true);
        updateActions();
    });
    connect(lstStat, &QTreeWidget::itemDoubleClicked, this, [this] {
        // Goes through the action, so a double click obeys the same enabled state as the menu.
        if (actExplan->isEnabled())
            actExplan->trigger();
    });
    connect(lstStat, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        updateActions();
        popList->popup(lstStat->viewport()->mapToGlobal(p));
    });
}

TkvStatWindow::~TkvStatWindow()
{
    // Called in the destructor's body, while the child widgets still exist; they are deleted later
    // by the base class.
    FDBCombo->WindowClosing();
}

// Must come last in the derived constructor. The combo's OnOwner callback leads to OwnerChanged,
// which uses widgets made by the derived class, and a virtual call made during the base
// constructor would not reach the derived version.
void TkvStatWindow::FinishCreate(TfrmObject *AOwner)
{
    CreateTaskButton();
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    FDBCombo->Start(AOwner);
    updateActions();
}

QString TkvStatWindow::SelectedStatement() const
{
    const QList<QTreeWidgetItem *> rows = lstStat->selectedItems();
    // Column 5 must hold the SQL text in a derived window's list; the memo, the copy, the plan and
    // the adviser all read it from here. The list allows a single selection, so the first row is
    // the only one.
    return rows.isEmpty() ? QString() : rows.first()->text(5);
}

// Brackets a refill of the list: repainting is off and the old rows and SQL text are gone while
// the object lives.
TkvStatWindow::TListFill::TListFill(TkvStatWindow *Window) : FWindow(Window)
{
    FWindow->lstStat->setUpdatesEnabled(false);
    FWindow->lstStat->clear();
    FWindow->txtQuery->setReadOnly(false);
    FWindow->txtQuery->setText(QString());
    FWindow->txtQuery->setReadOnly(true);
}

// Being a destructor, it also runs when the query throws, so the list cannot stay frozen.
// updateActions comes here because only now is the final row count known.
TkvStatWindow::TListFill::~TListFill()
{
    FWindow->lstStat->setUpdatesEnabled(true);
    FWindow->updateActions();
    if (TfrmMain *m = mainWindow())
        m->SetDefMessage();
}

void TkvStatWindow::cmbDBNameChange()
{
    FDBCombo->Select();
}

void TkvStatWindow::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// Refills the user combo from the server and selects UserName. qryStat must already be bound to
// the owner's connection; without an owner only the "(全て)" item is added.
void TkvStatWindow::SetUserList(const QString &UserName)
{
    cmbUser->clear();
    cmbUser->addItem(AllUsers);
    if (FOwner) {
        readGuarded(FOwner->dbsMain, [&] {
            qryStat->Close();
            qryStat->SetParamCreate(false);
            qryStat->SetSQL(QStringLiteral("SELECT usename FROM pg_user ORDER BY usename"));
            qryStat->Open();
            for (qryStat->First(); !qryStat->Eof(); qryStat->Next())
                cmbUser->addItem(qryStat->AsString(0));
            qryStat->Close();
        });
    }
    // The logon user's own item (exactly), else none; "(全て)" only without a logon name.
    if (UserName.isEmpty()) {
        cmbUser->setCurrentIndex(0);
        return;
    }
    // The match is case-sensitive, so logon name "sato" does not select an item "Sato". With no
    // match the index is -1 and the edit text is cleared, which ShowStatements turns into a
    // pattern that filters by no particular name.
    const int i = cmbUser->findText(UserName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cmbUser->setCurrentIndex(i);
    if (i < 0 && cmbUser->isEditable())
        cmbUser->setEditText(QString());
}

// Derives the enabled states from the list: plan and SQL copy need a selected row, the outputs
// need at least one row. It has to run after whatever changes the rows, the selection or the
// owner.
void TkvStatWindow::updateActions()
{
    const bool row = !lstStat->selectedItems().isEmpty();
    const bool rows = lstStat->topLevelItemCount() > 0;
    actExplan->setEnabled(row && FOwner);
    actSQLCopy->setEnabled(row);
    actOutput->setEnabled(rows);
    actExcel->setEnabled(rows);
    actCopy->setEnabled(rows);
}

void TkvStatWindow::actExplanExecute()
{
    const QString statement = SelectedStatement();
    if (statement.isEmpty() || !FOwner)
        return;
    QString text = statement;
    // The question appears only when both hold: the server is older than kvGenericPlanVersion and
    // the statement contains positional parameters. Otherwise the statement goes to the SQL window
    // unchanged.
    if (FOwner->ServerVersion < kvGenericPlanVersion && !PositionalParams(statement).isEmpty()) {
        // Before 16 the server plans no statement whose parameters have no values.
        if (ShowMsg(QStringLiteral("このSQL文にはパラメータ($1 など)が含まれています。\r\n"
                                   "PostgreSQL 16 より前のサーバーでは、値を指定しないと実行計画を表示できません。\r\n"
                                   "値を入力して実行計画を表示しますか？"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The SQL window asks for the values in its bind grid.
        text = PositionalParamsToBinds(statement);
    }
    auto *w = new TfrmSQL(FOwner);
    w->txtSQL->setText(text);
    // Setting the check state from code emits no clicked signal, so the click handler is called
    // directly. Plan mode has to be on before the statement is executed.
    w->btnExplan->setChecked(true);
    w->btnExplanClick();
    w->actExecExecute();
}

void TkvStatWindow::actSQLCopyExecute()
{
    const QString statement = SelectedStatement();
    if (!statement.isEmpty())
        QApplication::clipboard()->setText(statement);
}

void TkvStatWindow::actSQLClearExecute()
{
    if (!FOwner)
        return;
    // The second button, No, is the default, so pressing Enter by reflex does not clear the
    // figures.
    if (ShowMsg(AskReset, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Only database errors become a message here; other exceptions pass on to the KvGuard around
    // the action. The wait cursor object lives inside the try block, so it is gone before either
    // message box opens.
    try {
        TkvWaitCursor wait;
        ResetStatStatements(FOwner->dbsMain);
    } catch (const EkvDBError &e) {
        ShowMsg(MsgError + e.text(), MB_ICONERROR);
        return;
    }
    ShowMsg(MsgReset, MB_ICONINFORMATION);
    // Reads the list again, since the rows on display were fetched before the reset.
    Rebuild();
}

// Asks for a file name, writes the list there and reports the outcome. Cancelling the dialog
// leaves without writing anything.
void SaveListWorkbook(QWidget *Parent, QTreeWidget *List, const QString &FileWord)
{
    const QString proposed = NumberedFileName(KvExcelDir() + FileWord + ExcelExtension());
    QFileDialog dialog(Parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The filter is one string joined by ";;", while setNameFilters expects a list.
    dialog.setNameFilters(ExcelFileFilter().split(QStringLiteral(";;")));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = WithExcelExtension(dialog.selectedFiles().constFirst());
    // Puts the main window's default message back on leaving the function, also when writing
    // throws; the row loop replaces it with its progress.
    struct Restore {
        ~Restore()
        {
            if (TfrmMain *m = mainWindow())
                m->SetDefMessage();
        }
    } restore;
    TListOutputResult r;
    {
        TkvWaitCursor wait;
        r = WriteListWorkbook(List, file);
    }
    // A stopped output has still produced a file, so the message gives the row counts as a warning
    // instead of reporting plain success.
    ShowMsg(r.Stopped ? partialMessage(r, QStringLiteral("ファイル")) : MsgSaved,
            r.Stopped ? MB_ICONWARNING : MB_ICONINFORMATION);
}

void TkvStatWindow::actExcelExecute()
{
    if (lstStat->topLevelItemCount() == 0)
        return;
    SaveListWorkbook(this, lstStat, FFileWord);
}

void TkvStatWindow::actCopyExecute()
{
    if (lstStat->topLevelItemCount() == 0)
        return;
    bool comma = false;
    // Giving up at this question returns before the clipboard is touched, so its content survives.
    if (!KvAskCopySeparator(comma))
        return;
    struct Restore {
        ~Restore()
        {
            if (TfrmMain *m = mainWindow())
                m->SetDefMessage();
        }
    } restore;
    // The old content is dropped before the rows are collected. After Escape the rows gathered so
    // far are still placed on the clipboard, and the message says how many.
    QApplication::clipboard()->clear();
    TListOutputResult r;
    const QString text = ListOutputText(lstStat, comma ? QLatin1Char(',') : QLatin1Char('\t'), r);
    QApplication::clipboard()->setText(text);
    ShowMsg(r.Stopped ? partialMessage(r, QStringLiteral("クリップボード")) : MsgCopied,
            r.Stopped ? MB_ICONWARNING : MB_ICONINFORMATION);
}

void TkvStatWindow::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // The button widths are set once, at the first show; hiding and showing the window again does
    // not repeat it.
    if (FFirstShow) {
        FFirstShow = false;
        KvSetCommandButtonWidths(tolCmd);
        btnOutput->setMinimumWidth(KvCommandButtonWidth);
    }
}

// Never refuses the close; it only clears the main window's status text.
bool TkvStatWindow::FormCloseQuery()
{
    if (TfrmMain *m = mainWindow())
        m->SetStatusText(QString());
    return true;
}

// Uses the same key as SaveWindowSettings, so each window kind keeps a size of its own.
void TkvStatWindow::LoadWindowSettings()
{
    KvLoadWindowSize(this, FGuiKey);
}

void TkvStatWindow::SaveWindowSettings()
{
    KvSaveWindowSize(this, FGuiKey);
}

// Looks for an open window of this class and caption. The caption has to be built exactly as the
// window's title is, or a second window is opened for the same connection.
QWidget *FindStatWindow(const QMetaObject &Class, const QString &Caption)
{
    TfrmMain *m = mainWindow();
    return m ? m->FindWindow(Class, Caption, true) : nullptr;
}

// Shows the warning itself, so a caller only has to stop when this returns false.
bool CheckStatStatements(TfrmObject *AOwner)
{
    if (StatStatementsExists(AOwner->dbsMain))
        return true;
    ShowMsg(MsgNoView, MB_ICONWARNING);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The statement capture window

TfrmSQLCatch::TfrmSQLCatch(TfrmObject *AOwner)
    : TkvStatWindow(AOwner, kCaption, QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\SQLCATCH"), QStringLiteral("SQLCATCH"),
                    QStringLiteral("クリア(&C)"))
{
    setObjectName(QStringLiteral("frmSQLCatch"));
    actRefresh->setToolTip(QStringLiteral("トレース結果を表示します。"));
    actRefresh->setStatusTip(QStringLiteral("トレース結果を表示します。"));
    actFind = new QAction(QStringLiteral("検索"), this);
    actFind->setObjectName(QStringLiteral("actFind"));
    actIndexAdviser = new QAction(QStringLiteral("インデックスアドバイザ(&I)"), this);
    actIndexAdviser->setObjectName(QStringLiteral("actIndexAdviser"));
    actIndexAdviser->setToolTip(QStringLiteral("インデックスアドバイザ"));
    actIndexAdviser->setStatusTip(QStringLiteral("使用されているインデックスを調べ、最適なインデックスを作成します。"));
    // Extends the base's context menu, after the plan and copy entries.
    popList->addAction(actIndexAdviser);

    lstStat->setObjectName(QStringLiteral("lstTrace"));
    lstStat->setHeaderLabels({QStringLiteral("ﾕｰｻﾞｰ"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"), QStringLiteral("実行回数"),
                              QStringLiteral("処理時間(秒)"), QStringLiteral("影響を受けた行"), QStringLiteral("SQL")});
    // One width per header label above, in the same order; a new column needs an entry here and a
    // higher loop limit.
    const int widths[] = {100, 100, 100, 100, 120, 392};
    for (int c = 0; c < 6; ++c)
        lstStat->setColumnWidth(c, widths[c]);
    // Columns 2 to 4 hold the call count, the seconds and the row count.
    for (int c = 2; c <= 4; ++c)
        lstStat->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

    pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    txtFind = new TkvStrEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetCharCase(ecLowerCase);
    btnFind = new QToolButton(pnlFind);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setDefaultAction(actFind);
    lblUser = new QLabel(QStringLiteral("ユーザー"), pnlFind);
    // Takes over the base's parentless combo. It is editable so that part of a user name can be
    // typed, and NoInsert keeps typed text from being added to the list.
    cmbUser->setParent(pnlFind);
    cmbUser->setEditable(true);
    cmbUser->setInsertPolicy(QComboBox::NoInsert);
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(2, 2, 2, 2);
    findLayout->setSpacing(2);
    findLayout->addWidget(txtFind, 1);
    findLayout->addWidget(btnFind);
    findLayout->addSpacing(4);
    findLayout->addWidget(lblUser);
    findLayout->addWidget(cmbUser);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(pnlFind);
    layout->addWidget(splQuery, 1);

    connect(actFind, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actIndexAdviser, &QAction::triggered, this, [this] { KvGuard([this] { actIndexAdviserExecute(); }); });
    KvSetSearchBox(txtFind, [this] { Reload(this); });
    KvSetSearchBox(cmbUser, [this] { Reload(this); });
    // A second handler on the signal the base already uses, because updateActions does not know
    // this action. It is enabled only with a selected row and when the adviser's window command is
    // registered.
    connect(lstStat, &QTreeWidget::itemSelectionChanged, this, [this] {
        actIndexAdviser->setEnabled(!lstStat->selectedItems().isEmpty() && KvHasWindowCommand(QStringLiteral("actToolIndexAdviser")));
    });
    // No selection signal has come yet, so the starting state is set by hand.
    actIndexAdviser->setEnabled(false);

    SetWindowImage(105);
    FinishCreate(AOwner);
}

// Includes the connection key, so that windows of different connections can be told apart by
// FindStatWindow.
QString TfrmSQLCatch::CaptionFor(TfrmObject *AOwner)
{
    return kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
}

// Returns the window already open for this connection, or creates one. Null means there was no
// owner or connection, or the view was not found, in which case the user has seen the warning.
TfrmSQLCatch *TfrmSQLCatch::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    if (QWidget *w = FindStatWindow(staticMetaObject, CaptionFor(AOwner)))
        return qobject_cast<TfrmSQLCatch *>(w);
    if (!CheckStatStatements(AOwner))
        return nullptr;
    // The pointer need not be kept by the caller: FinishCreate has added the window to the main
    // window's children.
    return new TfrmSQLCatch(AOwner);
}

void KvRegisterSQLCatchWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actViewSQLCatch"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        TfrmSQLCatch::ShowWindow(Owner);
    });
}

void TfrmSQLCatch::OwnerChanged()
{
    if (!FOwner)
        return;
    // The combo must be filled first, because Reload takes the user filter from its current text.
    SetUserList(FOwner->dbsMain->Param(QStringLiteral("User_Name")));
    Reload(this);
}

void TfrmSQLCatch::Rebuild()
{
    Reload(this);
}

void TfrmSQLCatch::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowStatements(txtFind->text().trimmed(), cmbUser->currentText().trimmed());
}

// Replaces the list with the statements in which Find occurs in some column and User occurs in the
// role name, both without regard to case.
void TfrmSQLCatch::ShowStatements(const QString &Find, const QString &User)
{
    // Created before the owner check, so the old rows disappear even when there is no owner to
    // read from.
    TListFill fill(this);
    if (!FOwner)
        return;
    if (TfrmMain *m = mainWindow())
        m->SetLoopMessage(0, 0);
    // The time columns are read by the names of the installed version; the list shows seconds.
    const QString time = StatTotalTimeExpr(StatStatementsVersion(FOwner->dbsMain)) + QStringLiteral(" / 1000.0");
    // The inner SELECT exists so that WHERE can use total_time, an alias that could not be used at
    // its own level. The time is compared in the form the list shows: 1234.5 ms is 1.2345 s,
    // displayed as 1.234500, so searching for "1.2345" finds it. The search text and user are
    // bound as parameters; only the time expression is inserted into the SQL.
    const QString sql = QStringLiteral(
        " SELECT rolname, datname, calls, total_time, rows, query FROM ("
        " SELECT r.rolname, d.datname, s.calls, %1 AS total_time, s.rows, s.query"
        " FROM public.pg_stat_statements s"
        " LEFT OUTER JOIN pg_roles r ON r.oid = s.userid"
        " LEFT OUTER JOIN pg_database d ON d.oid = s.dbid"
        " WHERE d.datname = current_database() ) x"
        " WHERE ( UPPER(rolname) LIKE UPPER(:kensaku)"
        " OR UPPER(datname) LIKE UPPER(:kensaku)"
        " OR UPPER( to_char( calls , '999999999999' ) ) LIKE UPPER(:kensaku)"
        " OR UPPER( to_char( total_time , 'FM999999999990.000000' ) ) LIKE UPPER(:kensaku)"
        " OR UPPER( to_char( rows , '999999999999' ) ) LIKE UPPER(:kensaku)"
        " OR UPPER(query) LIKE UPPER(:kensaku)"
        " )"
        " AND UPPER(rolname) LIKE UPPER(:rolname)"
        // The extension keeps its statements in a hash: without an order the rows would stand
        // elsewhere on every refresh.
        " ORDER BY rolname, query, calls, total_time, rows").arg(time);
    readGuarded(FOwner->dbsMain, [&] {
        qryStat->Close();
        qryStat->SetParamCreate(true);
        qryStat->SetSQL(sql);
        // Bound once by name for all its places in the SQL. An empty search gives "%%", which
        // matches any text.
        qryStat->ParamByName(QStringLiteral("kensaku")).value = QString(QStringLiteral("%") + Find + QStringLiteral("%"));
        // "sa" becomes "%sa%" and also finds "Sato", as both sides are upper-cased. "(全て)" must
        // not be searched for literally, so it becomes "%%", the same pattern an empty field
        // gives.
        qryStat->ParamByName(QStringLiteral("rolname")).value =
            User == AllUsers ? QStringLiteral("%%") : QString(QStringLiteral("%") + User + QStringLiteral("%"));
        qryStat->Open();
        for (qryStat->First(); !qryStat->Eof(); qryStat->Next()) {
            const double seconds = qryStat->Value(3).toDouble();
            // The order of the values must follow both the SELECT list and the header labels, with
            // the SQL last, in column 5, where SelectedStatement reads it. The time has six
            // decimals, as in the WHERE clause.
            auto *item = new TkvListItem({qryStat->AsString(0), qryStat->AsString(1), qryStat->AsString(2),
                                          QString::number(seconds, 'f', 6), qryStat->AsString(4), qryStat->AsString(5)});
            // The list owns the item from here on; the next clear() deletes it.
            lstStat->addTopLevelItem(item);
        }
        qryStat->Close();
    });
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    const QString statement = SelectedStatement();
    if (statement.isEmpty() || !FOwner)
        return;
    TkvWindowArgs args;
    args.Text = statement;
    // The adviser is reached by its command name, so this code does not depend on its window
    // class. A false result is reported to the user.
    if (!KvRunWindowCommand(QStringLiteral("actToolIndexAdviser"), FOwner, args))
        ShowMsg(MsgNoAdviser, MB_ICONWARNING);
}

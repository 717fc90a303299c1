// The database-link list: the two pages, the list read from edb_dblink, new, open, drop in
// passes and script output through the connection window's script writer.
#include "fdblinklist.h"

#include "fdblink.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "kvassession.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char16_t *const MsgAskDelete = u"オブジェクトを削除しますか？";
const char16_t *const MsgDeleted = u"オブジェクトが削除されました。";
const char16_t *const MsgIgnoreErrors = u"削除時のエラーを無視する";

// The sub items of a row: owner, public, user, connection text, object id, kind.
enum { subOwner = 0, subPublic = 1, subUser = 2, subConnect = 3, subOid = 4, subKind = 5 };

// Index counts from the owner, not from the link name, because column 0 holds the name. So
// subOwner (0) reads column 1 and subOid (4) reads column 5. The header names only five columns,
// so the object id and the kind travel with the row as texts 5 and 6 without a heading of their
// own.
QString subItem(const QTreeWidgetItem *Row, int Index)
{
    return Row->text(Index + 1);
}

} // namespace

TfrmDBLinkList::TfrmDBLinkList(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("DBLINKLIST"))
{
    setObjectName(QStringLiteral("frmDBLinkList"));
    resize(760, 440);
    actNew = AddCommand("actNew", QStringLiteral("新規(&N)"), 64, QStringLiteral("新しいデータベースリンクを作成します。"));
    actOpen = AddCommand("actOpen", QStringLiteral("開く(&O)"), 17, QStringLiteral("選択中のデータベースリンクを開きます。"));
    actDelete = AddCommand("actDelete", QStringLiteral("削除(&D)"), 41, QStringLiteral("選択中のデータベースリンクを削除します。"));
    actRefresh = AddCommand("actRefresh", QStringLiteral("最新(&R)"), 16, QStringLiteral("リストの内容を最新の状態に変更します。"));
    actExit = AddCommand("actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    actScript = new QAction(QStringLiteral("スクリプト出力(&S)"), this);
    actScript->setObjectName(QStringLiteral("actScript"));
    actScript->setToolTip(QStringLiteral("スクリプト出力"));
    actScript->setStatusTip(QStringLiteral("選択したオブジェクトのスクリプトを出力します。"));
    if (IkvMainWindow *main = KvMainWindow())
        actScript->setIcon(main->ImageIcon(18));
    addAction(actScript);
    mnuTool = ListMenu(QStringLiteral("データベースリンク情報(&L)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addActions({actNew, actOpen, actScript, actDelete});

    pagDBLinkList = new QTabWidget(this);
    pagDBLinkList->setObjectName(QStringLiteral("pagDBLinkList"));
    tabOci = new QWidget;
    tabOci->setObjectName(QStringLiteral("tabOci"));
    tabLibpq = new QWidget;
    tabLibpq->setObjectName(QStringLiteral("tabLibpq"));
    const QIcon icon = KvMainWindow() ? KvMainWindow()->ImageIcon(64) : QIcon();
    for (QWidget *page : {tabOci, tabLibpq})
        new QVBoxLayout(page), page->layout()->setContentsMargins(0, 0, 0, 0);
    pagDBLinkList->addTab(tabOci, icon, QStringLiteral("OCI DBリンク"));
    pagDBLinkList->addTab(tabLibpq, icon, QStringLiteral("libpq DBリンク"));
    Body()->addWidget(pagDBLinkList, 1);

    lstObject = NewList("lstObject");
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list starts on the OCI page, which is the first tab added and so the current one; this
    // agrees with what PageKind answers at that moment.
    tabOci->layout()->addWidget(lstObject);
    lstObject->installEventFilter(this);

    connect(actNew, &QAction::triggered, this, [this] { KvGuard([this] { actNewExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    connect(actScript, &QAction::triggered, this, [this] { KvGuard([this] { actScriptExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateCommands();
        mnuTool->popup(lstObject->viewport()->mapToGlobal(p));
    });
    // Connected only after the tabs and the list exist: QTabWidget emits currentChanged when the
    // first tab is added, and the handler uses lstObject, which would still be null then.
    connect(pagDBLinkList, &QTabWidget::currentChanged, this, [this] { KvGuard([this] { pagDBLinkListChange(); }); });

    StartList(AOwner, 64);
    UpdateCommands();
}

// Whatever is not the libpq page counts as OCI, so there is an answer for each state of the tab
// widget. New, open and reload all take the kind from here.
TDbLinkKind TfrmDBLinkList::PageKind() const
{
    return pagDBLinkList->currentWidget() == tabLibpq ? ptLibpq : ptOci;
}

// Adding the list to the new page's layout also reparents it, so the selection, signals and event
// filter of the one widget serve both pages. The rows still belong to the other kind at that
// point, hence the reload.
void TfrmDBLinkList::pagDBLinkListChange()
{
    // One list moves onto whichever page is active.
    pagDBLinkList->currentWidget()->layout()->addWidget(lstObject);
    Reload(this);
}

// The list is emptied and its headers set before the owner is checked, so without a connection
// window it ends up empty but properly laid out. The rows are fetched in full before the loop;
// Escape therefore shortens the filling, not the query, and the rows already added stay and are
// sorted.
void TfrmDBLinkList::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    lstObject->clear();
    lstObject->setHeaderLabels({QStringLiteral("データベースリンク名"), QStringLiteral("所有者"), QStringLiteral("PUBLIC"),
                                QStringLiteral("接続ユーザ"), QStringLiteral("接続先データベース")});
    const int widths[] = {160, 90, 60, 90, 200};
    for (int c = 0; c < 5; ++c)
        lstObject->setColumnWidth(c, widths[c]);
    FitLastColumn();
    UpdateCommands();
    TfrmObject *owner = Owner();
    if (!owner)
        return;
    const QList<QStringList> rows = KvAsSession::Rows(owner, DBLinkListSQL(PageKind()));
    const QIcon icon = KvMainWindow() ? KvMainWindow()->ImageIcon(64) : QIcon();
    // The rows go in one by one (shown as they come with the option Progress) until Escape.
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    KvEscapePoll::Begin();
    // The destructor undoes the polling, the frozen painting and the progress message on each way
    // out, an exception included. Without it the list could stay frozen after a failure.
    struct End {
        TkvListView *list;
        ~End()
        {
            KvEscapePoll::End();
            list->setUpdatesEnabled(true);
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } end{lstObject};
    lstObject->setUpdatesEnabled(Option.Progress);
    for (const QStringList &r : rows) {
        if (IsEscapePressed())
            break;
        // The item below takes r[0] to r[6], so a shorter row would be read past its end.
        if (r.size() < 7)
            continue;
        // The public flag is a boolean however the server writes it.
        auto *item = new TkvListItem(QStringList{r[0], r[1], KvAsBool(r[2]) ? QStringLiteral("True") : QStringLiteral("False"),
                                                 r[3], r[4], r[5], r[6]});
        item->setIcon(0, icon);
        lstObject->addTopLevelItem(item);
    }
    lstObject->SortItems();
    UpdateCommands();
}

// Gives the last column what the first four leave, less 24 pixels. With widths 160, 90, 60 and 90
// in a list 740 wide that is 740 - 400 - 24 = 316; a list too narrow gets 1 rather than a negative
// width. The column count is checked because a resize can arrive before Reload has set the
// headers.
void TfrmDBLinkList::FitLastColumn()
{
    if (lstObject->columnCount() != 5)
        return;
    int used = 0;
    for (int c = 0; c < 4; ++c)
        used += lstObject->columnWidth(c);
    lstObject->setColumnWidth(4, qMax(1, lstObject->width() - used - 24));
}

QList<QTreeWidgetItem *> TfrmDBLinkList::SelectedRows() const
{
    return SelectedRowsOf(lstObject);
}

void TfrmDBLinkList::UpdateCommands()
{
    const bool selection = !lstObject->selectedItems().isEmpty();
    for (QAction *a : {actOpen, actScript, actDelete})
        a->setEnabled(selection);
    actNew->setEnabled(Owner());
}

// Needs no selection: the request carries just the logon user as owner and the kind of the active
// page, and leaves the name unset.
void TfrmDBLinkList::actNewExecute()
{
    TfrmObject *owner = Owner();
    if (!owner)
        return;
    TkvDBLinkRequest r;
    r.Owner = owner->dbsMain->Param(QStringLiteral("User_Name"));
    r.Kind = PageKind();
    TfrmDBLink::Open(owner, r);
}

void TfrmDBLinkList::actOpenExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    const TDbLinkKind kind = PageKind();
    ForEachRow(lstObject, rows, [owner, kind](QTreeWidgetItem *Row) {
        TkvDBLinkRequest r;
        r.Owner = subItem(Row, subOwner);
        r.Name = Row->text(0);
        r.Kind = kind;
        // Reads back the "True" or "False" that Reload wrote into the row.
        r.Public = KvAsBool(subItem(Row, subPublic));
        r.OpenMode = Option.OpenMode;
        // Caught for each row, so that one link that is already open does not keep the other
        // selected ones from opening.
        try {
            TfrmDBLink::Open(owner, r);
        } catch (const EkvAbort &) {
            // Open already: brought to the front.
        }
    });
}

// Drops the selected links in passes. A row leaves the list only after its statement succeeded, so
// what is still selected after a pass is exactly what is left to try.
void TfrmDBLinkList::actDeleteExecute()
{
    TfrmObject *owner = Owner();
    if (!owner || SelectedRows().isEmpty())
        return;
    // A copy for the dialog's check box; the option itself changes only when the answer is Yes.
    bool ignore = Option.DelErr;
    TkvOptionList options{TkvOptionItem{QString::fromUtf16(MsgIgnoreErrors), &ignore}};
    if (AskWithOptions(QString::fromUtf16(MsgAskDelete), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, options) != IDYES)
        return;
    Option.DelErr = ignore;
    TkvWaitCursor wait;
    KvEscapePoll::Begin();
    struct End {
        ~End()
        {
            KvEscapePoll::End();
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } end;
    QStringList failed; // "name: error" of the links left by an ignored error
    int noted = int(SelectedRows().size());
    bool escaped = false;
    for (;;) {
        const QList<QTreeWidgetItem *> pass = SelectedRows();
        int dropped = 0, done = 0;
        // Only the last pass counts: a link that failed earlier may have been dropped since and
        // must not be reported.
        failed.clear();
        for (QTreeWidgetItem *row : pass) {
            if (IsEscapePressed()) {
                escaped = true;
                break;
            }
            lstObject->scrollToItem(row);
            if (frmMain)
                frmMain->SetLoopMessage(++done, noted);
            const bool isPublic = KvAsBool(subItem(row, subPublic));
            try {
                KvAsSession::Execute(owner, DBLinkDropStatement(row->text(0), isPublic));
            } catch (const EkvDBError &e) {
                // One link, or errors not ignored: the error ends the command.
                if (SelectedRows().size() == 1 || !Option.DelErr) {
                    KvShowError(e, MB_ICONERROR);
                    return;
                }
                failed << row->text(0) + QStringLiteral(": ") + e.text();
                continue;
            }
            ++dropped;
            // takeTopLevelItem hands the item over to the caller, so it is deleted here; row must
            // not be used after this.
            delete lstObject->takeTopLevelItem(lstObject->indexOfTopLevelItem(row));
        }
        const int left = int(SelectedRows().size());
        // Links that failed because of another selected one go in a further pass once it is gone.
        if (escaped || left == 0 || dropped == 0 || left >= noted)
            break;
        // Each further pass starts with fewer links than the one before, so the loop ends. Five
        // selected with two failing gives left = 2 and another pass; if both fail again, dropped
        // is 0 and the loop stops with both in the summary.
        noted = left;
    }
    UpdateCommands();
    if (escaped)
        return;
    if (!failed.isEmpty()) {
        // The count is filled in before the error texts are appended, so a "%1" inside a name or
        // message stays as it is.
        ShowMsg(QStringLiteral("削除できなかったオブジェクト: %1 件\r\n").arg(failed.size()) + failed.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
    } else {
        ShowMsg(QString::fromUtf16(MsgDeleted), MB_ICONINFORMATION);
    }
    owner->ShowTree();
}

// Collects owner, name and object id of the selected rows first and then hands them to the script
// writer, whose callback reports progress and deselects the rows.
void TfrmDBLinkList::actScriptExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    TkvScriptRun run;
    if (!TfrmScriptOption::ShowWindow(owner, run.Path, run.NameTable))
        return;
    // Links are not named in the script-name table.
    run.NameTable.clear();
    QList<TkvObjectRef> refs;
    for (QTreeWidgetItem *row : rows) {
        TkvObjectRef ref;
        ref.Kind = otDBLink;
        ref.Schema = subItem(row, subOwner);
        ref.Name = row->text(0);
        ref.OID = subItem(row, subOid).toUInt();
        refs << ref;
    }
    const int total = int(rows.size());
    KvScriptCommand(owner, refs, run, [this, rows, total](int i) {
        if (frmMain)
            frmMain->SetLoopMessage(i + 1, total);
        // The list may have been reloaded meanwhile, which deletes its items. The lookup only
        // compares pointers, so a row that is gone is skipped without being touched.
        if (lstObject->indexOfTopLevelItem(rows[i]) >= 0)
            rows[i]->setSelected(false);
    });
}

// Delete and Return without modifiers act as the commands and are consumed, so the list does not
// handle them as well. A resize only refits the last column and goes on to the base class.
bool TfrmDBLinkList::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstObject && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::NoModifier && k->key() == Qt::Key_Delete) {
            KvGuard([this] { actDeleteExecute(); });
            return true;
        }
        if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            KvGuard([this] { actOpenExecute(); });
            return true;
        }
    }
    if (Watched == lstObject && e->type() == QEvent::Resize)
        FitLastColumn();
    return TkvListForm::eventFilter(Watched, e);
}

void KvRegisterDBLinkListWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminDBLink"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmDBLinkList>(Owner); });
}

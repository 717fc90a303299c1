// The tablespace list: the list read from pg_tablespace, the size unit and the search, new, open,
// rename in place, drop in passes and script output through the connection window's routines.
#include "fstorage.h"

#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "ftbs.h"
#include "ftbs_contents_ddl.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The name is taken from the row's text at the moment of the call. During a rename the old caption
// must therefore be back in the row before this is called, or the reference would carry the new
// name.
TkvObjectRef tbsRef(const QTreeWidgetItem *Row)
{
    TkvObjectRef ref;
    ref.Kind = otTablespace;
    ref.Name = Row->text(TfrmStorage::colName);
    return ref;
}

} // namespace

// The handlers and Reload use the search box, the list and the size unit, so these are built
// before StartList is called. The size box is made when the panel has a horizontal layout;
// otherwise cmbSize stays null, and the code that uses it tests for that.
TfrmStorage::TfrmStorage(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("STORAGE"))
{
    setObjectName(QStringLiteral("frmStorage"));
    resize(942, 538);
    actNew = AddCommand("actNew", QStringLiteral("新規(&N)"), 69, QStringLiteral("新しいオブジェクトを作成します。"));
    actOpen = AddCommand("actOpen", QStringLiteral("開く(&O)"), 17, QStringLiteral("選択中のオブジェクトを開きます。"));
    actDelete = AddCommand("actDelete", QStringLiteral("削除(&D)"), 41, QStringLiteral("選択中のオブジェクトを削除します。"));
    actRefresh = AddCommand("actRefresh", QStringLiteral("最新(&R)"), 16, QStringLiteral("リストの内容を最新の状態に変更します。"));
    actExit = AddCommand("actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    IkvMainWindow *main = KvMainWindow();
    actScript = new QAction(QStringLiteral("スクリプト出力(&S)"), this);
    actScript->setObjectName(QStringLiteral("actScript"));
    actScript->setToolTip(QStringLiteral("スクリプト出力"));
    actScript->setStatusTip(QStringLiteral("選択したオブジェクトのスクリプトを出力します。"));
    actFind = new QAction(QStringLiteral("検索"), this);
    actFind->setObjectName(QStringLiteral("actFind"));
    if (main) {
        actScript->setIcon(main->ImageIcon(18));
        actFind->setIcon(main->ImageIcon(23));
    }
    addAction(actScript);
    addAction(actFind);

    // The size unit before the database on the tool bar's panel.
    if (auto *row = qobject_cast<QHBoxLayout *>(pnlName->layout())) {
        cmbSize = new QComboBox(pnlName);
        cmbSize->setObjectName(QStringLiteral("cmbSize"));
        cmbSize->addItems(TbsSizeUnits());
        // The first unit is chosen before the change signal is connected further down, so setting
        // it does not read the list.
        cmbSize->setCurrentText(QStringLiteral("MB"));
        // Positions 0 and 1 put the label and the box in front of what the panel already holds.
        row->insertWidget(0, new QLabel(QStringLiteral("　サイズ"), pnlName));
        row->insertWidget(1, cmbSize);
    }

    mnuTool = ListMenu(QStringLiteral("テーブルスペース情報(&O)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addActions({actNew, actOpen, actScript});
    mnuTool->addSeparator();
    mnuTool->addAction(actDelete);
    popTbsList = new QMenu(this);
    popTbsList->setObjectName(QStringLiteral("popTbsList"));
    popTbsList->addActions({actNew, actDelete});
    popTbsList->addSeparator();
    popTbsList->addAction(actOpen);
    popTbsList->addSeparator();
    popTbsList->addAction(actScript);

    pnlFind = new QToolBar(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    pnlFind->setIconSize(QSize(16, 16));
    pnlFind->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pnlFind->addAction(actFind);
    txtFind = new TkvStrEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetCharCase(ecLowerCase);
    KvSetSearchBox(txtFind, [this] { actFindExecute(); });
    pnlFind->addWidget(txtFind);
    Body()->addWidget(pnlFind);

    lstTbs = NewList("lstTbs");
    // Open, delete and script output work on all selected rows, while a rename takes the first of
    // them.
    lstTbs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTbs->setHeaderLabels({QStringLiteral("ﾃｰﾌﾞﾙｽﾍﾟｰｽ名"), QStringLiteral("所有者"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ"),
                             QStringLiteral("使用量"), QStringLiteral("ｱｸｾｽ権限"), QStringLiteral("ｵﾌﾟｼｮﾝ")});
    // Six widths for six columns, in the order in which LoadList fills the texts of a row.
    const int widths[] = {180, 100, 240, 100, 120, 120};
    for (int c = 0; c < 6; ++c)
        lstTbs->setColumnWidth(c, widths[c]);
    lstTbs->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    lstTbs->setContextMenuPolicy(Qt::CustomContextMenu);
    lstTbs->installEventFilter(this);
    Body()->addWidget(lstTbs, 1);

    connect(actNew, &QAction::triggered, this, [this] { KvGuard([this] { actNewExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    connect(actScript, &QAction::triggered, this, [this] { KvGuard([this] { actScriptExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { actRefreshExecute(); }); });
    connect(actFind, &QAction::triggered, this, [this] { KvGuard([this] { actFindExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    // The cells hold finished size texts and not byte counts, so another unit needs the list read
    // again. The search text stays in force, because Reload takes it from the box.
    if (cmbSize)
        connect(cmbSize, &QComboBox::currentTextChanged, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(lstTbs, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    // The main window's 名前の変更 starts the same rename as F2 in the list (which tells the
    // owner or a superuser apart on the server when it starts).
    lstTbs->OnCanRename = [this] { return Owner() && !SelectedRows().isEmpty() && !CaptionEditing(); };
    lstTbs->OnRename = [this] { StartRename(); };
    // A double click inside a caption being edited belongs to the editor and must not open the
    // tablespace window.
    connect(lstTbs, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!CaptionEditing())
            KvGuard([this] { actOpenExecute(); });
    });
    connect(lstTbs, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateCommands();
        popTbsList->popup(lstTbs->viewport()->mapToGlobal(p));
    });
    // itemChanged is sent for changes made by code as well as by the user. lstTbsEdited picks out
    // the edited caption, and the code that changes a row itself blocks the list's signals
    // meanwhile.
    connect(lstTbs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Row, int Column) {
        KvGuard([&] { lstTbsEdited(Row, Column); });
    });
    // When a changed caption is confirmed, itemChanged arrives first and lstTbsEdited has already
    // cleared FEditRow, so there is nothing left to undo here. After Escape, or Enter on an
    // unchanged name, no itemChanged comes and the row is still marked as editable.
    connect(lstTbs->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // An edit that ended without a change (Escape) leaves the row as it was.
        if (CaptionEditing()) {
            // Changing the flags would itself send itemChanged and be taken for a finished edit.
            const QSignalBlocker block(lstTbs);
            FEditRow->setFlags(FEditRow->flags() & ~Qt::ItemIsEditable);
        }
        FEditRow = nullptr;
    });

    StartList(AOwner, 69);
    UpdateCommands();
}

void TfrmStorage::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    LoadList(txtFind->text());
}

// Without a connection or without a row in the answer the user counts as no superuser. An error of
// the query is not caught here and goes to the caller.
bool TfrmStorage::IsSuperUser(const QString &UserName)
{
    TfrmObject *owner = Owner();
    if (!owner)
        return false;
    TkvQuery *q = owner->OpenSQL(TbsSuperUserSQL(), {UserName});
    const bool super = !q->IsEmpty() && q->Value(0).toBool();
    q->Close();
    return super;
}

void TfrmStorage::LoadList(const QString &Search)
{
    // clear() deletes the rows, so the pointer to the edited one is dropped first and cannot be
    // used afterwards.
    FEditRow = nullptr;
    lstTbs->clear();
    UpdateCommands();
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain)
        return;
    // The logon user's rights are asked on every load, because the statement for the list depends
    // on them.
    const bool super = IsSuperUser(owner->dbsMain->Param(QStringLiteral("User_Name")));
    // Typing "log" gives "%log%", bound to both parameters. An empty box gives "%%", and the last
    // argument of TbsListSQL then tells it that there is no search.
    const QString pattern = QStringLiteral("%") + Search + QStringLiteral("%");
    TkvQuery *q = owner->OpenSQL(TbsListSQL(owner->ServerVersion, super, !Search.isEmpty()), {pattern, pattern});
    const QString unit = cmbSize ? cmbSize->currentText() : QStringLiteral("MB");
    const QIcon icon = KvMainWindow() ? KvMainWindow()->ImageIcon(otTablespace) : QIcon();
    QList<QTreeWidgetItem *> rows;
    for (q->First(); !q->Eof(); q->Next()) {
        // A tablespace whose folder the server cannot read has no size.
        const QString size = q->IsNull(3) ? QString() : TbsSizeText(q->AsString(3).toLongLong(), unit);
        rows << new TkvListItem(QStringList{q->AsString(0), q->AsString(1), q->AsString(2), size, q->AsString(4), q->AsString(5)},
                                otTablespace, icon);
    }
    q->Close();
    // The rows belong to the list from here on; until then the local list merely holds pointers to
    // them.
    lstTbs->addTopLevelItems(rows);
    lstTbs->SortItems();
    UpdateCommands();
}

QList<QTreeWidgetItem *> TfrmStorage::SelectedRows() const
{
    return SelectedRowsOf(lstTbs);
}

// Open, script and delete need a selected row, a new tablespace just a connection. The keys
// handled in eventFilter go past these states, so the execute methods test the selection
// themselves.
void TfrmStorage::UpdateCommands()
{
    const bool selection = !lstTbs->selectedItems().isEmpty();
    for (QAction *a : {actOpen, actScript, actDelete})
        a->setEnabled(selection);
    actNew->setEnabled(Owner());
}

// Refresh gives up the search, while the find command keeps it: with "log" in the box, find lists
// the matches, and refresh empties the box and lists everything.
void TfrmStorage::actRefreshExecute()
{
    txtFind->clear();
    Reload(this);
}

void TfrmStorage::actFindExecute()
{
    Reload(this);
}

void TfrmStorage::actNewExecute()
{
    TfrmObject *owner = Owner();
    // The opener can be empty, and then the command does nothing.
    const TkvObjectOpener open = KvObjectOpener(otTablespace);
    if (!owner || !open)
        return;
    TkvObjectRequest r;
    r.ObjectType = otTablespace;
    r.OpenMode = omDefine;
    try {
        open(owner, r);
    } catch (const EkvAbort &) {
        // Open already: brought to the front.
    }
}

void TfrmStorage::actOpenExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    // A tablespace whose window is open already brings that window to the front and ends the
    // command: the rows after it are not opened.
    ForEachRowWhile(lstTbs, rows, [owner](QTreeWidgetItem *Row) {
        TkvObjectRequest r;
        r.ObjectType = otTablespace;
        r.ObjectName = Row->text(colName);
        r.OpenMode = Option.OpenMode;
        try {
            TfrmTBS::Open(owner, r);
        } catch (const EkvAbort &) {
            return false;
        } catch (const EkvDBError &e) {
            ShowMsg(e.text(), MB_ICONWARNING);
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()), MB_ICONWARNING);
        }
        return true;
    });
}

// Deleting is refused while a caption is being edited, since the edited row could be among those
// that go.
void TfrmStorage::actDeleteExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty() || CaptionEditing())
        return;
    // The names are copied before the command runs, and the function below looks its row up by
    // name. No row pointer has to outlive the removal of other rows.
    QList<TkvObjectRef> refs;
    for (QTreeWidgetItem *row : rows)
        refs << tbsRef(row);
    KvDeleteCommand(owner, refs, [this](const TkvObjectRef &Ref) {
        for (int i = 0; i < lstTbs->topLevelItemCount(); ++i)
            if (lstTbs->topLevelItem(i)->text(colName) == Ref.Name) {
                // takeTopLevelItem hands the row over to the caller, so it must be deleted here.
                // The loop ends at once, as the positions after it have moved.
                delete lstTbs->takeTopLevelItem(i);
                return;
            }
    });
    UpdateCommands();
}

void TfrmStorage::actScriptExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    TkvScriptRun run;
    // The window fills in the path and the name table; when it answers false nothing is written.
    if (!TfrmScriptOption::ShowWindow(owner, run.Path, run.NameTable))
        return;
    // Tablespaces are not named in the script-name table.
    run.NameTable.clear();
    // refs and rows are filled in the same order, so the index passed to the function below fits
    // both.
    QList<TkvObjectRef> refs;
    for (QTreeWidgetItem *row : rows)
        refs << tbsRef(row);
    const int total = int(rows.size());
    // The index starts at 0, so the first of three rows is reported as 1 of 3.
    KvScriptCommand(owner, refs, run, [this, rows, total](int i) {
        if (frmMain)
            frmMain->SetLoopMessage(i + 1, total);
        // The search compares pointers without touching the row, so a row that has left the list
        // in the meantime is passed over. Each row handled loses its selection, and after a run
        // that ends early the rows not reached are still selected.
        if (lstTbs->indexOfTopLevelItem(rows[i]) >= 0) {
            lstTbs->scrollToItem(rows[i]);
            rows[i]->setSelected(false);
        }
    });
}

// FEditRow alone is not enough: the row must still be in the list. The test compares pointers and
// does not read the row.
bool TfrmStorage::CaptionEditing() const
{
    return FEditRow && lstTbs->indexOfTopLevelItem(FEditRow) >= 0;
}

// Answers true once the editor is open. The server rename itself comes later, in lstTbsEdited,
// when the typed caption is confirmed.
bool TfrmStorage::StartRename()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty() || CaptionEditing())
        return false;
    QTreeWidgetItem *row = rows.first();
    // The owner of the tablespace may rename it, and a superuser.
    const QString user = owner->dbsMain->Param(QStringLiteral("User_Name"));
    // The owner's name is in the row already, so the server is asked about superuser rights just
    // when it differs from the logon user.
    if (row->text(colOwner) != user && !IsSuperUser(user))
        return false;
    // Both are set before the editor opens, because the handlers for the end of the edit know the
    // row and its old caption from them.
    FEditRow = row;
    FEditOld = row->text(colName);
    {
        // FEditRow is set already, so an itemChanged sent by the flag change could pass for the
        // end of the edit.
        const QSignalBlocker block(lstTbs);
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    // NoUpdate moves the current cell without touching the selection, so several selected rows
    // stay selected.
    lstTbs->setCurrentItem(row, colName, QItemSelectionModel::NoUpdate);
    lstTbs->editItem(row, colName);
    return true;
}

// Changing "ts_a" to "ts_b" first puts "ts_a" back, then asks the server to rename "ts_a" to
// "ts_b", and writes the new caption when that succeeded. If it is refused, the row already shows
// the right name.
void TfrmStorage::lstTbsEdited(QTreeWidgetItem *Row, int Column)
{
    if (!FEditRow || Row != FEditRow || Column != colName)
        return;
    const QString typed = Row->text(colName);
    // Cleared before the server is asked, so the editor closing afterwards finds no edit in
    // progress and leaves the row alone.
    FEditRow = nullptr;
    TkvObjectRef ref;
    {
        // The caption keeps its old text until the server has renamed the tablespace.
        const QSignalBlocker block(lstTbs);
        Row->setText(colName, FEditOld);
        Row->setFlags(Row->flags() & ~Qt::ItemIsEditable);
        ref = tbsRef(Row);
    }
    TfrmObject *owner = Owner();
    if (owner && KvRenameCommand(owner, ref, typed)) {
        const QSignalBlocker block(lstTbs);
        // The caption is taken from KvRenameTarget and not from the raw typed text. Signals are
        // blocked, as this change is no edit by the user.
        Row->setText(colName, KvRenameTarget(typed));
    }
}

// While a caption is being edited these keys are left alone, since a key the editor does not use
// can travel on to the list and would start a delete or an open there.
bool TfrmStorage::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstTbs && e->type() == QEvent::KeyPress && !CaptionEditing()) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::NoModifier && k->key() == Qt::Key_F2) {
            KvGuard([this] { StartRename(); });
            return true;
        }
        if (k->modifiers() == Qt::NoModifier && k->key() == Qt::Key_Delete) {
            KvGuard([this] { actDeleteExecute(); });
            return true;
        }
        if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            KvGuard([this] { actOpenExecute(); });
            return true;
        }
    }
    return TkvListForm::eventFilter(Watched, e);
}

// The window arguments are ignored; the list needs nothing but the connection window it belongs
// to.
void KvRegisterStorageWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminStorage"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmStorage>(Owner); });
}

// The stored-objects page of the tablespace window: the relations and sizes, open, drop, move.
#include "ftbs_contents.h"

#include "flistform.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "ftbs_contents_ddl.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lists what one tablespace stores for the connected database and lets the user open, drop or move
// it. ShowContents remembers the tablespace name, reads the rows and fills the list; the commands
// then work from the selected rows, whose texts rowRef turns back into object references. The
// relation kind and the byte count are kept as item data beside the visible text. The move asks
// for a target with AskMoveTarget, runs its statements one by one and reports through OnMoved, so
// that the owner of the frame can load again.
constexpr int kRelKindRole = Qt::UserRole + 1;

QLabel *rightLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The reference is rebuilt from the visible texts, so type, schema and name must stay in the list
// exactly as the query gave them. Reformatting one of these columns would make open and drop aim
// at the wrong object.
TkvObjectRef rowRef(const QTreeWidgetItem *Row)
{
    TkvObjectRef ref;
    ref.Kind = GetObjectTypeCode(Row->text(TfraTbsContents::colType));
    ref.Schema = Row->text(TfraTbsContents::colSchema);
    ref.Name = Row->text(TfraTbsContents::colName);
    return ref;
}

} // namespace

TfraTbsContents::TfraTbsContents(TfrmObject *AOwner, QWidget *Parent) : QWidget(Parent), FOwner(AOwner)
{
    setObjectName(QStringLiteral("fraTbsContents"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    IkvMainWindow *main = KvMainWindow();
    actOpenObject = new QAction(QStringLiteral("オブジェクトを開く"), this);
    actOpenObject->setObjectName(QStringLiteral("actOpenObject"));
    actDelObject = new QAction(QStringLiteral("オブジェクトを削除"), this);
    actDelObject->setObjectName(QStringLiteral("actDelObject"));
    actMoveTBS = new QAction(QStringLiteral("別のテーブルスペースに格納する"), this);
    actMoveTBS->setObjectName(QStringLiteral("actMoveTBS"));
    // Without a main window the actions work the same but carry no icons.
    if (main) {
        actOpenObject->setIcon(main->ImageIcon(17));
        actDelObject->setIcon(main->ImageIcon(41));
    }

    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The two sizes stand one above the other and the move button beside them, so the whole
    // panel fits the width the window opens at: in one row the captions were squeezed under
    // one another and the button's text cut.
    auto *top = new QGridLayout(pnlLeft);
    top->setContentsMargins(4, 4, 4, 4);
    lblAllUseSize = rightLabel(QString(), pnlLeft);
    lblAllUseSize->setObjectName(QStringLiteral("lblAllUseSize"));
    lblSelfUseSize = rightLabel(QString(), pnlLeft);
    lblSelfUseSize->setObjectName(QStringLiteral("lblSelfUseSize"));
    for (QLabel *value : {lblAllUseSize, lblSelfUseSize})
        value->setMinimumWidth(72);
    top->addWidget(rightLabel(QStringLiteral("全データベースの使用量"), pnlLeft), 0, 0);
    top->addWidget(lblAllUseSize, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("KB"), pnlLeft), 0, 2);
    top->addWidget(rightLabel(QStringLiteral("接続データベースの使用量"), pnlLeft), 1, 0);
    top->addWidget(lblSelfUseSize, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("KB"), pnlLeft), 1, 2);
    top->setColumnStretch(3, 1);
    btnMoveTBS = new QPushButton(actMoveTBS->text(), pnlLeft);
    btnMoveTBS->setObjectName(QStringLiteral("btnMoveTBS"));
    // Spans both size rows, so the button is centred beside them. Column 3 takes the spare width
    // and pushes it to the right edge.
    top->addWidget(btnMoveTBS, 0, 4, 2, 1, Qt::AlignVCenter);
    layout->addWidget(pnlLeft);

    lstObject = new TkvListView(this);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setRootIsDecorated(false);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, and the open and delete commands work through the
    // whole selection.
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("タイプ"), QStringLiteral("スキーマ"),
                                QStringLiteral("所有者"), QStringLiteral("サイズ(KB)")});
    const int widths[] = {200, 120, 100, 100, 120};
    for (int c = 0; c < 5; ++c)
        lstObject->setColumnWidth(c, widths[c]);
    lstObject->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see Delete and Enter before the list handles them.
    lstObject->installEventFilter(this);
    layout->addWidget(lstObject, 1);

    mnuContents = new QMenu(this);
    mnuContents->setObjectName(QStringLiteral("mnuContents"));
    mnuContents->addAction(actOpenObject);
    mnuContents->addAction(actDelObject);
    mnuContents->addAction(actMoveTBS);

    connect(actOpenObject, &QAction::triggered, this, [this] { KvGuard([this] { actOpenObjectExecute(); }); });
    connect(actDelObject, &QAction::triggered, this, [this] { KvGuard([this] { actDelObjectExecute(); }); });
    connect(actMoveTBS, &QAction::triggered, this, [this] { KvGuard([this] { actMoveTBSExecute(); }); });
    // The button goes through the action, so button and menu share one handler and one guard.
    connect(btnMoveTBS, &QPushButton::clicked, actMoveTBS, &QAction::trigger);
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { KvGuard([this] { actOpenObjectExecute(); }); });
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The menu holds the same actions as the rest of the page, so their state is brought up to
        // date just before it appears.
        UpdateCommands();
        mnuContents->popup(lstObject->viewport()->mapToGlobal(p));
    });
    UpdateCommands();
}

void TfraTbsContents::UpdateCommands()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    actOpenObject->setEnabled(!rows.isEmpty());
    // One droppable row is enough to enable the command. With a table and a TOAST table selected
    // it is enabled, and actDelObjectExecute later leaves the TOAST table out.
    bool droppable = false;
    for (const QTreeWidgetItem *row : rows)
        droppable = droppable || IsDroppable(row);
    actDelObject->setEnabled(droppable);
    // ALL IN TABLESPACE came with 9.4.
    const bool move = FOwner && FOwner->DBVer >= 90400;
    // The command is hidden as well as disabled on older servers; actMoveTBSExecute tests the
    // enabled state again before it does anything.
    actMoveTBS->setEnabled(move);
    actMoveTBS->setVisible(move);
    btnMoveTBS->setEnabled(move);
    btnMoveTBS->setVisible(move);
}

QList<QTreeWidgetItem *> TfraTbsContents::SelectedRows() const
{
    return TkvListForm::SelectedRowsOf(lstObject);
}

// Used both for enabling the command and for choosing what is dropped, so the two cannot disagree.
// It needs the relation kind from the item data, since the visible type text is not what
// TbsCanDropRelation takes.
bool TfraTbsContents::IsDroppable(const QTreeWidgetItem *Row) const
{
    return TbsCanDropRelation(Row->data(colName, kRelKindRole).toString(), Row->text(colSchema));
}

void TfraTbsContents::ShowContents(const QString &Tablespace)
{
    // The name is stored and the old rows and sizes are cleared before the first query. If a query
    // fails, the page is empty instead of showing another tablespace's objects under this name.
    FTablespace = Tablespace;
    lstObject->clear();
    lblAllUseSize->clear();
    lblSelfUseSize->clear();
    UpdateCommands();
    TfrmObject *owner = FOwner;
    if (!owner || !owner->dbsMain)
        return;
    TkvWaitCursor wait;
    // Restores drawing and the status message on each way out from here on, also when a query
    // throws. Without it an error during the fill could leave the list frozen on screen.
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
    const QString user = owner->dbsMain->Param(QStringLiteral("User_Name"));
    TkvQuery *q = owner->OpenSQL(TbsSuperUserSQL(), {user});
    // No row counts as no superuser, so the total for the server is asked for only when the right
    // is certain.
    const bool superUser = !q->IsEmpty() && q->Value(0).toBool();
    // Closed before the next OpenSQL, as each query on this page is, because the statements follow
    // one another on the same statement query.
    q->Close();
    if (superUser) {
        q = owner->OpenSQL(TbsAllSizeSQL(), {Tablespace});
        // A missing row gives 0, and so does a text that is not a number, since toLongLong returns
        // 0 for it.
        const qint64 all = q->IsEmpty() ? 0 : q->AsString(0).toLongLong();
        q->Close();
        lblAllUseSize->setText(TbsKBText(double(all)));
    } else {
        // Other users see a note that the figure is hidden, which keeps it apart from a real size
        // of 0.
        lblAllUseSize->setText(QStringLiteral("(非表示)"));
    }
    // The rows first, then the list: nothing else runs on the statement query meanwhile.
    q = owner->OpenSQL(TbsContentsSQL(owner->ServerVersion), {owner->DBName, Tablespace});
    QList<QStringList> rows;
    // The order of the fields matters below, where they are read by index: 0 name, 1 type, 2
    // schema, 3 owner, 4 size in bytes, 5 relation kind.
    for (q->First(); !q->Eof(); q->Next())
        rows << QStringList{q->AsString(QStringLiteral("relname")), q->AsString(QStringLiteral("type_name")),
                            q->AsString(QStringLiteral("nspname")), q->AsString(QStringLiteral("rolname")),
                            q->AsString(QStringLiteral("use_size")), q->AsString(QStringLiteral("relkind"))};
    q->Close();
    // With progress on, the rows appear as they are added. Otherwise drawing is held back until
    // the end, which avoids a repaint for each row of a long list.
    lstObject->setUpdatesEnabled(Option.Progress);
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    KvEscapePoll::Begin();
    IkvMainWindow *main = KvMainWindow();
    double total = 0;
    for (const QStringList &r : rows) {
        // Escape ends the fill but keeps the rows added so far; sorting and the total below still
        // run for them.
        if (IsEscapePressed())
            break;
        if (Option.Progress)
            lstObject->repaint();
        const int code = GetObjectTypeCode(r[1]);
        // The size stays a number of bytes here; only the text shown is converted by TbsKBText.
        const qint64 bytes = r[4].toLongLong();
        auto *item = new TkvListItem(QStringList{r[0], r[1], r[2], r[3], TbsKBText(double(bytes))}, code,
                                     main ? main->ImageIcon(code) : QIcon());
        // The kind goes under its own role on the name column, while the plain user role on the
        // size column holds the bytes. IsDroppable reads it back from there.
        item->setData(colName, kRelKindRole, r[5]);
        item->setData(colSize, Qt::UserRole, bytes);
        lstObject->addTopLevelItem(item);
        // Adds only rows that reached the list. Rows of 8192 and 16384 bytes followed by Escape
        // give 24576, whatever was still to come.
        total += double(bytes);
    }
    // Sorted once after the fill, so rows do not change place while they are being added.
    lstObject->SortItems();
    lblSelfUseSize->setText(TbsKBText(total));
    UpdateCommands();
}

void TfraTbsContents::actOpenObjectExecute()
{
    TfrmObject *owner = FOwner;
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    // Each selected row is opened in the mode set in the options. The owner is captured as a plain
    // pointer, which is enough because the lambda is used only during this call.
    TkvListForm::ForEachRow(lstObject, rows, [owner](QTreeWidgetItem *Row) {
        const TkvObjectRef ref = rowRef(Row);
        owner->OpenObject(ref.Kind, ref.Schema, ref.Name, Option.OpenMode, false, 0, 0, QString());
    });
}

void TfraTbsContents::actDelObjectExecute()
{
    TfrmObject *owner = FOwner;
    if (!owner)
        return;
    // A TOAST table goes with its table: it is never dropped on its own.
    QList<TkvObjectRef> refs;
    for (QTreeWidgetItem *row : SelectedRows())
        if (IsDroppable(row))
            refs << rowRef(row);
    if (refs.isEmpty())
        return;
    // Only what a statement dropped leaves the list. CASCADE is offered for, and goes to, the
    // tables, indexes, sequences and materialized views, which are dropped IF EXISTS: one that
    // went with an object dropped before it (an index with its table) is gone, not failed.
    const QList<int> relations{otTable, otIndex, otSequence, otMView};
    KvDeleteCommand(owner, refs, [this](const TkvObjectRef &Ref) {
        // The row is searched for anew on each call, because earlier deletions shift the
        // positions. Kind, schema and name are compared together, as the same name may occur in
        // several schemas.
        for (int i = 0; i < lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = lstObject->topLevelItem(i);
            const TkvObjectRef r = rowRef(row);
            if (r.Kind == Ref.Kind && r.Schema == Ref.Schema && r.Name == Ref.Name) {
                // takeTopLevelItem hands the item over to the caller, so it has to be deleted
                // here. The return follows at once, because row now points to freed memory and the
                // count has changed.
                delete lstObject->takeTopLevelItem(i);
                return;
            }
        }
    }, relations, relations);
    // The selection may have shrunk with the dropped rows, so the commands are set again from what
    // is left.
    UpdateCommands();
}

void TfraTbsContents::actMoveTBSExecute()
{
    TfrmObject *owner = FOwner;
    // ShowContents has to have run first, as it sets the source tablespace. The enabled test also
    // keeps servers before 9.4 out.
    if (!owner || FTablespace.isEmpty() || !actMoveTBS->isEnabled())
        return;
    TkvTbsMoveTarget answer;
    if (!AskMoveTarget(owner, this, FTablespace, answer))
        return;
    // Without a target or without at least one object type there is nothing to move, and the
    // command ends without a message.
    if (answer.Target.isEmpty() || !(answer.Tables || answer.Indexes || answer.MViews))
        return;
    // The target box can be typed into, so the source itself may be entered even if the list does
    // not offer it.
    if (answer.Target == FTablespace) {
        ShowMsg(QStringLiteral("移動元と移動先が同じです。\r\n別のテーブルスペースを選択してください。"), MB_ICONWARNING);
        return;
    }
    {
        // The inner block ends the wait cursor before the message is shown. An exception from a
        // statement skips both the message and OnMoved.
        TkvWaitCursor wait;
        // Each at once: one that fails ends the command, the ones before it stay done.
        for (const QString &statement :
             TbsMoveStatements(FTablespace, answer.Target, answer.Tables, answer.Indexes, answer.MViews, answer.Owners))
            owner->ExecuteSQL(statement);
    }
    ShowMsg(QStringLiteral("オブジェクトを移動しました。"), MB_ICONINFORMATION);
    // The callback is optional. The tablespace window sets it to reload itself, as the rows listed
    // here may no longer be stored in this tablespace.
    if (OnMoved)
        OnMoved();
}

// Asks for the target, object types and owners in a modal dialog. Answer is written only after OK;
// on cancel the result is false and the caller's values stay as they were.
bool TfraTbsContents::AskMoveTarget(TfrmObject *AOwner, QWidget *Parent, const QString &Source, TkvTbsMoveTarget &Answer)
{
    QStringList names;
    // Without an owner window the target list is merely empty, and a name can still be typed.
    if (AOwner) {
        TkvQuery *q = AOwner->OpenSQL(TbsMoveTargetsSQL(), {Source});
        for (q->First(); !q->Eof(); q->Next())
            names << q->AsString(0);
        q->Close();
    }
    // The dialog lives on the stack and owns its controls, so they go with it on return. The
    // answers therefore have to be read before the function ends.
    QDialog dialog(Parent ? Parent->window() : nullptr);
    dialog.setObjectName(QStringLiteral("frmMoveTarget"));
    dialog.setWindowTitle(QStringLiteral("移動"));
    QFont font = Parent ? Parent->font() : dialog.font();
    font.setPointSize(10);
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                      font.family()});
    dialog.setFont(font);
    dialog.setMinimumSize(300, 240);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("移動先テーブルスペース選択"), &dialog);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *cmbTarget = new QComboBox(&dialog);
    cmbTarget->setObjectName(QStringLiteral("cmbTarget"));
    cmbTarget->setEditable(true);
    cmbTarget->addItems(names);
    // Adding items to an empty combo box selects the first one. The choice is taken back, so that
    // pressing OK straight away cannot move objects to a tablespace nobody picked.
    cmbTarget->setCurrentIndex(-1);
    cmbTarget->setEditText(QString());
    layout->addSpacing(2);
    layout->addWidget(cmbTarget);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("オブジェクトタイプ選択"), &dialog));
    auto *chkTable = new QCheckBox(QStringLiteral("TABLE"), &dialog);
    chkTable->setObjectName(QStringLiteral("chkTable"));
    auto *chkIndex = new QCheckBox(QStringLiteral("INDEX"), &dialog);
    chkIndex->setObjectName(QStringLiteral("chkIndex"));
    auto *chkMView = new QCheckBox(QStringLiteral("MATERIALIZED VIEW"), &dialog);
    chkMView->setObjectName(QStringLiteral("chkMView"));
    for (QCheckBox *box : {chkTable, chkIndex, chkMView})
        layout->addWidget(box);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("所有者指定オプション"), &dialog));
    auto *txtOwner = new QLineEdit(&dialog);
    txtOwner->setObjectName(QStringLiteral("txtOwner"));
    layout->addWidget(txtOwner);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    auto *btnOk = new QPushButton(QStringLiteral("OK"), &dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("キャンセル"), &dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(btnOk, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The name as listed (or typed): names may hold blanks of their own.
    Answer.Target = cmbTarget->currentText().trimmed().isEmpty() ? QString() : cmbTarget->currentText();
    Answer.Tables = chkTable->isChecked();
    Answer.Indexes = chkIndex->isChecked();
    Answer.MViews = chkMView->isChecked();
    // Unlike the target, the owner text is trimmed; left empty, it reaches TbsMoveStatements as an
    // empty string.
    Answer.Owners = txtOwner->text().trimmed();
    return true;
}

bool TfraTbsContents::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstObject && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Only the bare key counts: Shift+Delete, for instance, goes on to the list's normal
        // handling.
        if (k->modifiers() == Qt::NoModifier && k->key() == Qt::Key_Delete) {
            KvGuard([this] { actDelObjectExecute(); });
            // True marks the key as handled, so the list does not act on it a second time. The
            // guard is needed because the command can throw and Qt called this function.
            return true;
        }
        if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            KvGuard([this] { actOpenObjectExecute(); });
            return true;
        }
    }
    return QWidget::eventFilter(Watched, e);
}

// The user list: the three pages and their statements, the own user's mark, and the commands that
// go through the connection window's routines (open, drop in passes, rename, script output) and
// the backup window.
#include "fusrlist.h"

#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "fscriptoption.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsub_guard.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Images of the rows (object type codes): a user, the connection's own user, a role, a schema.
constexpr int kImageUser = 2;
// This code marks the logged-on user's row only. It differs from the plain user code so the row
// gets its own icon, and RowKind turns it back into otUser before a row's kind goes to a command.
constexpr int kImageOwnUser = 3;
constexpr int kImageRole = 68;
constexpr int kImageSchema = 4;

// The icons belong to the main window, so without one the caller gets an empty icon and the list
// still works.
QIcon imageIcon(int Image)
{
    IkvMainWindow *main = KvMainWindow();
    return main ? main->ImageIcon(Image) : QIcon();
}

} // namespace

TfrmUserList::TfrmUserList(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("USERLIST"))
{
    setObjectName(QStringLiteral("frmUserList"));
    resize(760, 460);
    actNew = AddCommand("actNew", QStringLiteral("新規(&N)"), kImageUser, QStringLiteral("新しいユーザー・ロール・スキーマを作成します。"));
    actOpen = AddCommand("actOpen", QStringLiteral("開く(&O)"), 17, QStringLiteral("選択中のユーザー・ロール・スキーマを開きます。"));
    actDelete = AddCommand("actDelete", QStringLiteral("削除(&D)"), 41, QStringLiteral("選択中のユーザー・ロール・スキーマを削除します。"));
    actRefresh = AddCommand("actRefresh", QStringLiteral("最新(&R)"), 16, QStringLiteral("リストの内容を最新の状態に変更します。"));
    actExit = AddCommand("actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    // Menu-only commands carry a two-part hint split at the bar: "バックアップ|選択中の…" gives "バックアップ" as
    // the tool tip and the sentence as the status tip. A hint without a bar would serve as both.
    auto menuAction = [this](const char *Name, const QString &Caption, int Image, const QString &Hint) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QLatin1String(Name));
        a->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(Hint.section(QLatin1Char('|'), -1));
        a->setIcon(imageIcon(Image));
        addAction(a);
        return a;
    };
    actScript = menuAction("actScript", QStringLiteral("スクリプト出力(&S)"), 18, QStringLiteral("スクリプト出力|選択したオブジェクトのスクリプトを出力します。"));
    actExport = menuAction("actExport", QStringLiteral("バックアップ(&B)"), 7, QStringLiteral("バックアップ|選択中のスキーマをバックアップします。"));
    mnuObject = ListMenu(QStringLiteral("ユーザー情報(&O)"));
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addActions({actNew, actOpen, actScript, actDelete});
    mnuObject->addSeparator();
    mnuObject->addAction(actExport);

    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(QStringLiteral("pagUsrList"));
    tabUser = new QWidget;
    tabUser->setObjectName(QStringLiteral("tabUser"));
    tabRole = new QWidget;
    tabRole->setObjectName(QStringLiteral("tabRole"));
    tabSchema = new QWidget;
    tabSchema->setObjectName(QStringLiteral("tabSchema"));
    // Each page needs its layout from the start, because the list is put on a page through
    // page->layout(), here and again on every page change.
    for (QWidget *page : {tabUser, tabRole, tabSchema})
        new QVBoxLayout(page), page->layout()->setContentsMargins(0, 0, 0, 0);
    pagUsrList->addTab(tabUser, imageIcon(kImageOwnUser), QStringLiteral("ユーザー"));
    pagUsrList->addTab(tabRole, imageIcon(kImageRole), QStringLiteral("ロール"));
    pagUsrList->addTab(tabSchema, imageIcon(kImageSchema), QStringLiteral("スキーマ"));
    Body()->addWidget(pagUsrList, 1);

    lstObject = NewList("lstObject");
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    tabUser->layout()->addWidget(lstObject);
    lstObject->installEventFilter(this);

    qryObject = new TkvQuery(this);
    qryObject->setObjectName(QStringLiteral("qryObject"));
    qryObject->SetReadOnly(true);
    // The statements hold no parameters; "HH24:MI:SS" is text.
    qryObject->SetParamCreate(false);

    connect(actNew, &QAction::triggered, this, [this] { KvGuard([this] { actNewExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    connect(actScript, &QAction::triggered, this, [this] { KvGuard([this] { actScriptExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { actDeleteExecute(); }); });
    connect(actExport, &QAction::triggered, this, [this] { KvGuard([this] { actExportExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    // itemChanged also fires for changes the program makes to a row, so the handler itself has to
    // sort out which change ends a rename.
    connect(lstObject, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *Row, int Column) { KvGuard([&] { lstObjectEdited(Row, Column); }); });
    // The main window's 名前の変更 starts the same rename as F2 in the list.
    lstObject->OnCanRename = [this] {
        // A rename in progress blocks a second one, since FEditRow and FEditOld hold one row only.
        // The index test makes FEditRow count only while that row is still in the list.
        return !SelectedRows().isEmpty() && !(FEditRow && lstObject->indexOfTopLevelItem(FEditRow) >= 0);
    };
    lstObject->OnRename = [this] { lstObjectEditing(); };
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateCommands();
        mnuObject->popup(lstObject->viewport()->mapToGlobal(p));
    });
    // Connected after the pages were added, because QTabWidget emits currentChanged for the first
    // tab added. At that moment the list and the query did not exist yet, and the handler uses
    // both.
    connect(pagUsrList, &QTabWidget::currentChanged, this, [this] { KvGuard([this] { pagUsrListChange(); }); });

    StartList(AOwner, kImageOwnUser);
    UpdateCommands();
}

// ---------------------------------------------------------------------------------------------
// Statements

QString TfrmUserList::ListSQL(TPage Page, int DBVer, bool PostgresPlus)
{
    if (Page == pgSchema) {
        // The LEFT JOIN keeps a schema whose owner has no row in pg_roles; its owner cell is then
        // empty. The system schemas such as pg_toast are filtered out by prefix, and pg_catalog is
        // let back in by name.
        QString sql = QStringLiteral(" SELECT NS.nspname , RO.rolname FROM pg_namespace NS"
                                     " LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner"
                                     " WHERE (NOT(NS.nspname LIKE 'pg_%') OR NS.nspname = 'pg_catalog')");
        // Package schemas of Advanced Server are packages, not schemas.
        if (PostgresPlus)
            sql += DBVer < 90200 ? QStringLiteral(" AND ( NOT(nspparent != 0) )")
                                 : QStringLiteral(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )");
        return sql + QStringLiteral(" ORDER BY 1");
    }
    // The fields must stay in step with ListColumns, as Reload puts field n into column n. That is
    // why NULL stands in for rolcatupdate on newer servers: dropping it would shift each later
    // value one column to the left.
    QString sql = QStringLiteral(" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit");
    // rolcatupdate is gone from 9.5.
    sql += DBVer < 90500 ? QStringLiteral(", rolcatupdate") : QStringLiteral(", NULL");
    if (Page == pgUser)
        sql += QStringLiteral(", TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') || ' ' || TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS rolvaliduntil");
    // Version numbers are compared in the form 90100 for 9.1. The same limit stands in ListColumns
    // and both have to change together.
    if (DBVer >= 90100)
        sql += QStringLiteral(", rolreplication");
    if (PostgresPlus)
        sql += QStringLiteral(" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink");
    sql += QStringLiteral(" FROM pg_roles");
    // The login right divides pg_roles between the two pages, so a role appears on one or the
    // other and not on both.
    sql += Page == pgUser ? QStringLiteral(" WHERE rolcanlogin = True") : QStringLiteral(" WHERE rolcanlogin = False");
    return sql + QStringLiteral(" ORDER BY rolname");
}

// Header captions with their widths in pixels, under the same conditions as ListSQL. For the user
// page at DBVer 90600 without PostgresPlus both give nine entries: four, three more, the expiry
// date and the replication flag. The role page at 90000 gives seven.
QList<QPair<QString, int>> TfrmUserList::ListColumns(TPage Page, int DBVer, bool PostgresPlus)
{
    using C = QPair<QString, int>;
    if (Page == pgSchema)
        return {C(QStringLiteral("スキーマ名"), 200), C(QStringLiteral("所有者"), 160)};
    QList<C> columns;
    if (Page == pgUser)
        columns << C(QStringLiteral("ユーザー名"), 160) << C(QStringLiteral("ユーザーID"), 90) << C(QStringLiteral("スーパーユーザ"), 120)
                << C(QStringLiteral("DB作成権限"), 90);
    else
        columns << C(QStringLiteral("ロール名"), 160) << C(QStringLiteral("ロールID"), 80) << C(QStringLiteral("スーパーユーザ"), 120)
                << C(QStringLiteral("DB作成権限"), 100);
    columns << C(QStringLiteral("ロール作成"), 100) << C(QStringLiteral("権限継承"), 80) << C(QStringLiteral("システムカタログ更新"), 160);
    if (Page == pgUser)
        columns << C(QStringLiteral("パスワードの有効期限"), 160);
    if (DBVer >= 90100)
        columns << C(QStringLiteral("ストリーミングレプリケーション"), 230);
    if (PostgresPlus)
        columns << C(QStringLiteral("DBリンク作成"), 100) << C(QStringLiteral("パブリックDBリンク作成"), 100)
                << C(QStringLiteral("パブリックDBリンク削除"), 100);
    return columns;
}

// Finds the listed spelling of the logon name, the closest match first: exact, then upper case,
// then any case. For the logon "app" a list with "App" and "APP" yields "APP", and one with "App"
// alone yields "App". An empty result means no row is the own user.
QString TfrmUserList::OwnUserName(const QString &Logon, const QStringList &Listed)
{
    const QString name = ExtractQuotedIdent(Logon);
    if (Listed.contains(name))
        return name;
    if (Listed.contains(name.toUpper()))
        return name.toUpper();
    for (const QString &l : Listed)
        if (l.compare(name, Qt::CaseInsensitive) == 0)
            return l;
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The list

TfrmUserList::TPage TfrmUserList::Page() const
{
    // The user page is also the answer when no page is current, so callers get a usable value in
    // any case.
    const QWidget *page = pagUsrList->currentWidget();
    return page == tabRole ? pgRole : page == tabSchema ? pgSchema : pgUser;
}

// The code returned is more than a picture: Reload stores it in the rows as their kind and
// actNewExecute passes it on as the type of object to create.
int TfrmUserList::PageImage() const
{
    switch (Page()) {
    case pgRole:
        return kImageRole;
    case pgSchema:
        return kImageSchema;
    default:
        return kImageUser;
    }
}

// The image code kept in column 0 under Qt::UserRole doubles as the object type. Only the own
// user's mark needs translating, so that this row is opened, scripted, renamed and deleted like
// any other user.
int TfrmUserList::RowKind(const QTreeWidgetItem *Row)
{
    const int image = Row->data(0, Qt::UserRole).toInt();
    return image == kImageOwnUser ? int(otUser) : image;
}

// addWidget also takes the list out of the page it was on. The rows of the former page mean
// nothing on the new one, hence the full reload.
void TfrmUserList::pagUsrListChange()
{
    // One list moves onto whichever page is active.
    pagUsrList->currentWidget()->layout()->addWidget(lstObject);
    Reload(this);
}

// Empties the list, sets up the columns of the active page, reads the rows, then sorts them and
// marks the own user. Without an owner or its connection it stops after the emptying, with the
// commands already updated for an empty list.
void TfrmUserList::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    // Has to be forgotten before clear() deletes the rows, or it would point to a row that no
    // longer exists.
    FEditRow = nullptr;
    lstObject->clear();
    // setHeaderLabels adds columns when needed but does not take any away. Without this reset,
    // going from a user page of nine columns to the two of the schemas would leave seven old ones
    // standing.
    lstObject->setColumnCount(0);
    actNew->setIcon(imageIcon(PageImage()));
    UpdateCommands();
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain)
        return;
    const TPage page = Page();
    const QList<QPair<QString, int>> columns = ListColumns(page, owner->DBVer, owner->g_bPostgresPlus);
    QStringList captions;
    for (const auto &c : columns)
        captions << c.first;
    lstObject->setHeaderLabels(captions);
    for (int c = 0; c < columns.size(); ++c)
        lstObject->setColumnWidth(c, columns[c].second);

    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    KvEscapePoll::Begin();
    // Undoes the preparations on whichever way the function is left, an exception included. As it
    // runs at the very end, a list filled with updates off reappears already sorted and with the
    // own user marked.
    struct End {
        TkvListView *list;
        TkvQuery *query;
        ~End()
        {
            query->Close();
            KvEscapePoll::End();
            list->setUpdatesEnabled(true);
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } end{lstObject, qryObject};
    // Without the option Progress the list is filled out of sight and shown once.
    lstObject->setUpdatesEnabled(Option.Progress);
    const int image = PageImage();
    const QIcon icon = imageIcon(image);
    ReadGuarded([&] {
        qryObject->Close();
        qryObject->SetSQL(ListSQL(page, owner->DBVer, owner->g_bPostgresPlus));
        qryObject->Open();
        for (qryObject->First(); !qryObject->Eof(); qryObject->Next()) {
            // Escape ends the reading only; the rows read so far stay and are sorted and marked as
            // usual.
            if (IsEscapePressed())
                break;
            QStringList texts;
            for (int f = 0; f < qryObject->FieldCount(); ++f) {
                // A flag is a boolean whatever text the server sends for it.
                const QVariant v = qryObject->Value(f);
                // Null is tested before the type, so an unknown flag or an unset expiry date shows
                // as an empty cell and not as "False" or some default text.
                if (qryObject->IsNull(f))
                    texts << QString();
                else if (v.typeId() == QMetaType::Bool)
                    texts << (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
                else
                    texts << qryObject->AsString(f);
            }
            lstObject->addTopLevelItem(new TkvListItem(texts, image, icon));
            if (Option.Progress)
                lstObject->repaint();
        }
        qryObject->Close();
    });
    lstObject->SortItems();
    if (page == pgUser) {
        QStringList listed;
        for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
            listed << lstObject->topLevelItem(i)->text(0);
        // Compared with the names actually listed, so the row test below can be an exact one. The
        // name may be absent, for instance when Escape cut the reading short.
        const QString own = OwnUserName(owner->dbsMain->Param(QStringLiteral("User_Name")), listed);
        const QIcon ownIcon = imageIcon(kImageOwnUser);
        // Setting the data and the icon would emit itemChanged for a row nobody edited.
        const QSignalBlocker block(lstObject);
        // An empty own name ends the loop before its first pass, leaving the rows with the plain
        // user image.
        for (int i = 0; i < lstObject->topLevelItemCount() && !own.isEmpty(); ++i) {
            QTreeWidgetItem *row = lstObject->topLevelItem(i);
            if (row->text(0) == own) {
                row->setData(0, Qt::UserRole, kImageOwnUser);
                row->setIcon(0, ownIcon);
            }
        }
    }
    UpdateCommands();
}

QList<QTreeWidgetItem *> TfrmUserList::SelectedRows() const
{
    return SelectedRowsOf(lstObject);
}

void TfrmUserList::UpdateCommands()
{
    const bool selection = !lstObject->selectedItems().isEmpty();
    for (QAction *a : {actOpen, actScript, actDelete})
        a->setEnabled(selection);
    // Backup needs three things at once: a selection, the schema page, and a window registered
    // under this command name.
    actExport->setEnabled(selection && Page() == pgSchema && KvHasWindowCommand(QStringLiteral("actAdminExport")));
    actNew->setEnabled(Owner());
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmUserList::actNewExecute()
{
    // The page decides what is created: a user, a role or a schema. The empty name goes with
    // omDefine, as there is no existing object to open.
    if (TfrmObject *owner = Owner())
        owner->OpenObject(PageImage(), QString(), QString(), omDefine, false, 0, 0, QString());
}

void TfrmUserList::actOpenExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    ForEachRow(lstObject, rows, [owner](QTreeWidgetItem *Row) {
        owner->OpenObject(RowKind(Row), QString(), Row->text(0), Option.OpenMode, false, 0, 0, QString());
    });
}

// Turns the selected rows into references and hands them to the shared delete routine, whose
// callback takes the matching row out of the list. Rows for which no callback comes stay listed.
void TfrmUserList::actDeleteExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    QList<TkvObjectRef> refs;
    // The references hold copies of kind and name, so they do not depend on rows that are deleted
    // along the way.
    for (QTreeWidgetItem *row : rows)
        refs << TkvObjectRef{RowKind(row), QString(), row->text(0), QString(), QString(), 0};
    int removed = 0;
    KvDeleteCommand(owner, refs, [&](const TkvObjectRef &Ref) {
        for (QTreeWidgetItem *row : rows) {
            // The index test must come first. Rows removed by an earlier callback are still in
            // this array but already deleted, and the short circuit keeps their text from being
            // read. Searching by name and kind also makes the order of the callbacks irrelevant.
            const int at = lstObject->indexOfTopLevelItem(row);
            if (at >= 0 && row->text(0) == Ref.Name && RowKind(row) == Ref.Kind) {
                // A row about to be deleted must not stay behind as the one being renamed.
                if (row == FEditRow)
                    FEditRow = nullptr;
                delete lstObject->takeTopLevelItem(at);
                ++removed;
                break;
            }
        }
    });
    UpdateCommands();
    // The tree shows the schemas (and the users' and roles' objects) of the connection.
    if (removed > 0 && Owner())
        Owner()->ShowTree();
}

void TfrmUserList::actScriptExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (!owner || rows.isEmpty())
        return;
    TkvScriptRun run;
    // Declining the options dialog ends the command before anything is put out; otherwise it has
    // filled in the path and the name table of the run.
    if (!TfrmScriptOption::ShowWindow(owner, run.Path, run.NameTable))
        return;
    QList<TkvObjectRef> refs;
    // Built in the order of rows, because the progress callback uses its index to find the row
    // belonging to a reference.
    for (QTreeWidgetItem *row : rows)
        refs << TkvObjectRef{RowKind(row), QString(), row->text(0), QString(), QString(), 0};
    const int total = int(rows.size());
    // The index counts from 0, so the first of three objects is reported as 1 of 3. The rows are
    // captured as a copy of the list, and the selection shrinks as the output advances.
    KvScriptCommand(owner, refs, run, [this, rows, total](int i) {
        if (frmMain)
            frmMain->SetLoopMessage(i + 1, total);
        // Looks the row up by its pointer before touching it, in case the list has changed during
        // the output.
        if (lstObject->indexOfTopLevelItem(rows[i]) >= 0) {
            lstObject->scrollToItem(rows[i]);
            rows[i]->setSelected(false);
        }
    });
}

void TfrmUserList::actExportExecute()
{
    TfrmObject *owner = Owner();
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    // The page is checked here as well as in UpdateCommands, since the names of users or roles
    // would make no sense as a list of schemas.
    if (!owner || rows.isEmpty() || Page() != pgSchema)
        return;
    TkvWindowArgs args;
    args.Mode = 1; // chosen schemas
    // Each name is followed by a line break, the last one too: two schemas give "a\r\nb\r\n".
    for (QTreeWidgetItem *row : rows)
        args.SchemaList += row->text(0) + QStringLiteral("\r\n");
    KvRunWindowCommand(QStringLiteral("actAdminExport"), owner, args);
}

// Begins the rename that lstObjectEdited completes. With several rows selected only the first is
// edited, and a rename still open on a listed row makes the call do nothing.
void TfrmUserList::lstObjectEditing()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty() || (FEditRow && lstObject->indexOfTopLevelItem(FEditRow) >= 0))
        return;
    QTreeWidgetItem *row = rows.first();
    // Row and old name are recorded before the editor opens, because the change handler recognises
    // the edit by this row and the old caption is gone once the new text is in.
    FEditRow = row;
    FEditOld = row->text(0);
    KvEditListCaption(row);
}

// Completes a rename. Only a change to the name column of the row being edited passes; those made
// while filling the list find FEditRow null and are dropped.
void TfrmUserList::lstObjectEdited(QTreeWidgetItem *Row, int Column)
{
    if (!FEditRow || Row != FEditRow || Column != 0)
        return;
    // Cleared before the rename runs, so that a caption change made in its course is not taken for
    // another edit.
    FEditRow = nullptr;
    const QString old = FEditOld;
    // The reference is built with the old name, as the row already shows the new one while the
    // object is still to be found under the old.
    if (TfrmObject *owner = Owner())
        KvRenameListRow(owner, Row, old, [Row, old] { return TkvObjectRef{RowKind(Row), QString(), old, QString(), QString(), 0}; });
}

// Keys of the list that act without a modifier: Delete, Return and F2. Returning true keeps the
// list from handling them itself; combinations such as Shift+Delete go on to the base class.
bool TfrmUserList::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstObject && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::NoModifier) {
            switch (k->key()) {
            case Qt::Key_Delete:
                KvGuard([this] { actDeleteExecute(); });
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                KvGuard([this] { actOpenExecute(); });
                return true;
            case Qt::Key_F2:
                KvGuard([this] { lstObjectEditing(); });
                return true;
            default:
                break;
            }
        }
    }
    return TkvListForm::eventFilter(Watched, e);
}

// Makes the window reachable by its command name, which lets callers open it without knowing the
// class. The window arguments are ignored, as the list needs nothing but its owner.
void KvRegisterUserListWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminUser"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmUserList>(Owner); });
}

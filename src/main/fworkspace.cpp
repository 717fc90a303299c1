/*
 * Keeps a list of remembered database objects and shows it as a tree, from which they are opened,
 * run, renamed and removed. Rows dropped from a connection window's object list become entries of
 * the shared WorkSpaceList, which is saved and then drawn again for the connections that are open.
 * A tree item holds copies of its entry's fields, and renaming and deleting find the entry by
 * comparing them, so the hidden columns matter too. Opening first checks a routine's oid against
 * the catalogue, then hands over to the hooks OpenObject and OpenExec. FFilling silences the
 * change handler while code, not the user, writes items.
 */
#include "fworkspace.h"

#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvsub_catalogsql.h"
#include "kvsub_funcargs.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvworkspace.h"
#include "kvdb_savepoint.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The order must match the header labels and the column count set in the constructor. colTitle
// also carries two data values: the object's kind under Qt::UserRole, and under Qt::UserRole + 1
// the title as it was before an edit.
enum Column { colTitle, colObject, colSchema, colConnect, colOid, colTable };

// The kinds told apart by oid, since overloads share schema and name. AddToWorkSpace stores an oid
// for these kinds alone and 0 for others, and OpenWorkSpaceItems looks the oid up for these alone.
bool isRoutine(int Code) { return Code == 51 || Code == 52 || Code == 128; }

// Builds the look-up on the FROM and WHERE texts of GetObjectListSQL, so the same conditions apply
// as in that statement. Those texts must define the aliases Prc and Nms, which the added columns
// and conditions use.
QString functionSQL(int Code, int DBVer, bool PostgresPlus, int ServerVersion, bool WithOid)
{
    QString from, where;
    GetObjectListSQL(Code, from, where, DBVer, PostgresPlus, ServerVersion);
    // The added conditions continue an existing WHERE with AND, or start one when the text is
    // blank: a blank text gives "WHERE Nms.nspname = :OWNER AND ...", while "WHERE x" gives "WHERE
    // x AND Nms.nspname = :OWNER AND ...".
    QString sql = QStringLiteral(" SELECT Prc.OID, Nms.nspname, Prc.proname ") + from + QLatin1Char(' ') + where +
                  (where.trimmed().isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND")) +
                  QStringLiteral(" Nms.nspname = :OWNER AND Prc.proname = :FNCNM");
    // The :OID parameter exists only in this form of the statement, so a caller binds it only when
    // it passed true.
    if (WithOid)
        sql += QStringLiteral(" AND Prc.OID = :OID");
    return sql;
}

} // namespace

// Makes the title from the list row alone. With schema "public", a row "f" of kind 52 whose sub
// item 12 is "integer" gives "f(integer) (public)"; a row of a kind without a special form gives
// "name (public)".
QString WorkSpaceTitle(const TkvObjectRow &Row)
{
    const int code = Row.ImageIndex;
    // The argument types from the list's fixed place for them (sub item 12), never from a display
    // column: those differ with the list's view.
    if (code == 52 || code == 128)
        return Row.Caption + QLatin1Char('(') + Row.Sub(12) + QStringLiteral(") (") + Row.Sub(0) + QLatin1Char(')');
    // Objects of these kinds can share a name within a schema, so sub item 11 is added to the
    // schema: "chk (public.orders)".
    if (code == 57 || code == 66 || code == 127)
        return Row.Caption + QStringLiteral(" (") + Row.Sub(0) + QLatin1Char('.') + Row.Sub(11) + QLatin1Char(')');
    return Row.Caption + QStringLiteral(" (") + Row.Sub(0) + QLatin1Char(')');
}

namespace {

// Whether an entry of this kind is titled with its argument list.
bool titledWithArguments(int Code) { return Code == 52 || Code == otAggregate; }

// The argument lists of the functions and aggregates among Rows, by oid, read from the catalogue,
// each row's own: the list's columns differ with its view (its return type stands where the
// arguments stand in another) and never show an ordered-set aggregate's aggregated arguments.
// Empty when they cannot be read.
QHash<quint32, QString> routineArguments(const QList<TkvObjectRow> &Rows, TkvConnection *Connection)
{
    // An oid text that is empty or not a number converts to 0 and is left out. With no oid left,
    // no query is made.
    QList<quint32> oids;
    for (const TkvObjectRow &row : Rows)
        if (titledWithArguments(row.ImageIndex) && row.Sub(8).toUInt() != 0)
            oids << row.Sub(8).toUInt();
    if (!Connection || oids.isEmpty())
        return {};
    // Only database errors are turned into the empty result, because a title is not worth failing
    // the whole drop for; other exceptions pass on to the caller.
    try {
        TkvQuery q;
        q.SetConnection(Connection);
        q.SetReadOnly(true);
        return KvRoutineArgTypeTexts(&q, oids);
    } catch (const EkvDBError &) {
        // A session that cannot read names the entry as the list showed it.
        return {};
    }
}

} // namespace

// Adds the rows that are not in the list yet and returns how many were added. Only WorkSpaceList
// in memory changes: the caller loads it before and saves it after, as DropRows does. A null
// Connection is allowed and gives titles made from the rows.
int AddToWorkSpace(const QString &Key, const QList<TkvObjectRow> &Rows, TkvConnection *Connection)
{
    // Read once for all rows, ahead of the loop, so that a large selection does not cost one
    // catalogue call per row.
    const QHash<quint32, QString> routineArgs = routineArguments(Rows, Connection);
    int added = 0;
    for (const TkvObjectRow &row : Rows) {
        const int code = row.ImageIndex;
        // The search runs over the growing list, so a row that occurs twice in Rows is also added
        // only once.
        const bool known = std::any_of(WorkSpaceList.begin(), WorkSpaceList.end(), [&](const TkvWorkSpace &w) {
            if (w.ObjectType != code || w.ObjectName != row.Caption || w.Schema != row.Sub(0) || w.Connect != Key)
                return false;
            // With equal names the oid decides: f(integer) with oid 100 and f(text) with oid 101
            // become two entries, while dropping oid 100 again adds nothing.
            if (isRoutine(code))
                return w.oid == row.Sub(8).toUInt();
            if (WorkSpaceHasTable(code))
                return w.TableName == row.Sub(11);
            return true;
        });
        if (known)
            continue;
        TkvWorkSpace w;
        w.ObjectType = code;
        // Both a kind without arguments and an oid missing from the hash end up as constEnd, and
        // then WorkSpaceTitle supplies the title.
        const auto args = titledWithArguments(code) ? routineArgs.constFind(row.Sub(8).toUInt()) : routineArgs.constEnd();
        w.Title = args != routineArgs.constEnd()
                      ? row.Caption + QLatin1Char('(') + *args + QStringLiteral(") (") + row.Sub(0) + QLatin1Char(')')
                      : WorkSpaceTitle(row);
        w.ObjectName = row.Caption;
        w.Schema = row.Sub(0);
        w.Connect = Key;
        // The unused field gets a fixed value, 0 here and an empty text for the table, so that
        // later comparisons with the tree's columns still match.
        w.oid = isRoutine(code) ? row.Sub(8).toUInt() : 0;
        w.TableName = WorkSpaceHasTable(code) ? row.Sub(11) : QString();
        WorkSpaceList.push_back(w);
        ++added;
    }
    return added;
}

// True only while the oid still belongs to a routine of this name, schema and kind. A routine that
// was dropped and created again has a new oid and gives false, as does one that was renamed or
// moved to another schema.
bool FunctionOidExists(TkvConnection *Connection, int DBVer, bool PostgresPlus, int ServerVersion, int Code,
                       const QString &Name, const QString &Schema, quint32 Oid)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(functionSQL(Code, DBVer, PostgresPlus, ServerVersion, true));
    q.SetReadOnly(true);
    q.ParamByName(QStringLiteral("OWNER")).value = Schema;
    q.ParamByName(QStringLiteral("FNCNM")).value = Name;
    q.ParamByName(QStringLiteral("OID")).value = Oid;
    // Has to stand before Open to cover it. Being declared after q, it is destroyed first, while
    // the query still exists.
    TkvSavepoint keepTransaction(Connection); // a failed look-up leaves an open transaction usable
    q.Open();
    return !q.IsEmpty();
}

// Returns the oids of all overloads with this name in the schema, or an empty list when there is
// none. It serves as the fallback when a stored oid is no longer found.
QList<quint32> FindFunctionOids(TkvConnection *Connection, int DBVer, bool PostgresPlus, int ServerVersion, int Code,
                            const QString &Name, const QString &Schema)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(functionSQL(Code, DBVer, PostgresPlus, ServerVersion, false));
    q.SetReadOnly(true);
    q.ParamByName(QStringLiteral("OWNER")).value = Schema;
    q.ParamByName(QStringLiteral("FNCNM")).value = Name;
    TkvSavepoint keepTransaction(Connection); // a failed look-up leaves an open transaction usable
    q.Open();
    q.FetchAll();
    QList<quint32> oids;
    // Column 0 is Prc.OID, the first column of the statement functionSQL builds.
    for (q.First(); !q.Eof(); q.Next())
        oids << q.AsString(0).toUInt();
    return oids;
}

// Takes the connection and the server's properties from the window, so that the statement fits the
// server that window is connected to.
bool FunctionOidExists(TfrmObject *Owner, int Code, const QString &Name, const QString &Schema, quint32 Oid)
{
    return FunctionOidExists(Owner->dbsMain, Owner->DBVer, Owner->g_bPostgresPlus, Owner->ServerVersion, Code, Name,
                             Schema, Oid);
}

QList<quint32> FindFunctionOids(TfrmObject *Owner, int Code, const QString &Name, const QString &Schema)
{
    return FindFunctionOids(Owner->dbsMain, Owner->DBVer, Owner->g_bPostgresPlus, Owner->ServerVersion, Code, Name,
                            Schema);
}

// Returns the default when the input box is not confirmed, and 0 for an empty text, a text that is
// no number or one too large for int. Only a positive count can become the new default: "500" with
// the box ticked returns 500 and stores it, while "0" returns 0 and leaves the default alone.
int AskRecordCount()
{
    QString value = QString::number(Option.DefTopRecord);
    bool asDefault = false;
    if (!InputBoxEx(ApplicationTitle(), QStringLiteral("レコード件数"), value,
                    {{QStringLiteral("既定値にする"), &asDefault}}, true))
        return Option.DefTopRecord;
    if (value.isEmpty())
        value = QStringLiteral("0");
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!ok)
        return 0;
    if (count > 0 && asDefault)
        Option.DefTopRecord = count;
    return count;
}

TkvWorkSpaceView::TkvWorkSpaceView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lstWorkSpace"));
    setColumnCount(6);
    setHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"),
                     QStringLiteral("データベース"), QString(), QString()});
    header()->resizeSection(colTitle, 200);
    header()->resizeSection(colObject, 160);
    header()->resizeSection(colSchema, 160);
    header()->resizeSection(colConnect, 160);
    // Hidden but needed: the oid and the table are part of what identifies an entry when it is
    // renamed, deleted or opened.
    hideColumn(colOid);
    hideColumn(colTable);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key starts an editor by itself, which leaves the double click free for opening.
    // Renaming goes through RenameCurrent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setSortingEnabled(true);
    sortByColumn(colTitle, Qt::AscendingOrder);
    // The signal also fires when code sets a text or data value, hence the FFilling flag that
    // itemEdited tests.
    connect(this, &QTreeWidget::itemChanged, this, &TkvWorkSpaceView::itemEdited);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this] { KvGuard([this] { OpenWorkSpaceItems(false, false, Option.OpenMode); }); });
    // The default source of connection windows, replaceable from outside. It lists them from last
    // to first, and this order decides which window serves an entry when two share a connection
    // key, since OpenWorkSpaceItems takes the first match.
    OpenConnections = [] {
        QList<TfrmObject *> list;
        if (!frmMain)
            return list;
        const auto children = frmMain->ChildWindows();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto *f = qobject_cast<TfrmObject *>(*it))
                list << f;
        return list;
    };
    buildPopup();
}

// Calling an empty std::function would throw, so a hook that is not set counts as no open
// connections.
QList<TfrmObject *> TkvWorkSpaceView::connections() const { return OpenConnections ? OpenConnections() : QList<TfrmObject *>(); }

// Each action is stored in FActions under its object name, and popWorkSpacePopup finds it there by
// the same text. A name changed in one place must be changed in the other, or the look-up yields
// no action.
void TkvWorkSpaceView::buildPopup()
{
    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
    // The function f is copied into the slot, because the parameter is gone by the time the action
    // is triggered.
    auto add = [&](const char *name, const QString &caption, std::function<void()> f) {
        QAction *a = popWorkSpace->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Failures of the catalogue queries and of the windows reach the application's handler.
        connect(a, &QAction::triggered, this, [f] { KvGuard(f); });
        FActions.insert(QString::fromLatin1(name), a);
        return a;
    };
    add("mnuWSDefine", QStringLiteral("定義情報を開く(&O)"), [this] { OpenWorkSpaceItems(false, false, omDefine); });
    add("mnuWSSource", QStringLiteral("ソースを開く(&S)"), [this] { OpenWorkSpaceItems(false, false, omSource); });
    add("mnuWSData", QStringLiteral("データを開く(&T)"), [this] { OpenWorkSpaceItems(false, false, omData); });
    add("mnuWSDataCount", QStringLiteral("データを開く(件数指定)(&M)"), [this] { OpenWorkSpaceItems(false, true, omData); });
    add("mnuWSExec", QStringLiteral("実行(&E)"), [this] { OpenWorkSpaceItems(true, false, omDefine); });
    add("mnuWSRename", QStringLiteral("名前の変更(&R)"), [this] { RenameCurrent(); });
    popWorkSpace->addSeparator();
    add("mnuWSDelete", QStringLiteral("ワークスペースからオブジェクトを削除する(&D)"), [this] { DeleteSelected(); });
    popWorkSpace->addSeparator();
    QMenu *align = popWorkSpace->addMenu(QStringLiteral("表示位置(&A)"));
    align->setObjectName(QStringLiteral("mnuWSAlign"));
    // An action group is exclusive by default, so choosing one edge unchecks the one before.
    auto *group = new QActionGroup(this);
    const QStringList edges{QStringLiteral("上(&T)"), QStringLiteral("下(&B)"), QStringLiteral("左(&L)"), QStringLiteral("右(&R)")};
    // The index is the edge number itself: 0 top, 1 bottom, 2 left, 3 right. It ends the action's
    // name and goes to OnPlacement and placementChanged, so the captions must keep this order.
    for (int edge = 0; edge < 4; ++edge) {
        QAction *a = align->addAction(edges[edge]);
        a->setCheckable(true);
        group->addAction(a);
        a->setObjectName(QStringLiteral("mnuWSAlign%1").arg(edge));
        FActions.insert(a->objectName(), a);
        connect(a, &QAction::triggered, this, [this, edge] {
            if (!isVisible())
                return;
            if (OnPlacement)
                OnPlacement(edge);
            emit placementChanged(edge);
            if (!connections().isEmpty())
                ShowWorkSpace(nullptr);
        });
    }
    FActions.insert(QStringLiteral("mnuWSAlign"), align->menuAction());
    QAction *icons = add("mnuWSIcon", QStringLiteral("アイコン表示(&V)"), [this] { SetIconStyle(true); });
    QAction *report = add("mnuWSReport", QStringLiteral("リスト表示(&L)"), [this] { SetIconStyle(false); });
    // These two are in no group. popWorkSpacePopup sets both from FIcons whenever the menu opens,
    // which keeps them opposite.
    icons->setCheckable(true);
    report->setCheckable(true);
    connect(popWorkSpace, &QMenu::aboutToShow, this, &TkvWorkSpaceView::popWorkSpacePopup);
}

// Runs just before the menu shows. The kind of the first selected item alone decides what is
// enabled, although the commands then work on the whole selection. Without a selection the code is
// -1, which matches no kind.
void TkvWorkSpaceView::popWorkSpacePopup()
{
    QTreeWidgetItem *item = selectedItems().isEmpty() ? nullptr : selectedItems().first();
    const int code = item ? item->data(colTitle, Qt::UserRole).toInt() : -1;
    for (const char *n : {"mnuWSDefine", "mnuWSSource", "mnuWSRename", "mnuWSDelete"})
        FActions.value(QString::fromLatin1(n))->setEnabled(item != nullptr);
    const bool data = code == 45 || code == 47 || code == 61;
    FActions.value(QStringLiteral("mnuWSData"))->setEnabled(data);
    FActions.value(QStringLiteral("mnuWSDataCount"))->setEnabled(data);
    // Routines, packages and aggregates run in the execution window.
    FActions.value(QStringLiteral("mnuWSExec"))->setEnabled((code >= 51 && code <= 54) || code == 128);
    FActions.value(QStringLiteral("mnuWSAlign"))->setEnabled(isVisible());
    // Without the hook the edge is -1, which equals none of 0 to 3, so no edge is shown as
    // checked.
    const int edge = CurrentEdge ? CurrentEdge() : -1;
    for (int e = 0; e < 4; ++e)
        FActions.value(QStringLiteral("mnuWSAlign%1").arg(e))->setChecked(e == edge);
    FActions.value(QStringLiteral("mnuWSIcon"))->setChecked(FIcons);
    FActions.value(QStringLiteral("mnuWSReport"))->setChecked(!FIcons);
}

// The icon style is the same tree with its header and the middle columns hidden. The loop stops at
// colConnect, so the oid and table columns stay hidden in both styles.
void TkvWorkSpaceView::SetIconStyle(bool Icons)
{
    FIcons = Icons;
    setHeaderHidden(Icons);
    for (int c = colObject; c <= colConnect; ++c)
        setColumnHidden(c, Icons);
}

// Rebuilds the tree with the entries of the open connections. EraseForm is a window to leave out,
// or null; its entries still show if another window has the same key. LoadWorkSpace is called on
// the way, so callers that changed the list save it first.
void TkvWorkSpaceView::ShowWorkSpace(TfrmObject *EraseForm)
{
    setUpdatesEnabled(false);
    FFilling = true;
    // The destructor resets the flag and the painting on every way out, exceptions included.
    // Otherwise the list could stay frozen and ignore renames.
    struct Restore {
        TkvWorkSpaceView *v;
        ~Restore()
        {
            v->FFilling = false;
            v->setUpdatesEnabled(true);
        }
    } restore{this};
    clear();
    QStringList keys;
    for (TfrmObject *f : connections()) {
        if (f == EraseForm)
            continue;
        const QString key = f->ConnectionKey();
        if (!keys.contains(key, Qt::CaseInsensitive))
            keys << key;
    }
    LoadWorkSpace();
    // With sorting on, an item could move as soon as its title is set, and the tree would be
    // sorted again and again. Switching it back on after the loop sorts once.
    setSortingEnabled(false);
    for (const TkvWorkSpace &w : WorkSpaceList) {
        if (!keys.contains(w.Connect, Qt::CaseInsensitive))
            continue;
        auto *item = new QTreeWidgetItem(this);
        item->setText(colTitle, w.Title);
        item->setText(colObject, w.ObjectName);
        item->setText(colSchema, w.Schema);
        item->setText(colConnect, w.Connect);
        item->setText(colOid, QString::number(w.oid));
        item->setText(colTable, w.TableName);
        item->setData(colTitle, Qt::UserRole, w.ObjectType);
        item->setIcon(colTitle, KvIcon(w.ObjectType));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    setSortingEnabled(true);
}

// Loads first, so that the rows are compared with and added to the stored list. When all rows are
// known already, nothing is written or redrawn.
void TkvWorkSpaceView::DropRows(TfrmObject *Source, const QList<TkvObjectRow> &Rows)
{
    if (!Source)
        return;
    LoadWorkSpace();
    if (AddToWorkSpace(Source->ConnectionKey(), Rows, Source->dbsMain) > 0) {
        SaveWorkSpace();
        ShowWorkSpace(nullptr);
    }
}

// Finds the connection window whose object list a drag came from. The result is null for other
// widgets and for drags from another application, where Qt reports no source object.
TfrmObject *TkvWorkSpaceView::sourceForm(const QObject *Source) const
{
    if (!Source)
        return nullptr;
    // The connection windows from the last to the first; the first whose list is the source.
    for (TfrmObject *f : connections())
        if (f->lstObject && Source == f->lstObject)
            return f;
    return nullptr;
}

bool TkvWorkSpaceView::lstWorkSpaceDragOver(const QObject *Source) const
{
    return sourceForm(Source) != nullptr;
}

void TkvWorkSpaceView::lstWorkSpaceDragDrop(const QObject *Source)
{
    TfrmObject *form = sourceForm(Source);
    if (!form)
        return;
    QList<TkvObjectRow> rows;
    for (int i : form->SelectedRows())
        rows << form->Row(i);
    DropRows(form, rows);
}

// The source widget alone decides, not the dragged data, and the base class is not asked. Dragging
// this list's own rows onto it is refused too, since it is no connection window's list.
void TkvWorkSpaceView::dragEnterEvent(QDragEnterEvent *e)
{
    if (lstWorkSpaceDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TkvWorkSpaceView::dragMoveEvent(QDragMoveEvent *e)
{
    if (lstWorkSpaceDragOver(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

// The base class is not called, so Qt inserts no items of its own; the rows come from the source
// window's selection and the tree is refilled from WorkSpaceList.
void TkvWorkSpaceView::dropEvent(QDropEvent *e)
{
    if (!lstWorkSpaceDragOver(e->source())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const QObject *source = e->source();
    KvGuard([this, source] { lstWorkSpaceDragDrop(source); });
}

// Stores a title the user has typed. The old title comes from Qt::UserRole + 1, where edit() put
// it, and an unchanged title saves nothing.
void TkvWorkSpaceView::itemEdited(QTreeWidgetItem *Item, int Column)
{
    if (FFilling || Column != colTitle)
        return;
    const QString old = Item->data(colTitle, Qt::UserRole + 1).toString();
    const QString now = Item->text(colTitle);
    if (now == old)
        return;
    const int code = Item->data(colTitle, Qt::UserRole).toInt();
    // The oid and the table tell apart overloads and same-named triggers, constraints and rules.
    for (TkvWorkSpace &w : WorkSpaceList)
        if (w.ObjectType == code && w.ObjectName == Item->text(colObject) && w.Schema == Item->text(colSchema) &&
            w.Connect == Item->text(colConnect) && w.oid == Item->text(colOid).toUInt() &&
            w.TableName == Item->text(colTable)) {
            // Stopping at the first match is enough, because AddToWorkSpace does not add a second
            // entry with the same identity.
            w.Title = now;
            SaveWorkSpace();
            break;
        }
}

// Works on the current item, not on the selection. editItem ends up in edit() below, which notes
// the old title.
void TkvWorkSpaceView::RenameCurrent()
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    editItem(item, colTitle);
}

// Sends editing to the title column whichever column was meant, because the others identify the
// entry and must not change.
bool TkvWorkSpaceView::edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event)
{
    if (!Index.isValid())
        return QTreeWidget::edit(Index, Trigger, Event);
    const QModelIndex title = Index.siblingAtColumn(colTitle);
    // Qt also calls this for clicks and keys that open no editor, so the noted title simply
    // follows the text. Once an editor is open it is left alone, so the title from before the edit
    // is kept for itemEdited.
    if (state() != QAbstractItemView::EditingState) {
        if (QTreeWidgetItem *item = itemFromIndex(title)) {
            FFilling = true;
            item->setData(colTitle, Qt::UserRole + 1, item->text(colTitle));
            FFilling = false;
        }
    }
    return QTreeWidget::edit(title, Trigger, Event);
}

// Removes the entries of all selected items without asking. The items stay valid through the loop,
// since the tree is cleared only by ShowWorkSpace at the end, after the shortened list has been
// saved.
void TkvWorkSpaceView::DeleteSelected()
{
    for (QTreeWidgetItem *item : selectedItems()) {
        const int code = item->data(colTitle, Qt::UserRole).toInt();
        for (auto it = WorkSpaceList.begin(); it != WorkSpaceList.end(); ++it)
            if (it->ObjectType == code && it->ObjectName == item->text(colObject) && it->Schema == item->text(colSchema) &&
                it->Connect == item->text(colConnect) && it->oid == item->text(colOid).toUInt() &&
                it->TableName == item->text(colTable)) {
                // Erasing invalidates the iterator, so the loop has to be left at once.
                WorkSpaceList.erase(it);
                break;
            }
    }
    SaveWorkSpace();
    ShowWorkSpace(nullptr);
}

// Opens the selected entries, or runs them when Exec is set, each through the first open window
// with the entry's connection key. Entries whose connection has no window are skipped.
void TkvWorkSpaceView::OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode Mode)
{
    bool reopened = false;
    int count = 0;
    QList<QTreeWidgetItem *> items = selectedItems();
    // From the first selected item to the last, in the order the list shows them.
    std::sort(items.begin(), items.end(),
              [this](QTreeWidgetItem *a, QTreeWidgetItem *b) { return indexOfTopLevelItem(a) < indexOfTopLevelItem(b); });
    try {
        for (QTreeWidgetItem *item : items) {
            TfrmObject *owner = nullptr;
            for (TfrmObject *f : connections())
                if (f->ConnectionKey() == item->text(colConnect)) {
                    owner = f;
                    break;
                }
            if (!owner)
                continue;
            // Asked once per entry, so three selected entries give three questions. Without the
            // question the count stays 0.
            if (Mode == omData && AskCount)
                count = AskRecordCount();
            const int code = item->data(colTitle, Qt::UserRole).toInt();
            const QString name = item->text(colObject), schema = item->text(colSchema);
            const quint32 oid = item->text(colOid).toUInt();
            // The stored oid is gone, for instance when f was kept with oid 100 and now exists as
            // 101 and 102: both are opened instead, and the user is told once after the loop.
            if (isRoutine(code) && !FunctionOidExists(owner, code, name, schema, oid)) {
                for (quint32 id : FindFunctionOids(owner, code, name, schema)) {
                    if (Exec) {
                        if (OpenExec)
                            OpenExec(owner, schema, name, code, id);
                    } else if (OpenObject) {
                        OpenObject(owner, code, schema, name, Mode, count, id, QString());
                    }
                }
                reopened = true;
                continue;
            }
            if (Exec) {
                // The kind is tested again because the menu looked at one item only, and a mixed
                // selection may hold kinds that cannot run; those are passed over.
                if (((code >= 51 && code <= 54) || code == 128) && OpenExec)
                    OpenExec(owner, schema, name, code, oid);
            } else if (OpenObject) {
                OpenObject(owner, code, schema, name, Mode, count, oid, item->text(colTable));
            }
        }
    } catch (const EkvAbort &) {
        // A window that is open already came to the front; the remaining entries stay closed.
    }
    // Stands after the catch, so the message also appears when EkvAbort ended the loop early.
    if (reopened)
        ShowMsg(QStringLiteral("OID番号が一致するオブジェクトが見つからなかった為、") +
                    QStringLiteral("同じ名前のオブジェクトを全て開きました。") + QStringLiteral("\r\n") +
                    QStringLiteral("オブジェクトのOID番号が変わっている可能性がある為、") +
                    QStringLiteral("ワークスペースを登録し直して下さい。"),
                MB_ICONWARNING);
}

void TkvWorkSpaceView::keyPressEvent(QKeyEvent *e)
{
    // While a title is being edited, Enter and Delete must not open or remove entries, so the keys
    // go to the base class.
    if (state() == QAbstractItemView::EditingState) {
        QTreeWidget::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        KvGuard([this] { OpenWorkSpaceItems(false, false, Option.OpenMode); });
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        DeleteSelected();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// exec emits aboutToShow first, so popWorkSpacePopup brings the actions up to date before the menu
// is seen.
void TkvWorkSpaceView::contextMenuEvent(QContextMenuEvent *e) { popWorkSpace->exec(e->globalPos()); }

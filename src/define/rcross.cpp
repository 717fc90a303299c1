/*
 * Grows two dependency trees from pg_depend for one database object and opens the objects behind
 * their nodes. ShowData looks up the root's oid, puts the root into both trees and lets FillTree
 * add one level after another. The rows of a level pass through ResolveRefObjects, which turns
 * catalogue and oid pairs into kinds and names, and then through AddObjectNode, which stores the
 * result in the node. The next level's query and popOpenClick read those stored values, so node
 * text is never parsed back. Type names gather in a cache that outlives a single filling.
 */
#include "rcross.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsession_scope.h"
#include "kvforms.h"
#include "kvsub_catalogsql.h"
#include "kvsub_funcargs.h"
#include "kvsub_guard.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Where a node keeps the object it stands for.
enum NodeRole {
    // AddObjectNode writes these roles and NodeObject reads them back, so a new role has to be
    // added to both.
    RoleSchema = Qt::UserRole + 1,
    RoleName,
    RoleParent,
    RoleArgs,
    RoleOid,
    RoleCatalog,
    RoleKind,
};

// An oid list as an array literal for a parameter: "{1,2,3}".
QString oidArray(const QList<quint32> &Oids)
{
    // The whole list travels as one parameter, so the statement text does not depend on how many
    // oids are asked for. An empty list gives "{}", which matches no row.
    QStringList parts;
    parts.reserve(Oids.size());
    for (quint32 o : Oids)
        parts << QString::number(o);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Reads the output of array_to_string(..., ' '): "23 25" gives 23 and 25. Empty text, as from a
// routine without arguments, gives an empty list because empty parts are skipped.
QList<quint32> parseOids(const QString &Text)
{
    QList<quint32> oids;
    for (const QString &s : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        oids << s.toUInt();
    return oids;
}

// The kind word of a relation kind; empty for kinds that are never listed.
QString relKindWord(const QString &RelKind)
{
    // Ordinary, TOAST, foreign and partitioned tables share one word and so one filter button.
    if (RelKind == QLatin1String("r") || RelKind == QLatin1String("t") || RelKind == QLatin1String("f") ||
        RelKind == QLatin1String("p"))
        return QStringLiteral("TABLE");
    // "I" is a partitioned index.
    if (RelKind == QLatin1String("i") || RelKind == QLatin1String("I"))
        return QStringLiteral("INDEX");
    if (RelKind == QLatin1String("S"))
        return QStringLiteral("SEQUENCE");
    if (RelKind == QLatin1String("v"))
        return QStringLiteral("VIEW");
    // "c" is the pg_class row that belongs to a composite type, hence TYPE and not a relation
    // word.
    if (RelKind == QLatin1String("c"))
        return QStringLiteral("TYPE");
    if (RelKind == QLatin1String("m"))
        return QStringLiteral("MATERIALIZED VIEW");
    // The empty word ends up in sType, and FillTree leaves out objects whose sType is empty.
    return QString();
}

// True for the kinds kept in pg_proc. Their names can be overloaded, so MakeNodeText adds the
// argument types and popOpenClick passes the oid.
bool isRoutine(int Code)
{
    return Code == otProcedure || Code == otFunction || Code == otAggregate;
}

} // namespace

TfraCross::TfraCross(TkvForm *AOwner, QWidget *Parent) : QWidget(Parent), FOwnerForm(AOwner)
{
    setObjectName(QStringLiteral("fraCross"));
    // Lets the frame itself take the focus, which is what brings focusInEvent about.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    grpShowObject = new QGroupBox(QStringLiteral(" 表示対象オブジェクト "), this);
    grpShowObject->setObjectName(QStringLiteral("grpShowObject"));
    auto *grpLayout = new QHBoxLayout(grpShowObject);
    grpLayout->setContentsMargins(4, 2, 4, 2);
    pnlTree1Obj = new QToolBar(grpShowObject);
    pnlTree1Obj->setObjectName(QStringLiteral("pnlTree1Obj"));
    pnlTree1Obj->setIconSize(QSize(16, 16));
    grpLayout->addWidget(pnlTree1Obj);
    layout->addWidget(grpShowObject);
    IkvMainWindow *main = KvMainWindow();
    // Makes one filter button. Its name, hint and kind are set here together, since KindShown
    // finds a button by its kind and not by the member that points to it.
    auto button = [&](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(pnlTree1Obj);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        // Every kind is listed until the user switches its button off.
        b->setChecked(true);
        b->setToolTip(hint);
        // KindShown compares this word with the sType set by ResolveRefObjects, so both must spell
        // a kind alike; a word that matches no button would pass the filter unasked.
        b->setProperty("kvKind", GetObjectTypeName(static_cast<quint8>(image)));
        if (main)
            b->setIcon(main->ImageIcon(image));
        // Without a main window or an image the hint becomes the caption, so the button can still
        // be told apart.
        if (b->icon().isNull())
            b->setText(hint);
        pnlTree1Obj->addWidget(b);
        return b;
    };
    btnTree1Table = button("btnTree1Table", QStringLiteral("テーブル"), otTable);
    btnTree1Index = button("btnTree1Index", QStringLiteral("インデックス"), otIndex);
    btnTree1View = button("btnTree1View", QStringLiteral("ビュー"), otView);
    btnTree1Func = button("btnTree1Func", QStringLiteral("ファンクション"), otFunction);
    btnTree1Type = button("btnTree1Type", QStringLiteral("タイプ"), otType);
    btnTree1Trigger = button("btnTree1Trigger", QStringLiteral("トリガー"), otTrigger);
    btnTree1Seq = button("btnTree1Seq", QStringLiteral("シーケンス"), otSequence);
    btnTree1MView = button("btnTree1MView", QStringLiteral("マテリアライズドビュー"), otMView);
    btnTree1Rule = button("btnTree1Rule", QStringLiteral("ルール"), otRule);
    btnTree1Agrg = button("btnTree1Agrg", QStringLiteral("集約関数"), otAggregate);
    btnTree1Proc = button("btnTree1Proc", QStringLiteral("プロシージャ"), otProcedure);

    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    // The tree comes back through the reference parameter, which sets lstTree1 or lstTree2; both
    // must be set before the signals are connected below.
    auto treePanel = [this](const char *panel, const QString &heading, TkvTreeView *&tree, const char *treeName) {
        auto *p = new QWidget(splTree);
        p->setObjectName(QLatin1String(panel));
        auto *v = new QVBoxLayout(p);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *top = new QLabel(heading, p);
        top->setFrameShape(QFrame::Panel);
        top->setFrameShadow(QFrame::Raised);
        v->addWidget(top);
        tree = new TkvTreeView(p);
        tree->setObjectName(QLatin1String(treeName));
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Qt emits customContextMenuRequested under this policy alone; the handler connected below
        // depends on it.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        v->addWidget(tree, 1);
        return p;
    };
    pnlTree1 = treePanel("pnlTree1", QStringLiteral(" 【 参　照 】"), lstTree1, "lstTree1");
    pnlTree1->setMinimumWidth(30);
    pnlTree2 = treePanel("pnlTree2", QStringLiteral(" 【 被参照 】"), lstTree2, "lstTree2");
    layout->addWidget(splTree, 1);

    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    popOpen = popTree->addAction(QStringLiteral("オブジェクト情報を表示"));
    popOpen->setObjectName(QStringLiteral("popOpen"));
    if (main)
        popOpen->setIcon(main->ImageIcon(17));
    popTree->addSeparator();
    popExpand = popTree->addAction(QStringLiteral("開く"));
    popCollapse = popTree->addAction(QStringLiteral("閉じる"));
    popExpandAll = popTree->addAction(QStringLiteral("全て開く"));
    popCollapseAll = popTree->addAction(QStringLiteral("全て閉じる"));
    // Called without a tree, popOpenClick falls back to the one with the focus.
    connect(popOpen, &QAction::triggered, this, KvGuarded([this] { popOpenClick(); }));
    connect(popExpand, &QAction::triggered, this, &TfraCross::popExpandClick);
    connect(popCollapse, &QAction::triggered, this, &TfraCross::popCollapseClick);
    connect(popExpandAll, &QAction::triggered, this, &TfraCross::popExpandAllClick);
    connect(popCollapseAll, &QAction::triggered, this, &TfraCross::popCollapseAllClick);
    for (TkvTreeView *tree : {lstTree1, lstTree2}) {
        // Right click selects the node under the mouse before the menu opens.
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
            // A click on empty space leaves the current node as it was, and the menu then acts on
            // that node.
            if (QTreeWidgetItem *item = tree->itemAt(pos))
                tree->setCurrentItem(item);
            // The menu's actions find their tree through FocusedTree, so the clicked tree must
            // hold the focus before the menu opens.
            tree->setFocus();
            popTree->popup(tree->viewport()->mapToGlobal(pos));
        });
        // A double click names its tree and does not depend on the focus.
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { popOpenClick(tree); });
    }
}

TfrmObject *TfraCross::OwnerConnection() const
{
    // Null when the window has no owner form or the owner's connection widget is not a TfrmObject.
    // ShowData and popOpenClick test for this; the query helpers rely on ShowData having done so.
    if (!FOwnerForm || !FOwnerForm->OwnerForm())
        return nullptr;
    return qobject_cast<TfrmObject *>(FOwnerForm->OwnerForm()->ConnectionWidget());
}

QString TfraCross::MakeNodeText(int Code, const QString &Schema, const QString &Name, const QString &Parent,
                                const QString &Args)
{
    // Schema public, name f and arguments "int4,text" give "public.f(int4,text)"; without
    // arguments the parentheses stay, as in "public.f()".
    if (isRoutine(Code))
        return Schema + QLatin1Char('.') + Name + QLatin1Char('(') + Args + QLatin1Char(')');
    if (Code == otPackageBody)
        return Schema + QLatin1Char('.') + Parent + QLatin1Char('.') + Name + QLatin1Char('(') + Args + QLatin1Char(')');
    // Triggers of the same name may exist on several tables, so the table is part of the text:
    // "public.orders.trg".
    if (Code == otTrigger || Code == otRule)
        return Schema + QLatin1Char('.') + Parent + QLatin1Char('.') + Name;
    return Schema + QLatin1Char('.') + Name;
}

TfraCross::TRefObj TfraCross::NodeObject(const QTreeWidgetItem *Node)
{
    // A null node gives an object with oid 0 and empty texts. ArgOids is not kept in the node, so
    // it is empty here in any case.
    TRefObj o;
    if (!Node)
        return o;
    o.sSchema = Node->data(0, RoleSchema).toString();
    o.sName = Node->data(0, RoleName).toString();
    o.sParent = Node->data(0, RoleParent).toString();
    o.sFncArg = Node->data(0, RoleArgs).toString();
    o.nOid = Node->data(0, RoleOid).toUInt();
    o.sCatalog = Node->data(0, RoleCatalog).toString();
    o.sType = Node->data(0, RoleKind).toString();
    return o;
}

// Adds one node and stores Obj in it. A null Parent makes a root, as ShowData does for both trees.
// FillTree later reads the oid and kind from the node, so both must be set before the node is used
// as a level.
TkvTreeNode *TfraCross::AddObjectNode(TkvTreeView *Tree, TkvTreeNode *Parent, int Code, const TRefObj &Obj)
{
    TkvTreeNode *n = Tree->AddNode(Parent, MakeNodeText(Code, Obj.sSchema, Obj.sName, Obj.sParent, Obj.sFncArg));
    if (IkvMainWindow *main = KvMainWindow())
        n->setIcon(0, main->ImageIcon(Code));
    n->setData(0, RoleSchema, Obj.sSchema);
    n->setData(0, RoleName, Obj.sName);
    n->setData(0, RoleParent, Obj.sParent);
    n->setData(0, RoleArgs, Obj.sFncArg);
    n->setData(0, RoleOid, Obj.nOid);
    n->setData(0, RoleCatalog, Obj.sCatalog);
    n->setData(0, RoleKind, Obj.sType);
    return n;
}

QString TfraCross::ShowData(const QString &Schema, const QString &ObjName, const QString &ObjTable,
                            const QString &ObjPalams, quint32 Oid)
{
    // Without a connection the trees keep whatever they showed before.
    TfrmObject *owner = OwnerConnection();
    if (!FOwnerForm || !owner)
        return QString();
    FObjType = FOwnerForm->ObjType();
    // Hiding a button does not change its checked state, which is what KindShown asks for.
    btnTree1MView->setVisible(owner->DBVer >= kvMaterializedViewVersion);
    btnTree1Agrg->setVisible(owner->DBVer >= kvAggregateVersion);
    // Procedures of their own exist from PostgreSQL 11 (and on Advanced Server).
    btnTree1Proc->setVisible(owner->DBVer >= kvProcedureVersion || owner->g_bPostgresPlus);

    TkvWaitCursor wait;
    // The catalogue is read under the program's path once for the whole filling, not set and put
    // back around each of its statements.
    std::optional<KvProgramPathScope> path;
    // The optional lets the scope be built inside the try block and still last until ShowData
    // returns. If building it throws, the optional stays empty and the filling goes on.
    try {
        path.emplace(owner->dbsMain);
    } catch (const EkvDBError &) {
        // A session that cannot take the path cannot read either: the first read says why.
    }
    // The destructor switches painting on again on every way out, also when a query throws;
    // otherwise the trees would stay frozen.
    struct Restore {
        TkvTreeView *a, *b;
        ~Restore()
        {
            a->setUpdatesEnabled(true);
            b->setUpdatesEnabled(true);
        }
    } restore{lstTree1, lstTree2};
    // No repainting while the trees are cleared and filled node by node.
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    lstTree1->clear();
    lstTree2->clear();
    // The window of a package body is treated as its package, for the root's kind as well as for
    // the look-up.
    int code = FObjType == otPackageBody ? otPackage : FObjType;

    TRefObj root;
    root.sType = GetObjectTypeName(static_cast<quint8>(code));
    root.sSchema = Schema;
    root.sName = ObjName;
    root.sParent = ObjTable;
    root.sFncArg = ObjPalams;
    // An aggregate's window knows its routine: the name alone may be one of several overloads,
    // and the root names every argument, an ordered-set aggregate's aggregated ones too.
    QHash<quint32, QString> aggregateArgs;
    // An aggregate without an oid takes the way by name and arguments below.
    if (code == otAggregate && Oid != 0) {
        TkvQuery q;
        q.SetConnection(owner->dbsMain);
        q.SetReadOnly(true);
        aggregateArgs = KvRoutineArgTypeTexts(&q, {Oid});
    }
    // With no entry for the oid, which includes the case that nothing was asked, the root is
    // looked up by its names instead.
    if (const auto args = aggregateArgs.constFind(Oid); args != aggregateArgs.constEnd()) {
        root.sFncArg = *args;
        root.nOid = Oid;
        root.sCatalog = QStringLiteral("pg_proc");
    } else {
        // The look-up also fills in the root's catalogue through the pointer.
        root.nOid = GetObjectOid(code, Schema, ObjName, ObjTable, ObjPalams, &root.sCatalog);
    }
    TkvTreeNode *r1 = AddObjectNode(lstTree1, nullptr, code, root);
    TkvTreeNode *r2 = AddObjectNode(lstTree2, nullptr, code, root);
    // An object that was not found shows as a lone root in both trees.
    if (root.nOid != 0) {
        FillTree(lstTree1, r1, true);
        FillTree(lstTree2, r2, false);
    }
    lstTree1->expandAll();
    lstTree2->expandAll();
    return QString();
}

quint32 TfraCross::GetObjectOid(int Code, const QString &Schema, const QString &Name, const QString &Table,
                                const QString &Params, QString *Catalog)
{
    TfrmObject *owner = OwnerConnection();
    QString sql;
    // The values carry no parameter names, so their order must follow that of the placeholders:
    // schema, name, then the table where a statement asks for it.
    QStringList values{Schema, Name};
    switch (Code) {
    case otProcedure:
    case otFunction:
    case otAggregate:
        *Catalog = QStringLiteral("pg_proc");
        // Routines need more than schema and name, since overloads share both.
        return FindFunctionOid(Schema, Name, Params);
    case otPackage:
        // Packages are an Advanced Server catalogue; a plain server has none to list.
        return 0;
    case otType:
        *Catalog = QStringLiteral("pg_type");
        sql = QStringLiteral("SELECT x.oid FROM pg_type x JOIN pg_namespace ns ON ns.oid = x.typnamespace "
                             "WHERE ns.nspname = :SCHEMA AND x.typname = :OBJNAME");
        break;
    case otTrigger:
        *Catalog = QStringLiteral("pg_trigger");
        sql = QStringLiteral("SELECT x.oid FROM pg_trigger x JOIN pg_class c ON c.oid = x.tgrelid "
                             "JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                             "WHERE ns.nspname = :SCHEMA AND x.tgname = :OBJNAME AND c.relname = :TBLNAME");
        values << Table;
        break;
    case otRule:
        *Catalog = QStringLiteral("pg_rewrite");
        sql = QStringLiteral("SELECT re.oid FROM pg_rewrite re JOIN pg_class c ON re.ev_class = c.oid "
                             "JOIN pg_namespace ns ON c.relnamespace = ns.oid "
                             "WHERE ns.nspname = :SCHEMA AND re.rulename = :OBJNAME AND c.relname = :TBLNAME");
        values << Table;
        break;
    // Relations of all kinds share pg_class, where a name is unique within its schema, so schema
    // and name are enough.
    default:
        *Catalog = QStringLiteral("pg_class");
        sql = QStringLiteral("SELECT c.oid FROM pg_class c JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                             "WHERE ns.nspname = :NSPNAME AND c.relname = :RELNAME");
        break;
    }
    TkvQuery *q = owner->OpenSQL(sql, values);
    // No row gives 0, which ShowData takes as nothing to follow.
    const quint32 oid = q->IsEmpty() ? 0 : q->AsString(0).toUInt();
    q->Close();
    return oid;
}

quint32 TfraCross::FindFunctionOid(const QString &Schema, const QString &Name, const QString &Args)
{
    // proallargtypes is null when a routine has input arguments alone; proargtypes then supplies
    // the list. With output arguments the first one holds them all.
    TkvQuery *q = OwnerConnection()->OpenSQL(
        QStringLiteral("SELECT p.oid, array_to_string(COALESCE(p.proallargtypes, p.proargtypes::oid[]), ' ') "
                       "FROM pg_proc p JOIN pg_namespace ns ON ns.oid = p.pronamespace "
                       "WHERE ns.nspname = :SCHEMA AND p.proname = :NAME ORDER BY p.oid"),
        {Schema, Name});
    QList<QPair<quint32, QList<quint32>>> rows;
    QList<quint32> all;
    for (q->First(); !q->Eof(); q->Next()) {
        rows.append({q->AsString(0).toUInt(), parseOids(q->AsString(1))});
        all += rows.last().second;
    }
    q->Close();
    // A single candidate is taken without a look at Args, so a different spelling of its types
    // does no harm.
    if (rows.size() == 1)
        return rows.first().first;
    // TypeNamesOfOids reads the cache alone, so the types of all overloads are fetched first, in
    // one query.
    CacheTypeNames(all);
    for (const auto &row : rows)
        if (TypeNamesOfOids(row.second) == Args)
            return row.first;
    // Reached when no routine has the name or no overload's type list equals Args.
    return 0;
}

// Asks the server for those oids that are neither cached nor repeated in the list. An oid without
// a pg_type row is not cached and is asked for again the next time. The caller must not be in need
// of a cached name before this has run.
void TfraCross::CacheTypeNames(const QList<quint32> &Oids)
{
    QList<quint32> missing;
    QSet<quint32> seen;
    for (quint32 o : Oids)
        if (!FTypeNames.contains(o) && !seen.contains(o)) {
            seen.insert(o);
            missing << o;
        }
    if (missing.isEmpty())
        return;
    TkvQuery *q = OwnerConnection()->OpenSQL(
        QStringLiteral("SELECT oid, typname FROM pg_type WHERE oid = ANY (CAST(:OIDS AS oid[]))"), {oidArray(missing)});
    for (q->First(); !q->Eof(); q->Next())
        FTypeNames.insert(q->AsString(0).toUInt(), q->AsString(1));
    q->Close();
}

// Joins cached names in the order given: 23 and 25 become "int4,text". CacheTypeNames must have
// run for these oids, as a missing one counts as an empty name.
QString TfraCross::TypeNamesOfOids(const QList<quint32> &Oids) const
{
    QStringList names;
    for (quint32 o : Oids)
        names << KvQuoteName(FTypeNames.value(o));
    return names.join(QLatin1Char(','));
}

// Finds the button by its kvKind property and returns its state. A visible or hidden button counts
// alike.
bool TfraCross::KindShown(const QString &Kind) const
{
    for (QToolButton *b : pnlTree1Obj->findChildren<QToolButton *>())
        if (b->property("kvKind").toString() == Kind)
            return b->isChecked();
    // Kinds without a button always pass.
    return true;
}

void TfraCross::FillTree(TkvTreeView *Tree, TkvTreeNode *Root, bool References)
{
    TfrmObject *owner = OwnerConnection();
    // A depth of 0 or less leaves the root alone.
    const int depth = Option.CrossLevel;
    // The nodes of the current level whose dependencies are read next.
    QList<TkvTreeNode *> level{Root};
    // Ends early when a level added no nodes. Objects that depend on each other in a circle are
    // repeated level after level, so the depth is what stops them.
    for (int lv = 0; lv < depth && !level.isEmpty(); ++lv) {
        QList<quint32> oids;
        QSet<quint32> seen;
        for (TkvTreeNode *n : level) {
            const quint32 o = n->data(0, RoleOid).toUInt();
            // One object may stand below several parents; its oid is asked for once and its rows
            // are used for each of those nodes.
            if (!seen.contains(o)) {
                seen.insert(o);
                oids << o;
            }
        }
        // One statement for the whole level. A column default's dependencies count as its
        // table's own; a view's and materialized view's are recorded on its "_RETURN" rule.
        const QString sql = References
            ? QStringLiteral(
                  "SELECT DISTINCT k.obj, c.relname, d.refobjid FROM unnest(CAST(:OIDS AS oid[])) AS k(obj) "
                  "JOIN pg_depend d ON d.objid = k.obj "
                  "OR d.objid IN (SELECT a.oid FROM pg_attrdef a WHERE a.adrelid = k.obj) "
                  "OR d.objid IN (SELECT r.oid FROM pg_rewrite r WHERE r.ev_class = k.obj AND r.rulename = '_RETURN') "
                  "LEFT JOIN pg_class c ON c.oid = d.refclassid ORDER BY 1, 2, 3")
            : QStringLiteral(
                  "SELECT DISTINCT k.obj, c.relname, d.objid FROM unnest(CAST(:OIDS AS oid[])) AS k(obj) "
                  "JOIN pg_depend d ON d.refobjid = k.obj "
                  "OR d.refobjid IN (SELECT a.oid FROM pg_attrdef a WHERE a.adrelid = k.obj) "
                  "LEFT JOIN pg_class c ON c.oid = d.classid ORDER BY 1, 2, 3");
        // Both statements return the same columns: the oid asked for, the catalogue of the other
        // end and the other end's oid. The reading below therefore serves both directions.
        QHash<quint32, QList<int>> byOwner; // object oid -> indexes into found
        TAryRefObj found;
        {
            TkvQuery *q = owner->OpenSQL(sql, {oidArray(oids)});
            for (q->First(); !q->Eof(); q->Next()) {
                TRefObj o;
                o.sCatalog = q->AsString(1);
                o.nOid = q->AsString(2).toUInt();
                // The size before the append is the index of the row appended next: the first row
                // gets 0, the second 1.
                byOwner[q->AsString(0).toUInt()] << found.size();
                found << o;
            }
            q->Close();
        }
        // Works in place and keeps number and order of the entries, on which the indexes in
        // byOwner depend.
        ResolveRefObjects(found);
        QList<TkvTreeNode *> next;
        for (TkvTreeNode *n : level) {
            const int ownCode = GetObjectTypeCode(n->data(0, RoleKind).toString());
            const QString ownText = n->text(0);
            // Kept per parent, so an object left out as a repeat here can still appear below
            // another node.
            QSet<QString> added;
            for (int i : byOwner.value(n->data(0, RoleOid).toUInt())) {
                const TRefObj &o = found[i];
                // Objects that ResolveRefObjects could not resolve have an empty kind and end
                // here.
                if (o.sType.isEmpty() || o.sName.isEmpty() || o.sSchema.isEmpty() || o.sType == QLatin1String("SYNONYM"))
                    continue;
                const int code = GetObjectTypeCode(o.sType);
                const QString text = MakeNodeText(code, o.sSchema, o.sName, o.sParent, o.sFncArg);
                // The object itself (its view rule, its column defaults) and repeats are left out.
                if ((code == ownCode && text == ownText) || added.contains(QString::number(code) + text))
                    continue;
                // A kind switched off is not followed either: without a node it does not reach the
                // next level, and what lies behind it stays out of the tree.
                if (!KindShown(o.sType))
                    continue;
                // The code in the key keeps kinds with equal text apart, such as a table and a
                // type both named public.a.
                added.insert(QString::number(code) + text);
                next << AddObjectNode(Tree, n, code, o);
            }
        }
        level = next;
    }
}

void TfraCross::ResolveRefObjects(TAryRefObj &Objects)
{
    if (Objects.isEmpty())
        return;
    TfrmObject *owner = OwnerConnection();
    QHash<QString, QList<quint32>> byCatalog;
    // Groups the oids by catalogue, each oid once, although several nodes of the level may have
    // led to it.
    for (const TRefObj &o : Objects)
        if (!byCatalog.value(o.sCatalog).contains(o.nOid))
            byCatalog[o.sCatalog] << o.nOid;
    // The kind of a routine is read from prokind where that column exists, before that from a
    // matching pg_aggregate row; on still older servers every routine counts as a function.
    const int ver = owner->DBVer;
    QString proc;
    if (ver >= kvProcedureVersion)
        proc = QStringLiteral("CASE x.prokind WHEN 'a' THEN 'AGGREGATE' WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END");
    else if (ver >= kvAggregateVersion)
        proc = QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM pg_aggregate agg WHERE agg.aggfnoid = x.oid) "
                              "THEN 'AGGREGATE' ELSE 'FUNCTION' END");
    else
        proc = QStringLiteral("'FUNCTION'");
    // Each catalogue the objects point into gives one SELECT over all its oids; catalogues
    // without a kind listed here (constraints, casts, namespaces, ...) stay unresolved.
    const QHash<QString, QString> selects{
        {QStringLiteral("pg_class"),
         QStringLiteral("SELECT 'pg_class', x.oid, ns.nspname, x.relname, 'CLASS', x.relkind::text, '', 0::oid, '' "
                        "FROM pg_class x JOIN pg_namespace ns ON ns.oid = x.relnamespace "
                        "WHERE x.oid = ANY (CAST(:%1 AS oid[])) AND x.relkind NOT IN ('t')")},
        {QStringLiteral("pg_attrdef"),
         QStringLiteral("SELECT 'pg_attrdef', x.oid, ns.nspname, c.relname, 'CLASS', c.relkind::text, '', c.oid, '' "
                        "FROM pg_attrdef x JOIN pg_class c ON x.adrelid = c.oid JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                        "WHERE x.oid = ANY (CAST(:%1 AS oid[])) AND c.relkind NOT IN ('t')")},
        {QStringLiteral("pg_proc"),
         QStringLiteral("SELECT 'pg_proc', x.oid, ns.nspname, x.proname, ") + proc +
             QStringLiteral(", '', '', 0::oid, array_to_string(COALESCE(x.proallargtypes, x.proargtypes::oid[]), ' ') "
                            "FROM pg_proc x JOIN pg_namespace ns ON ns.oid = x.pronamespace "
                            "WHERE x.oid = ANY (CAST(:%1 AS oid[]))")},
        {QStringLiteral("pg_trigger"),
         QStringLiteral("SELECT 'pg_trigger', x.oid, ns.nspname, x.tgname, 'TRIGGER', '', c.relname, 0::oid, '' "
                        "FROM pg_trigger x JOIN pg_class c ON c.oid = x.tgrelid JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                        "WHERE x.oid = ANY (CAST(:%1 AS oid[]))")},
        {QStringLiteral("pg_type"),
         QStringLiteral("SELECT 'pg_type', x.oid, ns.nspname, x.typname, 'TYPE', '', '', 0::oid, '' "
                        "FROM pg_type x JOIN pg_namespace ns ON ns.oid = x.typnamespace "
                        "LEFT JOIN pg_class c ON c.oid = x.typrelid "
                        "WHERE x.oid = ANY (CAST(:%1 AS oid[])) AND (c.relkind = 'c' OR x.typtype IN ('e', 'r', 'p') "
                        "OR (x.typtype = 'b' AND x.typcategory NOT IN "
                        "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))")},
        {QStringLiteral("pg_rewrite"),
         QStringLiteral("SELECT 'pg_rewrite', x.oid, ns.nspname, "
                        "CASE WHEN x.rulename = '_RETURN' THEN c.relname ELSE x.rulename END, "
                        "CASE WHEN x.rulename = '_RETURN' AND c.relkind = 'v' THEN 'VIEW' "
                        "WHEN x.rulename = '_RETURN' AND c.relkind = 'm' THEN 'MATERIALIZED VIEW' ELSE 'RULE' END, "
                        "'', c.relname, CASE WHEN x.rulename = '_RETURN' THEN c.oid ELSE 0::oid END, '' "
                        "FROM pg_rewrite x JOIN pg_class c ON c.oid = x.ev_class JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                        "WHERE x.oid = ANY (CAST(:%1 AS oid[]))")},
    };
    // The two lists grow in step. The number is taken before the value is added, so the first
    // SELECT gets :P0 and the second :P1, whichever catalogues are present.
    QStringList parts, values;
    for (auto it = byCatalog.constBegin(); it != byCatalog.constEnd(); ++it) {
        const auto sel = selects.constFind(it.key());
        // Objects of such a catalogue keep their empty sType.
        if (sel == selects.constEnd())
            continue;
        parts << sel->arg(QStringLiteral("P%1").arg(values.size()));
        values << oidArray(it.value());
    }
    if (parts.isEmpty())
        return;
    // The SELECTs must agree in their columns for UNION ALL: catalogue, oid, schema, name, kind,
    // relkind, table, replacing oid, argument oids. Here args stands before addOid, which is why
    // column 8 is read before column 7 below.
    struct Row {
        QString schema, name, type, subtype, info, args;
        quint32 addOid = 0;
    };
    // Oids are unique within one catalogue only, so the catalogue belongs to the key.
    QHash<QPair<QString, quint32>, Row> rows;
    {
        TkvQuery *q = owner->OpenSQL(parts.join(QStringLiteral(" UNION ALL ")), values);
        for (q->First(); !q->Eof(); q->Next())
            rows.insert({q->AsString(0), q->AsString(1).toUInt()},
                        Row{q->AsString(2), q->AsString(3), q->AsString(4), q->AsString(5), q->AsString(6),
                            q->AsString(8), q->AsString(7).toUInt()});
        q->Close();
    }
    QList<quint32> argOids;
    for (TRefObj &o : Objects) {
        const auto it = rows.constFind({o.sCatalog, o.nOid});
        // No row also means that the SELECT itself filtered the object out, as it does TOAST
        // tables and many base types.
        if (it == rows.constEnd())
            continue;
        // CLASS is a marker for relations; the word shown comes from the relkind.
        if (it->type == QLatin1String("CLASS")) {
            o.sType = relKindWord(it->subtype);
        } else {
            o.sType = it->type;
        }
        // A column default stands for its table, a view rule for its view.
        if (it->addOid > 0) {
            // The next level then follows the replacing object: a default with oid 500 on table
            // 400 goes on as 400 in pg_class. It also gets that table's text, so FillTree drops it
            // as a repeat if the table is already listed.
            o.nOid = it->addOid;
            o.sCatalog = QStringLiteral("pg_class");
        }
        o.sName = it->name;
        o.sSchema = it->schema;
        // The table name is also filled in for "_RETURN" rules, but those have become views by now
        // and take no parent.
        if (o.sType == QLatin1String("TRIGGER") || o.sType == QLatin1String("RULE"))
            o.sParent = it->info;
        if (o.sType == QLatin1String("FUNCTION") || o.sType == QLatin1String("AGGREGATE") ||
            o.sType == QLatin1String("PROCEDURE")) {
            o.ArgOids = parseOids(it->args);
            argOids += o.ArgOids;
        }
    }
    // The argument types of every routine of the level in one look-up (names kept for later).
    CacheTypeNames(argOids);
    // A second pass, because the names are cached only now. Routines without arguments keep an
    // empty sFncArg.
    for (TRefObj &o : Objects)
        if (!o.ArgOids.isEmpty())
            o.sFncArg = TypeNamesOfOids(o.ArgOids);
}

TkvTreeView *TfraCross::FocusedTree() const
{
    // The focus may lie on the tree or on a widget inside it. Null when it is in neither tree, and
    // the menu actions then do nothing.
    QWidget *f = QApplication::focusWidget();
    if (f == lstTree1 || (f && lstTree1->isAncestorOf(f)))
        return lstTree1;
    if (f == lstTree2 || (f && lstTree2->isAncestorOf(f)))
        return lstTree2;
    return nullptr;
}

void TfraCross::popOpenClick(TkvTreeView *Tree)
{
    TkvTreeView *tree = Tree ? Tree : FocusedTree();
    TfrmObject *owner = OwnerConnection();
    if (!tree || !owner)
        return;
    QTreeWidgetItem *node = tree->currentItem();
    // A node without a parent is the root, the object this window already shows.
    if (!node || !node->parent())
        return;
    const TRefObj o = NodeObject(node);
    const int code = GetObjectTypeCode(o.sType);
    // A routine is told from its overloads by the oid, a trigger or rule from its namesakes by the
    // table; other kinds need schema and name alone.
    if (isRoutine(code))
        owner->OpenObject(code, o.sSchema, o.sName, Option.OpenMode, true, 0, o.nOid, QString());
    else if (code == otTrigger || code == otRule)
        owner->OpenObject(code, o.sSchema, o.sName, Option.OpenMode, true, 0, 0, o.sParent);
    else
        owner->OpenObject(code, o.sSchema, o.sName, Option.OpenMode, true, 0, 0, QString());
}

void TfraCross::popExpandClick()
{
    if (TkvTreeView *t = FocusedTree(); t && t->currentItem())
        t->currentItem()->setExpanded(true);
}

void TfraCross::popCollapseClick()
{
    if (TkvTreeView *t = FocusedTree(); t && t->currentItem())
        t->currentItem()->setExpanded(false);
}

void TfraCross::popExpandAllClick()
{
    // Opens the selected node and everything below it, not the whole tree.
    if (TkvTreeView *t = FocusedTree(); t && t->currentItem())
        t->expandRecursively(t->indexFromItem(t->currentItem()));
}

void TfraCross::popCollapseAllClick()
{
    TkvTreeView *t = FocusedTree();
    if (!t || !t->currentItem())
        return;
    // Walks the selected branch with a stack of its own and closes the nodes inside it too, so
    // that opening the branch again shows one level alone.
    QList<QTreeWidgetItem *> stack{t->currentItem()};
    while (!stack.isEmpty()) {
        QTreeWidgetItem *n = stack.takeLast();
        n->setExpanded(false);
        for (int i = 0; i < n->childCount(); ++i)
            stack << n->child(i);
    }
}

void TfraCross::FrameResize()
{
    // With a width of 606 and a handle of 5 the halves are 300 and 301: the odd pixel goes to the
    // right side.
    const int half = (width() - splTree->handleWidth()) / 2;
    // Widths too small for two usable panels leave the splitter as it is.
    if (half > 30)
        splTree->setSizes({half, width() - splTree->handleWidth() - half});
}

void TfraCross::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Halves the panels anew at each resize, so a splitter position set by hand does not last
    // beyond it.
    FrameResize();
}

void TfraCross::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // The same happens when the frame itself gets the focus; focus going straight to a tree does
    // not pass here.
    FrameResize();
}

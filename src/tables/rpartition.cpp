/*
 * Fills two linked trees from the PostgreSQL catalogue and runs the commands on their nodes.
 * prcShowData reads the upper tree through prcShowTables, then makes the window's own table the
 * current node; that signal runs prcShowConst, which fills the lower tree. Nodes carry kind,
 * schema, name and oid in data roles, and the commands take their target from there and from
 * FSelSchema and FSelTable, set by prcShowConst. Opening goes through openObject, dropping through
 * dropObject; a successful drop or create ends in another prcShowData. L_sCurrentSchema and
 * L_sCurrentTable hold the window's table for that reload, for the blue mark and for the checks
 * that keep it from being dropped here.
 */
#include "rpartition.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvforms.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Bounds one walk from a table up to its root, so the loop ends whatever pg_inherits returns. If a
// walk stops here, the next pass of the outer loop goes on from the parent above.
constexpr int kMaxRootSteps = 101;
// Bounds the recursion of addChildren. The first call gets level 1 and the last one allowed gets
// 63, so a tree shows the root and at most 63 levels below it.
constexpr int kMaxLevel = 64;
// Must stay the same character as the E'\x1f' delimiter in the index query of prcShowConst.
const QChar kUnit(0x1f); // separates the items of a list read in one column

// A relation the catalogue names, as SQL.
QString qualified(const QString &Schema, const QString &Name)
{
    return KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
}

// The oids 5 and 7 give ARRAY[5,7]::oid[]. The cast gives the array a type even when the list is
// empty, and array_position needs it to match the oid column it is compared with. Only numbers go
// in, so nothing has to be quoted.
QString oidArray(const QList<qint64> &Oids)
{
    QStringList t;
    for (qint64 o : Oids)
        t << QString::number(o);
    return QStringLiteral("ARRAY[") + t.join(QLatin1Char(',')) + QStringLiteral("]::oid[]");
}

// Kind serves twice: as the object kind the commands read back and as the image number of the
// icon. Without a main window the node just has no icon.
void setNode(TkvTreeNode *n, int Kind, const QString &Schema, const QString &Name, qint64 Oid)
{
    n->setData(0, TfraPartition::KindRole, Kind);
    n->setData(0, TfraPartition::SchemaRole, Schema);
    n->setData(0, TfraPartition::NameRole, Name);
    n->setData(0, TfraPartition::OidRole, Oid);
    if (IkvMainWindow *main = KvMainWindow())
        n->setIcon(0, main->ImageIcon(Kind));
}

} // namespace

TfraPartition::TfraPartition(TkvForm *AOwner, QWidget *parent) : QWidget(parent), FOwner(AOwner)
{
    setObjectName(QStringLiteral("fraPartition"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split);

    lstTables = new TkvTreeView(split);
    lstTables->setObjectName(QStringLiteral("lstTables"));
    // The column order is tied to the SetSubItems call at the end of prcShowTables: the node text
    // is column 0 and the sub-items follow from column 1.
    lstTables->SetSections({QStringLiteral("パーティションテーブル"), QStringLiteral("OID"), QStringLiteral("主キー"),
                            QStringLiteral("制約"), QStringLiteral("インデックス"), QStringLiteral("トリガー"),
                            QStringLiteral("テーブルスペース")},
                           {340, 60, 68, 80, 120, 80, 140});
    lstTables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the pop-up menu is the widget's own list of actions, which the action
    // helper below fills.
    lstTables->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *lower = new QWidget(split);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 2, 0, 0);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("選択中のテーブル："), lower);
    label->setObjectName(QStringLiteral("Label1"));
    row->addWidget(label);
    lblSelTable = new QLabel(lower);
    lblSelTable->setObjectName(QStringLiteral("lblSelTable"));
    row->addWidget(lblSelTable, 1);
    lowerLayout->addLayout(row);
    lstConst = new TkvTreeView(lower);
    lstConst->setObjectName(QStringLiteral("lstConst"));
    // The last column gets no width of its own here; fitConstColumns gives it whatever the first
    // three leave.
    lstConst->SetSections({QStringLiteral("名前"), QStringLiteral("OID"), QStringLiteral("種別"), QStringLiteral("パラメータ")},
                          {260, 60, 90, -1});
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConst->setContextMenuPolicy(Qt::ActionsContextMenu);
    lowerLayout->addWidget(lstConst, 1);

    // The action becomes a child of the tree it serves and is added to it, which puts it in that
    // tree's pop-up menu. The order of the calls below is therefore the order of the menu.
    auto action = [this](QWidget *on, const char *name, const QString &text, int image, auto slot) {
        auto *a = new QAction(text, on);
        a->setObjectName(QLatin1String(name));
        if (IkvMainWindow *main = KvMainWindow())
            a->setIcon(main->ImageIcon(image));
        on->addAction(a);
        connect(a, &QAction::triggered, this, KvGuarded(slot));
        return a;
    };
    actOpenTable = action(lstTables, "actOpenTable", QStringLiteral("開く"), 17, [this] { OpenSelectedTable(); });
    actNewTable = action(lstTables, "actNewTable", QStringLiteral("新規作成"), 45, [this] { NewChildTable(); });
    actDeleteTable = action(lstTables, "actDeleteTable", QStringLiteral("削除"), 41, [this] { DeleteSelectedTable(); });
    actOpenConst = action(lstConst, "actOpenConst", QStringLiteral("開く"), 17, [this] { OpenSelectedObject(); });
    actNewConst = action(lstConst, "actNewConst", QStringLiteral("新規作成"), 57, [this] { NewObject(); });
    actDeleteConst = action(lstConst, "actDeleteConst", QStringLiteral("削除"), 41, [this] { DeleteSelectedObject(); });

    // Runs on each change of the current table and keeps the menu and the lower tree in step with
    // it. The window's own table can be opened and given children but not deleted. It reads the
    // data roles, so these must be filled before a node becomes current.
    connect(lstTables, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        const bool table = item != nullptr;
        const bool current = table && item->data(0, SchemaRole).toString() == L_sCurrentSchema &&
                             item->data(0, NameRole).toString() == L_sCurrentTable;
        actOpenTable->setEnabled(table);
        actNewTable->setEnabled(table);
        actDeleteTable->setEnabled(table && !current);
        if (item)
            prcShowConst(item->data(0, SchemaRole).toString(), item->data(0, NameRole).toString(),
                         item->data(0, OidRole).toLongLong());
    });
    // A node without a parent is one of the group headings: nothing to open or delete, but enough
    // to create an object of its kind. The icon of the "new" action follows the kind of the
    // selected node.
    connect(lstConst, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        const bool object = item && item->parent();
        actOpenConst->setEnabled(object);
        actNewConst->setEnabled(item != nullptr);
        actDeleteConst->setEnabled(object);
        if (item)
            if (IkvMainWindow *main = KvMainWindow())
                actNewConst->setIcon(main->ImageIcon(item->data(0, KindRole).toInt()));
    });
    connect(lstTables, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedTable(); });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedObject(); });
    // Resizing the last column emits this signal again, so only sections 0 to 2 lead to a new fit;
    // without the test the handler would call itself.
    connect(lstConst->header(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section < 3)
            fitConstColumns();
    });
    // Nothing is selected yet; the handlers above enable the actions once a node becomes current.
    for (QAction *a : {actOpenTable, actNewTable, actDeleteTable, actOpenConst, actNewConst, actDeleteConst})
        a->setEnabled(false);
}

TfraPartition::~TfraPartition() = default;

// Looked up on each call and not stored. The result is null when there is no owner, no owner form
// or the connection widget is of another type, so every caller has to test it.
TfrmObject *TfraPartition::Connection() const
{
    return FOwner && FOwner->OwnerForm() ? qobject_cast<TfrmObject *>(FOwner->OwnerForm()->ConnectionWidget()) : nullptr;
}

void TfraPartition::fitConstColumns()
{
    QHeaderView *h = lstConst->header();
    // With a header 800 wide and columns of 260, 60 and 90, the last one gets 800 - 410 - 20 =
    // 370. When 20 or less remains, it keeps its present width.
    const int rest = h->width() - h->sectionSize(0) - h->sectionSize(1) - h->sectionSize(2) - 20;
    if (rest > 20)
        h->resizeSection(3, rest);
}

// Sets the names only and reads nothing. The node comparisons use them, so they must be set before
// the trees are filled and coloured.
void TfraPartition::prcInitFrom(const QString &Schema, const QString &ObjectName)
{
    L_sCurrentSchema = Schema;
    L_sCurrentTable = ObjectName;
}

// Also serves as the reload after a drop or create, which moves the selection back to the window's
// own table.
bool TfraPartition::prcShowData(const QString &i_sSchema, const QString &i_sTable)
{
    TkvWaitCursor wait;
    prcInitFrom(i_sSchema, i_sTable);
    if (!prcShowTables(i_sSchema, i_sTable))
        return false;
    // The current table's node is the selected one: the lower tree shows its objects.
    for (QTreeWidgetItemIterator it(lstTables); *it; ++it)
        if ((*it)->data(0, SchemaRole).toString() == i_sSchema && (*it)->data(0, NameRole).toString() == i_sTable) {
            // Emits currentItemChanged, whose handler calls prcShowConst. This has to stay outside
            // prcShowTables, where the signals of the tree are blocked.
            lstTables->setCurrentItem(*it);
            // A table with several parents has several nodes; the first one is enough.
            break;
        }
    return true;
}

// Works in three steps: finds the oid of the table, builds the trees from oids alone, then fills
// names and counts into all nodes from one summary query. Both trees are emptied first, so they
// stay empty when it returns false.
bool TfraPartition::prcShowTables(const QString &i_sSchema, const QString &i_sTable)
{
    TfrmObject *c = Connection();
    lstTables->clear();
    lstConst->clear();
    lblSelTable->clear();
    if (!c)
        return false;
    // Partitioned tables have a relkind of their own, 'p', which is asked for only from the server
    // version that has them.
    const bool partitioned = c->dbsMain->ServerVersion() >= kvPartitionedTableVersion;
    TkvQuery *q = c->OpenSQL(QStringLiteral("SELECT c.oid FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                                            "WHERE relkind IN (") +
                                 (partitioned ? QStringLiteral("'r', 'p'") : QStringLiteral("'r'")) +
                                 QStringLiteral(") AND ns.nspname = :nspname AND relname = :relname"),
                             {i_sSchema, i_sTable});
    // An oid is never negative, so -1 can stand for "not found"; the loops below use it the same
    // way for "no parent".
    const qint64 start = q->IsEmpty() ? -1 : q->AsString(0).toLongLong();
    c->qryExec->Close();
    if (start < 0) {
        // A frame on a page that is not showing fails silently, and the caller sees only the
        // false.
        if (isVisible())
            ShowMsg(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        return false;
    }

    // Until the summary is in, the nodes have an empty schema and name. The block lasts to the end
    // of the method, so the selection handler can't run on such a node.
    const QSignalBlocker block(lstTables);
    // Holds each oid once, in the order found, however many nodes the table has. It decides when
    // the search for further trees ends, and it is the key list of the summary query.
    QList<qint64> listed;
    // Children of a node, level by level below it.
    std::function<void(TkvTreeNode *, qint64, int)> addChildren = [&](TkvTreeNode *parent, qint64 oid, int level) {
        TkvQuery *k = c->OpenSQL(QStringLiteral("SELECT inh.inhrelid FROM pg_inherits inh WHERE inh.inhparent = :OYA_OID "
                                                "ORDER BY inhrelid"),
                                 {QString::number(oid)});
        // The rows are copied out and the query is closed before the recursion, which opens
        // further queries on the same connection.
        QList<qint64> kids;
        for (k->First(); !k->Eof(); k->Next())
            kids << k->AsString(0).toLongLong();
        c->qryExec->Close();
        // A child of several parents stands in the tree of each of them.
        for (qint64 kid : kids) {
            auto *n = lstTables->AddNode(parent, QString());
            n->SetSubItems({QString::number(kid), QString(), QString(), QString(), QString(), QString()});
            // Only the oid is known here; schema and name are filled in from the summary, which is
            // matched by this oid.
            setNode(n, otTable, QString(), QString(), kid);
            // The node is added in any case, the oid only once.
            if (!listed.contains(kid))
                listed << kid;
            if (level + 1 < kMaxLevel)
                addChildren(n, kid, level + 1);
        }
    };
    // Each pass adds one tree. Say C inherits from A first and B second: the walk from C goes up
    // to A and lists A and C. The query then finds B, a parent of C not yet listed, and the second
    // pass adds B with C below it again. No unlisted parent is left after that, so from becomes -1
    // and the loop ends.
    qint64 from = start;
    while (from >= 0) {
        // Up to the root of the tree that holds this table.
        qint64 root = from;
        // Follows only the first parent (lowest inhseqno) at each step; the other parents are left
        // to the query at the end of the pass.
        for (int step = 0; step < kMaxRootSteps; ++step) {
            TkvQuery *p = c->OpenSQL(QStringLiteral("SELECT inhparent FROM pg_inherits WHERE inhrelid = :MY_OID "
                                                    "ORDER BY inhseqno LIMIT 1"),
                                     {QString::number(root)});
            const qint64 parent = p->IsEmpty() ? -1 : p->AsString(0).toLongLong();
            c->qryExec->Close();
            // Stopping below a listed parent keeps the walk from ending on a root that is already
            // shown.
            if (parent < 0 || listed.contains(parent))
                break;
            root = parent;
        }
        // The starting table is unlisted and the walk never steps onto a listed one, so each pass
        // lists at least one new table. That is what brings the outer loop to an end.
        if (!listed.contains(root)) {
            auto *n = lstTables->AddNode(nullptr, QString());
            n->SetSubItems({QString::number(root), QString(), QString(), QString(), QString(), QString()});
            setNode(n, otTable, QString(), QString(), root);
            listed << root;
            addChildren(n, root, 1);
        }
        // A further parent of a listed table (multiple inheritance) starts another tree: one
        // query for all listed tables.
        TkvQuery *u = c->OpenSQL(QStringLiteral("SELECT i.inhparent FROM pg_inherits i WHERE i.inhrelid = ANY(") +
                                 oidArray(listed) + QStringLiteral(") AND NOT i.inhparent = ANY(") + oidArray(listed) +
                                 QStringLiteral(") ORDER BY array_position(") + oidArray(listed) +
                                 QStringLiteral(", i.inhrelid), i.inhseqno LIMIT 1"));
        // The query sorts by position in the list, so the parents of the tables found first start
        // the next tree.
        from = u->IsEmpty() ? -1 : u->AsString(0).toLongLong();
        c->qryExec->Close();
    }

    // The summaries of all listed tables in one statement. The tablespace of a table without
    // one of its own is the default of the table's database.
    TkvQuery *s = c->OpenSQL(QStringLiteral(
        "SELECT c.oid, c.relname, ns.nspname, "
        "(SELECT count(*) FROM pg_index i WHERE i.indrelid = c.oid AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
        "WHERE k.conindid = i.indexrelid AND k.conrelid = c.oid AND k.contype IN ('p', 'u', 'x'))) AS hasindex, "
        "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p') AS haspkey, "
        "(SELECT count(*) FROM pg_constraint k WHERE k.conrelid = c.oid) AS hascons, "
        "(SELECT count(*) FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) AS hastrigger, "
        "COALESCE(ts.spcname, (SELECT dt.spcname FROM pg_database d JOIN pg_tablespace dt ON dt.oid = d.dattablespace "
        "WHERE d.datname = current_database())) AS tbs_name "
        "FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace "
        "LEFT JOIN pg_tablespace ts ON ts.oid = c.reltablespace WHERE c.oid = ANY(") + oidArray(listed) + QStringLiteral(")"));
    // Order of the values: name, schema, index count, primary key mark, constraint count, trigger
    // count, tablespace. Indexes behind a primary key, unique or exclusion constraint are not
    // counted, which matches the INDEX group of the lower tree.
    QHash<qint64, QStringList> info;
    for (s->First(); !s->Eof(); s->Next())
        info.insert(s->AsString(0).toLongLong(),
                    {s->AsString(1), s->AsString(2), s->AsString(3), s->Value(4).toBool() ? QStringLiteral("○") : QStringLiteral("－"),
                     s->AsString(5), s->AsString(6), s->AsString(7)});
    c->qryExec->Close();
    // Walks nodes, not oids, so a table that stands in several trees is filled in at each place.
    for (QTreeWidgetItemIterator it(lstTables); *it; ++it) {
        auto *n = static_cast<TkvTreeNode *>(*it);
        const qint64 oid = n->data(0, OidRole).toLongLong();
        const QStringList v = info.value(oid);
        // No summary row came back, as when the table was dropped between the queries. The node
        // then keeps just its oid.
        if (v.isEmpty())
            continue;
        n->SetText(qualified(v[1], v[0]));
        n->setData(0, SchemaRole, v[1]);
        n->setData(0, NameRole, v[0]);
        // The values are put in column order here, which is not the order of the query: the index
        // count v[2] comes after the constraint count v[4].
        n->SetSubItems({QString::number(oid), v[3], v[4], v[2], v[5], v[6]});
    }
    lstTables->expandAll();
    // Compares the schema and name roles, so it has to come after the loop that sets them.
    colourNodes();
    return true;
}

// Paints every node of the window's own table blue. The empty brush sets the others back to the
// default colour.
void TfraPartition::colourNodes()
{
    for (TkvTreeView *tree : {lstTables, lstConst})
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const bool current = (*it)->data(0, KindRole).toInt() == otTable &&
                                 (*it)->data(0, SchemaRole).toString() == L_sCurrentSchema &&
                                 (*it)->data(0, NameRole).toString() == L_sCurrentTable;
            (*it)->setForeground(0, current ? QBrush(Qt::blue) : QBrush());
        }
}

// A heading has no parent, no name and the oid -1. Its image number is stored as its kind, so
// NewObject can work from the heading alone.
void TfraPartition::addGroup(const QString &Text, int Image)
{
    auto *n = lstConst->AddNode(nullptr, Text);
    n->SetSubItems({QString(), QString(), QString()});
    setNode(n, Image, QString(), QString(), -1);
}

// The three accessors go by position and so rely on the order of the addGroup calls in
// prcShowConst. They are meant for use after those calls, when the headings exist.
TkvTreeNode *TfraPartition::ConstGroup() const { return lstConst->Node(lstConst->topLevelItem(0)); }
TkvTreeNode *TfraPartition::IndexGroup() const { return lstConst->Node(lstConst->topLevelItem(1)); }
TkvTreeNode *TfraPartition::TriggerGroup() const { return lstConst->Node(lstConst->topLevelItem(2)); }

// Reads constraints, then indexes, then triggers, each query closed before the next is opened. A
// database error ends the reading; the groups filled so far stay.
void TfraPartition::prcShowConst(const QString &i_sSchema, const QString &i_sTable, qint64 TableOid)
{
    TfrmObject *c = Connection();
    if (!c)
        return;
    TkvWaitCursor wait;
    const QSignalBlocker block(lstConst);
    lstConst->clear();
    // The lower tree's nodes do not hold their table, so its open, new and delete commands take it
    // from here.
    FSelSchema = i_sSchema;
    FSelTable = i_sTable;
    FSelOid = TableOid;
    lblSelTable->setText(qualified(i_sSchema, i_sTable));
    // Headings are added even when they stay empty, so that a first object can be created from
    // them. The numbers return as kinds in dropObject and openObject.
    addGroup(QStringLiteral("CONSTRAINT"), 66);
    addGroup(QStringLiteral("INDEX"), 46);
    addGroup(QStringLiteral("TRIGGER"), 57);
    const QString oid = QString::number(TableOid);
    try {
        // The leading keywords are cut off, as the kind has its own column. In "PRIMARY KEY (id)"
        // they take 12 characters, so the text from 13 is "(id)"; for UNIQUE it starts at 8.
        // "EXCLUDE USING gist (...)" has " USING " at 8, and 8 + 7 = 15 starts at "gist". The sort
        // puts the primary key first, as false comes before true.
        TkvQuery *q = c->OpenSQL(QStringLiteral(
            "SELECT C.conname, C.contype::text, C.oid, CASE C.contype "
            "WHEN 'p' THEN substring(pg_get_constraintdef(C.oid), 13) WHEN 'u' THEN substring(pg_get_constraintdef(C.oid), 8) "
            "WHEN 'f' THEN substring(pg_get_constraintdef(C.oid), 13) WHEN 'c' THEN pg_get_expr(C.conbin, C.conrelid) "
            "WHEN 'x' THEN substring(pg_get_constraintdef(C.oid) FROM position(' USING ' IN pg_get_constraintdef(C.oid)) + 7) "
            "ELSE pg_get_constraintdef(C.oid) END, N.nspname "
            "FROM pg_constraint C LEFT JOIN pg_namespace N ON C.connamespace = N.oid WHERE C.conrelid = :OID "
            "ORDER BY C.contype <> 'p', C.conname"),
            {oid});
        for (q->First(); !q->Eof(); q->Next()) {
            const QString t = q->AsString(1);
            // A type outside these five is shown by its catalogue letter, such as t for a
            // constraint trigger.
            const QString kind = t == QLatin1String("p")   ? QStringLiteral("PRIMARY KEY")
                                 : t == QLatin1String("c") ? QStringLiteral("CHECK")
                                 : t == QLatin1String("u") ? QStringLiteral("UNIQUE")
                                 : t == QLatin1String("f") ? QStringLiteral("FOREIGN KEY")
                                 : t == QLatin1String("x") ? QStringLiteral("EXCLUDE")
                                                           : t;
            auto *n = lstConst->AddNode(ConstGroup(), q->AsString(0));
            n->SetSubItems({q->AsString(2), kind, q->AsString(3)});
            // Stores the schema of the table, because dropping a constraint is an ALTER TABLE on
            // that table.
            setNode(n, 66, i_sSchema, q->AsString(0), q->AsString(2).toLongLong());
        }
        c->qryExec->Close();
        // Indexes of no constraint, their columns in the index's own order.
        q = c->OpenSQL(QStringLiteral(
            "SELECT C.relname, N.nspname, I.indisunique, I.indexrelid, "
            "array_to_string(ARRAY(SELECT CASE WHEN I.indkey[k - 1] <> 0 THEN 'a' || A.attname "
            "ELSE 'e' || pg_get_indexdef(I.indexrelid, k, true) END "
            "FROM generate_series(1, I.indnatts) k LEFT JOIN pg_attribute A ON A.attrelid = I.indrelid "
            "AND A.attnum = I.indkey[k - 1] ORDER BY k), E'\\x1f') "
            "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
            "WHERE I.indrelid = :OID AND NOT EXISTS (SELECT 1 FROM pg_constraint K WHERE K.conindid = I.indexrelid "
            "AND K.conrelid = I.indrelid AND K.contype IN ('p', 'u', 'x')) ORDER BY C.relname"),
            {oid});
        for (q->First(); !q->Eof(); q->Next()) {
            // Each item starts with a letter that tells its sort: "a" for a column, whose name
            // still needs quoting, and "e" for an expression, which is SQL already. An index on
            // code and lower(name) arrives as "acode" and "elower(name)"; the letter is cut off,
            // and only code goes through KvQuoteName.
            QStringList cols;
            for (const QString &item : q->AsString(4).split(kUnit, Qt::SkipEmptyParts))
                cols << (item.startsWith(QLatin1Char('a')) ? KvQuoteName(item.mid(1)) : item.mid(1));
            auto *n = lstConst->AddNode(IndexGroup(), q->AsString(0));
            n->SetSubItems({q->AsString(3), q->Value(2).toBool() ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
                            cols.join(QLatin1Char(','))});
            // The index's own schema is kept, since DROP INDEX names the index by it.
            setNode(n, 46, q->AsString(1), q->AsString(0), q->AsString(3).toLongLong());
        }
        c->qryExec->Close();
        q = c->OpenSQL(QStringLiteral(
            "SELECT T.tgname, T.oid, PN.nspname, P.oid, P.proname FROM pg_trigger T "
            "LEFT JOIN pg_proc P ON P.oid = T.tgfoid LEFT JOIN pg_namespace PN ON PN.oid = P.pronamespace "
            "WHERE T.tgrelid = :OID AND NOT T.tgisinternal ORDER BY T.tgname"),
            {oid});
        // Each trigger gives two nodes side by side, itself and then its function. A function used
        // by two triggers is therefore listed twice.
        for (q->First(); !q->Eof(); q->Next()) {
            auto *t = lstConst->AddNode(TriggerGroup(), q->AsString(0));
            t->SetSubItems({q->AsString(1), QStringLiteral("TRIGGER"), QString()});
            // A trigger is dropped ON its table, so it carries the table's schema; the function
            // node below carries the schema of the function.
            setNode(t, 57, i_sSchema, q->AsString(0), q->AsString(1).toLongLong());
            auto *f = lstConst->AddNode(TriggerGroup(), q->AsString(4));
            f->SetSubItems({q->AsString(3), QStringLiteral("T.FUNCTION"), QString()});
            setNode(f, 52, q->AsString(2), q->AsString(4), q->AsString(3).toLongLong());
        }
        c->qryExec->Close();
    } catch (const EkvDBError &e) {
        // Closed before the message, so the connection's query is not left open while the user
        // reads it.
        c->qryExec->Close();
        KvShowError(e, MB_ICONERROR);
    }
    lstConst->expandAll();
    fitConstColumns();
}

// Opens the definition window of an existing object or, with New, an empty one: the name is then
// blank and the oid 0, whatever was passed. EkvAbort ends the call without a message; database
// errors and other standard exceptions are shown, so none of these reach the caller.
void TfraPartition::openObject(int Kind, const QString &Schema, const QString &Table, const QString &Name, qint64 Oid,
                               bool New)
{
    TfrmObject *c = Connection();
    if (!c)
        return;
    // A window that is open already comes to the front; any other failure is shown.
    try {
        // The table argument names the table an object belongs to; a table itself has none.
        const QString table = Kind == otTable ? QString() : Table;
        c->OpenObject(Kind, Schema, New ? QString() : Name, omDefine, true, 0, New ? 0u : quint32(Oid), table);
        // A trigger needs a function to call, so a new trigger also opens a window for a new
        // function in the same schema. If the first call throws, the second window is not opened.
        if (New && Kind == 57)
            c->OpenObject(otFunction, Schema, QString(), omDefine, true, 0, 0, QString());
    } catch (const EkvAbort &) {
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
}

void TfraPartition::OpenSelectedTable()
{
    QTreeWidgetItem *n = lstTables->currentItem();
    if (!n)
        return;
    openObject(otTable, n->data(0, SchemaRole).toString(), n->data(0, NameRole).toString(), n->data(0, NameRole).toString(),
               n->data(0, OidRole).toLongLong(), false);
}

void TfraPartition::OpenSelectedObject()
{
    QTreeWidgetItem *n = lstConst->currentItem();
    // Group headings have no parent and stand for no object.
    if (!n || !n->parent())
        return;
    openObject(n->data(0, KindRole).toInt(), n->data(0, SchemaRole).toString(), FSelTable, n->data(0, NameRole).toString(),
               n->data(0, OidRole).toLongLong(), false);
}

// Creates an object of the selected node's kind, whether that node is a heading or an object.
void TfraPartition::NewObject()
{
    QTreeWidgetItem *n = lstConst->currentItem();
    if (!n)
        return;
    const int kind = n->data(0, KindRole).toInt();
    // A new function made from a function node goes into that function's schema, anything else
    // into the schema of the shown table. The -1 is not used, because New is set.
    openObject(kind, kind == 52 && n->parent() ? n->data(0, SchemaRole).toString() : FSelSchema, FSelTable, QString(), -1, true);
}

// Asks first, then builds the one statement for the kind and runs it. True means the statement
// ran; a refusal, an unknown kind or a database error gives false and leaves the trees as they
// were.
bool TfraPartition::dropObject(int Kind, const QString &Schema, const QString &Table, const QString &Name, qint64 Oid)
{
    TfrmObject *c = Connection();
    if (!c)
        return false;
    bool cascade = false;
    // "No" is the default button, so pressing Enter at once drops nothing. The check box writes
    // its state into cascade.
    if (AskWithOptions(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                       {{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
        return false;
    QString sql;
    try {
        switch (Kind) {
        case otTable: sql = QStringLiteral("DROP TABLE ") + qualified(Schema, Table); break;
        case 46: sql = QStringLiteral("DROP INDEX ") + qualified(Schema, Name); break;
        case 52: {
            // The argument types name exactly this function among its overloads.
            TkvQuery *q = c->OpenSQL(QStringLiteral("SELECT pg_get_function_identity_arguments(:OID)"), {QString::number(Oid)});
            // A function without arguments gives an empty text and so "()", which DROP FUNCTION
            // accepts.
            const QString args = q->IsEmpty() ? QString() : q->AsString(0);
            c->qryExec->Close();
            sql = QStringLiteral("DROP FUNCTION ") + qualified(Schema, Name) + QLatin1Char('(') + args + QLatin1Char(')');
            break;
        }
        // Trigger names are unique only within their table, so the name stands without a schema
        // and ON names the table.
        case 57: sql = QStringLiteral("DROP TRIGGER ") + KvQuoteName(Name) + QStringLiteral(" ON ") + qualified(Schema, Table); break;
        case 66:
            sql = QStringLiteral("ALTER TABLE ") + qualified(Schema, Table) + QStringLiteral(" DROP CONSTRAINT ") + KvQuoteName(Name);
            break;
        default: return false;
        }
        if (cascade)
            sql += QStringLiteral(" CASCADE");
        c->ExecuteSQL(sql);
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return false;
    }
    // Reads everything again instead of removing one node, since CASCADE can take other objects
    // with it.
    prcShowData(L_sCurrentSchema, L_sCurrentTable);
    return true;
}

bool TfraPartition::DeleteSelectedTable()
{
    QTreeWidgetItem *n = lstTables->currentItem();
    if (!n)
        return false;
    const QString schema = n->data(0, SchemaRole).toString(), table = n->data(0, NameRole).toString();
    // The menu action is disabled for this table too, but the method is public and can be called
    // without the menu.
    if (schema == L_sCurrentSchema && table == L_sCurrentTable)
        return false;
    return dropObject(otTable, schema, table, table, n->data(0, OidRole).toLongLong());
}

bool TfraPartition::DeleteSelectedObject()
{
    QTreeWidgetItem *n = lstConst->currentItem();
    // As in OpenSelectedObject, a heading is nothing to delete.
    if (!n || !n->parent())
        return false;
    // The window's own table is changed in its own window, not from here.
    if (FSelSchema == L_sCurrentSchema && FSelTable == L_sCurrentTable)
        return false;
    return dropObject(n->data(0, KindRole).toInt(), n->data(0, SchemaRole).toString(), FSelTable,
                      n->data(0, NameRole).toString(), n->data(0, OidRole).toLongLong());
}

// Answer is written only after OK. An empty schema or name counts as a cancel, so on true both are
// filled.
bool TfraPartition::AskChildTable(const QString &Schema, const QString &Table, ChildTable &Answer)
{
    TfrmObject *c = Connection();
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("AskChildTable"));
    dlg.setWindowTitle(QStringLiteral("継承テーブルの作成"));
    dlg.setFixedSize(300, 140);
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("スキーマ"), &dlg));
    auto *schema = new QComboBox(&dlg);
    schema->setObjectName(QStringLiteral("cmbSchema"));
    if (c) {
        try {
            TkvQuery *q = c->OpenSQL(QStringLiteral(
                "SELECT NS.nspname FROM pg_namespace NS LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner "
                "WHERE (NOT(NS.nspname LIKE 'pg_%') OR NS.nspname = 'pg_catalog') ORDER BY 1"));
            for (q->First(); !q->Eof(); q->Next())
                schema->addItem(q->AsString(0));
            c->qryExec->Close();
        } catch (const EkvDBError &e) {
            c->qryExec->Close();
            KvShowError(e, MB_ICONERROR);
        }
    }
    // The list is not editable, so this selects the parent's schema only if the query returned it.
    // With an empty list the schema stays empty and the dialog can only return false.
    schema->setCurrentText(Schema);
    layout->addWidget(schema);
    layout->addWidget(new QLabel(QStringLiteral("継承先テーブル"), &dlg));
    // Proposes the parent's name with an underscore for the user to complete: orders gives
    // "orders_".
    auto *name = new QLineEdit(Table + QLatin1Char('_'), &dlg);
    name->setObjectName(QStringLiteral("txtName"));
    layout->addWidget(name);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), &dlg);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Answer.Schema = schema->currentText();
    // Blanks around the typed name are removed here, since quoting would make them part of the
    // table's name.
    Answer.Name = name->text().trimmed();
    return !Answer.Schema.isEmpty() && !Answer.Name.isEmpty();
}

void TfraPartition::NewChildTable()
{
    QTreeWidgetItem *n = lstTables->currentItem();
    TfrmObject *c = Connection();
    if (!n || !c)
        return;
    const QString schema = n->data(0, SchemaRole).toString(), table = n->data(0, NameRole).toString();
    ChildTable child;
    if (!AskChildTable(schema, table, child))
        return;
    // LIKE ... INCLUDING ALL brings what inheritance alone does not copy, such as indexes and the
    // primary key, and INHERITS then links the child to its parent, merging the columns of the
    // same name. The result is a child by classic inheritance, not a PARTITION OF.
    try {
        // The schema is one of the list's, the name is typed.
        c->ExecuteSQL(QStringLiteral("CREATE TABLE ") + KvQuoteName(child.Schema) + QLatin1Char('.') + QuoteIdent(child.Name) +
                      QStringLiteral(" (LIKE ") +
                      qualified(schema, table) + QStringLiteral(" INCLUDING ALL) INHERITS (") + qualified(schema, table) +
                      QLatin1Char(')'));
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        // Nothing was created, so the trees are still right and need no reload.
        return;
    }
    prcShowData(L_sCurrentSchema, L_sCurrentTable);
}

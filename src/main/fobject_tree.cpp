// The connection window's panes and its object tree: the tool bar that steers the tree (order,
// levels, schema filter), the tree of schemas and kinds, and the set-up of tree and list when the
// window opens.
#include "fobject.h"

#include "fmain.h"
#include "fproject.h"
#include "kvcomctrls.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_catalogsql.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Ends in a backslash because SavedSchemaChoice appends the database name directly, which gives
// each database its own key.
const char *const kObjectTreeKey = "\\Software\\Marlowen\\KVP2R\\OBJECTTREE\\";

// The kinds the tree can offer, in ascending code order, with the setting that switches each.
struct TreeKind {
    // The code serves three ends: the kind's name comes from GetObjectTypeName, and addNode takes
    // it as the icon number and as the node's tag.
    int code;
    // A pointer to member, not a value: it is applied to Option on each ShowTree, so a changed
    // setting takes effect with the next rebuild.
    bool TkvOption::*setting;
};
// The order of the rows is the order of the kind nodes in the tree, under a schema as well as
// under the root.
const TreeKind kTreeKinds[] = {
    {otTable, &TkvOption::ShowTable},     {otIndex, &TkvOption::ShowIndex},
    {otView, &TkvOption::ShowView},       {otProcedure, &TkvOption::ShowProc},
    {otFunction, &TkvOption::ShowFunc},   {otPackage, &TkvOption::ShowPack},
    {otPackageBody, &TkvOption::ShowPackB}, {otType, &TkvOption::ShowType},
    {otTrigger, &TkvOption::ShowTrigger}, {otSequence, &TkvOption::ShowSeq},
    {otSynonym, &TkvOption::ShowSynonym}, {otMView, &TkvOption::ShowMView},
    {otConstraint, &TkvOption::ShowConst}, {otRule, &TkvOption::ShowRule},
    {otAggregate, &TkvOption::ShowAgrg},
};

QToolButton *toolButton(QToolBar *bar, const QString &name, int image, const QString &hint, bool checkable)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(KvIcon(image));
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// Creates the node under its parent, which owns it, so clearing the tree deletes it too. The image
// number is also kept under Qt::UserRole as the node's tag: a kind carries its code there, a
// schema 4, or 126 when it is the logon schema.
QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int image)
{
    auto *node = new QTreeWidgetItem(parent, QStringList{text});
    node->setIcon(0, KvIcon(image));
    node->setData(0, Qt::UserRole, image);
    return node;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Panes

void TfrmObject::buildObjectPanes()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolTree = new QToolBar(this);
    tolTree->setObjectName(QStringLiteral("tolTree"));
    tolTree->setIconSize(QSize(20, 20));
    btnTree1 = toolButton(tolTree, QStringLiteral("btnTree1"), 75, QStringLiteral("スキーマ→オブジェクト順に表示"), true);
    btnTree2 = toolButton(tolTree, QStringLiteral("btnTree2"), 76, QStringLiteral("オブジェクト→スキーマ順に表示"), true);
    // The exclusive group keeps exactly one of the two buttons down, so ShowTree needs to ask only
    // btnTree2 for the order.
    auto *order = new QButtonGroup(this);
    order->setExclusive(true);
    order->addButton(btnTree1);
    order->addButton(btnTree2);
    btnTree1->setChecked(true);
    tolTree->addSeparator();
    btnLevel0 = toolButton(tolTree, QStringLiteral("btnLevel0"), 94, QStringLiteral("データベース選択時にオブジェクト一覧を表示する"), true);
    btnLevel1 = toolButton(tolTree, QStringLiteral("btnLevel1"), 95, QStringLiteral("スキーマ選択時に従属オブジェクトを表示する"), true);
    tolTree->addSeparator();
    auto *label = new QLabel(QStringLiteral(" 表示 "), tolTree);
    tolTree->addWidget(label);
    cmbTree = new TkvComboBox(tolTree);
    cmbTree->setObjectName(QStringLiteral("cmbTree"));
    // The position of an entry is the value of Disp: 0 shows all schemas, 1 the logon schema, 2
    // the saved choice. Reordering the entries would change what the filter in ShowTree does.
    cmbTree->addItems({QStringLiteral("すべてのスキーマ"), QStringLiteral("ログインスキーマ"), QStringLiteral("設定")});
    cmbTree->SetWantReturns(false);
    tolTree->addWidget(cmbTree);
    layout->addWidget(tolTree);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    pnlTree = new QWidget(spl1);
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    pnlTree->setMinimumWidth(30);
    auto *treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    lstTree = new QTreeWidget(pnlTree);
    lstTree->setObjectName(QStringLiteral("lstTree"));
    lstTree->setHeaderHidden(true);
    lstTree->setColumnCount(1);
    lstTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTree->setIconSize(QSize(20, 20));
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    treeLayout->addWidget(lstTree);

    auto *right = new QWidget(spl1);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    pnlFind = new QWidget(right);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(2, 2, 2, 2);
    cmbFind = new TkvComboBox(pnlFind);
    cmbFind->setObjectName(QStringLiteral("cmbFind"));
    cmbFind->setEditable(true);
    cmbFind->setInsertPolicy(QComboBox::NoInsert);
    cmbFind->setMaxVisibleItems(20);
    cmbFind->SetWantReturns(false);
    cmbFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    findLayout->addWidget(cmbFind);
    btnWhere = new QToolButton(pnlFind);
    btnWhere->setObjectName(QStringLiteral("btnWhere"));
    btnWhere->setIcon(KvIcon(23));
    btnWhere->setToolTip(QStringLiteral("オブジェクト名検索"));
    btnWhere->setAutoRaise(true);
    findLayout->addWidget(btnWhere);
    rightLayout->addWidget(pnlFind);

    lstObject = new TkvListView(right);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setIconSize(QSize(20, 20));
    lstObject->setColumnCount(0);
    lstObject->header()->setStretchLastSection(false);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are dragged onto the main window's work space; nothing is dropped on the list.
    lstObject->setDragDropMode(QAbstractItemView::DragOnly);
    rightLayout->addWidget(lstObject);
    spl1->addWidget(pnlTree);
    spl1->addWidget(right);
    // Only the right pane has a stretch factor, so a wider window gives its extra width to the
    // list and the tree keeps its own.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({200, 600});
    layout->addWidget(spl1, 1);

    // The tree fills the list a short moment after the selection comes to rest.
    FTreeChangeTimer = new QTimer(this);
    FTreeChangeTimer->setObjectName(QStringLiteral("tmrTreeChange"));
    // Single shot and restarted by each selection change: running through ten nodes with the arrow
    // key, each within 50 ms of the last, reads the list once, for the tenth.
    FTreeChangeTimer->setSingleShot(true);
    FTreeChangeTimer->setInterval(50);
    connect(FTreeChangeTimer, &QTimer::timeout, this, &TfrmObject::lstTreeChange);
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] {
        // ShowTree and RefreshTree clear this flag while they move the selection themselves.
        if (!FTreeChangeAttached)
            return;
        if (FTreeChangeTimer->interval() == 0)
            lstTreeChange();
        else
            FTreeChangeTimer->start();
    });
    // A right click selects the node under the pointer.
    connect(lstTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Over empty space itemAt gives null and the selection stays as it was.
        if (QTreeWidgetItem *node = lstTree->itemAt(pos))
            lstTree->setCurrentItem(node);
    });
    // The clicked signal comes from the user and not from setChecked, so setting the buttons in
    // code rebuilds nothing. The commands go through RunListCommand because they can query the
    // server and fail.
    connect(btnTree1, &QToolButton::clicked, this, [this] { RunListCommand([this] { btnTreeClick(); }); });
    connect(btnTree2, &QToolButton::clicked, this, [this] { RunListCommand([this] { btnTreeClick(); }); });
    connect(btnLevel0, &QToolButton::clicked, this, &TfrmObject::btnLevel0Click);
    connect(btnLevel1, &QToolButton::clicked, this, &TfrmObject::btnLevel1Click);
    // The activated signal also comes when the user picks the entry already shown, so the third
    // entry can be picked again to reopen its dialog. Setting the index in code does not raise it.
    connect(cmbTree, &QComboBox::activated, this, [this](int) { RunListCommand([this] { cmbTreeChange(); }); });
    connect(btnWhere, &QToolButton::clicked, this, [this] { RunListCommand([this] { ShowObject(false); }); });
    KvSetSearchBox(cmbFind, [this] { RunListCommand([this] { ShowObject(false); }); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmObject::lstObjectChange);
}

// Steps of the opening that concern the tree and the list.
void TfrmObject::setupTreeAndList()
{
    {
        // The button has to be set before ShowTree below, which reads the order from btnTree2 and
        // not from Option.TreeSort.
        const QSignalBlocker b1(btnTree1), b2(btnTree2);
        (Option.TreeSort == 1 ? btnTree2 : btnTree1)->setChecked(true);
    }
    btnLevel1->setToolTip(Option.TreeSort == 1 ? QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する")
                                               : QStringLiteral("スキーマ選択時にオブジェクト一覧を表示する"));
    {
        const QSignalBlocker b(cmbTree);
        // The bounds keep the index on one of the three entries: 7 would select entry 2, and -1
        // entry 0.
        cmbTree->setCurrentIndex(qBound(0, Disp, 2));
    }
    ShowTree();
    btnLevel0->setChecked(Option.ShowLevel0);
    // Without a main window the list opens in report style.
    btnLevel1->setChecked(Option.ShowLevel1);
    // The list's style follows the main window's view menu (一覧 / 詳細).
    SetListStyle(!FMain || FMain->ListStyleReport());
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    ApplyListOptions();
    cmbFind->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);
    QStringList history;
    LoadWhereHistory(QStringLiteral("%"), QStringLiteral("%"), history);
    cmbFind->clear();
    cmbFind->addItems(history);
    // Filling an empty combo box makes its first item current. Clearing the index and the text
    // keeps an old search from standing in the box when the window opens.
    cmbFind->setCurrentIndex(-1);
    cmbFind->setEditText(QString());
}

void TfrmObject::ApplyListOptions()
{
    pnlFind->setVisible(Option.Find);
    lstObject->setAllColumnsShowFocus(Option.RowSelect);
}

// ---------------------------------------------------------------------------------------------
// Tree

QString TfrmObject::LogonSchema() const
{
    // The connection keeps a schema of the catalogue (one it listed), quotes and all.
    return dbsMain->Param(QStringLiteral("MetaDefSchema"));
}

// Reads the schemas saved for this database, one to a line; "sales", an empty line and "hr" give
// two names. Without a settings store, or when the key does not open, the result is empty, which
// ShowTree takes as no filter at all.
QStringList TfrmObject::SavedSchemaChoice() const
{
    QStringList choice;
    const QString key = QLatin1String(kObjectTreeKey) + dbsMain->Param(QStringLiteral("Database"));
    if (SettingsRegistry && SettingsRegistry->OpenKey(key, false)) {
        const QString text = SettingsRegistry->GetString(QStringLiteral("Schema"), QString());
        SettingsRegistry->CloseKey();
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            if (!line.isEmpty())
                choice << line;
    }
    return choice;
}

// Counts the parents: the root is 0, its children 1, their children 2. Null also gives 0, so a
// caller that must tell "no node" from the root has to test for null first.
int TfrmObject::NodeLevel(const QTreeWidgetItem *Node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = Node ? Node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// Builds the tree anew from Option, Disp and the order button, so these must be up to date before
// the call. The schemas are fetched before the old tree is cleared: if that query throws, the old
// tree is still there.
void TfrmObject::ShowTree()
{
    // 1-2: the schemas, sorted without regard to case, the logon schema first when so set.
    QStringList schemas;
    GetSchemaInfo(schemas, true);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort, so names that differ only in case, which compare as equal here, keep the
    // order in which GetSchemaInfo gave them.
    std::stable_sort(schemas.begin(), schemas.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    const QString logon = LogonSchema();
    if (Option.UserFirst) {
        for (int i = 0; i < schemas.size(); ++i)
            if (schemas[i].compare(logon, Qt::CaseInsensitive) == 0) {
                // Moving, not swapping, keeps the others sorted: a, b, hr, z with logon schema hr
                // becomes hr, a, b, z.
                schemas.move(i, 0);
                break;
            }
    }
    // 3: the saved choice.
    const QStringList choice = SavedSchemaChoice();
    auto inChoice = [&](const QString &name) {
        for (const QString &c : choice)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    // 4: no selection change reaches the list while the tree is rebuilt; restored in all cases.
    struct Rebuild {
        TfrmObject *f;
        Rebuild(TfrmObject *form) : f(form)
        {
            f->lstTree->setUpdatesEnabled(false);
            f->FTreeChangeAttached = false;
            // A read still pending for a node of the old tree must not fire once that node is
            // deleted.
            f->FTreeChangeTimer->stop();
            f->FTreeChangeTimer->setInterval(0);
        }
        // Runs on every way out of ShowTree, also by an exception, and after the last
        // setCurrentItem, so the selection made during the rebuild starts no read.
        ~Rebuild()
        {
            f->FTreeChangeAttached = true;
            f->FTreeChangeTimer->setInterval(50);
            f->lstTree->setUpdatesEnabled(true);
        }
    } rebuild(this);
    lstTree->clear();

    // 5: the root.
    auto *root = new QTreeWidgetItem(lstTree, QStringList{dbsMain->Param(QStringLiteral("Database"))});
    root->setData(0, Qt::UserRole, 1);

    // 6: the schema filter.
    auto schemaPasses = [&](const QString &s) {
        if (Disp == 1)
            return s == logon;
        // An empty choice lets all schemas through, so a database with nothing saved does not end
        // up with a bare root.
        if (Disp == 2 && !choice.isEmpty())
            return inChoice(s);
        return true;
    };
    // 7: kind admission. PostgreSQL's own procedures (from 11 on) are offered as procedures.
    auto kindPasses = [&](const TreeKind &k) {
        if (!(Option.*(k.setting)))
            return false;
        // The version is a single number, with 90300 for 9.3. At 90306 materialized views are
        // offered but aggregates are not, as those wait for 90400 in the next test.
        if (DBVer < 90300 && (k.code == otMView || k.code == otAggregate))
            return false;
        if (DBVer < 90400 && k.code == otAggregate)
            return false;
        // These limits hold only for a server without g_bPostgresPlus: procedures depend on its
        // version, and packages, package bodies and synonyms drop out. With the flag set, the
        // settings and the version tests above decide alone.
        if (!g_bPostgresPlus) {
            if (k.code == otProcedure)
                return ServerVersion >= kvProcedureVersion;
            if (k.code == otPackage || k.code == otPackageBody || k.code == otSynonym)
                return false;
        }
        return true;
    };
    // 8: temporary and toast schemas offer only tables (and indexes).
    auto kindInSchema = [](int code, const QString &s) {
        // The names are compared exactly, so this relies on the schema list carrying the folded
        // names; a name such as pg_temp_3 would be offered all kinds. Indexes are left out for
        // pg_temp but not for the toast schemas.
        if (s == QLatin1String("pg_temp"))
            return code == otTable;
        if (s == QLatin1String("pg_toast") || s == QLatin1String("pg_toast_temp"))
            return code == otTable || code == otIndex;
        return true;
    };

    // The button decides, not Option.TreeSort; btnTreeClick and setupTreeAndList keep the two in
    // step.
    if (!btnTree2->isChecked()) {
        // 9: schema-first order.
        for (const QString &s : schemas) {
            if (!schemaPasses(s))
                continue;
            QTreeWidgetItem *node = addNode(root, s, s == logon ? 126 : 4);
            for (const TreeKind &k : kTreeKinds)
                if (kindPasses(k) && kindInSchema(k.code, s))
                    addNode(node, GetObjectTypeName(quint8(k.code)), k.code);
            // The tree was just cleared, so there is no current node until the logon schema is
            // reached. If it is not among the schemas shown, nothing is selected and only the root
            // is opened below.
            if (s == logon && !lstTree->currentItem()) {
                root->setExpanded(true);
                node->setExpanded(true);
                lstTree->setCurrentItem(node);
                lstTree->scrollToItem(node, QAbstractItemView::PositionAtTop);
            }
        }
        root->setExpanded(true);
    } else {
        // 10: kind-first order.
        for (const TreeKind &k : kTreeKinds) {
            if (!kindPasses(k))
                continue;
            QTreeWidgetItem *kind = addNode(root, GetObjectTypeName(quint8(k.code)), k.code);
            for (const QString &s : schemas)
                if (schemaPasses(s) && kindInSchema(k.code, s))
                    addNode(kind, s, s == logon ? 126 : 4);
            // PUBLIC is added by hand beside the schemas of the list, and only when the saved
            // choice names it, whatever Disp says. As synonyms must pass kindPasses first, it
            // appears only with g_bPostgresPlus.
            if (k.code == otSynonym && inChoice(QStringLiteral("PUBLIC")))
                addNode(kind, QStringLiteral("PUBLIC"), 4);
        }
        root->setExpanded(true);
        lstTree->setCurrentItem(root);
    }
    // 11: the root's image.
    root->setIcon(0, KvIcon(1));
}

// Rebuilds the tree and puts back the open nodes and the selection. ShowTree deletes every item,
// so nodes are remembered by the texts from the root down, such as shop, public and the name of a
// kind, never by pointer.
void TfrmObject::RefreshTree()
{
    auto pathOf = [](const QTreeWidgetItem *Item) {
        QStringList path;
        for (; Item; Item = Item->parent())
            path.prepend(Item->text(0));
        return path;
    };
    auto itemAt = [this](const QStringList &Path) -> QTreeWidgetItem * {
        if (Path.isEmpty() || lstTree->topLevelItemCount() == 0)
            return nullptr;
        QTreeWidgetItem *item = lstTree->topLevelItem(0);
        // A root with another text means another database, and nothing is put back.
        if (item->text(0) != Path.first())
            return nullptr;
        // Goes down one level for each text. If a schema has gone since, next stays null, the loop
        // ends and the caller gets null.
        for (int level = 1; item && level < Path.size(); ++level) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < item->childCount() && !next; ++i)
                if (item->child(i)->text(0) == Path[level])
                    next = item->child(i);
            item = next;
        }
        return item;
    };
    const QStringList current = pathOf(lstTree->currentItem());
    QList<QStringList> opened;
    for (QTreeWidgetItemIterator it(lstTree); *it; ++it)
        if ((*it)->isExpanded())
            opened << pathOf(*it);
    ShowTree();
    // Putting the node back is no change of the user's: the list is not read for it.
    const bool attached = FTreeChangeAttached;
    // ShowTree has switched the flag on again by the time it returns, so it must be cleared once
    // more here.
    FTreeChangeAttached = false;
    lstTree->setUpdatesEnabled(false);
    for (const QStringList &p : opened)
        if (QTreeWidgetItem *item = itemAt(p))
            item->setExpanded(true);
    // If the node no longer exists, the selection that ShowTree made stands.
    if (QTreeWidgetItem *item = itemAt(current))
        lstTree->setCurrentItem(item);
    lstTree->setUpdatesEnabled(true);
    FTreeChangeAttached = attached;
    FTreeChangeTimer->stop();
}

void TfrmObject::btnTreeClick()
{
    Option.TreeSort = btnTree2->isChecked() ? 1 : 0;
    btnLevel1->setToolTip(Option.TreeSort == 1 ? QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する")
                                               : QStringLiteral("スキーマ選択時にオブジェクト一覧を表示する"));
    ShowTree();
}

// Only records the setting; neither the tree nor the list is touched here.
void TfrmObject::btnLevel0Click()
{
    Option.ShowLevel0 = btnLevel0->isChecked();
}

void TfrmObject::btnLevel1Click()
{
    Option.ShowLevel1 = btnLevel1->isChecked();
}

void TfrmObject::cmbTreeChange()
{
    const int index = cmbTree->currentIndex();
    // The third entry asks for the schemas first. When the dialog returns false, the box goes back
    // to Disp, which has not changed yet: from 0, picking 2 and giving up shows 0 again over the
    // same tree.
    if (index == 2 && !TfrmProject::ShowWindow(this, QString())) {
        const QSignalBlocker b(cmbTree);
        cmbTree->setCurrentIndex(Disp);
        lstTree->setFocus();
        return;
    }
    // Must come before ShowTree, whose schema filter reads Disp and not the box.
    Disp = index;
    ShowTree();
    lstTree->setFocus();
}

void TfrmObject::lstTreeChange()
{
    // When called directly and not by the timer, this drops a pending read that would fill the
    // list a second time.
    FTreeChangeTimer->stop();
    // A statement of this connection waits for its answer (and lets events run meanwhile): the
    // list is read once it is free.
    if (dbsMain && dbsMain->Waiting()) {
        // Starting the timer again checks anew after each interval until the connection is free;
        // the read then uses whatever node is current at that time.
        FTreeChangeTimer->start();
        return;
    }
    RunListCommand([this] { ShowObject(false); });
}

// Runs a command from a signal handler and shows a database error to the user, since an exception
// must not travel back through Qt's event handling. Only EkvDBError is caught; other exceptions
// pass through.
void TfrmObject::RunListCommand(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    }
}

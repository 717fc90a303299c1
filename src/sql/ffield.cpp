/*
 * Builds a tool palette that lists the tables, views and similar objects of one schema beside the
 * columns of those chosen, and puts names or generated SELECT, INSERT and UPDATE statements on the
 * clipboard. Data flows one way: the schema box and kind toggles drive LoadTableList, its
 * selection drives LoadColumnList, and the text builders work from the rows on display and the key
 * columns gathered with them. Catalogue reads go through the connection window that owns the
 * palette. Code that refills a list suppresses the change signals, by FLoading or a signal
 * blocker, and then calls the next load itself, so that each refill causes one read.
 */
#include "ffield.h"

#include "fmain.h"
#include "kvprogram_path.h"
#include "fobject.h"
#include "ftablelist.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvevents.h"
#include "kvforms.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_sqlformat.h"
#include "kvsub_types.h"
#include "kvsub_typetext.h"
#include "kvwait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("表・列 ");
// LoadWindowSettings and SaveWindowSettings share this key, so both must agree on the value names
// below it.
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\FIELD");
constexpr int kTableRole = Qt::UserRole;     // column list: the column's table
constexpr int kColumnRole = Qt::UserRole + 1; // column list: the column's own name
constexpr int kCommentRole = Qt::UserRole + 2;
constexpr int kTableWidth = 180; // the table list's width in the form

// Rows without the key mark keep their names in line with the marked ones.
QIcon blankIcon()
{
    // A new QPixmap has undefined contents, so it is filled with transparency before use. Its 16
    // by 16 size matches the icon size set on the column list.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return QIcon(p);
}

// The SELECT, INSERT and UPDATE builders all end here, so the global FormatOption governs the
// layout of each of them.
QString formatted(const QString &SQL)
{
    QString out;
    FormatSQL(SQL, out, FormatOption);
    return out;
}

// A bind variable for a column: the name's letters, digits and "_" (others become "_"), unique
// within one statement; the same column always gets the same variable.
QString bindVariable(const QString &Column, QHash<QString, QString> &Given)
{
    // Given maps a column name to its variable. Reusing the entry lets a key column that stands in
    // both SET and WHERE of an UPDATE carry one value.
    if (const auto it = Given.constFind(Column); it != Given.constEnd())
        return it.value();
    QString n;
    for (QChar c : Column)
        n += c.isLetterOrNumber() || c == QLatin1Char('_') ? c : QChar(QLatin1Char('_'));
    // A variable must not start with a digit, and a nameless one cannot be referred to: "2024"
    // becomes "p_2024". The test comes after the replacement above, so it sees the final
    // characters.
    if (n.isEmpty() || !(n[0].isLetter() || n[0] == QLatin1Char('_')))
        n.prepend(QStringLiteral("p_"));
    // Names are compared in lower case, so two variables of a statement never differ by case
    // alone. The stored values include the colon, which is why the check below adds it.
    QSet<QString> used;
    for (const QString &v : Given)
        used.insert(v.toLower());
    const QString base = n;
    // The number is appended to the base and not to the last attempt. Columns "a-b", "a_b" and "a
    // b", in that order, give ":a_b", ":a_b_2" and ":a_b_3".
    for (int k = 2; used.contains(QLatin1Char(':') + n.toLower()); ++k)
        n = base + QLatin1Char('_') + QString::number(k);
    const QString v = QLatin1Char(':') + n;
    Given.insert(Column, v);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmField::TfrmField(TfrmObject *AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FOwner(AOwner)
{
    // AOwner is dereferenced from here on and must not be null; ShowWindow returns before
    // constructing when it is.
    setObjectName(QStringLiteral("frmField"));
    const TkvConnection *c = AOwner->dbsMain;
    setWindowTitle(kCaption + QStringLiteral("- ") + AOwner->LogonSchema() + QStringLiteral(" @ ") +
                   c->Param(QStringLiteral("Database")) + QStringLiteral(" / ") + c->Param(QStringLiteral("Server")) +
                   QStringLiteral(" : ") + c->Param(QStringLiteral("Port")));
    setWindowIcon(KvListImage(12));
    resize(460, 420);

    // The commands and their popup.
    popField = new QMenu(this);
    popField->setObjectName(QStringLiteral("popField"));
    mnuCopy = popField->addAction(KvListImage(21), QStringLiteral("コピー(&C)"));
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    mnuCopy->setToolTip(QStringLiteral("コピー"));
    // Ctrl+C is the fallback when the main window or its copy action cannot be found. The key is
    // read once, while the palette is being built, and eventFilter compares against the same
    // action's shortcut.
    QKeySequence copyKey(QStringLiteral("Ctrl+C"));
    if (auto *main = dynamic_cast<TfrmMain *>(KvMainWindow()))
        if (QAction *a = main->Action(QStringLiteral("actEditCopy")))
            copyKey = a->shortcut();
    mnuCopy->setShortcut(copyKey);
    mnuCopy->setShortcutContext(Qt::WindowShortcut);
    // The action lives in a popup menu, which is closed most of the time. Adding it to the palette
    // as well makes its shortcut work without the menu being open.
    addAction(mnuCopy);
    popField->addSeparator();
    mnuCopySelect = popField->addAction(QStringLiteral("SELECT文生成"));
    mnuCopySelect->setObjectName(QStringLiteral("mnuCopySelect"));
    mnuCopyInsert = popField->addAction(QStringLiteral("INSERT文生成"));
    mnuCopyInsert->setObjectName(QStringLiteral("mnuCopyInsert"));
    mnuCopyUpdate = popField->addAction(QStringLiteral("UPDATE文生成"));
    mnuCopyUpdate->setObjectName(QStringLiteral("mnuCopyUpdate"));

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    tolCmd = new QToolBar(pnlTop);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCopy = new QToolButton(tolCmd);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setText(QStringLiteral("コピー(&C)"));
    btnCopy->setIcon(KvListImage(21));
    btnCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCopy->setMenu(popField);
    // The button has two parts: a click on its face copies names, while the arrow opens the menu
    // with the statement generators.
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    tolCmd->addWidget(btnCopy);
    btnExit = tolCmd->addAction(KvListImage(42), QStringLiteral("終了(&X)"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    cmbOwner = new TkvComboBox(pnlTop);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(false);
    cmbOwner->setMaxVisibleItems(20);
    cmbOwner->setMinimumWidth(120);
    tolOption = new QToolBar(pnlTop);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    btnTable = KvAddKindToggle(tolOption, QStringLiteral("btnTable"), QStringLiteral("テーブル表示"), 45);
    btnView = KvAddKindToggle(tolOption, QStringLiteral("btnView"), QStringLiteral("ビュー表示"), 47);
    btnMView = KvAddKindToggle(tolOption, QStringLiteral("btnMView"), QStringLiteral("マテリアライズドビュー表示"), 61);
    btnSynonym = KvAddKindToggle(tolOption, QStringLiteral("btnSynonym"), QStringLiteral("シノニム表示"), 60);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 2, 0);
    top->addWidget(tolCmd);
    top->addWidget(cmbOwner, 1);
    top->addWidget(tolOption);

    // Left: the table find field over the table list; right: the column find field over the
    // column list. The find fields line up with their lists.
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("pnlTable"));
    left->setMinimumWidth(30);
    lblFind = new QLabel(QStringLiteral("検索"), left);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFindTable = new TkvStrEdit(left);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    lstTable = new QListWidget(left);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list keeps itself sorted, so a row's index says nothing about the order in which the
    // query returned it. Code that looks for a table goes by its text.
    lstTable->setSortingEnabled(true);
    lstTable->setUniformItemSizes(true);
    lstTable->setIconSize(QSize(16, 16));
    lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *findRow = new QHBoxLayout;
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(lblFind);
    findRow->addWidget(txtFindTable, 1);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addLayout(findRow);
    leftLayout->addWidget(lstTable, 1);

    pnlColumn = new QWidget;
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    txtFindColumn = new TkvStrEdit(pnlColumn);
    txtFindColumn->setObjectName(QStringLiteral("txtFindColumn"));
    lstColumn = new TkvListView(pnlColumn);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setColumnCount(2);
    lstColumn->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("型")});
    lstColumn->header()->resizeSection(0, 111);
    lstColumn->header()->resizeSection(1, 112);
    // The name column takes what the type column leaves.
    lstColumn->header()->setStretchLastSection(false);
    // Stretch mode overrides the width of 111 given to this section above; the type column keeps
    // its own width.
    lstColumn->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setIconSize(QSize(16, 16));
    lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *right = new QVBoxLayout(pnlColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    right->addWidget(txtFindColumn);
    right->addWidget(lstColumn, 1);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->addWidget(left);
    spl1->addWidget(pnlColumn);
    // When the palette is resized, the extra width goes to the column side and the table list
    // keeps its size.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({kTableWidth, 280});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(spl1, 1);

    lstTable->installEventFilter(this);
    lstColumn->installEventFilter(this);
    for (TkvStrEdit *e : {txtFindTable, txtFindColumn})
        e->SetCharCase(ecLowerCase);
    // Enter in a find field reads its list again.
    KvSetSearchBox(txtFindTable, [this] { LoadTableList(); });
    KvSetSearchBox(txtFindColumn, [this] { LoadColumnList(); });

    // A kind the server does not have is both hidden and unchecked. The SQL builder and
    // toggleClicked test visibility too, so a hidden toggle can neither add a query part nor count
    // as the last kind left on.
    btnMView->setVisible(AOwner->DBVer >= kvMaterializedViewVersion);
    btnMView->setChecked(AOwner->DBVer >= kvMaterializedViewVersion);
    btnSynonym->setVisible(AOwner->g_bPostgresPlus);
    btnSynonym->setChecked(AOwner->g_bPostgresPlus);

    // CopyNames picks its source by keyboard focus. A tool button takes focus by Tab and not by a
    // click, so clicking it leaves the focus in the list the user was working in.
    connect(btnCopy, &QToolButton::clicked, this, [this] { KvGuard([this] { CopyNames(); }); });
    connect(mnuCopy, &QAction::triggered, this, [this] { KvGuard([this] { CopyNames(); }); });
    connect(mnuCopySelect, &QAction::triggered, this, [this] { KvGuard([this] { CopySelect(); }); });
    connect(mnuCopyInsert, &QAction::triggered, this, [this] { KvGuard([this] { CopyInsert(); }); });
    connect(mnuCopyUpdate, &QAction::triggered, this, [this] { KvGuard([this] { CopyUpdate(); }); });
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
    for (QAction *t : {btnTable, btnView, btnMView, btnSynonym})
        connect(t, &QAction::triggered, this, [this, t] { KvGuard([this, t] { toggleClicked(t); }); });
    connect(cmbOwner, &QComboBox::currentIndexChanged, this, [this] {
        // LoadTableList raises FLoading while it empties and fills the lists. Signals sent
        // meanwhile are ignored here and below, otherwise a half-filled list would start further
        // queries.
        if (!FLoading)
            KvGuard([this] { LoadTableList(); });
    });
    connect(lstTable, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FLoading)
            KvGuard([this] { LoadColumnList(); });
    });
    // A new session after a lost one: the lists are read again, the tables chosen stay chosen.
    connect(AOwner, &TfrmObject::reconnected, this, [this] { KvGuard([this] { ReadAgain(); }); });
    // The tooltip of the whole list follows the current row, in addition to the tooltips on the
    // items themselves, and is emptied when no row is current.
    connect(lstColumn, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Item) {
        lstColumn->setToolTip(Item ? Item->data(0, kCommentRole).toString() : QString());
    });
    for (QWidget *list : {static_cast<QWidget *>(lstTable), static_cast<QWidget *>(lstColumn)})
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &p) {
            // The focus moves to the list under the pointer before the menu opens, because
            // CopyNames asks for the focus widget to decide between table names and column names.
            list->setFocus(Qt::PopupFocusReason);
            popField->popup(list->mapToGlobal(p));
        });
    // F1 opens the palette's page: the main window's help command serves the palette in front
    // (the keys of the main window reach a palette standing above it; a key of the palette's own
    // beside it would be ambiguous and run neither).
    setProperty("HelpContext", int(hcField));
    // Nothing is selected yet, so this starts the INSERT and UPDATE commands disabled.
    updateCommands();
}

// The settings are written in the destructor body, where the splitter still exists: QWidget
// deletes its children only after this body has finished.
TfrmField::~TfrmField()
{
    SaveWindowSettings();
}

// Shows the palette of a connection window, creating it on the first call and reusing it
// afterwards, with the given schema and table chosen where they can be found. The order matters:
// schemas are filled first, then one is picked, then its tables are read, since each step works on
// the result of the one before. A null AOwner gives null.
TfrmField *TfrmField::ShowWindow(TfrmObject *AOwner, const QString &TableSchema, const QString &TableName)
{
    if (!AOwner)
        return nullptr;
    TkvWaitCursor wait;
    auto *w = qobject_cast<TfrmField *>(AOwner->FieldWindow.data());
    if (!w) {
        w = new TfrmField(AOwner);
        AOwner->FieldWindow = w;
        w->LoadWindowSettings();
    }
    // The find fields take input as typed, or in lower case (the option UserUpperName).
    for (TkvStrEdit *e : {w->txtFindTable, w->txtFindColumn})
        e->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);
    // Refilling puts the logon schema back in the box, so a schema chosen during an earlier
    // showing does not survive. If TableSchema is empty or unknown, the logon schema is the one
    // read.
    w->fillSchemas();
    if (!TableSchema.isEmpty() && TableSchema != w->cmbOwner->currentText()) {
        // The schema of that very name first ("Sales" beside sales), else one that differs in
        // case only (a bare name arrives in capitals).
        int i = w->cmbOwner->findText(TableSchema, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0)
            i = w->cmbOwner->findText(TableSchema, Qt::MatchFixedString);
        if (i >= 0) {
            // The change signal would read the table list at once; it is held back because
            // LoadTableList is called below in any case.
            const QSignalBlocker block(w->cmbOwner);
            w->cmbOwner->setCurrentIndex(i);
        }
    }
    w->LoadTableList();
    if (!TableName.isEmpty() && !w->selectTable(TableName)) {
        // Switches the schema and reads its tables with a single query, as the blocked signal
        // would otherwise cause a second one. It is used when a table name was given but the
        // schema read first does not hold it.
        const auto pick = [w](const QString &Schema) {
            const QSignalBlocker block(w->cmbOwner);
            w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(Schema));
            w->LoadTableList();
        };
        pick(QStringLiteral("public"));
        if (!w->selectTable(TableName))
            pick(AOwner->LogonSchema());
    }
    // The row the list stands on is the chosen one, its columns shown: the table named, else the
    // first row (which the list would otherwise make current, unselected, when it takes the focus).
    QListWidgetItem *item = w->lstTable->currentItem();
    if (!item && w->lstTable->count() > 0)
        item = w->lstTable->item(0);
    if (item) {
        // The selection signal is blocked so that the columns are read once, by the call after the
        // window is shown, and not here as well.
        const QSignalBlocker block(w->lstTable);
        w->lstTable->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    w->show();
    w->raise();
    w->activateWindow();
    w->lstTable->setFocus();
    // Without a row there is nothing to load; LoadTableList has already emptied the column list.
    if (item)
        w->LoadColumnList();
    return w;
}

void KvRegisterFieldWindow()
{
    // The command's schema and name are handed on as they come; ShowWindow copes with either being
    // empty.
    KvRegisterWindowCommand(QStringLiteral("actViewField"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmField::ShowWindow(Owner, Args.Schema, Args.Name);
    });
}

// Fills the schema box from the connection and selects the logon schema. Signals are blocked, so
// the caller has to read the table list itself. If the logon schema is not among the names,
// findText gives -1 and the box has no selection.
void TfrmField::fillSchemas()
{
    QStringList schemas;
    FOwner->GetSchemaInfo(schemas, false);
    schemas.sort();
    const QSignalBlocker block(cmbOwner);
    cmbOwner->clear();
    cmbOwner->addItems(schemas);
    cmbOwner->setCurrentIndex(cmbOwner->findText(FOwner->LogonSchema()));
}

bool TfrmField::selectTable(const QString &Name)
{
    // The object of that very name first, else the first that differs in case only.
    QListWidgetItem *found = nullptr;
    // The loop ends early only on an exact match. Looking for "orders" with "Orders" listed first,
    // it holds "Orders" for the moment and replaces it on reaching "orders"; looking for "ORDERS",
    // it keeps whichever of the two comes first.
    for (int i = 0; i < lstTable->count() && !(found && found->text() == Name); ++i) {
        QListWidgetItem *item = lstTable->item(i);
        if (item->text() == Name || (!found && item->text().compare(Name, Qt::CaseInsensitive) == 0))
            found = item;
    }
    if (!found)
        return false;
    // The selection changes silently, so the caller must load the columns. Clearing first leaves
    // the found table as the single one selected.
    const QSignalBlocker block(lstTable);
    lstTable->clearSelection();
    lstTable->setCurrentItem(found);
    found->setSelected(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lists

QString TfrmField::TableListSQL() const
{
    // Joins one SELECT for each checked and available kind with UNION. Every part must return the
    // same two columns, name and kind. The result is empty when no kind is on, and LoadTableList
    // then sends nothing.
    QString sql;
    const auto add = [&sql](const QString &Part) {
        if (!sql.isEmpty())
            sql += QStringLiteral(" UNION ");
        sql += Part;
    };
    // pg_tables holds partitioned tables as well (from 10).
    if (btnTable->isChecked())
        add(QStringLiteral("SELECT tablename, 'TABLE' AS TYPE FROM PG_TABLES WHERE schemaname = :SCHEMA"));
    if (btnView->isChecked())
        add(QStringLiteral("SELECT viewname, 'VIEW' AS TYPE FROM pg_views WHERE schemaname = :SCHEMA"));
    if (btnMView->isChecked() && btnMView->isVisible())
        add(QStringLiteral("SELECT TblInf.relname, "
                           "       'MATERIALIZED VIEW'   AS TYPE "
                           "FROM   pg_class          AS TblInf "
                           "LEFT JOIN pg_namespace   AS TblNsp "
                           " ON  TblNsp.oid          =   TblInf.relnamespace "
                           "WHERE  TblInf.relkind    IN  ('m') "
                           "AND    TblNsp.nspname    =   :SCHEMA"));
    if (btnSynonym->isChecked() && btnSynonym->isVisible())
        add(QStringLiteral("SELECT Syn.synname, "
                           "       'SYNONYM'       AS TYPE "
                           "FROM   pg_synonym        AS Syn "
                           "LEFT JOIN pg_namespace   AS Nms "
                           " ON    Nms.oid           =  Syn.synnamespace "
                           "WHERE  Nms.nspname       =  :SCHEMA"));
    return sql;
}

QString TfrmField::ColumnSQL() const
{
    // The accepted relation kinds depend on the server's version, while the rest of the query is
    // fixed. The kinds are closed in parentheses so that the AND conditions after them apply to
    // all of them and not just to the last OR.
    QString kinds = QStringLiteral("WHERE  (     C.relkind =   'r' OR  C.relkind =   'v'");
    if (FOwner->DBVer >= kvMaterializedViewVersion)
        kinds += QStringLiteral(" OR  C.relkind =   'm'");
    // Partitioned tables (from 10) are listed as tables.
    if (FOwner->ServerVersion >= kvPartitionedTableVersion)
        kinds += QStringLiteral(" OR  C.relkind =   'p'");
    kinds += QStringLiteral(" ) ");
    // LoadColumnList reads this result by position: 0 the name, 1 the type without its modifier, 2
    // the modifier, 5 the description. Inserting or moving a column here means changing those
    // numbers too.
    return QStringLiteral("SELECT A.attname, "
                          "       format_type(T.oid, NULL), "
                          "       A.atttypmod, "
                          "       CASE T.typname "
                          "         WHEN 'bit'        THEN A.atttypmod "
                          "         WHEN 'varbit'     THEN A.atttypmod "
                          "         WHEN 'char'       THEN A.atttypmod-4 "
                          "         WHEN 'bpchar'     THEN A.atttypmod-4 "
                          "         WHEN 'varchar'    THEN A.atttypmod-4 "
                          "         WHEN 'numeric'    THEN A.atttypmod/65536 "
                          "       END\tAS col_length, "
                          "       CASE T.typname "
                          "         WHEN 'numeric'    THEN (A.atttypmod-4)%65536 "
                          "         ELSE 0 "
                          "       END\tAS small_length, "
                          "       D.description "
                          "FROM   pg_class            C "
                          "LEFT JOIN pg_namespace     N "
                          " ON  C.relnamespace    =   N.oid "
                          "LEFT JOIN pg_attribute     A "
                          " ON  C.oid             =   A.attrelid "
                          "LEFT JOIN pg_type          T "
                          " ON  A.atttypid        =   T.oid "
                          "LEFT JOIN pg_description   D "
                          " ON  A.attrelid        =   D.objoid "
                          " AND A.attnum          =   D.objsubid ") +
           kinds +
           QStringLiteral("AND    N.nspname       =   :SCHEMA "
                          "AND    C.relname       =   :TBLNAME "
                          "AND    A.attnum        >   0 "
                          "AND    A.attisdropped  =   False "
                          "ORDER "
                          "BY     A.attnum");
}

void TfrmField::LoadTableList()
{
    TkvWaitCursor wait;
    // Emptying and filling the lists changes the selection, and the handler of that signal would
    // read columns for rows that are just being replaced.
    FLoading = true;
    lstTable->setUpdatesEnabled(false);
    lstColumn->setUpdatesEnabled(false);
    lstTable->clear();
    lstColumn->clear();
    // The key sets belong to the rows being removed. LoadColumnList fills them again for the
    // tables chosen next.
    FKeys.clear();
    // The guard runs on the early return below and when a query raises, so the lists do not stay
    // frozen, nor FLoading set. The command states are refreshed last, when the new selection is
    // known.
    const auto done = qScopeGuard([this] {
        FOwner->qryExec->Close();
        lstTable->setUpdatesEnabled(true);
        lstColumn->setUpdatesEnabled(true);
        FLoading = false;
        updateCommands();
    });
    const QString sql = TableListSQL();
    if (sql.isEmpty())
        return;
    // The schema is passed once, although :SCHEMA appears in every part of the UNION. The find
    // text goes along to the function that adds the rows.
    KvAddObjectRows(lstTable, FOwner->OpenSQL(sql, {cmbOwner->currentText()}), txtFindTable->text());
}

void TfrmField::ReadAgain()
{
    // Names are remembered and not items, because LoadTableList destroys the items. A chosen table
    // that no longer exists simply drops out.
    const QStringList chosen = SelectedTables();
    const QListWidgetItem *current = lstTable->currentItem();
    const QString currentName = current ? current->text() : QString();
    LoadTableList();
    {
        const QSignalBlocker block(lstTable);
        for (int i = 0; i < lstTable->count(); ++i) {
            QListWidgetItem *item = lstTable->item(i);
            // NoUpdate moves the current row without touching the selection, which the next
            // statement sets for each row separately.
            if (item->text() == currentName)
                lstTable->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            item->setSelected(chosen.contains(item->text()));
        }
    }
    // The signals were blocked while the selection was restored, so the columns are read here,
    // once for all tables.
    LoadColumnList();
}

// Walks the rows by index, so the names come in the order shown and not in the order of clicking.
// The FROM list and the alias questions follow that order.
QStringList TfrmField::SelectedTables() const
{
    QStringList t;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            t << lstTable->item(i)->text();
    return t;
}

void TfrmField::LoadColumnList()
{
    const QStringList tables = SelectedTables();
    if (tables.isEmpty()) {
        updateCommands();
        return;
    }
    TkvWaitCursor wait;
    lstColumn->setUpdatesEnabled(false);
    lstColumn->clear();
    const auto done = qScopeGuard([this] {
        FOwner->qryExec->Close();
        lstColumn->setUpdatesEnabled(true);
        updateCommands();
    });
    const QString schema = cmbOwner->currentText();
    const QString find = txtFindColumn->text().trimmed().toLower();
    // With several tables chosen, each row shows its table in front, as in "orders.id". The prefix
    // is for display only; the text builders take the names from the item data.
    const bool several = tables.size() > 1;
    const QString keySQL = QStringLiteral(
        "SELECT pg_get_indexdef(CL.oid, A.attnum, false) AS index_colname FROM pg_constraint C LEFT JOIN pg_namespace N "
        "ON C.connamespace = N.oid LEFT JOIN pg_class CL ON C.conindid = CL.oid LEFT JOIN pg_attribute A ON CL.oid = "
        "A.attrelid LEFT JOIN pg_class CL2 ON C.conrelid = CL2.oid WHERE C.contype = 'p' AND A.attnum > 0 AND "
        "N.nspname = :SCHEMA AND CL2.relname = :TBLNAME ORDER BY A.attnum");
    const QString columnSQL = ColumnSQL();
    for (const QString &table : tables) {
        // Each table keeps its own key columns: a column of another table with the same name
        // is not a key for that.
        QSet<QString> keys;
        TkvQuery *q = FOwner->OpenSQL(keySQL, {schema, table});
        // The server returns an index column as SQL text, so a name such as "Order Id" arrives in
        // quotes. The quotes are removed to make it comparable with attname, which holds the plain
        // name.
        for (q->First(); !q->Eof(); q->Next())
            keys.insert(ExtractQuotedIdent(q->AsString(0)));
        // The whole set is stored before the find field filters any rows, so UpdateText still
        // knows a key column that the filter hides.
        FKeys.insert(table, keys);
        q = FOwner->OpenSQL(columnSQL, {schema, table});
        for (q->First(); !q->Eof(); q->Next()) {
            const QString name = q->AsString(0);
            // Matches the find text anywhere in the name, regardless of case: "id" keeps both "id"
            // and "Order_ID".
            if (!find.isEmpty() && !name.toLower().contains(find))
                continue;
            auto *item = new QTreeWidgetItem(lstColumn);
            item->setText(0, several ? table + QLatin1Char('.') + name : name);
            // The server stores -1 for a type without a modifier, and a null is treated the same
            // way. Otherwise the raw value is passed on: for varchar(20) that is 24, the length
            // plus 4.
            item->setText(1, FormatTypeText(q->AsString(1), q->IsNull(2) ? -1 : q->Value(2).toInt()));
            // The parts stay apart: a table or column name holding "." is never split again.
            item->setData(0, kTableRole, table);
            item->setData(0, kColumnRole, name);
            const QString comment = q->AsString(5);
            item->setData(0, kCommentRole, comment);
            item->setToolTip(0, comment);
            item->setToolTip(1, comment);
            item->setIcon(0, keys.contains(name) ? KvListImage(otIndex) : blankIcon());
        }
    }
}

// INSERT and UPDATE work on one table, the same condition that singleTable checks. SELECT and the
// name copy accept several and stay enabled.
void TfrmField::updateCommands()
{
    const bool one = SelectedTables().size() == 1;
    mnuCopyInsert->setEnabled(one);
    mnuCopyUpdate->setEnabled(one);
}

void TfrmField::toggleClicked(QAction *Toggle)
{
    // One kind always stays down: an empty query has nothing to list.
    if (!btnTable->isChecked() && !btnView->isChecked() && !(btnMView->isChecked() && btnMView->isVisible()) &&
        !(btnSynonym->isChecked() && btnSynonym->isVisible()))
        Toggle->setChecked(true);
    LoadTableList();
}

// ---------------------------------------------------------------------------------------------
// Clipboard texts

bool TfrmField::askAliases(QHash<QString, QString> &Aliases) const
{
    // Asks for an alias for each chosen table, offering the table's own name. A blank answer is
    // stored as empty and means no alias. Cancelling any question returns false, upon which the
    // callers produce no text, so a partly filled map is not used.
    for (const QString &table : SelectedTables()) {
        QString alias = table;
        if (!InputBoxEx(QStringLiteral("別名の指定"), table + QStringLiteral(" の別名を指定して下さい。"), alias))
            return false;
        Aliases.insert(table, alias.trimmed());
    }
    return true;
}

QList<QTreeWidgetItem *> TfrmField::chosenColumns(bool AllWhenNone) const
{
    // The rows are walked from top to bottom, which gives the generated text the list's order
    // whatever the order of clicking. With AllWhenNone, an empty selection stands for all listed
    // rows, which are those the find field let through.
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (lstColumn->topLevelItem(i)->isSelected())
            items << lstColumn->topLevelItem(i);
    if (items.isEmpty() && AllWhenNone)
        for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
            items << lstColumn->topLevelItem(i);
    return items;
}

QString TfrmField::columnList(const QHash<QString, QString> &Aliases) const
{
    // Gives the selected columns separated by commas, or an empty string when none is selected.
    // With the alias "o" for their table, columns id and name become "o.id,o.name"; a missing or
    // blank alias leaves them bare. Alias and column are quoted separately, so a dot inside either
    // stays part of that name.
    QStringList parts;
    for (const QTreeWidgetItem *item : chosenColumns(false)) {
        const QString table = item->data(0, kTableRole).toString();
        const QString column = KvQuoteNamePart(item->data(0, kColumnRole).toString());
        const auto alias = Aliases.constFind(table);
        if (alias == Aliases.constEnd() || alias->isEmpty())
            parts << column;
        else
            parts << KvQuoteNamePart(*alias) + QLatin1Char('.') + column;
    }
    return parts.join(QLatin1Char(','));
}

bool TfrmField::CopyNamesText(QWidget *Source, QString &Text)
{
    // Source decides what is copied: the table list gives table names, the column list or its
    // viewport gives column names. False means there is nothing to copy or the alias question was
    // cancelled, and the clipboard then keeps its contents.
    if (Source == lstTable) {
        QStringList names;
        for (const QString &t : SelectedTables())
            names << KvQuoteNamePart(t);
        if (names.isEmpty())
            return false;
        Text = names.join(QLatin1Char(','));
        return true;
    }
    if (Source == lstColumn || Source == lstColumn->viewport()) {
        if (chosenColumns(false).isEmpty())
            return false;
        QHash<QString, QString> aliases;
        // Aliases are asked for only when several tables are chosen. With one table the map stays
        // empty and columnList returns bare names.
        if (SelectedTables().size() > 1 && !askAliases(aliases))
            return false;
        Text = columnList(aliases);
        return true;
    }
    return false;
}

QString TfrmField::handedName(const QString &Table) const
{
    // A table of the logon schema goes without its schema, where the name alone finds this table
    // in the session as the user shaped it (a search path of the user's may find a namesake
    // first); any other with its schema.
    const QString schema = cmbOwner->currentText();
    const QString bare = KvQuoteNamePart(Table);
    const QString qualified = KvQuoteNamePart(schema) + QLatin1Char('.') + bare;
    // With the logon schema sales, a table orders of the schema public is handed out as
    // public.orders, even if the bare name would find it.
    if (!FOwner || schema != FOwner->LogonSchema())
        return qualified;
    return KvBareNameReaches(FOwner->dbsMain, bare, qualified) ? bare : qualified;
}

QString TfrmField::singleTable() const
{
    const QStringList tables = SelectedTables();
    // An empty string stands for none or several tables chosen; InsertText and UpdateText take it
    // as a reason to stop.
    if (tables.size() != 1)
        return QString();
    return handedName(tables.first());
}

bool TfrmField::SelectText(QString &Text)
{
    const QStringList tables = SelectedTables();
    if (tables.isEmpty())
        return false;
    QHash<QString, QString> aliases;
    // The same alias map serves the column list and the FROM list, so the prefixes in one match
    // the names declared in the other. For a single table it stays empty.
    if (tables.size() > 1 && !askAliases(aliases))
        return false;
    QStringList from;
    for (const QString &t : tables) {
        QString entry = handedName(t);
        if (tables.size() > 1 && !aliases.value(t).isEmpty())
            entry += QLatin1Char(' ') + KvQuoteNamePart(aliases.value(t));
        from << entry;
    }
    QString columns = columnList(aliases);
    // No selected column means all of them here, written as an asterisk instead of the listed
    // names that InsertText and UpdateText fall back on.
    if (columns.isEmpty())
        columns = QStringLiteral("*");
    Text = formatted(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + from.join(QLatin1Char(',')));
    return true;
}

bool TfrmField::InsertText(QString &Text)
{
    const QString table = singleTable();
    if (table.isEmpty())
        return false;
    // The chosen columns, or every listed one; a value for each as a bind variable.
    QStringList columns, values;
    // One map serves the whole statement, so two columns whose names reduce to the same variable
    // still get different ones.
    QHash<QString, QString> binds;
    for (const QTreeWidgetItem *item : chosenColumns(true)) {
        const QString name = item->data(0, kColumnRole).toString();
        columns << KvQuoteNamePart(name);
        values << bindVariable(name, binds);
    }
    // PostgreSQL does not accept empty parentheses in an INSERT, so a statement without columns
    // uses DEFAULT VALUES. For the columns id and name the other form gives (id,name) VALUES
    // (:id,:name) before formatting.
    const QString sql = columns.isEmpty()
        ? QString(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"))
        : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
              QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
    Text = formatted(sql);
    return true;
}

bool TfrmField::UpdateText(QString &Text)
{
    const QString table = singleTable();
    if (table.isEmpty())
        return false;
    const QList<QTreeWidgetItem *> items = chosenColumns(true);
    // SET needs at least one assignment, so without listed columns no text is made.
    if (items.isEmpty())
        return false;
    QStringList sets;
    // SET and WHERE share this map. A key column id that is also being set appears as id = :id in
    // both places and takes a single value.
    QHash<QString, QString> binds;
    for (const QTreeWidgetItem *item : items) {
        const QString name = item->data(0, kColumnRole).toString();
        sets << KvQuoteNamePart(name) + QStringLiteral(" = ") + bindVariable(name, binds);
    }
    // The row by its primary key, so that the statement never changes every row of the table.
    QStringList where;
    const QStringList tables = SelectedTables();
    // singleTable returned a name above, so exactly one table is selected and first() has an
    // element. The set is found by the plain table name, the form under which LoadColumnList
    // stored it.
    const QSet<QString> keySet = FKeys.value(tables.first());
    QStringList keys(keySet.begin(), keySet.end());
    // A QSet has no fixed order; sorting makes the same table produce the same WHERE text each
    // time.
    keys.sort();
    for (const QString &k : keys)
        where << KvQuoteNamePart(k) + QStringLiteral(" = ") + bindVariable(k, binds);
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET\n") + sets.join(QStringLiteral(",\n"));
    if (!where.isEmpty())
        sql += QStringLiteral("\nWHERE ") + where.join(QStringLiteral(" AND "));
    Text = formatted(sql);
    return true;
}

void TfrmField::CopyNames()
{
    QString text;
    // The clipboard is replaced only when a text was made, so a cancelled alias question or a
    // focus outside the two lists leaves it as it was.
    if (CopyNamesText(QApplication::focusWidget(), text))
        QApplication::clipboard()->setText(text);
}

void TfrmField::CopySelect()
{
    QString text;
    if (SelectText(text))
        QApplication::clipboard()->setText(text);
}

void TfrmField::CopyInsert()
{
    QString text;
    if (InsertText(text))
        QApplication::clipboard()->setText(text);
}

void TfrmField::CopyUpdate()
{
    QString text;
    if (UpdateText(text))
        QApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Events and settings

bool TfrmField::event(QEvent *e)
{
    // A reload request reads the tables again without restoring the selection, which also leaves
    // the column list empty. ReadAgain is the variant that keeps the chosen tables.
    if (e->type() == KvEventType(KV_WM_RELOAD)) {
        KvGuard([this] { LoadTableList(); });
        return true;
    }
    return QWidget::event(e);
}

bool TfrmField::eventFilter(QObject *Watched, QEvent *e)
{
    // The copy key on a list copies as the palette's copy command does: the lists' own copy and
    // the main window's copy command (whose key it is) do not get it.
    if ((Watched == lstTable || Watched == lstColumn) &&
        (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // An action without a shortcut has an empty sequence; the first test keeps that from being
        // compared with a key at all.
        if (!mnuCopy->shortcut().isEmpty() && QKeySequence(k->keyCombination()) == mnuCopy->shortcut()) {
            // Qt asks with ShortcutOverride first, and accepting it makes the key arrive as an
            // ordinary KeyPress and not as a shortcut. Copying on the KeyPress alone means one
            // copy for each press.
            if (e->type() == QEvent::KeyPress)
                KvGuard([this] { CopyNames(); });
            e->accept();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, e);
}

void TfrmField::LoadWindowSettings()
{
    // Without a registry or its key, the sizes set in the constructor stay in force.
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvLoadCursorBounds(this);
    // Never narrower than the splitter lets the list become.
    const int tableWidth = qMax(SettingsRegistry->GetInteger(QStringLiteral("TableWidth"), kTableWidth), 30);
    // width() is read after the window's bounds have been loaded, so the split fits the size in
    // use now. A width of 460 with a table list of 180 leaves 280 for the columns; in a very
    // narrow window they still get 30.
    spl1->setSizes({tableWidth, qMax(width() - tableWidth, 30)});
    SettingsRegistry->CloseKey();
}

void TfrmField::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvSaveCursorBounds(this);
    // The first splitter size is the table list's width, the one LoadWindowSettings reads back.
    // The column side is not stored because it is worked out from the window's width.
    SettingsRegistry->WriteInteger(QStringLiteral("TableWidth"), spl1->sizes().value(0));
    SettingsRegistry->CloseKey();
}

// The SQL window's query builder pane: the builder with its tool bar (statement kind, add and
// remove tables), the column grid with its tool bar, and the commands that reach the builder.
#include "fobject.h"
#include "fmain.h"
#include "fsql.h"
#include "fworkspace.h"
#include "kvsub_types.h"
#include "fsqlbldc.h"
#include "ftablelist.h"
#include "kvcomctrls.h"
#include "kvgrid.h"
#include "kvforms.h"
#include "kvmemo.h"
#include "kvsqlbld_designer.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

// The two arrays are parallel: entry i of the captions belongs to entry i of the values. The menu
// loop in createBuilderPane runs to a literal 5 and the check marks look up the value by action
// position, so a new kind needs an entry in both arrays at the same place and a higher loop limit.
const char *const kSQLTypes[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE VIEW"};
const TkvSQLType kSQLTypeValues[] = {sqltSelect, sqltInsert, sqltUpdate, sqltDelete, sqltCreateView};

// The style hint matters when the named family is not installed: Qt then looks for a monospaced
// substitute instead of a proportional one.
QFont fixedFont(const QString &Name, int Size)
{
    QFont f(Name, Size);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    return f;
}

} // namespace

// Needs pnlBuild to exist already, without a layout, since the splitter and the layout are put on
// it. The widgets come first, then the menus and connections, and the action states last, because
// updateBuilderActions reads the builder's model.
void TfrmSQL::createBuilderPane()
{
    actInsTable = new QAction(QStringLiteral("テーブル追加(&I)"), this);
    actInsTable->setObjectName(QStringLiteral("actInsTable"));
    actDelTable = new QAction(QStringLiteral("テーブル削除(&D)"), this);
    actDelTable->setObjectName(QStringLiteral("actDelTable"));
    addAction(actInsTable);
    addAction(actDelTable);

    // The drawing with its tool bar.
    pnlDesign = new QWidget;
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    tolDesign = new QToolBar(pnlDesign);
    tolDesign->setObjectName(QStringLiteral("tolDesign"));
    tolDesign->setOrientation(Qt::Vertical);
    tolDesign->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With an action the button takes its text and enabled state from that action, so
    // updateBuilderActions governs the tool bar and the pop-up menu at once. Without one the
    // button only carries the text, and its click is connected further down.
    auto tool = [](QToolBar *bar, const char *name, const QString &text, QAction *action) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        if (action)
            b->setDefaultAction(action);
        else
            b->setText(text);
        b->setToolTip(text);
        bar->addWidget(b);
        return b;
    };
    btnSQLType = tool(tolDesign, "btnSQLType", QStringLiteral("SQLタイプ選択"), nullptr);
    btnInsTable = tool(tolDesign, "btnInsTable", QString(), actInsTable);
    btnDelTable = tool(tolDesign, "btnDelTable", QString(), actDelTable);
    SQLDesign = new TkvSQLDesigner(pnlDesign);
    SQLDesign->setFont(fixedFont(Option.DiagramFontName, Option.DiagramFontSize));
    // Without this policy the widget would not emit customContextMenuRequested, and the pop-up
    // menu connected below would not open.
    SQLDesign->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *designLayout = new QHBoxLayout(pnlDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    designLayout->addWidget(tolDesign);
    designLayout->addWidget(SQLDesign, 1);

    // The column grid with its tool bar.
    auto *pnlColumn = new QWidget;
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    tolColumn = new QToolBar(pnlColumn);
    tolColumn->setObjectName(QStringLiteral("tolColumn"));
    tolColumn->setOrientation(Qt::Vertical);
    tolColumn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnInsColumn = tool(tolColumn, "btnInsColumn", QStringLiteral("列の追加"), nullptr);
    btnDelColumn = tool(tolColumn, "btnDelColumn", QStringLiteral("列の削除"), nullptr);
    btnUpColumn = tool(tolColumn, "btnUpColumn", QStringLiteral("上に移動"), nullptr);
    btnDownColumn = tool(tolColumn, "btnDownColumn", QStringLiteral("下に移動"), nullptr);
    grdColumn = new TkvStringGrid(pnlColumn);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetGridMode(geAccess);
    grdColumn->setFont(fixedFont(Option.GridFontName, Option.GridFontSize));
    // The row height follows the font size: a size of 10 gives rows of 24 pixels.
    grdColumn->verticalHeader()->setDefaultSectionSize(Option.GridFontSize + 6 + 8);
    grdColumn->verticalHeader()->hide();
    SQLDesign->SetGrid(grdColumn);
    grdColumn->SetEditStyles(gcField, gePickList);
    grdColumn->SetEditStyles(gcShow, geCheckBox);
    grdColumn->SetEditStyles(gcSort, geDropList);
    grdColumn->SetEditStyles(gcGroup, geDropList);
    auto *columnLayout = new QHBoxLayout(pnlColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(tolColumn);
    columnLayout->addWidget(grdColumn, 1);

    splDesign = new QSplitter(Qt::Vertical, pnlBuild);
    splDesign->setObjectName(QStringLiteral("splDesign"));
    splDesign->addWidget(pnlDesign);
    splDesign->addWidget(pnlColumn);
    splDesign->setChildrenCollapsible(false);
    // Height gained when the window grows goes to the column grid; the drawing keeps the height
    // the user gave it.
    splDesign->setStretchFactor(0, 0);
    splDesign->setStretchFactor(1, 1);
    auto *buildLayout = new QVBoxLayout(pnlBuild);
    buildLayout->setContentsMargins(0, 0, 0, 0);
    buildLayout->addWidget(splDesign);

    // The builder's pop-up menu and the statement kinds.
    popSQLDesign = new QMenu(this);
    popSQLDesign->setObjectName(QStringLiteral("popSQLDesign"));
    popSQLDesign->addAction(actInsTable);
    popSQLDesign->addAction(actDelTable);
    connect(SQLDesign, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Refreshed just before the menu opens, so that the delete entry matches the selection at
        // this moment.
        updateBuilderActions();
        popSQLDesign->popup(SQLDesign->mapToGlobal(pos));
    });
    popSQLType = new QMenu(this);
    popSQLType->setObjectName(QStringLiteral("popSQLType"));
    // An action group is exclusive by default, so checking one kind unchecks the others.
    auto *group = new QActionGroup(popSQLType);
    for (int i = 0; i < 5; ++i) {
        QAction *a = popSQLType->addAction(QLatin1String(kSQLTypes[i]));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { KvGuard([&] { SQLTypeSelect(int(kSQLTypeValues[i])); }); });
    }
    // A click checks its action at once, even when SQLTypeSelect then gives up because the view
    // name was cancelled. Setting the marks from the model at each opening brings them back to the
    // kind in force.
    connect(popSQLType, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> items = popSQLType->actions();
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(kSQLTypeValues[i] == SQLDesign->Model()->SQLType());
    });
    connect(btnSQLType, &QToolButton::clicked, this,
            [this] { popSQLType->popup(btnSQLType->mapToGlobal(QPoint(0, btnSQLType->height()))); });

    connect(btnInsColumn, &QToolButton::clicked, this, [this] { KvGuard([this] { btnInsColumnClick(); }); });
    connect(btnDelColumn, &QToolButton::clicked, this, [this] { KvGuard([this] { btnDelColumnClick(); }); });
    connect(btnUpColumn, &QToolButton::clicked, this, [this] { KvGuard([this] { btnUpColumnClick(); }); });
    connect(btnDownColumn, &QToolButton::clicked, this, [this] { KvGuard([this] { btnDownColumnClick(); }); });
    connect(actInsTable, &QAction::triggered, this, [this] { KvGuard([this] { actInsTableExecute(); }); });
    connect(actDelTable, &QAction::triggered, this, [this] { KvGuard([this] { actDelTableExecute(); }); });
    SQLDesign->OnDragOver = [this](QObject *Source) { return DesignDragOver(Source); };
    SQLDesign->OnDragDrop = [this](QObject *Source) { DesignDragDrop(Source); };
    SQLDesign->OnConnectDblClick = [this](TkvSQLBuildConnect *c) { EditConnect(c); };
    // The handler already installed is captured while the right-hand side is evaluated, before the
    // assignment replaces it. It is called first, and the actions are refreshed after it; dropping
    // it would cut off whoever set it.
    SQLDesign->Model()->OnDrawingChanged = [this, previous = SQLDesign->Model()->OnDrawingChanged] {
        if (previous)
            previous();
        updateBuilderActions();
    };
    updateBuilderActions();
}

// INSERT, UPDATE and DELETE work on a single table, so adding is enabled for them only while the
// drawing is empty; SELECT and CREATE VIEW can take more at any time.
void TfrmSQL::updateBuilderActions()
{
    const TkvSQLDesignModel *m = SQLDesign->Model();
    actInsTable->setEnabled(m->Tables().isEmpty() || m->SQLType() == sqltSelect || m->SQLType() == sqltCreateView);
    actDelTable->setEnabled(m->Selected() != nullptr);
}

// Common end of the add command and of a drop. Without a database nothing is added and 0 is
// returned. Three names under SELECT return 3; the same three under UPDATE stop after the first
// and return 1.
int TfrmSQL::AddDesignTables(const QStringList &Names)
{
    if (!SQLDesign->Database())
        return 0;
    const TkvSQLType kind = SQLDesign->Model()->SQLType();
    const bool single = kind == sqltInsert || kind == sqltUpdate || kind == sqltDelete;
    int added = 0;
    for (const QString &name : Names) {
        SQLDesign->AddTable(name);
        ++added;
        if (single)
            break;
    }
    // The SQL is rebuilt once for the whole batch, and left alone when no name came in.
    if (added > 0)
        SQLDesign->DesignToSQL();
    updateBuilderActions();
    return added;
}

void TfrmSQL::actInsTableExecute()
{
    // The method is public and can be called without going through the action, so the state is
    // recomputed and checked here too. FOwner becomes null once the connection window is gone, and
    // the table chooser needs it.
    updateBuilderActions();
    if (!actInsTable->isEnabled() || !FOwner)
        return;
    QList<TkvChosenTable> chosen;
    if (!TfrmTableList::ShowWindow(FOwner, chosen))
        return;
    QStringList names;
    for (const TkvChosenTable &t : chosen)
        names << t.QuotedName();
    AddDesignTables(names);
}

void TfrmSQL::actDelTableExecute()
{
    SQLDesign->DeleteSelected();
    updateBuilderActions();
}

// A cancelled dialog leaves both the lines and the SQL untouched. After a change the lines are
// repainted and the statement rebuilt, as the join is part of both.
bool TfrmSQL::EditConnect(TkvSQLBuildConnect *Connect)
{
    if (!TfrmSQLBldConnect::ShowWindow(Connect))
        return false;
    SQLDesign->RepaintConnects();
    SQLDesign->DesignToSQL();
    return true;
}

void TfrmSQL::SQLTypeSelect(int Kind)
{
    TkvSQLDesignModel *m = SQLDesign->Model();
    const auto kind = TkvSQLType(Kind);
    if (kind == sqltCreateView) {
        QString name = m->ViewName();
        // Cancelling leaves before SetSQLType, so the previous kind and drawing stay.
        if (!InputBoxEx(ApplicationTitle(), QStringLiteral("ビュー名"), name))
            return;
        m->SetViewName(name);
    }
    // Between SELECT and CREATE VIEW the drawing stays; the other kinds start afresh.
    const bool keep = (kind == sqltSelect && m->SQLType() == sqltCreateView)
        || (kind == sqltCreateView && m->SQLType() == sqltSelect);
    // The flag is held only around SetSQLType and must be cleared straight after it. SELECT to
    // CREATE VIEW sets it; SELECT to UPDATE does not.
    if (keep)
        m->SetSQLDesign(true);
    // The test for keep compares with the old kind, so it has to come before this call.
    m->SetSQLType(kind);
    if (keep)
        m->SetSQLDesign(false);
    SQLDesign->SyncDrawing();
    // For INSERT, UPDATE and DELETE no statement is built here; that happens when AddDesignTables
    // adds a table.
    if (kind == sqltSelect || kind == sqltCreateView)
        SQLDesign->DesignToSQL();
    updateBuilderActions();
}

namespace {

// The grid's data rows without the empty input row.
QList<TkvSQLGridRow> dataRows(const TkvSQLDesignModel *Model)
{
    // This is a copy: the callers edit it freely and the model changes only when they hand it to
    // SetRows. The empty check is needed because removeLast must not be called on an empty list.
    QList<TkvSQLGridRow> rows = Model->Rows();
    if (!rows.isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

void TfrmSQL::btnInsColumnClick()
{
    grdColumn->setFocus();
    QList<TkvSQLGridRow> rows = dataRows(SQLDesign->Model());
    // Grid row 1 is list index 0. With three data rows and the cursor on grid row 2, the new row
    // goes in at index 1 and the cursor stays on row 2. On the input row, grid row 4, the index is
    // 3 and the row is appended.
    const int at = qBound(0, grdColumn->Row() - 1, int(rows.size()));
    rows.insert(at, TkvSQLGridRow());
    SQLDesign->SetRows(rows);
    grdColumn->SetRow(at + 1);
}

void TfrmSQL::btnDelColumnClick()
{
    QList<TkvSQLGridRow> rows = dataRows(SQLDesign->Model());
    const int at = grdColumn->Row() - 1;
    if (at >= 0 && at < rows.size())
        rows.removeAt(at);
    // On the input row there is nothing to delete: its cells are emptied.
    SQLDesign->SetRows(rows);
    // The cursor stays in place, now on the row that moved up. Deleting the last of three rows
    // gives at = 2 with two rows left, so the cursor lands on grid row 3, the input row.
    grdColumn->SetRow(qMin(at, int(rows.size())) + 1);
    SQLDesign->DesignToSQL();
}

void TfrmSQL::btnUpColumnClick()
{
    QList<TkvSQLGridRow> rows = dataRows(SQLDesign->Model());
    const int at = grdColumn->Row() - 1;
    // The first data row has nothing above it, and the input row lies past the end of the list, so
    // both are refused.
    if (at < 1 || at >= rows.size())
        return;
    rows.swapItemsAt(at, at - 1);
    SQLDesign->SetRows(rows);
    // The moved row is now at index at - 1, which is grid row at: from grid row 3 the cursor
    // follows it to row 2.
    grdColumn->SetRow(at);
    SQLDesign->DesignToSQL();
}

void TfrmSQL::btnDownColumnClick()
{
    QList<TkvSQLGridRow> rows = dataRows(SQLDesign->Model());
    const int at = grdColumn->Row() - 1;
    // The last data row is refused as well, or it would change places with the input row. With
    // three rows, grid row 3 gives 2 + 1 >= 3.
    if (at < 0 || at + 1 >= rows.size())
        return;
    rows.swapItemsAt(at, at + 1);
    SQLDesign->SetRows(rows);
    // The moved row is now at index at + 1, hence grid row at + 2: from grid row 2 the cursor
    // follows it to row 3.
    grdColumn->SetRow(at + 2);
    SQLDesign->DesignToSQL();
}

// Accepts by the identity of the source list alone; which kinds of object are being dragged is
// sorted out at the drop.
bool TfrmSQL::DesignDragOver(QObject *Source) const
{
    if (!Source)
        return false;
    if (FOwner && Source == static_cast<QObject *>(FOwner->lstObject))
        return true;
    const auto *m = dynamic_cast<TfrmMain *>(KvMainWindow());
    return m && Source == m->lstWorkSpace;
}

int TfrmSQL::DesignDragDrop(QObject *Source)
{
    // Checked again because the method can be called directly. A drag holding no table or view
    // ends with an empty name list, so 0 is returned and the SQL is not rebuilt.
    if (!DesignDragOver(Source))
        return 0;
    // Only tables and views become boxes; each name part is quoted as it needs.
    auto name = [](const QString &Schema, const QString &Name) -> QString {
        // The parts are quoted one by one before joining, so that the dot added here stays a
        // separator.
        return KvQuoteNamePart(Schema) + QLatin1Char('.') + KvQuoteNamePart(Name);
    };
    QStringList names;
    if (FOwner && Source == static_cast<QObject *>(FOwner->lstObject)) {
        for (int i : FOwner->SelectedRows()) {
            const TkvObjectRow row = FOwner->Row(i);
            if (row.ImageIndex == otTable || row.ImageIndex == otView)
                names << name(row.Sub(0), row.Caption);
        }
    } else if (auto *list = qobject_cast<QTreeWidget *>(Source)) {
        // Work-space rows: the kind in the first column, then the object's name and its schema.
        for (QTreeWidgetItem *item : list->selectedItems()) {
            // The kind is read from the item's data, not from its visible text. Schema is column 2
            // and name is column 1, so they are passed in the reverse of their column order.
            const int code = item->data(0, Qt::UserRole).toInt();
            if (code == otTable || code == otView)
                names << name(item->text(2), item->text(1));
        }
    }
    // For INSERT, UPDATE and DELETE only the first name collected is used, so the order of the
    // selection decides which table that is.
    return AddDesignTables(names);
}

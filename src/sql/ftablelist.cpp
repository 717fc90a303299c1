/*
 * Lets the user pick objects of one schema from a list read from the PostgreSQL catalogue, and
 * hands back the picks as schema, name and type code. ShowWindow builds the dialog, whose
 * constructor restores the settings, fills the schema box and loads the list before the dialog is
 * shown. From then on a change of schema, kind toggle or find text runs LoadTableList again, which
 * asks TableListSQL for the query and KvAddObjectRows for the rows. The destructor writes the
 * settings back. The free functions at the top quote names, build toggles, fill lists and keep
 * window bounds, and need no dialog of this class.
 */
#include "ftablelist.h"

#include "fobject.h"
#include "kvsub_quote.h"
#include "kvevents.h"
#include "kvforms.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("表の選択");
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\TABLELIST");
// Item data role that holds the object type code: KvAddObjectRows writes it and SelectedTables
// reads it back.
constexpr int kTypeRole = Qt::UserRole;

// The chooser ShowWindow is running. It is set after construction, so it does not yet point to the
// new dialog while the constructor loads its list.
TfrmTableList *GCurrent = nullptr;

// The server's keywords that cannot stand bare for a table or column name (its reserved words
// and those that may only name types and functions).
const QSet<QString> &reservedNames()
{
    // The words are in lower case and the lookup is case-sensitive, so a new entry has to be
    // written in lower case too.
    static const QSet<QString> words{
        "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "both", "case", "cast",
        "check", "collate", "column", "constraint", "create", "current_catalog", "current_date", "current_role",
        "current_time", "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do",
        "else", "end", "except", "false", "fetch", "for", "foreign", "from", "grant", "group", "having", "in",
        "initially", "intersect", "into", "lateral", "leading", "limit", "localtime", "localtimestamp", "not",
        "null", "offset", "on", "only", "or", "order", "placing", "primary", "references", "returning", "select",
        "session_user", "some", "symmetric", "system_user", "table", "then", "to", "trailing", "true", "union",
        "unique", "user", "using", "variadic", "when", "where", "window", "with",
        // may name types and functions only
        "authorization", "binary", "collation", "concurrently", "cross", "current_schema", "freeze", "full",
        "ilike", "inner", "is", "isnull", "join", "left", "like", "natural", "notnull", "outer", "overlaps",
        "right", "similar", "tablesample", "verbose"};
    return words;
}

} // namespace

QString KvQuoteNamePart(const QString &Name)
{
    // KvQuoteName decides first. If it changed the name, its result is returned as it is, so a
    // name never gets two pairs of quotes. If it left a reserved word such as user bare, the
    // quotes are added here, giving "user". The words in the set hold no quote character, so
    // nothing inside needs doubling.
    const QString q = KvQuoteName(Name);
    if (q == Name && reservedNames().contains(Name))
        return QLatin1Char('"') + Name + QLatin1Char('"');
    return q;
}

QString TkvChosenTable::QuotedName() const
{
    // Each part on its own: a name holding "." or a quote must stay one identifier.
    return Schema.isEmpty() ? KvQuoteNamePart(Name) : KvQuoteNamePart(Schema) + QLatin1Char('.') + KvQuoteNamePart(Name);
}

// Without a main window the icon is empty, so callers can build their widgets without testing for
// one.
QIcon KvListImage(int Index)
{
    IkvMainWindow *m = KvMainWindow();
    return m ? m->ImageIcon(Index) : QIcon();
}

// The bar owns the action. Setting the check mark in code does not emit triggered, so callers may
// change the starting state later without setting off a reload.
QAction *KvAddKindToggle(QToolBar *Bar, const QString &Name, const QString &Text, int Image)
{
    QAction *a = Bar->addAction(KvListImage(Image), Text);
    a->setObjectName(Name);
    a->setToolTip(Text);
    a->setCheckable(true);
    a->setChecked(true);
    return a;
}

void KvAddObjectRows(QListWidget *List, TkvQuery *Query, const QString &Find)
{
    // Both sides are put in lower case and the text may stand anywhere in the name: " Ord "
    // becomes "ord" and keeps "T_ORDER".
    const QString find = Find.trimmed().toLower();
    for (Query->First(); !Query->Eof(); Query->Next()) {
        const QString name = Query->AsString(0);
        if (!find.isEmpty() && !name.toLower().contains(find))
            continue;
        auto *item = new QListWidgetItem(name);
        // The second column is the kind as text, such as VIEW. Its code serves twice, as the
        // stored type and as the index of the image.
        const int code = GetObjectTypeCode(Query->AsString(1));
        item->setData(kTypeRole, code);
        item->setIcon(KvListImage(code));
        // The item was created without a parent; from here the list owns it.
        List->addItem(item);
    }
}

bool KvIsEnterPress(const QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    // The cast is valid only because the type was tested above. Key_Return is the main key and
    // Key_Enter the one on the keypad.
    const int key = static_cast<const QKeyEvent *>(Event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The caller must have opened the settings key and closes it afterwards; values that are missing
// fall back to the window's present size and the normal state.
void KvLoadCursorBounds(QWidget *Window)
{
    // The normal place first, also for a window that opens maximized: restored, it goes there.
    const int caption = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The corner lies one caption height left of and above the pointer, so the window opens with
    // the pointer near its top left. With a caption of 24 and the pointer at (500, 300) the corner
    // is (476, 276), before KvFitOnScreen adjusts it.
    const QPoint p = QCursor::pos() - QPoint(caption, caption);
    KvMarkSizeStoredIfKept(Window);
    const QSize size(SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()),
                     SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()));
    const QRect r = KvFitOnScreen(QRect(p, size), KvMinimumSizeOf(Window));
    Window->move(r.topLeft());
    Window->resize(r.size());
    if (SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0) == 2)
        Window->setWindowState(Qt::WindowMaximized);
}

// Needs the settings key open, like KvLoadCursorBounds.
bool KvSaveCursorBounds(const QWidget *Window)
{
    const bool maximized = Window->windowState() & Qt::WindowMaximized;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
    // In the maximized state the present bounds are those of the maximized window. Skipping them
    // keeps the stored normal size for the next restore.
    if (!maximized) {
        SettingsRegistry->WriteInteger(QStringLiteral("Left"), Window->x());
        SettingsRegistry->WriteInteger(QStringLiteral("Top"), Window->y());
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), Window->width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), Window->height());
    }
    return !maximized;
}

TfrmTableList *TfrmTableList::Current()
{
    return GCurrent;
}

// The order of the steps matters. The toggles get their state from the server and then from the
// settings before the first LoadTableList, because the query is built from them. A null AOwner
// gives an empty chooser without schemas.
TfrmTableList::TfrmTableList(TfrmObject *AOwner)
    : QDialog(AOwner ? AOwner->window() : nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                                                       Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmTableList"));
    setWindowTitle(kCaption + QStringLiteral(" - ") + (AOwner ? AOwner->ConnectionKey() : QString()));
    setWindowIcon(KvListImage(12));
    resize(300, 420);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOk = tolCmd->addAction(KvListImage(28), QStringLiteral("選択(&O)"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("選択"));
    btnExit = tolCmd->addAction(KvListImage(42), QStringLiteral("終了(&X)"));
    btnExit->setObjectName(QStringLiteral("btnExit"));

    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    btnTable = KvAddKindToggle(tolOption, QStringLiteral("btnTable"), QStringLiteral("テーブル表示"), 45);
    btnView = KvAddKindToggle(tolOption, QStringLiteral("btnView"), QStringLiteral("ビュー表示"), 47);
    btnMView = KvAddKindToggle(tolOption, QStringLiteral("btnMView"), QStringLiteral("マテリアライズドビュー表示"), 61);
    btnSynonym = KvAddKindToggle(tolOption, QStringLiteral("btnSynonym"), QStringLiteral("シノニム"), 60);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlTop);
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    cmbSchema = new TkvComboBox(pnlTop);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(false);
    cmbSchema->setMaxVisibleItems(20);
    lblFind = new QLabel(QStringLiteral("検　索"), pnlTop);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFindTable = new TkvStrEdit(pnlTop);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    // A search runs the catalogue query again, because the find text is applied while rows are
    // added and not to rows already listed.
    KvSetSearchBox(txtFindTable, [this] { LoadTableList(); });
    lblOwner->setBuddy(cmbSchema);
    lblFind->setBuddy(txtFindTable);
    auto *grid = new QGridLayout(pnlTop);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->addWidget(lblOwner, 0, 0);
    grid->addWidget(cmbSchema, 0, 1);
    grid->addWidget(lblFind, 1, 0);
    grid->addWidget(txtFindTable, 1, 1);
    grid->setColumnStretch(1, 1);

    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list sorts the items itself, so the order on screen, which is also the order of the
    // result, does not rest on the ORDER BY of the query.
    lstTable->setSortingEnabled(true);
    lstTable->setUniformItemSizes(true);
    lstTable->setIconSize(QSize(16, 16));

    auto *bars = new QHBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->addWidget(tolCmd);
    bars->addStretch(1);
    bars->addWidget(tolOption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bars);
    layout->addWidget(pnlTop);
    layout->addWidget(lstTable, 1);

    // The kinds this server has: materialized views from 9.3, synonyms on Advanced Server only.
    const int dbVer = AOwner ? AOwner->DBVer : 0;
    const bool plus = AOwner && AOwner->g_bPostgresPlus;
    // A kind the server lacks is both hidden and released. TableListSQL and LoadTableList test
    // both, through QAction::isVisible, which reports the action's own flag and not whether the
    // window is on screen. The test therefore already works here, before the dialog is shown.
    btnMView->setVisible(dbVer >= kvMaterializedViewVersion);
    btnMView->setChecked(dbVer >= kvMaterializedViewVersion);
    btnSynonym->setVisible(plus);
    btnSynonym->setChecked(plus);

    // Input as typed, or in lower case (the option UserUpperName).
    txtFindTable->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);

    connect(btnOk, &QAction::triggered, this, [this] { accept(); });
    connect(btnExit, &QAction::triggered, this, [this] { reject(); });
    connect(lstTable, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // triggered comes from a user's click and not from setChecked, so neither the settings nor
    // toggleClicked can start a second reload through this connection.
    for (QAction *t : {btnTable, btnView, btnMView, btnSynonym})
        connect(t, &QAction::triggered, this, [this, t] { KvGuard([this, t] { toggleClicked(t); }); });

    LoadWindowSettings();
    if (AOwner) {
        QStringList schemas;
        AOwner->GetSchemaInfo(schemas, false);
        schemas.sort();
        cmbSchema->addItems(schemas);
        // When the logon schema is not in the box, findText gives -1 and nothing is chosen; the
        // query then gets an empty schema name.
        cmbSchema->setCurrentIndex(cmbSchema->findText(AOwner->LogonSchema()));
        // This first load is not guarded. If the query raises, the exception leaves the
        // constructor, so the destructor does not run and no settings are written.
        LoadTableList();
    }
    // Connected last, so that filling the box and choosing the logon schema above do not query the
    // server; the list has been loaded once by then.
    connect(cmbSchema, &QComboBox::currentIndexChanged, this, [this] { KvGuard([this] { LoadTableList(); }); });
}

// The pointer is cleared only when it is this dialog's own, since a chooser can also be built
// without ShowWindow. The toggles and the list still exist in this body, as QWidget deletes its
// children later, so their state can be saved.
TfrmTableList::~TfrmTableList()
{
    if (GCurrent == this)
        GCurrent = nullptr;
    SaveWindowSettings();
}

bool TfrmTableList::ShowWindow(TfrmObject *AOwner, QList<TkvChosenTable> &TableList)
{
    std::unique_ptr<TfrmTableList> w;
    {
        // The inner block ends the wait cursor before exec, so it covers the loading and not the
        // time the user spends choosing.
        TkvWaitCursor wait;
        w = std::make_unique<TfrmTableList>(AOwner);
    }
    GCurrent = w.get();
    const bool ok = w->exec() == QDialog::Accepted;
    // The picks are read while the dialog still exists. Accepting with nothing selected returns
    // true and adds nothing.
    if (ok)
        TableList += w->SelectedTables();
    return ok;
}

// Builds the query from the toggles alone; the schema stays a parameter and the find text is not
// part of it. The result has two columns, name and kind, as KvAddObjectRows expects.
QString TfrmTableList::TableListSQL() const
{
    QStringList kinds;
    if (btnTable->isChecked()) {
        // PostgreSQL's relkind codes: r is an ordinary table, t a TOAST table and f a foreign
        // table. The CASE below maps them to TABLE, so a kind added here needs a WHEN there too.
        kinds << QStringLiteral("'r'") << QStringLiteral("'t'") << QStringLiteral("'f'");
        // Partitioned tables (from 10) are tables to the user as well.
        if (FOwner && FOwner->ServerVersion >= kvPartitionedTableVersion)
            kinds << QStringLiteral("'p'");
    }
    if (btnView->isChecked())
        kinds << QStringLiteral("'v'");
    if (btnMView->isChecked() && btnMView->isVisible())
        kinds << QStringLiteral("'m'");
    // The kinds go into IN (...), which must not be empty in PostgreSQL. LoadWindowSettings and
    // toggleClicked see to it that the table or the view toggle is down, which puts at least one
    // kind in the list.
    QStringList parts{QStringLiteral("SELECT  Cls.relname"),
                      QStringLiteral("        CASE"),
                      QStringLiteral("          WHEN Cls.relkind = 'r' THEN 'TABLE'"),
                      QStringLiteral("          WHEN Cls.relkind = 't' THEN 'TABLE'"),
                      QStringLiteral("          WHEN Cls.relkind = 'f' THEN 'TABLE'"),
                      QStringLiteral("          WHEN Cls.relkind = 'p' THEN 'TABLE'"),
                      QStringLiteral("          WHEN Cls.relkind = 'v' THEN 'VIEW'"),
                      QStringLiteral("          WHEN Cls.relkind = 'm' THEN 'MATERIALIZED VIEW'"),
                      QStringLiteral("        END               AS ObjType"),
                      QStringLiteral("FROM    pg_class          AS Cls"),
                      QStringLiteral("LEFT JOIN pg_namespace    AS Nms"),
                      QStringLiteral("  ON  Cls.relnamespace    =   Nms.oid"),
                      QStringLiteral("WHERE   Cls.relkind       IN  (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')'),
                      QStringLiteral("AND     Nms.nspname       =   :OWNER")};
    // Adds the comma that parts relname from the CASE after it.
    parts[0] += QLatin1Char(',');
    // The second half must give the same two columns as the first. Both halves name :OWNER, for
    // which LoadTableList passes one value, the schema.
    if (btnSynonym->isChecked() && btnSynonym->isVisible())
        parts << QStringLiteral("UNION") << QStringLiteral("SELECT  Syn.synname,") << QStringLiteral("'SYNONYM'")
              << QStringLiteral("FROM    pg_synonym     AS Syn") << QStringLiteral("LEFT JOIN pg_namespace AS Nms")
              << QStringLiteral("  ON  Syn.synnamespace =  Nms.oid") << QStringLiteral("WHERE   Nms.nspname    =  :OWNER");
    // Stands after the UNION and so orders the joined result by name.
    parts << QStringLiteral("ORDER BY 1");
    // The pieces become one line, so none of them may hold a "--" comment: it would swallow the
    // rest of the query.
    return parts.join(QLatin1Char(' '));
}

void TfrmTableList::LoadTableList()
{
    if (!FOwner)
        return;
    TkvWaitCursor wait;
    lstTable->setUpdatesEnabled(false);
    lstTable->clear();
    // Runs on each way out from here, the early return and a raised error included: without it a
    // failing query would leave the list frozen and the owner's qryExec open. The rows are copied
    // into the list before it closes the query.
    const auto done = qScopeGuard([this] {
        FOwner->qryExec->Close();
        lstTable->setUpdatesEnabled(true);
    });
    // With no kind asked for (settings that left both main toggles up) there is nothing to read.
    if (!btnTable->isChecked() && !btnView->isChecked() && !(btnMView->isChecked() && btnMView->isVisible()) &&
        !(btnSynonym->isChecked() && btnSynonym->isVisible()))
        return;
    KvAddObjectRows(lstTable, FOwner->OpenSQL(TableListSQL(), {cmbSchema->currentText()}), txtFindTable->text());
}

QList<TkvChosenTable> TfrmTableList::SelectedTables() const
{
    QList<TkvChosenTable> list;
    // The schema comes from the box and not from the items. That holds because a change of the box
    // reloads the list, and LoadTableList empties it before it queries.
    const QString schema = cmbSchema->currentText();
    for (int i = 0; i < lstTable->count(); ++i) {
        const QListWidgetItem *item = lstTable->item(i);
        if (item->isSelected())
            list << TkvChosenTable{schema, item->text(), item->data(kTypeRole).toInt()};
    }
    return list;
}

// The clicked button has already changed state when this runs. With tables down and views up, a
// click on tables leaves both up, so tables is pressed again and the list is read as before.
void TfrmTableList::toggleClicked(QAction *Toggle)
{
    // One of the two main kinds always stays down.
    if (!btnTable->isChecked() && !btnView->isChecked())
        Toggle->setChecked(true);
    LoadTableList();
}

bool TfrmTableList::event(QEvent *e)
{
    if (e->type() == KvEventType(KV_WM_RELOAD)) {
        // A reload asked for from outside by this event reads the same schema and kinds again; the
        // event counts as handled and does not go on to QDialog.
        KvGuard([this] { LoadTableList(); });
        return true;
    }
    return QDialog::event(e);
}

bool TfrmTableList::eventFilter(QObject *Watched, QEvent *e)
{
    return QDialog::eventFilter(Watched, e);
}

// Only the table and view toggles are restored. Those for materialized views and synonyms keep
// what the constructor set from the server.
void TfrmTableList::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvLoadCursorBounds(this);
    // The present state is the default, so without stored values both toggles stay down, as
    // KvAddKindToggle made them.
    btnTable->setChecked(SettingsRegistry->GetBool(QStringLiteral("ShowTable"), btnTable->isChecked()));
    btnView->setChecked(SettingsRegistry->GetBool(QStringLiteral("ShowView"), btnView->isChecked()));
    // Settings that leave both main kinds up would list nothing the user can switch back on.
    if (!btnTable->isChecked() && !btnView->isChecked())
        btnTable->setChecked(true);
    SettingsRegistry->CloseKey();
}

void TfrmTableList::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    // KvSaveCursorBounds writes the window state in either case; the values in this block go with
    // the normal bounds and keep their stored state when the window closes maximized.
    if (KvSaveCursorBounds(this)) {
        SettingsRegistry->WriteInteger(QStringLiteral("TableWidth"), lstTable->width());
        SettingsRegistry->WriteBool(QStringLiteral("ShowTable"), btnTable->isChecked());
        SettingsRegistry->WriteBool(QStringLiteral("ShowView"), btnView->isChecked());
    }
    SettingsRegistry->CloseKey();
}

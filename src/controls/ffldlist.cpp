/*
 * Lets the user sort a table's columns into two lists, available and chosen, and hands the chosen
 * ones back. ShowWindow drives it all: it builds the dialog, reads the column names from the
 * PostgreSQL catalogue, splits them by the caller's FieldList, restores the stored size and runs
 * the dialog modally. Buttons, double clicks and keys all end in MoveItems, so the lists
 * themselves hold the state and no separate model is kept. The size is written back on the way
 * out, whichever way ShowWindow is left.
 */
#include "ffldlist.h"
#include "kvsub_layout.h"

#include "kvdb.h"
#include "kvforms.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvdb_savepoint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
const char *const LayoutKey = "\\Software\\Marlowen\\KVP2R\\GUI\\FIELDLIST";

// Moves items in their source order to the end of the other list, so the order in which columns
// are added is the order they are returned in.
void MoveItems(TkvListBox *from, TkvListBox *to, bool selectedOnly)
{
    for (int i = 0; i < from->count();) {
        QListWidgetItem *item = from->item(i);
        if (!selectedOnly || item->isSelected()) {
            // takeItem gives up ownership, so the item must be deleted here. The index stays put
            // because the next item slides into the freed row; advancing it would skip that one.
            to->addItem(from->takeItem(i)->text());
            delete item;
        } else {
            ++i;
        }
    }
}
} // namespace

// The two version numbers are tested separately, DBVer for materialized views and ServerVersion
// for partitioned tables. With both at 90600 the list of kinds gains 'm' but not 'p'.
QString TfrmFieldList::ColumnSQL(int DBVer, int ServerVersion)
{
    // A dropped column keeps its row in pg_attribute, which is why attisdropped has to be tested.
    QStringList pieces{QStringLiteral("SELECT A.attname"),
                       QStringLiteral("FROM   pg_class            C"),
                       QStringLiteral("LEFT JOIN pg_namespace     N"),
                       QStringLiteral(" ON  C.relnamespace    =   N.oid"),
                       QStringLiteral("LEFT JOIN pg_attribute     A"),
                       QStringLiteral(" ON  C.oid             =   A.attrelid"),
                       QStringLiteral("WHERE  A.attisdropped  =   'false'"),
                       QStringLiteral("AND    C.relkind       IN  ("),
                       QStringLiteral("                               'r'"),
                       QStringLiteral("                             , 'v'"),
                       QStringLiteral("                             , 't'"),
                       QStringLiteral("                             , 'f'")};
    // Materialized views arrived with PostgreSQL 9.3, whose numbers start at 90300.
    if (DBVer > 90299)
        pieces << QStringLiteral("                             , 'm'");
    // Partitioned tables (relkind 'p', PostgreSQL 10 and later) have columns as well.
    if (ServerVersion >= 100000)
        pieces << QStringLiteral("                             , 'p'");
    // System columns have negative attnum values and are left out; sorting by attnum gives the
    // order in which the columns were defined.
    pieces << QStringLiteral("                           )")
           << QStringLiteral("AND    N.nspname       =   :SCHEMA")
           << QStringLiteral("AND    C.relname       =   :TBLNAME")
           << QStringLiteral("AND    A.attnum        >   0") << QStringLiteral("ORDER")
           << QStringLiteral("BY     A.attnum");
    // The leading space separates the pieces, some of which, such as ORDER and BY, would otherwise
    // run together.
    QString sql;
    for (const QString &p : pieces)
        sql += u' ' + p;
    return sql;
}

TfrmFieldList::TfrmFieldList(QWidget *parent) : QDialog(parent)
{
    resize(520, 380);
    IkvMainWindow *main = KvMainWindow();
    if (main)
        setWindowIcon(main->ImageIcon(12));

    pnlMain = new QWidget(this);
    lblField = new QLabel(QStringLiteral("選択可能な項目"), pnlMain);
    lblSelect = new QLabel(QStringLiteral("表示する項目"), pnlMain);
    lstField = new TkvListBox(pnlMain);
    lstSelect = new TkvListBox(pnlMain);
    for (TkvListBox *l : {lstField, lstSelect}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Both lists report their keys to eventFilter, which tells them apart by the object
        // pointer.
        l->installEventFilter(this);
    }
    tolMove = new QWidget(pnlMain);
    auto *tl = new QVBoxLayout(tolMove);
    tl->setContentsMargins(0, 0, 0, 0);
    // Each row holds the address of a member pointer, so the loop can create the button and fill
    // the member in one step. The members are unset until the loop has run, and the connects below
    // depend on it.
    const struct {
        QToolButton **button;
        const char *name;
        const char16_t *caption;
        int image;
    } buttons[] = {{&btnAllAdd, "btnAllAdd", u"全て追加", 34}, {&btnAdd, "btnAdd", u"追加", 33},
                   {&btnDel, "btnDel", u"削除", 32}, {&btnAllDel, "btnAllDel", u"全て削除", 31}};
    // The arrows point the way the columns go: adding moves them from the left-hand list to the
    // right-hand one, removing back to the left.
    for (const auto &b : buttons) {
        *b.button = new QToolButton(tolMove);
        (*b.button)->setObjectName(QLatin1String(b.name));
        (*b.button)->setToolTip(QString::fromUtf16(b.caption));
        (*b.button)->setText(QString::fromUtf16(b.caption));
        (*b.button)->setIcon(KvIcon(b.image));
        tl->addWidget(*b.button);
    }
    // The button strip is in no layout, and LayoutPanel moves it without sizing it, so it takes
    // its size here.
    tolMove->adjustSize();
    connect(btnAllAdd, &QToolButton::clicked, this, &TfrmFieldList::AllAdd);
    connect(btnAdd, &QToolButton::clicked, this, &TfrmFieldList::Add);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFieldList::Del);
    connect(btnAllDel, &QToolButton::clicked, this, &TfrmFieldList::AllDel);
    // A double click runs the same Add as the button and thus moves the whole selection at that
    // moment.
    connect(lstField, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::Add);
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::Del);
    // The panel's children are placed by hand, so its resize events must reach LayoutPanel.
    pnlMain->installEventFilter(this);

    btnOk = new QPushButton(QStringLiteral("選択(&S)"), this);
    btnCancel = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    // With auto-default off, Enter in a list does not press one of these buttons and close the
    // dialog.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlMain, 1);
    layout->addLayout(bottom);
}

// For a panel 500 wide each list gets 500 / 2 - 40 = 210: the left one spans 0 to 210, the right
// one 290 to 500, and the buttons start at 238 in the gap. The qMax calls keep a very small panel
// from producing negative sizes.
void TfrmFieldList::LayoutPanel()
{
    const int w = pnlMain->width(), h = pnlMain->height();
    const int listWidth = qMax(0, w / 2 - 40);
    const int labelHeight = lblField->sizeHint().height();
    lstField->setGeometry(0, labelHeight, listWidth, qMax(0, h - labelHeight));
    lstSelect->setGeometry(w - listWidth, labelHeight, listWidth, qMax(0, h - labelHeight));
    lblField->move(lstField->x() + 4, 0);
    lblSelect->move(lstSelect->x() + 4, 0);
    tolMove->move(w / 2 - 12, h / 2 - 48);
}

// Enter adds from the left list and Delete removes from the right one. Those keys are consumed by
// returning true, whereas the panel's resize goes on to normal handling after the children are
// placed.
bool TfrmFieldList::eventFilter(QObject *o, QEvent *e)
{
    if (o == pnlMain && e->type() == QEvent::Resize)
        LayoutPanel();
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (o == lstField && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Add();
            return true;
        }
        if (o == lstSelect && key == Qt::Key_Delete) {
            Del();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmFieldList::AllAdd() { MoveItems(lstField, lstSelect, false); }
void TfrmFieldList::Add() { MoveItems(lstField, lstSelect, true); }
void TfrmFieldList::Del() { MoveItems(lstSelect, lstField, true); }
void TfrmFieldList::AllDel() { MoveItems(lstSelect, lstField, false); }

// Without a settings store the size set in the constructor stays.
void TfrmFieldList::LoadLayout()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), true))
        return;
    const int state = SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0);
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // A minimized window comes back normal.
        KvMarkSizeStoredIfKept(this);
        // Missing values default to the current size. Only the size of the fitted rectangle is
        // used, so the position ShowWindow chose is kept.
        resize(KvFitOnScreen(QRect(pos(), QSize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
                                                SettingsRegistry->GetInteger(QStringLiteral("Height"), height()))),
                             KvMinimumSizeOf(this))
                   .size());
    }
    SettingsRegistry->CloseKey();
}

void TfrmFieldList::SaveLayout()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), true))
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    // Width and height are written for a normal window only; a maximized or minimized session
    // leaves the last normal size in the store.
    if (state == 0) {
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    SettingsRegistry->CloseKey();
}

// Without an owner or connection the dialog still opens, with both lists empty. The schema and
// table names are bound as values and compared with the catalogue, so they must be given unquoted
// and in exact case.
int TfrmFieldList::ShowWindow(IkvConnectionWindow *AOwner, const QString &Schema,
                              const QString &TableName, QStringList &FieldList)
{
    QWidget *ownerWidget = AOwner ? AOwner->ConnectionWidget() : nullptr;
    std::unique_ptr<TfrmFieldList> form(new TfrmFieldList(ownerWidget));
    // The layout is written back and the window freed also when the query fails.
    struct LayoutGuard {
        // Declared after form and therefore destroyed before it, so SaveLayout still finds a
        // living dialog, also while an exception unwinds.
        TfrmFieldList *f;
        ~LayoutGuard() { f->SaveLayout(); }
    } guard{form.get()};

    TkvConnection *connection = AOwner ? AOwner->OwnerConnection() : nullptr;
    // Used only to compose the window title; the query runs on the owner's existing connection.
    const TRecParam param = MakeRecParam(
        connection ? connection->Param(QStringLiteral("Server")) : QString(),
        connection ? connection->Param(QStringLiteral("Database")) : QString(), Schema,
        connection ? connection->Param(QStringLiteral("Port")) : QString(),
        connection ? connection->Param(QStringLiteral("User_Name")) : QString(),
        connection ? connection->Param(QStringLiteral("Password")) : QString(), TableName,
        QString(), QString());
    form->setWindowTitle(QStringLiteral("項目一覧 - ") + GetConnectionName(param, 3, false));
    if (ownerWidget) {
        const int caption = form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, form.get());
        form->move(ownerWidget->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0));
    }

    QStringList columns;
    if (connection) {
        TkvQuery query;
        query.SetConnection(connection);
        query.SetParamCreate(true);
        query.SetSQL(ColumnSQL(AOwner->OwnerDBVer(), connection->ServerVersion()));
        query.ParamByName(QStringLiteral("SCHEMA")).value = Schema;
        query.ParamByName(QStringLiteral("TBLNAME")).value = TableName;
        TkvSavepoint keepTransaction(connection); // a failed look-up leaves an open transaction usable
        query.Open();
        query.FetchAll();
        for (query.First(); !query.Eof(); query.Next())
            columns << query.AsString(0);
        query.Close();
    }
    // An entry of the list names a column as it is, or in its quoted form; a quoted form that is
    // itself the name of another column (a twin: "c" beside c) names that column only.
    const QSet<QString> names(columns.cbegin(), columns.cend());
    // The walk follows the table's column order, so the chosen side starts in that order whatever
    // the order of FieldList, and an entry that matches no column gets no item. If both c and "c"
    // exist and FieldList holds "c" with its quotes, only the second goes to the chosen side.
    for (const QString &column : columns) {
        const QString quoted = KvQuoteName(column);
        if (FieldList.contains(column) || (FieldList.contains(quoted) && !names.contains(quoted)))
            form->lstSelect->addItem(column);
        else
            form->lstField->addItem(column);
    }
    if (form->lstField->count() == 0) {
        // Everything was already chosen: start over with nothing chosen.
        form->lstSelect->clear();
        // With no columns at all this branch runs too, and adds nothing.
        form->lstField->addItems(columns);
    }

    form->LoadLayout();
    // Any other way of closing, such as Esc, is reported as mrCancel.
    const int result = form->exec() == mrOk ? mrOk : mrCancel;
    // Confirming with nothing chosen still returns mrOk but leaves FieldList alone, so a caller
    // cannot take mrOk as proof that the list changed.
    if (result == mrOk && form->lstSelect->count() > 0) {
        FieldList.clear();
        for (int i = 0; i < form->lstSelect->count(); ++i)
            FieldList << form->lstSelect->item(i)->text();
    }
    return result;
}

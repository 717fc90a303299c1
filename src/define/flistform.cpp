// The list windows' shared frame: caption, connection combo, tool bar, layout and guarded reads.
#include "flistform.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvcomctrls.h"
#include "kvdbcombo.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShowEvent>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// Ends in a backslash because the constructor appends the window's key word directly: "SESSION"
// gives a key ending in GUI\SESSION.
const QString kGuiRoot = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\");

} // namespace

// KvShowListWindow computes this text before a window exists, and the constructor sets the same
// text as the title. Both must go through here for FindOpen to match. Without an owner nothing
// follows the " - ".
QString TkvListForm::CaptionFor(const QString &ToolName, const TfrmObject *AOwner)
{
    return ToolName + QStringLiteral(" - ") + (AOwner ? KvConnectionKey(AOwner->dbsMain) : QString());
}

QWidget *TkvListForm::FindOpen(const QMetaObject &AClass, const QString &Caption)
{
    IkvMainWindow *m = KvMainWindow();
    return m ? m->FindWindow(&AClass, Caption, true) : nullptr;
}

// FOwner is not assigned here. The owner is handed over in StartList, when the derived class has
// its own controls in place.
TkvListForm::TkvListForm(TfrmObject *AOwner, const QString &ToolName, const QString &KeyWord)
    : TkvForm(AOwner), FToolName(ToolName), FKey(kGuiRoot + KeyWord)
{
    setWindowTitle(CaptionFor(ToolName, AOwner));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    layout->addWidget(tolCmd);
    // AddCommand inserts before this separator, so commands added later still stand left of the
    // panel, in the order of the calls.
    FPanelStart = tolCmd->addSeparator();
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(0, 0, 0, 0);
    lblName = new QLabel(QStringLiteral("　データベース"), pnlName);
    row->addWidget(lblName);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(24);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(cmbDBName);
    tolCmd->addWidget(pnlName);
    FBody = new QVBoxLayout;
    FBody->setContentsMargins(0, 0, 0, 0);
    FBody->setSpacing(0);
    layout->addLayout(FBody, 1);

    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    // The owner's queries are bound by the window base; the list is read for the new owner.
    FDBCombo->OnOwner = [this](TfrmObject *) { Reload(this); };
    // The lists were read from the session the server ended: read them again from the new one.
    FDBCombo->OnReconnected = [this] { KvGuard([this] { Reload(this); }); };
    // activated comes from a choice by the user, not from an index set in code, so filling the
    // combo does not change the owner through this slot.
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });
}

TfrmObject *TkvListForm::Owner() const
{
    return FOwner;
}

TkvListForm::~TkvListForm()
{
    FDBCombo->WindowClosing();
}

QAction *TkvListForm::AddCommand(const char *Name, const QString &Caption, int Image, const QString &Hint)
{
    auto *a = new QAction(Caption, this);
    a->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty()) {
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
    }
    if (IkvMainWindow *main = KvMainWindow())
        a->setIcon(main->ImageIcon(Image));
    // The shortcut works while the focus is anywhere inside this window, so two list windows can
    // use the same key without clashing. This needs the action added to the window itself, not
    // only to the tool bar.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    tolCmd->insertAction(FPanelStart, a);
    return a;
}

QMenu *TkvListForm::ListMenu(const QString &Caption)
{
    return CreateFormMenu(Caption, {});
}

// Belongs at the end of the derived constructor: Start leads to Reload, which fills controls that
// the derived class creates.
void TkvListForm::StartList(TfrmObject *AOwner, int ImageIndex)
{
    SetWindowImage(ImageIndex);
    CreateTaskButton();
    FormCreate();
    if (auto *m = dynamic_cast<TfrmMain *>(KvMainWindow()))
        m->AddChild(this);
    else
        show();
    // Guarded so that a failing first read does not throw out of the constructor, which would
    // destroy the window just shown.
    KvGuard([&] { FDBCombo->Start(AOwner); });
}

void TkvListForm::ShowCaption()
{
    if (!FOwner || !FOwner->dbsMain)
        return;
    SetToolCaption(FToolName, FOwner->dbsMain);
}

void TkvListForm::ReadGuarded(const std::function<void()> &Work)
{
    // End is reached only when Work returns. If Work throws, the guard's destructor runs without
    // it, before the caller sees the exception.
    TkvSavepoint guard(FOwner ? FOwner->dbsMain : nullptr);
    Work();
    guard.End();
}

void TkvListForm::ReadDatabaseRows(TkvQuery *Query, const QString &SQL, const QString &DBParam,
                                   const std::function<void()> &Row)
{
    if (!FOwner || !FOwner->dbsMain)
        return;
    ReadGuarded([&] {
        Query->Close();
        FOwner->dbsMain->Exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        Query->SetSQL(SQL);
        Query->ParamByName(DBParam).value = FOwner->DBName;
        Query->Open();
        // Fetching comes before the first Row call, so an error while fetching arises before Row
        // has added anything.
        Query->FetchAll();
        for (Query->First(); !Query->Eof(); Query->Next())
            Row();
        Query->Close();
    });
}

// Walks the list instead of using selectedItems, whose order Qt does not guarantee. Rows below the
// top level are not looked at.
QList<QTreeWidgetItem *> TkvListForm::SelectedRowsOf(const QTreeWidget *List)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->isSelected())
            rows << List->topLevelItem(i);
    return rows;
}

void TkvListForm::ForEachRow(QTreeWidget *List, const QList<QTreeWidgetItem *> &Rows, const std::function<void(QTreeWidgetItem *)> &Work)
{
    ForEachRowWhile(List, Rows, [&Work](QTreeWidgetItem *Row) {
        Work(Row);
        return true;
    });
}

void TkvListForm::ForEachRowWhile(QTreeWidget *List, const QList<QTreeWidgetItem *> &Rows,
                                  const std::function<bool(QTreeWidgetItem *)> &Work)
{
    KvEscapePoll::Begin();
    // A local object ends the polling and resets the status bar on each way out: the last row,
    // Escape, a false result or an exception from Work.
    struct End {
        ~End()
        {
            KvEscapePoll::End();
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } end;
    int done = 0;
    for (QTreeWidgetItem *row : Rows) {
        // Tested between rows, so a row once begun is finished. Escape during row 3 of 10 leaves
        // rows 4 to 10 undone and their selection unchanged.
        if (IsEscapePressed())
            break;
        if (frmMain)
            frmMain->SetLoopMessage(++done, int(Rows.size()));
        if (!Work(row))
            break;
        // Work may have removed and deleted the row, so its pointer is looked up in the list
        // before it is used.
        if (List->indexOfTopLevelItem(row) >= 0)
            row->setSelected(false);
    }
}

TkvListView *TkvListForm::NewList(const char *Name)
{
    auto *l = new TkvListView;
    l->setObjectName(QLatin1String(Name));
    l->setRootIsDecorated(false);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return l;
}

void TkvListForm::ShowText(TkvMemo *Memo, const QString &Text)
{
    const bool readOnly = Memo->isReadOnly();
    Memo->setReadOnly(false);
    Memo->setText(Text);
    Memo->setReadOnly(readOnly);
}

void TkvListForm::SetRowColor(QTreeWidgetItem *Row, const QColor &Color)
{
    for (int c = 0; c < Row->columnCount(); ++c)
        Row->setForeground(c, Color);
}

void TkvListForm::cmbDBNameChange()
{
    FDBCombo->Select();
}

void TkvListForm::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

void TkvListForm::LoadWindowSettings()
{
    KvLoadWindowSize(this, FKey);
}

void TkvListForm::SaveWindowSettings()
{
    KvSaveWindowSize(this, FKey);
}

void TkvListForm::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // A window gets a show event each time it is shown again. The widths are set at the first one,
    // when the derived constructor's commands are already on the tool bar.
    if (FShownOnce)
        return;
    FShownOnce = true;
    KvSetCommandButtonWidths(tolCmd);
}

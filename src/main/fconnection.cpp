/*
 * Offers the connections found by LoadForeignConnections in a list and copies the chosen ones into
 * the caller's list. ShowWindow drives it in a fixed order: fill the list, run the dialog, store
 * its layout, then import. The buttons only close the dialog with a result; the import itself
 * happens afterwards, from the selection the tree still holds. FEntries keeps the full records,
 * and each row refers to its record by index.
 */
#include "fconnection.h"
#include "kvsub_layout.h"

#include "fmain.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kGuiConnectionKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\CONNECTION");
// Widths of the first five columns. The sixth, the port, is neither stored nor set, because a
// tree's last column stretches over the remaining space.
const int kDefaultWidths[] = {90, 110, 120, 110, 60};
} // namespace

TfrmConnection::TfrmConnection(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("接続先リスト取込"));
    setWindowIcon(KvIcon(8));
    resize(777, 353);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actImport = bar->addAction(KvIcon(28), QStringLiteral("取込(&I)"));
    actExit = bar->addAction(KvIcon(42), QStringLiteral("終了(&X)"));
    connect(actImport, &QAction::triggered, this, &QDialog::accept);
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    lstUserID = new QTreeWidget(this);
    lstUserID->setRootIsDecorated(false);
    lstUserID->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUserID->setHeaderLabels({QStringLiteral("バージョン"), QStringLiteral("ユーザーID"), QStringLiteral("サーバー"),
                                QStringLiteral("データベース"), QStringLiteral("スキーマ"), QStringLiteral("ポート")});
    lstUserID->installEventFilter(this);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this,
            [this] { actImport->setEnabled(!lstUserID->selectedItems().isEmpty()); });
    // No selection signal comes for a list that starts out empty, so the initial state is set by
    // hand.
    actImport->setEnabled(false);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(bar);
    lay->addWidget(new QLabel(QStringLiteral("他のバージョンの Kelvane に登録されている接続先リストを取り込みます。"), this));
    lay->addWidget(lstUserID, 1);
    // Comes last because the column widths need the columns that setHeaderLabels creates.
    LoadWindowSettings();
}

bool TfrmConnection::eventFilter(QObject *o, QEvent *e)
{
    if (o == lstUserID && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The modifiers must be exactly Ctrl; Ctrl+Shift+A, for one, goes on to the normal
        // handling.
        if (k->key() == Qt::Key_A && k->modifiers() == Qt::ControlModifier) {
            lstUserID->selectAll();
            lstUserID->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmConnection::LoadForeignLists()
{
    lstUserID->clear();
    FEntries = LoadForeignConnections();
    for (int i = 0; i < FEntries.size(); ++i) {
        const auto &e = FEntries[i];
        auto *item = new QTreeWidgetItem(lstUserID, {e.KeyName, e.UserID, e.Host, e.Database, e.Schema, e.Port});
        // ImportSelected finds the record through this index, so FEntries must not be reordered or
        // shortened while the rows exist.
        item->setData(0, Qt::UserRole, i);
    }
    if (FEntries.isEmpty()) {
        ShowMsg(QStringLiteral("取込可能な接続情報が見つかりません。"), MB_ICONINFORMATION);
        // Thrown before ShowWindow gets to exec, so the dialog never appears and no layout is
        // stored.
        throw EkvAbort();
    }
}

int TfrmConnection::ImportSelected(QList<TkvSavedConnection> &AList)
{
    QList<TkvSavedConnection> selected;
    // Walking the rows gives the entries in list order, whatever order they were selected in.
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstUserID->topLevelItem(i);
        if (!item->isSelected())
            continue;
        selected << FEntries[item->data(0, Qt::UserRole).toInt()];
        item->setSelected(false);
    }
    // The import action is disabled without a selection, but a direct call can still get here with
    // none.
    if (selected.isEmpty())
        throw EkvAbort();
    return ImportConnections(selected, AList);
}

void TfrmConnection::LoadWindowSettings()
{
    int widths[5];
    // Starting from the defaults means a missing key, or a single missing column value, falls back
    // to its default width.
    std::copy(std::begin(kDefaultWidths), std::end(kDefaultWidths), widths);
    if (SettingsRegistry && SettingsRegistry->KeyExists(kGuiConnectionKey) && SettingsRegistry->OpenKey(kGuiConnectionKey, false)) {
        KvMarkSizeStoredIfKept(this);
        // Only the size of the fitted rectangle is used; the position is not restored.
        resize(KvFitOnScreen(QRect(pos(), QSize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
                                                SettingsRegistry->GetInteger(QStringLiteral("Height"), height()))),
                             KvMinimumSizeOf(this))
                   .size());
        for (int i = 0; i < 5; ++i)
            widths[i] = SettingsRegistry->GetInteger(QStringLiteral("Col%1").arg(i), widths[i]);
        SettingsRegistry->CloseKey();
    }
    for (int i = 0; i < 5; ++i)
        lstUserID->setColumnWidth(i, widths[i]);
}

void TfrmConnection::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiConnectionKey, true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    for (int i = 0; i < 5; ++i)
        SettingsRegistry->WriteInteger(QStringLiteral("Col%1").arg(i), lstUserID->columnWidth(i));
    SettingsRegistry->CloseKey();
}

bool TfrmConnection::ShowWindow(QList<TkvSavedConnection> &AList)
{
    TfrmConnection dlg(frmMain);
    dlg.LoadForeignLists();
    const int result = dlg.exec();
    // Stored after a cancel too, and before ImportSelected, whose abort would otherwise skip it.
    dlg.SaveWindowSettings();
    if (result != QDialog::Accepted)
        return false;
    dlg.ImportSelected(AList);
    ShowMsg(QStringLiteral("接続情報を取り込みました。"), MB_ICONINFORMATION);
    return true;
}

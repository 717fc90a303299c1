/*
 * Asks for connection values, checks them and opens a connection window with them. ShowWindow
 * drives the whole run: it fills a TfrmLogon from its arguments or the last logon, loads the saved
 * connections, runs the dialog unless AutoPass is set, then builds a TfrmObject. A database error
 * opens the dialog again with the same values, while a success stores them through SaveConnection.
 * The tree holds the saved entries, with password and key name as hidden item data, and selecting
 * one copies it into the fields. Moves in the tree wait for SaveConnection to be stored; a
 * deletion reaches the store at once.
 */
#include "flogon.h"

#include "fconnection.h"
#include "fmain.h"
#include "fobject.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kGuiLogonKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\LOGON");
// A QPointer, so it turns null by itself when the connection window is destroyed and LastCreated
// never hands out a dangling pointer.
QPointer<TfrmObject> lastCreated;

// The order must match the header labels and the texts given to each item in LoadConnectionList,
// because entryOf and itemSelected read the cells through these numbers.
enum Column { colUser, colHost, colDatabase, colSchema, colPort };
// Password and key name travel with the item under these roles, so they move with it when rows are
// reordered and do not show in a column.
constexpr int RolePassword = Qt::UserRole + 1;
constexpr int RoleKey = Qt::UserRole + 2;

} // namespace

TfrmLogon::TfrmLogon(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ログオン"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(220, 400);
    resize(594, 406);

    auto *form = new QFormLayout;
    auto edit = [this, form](const QString &label, TkvStrEdit *e) {
        e->setMaxLength(255);
        form->addRow(label, e);
        return e;
    };
    // The fields are created in the order of the form rows, which is also the order in which Qt
    // lets Tab step through them.
    txtUserID = edit(QStringLiteral("ユーザーＩＤ"), new TkvStrEdit(this));
    txtPassword = edit(QStringLiteral("パスワード"), new TkvStrEdit(this));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtHost = edit(QStringLiteral("サーバー"), new TkvStrEdit(this));
    txtPort = new TkvNumEdit(this);
    txtPort->setMaxLength(5);
    // A minus sign can be typed here; actOkExecute turns a negative port away with its range
    // message.
    txtPort->SetAllowMinus(true);
    form->addRow(QStringLiteral("ポート"), txtPort);
    txtDatabase = edit(QStringLiteral("データベース"), new TkvStrEdit(this));
    txtSchema = edit(QStringLiteral("接続スキーマ"), new TkvStrEdit(this));
    chkSave = new TkvCheckBox(this);
    chkSave->setText(QStringLiteral("接続先リストに登録する"));
    form->addRow(QString(), chkSave);

    actOk = new QAction(QStringLiteral("接続"), this);
    actCancel = new QAction(QStringLiteral("キャンセル"), this);
    auto *btnOk = new QPushButton(actOk->text(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto *btnCancel = new QPushButton(actCancel->text(), this);
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    // The button follows the action's enabled state. This has to be connected before the first
    // updateActions at the end of the constructor, or the button would stay enabled while the user
    // field is empty.
    connect(actOk, &QAction::changed, btnOk, [btnOk, this] { btnOk->setEnabled(actOk->isEnabled()); });
    // The button, a double click and Enter in the list all trigger actOk, so each goes through the
    // same checks. When a check fails the dialog stays open.
    connect(actOk, &QAction::triggered, this, [this] {
        if (actOkExecute())
            accept();
    });
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);

    lstUserID = new QTreeWidget(this);
    lstUserID->setRootIsDecorated(false);
    lstUserID->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUserID->setHeaderLabels({QStringLiteral("ユーザーID"), QStringLiteral("サーバー"), QStringLiteral("データベース"),
                                QStringLiteral("スキーマ"), QStringLiteral("ポート")});
    // Widths for the first four columns; the fifth, the port, takes the remaining room as the
    // stretched last section.
    const int widths[] = {100, 120, 100, 100};
    for (int i = 0; i < 4; ++i)
        lstUserID->setColumnWidth(i, widths[i]);
    lstUserID->header()->setStretchLastSection(true);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this, &TfrmLogon::itemSelected);
    connect(lstUserID, &QTreeWidget::itemDoubleClicked, actOk, &QAction::trigger);
    lstUserID->installEventFilter(this);

    actImport = new QAction(KvIcon(8), QStringLiteral("接続先リストの取込"), this);
    actUp = new QAction(KvIcon(35), QStringLiteral("上へ移動"), this);
    actDown = new QAction(KvIcon(36), QStringLiteral("下へ移動"), this);
    actDel = new QAction(KvIcon(41), QStringLiteral("削除"), this);
    connect(actUp, &QAction::triggered, this, [this] { moveItem(-1); });
    connect(actDown, &QAction::triggered, this, [this] { moveItem(1); });
    connect(actDel, &QAction::triggered, this, &TfrmLogon::actDelExecute);
    connect(actImport, &QAction::triggered, this, &TfrmLogon::actImportExecute);
    auto *bar = new QVBoxLayout;
    for (QAction *a : {actImport, actUp, actDown, actDel}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        bar->addWidget(b);
    }
    bar->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(lstUserID, 1);
    listRow->addLayout(bar);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    lay->addWidget(new QLabel(QStringLiteral("接続先リスト"), this));
    lay->addLayout(listRow, 1);

    for (QLineEdit *e : {static_cast<QLineEdit *>(txtUserID), static_cast<QLineEdit *>(txtPassword)})
        connect(e, &QLineEdit::textChanged, this, &TfrmLogon::updateActions);
    // Sets the starting state: with no user name and no selected row, connect, move and delete are
    // all disabled.
    updateActions();
}

TfrmObject *TfrmLogon::LastCreated()
{
    return lastCreated;
}

// Derives the enabled state of the commands from the user field and the selected row. With three
// entries and row 0 selected, "up" is off and "down" is on; at row 2 it is the other way round.
void TfrmLogon::updateActions()
{
    // No password is needed where libpq finds one itself (the password file, PGPASSWORD) or the
    // server asks for none (trust, peer): the server decides, and its refusal is shown.
    actOk->setEnabled(!txtUserID->text().isEmpty());
    QTreeWidgetItem *cur = lstUserID->currentItem();
    // The current item alone is not enough: a tree can have a current item that is not selected,
    // and that counts as no row (-1).
    const int i = cur && cur->isSelected() ? lstUserID->indexOfTopLevelItem(cur) : -1;
    actUp->setEnabled(i > 0);
    actDown->setEnabled(i >= 0 && i < lstUserID->topLevelItemCount() - 1);
    actDel->setEnabled(i >= 0);
}

TkvSavedConnection TfrmLogon::entryOf(QTreeWidgetItem *item) const
{
    // The values are positional, so their order must stay that of the members of
    // TkvSavedConnection.
    return {item->text(colUser),   item->text(colHost), item->text(colDatabase), item->text(colSchema),
            item->text(colPort),   item->data(0, RolePassword).toString(), item->data(0, RoleKey).toString()};
}

// Rebuilds the tree from the store, which drops any selection and any move not yet stored. If the
// fields already name a saved connection, its password is filled in; the other fields are left
// alone.
void TfrmLogon::LoadConnectionList()
{
    GetPgInstallDir();
    lstUserID->clear();
    const QList<TkvSavedConnection> list = LoadSavedConnections();
    for (const TkvSavedConnection &e : list) {
        auto *item = new QTreeWidgetItem(lstUserID, {e.UserID, e.Host, e.Database, e.Schema, e.Port});
        item->setData(0, RolePassword, e.Password);
        item->setData(0, RoleKey, e.KeyName);
    }
    const int match = FindSavedConnection(list, txtUserID->text(), txtDatabase->text(), txtSchema->text(), txtHost->text(),
                                          txtPort->text());
    if (match >= 0)
        txtPassword->setText(list[match].Password);
    updateActions();
}

// Stores the order of the list and, when the save box is checked, the connection itself.
// SaveLastUsed is true after a successful logon; the import passes false, so that neither the
// last-used values nor a new entry are written.
void TfrmLogon::SaveConnection(bool SaveLastUsed)
{
    if (SaveLastUsed)
        SaveLastUsedLogon({txtUserID->text(), txtHost->text(), txtDatabase->text(), txtSchema->text(), txtPort->text()});
    QStringList order;
    QList<TkvSavedConnection> list;
    // The entries are taken from the tree, not from the store, because the tree carries the order
    // the user arranged.
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i) {
        list << entryOf(lstUserID->topLevelItem(i));
        order << list.last().KeyName;
    }
    SaveConnectionOrder(order);
    if (!chkSave->isChecked())
        return;
    const int match = FindSavedConnection(list, txtUserID->text(), txtDatabase->text(), txtSchema->text(), txtHost->text(),
                                          txtPort->text());
    // A known connection keeps its entry and gets the typed password; writing a new entry here
    // would leave two with the same values.
    if (match >= 0) {
        WriteSavedConnectionPassword(list[match].KeyName, txtPassword->text());
        return;
    }
    // The new name is chosen against the names in the store. It is not yet in the order written
    // above, so LoadSavedConnections puts it at the end.
    if (SaveLastUsed)
        WriteSavedConnection({txtUserID->text(), txtHost->text(), txtDatabase->text(), txtSchema->text(), txtPort->text(),
                              txtPassword->text(), NextSavedConnectionName(SavedConnectionNames())});
}

// Trims the fields in place first, so that a user name of blanks counts as empty and the logon
// uses the trimmed values. Then it checks the required fields and the port, stopping at the first
// problem with the focus on that field. Password and schema may stay empty.
bool TfrmLogon::actOkExecute()
{
    // The casts give the loop one element type, since the port field is of another class than the
    // rest.
    for (QLineEdit *e : {static_cast<QLineEdit *>(txtUserID), static_cast<QLineEdit *>(txtPassword),
                         static_cast<QLineEdit *>(txtDatabase), static_cast<QLineEdit *>(txtSchema),
                         static_cast<QLineEdit *>(txtHost), static_cast<QLineEdit *>(txtPort)})
        e->setText(e->text().trimmed());
    const QString fmt = QStringLiteral("%sを入力して下さい。");
    struct Check {
        QLineEdit *edit;
        const char *name;
    };
    for (const Check &c : {Check{txtUserID, "ユーザー名"}, Check{txtDatabase, "データベース"}, Check{txtHost, "ホスト"},
                           Check{txtPort, "ポート"}}) {
        if (c.edit->text().isEmpty()) {
            ShowMsgFmt(fmt, {QString::fromUtf8(c.name)}, MB_ICONWARNING);
            c.edit->setFocus();
            return false;
        }
    }
    bool ok = false;
    const int port = txtPort->text().toInt(&ok);
    // Five characters allow values up to 99999, so the range needs its own test: 65535 passes,
    // while 70000, 0 and text that is no number are refused.
    if (!ok || port < 1 || port > 65535) {
        ShowMsg(QStringLiteral("ポートの範囲は1～65535です。"), MB_ICONWARNING);
        txtPort->setFocus();
        return false;
    }
    return true;
}

// Handles Delete and Enter while the list has the focus. Returning true ends the key's way there;
// otherwise Enter could go on to the dialog's default button and trigger the logon a second time.
bool TfrmLogon::eventFilter(QObject *o, QEvent *e)
{
    if (o == lstUserID && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Delete) {
            actDelExecute();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // trigger() does nothing while the action is disabled, so Enter without a user name
            // has no effect.
            actOk->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Copies the selected entry into the fields, password included. When the selection is cleared the
// fields keep their values.
void TfrmLogon::itemSelected()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (item && item->isSelected()) {
        txtUserID->setText(item->text(colUser));
        txtDatabase->setText(item->text(colDatabase));
        txtPassword->setText(item->data(0, RolePassword).toString());
        txtHost->setText(item->text(colHost));
        txtPort->setText(item->text(colPort));
        txtSchema->setText(item->text(colSchema));
    }
    updateActions();
}

// Moves the current row by delta (-1 or 1) in the tree. The store learns of it at the next
// SaveConnection, so cancelling the dialog right after a move leaves the stored order unchanged.
void TfrmLogon::moveItem(int delta)
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item)
        return;
    const int from = lstUserID->indexOfTopLevelItem(item);
    const int to = from + delta;
    if (to < 0 || to >= lstUserID->topLevelItemCount())
        return;
    // The target index holds after the removal too: moving A down in A, B, C takes row 0, leaves
    // B, C and inserts at 1, giving B, A, C. Between the two calls the item belongs to no tree.
    lstUserID->takeTopLevelItem(from);
    lstUserID->insertTopLevelItem(to, item);
    // Taking the item out can shift the current row and selection to a neighbour, so both are put
    // back on the moved item.
    lstUserID->setCurrentItem(item);
    item->setSelected(true);
    lstUserID->setFocus();
    updateActions();
}

// Deletes the selected entry from the store without asking, then from the tree. It is also called
// straight from the Delete key, past the action's enabled state, hence its own check for a
// selection.
void TfrmLogon::actDelExecute()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item || !item->isSelected())
        return;
    // The key name is read from the item, so this has to come before the item is deleted.
    DeleteSavedConnection(item->data(0, RoleKey).toString());
    delete item;
    updateActions();
}

// Brings the store and the tree into step before the import window gets the list: order and a
// matching entry's password are written, then everything is read back.
void TfrmLogon::actImportExecute()
{
    const bool save = chkSave->isChecked();
    // SaveConnection returns before its password step when the box is unchecked, so the box is set
    // for the call and then given back the user's choice.
    chkSave->setChecked(true);
    SaveConnection(false);
    chkSave->setChecked(save);
    LoadConnectionList();
    QList<TkvSavedConnection> list;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i)
        list << entryOf(lstUserID->topLevelItem(i));
    try {
        // A true result leads to another read of the store, which brings imported entries into the
        // tree; an EkvAbort just leads back to the logon dialog.
        if (TfrmConnection::ShowWindow(list))
            LoadConnectionList();
    } catch (const EkvAbort &) {
    }
}

// Applies the stored size and not a position. A missing value falls back to the current width or
// height, and without the key the size from the constructor stays.
void TfrmLogon::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kGuiLogonKey) || !SettingsRegistry->OpenKey(kGuiLogonKey, false))
        return;
    KvMarkSizeStoredIfKept(this);
    // A stored size below what the dialog needs (or a hand-edited one) is raised to its minimum.
    resize(KvFitOnScreen(QRect(pos(), QSize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
                                            SettingsRegistry->GetInteger(QStringLiteral("Height"), height()))),
                         KvMinimumSizeOf(this))
               .size());
    SettingsRegistry->CloseKey();
}

void TfrmLogon::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiLogonKey, true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    SettingsRegistry->CloseKey();
}

// Each attempt uses a fresh dialog on the stack. After a database error the function calls itself
// with AutoPass false, so a failed automatic logon ends up in front of the user.
bool TfrmLogon::ShowWindow(const QString &Host, const QString &Port, const QString &DBName, const QString &Schema,
                           const QString &UserID, const QString &Password, bool AutoPass)
{
    TfrmLogon dlg(frmMain);
    // The user name decides the source: without one the other arguments, apart from the password,
    // are ignored in favour of the last logon.
    if (!UserID.isEmpty()) {
        dlg.txtUserID->setText(UserID.trimmed());
        dlg.txtDatabase->setText(DBName.trimmed());
        dlg.txtSchema->setText(Schema.trimmed());
        dlg.txtPassword->setText(Password.trimmed());
        dlg.txtHost->setText(Host.trimmed());
        dlg.txtPort->setText(Port.trimmed());
    } else {
        const TkvLogonValues last = LoadLastUsedLogon();
        dlg.txtUserID->setText(last.UserID);
        dlg.txtDatabase->setText(last.Database);
        dlg.txtHost->setText(last.Host);
        dlg.txtPort->setText(last.Port);
        dlg.txtSchema->setText(last.Schema);
    }
    dlg.LoadConnectionList();
    // A password given by the caller ("/PS=", or the one typed before a failed attempt) is the
    // one the user meant: a saved connection's password does not replace it.
    if (!Password.trimmed().isEmpty())
        dlg.txtPassword->setText(Password.trimmed());
    dlg.LoadWindowSettings();
    dlg.txtDatabase->deselect();
    // With AutoPass exec() is not run, and neither are the checks of actOkExecute; the values go
    // to the connection as they are.
    if (!AutoPass && dlg.exec() != QDialog::Accepted)
        return false;
    // Written before the attempt, so that a dialog reopened after an error has the same size.
    dlg.SaveWindowSettings();
    try {
        // If the constructor throws, the assignment does not happen and lastCreated still names
        // the earlier window, so callers should look at the result first.
        lastCreated = new TfrmObject(frmMain, dlg.txtHost->text(), dlg.txtPort->text(), dlg.txtDatabase->text(),
                                     dlg.txtSchema->text(), dlg.txtUserID->text(), dlg.txtPassword->text());
        // Reached once the window exists, so a failed attempt changes neither the last-used values
        // nor the saved list.
        dlg.SaveConnection(true);
        return true;
    } catch (const EkvAbort &) {
        return false;
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    }
    // The dialog opens again with the values as typed.
    return ShowWindow(dlg.txtHost->text(), dlg.txtPort->text(), dlg.txtDatabase->text(), dlg.txtSchema->text(),
                      dlg.txtUserID->text(), dlg.txtPassword->text(), false);
}

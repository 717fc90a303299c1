// The logon dialog ("ログオン"): user, password, server, port, database and schema, the list of
// saved connections, and the logon itself, which creates a connection window.
#pragma once

#include "flogon_store.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class TkvStrEdit;
class TkvNumEdit;
class TkvCheckBox;
class TfrmObject;

class TfrmLogon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogon(QWidget *parent = nullptr);

    // Runs the logon: true when a connection window was created. With AutoPass the dialog is not
    // shown and the values go straight to the connection attempt.
    static bool ShowWindow(const QString &Host, const QString &Port, const QString &DBName, const QString &Schema,
                           const QString &UserID, const QString &Password, bool AutoPass);
    // The connection window the last successful ShowWindow created (for its caller).
    static TfrmObject *LastCreated();

    TkvStrEdit *txtUserID = nullptr;
    TkvStrEdit *txtPassword = nullptr;
    TkvStrEdit *txtHost = nullptr;
    TkvNumEdit *txtPort = nullptr;
    TkvStrEdit *txtDatabase = nullptr;
    TkvStrEdit *txtSchema = nullptr;
    TkvCheckBox *chkSave = nullptr;
    QTreeWidget *lstUserID = nullptr;
    QAction *actOk = nullptr, *actCancel = nullptr, *actUp = nullptr, *actDown = nullptr, *actDel = nullptr,
            *actImport = nullptr;

    void LoadConnectionList();
    void SaveConnection(bool SaveLastUsed);
    // The OK command's checks; true when the dialog may end with OK.
    bool actOkExecute();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void updateActions();
    void itemSelected();
    void moveItem(int delta);
    void actDelExecute();
    void actImportExecute();
    void LoadWindowSettings();
    void SaveWindowSettings();
    TkvSavedConnection entryOf(QTreeWidgetItem *item) const;
};

// The lock list ("ロック情報 - " + connection key): the locks held and awaited in the connection's
// logon database from pg_locks, with holder, mode, held or waiting and the age of the holder's
// transaction; waiting locks in red, the program's own session in blue. Read-only.
#pragma once

#include "flistform.h"

class QAction;
class QMenu;
class TkvListView;
class TkvMemo;
class TkvQuery;

// The age of a transaction as the list shows it: "hh:mm:ss.zzz", with the days before it
// ("3日 04:05:06.789") once it is a day old. Negative ages count as 0.
QString KvLockAgeText(qint64 Milliseconds);

class TfrmLock : public TkvListForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("ロック情報"); }
    explicit TfrmLock(TfrmObject *AOwner);

    QAction *btnRollback = nullptr; // "最新(&R)"
    QAction *btnExit = nullptr;
    QMenu *mnuTool = nullptr; // "ロック情報(&O)" with its one item that does nothing
    // The list over the statement pane, which keeps its height (no splitter between them).
    QWidget *pnlLock = nullptr, *pnlQuery = nullptr;
    TkvListView *lstLock = nullptr;
    TkvMemo *txtQuery = nullptr;
    TkvQuery *qryLock = nullptr;

    // The statement that lists the locks of the database bound to ":db_name" on a server of that
    // version; the age comes as whole milliseconds in "duration_ms" (NULL without a transaction).
    static QString LockSQL(int ServerVersion);

    void Reload(QObject *Sender) override;
    void ShowLocks();

private:
    void lstLockSelectItem();
};

// Registers the window with the main window's command "actAdminLock".
void KvRegisterLockWindow();

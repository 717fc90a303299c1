// The session list ("セッション情報 - " + connection key): the server processes connected to the
// connection's logon database from pg_stat_activity, the program's own session in blue, the
// statement of the selected session, and ending a session with pg_terminate_backend.
#pragma once

#include "flistform.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidgetItem;
class TkvListView;
class TkvMemo;
class TkvQuery;

class TfrmSession : public TkvListForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("セッション情報"); }
    explicit TfrmSession(TfrmObject *AOwner);

    QAction *actKill = nullptr, *actRefresh = nullptr, *actExit = nullptr;
    QMenu *mnuTool = nullptr;    // "セッション情報(&O)"
    QMenu *popSession = nullptr; // the list's pop-up menu
    TkvListView *lstSession = nullptr;
    QSplitter *splSession = nullptr;
    TkvMemo *txtQuery = nullptr;
    TkvQuery *qrySession = nullptr;

    // The statement that lists the sessions of the database bound to ":datname" on a server of
    // that version: "procpid" and "current_query" before 9.2, "waiting" only before 9.6 (the
    // column is gone from there), "state" from 9.2.
    static QString SessionSQL(int ServerVersion);

    // Reads the sessions into the list (the caption first).
    void Reload(QObject *Sender) override;
    void ShowSessions();
    // "切断(&D)" and the Delete key: ends the selected session after the question.
    void actKillExecute();
    // The question before a session is ended: its process id, and for the program's own session
    // (Own) that this ends the connection.
    static QString KillQuestion(const QString &Pid, bool Own);
    void actKillUpdate();

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void lstSessionSelectItem();
};

// Registers the window with the main window's command "actAdminSession" (and so with the
// connection window's command of the same caption).
void KvRegisterSessionWindow();

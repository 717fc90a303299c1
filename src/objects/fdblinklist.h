// The database-link list "データベースリンク情報 - connection key" (Advanced Server): the OCI and
// the libpq links of the connection on two pages, with the commands to make, open, drop (in
// passes, so a link another one needed goes in a later pass) and script them.
#pragma once

#include "fdblink_ddl.h"
#include "flistform.h"

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidgetItem;
class TkvListView;

class TfrmDBLinkList : public TkvListForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("データベースリンク情報"); }
    explicit TfrmDBLinkList(TfrmObject *AOwner);

    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actDelete = nullptr, *actRefresh = nullptr,
            *actExit = nullptr;
    QMenu *mnuTool = nullptr; // "データベースリンク情報(&L)", also the list's pop-up menu
    QTabWidget *pagDBLinkList = nullptr;
    QWidget *tabOci = nullptr, *tabLibpq = nullptr;
    TkvListView *lstObject = nullptr;

    // The kind of the active page.
    TDbLinkKind PageKind() const;
    // Reads the links of the active page's kind (the caption first).
    void Reload(QObject *Sender) override;
    void actNewExecute();
    void actOpenExecute();
    void actDeleteExecute();
    void actScriptExecute();
    void UpdateCommands();

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void pagDBLinkListChange();
    void FitLastColumn();
    QList<QTreeWidgetItem *> SelectedRows() const;
};

// Registers the list with the main window's command "actAdminDBLink" (and so with the connection
// window's command of the same caption).
void KvRegisterDBLinkListWindow();

// The user list ("ユーザー情報 - " + connection key): the login roles, the group roles and the
// schemas of the connection on three pages, the connection's own user marked, and the commands
// on the selected entries: new, open in the user, role or schema window, drop in passes, rename
// in place (F2), script output with the privileges, and backup of the selected schemas.
#pragma once

#include "flistform.h"

#include <QList>
#include <QPair>

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidgetItem;
class TkvListView;
class TkvQuery;

class TfrmUserList : public TkvListForm {
    Q_OBJECT
public:
    enum TPage { pgUser = 0, pgRole = 1, pgSchema = 2 };

    static QString ToolName() { return QStringLiteral("ユーザー情報"); }
    explicit TfrmUserList(TfrmObject *AOwner);

    // The list statement of a page: DBVer is the connection's version number (999999 from 10),
    // PostgresPlus an Advanced Server connection.
    static QString ListSQL(TPage Page, int DBVer, bool PostgresPlus);
    // The page's columns: caption and width.
    static QList<QPair<QString, int>> ListColumns(TPage Page, int DBVer, bool PostgresPlus);
    // The name among Listed that the logon user Logon (perhaps double-quoted) is: the same name,
    // else its upper-case form, else the first that equals it without regard to case; empty when
    // none does.
    static QString OwnUserName(const QString &Logon, const QStringList &Listed);

    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actDelete = nullptr, *actExport = nullptr,
            *actRefresh = nullptr, *actExit = nullptr;
    QMenu *mnuObject = nullptr; // "ユーザー情報(&O)", also the list's pop-up menu
    QTabWidget *pagUsrList = nullptr;
    QWidget *tabUser = nullptr, *tabRole = nullptr, *tabSchema = nullptr;
    TkvListView *lstObject = nullptr;
    TkvQuery *qryObject = nullptr;

    TPage Page() const;
    // The object type code of a row by its image: 2 or 3 a user, 68 a role, 4 a schema.
    static int RowKind(const QTreeWidgetItem *Row);

    // Reads the active page's list (the caption first).
    void Reload(QObject *Sender) override;
    void actNewExecute();
    void actOpenExecute();
    void actDeleteExecute();
    void actScriptExecute();
    void actExportExecute();
    // F2: the caption of the first selected row is edited; the rename runs when it is done.
    void lstObjectEditing();
    void UpdateCommands();

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void pagUsrListChange();
    void lstObjectEdited(QTreeWidgetItem *Row, int Column);
    QList<QTreeWidgetItem *> SelectedRows() const;
    int PageImage() const;

    QTreeWidgetItem *FEditRow = nullptr;
    QString FEditOld;
};

// Registers the list with the main window's command "actAdminUser" (and so with the connection
// window's command of the same caption).
void KvRegisterUserListWindow();

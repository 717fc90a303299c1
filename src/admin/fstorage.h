// The tablespace list "テーブルスペース情報 - connection key": every tablespace of the server with
// owner, folder, the space it takes in the chosen unit (superusers only), access list and
// options; a search over names and owners; new and open in the tablespace window; rename in
// place; drop in passes (DROP TABLESPACE runs outside any transaction block, the user's open
// transaction untouched); script output through the connection window's script writer.
#pragma once

#include "flistform.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QTreeWidgetItem;
class TkvListView;
class TkvStrEdit;

class TfrmStorage : public TkvListForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("テーブルスペース情報"); }
    explicit TfrmStorage(TfrmObject *AOwner);

    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actDelete = nullptr, *actRefresh = nullptr,
            *actFind = nullptr, *actExit = nullptr;
    QComboBox *cmbSize = nullptr; // "GB", "MB", "KB", "B"
    QToolBar *pnlFind = nullptr;
    TkvStrEdit *txtFind = nullptr;
    TkvListView *lstTbs = nullptr;
    QMenu *mnuTool = nullptr;    // "テーブルスペース情報(&O)"
    QMenu *popTbsList = nullptr;

    enum { colName = 0, colOwner = 1, colDir = 2, colSize = 3, colAcl = 4, colOption = 5 };

    // Reads the list again with the search text (the caption first).
    void Reload(QObject *Sender) override;
    void LoadList(const QString &Search);
    bool IsSuperUser(const QString &UserName);

    void actNewExecute();
    void actOpenExecute();
    void actDeleteExecute();
    void actScriptExecute();
    void actRefreshExecute();
    void actFindExecute();
    void UpdateCommands();
    // F2: starts editing the caption of the selected tablespace when the user may rename it
    // (its owner, or a superuser). False when no edit started.
    bool StartRename();
    // The caption edit was committed: the tablespace is renamed (the caption keeps the old name
    // when the server refuses, and the error is shown).
    void lstTbsEdited(QTreeWidgetItem *Row, int Column);

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    QList<QTreeWidgetItem *> SelectedRows() const;
    bool CaptionEditing() const;

    QTreeWidgetItem *FEditRow = nullptr;
    QString FEditOld;
};

// Registers the list with the main window's command "actAdminStorage" (and so with the connection
// window's command of the same caption).
void KvRegisterStorageWindow();

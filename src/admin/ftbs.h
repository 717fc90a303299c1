// The tablespace window "TABLESPACE - name @ database/server:port": the tablespace's owner, its
// folder on the server, the planner cost options random_page_cost and seq_page_cost (SET and
// RESET), and the CREATE privilege of every group role with the grant option. A new tablespace is
// made with CREATE TABLESPACE, changes go as ALTER statements, a new folder moves the tablespace
// (made anew under a temporary name in the new folder with everything it carries, the old one
// dropped, the new one renamed: it is never missing), and the delete drops it. CREATE and DROP
// TABLESPACE cannot run in a transaction block: they never touch the user's open transaction.
// Script output writes the CREATE script with its options, grants and comment. The statements
// come from ftbs_ddl.h. The third page lists the relations stored in the tablespace
// (ftbs_contents.h); a window opened on the cross-reference or privilege page starts there.
#pragma once

#include "fdefine.h"
#include "ftbs_ddl.h"

class QToolButton;
class TkvCheckListBox;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;
class TkvStringGrid;
class TfraTbsContents;

// Registers the tablespace window (69): open, new, script output.
void KvRegisterTablespaceWindow();

class TfrmTBS : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmTBS *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmTBS(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode);
    ~TfrmTBS() override;

    bool CanCompile() const override { return true; }

    QWidget *tabDefine = nullptr;
    QWidget *pnlDefine = nullptr;
    TkvComboBox *cmbOwner = nullptr;
    TkvStrEdit *txtDir = nullptr;
    QToolButton *btnDir = nullptr;
    TkvStringGrid *grdTbsOption = nullptr; // "パラメータ名", "値": one row per option
    TkvCheckListBox *chkRole = nullptr;     // group roles: left CREATE, right WITH GRANT OPTION
    QWidget *tabContents = nullptr;         // "格納オブジェクト"
    TfraTbsContents *fraContents = nullptr;

    // The tablespace as the controls show it, and as it was loaded.
    TkvTbsDef ShownDefinition() const;
    const TkvTbsDef &LoadedDefinition() const { return FLoaded; }
    // Whether the compile makes the tablespace anew (new, source page, another folder).
    bool NeedsRecreate() const;
    // Refills the owner list: the login users and the tablespace's owner whatever it is.
    void LoadOwnerList();
    // The folder button's work once a folder was chosen.
    void SetFolder(const QString &Folder);

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // The object lists do not show tablespaces: they are not told of its changes.
    bool TellsListsAfterCompile() const override { return false; }
    bool TellsListsAfterDelete() const override { return false; }
    bool DropOutsideTransaction() const override { return true; }
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;

private:
    void MarkModified();
    void ShowDefinition(const TkvTbsDef &Def);
    QString TypedName() const;

    TkvQuery *qryTBS = nullptr, *qryRole = nullptr;
    TkvTbsDef FLoaded;
    bool FLoading = false;
};

// The schema window "SCHEMA - name @ ...": the schema's owner, the CREATE and USAGE privileges of
// PUBLIC and of every group role and login user (with the grant option, red in the lists), made
// new, changed (owner, grants and revokes of the differences), made again from the source page
// and dropped (CASCADE when asked); script output writes the CREATE script with its grants. A
// double click on a role or user opens its window. The statements come from fschema_ddl.h.
#pragma once

#include "fdefine.h"
#include "fschema_ddl.h"

class QGroupBox;
class QLabel;
class QListWidgetItem;
class TkvCheckBox;
class TkvCheckListBox;
class TkvComboBox;
class TkvQuery;

void KvRegisterSchemaWindow();

class TfrmSchema : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmSchema *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmSchema(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode);
    ~TfrmSchema() override;

    bool CanCompile() const override { return true; }

    // Definition page.
    QWidget *tabDefine = nullptr;
    QWidget *pnlUser = nullptr;
    TkvComboBox *cmbOwner = nullptr;
    QGroupBox *grpPublic = nullptr;
    TkvCheckBox *chkCreate = nullptr;
    TkvCheckBox *chkUsage = nullptr;
    QWidget *pnlRoleBack = nullptr, *pnlUserBack = nullptr;
    TkvCheckListBox *chkRole = nullptr; // group roles: two items each, " [CREATE]" and " [USAGE] "
    TkvCheckListBox *chkUser = nullptr; // login users likewise

    // The name of an item of either list: its text without the nine characters of its suffix.
    static QString ItemRoleName(const TkvCheckListBox *List, int Index);
    // The schema as the controls show it, and as it was loaded.
    TkvSchemaDef ShownDefinition() const;
    const TkvSchemaDef &LoadedDefinition() const { return FLoaded; }
    // The statements of the definition page's changes.
    QStringList GetSourceAlter() const;
    // Fills the owner box's list with the roles (on drop-down).
    void LoadOwnerList();
    // What a double click on an item of List does: the window of its role (group roles) or user.
    void OpenItemWindow(TkvCheckListBox *List, int Index);

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool DropAsksCascade() const override { return true; }
    QStringList GetDropScript(bool Cascade) override;
    // The object lists do not show schemas (the tree does): they are not told of its changes.
    bool TellsListsAfterCompile() const override { return false; }
    bool TellsListsAfterDelete() const override { return false; }
    void ChangedIsNew() override;
    void UpdateCommands() override;

private:
    void InitLists(TfrmObject *AOwner);
    void FillList(TkvCheckListBox *List, TkvQuery *Query);
    // Puts Def's states into the controls (the owner, PUBLIC and both lists).
    void ShowDefinition(const TkvSchemaDef &Def);
    void SaveControls();
    // The item's text is red while its grant option is ticked.
    void PaintItems(TkvCheckListBox *List);
    void MarkModified();
    // The schema's real name: what the name box holds (quotes around it taken off).
    QString TypedName() const;
    bool NeedsRecreate() const;

    QLabel *lblName = nullptr;
    TkvQuery *qryOwner = nullptr, *qrySchema = nullptr, *qryRole = nullptr, *qryUser = nullptr;
    TkvSchemaDef FLoaded;
    bool FLoading = false;
};

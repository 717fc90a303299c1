// The synonym window "SYNONYM - schema.name @ ..." (Advanced Server): a private or public synonym
// with its target's schema, kind, name and database link, made with CREATE [PUBLIC] SYNONYM and
// compiled again by dropping and re-creating it in one transaction; opens the objects its target
// designates. The statements come from fsynonym_ddl.h, the catalogue through kvassession.h.
#pragma once

#include "fdefine.h"
#include "fsynonym_ddl.h"

class QAction;
class TkvCheckBox;
class TkvComboBox;

// Registers the window for the synonym type code (open, script output, new synonym) and as the
// connection window's synonym command.
void KvRegisterSynonymWindow();

// The target a new synonym is made for: the object's schema, name and kind text.
struct TkvSynonymTarget {
    QString Schema;
    QString Name;
    QString Kind;
};

class TfrmSynonym : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmSynonym *Open(TfrmObject *Owner, const TkvObjectRequest &Request, const TkvSynonymTarget &Target = {});
    TfrmSynonym(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode);
    ~TfrmSynonym() override;

    QAction *actOpen = nullptr; // "参照(&O)"
    QWidget *tabDefine = nullptr;
    TkvCheckBox *chkPublic = nullptr;
    TkvComboBox *cmbTableOwner = nullptr, *cmbType = nullptr, *cmbTableName = nullptr, *cmbDBLink = nullptr;

    bool CanCompile() const override { return true; }
    // The synonym as the controls hold it.
    TkvSynonymDef Definition() const;
    // What the last load found the target to be: kinds and object ids, in the query's order.
    QStringList TargetKinds() const { return L_wObjType; }
    QStringList TargetOIDs() const { return L_wObjOID; }

    // Fills the target of a new synonym; the synonym takes the target's name as its own.
    void Prefill(const TkvSynonymTarget &Target);
    // "参照(&O)": opens every object the target designates (functions and procedures by id).
    void actOpenExecute();
    void chkPublicClick();

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // The connection windows' lists are left as they are after a compile or a delete.
    bool TellsListsAfterCompile() const override { return false; }
    bool TellsListsAfterDelete() const override { return false; }
    void UpdateCommands() override;
    void ChangedIsNew() override;

private:
    void BuildControls();
    void Changed();

    QStringList L_wObjType, L_wObjOID;
    bool FLoading = false;
};

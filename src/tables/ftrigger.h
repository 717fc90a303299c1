// The trigger window "TRIGGER - schema.table.trigger @ ...": timing, events, row or statement
// level, UPDATE OF columns, WHEN condition, constraint triggers with their deferral, and the
// function with its arguments; compiled by dropping and creating the trigger in one transaction.
//
// The DDL builders are free functions over TkvTriggerDef (ftrigger_ddl.h), usable without a
// display.
#pragma once

#include "fdefine.h"
#include "ftrigger_ddl.h"
#include "kvcommands.h"

class QGroupBox;
class QLabel;
class QToolButton;
class TkvCheckBox;
class TkvComboBox;
class TkvRadioButton;
class TkvStrEdit;

// Registers the trigger window for the trigger type code (open, script output, new trigger).
void KvRegisterTriggerWindow();

class TfrmTrigger : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmTrigger *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmTrigger(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmTrigger() override;

    // Name bar.
    TkvComboBox *cmbTableName = nullptr;
    // Definition page.
    QWidget *tabDefine = nullptr;
    QGroupBox *grpHead = nullptr, *grpTiming = nullptr, *grpEvent = nullptr, *grpConstraint = nullptr,
              *grpDefTiming = nullptr, *grpLimChkTim = nullptr, *grpFnc = nullptr;
    TkvRadioButton *rdoBefore = nullptr, *rdoAfter = nullptr, *rdoInstead = nullptr;
    TkvCheckBox *chkInsert = nullptr, *chkUpdate = nullptr, *chkDelete = nullptr, *chkTruncate = nullptr;
    QLabel *lblUpdCol = nullptr, *lblWhen = nullptr, *lblRefSkm = nullptr, *lblRefTblNm = nullptr, *lblParam = nullptr;
    TkvStrEdit *txtUpdCol = nullptr, *txtWhen = nullptr, *txtParam = nullptr;
    QToolButton *btnField = nullptr;
    TkvCheckBox *chkRow = nullptr, *chkConstraint = nullptr, *chkDeferrable = nullptr;
    TkvComboBox *cmbRefSkm = nullptr, *cmbRefTblNm = nullptr, *cmbFncSkm = nullptr, *cmbFncNm = nullptr;
    TkvRadioButton *rdoSentence = nullptr, *rdoTran = nullptr;
    QLabel *lblReadOnly = nullptr; // says why a stored trigger is written as the server gives it

    // The window's controls as a definition.
    TkvTriggerDef Definition() const;
    // "TABLE", "VIEW", "MATERIALIZED VIEW" or empty when no such relation exists.
    QString GetTableKind(const QString &TableName, const QString &Schema);
    void UpdateControls();
    QString TableName() const { return Id().Table; }
    // The trigger's definition as the server prints it (last load).
    QString ServerDefinition() const { return FServerDef; }

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    QString NewObjectTable() const override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool DropAsksCascade() const override { return true; }
    QStringList GetDropScript(bool Cascade) override;
    TkvCompileTarget CompileTarget() const override;
    bool CanCompile() const override { return true; }
    void UpdateCommands() override;
    void ChangedIsNew() override;
    // A new trigger starts with its table.
    QWidget *NewObjectFocus() const override;

private:
    void BuildControls();
    void FillTableList();
    void FillFunctionList();
    void SchemaChanged(TkvComboBox *Combo);
    void Changed(bool Controls);
    void btnFieldClick();
    QString Caption() const;

    QString FServerDef;
    QString FOldTable, FNewTable;
    // The stored trigger's firing state and comment, which its re-create gives back.
    QString FEnabled, FComment;
    bool FHasComment = false;
    bool L_blnIsLoad = true;
    int FDBVer = 0;
};

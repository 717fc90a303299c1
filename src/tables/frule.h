// The rule window "RULE - schema.table.rule @ ...": the event, ALSO or INSTEAD, the condition and
// the action of a rewrite rule of a table or view; a view's "_RETURN" rule shows the view's query.
// A stored rule is compiled by dropping and creating it in one transaction (its comment put back),
// a view's "_RETURN" rule by CREATE OR REPLACE RULE alone.
//
// The DDL builders and the readers of the server's rule text are free functions (frule_ddl.h),
// usable without a display.
#pragma once

#include "fdefine.h"
#include "frule_ddl.h"
#include "kvcommands.h"

class QGroupBox;
class QLabel;
class QSplitter;
class QToolBar;
class TkvComboBox;
class TkvMemo;
class TkvRadioButton;

// Registers the rule window for the rule type code (open, script output, new rule).
void KvRegisterRuleWindow();

class TfrmRule : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmRule *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmRule(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmRule() override;

    // Name bar, on its own tool bar.
    QToolBar *ToolBar1 = nullptr;
    TkvComboBox *cmbTable = nullptr;
    // Definition page.
    QWidget *tabDefine = nullptr;
    QGroupBox *grpEvent = nullptr, *grpRuleKind = nullptr;
    TkvRadioButton *rdoSelect = nullptr, *rdoInsert = nullptr, *rdoUpdate = nullptr, *rdoDelete = nullptr;
    TkvRadioButton *rdoAlso = nullptr, *rdoInstead = nullptr;
    QLabel *lblWhere = nullptr, *lblAction = nullptr;
    QSplitter *splDefine = nullptr;
    TkvMemo *txtWhere = nullptr;  // "SQL条件式"
    TkvMemo *txtAction = nullptr; // "アクションSQL"

    // The window's controls as a definition.
    TkvRuleDef Definition() const;
    QString TableName() const { return Id().Table; }
    // The rule's text as the server gave it at the last load (the view's query for "_RETURN").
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
    // A new rule starts with its table.
    QWidget *NewObjectFocus() const override;

private:
    void BuildControls();
    // The event buttons' handler: a SELECT rule is always INSTEAD and has no condition.
    void EventClick(TkvRadioButton *Button);
    void Changed();
    void FillTableList();
    QString Caption() const;

    QString FServerDef;
    bool FLoading = true;
};

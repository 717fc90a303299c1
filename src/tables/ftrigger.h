// The trigger window "TRIGGER - schema.table.trigger @ ...": timing, events, row or statement
// level, UPDATE OF columns, WHEN condition, constraint triggers with their deferral, and the
// function with its arguments; compiled by dropping and creating the trigger in one transaction.
#pragma once

#include "fdefine.h"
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

// A trigger as the window shows it: what CREATE [CONSTRAINT] TRIGGER is built from.
struct TkvTriggerDef {
    enum TTiming { tmBefore, tmAfter, tmInstead };
    QString Name;
    QString TableSchemaPrefix; // "schema." or empty, as the table is to be written
    QString Table;
    TTiming Timing = tmBefore;
    bool Insert = false, Update = false, Delete = false, Truncate = false;
    QString UpdateColumns; // the columns of UPDATE OF, as typed
    bool ForEachRow = false;
    bool Constraint = false;
    QString RefSchema, RefTable; // FROM of a constraint trigger
    bool Deferrable = false, InitiallyDeferred = false;
    QString OldTable, NewTable; // transition tables (REFERENCING)
    QString When;               // the WHEN condition
    QString FuncSchema, FuncName;
    QStringList Args;
    bool WithInstead = true;    // the server knows INSTEAD OF, constraint triggers and deferral
};

// The CREATE script lines of a trigger, ending with ";". Arguments are written as string
// literals (inner quotes doubled); a WHEN condition gets its parentheses when it lacks them.
QStringList KvTriggerCreateSQL(const TkvTriggerDef &Def);

// tgtype bits as the catalogue keeps them.
struct TkvTriggerType {
    TkvTriggerDef::TTiming Timing = TkvTriggerDef::tmAfter;
    bool Row = false, Insert = false, Delete = false, Update = false, Truncate = false;
};
TkvTriggerType KvDecodeTriggerType(int TgType);

// The WHEN condition (with its parentheses) in a pg_get_triggerdef text; empty when there is
// none. Names and literals that hold "WHEN" or "EXECUTE" do not mislead it.
QString KvTriggerWhenText(const QString &Definition);

// The argument box's text of a trigger's arguments and back: one argument as it is, several
// (or one that would read as several) as string literals separated by ", ".
QString KvTriggerArgsText(const QStringList &Args);
QStringList KvTriggerArgsFromText(const QString &Text);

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
    QString GetSourceDrop(bool Cascade) const;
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
    bool L_blnIsLoad = true;
    int FDBVer = 0;
};

// The sequence window "SEQUENCE - schema.name @ ...": increment, range, cycle, cache and the
// owning column of one sequence, its current value with 加算 (one nextval), its source,
// privileges and cross references; a new sequence is made with its 初期値 as START. Changes are
// applied by ALTER SEQUENCE, a changed last number by setval, all in one transaction.
//
// The DDL builders are free functions over TkvSeqDef (fseq_ddl.h), usable without a display.
#pragma once

#include "fdefine.h"
#include "fseq_ddl.h"
#include "kvcommands.h"

class QAction;
class QLabel;
class QToolButton;
class TkvCheckBox;
class TkvComboBox;
class TkvNumEdit;

// Registers the sequence window for the sequence type code (open, script output, new sequence).
void KvRegisterSequenceWindow();

class TfrmSeq : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmSeq *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmSeq(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmSeq() override;

    QAction *actInc = nullptr; // "加算(&I)"
    // Definition page.
    QWidget *tabDefine = nullptr;
    QLabel *lblCurrent = nullptr, *lblLastNo = nullptr, *lblOwned = nullptr;
    QLabel *pnlCurrent = nullptr; // the current value, "(不明)" until this window stepped or set it
    QToolButton *btnInc = nullptr;
    TkvNumEdit *txtLastNo = nullptr, *txtMin = nullptr, *txtMax = nullptr, *txtInc = nullptr, *txtCache = nullptr;
    TkvCheckBox *chkNoMin = nullptr, *chkNomax = nullptr, *chkCycle = nullptr, *chkOwned = nullptr;
    TkvComboBox *cmbTable = nullptr, *cmbColumn = nullptr;

    bool CanCompile() const override { return true; }
    // Whether a compile makes the sequence anew: a new sequence, a headless window, or a compile
    // from the source page. A changed last number is not one: setval applies it.
    bool NeedsRecreate() const;
    // The CREATE script of the sequence as the window shows it; for a stored sequence with its
    // start value and, after it, the setval of its position.
    QStringList GetSourceCreate() override;
    // The ALTER statement of the definition page's changes (nothing when none is due).
    void GetSourceAlter(QStringList &S) const;
    void GetSourceDrop(QStringList &S) const;
    // The controls as a definition, and as they were loaded.
    TkvSeqDef Definition() const;
    TkvSeqDef SavedDefinition() const;
    // 加算: one nextval on the owner's session, then the window reads the sequence again.
    void actIncExecute();
    // Whether the window has stepped or set the sequence in its owner's session (from then on
    // every load reads the current value).
    bool SteppedInSession() const { return g_blnNextVal; }
    // The sequence's type as the catalogue gives it (bigint for a new one).
    QString DataType() const { return FDataType; }

protected:
    bool LoadDefinition() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool AfterCompile(bool WasNew) override;
    QStringList GetDropScript(bool Cascade) override;
    TkvCompileTarget CompileTarget() const override;
    void UpdateCommands() override;
    void ChangedIsNew() override;
    void PageShown(QWidget *Page) override;

private:
    void BuildControls(TfrmObject *AOwner);
    void Changed();
    void LoadTableList();
    void LoadColumnList();
    void UpdateEnabling();
    QString Qualified() const;
    QString ReadCurrentValue();

    QString FDataType, FStart, FLastValue, FOwnedSchema;
    bool FUnlogged = false;
    bool FIsCalled = false;
    bool g_blnNextVal = false;
    bool FLoading = false;
    bool FSetvalRan = false; // the last compile set the last number
};

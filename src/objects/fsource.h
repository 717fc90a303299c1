// The source window "FUNCTION - schema.name(args) @ ...": a stored procedure, function, package,
// package body or type edited as its DDL text and compiled by running that text in one
// transaction, with its privilege and cross-reference pages, drop, print, save to a file, the
// execution window and the sample viewer.
#pragma once

#include "fdefine.h"
#include "fsource_ddl.h"
#include "kvcommands.h"

#include <QPointer>

class QMenu;
class QToolButton;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;

// Registers the source window for procedures, functions, packages, package bodies and types:
// open (and the new-object commands) and the DDL writer of script output.
void KvRegisterSourceWindow();

class TfrmSource : public TkvDefineForm {
    Q_OBJECT
public:
    // Opens the unit's window in the main window's work area (a new unit when the name is
    // empty). Raises EkvAbort when its window is open already or the unit cannot be read.
    static TfrmSource *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    // The unit's DDL for script output (the window is built invisibly in text mode).
    static QStringList GetScript(TfrmObject *Owner, const TkvObjectRequest &Request);

    TfrmSource(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmSource() override;

    QAction *actExec = nullptr;   // "実行(&E)"
    QAction *actOutput = nullptr; // "出力(&P)"
    QAction *actPrint = nullptr;  // "印刷(&P)"
    QAction *actSave = nullptr;   // "ファイル保存(&S)"
    QAction *actSample = nullptr; // "サンプル"
    QMenu *popOutput = nullptr;
    TkvQuery *qrySource = nullptr, *qryFunction = nullptr;

    // The sample viewer opened from this window (cleared when the viewer goes).
    QPointer<QWidget> SampleWindow;

    quint32 OID() const { return Id().OID; }
    // The argument types that name the routine in its caption (IN, INOUT and VARIADIC).
    QString TypeList() const { return FTypLst; }
    // The exact signature of the routine as the server names it (pg_get_function_identity_arguments).
    QString IdentityArguments() const { return FUnit.IdentityArgs; }
    QString DataType() const { return FUnit.DataType; }

    bool CanCompile() const override { return true; }
    // The drop statement of the unit.
    QString DropStatement(bool Cascade) const;
    // Writes the editor's text to FileName in the options' encoding without a byte-order mark.
    bool SaveToFile(const QString &FileName);
    void PrintProc();
    // Leaving the name or the schema box: the template into an empty editor, else the old name
    // or schema replaced by the new one in the text.
    void txtNameExit(bool Schema);

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool AfterCompile(bool WasNew) override;
    bool DropAsksCascade() const override;
    QStringList GetDropScript(bool Cascade) override;
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;

private:
    QString KindName() const;
    QString UnitCaption() const;
    void Print();
    void Save();

    QString FTypLst;
    QString FPkgBodySrc;
    TkvUnitSource FUnit;
    int FDBVer = 0;
    TkvUnitServer FServer;
    bool FFilling = false; // the editor is taking the loaded text
    // An existing routine's signature as the server names it (regprocedure) when its compile
    // started: the routine is found under it again afterwards, whatever oid the text gave it.
    QString FSignature;
};

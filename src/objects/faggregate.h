// The aggregate window: one aggregate function shown as the CREATE AGGREGATE statement that makes
// it again (normal, ordered-set and hypothetical-set kinds, moving-aggregate, combine, serial and
// parallel options), edited and compiled by dropping and re-creating it in one transaction that
// also keeps its comment and privileges; new aggregates start from a three-part template.
#pragma once

#include <QPointer>

#include "fdefine.h"
#include "kvsub_funcargs.h"

class QAction;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;

// One support function: its schema and name (both empty when the aggregate has none).
struct TkvAggFunc {
    QString Schema;
    QString Name;
    bool isSet() const { return !Name.isEmpty(); }
};

// The aggregate as the catalogue describes it.
struct TRecAgrInf {
    QString Kind;     // "n" normal, "o" ordered-set, "h" hypothetical-set
    int SortArgNum = 0;
    TkvAggFunc SFunc, FinalFunc, MsFunc, MinVFunc, MFinalFunc, CombineFunc, SerialFunc, DeserialFunc;
    bool FinalFuncExtra = false;
    bool MFinalFuncExtra = false;
    QString FinalModify;  // "r", "s", "w" ("" on servers before 11)
    QString MFinalModify;
    QString SortOpSchema, SortOption;
    QString SType;
    int SSpace = 0;
    QString MSType;
    int MSSpace = 0;
    QString InitCond, MInitCond;
    bool HasInitCond = false, HasMInitCond = false;
    QString Parallel;     // "s", "r", "u" ("" on servers before 9.6)
    QString Comment;
    bool HasComment = false;
};

// The CREATE AGGREGATE statement and its ";" line. Schema and Name are written quoted; Args is
// the text between the parentheses (already quoted).
QStringList BuildAggregateSource(const QString &Schema, const QString &Name, const QString &Args, const TRecAgrInf &Info);
// The argument text of the CREATE statement: ORDER BY arguments after " ORDER BY ", VARIADIC and
// argument names where the routine has them.
QString AggregateArgumentText(const FncArgArray &Args);
// The three-part template of a new aggregate.
QStringList AggregateTemplate(const QString &Schema, const QString &Name);

void KvRegisterAggregateWindow();

class TfrmAggregate : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmAggregate *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmAggregate(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode);
    ~TfrmAggregate() override;

    QAction *actSample = nullptr;

    bool CanCompile() const override { return true; }
    // Leaving the name or schema box: the template for an empty editor, else the header's name.
    void txtNameExit();

    const TRecAgrInf &AggregateInfo() const { return L_recAgrInf; }
    QString TypeList() const { return L_strTypLst; }
    // DROP AGGREGATE of the aggregate as it was read.
    QString GetDropSource() const;

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool AfterCompile(bool WasNew) override;
    bool DropAsksCascade() const override { return true; }
    QStringList GetDropScript(bool Cascade) override;
    void ChangedIsNew() override;
    void PageShown(QWidget *Page) override;

private:
    void SetupQuery();
    // Comment and privileges of the aggregate as statements that give them back after a
    // re-create; Signature names the aggregate.
    QStringList KeepStatements(const QString &Signature) const;

    TkvQuery *qryAgrg = nullptr;
    TkvQuery *qryFunction = nullptr;
    QString L_strTypLst;
    QString L_strIdentity;  // pg_get_function_identity_arguments
    FncArgArray L_typArgInf;
    TRecAgrInf L_recAgrInf;
    QString FSavedSchema, FSavedName;
    QPointer<QWidget> FSample; // the sample viewer of this window
    QString FCaption;
    bool FCompiledSource = false; // the last compile ran the source page's text
    bool FFilling = false;
};

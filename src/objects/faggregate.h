// The aggregate window: one aggregate function shown as the CREATE AGGREGATE statement that makes
// it again (normal, ordered-set and hypothetical-set kinds, moving-aggregate, combine, serial and
// parallel options), edited and compiled by dropping and re-creating it in one transaction that
// also keeps its comment and privileges; new aggregates start from a three-part template. The
// statements come from faggregate_ddl.h.
#pragma once

#include <QPointer>

#include "faggregate_ddl.h"
#include "fdefine.h"
#include "kvsub_funcargs.h"

class QAction;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;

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
    // A dropped aggregate stays in the lists until they are read again.
    bool TellsListsAfterDelete() const override { return false; }
    void ChangedIsNew() override;
    void PageShown(QWidget *Page) override;

private:
    // The aggregate's privileges as pg_proc holds them now.
    TkvAggPrivileges ReadPrivileges() const;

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

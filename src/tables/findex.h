// The index window "INDEX - schema.name @ ...": a column or expression index on a table or
// materialized view, UNIQUE, btree or hash, and its tablespace. A changed tablespace alone is
// moved with ALTER INDEX; any other change drops the index and creates it again in one
// transaction. An index the form cannot express (another access method, a predicate, DESC,
// operator classes, INCLUDE, NULLS NOT DISTINCT, storage options, a partitioned index) is shown
// read-only and written exactly as the server's pg_get_indexdef gives it, never rebuilt as btree.
// An index that a constraint owns (primary key, unique, exclusion) is read-only altogether: it
// is changed and dropped through its constraint, which the window names and opens.
//
// The DDL builders are free functions over TkvIndexModel (findex_ddl.h), usable without a display.
#pragma once

#include "fdefine.h"
#include "findex_ddl.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QShortcut;
class QMenu;
class QStackedWidget;
class QToolButton;
class TfraStorage;
class TkvCheckBox;
class TkvComboBox;
class TkvListBox;
class TkvQuery;
class TkvStrEdit;

// Registers the index window as the definition window of indexes (open, work space, new index)
// and as their script writer.
void KvRegisterIndexWindow();

class TfrmIndex : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmIndex *Open(TfrmObject *Owner, const TkvObjectRequest &Request);

    TfrmIndex(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmIndex() override;

    // Index kinds of cmbIndexType.
    static QString IndexTypeText(int Kind);
    int GetIndexType() const;

    // Name bar.
    // Definition page.
    QWidget *tabDefine = nullptr;
    QLabel *lblTableName = nullptr, *lblType = nullptr, *lblFixed = nullptr;
    QShortcut *keyConstraint = nullptr; // the letter of lblFixed's link to the owning constraint
    TkvComboBox *cmbTableOwner = nullptr, *cmbTableName = nullptr, *cmbIndexType = nullptr;
    TkvCheckBox *chkUnique = nullptr, *chkHash = nullptr;
    QStackedWidget *pagIndexType = nullptr;
    QWidget *tabNormal = nullptr, *tabFunc = nullptr, *pnlNormalBody = nullptr;
    QLabel *lblIdxCol = nullptr, *lblTabCol = nullptr;
    TkvListBox *lstIdxCol = nullptr, *lstTabCol = nullptr;
    QToolButton *btnIns = nullptr, *btnDel = nullptr;
    TkvMemo *txtFunc = nullptr;
    // Storage page.
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    // Output commands.
    QAction *actOutput = nullptr, *actPrint = nullptr, *actSave = nullptr;
    QMenu *mnuOutput = nullptr;

    TkvQuery *qryIndex = nullptr, *qryTabCol = nullptr, *qrySpaceDef = nullptr;

    // Whether the shown index can be changed on the definition page (see the file comment).
    bool Expressible() const { return FExpressible; }
    TkvIndexModel Model() const;
    bool NeedsRecreate() const;
    QStringList GetSourceAlter() const;

    void LoadTableColumns();
    void btnInsClick();
    void btnDelClick();
    void cmbIndexTypeChange();
    void PrintDefinition();
    // Prints the CREATE script through the print dialog; SaveScript writes it to FileName (asks
    // for one when empty). False when nothing was written.
    void Print();
    bool SaveScript(const QString &FileName = QString());

    bool CanCompile() const override { return true; }

    // An index that a constraint (primary key, unique, exclusion) owns is shown read-only: the
    // label names the constraint and opens its window, compile and delete refuse.
    bool ConstraintOwned() const;
    QString ConstraintName() const { return FCatalog.Constraint; }
    void OpenConstraint();

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    QString NewObjectTable() const override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // The expression editor of an expression index.
    QList<TkvMemo *> StatementEditors() const override;
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void MarkModified();
    void ApplyExpressible();
    void LayoutNormalBody();
    QString ConstraintOwnedText() const;

    QString FLoadedTable;
    QString FlstIdxColSave, FtxtFuncSave;
    QString FSavedKind, FSavedTable;
    bool FSavedUnique = false, FSavedHash = false;
    bool FExpressible = true;
    bool FLoading = false;
    TkvIndexCatalog FCatalog;
    int FDBVer = 0;
};

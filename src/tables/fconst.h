// The constraint window "CONSTRAINT - schema.table.name @ ...": one PRIMARY KEY, UNIQUE,
// FOREIGN KEY, CHECK or EXCLUDE constraint of a table. A changed constraint is dropped and added
// again in one transaction, but another tablespace alone, which moves its index (ALTER INDEX ...
// SET TABLESPACE) and leaves the foreign keys that refer to it in place; what the form does not show (DEFERRABLE, INITIALLY DEFERRED, MATCH
// FULL, NOT VALID, NO INHERIT, INCLUDE, NULLS NOT DISTINCT, index options, the exclusion
// predicate and the comment) is read with the constraint and written back with it.
//
// The DDL builders are free functions over TkvConstraintModel (fconst_ddl.h), usable without a
// display.
#pragma once

#include "fconst_ddl.h"
#include "fdefine.h"

#include <QList>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class TfraStorage;
class TkvComboBox;
class TkvListBox;
class TkvQuery;
class TkvStrEdit;
class TkvStringGrid;

void KvRegisterConstWindow();

class TfrmConst : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmConst *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    // The storage lines of a PRIMARY KEY or UNIQUE constraint for the table's CREATE statement
    // (each with eight blanks in front); empty for the other kinds.
    static QStringList GetStorageScript(TfrmObject *Owner, const QString &Schema, const QString &ObjectName,
                                        const QString &TblName, TSourceMode Mode);

    TfrmConst(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmConst() override;

    QWidget *pnlObj = nullptr;
    TkvComboBox *cmbTableName = nullptr, *cmbConstType = nullptr;
    QWidget *tabDefine = nullptr, *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QStackedWidget *pagType = nullptr;
    QWidget *tabPrimary = nullptr, *tabUnique = nullptr, *tabForeign = nullptr, *tabCheck = nullptr, *tabExclude = nullptr;
    // Column picker (PRIMARY KEY and UNIQUE).
    QWidget *pnlIndex = nullptr;
    TkvListBox *lstIdxCol = nullptr, *lstTabCol = nullptr;
    QToolButton *btnInsAll = nullptr, *btnIns = nullptr, *btnDel = nullptr, *btnDelAll = nullptr;
    // CHECK.
    TkvMemo *txtCheck = nullptr;
    // FOREIGN KEY.
    TkvComboBox *cmbRefSchema = nullptr, *cmbRefTable = nullptr, *cmbRefIndex = nullptr;
    QGroupBox *rdoDeleteAction = nullptr, *rdoUpdateAction = nullptr;
    QButtonGroup *grpDelete = nullptr, *grpUpdate = nullptr;
    TkvStringGrid *grdForeign = nullptr;
    // EXCLUDE.
    QWidget *pnlExclude = nullptr;
    TkvComboBox *cmbAccessMethod = nullptr;
    TkvStringGrid *grdExclude = nullptr;
    QToolButton *btnGridIns = nullptr, *btnGridDel = nullptr;

    TkvQuery *qryConst = nullptr, *qryTabCol = nullptr, *qryExclude = nullptr, *qrySpaceDef = nullptr, *qryRefIndex = nullptr,
             *qryIdxCol = nullptr, *qryList = nullptr;

    int ConstKind() const;
    QString TableName() const;
    TkvConstraintModel Model() const;

    void cmbConstTypeChange();
    void LoadTableColumns();
    void FillAccessMethods();
    void FillRefIndexes();
    // Rebuilds the foreign-key grid from the referenced index: one row per index column.
    void RebuildForeignGrid();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void btnGridInsClick();
    void btnGridDelClick();

    bool CanCompile() const override { return true; }

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    QString NewObjectTable() const override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // The CHECK expression's editor of a CHECK constraint.
    QList<TkvMemo *> StatementEditors() const override;
    void ChangedIsNew() override;
    void UpdateCommands() override;
    // A new constraint starts with its table.
    QWidget *NewObjectFocus() const override;

private:
    void MarkModified();
    QStringList ForeignKeyColumns(int Col) const;

    // Whether the form is as read but for the tablespace (an existing constraint).
    bool OnlyStorageChanged() const;
    // The statement that moves the index of a PRIMARY KEY, UNIQUE or EXCLUDE constraint to the
    // tablespace chosen; empty when that did not change.
    QStringList TablespaceMove() const;

    QString FLoadedTable;
    TkvConstraintModel FKeep; // what the form does not show, as read
    TkvConstraintModel FLoaded; // the form as read, its tablespace left out
    QString FIndexSchema, FIndexName; // the index of a PRIMARY KEY, UNIQUE or EXCLUDE constraint
    QStringList FTableColumns;
    bool FLoading = false;
    bool FMethodsFilled = false;
    int FDBVer = 0;
};

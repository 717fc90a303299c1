// The table window "TABLE - schema.table @ ...": columns with the primary-key marks, the tree of
// the table's constraints, indexes and triggers, the storage parameters, and the places of the
// source, data, partition, privilege and cross-reference pages.
#pragma once

#include "fdefine.h"
#include "kvcommands.h"

#include "ftable_ddl.h"

#include <QHash>
#include <QSet>

class QLabel;
class QSplitter;
class QToolButton;
class TfraData;
class TfraStorage;
class TkvComboBox;
class TkvNumEdit;
class TkvQuery;
class TkvStrEdit;
class TkvStringGrid;
class TkvTreeNode;
class TkvTreeView;

// Registers the table window as the definition window of tables (open, Enter, double click,
// work space, the new-table command).
void KvRegisterTableWindow();

class TfrmTable : public TkvDefineForm {
    Q_OBJECT
public:
    // Opens the window of Request's table (a new table when its name is empty) in the main
    // window's work area. Raises EkvAbort when the table's window is open already (it is brought
    // to the front) or the table cannot be read (after saying so).
    static TfrmTable *Open(TfrmObject *Owner, const TkvObjectRequest &Request);

    TfrmTable(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
    ~TfrmTable() override;

    // Name bar.
    QWidget *pnlName = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtName = nullptr;
    // Definition page.
    QWidget *tabDefine = nullptr;
    TkvStrEdit *txtComment = nullptr;
    QLabel *lblPartitionKey = nullptr;
    QToolButton *btnColInsert = nullptr, *btnColDelete = nullptr, *btnColUp = nullptr, *btnColDown = nullptr;
    TkvStringGrid *grdColumn = nullptr;
    QSplitter *spl1 = nullptr;
    QWidget *pnlConst = nullptr;
    TkvTreeView *lstConst = nullptr;
    TkvTreeNode *nodConstraint = nullptr, *nodIndex = nullptr, *nodTrigger = nullptr;
    // Data page: the filter grid and its companions; the data frame goes below them.
    TkvStringGrid *grdWhere = nullptr;
    TkvComboBox *cmbWhere = nullptr;
    TkvNumEdit *txtRecord = nullptr;
    QToolBar *tolField = nullptr;
    QAction *btnExec = nullptr, *btnField = nullptr, *btnWhere = nullptr, *btnGrdWhereClear = nullptr,
            *btnExecSQL = nullptr;
    TfraData *fraData = nullptr;
    // Storage and partition pages.
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QWidget *tabPartition = nullptr;

    TkvQuery *qryTable = nullptr, *qryColumn = nullptr, *qryConst1 = nullptr, *qryConst2 = nullptr,
             *qryConst3 = nullptr, *qryConstRef = nullptr, *qrySQL = nullptr;

    // Columns shown on the data page (empty: all) and the primary-key columns.
    QStringList FShowFld;
    QStringList FPrimary;
    QString CopySchema, CopyTable;
    bool CopyIndex = false;

    // The table's oid, relkind and partition key as last read (0 / empty before).
    quint32 TableOid() const { return FOid; }
    QString RelKind() const { return FRelKind; }
    QString PartitionKey() const { return FPartitionKey; }

    void SetupQueries();
    void LoadDependents();
    void FormResize();

    // The data page (ftable_data.cpp): the SELECT of the shown columns, the filter and sort grid
    // and the free condition; empty after a message when the row limit is not a number.
    QString BuildDataSelect();
    void btnExecSQLClick();
    void btnGrdWhereClearClick();
    void btnFieldClick();

    bool CanCompile() const override { return true; }

    // The table as its DDL builders read it (ftable_compile.cpp): the grid rows as they stand
    // (Saved: as they were read), the constraint nodes and the CREATE record of the window.
    QList<TkvTableColumn> GridColumns(bool Saved) const;
    QList<TkvTableConstraint> TreeConstraints() const;
    TkvTableDef TableDef() const;
    // Whether the grid's changes need the table made again (always for a new table, the source
    // page, or storage changes that only CREATE can write).
    bool NeedsRecreate() const;
    void GetSourceCreate(QStringList &Source) const;
    void GetSourceAlter(QStringList &Source) const;
    void GetSourceDrop(QStringList &Source, bool Cascade) const;
    bool IsPartition() const { return FIsPartition; }

    QStringList GetSourceCreate() override;

    // Checks the input, builds one script from the page shown and applies it on the compile
    // road; a change ALTER cannot express makes the table again in the same transaction, with
    // its rows, dependents, privileges and settings, or leaves everything as it was.
    void Compile(QObject *Sender) override;
    // The statements that put back what dropping the table takes along (indexes, triggers,
    // other tables' foreign keys, privileges, owner, row security, policies, statistics
    // targets, sequence positions), for the columns as the grid names them now. Lost: what
    // cannot be put back (views, rules and the like), as the server describes them.
    void CaptureDependents(QStringList &After, QStringList &Lost, bool &Cascade) const;

protected:
    bool LoadDefinition() override;
    QStringList GetDropScript() override;
    void ChangedIsNew() override;
    void LoadLayoutValues(const TkvRegistry *Registry) override;
    void SaveLayoutValues(TkvRegistry &Registry) override;
    void resizeEvent(QResizeEvent *e) override;
    void PageShown(QWidget *Page) override;

private:
    void BuildDataPage();
    void FillColumns();
    void CarryFilterGrid();

    int FDefTopRecord = 0;
    int FDBVer = 0;
    quint32 FOid = 0;
    QString FRelKind, FPartitionKey;
    bool FIsPartition = false;
    QString FPartitionBound, FPartitionParent;
    QString FOwnTablespace; // empty when the table is in the database's default tablespace
    // Per grid row as read: what the grid does not show (identity, serial, collation, ...).
    QHash<int, TkvTableColumn> FColumnExtra;
    QSet<QString> FInheritedConstraints;
};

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
class QMenu;
class QTimer;
class QTreeWidgetItem;
class QSplitter;
class QToolButton;
class TfraData;
class TfraPartition;
class TfraStorage;
class TkvComboBox;
class TkvConnection;
class TkvDataFilterPanel;
class TkvNumEdit;
class TkvQuery;
class TkvStrEdit;
class TkvStringGrid;
class TkvTreeNode;
class TkvTreeView;
class QTreeWidgetItem;

// Whether a column of this type (lower case, "[]" allowed) takes a length or precision.
bool KvColumnHasLength(const QString &Type);

// Registers the table window as the definition window of tables (open, Enter, double click,
// work space, the new-table command).
void KvRegisterTableWindow();

// A table made again as the catalogue must show it afterwards: its columns in order (by their
// last names), its parents in order and its bounds, each table that inherits from it or is its
// partition attached as before, and which columns and CHECK constraints of the table and of
// those are their own ("relation|column|name|t", "relation|constraint|name|f"). Relations by
// their quoted schema and name.
struct TkvRemadeTable {
    QString Table;
    QStringList Columns;
    QStringList Parents;
    QString Bound;
    QStringList Children; // "child|bound|every parent of the child, in its order, joined by ", ""
    QStringList Local;
};

// What dropping a table takes along, as a re-create puts it back.
struct TkvTableCapture {
    // The grid's columns as the new table is made: each column that stays under the name it
    // has now, an added one under its own (or a spare one where a column that stays has it now).
    // Everything below is written for them; Renames gives the columns their names last.
    QList<TkvTableColumn> Columns;
    // Before the drop: foreign keys that refer to the table (when partitions must be taken
    // off), the partitions and inheriting tables taken off (DETACH, NO INHERIT), keeping their
    // rows, and the sequences the columns own (but identity sequences) taken off their columns,
    // keeping everything of their own.
    QStringList Before;
    // Once the new table stands (and its rows are back): each partition and inheriting table
    // fitted to the new columns and attached again (with its bounds) or inheriting again.
    QStringList Partitions;
    // Then: indexes (in their tablespaces), triggers, rules, other tables' foreign keys, comments
    // of constraints and indexes, replica identity, clustering, owner, row security, the
    // sequences given to their columns again, privileges of the table, its columns and its
    // identity sequences, the identity sequences' comments and positions, policies, extended
    // statistics and publication membership.
    QStringList After;
    // What cannot be put back (objects that read a column the change removes, views that read
    // the result of a routine over the changed row type, ...), as the server describes them.
    QStringList Lost;
    // Then the views, materialized views and routines the drop takes along (to any depth), with
    // what they carry, other relations' rules that read them, and other relations' policies and
    // defaults (KvReadTableDependents).
    QStringList Dependents;
    // Last: the columns take their new names.
    QStringList Renames;
    QStringList PartitionNames;  // the partitions taken off and attached again
    QList<quint32> KeptSequences; // the sequences taken off their columns and given back
    bool Cascade = false;        // the drop must cascade (to what After puts back, or Lost names)
    // The table is made on its own, with every column in the order asked and every constraint,
    // its parents' too (CREATE TABLE ... INHERITS and PARTITION OF would put the parents'
    // columns first); After then makes it a partition again with its bounds, or a child of its
    // parents in their order, once its indexes stand.
    bool MadeApart = false;
    // Once After has run: the firing state and comments of the triggers that the table's
    // partitions (or the table, a partition) take from their parents, which come back with the
    // partitions or the parents' triggers.
    QStringList CloneTriggers;
    // The table's own CHECK constraints that its inheriting tables take: left out of CREATE and
    // added once those inherit again (ChildChecks), so that their copies come back as inherited
    // ones, not as the children's own; with the comments of the copies.
    QSet<QString> ChecksApart;
    QStringList ChildChecks;
    // The table's constraints that read a column the change removes: they go with it (named in
    // Lost), as with DROP COLUMN ... CASCADE.
    QSet<QString> ConstraintsGone;
    // What the server cannot give back as it was, beside Lost: columns and constraints that a
    // table took from a parent and that become its own (as the server describes them).
    QStringList OwnNow;
    // What the catalogue must show once the script has run.
    TkvRemadeTable Expect;
};

// Compares the catalogue with Expect (on Connection's session, in the compile's transaction)
// and raises EkvDBError naming the first difference.
void KvCheckRemade(TkvConnection *Connection, const TkvRemadeTable &Expect);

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
    // Data page: the filter panel (its grid and companions named here too); the data frame goes
    // below it.
    TkvDataFilterPanel *pnlWhere = nullptr;
    TkvStringGrid *grdWhere = nullptr;
    TkvComboBox *cmbWhere = nullptr;
    TkvNumEdit *txtRecord = nullptr;
    QToolBar *tolField = nullptr;
    QAction *btnExec = nullptr, *btnField = nullptr, *btnWhere = nullptr, *btnGrdWhereClear = nullptr,
            *btnExecSQL = nullptr;
    TfraData *fraData = nullptr; // made by DataFrame() when the data page is first shown
    TfraData *DataFrame();
    // Storage and partition pages.
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr; // made by Storage() when first needed
    // The storage frame, made and loaded on first use (its page shown, its DDL asked for).
    TfraStorage *Storage() const;
    QWidget *tabPartition = nullptr;
    TfraPartition *fraPartition = nullptr; // made by PartitionFrame() when its page is first shown
    TfraPartition *PartitionFrame();

    TkvQuery *qryTable = nullptr, *qryColumn = nullptr, *qryConst1 = nullptr, *qryConst2 = nullptr,
             *qryConst3 = nullptr, *qryConstRef = nullptr, *qrySQL = nullptr;

    // Columns shown on the data page (empty: all) and the primary-key columns.
    QStringList FShowFld;
    QStringList FPrimary;
    QString CopySchema, CopyTable;
    bool CopyIndex = false;
    // Constraints the script output writes on their own: the CREATE script leaves them out.
    QStringList ConstraintsApart;
    bool OwnTable = false; // written without its parents (TkvObjectRequest)

    // The table's oid, relkind and partition key as last read (0 / empty before).
    quint32 TableOid() const { return Id().OID; }
    QString RelKind() const { return FRelKind; }
    QString PartitionKey() const { return FPartitionKey; }

    void SetupQueries();
    // The definition's statements: their parameters, and all of them sent at once.
    void SetDefinitionParams();
    void SendDefinitionAhead();
    void LoadDependents();
    void FormResize();
    // Opens the window of a constraint or index node of the dependents tree.
    void OpenDependent(QTreeWidgetItem *Item);

    // The data page (ftable_data.cpp): the SELECT of the shown columns, the filter and sort grid
    // and the free condition; empty after a message when the row limit is not a number.
    QString BuildDataSelect();
    void btnExecSQLClick();
    void btnGrdWhereClearClick();
    void btnFieldClick();

    // Commands (ftable_cmd.cpp). The test-data window registers itself as the object window
    // "actDataGenerate" (kvcommands.h); until it does, its command stays disabled.
    QMenu *mnuObject = nullptr; // "TABLE(&O)"
    QMenu *popOutput = nullptr;
    QMenu *popConst = nullptr;
    QAction *actDataGenerate = nullptr, *actOutput = nullptr, *actPrint = nullptr, *actSave = nullptr,
            *actColUp = nullptr, *actColDown = nullptr;
    QAction *mnuConstOpen = nullptr, *mnuConstDelete = nullptr, *mnuConstNew = nullptr;

    void UpdateCommands() override;
    void actDataGenerateExecute();
    void actPrintExecute();
    void actSaveExecute();
    // Writes the CREATE script to FileName in the options' encoding without byte-order mark;
    // false (after saying why) when there is no script or the file cannot be written.
    bool SaveSourceToFile(const QString &FileName);
    void actColUpExecute();
    void actColDownExecute();
    void btnColInsertClick();
    void btnColDeleteClick();
    // Whether a cell of the column grid takes typed text.
    bool ColumnCellEditable(int ACol, int ARow) const;
    // The dependents popup for Node (the node under the mouse; null for none).
    void popConstPopup(QTreeWidgetItem *Node);
    void mnuConstOpenClick();
    void mnuConstDeleteClick();
    void mnuConstNewClick();

    bool CanCompile() const override { return true; }

    // Reports (ftable_report.cpp): the table definitions of the report folder, as the window
    // shows the table.
    quint8 ReportKind() const override;
    void OutputExcelReport(const QString &RepName, const QString &FileName) override;

    // The table as its DDL builders read it (ftable_compile.cpp): the grid rows as they stand
    // (Saved: as they were read), the constraint nodes and the CREATE record of the window.
    // Remake: the record of the table made again in its place, which keeps every storage setting
    // (parents, storage parameters, tablespaces) whether or not the window's source shows them.
    QList<TkvTableColumn> GridColumns(bool Saved) const;
    QList<TkvTableConstraint> TreeConstraints() const;
    // Apart: made on its own, every column and constraint written, none taken from a parent
    // (TkvTableCapture::MadeApart).
    TkvTableDef TableDef(bool Remake = false, bool Apart = false) const;
    // Whether the grid's changes need the table made again (always for a new table, the source
    // page, or storage changes that only CREATE can write).
    bool NeedsRecreate() const;
    void GetSourceCreate(QStringList &Source) const;
    void GetSourceAlter(QStringList &Source) const;
    void GetSourceDrop(QStringList &Source, bool Cascade) const;
    bool IsPartition() const { return FIsPartition; }
    // A foreign table: its rows live on the server it reads, not in the database.
    bool IsForeign() const { return !FForeignServer.isEmpty(); }

    QStringList GetSourceCreate() override;

    // What a re-create must do beside the table's own script, for the columns as the grid names
    // them now (on the source page: as its text makes them, found by a trial run that is undone at
    // once): the dependents, privileges and settings dropping the table takes along, and a
    // partitioned table's partitions with their rows; what cannot come back is named in Lost.
    void CaptureDependents(TkvTableCapture &Capture) const;

protected:
    bool LoadDefinition() override;
    // The compile road's hooks (ftable_compile.cpp): one script from the page shown; a change
    // ALTER cannot express makes the table again in the same transaction, with its rows,
    // dependents, privileges and settings, or leaves everything as it was.
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool AfterCompile(bool WasNew) override;
    bool DropAsksCascade() const override { return true; }
    QStringList GetDropScript(bool Cascade) override;
    // A dropped table stays in the lists until they are read again.
    bool TellsListsAfterDelete() const override { return false; }
    void ChangedIsNew() override;
    void LoadLayoutValues(const TkvRegistry *Registry) override;
    void SaveLayoutValues(TkvRegistry &Registry) override;
    void resizeEvent(QResizeEvent *e) override;
    void PageShown(QWidget *Page) override;

private:
    void BuildCommands();
    void grdColumnSetEditText(int ACol, int ARow, const QString &Value);
    void grdColumnEditButtonClick();
    void MarkModified();
    // The kind of a dependents node: otIndex, otTrigger, otConstraint, or 0.
    int DependentKind(QTreeWidgetItem *Node) const;
    QStringList FDataType;
    QStringList FDataTypeNames; // the server's own names of the types FDataType shows
    QTimer *FCommandTimer = nullptr;

    void BuildDataPage();
    void FillColumns();
    void CarryFilterGrid();
    void LoadStorage();
    void BindLateQueries(QObject *Frame);
    TfraStorage *MakeStorage();

    int FDefTopRecord = 0;
    int FDBVer = 0;
    QString FRelKind, FPartitionKey;
    // What the storage frame shows of the table row, kept for a frame made after the load.
    QString FTablespace;
    bool FTemporary = false, FUnlogged = false, FHasToast = false;
    bool FIsPartition = false;
    bool FPartitionOwnOrder = false; // its columns stand in another order than its parent's
    bool FInheritsOwnOrder = false;  // CREATE TABLE ... INHERITS cannot make it as it stands (TkvTableCatalog)
    QString FPartitionBound, FPartitionParent;
    QString FForeignServer, FForeignOptions; // a foreign table's server and options, as read
    QString FOfType; // a typed table's composite type (quoted schema.name), as read
    QString FOwnTablespace; // empty when the table is in the database's default tablespace
    // Per grid row as read: what the grid does not show (identity, serial, collation, ...).
    QHash<int, TkvTableColumn> FColumnExtra;
    QSet<QString> FInheritedConstraints;
    QSet<QString> FNotValidConstraints;
    QSet<QString> FNoInheritConstraints; // CHECK constraints its children do not take
    QHash<QString, QStringList> FKeyIndexOptions; // key constraint name: its index's storage parameters
};

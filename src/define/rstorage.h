// The storage-parameter frame "領域情報" of the table, index, constraint and materialized-view
// windows: storage type, tablespace, the autovacuum parameters of the relation and of its TOAST
// table, the inheritance parents and ON COMMIT of a new temporary table. It reads the settings
// from the catalogue and writes the storage clauses of a CREATE statement and the ALTER
// statements of what changed; the window puts them into its script.
//
// The clause builders are free functions over TkvStorageState, usable without a display.
#pragma once

#include "kvforms.h"

#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class TfrmObject;
class TkvCheckBox;
class TkvComboBox;
class TkvNumEdit;
class TkvQuery;
class TkvRadioButton;
class TkvStringGrid;
class TkvDefineForm;

enum TStorageType { ptNormal, ptPartition, ptTemp };
// "標準", "継承", "一時表", indexed by TStorageType.
QString StorageTypeText(TStorageType Type);

// The autovacuum parameters in their order: 0 autovacuum_enabled, then the nine numeric ones.
constexpr int KV_VACUUM_PARAMS = 10;
const QStringList &KvVacuumParamNames();
// The parameters a TOAST table has no use for (the two analyze ones).
bool KvVacuumParamIsAnalyze(int Index);

// The autovacuum settings of one relation. Values[0] is "TRUE", "FALSE" or empty (not set); the
// others hold the value's text as stored (2.5 stays 2.5), empty when not set.
struct TkvVacuumSettings {
    QString Values[KV_VACUUM_PARAMS];
    bool IsEmpty() const;
    bool operator==(const TkvVacuumSettings &o) const;
};

// Reads the autovacuum entries of a reloptions array ("name=value" texts, other entries ignored).
// The frame shows these; every other entry (fillfactor, toast_tuple_target, parallel_workers,
// user_catalog_table, vacuum_truncate, ...) is kept as read (KvOtherRelOptions) and written back.
// A Boolean is read as PostgreSQL reads it (true, on, yes, 1 and their prefixes, any case).
TkvVacuumSettings KvReadRelOptions(const QStringList &RelOptions);

// The entries of a reloptions array that are not among the frame's autovacuum parameters, as read.
QStringList KvOtherRelOptions(const QStringList &RelOptions);
// One storage parameter of a WITH list: its name (Prefix "toast." for the TOAST table's) and its
// value as a string literal, which every parameter accepts ("fillfactor = '70'").
QString KvRelOptionText(const QString &Entry, const QString &Prefix = QString());

// What the frame shows, as the clause builders read it.
struct TkvStorageState {
    TStorageType Type = ptNormal;
    QString Tablespace;
    bool AutoVacuum = false;     // custom autovacuum settings on
    TkvVacuumSettings Rel, Toast;
    // The relation's and its TOAST table's other storage parameters ("name=value"), as read:
    // written with WITH whether or not custom autovacuum settings are on.
    QStringList RelOther, ToastOther;
    int OnCommit = 0;            // 0 none, 1 DELETE ROWS, 2 PRESERVE ROWS (temporary page shown)
    QStringList Parents;         // the parent grid's cells, in row order (empty cells included)
    QList<int> ParentSlots;      // per row: the parent's ordinal when loaded, 0 when added
};

// The state the frame shows for a relation of this tablespace read with these reloptions of its
// own and of its TOAST table: custom autovacuum settings when either has one, each number as its
// box keeps it (digits and one period), the TOAST table's analyze values never, the other
// entries as read. A plain relation (ptNormal) without parents.
TkvStorageState KvStorageStateRead(const QStringList &RelOptions, const QStringList &ToastOptions, const QString &Tablespace);

// A parent of the inheritance grid as SQL: schema.name as typed (parts possibly quoted) or as the
// grid wrote it from the catalogue; a part that is one complete quoted identifier stays as it is,
// any other part goes through QuoteIdent (KvQuoteDottedName).
QString KvQuoteQualifiedName(const QString &Name);

// The storage clauses of CREATE (one a line, no ";"). WithStorage: INHERITS, WITH and TABLESPACE
// are written; ON COMMIT always. ObjType: 45 table, 61 materialized view, others only TABLESPACE.
QStringList KvStorageCreateClauses(const TkvStorageState &State, int ObjType, bool WithStorage);
// SET and RESET statements for the autovacuum parameters (each followed by a ";" line).
// QualifiedName is the quoted schema.name of the relation.
QStringList KvStorageAlterVacuum(const TkvStorageState &Now, const TkvStorageState &Saved,
                                 const QString &QualifiedName, int ObjType);
// INHERIT and NO INHERIT statements for the parent grid against the parents read from the
// catalogue (quoted schema.name, in ordinal order).
QStringList KvStorageAlterParents(const TkvStorageState &Now, const QStringList &CatalogueParents,
                                  const QString &QualifiedName);

class TfraStorage : public QWidget {
    Q_OBJECT
public:
    // Owner: the embedding definition window.
    explicit TfraStorage(TkvDefineForm *Owner, QWidget *Parent = nullptr);

    QString TableName;
    bool IsInit = false;

    void Init(const QString &Schema, const QString &ObjectName);
    // Reads the current settings from the catalogue and chooses the storage type.
    void ShowDefine();
    void Save();
    void Check() {}
    // Whether a change needs the object made anew: the ON COMMIT of a temporary table, which
    // no ALTER changes. A new tablespace is a move (ALTER ... SET TABLESPACE).
    bool IsCreate() const;
    bool IsChanged(TStorageType Mode) const;
    // Mode: smShow writes as for a shown window (option ShowStorageSource), smText as script
    // output (script option Storage).
    void GetSourceCreate(QStringList &Source, TSourceMode Mode) const;
    void GetSourceAlterV(QStringList &Source) const;
    void GetSourceAlterP(QStringList &Source, TSourceMode Mode) const;
    void ShowLocalPartInit() {}

    TStorageType GetStorageType() const;
    // Whether the TOAST table is offered as vacuum target ("トーストテーブル").
    void SetToastTarget(bool HasToast);
    int VacuumTargetCount() const;
    // A partitioned table keeps no storage parameters of its own.
    void SetPartitioned(bool Value);

    // The state the controls show, and the state saved by Save.
    TkvStorageState State() const;
    TkvStorageState SavedState() const { return FSaved; }
    // The parents as read from the catalogue (quoted schema.name).
    QStringList CatalogueParents() const { return FParents; }

    // Controls.
    QWidget *pnlStorageType = nullptr;
    TkvComboBox *cmbStorageType = nullptr;
    QStackedWidget *pagStorage = nullptr;
    QWidget *tabDefault = nullptr, *tabTemporary = nullptr, *tabPartition = nullptr;
    TkvComboBox *cmbTBS = nullptr;
    TkvCheckBox *chkAutoVacuum = nullptr;
    QGroupBox *grpAutoVacuum = nullptr;
    QGroupBox *rdoVacuumTarget = nullptr;
    TkvRadioButton *rdoTargetTable = nullptr, *rdoTargetToast = nullptr;
    // Index 0 the enabled box (tri-state: not set, TRUE, FALSE), 1..9 the numeric edits.
    TkvCheckBox *chkEnabled = nullptr, *chkToastEnabled = nullptr;
    TkvNumEdit *txtRel[KV_VACUUM_PARAMS] = {};
    TkvNumEdit *txtToast[KV_VACUUM_PARAMS] = {};
    QLabel *lblParam[KV_VACUUM_PARAMS] = {};
    QGroupBox *grpOnCommit = nullptr;
    TkvRadioButton *rdoTransaction = nullptr, *rdoSession = nullptr;
    QToolButton *btnPartIns = nullptr, *btnPartDel = nullptr;
    TkvStringGrid *grdPartition = nullptr;
    TkvQuery *qryPartition = nullptr, *qryVacuum = nullptr;

    void cmbStorageTypeChange();
    void chkAutoVacuumClick();
    void rdoVacuumTargetClick();
    void btnPartInsClick();
    void btnPartDelClick();

private:
    TfrmObject *Connection() const;
    bool SchemaIsTemp() const;
    void MarkModified();
    TkvVacuumSettings ReadControls(bool Toast) const;
    void WriteControls(bool Toast, const TkvVacuumSettings &Settings);
    bool ShowsAutoVacuum() const;

    TkvDefineForm *FOwner = nullptr;
    int FObjType = -1;
    QString FSchema, FObjectName;
    QStringList FParents;
    QStringList FRelOther, FToastOther; // storage parameters the frame does not show, as read
    TkvStorageState FSaved;
    bool FPartitioned = false;
    bool FLoading = false;
};

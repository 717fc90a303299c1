// The constraint window "CONSTRAINT - schema.table.name @ ...": one PRIMARY KEY, UNIQUE,
// FOREIGN KEY, CHECK or EXCLUDE constraint of a table. A changed constraint is dropped and added
// again in one transaction; what the form does not show (DEFERRABLE, INITIALLY DEFERRED, MATCH
// FULL, NOT VALID, NO INHERIT, INCLUDE, NULLS NOT DISTINCT, index options, the exclusion
// predicate and the comment) is read with the constraint and written back with it.
//
// The DDL builders are free functions over TkvConstraintModel, usable without a display.
#pragma once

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

// Constraint kinds in the order of the kind combo.
enum TkvConstKind { ckPrimary = 0, ckUnique = 1, ckForeign = 2, ckCheck = 3, ckExclude = 4 };
QString KvConstKindText(int Kind);
// The catalogue's contype of a kind and back (-1 for an unknown letter).
QString KvConstKindCode(int Kind);
int KvConstKindOfCode(const QString &Code);
// The referential actions in radio-group order: NO ACTION, RESTRICT, CASCADE, SET NULL, SET DEFAULT.
QString KvFkActionText(int Index);
int KvFkActionOfCode(const QString &Code); // the catalogue's a, r, c, n, d

struct TkvExcludeElement {
    QString Element;   // a column name or an expression as SQL text
    QString Order;     // "", "ASC", "DESC"
    QString Nulls;     // "", "FIRST", "LAST"
    QString OpClass;
    QString Operator;
};

struct TkvConstraintModel {
    QString TablePrefix;   // quoted schema and "." before the table, or empty
    QString Table, Name;
    int Kind = ckPrimary;
    // PRIMARY KEY and UNIQUE.
    QStringList Columns, Include;
    bool NullsNotDistinct = false;
    // CHECK.
    QString Check;
    bool NoInherit = false;
    // FOREIGN KEY.
    QString RefSchema, RefTable;
    QStringList FkColumns, RefColumns;
    int OnUpdate = 0, OnDelete = 0;
    bool MatchFull = false;
    // EXCLUDE.
    QString Method;
    QList<TkvExcludeElement> Elements;
    QStringList TableColumns;  // an element equal to one of these is a column (quoted as a name)
    QString Where;
    // Index options ("name=value") of PRIMARY KEY, UNIQUE and EXCLUDE.
    QStringList IndexOptions;
    QString Tablespace;        // empty: no USING INDEX TABLESPACE
    bool Deferrable = false, InitiallyDeferred = false, NotValid = false;
    bool HasComment = false;
    QString Comment;
};

// Whether the text (blanks around ignored) is one expression in one pair of parentheses: the
// "(" at its start closes at its very end. Quotes, quoted names and comments are skipped.
bool KvIsOneParenthesised(const QString &Text);
// "CHECK (" + text + ")" unless the text is one parenthesised expression already; line breaks
// are kept, and a closing parenthesis never lands inside a "--" comment.
QString KvCheckClause(const QString &Text);
// The ADD statement (with ";") and the COMMENT statement when the model has a comment.
QStringList KvConstraintAddSource(const TkvConstraintModel &Model);
QStringList KvConstraintDropSource(const QString &Schema, const QString &Table, const QString &Name);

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
    void ChangedIsNew() override;
    void UpdateCommands() override;
    // A new constraint starts with its table.
    QWidget *NewObjectFocus() const override;

private:
    void MarkModified();
    QStringList ForeignKeyColumns(int Col) const;

    QString FLoadedTable;
    TkvConstraintModel FKeep; // what the form does not show, as read
    QStringList FTableColumns;
    bool FLoading = false;
    bool FMethodsFilled = false;
    int FDBVer = 0;
};

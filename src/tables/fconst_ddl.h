// The constraint's DDL as free functions over a small record: the ADD CONSTRAINT statement of
// each kind (PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK, EXCLUDE) with what the constraint window
// keeps from the catalogue, its COMMENT, the DROP statement, the storage line a key adds to its
// table's CREATE statement, and the kind and action codes of the catalogue. The constraint
// window fills the record from its controls; tests use the builders without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    bool operator==(const TkvExcludeElement &) const = default;
};

// Every name is the catalogue's (written so that the server reads back exactly it), but the name
// of a new constraint, which the user typed (NameTyped).
struct TkvConstraintModel {
    QString TablePrefix;   // quoted schema and "." before the table, or empty
    QString Table, Name;
    bool NameTyped = false;
    int Kind = ckPrimary;
    // PRIMARY KEY and UNIQUE.
    QStringList Columns, Include;
    bool NullsNotDistinct = false;
    // CHECK.
    QString Check;
    bool NoInherit = false;
    // FOREIGN KEY.
    QString RefSchema, RefTable;
    bool RefBare = false; // script output writes RefSchema bare: the table is named without it
    QStringList FkColumns, RefColumns;
    int OnUpdate = 0, OnDelete = 0;
    QStringList DeleteSetColumns; // ON DELETE SET NULL / SET DEFAULT of these columns only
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
    // PRIMARY KEY, UNIQUE and EXCLUDE: what the stored constraint's index keeps, given back when
    // the constraint is added again (the index bears the constraint's name): its comment, and
    // whether its table is clustered on it or names it as its replica identity.
    bool IndexHasComment = false;
    QString IndexComment;
    bool IndexClustered = false, IndexReplicaIdentity = false;
    bool operator==(const TkvConstraintModel &) const = default;
};

// "CHECK " and the text in parentheses (KvParenthesised): "CHECK (" + text + ")" unless the text
// is one parenthesised expression already; line breaks are kept, and a closing parenthesis
// never lands inside a "--" comment.
QString KvCheckClause(const QString &Text);
// The ADD statement (with ";"), the COMMENT statement when the model has a comment, and what the
// index of a key keeps (KvIndexKeptSource).
QStringList KvConstraintAddSource(const TkvConstraintModel &Model);
// "ALTER TABLE schema.table DROP CONSTRAINT name" (the catalogue's names) and ";".
QStringList KvConstraintDropSource(const QString &Schema, const QString &Table, const QString &Name);

// The storage line of a PRIMARY KEY or UNIQUE constraint in its table's CREATE statement (eight
// blanks, then USING INDEX TABLESPACE); empty for the other kinds and without a tablespace.
QStringList KvConstraintStorageScript(const TkvConstraintModel &Model);

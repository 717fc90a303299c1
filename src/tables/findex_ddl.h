// The index's DDL as free functions over small records: the CREATE script of an index as the
// index window describes it, the DROP and tablespace-move statements, the script of an index the
// window cannot express (the server's own definition), and the test which indexes the window can
// express. The index window fills the records from its controls and the catalogue; tests use
// them without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

#include <QString>
#include <QStringList>

// An index as the form describes it. Every name is the catalogue's (written so that the server
// reads back exactly it), but the name of a new index, which the user typed (NameTyped).
struct TkvIndexModel {
    QString Name;
    bool NameTyped = false;
    QString TablePrefix;       // the quoted schema and "." before the table, or empty
    QString Table;
    bool Unique = false;
    bool Hash = false;
    bool Expression = false;   // elements from Expressions instead of Columns
    QStringList Columns;       // column names as the catalogue spells them
    QString Expressions;       // one or more elements a line
    QString Tablespace;        // empty: no TABLESPACE clause
    // What the stored index keeps besides its definition, given back when it is made again: its
    // comment, and whether its table is clustered on it or names it as its replica identity.
    bool HasComment = false;
    QString Comment;
    bool Clustered = false, ReplicaIdentity = false;
    QStringList Statistics; // the columns' statistics targets ("column number=target")
};

// The element list of an expression index: every non-empty line trimmed, joined by ", " unless
// the text so far is empty or already ends with ",".
QString KvIndexExpressionList(const QString &EditorText);
// CREATE [UNIQUE] INDEX over four lines, the TABLESPACE line when set, and ";"; then the index's
// comment, CLUSTER ON and REPLICA IDENTITY USING INDEX as the model keeps them (KvIndexKeptSource).
QStringList KvIndexCreateSource(const TkvIndexModel &Model);
// "DROP INDEX schema.name" (the catalogue's names) and ";".
QStringList KvIndexDropSource(const QString &Schema, const QString &Name);
// "ALTER INDEX prefix name SET TABLESPACE ts" (the catalogue's names) and ";".
QStringList KvIndexAlterTablespace(const QString &SchemaPrefix, const QString &Name, const QString &Tablespace);

// What the catalogue says about one index, as the window reads it.
struct TkvIndexCatalog {
    QString Table, TableSchema, AccessMethod, Definition, TableKind, IndexKind, Tablespace;
    bool Unique = false;
    bool HasExpressions = false;
    QStringList KeyColumns;   // column names of a column index, in key order
    QStringList KeyTexts;     // pg_get_indexdef per key column
    QStringList AllTexts;     // pg_get_indexdef per index column (INCLUDE columns as well)
    QString QuotedName, QuotedTableSchema, QuotedTable; // quote_ident of the server
    QString ParentIndex;      // a partition's index: the partitioned index (quoted schema.name)
    QString Constraint;       // the constraint that owns the index (primary key, unique, exclusion)
    bool HasComment = false;
    QString Comment;
    bool Clustered = false;       // the table is clustered on the index
    bool ReplicaIdentity = false; // the table's replica identity is the index
    // The statistics targets set on the index's columns (expressions): "column number=target".
    QStringList Statistics;
};
// Whether the form can express the index without losing anything: btree or hash, a plain
// index that is no partition's, and a definition that is exactly CREATE [UNIQUE] INDEX ... USING am (keys).
bool KvIndexIsExpressible(const TkvIndexCatalog &Index);

// What a made index needs to be as the stored one was: COMMENT ON INDEX, ALTER TABLE ... CLUSTER
// ON and ALTER TABLE ... REPLICA IDENTITY USING INDEX, each with its ";" line (SchemaPrefix: the
// quoted schema and "." of the index and its table, or empty), and ALTER INDEX ... ALTER COLUMN
// ... SET STATISTICS for each of Statistics ("column number=target").
QStringList KvIndexKeptSource(const QString &SchemaPrefix, const QString &Table, const QString &Name, bool NameTyped,
                              bool HasComment, const QString &Comment, bool Clustered, bool ReplicaIdentity,
                              const QStringList &Statistics = {});

// The script of an index the form cannot express: exactly the server's definition (its table
// named without its schema where SchemaPrefix, the index's, is empty); the index of
// a partition attached to the partitioned table's index again (Schema and Name: the index's
// own; both named as the table is, the partitioned index with its schema when that is another);
// when the index has a tablespace of its own and Tablespace is not empty, the move there
// (KvIndexAlterTablespace with SchemaPrefix); and what KvIndexKeptSource gives back.
QStringList KvIndexFixedSource(const TkvIndexCatalog &Index, const QString &Schema, const QString &Name,
                               const QString &SchemaPrefix, const QString &Tablespace);

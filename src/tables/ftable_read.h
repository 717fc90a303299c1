// The catalogue reads of tables that the table window and the bulk script writer share: the
// statements that give the table's own row, its columns and its constraints (for one table, or for
// a list of them at once), their rows read into the records of the table's DDL, and the indexes
// that back no constraint as script output writes them.
#pragma once

#include "ftable_ddl.h"

#include <QString>

class TkvQuery;

// The table's own row as the window reads it.
struct TkvTableCatalog {
    QString Comment;
    QString Tablespace;     // its own tablespace, else the database's
    QString Persistence;    // relpersistence: "p", "u" or "t" ("t" or "" before unlogged tables)
    bool HasToast = false;
    QString RelKind;
    quint32 Oid = 0;
    QString PartitionKey;   // a partitioned table's key ("RANGE (at)"), else empty
    bool IsPartition = false;
    QString PartitionBound; // a partition's "FOR VALUES ..." or "DEFAULT"
    QString PartitionParent; // a partition's parent (quoted schema.name)
    QString OwnTablespace;  // empty in the database's default tablespace
    QString ForeignServer;  // a foreign table's server (the catalogue's name), else empty
    QString ForeignOptions; // a foreign table's options ("name 'value', ..."), else empty
    QString OfType;         // a typed table's composite type (quoted schema.name), else empty
    bool PartitionOwnOrder = false; // a partition whose columns stand in another order than its parent's
    // A table that inherits that CREATE TABLE ... INHERITS cannot make as it stands: its columns
    // in another order than its parents' first.
    bool InheritsOwnOrder = false;
};

// The oid of the table named by :SCHEMA and :TBLNAME, as a subquery: the statements of one table
// all name it so, and can be sent at once, before the first answer is back.
QString KvTableOidSQL();

// One table by the parameters :SCHEMA and :TBLNAME. Many: every table named by the parallel
// text[] values :SCHEMAS and :TBLNAMES (KvTextArrayValue), followed by the columns below.
QString KvTableCatalogSQL(int DBVer, bool Many);
TkvTableCatalog KvTableReadCatalog(const TkvQuery *Query);
// The further columns of a Many statement's rows: the table's schema and name, its storage
// parameters and its TOAST table's (one a line), and the database's tablespace.
constexpr int kvTableCatalogSchemaField = 17;
constexpr int kvTableCatalogNameField = 18;
constexpr int kvTableCatalogOptionsField = 19;
constexpr int kvTableCatalogToastOptionsField = 20;
constexpr int kvTableCatalogDatabaseSpaceField = 21;

// The columns in their order: one table by :SCHEMA and :TBLNAME; Many: the tables of :SCHEMAS
// and :TBLNAMES, ordered by table, the table's oid following as the last column.
QString KvTableColumnsSQL(int DBVer, bool Many);
// The current row as the column grid holds it (type and length texts as shown, a default of
// NULL as none), with what the grid does not show. LoadPos and LoadName are left unset.
TkvTableColumn KvTableReadColumn(const TkvQuery *Query);
constexpr int kvTableColumnsOidField = 21;

// The constraints (CHECK, PRIMARY KEY, UNIQUE, FOREIGN KEY, EXCLUDE) by name: one table by
// :SCHEMA and :TBLNAME; Many: the tables of :SCHEMAS and :TBLNAMES, ordered by table, followed
// by the table's oid and the tablespace of a key's index (its own, else the database's).
QString KvTableConstraintsSQL(int DBVer, bool Many);
// The current row as the dependents tree keeps it (Schema only for FOREIGN KEY and EXCLUDE),
// with the storage parameters of a key's index; a kind the tree does not list gives an empty
// Kind. KeyColumns: the constraint's columns, one an entry.
TkvTableConstraint KvTableReadConstraint(const TkvQuery *Query, QStringList *KeyColumns = nullptr);
constexpr int kvTableConstraintsOidField = 10;
constexpr int kvTableConstraintsKeySpaceField = 11;

// The CREATE INDEX statements of the indexes that back no constraint of the table, by index name,
// but a partition's indexes that are parts of its parent's (CREATE TABLE ... PARTITION OF makes
// those with the partition): one table by :OID; Many: the tables of :SCHEMAS and :TBLNAMES,
// ordered by table, the table's oid following.
QString KvTableIndexesSQL(bool Many);
constexpr int kvTableIndexesOidField = 1;
// An index statement of the table Schema.Table written ON (or ON ONLY) the copy
// CopySchema.CopyTable, whether the server named the table with its schema or alone.
QString KvTableIndexOnCopy(const QString &Definition, const QString &Schema, const QString &Table,
                           const QString &CopySchema, const QString &CopyTable);

// The inheritance parents (not a partition's parent) of the tables of :SCHEMAS and :TBLNAMES:
// the child's oid, the parent's schema and name, in the order of inheritance.
QString KvTableParentsSQL(int DBVer);

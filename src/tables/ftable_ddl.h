// The table's DDL as free functions over small records: the CREATE script (aligned by display
// width), the ALTER statements for what changed in the column grid, the DROP statement, the test
// whether a change needs the table made again, and the name of a backup table. The table window
// fills the records from its controls; tests and script output use them without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

class TkvConnection;

#include "kvsession_scope.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A sequence a column owns, with its settings as the catalogue keeps them (texts as read).
struct TkvColumnSequence {
    bool Identity = false; // the identity column's own; else OWNED BY the column (serial and others)
    QString Schema, Name;  // the catalogue's names
    QString DataType;      // "smallint", "integer" or "bigint"
    QString Start, Increment, Min, Max, Cache;
    bool Cycle = false;
    bool operator==(const TkvColumnSequence &) const = default;
};

// The settings of a sequence of its type that differ from those the server gives one made
// without them, as sequence options ("START WITH 20", "INCREMENT BY 5", "MINVALUE 10",
// "MAXVALUE 100", "CACHE 3", "CYCLE"), in that order.
QStringList KvSequenceOptions(const TkvColumnSequence &Sequence);

// One row of the column grid.
struct TkvTableColumn {
    QString Name;
    QString Type;     // type text as the grid shows it ("character varying[]", "numeric")
    QString Length;   // "40", "10,2", or empty
    bool NotNull = false;
    QString Default;  // default expression, empty for none
    QString Comment;
    bool Key = false; // member of the primary key
    int LoadPos = 0;  // 1-based position when read from the catalogue, 0 for a column added since
    QString LoadName; // the name it was read with (empty for an added column)
    // Read from the catalogue only (not edited in the grid):
    QChar Identity;         // 'a' ALWAYS, 'd' BY DEFAULT, null for none
    QString Generated;      // expression of a stored generated column
    QString Collation;      // quoted collation when it is not the type's own
    QString SerialType;     // serial, bigserial or smallserial: the default is its own sequence
    QString SerialDefault;  // the default text that makes the column a serial one
    bool Inherited = false; // a column of a parent only (not written in a child's CREATE)
    QChar Storage;          // 'p', 'e', 'm' or 'x' when it is not the type's own, else null
    int Statistics = -1;    // the statistics target set for the column, -1 for the default
    QString Compression;    // the compression method the column names ("pglz", "lz4"), empty for the default
    QStringList Options;    // the column's own attribute options ("n_distinct=-0.5"), as the catalogue keeps them
    // The sequences the column owns. The table's script writes them (as pg_dump does): the
    // identity's in GENERATED ... AS IDENTITY, a serial column's own with serial when its settings
    // are the ones serial gives, every other one made ahead of the table and owned after it. A
    // copy under another name makes its own identity and serial sequences and no other one.
    QList<TkvColumnSequence> Sequences;
    QString FdwOptions; // a foreign table's column options ("name 'value', ..."), empty for none
    bool operator==(const TkvTableColumn &) const = default;
};

// One constraint node of the dependents tree.
struct TkvTableConstraint {
    QString Name;
    QString Kind;  // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "EXCLUDE", "CHECK"
    QString Param; // what follows the kind word (for EXCLUDE: what follows " USING ")
    QString Schema;
    bool Inherited = false; // comes from a parent or a partitioned parent: not written
    // A CHECK or FOREIGN KEY the server has not checked against the rows: added after the
    // table is made (and after its rows, when the table is made again) with NOT VALID.
    bool NotValid = false;
    bool NoInherit = false; // a CHECK its children do not take (NO INHERIT)
    // PRIMARY KEY and UNIQUE: the index's storage parameters ("name=value") and the storage
    // lines of the constraint window ("        USING INDEX TABLESPACE ...").
    QStringList IndexOptions;
    QStringList IndexStorage;
};

// What the CREATE script is made of. Names read from the catalogue are written so that the
// server reads back exactly them; a name typed into the window (the name of a new table or copy,
// a new or renamed column: one that differs from the name it was read with) goes through
// QuoteIdent.
struct TkvTableDef {
    QString Schema, Name, Comment;
    QString LoadName; // the name the table was read with; empty for a new table
    QString Prefix; // "" or the quoted schema followed by "." (CREATE and COMMENT statements)
    bool Temporary = false;
    bool Unlogged = false;
    QList<TkvTableColumn> Columns;
    QList<TkvTableConstraint> Constraints;
    QStringList StorageClauses; // INHERITS, WITH, ON COMMIT, TABLESPACE
    QString PartitionKey;       // a partitioned table: its key definition ("RANGE (at)")
    QString PartitionOf;        // a partition: its parent (quoted schema.name)
    QString PartitionBound;     // a partition: "FOR VALUES ..." or "DEFAULT"
    // A partition whose columns stand in another order than its parent's: made as a table of its
    // own, every column written, and attached to its parent (PARTITION OF would give it the
    // parent's order).
    bool PartitionAttached = false;
    // A table that inherits whose columns stand in another order than CREATE TABLE ... INHERITS
    // gives them, or that holds as its own a column a parent generates: made as a table of its
    // own, every column and CHECK constraint written, and linked to the parents its INHERITS
    // clause names (ALTER TABLE ... INHERIT), which keeps its columns' order.
    bool InheritAttached = false;
    // A foreign table: the server it reads (the catalogue's name) and its options ("name 'value',
    // ..."); empty for every other table. Its script makes a foreign table again, with no storage
    // clause but INHERITS.
    QString ForeignServer, ForeignOptions;
    // A typed table (CREATE TABLE ... OF type): the composite type (quoted schema.name), empty for
    // every other table. Its script names the type instead of the column types and writes only
    // the columns that have options of their own (WITH OPTIONS: default, NOT NULL).
    QString OfType;
    bool WithStorage = true;    // constraint names as stored (and copy renaming) apply
    QString KeyTablespace;      // USING INDEX TABLESPACE of a key ticked in the grid
    // A copy under another name: constraints other than PRIMARY KEY and UNIQUE are left out and,
    // without CopyIndex, the keys are named after the copy ("PK_" name, "UK_" name and a counter).
    bool Copy = false;
    bool CopyIndex = false;
    // The NOT VALID constraints and the deferrable foreign keys are left out of
    // KvTableCreateScript (a re-create adds them, KvTableNotValidScript, once the rows are back).
    bool NotValidApart = false;
    // The table is made again while the sequences its columns own (but identity sequences) stay:
    // each column is written with the default that names its sequence, and neither makes nor
    // owns one (the rebuild gives them back to their columns).
    bool KeepSequences = false;
};

// The display width of Name padded with blanks to Width columns (at least one blank follows).
QString KvPadDisplay(const QString &Name, int Width);

// The sequences the columns own that are not written with their columns (CREATE SEQUENCE), the
// CREATE statement, their ownership (ALTER SEQUENCE ... OWNED BY), the comments, the columns'
// storage and statistics settings and (unless NotValidApart) the NOT VALID constraints.
QStringList KvTableCreateScript(const TkvTableDef &Def);
// "ALTER TABLE ... ADD CONSTRAINT ... NOT VALID" for each NOT VALID constraint of Def, and
// "ALTER TABLE ... ADD CONSTRAINT" for each deferrable foreign key when NotValidApart.
QStringList KvTableNotValidScript(const TkvTableDef &Def);
// The statements that give a partition taken off a table (QualifiedChild, with the columns as
// Saved lists them) the columns of the table made again from Rows, so that it fits the new
// table: renamed, retyped, dropped and added columns, NOT NULL marks. A column of Keep (by its
// saved name) the child keeps though the table loses it (its own, or one it takes from another
// parent too).
QStringList KvPartitionAlignScript(const QString &QualifiedChild, const QList<TkvTableColumn> &Rows,
                                   const QList<TkvTableColumn> &Saved, const QSet<QString> &Keep = {});
// "DROP TABLE s.t" (the catalogue's names; "DROP FOREIGN TABLE" for a foreign table) and
// " CASCADE" when asked, then ";".
QStringList KvTableDropScript(const QString &Schema, const QString &Table, bool Cascade, bool Foreign = false);

// True when the rows of the grid (named rows only, spare row excluded) cannot be reached from
// the LoadedCount columns read by ALTER statements: columns reordered or removed, more than one
// column added, or one added before existing ones.
bool KvTableNeedsRecreate(const QList<TkvTableColumn> &Rows, int LoadedCount);

// The ALTER statements of the grid's changes against the state it was read with. Rows: the grid
// rows now (with LoadPos and LoadName); Saved: the rows as read, indexed by LoadPos - 1.
// KeyName: the name of the current primary key, empty when none. Schema, Name, KeyName and the
// Saved names are the catalogue's.
struct TkvTableAlterInput {
    QString Schema, Name;
    QString OwnPrefix; // "" or quoted schema + "."
    QList<TkvTableColumn> Rows;
    QList<TkvTableColumn> Saved;
    QString KeyName;
    QString Comment, SavedComment;
    QStringList StorageStatements; // storage frame's ALTER statements
    QString Tablespace;            // the catalogue's tablespace the table moves to; empty: it stays
    bool Foreign = false;          // a foreign table (its comment is a foreign table's)
};
QStringList KvTableAlterScript(const TkvTableAlterInput &In);

// The full column type as written in DDL: type, length and the array mark (a type that carries
// its own modifier, such as "time(3) with time zone", takes the length in place). A
// schema-qualified type keeps the quotes of its parts (as format_type writes them, or typed).
QString KvColumnTypeText(const TkvTableColumn &Column);

// The name of the backup table of a re-created table: Table cut by characters to 19 at most and
// further until the whole name fits in 63 bytes, then "_" and Stamp ("mmddhhnnss").
QString KvBackupTableName(const QString &Table, const QString &Stamp);

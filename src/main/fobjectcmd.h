// The object commands of the connection window that change or write objects: rename, delete,
// copy and paste, script output and analyze. The SQL-producing parts are plain functions over a
// small description of one object (TkvObjectRef); the object list only feeds them.
#pragma once

#include "fobjectcmd_items.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidgetItem;
class TfrmObject;

// One object as the list shows it: kind (object type code), schema (sub item 0), name (caption),
// table of a trigger, constraint or rule (sub item 11), argument types of a routine or aggregate
// (sub item 12) and object id (sub item 8).
struct TkvObjectRef {
    int Kind = 0;
    QString Schema;
    QString Name;
    QString Table;
    QString ArgTypes;
    quint32 OID = 0;
    // A table of the list that is a foreign table (the list shows both as tables); set by the
    // delete from the catalogue (KvIsForeignTable).
    bool Foreign = false;
};

// --- Rename -------------------------------------------------------------------------------------
// Whether the list lets the caption of Ref be edited: the kinds with a RENAME statement, objects
// of the logon schema only, constraints from server 9.2.
bool KvCanRename(const TkvObjectRef &Ref, const QString &LogonSchema, int DBVer);
// The name a rename sends: lower-cased while UseLowerName is off.
QString KvRenameTarget(const QString &Typed);
// The RENAME statement; empty for a kind without one. ServerVersion is the real server version:
// procedures carry their argument types from 11 on (overloads).
QString KvRenameSQL(const TkvObjectRef &Ref, const QString &NewName, int ServerVersion);
// Runs the rename (the new name as KvRenameTarget gives it). Returns false when the name is
// unchanged or the kind has no rename; raises the server's error.
bool KvRenameObject(TfrmObject *Form, const TkvObjectRef &Ref, const QString &Typed);

// --- Delete -------------------------------------------------------------------------------------
// Whether the connection window's delete question offers "CASCADE オプション" for this kind.
bool KvDropHasCascade(int Kind);
// Whether the connection window's delete puts CASCADE on the kind's DROP when the box is ticked:
// tables, types, materialized views, schemas and routines, not indexes or sequences.
bool KvDropTakesCascade(int Kind);
// The DROP statement (with CASCADE where the kind's DROP has it); empty for a kind without one.
// A table with Foreign set goes with DROP FOREIGN TABLE, which the server asks for.
// IfExists: a table, index, sequence or materialized view that is gone already (with an object
// dropped before it) is no failure.
QString KvDropSQL(const TkvObjectRef &Ref, bool Cascade, int ServerVersion, bool IfExists = false);
// Whether the kind's DROP cannot run in a transaction block (tablespaces): it runs as
// KvRunOutsideTransaction runs it, so an open transaction of the user's stays open.
bool KvDropOutsideTransaction(int Kind);

struct TkvDeleteResult {
    QList<TkvObjectRef> Dropped;  // in the order they went
    QList<TkvObjectRef> NotDone;  // kinds without a DROP statement: nothing was run for them
    QList<TkvObjectRef> Left;     // still selected: failed, or not reached after a stop
    QStringList Failed;           // "schema.name: error" of each object left by an ignored error
    QString Error;                // the error that ended the command, when one did
    bool Ended = false;           // an error ended the command (no final message)
    bool Escaped = false;
};
// Drops the objects in passes: a pass tries every object still left; an error is skipped while
// IgnoreErrors is on and more than one object is left, otherwise it ends the command. A new pass
// runs while the last one dropped something, so an object that a later one depended on goes in a
// later pass. Every statement runs under a savepoint inside a transaction block, but those that
// cannot run in one (KvDropOutsideTransaction).
// Cascade goes to the DROP of the kinds in CascadeKinds, or of those KvDropTakesCascade names when
// the list is empty. The kinds in IfExistsKinds are dropped IF EXISTS (KvDropSQL).
TkvDeleteResult KvDeleteObjects(TfrmObject *Form, const QList<TkvObjectRef> &Items, bool Cascade, bool IgnoreErrors,
                                const QList<int> &CascadeKinds = {}, const QList<int> &IfExistsKinds = {});

// A routine listed as a function may be a procedure (servers from 11): the kind to use for it.
int KvRoutineKind(TfrmObject *Form, const TkvObjectRef &Ref);
// Whether the table Ref names is a foreign table (read from the catalogue).
bool KvIsForeignTable(TfrmObject *Form, const TkvObjectRef &Ref);

// --- Copy and paste -----------------------------------------------------------------------------
// Whether the copy command takes the object (not indexes, constraints, temporary or TOAST schemas).
bool KvCanCopy(const TkvObjectRef &Ref);
// Fills the object clipboard from the selection (the source window is kept with every entry) and
// returns the text for the system clipboard (every caption, CR LF separated). NotTaken receives
// whether an object was left out. A sequence the script of its table makes (that of an identity
// or serial column, or one a column owns) is not taken with its table: a copy of the table makes
// one of its own. Without its table, one a column owns is taken (its copy belongs to no column);
// an identity column's is left out, which IdentityLeft receives.
QString KvCopyObjects(TfrmObject *Source, const QList<TkvObjectRef> &Items, bool *NotTaken = nullptr, bool *IdentityLeft = nullptr);
// What the copy command tells when it leaves objects out: indexes, constraints, objects of
// temporary and TOAST schemas; an identity column's sequence selected without its table.
extern const char *const KvCopyWarning;
extern const char *const KvIdentityCopyWarning;

// Rewrites the DDL of a copied object for its new schema and name (and new index names, found
// as the table's script writes them and as the server writes an index definition). The copy is
// made with CREATE, never CREATE OR REPLACE, and the statements after the one that makes it
// (comment, privileges, a trigger's firing state) name the copy. Script: the DDL lines as the
// source's OutputScript wrote them (for the new schema and name where the writer supports it).
// Rows: the statements that copy a table's rows (KvCopyRowsScript), appended last.
QStringList KvPasteScript(const QStringList &Script, int Kind, const QString &Schema, const QString &Name,
                          const QString &NewSchema, const QString &NewName,
                          const QList<QPair<QString, QString>> &IndexNames, const QStringList &Rows = {});

// One paste of one clipboard entry, with the answers the dialogs gave.
struct TkvPasteRequest {
    TkvObjectRef Source;
    QPointer<TfrmObject> SourceForm; // the connection the object is read through
    QPointer<TfrmObject> TargetForm; // the connection the copy is made in
    QString NewSchema;
    QString NewName;
    bool WithIndex = false;
    bool WithData = false;
    QList<QPair<QString, QString>> IndexNames; // old, new
    // The tables this paste has copied from the same source before, each (schema, name) with its
    // copy's (as the catalogue names them): a table inherits from the copies of its parents only.
    QHash<QPair<QString, QString>, QPair<QString, QString>> Copied;
    // Every name of those copies and of their parts (sequences among them), with what it became.
    QHash<QPair<QString, QString>, QPair<QString, QString>> Made;
    // The routines this paste has made from the same source before, by the original's oid, each
    // with its copy's schema and name: in another database a trigger calls the copy.
    QHash<quint32, QPair<QString, QString>> Routines;
};
// The script a paste runs; raises when the source's DDL cannot be produced. A table's is the one
// script output writes for it and for each of its partitions (every one a partition of the copy),
// with their indexes when asked for, its rows (inside one database), and what waits for the rows
// (KvTableCopyScript), every name of it made its copy's.
QStringList KvPasteObjectScript(const TkvPasteRequest &Request);
// Whether the paste copies inside one database (source and target windows on the same
// connection key): its rows then come with an INSERT ... SELECT of the script.
bool KvPasteInOneDatabase(const TkvPasteRequest &Request);
// Runs one paste into Target: the script through the preview and the execution window, as one
// transaction, so that a failure or the user's stop leaves nothing of the copy. A table pasted
// with its rows from another database gets them once the table stands, read through the source's
// session and written here in blocks (progress on the status bar, Escape stops and undoes the
// whole paste), before what waits for its rows. Returns true when every statement succeeded and
// the rows are in; a source whose DDL cannot be produced is reported in Error and nothing runs;
// any other failure is told by the execution window and its messages.
bool KvRunPaste(TfrmObject *Target, const TkvPasteRequest &Request, QString *Error = nullptr);
// The indexes of a table, by name, read through Form.
QStringList KvTableIndexes(TfrmObject *Form, const QString &Schema, const QString &Table);
// The name proposed for index Index of a pasted table: one that no relation of the target schema
// (read through Target) has and that is not among Taken. The old name when it is free, else the
// old name with the old table's name in it, where it stands as a word (KvCopyName), replaced by
// the new table's, else that with "_2", "_3" ... appended (the stem shortened to keep within the
// server's 63 bytes).
QString KvFreeIndexName(TfrmObject *Target, const QString &Schema, const QString &Index, const QString &OldTable,
                        const QString &NewTable, const QStringList &Taken);

// --- Script output ------------------------------------------------------------------------------
// What script output and paste write of a table after its DDL, registered by the table window:
// the properties that hang on the table without being objects of the list (row security and its
// policies, extended statistics, the comments of its constraints and of its sequences), each
// statement followed by a ";" line. Raises on a failed read.
using TkvTableExtrasWriter = std::function<QStringList(TfrmObject *Owner, const QString &Schema, const QString &Table)>;
void KvRegisterTableExtrasWriter(TkvTableExtrasWriter Writer);
TkvTableExtrasWriter KvTableExtrasWriter();
// The same properties as items of their own, each with the catalogue objects it makes and names
// (KvScriptItemNeeds orders them); OwnScripts names the constraints whose own scripts are
// written (and write their comments). Registered by the table window.
using TkvTablePartsReader =
    std::function<QList<TkvScriptItem>(TfrmObject *Owner, const QString &Schema, const QString &Table, const QStringList &OwnScripts)>;
void KvRegisterTablePartsReader(TkvTablePartsReader Reader);
TkvTablePartsReader KvTablePartsReader();
// The indexes of the table Schema.Table as the index window writes them (storage, comment,
// clustering, replica identity), one item each that makes its index; not those of its keys and
// exclusion constraints, which come with them; PartsToo: also those attached to a partitioned
// table's index. An index whose script cannot be produced is written as the server defines it.
QList<TkvScriptItem> KvTableIndexItems(TfrmObject *Form, const QString &Schema, const QString &Table, bool PartsToo = false);

struct TkvScriptRun {
    QString Path;          // the file of the one-file mode, else the output folder
    QString NameTable;     // schema-qualified table of script names; empty for none
    bool SchemaFirst = true; // the tree shows schemas first
};
struct TkvScriptResult {
    int Written = 0;       // objects of the selection written
    QStringList Failed;    // "schema.name: reason" for every object whose DDL could not be written
    QStringList Skipped;   // partitions, constraint indexes, indexes and constraints written with their selected
                           // table and the sequences their tables write, left out by rule
    bool Escaped = false;  // Escape stopped the run; the objects after it were not written
    QStringList Files;     // the script files written, in the order they run
    QStringList RowsLeftOut; // with rows written: "schema.name" of every partition holding rows that the output leaves
                             // out while it writes the rows of a partitioned table above it (those rows are the
                             // partitions' own, written only by their own tables' scripts)
};
// The lines every script file of a run begins with, as pg_dump's scripts do: the bodies of
// routines written as strings are made without being checked (check_function_bodies off), so a
// routine may call one the file makes after it, and a column's default may call a routine that
// reads the column's own table.
QStringList KvScriptHeader();
// "ALTER <kind> <name> OWNER TO <role>" and a ";" line for an object (a table, view, materialized
// view, sequence, routine, type or schema) that another role than the session's own user owns:
// the script keeps its owner, as pg_dump does; what the session's user owns belongs to whoever
// runs the script. Nothing for a sequence a column owns (it follows its table) and for kinds
// without an owner.
QStringList KvOwnerScript(TfrmObject *Form, const TkvObjectRef &Ref);

// "COMMENT ON SEQUENCE" and a ";" line for the sequence Ref when it has a comment, its name
// written as its owner's (KvOwnerScript) is; nothing when it has none.
QStringList KvSequenceCommentScript(TfrmObject *Form, const TkvObjectRef &Ref);
// The file an object's script goes to (one-file mode: the run's file). Every part made from a
// name is cleaned and can never leave the output folder.
QString KvScriptFileName(TfrmObject *Form, const TkvObjectRef &Ref, const TkvScriptRun &Run);
// The order of Ranks' positions in which everything comes after what it needs: Needs holds pairs
// (object, object it needs) of positions. Among the objects free to come next, the lowest rank
// goes first, then the lowest position. Objects that need one another (a cycle) are taken by
// rank and position when nothing else is free.
QList<int> KvDependencyOrder(const QList<int> &Ranks, const QList<QPair<int, int>> &Needs);
// The rank of a kind of object in a script when nothing else decides: who owns and where things
// live, then types and sequences, the relations, the routines, and what hangs on a relation.
int KvScriptKindRank(int Kind);
// The catalogue objects of each object of Items (none when it is not found; every overload of a
// routine given without its oid). Raises when the server cannot be asked.
QList<QList<TkvCatalogObject>> KvObjectIdentities(TfrmObject *Form, const QList<TkvObjectRef> &Items);
// The order (positions in Items) in which one script makes the objects in an empty database:
// each after the objects of Items it needs, as the server's dependency records tell (a foreign
// key's table, the relations and routines a view reads, the routine of a default, a trigger, a
// check, the type of a column); otherwise schemas and types first, then sequences, tables,
// views, materialized views, routines, indexes, constraints, triggers and rules, each in list
// order. Raises when the server cannot be asked.
QList<int> KvScriptOrder(TfrmObject *Form, const QList<TkvObjectRef> &Items);
// A domain a script output makes: its schema, its name and its pg_type row.
struct TkvDomainRef {
    QString Schema;
    QString Name;
    TkvCatalogObject Type;
};
// The domains the catalogue objects Users use (the types of their columns, attributes, arguments
// and results, and what their parts use) and every domain of Schemas, with the domains those use
// in turn, each once, the server's and the extensions' left out. Raises when the server cannot be
// asked.
QList<TkvDomainRef> KvUsedDomains(TfrmObject *Form, const QList<TkvCatalogObject> &Users, const QStringList &Schemas);
// What the catalogue holds of a domain for its script.
struct TkvDomainDef {
    QString Base;      // its base type, as format_type writes it
    QString Collation; // as written (with its schema unless written bare); empty for its base type's
    QString Default;   // its default expression
    bool HasDefault = false;
    bool NotNull = false; // pg_type.typnotnull
    QString Comment;
    bool HasComment = false;
};
// A constraint of a domain as pg_constraint holds it: a check ('c') or, from PostgreSQL 17, its
// NOT NULL ('n').
struct TkvDomainConstraint {
    QString Name;
    QChar Type;         // contype
    QString Definition; // pg_get_constraintdef
    bool Validated = true;
    QString Comment;
    bool HasComment = false;
};
// The CREATE of the domain Def named Name, with its collation, default, NOT NULL and
// Constraints (a NOT NULL held as a constraint written once, named, in the place of the plain
// one; one not validated added apart, not validated), then the comments of the domain and of its
// constraints.
QStringList KvDomainLines(const QString &Name, const TkvDomainDef &Def, const QList<TkvDomainConstraint> &Constraints);
// The script of a domain, named Name in it: its CREATE with its collation, default, NOT NULL and
// named checks (one not validated added apart, not validated), the comments of the domain and of
// its constraints (KvDomainLines), its owner (KvOwnerScript) and, with the option Grant, its privileges.
QStringList KvDomainScript(TfrmObject *Form, const TkvDomainRef &Domain, const QString &Name);
// The condition, as SQL, that a type Schema.Name stands where a script runs: written without its
// schema (Bare), the type of that name in the schema the session makes it in.
QString KvDomainStands(const QString &Schema, const QString &Name, bool Bare);
// The schema, as an SQL expression, a script run finds an object of Schema in: Schema itself, or,
// for an object written without its schema (Bare), the schema the session makes objects in
// (current_schema()).
QString KvScriptSchemaOf(const QString &Schema, bool Bare);
// What the CREATE of the view or materialized view Schema.Name cannot hold, as statements on it
// named Qualified: a view's column defaults (those WithDefault takes, given their pg_attrdef
// oid; all without it), a materialized view's columns' statistics targets, storage other than
// their type's, attribute options (n_distinct) and compression. Raises when the server cannot
// be asked.
QStringList KvViewColumnScript(TkvConnection *Connection, const QString &Schema, const QString &Name, const QString &Qualified,
                               const std::function<bool(quint32 AttrDef)> &WithDefault = {});
// What a script output run writes. A constraint of the selection whose table is selected too
// comes with its table's CREATE and is not written again, but a foreign key (made by the table
// itself, not inherited) is a statement of its own, which its table's CREATE leaves out: two
// tables whose keys refer to each other are made first and their keys after both. One file writes
// every foreign key of its tables that way (selected or not), so that no table has to wait for
// another.
struct TkvScriptPlan {
    QList<TkvObjectRef> Objects;       // the selection, then the foreign keys one file adds
    QList<int> WithTable;              // positions in Objects of what their tables' CREATE writes
    QList<int> Order;                  // the positions written, in list order
    QHash<int, QStringList> KeysApart; // a table's position: the constraints its CREATE leaves out
};
// Raises when the server cannot be asked.
TkvScriptPlan KvScriptPlan(TfrmObject *Form, const QList<TkvObjectRef> &Items, bool OneFile);
// Writes the DDL (and the privileges when the option Grant is on) of the objects as items: each
// object's own, and each part of a table that hangs on it (its row security, policies,
// statistics, comments of constraints and sequences, and, with the option Index, its indexes),
// every item after what it needs (KvScriptItemNeeds). One file (OneScript) holds every item in
// that order; otherwise each object has its file, the files run in the order of the result's
// Files, and a part of a table that needs what a later file makes is written in that file.
// Deselect is called with the position in Items of every object handled.
TkvScriptResult KvOutputScripts(TfrmObject *Form, const QList<TkvObjectRef> &Items, const TkvScriptRun &Run,
                                const std::function<void(int Index)> &Deselect = {});
// The closing message of a script output: "スクリプトが出力されました。", or what was left out
// (the objects not written, the partitions whose rows were not written).
QString KvScriptResultText(const TkvScriptResult &Result);

// --- Index rebuild ------------------------------------------------------------------------------
// "REINDEX INDEX schema.name" and a ";" line for every index of the selection (other kinds are
// left out).
QStringList KvIndexRebuildScript(const QList<TkvObjectRef> &Items);
// The rebuild command: the question, then the script through the preview and the execution window
// (ShowDDL on) or statement by statement (ShowDDL off). Refill is called after a run that went
// through. Returns true when every statement succeeded.
bool KvIndexRebuildCommand(TfrmObject *Form, const QList<TkvObjectRef> &Items, const std::function<void()> &Refill = {});

// --- Analyze ------------------------------------------------------------------------------------
QString KvAnalyzeSQL(const QString &Schema, const QString &Table, const QStringList &Columns = {});
// Whether a table (or, from 9.3, a materialized view) of that name exists in the schema; the name
// is compared without regard to case, as the dialog does.
bool KvAnalyzeTableExists(TfrmObject *Form, const QString &Schema, const QString &Table);

// --- The commands as the list runs them (questions, messages) -----------------------------------
// Copy: fills the object clipboard and the system clipboard; warns when objects were left out.
void KvCopyCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection);
// Paste of every clipboard entry into Form's schema TargetSchema, asking for the new names.
// An inheritance parent among the entries is pasted before its children, which inherit from its
// copy. Returns the number of entries pasted without error; the active window is asked to reload.
int KvPasteCommand(TfrmObject *Form, const QString &TargetSchema);
// Delete with the question ("削除時のエラーを無視する", "CASCADE オプション") and the closing
// message. Removed is called for every object that is gone from the list (dropped, or of a kind
// without a DROP statement, which is reported as not done).
// CascadeKinds: the kinds for which the question offers "CASCADE オプション" and whose DROP
// takes it; empty: the connection window's (KvDropHasCascade, KvDropTakesCascade).
// IfExistsKinds: the kinds dropped IF EXISTS.
void KvDeleteCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection,
                     const std::function<void(const TkvObjectRef &)> &Removed, const QList<int> &CascadeKinds = {},
                     const QList<int> &IfExistsKinds = {});
// Rename after the caption was edited; shows the server's error. True when renamed.
bool KvRenameCommand(TfrmObject *Form, const TkvObjectRef &Ref, const QString &Typed);
// Starts editing the caption of a list row in place (the row made editable without a signal).
void KvEditListCaption(QTreeWidgetItem *Row);
// A list row whose caption was edited: the row shows Old again (and is no longer editable) until
// the server has renamed the object, then the name sent. Ref gives the object, read once the old
// caption is back. True when renamed.
bool KvRenameListRow(TfrmObject *Form, QTreeWidgetItem *Row, const QString &Old, const std::function<TkvObjectRef()> &Ref);
// Script output of the selection to the run's path; shows the closing message.
void KvScriptCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection, const TkvScriptRun &Run,
                     const std::function<void(int Index)> &Deselect = {});

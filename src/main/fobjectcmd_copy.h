// A pasted table's copy: the names its parts take (partitions, indexes, sequences, statistics,
// keys) and the statements of the original, as the script writers give them, rewritten for them.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "kvsub_options.h"

class TfrmObject;

// An object of a schema by its catalogue names: schema, name.
using TkvSchemaName = QPair<QString, QString>;

struct TkvCopyNames {
    // The relations of the original (table, partitions, indexes, sequences) and its statistics
    // objects, each with its copy's schema and name.
    QHash<TkvSchemaName, TkvSchemaName> Objects;
    // A key constraint's name (its index's) and its copy's.
    QHash<QString, QString> Constraints;
    // A role that GRANT and REVOKE name (after TO or FROM) and the one the copy names instead:
    // an original's owner that its copy cannot keep (KvCopyOwner) gives way to the one who
    // pastes it.
    QHash<QString, QString> Roles;
    // A trigger's name (after TRIGGER) and its copy's.
    QHash<QString, QString> Triggers;
};

// Name with the table's name in it replaced by NewTable's, where it stands as a word of its own
// (at either end or beside a character that is neither a letter nor a digit: "t_pkey" holds "t",
// "ti_x" does not). Name itself when it holds no such word.
QString KvCopyName(const QString &Name, const QString &Table, const QString &NewTable);

// The name a typed identifier makes on the server: the inside of a quoted one, an unquoted one
// folded to lower case.
QString KvIdentifierValue(const QString &Written);

// A statement of the original written for its copy: every object of Names.Objects named with its
// schema (in either quoting, and inside a literal cast to regclass, as a column default names its
// sequence, or given to setval first, as a sequence's script sets its position) gets its copy's
// schema and name; so does an index named alone where CREATE INDEX,
// CLUSTER ON, REPLICA IDENTITY USING INDEX and ATTACH PARTITION name it (an index belongs to its
// table's schema); a key constraint after CONSTRAINT and a trigger after TRIGGER get their
// copies' names; a column qualified by the name alone of a copied table the statement names with
// its schema (a policy's subquery reading its own table) gets the copy's name. Literals, comments
// and routine bodies stay as they are.
QString KvCopyStatement(const QString &Statement, const TkvCopyNames &Names);

// Every statement of a script (lines, each statement followed by a ";" line) written for the copy.
QStringList KvCopyScript(const QStringList &Script, const TkvCopyNames &Names);

// A table's paste: the original (with every partition it has, each a partition of the copy) read
// through Source, the copy's names chosen free in Target's schema. The copy joins no table that
// was not copied: it inherits from the copies of its inheritance parents that the same paste made
// (Copied); without one of them it is a table of its own holding every column (its script and
// its Notes say so), linked by INHERIT to the copies there are. A partition whose columns stand
// in another order than its parent's is made as a table of its own, in its order, and attached
// to its parent's copy (as pg_dump writes it); the others are made PARTITION OF it.
struct TkvTableCopyRequest {
    TfrmObject *Source = nullptr;
    TfrmObject *Target = nullptr;
    QString Schema, Table;      // the original, as the catalogue names it
    QString NewSchema, NewName; // the copy: its schema, its name as typed
    bool WithIndex = false;     // "インデックスも含める"
    bool WithRows = false;      // the rows are copied too: the copy's sequences stand where the original's do
    QList<QPair<QString, QString>> IndexNames; // the table's own indexes: the name, the copy's as typed
    // Tables the same paste has copied from Source before, each with its copy (the catalogue's
    // schema and name in Target's database).
    QHash<TkvSchemaName, TkvSchemaName> Copied;
    // Every object the copies the same paste made from Source before stand for (their sequences
    // among them), each with what it became in Target's database: a sequence a copy drew from
    // and that one of them made is drawn from again.
    QHash<TkvSchemaName, TkvSchemaName> Made;
    // The other tables the same paste copies from Source, before or after this one: a statement
    // that names one of them (a foreign key, a policy, a rule, a trigger) waits until every copy
    // stands, and then names its copy (TkvTableCopy::Linked).
    QSet<TkvSchemaName> Selection;
    // The routines the same paste has made from Source before, by the original's oid, each with
    // its copy (schema and name in Target's database): in another database a trigger that calls
    // one of them calls its copy.
    QHash<quint32, TkvSchemaName> Routines;
};
// A statement of a table's copy that names other tables of the paste (TkvTableCopy::Linked).
struct TkvLinkedStatement {
    QStringList Lines; // the original's statement, with its ";" line
    // The tables of the paste it names: itself, or through what it is about (a comment on a key
    // names the table the key refers to).
    QSet<TkvSchemaName> Tables;
    // What it makes, or is about (a comment on it, how it fires): "constraint", "rule", "policy"
    // or "trigger" and the name, as the catalogue of the original has it; empty when neither.
    QPair<QString, QString> Object;
};
struct TkvTableCopy {
    // The tables (the table, then its partitions, each after its parent), with their sequences,
    // indexes, comments and settings: they make an empty copy.
    QStringList Before;
    // Once the rows are in (they would be checked, changed or refused by these): constraints the
    // original has not checked (NOT VALID), triggers, rules with their comments, row security and
    // its policies, and the privileges of the tables and their sequences; the keys made INITIALLY
    // DEFERRED check the rows first (SET CONSTRAINTS ... IMMEDIATE) and are deferred again last.
    QStringList After;
    // The statements of the original that name another table of Request.Selection (not one of
    // the parents the copy inherits from), as the original's script writes them: written with
    // Names and the names of the other copies (KvCopyScript) once every table of the paste
    // stands, in the order they come; each with the tables it names, so that what names a table
    // whose copy was not made can be left out alone.
    QList<TkvLinkedStatement> Linked;
    TkvCopyNames Names;
    QString Copy;         // the copy, quoted schema and name
    TkvSchemaName CopyName; // the copy, as the catalogue names it
    // What the user is told once the copy stands: the parents it does not inherit from, the
    // owners it could not keep.
    QStringList Notes;
};
// Raises when the original or a part of it cannot be written.
TkvTableCopy KvTableCopyScript(const TkvTableCopyRequest &Request);

// A trigger, rule, policy, foreign key or check of a relation pasted into another database that
// cannot be made there: the trigger's or the check's function is not there, the rule or policy
// reads a relation that is not there, or the table the key refers to is not there.
struct TkvUnmadePart {
    QString Relation; // the oid of the relation of the original it belongs to
    QString Kind;     // "trigger", "rule", "policy", "constraint" (a foreign key) or "check"
    QString Name;     // as the catalogue of the original names it
    QString Lacking;  // what the target lacks: the function with its arguments, or the relations, quoted
};
// The triggers, rules, policies, foreign keys and checks of the relations Oids read through
// Source that Target's database cannot hold, read before anything is made; none when both are one
// database. Pasted: the relations the same paste makes (their originals); Routines: the routines
// it has made, by the original's oid (TkvTableCopyRequest::Routines).
QList<TkvUnmadePart> KvPartsTargetLacks(TfrmObject *Source, TfrmObject *Target, const QStringList &Oids,
                                        const QSet<TkvSchemaName> &Pasted, const QHash<quint32, TkvSchemaName> &Routines);
// The sentence that tells the user a part is left out of the copy Copy (quoted schema and name).
QString KvUnmadePartNote(const QString &Copy, const TkvUnmadePart &Part);
// Whether the statement makes a part of Parts, or is about one (its comment, how it fires).
bool KvStatementOfParts(const QStringList &Statement, const QList<TkvUnmadePart> &Parts, const QString &Relation);

// The owner of a copy made through Target in the schema NewSchema of an original owned by Owner:
// Owner when it is a role of Target's server that the session may give the copy to (a superuser
// may; any other session when it holds Owner's privileges and may become it, and Owner may
// create in NewSchema); otherwise the session's own role, and Notes gets a sentence naming the
// copy Copy (quoted schema and name) and the owner it could not keep.
struct TkvCopyOwner {
    QString Owner;   // the copy's owner
    QString Session; // the role of Target's session, the one that makes the copy
};
TkvCopyOwner KvCopyOwner(TfrmObject *Target, const QString &Owner, const QString &NewSchema, const QString &Copy, QStringList *Notes);

// The inheritance parents of the table Schema.Table (not a partition's partitioned table), in
// the order the table names them, read through Form.
QList<TkvSchemaName> KvTableParents(TfrmObject *Form, const QString &Schema, const QString &Table);

// What the CREATE of the rule Rule of the relation Schema.Table leaves out, as read through Form:
// on a table, how it fires when not as made ("ALTER TABLE ... DISABLE RULE", "ENABLE REPLICA
// RULE", "ENABLE ALWAYS RULE"), and its comment ("COMMENT ON RULE"), each followed by a ";" line.
// NewRule: the name of the rule they are written for, as a statement writes it (empty: Rule).
// BareTable: the relation named without its schema (a script written without it).
QStringList KvRuleStateScript(TfrmObject *Form, const QString &Schema, const QString &Table, const QString &Rule,
                              const QString &NewRule = QString(), bool BareTable = false);

// The GRANT and REVOKE statements of the object Schema.Name of the class Class ("TABLE",
// "SEQUENCE") as script output writes them, read through Form, each followed by a ";" line.
QStringList KvGrantLines(TfrmObject *Form, const QString &Schema, const QString &Name, const QString &Class);

// The statements that make a copy of the sequence Schema.Name read through Form, as script output
// and the sequence window write it: its settings and position, then its comment and privileges,
// each followed by a ";" line, naming the original with its schema. The copy belongs to no column
// (OWNED BY NONE); no owner is written, the copy is the session's that makes it.
QStringList KvSequenceCopyLines(TfrmObject *Form, const QString &Schema, const QString &Name);

// A name that is not among Taken and fits the server's 63 bytes: Name itself, or Name (shortened)
// followed by "_2", "_3" ...; the name given is added to Taken.
QString KvFreeName(const QString &Name, QSet<QString> &Taken);

// The indexes of the table Schema.Table that back no key, each as the index window writes it
// (definition, tablespace, comment, clustering, replica identity, statistics targets), by name;
// an index that window cannot write is written by its definition. PartsToo: also the indexes of
// a partition that are parts of its parent's; without it they are left to CREATE TABLE ...
// PARTITION OF, which makes them. Raises on a failed read.
QStringList KvTableIndexScripts(TfrmObject *Form, const QString &Schema, const QString &Table, bool PartsToo = false);

// The indexes of the materialized view Schema.Name read through Source, written as a pasted
// table's are (KvTableIndexScripts: definition, comment, clustering) for its copy Copy (the
// catalogue's schema and name in Target's database): each index named after the copy where the
// view's name stands in its name as a word (KvCopyName), and free among the relations of the
// copy's schema. Raises on a failed read.
QStringList KvMViewIndexCopyScript(TfrmObject *Source, TfrmObject *Target, const QString &Schema, const QString &Name,
                                   const TkvSchemaName &Copy);

// Puts the script options back as they stood when it was made, whatever the writers run in its
// scope set for their own statements.
class TScriptOptionKeeper {
public:
    TScriptOptionKeeper() : FSaved(ScriptOption) {}
    ~TScriptOptionKeeper() { ScriptOption = FSaved; }
    TScriptOptionKeeper(const TScriptOptionKeeper &) = delete;
    TScriptOptionKeeper &operator=(const TScriptOptionKeeper &) = delete;

private:
    TScriptOption FSaved;
};

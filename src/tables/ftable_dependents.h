// What a table's rebuild (DROP TABLE ... CASCADE and CREATE TABLE) takes along beyond the table's
// own parts, read before the drop: the views and materialized views that read the table, those
// that read them, to any depth, with what they carry, the routines over its row type or reading
// it, other tables' policies that read it and other tables' defaults that call its sequences;
// written as the statements that make them again once the new table stands, and named where
// they cannot be made again.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TfrmObject;
class TkvConnection;
class TkvQuery;

struct TkvTableDependentsInput {
    quint32 TableOid = 0;
    QString Table; // the table's quoted schema and name
    // Each column of the table as it stands (the catalogue's name) to the name it carries in the
    // new table while the dependents are made; a column the change removes is absent.
    QHash<QString, QString> Columns;
    // The names of every column of the new table while the dependents are made (as the server
    // stores them), added ones too.
    QStringList NewColumns;
    // Sequences the columns own that stay through the drop (taken off their columns before it):
    // what reads them is not taken along.
    QList<quint32> KeptSequences;
    // Whether the new table's row (its columns' names, types and order) differs from the old
    // one: a routine with a body of standard SQL whose signature names the row type, and what
    // reads a routine over the row type (its columns named by their places), no longer fit.
    bool RowTypeChanges = true;
};

struct TkvTableDependents {
    // The drop takes along something besides the table's own parts (it must cascade).
    bool Any = false;
    // The statements that make again what can be made, in the order the objects read one another:
    // each view and materialized view (a materialized view populated or not, as it was) with its
    // column defaults, indexes, owner and privileges, and each routine with its owner, privileges
    // and comment (made as pg_dump makes them, without checking bodies of text); then the views'
    // triggers, rules and statistics, the rules of other relations, other relations' policies
    // and column defaults. They are written for the columns as In.Columns names them.
    QStringList Script;
    // What cannot be made again, as the server describes it: what reads a column the change
    // removes, what reads anything that cannot be made again, and objects of a kind the rebuild
    // does not make (an aggregate, an extension's member, a column of another table over the
    // table's row type, a temporary view of another session).
    QStringList Lost;
};

// Reads what dropping the table In.TableOid takes along (the table's own parts, other tables'
// foreign keys and the tables that inherit from it are left to the caller). Definitions are read
// with every name qualified. Raises EkvDBError on a failed read.
TkvTableDependents KvReadTableDependents(TfrmObject *Owner, const TkvTableDependentsInput &In);

// The renames that give the new table's columns their names once everything is made under the
// names they had: Phase is the name each column of the new table (by its name at the end, as the
// server stores it) carries meanwhile (the one it had, or an added column's own unless a column
// that stays had it, then a spare one); ToOld renames the columns of a table made under the new
// names to those, ToNew renames them to their names at the end. Each rename goes through a name
// of its own, so that swapped names and an added column under a removed or renamed column's name
// never collide. All empty when no column that stays changes its name.
struct TkvColumnRenames {
    QStringList ToOld, ToNew;
    QHash<QString, QString> Phase;
};
TkvColumnRenames KvColumnRenamePhases(const QString &Table, const QHash<QString, QString> &Columns,
                                      const QStringList &NewColumns);

// The statements that give each object of Targets exactly the privileges the catalogue lists for
// it and for its columns: where it has a list of its own, what an object made anew holds by
// default revoked, then every item granted again in the order the list holds it. A column
// ColumnStays refuses (its table's column that goes away) is left out and its GRANT named in
// Lost.
struct TkvAclTarget {
    quint32 Oid = 0;
    bool Routine = false; // pg_proc; else pg_class (a relation and its columns, or a sequence)
    QString What;         // as GRANT names it: "fx.t", "SEQUENCE fx.s", "FUNCTION fx.f(integer)"
    QString Owner;        // the owner's name as the catalogue keeps it
};
// One script for each target, in the order of Targets.
QList<QStringList> KvPrivilegeScripts(TkvConnection *Connection, const QList<TkvAclTarget> &Targets,
                                      const std::function<bool(const QString &Column)> &ColumnStays = {}, QStringList *Lost = nullptr);

// The policies Where selects (a condition on P, pg_policy, with the parameter :OIDS or :OID) as
// statements that make them again: CREATE POLICY with its kind, command, roles and expressions,
// then its comment; with the columns of the table TableOid each one reads (one a line).
struct TkvPolicyScript {
    QString Name;
    QStringList Lines;
    QStringList Columns;
};
QList<TkvPolicyScript> KvPolicyScripts(TkvConnection *Connection, const QString &Where, const QString &Param, const QVariant &Value,
                                       quint32 TableOid);

// The SELECT list that reads an extended statistics object (over S, pg_statistic_ext, and N, its
// schema) for KvStatisticsScript: its definition, quoted qualified name, statistics target (-1
// for the default), owner, whether another role than the current user owns it, and its comment.
QString KvStatisticsColumnsSQL(int ServerVersion);
// The statements that make the statistics object of Query's current row again: the definition,
// its target, its owner and its comment. Name, when given, is how they name it instead of its
// qualified name (its bare name, in a script written without its schema).
QStringList KvStatisticsScript(const TkvQuery &Query, const QString &Name = QString());

// The columns, in order, of the table Table (quoted schema and name) that Statements (each one
// or several statements, as the compile sends them) leave standing: they run once on
// Connection's session and all they did is undone at once, under a savepoint of the user's open
// transaction or in a transaction of its own. Nothing (nullopt) where that cannot be found out
// safely: a statement that starts or ends a transaction, one the server refuses, a transaction
// block in error. A table the statements do not make again has no columns.
std::optional<QStringList> KvColumnsAfter(TkvConnection *Connection, const QString &Table, const QStringList &Statements);

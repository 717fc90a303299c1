// What a table's rebuild (DROP TABLE ... CASCADE and CREATE TABLE) takes along beyond the table's
// own parts, read before the drop: the views and materialized views that read the table, those
// that read them, to any depth, with what they carry, and the rules of other relations that read
// any of them; written as the statements that make them again once the new table stands, and
// named where they cannot be made again.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class TfrmObject;
class TkvConnection;
class TkvQuery;

struct TkvTableDependentsInput {
    quint32 TableOid = 0;
    QString Table; // the table's quoted schema and name
    // Each column of the table as it stands (the catalogue's name) to its name in the new table
    // (as the server stores it); a column the change removes is absent.
    QHash<QString, QString> Columns;
    // The names of every column of the new table (as the server stores them), added ones too.
    QStringList NewColumns;
};

struct TkvTableDependents {
    // The drop takes along something besides the table's own parts (it must cascade).
    bool Any = false;
    // The statements that make again what can be made, in the order the objects read one another:
    // each view and materialized view (a materialized view populated or not, as it was) with its
    // column defaults, indexes, owner and privileges, then their triggers, rules and statistics,
    // then the rules of other relations. While they are made, the columns the change renames
    // carry the names they had, so that every definition reads them as before.
    QStringList Script;
    // What cannot be made again, as the server describes it: what reads a column the change
    // removes, what reads anything that cannot be made again, and objects of a kind the rebuild
    // does not make (a routine or a column of another table over the table's row type, a temporary
    // view of another session).
    QStringList Lost;
};

// Reads what dropping the table In.TableOid takes along (the table's own parts, other tables'
// foreign keys and the tables that inherit from it are left to the caller). Definitions are read
// with every name qualified. Raises EkvDBError on a failed read.
TkvTableDependents KvReadTableDependents(TfrmObject *Owner, const TkvTableDependentsInput &In);

// The renames that give the new table's columns the names they had while the dependents are
// made (ToOld), and their new names back afterwards (ToNew): each through a name of its own, so
// that swapped names and an added column under a removed or renamed column's name never collide.
// Both empty when no column that stays changes its name.
struct TkvColumnRenames {
    QStringList ToOld, ToNew;
};
TkvColumnRenames KvColumnRenamePhases(const QString &Table, const QHash<QString, QString> &Columns,
                                      const QStringList &NewColumns);

// The SELECT list that reads an extended statistics object (over S, pg_statistic_ext, and N, its
// schema) for KvStatisticsScript: its definition, quoted qualified name, statistics target (-1
// for the default), owner, whether another role than the current user owns it, and its comment.
QString KvStatisticsColumnsSQL(int ServerVersion);
// The statements that make the statistics object of Query's current row again: the definition,
// its target, its owner and its comment.
QStringList KvStatisticsScript(const TkvQuery &Query);

// The columns, in order, of the table Table (quoted schema and name) that Statements (each one
// or several statements, as the compile sends them) leave standing: they run once on
// Connection's session and all they did is undone at once, under a savepoint of the user's open
// transaction or in a transaction of its own. Nothing (nullopt) where that cannot be found out
// safely: a statement that starts or ends a transaction, one the server refuses, a transaction
// block in error. A table the statements do not make again has no columns.
std::optional<QStringList> KvColumnsAfter(TkvConnection *Connection, const QString &Table, const QStringList &Statements);

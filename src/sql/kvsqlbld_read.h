// Reading the columns a query builder box shows: a table's columns (key columns marked) from the
// catalogue, and the result columns of a subquery from the server's description of it.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TkvConnection;

// One column of a box: its name and whether it belongs to the table's primary key.
struct TkvBoxColumn {
    QString Name;
    bool Key = false;
    bool operator==(const TkvBoxColumn &o) const { return Name == o.Name && Key == o.Key; }
};

// The columns of table Name in schema Schema, in catalogue order, the primary-key columns marked.
// On Advanced Server (PostgresPlus) a name the catalogue does not know as a table is looked up
// as a synonym, first in Schema and then in "public", and the table it stands for is read.
// Raises EkvDBError when a catalogue query fails.
std::vector<TkvBoxColumn> KvReadTableColumns(TkvConnection *Conn, const QString &Schema,
                                             const QString &Name, bool PostgresPlus);

// The names of the result columns of the query Sql, as the server describes the statement after
// preparing it: the statement itself never runs, so a heavy or side-effecting subquery costs
// nothing and changes nothing. Inside the user's transaction the preparation is fenced by a
// savepoint, so a failure leaves the transaction as it was. Raises EkvDBError with the server's
// reason when the statement cannot be prepared.
QStringList KvDescribeColumns(TkvConnection *Conn, const QString &Sql);

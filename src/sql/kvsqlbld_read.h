// Reading the columns a query builder box shows: a table's columns (key columns marked) from the
// catalogue, and the result columns of a subquery from the server's description of it.
#pragma once

#include "kvsqlbld_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class TkvConnection;

// The columns of table Name in schema Schema, in catalogue order, the primary-key columns marked.
// On Advanced Server (PostgresPlus) a name the catalogue does not know as a table is looked up
// as a synonym, first in Schema and then in "public", and the table it stands for is read.
// Raises EkvDBError when a catalogue query fails.
QList<TkvSQLBuildColumn> KvReadTableColumns(TkvConnection *Conn, const QString &Schema,
                                            const QString &Name, bool PostgresPlus);

// The names of the result columns of the query Sql, as the server describes the statement after
// preparing it: the statement itself never runs, so a heavy or side-effecting subquery costs
// nothing and changes nothing. Inside the user's transaction the preparation is fenced by a
// savepoint, so a failure leaves the transaction as it was. Raises EkvDBError with the server's
// reason when the statement cannot be prepared.
QStringList KvDescribeColumns(TkvConnection *Conn, const QString &Sql);

// The builder's catalogue over a connection: table columns from the catalogue, subquery columns
// from the description (a failure hands back the server's reason).
class TkvSQLBuildConnCatalog : public TkvSQLBuildCatalog {
public:
    void SetConnection(TkvConnection *Conn, bool PostgresPlus);
    TkvConnection *Connection() const { return FConn; }
    QString LogonSchema() const override;
    QList<TkvSQLBuildColumn> ReadColumns(const QString &Schema, const QString &Name) override;
    bool DescribeQuery(const QString &SQL, QList<TkvSQLBuildColumn> &Columns, QString &Error) override;

private:
    QPointer<TkvConnection> FConn;
    bool FPostgresPlus = false;
};

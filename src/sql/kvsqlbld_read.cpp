/*
 * Reads column names for the query builder from a PostgreSQL server through a TkvConnection, and
 * exposes that as the builder's catalogue. A table's columns and key flags come from
 * information_schema queries, with a synonym lookup as fallback. A subquery's columns come from
 * preparing and describing its text inside a savepoint. The catalogue class holds the connection
 * and a flag that switches the synonym lookup on. ReadColumns lets server errors through, while
 * DescribeQuery turns an EkvDBError into false and a message.
 */
#include "kvsqlbld_read.h"

#include "kvdb.h"
#include "kvdb_observe.h"
#include "kvdb_savepoint.h"

#include <QSet>

#include <libpq-fe.h>

namespace {

// Reads the first column of every row of a catalogue query with the parameters given.
QStringList firstColumn(TkvConnection *Conn, const QString &Sql,
                        const QList<QPair<QString, QString>> &Params)
{
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetSQL(Sql);
    for (const auto &p : Params)
        q.ParamByName(p.first).value = p.second;
    // The parameters must have their values before Open sends the query.
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
        out << q.AsString(0);
    q.Close();
    return out;
}

} // namespace

QList<TkvSQLBuildColumn> KvReadTableColumns(TkvConnection *Conn, const QString &Schema,
                                            const QString &Name, bool PostgresPlus)
{
    const QString columnSql = QStringLiteral(
        "SELECT  column_name FROM    information_schema.columns WHERE   table_name    = :NAME "
        "AND     table_schema  = :SCHEMANM ORDER BY      ordinal_position");
    QString schema = Schema, name = Name;
    QStringList columns = firstColumn(Conn, columnSql, {{QStringLiteral("NAME"), name}, {QStringLiteral("SCHEMANM"), schema}});

    // An empty list is the only sign that the name is not a table with visible columns, so an
    // ordinary table never costs a synonym query.
    if (columns.isEmpty() && PostgresPlus) {
        // A synonym in the schema, else in "public", stands for the table it names.
        const QString synonymSql = QStringLiteral(
            "SELECT Syn.synobjname, Syn.synobjschema FROM pg_catalog.pg_synonym AS Syn "
            "LEFT JOIN pg_namespace AS Nms   ON  Syn.synnamespace =  Nms.oid "
            "WHERE Nms.nspname = :AOWNER AND Syn.synname = :ANAME");
        // The first owner with a match wins, even if its target then yields no columns. Example:
        // for hr.emp the owners tried are hr, then public; if hr.emp names corp.staff, name
        // becomes staff and schema becomes corp.
        for (const QString &owner : {schema, QStringLiteral("public")}) {
            TkvQuery q;
            q.SetConnection(Conn);
            q.SetReadOnly(true);
            q.SetSQL(synonymSql);
            q.ParamByName(QStringLiteral("AOWNER")).value = owner;
            q.ParamByName(QStringLiteral("ANAME")).value = Name;
            q.Open();
            const bool found = !q.Eof();
            if (found) {
                // Overwriting name and schema also steers the primary key query below to the table
                // behind the synonym.
                name = q.AsString(0);
                schema = q.AsString(1);
            }
            q.Close();
            if (found) {
                columns = firstColumn(Conn, columnSql, {{QStringLiteral("NAME"), name}, {QStringLiteral("SCHEMANM"), schema}});
                break;
            }
        }
    }

    // Without a primary key no column name matches, and every Key flag stays false.
    const QStringList keys = firstColumn(
        Conn,
        QStringLiteral(
            "SELECT  CCU.column_name AS COLUMN_NAME FROM    information_schema.table_constraints AS TC "
            "LEFT JOIN information_schema.constraint_column_usage AS CCU "
            "  ON  TC.table_catalog    = CCU.table_catalog   AND TC.table_schema     = CCU.table_schema "
            "  AND TC.table_name       = CCU.table_name   AND TC.constraint_name  = CCU.constraint_name "
            "WHERE   TC.table_name         = :NAME AND     TC.table_schema       = :SCHEMANM "
            "AND     TC.constraint_type    = 'PRIMARY KEY'"),
        {{QStringLiteral("NAME"), name}, {QStringLiteral("SCHEMANM"), schema}});
    const QSet<QString> keySet(keys.begin(), keys.end());

    QList<TkvSQLBuildColumn> out;
    for (const QString &c : columns) {
        TkvSQLBuildColumn column;
        // TypeName is not filled here and stays empty.
        column.Name = c;
        column.Key = keySet.contains(c);
        out << column;
    }
    return out;
}

QStringList KvDescribeColumns(TkvConnection *Conn, const QString &Sql)
{
    if (!Conn || !Conn->Connected())
        throw EkvDBError(QStringLiteral("データベースに接続されていません。"));
    // libpq handles one command at a time on a connection, so a result still streaming has to be
    // finished before the savepoint and the preparation.
    Conn->FinishStreaming();
    // Inside the user's transaction a failed preparation would abort the whole block: the
    // savepoint takes the failure back and leaves the block as it was.
    TkvSavepoint guard(Conn);
    PGconn *pg = Conn->Handle();
    const QByteArray text = Conn->ToServer(Sql);
    Conn->NoteStatement();
    KvObserveStatement(Conn, text);
    if (!PQsendPrepare(pg, "", text.constData(), 0, nullptr))
        Conn->RaiseError(nullptr);
    Conn->WaitForResult();
    PGresult *prepared = PQgetResult(pg);
    // libpq accepts the next command only after PQgetResult has returned null, so further results
    // are drained and freed.
    while (PGresult *extra = PQgetResult(pg))
        PQclear(extra);
    if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) {
        EkvDBError e;
        // RaiseError throws, so the error is caught and kept in e until the savepoint has been
        // ended; only then does it go to the caller.
        try {
            Conn->RaiseError(prepared);
        } catch (const EkvDBError &raised) {
            e = raised;
        }
        guard.End();
        throw e;
    }
    PQclear(prepared);

    Conn->NoteStatement();
    // Describing the prepared statement yields its result columns without executing it.
    if (!PQsendDescribePrepared(pg, ""))
        Conn->RaiseError(nullptr);
    Conn->WaitForResult();
    PGresult *d = PQgetResult(pg);
    while (PGresult *extra = PQgetResult(pg))
        PQclear(extra);
    if (!d || PQresultStatus(d) != PGRES_COMMAND_OK)
        Conn->RaiseError(d);
    QStringList names;
    // PQfname points into the result, so the names are converted before PQclear frees it. A
    // statement that returns no rows has zero fields and gives an empty list.
    for (int i = 0; i < PQnfields(d); ++i)
        names << Conn->FromServer(PQfname(d, i));
    PQclear(d);
    guard.End();
    return names;
}

void TkvSQLBuildConnCatalog::SetConnection(TkvConnection *Conn, bool PostgresPlus)
{
    FConn = Conn;
    FPostgresPlus = PostgresPlus;
}

QString TkvSQLBuildConnCatalog::LogonSchema() const
{
    if (!FConn)
        return QString();
    // The catalogue's name as the connection keeps it: a schema whose name holds its own double
    // quotes ("tw", quotes included) is not its twin tw.
    return FConn->Param(QStringLiteral("MetaDefSchema"));
}

QList<TkvSQLBuildColumn> TkvSQLBuildConnCatalog::ReadColumns(const QString &Schema, const QString &Name)
{
    // Without a connection the answer is the same empty list as for an unknown table.
    if (!FConn)
        return {};
    return KvReadTableColumns(FConn, Schema, Name, FPostgresPlus);
}

bool TkvSQLBuildConnCatalog::DescribeQuery(const QString &SQL, QList<TkvSQLBuildColumn> &Columns, QString &Error)
{
    try {
        // A null FConn needs no check here: KvDescribeColumns throws EkvDBError for it, which ends
        // in the catch below.
        const QStringList names = KvDescribeColumns(FConn, SQL);
        // Cleared only after the describe succeeded, so on failure the caller's list keeps its
        // contents. The new entries carry names only, with Key false and TypeName empty.
        Columns.clear();
        for (const QString &n : names) {
            TkvSQLBuildColumn c;
            c.Name = n;
            Columns << c;
        }
        return true;
    } catch (const EkvDBError &e) {
        Error = e.text();
        return false;
    }
}

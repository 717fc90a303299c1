#include "kvheld_columns.h"

#include "kvdb.h"
#include "kvdb_held.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"

#include <exception>

namespace {

// The column names of the relation :SCHEMA.:NAME that the session's character set cannot hold,
// in their order: read as UTF-8 so that the reading itself cannot fail on them.
QStringList columnNamesNotHeld(TkvConnection *c, const QString &Schema, const QString &Name)
{
    TkvSavepoint guard(c);
    TkvQuery q;
    q.SetConnection(c);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT pg_catalog.encode(pg_catalog.convert_to(A.attname::pg_catalog.text, 'UTF8'), 'hex') "
                            "FROM pg_catalog.pg_attribute A WHERE A.attrelid = "
                            "(SELECT C.oid FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
                            "WHERE N.nspname = :SCHEMA AND C.relname = :NAME) "
                            "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"));
    q.ParamByName(QStringLiteral("SCHEMA")).value = Schema;
    q.ParamByName(QStringLiteral("NAME")).value = Name;
    q.Open();
    q.FetchAll();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) {
        const QByteArray utf8 = QByteArray::fromHex(q.AsString(0).toLatin1());
        if (!KvClientSetHolds(c, utf8))
            names << QString::fromUtf8(utf8);
    }
    q.Close();
    guard.End();
    return names;
}

} // namespace

void KvRefuseColumnNamesNotHeld(TkvConnection *c, const QString &Kind, const QString &Schema, const QString &Name)
{
    const std::exception_ptr failure = std::current_exception();
    QString state;
    try {
        std::rethrow_exception(failure);
    } catch (const EkvDBError &e) {
        state = e.sqlState;
    } catch (...) {
    }
    if (state != QLatin1String("22P05") || !c)
        std::rethrow_exception(failure);
    QStringList columns;
    try {
        columns = columnNamesNotHeld(c, Schema, Name);
    } catch (const EkvDBError &) {
        // The names could not be looked at: the failure is told as it was.
    }
    if (columns.isEmpty())
        std::rethrow_exception(failure);
    throw EkvDBError(QStringLiteral("クライアントの文字セット(%1)で表せない文字を含む列名があるため、%2 %3.%4 を開けません。\r\n\r\n")
                             .arg(c->ClientEncoding(), Kind, Schema, Name) +
                         columns.join(QStringLiteral("\r\n")),
                     state);
}

// The properties of a view's or materialized view's columns that its CREATE cannot hold, written
// after it: a view's column defaults, and a materialized view's statistics targets, storage,
// attribute options and compression.
#include "fobjectcmd.h"

#include "kvdb.h"
#include "kvprogram_path.h"
#include "kvsub_quote.h"

QStringList KvViewColumnScript(TkvConnection *Connection, const QString &Schema, const QString &Name, const QString &Qualified,
                               const std::function<bool(quint32 AttrDef)> &WithDefault)
{
    // Every name a default reads with its schema, whatever schema the script runs in.
    const KvProgramPathScope path(Connection, QStringLiteral("pg_catalog"));
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT C.relkind::text, A.attname, D.oid, pg_get_expr(D.adbin, D.adrelid), "
                            "CASE WHEN A.attstattarget >= 0 THEN A.attstattarget::text END, "
                            "CASE WHEN A.attstorage <> T.typstorage THEN CASE A.attstorage WHEN 'p' THEN 'PLAIN' WHEN 'e' THEN 'EXTERNAL' "
                            "WHEN 'm' THEN 'MAIN' WHEN 'x' THEN 'EXTENDED' END END, array_to_string(A.attoptions, ', '), ") +
             (Connection->ServerVersion() >= 140000 ? QStringLiteral("CASE A.attcompression WHEN 'p' THEN 'pglz' WHEN 'l' THEN 'lz4' END ")
                                                    : QStringLiteral("NULL::text ")) +
             QStringLiteral("FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace JOIN pg_attribute A ON A.attrelid = C.oid "
                            "JOIN pg_type T ON T.oid = A.atttypid LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
                            "WHERE N.nspname = :SCHEMA AND C.relname = :NAME AND C.relkind IN ('v', 'm') AND A.attnum > 0 "
                            "AND NOT A.attisdropped ORDER BY A.attnum"));
    q.ParamByName(QStringLiteral("SCHEMA")).value = Schema;
    q.ParamByName(QStringLiteral("NAME")).value = Name;
    q.Open();
    q.FetchAll();
    QStringList lines;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString head = (q.AsString(0) == QLatin1String("m") ? QStringLiteral("ALTER MATERIALIZED VIEW ") : QStringLiteral("ALTER VIEW ")) +
                             Qualified + QStringLiteral(" ALTER COLUMN ") + KvQuoteName(q.AsString(1));
        if (!q.IsNull(2) && (!WithDefault || WithDefault(q.AsString(2).toUInt())))
            lines << head + QStringLiteral(" SET DEFAULT ") + q.AsString(3) << QStringLiteral(";");
        if (!q.IsNull(4))
            lines << head + QStringLiteral(" SET STATISTICS ") + q.AsString(4) << QStringLiteral(";");
        if (!q.IsNull(5))
            lines << head + QStringLiteral(" SET STORAGE ") + q.AsString(5) << QStringLiteral(";");
        if (!q.AsString(6).isEmpty())
            lines << head + QStringLiteral(" SET (") + q.AsString(6) + QLatin1Char(')') << QStringLiteral(";");
        if (!q.IsNull(7))
            lines << head + QStringLiteral(" SET COMPRESSION ") + q.AsString(7) << QStringLiteral(";");
    }
    q.Close();
    return lines;
}

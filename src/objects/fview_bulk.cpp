#include "fview_bulk.h"

#include "fdefine.h"
#include "fobject.h"
#include "fview_ddl.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QHash>

namespace {

// The rows of the requested views only: schema and name pairs as two text[] parameters.
const char *const kRequested = "(NS.nspname::text, C.relname::text) IN "
                               "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])))";

void bindRequests(TkvQuery &Query, const QList<TkvObjectRequest> &Requests)
{
    QStringList schemas, names;
    for (const TkvObjectRequest &r : Requests) {
        schemas << r.Schema;
        names << r.ObjectName;
    }
    Query.ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
    Query.ParamByName(QStringLiteral("NAMES")).value = KvTextArrayValue(names);
}

} // namespace

QList<TkvBulkScript> KvViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    const QChar sep(0x1f);
    struct TRead {
        QString Definition, Comment, Options;
        QStringList Columns, ColumnComments;
    };
    QHash<QString, TRead> read;

    TkvQuery q;
    q.SetConnection(Owner->dbsMain);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT NS.nspname, C.relname, pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class'), "
                            "array_to_string(C.reloptions, E'\\n') "
                            "FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE C.relkind = 'v' AND ") +
             QLatin1String(kRequested));
    bindRequests(q, Requests);
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next()) {
        TRead r;
        r.Definition = q.AsString(2);
        r.Comment = q.AsString(3);
        r.Options = q.AsString(4);
        read.insert(q.AsString(0) + sep + q.AsString(1), r);
    }
    q.Close();

    q.SetSQL(QStringLiteral("SELECT NS.nspname, C.relname, AT.attname, col_description(C.oid, AT.attnum) "
                            "FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
                            "JOIN pg_attribute AT ON AT.attrelid = C.oid "
                            "WHERE C.relkind = 'v' AND AT.attnum > 0 AND NOT AT.attisdropped AND ") +
             QLatin1String(kRequested) + QStringLiteral(" ORDER BY C.oid, AT.attnum"));
    bindRequests(q, Requests);
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next()) {
        const auto it = read.find(q.AsString(0) + sep + q.AsString(1));
        // The window's grid lists the named columns only.
        if (it == read.end() || q.AsString(2).isEmpty())
            continue;
        it->Columns << q.AsString(2);
        it->ColumnComments << q.AsString(3);
    }
    q.Close();

    const bool options = Owner->DBVer >= kvViewCheckOptionVersion;
    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto it = read.constFind(r.Schema + sep + r.ObjectName);
        if (it == read.constEnd()) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        TkvViewRecord v;
        v.Qualifier = KvSchemaPrefix(r.Schema, defaultSchema, smText);
        v.Name = r.ObjectName;
        v.WithColumns = ScriptOption.ViewCol;
        v.Columns = it->Columns;
        v.ColumnComments = it->ColumnComments;
        v.Comment = it->Comment;
        v.Definition = it->Definition;
        if (options) {
            QString sb, co;
            QList<QPair<QString, QString>> other;
            KvViewReadOptions(it->Options, sb, co, other);
            KvViewFillOptions(v, sb, co, other);
        }
        out[i].Lines = KvViewCreateScript(v);
    }
    return out;
}

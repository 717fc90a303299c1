/*
 * Builds the creation scripts of many views or materialized views with a fixed number of catalogue
 * queries, however many objects are asked for. Each of the two writers first reads the relations
 * into a hash keyed by schema and name, then adds the columns, and for materialized views the
 * indexes, to the entries found there. A shared last step walks the requests in order, turns each
 * entry into a record, lets a callback add what is special to the kind, and has the script text
 * built from it. The relation query must come first, since later rows without an entry are
 * dropped. The SQL texts are separate functions that take their condition from the caller.
 */
#include "fview_bulk.h"

#include "fdefine.h"
#include "fobject.h"
#include "fview_ddl.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "rstorage.h"

#include <QHash>

#include <functional>

namespace {

// The rows of the requested relations only: schema and name pairs as two text[] parameters.
const char *const kRequested = "(NS.nspname::text, %1.relname::text) IN "
                               "(SELECT * FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])))";

// Relation is the alias that pg_class has in the surrounding query. unnest pairs the two arrays by
// position, so requests a.x and b.y match those two relations and not a.y or b.x.
QString requested(const char *Relation)
{
    return QString::fromLatin1(kRequested).arg(QLatin1String(Relation));
}

// A separator between the two parts keeps schema "a" with name "bc" apart from schema "ab" with
// name "c".
const QChar kSep(0x1f);

QString key(const QString &Schema, const QString &Name)
{
    return Schema + kSep + Name;
}

// Opens Query on SQL for the requested relations, every row fetched.
void openFor(TkvQuery &Query, const QString &SQL, const QList<TkvObjectRequest> &Requests)
{
    Query.Close();
    Query.SetSQL(SQL);
    // The condition carries the parameters SCHEMAS and NAMES, so they are bound after the text is
    // set and before the query opens.
    KvBindBulkRequests(Query, Requests);
    Query.Open();
    Query.FetchAll();
}

// What both kinds read of one relation.
struct TRead {
    QString Definition, Comment, Options, ToastOptions, Tablespace, IndexTarget;
    // The view writer leaves this untouched; the materialized-view writer sets it from the
    // catalogue.
    bool Populated = true;
    // Columns and ColumnComments run in parallel: entry i of one belongs to entry i of the other.
    QStringList Columns, ColumnComments, Indexes;
};

// The named columns (the windows' grid lists only those) with their comments, into Read.
void readColumns(TkvQuery &Query, const QString &Kind, const QList<TkvObjectRequest> &Requests, QHash<QString, TRead> &Read)
{
    openFor(Query, KvViewColumnSQL(Kind, requested("CL")), Requests);
    for (Query.First(); !Query.Eof(); Query.Next()) {
        // Fields 5 and 6 are the schema and name at the end of KvViewColumnSQL's select list;
        // changing that list means changing the numbers here.
        const auto it = Read.find(key(Query.AsString(5), Query.AsString(6)));
        // The columns come from a later statement than the relations, so a row may belong to a
        // relation the first one did not return.
        if (it == Read.end() || Query.AsString(0).isEmpty())
            continue;
        it->Columns << Query.AsString(0);
        it->ColumnComments << Query.AsString(4);
    }
    Query.Close();
}

// The storage the materialized view's frame shows after reading these settings.
TkvStorageState storageOf(const QString &RelOptions, const QString &ToastOptions, const QString &Tablespace)
{
    // Skipping empty parts makes a relation without options yield an empty list instead of one
    // blank entry.
    return KvStorageStateRead(RelOptions.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                              ToastOptions.split(QLatin1Char('\n'), Qt::SkipEmptyParts), Tablespace);
}

// Each request's lines from what was read of it, the kind completing the record (Complete); a
// relation that was not read is reported alone.
QList<TkvBulkScript> writeEach(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests, const QHash<QString, TRead> &Read,
                               const std::function<void(TkvViewRecord &, const TRead &)> &Complete)
{
    // The result has one entry per request at the same index, so a failed object leaves the others
    // in place and a request made twice is answered twice.
    QList<TkvBulkScript> out(Requests.size());
    const QString defaultSchema = Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        const auto it = Read.constFind(key(r.Schema, r.ObjectName));
        if (it == Read.constEnd()) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        TkvViewRecord v;
        v.Qualifier = KvSchemaPrefix(r.Schema, defaultSchema, smText);
        v.Name = r.ObjectName;
        // This governs only the column list after the view's name. The columns are filled in
        // regardless, because their comments are written from them.
        v.WithColumns = ScriptOption.ViewCol;
        v.Columns = it->Columns;
        v.ColumnComments = it->ColumnComments;
        v.Comment = it->Comment;
        v.Definition = it->Definition;
        // The kind's own fields must be in the record before the script is built from it on the
        // next line.
        Complete(v, *it);
        out[i].Lines = KvViewCreateScript(v);
    }
    return out;
}

} // namespace

bool KvViewBodiesQualified()
{
    // Both bulk writers ask this before reading; on false they hand the search path scope a null
    // connection.
    return ScriptOption.Owner != 2;
}

// Kind and Where are put into the statement as they stand, so Where must be a finished SQL
// condition over CL and NS. System columns (attnum below 1) and dropped columns, which
// pg_attribute still holds, are left out.
QString KvViewColumnSQL(const QString &Kind, const QString &Where)
{
    return QStringLiteral("SELECT AT.attname, format_type(AT.atttypid, NULL), format_type(AT.atttypid, AT.atttypmod), "
                          "AT.atttypmod, col_description(CL.oid, AT.attnum), NS.nspname, CL.relname "
                          "FROM pg_class CL JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
                          "JOIN pg_attribute AT ON AT.attrelid = CL.oid "
                          "WHERE CL.relkind = '") +
           Kind + QStringLiteral("' AND AT.attnum > 0 AND NOT AT.attisdropped AND ") + Where +
           QStringLiteral(" ORDER BY CL.oid, AT.attnum");
}

// The tablespace and the TOAST table are outer joined: reltablespace is 0 in the database's
// default tablespace and reltoastrelid is 0 without a TOAST table, and an inner join would lose
// those views.
QString KvMViewQuerySQL(const QString &Where)
{
    return QStringLiteral("SELECT pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class'), C.relispopulated, TS.spcname, "
                          "C.reltoastrelid, C.oid, quote_ident(NS.nspname) || '.' || quote_ident(C.relname), "
                          "NS.nspname, C.relname, array_to_string(C.reloptions, E'\\n'), array_to_string(TST.reloptions, E'\\n') "
                          "FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
                          "LEFT JOIN pg_tablespace TS ON TS.oid = C.reltablespace "
                          "LEFT JOIN pg_class TST ON TST.oid = C.reltoastrelid "
                          "WHERE C.relkind = 'm' AND ") +
           Where;
}

// The statement does not restrict the kind of relation itself; a caller that wants materialized
// views only puts relkind into Where, as KvMViewBulkScripts does.
QString KvMViewIndexSQL(const QString &Where)
{
    return QStringLiteral("SELECT CI.relname, pg_get_indexdef(I.indexrelid), "
                          "I.indisunique AND I.indisvalid AND I.indpred IS NULL AND I.indexprs IS NULL, NS.nspname, C.relname "
                          "FROM pg_index I JOIN pg_class CI ON CI.oid = I.indexrelid JOIN pg_class C ON C.oid = I.indrelid "
                          "JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE ") +
           Where + QStringLiteral(" ORDER BY I.indrelid, CI.relname");
}

QList<TkvBulkScript> KvViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    if (Requests.isEmpty() || !Owner)
        return QList<TkvBulkScript>(Requests.size());
    QHash<QString, TRead> read;
    // pg_get_viewdef leaves out the schema of relations found through the search path, so the
    // scope has to be in place before the first query and stay until the last one is read.
    const KvQualifiedNamesScope qualified(KvViewBodiesQualified() ? Owner->dbsMain : nullptr);

    TkvQuery q;
    KvOpenBulkQuery(q, Owner->dbsMain,
                    QStringLiteral("SELECT NS.nspname, C.relname, pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class'), "
                                   "array_to_string(C.reloptions, E'\\n') "
                                   "FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE C.relkind = 'v' AND ") +
                        requested("C"),
                    Requests);
    for (q.First(); !q.Eof(); q.Next()) {
        TRead r;
        r.Definition = q.AsString(2);
        r.Comment = q.AsString(3);
        r.Options = q.AsString(4);
        read.insert(key(q.AsString(0), q.AsString(1)), r);
    }
    q.Close();
    readColumns(q, QStringLiteral("v"), Requests, read);

    // Below this server version the callback leaves the record's options empty, and the script
    // gets no WITH clause.
    const bool options = Owner->DBVer >= kvViewCheckOptionVersion;
    return writeEach(Owner, Requests, read, [options](TkvViewRecord &v, const TRead &r) {
        if (!options)
            return;
        QString sb, co;
        QList<QPair<QString, QString>> other;
        KvViewReadOptions(r.Options, sb, co, other);
        KvViewFillOptions(v, sb, co, other);
    });
}

QList<TkvBulkScript> KvMViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    if (Requests.isEmpty() || !Owner)
        return QList<TkvBulkScript>(Requests.size());
    QHash<QString, TRead> read;
    const KvQualifiedNamesScope qualified(KvViewBodiesQualified() ? Owner->dbsMain : nullptr);

    TkvQuery q;
    KvOpenBulkQuery(q, Owner->dbsMain, KvMViewQuerySQL(requested("C")), Requests);
    for (q.First(); !q.Eof(); q.Next()) {
        TRead r;
        r.Definition = q.AsString(0);
        r.Comment = q.AsString(1);
        // The boolean arrives as text; anything but "t" counts as not populated and makes the
        // script end the query with WITH NO DATA.
        r.Populated = q.AsString(2) == QLatin1String("t");
        r.Tablespace = q.AsString(3);
        // The quoted schema.name is kept because KvRetargetIndex searches for it in the index
        // definitions.
        r.IndexTarget = q.AsString(6);
        r.Options = q.AsString(9);
        r.ToastOptions = q.AsString(10);
        read.insert(key(q.AsString(7), q.AsString(8)), r);
    }
    q.Close();
    readColumns(q, QStringLiteral("m"), Requests, read);
    // Runs after the views are in the hash, as each index is added to an existing entry.
    openFor(q, KvMViewIndexSQL(QStringLiteral("C.relkind = 'm' AND ") + requested("C")), Requests);
    for (q.First(); !q.Eof(); q.Next()) {
        const auto it = read.find(key(q.AsString(3), q.AsString(4)));
        if (it != read.end())
            it->Indexes << q.AsString(1);
    }
    q.Close();

    return writeEach(Owner, Requests, read, [](TkvViewRecord &v, const TRead &r) {
        v.Materialized = true;
        v.Populated = r.Populated;
        // Options, TOAST options and tablespace become one storage state first, from which the
        // clauses between the column list and AS are written.
        v.StorageClauses = KvStorageCreateClauses(storageOf(r.Options, r.ToastOptions, r.Tablespace), otMView, ScriptOption.Storage);
        v.Indexes = r.Indexes;
        v.IndexTarget = r.IndexTarget;
    });
}

/*
 * Answers a list of aggregate requests with one script result each. The object ids are gathered
 * first, then arguments and catalogue rows are read for all of them over one read-only query, and
 * the last loop matches those rows back to the requests by oid and builds the lines without
 * querying per aggregate.
 */
#include "faggregate_bulk.h"

#include "faggregate_ddl.h"
#include "fdefine.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvprogram_path.h"
#include "kvsession_scope.h"
#include "kvsub_funcargs.h"

#include <QSet>

QList<TkvBulkScript> KvAggregateBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)
{
    // Sized up front so that out[i] belongs to Requests[i], even on the early return.
    QList<TkvBulkScript> out(Requests.size());
    if (Requests.isEmpty() || !Owner)
        return out;
    // A set, so an aggregate requested twice is read once.
    QSet<quint32> wanted;
    for (const TkvObjectRequest &r : Requests)
        if (r.OID != 0)
            wanted.insert(r.OID);
    const QList<quint32> oids = wanted.values();
    TkvQuery q;
    q.SetConnection(Owner->dbsMain);
    q.SetReadOnly(true);
    QHash<quint32, FncArgArray> args;
    {
        // As the aggregate window reads them: every argument type outside pg_catalog with its schema.
        const KvQualifiedNamesScope path(Owner->dbsMain);
        GetFuncArgumentsOf(oids, &q, args, Owner->DBVer);
    }
    const QHash<quint32, TkvAggregateRead> read = KvLoadAggregates(&q, oids, Owner->dbsMain->ServerVersion());
    for (qsizetype i = 0; i < Requests.size(); ++i) {
        const TkvObjectRequest &r = Requests[i];
        // A zero oid was left out of the reading, so it takes the same error path as an oid the
        // catalogue did not return.
        const auto it = r.OID != 0 ? read.constFind(r.OID) : read.constEnd();
        if (it == read.constEnd()) {
            out[i].Error = KvLoadFailedText(r.Schema, r.ObjectName);
            continue;
        }
        // Script output that writes the aggregate's schema bare names the aggregate, and its
        // support functions of that schema, without it.
        const bool bare = KvSchemaWrittenBare(Owner->dbsMain, r.Schema);
        const QString schema = bare ? QString() : r.Schema;
        out[i].Lines = BuildAggregateSource(schema, r.ObjectName, AggregateArgumentText(args.value(r.OID), it->Info.Kind, it->Info.SortArgNum),
                                            bare ? AggregateNamedBare(it->Info, r.Schema) : it->Info)
                       << AggregateCommentStatements(schema, r.ObjectName, it->Identity, it->Info)
                       << AggregatePrivilegeStatements(schema, r.ObjectName, it->Privileges);
    }
    return out;
}

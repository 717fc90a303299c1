// The script writers of many views and many materialized views at once (TkvBulkScriptWriter):
// the relations, their columns (and a materialized view's indexes) read with one statement each,
// whatever the number of objects, and each object's lines built by KvViewCreateScript from the
// record its window fills in script output. The windows read the same statements for one object.
#pragma once

#include "kvcommands.h"

// Whether a script reads the queries of views and materialized views with every relation named
// with its schema (the session's search path narrowed to pg_catalog while they are read): when the
// script names objects with their schemas (script option Owner "always" or "when not the logon
// schema"), so that it runs alike whatever search path the session that runs it has. A script
// without schema names keeps the names the session finds without them.
bool KvViewBodiesQualified();

QList<TkvBulkScript> KvViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);
QList<TkvBulkScript> KvMViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);

// The columns of the views (Kind "v") or materialized views ("m") Where picks (over CL, the
// relation, and NS, its schema), in order: name, type without and with its modifier, modifier,
// comment, then the relation's schema and name.
QString KvViewColumnSQL(const QString &Kind, const QString &Where);
// The materialized views Where picks (over C and NS): definition, comment, populated, tablespace,
// TOAST table, oid, quoted qualified name, schema, name, its storage parameters and its TOAST
// table's (one "name=value" a line).
QString KvMViewQuerySQL(const QString &Where);
// The indexes of the materialized views Where picks (over I, the index row, C, the relation and
// NS, its schema), by relation and index name: index name, CREATE INDEX text, whether it lets
// REFRESH run CONCURRENTLY (unique, valid, on plain columns, without a condition), then the
// relation's schema and name.
QString KvMViewIndexSQL(const QString &Where);

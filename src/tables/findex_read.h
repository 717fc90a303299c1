// The catalogue read of indexes that the index window and the bulk script writer share: the one
// statement that gives everything the window shows of an index (for one index, or for a list of
// them at once), its row read into TkvIndexCatalog, and the database's default tablespace.
#pragma once

#include "findex_ddl.h"

#include <QString>

class TkvQuery;

// One index by the parameters :SCHEMA and :IDXNAME; Many: every index named by the parallel
// text[] values :SCHEMAS and :IDXNAMES (KvTextArrayValue), the index's own schema and name
// following as the last two columns.
QString KvIndexCatalogSQL(int DBVer, bool Many);
// The current row of the open statement; Natts: the number of index columns the server counted.
TkvIndexCatalog KvIndexReadCatalog(const TkvQuery *Query, int &Natts);
// The columns of the index's own schema and name in a Many statement's rows.
constexpr int kvIndexCatalogSchemaField = 25;
constexpr int kvIndexCatalogNameField = 26;
// The tablespace of the current database (one column, one row).
QString KvDatabaseTablespaceSQL();

#include "kvcommands.h"

// The script writer of many indexes at once (TkvBulkScriptWriter): one catalogue read for every
// requested index and one for the database's tablespace, each index's lines built as the index
// window builds them in script output.
QList<TkvBulkScript> KvIndexBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);

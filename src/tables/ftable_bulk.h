// The script writer of many tables at once (TkvBulkScriptWriter): the catalogue is read in a
// fixed number of statements for every requested table, and each table's lines are built as the
// table window builds them in script output (KvTableCreateScript and the indexes that back no
// constraint).
#pragma once

#include "kvcommands.h"

QList<TkvBulkScript> KvTableBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);

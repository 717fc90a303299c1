// The script writer of many aggregates at once (TkvBulkScriptWriter): their arguments, their
// catalogue rows and their privileges read with a fixed number of statements by their object
// ids, and each aggregate's lines built as the aggregate window builds them in script output.
#pragma once

#include "kvcommands.h"

QList<TkvBulkScript> KvAggregateBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);

// The script writer of many views at once (TkvBulkScriptWriter): the views, their options and
// their columns read with one statement each, whatever the number of views, and each view's
// lines built by KvViewCreateScript from the record the view window fills in script output.
#pragma once

#include "kvcommands.h"

QList<TkvBulkScript> KvViewBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);

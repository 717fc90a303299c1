// What the tests of the bulk script writers share: the writer of a kind run over the first five
// of a list and then over the whole list, with the statements each run sent.
#pragma once

#include "fobject.h"
#include "kvcommands.h"
#include "kvdb.h"

struct KvBulkRuns {
    QList<TkvBulkScript> first, all;
    quint64 firstStatements = 0, allStatements = 0;
};

inline KvBulkRuns KvRunBulkWriter(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &All, int First = 5)
{
    KvBulkRuns r;
    TkvConnection *c = Form->dbsMain;
    quint64 before = c->StatementCount();
    r.first = KvBulkScriptWriter(Kind)(Form, All.mid(0, First));
    r.firstStatements = c->StatementCount() - before;
    before = c->StatementCount();
    r.all = KvBulkScriptWriter(Kind)(Form, All);
    r.allStatements = c->StatementCount() - before;
    return r;
}

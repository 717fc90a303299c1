// What script output and paste write of a table after its DDL: the properties that hang on the
// table without being objects of the list (row security and its policies, extended statistics,
// the comments of its constraints and of the sequences its columns own). Registered by the table
// window as the table extras writer (KvRegisterTableExtrasWriter).
#pragma once

#include <QString>
#include <QStringList>

class TfrmObject;

// The statements that follow the table Schema.Table's DDL, each followed by a ";" line: row
// security enabled and forced, its policies with their comments, its extended statistics
// (target, comment), the comments of its constraints (its own, not those a partition takes from
// its parent) and of the sequences its columns own; every name with its schema, definitions read
// with every name qualified. Raises EkvDBError on a failed read.
QStringList KvTableScriptExtras(TfrmObject *Owner, const QString &Schema, const QString &Table);

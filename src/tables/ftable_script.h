// What script output and paste write of a table after its DDL: the properties that hang on the
// table without being objects of the list (row security and its policies, extended statistics,
// the comments of its constraints and of the sequences its columns own, its replica identity).
// Registered by the table
// window as the table parts reader (KvRegisterTablePartsReader) and, as lines, the table extras
// writer (KvRegisterTableExtrasWriter).
#pragma once

#include "fobjectcmd_items.h"

#include <QString>
#include <QStringList>

class TfrmObject;

// The parts of the table Schema.Table that script output and paste write after its DDL, each an
// item of its own (movable, naming the table): row security enabled and forced, a replica
// identity of all columns or of none (one of an index comes with the index), each policy
// with its comment, each extended statistics object (target, owner, comment), the comment of
// each constraint of its own (not of those a partition takes from its parent) whose name is not
// in OwnScripts (the constraints written by scripts of their own, which write their comments),
// and of each sequence its columns own; every name with its schema, definitions read with every
// name qualified. Registered by the table window as the table parts reader. Raises EkvDBError on
// a failed read.
QList<TkvScriptItem> KvTableScriptParts(TfrmObject *Owner, const QString &Schema, const QString &Table, const QStringList &OwnScripts);

// The statements of every part of KvTableScriptParts, each followed by a ";" line, one after the
// other. Raises EkvDBError on a failed read.
QStringList KvTableScriptExtras(TfrmObject *Owner, const QString &Schema, const QString &Table);

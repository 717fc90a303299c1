// What an object's definition text leaves out and script output writes with it, for the
// comparison to compare together with the definition: the owner and privileges of a relation (its
// columns' too), routine, sequence or type, a table's row security, replica identity and
// policies, the extended statistics of a table or materialized view, a view's column defaults, a
// materialized view's column statistics targets, storage, compression and attribute options, and
// how a rule fires.
#pragma once

#include <QString>
#include <QStringList>

class TfrmObject;

// The lines of those properties of the object Kind (an object type code) Schema.Name (Table: a
// rule's table; Oid: a routine's) on Form's session, every name with its schema, each statement
// followed by a ";" line; nothing for the other kinds. An object's privileges are written only
// when they are not the default ones, whether stored or not, so that a list granting just the
// defaults reads as none. Raises EkvDBError on a failed read.
QStringList KvCompObjectParts(TfrmObject *Form, int Kind, const QString &Schema, const QString &Name, const QString &Table,
                              quint32 Oid);

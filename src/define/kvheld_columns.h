// The refusal of a window that cannot read a relation because some of its column names are
// characters the session's character set cannot hold.
#pragma once

class QString;
class TkvConnection;

// Called while the reading of the relation Schema.Name failed (inside the handler of that
// error): when the failure is a character the session's set cannot hold (SQLSTATE 22P05) and
// column names of the relation are its cause, raises EkvDBError naming the set, the relation (Kind
// as the user reads it: "テーブル", "ビュー") and those columns; otherwise raises the failure again
// as it was.
[[noreturn]] void KvRefuseColumnNamesNotHeld(TkvConnection *c, const QString &Kind, const QString &Schema,
                                             const QString &Name);

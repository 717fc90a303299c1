// How the connection window picks the logon schema of a new session out of the database's
// schemas, and which schemas are the server's own.
#pragma once

#include <QString>
#include <QStringList>

// Whether a schema is one of the server's own (pg_catalog, information_schema, pg_toast and the
// temporary schemas): the program never picks one of them for the user on its own.
bool KvIsSystemSchema(const QString &Name);

// The logon schema out of the database's schemas (the tree's list): Given when the list has it
// (exact name); else the session's own current schema (SessionSchema, what the user's
// search_path makes it: the user's schema or public) when listed and not a system schema; else
// the first listed schema that is not a system schema; else empty (the database has no schema
// of its users). Given stands when the list is empty (nothing to check it against).
QString KvChooseLogonSchema(const QStringList &Schemas, const QString &Given, const QString &SessionSchema);

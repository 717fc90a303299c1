// The statements the data-access layer sends, seen as they go (for tests that check what the
// program writes).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TkvConnection;

// Sees every statement the layer sends for its callers, on any connection, with its text as sent
// (":NAME" markers already "$n"): queries, statements, cursors' queries, statements sent ahead,
// the datasets' own row changes and prepared statements. The layer's own statements (savepoints,
// cursor reads, transaction ends around its work) and its look-ups of a result's key are left
// out. At most one observer; none unless one is set.
using TkvStatementObserver = std::function<void(const TkvConnection *Connection, const QString &Sql)>;
void KvSetStatementObserver(TkvStatementObserver Observer);
// Hands Sql to the observer (when one is set): for the callers that send through libpq themselves.
void KvObserveStatement(const TkvConnection *Connection, const QByteArray &Sql);

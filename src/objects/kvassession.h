// What the Advanced Server windows (synonyms, database links and their list) ask of their
// connection window: the rows of a catalogue query as texts, and single statements. Both go
// through one seam, so that where no such server answers the windows can be run over recorded
// catalogue rows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TfrmObject;

namespace KvAsSession {
// The rows of SQL (named parameters bound by position to Values) as the server sent them as
// text, NULL as an empty text. Raises EkvDBError on failure.
QList<QStringList> Rows(TfrmObject *Owner, const QString &SQL, const QStringList &Values = {});
// Runs one statement on the owner's session. Raises EkvDBError on failure.
void Execute(TfrmObject *Owner, const QString &SQL);

// Test seams: when set, called in place of the server (a hook raises what the server would).
using RowsFunction = std::function<QList<QStringList>(const QString &SQL, const QStringList &Values)>;
using ExecuteFunction = std::function<void(const QString &SQL)>;
RowsFunction &RowsHook();
ExecuteFunction &ExecuteHook();
} // namespace KvAsSession

// A boolean column as text: "t", "true", "1", "yes", "on" (any case) are true.
bool KvAsBool(const QString &Text);

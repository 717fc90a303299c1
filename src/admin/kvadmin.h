// What the role and user windows and the object privileges window share: catalogue rows read
// through the connection window, and the revoke of privileges chosen in a list (one question,
// every statement in one unit, the list read again, one answer).
#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class TfrmObject;

// The rows of SQL (its parameters bound in order to Values) read through the owner's look-up
// query, every column as text (NULL as an empty text). Raises EkvDBError on failure.
QList<QStringList> KvAdminRows(TfrmObject *Owner, const QString &SQL, const QStringList &Values = {});

class EkvDBError;

// The reason a statement failed, for a message of these windows. A lost session's loss is told by
// that message, once (the connection window's offer to log on again then only asks); empty when
// the loss was told already, and the message is then left out.
QString KvAdminFailure(const EkvDBError &e);

// Asks "オブジェクト権限を取り消しますか？" with the box "CASCADE オプション"; on Yes runs the
// statements Make gives for that box on the owner's connection as one unit (all revoked or none),
// runs Reload in every case, and says "権限を取り消しました。" or what failed with the server's
// reason. Sent receives the statements sent to the server. True when every one was revoked.
bool KvRevokeTogether(TfrmObject *Owner, const std::function<QStringList(bool Cascade)> &Make,
                      const std::function<void()> &Reload, QStringList *Sent = nullptr);

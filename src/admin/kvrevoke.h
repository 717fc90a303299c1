// Revoking privileges chosen in a list, as the role and user windows and the object privileges
// window do it: one question, every statement in one unit, the list read again, one answer.
#pragma once

#include <QStringList>

#include <functional>

class TfrmObject;

// Asks "オブジェクト権限を取り消しますか？" with the box "CASCADE オプション"; on Yes runs the
// statements Make gives for that box on the owner's connection as one unit (all revoked or none),
// runs Reload in every case, and says "権限を取り消しました。" or what failed with the server's
// reason. Sent receives the statements sent to the server. True when every one was revoked.
bool KvRevokeTogether(TfrmObject *Owner, const std::function<QStringList(bool Cascade)> &Make,
                      const std::function<void()> &Reload, QStringList *Sent = nullptr);

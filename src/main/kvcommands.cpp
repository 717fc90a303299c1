#include "kvcommands.h"

#include <QHash>

namespace {
QHash<QString, TkvWindowOpener> &openers()
{
    static QHash<QString, TkvWindowOpener> map;
    return map;
}
} // namespace

void KvRegisterWindowCommand(const QString &ActionName, TkvWindowOpener Opener)
{
    openers().insert(ActionName, std::move(Opener));
}

bool KvHasWindowCommand(const QString &ActionName)
{
    return openers().contains(ActionName);
}

bool KvRunWindowCommand(const QString &ActionName, TfrmObject *Owner)
{
    const auto it = openers().constFind(ActionName);
    if (it == openers().constEnd())
        return false;
    (*it)(Owner);
    return true;
}

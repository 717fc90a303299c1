#include "kvprogram_path.h"

#include "kvdb.h"
#include "kvsub_quote.h"

namespace {
// Dynamic properties of the connection (they go with it): how many program path scopes are open
// on it, and the path the user had before the first of them, when it is not the program's.
const char *const kPathScopes = "kvProgramPathScopes";
const char *const kUserPath = "kvProgramPathUser";
} // namespace

QString KvProgramPath(const TkvConnection *Connection)
{
    if (!Connection)
        return QString();
    const QString schema = Connection->Param(QStringLiteral("MetaDefSchema"));
    return schema.isEmpty() ? Connection->Param(QStringLiteral("MetaDefPath")) : KvQuoteName(schema);
}

KvProgramPathScope::KvProgramPathScope(TkvConnection *Connection)
{
    if (!Connection || !Connection->Connected())
        return;
    const int open = Connection->property(kPathScopes).toInt();
    if (open > 0) {
        Connection->setProperty(kPathScopes, open + 1);
        FConnection = Connection;
        return;
    }
    const QString path = KvProgramPath(Connection);
    if (path.isEmpty())
        return;
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(QStringLiteral("SELECT pg_catalog.current_setting('search_path'), pg_catalog.set_config('search_path', :PATH, false)"));
    q.ParamByName(QStringLiteral("PATH")).value = path;
    q.Open();
    const QString user = q.AsString(0);
    // Compared with the server's own spelling of what was set: a path written otherwise (quotes
    // no name needs) is the user's own all the same, and goes back as they wrote it.
    Connection->setProperty(kUserPath, user != q.AsString(1) ? QVariant(user) : QVariant());
    q.Close();
    Connection->setProperty(kPathScopes, 1);
    FConnection = Connection;
}

KvProgramPathScope::~KvProgramPathScope()
{
    End();
}

void KvProgramPathScope::End()
{
    if (!FConnection)
        return;
    TkvConnection *c = FConnection;
    FConnection = nullptr;
    const int open = c->property(kPathScopes).toInt() - 1;
    c->setProperty(kPathScopes, qMax(open, 0));
    if (open > 0)
        return;
    const QVariant user = c->property(kUserPath);
    c->setProperty(kUserPath, QVariant());
    if (!user.isValid() || !c->Connected())
        return;
    try {
        TkvQuery q;
        q.SetConnection(c);
        q.SetSQL(QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"));
        q.ParamByName(QStringLiteral("PATH")).value = user.toString();
        q.Open();
        q.Close();
    } catch (...) {
        // The session cannot run it (lost, or its block is in error and goes back with the path
        // set inside it); the failure that stopped the work is the one the user hears of.
    }
}

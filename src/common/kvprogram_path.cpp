#include "kvprogram_path.h"

#include "kvdb.h"
#include "kvsub_quote.h"

namespace {
// Dynamic properties of the connection (they go with it): how many program path scopes are open
// on it, the path the user had before the first of them, when it is not the program's, and
// whether the program's path was set for the user's transaction block alone.
const char *const kPathScopes = "kvProgramPathScopes";
const char *const kUserPath = "kvProgramPathUser";
const char *const kPathLocal = "kvProgramPathLocal";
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
    // Inside the user's transaction block the path is set for that transaction alone (as SET
    // LOCAL does) and put back the same way: the block's COMMIT or ROLLBACK then leaves the session
    // with exactly the path it would have had without the program's work, whether the user set
    // theirs for the session before the block, inside it, or for the transaction only. A path set
    // for the session and put back inside a block would turn a transaction's own path into the
    // session's. Outside a block (the program's reading transaction included, whose commit must
    // not take the path away while the scope lives) it is the session's.
    // The session is first made ready for the statement (a result still streaming is read to its
    // end, as the statement's own run would do): until then the server tells no block's state.
    const QString sql =
        QStringLiteral("SELECT pg_catalog.current_setting('search_path'), pg_catalog.set_config('search_path', :PATH, %1)");
    Connection->ReadyForStatement(sql);
    const bool local = Connection->InTransaction();
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(sql.arg(local ? QStringLiteral("true") : QStringLiteral("false")));
    q.ParamByName(QStringLiteral("PATH")).value = path;
    q.Open();
    const QString user = q.AsString(0);
    // Compared with the server's own spelling of what was set: a path written otherwise (quotes
    // no name needs) is the user's own all the same, and goes back as they wrote it.
    Connection->setProperty(kUserPath, user != q.AsString(1) ? QVariant(user) : QVariant());
    Connection->setProperty(kPathLocal, local);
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
    const bool local = c->property(kPathLocal).toBool();
    c->setProperty(kUserPath, QVariant());
    c->setProperty(kPathLocal, QVariant());
    if (!user.isValid() || !c->Connected())
        return;
    try {
        const QString sql = QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, %1)");
        c->ReadyForStatement(sql);
        // A path set for a block that has ended since went with it.
        if (local && !c->InTransaction())
            return;
        TkvQuery q;
        q.SetConnection(c);
        q.SetSQL(sql.arg(local ? QStringLiteral("true") : QStringLiteral("false")));
        q.ParamByName(QStringLiteral("PATH")).value = user.toString();
        q.Open();
        q.Close();
    } catch (...) {
        // The session cannot run it (lost, or its block is in error and goes back with the path
        // set inside it); the failure that stopped the work is the one the user hears of.
    }
}

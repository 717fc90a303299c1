#include "kvsession_scope.h"

#include "kvdb.h"
#include "kvsub_catalogsql.h"

KvSessionSettingScope::KvSessionSettingScope(TkvConnection *Connection, const QString &Name, const QString &Value)
{
    if (!Connection || !Connection->Connected())
        return;
    // Inside the user's transaction block the setting is changed and put back for that
    // transaction alone (SET LOCAL): the block's COMMIT or ROLLBACK then leaves the session's
    // setting exactly as the user's own statements left it. A value put back for the session
    // inside a block would turn a setting the user made for the transaction into the session's.
    FLocal = Connection->InTransaction();
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(QStringLiteral("SELECT pg_catalog.current_setting(:NAME), pg_catalog.set_config(:NAME, :VALUE, %1)")
                 .arg(FLocal ? QStringLiteral("true") : QStringLiteral("false")));
    q.ParamByName(QStringLiteral("NAME")).value = Name;
    q.ParamByName(QStringLiteral("VALUE")).value = Value;
    q.Open();
    FValue = q.AsString(0);
    q.Close();
    FName = Name;
    FConnection = Connection;
}

KvSessionSettingScope::~KvSessionSettingScope()
{
    if (!FConnection)
        return;
    // A setting changed for a block that has ended since went with it.
    if (FLocal && !FConnection->InTransaction())
        return;
    try {
        TkvQuery q;
        q.SetConnection(FConnection);
        q.SetSQL(QStringLiteral("SELECT pg_catalog.set_config(:NAME, :VALUE, %1)")
                     .arg(FLocal ? QStringLiteral("true") : QStringLiteral("false")));
        q.ParamByName(QStringLiteral("NAME")).value = FName;
        q.ParamByName(QStringLiteral("VALUE")).value = FValue;
        q.Open();
        q.Close();
    } catch (...) {
        // A session that cannot run the statement any more has no setting left to restore.
    }
}

KvNoJitScope::KvNoJitScope(TkvConnection *Connection, int DBVer)
    : KvSessionSettingScope(KvServerAtLeast(DBVer, 110000) ? Connection : nullptr, QStringLiteral("jit"), QStringLiteral("off"))
{
}

#include "kvsession_scope.h"

#include "kvdb.h"
#include "kvsub_catalogsql.h"

KvSessionSettingScope::KvSessionSettingScope(TkvConnection *Connection, const QString &Name, const QString &Value)
{
    if (!Connection || !Connection->Connected())
        return;
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetSQL(QStringLiteral("SELECT pg_catalog.current_setting(:NAME), pg_catalog.set_config(:NAME, :VALUE, false)"));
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
    try {
        TkvQuery q;
        q.SetConnection(FConnection);
        q.SetSQL(QStringLiteral("SELECT pg_catalog.set_config(:NAME, :VALUE, false)"));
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

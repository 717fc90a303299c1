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
    // The session is first made ready for the statement (a result still streaming is read to its
    // end, as the statement's own run would do): until then the server tells no block's state.
    const QString sql = QStringLiteral("SELECT pg_catalog.current_setting(:NAME), pg_catalog.set_config(:NAME, :VALUE, %1)");
    Connection->ReadyForStatement(sql);
    FLocal = Connection->InTransaction();
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetUserText(true); // names pg_catalog itself; no search path to set for it
    q.SetSQL(sql.arg(FLocal ? QStringLiteral("true") : QStringLiteral("false")));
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
        const QString sql = QStringLiteral("SELECT pg_catalog.set_config(:NAME, :VALUE, %1)");
        FConnection->ReadyForStatement(sql);
        // A setting changed for a block that has ended since went with it.
        if (FLocal && !FConnection->InTransaction())
            return;
        TkvQuery q;
        q.SetConnection(FConnection);
        q.SetUserText(true);
        q.SetSQL(sql.arg(FLocal ? QStringLiteral("true") : QStringLiteral("false")));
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

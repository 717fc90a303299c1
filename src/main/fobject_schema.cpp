// The choice of the logon schema of a new session (see fobject_schema.h).
#include "fobject_schema.h"

bool KvIsSystemSchema(const QString &Name)
{
    // The server keeps the prefix "pg_" for its own schemas (pg_catalog, pg_toast, pg_temp_N,
    // pg_toast_temp_N and the tree's folded "pg_temp" and "pg_toast_temp").
    return Name.startsWith(QLatin1String("pg_")) || Name == QLatin1String("information_schema");
}

QString KvChooseLogonSchema(const QStringList &Schemas, const QString &Given, const QString &SessionSchema)
{
    if (Schemas.isEmpty() || Schemas.contains(Given))
        return Given;
    if (!SessionSchema.isEmpty() && !KvIsSystemSchema(SessionSchema) && Schemas.contains(SessionSchema))
        return SessionSchema;
    for (const QString &name : Schemas)
        if (!KvIsSystemSchema(name))
            return name;
    return QString();
}

// Session settings changed for the length of a scope and put back afterwards: the catalogue
// reads that write definitions take the search path pg_catalog alone (every other schema then
// written with its name) and, over many objects, no just-in-time compiling.
#pragma once

class TkvConnection;

#include "kvprogram_path.h"

#include <QString>

// While it lives, the session's setting Name (a plain parameter the user may set, not the search
// path: KvProgramPathScope) is Value; the setting is put back afterwards. Inside the user's transaction block both happen for that
// transaction alone (SET LOCAL), so the block's end leaves the setting as the user left it.
// A null connection does nothing.
class KvSessionSettingScope {
public:
    KvSessionSettingScope(TkvConnection *Connection, const QString &Name, const QString &Value);
    ~KvSessionSettingScope();
    KvSessionSettingScope(const KvSessionSettingScope &) = delete;
    KvSessionSettingScope &operator=(const KvSessionSettingScope &) = delete;

private:
    TkvConnection *FConnection = nullptr;
    QString FName, FValue;
    bool FLocal = false; // set for the user's transaction block alone
};

// While it lives, the session's search path is pg_catalog alone, so the server writes every
// name in expressions and definitions with its schema; the path is put back afterwards (a scope
// of the program's work, KvProgramPathScope). Inside a KvBareSchemaScope it is the schema the
// script writes bare (KvDefinitionPath). A null connection does nothing.
class KvQualifiedNamesScope : public KvProgramPathScope {
public:
    explicit KvQualifiedNamesScope(TkvConnection *Connection) : KvProgramPathScope(Connection, KvDefinitionPath(Connection)) {}
};

// While it lives, the server compiles no statement just in time (from PostgreSQL 11 on, DBVer):
// a catalogue read over many objects is estimated dear enough to be compiled first, at a cost
// above the read's own. The setting is put back afterwards.
class KvNoJitScope : public KvSessionSettingScope {
public:
    KvNoJitScope(TkvConnection *Connection, int DBVer);
};

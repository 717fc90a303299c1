// The search path of the program's own work on a session, set for the length of a scope and the
// user's own path put back afterwards (the session scopes of kvsession_scope.h change other
// settings, or the path for a read that must write every name with its schema).
#pragma once

#include <QPointer>
#include <QString>

class TkvConnection;

// The search path of the program's own work on a session: the logon schema alone ("MetaDefSchema",
// the path the connection window set when it logged on), or for a database without a schema of
// its users the path the server gave at logon ("MetaDefPath"); empty for a session the program
// did not log on itself.
//
// The user shares the session (the SQL window's SET search_path) and may set any path; the
// program's reads and writes never follow it. A definition read under the logon schema alone
// names every object of another schema (but pg_catalog) with its schema; a name written without
// one, by the server or typed by the user on a page, is the logon schema's, as it was when the
// page was read. What a window compiles runs under the same path, so an unchanged text makes
// again exactly the object it was read from.
QString KvProgramPath(const TkvConnection *Connection);

// While it lives, the session's search path is the program's (KvProgramPath); the path the user
// had is put back once the last scope open on the connection ends (End, or going out of scope).
// Reading definitions and running what the program writes happen inside one; scopes opened while
// one is open send nothing.
// Inside the user's transaction block the path is set and put back for that transaction alone
// (SET LOCAL), so its COMMIT or ROLLBACK leaves the session's path exactly as the user's own
// statements left it; outside one, for the session. A path set outside a block and put back
// inside a later one would be undone by that block's rollback. So no scope spans the start of a
// transaction block the program opens: the compile road opens its own inside its transaction and
// ends it before the commit or rollback.
// A null connection, or one without a program path, does nothing. Setting the path raises what
// the server says (a lost session, a block in error); putting it back never raises.
class KvProgramPathScope {
public:
    explicit KvProgramPathScope(TkvConnection *Connection);
    ~KvProgramPathScope();
    KvProgramPathScope(const KvProgramPathScope &) = delete;
    KvProgramPathScope &operator=(const KvProgramPathScope &) = delete;
    // Ends the scope now. A session that cannot put the path back keeps the one it has (a block
    // in error is rolled back, and the rollback undoes the path set inside it).
    void End();

private:
    QPointer<TkvConnection> FConnection; // counted among the connection's open scopes
};

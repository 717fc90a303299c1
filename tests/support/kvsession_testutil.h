// A session of a test database opened beside the program's through libpq alone, for the tests
// that need other sessions on the server (sessions to list or end, locks to hold or wait for).
#pragma once

#include "kvtest.h"

#include <libpq-fe.h>

struct KvSideSession {
    PGconn *conn = nullptr;
    explicit KvSideSession(const KvTestDatabase &Db) { conn = PQconnectdb(Db.conninfo().toUtf8().constData()); }
    ~KvSideSession() { PQfinish(conn); }
    KvSideSession(const KvSideSession &) = delete;
    KvSideSession &operator=(const KvSideSession &) = delete;
    bool ok() const { return PQstatus(conn) == CONNECTION_OK; }
    int pid() const { return PQbackendPID(conn); }
    // Runs a statement; false when it failed (or the session is gone).
    bool run(const char *Sql) const
    {
        PGresult *r = PQexec(conn, Sql);
        const bool done = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return done;
    }
};

// Shared between the data-access layer's own files; not for its users.
#pragma once

#include "kvdberror.h"

#include <libpq-fe.h>

// An error from a failed result (every diagnostic field) or, without one, from the connection.
EkvDBError KvMakeDBError(PGconn *conn, PGresult *res);

// Frees a PGresult when it goes out of scope.
struct KvResultGuard {
    PGresult *res;
    explicit KvResultGuard(PGresult *r) : res(r) {}
    ~KvResultGuard() { if (res) PQclear(res); }
    PGresult *release() { PGresult *r = res; res = nullptr; return r; }
    KvResultGuard(const KvResultGuard &) = delete;
    KvResultGuard &operator=(const KvResultGuard &) = delete;
};

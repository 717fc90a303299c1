// Small helpers of the benchmark programs: the server from the PG* environment, statements run
// straight through libpq, and the best and median of a series of times.
#pragma once

#include <QList>
#include <QString>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// An environment value, Default when it is not set.
inline QString KvBenchEnv(const char *Name, const char *Default = "")
{
    const QByteArray v = qgetenv(Name);
    return QString::fromLocal8Bit(v.isEmpty() ? QByteArray(Default) : v);
}

// A libpq session on the database (null: PGDATABASE); the program ends when it fails.
inline PGconn *KvBenchConnect(const char *Database)
{
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {Database, nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

// Runs SQL; the program ends when it fails.
inline void KvBenchExec(PGconn *Conn, const std::string &Sql)
{
    PGresult *r = PQexec(Conn, Sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

inline double KvBenchBest(QList<double> v)
{
    return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double KvBenchMedian(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

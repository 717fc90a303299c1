// Helpers of the benchmark programs: the server from the PG* variables, statements run straight
// through libpq, the best and median of a series of times, the memory of the process, and child
// processes whose one line of output and resource use the parent reads.
#pragma once

#include "kvdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Points the program's settings at Folder (a temporary folder the caller keeps for the run), so a
// benchmark never reads or writes the user's own settings.
inline void KvBenchIsolateSettings(const QString &Folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folder);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlowen"));
    QCoreApplication::setApplicationName(QStringLiteral("KVP2R"));
}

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

// Makes the keyed table Name from "SELECT ... FROM generate_series(1, rows) i" (Select, with the
// row count in place of %1) unless it holds that many rows already; kept between runs. The
// program ends when the server refuses it.
inline void KvBenchEnsureTable(const std::string &Name, int Rows, const std::string &Select)
{
    PGconn *c = KvBenchConnect(nullptr);
    KvBenchExec(c, "SET client_min_messages = warning");
    PGresult *r = PQexec(c, ("SELECT count(*) FROM " + Name).c_str());
    const bool have = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == Rows;
    PQclear(r);
    if (!have) {
        std::string sql = Select;
        sql.replace(sql.find("%1"), 2, std::to_string(Rows));
        KvBenchExec(c, "DROP TABLE IF EXISTS " + Name);
        KvBenchExec(c, "CREATE TABLE " + Name + " AS " + sql);
        KvBenchExec(c, "ALTER TABLE " + Name + " ADD PRIMARY KEY (id)");
        KvBenchExec(c, "VACUUM ANALYZE " + Name);
    }
    PQfinish(c);
}

// This process's processor time in ms: on a busy machine it tells the program's own work from its
// waits on the server and on other processes.
inline double KvBenchCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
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


inline QString env(const char *name, const char *def = "")
{
    const QByteArray v = qgetenv(name);
    return QString::fromLocal8Bit(v.isEmpty() ? QByteArray(def) : v);
}

inline void connectFromEnv(TkvConnection &c)
{
    c.SetParam(QStringLiteral("Server"), env("PGHOST", "127.0.0.1"));
    c.SetParam(QStringLiteral("Port"), env("PGPORT", "5432"));
    c.SetParam(QStringLiteral("User_Name"), env("PGUSER", "postgres"));
    c.SetParam(QStringLiteral("Password"), env("PGPASSWORD"));
    c.SetParam(QStringLiteral("Database"), env("PGDATABASE", "postgres"));
    c.Open();
}

// Resident memory now, in MB.
inline double rssMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline long peakKiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

struct ChildResult {
    std::string line;
    double wallMs = 0;
    long maxRssKiB = 0;
    int status = -1;
};

inline ChildResult runChild(const std::vector<std::string> &argv, bool captureStdout)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    QElapsedTimer t;
    t.start();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(captureStdout ? fds[1] : open("/dev/null", O_WRONLY), 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    ChildResult res;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        res.line.append(buf, size_t(n));
    close(fds[0]);
    rusage ru{};
    wait4(pid, &res.status, 0, &ru);
    res.wallMs = t.nsecsElapsed() / 1e6;
    res.maxRssKiB = ru.ru_maxrss;
    return res;
}


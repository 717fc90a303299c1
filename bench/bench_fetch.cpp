// Fetch speed and memory of the dataset against a bare libpq loop and psql, on one generated table.
//
// Usage: bench_fetch [rows]   (default 1,000,000)
// The server comes from the usual PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE variables;
// bench/run.sh starts a throwaway server and sets them. Each measurement runs in a child process of
// its own, so its peak memory is its own.
#include "kvbench.h"
#include "kvdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each child and the psql run send this one statement, so all the figures are for the same rows
// and columns.
const char *kSelect = "SELECT * FROM kv_bench_fetch";

// Child modes print one line "key value ..." that the parent reads back.
int runDataset()
{
    TkvConnection c;
    connectFromEnv(c);
    TkvQuery q;
    q.SetConnection(&c);
    // The parent's labels "first 100 rows" rest on this number; runEditable uses the same one, so
    // change both and the labels together.
    q.SetFetchSize(100);
    q.SetReadOnly(true);
    q.SetSQL(QString::fromLatin1(kSelect));
    QElapsedTimer t;
    t.start();
    q.Open();
    // The clock is never restarted, so each later figure contains the ones before it: 5, 900 and
    // 1400 would mean 895 ms for fetching the rest and 500 ms for reading the values.
    const double first = t.nsecsElapsed() / 1e6;
    q.FetchAll();
    const double all = t.nsecsElapsed() / 1e6;
    // Read every value once, as a grid that shows them all would.
    qint64 chars = 0;
    for (q.First(); !q.Eof(); q.Next())
        for (int f = 0; f < q.FieldCount(); ++f)
            chars += q.AsString(f).size();
    const double read = t.nsecsElapsed() / 1e6;
    // The parent parses this line with sscanf, so the word and the order of the fields must stay
    // as they are there. The peak is taken after the reading loop and so covers it too.
    std::printf("dataset %d %.1f %.1f %.1f %ld %lld\n", q.RecordCount(), first, all, read, peakKiB(), chars);
    return 0;
}

// Opens the same statement without SetReadOnly and stops after the first rows, which shows what an
// editable dataset adds to the opening. CanModify is passed on so that the report can tell whether
// the dataset really was updatable.
int runEditable()
{
    TkvConnection c;
    connectFromEnv(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetFetchSize(100);
    q.SetSQL(QString::fromLatin1(kSelect));
    QElapsedTimer t;
    t.start();
    q.Open();
    const double first = t.nsecsElapsed() / 1e6;
    std::printf("editable %d %.1f %d\n", q.RecordCount(), first, q.CanModify() ? 1 : 0);
    return 0;
}

// The yardstick: PQexec returns only when the whole result is in the client's memory, so the peak
// holds all rows. The connection is made before the clock starts.
int runBare()
{
    PGconn *c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(c, kSelect);
    const int n = PQntuples(r), nf = PQnfields(r);
    long long bytes = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < nf; ++j) {
            const char *v = PQgetvalue(r, i, j);
            // strlen walks through each value, so the loop really reads the bytes. For a NULL
            // column PQgetvalue gives an empty string, not a null pointer.
            bytes += std::strlen(v);
        }
    const double all = t.nsecsElapsed() / 1e6;
    std::printf("bare %d %.1f %ld %lld\n", n, all, peakKiB(), bytes);
    PQclear(r);
    PQfinish(c);
    return 0;
}

// Rebuilds the table on each run, so its size follows the argument. A failed connection or CREATE
// ends the program here, before a child is started.
void createTable(int rows)
{
    PGconn *c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        std::exit(1);
    }
    // Keeps the notice that DROP TABLE IF EXISTS gives for a missing table off the screen.
    PQclear(PQexec(c, "SET client_min_messages = warning"));
    PQclear(PQexec(c, "DROP TABLE IF EXISTS kv_bench_fetch"));
    // Ten mixed columns, about 150 bytes of text a row.
    const std::string sql =
        "CREATE TABLE kv_bench_fetch AS SELECT i AS id, md5(i::text) AS code, (i * 7)::numeric(12,2) AS amount,"
        " timestamp '2026-01-01' + i * interval '1 second' AS at, 'テキスト' || i AS label, i % 2 = 0 AS flag,"
        " repeat('x', 24) AS filler, i * 1.5::float8 AS ratio, (i % 1000)::int AS bucket,"
        " left(md5((i * 3)::text), 20) AS tag FROM generate_series(1, " + std::to_string(rows) + ") i";
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
    // CREATE TABLE AS cannot declare a key, and adding it afterwards builds the index in one go
    // over the finished rows.
    PQclear(PQexec(c, "ALTER TABLE kv_bench_fetch ADD PRIMARY KEY (id)"));
    // Done now so that the first measured reader does not pay for the upkeep of fresh rows. VACUUM
    // cannot run inside a transaction block, hence a call of its own.
    PQclear(PQexec(c, "VACUUM ANALYZE kv_bench_fetch"));
    // length counts characters, not bytes, and the division is between integers: 150,000,000
    // characters show as 143.
    r = PQexec(c, "SELECT pg_size_pretty(pg_table_size('kv_bench_fetch')), "
                  "(SELECT sum(length(t::text)) FROM kv_bench_fetch t) / 1048576");
    std::printf("table: %d rows, %s on disk, about %s MB as text\n", rows, PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1));
    PQclear(r);
    PQfinish(c);
}

} // namespace

int main(int argc, char **argv)
{
    // The child modes are tested before the row count is read; otherwise atoi would turn
    // "--dataset" into 0 rows and the child would rebuild the table.
    if (argc > 1 && std::strcmp(argv[1], "--dataset") == 0) {
        QCoreApplication app(argc, argv);
        return runDataset();
    }
    if (argc > 1 && std::strcmp(argv[1], "--editable") == 0) {
        QCoreApplication app(argc, argv);
        return runEditable();
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBare();

    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    createTable(rows);
    const std::string self = argv[0];

    // The children run one after the other, so they do not compete for the machine.
    ChildResult bare = runChild({self, "--bare"}, true);
    ChildResult ds = runChild({self, "--dataset"}, true);
    ChildResult ed = runChild({self, "--editable"}, true);
    const std::string pgbin = qEnvironmentVariable("KV_PG_BINDIR").toStdString();
    ChildResult psql = runChild({pgbin.empty() ? "psql" : pgbin + "/psql", "-X", "-A", "-t", "-c", kSelect}, false);

    int n = 0;
    double bareMs = 0, first = 0, all = 0, read = 0;
    long bareKiB = 0, dsKiB = 0;
    long long x = 0;
    std::sscanf(bare.line.c_str(), "bare %d %lf %ld %lld", &n, &bareMs, &bareKiB, &x);
    // This overwrites n, so the row count in the report is the dataset's. x only takes up the last
    // field of both lines and is not printed.
    std::sscanf(ds.line.c_str(), "dataset %d %lf %lf %lf %ld %lld", &n, &first, &all, &read, &dsKiB, &x);
    int edN = 0, canModify = 0;
    double edFirst = 0;
    std::sscanf(ed.line.c_str(), "editable %d %lf %d", &edN, &edFirst, &canModify);

    std::printf("\n%-46s %12s %12s\n", "measurement", "time (ms)", "peak (MB)");
    std::printf("%-46s %12.1f %12s\n", "dataset: first 100 rows (read-only)", first, "");
    std::printf("%-46s %12.1f %12s\n", "dataset: first 100 rows (keyed, editable)", edFirst, "");
    std::printf("%-46s %12.1f %12.1f\n", "dataset: fetch all", all, dsKiB / 1024.0);
    std::printf("%-46s %12.1f %12s\n", "dataset: fetch all + read every value", read, "");
    std::printf("%-46s %12.1f %12.1f\n", "bare libpq loop (PQexec, read every value)", bareMs, bareKiB / 1024.0);
    // Unlike the figures above, psql's time is that of its whole process, with start and
    // connection.
    std::printf("%-46s %12.1f %12.1f\n", "psql -A -t > /dev/null", psql.wallMs, psql.maxRssKiB / 1024.0);
    std::printf("\nrows fetched: %d; editable dataset %s\n", n, canModify ? "updatable" : "NOT updatable");
    // The time ratio sets fetching alone against the bare loop with its reading: 1200 ms against
    // 1000 ms gives 1.20. The slower of the two openings has to meet the first-rows goal, so 8 and
    // 12 ms show as 12.0.
    std::printf("fetch all / bare loop: time %.2f (goal <= 1.3), memory %.2f (goal <= 1.2); first rows %.1f ms (goal < 50)\n",
                all / bareMs, double(dsKiB) / double(bareKiB), std::max(first, edFirst));
    return 0;
}

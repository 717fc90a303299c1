// The INSERT writer of script output beside pg_dump --data-only --inserts of the same table:
// time and peak memory, at two table sizes so that memory can be seen to stay flat in the rows.
//
// Usage: bench_tableinsert [rows]   (default 1,000,000; a tenth of it is measured as well)
// The server comes from the usual PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE variables;
// bench/run.sh starts a throwaway server and sets them. Each measurement runs in a child process of
// its own, so its peak memory is its own.
#include "ftable_insert.h"
#include "kvbench.h"
#include "kvdb.h"
#include "kvsub_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string tableName(int Rows)
{
    return "kv_bench_insert_" + std::to_string(Rows);
}

// Mixed columns: numbers, text with quotes, NULLs, timestamps with zone, bytea, JSON and arrays.
void createTable(int Rows)
{
    KvBenchEnsureTable(tableName(Rows), Rows,
                       "SELECT i AS id, 'name ' || i || CASE WHEN i % 7 = 0 THEN ' it''s' ELSE '' END AS name, "
                       "CASE WHEN i % 5 = 0 THEN NULL ELSE (i * 1.25)::numeric(12,2) END AS amount, "
                       "timestamptz '2026-01-01 00:00:00.123456+00' + i * interval '1 second' AS at, "
                       "decode(lpad(to_hex(i), 8, '0'), 'hex') AS raw, (i % 2 = 0) AS flag, "
                       "json_build_object('k', i) AS doc, ARRAY[i, i + 1] AS pair FROM generate_series(1, %1) i");
}

int runExport(int Rows)
{
    TkvConnection c;
    connectFromEnv(c);
    QFile out(QStringLiteral("/dev/null"));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QElapsedTimer t;
    t.start();
    const qint64 n = KvWriteTableInserts(&c, QString::fromStdString(tableName(Rows)), QString::fromStdString(tableName(Rows)),
                                         [&out] { return &out; }, TkvTextEncoding(TkvTextEncoding::Utf8));
    std::printf("export %lld %.1f %ld\n", static_cast<long long>(n), t.nsecsElapsed() / 1e6, peakKiB());
    return 0;
}

struct Figures {
    double ms = 0;
    long kib = 0;
};

Figures measureExport(const std::string &Self, int Rows)
{
    const ChildResult r = runChild({Self, "--export", std::to_string(Rows)}, true);
    long long n = 0;
    Figures f;
    std::sscanf(r.line.c_str(), "export %lld %lf %ld", &n, &f.ms, &f.kib);
    if (n != Rows)
        std::fprintf(stderr, "export wrote %lld rows of %d: %s\n", n, Rows, r.line.c_str());
    return f;
}

Figures measureDump(int Rows)
{
    const std::string pgbin = qEnvironmentVariable("KV_PG_BINDIR").toStdString();
    const ChildResult r = runChild({pgbin.empty() ? "pg_dump" : pgbin + "/pg_dump", "--data-only", "--inserts", "-t", tableName(Rows)}, false);
    return {r.wallMs, r.maxRssKiB};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        return runExport(std::atoi(argv[2]));
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int small = std::max(1, rows / 10);
    createTable(rows);
    createTable(small);
    const std::string self = argv[0];
    // Each side runs twice, taking turns; the faster run counts (the first pass warms the cache).
    auto best = [](Figures a, Figures b) { return a.ms <= b.ms ? a : b; };
    Figures bigExport = measureExport(self, rows), bigDump = measureDump(rows);
    bigExport = best(bigExport, measureExport(self, rows));
    bigDump = best(bigDump, measureDump(rows));
    Figures smallExport = measureExport(self, small), smallDump = measureDump(small);
    smallExport = best(smallExport, measureExport(self, small));
    smallDump = best(smallDump, measureDump(small));
    std::printf("\n%-44s %12s %12s\n", "measurement", "time (ms)", "peak (MB)");
    std::printf("%-44s %12.1f %12.1f\n", ("INSERT export, " + std::to_string(rows) + " rows").c_str(), bigExport.ms, bigExport.kib / 1024.0);
    std::printf("%-44s %12.1f %12.1f\n", ("pg_dump --data-only --inserts, " + std::to_string(rows)).c_str(), bigDump.ms, bigDump.kib / 1024.0);
    std::printf("%-44s %12.1f %12.1f\n", ("INSERT export, " + std::to_string(small) + " rows").c_str(), smallExport.ms, smallExport.kib / 1024.0);
    std::printf("%-44s %12.1f %12.1f\n", ("pg_dump --data-only --inserts, " + std::to_string(small)).c_str(), smallDump.ms, smallDump.kib / 1024.0);
    std::printf("\nexport / pg_dump time: %.2f (goal <= 1.0); export memory %d rows / %d rows: %.2f (goal about 1: flat in rows)\n",
                bigExport.ms / bigDump.ms, rows, small, double(bigExport.kib) / double(std::max(1L, smallExport.kib)));
    return 0;
}

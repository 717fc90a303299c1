// The test-data generator: 1,000,000 rows into a ten-column table (sequence, random numbers,
// random strings, dates, a link-table column) through the generator's run, beside one
// INSERT ... SELECT ... FROM generate_series making the same number of rows of the same kinds of
// values, in one run. Prints rows per second of both and the memory of the process as the run
// goes (resident memory at a tenth of the rows and at the end, and the peak).
//
// Usage: bench_fdatagen [rows] [commit interval]   (default 1,000,000 rows, the option's 50)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets them).
#include "fdatagen_catalog.h"
#include "fdatagen_run.h"
#include "kvbench.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    const qint64 rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int every = argc > 2 ? std::atoi(argv[2]) : Option.DataGenCommit;

    PGconn *pg = KvBenchConnect(nullptr);
    KvBenchExec(pg, "SET client_min_messages = warning");
    const char *columns = "(id integer PRIMARY KEY, qty integer, price numeric(10,2), name varchar(20), code varchar(20),"
                          " mail varchar(40), born date, seen timestamp, link_id integer, note text)";
    KvBenchExec(pg, "DROP TABLE IF EXISTS kv_bench_gen, kv_bench_gen_ref, kv_bench_gen_link");
    KvBenchExec(pg, std::string("CREATE TABLE kv_bench_gen ") + columns);
    KvBenchExec(pg, std::string("CREATE TABLE kv_bench_gen_ref ") + columns);
    KvBenchExec(pg, "CREATE TABLE kv_bench_gen_link AS SELECT i AS id FROM generate_series(1, 1000) i");

    // The reference: one statement making the same kinds of values on the server.
    QElapsedTimer t;
    t.start();
    KvBenchExec(pg, "INSERT INTO kv_bench_gen_ref SELECT i, (random() * 1000000)::int, round((random() * 100000)::numeric, 2),"
                    " substr(upper(md5(random()::text)), 1, 1 + (random() * 19)::int),"
                    " substr(upper(md5(random()::text)), 1, 1 + (random() * 19)::int),"
                    " substr(md5(random()::text), 1, 8) || '@' || substr(md5(random()::text), 1, 8) || '.co.jp',"
                    " date '2000-01-01' + (random() * 9000)::int,"
                    " timestamp '2000-01-01' + random() * interval '9000 days',"
                    " 1 + (random() * 999)::int, substr(md5(random()::text), 1, 1 + (random() * 29)::int)"
                    " FROM generate_series(1, " + std::to_string(rows) + ") i");
    const double refMs = t.nsecsElapsed() / 1e6;
    PQfinish(pg);

    TkvConnection conn;
    connectFromEnv(conn);
    TGenTable table = ReadGenTable(&conn, QStringLiteral("public"), QStringLiteral("kv_bench_gen"));
    auto at = [&](const char *n) -> TColParams & { return table.Columns[table.IndexOf(QLatin1String(n))]; };
    at("id").SetType = TSetType::stSeqNum;
    at("id").NumFrom = 1;
    at("id").Marume = 1;
    at("qty").SetType = TSetType::stRandNum;
    at("qty").NumTo = 1000000;
    at("price").SetType = TSetType::stRandNum;
    at("price").NumTo = 100000;
    at("name").SetType = TSetType::stRandStr;
    at("name").StrType = strLetters;
    at("code").SetType = TSetType::stRandStr;
    at("code").StrType = strAlnum;
    at("mail").SetType = TSetType::stRandStr;
    at("mail").StrType = strMail;
    at("born").SetType = TSetType::stRandDate;
    at("born").DateFrom = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    at("born").DateTo = QDateTime(QDate(2024, 8, 22), QTime(0, 0));
    at("seen").SetType = TSetType::stRandDtTm;
    at("seen").DateFrom = at("born").DateFrom;
    at("seen").DateTo = at("born").DateTo;
    at("link_id").SetType = TSetType::stLink;
    at("link_id").LinkTable = QStringLiteral("kv_bench_gen_link");
    at("link_id").LinkColumn = QStringLiteral("id");
    at("note").SetType = TSetType::stRandStr;
    at("note").StrDigit = QStringLiteral("30");
    TGenRunSettings run;
    run.Count = rows;
    TkvDataGenRun gen(&conn, table, run);
    gen.CommitEvery = every;
    gen.Random.Seed(1);
    qint64 polled = 0;
    double rssTenth = 0;
    gen.Escape = [&] {
        if (++polled == rows / 10)
            rssTenth = rssMB();
        return false;
    };
    gen.AskContinue = [](const QString &, bool &) { return false; };
    QString lastError;
    gen.Log = [&](const QString &l) {
        if (l.startsWith(QLatin1String("ERROR")))
            lastError = l;
    };
    const double rssStart = rssMB();
    t.restart();
    gen.Execute();
    const double genMs = t.nsecsElapsed() / 1e6;
    const double rssEnd = rssMB();

    std::printf("rows %lld, commit every %d rows\n", static_cast<long long>(rows), every);
    std::printf("generate_series INSERT ... SELECT : %9.0f ms  %9.0f rows/s\n", refMs, rows / (refMs / 1000));
    std::printf("generator run                     : %9.0f ms  %9.0f rows/s  (%lld committed, %lld failed)\n", genMs,
                rows / (genMs / 1000), static_cast<long long>(gen.Committed()), static_cast<long long>(gen.Failed()));
    std::printf("generator / generate_series       : %9.3f (goal at least 0.1)\n", refMs / genMs);
    std::printf("resident memory MB: start %.1f, at a tenth of the rows %.1f, at the end %.1f, peak %.1f\n", rssStart,
                rssTenth, rssEnd, peakKiB() / 1024.0);
    if (!lastError.isEmpty())
        std::printf("last error: %s\n", qPrintable(lastError));
    return gen.Committed() == rows ? 0 : 1;
}

// The SQL window's run: a 1,000,000-row SELECT run in the window (first rows on the result tab,
// every row fetched, memory) beside a bare libpq loop over the same statement, and a script of
// 10,000 INSERT statements run in the window beside psql -f of the same script.
//
// Usage: bench_sqlwindow [rows] [statements]   (defaults 1,000,000 and 10,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them). Each measurement runs in a child process of its own, so its memory is its own; the
// window's figures are its growth over the idle window, the loop's over the idle process.
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvbench.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstring>

namespace {

const char *kSelect = "SELECT * FROM kv_bench_sqlwin";

long currentKiB()
{
    return long(rssMB() * 1024);
}

// A main window, a connection window and an SQL window, as the user has them.
struct Window {
    std::unique_ptr<TfrmMain> main;
    TfrmSQL *sql = nullptr;
    Window()
    {
        KvSubInitialize();
        Option.SQLBuf = 0; // the history is not what is measured
        main = std::make_unique<TfrmMain>();
        main->show();
        auto *form = new TfrmObject(main.get(), env("PGHOST", "127.0.0.1"), env("PGPORT", "5432"), env("PGDATABASE", "postgres"),
                                    QStringLiteral("public"), env("PGUSER", "postgres"), env("PGPASSWORD"));
        sql = new TfrmSQL(form);
        QCoreApplication::processEvents();
    }
};

int runWindowSelect()
{
    Window w;
    w.sql->txtSQL->setText(QString::fromLatin1(kSelect));
    const long idle = currentKiB();
    QElapsedTimer t;
    t.start();
    w.sql->actExecExecute();
    QCoreApplication::processEvents(); // the grid paints its first rows
    const double first = t.nsecsElapsed() / 1e6;
    TkvQuery *q = w.sql->ResultQuery(0);
    q->FetchAll();
    qint64 bytes = 0;
    for (int r = 0; r < q->RecordCount(); ++r)
        for (int f = 0; f < q->FieldCount(); ++f)
            bytes += q->RowAsString(r, f).size();
    const double all = t.nsecsElapsed() / 1e6;
    std::printf("window %d %.1f %.1f %ld %lld\n", q->RecordCount(), first, all, currentKiB() - idle, bytes);
    return 0;
}

int runBare()
{
    PGconn *c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        return 1;
    }
    const long idle = currentKiB();
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(c, kSelect);
    const int n = PQntuples(r), nf = PQnfields(r);
    long long bytes = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < nf; ++j)
            bytes += QString::fromUtf8(PQgetvalue(r, i, j), PQgetlength(r, i, j)).size();
    const double all = t.nsecsElapsed() / 1e6;
    std::printf("bare %d %.1f %ld %lld\n", n, all, currentKiB() - idle, bytes);
    PQclear(r);
    PQfinish(c);
    return 0;
}

int runWindowScript(const char *file)
{
    Window w;
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    w.sql->txtSQL->setText(QString::fromUtf8(f.readAll()));
    // The first result dialog is answered with "do not show the following ones".
    TkvDialogHookScope answer([](TkvDialogRequest &r) {
        for (int i = 0; i < r.Options.size(); ++i)
            r.Checked[i] = true;
        return IDOK;
    });
    QElapsedTimer t;
    t.start();
    w.sql->actExecExecute();
    std::printf("script %d %.1f\n", w.sql->SQLCount(), t.nsecsElapsed() / 1e6);
    return 0;
}

void exec(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--window-select") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runWindowSelect();
    }
    if (argc > 2 && std::strcmp(argv[1], "--window-script") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runWindowScript(argv[2]);
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBare();

    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int statements = argc > 2 ? std::atoi(argv[2]) : 10000;
    PGconn *c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        return 1;
    }
    exec(c, "SET client_min_messages = warning");
    exec(c, "DROP TABLE IF EXISTS kv_bench_sqlwin");
    exec(c, "CREATE TABLE kv_bench_sqlwin AS SELECT i AS id, md5(i::text) AS code, (i * 7)::numeric(12,2) AS amount,"
            " 'テキスト' || i AS label, i % 2 = 0 AS flag FROM generate_series(1, " + std::to_string(rows) + ") i");
    exec(c, "VACUUM ANALYZE kv_bench_sqlwin");
    exec(c, "DROP TABLE IF EXISTS kv_bench_script");
    exec(c, "CREATE TABLE kv_bench_script (id int, label text)");

    // The script: one INSERT per statement, each closed by a ";" line.
    QTemporaryDir dir;
    const std::string script = QString(dir.path() + QStringLiteral("/script.sql")).toStdString();
    {
        QFile f(QString::fromStdString(script));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 1; i <= statements; ++i)
            f.write(QStringLiteral("INSERT INTO kv_bench_script VALUES (%1, 'row %1')\n;\n").arg(i).toUtf8());
    }
    const std::string self = argv[0];
    ChildResult bare = runChild({self, "--bare"}, true);
    ChildResult win = runChild({self, "--window-select"}, true);
    exec(c, "TRUNCATE kv_bench_script");
    ChildResult winScript = runChild({self, "--window-script", script}, true);
    const std::string count1 = [&] {
        PGresult *r = PQexec(c, "SELECT count(*) FROM kv_bench_script");
        std::string s = PQgetvalue(r, 0, 0);
        PQclear(r);
        return s;
    }();
    exec(c, "TRUNCATE kv_bench_script");
    const std::string pgbin = qEnvironmentVariable("KV_PG_BINDIR").toStdString();
    ChildResult psql = runChild({pgbin.empty() ? "psql" : pgbin + "/psql", "-X", "-q", "-f", script}, false);
    PQfinish(c);

    int n = 0, wn = 0, sn = 0;
    double bareMs = 0, first = 0, all = 0, scriptMs = 0;
    long bareKiB = 0, winKiB = 0;
    long long x = 0;
    std::sscanf(bare.line.c_str(), "bare %d %lf %ld %lld", &n, &bareMs, &bareKiB, &x);
    std::sscanf(win.line.c_str(), "window %d %lf %lf %ld %lld", &wn, &first, &all, &winKiB, &x);
    std::sscanf(winScript.line.c_str(), "script %d %lf", &sn, &scriptMs);

    std::printf("\n%-52s %12s %14s\n", "measurement", "time (ms)", "growth (MB)");
    std::printf("%-52s %12.1f %14s\n", "SQL window: SELECT, first rows on the tab", first, "");
    std::printf("%-52s %12.1f %14.1f\n", "SQL window: SELECT, every row fetched and read", all, winKiB / 1024.0);
    std::printf("%-52s %12.1f %14.1f\n", "bare libpq loop (PQexec, read every value)", bareMs, bareKiB / 1024.0);
    std::printf("%-52s %12.1f %14s\n", "SQL window: script of INSERT statements", scriptMs, "");
    std::printf("%-52s %12.1f %14s\n", "psql -f of the same script", psql.wallMs, "");
    std::printf("\nrows: window %d, loop %d; statements run in the window %d (rows inserted %s)\n", wn, n, sn, count1.c_str());
    std::printf("first rows %.1f ms (goal < 50); fetch all / loop: time %.2f (goal <= 1.3), memory %.2f (goal <= 1.2); "
                "script / psql -f %.2f (goal <= 1.5)\n",
                first, all / bareMs, double(winKiB) / double(bareKiB), scriptMs / psql.wallMs);
    return 0;
}

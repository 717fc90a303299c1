// The script execution window: a script file of 10,000 statements (INSERT statements, each
// closed by a ";" line, with a REM line now and then) run through the window beside psql -f of
// the same file and beside a bare libpq loop over its statements, in the same run (KV_BENCH_RUNS
// rounds, default 3, taking turns; medians compared). The window's time is broken down into its
// waits for the server, the data layer's own work on the statements and the window's own work.
//
// Usage: bench_execscript [statements]   (default 10,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them). The window runs in a child process of its own; its time is the run alone (the window
// and its connection are made before the clock starts), and psql's is its whole process.
#include "fexecscr.h"
#include "fmain.h"
#include "fobject.h"
#include "kvbench.h"
#include "kvdb_stats.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

int runWindow(const char *File)
{
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    KvSubInitialize();
    auto main = std::make_unique<TfrmMain>();
    main->show();
    auto *form = new TfrmObject(main.get(), KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"),
                                KvBenchEnv("PGDATABASE", "postgres"), QStringLiteral("public"), KvBenchEnv("PGUSER", "postgres"),
                                KvBenchEnv("PGPASSWORD"));
    auto *w = new TfrmExecScript(form);
    w->AddFiles({QString::fromLocal8Bit(File)});
    QCoreApplication::processEvents();
    TkvDialogHookScope answer([](TkvDialogRequest &r) { return r.Kind == dkQuestion ? IDYES : IDOK; });
    KvDbStats db;
    KvDbStats::Current = &db;
    QElapsedTimer t;
    t.start();
    w->actExecExecute();
    const double ms = t.nsecsElapsed() / 1e6;
    KvDbStats::Current = nullptr;
    int ok = 0;
    for (const QString &l : w->txtLog->text().split(QLatin1Char('\n')))
        if (l == QStringLiteral("《正常終了》"))
            ++ok;
    std::printf("window %d %d %.1f %.1f %.1f %lld\n", ok, w->ErrorCount(), ms, db.WaitNs / 1e6, db.ExecNs / 1e6,
                db.Execs);
    std::fflush(stdout);
    main.reset();
    KvSubFinalize();
    return 0;
}

// The statements of the file (each closed by a ";" line) run one after the other with PQexec in
// one libpq session: what they cost without any program around them (no process start either).
int runBare(const char *File)
{
    QFile f(QString::fromLocal8Bit(File));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    std::vector<QByteArray> statements;
    QByteArray cur;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed() == ";") {
            statements.push_back(cur);
            cur.clear();
        } else {
            cur += line;
        }
    }
    PGconn *c = KvBenchConnect(nullptr);
    QElapsedTimer t;
    t.start();
    int ok = 0;
    for (const QByteArray &sql : statements) {
        PGresult *r = PQexec(c, sql.constData());
        ok += PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    std::printf("bare %d %.1f\n", ok, t.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    PQfinish(c);
    return 0;
}

std::string scalar(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    std::string s = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--window") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runWindow(argv[2]);
    }
    if (argc > 2 && std::strcmp(argv[1], "--bare") == 0)
        return runBare(argv[2]);
    const int statements = argc > 1 ? std::atoi(argv[1]) : 10000;
    PGconn *c = KvBenchConnect(nullptr);
    KvBenchExec(c, "SET client_min_messages = warning");
    KvBenchExec(c, "DROP TABLE IF EXISTS kv_bench_execscript");
    KvBenchExec(c, "CREATE TABLE kv_bench_execscript (id int PRIMARY KEY, label text)");

    QTemporaryDir dir;
    const std::string script = QString(dir.path() + QStringLiteral("/script.sql")).toStdString();
    {
        QFile f(QString::fromStdString(script));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 1; i <= statements; ++i) {
            if (i % 100 == 1)
                f.write(QStringLiteral("REM rows from %1\n").arg(i).toUtf8());
            f.write(QStringLiteral("INSERT INTO kv_bench_execscript VALUES (%1, '行 %1')\n;\n").arg(i).toUtf8());
        }
    }
    const std::string self = argv[0];
    // psql reads the same file; REM is no command of psql's, so its copy leaves those lines out.
    const std::string psqlScript = QString(dir.path() + QStringLiteral("/script_psql.sql")).toStdString();
    {
        QFile in(QString::fromStdString(script)), out(QString::fromStdString(psqlScript));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        while (!in.atEnd()) {
            const QByteArray line = in.readLine();
            if (!line.startsWith("REM"))
                out.write(line);
        }
    }
    const std::string pgbin = KvBenchEnv("KV_PG_BINDIR").toStdString();
    // The window and psql take turns, KV_BENCH_RUNS rounds (default 3), so that a busy spell of
    // the machine falls on both alike; the medians are compared.
    const int runs = std::max(1, KvBenchEnv("KV_BENCH_RUNS", "3").toInt());
    // The window's runs: total, waits for the server, statements in the data layer (ms).
    struct WinRun {
        double ms = 0, waitMs = 0, execMs = 0;
    };
    std::vector<WinRun> winRuns;
    QList<double> winTimes, psqlTimes, bareTimes;
    int ok = 0, errors = 0, bareOk = 0;
    long long execs = 0;
    std::string winRows, psqlRows;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int side = (i + k) % 3;
            if (side == 0) {
                const ChildResult win = runChild({self, "--window", script}, true);
                WinRun w;
                std::sscanf(win.line.c_str(), "window %d %d %lf %lf %lf %lld", &ok, &errors, &w.ms, &w.waitMs, &w.execMs,
                            &execs);
                winTimes << w.ms;
                winRuns.push_back(w);
                winRows = scalar(c, "SELECT count(*) FROM kv_bench_execscript");
            } else if (side == 2) {
                const ChildResult bare = runChild({self, "--bare", psqlScript}, true);
                double ms = 0;
                std::sscanf(bare.line.c_str(), "bare %d %lf", &bareOk, &ms);
                bareTimes << ms;
            } else {
                psqlTimes << runChild({pgbin.empty() ? "psql" : pgbin + "/psql", "-X", "-q", "-f", psqlScript}, false).wallMs;
                psqlRows = scalar(c, "SELECT count(*) FROM kv_bench_execscript");
            }
            KvBenchExec(c, "TRUNCATE kv_bench_execscript");
        }
    }
    KvBenchExec(c, "DROP TABLE kv_bench_execscript");
    PQfinish(c);

    const double winMs = KvBenchMedian(winTimes), psqlMs = KvBenchMedian(psqlTimes);
    // The window's run of median time, its parts together.
    std::sort(winRuns.begin(), winRuns.end(), [](const WinRun &a, const WinRun &b) { return a.ms < b.ms; });
    const WinRun mid = winRuns.empty() ? WinRun{} : winRuns[winRuns.size() / 2];
    std::printf("\n%-52s %12s %12s\n", "measurement", "median (ms)", "best (ms)");
    std::printf("%-52s %12.1f %12.1f\n", "script window: the run of the script file", winMs, KvBenchBest(winTimes));
    std::printf("%-52s %12.1f\n", "  of which waiting for the server (layer's waits)", mid.waitMs);
    std::printf("%-52s %12.1f\n", "  of which the layer's statement work, waits apart", mid.execMs - mid.waitMs);
    std::printf("%-52s %12.1f\n", "  of which the window's own work", mid.ms - mid.execMs);
    std::printf("%-52s %12.1f %12.1f\n", "psql -f of the same file", psqlMs, KvBenchBest(psqlTimes));
    std::printf("%-52s %12.1f %12.1f\n", "the statements by PQexec in one loop (no program)", KvBenchMedian(bareTimes),
                KvBenchBest(bareTimes));
    std::printf("\nstatements %d: window ok %d, errors %d, rows %s, statements through the layer %lld; psql rows %s;"
                " loop ok %d; %d runs each\n",
                statements, ok, errors, winRows.c_str(), execs, psqlRows.c_str(), bareOk, runs);
    std::printf("window / psql -f %.2f median, %.2f best (goal <= 1.1)\n", psqlMs > 0 ? winMs / psqlMs : 0.0,
                KvBenchBest(psqlTimes) > 0 ? KvBenchBest(winTimes) / KvBenchBest(psqlTimes) : 0.0);
    return 0;
}

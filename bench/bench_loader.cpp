// The load window: unload and load of a table of 1,000,000 rows (TEXT) through the window beside
// psql's \copy to and from a file, in the same run (KV_BENCH_RUNS rounds, default 3, taking
// turns; medians compared). The window's time is its run from the execute command to the closed
// execution window; psql's is its whole process.
//
// Usage: bench_loader [rows]   (default 1,000,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them); it must run on this machine, since the window's files are the server's.
#include "floader.h"
#include "fmain.h"
#include "fobject.h"
#include "kvbench.h"
#include "kvcomctrls.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstring>

namespace {

// Gives the first column of the first row, or "?" when the statement brings no result set. The
// statement must return at least one row, as count(*) does. The text is copied into the string
// before PQclear frees the result.
std::string scalar(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    std::string s = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return s;
}

// Only the call itself is on the clock, so Work has to block until its job is done.
double timed(const std::function<void()> &Work)
{
    QElapsedTimer t;
    t.start();
    Work();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is made, since its constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Each label holds a tab, the column delimiter of COPY's TEXT format, so both sides have to
    // escape it on the way out and restore it on the way in.
    KvBenchEnsureTable("kv_bench_load", rows,
                       "SELECT i AS id, 'row ' || i || E' with\\ttab' AS label, i * 1.25 AS amount,"
                       " timestamp '2024-01-01' + i * interval '1 second' AS at FROM generate_series(1, %1) i");
    PGconn *c = KvBenchConnect(nullptr);
    KvBenchExec(c, "SET client_min_messages = warning");
    KvBenchExec(c, "DROP TABLE IF EXISTS kv_bench_load_copy");
    // A plain LIKE takes over the columns but no indexes, so the loads are timed without index
    // upkeep.
    KvBenchExec(c, "CREATE TABLE kv_bench_load_copy (LIKE kv_bench_load)");

    // A folder the server may write into.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kvbench-load-XXXXXX"));
    // QTemporaryDir opens the folder to its owner only, while the server may run as another user.
    // Qt's flags use one hex digit each for owner, user, group and others, so 0x7777 gives all of
    // them read, write and execute.
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
    // The unload is told only the folder and the load this full path, so the name has to be the
    // one the unload writes there.
    const QString serverFile = folder.path() + QStringLiteral("/public.kv_bench_load.dat");
    const std::string psqlFile = QString(folder.path() + QStringLiteral("/psql.dat")).toStdString();
    const std::string pgbin = KvBenchEnv("KV_PG_BINDIR").toStdString();
    const std::string psql = pgbin.empty() ? "psql" : pgbin + "/psql";

    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    KvSubInitialize();
    KvRegisterLoaderWindow();
    auto main = std::make_unique<TfrmMain>();
    main->show();
    auto *form = new TfrmObject(main.get(), KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"),
                                KvBenchEnv("PGDATABASE", "postgres"), QStringLiteral("public"), KvBenchEnv("PGUSER", "postgres"),
                                KvBenchEnv("PGPASSWORD"));
    TfrmLoader *w = TfrmLoader::ShowWindow(form, QStringLiteral("public\r\n"), QStringLiteral("kv_bench_load\r\n"));
    // With any other number of selected tables the times would not be for this one table, so the
    // run stops.
    if (!w || w->lstSelectTo->topLevelItemCount() != 1) {
        std::fprintf(stderr, "the load window did not open on the table\n");
        return 1;
    }
    // The folder serves the unload; the file, schema and table below serve the load, which goes
    // into the copy and leaves the source as it is.
    w->txtSaveDir->setText(folder.path());
    w->txtDataFile->setText(serverFile);
    w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
    w->cmbTableFrom->setEditText(QStringLiteral("kv_bench_load_copy"));
    // Nobody is there to answer a dialog, so yes/no questions get Yes and the rest OK. The mask
    // keeps the button set and drops the icon bits: with the Win32 numbers, 0x24 becomes 4, which
    // is MB_YESNO.
    TkvDialogHookScope answer([](TkvDialogRequest &r) { return (r.Flags & 0x0f) == MB_YESNO ? IDYES : IDOK; });
    // Works off the events left from opening the window, so that they do not fall into the first
    // timed run.
    QCoreApplication::processEvents();

    // Text that is no number turns into 0 and is raised to 1, so the medians have at least one
    // value.
    const int runs = std::max(1, KvBenchEnv("KV_BENCH_RUNS", "3").toInt());
    QList<double> winOut, winIn, psqlOut, psqlIn;
    std::string winRows, psqlRows, outcome;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Empties the copy before either side's turn, so each load starts from an empty table
            // and the counts below are of that load alone.
            KvBenchExec(c, "TRUNCATE kv_bench_load_copy");
            // The side that goes first changes with each round: window then psql in round 0, psql
            // then window in round 1.
            if ((i + k) % 2 == 0) {
                // Both directions use the same button, so the page has to be switched first; that
                // happens outside the clock.
                w->pagMain->setCurrentWidget(w->tabUnload);
                winOut << timed([&] { w->btnExecClick(); });
                outcome = w->LastOutcome().toStdString();
                w->pagMain->setCurrentWidget(w->tabLoad);
                winIn << timed([&] { w->btnExecClick(); });
                winRows = scalar(c, "SELECT count(*) FROM kv_bench_load_copy");
            } else {
                // With \copy psql itself reads and writes the file, and the data crosses the
                // connection.
                psqlOut << runChild({psql, "-X", "-q", "-c", "\\copy public.kv_bench_load TO '" + psqlFile + "'"}, false).wallMs;
                psqlIn << runChild({psql, "-X", "-q", "-c", "\\copy public.kv_bench_load_copy FROM '" + psqlFile + "'"}, false).wallMs;
                psqlRows = scalar(c, "SELECT count(*) FROM kv_bench_load_copy");
            }
        }
    }
    // Checks the load that came last, which is psql's after 3 rounds and the window's after 2. 0
    // means that each source row has an equal in the copy.
    const std::string same = scalar(c, "SELECT count(*) FROM (SELECT * FROM kv_bench_load EXCEPT SELECT * FROM kv_bench_load_copy) x");
    KvBenchExec(c, "DROP TABLE kv_bench_load_copy");
    PQfinish(c);
    // The windows are taken down before KvSubFinalize, the reverse of the order in which they were
    // set up.
    main.reset();
    KvSubFinalize();

    // 1,000,000 rows in 2000 ms give 500,000 rows/s; a time of 0 gives 0 instead of a division by
    // zero.
    auto rate = [rows](double ms) { return ms > 0 ? rows / (ms / 1000.0) : 0.0; };
    const double wo = KvBenchMedian(winOut), wi = KvBenchMedian(winIn), po = KvBenchMedian(psqlOut), pi = KvBenchMedian(psqlIn);
    std::printf("\n%-46s %12s %12s %14s\n", "measurement", "median (ms)", "best (ms)", "rows/s (med)");
    std::printf("%-46s %12.1f %12.1f %14.0f\n", "load window: unload (COPY TO a server file)", wo, KvBenchBest(winOut), rate(wo));
    std::printf("%-46s %12.1f %12.1f %14.0f\n", "psql \\copy TO a file", po, KvBenchBest(psqlOut), rate(po));
    std::printf("%-46s %12.1f %12.1f %14.0f\n", "load window: load (COPY FROM a server file)", wi, KvBenchBest(winIn), rate(wi));
    std::printf("%-46s %12.1f %12.1f %14.0f\n", "psql \\copy FROM a file", pi, KvBenchBest(psqlIn), rate(pi));
    std::printf("\nrows %d; window loaded %s (message: %s), psql loaded %s; rows of the source missing from the last copy: %s;"
                " %d runs each\n",
                rows, winRows.c_str(), outcome.c_str(), psqlRows.c_str(), same.c_str(), runs);
    // Both sides move the same rows, so the throughput ratio is the times turned round: psql 1800
    // ms over window 2000 ms gives 0.90, which just meets the goal.
    std::printf("window / \\copy throughput: unload %.2f, load %.2f (goal >= 0.9 each way)\n", wo > 0 ? po / wo : 0.0,
                wi > 0 ? pi / wi : 0.0);
    return 0;
}

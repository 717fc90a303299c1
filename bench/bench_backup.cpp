// The backup and restore windows: a database of a few hundred thousand rows backed up in custom
// and directory format through the backup window, and restored through the restore window into
// an empty database, beside pg_dump and pg_restore run directly with the same arguments, in the
// same run (KV_BENCH_RUNS rounds, default 3, taking turns; medians compared; goal: the windows
// within 1.05 times the programs' own time).
//
// Usage: bench_backup [rows]   (default 300,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them). The windows run in a child process of their own; their time is the run alone (the
// window and its connection are made before the clock starts, the questions are answered at
// once), the programs' time is their whole process.
#include "fbackup_args.h"
#include "fexp.h"
#include "fimp.h"
#include "fmain.h"
#include "fobject.h"
#include "kvbench.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QTemporaryDir>

#include <cstring>

namespace {

const char *const kSource = "kv_bench_backup";
const char *const kTarget = "kv_bench_restore";

TkvPgLogon logon(const char *Database)
{
    return {KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"), KvBenchEnv("PGUSER", "postgres"),
            QString::fromLatin1(Database)};
}

// The window's run in this process: "window <ms> <exit code>".
int runWindow(bool Restore, int Format, const QString &Path)
{
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    KvSubInitialize();
    auto main = std::make_unique<TfrmMain>();
    main->show();
    const TkvPgLogon l = logon(Restore ? kTarget : kSource);
    auto *form = new TfrmObject(main.get(), l.Server, l.Port, l.Database, QStringLiteral("public"), l.User,
                                KvBenchEnv("PGPASSWORD"));
    TkvDialogHookScope answer([](TkvDialogRequest &r) { return r.Kind == dkQuestion || (r.Flags & 0x0f) ? IDYES : IDOK; });
    QElapsedTimer t;
    double ms = 0;
    int exitCode = -1;
    if (!Restore) {
        ExpOption = TExpOption();
        TfrmExp *w = TfrmExp::ShowWindow(form, 0, QString(), QString());
        w->SetFormat(Format);
        w->txtExpFile->setText(Path);
        w->chkLog->setChecked(false);
        QCoreApplication::processEvents();
        t.start();
        w->btnExecClick();
        ms = t.nsecsElapsed() / 1e6;
        exitCode = w->LastRun().ExitCode;
    } else {
        ImpOption = TImpOption();
        TfrmImp *w = TfrmImp::ShowWindow(form);
        w->SetMode(0);
        w->SetFormat(Format == dfDirectory ? rfDirectory : rfCustomOrTar);
        w->txtImpFile->setText(Path);
        w->chkLog->setChecked(false);
        QCoreApplication::processEvents();
        t.start();
        w->btnExecClick();
        ms = t.nsecsElapsed() / 1e6;
        exitCode = w->LastRuns().value(0).ExitCode;
    }
    std::printf("window %.1f %d\n", ms, exitCode);
    std::fflush(stdout);
    main.reset();
    KvSubFinalize();
    return 0;
}

// A program run directly, its output thrown away: its wall time in ms, -1 when it failed.
double runDirect(const QString &Program, const QStringList &Arguments)
{
    std::vector<std::string> argv{Program.toStdString()};
    for (const QString &a : Arguments)
        argv.push_back(a.toStdString());
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = t.nsecsElapsed() / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double runWindowChild(const char *Self, bool Restore, int Format, const QString &Path)
{
    const ChildResult r = runChild({Self, "--window", Restore ? "restore" : "backup", std::to_string(Format), Path.toStdString()}, true);
    double ms = -1;
    int exitCode = -1;
    if (std::sscanf(r.line.c_str(), "window %lf %d", &ms, &exitCode) != 2 || exitCode != 0)
        return -1;
    return ms;
}

void recreateTarget()
{
    PGconn *c = KvBenchConnect("postgres");
    KvBenchExec(c, std::string("DROP DATABASE IF EXISTS ") + kTarget);
    KvBenchExec(c, std::string("CREATE DATABASE ") + kTarget);
    PQfinish(c);
}

void ensureSource(int Rows)
{
    PGconn *c = KvBenchConnect("postgres");
    PGresult *r = PQexec(c, (std::string("SELECT 1 FROM pg_database WHERE datname = '") + kSource + "'").c_str());
    const bool have = PQntuples(r) == 1;
    PQclear(r);
    if (!have)
        KvBenchExec(c, std::string("CREATE DATABASE ") + kSource);
    PQfinish(c);
    qputenv("PGDATABASE", kSource);
    KvBenchEnsureTable("kv_bench_orders", Rows,
                       "SELECT i AS id, 'customer ' || (i % 997) AS customer, (i % 1000) * 1.25 AS amount,"
                       " timestamp '2024-01-01' + i * interval '1 minute' AS placed, md5(i::text) AS note"
                       " FROM generate_series(1, %1) i");
    KvBenchEnsureTable("kv_bench_lines", Rows,
                       "SELECT i AS id, i / 3 + 1 AS order_id, 'item ' || (i % 53) AS item, i % 7 AS qty"
                       " FROM generate_series(1, %1) i");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && std::strcmp(argv[1], "--window") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runWindow(std::strcmp(argv[2], "restore") == 0, std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 300000;
    const int runs = std::max(1, KvBenchEnv("KV_BENCH_RUNS", "3").toInt());
    ensureSource(rows);

    QTemporaryDir dir;
    // The programs the windows take: those of the server's version.
    PGconn *c = KvBenchConnect(kSource);
    const int server = PQserverVersion(c);
    PQfinish(c);
    const QString dump = KvFindPgProgram(QStringLiteral("pg_dump"), server);
    const QString restore = KvFindPgProgram(QStringLiteral("pg_restore"), server);
    std::printf("%d rows in each of 2 tables, %d rounds; %s, %s\n", rows, runs, qPrintable(dump), qPrintable(restore));
    for (int format : {int(dfCustom), int(dfDirectory)}) {
        const QString path = dir.filePath(format == dfDirectory ? QStringLiteral("dump_dir") : QStringLiteral("dump.dmp"));
        TkvDumpSettings d;
        d.Logon = logon(kSource);
        d.Format = format;
        d.File = path;
        TkvRestoreSettings r;
        r.Logon = logon(kTarget);
        r.Format = format == dfDirectory ? rfDirectory : rfCustomOrTar;
        r.File = path;
        const QStringList dumpArgs = KvDumpArguments(d);
        const QStringList restoreArgs = KvRestoreRuns(r).first();
        QList<double> winDump, dirDump, winRestore, dirRestore;
        for (int i = 0; i < runs; ++i) {
            // Taking turns: the window first in even rounds, the program first in odd ones.
            for (int turn = 0; turn < 2; ++turn) {
                const bool window = (turn == 0) == (i % 2 == 0);
                QDir(path).removeRecursively();
                QFile::remove(path);
                const double bk = window ? runWindowChild(argv[0], false, format, path) : runDirect(dump, dumpArgs);
                recreateTarget();
                const double rs = window ? runWindowChild(argv[0], true, format, path) : runDirect(restore, restoreArgs);
                if (bk < 0 || rs < 0) {
                    std::fprintf(stderr, "a %s run failed\n", window ? "window" : "program");
                    return 1;
                }
                (window ? winDump : dirDump) << bk;
                (window ? winRestore : dirRestore) << rs;
            }
        }
        const char *name = format == dfDirectory ? "directory" : "custom";
        const double wd = KvBenchMedian(winDump), pd = KvBenchMedian(dirDump);
        const double wr = KvBenchMedian(winRestore), pr = KvBenchMedian(dirRestore);
        std::printf("%-9s backup:  window %8.1f ms   pg_dump    %8.1f ms   ratio %.3f\n", name, wd, pd, wd / pd);
        std::printf("%-9s restore: window %8.1f ms   pg_restore %8.1f ms   ratio %.3f\n", name, wr, pr, wr / pr);
    }
    return 0;
}

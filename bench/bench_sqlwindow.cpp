// The SQL window's run: a 1,000,000-row SELECT run in the window (first rows on the result tab,
// every row fetched and read) beside the data layer alone through the same steps and a bare libpq
// loop over the same statement, with the time of each step; and a script of 10,000 INSERT
// statements run in the window beside psql -f of the same script.
//
// Usage: bench_sqlwindow [rows] [statements]   (defaults 1,000,000 and 10,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them). Each measurement runs in a child process of its own, so its memory is its own; the
// window's figures are its growth over the idle window, the others' over the idle process.
// KV_BENCH_RUNS (default 3) rounds of the three fetches take turns; their medians are compared.
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvbench.h"
#include "kvdb_stats.h"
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

// Wall and processor time of the steps of a run, in ms. The processor time is this process's
// own: on a busy machine it tells the program's work from the waits on the server and on others.
struct Steps {
    QElapsedTimer wall;
    double cpu0 = 0;
    QList<double> walls, cpus;
    void start()
    {
        wall.start();
        cpu0 = KvBenchCpuMs();
    }
    void step()
    {
        walls << wall.nsecsElapsed() / 1e6;
        cpus << KvBenchCpuMs() - cpu0;
    }
    // "wall cpu" of each step from the start, space separated, then the data layer's counters
    // (ms): every wait for the server, the waits while rows were read, the reading of rows.
    std::string text(const KvDbStats &Db = {}) const
    {
        std::string t;
        for (qsizetype i = 0; i < walls.size(); ++i)
            t += " " + std::to_string(walls[i]) + " " + std::to_string(cpus[i]);
        for (qint64 ns : {Db.WaitNs, Db.FetchWaitNs, Db.FetchNs})
            t += " " + std::to_string(ns / 1e6);
        return t;
    }
};

// Every value of every fetched row as the grid reads it; the characters read.
qint64 readAll(TkvQuery *q)
{
    qint64 chars = 0;
    for (int r = 0; r < q->RecordCount(); ++r)
        for (int f = 0; f < q->FieldCount(); ++f)
            chars += q->RowAsString(r, f).size();
    return chars;
}

int runWindowSelect()
{
    Window w;
    w.sql->txtSQL->setText(QString::fromLatin1(kSelect));
    const long idle = currentKiB();
    KvDbStats db;
    KvDbStats::Current = &db;
    Steps s;
    s.start();
    w.sql->actExecExecute();
    s.step(); // the statement run, its first rows in the frame
    QCoreApplication::processEvents(); // the grid paints its first rows
    s.step();
    TkvQuery *q = w.sql->ResultQuery(0);
    q->FetchAll();
    s.step();
    KvDbStats::Current = nullptr;
    const qint64 chars = readAll(q);
    s.step();
    std::printf("window %d %ld %lld%s\n", q->RecordCount(), currentKiB() - idle, chars, s.text(db).c_str());
    return 0;
}

// The data layer alone through the same steps: the query the window opens (50 rows first, read
// only), every row fetched, every value read.
int runLayer()
{
    TkvConnection c;
    connectFromEnv(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetReadOnly(true);
    q.SetSQL(QString::fromLatin1(kSelect));
    const long idle = currentKiB();
    KvDbStats db;
    KvDbStats::Current = &db;
    Steps s;
    s.start();
    q.Open();
    s.step();
    s.step(); // no paint
    q.FetchAll();
    s.step();
    KvDbStats::Current = nullptr;
    const qint64 chars = readAll(&q);
    s.step();
    std::printf("layer %d %ld %lld%s\n", q.RecordCount(), currentKiB() - idle, chars, s.text(db).c_str());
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
    Steps s;
    s.start();
    PGresult *r = PQexec(c, kSelect);
    s.step();
    s.step(); // no paint
    s.step(); // every row came with PQexec
    const int n = PQntuples(r), nf = PQnfields(r);
    long long chars = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < nf; ++j)
            chars += QString::fromUtf8(PQgetvalue(r, i, j), PQgetlength(r, i, j)).size();
    s.step();
    std::printf("bare %d %ld %lld%s\n", n, currentKiB() - idle, chars, s.text().c_str());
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
    KvDbStats db;
    KvDbStats::Current = &db;
    QElapsedTimer t;
    t.start();
    w.sql->actExecExecute();
    const double ms = t.nsecsElapsed() / 1e6;
    KvDbStats::Current = nullptr;
    std::printf("script %d %.1f %.1f %.1f\n", w.sql->SQLCount(), ms, db.WaitNs / 1e6, db.ExecNs / 1e6);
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

// One fetch run as a child reports it: rows, memory growth (KiB), characters read, then wall and
// processor time (ms) at the end of each step.
constexpr int kSteps = 4;
struct Fetch {
    int rows = 0;
    long kib = 0;
    long long chars = 0;
    double wall[kSteps] = {}, cpu[kSteps] = {};
    double waitMs = 0, fetchWaitMs = 0, fetchMs = 0; // the data layer's counters
};

Fetch parseFetch(const std::string &Line)
{
    Fetch f;
    const QStringList w = QString::fromStdString(Line).simplified().split(QLatin1Char(' '));
    if (w.size() < 7 + 2 * kSteps) {
        std::fprintf(stderr, "a fetch run failed: %s\n", Line.c_str());
        return f;
    }
    f.rows = w[1].toInt();
    f.kib = w[2].toLong();
    f.chars = w[3].toLongLong();
    for (int k = 0; k < kSteps; ++k) {
        f.wall[k] = w[4 + 2 * k].toDouble();
        f.cpu[k] = w[5 + 2 * k].toDouble();
    }
    f.waitMs = w[4 + 2 * kSteps].toDouble();
    f.fetchWaitMs = w[5 + 2 * kSteps].toDouble();
    f.fetchMs = w[6 + 2 * kSteps].toDouble();
    return f;
}

// The run of median total time; its steps stay together.
Fetch medianFetch(std::vector<Fetch> Runs)
{
    if (Runs.empty())
        return {};
    std::sort(Runs.begin(), Runs.end(), [](const Fetch &a, const Fetch &b) { return a.wall[kSteps - 1] < b.wall[kSteps - 1]; });
    return Runs[Runs.size() / 2];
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
    if (argc > 1 && std::strcmp(argv[1], "--layer") == 0) {
        QCoreApplication app(argc, argv);
        return runLayer();
    }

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
    // The three sides of the fetch take turns, KV_BENCH_RUNS rounds (default 3), so that a busy
    // spell of the machine falls on each of them alike; the medians are compared.
    const int runs = std::max(1, KvBenchEnv("KV_BENCH_RUNS", "3").toInt());
    const char *modes[] = {"--bare", "--layer", "--window-select"};
    std::vector<Fetch> sides[3];
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < 3; ++k) {
            const int m = (i + k) % 3;
            sides[m].push_back(parseFetch(runChild({self, modes[m]}, true).line));
        }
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

    int sn = 0;
    double scriptMs = 0, scriptWait = 0, scriptExec = 0;
    std::sscanf(winScript.line.c_str(), "script %d %lf %lf %lf", &sn, &scriptMs, &scriptWait, &scriptExec);
    const Fetch bare = medianFetch(sides[0]), layer = medianFetch(sides[1]), win = medianFetch(sides[2]);

    std::printf("\nSELECT of %d rows, median of %d runs each: wall / processor time (ms) from the start of each step\n",
                rows, runs);
    std::printf("%-44s %19s %19s %19s\n", "step", "SQL window", "data layer", "bare libpq loop");
    const char *stepNames[kSteps] = {"run, first rows in (loop: PQexec, all rows)", "paint of the first rows",
                                     "fetch of the other rows", "read of every value (QString)"};
    auto cell = [](const Fetch &f, int k) {
        char b[40];
        std::snprintf(b, sizeof b, "%8.1f / %8.1f", f.wall[k] - (k ? f.wall[k - 1] : 0), f.cpu[k] - (k ? f.cpu[k - 1] : 0));
        return std::string(b);
    };
    for (int k = 0; k < kSteps; ++k)
        std::printf("%-44s %19s %19s %19s\n", stepNames[k], cell(win, k).c_str(), cell(layer, k).c_str(), cell(bare, k).c_str());
    std::printf("%-44s %8.1f / %8.1f %8.1f / %8.1f %8.1f / %8.1f\n", "total", win.wall[kSteps - 1], win.cpu[kSteps - 1],
                layer.wall[kSteps - 1], layer.cpu[kSteps - 1], bare.wall[kSteps - 1], bare.cpu[kSteps - 1]);
    // Where the time to the last row went (wall, ms): waiting for the server (the data layer's
    // waits: its work, the network, the socket's reading), the layer's reading of rows apart from
    // its waits, and the rest (statement set-up, the window's own work: its grid, its tabs).
    const int fetched = kSteps - 2; // the step that ends with the last row in
    auto part = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%8.1f", v);
        return std::string(b) + std::string(11, ' ');
    };
    std::printf("%-44s %19s %19s %19s\n", "to the last row, of which:", part(win.wall[fetched]).c_str(),
                part(layer.wall[fetched]).c_str(), part(bare.wall[fetched]).c_str());
    std::printf("%-44s %19s %19s %19s\n", "  waiting for the server (layer's waits)", part(win.waitMs).c_str(),
                part(layer.waitMs).c_str(), "   (in PQexec)     ");
    std::printf("%-44s %19s %19s %19s\n", "  layer's row reading, its waits apart", part(win.fetchMs - win.fetchWaitMs).c_str(),
                part(layer.fetchMs - layer.fetchWaitMs).c_str(), "   (in PQexec)     ");
    auto rest = [](const Fetch &f) { return f.wall[kSteps - 2] - f.waitMs - (f.fetchMs - f.fetchWaitMs); };
    std::printf("%-44s %19s %19s %19s\n", "  the rest (set-up, the window's own work)", part(rest(win)).c_str(),
                part(rest(layer)).c_str(), "");
    std::printf("%-44s %19.1f %19.1f %19.1f\n", "memory growth (MB)", win.kib / 1024.0, layer.kib / 1024.0, bare.kib / 1024.0);
    std::printf("rows: window %d, layer %d, loop %d; characters read alike: %s\n", win.rows, layer.rows, bare.rows,
                win.chars == bare.chars && layer.chars == bare.chars ? "yes" : "NO");

    std::printf("\n%-52s %12s\n", "measurement", "time (ms)");
    std::printf("%-52s %12.1f\n", "SQL window: script of INSERT statements", scriptMs);
    std::printf("%-52s %12.1f\n", "  of which waiting for the server (layer's waits)", scriptWait);
    std::printf("%-52s %12.1f\n", "  of which the layer's statement work, waits apart", scriptExec - scriptWait);
    std::printf("%-52s %12.1f\n", "  of which the window's own work", scriptMs - scriptExec);
    std::printf("%-52s %12.1f\n", "psql -f of the same script", psql.wallMs);
    std::printf("statements run in the window %d (rows inserted %s)\n", sn, count1.c_str());
    std::printf("\nfirst rows %.1f ms (goal < 30); fetch all / loop: time %.2f (goal <= 1.1), memory %.2f (goal <= 1.2);"
                " window / layer %.2f; script / psql -f %.2f (goal <= 1.5)\n",
                win.wall[1], win.wall[kSteps - 1] / bare.wall[kSteps - 1], double(win.kib) / double(bare.kib),
                win.wall[kSteps - 1] / layer.wall[kSteps - 1], scriptMs / psql.wallMs);
    return 0;
}

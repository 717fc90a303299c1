// An open result that is much larger than the screen: a 10,000,000-row SELECT in the SQL window,
// its first screen shown, then a completion look-up and other statements on the same connection
// (a query in a second SQL window, a row change), then Ctrl+End to the last row. For each step:
// its time, the rows of the result read by then and the memory the process added over the idle
// program (goal: under 100 MB until Ctrl+End). Runs in auto-commit and with explicit
// transactions (the option UpdateToCommit off), beside a reference run of the same steps with the
// result's rows streamed on the connection, as the program read them before it read them on
// demand: the first other statement then reads the whole rest.
//
// Usage: bench_openresult [rows]   (default 10,000,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them). The table kv_bench_open is made once and kept. Each mode runs in a child process of its
// own, so its memory is its own.
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvbench.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "rdata.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

namespace {

const char *kSelect = "SELECT * FROM kv_bench_open";

// The SQL windows as the user has them: a main window, a connection window, two SQL windows on it.
struct Windows {
    std::unique_ptr<TfrmMain> main;
    TfrmObject *form = nullptr;
    TfrmSQL *first = nullptr, *second = nullptr;
    explicit Windows(bool ExplicitTransactions)
    {
        KvSubInitialize();
        main = std::make_unique<TfrmMain>();
        main->show();
        // The main window has read the settings: these go over them.
        Option.SQLBuf = 0; // the history is not what is measured
        Option.CodeAssist = true;
        // Off: the connection window keeps a transaction open (BEGIN after logging on).
        Option.UpdateToCommit = !ExplicitTransactions;
        form = new TfrmObject(main.get(), env("PGHOST", "127.0.0.1"), env("PGPORT", "5432"), env("PGDATABASE", "postgres"),
                              QStringLiteral("public"), env("PGUSER", "postgres"), env("PGPASSWORD"));
        first = new TfrmSQL(form);
        second = new TfrmSQL(form);
        QCoreApplication::processEvents();
    }
};

void press(QWidget *w, int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// One mode's run as a child: prints "steps" and, per step, its time (ms), the rows of the first
// result read by its end and the memory added over the idle program (KiB).
int runMode(bool explicitTransactions, bool streamed)
{
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    Windows w(explicitTransactions);
    // Whatever the windows would ask is answered "OK".
    TkvDialogHookScope answer([](TkvDialogRequest &) { return IDOK; });
    QCoreApplication::processEvents();
    if (streamed)
        w.first->fraData->qryData->SetReadOnDemand(false);
    const long idle = long(rssMB() * 1024);
    TkvQuery *q = nullptr;
    std::string out;
    auto step = [&](const std::function<void()> &f) {
        QElapsedTimer t;
        t.start();
        f();
        QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        out += " " + std::to_string(ms) + " " + std::to_string(q ? q->RecordCount() : 0) + " "
               + std::to_string(long(rssMB() * 1024) - idle);
    };
    // The statement runs and its first screen is painted.
    step([&] {
        w.first->txtSQL->setText(QString::fromLatin1(kSelect));
        w.first->actExecExecute();
        q = w.first->ResultQuery(0);
    });
    // A completion look-up in the second window: the columns of the table after "b.".
    step([&] {
        w.second->txtSQL->setText(QStringLiteral("SELECT * FROM kv_bench_open b WHERE b"));
        w.second->txtSQL->setCursorPosition(0, int(w.second->txtSQL->text().size()));
        w.second->txtSQL->setFocus();
        press(w.second->txtSQL, Qt::Key_Period, QStringLiteral("."));
        w.second->txtSQL->CloseCodeAssist();
    });
    // A query in the second window.
    step([&] {
        w.second->txtSQL->setText(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class"));
        w.second->actExecExecute();
    });
    // A row change in the second window.
    step([&] {
        w.second->txtSQL->setText(QStringLiteral("UPDATE kv_bench_open_note SET n = n + 1"));
        w.second->actExecExecute();
    });
    // Ctrl+End on the first result's grid: every row read.
    step([&] {
        TkvCustomDBGrid *g = w.first->fraData->VisibleGrid();
        g->setFocus();
        press(g, Qt::Key_End, QString(), Qt::ControlModifier);
    });
    // The user's transaction as the run left it, the rows at the end, then the steps.
    std::printf("steps %d %d%s\n", w.form->dbsMain->InTransaction() ? 1 : 0, q ? q->RecordCount() : 0, out.c_str());
    return 0;
}

struct Step {
    double ms = 0;
    long rows = 0, kib = 0;
};

std::vector<Step> parse(const std::string &Line, long *Last, bool *InTransaction)
{
    std::vector<Step> steps;
    const QStringList w = QString::fromStdString(Line).simplified().split(QLatin1Char(' '));
    if (w.value(0) != QLatin1String("steps") || w.size() < 3) {
        std::fprintf(stderr, "a run failed: %s\n", Line.c_str());
        return steps;
    }
    *InTransaction = w[1] == QLatin1String("1");
    *Last = w[2].toLong();
    for (int i = 3; i + 2 < w.size(); i += 3)
        steps.push_back({w[i].toDouble(), w[i + 1].toLong(), w[i + 2].toLong()});
    return steps;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--auto") == 0 || std::strcmp(argv[1], "--explicit") == 0
                     || std::strcmp(argv[1], "--streamed") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runMode(std::strcmp(argv[1], "--explicit") == 0, std::strcmp(argv[1], "--streamed") == 0);
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000000;
    KvBenchEnsureTable("kv_bench_open", rows, "SELECT i AS id, md5(i::text) AS code FROM generate_series(1, %1) i");
    {
        PGconn *c = KvBenchConnect(nullptr);
        KvBenchExec(c, "SET client_min_messages = warning");
        KvBenchExec(c, "CREATE TABLE IF NOT EXISTS kv_bench_open_note (n int)");
        KvBenchExec(c, "TRUNCATE kv_bench_open_note");
        KvBenchExec(c, "INSERT INTO kv_bench_open_note VALUES (0)");
        PQfinish(c);
    }
    const std::string self = argv[0];
    std::printf("SELECT * of a %d-row table in the SQL window; time of each step (ms), rows of the result read by\n"
                "its end, memory added over the idle program (MB)\n", rows);
    const char *names[] = {"run, first screen painted", "completion look-up (second window)",
                           "query in the second window", "row change in the second window", "Ctrl+End to the last row"};
    struct Mode {
        const char *arg, *title;
        std::vector<Step> steps;
        long last = 0;
        bool inTransaction = false;
    };
    Mode modes[] = {{"--auto", "auto-commit (UpdateToCommit on)", {}},
                    {"--explicit", "explicit transactions (UpdateToCommit off)", {}},
                    {"--streamed", "reference: the rows streamed, as read before (auto-commit)", {}}};
    for (Mode &m : modes) {
        m.steps = parse(runChild({self, m.arg}, true).line, &m.last, &m.inTransaction);
        std::printf("\n%s; a transaction of the user's open at the end: %s\n", m.title, m.inTransaction ? "yes" : "no");
        std::printf("%-40s %12s %12s %12s\n", "step", "time (ms)", "rows read", "memory (MB)");
        for (size_t i = 0; i < m.steps.size() && i < std::size(names); ++i)
            std::printf("%-40s %12.1f %12ld %12.1f\n", names[i], m.steps[i].ms, m.steps[i].rows, m.steps[i].kib / 1024.0);
    }
    // The figures side by side: the largest memory added before Ctrl+End, then Ctrl+End's.
    std::printf("\n%-44s %14s %14s %14s\n", "", "auto-commit", "explicit", "reference");
    auto row = [&](const char *title, const std::function<double(const Mode &)> &f) {
        std::printf("%-44s", title);
        for (const Mode &m : modes)
            std::printf(" %14.1f", m.steps.size() == std::size(names) ? f(m) : -1.0);
        std::printf("\n");
    };
    auto mostBefore = [](const Mode &m) {
        long most = 0;
        for (size_t i = 0; i + 1 < m.steps.size(); ++i)
            most = std::max(most, m.steps[i].kib);
        return most / 1024.0;
    };
    row("first screen (ms)", [](const Mode &m) { return m.steps[0].ms; });
    row("memory added before Ctrl+End, most (MB)", mostBefore);
    row("rows read before Ctrl+End", [](const Mode &m) { return double(m.steps[3].rows); });
    row("Ctrl+End to the last row (ms)", [](const Mode &m) { return m.steps[4].ms; });
    row("memory added at the last row (MB)", [](const Mode &m) { return m.steps[4].kib / 1024.0; });
    row("rows at the end", [](const Mode &m) { return double(m.last); });
    std::printf("memory added before Ctrl+End: auto-commit %.1f MB, explicit %.1f MB (goal < 100 MB)\n",
                modes[0].steps.size() == std::size(names) ? mostBefore(modes[0]) : -1.0,
                modes[1].steps.size() == std::size(names) ? mostBefore(modes[1]) : -1.0);
    return 0;
}

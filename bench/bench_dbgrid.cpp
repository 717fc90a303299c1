// The data grids on a 1,000,000-row keyed table: time to the first painted screen, time to reach
// the last row (Ctrl+End), and the process's resident memory at both points.
//
// Usage: bench_dbgrid [rows]   (default 1,000,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh starts a
// throwaway server and sets them). The table kv_bench_dbgrid is made once and kept. Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.
#include "kvbench.h"
#include "kvdb.h"
#include "kvdbgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace {


void ensureTable(int rows)
{
    KvBenchEnsureTable("kv_bench_dbgrid", rows,
                       "SELECT i AS id, md5(i::text) AS code, (i * 7)::numeric(12,2) AS amount,"
                       " timestamp '2026-01-01' + i * interval '1 second' AS at, '品目' || i AS label, i % 2 = 0 AS flag,"
                       " (i % 1000)::int AS bucket, left(md5((i * 3)::text), 20) AS tag FROM generate_series(1, %1) i");
}


// Notes when the grid's data area has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void waitPainted(QWidget *viewport, PaintWatch &w)
{
    w.painted = false;
    viewport->update();
    while (!w.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the paint itself
}

struct Figures {
    double openMs = 0, bindMs = 0, firstMs = 0, firstMB = 0, lastMs = 0, lastMB = 0;
    int firstRows = 0, lastRows = 0, current = 0;
};

template <class Grid> Figures measure(bool toLast, const char *sql = "SELECT * FROM kv_bench_dbgrid ORDER BY id")
{
    Figures fig;
    TkvConnection c;
    connectFromEnv(c);
    TkvQuery q;
    q.SetConnection(&c);
    q.SetSQL(QString::fromLatin1(sql));
    Grid grid;
    grid.SetOptions(grid.Options() | dgMultiSelect);
    grid.resize(1000, 700);
    PaintWatch watch;
    grid.viewport()->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    q.Open();
    fig.openMs = t.nsecsElapsed() / 1e6;
    grid.SetDataSet(&q);
    fig.bindMs = t.nsecsElapsed() / 1e6;
    grid.show();
    waitPainted(grid.viewport(), watch);
    fig.firstMs = t.nsecsElapsed() / 1e6;
    fig.firstMB = rssMB();
    fig.firstRows = q.RecordCount();
    if (toLast) {
        grid.setFocus();
        t.restart();
        grid.KeyDown(Qt::Key_End, Qt::ControlModifier); // Ctrl+End: the last record
        waitPainted(grid.viewport(), watch);
        fig.lastMs = t.nsecsElapsed() / 1e6;
        fig.lastMB = rssMB();
        fig.lastRows = q.RecordCount();
        fig.current = grid.CurrentRecord();
    }
    return fig;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    ensureTable(rows);
    const double baseMB = rssMB();

    // A first run on a few rows builds the widgets' and fonts' caches, as a running program has
    // them; then the first screen is taken three times (the median is shown) and the last run
    // goes on to the last row.
    measure<TkvDBGridV>(false, "SELECT * FROM kv_bench_dbgrid WHERE id <= 100 ORDER BY id");
    measure<TkvDBGridH>(false, "SELECT * FROM kv_bench_dbgrid WHERE id <= 100 ORDER BY id");
    auto median = [](std::vector<Figures> runs) {
        std::sort(runs.begin(), runs.end(), [](const Figures &a, const Figures &b) { return a.firstMs < b.firstMs; });
        return runs[runs.size() / 2];
    };
    std::vector<Figures> vr, hr;
    for (int i = 0; i < 2; ++i) {
        vr.push_back(measure<TkvDBGridV>(false));
        hr.push_back(measure<TkvDBGridH>(false));
    }
    hr.push_back(measure<TkvDBGridH>(false));
    const Figures last = measure<TkvDBGridV>(true);
    vr.push_back(last);
    Figures v = median(vr);
    v.lastMs = last.lastMs;
    v.lastMB = last.lastMB;
    v.lastRows = last.lastRows;
    v.current = last.current;
    v.firstMB = last.firstMB; // memory figures from the one run that goes on to the last row
    const Figures h = median(hr);

    std::printf("table kv_bench_dbgrid: %d rows, 8 columns; resident memory before the grids: %.1f MB\n", rows, baseMB);
    std::printf("\n%-58s %10s %12s %10s\n", "measurement", "time (ms)", "memory (MB)", "rows read");
    std::printf("%-58s %10.1f %12.1f %10d\n", "record-per-row grid: first painted screen (median of 3)", v.firstMs, v.firstMB, v.firstRows);
    std::printf("%-58s %10.1f\n", "  of which: query open (first rows)", v.openMs);
    std::printf("%-58s %10.1f\n", "  of which: binding the grid", v.bindMs - v.openMs);
    std::printf("%-58s %10.1f %12.1f %10d\n", "record-per-row grid: Ctrl+End to the last row, painted", v.lastMs,
                v.lastMB, v.lastRows);
    std::printf("%-58s %10.1f %12s %10d\n", "record-per-column grid: first painted screen (median of 3)", h.firstMs, "", h.firstRows);
    std::printf("\ncurrent record after Ctrl+End: %d of %d; first screen goal < 100 ms: %s\n", v.current + 1, rows,
                v.firstMs < 100 && h.firstMs < 100 ? "met" : "NOT met");
    return 0;
}

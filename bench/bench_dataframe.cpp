// The data frame on a 1,000,000-row table: time to the first screen, time to reach the last row,
// and resident memory at both points; then the spreadsheet output of those rows, beside the
// spreadsheet library writing the same values from memory and beside psql's "\copy ... to csv",
// with the memory the output added.
//
// Usage: bench_dataframe [rows]   (default 1,000,000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh starts a
// throwaway server and sets them). The table kv_bench_frame is made once and kept.
#include "kvbench.h"
#include "kvdb.h"
#include "kvxlsx_stream.h"
#include "rdata.h"
#include "rdata_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double peakMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Forgets the peak so far, so the next peak belongs to what follows.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void ensureTable(int rows)
{
    KvBenchEnsureTable("kv_bench_frame", rows,
                       "SELECT i AS id, md5(i::text) AS code, (i * 7)::numeric(12,2) AS amount, '品目' || i AS label,"
                       " (i % 1000)::int AS bucket FROM generate_series(1, %1) i");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    ensureTable(rows);
    const QString sql = QStringLiteral("SELECT id, code, amount, label, bucket FROM kv_bench_frame ORDER BY id");

    TkvConnection conn;
    conn.SetParam(QStringLiteral("Server"), env("PGHOST", "127.0.0.1"));
    conn.SetParam(QStringLiteral("Port"), env("PGPORT", "5432"));
    conn.SetParam(QStringLiteral("Database"), env("PGDATABASE", "postgres"));
    conn.SetParam(QStringLiteral("User_Name"), env("PGUSER"));
    conn.SetParam(QStringLiteral("Password"), env("PGPASSWORD"));
    conn.Open();

    QWidget owner;
    owner.setObjectName(QStringLiteral("frmTable_bench"));
    owner.resize(1000, 700);
    auto *frame = new TfraData(&owner);
    frame->resize(1000, 700);
    frame->SetConnection(&conn);
    owner.show();
    const double rss0 = rssMB();

    // Data page: first screen.
    QElapsedTimer t;
    t.start();
    frame->SetSQL(sql);
    frame->Prepare();
    frame->Open();
    frame->grdData1->repaint();
    const double firstMs = t.nsecsElapsed() / 1e6;
    const double rssFirst = rssMB();

    // Scroll to the end (the grid's own Ctrl+End).
    t.restart();
    frame->grdData1->setFocus();
    frame->grdData1->KeyDown(Qt::Key_End, Qt::ControlModifier);
    frame->grdData1->repaint();
    const double endMs = t.nsecsElapsed() / 1e6;
    const double rssEnd = rssMB();
    std::printf("data page, %d rows: first screen %.1f ms (goal < 100 ms), scroll to end %.0f ms, "
                "rows fetched %d\n", rows, firstMs, endMs, frame->qryData->RecordCount());
    std::printf("  memory: start %.0f MB, first screen %.0f MB, at the end %.0f MB\n", rss0, rssFirst, rssEnd);

    QTemporaryDir dir;
    // Spreadsheet output through the frame (cursor reads, streamed sheet).
    resetPeak();
    const double before = rssMB();
    TDataSheetSettings s;
    s.FileName = dir.path() + QStringLiteral("/frame.xlsx");
    t.restart();
    const TDataOutputResult r = WriteDataSheet(*frame, s);
    const double frameMs = t.nsecsElapsed() / 1e6;
    const double framePeak = peakMB() - before;

    // The library alone: the same values from memory (read beforehand, not timed).
    std::vector<std::vector<QByteArray>> values;
    {
        TkvQuery q;
        q.SetConnection(&conn);
        q.SetReadOnly(true);
        q.SetFetchSize(-1);
        q.SetSQL(sql);
        q.Open();
        values.reserve(size_t(q.RecordCount()));
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<QByteArray> row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.TextBytes(i).toByteArray());
            values.push_back(std::move(row));
        }
    }
    t.restart();
    {
        TkvXlsxStreamWriter w(dir.path() + QStringLiteral("/lib.xlsx"), QString());
        const bool text[] = {false, true, false, true, false};
        for (int c = 0; c < 5; ++c)
            w.SetColumn(c + 1, 10, text[c]);
        const char *titles[] = {"id", "code", "amount", "label", "bucket"};
        for (int c = 0; c < 5; ++c)
            w.WriteText(1, c + 1, titles[c]);
        int row = 2;
        for (const auto &v : values) {
            for (int c = 0; c < 5; ++c) {
                if (text[c])
                    w.WriteText(row, c + 1, v[size_t(c)]);
                else
                    w.WriteNumber(row, c + 1, v[size_t(c)].toDouble());
            }
            ++row;
        }
        w.Close();
    }
    const double libMs = t.nsecsElapsed() / 1e6;
    values.clear();
    values.shrink_to_fit();

    // psql's \copy to CSV.
    t.restart();
    QProcess psql;
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-c"),
                                        QStringLiteral("\\copy (") + sql + QStringLiteral(") to '") + dir.path()
                                            + QStringLiteral("/psql.csv' csv")});
    psql.waitForFinished(-1);
    const double psqlMs = t.nsecsElapsed() / 1e6;

    std::printf("spreadsheet output, %lld rows: frame %.0f ms, library alone from memory %.0f ms "
                "(ratio %.2f, goal <= 1.3), psql \\copy to csv %.0f ms\n",
                r.Written, frameMs, libMs, libMs > 0 ? frameMs / libMs : 0.0, psqlMs);
    std::printf("  memory added by the output (peak): %.1f MB\n", framePeak);
    return 0;
}

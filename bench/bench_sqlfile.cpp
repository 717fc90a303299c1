// A large SQL file in the SQL window: the time from the open until the text is in the editor and
// the longest stretch in which the window handled no events while it loaded (the pieces go in
// one after another with the status bar's count and the Escape poll between them); then, on the
// loaded text, the processor time the program takes while nobody touches it and the time from a
// key press to its paint (goal: under 50 ms). The same text in the editor control alone (the
// bare QsciScintilla, and TkvMemo outside any window) is the reference beside it.
//
// Usage: bench_sqlfile [megabytes] [keys]   (default 50 MB, 12 keys)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets
// them); the window needs a connection window to belong to.
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvbench.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace {

// Runs the event loop for Ms milliseconds.
void idle(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core the program takes while the event loop runs untouched for two seconds.
double idleLoad()
{
    const double cpu = KvBenchCpuMs();
    QElapsedTimer wall;
    wall.start();
    idle(2000);
    return 100.0 * (KvBenchCpuMs() - cpu) / double(wall.elapsed());
}

struct TKeyFigures {
    double median = 0, worst = 0;
};

// Keys typed into Editor (which has the focus) at random moments, each measured from the moment
// it is queued until the editor has painted the change; the event loop runs between them as it
// does while a user types, timers included.
TKeyFigures keyToPaint(QsciScintilla *Editor, int Keys)
{
    Editor->setCursorPosition(Editor->lines() / 2, 0);
    Editor->ensureCursorVisible();
    idle(300);
    QElapsedTimer t;
    qint64 paintedAt = -1;
    const auto painted = QObject::connect(Editor, &QsciScintillaBase::SCN_PAINTED, [&] {
        if (paintedAt < 0 && t.isValid())
            paintedAt = t.nsecsElapsed();
    });
    QList<double> times;
    for (int k = 0; k < Keys; ++k) {
        idle(50 + int(QRandomGenerator::global()->bounded(300)));
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Editor;
        paintedAt = -1;
        t.start();
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        while (paintedAt < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times << paintedAt / 1e6;
    }
    QObject::disconnect(painted);
    TKeyFigures f;
    f.median = KvBenchMedian(times);
    f.worst = *std::max_element(times.begin(), times.end());
    return f;
}

void printEditor(const char *Name, double LoadMs, const TKeyFigures &Keys, double Load)
{
    std::printf("%-34s load %8.0f ms   key to paint median %8.1f ms, worst %8.1f ms   idle %5.1f %% of a core\n", Name,
                LoadMs, Keys.median, Keys.worst, Load);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;
    const int keys = argc > 2 ? std::atoi(argv[2]) : 12;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.sql"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray line("INSERT INTO kv_bench_file VALUES (123456, 'a line of a large generated script', now());\n");
        const qint64 total = qint64(megabytes) << 20;
        for (qint64 written = 0; written < total; written += line.size())
            f.write(line);
    }

    KvSubInitialize();
    Option.SQLBuf = 0;
    std::printf("file %d MB\n", megabytes);

    // The reference: the same text in the editor control alone.
    QString text;
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        text = QString::fromUtf8(f.readAll());
    }
    {
        QsciScintilla bare;
        bare.setUtf8(true);
        bare.resize(900, 600);
        bare.show();
        bare.activateWindow();
        bare.setFocus();
        QElapsedTimer t;
        t.start();
        bare.setText(text);
        QCoreApplication::processEvents();
        const double load = t.elapsed();
        const TKeyFigures k = keyToPaint(&bare, keys);
        printEditor("QsciScintilla alone", load, k, idleLoad());
    }
    {
        QWidget holder;
        holder.resize(900, 600);
        auto *memo = new TkvMemo(&holder);
        ApplyUserFonts(memo);
        memo->resize(900, 600);
        holder.show();
        holder.activateWindow();
        memo->setFocus();
        QElapsedTimer t;
        t.start();
        KvSetEditorText(memo, text);
        QCoreApplication::processEvents();
        const double load = t.elapsed();
        const TKeyFigures k = keyToPaint(memo, keys);
        printEditor("TkvMemo alone", load, k, idleLoad());
    }
    text.clear();

    auto main = std::make_unique<TfrmMain>();
    main->show();
    auto *form = new TfrmObject(main.get(), KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"),
                                KvBenchEnv("PGDATABASE", "postgres"), QStringLiteral("public"), KvBenchEnv("PGUSER", "postgres"),
                                KvBenchEnv("PGPASSWORD"));
    auto *sql = new TfrmSQL(form);
    QCoreApplication::processEvents();

    // The longest time between two turns of the event loop while the file loads.
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
    });
    QElapsedTimer t;
    t.start();
    gap.start();
    tick.start();
    const bool loaded = sql->LoadFiles({file});
    tick.stop();
    const qint64 ms = t.elapsed();
    std::printf("SQL window: loaded %s in %lld ms, %d lines, longest pause %lld ms\n", loaded ? "yes" : "no",
                static_cast<long long>(ms), sql->txtSQL->lines(), static_cast<long long>(longest));
    if (!loaded)
        return 1;

    // Typing into the loaded text, with the main window's edit commands following the editor.
    main->activateWindow();
    sql->txtSQL->setFocus();
    QCoreApplication::processEvents();
    if (QApplication::focusWidget() != sql->txtSQL)
        std::printf("(the SQL editor did not get the focus)\n");
    const TKeyFigures k = keyToPaint(sql->txtSQL, keys);
    printEditor("SQL window (goal: under 50 ms)", double(ms), k, idleLoad());
    return 0;
}

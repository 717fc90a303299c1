// Loading a large SQL file into the SQL window: the time from the open until the text is in the
// editor, and the longest stretch in which the window handled no events (the pieces go in one
// after another with the status bar's count and the Escape poll between them).
//
// Usage: bench_sqlfile [megabytes]   (default 50)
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
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;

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
    std::printf("file %d MB, loaded %s in %lld ms, %d lines, longest pause %lld ms\n", megabytes, loaded ? "yes" : "no",
                static_cast<long long>(ms), sql->txtSQL->lines(), static_cast<long long>(longest));
    return loaded ? 0 : 1;
}

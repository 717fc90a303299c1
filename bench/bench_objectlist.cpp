// Object list of a connection window on a large catalogue: 20,000 tables with their primary-key
// indexes and constraints and a few hundred functions in one schema. For each list it prints the
// time from the list request (ShowObject) to the filled, sorted list, and the time of the same
// catalogue statements alone through psql (its own "\timing", so without psql's start-up).
//
// Usage: bench_objectlist [tables] [functions]   (default 20000 and 300)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE; bench/run.sh starts a
// throwaway server and sets them. The benchmark works in a database of its own, kv_bench_objlist,
// which it makes again on every run (unless KV_BENCH_REUSE=1). KV_BENCH_ONLY=pattern measures
// only the lists whose title matches the regular expression; KV_BENCH_DETAIL=1 prints each
// session's times on stderr.
#include "fmain.h"
#include "kvbench.h"
#include "kvdb_stats.h"
#include "fobject.h"
#include "fobject_catalog.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *kDatabase = "kv_bench_objlist";
const char *kSchema = "bench";

void createCatalogue(int tables, int functions)
{
    PGconn *admin = KvBenchConnect(nullptr); // PGDATABASE
    KvBenchExec(admin, "SET client_min_messages = warning");
    KvBenchExec(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    KvBenchExec(admin, std::string("CREATE DATABASE ") + kDatabase);
    PQfinish(admin);

    PGconn *c = KvBenchConnect(kDatabase);
    QElapsedTimer t;
    t.start();
    KvBenchExec(c, std::string("CREATE SCHEMA ") + kSchema);
    // Batches of a thousand tables per transaction keep the lock table small.
    for (int from = 1; from <= tables; from += 1000) {
        const int to = std::min(tables, from + 999);
        KvBenchExec(c, "DO $$ BEGIN FOR i IN " + std::to_string(from) + ".." + std::to_string(to) +
                    " LOOP EXECUTE format('CREATE TABLE bench.t%s (id integer PRIMARY KEY, name text, amount numeric(10,2))', i);"
                    " IF i % 10 = 0 THEN EXECUTE format('COMMENT ON TABLE bench.t%s IS %L', i, 'table ' || i); END IF;"
                    " END LOOP; END $$");
    }
    KvBenchExec(c, "DO $$ BEGIN FOR i IN 1.." + std::to_string(functions) +
                " LOOP EXECUTE format('CREATE FUNCTION bench.f%s(a integer, b text, OUT c numeric) LANGUAGE sql"
                " AS $f$ SELECT 1::numeric $f$', i); END LOOP; END $$");
    KvBenchExec(c, "ANALYZE");
    std::printf("catalogue: %d tables (each with a primary-key index and constraint), %d functions in schema %s;"
                " made in %.1f s\n",
                tables, functions, kSchema, t.elapsed() / 1000.0);
    PQfinish(c);
}

// Runs the statements through one psql session with "\timing": first, untimed, the statements the
// connection window's session ran before (what a session has read changes how fast the server
// answers: its caches grow) and one run to warm the new session's catalogue caches, then `runs`
// timed runs. Returns the time of each timed run (the sum over its statements) as psql reports it.
QList<double> psqlTimes(const QStringList &statements, int runs, const QStringList &before)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("q.sql"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("\\o /dev/null\n");
    for (const QString &s : before + statements)
        f.write(s.toUtf8() + ";\n");
    f.write("\\timing on\n");
    for (int i = 0; i < runs; ++i)
        for (const QString &s : statements)
            f.write(s.toUtf8() + ";\n");
    f.close();
    const QString bin = KvBenchEnv("KV_PG_BINDIR");
    QProcess p;
    p.start(bin.isEmpty() ? QStringLiteral("psql") : bin + QStringLiteral("/psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-d"),
             QString::fromLatin1(kDatabase), QStringLiteral("-f"), file});
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitCode() != 0)
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    QList<double> each;
    static const QRegularExpression re(QStringLiteral("Time: ([0-9.]+) ms"));
    int n = 0;
    double sum = 0;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        sum += it.next().captured(1).toDouble();
        if (++n == statements.size()) {
            each << sum;
            n = 0;
            sum = 0;
        }
    }
    return each;
}

// The breakdown of one list: its steps' times over all its timed runs, in ms.
struct Breakdown {
    QList<double> prepare, typeNames, open, rows, show, waited, cpu, sessionCpu, sessionTypeNames;
};

// Runs the statements through the connection window's own session, straight through libpq: sent
// as the list sends them and their rows read and dropped, as the list reads them (the type names
// in one piece, the list's rows one by one). The server's time for the same statements in the
// same session, with nothing done on the rows: what the list adds to the query, apart from what
// another session's state makes the server do differently. typeNames: the time of the type-name
// statement alone, when there is one (it comes first).
QList<double> sessionTimes(PGconn *c, const QStringList &statements, bool typeNamesFirst, int runs,
                           QList<double> *cpu = nullptr, QList<double> *typeNames = nullptr)
{
    QList<double> each;
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = KvBenchCpuMs();
        QElapsedTimer t;
        t.start();
        for (qsizetype k = 0; k < statements.size(); ++k) {
            const QString &s = statements[k];
            const bool whole = typeNamesFirst && k == 0;
            if (!PQsendQuery(c, s.toUtf8().constData()) || (!whole && !PQsetSingleRowMode(c))) {
                std::fprintf(stderr, "%s", PQerrorMessage(c));
                return {};
            }
            while (PGresult *r = PQgetResult(c))
                PQclear(r);
            if (whole && typeNames)
                *typeNames << t.nsecsElapsed() / 1e6;
        }
        each << t.nsecsElapsed() / 1e6;
        if (cpu)
            *cpu << KvBenchCpuMs() - cpu0;
    }
    return each;
}

QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

struct Case {
    const char *title;
    QString kind;   // "" = the schema node (every kind)
    bool treeData;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of the run stay in a folder of their own.
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());

    const int tables = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int functions = argc > 2 ? std::atoi(argv[2]) : 300;
    // KV_BENCH_REUSE=1 measures again on the catalogue of an earlier run.
    if (qEnvironmentVariable("KV_BENCH_REUSE") != QLatin1String("1"))
        createCatalogue(tables, functions);

    KvSubInitialize();
    KvResetOptions();
    Option.ShowLevel1 = true;
    auto *main = new TfrmMain;
    main->show();
    // Each session runs on whatever processor the system gives its server process, and on a
    // shared machine one processor can be markedly slower than the others. Both sides are
    // therefore measured over the same number of fresh sessions: kSessions connection windows
    // (one server session each) against kSessions psql sessions, kRuns timed runs in each.
    const int kSessions = 4, kRuns = 3;
    QList<TfrmObject *> windows;
    for (int i = 0; i < kSessions; ++i)
        windows << new TfrmObject(main, KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"), QString::fromLatin1(kDatabase),
                                  QString::fromLatin1(kSchema), KvBenchEnv("PGUSER", "postgres"), KvBenchEnv("PGPASSWORD"));
    QCoreApplication::processEvents();

    const Case cases[] = {
        {"TABLE list (simple columns)", QStringLiteral("TABLE"), false},
        {"TABLE list (detailed columns)", QStringLiteral("TABLE"), true},
        {"INDEX list (detailed columns)", QStringLiteral("INDEX"), true},
        {"FUNCTION list (detailed columns)", QStringLiteral("FUNCTION"), true},
        {"schema node: every kind", QString(), false},
    };
    std::printf("\n%-33s %6s  %-11s  %-25s  %-25s\n", "", "", "list (ms)", "psql (ms)", "same session (ms)");
    std::printf("%-33s %6s  %5s %5s  %5s %5s %6s %6s  %5s %5s %6s %6s\n", "list", "rows", "best", "med.", "best", "med.",
                "ratio", "(med.)", "best", "med.", "ratio", "(med.)");
    const QString only = KvBenchEnv("KV_BENCH_ONLY");
    const bool detail = KvBenchEnv("KV_BENCH_DETAIL") == QLatin1String("1");
    QStringList history; // the statements of the lists measured before
    QList<QPair<QString, Breakdown>> breakdowns;
    QList<QPair<double, double>> totals; // median list and same-session times
    for (const Case &c : cases) {
        if (!only.isEmpty() && !QRegularExpression(only).match(QString::fromLatin1(c.title)).hasMatch())
            continue;
        Option.TreeData = c.treeData;
        QList<double> list, psql, session;
        Breakdown parts;
        int rows = 0;
        for (TfrmObject *f : windows) {
            // The user works in the window in front.
            f->setFocus();
            if (auto *sub = qobject_cast<QMdiSubWindow *>(f->parentWidget()))
                main->mdiArea->setActiveSubWindow(sub);
            QCoreApplication::processEvents();
            QTreeWidgetItem *node = child(f->lstTree->topLevelItem(0), QString::fromLatin1(kSchema));
            if (!c.kind.isEmpty())
                node = child(node, c.kind);
            // The tree's own change event would fill the list a moment later; the measurement
            // calls the fill itself, as that event does.
            f->lstTree->blockSignals(true);
            f->lstTree->setCurrentItem(node);
            f->lstTree->blockSignals(false);

            // The same statements as the list sends: the type names (routine and all-kinds
            // lists) and the list itself.
            TkvObjectListRequest r;
            r.Kind = c.kind.isEmpty() ? QStringLiteral("%") : c.kind;
            r.SchemaCondition = QStringLiteral("LIKE ") + QuoteLiteral(QString::fromLatin1(kSchema));
            r.TreeData = c.treeData;
            r.DBName = f->DBName;
            r.DBVer = f->DBVer;
            r.ServerVersion = f->ServerVersion;
            r.PostgresPlus = f->g_bPostgresPlus;
            QStringList statements;
            const bool typeNames = r.Kind == QLatin1String("%") || r.Kind == QLatin1String("FUNCTION");
            if (typeNames)
                statements << ObjectListTypeNamesSQL(r.SchemaCondition);
            statements << ObjectListStatement(r).join(QStringLiteral("\n"));

            f->ShowObject(false); // warm-up, as psql's untimed run
            // The list and the same statements alone take turns, each after the same idle time:
            // a server process that has just answered answers faster than one that waited.
            for (int i = 0; i < kRuns; ++i) {
                // Idle time between two requests, as a user gives it (the old rows are freed then).
                QCoreApplication::processEvents();
                const double cpu0 = KvBenchCpuMs();
                // The data layer counts its waits for the breakdown (two clock readings a wait).
                KvDbStats db;
                KvDbStats::Current = &db;
                QElapsedTimer t;
                t.start();
                f->ShowObject(false);
                list << t.nsecsElapsed() / 1e6;
                KvDbStats::Current = nullptr;
                parts.cpu << KvBenchCpuMs() - cpu0;
                rows = f->ObjectCount();
                const TfrmObject::TkvFillSteps s = f->LastFillSteps();
                parts.prepare << s.Prepared;
                parts.typeNames << s.TypeNames - s.Prepared;
                parts.open << s.Opened - s.TypeNames;
                parts.rows << s.Read - s.Opened;
                parts.show << s.Done - s.Read;
                parts.waited << s.Waited;
                QCoreApplication::processEvents();
                session << sessionTimes(f->dbsMain->Handle(), statements, typeNames, 1, &parts.sessionCpu, &parts.sessionTypeNames);
            }
            psql << psqlTimes(statements, kRuns, history);
            if (f == windows.last())
                history << statements;
            if (detail) {
                std::fprintf(stderr, "  %s, session %d: list", c.title, int(windows.indexOf(f)) + 1);
                for (qsizetype i = list.size() - kRuns; i < list.size(); ++i)
                    std::fprintf(stderr, " %.1f", list[i]);
                std::fprintf(stderr, "; session");
                for (qsizetype i = std::max<qsizetype>(0, session.size() - kRuns); i < session.size(); ++i)
                    std::fprintf(stderr, " %.1f", session[i]);
                std::fprintf(stderr, "; psql");
                for (qsizetype i = std::max<qsizetype>(0, psql.size() - kRuns); i < psql.size(); ++i)
                    std::fprintf(stderr, " %.1f", psql[i]);
                std::fprintf(stderr, "\n");
            }
        }
        std::printf("%-33s %6d  %5.1f %5.1f  %5.1f %5.1f %6.2f %6.2f  %5.1f %5.1f %6.2f %6.2f\n", c.title, rows, KvBenchBest(list),
                    KvBenchMedian(list), KvBenchBest(psql), KvBenchMedian(psql), KvBenchBest(list) / KvBenchBest(psql), KvBenchMedian(list) / KvBenchMedian(psql),
                    KvBenchBest(session), KvBenchMedian(session), KvBenchBest(list) / KvBenchBest(session), KvBenchMedian(list) / KvBenchMedian(session));
        breakdowns << qMakePair(QString::fromLatin1(c.title), parts);
        totals << qMakePair(KvBenchMedian(list), KvBenchMedian(session));
    }
    // Where the list's time goes, beside the statements' own time in the same session.
    std::printf("\n%-33s %7s %7s %7s | %6s %6s %6s %6s %7s %6s %7s | %7s %7s\n", "breakdown (medians, ms)", "list", "stmts",
                "own", "prep.", "types", "(st.)", "open", "rows", "show", "waited", "cpu", "cpu st.");
    for (qsizetype i = 0; i < breakdowns.size(); ++i) {
        const Breakdown &b = breakdowns[i].second;
        std::printf("%-33s %7.1f %7.1f %7.1f | %6.1f %6.1f %6.1f %6.1f %7.1f %6.1f %7.1f | %7.1f %7.1f\n",
                    breakdowns[i].first.toUtf8().constData(), totals[i].first, totals[i].second,
                    totals[i].first - totals[i].second, KvBenchMedian(b.prepare), KvBenchMedian(b.typeNames),
                    b.sessionTypeNames.isEmpty() ? 0.0 : KvBenchMedian(b.sessionTypeNames), KvBenchMedian(b.open), KvBenchMedian(b.rows), KvBenchMedian(b.show), KvBenchMedian(b.waited),
                    KvBenchMedian(b.cpu), KvBenchMedian(b.sessionCpu));
    }
    std::printf("\nlist: ShowObject from the request to the filled and sorted list (Progress on, the default).\n"
                "psql: the same statements (-A -t) in a psql session that first ran, untimed, the statements the\n"
                "  window's session ran before them, as psql's \\timing reports them (server and transfer, output\n"
                "  to /dev/null).\n"
                "same session: the same statements sent through the window's own connection with libpq, rows\n"
                "  read and dropped (the server's time in the list's own session), taking turns with the list.\n"
                "Best and median over %d sessions x %d runs on each side; ratio = list / the other.\n"
                "Breakdown: list and stmts are the medians above (same session); own = list - stmts, the\n"
                "  window's own work. The list's steps: prep. (old rows out, columns set up), types (the type\n"
                "  names of routine lists read; (st.) the same statement alone), open (the statement sent, its first rows read), rows (every\n"
                "  row read and made, with the rows shown while read), show (sorted and shown at the end);\n"
                "  waited: of all of it, the time spent waiting for the server's answers. cpu: this process's\n"
                "  processor time during the list, and during the same statements alone (cpu st.).\n"
                "Goal: list <= 1.25 x the same statements in the same session (median).\n",
                kSessions, kRuns);
    main->mdiArea->closeAllSubWindows();
    delete main;
    KvSubFinalize();
    return 0;
}

// The object comparison window: two schemas of N tables each (default 5,000), every table with a
// primary key and an index, a view and a function per 100 tables, one table in ten different on
// the second side. Prints the comparison's time and the statements its connection sent, beside
// pg_dump --schema-only of each schema in the same run, and the statements counted again for a
// tenth of the tables, but at least 100 so that every kind is there (the same number at both
// sizes is the goal; time no longer than the two dumps together).
//
// Usage: bench_comp [tables]   (default 5000)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD (bench/run.sh sets them); pg_dump is
// taken from KV_PG_BINDIR or the PATH.
#include "faggregate.h"
#include "fcomp.h"
#include "findex.h"
#include "fmain.h"
#include "fobject.h"
#include "fsource.h"
#include "ftable.h"
#include "fview.h"
#include "kvbench.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

std::string dbName(int Tables)
{
    return "kv_bench_comp_" + std::to_string(Tables);
}

// The two schemas of the database, made once and kept between runs.
void ensureDatabase(int Tables)
{
    const std::string db = dbName(Tables);
    PGconn *c = KvBenchConnect("postgres");
    PGresult *r = PQexec(c, ("SELECT 1 FROM pg_database WHERE datname = '" + db + "'").c_str());
    const bool have = PQntuples(r) == 1;
    PQclear(r);
    if (have) {
        PQfinish(c);
        return;
    }
    KvBenchExec(c, "CREATE DATABASE " + db);
    PQfinish(c);
    c = KvBenchConnect(db.c_str());
    KvBenchExec(c, "SET client_min_messages = warning");
    for (const char *s : {"s1", "s2"}) {
        const std::string schema(s);
        const bool second = schema == "s2";
        KvBenchExec(c, "CREATE SCHEMA " + schema);
        std::string batch;
        for (int i = 1; i <= Tables; ++i) {
            const std::string t = schema + ".t" + std::to_string(i);
            batch += "CREATE TABLE " + t + " (id integer PRIMARY KEY, a integer NOT NULL, b text" +
                     (second && i % 10 == 0 ? ", c date" : "") + ");";
            batch += "CREATE INDEX t" + std::to_string(i) + "_a ON " + t + " (a);";
            if (i % 100 == 0) {
                batch += "CREATE VIEW " + schema + ".v" + std::to_string(i) + " AS SELECT id, a FROM " + t + ";";
                batch += "CREATE FUNCTION " + schema + ".fn" + std::to_string(i) +
                         "(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1 + " + std::to_string(i) + "';";
            }
            if (i % 500 == 0) {
                KvBenchExec(c, "BEGIN;" + batch + "COMMIT");
                batch.clear();
            }
        }
        if (!batch.empty())
            KvBenchExec(c, "BEGIN;" + batch + "COMMIT");
    }
    KvBenchExec(c, "ANALYZE");
    PQfinish(c);
}

struct TCompRun {
    double Ms = 0;
    double CpuMs = 0; // this process's own processor time: the rest is waiting, mostly for the server
    quint64 Statements = 0;
    int Rows = 0;
};

TCompRun runComparison(TfrmMain *Main, int Tables)
{
    auto *form = new TfrmObject(Main, KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"),
                                QString::fromStdString(dbName(Tables)), QStringLiteral("public"),
                                KvBenchEnv("PGUSER", "postgres"), KvBenchEnv("PGPASSWORD"));
    TfrmComp *w = TfrmComp::ShowWindow(form);
    w->SetSide(1, form, QStringLiteral("s1"));
    w->SetSide(2, form, QStringLiteral("s2"));
    QCoreApplication::processEvents();
    TCompRun r;
    const quint64 before = form->dbsMain->StatementCount();
    QElapsedTimer t;
    const double cpu0 = KvBenchCpuMs();
    t.start();
    w->ExecCompare();
    r.Ms = t.nsecsElapsed() / 1e6;
    r.CpuMs = KvBenchCpuMs() - cpu0;
    r.Statements = form->dbsMain->StatementCount() - before;
    r.Rows = int(w->Results().size());
    w->CloseWindow();
    form->close();
    QCoreApplication::processEvents();
    return r;
}

double runDump(int Tables, const char *Schema)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"), {KvBenchEnv("KV_PG_BINDIR")});
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {QStringLiteral("--schema-only"), QStringLiteral("-n"), QString::fromLatin1(Schema),
                      QString::fromStdString(dbName(Tables))});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int tables = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int small = std::min(tables, std::max(100, tables / 10));
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());
    KvSubInitialize();
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterViewWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    TkvDialogHookScope answer([](TkvDialogRequest &) { return IDOK; });
    ensureDatabase(tables);
    ensureDatabase(small);
    int rc = 0;
    {
        auto main = std::make_unique<TfrmMain>();
        main->show();
        // Untimed: one dump of both schemas first, so that the comparison and the dumps both read
        // a server whose catalogue is in memory (the first reader of a new cluster loads it).
        runDump(tables, "s1");
        runDump(tables, "s2");
        const TCompRun big = runComparison(main.get(), tables);
        const double dump1 = runDump(tables, "s1");
        const double dump2 = runDump(tables, "s2");
        const TCompRun little = runComparison(main.get(), small);
        std::printf("comparison of %d tables per schema: %.0f ms (processor %.0f ms), %llu statements, %d rows\n", tables,
                    big.Ms, big.CpuMs, static_cast<unsigned long long>(big.Statements), big.Rows);
        std::printf("pg_dump --schema-only of both schemas: %.0f ms (%.0f + %.0f)\n", dump1 + dump2, dump1, dump2);
        std::printf("comparison of %d tables per schema: %.0f ms, %llu statements, %d rows\n", small, little.Ms,
                    static_cast<unsigned long long>(little.Statements), little.Rows);
        std::printf("time / pg_dump: %.2f (goal <= 0.9); statements %s with the size\n", big.Ms / (dump1 + dump2),
                    big.Statements == little.Statements ? "do not grow" : "grow");
    }
    KvSubFinalize();
    return rc;
}

// The table window on a large table: 200 columns, 40 indexes, 20 constraints and 10 triggers. It
// prints the time to open the window (construction and the first load) and to read it again
// (the reload of every page change), with the number of statements each sends, beside the same
// catalogue statements sent bare through libpq in the window's own session. A second table with
// the same dependents but eight columns in every index shows that the number of statements does
// not grow with the index columns.
//
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE; bench/run.sh starts a
// throwaway server and sets them. The benchmark works in a database of its own, kv_bench_table,
// made again on every run.
#include "fmain.h"
#include "kvbench.h"
#include "fobject.h"
#include "ftable.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "rstorage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *kDatabase = "kv_bench_table";

// One table of 200 columns with 40 indexes of IndexColumns columns each, 20 constraints (primary
// key, 9 CHECK, 5 UNIQUE, 5 foreign keys) and 10 triggers.
std::string tableScript(const std::string &name, int IndexColumns)
{
    std::string s = "CREATE TABLE bench." + name + " (id integer PRIMARY KEY";
    for (int i = 1; i < 200; ++i)
        s += ", c" + std::to_string(i) + (i % 3 == 0 ? " text" : i % 3 == 1 ? " integer" : " numeric(10,2)") +
             (i % 7 == 0 ? " DEFAULT 0" : "");
    s += ");\n";
    for (int i = 1; i <= 9; ++i)
        s += "ALTER TABLE bench." + name + " ADD CONSTRAINT " + name + "_chk" + std::to_string(i) + " CHECK (c" +
             std::to_string(i * 3 + 1) + " > 0);\n";
    for (int i = 1; i <= 5; ++i)
        s += "ALTER TABLE bench." + name + " ADD CONSTRAINT " + name + "_uq" + std::to_string(i) + " UNIQUE (c" +
             std::to_string(i * 3 + 100) + ");\n";
    for (int i = 1; i <= 5; ++i)
        s += "ALTER TABLE bench." + name + " ADD CONSTRAINT " + name + "_fk" + std::to_string(i) + " FOREIGN KEY (c" +
             std::to_string(i * 3 + 40) + ") REFERENCES bench.ref (id);\n";
    for (int i = 1; i <= 40; ++i) {
        std::string cols;
        for (int k = 0; k < IndexColumns; ++k)
            cols += (k ? ", c" : "c") + std::to_string(1 + (i * 4 + k) % 199);
        s += "CREATE INDEX " + name + "_ix" + std::to_string(i) + " ON bench." + name + " (" + cols + ");\n";
    }
    for (int i = 1; i <= 10; ++i)
        s += "CREATE TRIGGER " + name + "_tg" + std::to_string(i) + " BEFORE UPDATE ON bench." + name +
             " FOR EACH ROW EXECUTE FUNCTION bench.trg();\n";
    return s;
}

void createCatalogue()
{
    PGconn *admin = KvBenchConnect(nullptr); // PGDATABASE
    KvBenchExec(admin, "SET client_min_messages = warning");
    KvBenchExec(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    KvBenchExec(admin, std::string("CREATE DATABASE ") + kDatabase);
    PQfinish(admin);
    PGconn *c = KvBenchConnect(kDatabase);
    KvBenchExec(c, "CREATE SCHEMA bench; CREATE TABLE bench.ref (id integer PRIMARY KEY);"
            "CREATE FUNCTION bench.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;");
    KvBenchExec(c, tableScript("big", 2));
    KvBenchExec(c, tableScript("wide", 8));
    KvBenchExec(c, "ANALYZE");
    PQfinish(c);
}

// The catalogue statements of one load with their values, as the window sends them.
struct Statement {
    QByteArray sql;
    QList<QByteArray> values;
};

QList<Statement> loadStatements(TfrmTable *w)
{
    QList<Statement> out;
    auto add = [&out](TkvQuery *q, const QStringList &values) {
        Statement s;
        s.sql = RewriteSQLParams(q->SQL(), nullptr).toUtf8();
        for (const QString &v : values)
            s.values << v.toUtf8();
        out << s;
    };
    add(w->qryTable, {w->Schema(), w->ObjectName()});
    // The storage frame reads its two statements only once its page is shown.
    if (w->fraStorage) {
        add(w->fraStorage->qryVacuum, {w->Schema(), w->ObjectName()});
        add(w->fraStorage->qryPartition, {w->Schema(), w->ObjectName()});
    }
    add(w->qryColumn, {w->Schema(), w->ObjectName()});
    add(w->qryConst1, {w->Schema(), w->ObjectName()});
    add(w->qryConst2, {w->Schema(), w->ObjectName()});
    add(w->qryConst3, {w->Schema(), w->ObjectName()});
    return out;
}

double bareRun(PGconn *c, const QList<Statement> &statements)
{
    QElapsedTimer t;
    t.start();
    for (const Statement &s : statements) {
        std::vector<const char *> values;
        for (const QByteArray &v : s.values)
            values.push_back(v.constData());
        PGresult *r = PQexecParams(c, s.sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        // Read every value, as the window does.
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                (void)PQgetvalue(r, row, col);
        PQclear(r);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    KvBenchIsolateSettings(settings.path());

    createCatalogue();
    KvSubInitialize();
    KvResetOptions();
    KvRegisterTableWindow();
    auto *main = new TfrmMain;
    main->show();
    auto *f = new TfrmObject(main, KvBenchEnv("PGHOST", "127.0.0.1"), KvBenchEnv("PGPORT", "5432"), QString::fromLatin1(kDatabase),
                             QStringLiteral("bench"), KvBenchEnv("PGUSER", "postgres"), KvBenchEnv("PGPASSWORD"));
    QCoreApplication::processEvents();

    const int kRuns = 9;
    std::printf("\n%-28s %-19s %-19s %-19s %5s %6s %6s\n", "", "open (ms)", "reload (ms)", "bare libpq (ms)", "stmts", "ratio",
                "ratio");
    std::printf("%-28s %9s %9s %9s %9s %9s %9s %5s %6s %6s\n", "table", "best", "median", "best", "median", "best", "median",
                "load", "open", "reload");
    for (const char *name : {"big", "wide"}) {
        QList<double> open, reload, bare;
        quint64 openStatements = 0, reloadStatements = 0;
        QList<Statement> statements;
        for (int i = 0; i < kRuns + 1; ++i) {
            const quint64 before = f->dbsMain->StatementCount();
            QElapsedTimer t;
            t.start();
            auto *w = qobject_cast<TfrmTable *>(f->OpenObject(otTable, QStringLiteral("bench"), QString::fromLatin1(name),
                                                              omDefine, false, 0, 0, QString()));
            const double opened = t.nsecsElapsed() / 1e6;
            if (!w) {
                std::fprintf(stderr, "the window did not open\n");
                return 1;
            }
            openStatements = f->dbsMain->StatementCount() - before;
            QCoreApplication::processEvents();
            const quint64 before2 = f->dbsMain->StatementCount();
            t.restart();
            w->Reload(nullptr);
            const double reloaded = t.nsecsElapsed() / 1e6;
            reloadStatements = f->dbsMain->StatementCount() - before2;
            statements = loadStatements(w);
            const double b = bareRun(f->dbsMain->Handle(), statements);
            if (i > 0) { // the first round warms the caches of both sides
                open << opened;
                reload << reloaded;
                bare << b;
            }
            w->SetModified(false);
            if (QMdiSubWindow *sw = main->SubWindowOf(w))
                sw->close();
            QCoreApplication::processEvents();
        }
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %5llu %6.2f %6.2f\n",
                    name == std::string("big") ? "big (2-column indexes)" : "wide (8-column indexes)", KvBenchBest(open),
                    KvBenchMedian(open), KvBenchBest(reload), KvBenchMedian(reload), KvBenchBest(bare), KvBenchMedian(bare),
                    static_cast<unsigned long long>(reloadStatements), KvBenchMedian(open) / KvBenchMedian(bare),
                    KvBenchMedian(reload) / KvBenchMedian(bare));
        if (openStatements != reloadStatements)
            std::printf("  (opening sent %llu statements)\n", static_cast<unsigned long long>(openStatements));
        if (int(reloadStatements) != statements.size())
            std::printf("  note: the load sent %llu statements, the bare run %d\n",
                        static_cast<unsigned long long>(reloadStatements), int(statements.size()));
    }
    std::printf("\nEach table: 200 columns, 40 indexes, 20 constraints, 10 triggers.\n"
                "open: OpenObject to the loaded window (construction included); reload: one more load (every\n"
                "  page change does one). bare libpq: the same catalogue statements with the same values through\n"
                "  PQexecParams in the window's own session, one after another, every value read (the window\n"
                "  sends its statements at once and makes its controls while the server answers).\n"
                "  stmts: statements of one load.\n"
                "Best and median of %d runs after one warm-up. Goal: open <= 1.5 x bare; stmts the same for\n"
                "  both tables.\n",
                kRuns);
    main->mdiArea->closeAllSubWindows();
    delete main;
    KvSubFinalize();
    return 0;
}

// Code completion on a big schema: the time from the keystroke that asks for completion to the
// filled, shown popup, for a schema of 5,000 tables (each with a primary key, so its object list
// also holds 5,000 indexes and 5,000 constraints), and the time of each keystroke that filters the
// open popup. The lookups' answers are remembered per connection: the first popup reads the
// catalogue, the ones after it come from memory; for comparison the same popup is also timed with
// the remembered answers dropped before each keystroke, and the bare catalogue statement alone.
//
// Usage: bench_codeassist [tables] [repeats]   (defaults 5000 and 20)
// The server comes from PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE (bench/run.sh sets them).
// Runs headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "kvdb.h"
#include "kvevents.h"
#include "kvmemo.h"
#include "kvsub_codeassist.h"
#include "kvsub_codeassist_cache.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

const QString kSchema = QStringLiteral("kv_bench_ca");

QString env(const char *name, const char *def = "")
{
    const QByteArray v = qgetenv(name);
    return QString::fromLocal8Bit(v.isEmpty() ? QByteArray(def) : v);
}

class TBenchWindow : public QWidget {
public:
    TBenchWindow(TkvConnection *c) : FConn(c)
    {
        resize(800, 500);
        auto *lay = new QVBoxLayout(this);
        memo = new TkvMemo(this);
        lay->addWidget(memo);
        query = new TkvQuery(this);
        query->SetConnection(c);
    }
    TkvMemo *memo;
    TkvQuery *query;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_CODEASSIST)) {
            const QPoint p = static_cast<TkvMessageEvent *>(e)->CaretPos();
            ShowCodeAssist(memo, this, query, QStringLiteral("public"), 999999, false, p.x(), p.y(),
                           FConn->ServerVersion());
            return true;
        }
        return QWidget::event(e);
    }

private:
    TkvConnection *FConn;
};

void press(QWidget *w, int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// Drops the generated schema (left over by an earlier run, too) in transactions of 500 tables:
// one DROP of the whole schema needs a lock per table in one transaction.
void dropSchema(TkvConnection &c, int tables)
{
    for (int from = 1; from <= qMax(tables, 5000); from += 500)
        c.Exec(QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP EXECUTE format('DROP TABLE IF EXISTS %3.t_%s', "
                              "lpad(i::text, 5, '0')); END LOOP; EXCEPTION WHEN invalid_schema_name THEN NULL; END $$")
                   .arg(from)
                   .arg(from + 499)
                   .arg(kSchema));
    c.Exec(QStringLiteral("DROP SCHEMA IF EXISTS ") + kSchema + QStringLiteral(" CASCADE"));
}

struct TStats {
    QList<double> ms;
    void add(double v) { ms.append(v); }
    void print(const char *what) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const double median = s.isEmpty() ? 0 : s[s.size() / 2];
        std::printf("%-52s n=%-3lld min %8.1f ms  median %8.1f ms  max %8.1f ms\n", what, qlonglong(s.size()),
                    s.isEmpty() ? 0.0 : s.first(), median, s.isEmpty() ? 0.0 : s.last());
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int tables = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;

    TkvConnection c;
    c.SetParam(QStringLiteral("Server"), env("PGHOST", "127.0.0.1"));
    c.SetParam(QStringLiteral("Port"), env("PGPORT", "5432"));
    c.SetParam(QStringLiteral("User_Name"), env("PGUSER", "postgres"));
    c.SetParam(QStringLiteral("Password"), env("PGPASSWORD"));
    c.SetParam(QStringLiteral("Database"), env("PGDATABASE", "postgres"));
    try {
        c.Open();
        QElapsedTimer setup;
        setup.start();
        dropSchema(c, tables);
        c.Exec(QStringLiteral("CREATE SCHEMA ") + kSchema);
        c.Exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..") + QString::number(tables) +
               QStringLiteral(" LOOP EXECUTE format('CREATE TABLE ") + kSchema +
               QStringLiteral(".t_%s (id int PRIMARY KEY, name text, amount numeric(12,2), created timestamp)', "
                              "lpad(i::text, 5, '0')); END LOOP; END $$"));
        c.Exec(QStringLiteral("ANALYZE"));
        std::printf("schema %s: %d tables made in %.1f s (server %s)\n", qPrintable(kSchema), tables,
                    setup.elapsed() / 1000.0, qPrintable(c.ServerVersionText()));

        ReserveWordList.clear();
        AddDefaultReserveWords(ReserveWordList);
        Option.CodeAssist = true;
        TBenchWindow w(&c);
        ApplyUserFonts(w.memo);
        w.show();
        QCoreApplication::processEvents();

        auto openList = [&](const QString &text) {
            w.memo->CloseCodeAssist();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            w.memo->setText(text);
            w.memo->setCursorPosition(0, int(text.size()));
            w.memo->setFocus();
            QElapsedTimer t;
            t.start();
            press(w.memo, Qt::Key_Period, QStringLiteral("."));
            const double ms = t.nsecsElapsed() / 1e6;
            return ms;
        };

        // Objects of the schema: "kv_bench_ca." lists every object of the schema.
        const quint64 statementsBefore = c.StatementCount();
        const double first = openList(QStringLiteral("SELECT * FROM ") + kSchema);
        const int candidates = w.memo->CodeAssist ? int(w.memo->CodeAssist->CaptionList.size()) : 0;
        std::printf("first lookup (cold): %.1f ms, %d candidates, %d in the list view, %llu statements\n", first,
                    candidates, w.memo->CodeAssist ? w.memo->CodeAssist->topLevelItemCount() : 0,
                    static_cast<unsigned long long>(c.StatementCount() - statementsBefore));
        std::printf("remembered for the connection: %d answers, %.0f KiB\n", TkvCodeAssistCache::Instance().Count(&c),
                    TkvCodeAssistCache::Instance().Bytes(&c) / 1024.0);
        TStats objects;
        const quint64 cachedBefore = c.StatementCount();
        for (int i = 0; i < repeats; ++i)
            objects.add(openList(QStringLiteral("SELECT * FROM ") + kSchema));
        objects.print("keystroke \".\" to object list, from memory");
        std::printf("  statements sent by these popups: %llu\n",
                    static_cast<unsigned long long>(c.StatementCount() - cachedBefore));
        TStats fresh;
        for (int i = 0; i < repeats; ++i) {
            DropCodeAssistCache(&c);
            fresh.add(openList(QStringLiteral("SELECT * FROM ") + kSchema));
        }
        fresh.print("keystroke \".\" to object list, read afresh");

        // Filtering keystrokes in the open popup: each runs over every candidate.
        TStats filter;
        for (int i = 0; i < repeats; ++i) {
            openList(QStringLiteral("SELECT * FROM ") + kSchema);
            for (const QString &ch : {QStringLiteral("t"), QStringLiteral("_"), QStringLiteral("0"), QStringLiteral("4")}) {
                QElapsedTimer t;
                t.start();
                press(w.memo->CodeAssist, 0, ch);
                filter.add(t.nsecsElapsed() / 1e6);
            }
        }
        filter.print("keystroke in the open popup to filtered list");
        std::printf("  last filter \"t_04\": %lld matches\n",
                    qlonglong(w.memo->CodeAssist ? w.memo->CodeAssist->CaptionListW.size() : 0));

        // Columns of one table of the big schema, qualified by the schema.
        TStats columns, columnsFresh;
        for (int i = 0; i < repeats; ++i) {
            DropCodeAssistCache(&c);
            columnsFresh.add(openList(QStringLiteral("SELECT * FROM ") + kSchema + QStringLiteral(".t_02500")));
        }
        for (int i = 0; i < repeats; ++i)
            columns.add(openList(QStringLiteral("SELECT * FROM ") + kSchema + QStringLiteral(".t_02500")));
        columnsFresh.print("keystroke \".\" to column list (schema.table), afresh");
        columns.print("keystroke \".\" to column list (schema.table), memory");

        // Ctrl+Space on a schema-qualified prefix.
        TStats prefix;
        for (int i = 0; i < repeats; ++i) {
            w.memo->CloseCodeAssist();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QString text = QStringLiteral("SELECT * FROM ") + kSchema + QStringLiteral(".t_01");
            w.memo->setText(text);
            w.memo->setCursorPosition(0, int(text.size()));
            QElapsedTimer t;
            t.start();
            press(w.memo, Qt::Key_Space, QStringLiteral(" "), Qt::ControlModifier);
            prefix.add(t.nsecsElapsed() / 1e6);
        }
        prefix.print("Ctrl+Space on \"schema.t_01\" to filtered list, memory");

        // After a definition on the connection the next popup reads again, and then remembers.
        c.Exec(QStringLiteral("CREATE TABLE ") + kSchema + QStringLiteral(".t_new (id int)"));
        const double afterDdl = openList(QStringLiteral("SELECT * FROM ") + kSchema);
        const bool listed = w.memo->CodeAssist && w.memo->CodeAssist->CaptionList.contains(QStringLiteral("t_new"));
        const double againAfterDdl = openList(QStringLiteral("SELECT * FROM ") + kSchema);
        std::printf("after CREATE TABLE on the connection: %.1f ms (new table %s), next popup %.1f ms\n", afterDdl,
                    listed ? "listed" : "MISSING", againAfterDdl);

        // The same object list read straight from the server, without the editor and popup: the
        // part of the times above that the server takes.
        TStats server;
        for (int i = 0; i < repeats; ++i) {
            TkvQuery q;
            q.SetConnection(&c);
            q.SetParamCreate(true);
            q.SetSQL(CodeAssistSQL(16, false, 999999, c.ServerVersion()));
            q.Param(0).value = kSchema;
            QElapsedTimer t;
            t.start();
            q.Open();
            q.FetchAll();
            server.add(t.nsecsElapsed() / 1e6);
        }
        server.print("object-list statement alone on the server");

        w.memo->CloseCodeAssist();
        dropSchema(c, tables);
    } catch (const EkvDBError &e) {
        std::fprintf(stderr, "bench_codeassist: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

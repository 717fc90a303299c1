// Throughput of the SQL formatter and the SQL statement analyzer on a generated 5 MB script,
// beside pg_format (package pgformatter) on a 200 KB slice of the same script, and the time for a
// script ten times larger to show that the time grows linearly with the size. Then a script of
// transactions and MERGE statements, whose formatted text must stay about as long as the script
// (no indentation carried from statement to statement), beside plain SELECTs of the same size.
// Last, psql scripts that nest deep (40,000 \if blocks open, 40,000 savepoints in one block) and
// the same with twice as many, to show that the time grows linearly with the depth.
#include "kvsub_sqlformat.h"
#include "kvsub_sqlparse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A fixed mix of the statements people format: joins, sub-queries, CTEs, window functions,
// DML, DDL, function bodies, comments, quoted names, Japanese literals, casts.
QStringList GenerateStatements(qsizetype minBytes)
{
    QStringList list;
    qsizetype bytes = 0;
    for (int i = 0; bytes < minBytes; ++i) {
        const QString n = QString::number(i);
        QString st;
        switch (i % 8) {
        case 0:
            st = QStringLiteral("select a.id, a.name as \"Display %1\", count(*) cnt, sum(o.total)::numeric(12,2) "
                                "from public.accounts a left outer join orders o on o.account_id = a.id "
                                "where a.region = 'r%1' and o.total >= %1 and a.name like 'A%' "
                                "group by a.id, a.name having count(*) > 1 order by cnt desc, a.name;")
                     .arg(n);
            break;
        case 1:
            st = QStringLiteral("-- refresh of batch %1\nupdate items set price = price * 1.1, name = upper(name), "
                                "note = E'line\\n%1' where id in (select item_id from order_lines where qty > %1) "
                                "and price between 1 and 100;")
                     .arg(n);
            break;
        case 2:
            st = QStringLiteral("insert into public.items (id, name, price, note) values (%1, '品名%1', %1.50, "
                                "'日本語のメモ'), (%1, 'ink', 3.25, null);")
                     .arg(n);
            break;
        case 3:
            st = QStringLiteral("with recursive tree(id, parent_id, depth) as (select id, parent_id, 1 from nodes "
                                "where parent_id is null union all select n.id, n.parent_id, t.depth + 1 from nodes n "
                                "join tree t on n.parent_id = t.id) select * from tree where depth < %1 order by depth;")
                     .arg(n);
            break;
        case 4:
            st = QStringLiteral("select dept, emp, row_number() over (partition by dept order by salary desc) rn, "
                                "avg(salary) over (partition by dept) /* average */ avg_sal from staff "
                                "where hired > date '2020-01-01' + %1;")
                     .arg(n);
            break;
        case 5:
            st = QStringLiteral("create or replace function f%1(a integer) returns integer language plpgsql as $$\n"
                                "begin\n  if a > %1 then\n    return a - 1;\n  end if;\n  return a;\nend;\n$$;")
                     .arg(n);
            break;
        case 6:
            st = QStringLiteral("delete from \"Log Entries\" where created < now() - interval '%1 days' "
                                "and kind = 'debug' and not exists (select 1 from pins p where p.id = \"Log Entries\".id);")
                     .arg(n);
            break;
        default:
            st = QStringLiteral("select x.a, (select max(b) from t2 where t2.a = x.a) mb, case when x.c > %1 then 'big' "
                                "else 'small' end size from t1 x where x.a in (select a from t3 where c = %1) "
                                "or x.d is null;")
                     .arg(n);
            break;
        }
        bytes += st.toUtf8().size() + 2;
        list << st;
    }
    return list;
}

// 10,000 statements: BEGIN, SELECT, MERGE with its WHEN clauses, ROLLBACK, over and over.
QString TransactionScript()
{
    QString script;
    for (int i = 0; i < 10000; ++i) {
        const QString n = QString::number(i);
        switch (i % 4) {
        case 0:
            script += QStringLiteral("BEGIN;\n");
            break;
        case 1:
            script += QStringLiteral("SELECT %1;\n").arg(n);
            break;
        case 2:
            script += QStringLiteral("MERGE INTO t USING s ON t.id = s.id AND s.k = %1 WHEN MATCHED THEN UPDATE "
                                     "SET a = s.a WHEN NOT MATCHED THEN INSERT VALUES (s.id, s.a);\n")
                          .arg(n);
            break;
        default:
            script += QStringLiteral("ROLLBACK;\n");
            break;
        }
    }
    return script;
}

// Plain SELECTs up to Size characters.
QString SelectScript(qsizetype size)
{
    QString script;
    for (int i = 0; script.size() < size; ++i)
        script += QStringLiteral("SELECT a, b FROM t WHERE id = %1;\n").arg(i);
    return script;
}

// Formats Script (best of five) and prints its time and its growth.
void FormatFigure(const char *label, const QString &script)
{
    TFormatOption option;
    double best = 0;
    qsizetype outSize = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QString out;
        FormatSQL(script, out, option);
        const double sec = t.nsecsElapsed() / 1e9;
        if (i == 0 || sec < best)
            best = sec;
        outSize = out.size();
    }
    printf("%-20s %8.3f s  %7.1f k chars in, %7.1f k out, output/input %.2f (goal < 1.5)\n", label, best,
           script.size() / 1e3, outSize / 1e3, double(outSize) / double(script.size()));
}

// Formats Make(Count) and Make(2 * Count) (best of three each) and prints both times and their
// ratio.
void NestingFigure(const char *label, int count, const std::function<QString(int)> &make)
{
    TFormatOption option;
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const QString script = make(count * (k + 1));
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            QString out;
            FormatSQL(script, out, option);
            const double sec = t.nsecsElapsed() / 1e9;
            if (i == 0 || sec < times[k])
                times[k] = sec;
        }
    }
    printf("%-26s %8.3f s for %d, %8.3f s for %d: growth %.2fx for 2x the depth (goal <= 2.5x)\n", label, times[0],
           count, times[1], 2 * count, times[1] / times[0]);
}

struct TRun {
    double formatSec = 0, analyseSec = 0;
    qsizetype outSize = 0;
    int statements = 0;
};

TRun RunOnce(const QString &script, const QStringList &statements)
{
    TRun r;
    TFormatOption option;
    QElapsedTimer t;
    t.start();
    QString out;
    FormatSQL(script, out, option);
    r.formatSec = t.nsecsElapsed() / 1e9;
    r.outSize = out.size();

    t.restart();
    const QString message = QStringLiteral("error");
    for (const QString &st : statements) {
        TkvParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QString view;
        try {
            ParseSQL(st, items, tables, orderBy, where, groupBy, having, message, view);
            ++r.statements;
        } catch (const ESQLParseError &) {
            // The analyzer refuses some statements of the mix (UNION, FOR); it still read them.
        }
    }
    r.analyseSec = t.nsecsElapsed() / 1e9;
    return r;
}

TRun BestOf(int times, const QString &script, const QStringList &statements)
{
    TRun best;
    for (int i = 0; i < times; ++i) {
        const TRun r = RunOnce(script, statements);
        if (i == 0 || r.formatSec + r.analyseSec < best.formatSec + best.analyseSec)
            best = r;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#if defined(__GLIBC__)
    // glibc serves blocks above 32 MB with fresh mappings and returns them at once, so only the
    // large script would pay the page faults again in every run (expensive on virtual machines);
    // keeping all blocks in the heap lets both sizes be timed alike.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    const qsizetype baseBytes = 5 * 1000 * 1000;
    const QStringList statements = GenerateStatements(baseBytes);
    const QString script = statements.join(QStringLiteral("\n\n"));
    const double mb = script.toUtf8().size() / 1e6;

    const TRun base = BestOf(5, script, statements);
    const double total = base.formatSec + base.analyseSec;
    printf("script: %.2f MB, %lld statements\n", mb, qlonglong(statements.size()));
    printf("FormatSQL:           %8.3f s  %8.1f MB/s\n", base.formatSec, mb / base.formatSec);
    printf("ParseSQL:            %8.3f s  %8.1f MB/s  (%d statements analysed, the rest refused)\n",
           base.analyseSec, mb / base.analyseSec, base.statements);
    printf("format + analyse:    %8.3f s  %8.1f MB/s\n", total, mb / total);

    // pg_format on a 200 KB slice of the same script.
    QString slice;
    for (const QString &st : statements) {
        if (slice.toUtf8().size() >= 200 * 1000)
            break;
        slice += st + QStringLiteral("\n\n");
    }
    const QString pgFormat = QStandardPaths::findExecutable(QStringLiteral("pg_format"));
    if (pgFormat.isEmpty()) {
        printf("pg_format:           not installed (package pgformatter); no comparison\n");
    } else {
        QTemporaryFile file;
        file.open();
        file.write(slice.toUtf8());
        file.flush();
        const double sliceMb = slice.toUtf8().size() / 1e6;
        QProcess pg;
        QElapsedTimer t;
        t.start();
        pg.start(pgFormat, {file.fileName()});
        pg.waitForFinished(-1);
        const double sec = t.nsecsElapsed() / 1e9;
        const QByteArray pgOut = pg.readAllStandardOutput();
        if (pg.exitStatus() != QProcess::NormalExit || pg.exitCode() != 0 || pgOut.isEmpty()) {
            printf("pg_format:           failed (exit %d)\n", pg.exitCode());
        } else {
            const double pgRate = sliceMb / sec;
            printf("pg_format:           %8.3f s  %8.4f MB/s  on a %.0f KB slice\n", sec, pgRate,
                   sliceMb * 1000);
            printf("ratio to pg_format:  format %.0fx, format + analyse %.0fx (goal >= 500x)\n",
                   (mb / base.formatSec) / pgRate, (mb / total) / pgRate);
        }
    }

    // Ten times the script: the time should grow at most twelve times.
    QStringList big;
    for (int i = 0; i < 10; ++i)
        big += statements;
    const QString bigScript = big.join(QStringLiteral("\n\n"));
    const TRun large = BestOf(5, bigScript, big);
    const double largeTotal = large.formatSec + large.analyseSec;
    printf("10x script:          %8.3f s  (format %.3f s, analyse %.3f s); growth %.2fx for 10x the size "
           "(goal <= 12x)\n",
           largeTotal, large.formatSec, large.analyseSec, largeTotal / total);

    const QString transactions = TransactionScript();
    FormatFigure("transactions, MERGE:", transactions);
    FormatFigure("plain SELECTs:", SelectScript(transactions.size()));

    // The makers return a QString, not auto: the build uses QStringBuilder, whose sum of two
    // strings only refers to them, and they die before std::function turns it into a string.
    NestingFigure("nested \\if true:", 40000, [](int count) -> QString {
        return QStringLiteral("\\if true\n").repeated(count) + QStringLiteral("select a, b from t where x = 'a\\';\n");
    });
    NestingFigure("savepoints in one block:", 40000, [](int count) -> QString {
        QString script = QStringLiteral("BEGIN;\n");
        for (int i = 0; i < count; ++i)
            script += QStringLiteral("SAVEPOINT s%1;\n").arg(i);
        return script + QStringLiteral("select a, b from t where x = 'a\\';\nROLLBACK TO s0;\nCOMMIT;\n");
    });
    return 0;
}

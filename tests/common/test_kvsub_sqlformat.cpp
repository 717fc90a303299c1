// Tests of the SQL formatter: the house layout for each setting, the edge cases of the layout,
// and that formatting never changes what a statement means (same tokens before and after).
#include "kvsqllines_testutil.h"
#include "kvsub_sqlformat.h"
#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>

#include <libpq-fe.h>

Q_DECLARE_METATYPE(TFormatOption)

namespace {

struct TSqlTokens {
    QStringList tokens;   // everything but comments; unquoted words upper-cased
    QStringList comments; // comment texts with their whitespace runs reduced to one blank
};

bool IsOp(QChar c)
{
    return QStringLiteral("+-*/<>=~!@#%^&|`?:").contains(c);
}

bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || c.isDigit() || c == u'$';
}

// Upper case as the server folds names: ASCII letters only ("äö" and "ÄÖ" are two names).
QString FoldAscii(const QString &w)
{
    QString r = w;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return r;
}

// A lexer that splits SQL as the server does: quoted texts (with the prefixes E, B, X, N and
// U&), quoted identifiers, dollar-quoted bodies, nested block comments, numbers with exponents,
// operators as runs of operator characters, parameters.
TSqlTokens Tokenize(const QString &s)
{
    TSqlTokens r;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto quoted = [&](qsizetype p, QChar q, bool escapes) {
        qsizetype j = p + 1;
        while (j < n) {
            if (escapes && s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == q) {
                if (j + 1 < n && s[j + 1] == q) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (j < n && s[j] != u'\n' && s[j] != u'\r')
                ++j;
            r.comments << s.mid(i, j - i).simplified();
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int depth = 0;
            j = i;
            while (j < n) {
                if (j + 1 < n && s[j] == u'/' && s[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (j + 1 < n && s[j] == u'*' && s[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else
                    ++j;
            }
            r.comments << s.mid(i, j - i).simplified();
            i = j;
            continue;
        }
        if (c == u'\'') {
            j = quoted(i, c, false);
        } else if (c == u'"') {
            j = quoted(i, c, false);
        } else if (c == u'$' && i + 1 < n && s[i + 1].isDigit()) {
            while (j < n && s[j].isDigit())
                ++j;
        } else if (c == u'$') {
            while (j < n && (IsIdentChar(s[j]) && s[j] != u'$'))
                ++j;
            if (j < n && s[j] == u'$') {
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                j = close < 0 ? n : close + tag.size();
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
        } else if (IsIdentStart(c)) {
            while (j < n && IsIdentChar(s[j]))
                ++j;
            const QString word = FoldAscii(s.mid(i, j - i));
            // E'...', B'...', X'...', N'...' and U&'...' are one constant.
            if (j < n && s[j] == u'\'' && (word == u"E" || word == u"B" || word == u"X" || word == u"N")) {
                const qsizetype e = quoted(j, u'\'', word == u"E");
                r.tokens << word + s.mid(j, e - j);
                i = e;
                continue;
            } else if (word == u"U" && j + 1 < n && s[j] == u'&' && (s[j + 1] == u'\'' || s[j + 1] == u'"')) {
                const qsizetype e = quoted(j + 1, s[j + 1], false);
                r.tokens << QStringLiteral("U") + s.mid(j, e - j);
                i = e;
                continue;
            } else {
                r.tokens << word;
                i = j;
                continue;
            }
        } else if (IsOp(c)) {
            while (j < n && IsOp(s[j]) && !(s[j] == u'-' && j + 1 < n && s[j + 1] == u'-') &&
                   !(s[j] == u'/' && j + 1 < n && s[j + 1] == u'*'))
                ++j;
        }
        QString token = s.mid(i, j - i);
        if (!token.startsWith(u'\'') && !token.startsWith(u'"') && !token.startsWith(u'$') &&
            !token.contains(u'\''))
            token = FoldAscii(token);
        r.tokens << token;
        i = j;
    }
    return r;
}

TFormatOption Options(int itemReturn, int reservePos, int commaPos, int andPos, int reserveTrans = 0,
                      int itemTrans = 2)
{
    TFormatOption o;
    o.ItemReturn = itemReturn;
    o.ReservePos = reservePos;
    o.CommaPos = commaPos;
    o.AndPos = andPos;
    o.ReserveTrans = reserveTrans;
    o.ItemTrans = itemTrans;
    return o;
}

// Indent 2, one item per line, keywords lower case, other words upper case.
TFormatOption OptionsLowerUpper()
{
    TFormatOption o = Options(0, 0, 0, 0, 1, 0);
    o.Indent = 2;
    return o;
}

// The defaults with no indentation of blocks: the formatter must know where a block begins and
// ends without seeing it in the layout.
TFormatOption OptionsNoIndent()
{
    TFormatOption o = Options(0, 0, 0, 0);
    o.Indent = 0;
    return o;
}

QString Format(const QString &sql, const TFormatOption &o)
{
    QString r;
    FormatSQL(sql, r, o);
    return r;
}

QString Corpus()
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/sql/corpus.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The option sets the tests run the formatter with.
QList<TFormatOption> OptionSets()
{
    return {Options(0, 0, 0, 0), Options(0, 1, 1, 1), Options(1, 0, 0, 0, 1, 0), Options(0, 0, 1, 0, 2, 1)};
}

// The column names and every row of a result as "v1|v2|...", NULL as "<null>"; a failed
// statement as "ERROR: " with its code and message (not the text of the statement that the
// server quotes with a syntax error, which the layout changes).
QString ResultText(PGresult *r)
{
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        return QStringLiteral("ERROR: %1 %2")
            .arg(QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE)),
                 QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)));
    QStringList rows;
    QStringList names;
    for (int j = 0; j < PQnfields(r); ++j)
        names << QString::fromUtf8(PQfname(r, j));
    if (!names.isEmpty())
        rows << names.join(u'|');
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList cols;
        for (int j = 0; j < PQnfields(r); ++j)
            cols << (PQgetisnull(r, i, j) ? QStringLiteral("<null>") : QString::fromUtf8(PQgetvalue(r, i, j)));
        rows << cols.join(u'|');
    }
    return rows.join(u'\n');
}

// Runs the statements one by one (each is read by the server with the settings the ones before
// it left, as when the SQL window runs a script) in one transaction that is rolled back (or,
// without InTransaction, in a session of their own outside any block), and returns what each
// gave, each result after its label.
QString RunStatements(const KvTestDatabase &db, const QStringList &statements, const QStringList &labels,
                      bool InTransaction = true)
{
    PGconn *c = PQconnectdb(db.conninfo().toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const QString e = QStringLiteral("ERROR: no connection: ") + QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        return e;
    }
    PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
    auto run = [&](const QString &sql) {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        const QString t = ResultText(r);
        PQclear(r);
        return t;
    };
    QString out = InTransaction ? run(QStringLiteral("BEGIN")) : QString();
    for (qsizetype i = 0; i < statements.size(); ++i)
        out += u'\n' + labels.value(i) + run(statements[i]);
    if (InTransaction)
        PQclear(PQexec(c, "ROLLBACK"));
    PQfinish(c);
    return out;
}

// Runs Setup, Statement and Readback in one transaction that is rolled back, and returns what
// the statement and the read-back query gave.
QString RunOnServer(const KvTestDatabase &db, const QString &setup, const QString &statement,
                    const QString &readback)
{
    QStringList statements, labels;
    if (!setup.isEmpty()) {
        statements << setup;
        labels << QString();
    }
    statements << statement;
    labels << QStringLiteral("-- statement:\n");
    if (!readback.isEmpty()) {
        statements << readback;
        labels << QStringLiteral("-- read back:\n");
    }
    return RunStatements(db, statements, labels);
}

// Runs Script with psql in a session of its own, as psql runs a script file (statements split as
// psql splits them, COPY data and meta-commands read by psql), and returns what it printed: the
// results, then the messages. The file name and line numbers psql puts before a message, and the
// lines that show where in the statement an error stands, are left out (the layout moves them).
QString RunPsql(const KvTestDatabase &db, const QString &script)
{
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("ERROR: no script file");
    file.write(script.toUtf8());
    file.flush();
    const KvServerInfo s = db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    p.setProcessEnvironment(env);
    const QString exe = s.pgBin.isEmpty() ? QStringLiteral("psql") : s.pgBin + QStringLiteral("/psql");
    p.start(exe, {QStringLiteral("-X"), QStringLiteral("-h"), s.host, QStringLiteral("-p"), s.port, QStringLiteral("-U"),
                  s.user, QStringLiteral("-d"), db.name(), QStringLiteral("-f"), file.fileName()});
    if (!p.waitForFinished(60000))
        return QStringLiteral("ERROR: psql did not finish");
    static const QRegularExpression place(QStringLiteral("^psql:[^\\n]*?:\\d+: "));
    static const QRegularExpression pointer(QStringLiteral("^(LINE \\d+: .*|\\s*\\^)$"));
    QStringList messages;
    for (QString line : QString::fromUtf8(p.readAllStandardError()).split(u'\n')) {
        line.remove(place);
        if (!pointer.match(line).hasMatch())
            messages << line;
    }
    return QString::fromUtf8(p.readAllStandardOutput()) + QStringLiteral("\n-- messages:\n") + messages.join(u'\n');
}

// Formats Sql with each option set and checks that Run gives for the formatted text what it gave
// for the unformatted one, and that formatting the formatted text changes nothing.
void CheckFormattedRuns(const QString &sql, const QList<TFormatOption> &options, const QString &original,
                        const std::function<QString(const QString &)> &run)
{
    // Option sets that lay a text out alike run it once.
    QHash<QString, QString> results{{sql, original}};
    for (const TFormatOption &o : options) {
        const QString formatted = Format(sql, o);
        if (!results.contains(formatted))
            results.insert(formatted, run(formatted));
        const QString result = results.value(formatted);
        if (result != original)
            qWarning().noquote() << "formatted:\n" << formatted;
        QCOMPARE(result, original);
        QCOMPARE(Format(formatted, o), formatted);
    }
}

// The corpus whole, with CR LF line ends, and piece by piece, with every option set.
void AddCorpusRows()
{
    const QString corpus = Corpus();
    QVERIFY2(!corpus.isEmpty(), "corpus file missing");
    const QList<TFormatOption> options = OptionSets();
    const QStringList pieces = corpus.split(QStringLiteral("\n\n"));
    for (int k = 0; k < options.size(); ++k) {
        QTest::addRow("whole corpus, options %d", k) << corpus << options[k];
        QString crlf = corpus;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        QTest::addRow("whole corpus with CR LF, options %d", k) << crlf << options[k];
        for (int i = 0; i < pieces.size(); ++i)
            QTest::addRow("piece %d, options %d", i, k) << pieces[i] << options[k];
    }
}

// Scripts meant for psql, whose layout must not change what psql and the server read: statements
// after a comment that a stretch read two ways ends with, COPY rows, and psql's own statement
// ends and sessions. Each with texts its output holds as written.
struct TPsqlScript {
    QString Name, Script;
    QStringList Expected;
    bool Errors = false; // a statement of it fails on purpose
};

QList<TPsqlScript> PsqlScripts()
{
    // The constants of the last statement read one way with backslashes escaping and another
    // without: only one reading runs without an error.
    const QString standard = QStringLiteral("select 'a\\', 'x from y where z' as c;\n");
    const QString escapes = QStringLiteral("select 'x\\', y from z where w' as c;\n");
    const QString standardRow = QStringLiteral(" a\\       | x from y where z");
    const QString escapesRow = QStringLiteral(" x', y from z where w");
    // A file that \i runs: it sets the reading back.
    static QTemporaryDir dir;
    const QString include = dir.filePath(QStringLiteral("on.sql"));
    QFile f(include);
    if (f.open(QIODevice::WriteOnly))
        f.write("SET standard_conforming_strings = on;\n");
    f.close();
    return {
        {QStringLiteral("a statement after a comment line, after a dollar-quoted constant"),
         QStringLiteral("CREATE TEMP TABLE t8 (a int);\nINSERT INTO t8 VALUES (1);\nSELECT $$x$$ AS d;\n"
                        "SELECT 'C:\\' AS dir; -- it's C\nTRUNCATE t8;\nSELECT count(*) AS n FROM t8;\n"),
         {QStringLiteral("TRUNCATE TABLE"), QStringLiteral(" n \n---\n 0\n")}},
        {QStringLiteral("a statement after a comment line, after RESET"),
         QStringLiteral("CREATE TEMP TABLE t8 (a int);\nINSERT INTO t8 VALUES (1);\nRESET standard_conforming_strings;\n"
                        "SELECT 'C:\\' AS dir; -- it's C\nTRUNCATE t8;\nSELECT count(*) AS n FROM t8;\n"),
         {QStringLiteral("TRUNCATE TABLE"), QStringLiteral(" n \n---\n 0\n")}},
        {QStringLiteral("COPY ... FROM stdout, \\copy ... from stdout"),
         QStringLiteral("CREATE TEMP TABLE cs (a int, b text);\nCOPY cs FROM stdout;\n1\tbaz, from x\n\\.\n"
                        "\\copy cs from stdout\n2\tqux,   where y\n\\.\nSELECT a, b FROM cs ORDER BY a;\n"),
         {QStringLiteral(" 1 | baz, from x"), QStringLiteral(" 2 | qux,   where y")}},
        {QStringLiteral("BEGIN sent by \\g and \\gx, then COPY ... FROM stdin"),
         QStringLiteral("CREATE TEMP TABLE c (a int, b text);\nBEGIN \\g\nCOPY c FROM stdin;\n1\tx, y  from z\n\\.\n"
                        "COMMIT;\nBEGIN \\gx\ncopy c from stdin;\n2\tand w,  v\n\\.\nCOMMIT;\n"
                        "SELECT a, b FROM c ORDER BY a;\n"),
         {QStringLiteral(" 1 | x, y  from z"), QStringLiteral(" 2 | and w,  v")}},
        {QStringLiteral("COPY ... FROM stdin; -- comment, in a stretch read two ways"),
         QStringLiteral("CREATE TEMP TABLE c (a int, b text);\nRESET standard_conforming_strings;\nSELECT 'a\\' AS p;\n"
                        "COPY c FROM stdin; -- don't edit\n1\tfoo,   bar from x\n\\.\nSELECT a, b FROM c;\n"),
         {QStringLiteral(" 1 | foo,   bar from x")}},
        {QStringLiteral("a SET sent by \\g in a stretch read two ways"),
         QStringLiteral("RESET standard_conforming_strings;\nSELECT 'a\\' AS p \\g\n"
                        "SET standard_conforming_strings = off \\g\nSELECT '-- \\'\n from y where z' AS v;\n"),
         {QStringLiteral(" -- '           +\n  from y where z")}},
        {QStringLiteral("SQL after \\\\ on the line of \\echo"),
         QStringLiteral("\\echo hi \\\\ SELECT 'x\ny, z  from   w' AS v;\n"),
         {QStringLiteral("hi\n"), QStringLiteral(" y, z  from   w")}},
        {QStringLiteral("\\connect: the session's own setting"),
         QStringLiteral("SET standard_conforming_strings = off;\n\\c\n") + standard, {standardRow}},
        {QStringLiteral("\\gexec runs a SET its rows hold"),
         QStringLiteral("SELECT 'SET standard_' || 'conforming_strings = off' \\gexec\n") + escapes, {escapesRow}},
        {QStringLiteral("a psql variable as the value of SET"),
         QStringLiteral("\\set v off\nSET standard_conforming_strings = :v;\n") + escapes, {escapesRow}},
        {QStringLiteral("a psql variable as the name in SET"),
         QStringLiteral("\\set n standard_conforming_strings\nSET :n = off;\n") + escapes, {escapesRow}},
        {QStringLiteral("a quoted psql variable as the value of SET"),
         QStringLiteral("\\set v 'off'\nSET standard_conforming_strings = :'v';\n") + escapes, {escapesRow}},
        {QStringLiteral("a SET in an \\if branch not taken"),
         QStringLiteral("\\if false\nSET standard_conforming_strings = off;\n\\endif\n") + standard, {standardRow}},
        {QStringLiteral("a SET followed by \\;"),
         QStringLiteral("SET standard_conforming_strings = off \\; ") + standard + escapes,
         {standardRow, escapesRow}},
        {QStringLiteral("a SET thrown away by \\r"),
         QStringLiteral("SET standard_conforming_strings = off \\r\n") + standard, {standardRow}},
        {QStringLiteral("a SET described by \\gdesc"),
         QStringLiteral("SET standard_conforming_strings = off \\gdesc\n") + standard, {standardRow}},
        {QStringLiteral("a SET described by \\gdesc, then sent by \\g"),
         QStringLiteral("SET standard_conforming_strings = off \\gdesc\n\\g\n") + escapes, {escapesRow}},
        {QStringLiteral("AUTOCOMMIT off"),
         QStringLiteral("\\set AUTOCOMMIT off\nCOMMIT;\nSET standard_conforming_strings = off;\nROLLBACK;\n") + standard,
         {standardRow}},
        {QStringLiteral("a file run by \\i"),
         QStringLiteral("SET standard_conforming_strings = off;\n\\i ") + include + u'\n' + standard, {standardRow}},
        // A failed block: the server has undone its SET, but still reads the statements' text to
        // find ROLLBACK, with the setting back on.
        {QStringLiteral("a comment after a constant in a failed block"),
         QStringLiteral("CREATE TEMP TABLE t (a int);\nBEGIN;\nSET standard_conforming_strings = off;\n"
                        "INSERT INTO t VALUES (1/0);\nSELECT 'C:\\' AS dir; -- it's C\nROLLBACK;\n"
                        "SELECT count(*) AS n FROM t;\n"),
         {QStringLiteral("ROLLBACK"), QStringLiteral(" n \n---\n 0\n")}, true},
        {QStringLiteral("COPY in a group joined by \\;"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\nCOPY cm FROM stdin \\; SELECT 1 AS one;\n"
                        "1\tx, y  from z\n\\.\nSELECT a, b FROM cm;\n"),
         {QStringLiteral(" one \n-----\n   1"), QStringLiteral(" 1 | x, y  from z")}},
        {QStringLiteral("two COPYs in a group, their rows in turn"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n"
                        "SELECT 0 AS zero \\; COPY cm FROM stdin \\; COPY cm FROM stdin \\; SELECT 1 AS one;\n"
                        "1\tx, y  from z\n\\.\n2\tand w,  v\n\\.\nSELECT a, b FROM cm ORDER BY a;\n"),
         {QStringLiteral(" 1 | x, y  from z\n 2 | and w,  v")}},
        {QStringLiteral("COPY in the middle of a group over several lines"),
         QStringLiteral("SELECT 'ok' AS \"begin\" \\;\nCREATE TEMP TABLE comics(s TEXT) \\;\n"
                        "INSERT INTO comics VALUES ('Calvin'), ('hobbes') \\;\nCOPY comics FROM STDIN \\;\n"
                        "UPDATE comics SET s = 'Hobbes' WHERE s = 'hobbes' \\;\nCOPY comics TO STDOUT \\;\n"
                        "SELECT 'ok' AS \"done\" ;\nMoe\nSusie and   the  rest, from x\n\\.\n"
                        "SELECT count(*) AS n FROM comics;\n"),
         {QStringLiteral("Susie and   the  rest, from x\nHobbes"), QStringLiteral(" n \n---\n 4\n")}},
        {QStringLiteral("\\copy spelled as psql takes it"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n\\copy cm from stdin;\n1\tx, y  from z\n\\.\n"
                        "\\copy cm from stdout;\n2\tx, y  from z\n\\.\n\\copy cm (a, b) FROM STDIN;\n3\tx, y  from z\n\\.\n"
                        "\\COPY cm from stdin\n4\tx, y  from z\n\\.\n\\copy pg_temp.cm(a,b) from stdin\n5\tx, y  from z\n\\.\n"
                        "SELECT a, b FROM cm ORDER BY a;\n"),
         {QStringLiteral(" 4 | x, y  from z\n 5 | x, y  from z")}},
        {QStringLiteral("BEGIN with a variable, or meta-commands before its end"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n\\set o work\nBEGIN :o;\nCOPY cm FROM stdin;\n1\tx, y  from z\n\\.\n"
                        "COMMIT;\nBEGIN\n\\echo hi\n;\nCOPY cm FROM stdin;\n2\tx, y  from z\n\\.\nCOMMIT;\n"
                        "BEGIN\n\\set q 1\n;\nCOPY cm FROM stdin;\n3\tx, y  from z\n\\.\nCOMMIT;\nSELECT a, b FROM cm ORDER BY a;\n"),
         {QStringLiteral(" 1 | x, y  from z\n 2 | x, y  from z\n 3 | x, y  from z")}},
        {QStringLiteral("COPY from a variable that stands for stdin"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n\\set src stdin\nCOPY cm FROM :src;\n1\tx, y  from z\n\\.\n"
                        "SELECT a, b FROM cm;\n"),
         {QStringLiteral(" 1 | x, y  from z")}},
        {QStringLiteral("E'' continued across a meta-command's line"),
         QStringLiteral("SELECT E'a'\n\\echo mid\n'b\\', from x where y' AS v;\n"),
         {QStringLiteral("mid\n"), QStringLiteral(" ab', from x where y")}},
        {QStringLiteral("SQL after \\\\ joined to a line that ends in a comment"),
         QStringLiteral("SELECT 1 AS a -- c\n\\echo x \\\\ , 2 AS b;\nSELECT 3 AS c\n  \\echo y \\\\ , 4 AS d;\n"),
         {QStringLiteral(" a \n---\n 1\n"), QStringLiteral(" c | d \n---+---\n 3 | 4\n")}},
        {QStringLiteral("text of a skipped \\if branch thrown away"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n\\if false\nSELECT 1\n\\endif\nCOPY cm FROM stdin;\n1\tx, y  from z\n\\.\n"
                        "\\if false\nSELECT 2\n\\else\nCOPY cm FROM stdin;\n2\tx, y  from z\n\\.\n\\endif\n"
                        "\\if false\nSELECT 3\n\\elif true\nCOPY cm FROM stdin;\n3\tx, y  from z\n\\.\n\\endif\n"
                        "SELECT a, b FROM cm ORDER BY a;\n"),
         {QStringLiteral(" 1 | x, y  from z\n 2 | x, y  from z\n 3 | x, y  from z")}},
        {QStringLiteral("commands and SQL after a command on its line"),
         QStringLiteral("\\a\\t\nSELECT 1 AS a, 2 AS b;\n\\a \\t\n"
                        "select 1 as x, 2 as y \\gset pref01_ \\\\ \\echo :pref01_x\n"
                        "select 3 as x, 4 as y \\gset pref01_ \\echo :pref01_x \\echo :pref01_y\n"
                        "select 5 as x, 6 as y \\gset pref01_ \\\\ \\g \\echo :pref01_x :pref01_y\n"
                        "select 7 as x, 8 as y \\g \\gset pref01_ \\echo :pref01_x :pref01_y\n"
                        "select \\if false \\\\ (bogus \\else \\\\ 42 \\endif \\\\ forty_two;\n"
                        "select\n  \\if true\n    42\n  \\else\n    (bogus\n  \\endif\n  forty_two;\n"
                        "SELECT 'x, y' AS z,   2  AS w   FROM   (VALUES (1)) v(k)  WHERE k = 1;\n"),
         {QStringLiteral("1|2\n"), QStringLiteral("\n3\n4\n"), QStringLiteral("5 6\n"), QStringLiteral("7 8\n"),
          QStringLiteral(" x, y | 2")}},
        {QStringLiteral("a COPY that fails before its rows, with none after it"),
         QStringLiteral("CREATE TEMP TABLE x (a int, b text);\n-- a column that does not exist\nCOPY x (xyz) from stdin;\n\n"
                        "COPY x from stdin (format CSV, FORMAT CSV);\nSELECT 'a, b'   AS  c,  count(*) AS d   FROM x;\n"),
         {QStringLiteral("column \"xyz\" of relation \"x\" does not exist"), QStringLiteral(" a, b | 0")}, true},
        // Refused, COPY and \copy leave their rows to psql, which reads them as SQL: here a
        // constant left open in them runs on over the statement after them.
        {QStringLiteral("rows of a COPY refused before them, read as SQL"),
         QStringLiteral("COPY nosuch FROM stdin;\nSELECT 'x\n\\.\nSELECT 1 AS a, 2 AS b ' AS v;\n"
                        "\\copy nosuch from stdin\nSELECT 'y\n\\.\nSELECT 3 AS c, 4 AS d ' AS w;\n"),
         {QStringLiteral(" x                     +\n \\.                    +\n SELECT 1 AS a, 2 AS b \n"),
          QStringLiteral(" y                     +\n \\.                    +\n SELECT 3 AS c, 4 AS d \n")},
         true},
        // Rows that read otherwise as SQL, then a COPY after a branch not taken: psql has thrown
        // the branch's text away, so the COPY reads its rows.
        {QStringLiteral("rows read two ways, then a COPY after a skipped branch"),
         QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\nSELECT 0 AS g \\; COPY cm FROM stdin \\; SELECT 0 AS h;\n"
                        "2\tit's -- no\n\\.\n\\if false\nSELECT 3 AS branch\n\\endif\nCOPY cm FROM stdin;\n"
                        "5\tE'\\\\' and  w\n3\tselect a,   b from c\n\\.\n"),
         {QStringLiteral("COPY 1\n"), QStringLiteral("COPY 2")}},
        // Rows of a refused COPY that psql runs as SQL: a SET among them changes the reading of
        // what follows; left open, they take in the statement after them, which then fails.
        {QStringLiteral("a SET in the rows of a refused COPY"),
         QStringLiteral("COPY nosuch FROM stdin;\nSET standard_conforming_strings = off;\n\\.\n"
                        "SELECT 'x\\', y' AS v -- it's off\n, 2 AS m;\n"),
         {QStringLiteral(" x', y | 2\n")}, true},
        {QStringLiteral("a SET joined to the rows of a refused COPY"),
         QStringLiteral("SET standard_conforming_strings = off;\nCOPY nosuch FROM stdin;\nSELECT 1 AS x,\n\\.\n"
                        "SET standard_conforming_strings = on;\nSELECT 'x\\', y' AS v -- it's off\n, 2 AS m;\n"),
         {QStringLiteral(" x', y | 2\n")}, true},
    };
}


// Random psql scripts built from fragments of the kinds that psql and the server read otherwise
// than a plain reading of SQL would: failed blocks, COPYs in groups joined by \;, \copy in its
// spellings, variables after BEGIN and COPY, E'' continued across meta-commands, skipped \if
// branches, comments, dollar-quoted and backslash constants, and the settings that change how
// constants read. Each script runs in a session of its own against temporary tables.
struct TRandomScript {
    QString Text;
    int Statements = 0;
};

TRandomScript RandomScript(QRandomGenerator &random)
{
    TRandomScript r;
    auto pick = [&](const QStringList &list) { return list.at(int(random.bounded(int(list.size())))); };
    auto rows = [&]() -> QString {
        static const QStringList kRows = {QStringLiteral("1\tx, y  from z"), QStringLiteral("2\tit's -- no"),
                                          QStringLiteral("3\tselect a,   b from c"), QStringLiteral("4\t$$d"),
                                          QStringLiteral("5\tE'\\\\' and  w"), QStringLiteral("6\t\\N")};
        QString t;
        for (int k = 0, count = 1 + int(random.bounded(3)); k < count; ++k)
            t += pick(kRows) + u'\n';
        return t + QStringLiteral("\\.\n");
    };
    const QString word = pick({QStringLiteral("C:\\"), QStringLiteral("a\\"), QStringLiteral("it''s")});
    r.Text = QStringLiteral("CREATE TEMP TABLE cm (a int, b text);\n");
    r.Statements = 1;
    for (int f = 0, count = 4 + int(random.bounded(6)); f < count; ++f) {
        const QString n = QString::number(f);
        switch (random.bounded(16)) {
        case 0: // a block that fails after a SET, then ends one way or another
            r.Text += QStringLiteral("BEGIN;\nSET standard_conforming_strings = %1;\n").arg(pick({QStringLiteral("off"), QStringLiteral("on")}));
            if (random.bounded(2))
                r.Text += QStringLiteral("SAVEPOINT s%1;\n").arg(n);
            r.Text += pick({QStringLiteral("INSERT INTO cm VALUES (1/0);\n"), QStringLiteral("SELECT 1 AS fine;\n")});
            r.Text += QStringLiteral("SELECT '%1' AS dir; -- it's %2\n").arg(word, n);
            r.Text += pick({QStringLiteral("ROLLBACK;\n"), QStringLiteral("COMMIT;\n"), QStringLiteral("ROLLBACK TO s%1;\nCOMMIT;\n").arg(n)});
            r.Statements += 6;
            break;
        case 1: { // COPYs in a group, over one line or more
            const bool two = random.bounded(2);
            r.Text += QStringLiteral("SELECT %1 AS g \\; COPY cm FROM stdin \\;%2 SELECT %1 AS h;\n")
                          .arg(n, two ? QStringLiteral(" COPY cm FROM STDIN \\;\n") : QString());
            r.Text += rows();
            if (two)
                r.Text += rows();
            r.Statements += two ? 4 : 3;
            break;
        }
        case 2: // \copy as psql takes it
            r.Text += pick({QStringLiteral("\\copy cm from stdin;\n"), QStringLiteral("\\COPY cm (a, b) FROM STDIN\n"),
                            QStringLiteral("\\copy cm from stdout\n"), QStringLiteral("\\copy pg_temp.cm(a,b) from stdin\n")}) +
                      rows();
            r.Statements += 1;
            break;
        case 3: // variables after BEGIN and COPY, meta-commands before BEGIN's end
            r.Text += pick({QStringLiteral("\\set o work\nBEGIN :o;\n"), QStringLiteral("BEGIN\n\\echo begun\n;\n"),
                            QStringLiteral("BEGIN\n\\set q 1\n;\n")});
            r.Text += pick({QStringLiteral("COPY cm FROM stdin;\n"), QStringLiteral("\\set src stdin\nCOPY cm FROM :src;\n")}) + rows();
            r.Text += QStringLiteral("COMMIT;\n");
            r.Statements += 3;
            break;
        case 4: // E'' continued across a meta-command's line
            r.Text += QStringLiteral("SELECT E'%1'\n\\echo mid %1\n'%2\\', from x where y' AS v;\n").arg(n, word);
            r.Statements += 1;
            break;
        case 5: // a branch whose text psql may throw away
            r.Text += QStringLiteral("\\if %1\nSELECT %2 AS branch\n%3\\endif\n")
                          .arg(pick({QStringLiteral("false"), QStringLiteral("true")}), n,
                               random.bounded(2) ? QStringLiteral("\\else\n, 1 AS other\n") : QString());
            r.Text += QStringLiteral("COPY cm FROM stdin;\n") + rows();
            r.Statements += 2;
            break;
        case 6: // comments
            r.Text += QStringLiteral("SELECT %1 AS c -- note it's %1\n, %1 AS d /* and, from */, 'e' AS e;\n").arg(n);
            r.Statements += 1;
            break;
        case 7: // SQL after \\ on the line of a command
            r.Text += pick({QStringLiteral("SELECT %1 AS a -- c\n\\echo x \\\\ , 2 AS b;\n"), QStringLiteral("SELECT %1 AS a\n  \\echo x \\\\ , 2 AS b;\n"),
                            QStringLiteral("\\echo x \\\\ SELECT %1 AS a, 'b,   c' AS b;\n"), QStringLiteral("select %1 as x \\gset p_ \\\\ \\echo :p_x\n")})
                          .arg(n);
            r.Statements += 1;
            break;
        case 8: // dollar-quoted constants
            r.Text += pick({QStringLiteral("SELECT $$a, b from c$$ AS d, $t$it's$t$ AS e;\n"),
                            QStringLiteral("DO $$BEGIN RAISE NOTICE 'in, do'; END$$;\n"), QStringLiteral("SELECT 'a'||$$b, c$$ AS f;\n")});
            r.Statements += 1;
            break;
        case 9: // constants whose reading depends on the setting
            r.Text += pick({QStringLiteral("SELECT '%1' AS p, 'x, y from z' AS q;\n").arg(word),
                            QStringLiteral("SELECT E'it\\'s, from x' AS e, 'a\\'' AS f; -- it's\n"),
                            QStringLiteral("SELECT '%1' AS dir; -- it's\nSELECT %2 AS after;\n").arg(word, n)});
            r.Statements += 2;
            break;
        case 10: // the setting
            r.Text += pick({QStringLiteral("SET standard_conforming_strings = off;\n"), QStringLiteral("SET standard_conforming_strings = on;\n"),
                            QStringLiteral("RESET standard_conforming_strings;\n")});
            r.Statements += 1;
            break;
        case 11: // commands on one line
            r.Text += pick({QStringLiteral("\\a\\t\nSELECT 1 AS a, 2 AS b;\n\\a \\t\n"), QStringLiteral("SELECT %1 AS x \\g \\echo after\n").arg(n)});
            r.Statements += 1;
            break;
        case 12: // a plain statement with its clauses
            r.Text += QStringLiteral("SELECT a, b FROM cm WHERE a > %1 AND b <> 'x, y' ORDER BY a, b;\n").arg(n);
            r.Statements += 1;
            break;
        case 13: // a COPY the server refuses before its rows
            r.Text += QStringLiteral("COPY cm (xyz) FROM stdin;\n");
            r.Statements += 1;
            break;
        case 14: // a savepoint rolled back past a SET
            r.Text += QStringLiteral("BEGIN;\nSAVEPOINT a%1;\nSET LOCAL standard_conforming_strings = off;\nSELECT 'x\\', y' AS v;\n"
                                     "ROLLBACK TO a%1;\nSELECT '%2' AS w; -- it's\nCOMMIT;\n")
                          .arg(n, word);
            r.Statements += 7;
            break;
        default: // the rows read back
            r.Text += QStringLiteral("SELECT count(*) AS n, string_agg(b, '|' ORDER BY a, b) AS b FROM cm;\n");
            r.Statements += 1;
            break;
        }
    }
    r.Text += QStringLiteral("SELECT a, b FROM cm ORDER BY a, b;\n");
    ++r.Statements;
    return r;
}
} // namespace

class TestKvSubSqlFormat : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void literalsUnchanged_data();
    void literalsUnchanged();
    void procedural();
    void meaningPreserved_data();
    void meaningPreserved();
    void tokenizerSeesDamage();
    void meaningOnServer_data();
    void meaningOnServer();
    void stringReadingFollowsTheServer_data();
    void stringReadingFollowsTheServer();
    void statementsApart_data();
    void statementsApart();
    void literalContinuation_data();
    void literalContinuation();
    void idempotent_data();
    void idempotent();
    void scriptsRunAlikeInPsql_data();
    void scriptsRunAlikeInPsql();
    void randomScriptsRunAlikeInPsql();
    void formatsToTheEnd_data();
    void formatsToTheEnd();
    void linesSeeDamage();
    void commentsAndCommandsKept_data();
    void commentsAndCommandsKept();
    void openBlocksGrowLinearly_data();
    void openBlocksGrowLinearly();
};

void TestKvSubSqlFormat::layout_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TFormatOption>("option");
    QTest::addColumn<QString>("expected");
    const TFormatOption def = Options(0, 0, 0, 0);
    const QString select = QStringLiteral(
        "select a, b from t1 a, t2 b where a.id = b.id and a.x > 1 order by a, b");

    QTest::newRow("select, defaults") << select << def
        << QStringLiteral("SELECT a\n      ,b\n  FROM t1 a\n      ,t2 b\n WHERE a.id = b.id\n"
                          "   AND a.x > 1\n ORDER BY a\n         ,b");
    QTest::newRow("update, defaults") << QStringLiteral("update t set a = 1, b = 2 where id = 5") << def
        << QStringLiteral("UPDATE t\n   SET a = 1\n      ,b = 2\n WHERE id = 5");
    QTest::newRow("insert, defaults") << QStringLiteral("insert into t (a, b) values (1, 2)") << def
        << QStringLiteral("INSERT INTO t\n       (a\n       ,b)\nVALUES (1\n       ,2)");
    QTest::newRow("comma at line end") << select << Options(0, 0, 1, 0)
        << QStringLiteral("SELECT a,\n       b\n  FROM t1 a,\n       t2 b\n WHERE a.id = b.id\n"
                          "   AND a.x > 1\n ORDER BY a,\n          b");
    QTest::newRow("AND at line end") << select << Options(0, 0, 0, 1)
        << QStringLiteral("SELECT a\n      ,b\n  FROM t1 a\n      ,t2 b\n WHERE a.id = b.id AND\n"
                          "       a.x > 1\n ORDER BY a\n         ,b");
    QTest::newRow("keywords left-aligned")
        << QStringLiteral("select a, b from t where x = 1 and y = 2 group by a, b") << Options(0, 1, 0, 0)
        << QStringLiteral("SELECT a\n      ,b\nFROM   t\nWHERE  x = 1\nAND    y = 2\nGROUP BY a\n"
                          "        ,b");
    QTest::newRow("items on one line")
        << QStringLiteral("select a, b from t where x = 1 and y = 2") << Options(1, 0, 0, 0)
        << QStringLiteral("SELECT a, b\n  FROM t\n WHERE x = 1 AND y = 2");
    QTest::newRow("lower keywords, upper items")
        << QStringLiteral("SELECT Col1 FROM Tab WHERE Col1 = 'Mixed'") << Options(0, 0, 0, 0, 1, 0)
        << QStringLiteral("select COL1\n  from TAB\n where COL1 = 'Mixed'");
    QTest::newRow("reserved word as column follows keyword case")
        << QStringLiteral("select type, Kind from t") << def
        << QStringLiteral("SELECT TYPE\n      ,Kind\n  FROM t");
    QTest::newRow("empty") << QString() << def << QString();
    QTest::newRow("blanks") << QStringLiteral("   \t  ") << def << QString();
    QTest::newRow("blank after closing parenthesis")
        << QStringLiteral("SELECT count(*), x FROM t") << def
        << QStringLiteral("SELECT count(*) \n      ,x\n  FROM t");
    QTest::newRow("GROUP BY over two lines")
        << QStringLiteral("select a from t group\nby a order\n by a") << def
        << QStringLiteral("SELECT a\n  FROM t\n GROUP BY a\n ORDER BY a");
    QTest::newRow("BY elsewhere is a word")
        << QStringLiteral("select rank() over (partition by d order by s) from t") << def
        << QStringLiteral("SELECT rank() OVER (PARTITION BY d\n ORDER BY s)\n  FROM t");
    QTest::newRow("FOR UPDATE") << QStringLiteral("select a from t for update") << def
        << QStringLiteral("SELECT a\n  FROM t\n   FOR UPDATE");
    QTest::newRow("LEFT OUTER JOIN on one line")
        << QStringLiteral("select * from a left outer join b on a.k = b.k where x > 1") << def
        << QStringLiteral("SELECT *\n  FROM a\n  LEFT OUTER JOIN b ON a.k = b.k\n WHERE x > 1");
    QTest::newRow("FULL and CROSS JOIN on their own lines")
        << QStringLiteral("select * from a full join b on a.k = b.k cross join c where x > 1") << def
        << QStringLiteral("SELECT *\n  FROM a\n  FULL JOIN b ON a.k = b.k\n CROSS JOIN c\n WHERE x > 1");
    QTest::newRow("sub-query on its own line")
        << QStringLiteral("select a from t where a in (select b from s where c = 1) and d = 2") << def
        << QStringLiteral("SELECT a\n  FROM t\n WHERE a IN(\nSELECT b\n  FROM s\n WHERE c = 1)\n"
                          "   AND d = 2");
    QTest::newRow("comment after comma stays on the item's line")
        << QStringLiteral("select a, -- it's the first\n b from t") << def
        << QStringLiteral("SELECT a -- it's the first\n      ,b\n  FROM t");
    QTest::newRow("comment after comma, comma at line end")
        << QStringLiteral("select a, -- it's the first\n b from t") << Options(0, 0, 1, 0)
        << QStringLiteral("SELECT a, -- it's the first\n       b\n  FROM t");
    QTest::newRow("comment lines between conditions")
        << QStringLiteral("select a from t where a = 1\n-- the second\nand b = 2\n/* third */\nand c = 3")
        << def
        << QStringLiteral("SELECT a\n  FROM t\n WHERE a = 1\n       -- the second\n   AND b = 2\n"
                          "       /* third */\n   AND c = 3");
    QTest::newRow("line comment never swallows what follows")
        << QStringLiteral("update t set a = 1 -- note\nfrom s where s.id = t.id") << def
        << QStringLiteral("UPDATE t\n   SET a = 1 -- note\n       FROM s\n WHERE s.id = t.id");
    QTest::newRow("semicolon alone on the last line")
        << QStringLiteral("select a from t\n;") << def << QStringLiteral("SELECT a\n  FROM t\n;");
    QTest::newRow("semicolon after the statement")
        << QStringLiteral("select a from t; select b from s;") << def
        << QStringLiteral("SELECT a\n  FROM t;\nSELECT b\n  FROM s;");
    QTest::newRow("conditions get blanks around operators")
        << QStringLiteral("select a from t where a>=1 and f(x)=2 and b<>3") << def
        << QStringLiteral("SELECT a\n  FROM t\n WHERE a >= 1\n   AND f(x) = 2\n   AND b <> 3");
    QTest::newRow("BETWEEN keeps its AND")
        << QStringLiteral("select a from t where a between 1 and 5 and b = 2") << def
        << QStringLiteral("SELECT a\n  FROM t\n WHERE a BETWEEN 1 AND 5\n   AND b = 2");
    QTest::newRow("WITHIN GROUP is no GROUP BY")
        << QStringLiteral("select percentile_cont(0.5) within group (order by x) from t") << def
        << QStringLiteral("SELECT percentile_cont(0.5) within GROUP (\n ORDER BY x)\n  FROM t");
    QTest::newRow("RETURNING ... INTO keeps INTO")
        << QStringLiteral("insert into t (a) values (1) returning id into v;") << def
        << QStringLiteral("INSERT INTO t\n       (a)\nVALUES (1) RETURNING id INTO v;");
    // Statements that open no block: each of the next statements starts in the first column.
    QTest::newRow("BEGIN of a transaction opens no block")
        << QStringLiteral("begin;\nselect 1;\nrollback;\nbegin transaction isolation level serializable;\n"
                          "select 2;\ncommit;")
        << def
        << QStringLiteral("BEGIN;\nSELECT 1;\nROLLBACK;\nBEGIN TRANSACTION ISOLATION LEVEL SERIALIZABLE;\n"
                          "SELECT 2;\nCOMMIT;");
    QTest::newRow("MERGE's WHEN clauses close at its end")
        << QStringLiteral("merge into t using s on t.id = s.id when matched then update set a = s.a "
                          "when not matched then insert values (s.id, s.a);\nselect a, b from t;")
        << OptionsLowerUpper()
        << QStringLiteral("MERGE into T using S on T.ID = S.ID when MATCHED then\n  update\n"
                          "     set A = S.A when not MATCHED then insert values(S.ID, S.A);\n"
                          "select A\n      ,B\n  from T;");
    QTest::newRow("IS of COMMENT ON and of a condition opens nothing")
        << QStringLiteral("comment on table t is 'x';\ncreate index i on t (a) where a is not null;\n"
                          "select a, b from t;")
        << def
        << QStringLiteral("COMMENT ON TABLE t IS 'x';\nCREATE INDEX i ON t (a)\n WHERE a IS NOT NULL;\n"
                          "SELECT a\n      ,b\n  FROM t;");
    QTest::newRow("binary minus in SET")
        << QStringLiteral("update t set c = c - 50, d = -50, e = c-1, f = c - (d) where id = 1") << def
        << QStringLiteral("UPDATE t\n   SET c = c - 50\n      ,d = -50\n      ,e = c - 1\n      ,f = c - (d)\n"
                          " WHERE id = 1");
    // Only ASCII letters change case, as only those are folded by the server; psql's
    // variables are case-sensitive.
    QTest::newRow("letters outside ASCII keep their case")
        << QStringLiteral("select 1 as äö, 2 as ıd, straße from t") << OptionsLowerUpper()
        << QStringLiteral("select 1 as äö\n      ,2 as ıD\n      ,STRAßE\n  from T");
    QTest::newRow("psql variables keep their case")
        << QStringLiteral("select :q, :{?v}, a::text from t where b = :Var") << OptionsLowerUpper()
        << QStringLiteral("select :q\n      ,:{?v}\n      ,A::TEXT\n  from T\n where B = :Var");
}

void TestKvSubSqlFormat::layout()
{
    QFETCH(QString, sql);
    QFETCH(TFormatOption, option);
    QFETCH(QString, expected);
    QCOMPARE(Format(sql, option), expected);
}

void TestKvSubSqlFormat::literalsUnchanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("literal");
    QTest::newRow("multi-line string") << QStringLiteral("select 'a\n    b  c' from t where x = 1")
                                       << QStringLiteral("'a\n    b  c'");
    QTest::newRow("escape string") << QStringLiteral("select a from t where b = E'it\\'s -- no comment' and c = 1")
                                   << QStringLiteral("E'it\\'s -- no comment'");
    QTest::newRow("dollar body") << QStringLiteral("create function f() returns int as $f$\nbegin\n  return 1;  -- x\nend\n$f$ language plpgsql;")
                                 << QStringLiteral("$f$\nbegin\n  return 1;  -- x\nend\n$f$");
    QTest::newRow("quoted identifier") << QStringLiteral("select \"Select  From\" from \"My Table\"")
                                       << QStringLiteral("\"Select  From\"");
    QTest::newRow("Japanese literal") << QStringLiteral("select a from t where b = '日本語 の  テキスト'")
                                      << QStringLiteral("'日本語 の  テキスト'");
    QTest::newRow("nested block comment") << QStringLiteral("select a /* x /* y */ z */ from t")
                                          << QStringLiteral("/* x /* y */ z */");
    // With the setting unknown, a backslash that one reading puts outside every constant starts
    // a psql meta-command there: the rest of its line stays as written, also where the other
    // reading ends its constant within the line.
    QTest::newRow("meta-command in a stretch read two ways")
        << QStringLiteral("reset standard_conforming_strings;\nselect '\\'b' as v, E'it\\'s',ba where x\nselect 1")
        << QStringLiteral("'\\'b' as v, E'it\\'s',ba where x\n");
    // After a statement whose kind a psql variable tells, a line that one reading ends inside a
    // quoted argument of a meta-command left open keeps its blanks.
    QTest::newRow("a quoted argument left open keeps its blanks")
        << QStringLiteral(":t;'\\'\\F'\\ \nselect 1") << QStringLiteral("\\F'\\ \n");
}

void TestKvSubSqlFormat::literalsUnchanged()
{
    QFETCH(QString, sql);
    QFETCH(QString, literal);
    for (const TFormatOption &o : {Options(0, 0, 0, 0), Options(1, 1, 1, 1, 1, 0)}) {
        const QString out = Format(sql, o);
        QVERIFY2(out.contains(literal), qPrintable(out));
    }
}

void TestKvSubSqlFormat::procedural()
{
    const QString sql = QStringLiteral(
        "create or replace procedure p is\n"
        "v int;\n"
        "begin\n"
        "while v > 0 loop\n"
        "v := v - 1;\n"
        "end loop;\n"
        "loop exit; end loop;\n"
        "if v = 0 then\n"
        "select a into v from t where b = 1;\n"
        "else\n"
        "v := 2;\n"
        "end if;\n"
        "exception\n"
        "when others then\n"
        "null;\n"
        "end;");
    const QString expected = QStringLiteral(
        "CREATE OR REPLACE PROCEDURE p\n"
        "IS\n"
        "    v INT;\n"
        "BEGIN\n"
        "    while v > 0 LOOP\n"
        "        v := v - 1;\n"
        "    END LOOP;\n"
        "    LOOP\n"
        "        exit;\n"
        "    END LOOP;\n"
        "    IF v = 0 THEN\n"
        "        SELECT a INTO v\n"
        "          FROM t\n"
        "         WHERE b = 1;\n"
        "    ELSE\n"
        "        v := 2;\n"
        "    END IF;\n"
        "EXCEPTION\n"
        "    WHEN others THEN\n"
        "        NULL;\n"
        "END;");
    QCOMPARE(Format(sql, Options(0, 0, 0, 0)), expected);
}

void TestKvSubSqlFormat::meaningPreserved_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TFormatOption>("option");
    AddCorpusRows();
}

void TestKvSubSqlFormat::meaningPreserved()
{
    QFETCH(QString, sql);
    QFETCH(TFormatOption, option);
    const TSqlTokens before = Tokenize(sql);
    const QString once = Format(sql, option);
    const TSqlTokens after = Tokenize(once);
    QVERIFY(!before.tokens.isEmpty());
    if (after.tokens != before.tokens) {
        for (int i = 0; i < qMin(before.tokens.size(), after.tokens.size()); ++i)
            if (before.tokens[i] != after.tokens[i]) {
                qWarning() << "first difference at token" << i << before.tokens.mid(qMax(0, i - 3), 6)
                           << after.tokens.mid(qMax(0, i - 3), 6);
                break;
            }
        qWarning().noquote() << once;
    }
    QCOMPARE(after.tokens, before.tokens);
    QCOMPARE(after.comments, before.comments);
    // Formatting the result again keeps the meaning too.
    QCOMPARE(Tokenize(Format(once, option)).tokens, before.tokens);
}

// The comparison itself must notice the faults it is there to catch.
void TestKvSubSqlFormat::tokenizerSeesDamage()
{
    QVERIFY(Tokenize(QStringLiteral("a -- c\n b")).tokens != Tokenize(QStringLiteral("a -- c b")).tokens);
    QVERIFY(Tokenize(QStringLiteral("a >= b")).tokens != Tokenize(QStringLiteral("a > = b")).tokens);
    QVERIFY(Tokenize(QStringLiteral("E'x'")).tokens != Tokenize(QStringLiteral("E 'x'")).tokens);
    QVERIFY(Tokenize(QStringLiteral("'a  b'")).tokens != Tokenize(QStringLiteral("'a b'")).tokens);
    QVERIFY(Tokenize(QStringLiteral("1.5e-3")).tokens != Tokenize(QStringLiteral("1.5e - 3")).tokens);
    QVERIFY(Tokenize(QStringLiteral("a - -1")).tokens != Tokenize(QStringLiteral("a --1")).tokens);
    QVERIFY(Tokenize(QStringLiteral("äö")).tokens != Tokenize(QStringLiteral("ÄÖ")).tokens);
    QCOMPARE(Tokenize(QStringLiteral("select A")).tokens, Tokenize(QStringLiteral("SELECT\n  a")).tokens);
}

// Statements run one by one on the server, as written and as formatted (under the options of
// the tests and the lower/upper set), give the same results. The formatter reads a string
// constant as the server does after the text's own SET of standard_conforming_strings, and
// changes the case of ASCII letters only.
void TestKvSubSqlFormat::meaningOnServer_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("expected"); // a text the unformatted statements' results hold
    const QString off = QStringLiteral("SET standard_conforming_strings = off;");
    QTest::newRow("backslash quote, standard_conforming_strings off")
        << QStringList{off, QStringLiteral("SELECT 'a\\'b', 'c' AS y;")} << QStringLiteral("a'b|c");
    QTest::newRow("backslash quote before a comma")
        << QStringList{off, QStringLiteral("SELECT 'x\\', y', 'z' AS f;")} << QStringLiteral("x', y|z");
    QTest::newRow("SET SESSION ... TO 'of', national characters")
        << QStringList{QStringLiteral("set session standard_conforming_strings to 'of';"),
                       QStringLiteral("select n'a\\'b, c' as x, 'd' as y;")}
        << QStringLiteral("a'b, c|d");
    QTest::newRow("SET LOCAL ... = false")
        << QStringList{QStringLiteral("SET LOCAL standard_conforming_strings = false;"),
                       QStringLiteral("select 'p\\', q' as x, 'r' as y from (select 1) s where 'a\\'b' <> 'c';")}
        << QStringLiteral("p', q|r");
    QTest::newRow("back on by RESET")
        << QStringList{off, QStringLiteral("RESET standard_conforming_strings;"),
                       QStringLiteral("select 'a\\', 'b' as y;")}
        << QStringLiteral("a\\|b");
    QTest::newRow("back on by SET ... TO DEFAULT")
        << QStringList{off, QStringLiteral("set standard_conforming_strings to default;"),
                       QStringLiteral("select 'a\\', 'b' as y;")}
        << QStringLiteral("a\\|b");
    QTest::newRow("E'' continued on the next line")
        << QStringList{QStringLiteral("select E'a'\n'b\\', c' as x, 'd' as y;")} << QStringLiteral("ab', c|d");
    // A constant, a dollar-quoted constant or a number written right after an operator, and a
    // constant continued past a comment or a form feed, with near variants read right as before.
    QTest::newRow("E'' right after an operator")
        << QStringList{QStringLiteral("CREATE TEMP TABLE t (id int, s text);"),
                       QStringLiteral("INSERT INTO t VALUES (1, 'x');"),
                       QStringLiteral("SELECT 'a'||E'\\', b' AS v;"),
                       QStringLiteral("UPDATE t SET s = s||E'\\', ok' WHERE id = 1;"),
                       QStringLiteral("SELECT id FROM t WHERE s = 'x'||E'\\', ok' AND id = 1;"),
                       QStringLiteral("SELECT ARRAY[E'it\\'s','b'] AS arr, 'a'', b' ~E'\\', b' AS m;"),
                       QStringLiteral("SELECT '{\"a'', b\": 1}'::jsonb ?E'a\\', b' AS k, ARRAY['a'', b'] &&E'{\"a\\', b\"}'::text[] AS o,\n"
                                      "       ARRAY['c'', d'] @>E'{\"c\\', d\"}' AS c;"),
                       QStringLiteral("SELECT s FROM t;"),
                       QStringLiteral("SELECT 'a' || E'\\', b' AS as_before;")}
        << QStringLiteral("x', ok");
    QTest::newRow("dollar quote right after an operator")
        << QStringList{QStringLiteral("SELECT 'a'||$$b, c$$ AS v, 'a'||$$bc$$ AS w, 'a'||$t$it's$t$ AS x;"),
                       QStringLiteral("SELECT ARRAY[$$x, y$$, 'z'] AS arr, '{\"a\": {\"b, c\": 1}}'::jsonb #>$${a,\"b, c\"}$$ AS p,\n"
                                      "       '{\"b, c\": 1}'::jsonb ?$$b, c$$ AS k, 'a' !~$$b, c$$ AS n;"),
                       QStringLiteral("CREATE FUNCTION pg_temp.f() RETURNS text LANGUAGE sql\n"
                                      "BEGIN ATOMIC\n"
                                      "  SELECT 'a'||$q$b, c where d$q$;\n"
                                      "END;"),
                       QStringLiteral("SELECT pg_temp.f() AS f;"),
                       QStringLiteral("SELECT 'a' || $$b, c$$ AS as_before;")}
        << QStringLiteral("ab, c|abc|ait's");
    QTest::newRow("E'' continued past a comment or a form feed")
        << QStringList{QStringLiteral("SELECT E'a' -- c\n'b\\', from x' AS v;"),
                       QStringLiteral("SELECT E'a'\f\n'b\\', from y' AS w;"),
                       QStringLiteral("SELECT E'a'\n\f 'b\\', from z' AS u;"),
                       QStringLiteral("SELECT 'p', E'a' -- c\n   -- d\n  'b\\', q' AS v;"),
                       QStringLiteral("SELECT E'a'\n-- c\n'b\\', from x' AS as_before;")}
        << QStringLiteral("ab', from x");
    QTest::newRow("exponent right after an operator")
        << QStringList{QStringLiteral("CREATE TEMP TABLE n (x float8, y float8);"),
                       QStringLiteral("INSERT INTO n VALUES (0.001, 1);"),
                       QStringLiteral("SELECT x AS eq FROM n WHERE x = +1e-3;"),
                       QStringLiteral("SELECT x AS arr FROM n WHERE ARRAY[x] = ARRAY[1e-3]::float8[];"),
                       QStringLiteral("SELECT x AS abs FROM n WHERE -x < @1e-3 AND x >= +1E-3;"),
                       QStringLiteral("SELECT count(*) AS h FROM n GROUP BY y HAVING sum(x) = +1e-3;"),
                       QStringLiteral("UPDATE n SET y = +1e-3, x = x*1e-3 WHERE x >= +1.5e-4;"),
                       QStringLiteral("SELECT x, y FROM n;"),
                       QStringLiteral("SELECT +1e-3 AS s, 1.5e-3 AS as_before, .5e-3 AS p;")}
        << QStringLiteral("1e-06|0.001");
    QTest::newRow("U&, nested comments, keywords as names, BEGIN ATOMIC")
        << QStringList{QStringLiteral("SELECT U&'d\\0061t\\+000061' AS \"U&\", U&\"d\\0061t\\0061\" FROM (SELECT 1 AS data) AS \"select\"\n"
                                      "/* a /* nested, */ b */ WHERE 2 >= 1 AND 'x' <> 'y';"),
                       QStringLiteral("SELECT 2 AS loop, 3 AS exception, 4 AS \"end\", 5 AS begin;"),
                       QStringLiteral("CREATE FUNCTION pg_temp.g(i int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT i + 1; END;"),
                       QStringLiteral("SELECT pg_temp.g(1) AS g;")}
        << QStringLiteral("U&|data\ndata|1");
    // A dollar-quoted constant leaves the reading as it was; after RESET it is not known. Either
    // way the line after a comment that ends a constant read two ways is no part of the comment.
    for (const QString &before : {QStringLiteral("SELECT $$x$$ AS d;"), QStringLiteral("RESET standard_conforming_strings;")})
        QTest::addRow("a statement after a comment line, after %s", qPrintable(before))
            << QStringList{QStringLiteral("CREATE TEMP TABLE t8 (a int);"), QStringLiteral("INSERT INTO t8 VALUES (1);"), before,
                           QStringLiteral("SELECT 'C:\\' AS dir; -- it's C\nTRUNCATE t8;"),
                           QStringLiteral("SELECT count(*) AS n FROM t8;")}
            << QStringLiteral("n\n0");
    // A query in a constant, run where it stands, may change the setting.
    QTest::newRow("set_config in a query run by query_to_xml")
        << QStringList{QStringLiteral("SELECT query_to_xml('select set_config(''standard_conforming_strings'', ''off'', false)', "
                                      "true, false, '') IS NOT NULL AS ran;"),
                       QStringLiteral("select 'x\\', y from z where w' as c;")}
        << QStringLiteral("x', y from z where w");
    QTest::newRow("names with letters outside ASCII")
        << QStringList{QStringLiteral("CREATE TEMP TABLE t (äö int, ıd int, straße int);"),
                       QStringLiteral("INSERT INTO t VALUES (1, 2, 3);"),
                       QStringLiteral("SELECT \"äö\", \"ıd\", \"straße\", straße AS ß FROM t;"),
                       QStringLiteral("SELECT 1 AS äö, 2 AS ıd;")}
        << QStringLiteral("1|2|3|3");
}

void TestKvSubSqlFormat::meaningOnServer()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, expected);
    static KvTestDatabase db; // one database for all rows: each runs in a rolled-back transaction
    KV_REQUIRE_DB(db);
    const QString original = RunStatements(db, statements, {});
    QVERIFY2(!original.contains(QStringLiteral("ERROR")), qPrintable(original));
    QVERIFY2(original.contains(expected), qPrintable(original));
    // The statements are formatted as one text (the formatter must see the SET before the
    // statements it changes) and taken apart again at a comment between them.
    const QString mark = QStringLiteral("-- next statement");
    QList<TFormatOption> options = OptionSets();
    options << OptionsLowerUpper() << OptionsNoIndent();
    CheckFormattedRuns(statements.join(u'\n' + mark + u'\n'), options, original, [&](const QString &formatted) {
        const QStringList parts = formatted.split(mark);
        if (parts.size() != statements.size())
            return QStringLiteral("ERROR: %1 statements after formatting").arg(parts.size());
        return RunStatements(db, parts, {});
    });
}

// The statements after which the server forgets a SET of standard_conforming_strings (or reads
// its value otherwise than a word), run one by one in a session of their own as written and as
// formatted: the results agree. The last statement's constants read one way with backslashes
// escaping and another without; where the text tells how the server reads them the formatter
// lays that statement out as it would alone under that reading, and where it cannot tell it
// leaves the constants as they stand.
void TestKvSubSqlFormat::stringReadingFollowsTheServer_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reading"); // of the last statement: standard, escapes or either
    QTest::addColumn<bool>("openBlock");  // the session is inside a transaction block before the script
    const QString standard = QStringLiteral("select 'a\\', 'x from y where z' as c;");
    const QString escapes = QStringLiteral("select 'x\\', y from z where w' as c;");
    const QString off = QStringLiteral("set standard_conforming_strings = off;");
    QTest::newRow("SET LOCAL outside a transaction block")
        << QStringList{QStringLiteral("set local standard_conforming_strings = off;"), standard} << QStringLiteral("either") << false;
    QTest::newRow("SET LOCAL read inside its block")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("set local standard_conforming_strings = off;"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("SET LOCAL, then COMMIT")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("set local standard_conforming_strings = off;"), escapes,
                       QStringLiteral("commit;"), standard}
        << QStringLiteral("standard") << false;
    QTest::newRow("SET, then ROLLBACK")
        << QStringList{QStringLiteral("begin;"), off, escapes, QStringLiteral("rollback;"), standard} << QStringLiteral("standard") << false;
    QTest::newRow("SET, then ABORT")
        << QStringList{QStringLiteral("begin work;"), off, QStringLiteral("abort;"), standard} << QStringLiteral("standard") << false;
    QTest::newRow("SET, then ROLLBACK AND CHAIN")
        << QStringList{QStringLiteral("start transaction;"), off, QStringLiteral("rollback and chain;"), standard}
        << QStringLiteral("standard") << false;
    QTest::newRow("ROLLBACK TO SAVEPOINT past the SET")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("savepoint a;"), off, escapes,
                       QStringLiteral("rollback to savepoint a;"), standard}
        << QStringLiteral("standard") << false;
    QTest::newRow("ROLLBACK TO a savepoint made after the SET")
        << QStringList{QStringLiteral("begin;"), off, QStringLiteral("savepoint \"A\";"), QStringLiteral("rollback to \"A\";"),
                       QStringLiteral("commit;"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("RELEASE keeps the SET")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("savepoint a;"), off, QStringLiteral("release savepoint a;"),
                       QStringLiteral("commit;"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("a committed transaction keeps the SET")
        << QStringList{QStringLiteral("begin;"), off, QStringLiteral("commit;"), escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("a failed transaction")
        << QStringList{QStringLiteral("begin;"), off, QStringLiteral("select 1 / 0;"), QStringLiteral("commit;"), standard}
        << QStringLiteral("either") << false;
    QTest::newRow("a SET refused in a failed transaction")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("select 1 / 0;"), off, QStringLiteral("rollback;"), standard}
        << QStringLiteral("standard") << false;
    // RESET and its kin return to the session's default, which the text does not tell.
    QTest::newRow("DISCARD ALL")
        << QStringList{off, QStringLiteral("discard all;"), standard} << QStringLiteral("either") << false;
    QTest::newRow("RESET") << QStringList{off, QStringLiteral("reset standard_conforming_strings;"), standard}
                           << QStringLiteral("either") << false;
    QTest::newRow("SET ... TO DEFAULT")
        << QStringList{off, QStringLiteral("set standard_conforming_strings to default;"), standard} << QStringLiteral("either") << false;
    QTest::newRow("= 00 is off") << QStringList{QStringLiteral("set standard_conforming_strings = 00;"), escapes}
                                 << QStringLiteral("escapes") << false;
    QTest::newRow("= -0 is off") << QStringList{QStringLiteral("set standard_conforming_strings to -0;"), escapes}
                                 << QStringLiteral("escapes") << false;
    QTest::newRow("= 01 is on")
        << QStringList{off, QStringLiteral("set standard_conforming_strings = 01;"), standard} << QStringLiteral("standard") << false;
    // After a COMMIT the session is outside a block, where a statement that fails undoes no SET.
    const QString commit = QStringLiteral("commit;");
    QTest::newRow("= -1 is refused")
        << QStringList{commit, off, QStringLiteral("set standard_conforming_strings = -1;"), escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("= 2 is refused")
        << QStringList{commit, off, QStringLiteral("set standard_conforming_strings = 2;"), escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("set_config")
        << QStringList{QStringLiteral("select set_config('standard_conforming_strings', 'off', false);"), escapes}
        << QStringLiteral("either") << false;
    // Its value read as the server reads it.
    QTest::newRow("= E'off'") << QStringList{QStringLiteral("set standard_conforming_strings = E'off';"), escapes}
                              << QStringLiteral("escapes") << false;
    QTest::newRow("= U&'...'") << QStringList{QStringLiteral("set standard_conforming_strings = U&'of\\0066';"), escapes}
                               << QStringLiteral("escapes") << false;
    QTest::newRow("= U&'...' UESCAPE")
        << QStringList{QStringLiteral("set standard_conforming_strings = U&'of!0066' uescape '!';"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("a value continued on the next line")
        << QStringList{QStringLiteral("set standard_conforming_strings = 'o'\n  'ff';"), escapes} << QStringLiteral("escapes") << false;
    // On one line the server does not join two constants: a syntax error, nothing is set.
    QTest::newRow("two constants on one line")
        << QStringList{QStringLiteral("set standard_conforming_strings = 'o' 'ff';"), standard} << QStringLiteral("standard") << false;
    QTest::newRow("= (off) is refused")
        << QStringList{QStringLiteral("set standard_conforming_strings = (off);"), standard} << QStringLiteral("standard") << false;
    QTest::newRow("a value without TO or = is refused")
        << QStringList{QStringLiteral("set standard_conforming_strings 0;"), standard} << QStringLiteral("standard") << false;
    // Statements that may change the setting without naming it.
    QTest::newRow("DO with its body in quotes")
        << QStringList{QStringLiteral("do 'begin perform set_config(''standard_conforming_strings'', ''off'', false); end';"), escapes}
        << QStringLiteral("either") << false;
    QTest::newRow("a function of the script")
        << QStringList{QStringLiteral("create function pg_temp.f() returns text language sql as "
                                      "'select set_config(''standard_conforming_strings'', ''off'', false)';"),
                       QStringLiteral("select pg_temp.f();"), escapes}
        << QStringLiteral("either") << false;
    QTest::newRow("a procedure of the script")
        << QStringList{QStringLiteral("create procedure pg_temp.p() language sql as "
                                      "'select set_config(''standard_conforming_strings'', ''off'', false)';"),
                       QStringLiteral("call pg_temp.p();"), escapes}
        << QStringLiteral("either") << false;
    QTest::newRow("set_config with a computed name")
        << QStringList{QStringLiteral("select set_config('standard_' || 'conforming_strings', 'off', false);"), escapes}
        << QStringLiteral("either") << false;
    QTest::newRow("UPDATE pg_settings")
        << QStringList{QStringLiteral("update pg_settings set setting = 'off' where name like 'standard%strings';"), escapes}
        << QStringLiteral("either") << false;
    // Prepared, the transaction keeps the SET; refused (as on this server), it is rolled back.
    QTest::newRow("PREPARE TRANSACTION")
        << QStringList{QStringLiteral("begin;"), off, QStringLiteral("prepare transaction 'kv_fmt';"), standard}
        << QStringLiteral("either") << false;
    // Savepoint names as the server keeps them: folded, cut to 63 bytes, escapes undone.
    const QString longName = QStringLiteral("s") + QString(62, u'a');
    QTest::newRow("savepoint names cut to 63 bytes")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("savepoint %1x;").arg(longName), off,
                       QStringLiteral("release savepoint %1Y;").arg(longName), QStringLiteral("commit;"), escapes}
        << QStringLiteral("escapes") << false;
    const QString shorter = QStringLiteral("s") + QString(61, u'a');
    QTest::newRow("savepoint names cut before a character")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("savepoint %1é;").arg(shorter), off,
                       QStringLiteral("release savepoint %1ā;").arg(shorter), QStringLiteral("commit;"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("savepoint name written U&\"...\"")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("savepoint ab;"), off,
                       QStringLiteral("release savepoint U&\"\\0061b\";"), QStringLiteral("commit;"), escapes}
        << QStringLiteral("escapes") << false;
    // A dollar-quoted constant is a constant: a value, a routine's body.
    QTest::newRow("= $$off$$")
        << QStringList{QStringLiteral("set standard_conforming_strings = $$off$$;"), escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("a dollar-quoted constant")
        << QStringList{QStringLiteral("select $$x$$ as d, $t$y$t$ as e;"), standard} << QStringLiteral("standard") << false;
    QTest::newRow("a routine's dollar-quoted body")
        << QStringList{commit, off, QStringLiteral("create function pg_temp.f() returns int language sql as $$select 1$$;"), escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("set_config in a dollar-quoted query run by query_to_xml")
        << QStringList{QStringLiteral("select query_to_xml($$select set_config('standard_conforming_strings', 'off', false)$$, "
                                      "true, false, '') is not null;"),
                       escapes}
        << QStringLiteral("either") << false;
    // A keyword used as a name opens no block: the statements after it are the session's own.
    QTest::newRow("a column called exception")
        << QStringList{commit, QStringLiteral("create temp table t (exception int);"), off, escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("DROP TABLE IF EXISTS exception")
        << QStringList{commit, QStringLiteral("drop table if exists exception;"), off, escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("a column called begin")
        << QStringList{commit, QStringLiteral("create temp table t (a int);"), QStringLiteral("alter table t add column begin int;"), off, escapes}
        << QStringLiteral("escapes") << false;
    QTest::newRow("BEGIN with a comment")
        << QStringList{QStringLiteral("begin /* x */;"), off, escapes} << QStringLiteral("escapes") << false;
    QTest::newRow("COMMENT ON ... IS U&'...'")
        << QStringList{commit, QStringLiteral("create temp table t (a int);"), QStringLiteral("comment on table t is U&'x';"), off, escapes}
        << QStringLiteral("escapes") << false;
    // The END of a routine's body is no COMMIT, however the body is indented: the block stays
    // open with the SET LOCAL, or failed where making the routine failed.
    QTest::newRow("BEGIN ATOMIC ... END")
        << QStringList{QStringLiteral("begin;"), QStringLiteral("set local standard_conforming_strings = off;"),
                       QStringLiteral("create function pg_temp.f() returns int language sql\nbegin atomic\nselect 1;\nend;"), escapes}
        << QStringLiteral("either") << false;
    // After RESET the setting is not known: a constant read two ways is copied with what follows
    // it up to where both readings meet again, and where that stretch passes the end of a
    // statement a SET in it may change the reading of the rest.
    QTest::newRow("a SET inside text read two ways")
        << QStringList{QStringLiteral("reset standard_conforming_strings;"), QStringLiteral("select 'a\\' as p;"), off,
                       QStringLiteral("select '-- \\'\n from y where z' as v;")}
        << QStringLiteral("either") << false;
    // A session with a transaction block of its own open (explicit transactions): SET LOCAL
    // takes effect there, and the script's COMMIT ends that block.
    QTest::newRow("SET LOCAL in the session's open block")
        << QStringList{QStringLiteral("set local standard_conforming_strings = off;"), escapes} << QStringLiteral("either") << true;
    QTest::newRow("SET, then COMMIT of the session's open block")
        << QStringList{off, QStringLiteral("commit;"), escapes} << QStringLiteral("escapes") << true;
}

void TestKvSubSqlFormat::stringReadingFollowsTheServer()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, reading);
    QFETCH(bool, openBlock);
    static KvTestDatabase db;
    KV_REQUIRE_DB(db);
    const QString original = RunStatements(db, statements, {}, openBlock);
    // The statement whose constants are read both ways runs without an error as written.
    const QString last = statements.last();
    if (last.startsWith(QLatin1String("select '"), Qt::CaseInsensitive))
        QVERIFY2(!original.split(u'\n').last().startsWith(QLatin1String("ERROR")), qPrintable(original));
    const QString mark = QStringLiteral("-- next statement");
    QList<TFormatOption> options{Options(0, 0, 0, 0), OptionsLowerUpper(), OptionsNoIndent()};
    CheckFormattedRuns(statements.join(u'\n' + mark + u'\n'), options, original, [&](const QString &formatted) {
        const QStringList parts = formatted.split(mark);
        if (parts.size() != statements.size())
            return QStringLiteral("ERROR: %1 statements after formatting").arg(parts.size());
        return RunStatements(db, parts, {}, openBlock);
    });
    for (const TFormatOption &o : options) {
        const QString lastFormatted = Format(statements.join(u'\n' + mark + u'\n'), o).split(mark).last().trimmed();
        if (reading == QLatin1String("either")) {
            // What follows the first quote stays as written.
            const QString constants = last.mid(last.indexOf(u'\''));
            QVERIFY2(lastFormatted.contains(constants.left(constants.size() - 1)), qPrintable(lastFormatted));
        } else {
            const QString alone = reading == QLatin1String("escapes")
                                      ? Format(QStringLiteral("set standard_conforming_strings = off;\n") + mark + u'\n' + last, o).split(mark).last()
                                      : Format(last, o);
            QCOMPARE(lastFormatted, alone.trimmed());
        }
    }
}

// A statement that opens no block leaves the next statement where it would stand alone: the
// layout of a statement does not depend on the statements before it.
void TestKvSubSqlFormat::statementsApart_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<TFormatOption>("option");
    const QStringList statements = {
        QStringLiteral("begin;"),
        QStringLiteral("begin work;"),
        QStringLiteral("begin isolation level serializable, read only;"),
        QStringLiteral("begin not deferrable;"),
        QStringLiteral("merge into t using s on t.id = s.id when matched and s.a > 1 then update set a = s.a "
                       "when matched then delete when not matched then insert values (s.id, s.a);"),
        QStringLiteral("comment on column t.a is 'x';"),
        QStringLiteral("comment on table t is null;"),
        QStringLiteral("create table t (a int check (a is not null), loop int);"),
        QStringLiteral("alter table t alter c type int using case when c then 1 else 0 end;"),
        QStringLiteral("select a from t where b is distinct from c;"),
        QStringLiteral("commit;"),
        QStringLiteral("end;"),
        // Keywords used as names, and statements that only look like the start of a block.
        QStringLiteral("create table t (exception int);"),
        QStringLiteral("drop table if exists exception;"),
        QStringLiteral("alter table t add column begin int;"),
        QStringLiteral("begin /* x */;"),
        QStringLiteral("comment on table t is U&'x';"),
    };
    QList<TFormatOption> options = OptionSets();
    options << OptionsLowerUpper();
    for (int k = 0; k < options.size(); ++k)
        for (int i = 0; i < statements.size(); ++i)
            QTest::addRow("statement %d, options %d", i, k) << statements[i] << options[k];
}

void TestKvSubSqlFormat::statementsApart()
{
    QFETCH(QString, statement);
    QFETCH(TFormatOption, option);
    const QString next = QStringLiteral("select a, b from t where x = 1 and y = 2;");
    const QString alone = Format(statement, option) + u'\n' + Format(next, option);
    QCOMPARE(Format(statement + u'\n' + next, option), alone);
    // Many in a row: the text grows with the script, not with the square of it.
    const QString script = QStringList(20, statement + u'\n' + next).join(u'\n');
    QCOMPARE(Format(script, option), QStringList(20, alone).join(u'\n'));
}

// Two string constants with only whitespace holding a line break between them are one constant
// for the server; on one line they are a syntax error. Each statement is run as written and as
// formatted with every option set: both must give the same rows (and the same table contents).
void TestKvSubSqlFormat::literalContinuation_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("readback");
    QTest::addColumn<QString>("expected"); // a text the unformatted statement's result holds
    const QString table = QStringLiteral("CREATE TABLE t (id int, a text, b text);"
                                         "INSERT INTO t VALUES (1, 'ab', 'x'), (2, 'cd', 'y')");
    const QString back = QStringLiteral("SELECT id, a, b FROM t ORDER BY id");

    QTest::newRow("select list") << QString() << QStringLiteral("select 'a'\n'b' as x, 1 as y")
                                 << QString() << QStringLiteral("ab|1");
    QTest::newRow("select list, second item")
        << QString() << QStringLiteral("select 1 as y, 'a'\n  'b'\n  'c' as x") << QString()
        << QStringLiteral("1|abc");
    QTest::newRow("right after SELECT") << QString() << QStringLiteral("select\n'a'\n'b'") << QString()
                                        << QStringLiteral("ab");
    QTest::newRow("function arguments")
        << QString() << QStringLiteral("select upper('a'\n'b'), concat('c', 'd'\n'e', 'f')") << QString()
        << QStringLiteral("AB|cdef");
    QTest::newRow("after = in WHERE") << table
        << QStringLiteral("select id from t where a = 'a'\n'b' and b = 'x'") << QString()
        << QStringLiteral("1");
    QTest::newRow("IN list") << table
        << QStringLiteral("select id from t where a in ('c'\n'd', 'zz') order by id") << QString()
        << QStringLiteral("2");
    QTest::newRow("HAVING") << table
        << QStringLiteral("select b from t group by b having max(a) = 'c'\n'd'") << QString()
        << QStringLiteral("y");
    QTest::newRow("ON of a join") << table
        << QStringLiteral("select x.id from t x join t y on y.a = 'a'\n'b' and x.id = y.id") << QString()
        << QStringLiteral("1");
    QTest::newRow("VALUES") << table
        << QStringLiteral("insert into t (id, a, b) values (3, 'e'\n'f', 'g'\n'h')") << back
        << QStringLiteral("3|ef|gh");
    QTest::newRow("VALUES, two rows") << table
        << QStringLiteral("insert into t values (4, 'i'\n'j', 'k'), (5, 'l', 'm'\n'n')") << back
        << QStringLiteral("5|l|mn");
    QTest::newRow("SET") << table
        << QStringLiteral("update t set a = 'p'\n'q', b = 'r'\n's' where id = 1") << back
        << QStringLiteral("1|pq|rs");
    QTest::newRow("UPDATE ... WHERE") << table
        << QStringLiteral("update t set b = 'z' where a = 'c'\n'd'") << back << QStringLiteral("2|cd|z");
    QTest::newRow("DELETE ... WHERE") << table << QStringLiteral("delete from t where a = 'a'\n'b'") << back
                                      << QStringLiteral("2|cd|y");
    QTest::newRow("CASE") << QString()
        << QStringLiteral("select case when 1 = 1 then 'u'\n'v' else 'w' end") << QString()
        << QStringLiteral("uv");
    QTest::newRow("ORDER BY expression") << table
        << QStringLiteral("select id from t order by a = 'c'\n'd' desc, id") << QString()
        << QStringLiteral("2\n1");
    QTest::newRow("comment line between") << QString()
        << QStringLiteral("select 'a'\n-- between\n'b' as x") << QString() << QStringLiteral("ab");
    QTest::newRow("blank line between") << QString() << QStringLiteral("select 'a'\n\n   'b' as x")
                                        << QString() << QStringLiteral("ab");
    QTest::newRow("CR LF") << QString() << QStringLiteral("select 'a'\r\n'b' as x, 'c'\r\n  'd'")
                           << QString() << QStringLiteral("ab|cd");
    QTest::newRow("escape string") << QString() << QStringLiteral("select E'a\\t'\n'b\\n' as x")
                                   << QString() << QStringLiteral("a\tb\n");
    QTest::newRow("bit string") << QString() << QStringLiteral("select B'10'\n'01' as x") << QString()
                                << QStringLiteral("1001");
    QTest::newRow("doubled quotes") << QString() << QStringLiteral("select 'it''s'\n' ok' as x")
                                    << QString() << QStringLiteral("it's ok");
    QTest::newRow("cast after the continuation")
        << QString() << QStringLiteral("select '1'\n'2'::int + 1 as x") << QString() << QStringLiteral("13");
    QTest::newRow("constant after a comma is no continuation")
        << QString() << QStringLiteral("select 'a',\n'b'") << QString() << QStringLiteral("a|b");
    QTest::newRow("routine body")
        << QString()
        << QStringLiteral("create function f() returns text language sql as 'select ''a'''\n'::text';\n"
                          "select f()")
        << QString() << QStringLiteral("a");
}

void TestKvSubSqlFormat::literalContinuation()
{
    QFETCH(QString, setup);
    QFETCH(QString, sql);
    QFETCH(QString, readback);
    QFETCH(QString, expected);
    static KvTestDatabase db; // one database for all rows: each runs in a rolled-back transaction
    KV_REQUIRE_DB(db);
    const QString original = RunOnServer(db, setup, sql, readback);
    QVERIFY2(!original.contains(QStringLiteral("ERROR")), qPrintable(original));
    QVERIFY2(original.contains(expected), qPrintable(original));
    CheckFormattedRuns(sql, OptionSets(), original,
                       [&](const QString &formatted) { return RunOnServer(db, setup, formatted, readback); });
}

// Formatting the formatter's own output gives the same text, with every option set.
void TestKvSubSqlFormat::idempotent_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TFormatOption>("option");
    AddCorpusRows();
    const QStringList cases = {
        QStringLiteral("select 'a'\n'b' as x, f('c'\n  'd', 'e'\n'f') from t where a = 'x'\n'y'"),
        QStringLiteral("insert into t (a,b) values ('a'\n'b', 'c'\n'd'), (2, 'ink')"),
        QStringLiteral("update t set a = 'a'\n'b', c = 'c'\n'd' where x = 1"),
        QStringLiteral("select percentile_cont(0.5) within group (order by x) from t"),
        QStringLiteral("select count(*), x from t; select a from b,;\nx"),
        QStringLiteral("elect $1::int + $2 from t where a = $3;"),
        QStringLiteral("create procedure p is begin x := loop;\n y; end;"),
        QStringLiteral("INSERT INTO t (a, b) vele; insert into t(a) values(1)"),
        QStringLiteral("insert into t (a) (1 + b);\nx"),
        QStringLiteral("select * from a left x join b on true left outer, join c on true"),
        QStringLiteral("select * from a left outer join=b on a.k = b.k"),
        QStringLiteral("select * from b ri t\n*left outer sel"),
        QStringLiteral("cursor c is select x from t;"),
        QStringLiteral("select a,,-- the first\n b from t"),
        QStringLiteral("select a, -- one\n    -- two\nselect b"),
        QStringLiteral("select a, -- one\n  /* two */ /* three */\nselect b"),
        QStringLiteral("select a, b,   /* left open\n"),
        QStringLiteral("insert into t (a,\r\r --c\n b) values (1,\r-- d\r2)"),
        QStringLiteral("select a,\n-- c\nb from t where x = 1\n-- d\nand y = 2"),
        QStringLiteral("set standard_conforming_strings = off;\nselect 'x\\', y', 'z' as f;\nselect 'a\\'b', c"),
        QStringLiteral("select E'a'\n'b\\', c' as x, 'd' as y;"),
        QStringLiteral("begin; select 1; rollback; merge into t using s on true when matched then delete; x"),
        QStringLiteral("update t set c = c - 50, d = -50, e = c-(1), f = 'a'-1"),
        QStringLiteral("select :q, :{?v}, a::text, äö, straße from t"),
        QStringLiteral("select $$x, y$$E'c\\'', d, 'a'||E'\\', b' from t where x = +1e-3 and y = ARRAY[1e-3]"),
        QStringLiteral("select a,\n\\gset\nselect b, \\echo x\n c from t where d = 1 \\g\ncopy t from stdin;\n1, 2\n\\.\nselect 1"),
        // A line that ends inside a quoted argument left open keeps its blanks; a label left open.
        QStringLiteral(":t;'\\'\\F'\\ \nselect 1"),
        QStringLiteral("<<is y"),
    };
    for (const TFormatOption &o : OptionSets())
        for (int i = 0; i < cases.size(); ++i)
            QTest::addRow("case %d, options %d%d%d%d%d%d", i, o.ItemReturn, o.ReservePos, o.CommaPos,
                          o.AndPos, o.ReserveTrans, o.ItemTrans)
                << cases[i] << o;
}

void TestKvSubSqlFormat::idempotent()
{
    QFETCH(QString, sql);
    QFETCH(TFormatOption, option);
    const QString once = Format(sql, option);
    QCOMPARE(Format(once, option), once);
}

// Scripts run by psql as written and as formatted (with the option sets of the tests and with no
// block indent) print the same: the data lines of COPY ... FROM STDIN and psql's meta-commands are
// read by psql, not by the server, and are copied as they stand.
void TestKvSubSqlFormat::scriptsRunAlikeInPsql_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected"); // texts the unformatted script's output holds
    QTest::addColumn<bool>("errors");          // a statement of it fails on purpose
    QTest::newRow("COPY ... FROM stdin")
        << QStringLiteral("CREATE TEMP TABLE c (a int, b text);\n"
                          "copy c (a, b) from stdin; -- five rows\n"
                          "1\tx, y where z\n"
                          "2\tit's -- no\n"
                          "3\t$$d\n"
                          "4\tE'\\'\n"
                          "5\tselect a from b\n"
                          "\\.\n"
                          "SELECT count(*) AS n, string_agg(b, '|' ORDER BY a) AS b FROM c;\n")
        << QStringList{QStringLiteral("COPY 5"), QStringLiteral(" 5 | x, y where z|it's -- no|$$d|E''|select a from b")} << false;
    QTest::newRow("COPY sent by \\g, \\copy ... from stdin")
        << QStringLiteral("CREATE TEMP TABLE c (a int, b text);\n"
                          "COPY c FROM stdin WITH (FORMAT csv) \\g\n"
                          "6,\"q, r where s\"\n"
                          "\\.\n"
                          "\\copy c from stdin\n"
                          "7\tand t, u\n"
                          "\\.\n"
                          "SELECT string_agg(b, '|' ORDER BY a) AS b FROM c;\n")
        << QStringList{QStringLiteral("q, r where s|and t, u")} << false;
    QTest::newRow("meta-commands")
        << QStringLiteral("\\echo 'one,   two' where three\n"
                          "\\set v 'x,   y'\n"
                          "SELECT :'v' AS v, 1 AS w\n"
                          "\\gset p_\n"
                          "SELECT :'p_v' AS q, :p_w + 1 AS n, 'a, b' AS r FROM (VALUES (1)) x(k) WHERE k = 1 \\g\n"
                          "SELECT 'b' AS thrown, 'away' \\r\n"
                          "SELECT 2 AS m \\gset\n"
                          "\\echo :m\n")
        << QStringList{QStringLiteral("one,   two where three"), QStringLiteral(" x,   y | 2 | a, b"), QStringLiteral("\n2\n")}
        << false;
    for (const TPsqlScript &script : PsqlScripts())
        QTest::newRow(qPrintable(script.Name)) << script.Script << script.Expected << script.Errors;
}

void TestKvSubSqlFormat::scriptsRunAlikeInPsql()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QFETCH(bool, errors);
    static KvTestDatabase db;
    KV_REQUIRE_DB(db);
    const QString original = RunPsql(db, script);
    QVERIFY2(original.contains(QStringLiteral("ERROR")) == errors, qPrintable(original));
    for (const QString &e : expected)
        QVERIFY2(original.contains(e), qPrintable(e + QStringLiteral(" not in:\n") + original));
    QList<TFormatOption> options = OptionSets();
    options << OptionsNoIndent();
    CheckFormattedRuns(script, options, original, [&](const QString &formatted) { return RunPsql(db, formatted); });
}

// Random scripts (see RandomScript) run by psql as written and as formatted with every option set
// print the same. A fixed number from a fixed seed; KV_FORMAT_SCRIPTS and KV_FORMAT_SEED run
// others by hand.
void TestKvSubSqlFormat::randomScriptsRunAlikeInPsql()
{
    // A syntax error quotes the word it stands at as written, which the layout may recase (the
    // scripts' skipped branches and failed COPYs make such errors on purpose).
    auto normalized = [](QString Output) {
        static const QRegularExpression word(QStringLiteral("(syntax error at or near \"[^\"\\n]*\")"));
        for (QRegularExpressionMatchIterator it = word.globalMatch(Output); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            Output.replace(m.capturedStart(1), m.capturedLength(1), m.captured(1).toLower());
        }
        return Output;
    };
    static KvTestDatabase db;
    KV_REQUIRE_DB(db);
    bool ok = false;
    int count = qEnvironmentVariableIntValue("KV_FORMAT_SCRIPTS", &ok);
    if (!ok)
        count = 40;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("KV_FORMAT_SEED", &ok));
    QRandomGenerator random(ok ? seed : 1);
    QList<TFormatOption> options = OptionSets();
    options << OptionsNoIndent() << OptionsLowerUpper();
    int statements = 0, runs = 0;
    for (int i = 0; i < count; ++i) {
        const TRandomScript script = RandomScript(random);
        statements += script.Statements;
        const QString original = normalized(RunPsql(db, script.Text));
        ++runs;
        QVERIFY2(!original.startsWith(QLatin1String("ERROR: ")), qPrintable(original));
        QHash<QString, QString> results{{script.Text, original}};
        for (const TFormatOption &o : options) {
            const QString formatted = Format(script.Text, o);
            if (!results.contains(formatted)) {
                results.insert(formatted, normalized(RunPsql(db, formatted)));
                ++runs;
            }
            if (results.value(formatted) != original)
                qWarning().noquote() << "script" << i << "as written:\n" << script.Text << "\nformatted:\n" << formatted;
            QCOMPARE(results.value(formatted), original);
        }
    }
    qInfo("%d random scripts, %d statements, %lld option sets, %d psql runs: the same output", count, statements,
          qlonglong(options.size()), runs);
}

// Formatting goes on to the end of the text after what it cannot read (a line with more than one
// meta-command, SQL after one that may fail, a COPY with no rows after it ...): a statement
// after each is laid out as it is alone.
void TestKvSubSqlFormat::formatsToTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TFormatOption>("option");
    QStringList texts = {
        QStringLiteral("\\a\\t"),
        QStringLiteral("select 1 as x, 2 as y \\gset pref01_ \\\\ \\echo :pref01_x"),
        QStringLiteral("select 7 as x, 8 as y \\g \\gset pref01_ \\echo :pref01_x :pref01_y"),
        QStringLiteral("select \\if false \\\\ (bogus \\else \\\\ 42 \\endif \\\\ forty_two;"),
        QStringLiteral("\\pset format aligned \\\\ select 1, 'a,  b';"),
        QStringLiteral("-- a column that does not exist\nCOPY x (xyz) from stdin;"),
        QStringLiteral("COPY x from stdin (format CSV, FORMAT CSV);\nCOPY x (a) from stdin; -- no rows either"),
        QStringLiteral("SELECT 'ok' AS \"begin\" \\;\nCOPY comics FROM STDIN \\;\nSELECT 'ok' AS \"done\" ;\nMoe\nSusie\n\\."),
        QStringLiteral("SELECT 1 AS a -- c\n\\echo x \\\\ , 2 AS b;"),
        QStringLiteral("\\if false\nSELECT 1\n\\endif"),
        QStringLiteral("BEGIN;\nSET standard_conforming_strings = off;\nINSERT INTO t VALUES (1/0);\n"
                       "SELECT 'C:\\' AS dir; -- it's C\nROLLBACK;"),
    };
    QList<TFormatOption> options = OptionSets();
    options << OptionsNoIndent();
    for (int k = 0; k < options.size(); ++k)
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("text %d, options %d", i, k) << texts[i] << options[k];
}

void TestKvSubSqlFormat::formatsToTheEnd()
{
    QFETCH(QString, text);
    QFETCH(TFormatOption, option);
    const QString last = QStringLiteral("select a, b from t where x = 1 and y = 2;");
    const QString formatted = Format(text + u'\n' + last, option);
    QVERIFY2(formatted.endsWith(u'\n' + Format(last, option)), qPrintable(formatted));
}

// Blocks left open (or nested deeper than anyone reads) make a text that grows with the text,
// not with the square of its depth: the output of twice the nesting is about twice as long, and
// stays within a small multiple of the input.
void TestKvSubSqlFormat::openBlocksGrowLinearly_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("piece"); // repeated
    QTest::addColumn<TFormatOption>("option");
    const QList<QPair<QString, QString>> nests = {
        {QStringLiteral("create function f() returns int language sql begin atomic "), QStringLiteral("LOOP ")},
        {QString(), QStringLiteral("DECLARE x int; BEGIN ")},
        {QString(), QStringLiteral("begin\nif x then\n")},
        {QStringLiteral("create procedure p is begin "), QStringLiteral("while x loop for i in 1..2 loop\n")},
        {QStringLiteral("begin "), QStringLiteral("begin select a, b from t where x = 1 and y = 2; ")},
    };
    QList<TFormatOption> options = OptionSets();
    TFormatOption wide = OptionsLowerUpper();
    wide.Indent = 99; // the widest the options dialog takes
    options << wide;
    for (int i = 0; i < nests.size(); ++i)
        for (int k = 0; k < options.size(); ++k)
            QTest::addRow("nest %d, options %d", i, k) << nests[i].first << nests[i].second << options[k];
}

void TestKvSubSqlFormat::openBlocksGrowLinearly()
{
    QFETCH(QString, head);
    QFETCH(QString, piece);
    QFETCH(TFormatOption, option);
    const QString deep = head + piece.repeated(2000), deeper = head + piece.repeated(4000);
    const QString once = Format(deep, option), twice = Format(deeper, option);
    QVERIFY2(twice.size() <= 16 * deeper.size(),
             qPrintable(QStringLiteral("%1 characters from %2").arg(twice.size()).arg(deeper.size())));
    QVERIFY2(twice.size() <= 2.2 * once.size(),
             qPrintable(QStringLiteral("%1 characters from twice the nesting of %2").arg(twice.size()).arg(once.size())));
    QCOMPARE(Format(twice, option), twice);
}

// The reading of comments and meta-commands that the next test compares must see the faults it is
// there to catch.
void TestKvSubSqlFormat::linesSeeDamage()
{
    auto differ = [](const QString &a, const QString &b, bool conforming) {
        return !(KvSqlLines(a, conforming) == KvSqlLines(b, conforming));
    };
    // A line joined onto a comment, a comment cut short.
    QVERIFY(differ(QStringLiteral("a -- c\nb"), QStringLiteral("a -- c b"), true));
    QVERIFY(differ(QStringLiteral("a -- c, d"), QStringLiteral("a -- c\n, d"), true));
    // The same text read with the other setting.
    QVERIFY(differ(QStringLiteral("select '\\'' -- ', b\nfrom t"), QStringLiteral("select '\\'' -- '\n, b from t"), false));
    QVERIFY(!differ(QStringLiteral("select '\\'' -- ', b\nfrom t"), QStringLiteral("select '\\'' -- '\n, b from t"), true));
    // A meta-command's line that gains text; SQL after "\\\\" is SQL.
    QVERIFY(differ(QStringLiteral("\\echo x\nselect 1"), QStringLiteral("\\echo x select 1"), true));
    QVERIFY(!differ(QStringLiteral("\\echo x \\\\ select 1,\n2"), QStringLiteral("\\echo x \\\\ SELECT 1\n , 2"), true));
    QVERIFY(differ(QStringLiteral("\\echo x \\\\ select 1 -- c\n, 2"), QStringLiteral("\\echo x \\\\ select 1 -- c , 2"), true));
    // COPY rows are no SQL: a comment-like row is read as a row, not as a comment, the rows of
    // FROM STDOUT too.
    const TKvSqlLines rows = KvSqlLines(QStringLiteral("copy t from stdout;\n-- x\n\\.\n"), true);
    QVERIFY(rows.Comments.isEmpty());
    QCOMPARE(rows.Rows, QStringList{QStringLiteral("-- x")});
    QVERIFY(differ(QStringLiteral("copy t to stdout;\n-- x\n"), QStringLiteral("copy t to stdout;\n-- y\n"), true));
    // A row laid out; the rows of each COPY of a group, of \copy in its spellings and of COPY
    // FROM a variable; no rows where no "\." ends them.
    QVERIFY(differ(QStringLiteral("copy t from stdin;\n1\tx,  y\n\\.\n"), QStringLiteral("copy t from stdin;\n1 x, y\n\\.\n"), true));
    QVERIFY(differ(QStringLiteral("copy t from stdin \\; copy u from stdin;\n1\n\\.\n2\tx,  y\n\\.\n"),
                   QStringLiteral("copy t from stdin \\; copy u from stdin;\n1\n\\.\n2 x, y\n\\.\n"), true));
    for (const char *copy : {"\\copy t from stdin;", "\\COPY t (a, b) FROM STDIN", "\\copy s.t(a,b) from stdout", "\\set s stdin\ncopy t from :s;"})
        QVERIFY(differ(QString::fromLatin1(copy) + QStringLiteral("\n1\tx,  y\n\\.\n"), QString::fromLatin1(copy) + QStringLiteral("\n1 x, y\n\\.\n"), true));
    QVERIFY(!differ(QStringLiteral("copy t (xyz) from stdin;\nselect 1,  2;\n"), QStringLiteral("copy t (xyz) from stdin;\nSELECT 1, 2;\n"), true));
    // Text a skipped branch began is thrown away: the COPY after it reads its rows.
    QVERIFY(differ(QStringLiteral("\\if false\nselect 1\n\\endif\ncopy t from stdin;\n1\tx,  y\n\\.\n"),
                   QStringLiteral("\\if false\nselect 1\n\\endif\ncopy t from stdin;\n1 x, y\n\\.\n"), true));
    // SQL after "\\\\" joins a line that ends in a comment where the command starts its line.
    QVERIFY(differ(QStringLiteral("select 1 -- c\n\\echo x \\\\ , 2;\n"), QStringLiteral("select 1 -- c\n\\echo x \\\\\n, 2;\n"), true));
    QVERIFY(!differ(QStringLiteral("select 1 -- c\n  \\echo x \\\\ , 2;\n"), QStringLiteral("select 1 -- c\n  \\echo x \\\\\n, 2;\n"), true));
}

// Under either reading of the constants (the session's setting, and off by the script's own first
// statement), the formatted script's "--" comments end where they did, and no meta-command's line
// gains text: nothing is joined onto a comment or a meta-command, and nothing laid out moves a
// statement into one.
void TestKvSubSqlFormat::commentsAndCommandsKept_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<TFormatOption>("option");
    QStringList scripts;
    for (const TPsqlScript &script : PsqlScripts())
        scripts << script.Script;
    scripts << QStringLiteral("select '\\'' -- ', b\nfrom t;\nselect 'C:\\' -- it's\n, b from t;")
            << QStringLiteral("do $$begin end$$;\nselect 'a\\' -- ' x\n from t where y = '\\' -- 'z\n and w = 1;")
            << QStringLiteral("reset all;\nselect 'p\\', q -- it's\n from t \\echo ' -- x\nwhere a = 1;")
            << QStringLiteral("select 'a\\' as x \\set v 1 \\\\ select 'b\n, c' -- d\n from t;")
            // A "$" of no dollar quote stands alone: E'...' after it reads backslash escapes.
            << QStringLiteral("select $E'it\\'s a backslash', e'~t'101t E'ist'\\ a '0', X'FF'nd z = E'p' -- q\n  'r' or a, 'it''s';\n")
            << Corpus().split(QStringLiteral("\n\n"));
    QList<TFormatOption> options = OptionSets();
    options << OptionsNoIndent();
    for (int k = 0; k < options.size(); ++k)
        for (int i = 0; i < scripts.size(); ++i)
            QTest::addRow("script %d, options %d", i, k) << scripts[i] << options[k];
}

void TestKvSubSqlFormat::commentsAndCommandsKept()
{
    QFETCH(QString, script);
    QFETCH(TFormatOption, option);
    for (bool conforming : {true, false}) {
        const QString text = conforming ? script : QStringLiteral("SET standard_conforming_strings = off;\n") + script;
        const QString formatted = Format(text, option);
        const TKvSqlLines before = KvSqlLines(text, conforming), after = KvSqlLines(formatted, conforming);
        if (!(before == after))
            qWarning().noquote() << "formatted:\n" << formatted;
        QCOMPARE(after.Comments, before.Comments);
        QCOMPARE(after.Commands, before.Commands);
    }
}

KV_TEST_MAIN_CORE(TestKvSubSqlFormat)
#include "test_kvsub_sqlformat.moc"

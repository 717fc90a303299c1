// The COPY statements of the load window (see floader_ddl.h).
#include "floader_ddl.h"

#include "kvsub_quote.h"

#include <QSet>

namespace {

// Turns plain values into COPY scripts, kept as string lists with one entry per line and a line
// holding only ";" after each statement. Each script builder makes its own head lines and passes
// them to appendStatement, which adds the options the server version and the direction allow.
// Nothing here asks a server or a disk: the version and platform arrive in TkvCopyServer, and
// whether a name is taken is asked through a callback. The unload builders join file names
// straight onto Dir, so Dir must already end in a separator, as KvCopySaveDir leaves it.
const QString kSemicolon = QStringLiteral(";");

// The file name of one table in Dir, numbered when an earlier table of the run took the name.
QString tableFile(const QString &Dir, const TkvCopyTable &Table, QSet<QString> &Taken)
{
    const QString base = KvCopyFileBase(Table.Schema, Table.Table);
    // Taken holds only the paths given out in this run, so a file already on the server does not
    // lead to a number. Schemas "a/b" and "a_b", each with a table "c", both clean to "a_b.c": the
    // first gets "a_b.c.dat", the second "a_b.c01.dat".
    const QString file = KvCopyNumberedFile(Dir, base, QStringLiteral(".dat"),
                                            [&Taken](const QString &Path) { return Taken.contains(Path); });
    Taken.insert(file);
    return file;
}

void appendStatement(QStringList &Script, const QStringList &Head, const TkvCopyOptions &Options,
                     const TkvCopyServer &Server, bool Load, bool Query)
{
    // Head must already hold the source and the TO or FROM line, because COPY takes its options
    // only after them.
    Script << Head;
    Script << KvCopyOptionLines(Options, Server, Load, Query);
    Script << kSemicolon;
}

// The first line of an unload: the table (or its columns) itself, or for a partitioned table,
// which the server copies out of only through a query, a query over it.
QString unloadSource(const TkvCopyTable &Table, const QStringList &Columns)
{
    if (!Table.Partitioned)
        return QStringLiteral("COPY ") + KvCopyTarget(Table.Schema, Table.Table, Columns);
    // The column list moves into the SELECT, since COPY takes none after a query; with no columns
    // given, "*" stands for all of them.
    QStringList names;
    for (const QString &c : Columns)
        names << KvQuoteName(c);
    return QStringLiteral("COPY (SELECT ") + (names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(',')))
           + QStringLiteral(" FROM ") + KvCopyTarget(Table.Schema, Table.Table) + QLatin1Char(')');
}

} // namespace

bool KvCopyOidsAllowed(const TkvCopyServer &Server)
{
    // Compares the real version number, as DBVer is 999999 for every two-part version and could
    // not tell 11 from 12. 110005 passes, 120000 does not.
    return Server.ServerVersion < kvCopyNoOidsVersion;
}

bool KvCopyEncodingAllowed(const TkvCopyServer &Server)
{
    return Server.DBVer >= 90100;
}

QString KvCopyTarget(const QString &Schema, const QString &Table, const QStringList &Columns)
{
    QString text = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Table);
    // Without columns the parentheses are left out too, which COPY reads as all columns.
    if (!Columns.isEmpty()) {
        QStringList names;
        for (const QString &c : Columns)
            names << KvQuoteName(c);
        text += QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return text;
}

bool KvCopyIsOneByteChar(const QString &Text)
{
    // size() counts UTF-16 units, so a character outside the basic plane has size 2 and fails, as
    // does an empty text; "é" (0xE9) fails the second test.
    return Text.size() == 1 && Text.at(0).unicode() < 0x80;
}

QStringList KvCopyOptionLines(const TkvCopyOptions &Options, const TkvCopyServer &Server, bool Load, bool Query)
{
    QStringList lines;
    const bool csv = Options.Format == cfCsv;
    const bool binary = Options.Format == cfBinary;
    // The text format gets no keyword because it is COPY's default.
    if (csv)
        lines << QStringLiteral("CSV");
    else if (binary)
        lines << QStringLiteral("BINARY");
    if (KvCopyEncodingAllowed(Server) && !Options.Encoding.isEmpty())
        lines << QStringLiteral("ENCODING ") + QuoteLiteral(Options.Encoding);
    // The trimmed text only decides whether the line is written; the option itself gets the text
    // as entered.
    if (!Options.Delimiter.trimmed().isEmpty() && !binary)
        lines << QStringLiteral("DELIMITER ") + QuoteLiteral(Options.Delimiter);
    // The binary format has no text for NULL: the server refuses the option there.
    if (!Options.Null.trimmed().isEmpty() && !binary)
        lines << QStringLiteral("NULL ") + QuoteLiteral(Options.Null);
    // Tables have had no object ids since PostgreSQL 12, which refuses the option.
    if (Options.Oids && !(Query && !Load) && KvCopyOidsAllowed(Server))
        lines << QStringLiteral("OIDS");
    if (csv && Options.Header)
        lines << QStringLiteral("HEADER");
    if (csv && !Options.Quote.trimmed().isEmpty())
        lines << QStringLiteral("QUOTE ") + QuoteLiteral(Options.Quote);
    if (csv && !Options.Escape.trimmed().isEmpty())
        lines << QStringLiteral("ESCAPE ") + QuoteLiteral(Options.Escape);
    if (!Load && csv && Options.ForceQuote)
        lines << QStringLiteral("FORCE QUOTE *");
    // An empty column list drops the whole option, since FORCE NOT NULL with no name after it
    // would be a syntax error.
    if (Load && csv && Options.ForceNotNull && !Options.NotNullColumns.isEmpty()) {
        QStringList names;
        for (const QString &c : Options.NotNullColumns)
            names << KvQuoteName(c);
        lines << QStringLiteral("FORCE NOT NULL ") + names.join(QLatin1Char(','));
    }
    return lines;
}

QString KvCopySaveDir(const QString &Dir, const TkvCopyServer &Server)
{
    QString text = Dir;
    if (Server.Linux) {
        if (!text.endsWith(QLatin1Char('/')))
            text = text.trimmed() + QLatin1Char('/');
    } else if (Server.DBVer >= 90100) {
        if (!text.endsWith(QLatin1Char('\\')))
            text = text.trimmed() + QLatin1Char('\\');
    } else if (!text.endsWith(QLatin1Char('\\')) && !text.endsWith(QLatin1Char('/'))) {
        text = text.trimmed() + QLatin1Char('\\');
    }
    // Comes after the separator is added so that it is turned as well: "C:\out" at DBVer 80400
    // becomes "C:\out\" and then "C:/out/".
    if (Server.DBVer < 90100)
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

QString KvCopyFileBase(const QString &Schema, const QString &Table)
{
    QString name = Schema + QLatin1Char('.') + Table;
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c))
            c = QLatin1Char('_');
    }
    return name;
}

QString KvCopyNumberedFile(const QString &Dir, const QString &Base, const QString &Ext,
                           const std::function<bool(const QString &)> &Exists)
{
    const QString first = Dir + Base + Ext;
    if (!Exists(first))
        return first;
    // The number is padded to two digits, so n = 7 gives "07". The search stops at 99 and the name
    // with 100 is returned without asking Exists.
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = Dir + Base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + Ext;
        if (!Exists(candidate))
            return candidate;
    }
    return Dir + Base + QStringLiteral("100") + Ext;
}

QStringList KvUnloadTablesScript(const QList<TkvCopyTable> &Tables, const QString &Dir, const TkvCopyOptions &Options,
                                 const TkvCopyServer &Server, QStringList *Files)
{
    QStringList script;
    // Lives across the whole loop, so each table sees the names given to those before it.
    QSet<QString> taken;
    for (const TkvCopyTable &t : Tables) {
        const QString file = tableFile(Dir, t, taken);
        if (Files)
            *Files << file;
        appendStatement(script, {unloadSource(t, {}), QStringLiteral("TO ") + QuoteLiteral(file)}, Options, Server, false,
                        t.Partitioned);
    }
    return script;
}

QStringList KvUnloadColumnsScript(const TkvCopyTable &Table, const QStringList &Columns, const QString &Dir,
                                  const TkvCopyOptions &Options, const TkvCopyServer &Server, QString *File)
{
    QSet<QString> taken;
    const QString file = tableFile(Dir, Table, taken);
    if (File)
        *File = file;
    QStringList script;
    appendStatement(script, {unloadSource(Table, Columns), QStringLiteral("TO ") + QuoteLiteral(file)}, Options, Server,
                    false, Table.Partitioned);
    return script;
}

QStringList KvUnloadQueryScript(const QStringList &Query, const QString &File, const TkvCopyOptions &Options,
                                const TkvCopyServer &Server)
{
    // The query as typed for a statement of its own: without the blank lines after it and the
    // semicolon that ends it, which the server refuses inside COPY's parentheses (and a line of
    // ";" alone would end the statement before them).
    QStringList query = Query;
    bool cut = false;
    // Works from the last line upwards, one semicolon or blank line a round. {"select 1;", ""}
    // first loses the empty line, then the semicolon, and a third round finds no semicolon and
    // stops with "select 1".
    while (!query.isEmpty()) {
        QString last = query.last();
        qsizetype end = last.size();
        while (end > 0 && last.at(end - 1).isSpace())
            --end;
        const bool semicolon = end > 0 && last.at(end - 1) == QLatin1Char(';');
        if (semicolon)
            --end;
        last.truncate(end);
        if (last.trimmed().isEmpty()) {
            query.removeLast();
            continue;
        }
        // When nothing was cut the line stays exactly as typed, trailing spaces included.
        if (semicolon || cut)
            query.last() = last;
        if (!semicolon)
            break;
        cut = true;
    }
    QStringList head{QStringLiteral("COPY (")};
    head << query;
    // The closing parenthesis has a line of its own, so a "--" comment ending the query cannot
    // swallow it.
    head << QStringLiteral(")") << QStringLiteral("TO ") + QuoteLiteral(File);
    QStringList script;
    appendStatement(script, head, Options, Server, false, true);
    return script;
}

QStringList KvLoadScript(const TkvCopyTable &Table, const QStringList &Columns, const QString &File,
                         const TkvCopyOptions &Options, const TkvCopyServer &Server)
{
    QString path = File;
    if (Server.DBVer < 90100)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList script;
    // Partitioned is not looked at here: the detour through a query is for copying rows out, and
    // COPY FROM takes no query.
    appendStatement(script,
                    {QStringLiteral("COPY ") + KvCopyTarget(Table.Schema, Table.Table, Columns),
                     QStringLiteral("FROM ") + QuoteLiteral(path)},
                    Options, Server, true, false);
    return script;
}

QString KvCopyOutcomeText(int Total, int Succeeded, const QList<QPair<QString, QString>> &Failed)
{
    // Both tests are needed: a run stopped early may have no failure and still have statements
    // left.
    if (Failed.isEmpty() && Succeeded >= Total)
        return QStringLiteral("処理を完了しました。");
    QString text;
    if (!Failed.isEmpty()) {
        text = QStringLiteral("%1件のCOPY文のうち%2件が失敗しました。").arg(Total).arg(Failed.size());
        for (const auto &f : Failed) {
            // The statement's first two lines name the table and the file.
            const QStringList lines = QString(f.first).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
            text += QStringLiteral("\n\n") + lines.mid(0, 2).join(QLatin1Char(' ')) + QStringLiteral("\n") + f.second.trimmed();
        }
    }
    // With 10 statements, 6 succeeded and 1 failed, 3 are reported as not run.
    const int notRun = Total - Succeeded - int(Failed.size());
    if (notRun > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("%1件のCOPY文は実行されませんでした。").arg(notRun);
    }
    return text;
}

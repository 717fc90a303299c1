/*
 * Turns plain settings into argument lists for the PostgreSQL dump and restore programs and
 * answers what a caller needs before a run: which program file to use, its version, and what kind
 * of archive a path holds. Both list builders begin with the same logon arguments and share the
 * section switches, then add options gated by format, mode and server version. The program version
 * is found by running the file with --version and cached by path and modification time; handed
 * back in ProgramVersion, it decides whether -o is passed. Starting the dump or restore itself is
 * left to the caller.
 */
#include "fbackup_args.h"

#include "kvsub_catalogsql.h"
#include "kvsub_types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString S_(const char *Text)
{
    return QString::fromLatin1(Text);
}

// The logon arguments every run begins with: server, port, user, role, never a password prompt,
// and the progress messages.
QStringList logonArguments(const TkvPgLogon &L, const QString &Role)
{
    QStringList a{S_("-h"), L.Server.trimmed(), S_("-p"), L.Port.trimmed(), S_("-U"), L.User.trimmed()};
    if (!Role.trimmed().isEmpty())
        a << S_("--role") << Role;
    a << S_("-w") << S_("-v");
    return a;
}

// The sections (from 9.2) and the data-only and schema-only switches, which the dump and the
// restore program spell alike.
template <class TSettings>
void appendSections(QStringList &a, const TSettings &S)
{
    // 90200 stands for 9.2, where --section first appeared. The option may be repeated, so
    // pre-data and data together give two pairs; with none set the program handles all sections.
    if (S.DBVer >= 90200) {
        if (S.PreData)
            a << S_("--section") << S_("pre-data");
        if (S.SecData)
            a << S_("--section") << S_("data");
        if (S.PostData)
            a << S_("--section") << S_("post-data");
    }
    if (S.Data)
        a << S_("-a");
    if (S.Schema)
        a << S_("-s");
}

// A path as the programs get it: absolute, so that it can never be read as an option.
QString absolutePath(const QString &Path)
{
    // A relative path is resolved against the current folder: "-x.dump" in /tmp becomes
    // "/tmp/-x.dump". An empty path stays empty.
    return Path.isEmpty() ? Path : QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

} // namespace

QString KvDumpNamePattern(const QString &Name)
{
    QString inner = Name;
    // Doubling comes before wrapping, or the outer quotes would be doubled too: My"Tab gives
    // "My""Tab".
    inner.replace(QLatin1Char('"'), S_("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString KvDatabaseArgument(const QString &Name)
{
    if (!Name.contains(QLatin1Char('=')) && !Name.startsWith(S_("postgresql://")) && !Name.startsWith(S_("postgres://")))
        return Name;
    QString v = Name;
    // Backslashes go first: escaping a quote adds a backslash, which a later pass would double
    // again. The name a=b'c ends up as dbname='a=b\'c'.
    v.replace(QLatin1Char('\\'), S_("\\\\"));
    v.replace(QLatin1Char('\''), S_("\\'"));
    return S_("dbname='") + v + QLatin1Char('\'');
}

bool KvDumpProgramTakesOids(int ProgramVersion)
{
    return ProgramVersion > 0 && ProgramVersion < 120000;
}

QStringList KvDumpArguments(const TkvDumpSettings &S)
{
    QStringList a = logonArguments(S.Logon, S.Role);
    static const char *const formats[] = {"p", "c", "t", "d"};
    // The clamp keeps the index inside formats, whose order follows TkvDumpFormat: 7 is taken as 3
    // ("d"), -1 as 0 ("p").
    const int format = qBound(0, S.Format, 3);
    const bool plain = format == dfPlain;
    a << S_("-F") << S_(formats[format]);
    if ((format == dfCustom || format == dfDirectory) && !S.Compress.trimmed().isEmpty())
        a << S_("-Z") << S.Compress.trimmed();
    if (!S.Encoding.trimmed().isEmpty())
        a << S_("-E") << S.Encoding.trimmed();
    a << S_("-f") << absolutePath(S.File);
    if (S.Mode == 1)
        for (const QString &schema : S.Schemas)
            a << S_("-n") << KvDumpNamePattern(schema.trimmed());
    // Each half is quoted by itself with the dot outside, so schema a.b and table c give "a.b"."c"
    // and the inner dot does not split the name.
    if (S.Mode == 2)
        for (const auto &t : S.Tables)
            a << S_("-t") << KvDumpNamePattern(t.first.trimmed()) + QLatin1Char('.') + KvDumpNamePattern(t.second.trimmed());
    appendSections(a, S);
    if (S.Blobs && (S.Mode == 1 || S.Mode == 2))
        a << S_("-b");
    // Owner is a leave-out switch: true drops the ownership commands. For the archive formats that
    // choice is made at restore time, hence the test for plain, as with tablespaces, -c and
    // trigger switching below.
    if (S.Owner && plain)
        a << S_("-O");
    if (S.Grants)
        a << S_("-x");
    if (S.Tablespaces && plain)
        a << S_("--no-tablespaces");
    if (S.DBVer >= 90100) {
        if (S.UnlogTbl)
            a << S_("--no-unlogged-table-data");
        if (S.Securitylbl)
            a << S_("--no-security-labels");
        if (S.Quote)
            a << S_("--quote-all-identifiers");
        if (S.Serializable)
            a << S_("--serializable-deferrable");
    }
    if (S.CreateDataBase)
        a << S_("-C");
    if (S.DropDataBase && plain)
        a << S_("-c");
    if (S.ColumnInserts)
        a << S_("--column-inserts");
    if (S.Inserts)
        a << S_("--inserts");
    if (S.Trigger && S.Data && plain)
        a << S_("--disable-triggers");
    if (S.DollarQuoting)
        a << S_("--disable-dollar-quoting");
    if (S.Authorization)
        a << S_("--use-set-session-authorization");
    // Dump programs from 12 on refuse -o (tables have no OIDs any more).
    if (S.Oid && KvDumpProgramTakesOids(S.ProgramVersion))
        a << S_("-o");
    if (S.Ifexists)
        a << S_("--if-exists");
    if (!S.TimeOut.trimmed().isEmpty())
        a << S_("--lock-wait-timeout=") + S.TimeOut.trimmed();
    // The database last, behind its option: a name beginning with "-" stays a name.
    a << S_("-d") << KvDatabaseArgument(S.Logon.Database.trimmed());
    return a;
}

QList<QStringList> KvRestoreRuns(const TkvRestoreSettings &S)
{
    QStringList a = logonArguments(S.Logon, S.Role);
    a << S_("-d") << KvDatabaseArgument(S.Logon.Database);
    const bool directory = S.Format == rfDirectory;
    // Custom and tar files get no -F: the restore program recognises them from the file's
    // contents.
    if (directory)
        a << S_("-F") << S_("d");
    // Parallel jobs for custom-format files and directory archives; the restore program refuses
    // them for tar archives and inside one transaction.
    const bool jobs = !S.Jobs.trimmed().isEmpty();
    if (jobs && !S.Transaction && (directory || !S.TarFile))
        a << S_("-j") << S.Jobs.trimmed();
    appendSections(a, S);
    if (S.Owner)
        a << S_("-O");
    if (S.Grants)
        a << S_("-x");
    if (S.Tablespaces && !directory)
        a << S_("--no-tablespaces");
    if (S.Securitylbl && S.DBVer >= 90100)
        a << S_("--no-security-labels");
    if (S.CreateDataBase)
        a << S_("-C");
    if (S.Clean)
        a << S_("-c");
    // Parallel jobs and a single transaction exclude each other. With both set, this test and the
    // one for -j each fail, so neither option is passed.
    if (S.Transaction && !jobs)
        a << S_("-1");
    if (S.Trigger && S.Data)
        a << S_("--disable-triggers");
    if (S.NoData)
        a << S_("--no-data-for-failed-tables");
    if (S.Authorization)
        a << S_("--use-set-session-authorization");
    if (S.Ifexists)
        a << S_("--if-exists");
    if (S.Error)
        a << S_("-e");

    const QString file = absolutePath(S.File);
    QList<QStringList> runs;
    // Mode 0 gives one run; otherwise the count follows Items, and an empty list gives no run at
    // all. Each run starts from a copy of the shared options, with the file as the last,
    // positional argument.
    if (S.Mode == 0) {
        runs << (a + QStringList{file});
    } else {
        for (const auto &item : S.Items) {
            QStringList r = a;
            // The restore program compares these names literally instead of as patterns, so they
            // go in without the quoting of KvDumpNamePattern.
            r << S_("-n") << (S.Mode == 1 ? item.first.trimmed() : item.first);
            if (S.Mode == 2)
                r << S_("-t") << item.second;
            r << file;
            runs << r;
        }
    }
    return runs;
}

QString KvFindPgProgram(const QString &Name, int ServerVersion, const QString &BaseDir)
{
    // 150004 gives "15"; 90624 gives 9 and 90624 / 100 % 100 = 6, so "9.6". The server's own
    // version is preferred because a dump program refuses a server of a newer major version. A
    // version of 0 goes straight to the search path.
    if (ServerVersion > 0) {
        // From 10 on the major version is one number; before it, two ("9.6").
        const QString major = ServerVersion >= 100000 ? QString::number(ServerVersion / 10000)
                                                      : QStringLiteral("%1.%2").arg(ServerVersion / 10000).arg(ServerVersion / 100 % 100);
        const QFileInfo own(QDir(BaseDir).filePath(major + S_("/bin/") + Name));
        if (own.isFile() && own.isExecutable())
            return own.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(Name);
}

int KvParseProgramVersion(const QString &Text)
{
    // Tying the digits to "(PostgreSQL)" keeps a packager's suffix with its own numbers out. The
    // second and third parts are optional, so "16beta1" is read as 16 and gives 160000.
    static const QRegularExpression re(S_("\\(PostgreSQL\\)\\s+(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return 0;
    const int major = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    if (major >= 10)
        return major * 10000 + second; // 15.4 is 150004
    return major * 10000 + second * 100 + m.captured(3).toInt();
}

int KvPgProgramVersion(const QString &Program)
{
    const QFileInfo info(Program);
    if (Program.isEmpty() || !info.isFile() || !info.isExecutable())
        return 0;
    // The version is asked once per program file (and again when the file changed).
    static QHash<QString, QPair<qint64, int>> known;
    const QString key = info.absoluteFilePath();
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch();
    const auto it = known.constFind(key);
    if (it != known.constEnd() && it->first == stamp)
        return it->second;
    QProcess p;
    p.start(key, {S_("--version")}, QIODevice::ReadOnly);
    int version = 0;
    // A program that does not answer at once is no dump program of ours: at most a short wait.
    if (p.waitForFinished(2000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        version = KvParseProgramVersion(QString::fromLocal8Bit(p.readAllStandardOutput()));
    else
        p.kill();
    // A 0 is stored as well, so a program that gave no version is asked again only after its
    // modification time changes.
    known.insert(key, {stamp, version});
    return version;
}

TkvArchiveKind KvArchiveKind(const QString &Path)
{
    if (Path.isEmpty())
        return akUnknown;
    const QFileInfo info(Path);
    if (info.isDir())
        return QFileInfo(QDir(Path).filePath(S_("toc.dat"))).isFile() ? akDirectory : akUnknown;
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return akUnknown;
    // 512 bytes are one tar header block. The tar mark lies at offset 257 and takes 5 bytes, so a
    // file shorter than 262 bytes cannot hold it.
    const QByteArray head = f.read(512);
    if (head.startsWith("PGDMP"))
        return akCustom;
    if (head.size() >= 262 && head.mid(257, 5) == "ustar")
        return akTar;
    return akUnknown;
}

QProcessEnvironment KvPgToolEnvironment(const QString &Password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Other local users can often read a process's arguments, so the password travels in the
    // environment. With an empty one the inherited variables stay untouched, including a
    // PGPASSWORD already set there.
    if (!Password.isEmpty())
        env.insert(S_("PGPASSWORD"), Password);
    return env;
}

QString KvCommandLineText(const QString &Program, const QStringList &Arguments)
{
    static const QRegularExpression plain(S_("^[A-Za-z0-9_@%+=:,./-]+$"));
    auto quoted = [](const QString &Arg) -> QString {
        if (plain.match(Arg).hasMatch())
            return Arg;
        QString v = Arg;
        // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
        // quote put in and the text reopened: O'Brien becomes 'O'\''Brien'.
        v.replace(QLatin1Char('\''), S_("'\\''"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QStringList parts{quoted(Program)};
    for (const QString &a : Arguments)
        parts << quoted(a);
    return parts.join(QLatin1Char(' '));
}

QStringList KvDumpEncodingNames()
{
    QStringList names{QString()};
    for (const char *n : {"big5", "euc_cn", "euc_jp", "euc_jis_2004", "euc_kr", "euc_tw", "gb18030", "gbk", "iso_8859_5",
                          "iso_8859_6", "iso_8859_7", "iso_8859_8", "johab", "koi8r", "koi8u"})
        names << S_(n);
    for (int i = 1; i <= 10; ++i)
        names << S_("latin") + QString::number(i);
    for (const char *n : {"mule_internal", "sjis", "shift_jis_2004", "sql_ascii", "uhc", "utf8", "win866", "win874"})
        names << S_(n);
    for (int i = 1250; i <= 1258; ++i)
        names << S_("win") + QString::number(i);
    return names;
}

QString KvBackupSchemaListSQL(int DBVer, bool PostgresPlus)
{
    QString sql = S_("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg_%') OR nspname = 'pg_catalog')");
    if (PostgresPlus)
        sql += DBVer >= 90200 ? S_(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )") : S_(" AND ( NOT(nspparent != 0) )");
    return sql + S_(" ORDER BY 1");
}

QString KvBackupTableListSQL(int DBVer)
{
    QString sql = S_("SELECT schemaname, tablename FROM   pg_tables "
                     "WHERE (NOT(schemaname LIKE 'pg_%') OR schemaname = 'pg_catalog') ");
    // pg_tables does not list materialized views, so they are added by a union. The column list
    // uses the aliases TblNsp and TblInf, which the FROM text filled in by GetObjectListSQL has to
    // define.
    if (DBVer >= 90300) {
        QString from, where;
        GetObjectListSQL(otMView, from, where, DBVer, false);
        sql += S_(" UNION ALL SELECT TblNsp.nspname      AS schemaname,       TblInf.relname      AS tablename ") + from +
               QLatin1Char(' ') + where + QLatin1Char(' ');
    }
    // The order applies to the whole union, so it has to come after both halves.
    return sql + S_("ORDER BY schemaname, tablename");
}

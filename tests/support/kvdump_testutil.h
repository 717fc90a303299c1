#pragma once
// Comparing schemas through pg_dump, and folders for tablespaces of the test server.

#include "kvtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

// pg_dump --schema-only of one schema of Db, without the lines that differ from run to run; with
// AnyColumnOrder the column lines of each CREATE TABLE and the column lists of statistics objects
// are sorted, so that two dumps compare equal but for the order of the table's columns. A failure gives a text that says so.
// Extra: further arguments of pg_dump (more schemas with -n, tables left out with -T). An empty
// Schema dumps the whole database.
inline QString KvDumpSchema(const KvTestDatabase &Db, const QString &Schema, bool AnyColumnOrder = false,
                            const QStringList &Extra = {})
{
    const KvServerInfo s = Db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    const QString exe = s.pgBin.isEmpty() ? QStringLiteral("pg_dump") : s.pgBin + QStringLiteral("/pg_dump");
    p.start(exe, QStringList{QStringLiteral("--schema-only"), QStringLiteral("-h"), s.host, QStringLiteral("-p"), s.port,
                             QStringLiteral("-U"), s.user}
                     + (Schema.isEmpty() ? QStringList() : QStringList{QStringLiteral("-n"), Schema}) + Extra
                     + QStringList{Db.name()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pg_dump failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    QStringList lines, columns;
    bool inTable = false;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("\\restrict")) || line.startsWith(QStringLiteral("\\unrestrict")))
            continue;
        if (!AnyColumnOrder) {
            lines << line;
        } else if (inTable && (line.startsWith(QLatin1Char(')')))) {
            columns.sort();
            lines << columns << line;
            columns.clear();
            inTable = false;
        } else if (inTable) {
            columns << (line.endsWith(QLatin1Char(',')) ? line.chopped(1) : line);
        } else if (line.startsWith(QStringLiteral("CREATE STATISTICS ")) && line.contains(QStringLiteral(" ON ")) &&
                   line.contains(QStringLiteral(" FROM "))) {
            // A statistics object lists its columns in the table's column order.
            const int on = line.indexOf(QStringLiteral(" ON ")) + 4, from = line.lastIndexOf(QStringLiteral(" FROM "));
            QStringList keys = line.mid(on, from - on).split(QStringLiteral(", "));
            keys.sort();
            lines << line.left(on) + keys.join(QStringLiteral(", ")) + line.mid(from);
        } else {
            lines << line;
            inTable = line.startsWith(QStringLiteral("CREATE ")) && line.contains(QStringLiteral(" TABLE ")) && line.endsWith(QLatin1Char('('));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// A folder of its own for a tablespace of the test server, which runs as the user postgres when
// the tests run as root: the folder is given to that user (the server sets its permissions).
inline bool KvMakeTablespaceFolder(const QString &Path)
{
    if (!QDir().mkpath(Path))
        return false;
    QFile::setPermissions(QFileInfo(Path).absolutePath(), QFileDevice::Permissions(0x7777));
    if (geteuid() != 0)
        return true;
    const passwd *pw = getpwnam("postgres");
    return pw && chown(QFile::encodeName(Path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

// Runs the script file File with psql into Db as one transaction that stops at the first error,
// in a session whose search path is SearchPath, empty unless given (no name is found without its
// schema). Output: what psql said. True when every statement ran.
inline bool KvRunScriptFile(const KvTestDatabase &Db, const QString &File, QString *Output, const QString &SearchPath = QString())
{
    const KvServerInfo s = Db.server();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=") + SearchPath);
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString exe = s.pgBin.isEmpty() ? QStringLiteral("psql") : s.pgBin + QStringLiteral("/psql");
    p.start(exe, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-1"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                  QStringLiteral("-h"), s.host, QStringLiteral("-p"), s.port, QStringLiteral("-U"), s.user, QStringLiteral("-d"), Db.name(),
                  QStringLiteral("-f"), File});
    const bool finished = p.waitForFinished(120000);
    *Output = QString::fromUtf8(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

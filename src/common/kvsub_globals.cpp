/*
 * Sets up and tears down process-wide state that other code reads as plain globals, and locates
 * folders and the PostgreSQL client programs. KvSubInitialize replaces the settings store, empties
 * the lists and derives the folder globals through GetSpecialFolder, with AppDir as the fallback,
 * so AppDir has to be set before the other two. GetPgInstallDir stands apart from that sequence:
 * it searches when called and keeps what it finds in PgInstallDir.
 */
#include "kvsub_globals.h"

#include "kvprogram_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>

TkvRegistry *SettingsRegistry = nullptr;
QString AppDir;
QString DocumentDir;
QString CommonDataDir;
QStringList SQLHistoryList;
QStringList ReserveWordList;
QStringList AlertPathList;
QString PgInstallDir;
QString OracleHomeDir;
bool IsToastObject = false;

namespace {

QString WithSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool HoldsPgPrograms(const QString &dir)
{
    // QDir treats an empty path as the current directory, so without this test an empty pg_config
    // answer would probe the working folder.
    if (dir.isEmpty())
        return false;
    const QFileInfo dump(QDir(dir).filePath(QStringLiteral("pg_dump")));
    const QFileInfo restore(QDir(dir).filePath(QStringLiteral("pg_restore")));
    // isExecutable alone is also true for a searchable directory, hence the isFile tests.
    return dump.isFile() && dump.isExecutable() && restore.isFile() && restore.isExecutable();
}

} // namespace

void KvSubInitialize()
{
    KvInstallProgramPathHooks();
    SQLHistoryList.clear();
    ReserveWordList.clear();
    AlertPathList.clear();
    // Deleting null does nothing, so this serves the first call as well as a repeated one;
    // pointers copied from an earlier store are invalid afterwards.
    delete SettingsRegistry;
    SettingsRegistry = new TkvRegistry;

    AppDir = WithSlash(QCoreApplication::applicationDirPath());

    const QString docs = GetSpecialFolder(CSIDL_PERSONAL);
    DocumentDir = docs.isEmpty() ? AppDir : WithSlash(docs);
    QDir().mkpath(DocumentDir);

    const QString data = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    CommonDataDir = data.isEmpty() ? AppDir : WithSlash(data) + QStringLiteral("KVP2R/");
    QDir().mkpath(CommonDataDir);
}

void KvSubFinalize()
{
    // The pointer is reset so that a later KvSubInitialize does not delete the same store twice.
    // The folder globals and PgInstallDir keep their values.
    delete SettingsRegistry;
    SettingsRegistry = nullptr;
    SQLHistoryList.clear();
    ReserveWordList.clear();
    AlertPathList.clear();
}

QString GetSpecialFolder(int CSIDL)
{
    QStandardPaths::StandardLocation loc;
    switch (CSIDL) {
    case CSIDL_DESKTOP: loc = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: loc = QStandardPaths::DocumentsLocation; break;
    // Machine-wide writable data has no equivalent here: the user's own data folder serves.
    case CSIDL_APPDATA:
    case CSIDL_COMMON_APPDATA: loc = QStandardPaths::GenericDataLocation; break;
    default: return QString();
    }
    QString path = QStandardPaths::writableLocation(loc);
    // The size test keeps the root folder "/" from being cut down to an empty text, which callers
    // take for "no such folder".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString ShortPathDir(const QString &Path)
{
    if (Path.isEmpty())
        return QString();
    const QFileInfo info(Path);
    if (!info.exists())
        return QString();
    return WithSlash(Path);
}

void GetPgInstallDir()
{
    if (!PgInstallDir.isEmpty())
        return;
    // 1. The search path.
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (HoldsPgPrograms(dir)) {
            // A PATH entry may be relative; made absolute, the result no longer depends on later
            // changes of the working directory.
            PgInstallDir = WithSlash(QDir(dir).absolutePath());
            return;
        }
    }
    // 2. The folder that pg_config names.
    const QString pgConfig = QStandardPaths::findExecutable(QStringLiteral("pg_config"));
    if (!pgConfig.isEmpty()) {
        QProcess p;
        p.start(pgConfig, {QStringLiteral("--bindir")});
        // A failed start, more than five seconds of waiting, a crash or a nonzero exit code all
        // lead on to the third search.
        if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            if (HoldsPgPrograms(dir)) {
                PgInstallDir = WithSlash(dir);
                return;
            }
        }
    }
    // 3. The Debian layout, newest version first.
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares by number, not by text: "16" comes before "9.6", which a descending text sort would
    // put first. A missing base folder gives an empty list, and PgInstallDir stays empty.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString &v : versions) {
        const QString dir = base.filePath(v + QStringLiteral("/bin"));
        if (HoldsPgPrograms(dir)) {
            PgInstallDir = WithSlash(dir);
            return;
        }
    }
}

bool IsVistaOrLater()
{
    return true;
}

// Start-up globals: folders, special folders, short paths and the PostgreSQL programs.
#include "kvsub_globals.h"
#include "kvtest.h"

#include <QFile>

namespace {

// Checks the start-up globals: what KvSubInitialize sets and KvSubFinalize releases, the folder
// helpers, and the search for the PostgreSQL client programs. The search tests put small
// executable scripts in temporary folders and point PATH at them. PgInstallDir is a global that
// keeps its value between tests, so each of them clears it before searching and puts PATH back
// afterwards.
void MakeProgram(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestKvSubGlobals : public QObject {
    Q_OBJECT

private slots:
    void initializeAndFinalize()
    {
        // Must still be unset here, which shows that the object comes from KvSubInitialize and not
        // from static start-up.
        QVERIFY(!SettingsRegistry);
        KvSubInitialize();
        QVERIFY(SettingsRegistry);
        for (const QString &dir : {AppDir, DocumentDir, CommonDataDir}) {
            // Exactly one slash at the end, because callers append file names directly.
            QVERIFY2(dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1String("//")), qPrintable(dir));
            QVERIFY2(QDir(dir).exists(), qPrintable(dir));
        }
        QCOMPARE(AppDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        QVERIFY(CommonDataDir.endsWith(QLatin1String("/KVP2R/")));
        QVERIFY(SQLHistoryList.isEmpty() && ReserveWordList.isEmpty() && AlertPathList.isEmpty());
        // The settings store is the isolated one of the test, never the user's.
        QVERIFY(SettingsRegistry->FileName().startsWith(KvTestSettingsDir()));
        KvSubFinalize();
        QVERIFY(!SettingsRegistry);
    }

    void specialFolders()
    {
        QVERIFY(!GetSpecialFolder(CSIDL_DESKTOP).isEmpty());
        // Unlike AppDir and its like, a special folder comes without a closing slash.
        QVERIFY(!GetSpecialFolder(CSIDL_DESKTOP).endsWith(QLatin1Char('/')));
        // An unknown folder id gives an empty text, not an error.
        QCOMPARE(GetSpecialFolder(0x7777), QString());
        QVERIFY(IsVistaOrLater());
    }

    void shortPathDir()
    {
        QTemporaryDir dir;
        QCOMPARE(ShortPathDir(dir.path()), dir.path() + QLatin1Char('/'));
        // A path that already ends in a slash must not get a second one.
        QCOMPARE(ShortPathDir(dir.path() + QLatin1Char('/')), dir.path() + QLatin1Char('/'));
        // A folder that doesn't exist gives an empty text, as an empty path does.
        QCOMPARE(ShortPathDir(dir.path() + QStringLiteral("/missing")), QString());
        QCOMPARE(ShortPathDir(QString()), QString());
    }

    void pgInstallDirFromPath()
    {
        QTemporaryDir onlyDump, both;
        MakeProgram(onlyDump.filePath(QStringLiteral("pg_dump")));
        MakeProgram(both.filePath(QStringLiteral("pg_dump")));
        MakeProgram(both.filePath(QStringLiteral("pg_restore")));
        const QByteArray oldPath = qgetenv("PATH");
        // Runs on every way out, also when a failed check returns early, so later tests see the
        // real PATH.
        auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
        // The folder holding only pg_dump comes first, so a search that stops at the first pg_dump
        // would pick the wrong one.
        qputenv("PATH", (onlyDump.path() + QLatin1Char(':') + both.path()).toLocal8Bit() + ':' + oldPath);
        // An earlier result would otherwise be kept and PATH not looked at.
        PgInstallDir.clear();
        GetPgInstallDir();
        // The first folder that holds both programs.
        QCOMPARE(PgInstallDir, both.path() + QLatin1Char('/'));
        // Found once per run: a second call looks nowhere.
        qputenv("PATH", onlyDump.path().toLocal8Bit());
        GetPgInstallDir();
        QCOMPARE(PgInstallDir, both.path() + QLatin1Char('/'));
    }

    void pgInstallDirOfTheMachine()
    {
        // With nothing on the search path, pg_config or the packaged folders still find them.
        const QByteArray oldPath = qgetenv("PATH");
        auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
        // Replaces PATH altogether, so a result can't come from it.
        qputenv("PATH", "/nonexistent");
        PgInstallDir.clear();
        GetPgInstallDir();
        QVERIFY2(!PgInstallDir.isEmpty(), "the test machine has the PostgreSQL client programs");
        QVERIFY(QFileInfo(PgInstallDir + QStringLiteral("pg_dump")).isExecutable());
        QVERIFY(QFileInfo(PgInstallDir + QStringLiteral("pg_restore")).isExecutable());
    }
};

KV_TEST_MAIN(TestKvSubGlobals)
#include "test_kvsub_globals.moc"

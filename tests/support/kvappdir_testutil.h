// The program's folder for a test: while a KvAppDirScope lives, AppDir (where the program looks
// for what is installed beside it) is the folder given, and the one before comes back after.
#pragma once

#include "kvsub_globals.h"

#include <QString>
#include <QtGlobal>

struct KvAppDirScope {
    explicit KvAppDirScope(const QString &Dir) : FOld(AppDir) { AppDir = Dir; }
    ~KvAppDirScope() { AppDir = FOld; }
    KvAppDirScope(const KvAppDirScope &) = delete;
    KvAppDirScope &operator=(const KvAppDirScope &) = delete;

private:
    QString FOld;
};

// The build folder with a trailing "/": where the program is built and its files are put beside
// it. CTest hands it over in KV_TEST_BUILD_DIR; empty when that is missing.
inline QString KvTestBuildDir()
{
    const QString build = qEnvironmentVariable("KV_TEST_BUILD_DIR");
    return build.isEmpty() ? QString() : build + QLatin1Char('/');
}

// Start-up globals of the common library: the shared settings store, the program's folders,
// the global lists, and small platform services (special folders, the PostgreSQL programs).
//
// main() calls KvSubInitialize() once, after the QApplication exists and before any window;
// KvSubFinalize() after the main window has gone. Tests call them the same way.
// Folder globals always end in "/".
#pragma once

#include "kvreg.h"

#include <QString>
#include <QStringList>
#include <functional>

// The one settings store of the program; null before KvSubInitialize().
extern TkvRegistry *SettingsRegistry;
// Folder of the program file.
extern QString AppDir;
// The user's documents folder; AppDir when the desktop names none.
extern QString DocumentDir;
// The program's data folder (user commands, report definitions, data-generator files and, by
// default, the working folder "temp/"): the user's data folder + "KVP2R/"; AppDir when none.
extern QString CommonDataDir;

// The lines of the SQL history index (filled by the main window).
extern QStringList SQLHistoryList;
// The SQL reserved words the editors colour (filled by LoadOptions).
extern QStringList ReserveWordList;
// Multi-line value "AlertPath" of the settings key "LOCK" (kept, no other use).
extern QStringList AlertPathList;
// The folder of the local PostgreSQL programs, ending in "/": PgInstallDir + "pg_dump" is the
// dump program, PgInstallDir + "pg_restore" the restore program. Empty until GetPgInstallDir
// finds one.
extern QString PgInstallDir;
// The Oracle home folder of older installations (empty on this platform); only the default of
// one kept setting is built from it.
extern QString OracleHomeDir;
// Set while a table or index window shows a TOAST table or an index of one.
extern bool IsToastObject;

void KvSubInitialize();
void KvSubFinalize();

// Special folder numbers of the callers (the values Windows gives them).
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// The path of a special folder (no trailing "/"); empty when the desktop names none.
QString GetSpecialFolder(int CSIDL);
// The folder path itself followed by "/" (this platform has no short names); empty when the
// folder does not exist.
QString ShortPathDir(const QString &Path);
// Fills PgInstallDir once per run: the first folder holding both pg_dump and pg_restore in PATH,
// then `pg_config --bindir`, then /usr/lib/postgresql/<version>/bin, newest version first.
// A failed lookup leaves it empty, and the next call tries again.
void GetPgInstallDir();
// Dialog layout switch of the question dialog; always true on this platform.
bool IsVistaOrLater();

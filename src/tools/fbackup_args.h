// What the backup and restore windows hand the dump and restore programs, built from plain values
// without a display: the argument lists (one list per program run, never a command string, so a
// name reaches the program exactly as it is spelled), where the programs are found and which
// version they are, what kind of archive a file is, and the text a log shows for a command.
#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The logon of a program run: server, port, user and database. The password never goes into the
// arguments (see KvPgToolEnvironment).
struct TkvPgLogon {
    QString Server, Port, User, Database;
};

// The dump formats in the order of the window's choice.
enum TkvDumpFormat { dfPlain = 0, dfCustom = 1, dfTar = 2, dfDirectory = 3 };

struct TkvDumpSettings {
    TkvPgLogon Logon;
    QString Role;        // as typed; left out when blank
    int Format = dfPlain;
    QString Compress;    // custom and directory formats only
    QString Encoding;
    QString File;        // the file, or the folder of the directory format
    int Mode = 0;        // 0 the database, 1 the schemas, 2 the tables
    QStringList Schemas; // Mode 1, in list order
    QList<QPair<QString, QString>> Tables; // Mode 2: schema and table, in list order
    bool PreData = false, SecData = false, PostData = false, Data = false, Schema = false, Blobs = false,
         Owner = false, Grants = false, Tablespaces = false, UnlogTbl = false, Securitylbl = false,
         CreateDataBase = false, DropDataBase = false, ColumnInserts = false, Inserts = false, Trigger = false,
         DollarQuoting = false, Authorization = false, Oid = false, Quote = false, Serializable = false,
         Ifexists = false;
    QString TimeOut;         // lock wait time-out in milliseconds; left out when blank
    int DBVer = 999999;      // the server's version as the window's gates read it
    int ProgramVersion = 0;  // the dump program's version number (150004); 0 when unknown
};

// The dump program's arguments.
QStringList KvDumpArguments(const TkvDumpSettings &S);

// Whether the dump program of that version still takes "-o" (OIDs in the data): only before 12.
bool KvDumpProgramTakesOids(int ProgramVersion);

// The restore window's formats.
enum TkvRestoreFormat { rfCustomOrTar = 0, rfDirectory = 1 };

struct TkvRestoreSettings {
    TkvPgLogon Logon;
    QString Role;
    int Format = rfCustomOrTar;
    bool TarFile = false; // the file is a tar archive (the restore program takes no parallel jobs for it)
    QString File;         // the dump file or folder
    int Mode = 0;         // 0 the whole dump, 1 per schema, 2 per table
    QList<QPair<QString, QString>> Items; // Mode 1: schema (table empty); Mode 2: schema and table
    QString Jobs;
    bool PreData = false, SecData = false, PostData = false, Data = false, Schema = false, Owner = false,
         Grants = false, Tablespaces = false, Securitylbl = false, CreateDataBase = false, Clean = false,
         Transaction = false, Trigger = false, NoData = false, Authorization = false, Error = false,
         Ifexists = false;
    int DBVer = 999999;
};

// The restore program's argument lists: one for the whole dump, or one per listed schema or table.
QList<QStringList> KvRestoreRuns(const TkvRestoreSettings &S);

// The pattern a dump program takes for exactly one name: the name in double quotes, inner double
// quotes doubled (so "*", "?", "." and capitals stand for themselves).
QString KvDumpNamePattern(const QString &Name);
// The database argument: the name itself, or a connection text naming it when the programs would
// read the name as one (it holds "=" or begins with a connection URI).
QString KvDatabaseArgument(const QString &Name);

// The program Name for a server of that version (PQserverVersion, 150004): the one in
// BaseDir/<server major>/bin when that folder has it, else the one the search path finds; empty
// when neither has it.
QString KvFindPgProgram(const QString &Name, int ServerVersion,
                        const QString &BaseDir = QStringLiteral("/usr/lib/postgresql"));
// The version number (150004, 90624) the program reports with --version; 0 when it cannot say.
int KvPgProgramVersion(const QString &Program);
// The version number of a "--version" text ("pg_dump (PostgreSQL) 15.4 (Debian 15.4-1)").
int KvParseProgramVersion(const QString &Text);

enum TkvArchiveKind { akUnknown, akCustom, akTar, akDirectory };
// What the file or folder is: a custom-format file, a tar archive, a directory archive (a folder
// holding toc.dat) or something else (a plain SQL text, a missing file).
TkvArchiveKind KvArchiveKind(const QString &Path);

// The environment of a program run: the program's own, with the connection's password for the
// logon when there is one (libpq reads it there; otherwise its password file, ~/.pgpass or
// PGPASSFILE).
QProcessEnvironment KvPgToolEnvironment(const QString &Password);

// The command as the log shows it: the program and each argument, quoted as a shell would need
// them, so the line can be run again as it stands.
QString KvCommandLineText(const QString &Program, const QStringList &Arguments);

// The encodings a dump may be written in, after an empty first item (the database's own).
QStringList KvDumpEncodingNames();

// The catalogue queries of the backup window's lists: the schemas (Advanced Server leaves out
// the schemas that stand for packages) and the tables with, from 9.3, the materialized views.
QString KvBackupSchemaListSQL(int DBVer, bool PostgresPlus);
QString KvBackupTableListSQL(int DBVer);

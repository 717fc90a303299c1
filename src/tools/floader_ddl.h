// The COPY statements of the load window, built from plain values: unload of tables, of columns
// of a table and of a query into files of the server, load of a table or its columns from one.
// Names go through QuoteIdent, file paths through QuoteLiteral, and a file named after a schema
// and a table always stays in the chosen folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

enum TkvCopyFormat { cfText = 0, cfCsv = 1, cfBinary = 2 };

// What the statements depend on of the server: the version as the connection window keeps it
// (DBVer: 999999 for every two-part version), the real version number and whether it runs on
// Linux.
struct TkvCopyServer {
    int DBVer = 999999;
    int ServerVersion = 150000;
    bool Linux = true;
};

// The option panel of one page.
struct TkvCopyOptions {
    int Format = cfText;
    QString Encoding; // empty: the client encoding
    QString Delimiter;
    QString Null;
    bool Oids = false;
    bool Header = false;        // CSV
    QString Quote, Escape;      // CSV
    bool ForceQuote = false;    // unload, CSV: FORCE QUOTE *
    bool ForceNotNull = false;  // load, CSV
    QStringList NotNullColumns; // load: the columns FORCE NOT NULL names
};

struct TkvCopyTable {
    QString Schema;
    QString Table;
    // A partitioned table: the server copies no rows out of it directly, only out of a query
    // over it (which reads its partitions).
    bool Partitioned = false;
};

// The first server version that has no OIDS option any more.
constexpr int kvCopyNoOidsVersion = 120000;

// Whether the server takes COPY's OIDS option.
bool KvCopyOidsAllowed(const TkvCopyServer &Server);
// Whether the server takes COPY's ENCODING option.
bool KvCopyEncodingAllowed(const TkvCopyServer &Server);

// "schema"."table", with "(col, ...)" when columns are given: the catalogue's names, quoted so
// that the server reads back exactly them.
QString KvCopyTarget(const QString &Schema, const QString &Table, const QStringList &Columns = {});

// Whether Text is one character that the server takes as a delimiter, quote or escape: a single
// one-byte (ASCII) character.
bool KvCopyIsOneByteChar(const QString &Text);

// The option lines of a statement in their fixed order. Load: the load page's options (FORCE NOT
// NULL); Query: an unload of a query (no OIDS).
QStringList KvCopyOptionLines(const TkvCopyOptions &Options, const TkvCopyServer &Server, bool Load, bool Query);

// The save folder as the statements use it: ended by the server's path separator; below 9.1
// every backslash becomes a slash.
QString KvCopySaveDir(const QString &Dir, const TkvCopyServer &Server);
// "<schema>.<table>" made a safe file name: path separators, control characters and the
// characters no file system takes become "_", so the name never leaves its folder.
QString KvCopyFileBase(const QString &Schema, const QString &Table);

// Dir + Base + Ext when Exists says no file has that name, else the first free name with a
// two-digit number 01 to 99 before Ext (100 when all are taken).
QString KvCopyNumberedFile(const QString &Dir, const QString &Base, const QString &Ext,
                           const std::function<bool(const QString &)> &Exists);

// The unload of tables: one statement per table into Dir + the cleaned "<schema>.<table>.dat"
// (a partitioned table through "COPY (SELECT * FROM ...)");
// two tables whose cleaned names meet get numbered files ("a_b.c01.dat"). Files receives the
// path of each table's file, in the tables' order.
QStringList KvUnloadTablesScript(const QList<TkvCopyTable> &Tables, const QString &Dir, const TkvCopyOptions &Options,
                                 const TkvCopyServer &Server, QStringList *Files = nullptr);
// The unload of columns of one table into Dir + the cleaned "<schema>.<table>.dat" (a
// partitioned table through "COPY (SELECT <columns> FROM ...)").
QStringList KvUnloadColumnsScript(const TkvCopyTable &Table, const QStringList &Columns, const QString &Dir,
                                  const TkvCopyOptions &Options, const TkvCopyServer &Server, QString *File = nullptr);
// The unload of a query (its lines as typed, but for the semicolon that ends it and the blank
// lines after it) into File.
QStringList KvUnloadQueryScript(const QStringList &Query, const QString &File, const TkvCopyOptions &Options,
                                const TkvCopyServer &Server);
// The load of a table, or of its columns when given, from File.
QStringList KvLoadScript(const TkvCopyTable &Table, const QStringList &Columns, const QString &File,
                         const TkvCopyOptions &Options, const TkvCopyServer &Server);

// The closing message of a run: "処理を完了しました。" when all Total statements succeeded;
// otherwise which failed and why (Failed: statement, message) and how many did not run.
QString KvCopyOutcomeText(int Total, int Succeeded, const QList<QPair<QString, QString>> &Failed);

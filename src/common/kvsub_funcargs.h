// Stored-routine arguments: GetFuncArguments reads a function's, procedure's or aggregate's
// argument list from pg_proc, FuncArgumentText writes the part of it a statement needs as the
// text between the parentheses of a signature (int4,text or float8 ORDER BY float8).
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TkvQuery;

struct TFuncArgument {
    quint32 intOid = 0;      // oid of the argument's type
    QString strMode;         // "i" in, "o" out, "b" inout, "v" variadic, "t" table column
    QString strArgName;      // empty without names, and for ORDER BY arguments
    bool blnOrder = false;   // an ORDER BY argument of an ordered-set aggregate
    QString strSchema;       // schema of the type
    QString strTypeNaOri;    // the type's catalogue name (pg_type.typname)
    QString strTypeNaCon;    // the type's SQL name (format_type)
    QString strTypeNaConLen; // not filled by GetFuncArguments
    int intLength = 0;       // not filled by GetFuncArguments
};

using FncArgArray = QList<TFuncArgument>;

// Runs one catalogue statement for GetFuncArguments: the SQL text with ":NAME" parameters and
// their values by name; returns the rows, each as its column texts. Errors are raised as the
// data-access layer raises them.
using TkvCatalogRows = QList<QStringList>;
using TkvCatalogParams = QList<QPair<QString, QVariant>>;
using TkvCatalogReader = std::function<TkvCatalogRows(const QString &sql, const TkvCatalogParams &params)>;

// Fills Args (replaced as a whole) with the arguments of the routine with that oid, in argument
// order: type oid, mode, name, ORDER BY flag and the type's schema, name and SQL name. A routine
// that is not found gives an empty array. Returns true; database errors propagate.
bool GetFuncArguments(quint32 Oid, const TkvCatalogReader &Reader, FncArgArray &Args, int DBVer);

// The same through a query of the caller's connection, whose SQL and parameters are replaced;
// the query is closed afterwards in any case.
bool GetFuncArguments(quint32 Oid, TkvQuery *Query, FncArgArray &Args, int DBVer);

// The arguments of many routines with two statements, however many they are: Args (replaced)
// receives each routine found, filled as GetFuncArguments fills it; the others are left out.
void GetFuncArgumentsOf(const QList<quint32> &Oids, const TkvCatalogReader &Reader, QHash<quint32, FncArgArray> &Args,
                        int DBVer);
void GetFuncArgumentsOf(const QList<quint32> &Oids, TkvQuery *Query, QHash<quint32, FncArgArray> &Args, int DBVer);

// The argument list of each routine of Oids as the privilege page and the aggregate's script name
// it (KvRoutineArgTypesSQL: every input type in order, ", " between them, without names, modes or
// ORDER BY), read with one statement under pg_catalog alone: every type outside pg_catalog carries
// its schema, so twin domains of two schemas read apart. A routine without arguments gives "", one
// the catalogue does not have is left out. Through Query (replaced, closed afterwards); database
// errors propagate and leave an open transaction usable.
QHash<quint32, QString> KvRoutineArgTypeTexts(TkvQuery *Query, const QList<quint32> &Oids);

// Mode filters of FuncArgumentText.
enum TkvArgModeFilter {
    amfIn = 0,       // IN only
    amfOut = 1,      // OUT only
    amfInOut = 2,    // INOUT only
    amfVariadic = 3, // VARIADIC only
    amfTable = 4,    // TABLE columns only
    amfNotOut = 5,   // the arguments that identify the routine: IN, INOUT and VARIADIC
    amfAll = 6,      // every argument
};

// The argument list text: the type names of the arguments that pass the filter, each quoted as
// a catalogue name (KvQuoteName; a keyword such as "char" always in quotes) and qualified by its
// schema unless that is pg_catalog or OmitSchema, joined by "," with no blanks; the ORDER BY
// arguments of an ordered-set aggregate always follow " ORDER BY ".
QString FuncArgumentText(const FncArgArray &Args, int ModeFilter, const QString &OmitSchema);

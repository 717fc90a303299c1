#include "kvsub_funcargs.h"

#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr int kAggregateVersion = 90400; // pg_aggregate.aggnumdirectargs and aggkind

const QString kCrLf = QStringLiteral("\r\n");

// Appends a piece after one blank, or after a comma for the pieces that start a new column.
void addPiece(QString &sql, const QString &piece) { sql += QLatin1Char(' ') + piece; }
void addCommaPiece(QString &sql, const QString &piece) { sql += QLatin1Char(',') + piece; }

// The statement that reads the argument arrays as texts with one element per line, of the
// routines Where picks (over Prc).
QString argumentSQL(int DBVer, const QString &Where = QStringLiteral("Prc.oid = :OID"))
{
    QString sql;
    addPiece(sql, QStringLiteral("SELECT Prc.oid"));
    addCommaPiece(sql, QStringLiteral("       CASE"));
    addPiece(sql, QStringLiteral("         WHEN Prc.proallargtypes IS NULL"));
    addPiece(sql, QStringLiteral("           THEN  array_to_string(Prc.proargtypes, '") + kCrLf + QStringLiteral("')"));
    addPiece(sql, QStringLiteral("         ELSE    array_to_string(Prc.proallargtypes, '") + kCrLf + QStringLiteral("')"));
    addPiece(sql, QStringLiteral("       END AS AryType"));
    addCommaPiece(sql, QStringLiteral("       CASE"));
    addPiece(sql, QStringLiteral("         WHEN Prc.proargmodes IS NULL THEN ''"));
    addPiece(sql, QStringLiteral("         ELSE array_to_string(Prc.proargmodes, '") + kCrLf + QStringLiteral("')"));
    addPiece(sql, QStringLiteral("       END AS AryMode"));
    addCommaPiece(sql, QStringLiteral("       CASE"));
    addPiece(sql, QStringLiteral("         WHEN Prc.proargnames IS NULL THEN ''"));
    addPiece(sql, QStringLiteral("         ELSE array_to_string(Prc.proargnames, '") + kCrLf + QStringLiteral("')"));
    addPiece(sql, QStringLiteral("       END AS AryNm"));
    if (DBVer >= kAggregateVersion) {
        // The number of ORDER BY arguments of an ordered-set or hypothetical-set aggregate: the
        // arguments after the direct ones. When a variadic array serves as both (rank(VARIADIC
        // "any" ORDER BY VARIADIC "any")), that one array stands for the ORDER BY part.
        addCommaPiece(sql, QStringLiteral("       CASE WHEN Agr.aggkind IN ('o', 'h')"
                                          " THEN GREATEST(Prc.pronargs - Agr.aggnumdirectargs, 1)"
                                          " ELSE 0 END AS OrderNum"));
    } else {
        addCommaPiece(sql, QStringLiteral("       0                                     AS OrderNum"));
    }
    addPiece(sql, QStringLiteral("FROM   pg_proc           AS Prc"));
    if (DBVer >= kAggregateVersion) {
        addPiece(sql, QStringLiteral("LEFT JOIN pg_aggregate   AS Agr"));
        addPiece(sql, QStringLiteral(" ON  Prc.oid             =   Agr.aggfnoid"));
    }
    addPiece(sql, QStringLiteral("WHERE  ") + Where);
    addPiece(sql, QStringLiteral("ORDER"));
    addPiece(sql, QStringLiteral("BY     Prc.proname"));
    return sql;
}

// The lines of an array text: an empty text has none, and a final line break ends the last line
// rather than starting an empty one. Empty lines inside are kept (an unnamed argument).
QStringList textLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(kCrLf);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString lineAt(const QStringList &lines, qsizetype i) { return i < lines.size() ? lines.at(i) : QString(); }

// The statement that reads schema, name and SQL name of every argument's type, one branch per
// argument in argument order.
QString typeSQL(qsizetype count)
{
    QStringList branches;
    for (qsizetype i = 0; i < count; ++i)
        branches << QStringLiteral(" SELECT NA.nspname"
                                   "      , TY.typname"
                                   "      , format_type(TY.oid, null)"
                                   " FROM pg_type TY"
                                   " LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                                   " WHERE TY.oid = :OID")
                        + QString::number(i);
    return branches.join(QStringLiteral(" UNION ALL"));
}

bool modePasses(const QString &mode, int filter)
{
    if (filter == amfAll)
        return true;
    if (mode == QLatin1String("i"))
        return filter == amfIn || filter == amfNotOut;
    if (mode == QLatin1String("o"))
        return filter == amfOut;
    if (mode == QLatin1String("b"))
        return filter == amfInOut || filter == amfNotOut;
    if (mode == QLatin1String("v"))
        return filter == amfVariadic || filter == amfNotOut;
    // The columns of RETURNS TABLE are results, like OUT arguments: they are no part of the
    // signature that DROP, ALTER and GRANT name the function by.
    if (mode == QLatin1String("t"))
        return filter == amfTable;
    return false;
}

// The arguments of the argument statement's row, without their types' names.
FncArgArray argumentsOfRow(const QStringList &row)
{
    FncArgArray result;
    const QStringList types = textLines(row.value(1));
    const QString modeText = row.value(2);
    const QStringList modes = textLines(modeText);
    const QString nameText = row.value(3);
    const QStringList names = textLines(nameText);
    const qsizetype orderNum = std::clamp<qsizetype>(row.value(4).toInt(), 0, types.size());
    const qsizetype direct = types.size() - orderNum;

    for (qsizetype i = 0; i < types.size(); ++i) {
        TFuncArgument a;
        a.intOid = types.at(i).trimmed().toUInt();
        a.strMode = modeText.isEmpty() ? QStringLiteral("i") : lineAt(modes, i);
        a.blnOrder = i >= direct;
        if (!a.blnOrder && !nameText.isEmpty())
            a.strArgName = lineAt(names, i);
        result << a;
    }
    return result;
}

// The type's schema, name and SQL name from a row of those three texts.
void setTypeNames(TFuncArgument &Arg, const QStringList &Names)
{
    Arg.strSchema = Names.value(0);
    Arg.strTypeNaOri = Names.value(1);
    Arg.strTypeNaCon = Names.value(2);
}

// An oid[] value to bind and cast.
QString oidArray(const QList<quint32> &Oids)
{
    QStringList items;
    for (quint32 oid : Oids)
        items << QString::number(oid);
    return KvTextArrayValue(items);
}

// A type or schema name in a signature. Without the option that quotes every name, a name that
// is a keyword still needs its quotes: "char" is another type than char (character(1)), and
// "any" or a type named "user" would not be read as a name at all.
QString signatureName(const QString &Name)
{
    return Option.UseLowerName ? KvQuoteName(Name) : KvServerQuoted(Name);
}

} // namespace

bool GetFuncArguments(quint32 Oid, const TkvCatalogReader &Reader, FncArgArray &Args, int DBVer)
{
    FncArgArray result;

    const TkvCatalogRows rows = Reader(argumentSQL(DBVer), {{QStringLiteral("OID"), QVariant(Oid)}});
    if (!rows.isEmpty())
        result = argumentsOfRow(rows.first());

    if (!result.isEmpty()) {
        TkvCatalogParams params;
        for (qsizetype i = 0; i < result.size(); ++i)
            params << qMakePair(QStringLiteral("OID") + QString::number(i), QVariant(result.at(i).intOid));
        const TkvCatalogRows types = Reader(typeSQL(result.size()), params);
        for (qsizetype i = 0; i < result.size() && i < types.size(); ++i)
            setTypeNames(result[i], types.at(i));
    }

    Args = result;
    return true;
}

void GetFuncArgumentsOf(const QList<quint32> &Oids, const TkvCatalogReader &Reader, QHash<quint32, FncArgArray> &Args,
                        int DBVer)
{
    QHash<quint32, FncArgArray> result;
    const TkvCatalogRows rows =
        Reader(argumentSQL(DBVer, QStringLiteral("Prc.oid = ANY (CAST(:OIDS AS oid[]))")), {{QStringLiteral("OIDS"), oidArray(Oids)}});
    QSet<quint32> typeOids;
    for (const QStringList &row : rows) {
        const FncArgArray args = argumentsOfRow(row);
        for (const TFuncArgument &a : args)
            typeOids.insert(a.intOid);
        result.insert(row.value(0).toUInt(), args);
    }
    // The names of every type any of them takes, read once.
    const TkvCatalogRows types = Reader(QStringLiteral("SELECT TY.oid, NA.nspname, TY.typname, format_type(TY.oid, null) "
                                                       "FROM pg_type TY LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid "
                                                       "WHERE TY.oid = ANY (CAST(:OIDS AS oid[]))"),
                                        {{QStringLiteral("OIDS"), oidArray(typeOids.values())}});
    QHash<quint32, QStringList> names;
    for (const QStringList &row : types)
        names.insert(row.value(0).toUInt(), row.mid(1));
    for (FncArgArray &args : result)
        for (TFuncArgument &a : args)
            setTypeNames(a, names.value(a.intOid));
    Args = result;
}

QString FuncArgumentText(const FncArgArray &Args, int ModeFilter, const QString &OmitSchema)
{
    QString text;
    bool firstOrder = true;
    for (const TFuncArgument &a : Args) {
        if (a.blnOrder) {
            text += firstOrder ? QStringLiteral(" ORDER BY ") : QStringLiteral(",");
            firstOrder = false;
        } else {
            if (!modePasses(a.strMode, ModeFilter))
                continue;
            if (!text.isEmpty())
                text += QLatin1Char(',');
        }
        // An aggregated (ORDER BY) argument's type is named like a direct one's: two domains of
        // one name in two schemas are two signatures.
        if (a.strSchema != QLatin1String("pg_catalog") && a.strSchema != OmitSchema)
            text += signatureName(a.strSchema) + QLatin1Char('.');
        text += signatureName(a.strTypeNaOri);
    }
    return text;
}

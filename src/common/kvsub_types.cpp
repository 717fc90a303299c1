/*
 * Translates object type codes to kind names and back, and builds window captions from a
 * connection descriptor. Both directions of the translation search the same constant table, so an
 * entry added there is known to each of them. The caption side is separate: MakeRecParam packs the
 * values and GetConnectionName joins those that the requested form needs. Nothing here keeps state
 * between calls.
 */
#include "kvsub_types.h"

#include <QLocale>

namespace {

struct TypeName {
    quint8 code;
    const char *name;
};

// Code 3 ("USER" by name only) is not in this list, so a name never maps to it.
constexpr TypeName TypeNames[] = {
    {2, "USER"},
    {45, "TABLE"},
    {46, "INDEX"},
    {47, "VIEW"},
    {48, "JAVA SOURCE"},
    {49, "JAVA CLASS"},
    {50, "JAVA RESOURCE"},
    {51, "PROCEDURE"},
    {52, "FUNCTION"},
    {53, "PACKAGE"},
    {54, "PACKAGE BODY"},
    {55, "TYPE"},
    {56, "TYPE BODY"},
    {57, "TRIGGER"},
    {58, "SEQUENCE"},
    {59, "CLUSTER"},
    {60, "SYNONYM"},
    {61, "MATERIALIZED VIEW"},
    {62, "MATERIALIZED VIEW LOG"},
    {63, "REFRESH GROUP"},
    {64, "DATABASE LINK"},
    {65, "LIBRARY"},
    {66, "CONSTRAINT"},
    {67, "PROFILE"},
    {68, "ROLE"},
    {69, "TABLESPACE"},
    {70, "ROLLBACK SEGMENT"},
    {72, "DIRECTORY"},
    {73, "TABLE PARTITION"},
    {74, "INDEX PARTITION"},
    {127, "RULE"},
    {128, "AGGREGATE"},
};

} // namespace

// Upper-casing makes "materialized view" match and return 61, but blanks are not trimmed, so a
// name with a trailing blank gives otUnknown.
quint8 GetObjectTypeCode(const QString &TypeName)
{
    const QString upper = QLocale().toUpper(TypeName);
    for (const auto &t : TypeNames) {
        if (upper == QLatin1String(t.name))
            return t.code;
    }
    return otUnknown;
}

QString GetObjectTypeName(quint8 Code)
{
    // Answered before the search because the table has no entry for 3. The round trip is therefore
    // not exact: 3 gives "USER", and "USER" gives 2.
    if (Code == otUserName)
        return QStringLiteral("USER");
    for (const auto &t : TypeNames) {
        if (t.code == Code)
            return QString::fromLatin1(t.name);
    }
    return QString();
}

TRecParam MakeRecParam(const QString &Server, const QString &DB, const QString &Schema,
                       const QString &Port, const QString &UserName, const QString &Password,
                       const QString &ObjectName, const QString &ParamName, const QString &TableName)
{
    // The values are assigned by position, so their order must follow the field order of
    // TRecParam. All nine are QString, and the compiler would not notice two that are swapped.
    return TRecParam{Server, DB, Schema, Port, UserName, Password, ObjectName, ParamName, TableName};
}

// None of the forms includes the password. Kind 4 with schema public, object f and parameters
// integer gives "public.f(integer) @ sales/db1:5432" for database sales on server db1.
QString GetConnectionName(const TRecParam &Param, quint8 Kind, bool Shorten)
{
    const QString at = QStringLiteral(" @ ") + Param.strDB + QLatin1Char('/') + Param.strServer +
                       QLatin1Char(':') + Param.strPort;
    QString text;
    switch (Kind) {
    case 0: text = Param.strUserNm + at; break;
    case 1: text = Param.strUserNm + at + QLatin1Char(':') + Param.strSchema; break;
    case 2: text = Param.strSchema + at; break;
    case 3: text = Param.strSchema + QLatin1Char('.') + Param.strObjNm + at; break;
    case 4:
        text = Param.strSchema + QLatin1Char('.') + Param.strObjNm;
        if (!Param.strParamNm.isEmpty())
            text += QLatin1Char('(') + Param.strParamNm + QLatin1Char(')');
        text += at;
        break;
    case 5:
        text = Param.strSchema + QLatin1Char('.') + Param.strTblNm + QLatin1Char('.') +
               Param.strObjNm + at;
        break;
    case 6: text = Param.strObjNm + at; break;
    default: return QString();
    }
    if (Shorten) {
        // Counted in characters, not UTF-16 units, so a name such as 𠮷田 is neither shortened
        // early nor cut in the middle of a character.
        qsizetype chars = 0, cut = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
                continue;
            // The position where the 11th character starts is also the length of the first ten.
            // "postgres @ sales/db1:5432" gets cut = 10 and becomes "postgres @…", while texts of
            // 11 or 12 characters stay whole.
            if (++chars == 11)
                cut = i;
        }
        if (chars > 12)
            text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

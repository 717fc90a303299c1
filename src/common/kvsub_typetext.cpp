#include "kvsub_typetext.h"

#include "kvsub_quote.h"

const QStringList CharTypeNames = {
    QStringLiteral("character"),   QStringLiteral("char"),   QStringLiteral("character varying"),
    QStringLiteral("varchar"),     QStringLiteral("character[]"), QStringLiteral("char[]"),
    QStringLiteral("character varying[]"), QStringLiteral("varchar[]"),
};

const QStringList LengthTypeNames = {
    QStringLiteral("character"),
    QStringLiteral("char"),
    QStringLiteral("character varying"),
    QStringLiteral("varchar"),
    QStringLiteral("bit"),
    QStringLiteral("bit varying"),
    QStringLiteral("numeric"),
    QStringLiteral("character[]"),
    QStringLiteral("char[]"),
    QStringLiteral("character varying[]"),
    QStringLiteral("varchar[]"),
    QStringLiteral("bit[]"),
    QStringLiteral("bit varying[]"),
    QStringLiteral("numeric[]"),
    QStringLiteral("interval"),
    QStringLiteral("interval[]"),
    QStringLiteral("interval SECOND"),
    QStringLiteral("interval SECOND[]"),
    QStringLiteral("interval DAY TO SECOND"),
    QStringLiteral("interval DAY TO SECOND[]"),
    QStringLiteral("interval HOUR TO SECOND"),
    QStringLiteral("interval HOUR TO SECOND[]"),
    QStringLiteral("interval MINUTE TO SECOND"),
    QStringLiteral("interval MINUTE TO SECOND[]"),
};

const QStringList NumericTypeNames = {QStringLiteral("numeric"), QStringLiteral("numeric[]")};

const QStringList NumberTypeNames = {
    QStringLiteral("bigint"),   QStringLiteral("bigserial"),         QStringLiteral("double precision"),
    QStringLiteral("integer"),  QStringLiteral("numeric"),           QStringLiteral("real"),
    QStringLiteral("smallint"), QStringLiteral("serial"),            QStringLiteral("bigint[]"),
    QStringLiteral("bigserial[]"), QStringLiteral("double precision[]"), QStringLiteral("integer[]"),
    QStringLiteral("numeric[]"), QStringLiteral("real[]"),           QStringLiteral("smallint[]"),
    QStringLiteral("serial[]"),
};

const QStringList PseudoTypeNames = {
    QStringLiteral("any"),      QStringLiteral("anyarray"), QStringLiteral("anyelement"),
    QStringLiteral("anyenum"),  QStringLiteral("anynonarray"), QStringLiteral("cstring"),
    QStringLiteral("cstring[]"), QStringLiteral("internal"), QStringLiteral("language_handler"),
    QStringLiteral("opaque"),   QStringLiteral("record"),   QStringLiteral("record[]"),
    QStringLiteral("trigger"),  QStringLiteral("void"),
};

const QStringList TimeTypeNames = {
    QStringLiteral("time with time zone"),
    QStringLiteral("time without time zone"),
    QStringLiteral("timestamp with time zone"),
    QStringLiteral("timestamp without time zone"),
    QStringLiteral("time with time zone[]"),
    QStringLiteral("time without time zone[]"),
    QStringLiteral("timestamp with time zone[]"),
    QStringLiteral("timestamp without time zone[]"),
};

const QStringList IntervalTypeNames = {QStringLiteral("interval"), QStringLiteral("interval[]")};

const QStringList BitTypeNames = {QStringLiteral("bit"), QStringLiteral("bit[]"),
                                  QStringLiteral("bit varying"), QStringLiteral("bit varying[]")};

namespace {

const QString kArraySuffix = QStringLiteral("[]");

// The name without a final "[]", and whether it had one (to put it back afterwards).
struct StrippedName {
    QString name;
    bool array = false;
    QString restore(const QString &text) const { return array ? text + kArraySuffix : text; }
};

StrippedName stripArray(const QString &typeName)
{
    StrippedName s;
    s.array = typeName.endsWith(kArraySuffix);
    s.name = s.array ? typeName.left(typeName.size() - kArraySuffix.size()) : typeName;
    return s;
}

// Interval type modifiers: the high 16 bits are the field mask, the low 16 bits the seconds
// precision (0xFFFF for none).
struct IntervalFields {
    int mask;
    const char *qualifier;
};

// Field masks whose modifier carries no precision (low half 0xFFFF).
const IntervalFields kPlainFields[] = {
    {0x0002, " MONTH"},          {0x0004, " YEAR"},           {0x0006, " YEAR TO MONTH"},
    {0x0008, " DAY"},            {0x0400, " HOUR"},           {0x0408, " DAY TO HOUR"},
    {0x0800, " MINUTE"},         {0x0C00, " HOUR TO MINUTE"}, {0x0C08, " DAY TO MINUTE"},
    {0x1000, " SECOND"},         {0x1800, " MINUTE TO SECOND"}, {0x1C00, " HOUR TO SECOND"},
    {0x1C08, " DAY TO SECOND"},
};

// Field masks that may carry a seconds precision 0 to 6; 0x7FFF is "no field restriction".
const IntervalFields kPrecisionFields[] = {
    {0x1000, " SECOND"},
    {0x1800, " MINUTE TO SECOND"},
    {0x1C00, " HOUR TO SECOND"},
    {0x1C08, " DAY TO SECOND"},
    {0x7FFF, ""},
};

constexpr int kNoPrecision = 0xFFFF;
constexpr int kMaxSecondsPrecision = 6;

int fieldMask(int typmod) { return int((unsigned(typmod) >> 16) & 0xFFFF); }
int precisionPart(int typmod) { return int(unsigned(typmod) & 0xFFFF); }

// The qualifier text of an interval modifier; withPrecision adds " (p)" where the modifier holds
// a seconds precision. Unknown modifiers give an empty text.
QString intervalQualifier(int typmod, bool withPrecision)
{
    const int mask = fieldMask(typmod);
    const int prec = precisionPart(typmod);
    if (prec == kNoPrecision) {
        for (const auto &f : kPlainFields)
            if (f.mask == mask)
                return QString::fromLatin1(f.qualifier);
        return QString();
    }
    if (prec > kMaxSecondsPrecision)
        return QString();
    for (const auto &f : kPrecisionFields) {
        if (f.mask != mask)
            continue;
        const QString q = QString::fromLatin1(f.qualifier);
        return withPrecision ? q + QStringLiteral(" (") + QString::number(prec) + QLatin1Char(')') : q;
    }
    return QString();
}

// The seconds precision of an interval modifier when it carries one (-1 otherwise).
int intervalPrecision(int typmod)
{
    const int prec = precisionPart(typmod);
    if (prec > kMaxSecondsPrecision)
        return -1;
    const int mask = fieldMask(typmod);
    for (const auto &f : kPrecisionFields)
        if (f.mask == mask)
            return prec;
    return -1;
}

// Numeric modifiers are ((precision << 16) | (scale & 0x7FF)) + 4. The scale has 11 bits with its
// sign, so numeric(3,-2) of newer servers decodes correctly; the scales 0 to 1000 of older
// servers decode as before.
constexpr int kVarHdrSz = 4;

int numericPrecision(int typmod) { return int((unsigned(typmod - kVarHdrSz) >> 16) & 0xFFFF); }

int numericScale(int typmod)
{
    const int low = int(unsigned(typmod - kVarHdrSz) & 0x7FF);
    return (low ^ 1024) - 1024;
}

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Scales run from -1000 to 1000. The information schema of PostgreSQL 15 reports a negative
// scale in its 11-bit form (2046 for -2); 1048 to 2047 can only be such a scale.
constexpr int kMaxScale = 1000;

int informationSchemaScale(const QVariant &scale)
{
    const int v = scale.toInt();
    if (v > kMaxScale && v <= 0x7FF)
        return (v ^ 1024) - 1024;
    return v;
}

} // namespace

QString FormatTypeText(const QString &TypeName, int Typmod)
{
    const StrippedName s = stripArray(TypeName);
    if (Typmod == -1) {
        // A schema-qualified name gets each part quoted afresh, as the server wrote it: a part
        // whose quotes are part of its name keeps them. A name without a schema is kept as given:
        // its quotes are needed ("char" is not char, "Mood" is not mood).
        if (!s.name.contains(QLatin1Char('.')))
            return TypeName;
        return s.restore(KvRequoteDottedName(s.name));
    }
    if (TimeTypeNames.contains(TypeName)) {
        // time with time zone + 3 -> time(3) with time zone ("[]" stays at the end of the rest)
        const qsizetype blank = TypeName.indexOf(QLatin1Char(' '));
        return TypeName.left(blank) + QLatin1Char('(') + QString::number(Typmod) + QLatin1Char(')')
               + TypeName.mid(blank);
    }
    if (TypeName.contains(QStringLiteral("interval")))
        return s.restore(s.name + intervalQualifier(Typmod, true));
    if (TypeName.contains(QStringLiteral("numeric")))
        return s.restore(s.name + QLatin1Char('(') + QString::number(numericPrecision(Typmod))
                         + QLatin1Char(',') + QString::number(numericScale(Typmod)) + QLatin1Char(')'));
    if (TypeName.contains(QStringLiteral("bit")))
        return s.restore(s.name + QLatin1Char('(') + QString::number(Typmod) + QLatin1Char(')'));
    return s.restore(s.name + QLatin1Char('(') + QString::number(Typmod - kVarHdrSz) + QLatin1Char(')'));
}

QString IntervalTypeText(const QString &TypeName, int Typmod)
{
    const StrippedName s = stripArray(TypeName);
    return s.restore(s.name + intervalQualifier(Typmod, false));
}

QString TypmodText(const QString &TypeName, int Typmod)
{
    if (Typmod == -1)
        return QString();
    if (IntervalTypeNames.contains(TypeName)) {
        const int p = intervalPrecision(Typmod);
        return p < 0 ? QString() : QString::number(p);
    }
    if (NumericTypeNames.contains(TypeName)) {
        const int precision = numericPrecision(Typmod);
        const int scale = numericScale(Typmod);
        if (precision == 0)
            return QString();
        if (scale == 0)
            return QString::number(precision);
        return QString::number(precision) + QLatin1Char(',') + QString::number(scale);
    }
    if (BitTypeNames.contains(TypeName) || TimeTypeNames.contains(TypeName))
        return QString::number(Typmod);
    return QString::number(Typmod - kVarHdrSz);
}

QString ColumnSizeText(const QString &TypeName, const QVariant &LengthField,
                       const QVariant &PrecisionField, const QVariant &ScaleField, const QVariant &,
                       const QString &)
{
    if (CharTypeNames.contains(TypeName))
        return isNull(LengthField) ? QString() : LengthField.toString();
    if (NumericTypeNames.contains(TypeName)) {
        if (isNull(PrecisionField))
            return QString();
        if (isNull(ScaleField))
            return PrecisionField.toString();
        return PrecisionField.toString() + QLatin1Char(',') + QString::number(informationSchemaScale(ScaleField));
    }
    if (LengthTypeNames.contains(TypeName))
        return isNull(PrecisionField) ? QString() : PrecisionField.toString();
    return QString();
}

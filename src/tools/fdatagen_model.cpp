// The test-data generator's plain values: captions of the set types and string kinds, the type
// lists, and the number and date-time texts of its settings.
#include "fdatagen_model.h"

#include <QLocale>

#include <cmath>

namespace {

// Converts the generator's settings between stored values and display text, and sorts column type
// names into groups. Set types pass through one caption table in both directions, while the type
// tests are independent lookups on the exact type name. Dates and numbers have their own
// formatters, and date text can be parsed back by its counterpart. The functions share no mutable
// state, so they need no call order, and most lookups answer unknown input with a neutral result
// instead of an error. A caption's position here is the ordinal of its set type, so reordering the
// table changes what each type is called.
const char16_t *const kSetCaptions[kSetTypeCount] = {
    u"未指定", u"連番", u"連番(日付)", u"連番(時間)", u"連番(日時)", u"乱数値(数値)", u"乱数値(文字)",
    u"乱数値(日付)", u"乱数値(時間)", u"乱数値(日時)", u"選択値", u"固定値", u"テンプレート",
    u"リンクテーブル値", u"親テーブル値"};

// Matches the whole name with case respected, so "interval SECOND" in a list does not cover
// "interval second".
bool inList(const QString &Name, std::initializer_list<const char *> List)
{
    for (const char *e : List)
        if (Name == QLatin1String(e))
            return true;
    return false;
}

} // namespace

QString SetTypeCaption(TSetType Type)
{
    const int i = int(Type);
    return i >= 0 && i < kSetTypeCount ? QString::fromUtf16(kSetCaptions[i]) : QString();
}

// Reverse lookup by exact text; an empty or unknown caption falls back to stNone, which callers
// cannot tell apart from a real 未指定.
TSetType SetTypeOfCaption(const QString &Caption)
{
    for (int i = 0; i < kSetTypeCount; ++i)
        if (Caption == QString::fromUtf16(kSetCaptions[i]))
            return TSetType(i);
    return TSetType::stNone;
}

// Checks the range before the cast, so an out-of-range number becomes stNone and never an enum
// value without a caption.
TSetType SetTypeOfOrdinal(int Ordinal)
{
    return Ordinal >= 0 && Ordinal < kSetTypeCount ? TSetType(Ordinal) : TSetType::stNone;
}

QStringList StrTypeCaptions()
{
    return {QStringLiteral("英字のみ"), QStringLiteral("数字のみ"), QStringLiteral("英数字"),
            QStringLiteral("全角文字"), QStringLiteral("URL"), QStringLiteral("メールアドレス"),
            QStringLiteral("電話番号"), QStringLiteral("郵便番号")};
}

void TColParams::ClearSettings()
{
    SetType = TSetType::stNone;
    NullPar = 0;
    NumFrom = NumTo = Marume = 0;
    StrType = 0;
    StrFull = false;
    StrDigit.clear();
    StrPrefix.clear();
    FlgPrefix = false;
    DateFrom = DateTo = QDateTime();
    Variable.clear();
    TemplateName1.clear();
    Template1.clear();
    TemplateName2.clear();
    Template2.clear();
    TemplateSep.clear();
    LinkOwner.clear();
    LinkTable.clear();
    LinkColumn.clear();
    LinkQueryTabPos = LinkQueryColPos = 0;
}

// Compares names with case respected and returns the first match, or -1 when the table has no such
// column.
int TGenTable::IndexOf(const QString &Column) const
{
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i].ColumnName == Column)
            return i;
    return -1;
}

bool GenIsSupportedType(const QString &T)
{
    return inList(T, {"smallint", "integer", "bigint", "real", "double precision", "numeric", "decimal", "character",
                      "char", "character varying", "varchar", "national character", "nchar",
                      "national character varying", "nvarchar", "text", "date", "time without time zone",
                      "timestamp without time zone"});
}

bool GenIsCharType(const QString &T)
{
    return inList(T, {"character", "char", "character varying", "varchar", "text", "national character", "nchar",
                      "national character varying", "nvarchar"});
}

bool GenIsNumericType(const QString &T)
{
    return inList(T, {"bigint", "bigserial", "double precision", "integer", "numeric", "real", "smallint", "serial",
                      "bigint[]", "bigserial[]", "double precision[]", "integer[]", "numeric[]", "real[]",
                      "smallint[]", "serial[]"});
}

bool GenIsSizedType(const QString &T)
{
    return inList(T, {"character", "char", "character varying", "varchar", "bit", "bit varying", "numeric",
                      "character[]", "char[]", "character varying[]", "varchar[]", "bit[]", "bit varying[]",
                      "numeric[]", "interval", "interval[]", "interval SECOND", "interval SECOND[]",
                      "interval DAY TO SECOND", "interval DAY TO SECOND[]", "interval HOUR TO SECOND",
                      "interval HOUR TO SECOND[]", "interval MINUTE TO SECOND", "interval MINUTE TO SECOND[]"});
}

// The prefix test takes in time and timestamp with or without a zone, and their array forms,
// whereas date must match exactly, so "date[]" is refused.
bool GenIsDateTimeType(const QString &T)
{
    return T == QLatin1String("date") || T.startsWith(QLatin1String("time"));
}

bool GenIsFloatNumeric(const QString &T)
{
    return T == QLatin1String("numeric") || T == QLatin1String("numeric[]");
}

QString GenDateTimeText(const QDateTime &Value)
{
    if (!Value.isValid())
        return {};
    // 1899-12-30 is the day zero that marks a value as time only; GenDateTimeOfText attaches the
    // same date, so "08:30:00" survives a round trip.
    const bool noDate = Value.date() == QDate(1899, 12, 30);
    const bool midnight = Value.time() == QTime(0, 0);
    // Tested before midnight, so day zero at 00:00 gives "00:00:00" and not a date.
    if (noDate)
        return Value.time().toString(QStringLiteral("HH:mm:ss"));
    if (midnight)
        return Value.date().toString(QStringLiteral("yyyy/MM/dd"));
    return Value.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Tries date with time, then date alone, then time alone, and returns an invalid value if nothing
// fits. A date alone gets midnight, which GenDateTimeText drops again when writing.
QDateTime GenDateTimeOfText(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return {};
    for (const char *f : {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/M/d H:mm:ss", "yyyy-MM-dd HH:mm:ss",
                          "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    for (const char *f : {"yyyy/MM/dd", "yyyy/M/d", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char *f : {"HH:mm:ss", "H:mm:ss"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(f));
        if (tm.isValid())
            return QDateTime(QDate(1899, 12, 30), tm);
    }
    return {};
}

QString GenNumberText(double Value)
{
    // Also catches negative zero, which would otherwise keep its sign.
    if (Value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3".
    QString s = QString::number(Value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Ordinary magnitudes are written without exponent, as a general format does.
        if (std::fabs(Value) < 1e15 && std::fabs(Value) >= 1e-5) {
            // The g format switches to an exponent below 1e-4, so 0.00005 arrives as "5e-05", is
            // rewritten as "0.000050000000000" and trimmed to "0.00005".
            s = QString::number(Value, 'f', 15);
            // Trimming needs the decimal point as a stop, or zeros of the whole part could be cut.
            if (s.contains(QLatin1Char('.'))) {
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(QLatin1Char('.')))
                    s.chop(1);
            }
        } else {
            // Very large or small values keep the exponent with a capital E, as in "1E+15".
            s = s.toUpper();
        }
    }
    return s;
}

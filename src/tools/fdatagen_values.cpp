// The test-data generator's values: sequences, random numbers, strings, dates and times, value
// lists, templates, link-table and parent values, and the NULL percentage.
#include "fdatagen_values.h"

#include <QtMath>

#include <limits>

namespace {

// Makes the parameter values of one row as text for the server to read. GenerateValues walks the
// columns in order, and GenerateColumnValue decides on NULL first and then branches by set type to
// the helpers for sequences, numbers, strings and dates. Random draws come from the one
// TkvGenRandom passed along, so their number and order are part of the result: adding, dropping or
// moving a draw changes the later values of a seeded run. Link and parent values are read from
// TGenSource, which the caller must have set to the current row. EkvGenValue leaves GenerateValues
// uncaught, so such a row yields no partial result.
const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kDigitsLetters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// These are 71 characters, the number randStr draws from, so a change here needs the same change
// there. Each is one UTF-16 unit, so at() picks a whole character, and each takes three bytes in
// UTF-8.
const QString kFullWidth = QStringLiteral("０１２３４５６７８９あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                                          "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ\u3000");
const char *const kDomains[6] = {".com", ".co.jp", ".ne.jp", ".ac.jp", ".jp", ".net"};

const QDate kDateZero(1899, 12, 30);

QByteArray text(const QString &s) { return s.toUtf8(); }

// Stops at 18 because 10^19 no longer fits in 64 signed bits. A negative exponent gives 1.
qint64 pow10(int e)
{
    qint64 v = 1;
    for (int i = 0; i < e && i < 18; ++i)
        v *= 10;
    return v;
}

// A product of whole numbers kept within 64 bits.
qint64 cappedMul(qint64 a, qint64 b)
{
    // A span of zero or less becomes 0, for which Random returns 0, so the value drawn is the
    // lower bound itself.
    if (a <= 0 || b <= 0)
        return 0;
    // Dividing the limit instead of multiplying first keeps the test itself from overflowing.
    if (a > std::numeric_limits<qint64>::max() / b)
        return std::numeric_limits<qint64>::max();
    return a * b;
}

// Converting a double outside the qint64 range is undefined in C++, so the ends are clamped a
// little inside the limits. Between them the cast cuts toward zero: -2.7 gives -2.
qint64 wholePart(double v)
{
    if (v >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

bool isTextType(const QString &T) { return T.toLower() == QLatin1String("text"); }

// An unset bound or start date counts as midnight of kDateZero, so the date code below always has
// parts to work with.
QDateTime orZero(const QDateTime &d) { return d.isValid() ? d : QDateTime(kDateZero, QTime(0, 0)); }

TGenValue seqNum(const TColParams &C, qint64 N)
{
    // Marume is the step here, not a rounding unit: NumFrom 100, Marume 5 and N 3 give 115.
    const double v = C.NumFrom + double(N) * C.Marume;
    QString t;
    // Whole values are counted exactly, beyond the 15 digits a double writes.
    if (C.NumFrom == std::floor(C.NumFrom) && C.Marume == std::floor(C.Marume) && std::fabs(v) < 9e18)
        t = QString::number(wholePart(C.NumFrom) + N * wholePart(C.Marume));
    else
        t = GenNumberText(v);
    // In a character column the prefix counts toward the padded width: Length 8, prefix "AB" and
    // 115 give "AB000115". In other columns the zeros fill the whole length and the prefix comes
    // on top. A number already too long is not cut.
    const int q = GenIsCharType(C.DataType) ? int(C.StrPrefix.size()) : 0;
    if (C.StrFull) {
        if (C.FlgPrefix)
            return text(C.StrPrefix + QString(qMax(0, C.Length - int(t.size()) - q), QLatin1Char('0')) + t);
        return text(QString(qMax(0, C.Length - int(t.size())), QLatin1Char('0')) + t);
    }
    if (C.FlgPrefix)
        return text(C.StrPrefix + t);
    // A number column reads the text itself: an integer column refuses a fractional value.
    return text(t);
}

TGenValue randNum(const TColParams &C, TkvGenRandom &Rnd)
{
    qint64 s;
    // NumTo 0 means that no upper bound is set. With a scale, s counts units of the last decimal
    // place: Scale 2 and the range 1 to 3 draw 0 to 199, which becomes 1 to 2.99 below, so NumTo
    // itself is not reached.
    if (C.NumTo != 0 && C.Scale >= 1)
        s = Rnd.Random(cappedMul(pow10(qMin(C.Scale, 18)), wholePart(C.NumTo - C.NumFrom)));
    else if (C.NumTo != 0)
        s = Rnd.Random(wholePart(C.NumTo - C.NumFrom));
    else if (C.Length >= 1)
        s = Rnd.Random(pow10(qMin(C.Length, 18)));
    else if (C.DataType == QLatin1String("smallint"))
        s = Rnd.Random(32768); // what the column holds, where a 31-bit draw would overflow it
    else
        s = Rnd.Random(2147483647);
    if (C.Marume != 0) {
        const QString mt = GenNumberText(C.Marume);
        const int dot = mt.indexOf(QLatin1Char('.'));
        const int d = qMax(C.Scale, dot >= 0 ? int(mt.size()) - dot - 1 : 0);
        // The unit is brought to a whole number so that the rounding is exact integer arithmetic.
        // Scale 2 and Marume 0.25 give u = 25; s = 137 is cut down to 125, which is 1.25. NumFrom
        // is added afterwards, so the steps count from NumFrom and not from 0.
        const qint64 u = d > 0 ? wholePart(C.Marume * double(pow10(d))) : wholePart(C.Marume);
        // A unit too small for the decimals kept comes out as 0, and the division below would fail
        // on it.
        if (u == 0)
            throw EkvGenValue(QStringLiteral("丸め単位 %1 では値を作れません。").arg(mt));
        double v = double((s / u) * u);
        if (d > 0)
            v /= double(pow10(d));
        return text(GenNumberText(v + C.NumFrom));
    }
    if (C.Scale >= 1)
        return text(GenNumberText(double(s) / double(pow10(C.Scale)) + C.NumFrom));
    // A floating column has no fixed scale, so a second draw picks the divisor, from 1 to 10000,
    // for zero to four decimals.
    if (GenIsFloatNumeric(C.DataType))
        return text(GenNumberText(double(s) / double(pow10(int(Rnd.Random(5)))) + C.NumFrom));
    if (C.NumFrom == std::floor(C.NumFrom))
        return text(QString::number(s + wholePart(C.NumFrom)));
    return text(GenNumberText(double(s) + C.NumFrom));
}

// The second attempt accepts fractions: "12.7" gives 12. Callers must look at Ok, since 0 may be a
// real entry or the result for unreadable text.
qint64 digitsOf(const QString &StrDigit, bool &Ok)
{
    const qint64 v = StrDigit.trimmed().toLongLong(&Ok);
    if (!Ok) {
        const double d = StrDigit.trimmed().toDouble(&Ok);
        return Ok ? wholePart(d) : 0;
    }
    return v;
}

QString pad(qint64 v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

TGenValue randStr(const TColParams &C, TkvGenRandom &Rnd)
{
    const int kind = C.StrType;
    if (kind == strPhone) {
        // Adding 1 keeps each drawn group from being all zeros. The five forms all have ten
        // digits, split 2-4-4, 3-3-4 or 4-2-4. Length and StrDigit are not consulted for phone
        // numbers or postal codes.
        switch (Rnd.Random(5)) {
        case 0:
            return text(QStringLiteral("03-") + pad(Rnd.Random(9999) + 1, 4) + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
        case 1:
            return text(QStringLiteral("04-") + pad(Rnd.Random(9999) + 1, 4) + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
        case 2:
            return text(QStringLiteral("06-") + pad(Rnd.Random(9999) + 1, 4) + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
        case 3:
            return text(QStringLiteral("0") + pad(Rnd.Random(99) + 1, 2) + QStringLiteral("-") + pad(Rnd.Random(999) + 1, 3)
                        + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
        default:
            return text(QStringLiteral("0") + pad(Rnd.Random(999) + 1, 3) + QStringLiteral("-") + pad(Rnd.Random(99) + 1, 2)
                        + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
        }
    }
    if (kind == strPostal)
        return text(pad(Rnd.Random(999) + 1, 3) + QStringLiteral("-") + pad(Rnd.Random(9999) + 1, 4));
    if (kind < 0 || kind > strPostal)
        throw EkvGenValue(QStringLiteral("文字列の種類が指定されていません。"));

    bool ok = false;
    const qint64 digits = digitsOf(C.StrDigit, ok);
    qint64 L;
    // The length is fixed by StrFull, else drawn from 1 to StrDigit, else from 1 to the column's
    // length. A text column has no length to fall back on, so an unreadable StrDigit is an error
    // there.
    if (C.StrFull) {
        L = C.Length;
    } else if (ok && digits >= 1 && kind <= strFullWidth) {
        L = Rnd.Random(digits) + 1;
    } else if (isTextType(C.DataType)) {
        if (!ok)
            throw EkvGenValue(QStringLiteral("最大桁数 \"%1\" は数値ではありません。").arg(C.StrDigit));
        L = Rnd.Random(digits) + 1;
    } else {
        L = Rnd.Random(C.Length) + 1;
    }
    if (kind == strFullWidth)
        L = qMax<qint64>(1, C.CharUsed ? L : L / 3);
    else if (kind == strUrl)
        L = qMax<qint64>(L - 10, 3);
    else if (kind == strMail)
        L = qMax<qint64>(L - 10, 4);
    // Bounds the loop, and keeps the cast to int in range, when a very large StrDigit was entered.
    L = qMin<qint64>(L, 1 << 20);

    QString s;
    s.reserve(int(L));
    for (qint64 i = 0; i < L; ++i) {
        switch (kind) {
        case strDigits:
            s += QChar(u'0' + char16_t(Rnd.Random(10)));
            break;
        case strAlnum:
            s += kDigitsLetters.at(int(Rnd.Random(36)));
            break;
        case strFullWidth:
            s += kFullWidth.at(int(Rnd.Random(71)));
            break;
        default:
            s += kLetters.at(int(Rnd.Random(26)));
            break;
        }
    }
    if (kind == strUrl) {
        s = QStringLiteral("www.") + s.toLower() + QLatin1String(kDomains[Rnd.Random(6)]);
    } else if (kind == strMail) {
        // p lies between 2 and L, and the second part starts on the last character of the first,
        // so neither side of the "@" can be empty. "ABCDE" with p = 3 gives "abc@cde" before the
        // ending.
        const int p = int(Rnd.Random(L - 1)) + 2;
        s = s.left(p).toLower() + QStringLiteral("@") + s.mid(p - 1).toLower() + QLatin1String(kDomains[Rnd.Random(6)]);
    }
    if (kind == strFullWidth && C.CharUsed) {
        if (s.size() > 2 * C.Length && !isTextType(C.DataType))
            s.truncate(2 * C.Length);
    } else if (s.size() > 1024) {
        // Strings other than full-width ones counted in characters end at 1024 characters, even
        // with a StrDigit of 5000.
        s.truncate(1024);
    }
    return text(s);
}

} // namespace

TkvGenRandom::TkvGenRandom(quint64 Seed) : FEngine(Seed) {}

TkvGenRandom::TkvGenRandom() : FEngine(std::random_device{}()) {}

qint64 TkvGenRandom::Random(qint64 X)
{
    // The distribution needs an upper bound not below its lower one. This case also leaves the
    // engine as it was, so an empty range uses up no draw.
    if (X <= 0)
        return 0;
    std::uniform_int_distribution<qint64> d(0, X - 1);
    return d(FEngine);
}

bool GenTakesParam(const TColParams &C, const TGenTable &Table, TGenMode Mode)
{
    // GenerateValues leaves out columns by the same rules in its own code. The two must agree,
    // because values are matched to parameters by their order.
    if (C.SetType == TSetType::stNone || C.SetType == TSetType::stVar)
        return false;
    return !(Mode == TGenMode::Update && Table.IsPrimary(C.ColumnName));
}

QByteArray GenDateTimeParam(const QString &DataType, const QDateTime &Value)
{
    if (DataType == QLatin1String("date"))
        return Value.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // "timestamp" also begins with "time" and has to be ruled out, or its date would be lost.
    if (DataType.startsWith(QLatin1String("time")) && !DataType.startsWith(QLatin1String("timestamp")))
        return Value.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    return Value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

QDateTime GetRandomDateTime(const QString &Kind, const QDateTime &From, const QDateTime &To, TkvGenRandom &Rnd)
{
    const QDateTime lo = orZero(From), hi = orZero(To);
    const int Y1 = lo.date().year(), M1 = lo.date().month(), D1 = lo.date().day();
    const int H1 = lo.time().hour(), N1 = lo.time().minute(), S1 = lo.time().second();
    const int Y2 = hi.date().year(), M2 = hi.date().month(), D2 = hi.date().day();
    const int H2 = hi.time().hour(), N2 = hi.time().minute(), S2 = hi.time().second();
    int y = Y1, m = M1, d = D1, h = H1, n = N1, s = S1;
    // Both ends are included. When high is below low, Random gets zero or less and the result is
    // low.
    auto draw = [&](int low, int high) { return low + int(Rnd.Random(qint64(high) - low + 1)); };
    if (Kind != QLatin1String("TIME")) {
        y = draw(Y1, Y2);
        // A bound limits a part only while the larger parts equal that bound's. From 2024-03-15 to
        // 2025-02-10, the year 2024 allows months 3 to 12 and March then days 15 to 31; 2025
        // allows months 1 and 2, and February days 1 to 10. Each year is equally likely, however
        // few of its days are in the range.
        m = draw(y == Y1 ? M1 : 1, y == Y2 ? M2 : 12);
        const int last = QDate(y, m, 1).isValid() ? QDate(y, m, 1).daysInMonth() : 31;
        d = draw(y == Y1 && m == M1 ? D1 : 1, y == Y2 && m == M2 ? D2 : last);
    }
    if (Kind != QLatin1String("DATE")) {
        // For "TIME" the date stays that of the lower bound, so the upper time applies only when
        // both bounds fall on the same day; otherwise the hours run on to 23.
        const bool loDay = y == Y1 && m == M1 && d == D1, hiDay = y == Y2 && m == M2 && d == D2;
        h = draw(loDay ? H1 : 0, hiDay ? H2 : 23);
        const bool loH = loDay && h == H1, hiH = hiDay && h == H2;
        n = draw(loH ? N1 : 0, hiH ? N2 : 59);
        s = draw(loH && n == N1 ? S1 : 0, hiH && n == N2 ? S2 : 59);
    }
    const QDate date(y, m, d);
    const QTime time(h, n, s);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

TGenValue GenerateColumnValue(const TColParams &C, qint64 N, const TGenSource &Source, TkvGenRandom &Rnd)
{
    // Drawn before the set type is looked at, so a fixed-value column uses up a draw as well.
    // Moving this below the test would shift the later values of a seeded run.
    const qint64 r = Rnd.Random(100);
    if (C.SetType == TSetType::stVar || C.SetType == TSetType::stNone)
        return std::nullopt;
    // NULL of the column's own type: the server types each parameter by the column it fills.
    if (r < C.NullPar)
        return std::nullopt;
    switch (C.SetType) {
    case TSetType::stSeqNum:
        return seqNum(C, N);
    case TSetType::stSeqDate:
        return GenDateTimeParam(C.DataType, orZero(C.DateFrom).addDays(N));
    case TSetType::stSeqTime:
    case TSetType::stSeqDtTm:
        return GenDateTimeParam(C.DataType, orZero(C.DateFrom).addSecs(N));
    case TSetType::stRandNum:
        return randNum(C, Rnd);
    case TSetType::stRandStr:
        return randStr(C, Rnd);
    case TSetType::stRandDate:
    case TSetType::stRandTime:
    case TSetType::stRandDtTm: {
        const QString kind = C.SetType == TSetType::stRandDate   ? QStringLiteral("DATE")
                             : C.SetType == TSetType::stRandTime ? QStringLiteral("TIME")
                                                                 : QStringLiteral("DATETIME");
        const QDateTime v = GetRandomDateTime(kind, C.DateFrom, C.DateTo, Rnd);
        if (!v.isValid())
            throw EkvGenValue(QStringLiteral("日付の範囲から値を作れません。"));
        return GenDateTimeParam(C.DataType, v);
    }
    case TSetType::stIn:
        if (C.Variable.isEmpty())
            return std::nullopt;
        return text(C.Variable.at(int(Rnd.Random(C.Variable.size()))));
    case TSetType::stTemplate: {
        QString s;
        if (!C.Template1.isEmpty())
            s = C.Template1.at(int(Rnd.Random(C.Template1.size())));
        // The separator goes in only between two parts: with an empty first part the second stands
        // alone, and with no second list nothing is appended.
        if (!C.Template2.isEmpty()) {
            if (!s.isEmpty())
                s += C.TemplateSep;
            s += C.Template2.at(int(Rnd.Random(C.Template2.size())));
        }
        // A column without a declared length takes the whole text.
        if (C.Length > 0 && s.size() > C.Length && !isTextType(C.DataType))
            s.truncate(C.Length);
        return text(s);
    }
    case TSetType::stLink: {
        if (C.LinkQueryTabPos < 0 || C.LinkQueryTabPos >= Source.LinkRows.size())
            return std::nullopt;
        const auto &row = Source.LinkRows[C.LinkQueryTabPos];
        // An empty row means the link table has no rows, and an empty entry is an SQL NULL. Both
        // give NULL and let the row go on.
        if (row.isEmpty() || C.LinkQueryColPos < 0 || C.LinkQueryColPos >= row.size() || !row[C.LinkQueryColPos])
            return std::nullopt;
        return text(*row[C.LinkQueryColPos]);
    }
    case TSetType::stMaster: {
        const int i = Source.ParentColumns.indexOf(C.LinkColumn);
        // Unlike a missing link, a column absent from the parent query fails the row. LinkColumn
        // must match the parent's column name exactly, letter case included.
        if (i < 0 || i >= Source.ParentRow.size())
            throw EkvGenValue(QStringLiteral("親テーブルに列 %1 がありません。").arg(C.LinkColumn));
        if (!Source.ParentRow[i])
            return std::nullopt;
        return text(*Source.ParentRow[i]);
    }
    default:
        return std::nullopt;
    }
}

TGenRow GenerateValues(const TGenTable &Table, TGenMode Mode, qint64 N, const TGenSource &Source, TkvGenRandom &Rnd)
{
    TGenRow row;
    for (const TColParams &c : Table.Columns) {
        if (c.SetType == TSetType::stNone)
            continue;
        if (Mode == TGenMode::Update && Table.IsPrimary(c.ColumnName))
            continue;
        // A fixed-value column passes through here too, and its result is dropped below.
        TGenValue v = GenerateColumnValue(c, N, Source, Rnd);
        // A NULL is pushed like any other value; leaving it out would move the following values
        // onto the wrong parameters.
        if (c.SetType != TSetType::stVar)
            row.push_back(std::move(v));
    }
    return row;
}

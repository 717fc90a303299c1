// Date and time values between the server's ISO text and the user's formats: a reader of the
// formats' letters (Qt's notation, with the AM/PM mark of other programs), the text written
// with them, and the reading of a typed text with the same letters.
#include "kvsub_datetext.h"

#include "kvsub_text.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

const QString kDefaultDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kDefaultTimeFormat = QStringLiteral("HH:mm:ss");

enum TTokKind {
    tkText,
    tkDay,
    tkDayName,
    tkMonth,
    tkMonthName,
    tkYear2,
    tkYear4,
    tkHour,   // 12-hour when the format has an AM/PM mark
    tkHour24,
    tkMinute,
    tkSecond,
    tkFraction, // the format's milliseconds (z, zzz): the whole fraction is written there
    tkAmPm,
    tkZone,
    tkEra, // read only: " BC" after the value
};

struct TTok {
    TTokKind Kind = tkText;
    int Count = 1; // letters of the field ("dd": 2)
    QString Text;  // the literal text; for an AM/PM mark the mark as written
};

struct TFormat {
    QList<TTok> Toks;
    bool AmPm = false, HasHour = false, HasMinute = false, HasSecond = false, HasFraction = false, HasZone = false;
    bool HasDate = false;
};

// The format's fields and literal texts, in Qt's notation: runs of one letter are one field
// (cut to the longest the letter has), '...' is literal text, '' a quote; "AM/PM" and "am/pm"
// are marks as well as "AP", "ap", "A" and "a".
TFormat readFormat(const QString &f)
{
    TFormat r;
    auto literal = [&r](const QString &t) {
        if (!r.Toks.isEmpty() && r.Toks.last().Kind == tkText)
            r.Toks.last().Text += t;
        else
            r.Toks.append(TTok{tkText, 1, t});
    };
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && f.at(i + 1) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            const qsizetype end = f.indexOf(QLatin1Char('\''), i + 1);
            literal(f.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            r.Toks.append(TTok{tkAmPm, 5, QString(c)});
            r.AmPm = true;
            i += 5;
            continue;
        }
        if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            const int len = i + 1 < n && (f.at(i + 1) == QLatin1Char('P') || f.at(i + 1) == QLatin1Char('p')) ? 2 : 1;
            r.Toks.append(TTok{tkAmPm, len, QString(c)});
            r.AmPm = true;
            i += len;
            continue;
        }
        int run = 1;
        while (i + run < n && f.at(i + run) == c)
            ++run;
        TTokKind kind = tkText;
        switch (c.unicode()) {
        case 'd':
            run = std::min(run, 4);
            kind = run >= 3 ? tkDayName : tkDay;
            break;
        case 'M':
            run = std::min(run, 4);
            kind = run >= 3 ? tkMonthName : tkMonth;
            break;
        case 'y':
            if (run >= 4) {
                run = 4;
                kind = tkYear4;
            } else if (run >= 2) {
                run = 2;
                kind = tkYear2;
            } else {
                run = 1;
            }
            break;
        case 'h':
            run = std::min(run, 2);
            kind = tkHour;
            break;
        case 'H':
            run = std::min(run, 2);
            kind = tkHour24;
            break;
        case 'm':
            run = std::min(run, 2);
            kind = tkMinute;
            break;
        case 's':
            run = std::min(run, 2);
            kind = tkSecond;
            break;
        case 'z':
            run = run >= 3 ? 3 : 1;
            kind = tkFraction;
            break;
        case 't':
            run = std::min(run, 4);
            kind = tkZone;
            break;
        default:
            run = 1;
            break;
        }
        if (kind == tkText) {
            literal(QString(c));
        } else {
            r.Toks.append(TTok{kind, run, QString()});
            r.HasHour |= kind == tkHour || kind == tkHour24;
            r.HasMinute |= kind == tkMinute;
            r.HasSecond |= kind == tkSecond;
            r.HasFraction |= kind == tkFraction;
            r.HasZone |= kind == tkZone;
            r.HasDate |= kind == tkDay || kind == tkMonth || kind == tkMonthName || kind == tkYear2 || kind == tkYear4;
        }
        i += run;
    }
    return r;
}

// The format read once: the grids write every shown cell with the same two formats.
TFormat format(const QString &Text, bool Time)
{
    static QHash<QString, TFormat> cache;
    const QString key = (Time ? QStringLiteral("T") : QStringLiteral("D")) + Text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    TFormat f = readFormat(Text);
    // A format without the fields of its part (empty, mistyped) would hide the value.
    if (Time ? !f.HasHour : !f.HasDate)
        f = readFormat(Time ? kDefaultTimeFormat : kDefaultDateFormat);
    if (cache.size() > 64)
        cache.clear();
    return *cache.insert(key, f);
}

// A 12-hour format for the end of the day (24:00:00, which time and time with zone hold): no
// hour of its clock stands for it, so its hours are written on the 24-hour clock and its AM/PM
// marks go, with the blanks that part them from the time. The other fields and texts stay.
TFormat endOfDayFormat(const TFormat &f)
{
    TFormat r = f;
    r.AmPm = false;
    r.Toks.clear();
    bool markBefore = false;
    for (const TTok &t : f.Toks) {
        if (t.Kind == tkAmPm) {
            if (!r.Toks.isEmpty() && r.Toks.last().Kind == tkText) {
                while (!r.Toks.last().Text.isEmpty() && r.Toks.last().Text.back().isSpace())
                    r.Toks.last().Text.chop(1);
                if (r.Toks.last().Text.isEmpty())
                    r.Toks.removeLast();
            }
            markBefore = r.Toks.isEmpty();
            continue;
        }
        TTok k = t;
        if (k.Kind == tkHour)
            k.Kind = tkHour24;
        if (k.Kind == tkText && markBefore) {
            while (!k.Text.isEmpty() && k.Text.front().isSpace())
                k.Text.remove(0, 1);
            if (k.Text.isEmpty())
                continue;
        }
        markBefore = false;
        r.Toks.append(k);
    }
    return r;
}

bool isEndOfDay(const TKvDateTimeParts &p)
{
    return p.Hour == 24 && p.Minute == 0 && p.Second == 0 && p.Fraction.isEmpty();
}

QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString yearText(int y)
{
    return QString::number(y).rightJustified(4, QLatin1Char('0'));
}

bool isPm(int hour)
{
    return hour >= 12 && hour < 24;
}

QString amPmText(const TTok &t, int hour)
{
    const QLocale loc;
    const QString mark = isPm(hour) ? loc.pmText() : loc.amText();
    return t.Text.at(0).isLower() ? mark.toLower() : mark.toUpper();
}

// The seconds and fraction a format without seconds cannot hold: shown after its minutes when
// the value has a fraction (or, for editing, any seconds).
QString hiddenSeconds(const TKvDateTimeParts &p, bool Whole)
{
    if (p.Fraction.isEmpty() && !(Whole && p.Second != 0))
        return QString();
    return QLatin1Char(':') + two(p.Second) + (p.Fraction.isEmpty() ? QString() : QLatin1Char('.') + p.Fraction);
}

// The minutes (and what follows) a format with hours alone cannot hold, shown by the same rule.
QString hiddenMinutes(const TKvDateTimeParts &p, bool Whole)
{
    const QString seconds = hiddenSeconds(p, Whole);
    if (seconds.isEmpty() && !(Whole && p.Minute != 0))
        return QString();
    return QLatin1Char(':') + two(p.Minute) + seconds;
}

QString render(const TFormat &f, const TKvDateTimeParts &p, bool Whole)
{
    const QLocale loc;
    QString out;
    const QDate date(p.Bc ? -p.Year : p.Year, std::max(p.Month, 1), std::max(p.Day, 1));
    for (const TTok &t : f.Toks) {
        switch (t.Kind) {
        case tkText:
            out += t.Text;
            break;
        case tkDay:
            out += t.Count == 2 ? two(p.Day) : QString::number(p.Day);
            break;
        case tkDayName:
            out += loc.dayName(date.dayOfWeek(), t.Count == 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            break;
        case tkMonth:
            out += t.Count == 2 ? two(p.Month) : QString::number(p.Month);
            break;
        case tkMonthName:
            out += loc.monthName(p.Month, t.Count == 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            break;
        case tkYear2:
            // The text offered for editing carries the century: it is read back as written.
            out += Whole ? yearText(p.Year) : two(p.Year % 100);
            break;
        case tkYear4:
            out += yearText(p.Year);
            break;
        case tkHour: {
            int h = p.Hour;
            if (f.AmPm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += t.Count == 2 ? two(h) : QString::number(h);
            if (!f.HasMinute)
                out += hiddenMinutes(p, Whole);
            break;
        }
        case tkHour24:
            out += t.Count == 2 ? two(p.Hour) : QString::number(p.Hour);
            if (!f.HasMinute)
                out += hiddenMinutes(p, Whole);
            break;
        case tkMinute:
            out += t.Count == 2 ? two(p.Minute) : QString::number(p.Minute);
            if (!f.HasSecond)
                out += hiddenSeconds(p, Whole);
            break;
        case tkSecond:
            out += t.Count == 2 ? two(p.Second) : QString::number(p.Second);
            if (!f.HasFraction && !p.Fraction.isEmpty())
                out += QLatin1Char('.') + p.Fraction;
            break;
        case tkFraction:
            // Milliseconds in the format: the fraction goes there whole, as many digits as it has.
            out += t.Count == 3 ? p.Fraction.leftJustified(3, QLatin1Char('0'))
                                : (p.Fraction.isEmpty() ? QStringLiteral("0") : p.Fraction);
            break;
        case tkAmPm:
            out += amPmText(t, p.Hour);
            break;
        case tkZone:
            out += p.Zone;
            break;
        case tkEra:
            break;
        }
    }
    return out;
}

// Text shown for parts of a value of the type.
QString partsText(const TKvDateTimeParts &p, unsigned TypeOid, const QString &DateFormat, const QString &TimeFormat,
                  bool Whole)
{
    QString out;
    const bool hasDate = KvDateTimeHasDate(TypeOid), hasTime = KvDateTimeHasTime(TypeOid);
    bool zoneShown = false;
    if (hasDate)
        out = render(format(DateFormat, false), p, Whole);
    if (hasTime) {
        TFormat t = format(TimeFormat, true);
        if (t.AmPm && isEndOfDay(p))
            t = endOfDayFormat(t);
        if (hasDate)
            out += QLatin1Char(' ');
        out += render(t, p, Whole);
        zoneShown = t.HasZone;
    }
    if (!zoneShown && !p.Zone.isEmpty())
        out += (!out.isEmpty() && !out.back().isDigit() ? QStringLiteral(" ") : QString()) + p.Zone;
    if (p.Bc)
        out += QStringLiteral(" BC");
    return out;
}

// ---- reading typed text ---------------------------------------------------------------------

struct TPattern {
    QString Regex;
    std::vector<TTokKind> Groups; // what each capture group holds, in order
    std::vector<int> Counts;      // the field's letters (two-digit years are told apart)
};

QString alternation(const QStringList &Names)
{
    QStringList parts;
    for (const QString &n : Names)
        if (!n.isEmpty())
            parts << QRegularExpression::escape(n);
    // Longer names first: "September" before "Sep".
    std::sort(parts.begin(), parts.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return parts.join(QLatin1Char('|'));
}

// The program's own language: its AM/PM marks (午前, 午後) are read whatever the user's locale.
QLocale japanese()
{
    return QLocale(QLocale::Japanese, QLocale::Japan);
}

// The AM/PM marks a time may be typed with, in the user's language, the program's and English.
QString amPmMarks()
{
    const QLocale loc, c = QLocale::c(), ja = japanese();
    return alternation({loc.amText(), loc.pmText(), c.amText(), c.pmText(), ja.amText(), ja.pmText(),
                        QStringLiteral("A"), QStringLiteral("P")});
}

bool isNumberField(TTokKind k)
{
    return k == tkDay || k == tkMonth || k == tkYear2 || k == tkYear4 || k == tkHour || k == tkHour24 || k == tkMinute
           || k == tkSecond;
}

void addPattern(TPattern &p, const TFormat &f)
{
    const QLocale loc, c = QLocale::c();
    auto group = [&p](TTokKind k, int count, const QString &re) {
        p.Regex += QLatin1Char('(') + re + QLatin1Char(')');
        p.Groups.push_back(k);
        p.Counts.push_back(count);
    };
    const QString fraction = QStringLiteral("(?:[.,](\\d+))?");
    for (int i = 0; i < f.Toks.size(); ++i) {
        const TTok &t = f.Toks.at(i);
        // A number field right before another one has no separator to end it: it takes its
        // full width.
        const bool tight = i + 1 < f.Toks.size() && isNumberField(f.Toks.at(i + 1).Kind);
        switch (t.Kind) {
        case tkText: {
            bool blank = false;
            // The AM/PM mark is often typed against the time ("11:55PM"): the blank before it may go.
            const bool beforeMark = i + 1 < f.Toks.size() && f.Toks.at(i + 1).Kind == tkAmPm;
            for (const QChar ch : t.Text) {
                if (ch.isSpace()) {
                    if (!blank)
                        p.Regex += beforeMark ? QStringLiteral("\\s*") : QStringLiteral("\\s+");
                    blank = true;
                    continue;
                }
                blank = false;
                if (ch == QLatin1Char('/') || ch == QLatin1Char('-') || ch == QLatin1Char('.'))
                    p.Regex += QStringLiteral("[/.\\-]");
                else
                    p.Regex += QRegularExpression::escape(QString(ch));
            }
            break;
        }
        case tkDay:
        case tkMonth:
        case tkHour:
        case tkHour24:
        case tkMinute:
        case tkSecond:
            group(t.Kind, t.Count, tight ? QStringLiteral("\\d{2}") : QStringLiteral("\\d{1,2}"));
            if (t.Kind == tkSecond && !f.HasFraction) {
                p.Regex += fraction;
                p.Groups.push_back(tkFraction);
                p.Counts.push_back(0);
            } else if (t.Kind == tkMinute && !f.HasSecond) {
                p.Regex += QStringLiteral("(?::(\\d{1,2})") + fraction + QLatin1Char(')') + QLatin1Char('?');
                p.Groups.insert(p.Groups.end(), {tkSecond, tkFraction});
                p.Counts.insert(p.Counts.end(), {2, 0});
            } else if ((t.Kind == tkHour || t.Kind == tkHour24) && !f.HasMinute) {
                p.Regex += QStringLiteral("(?::(\\d{1,2})(?::(\\d{1,2})") + fraction + QStringLiteral(")?)?");
                p.Groups.insert(p.Groups.end(), {tkMinute, tkSecond, tkFraction});
                p.Counts.insert(p.Counts.end(), {2, 2, 0});
            }
            break;
        case tkYear2:
            group(t.Kind, t.Count, tight ? QStringLiteral("\\d{2}") : QStringLiteral("\\d{2}|\\d{4,6}"));
            break;
        case tkYear4:
            group(t.Kind, t.Count, tight ? QStringLiteral("\\d{4}") : QStringLiteral("\\d{1,6}"));
            break;
        case tkDayName: {
            QStringList names;
            for (int d = 1; d <= 7; ++d)
                for (const QLocale &l : {loc, c})
                    names << l.dayName(d, QLocale::LongFormat) << l.dayName(d, QLocale::ShortFormat);
            p.Regex += QStringLiteral("(?:") + alternation(names) + QLatin1Char(')');
            break;
        }
        case tkMonthName: {
            QStringList names;
            for (int m = 1; m <= 12; ++m)
                for (const QLocale &l : {loc, c})
                    names << l.monthName(m, QLocale::LongFormat) << l.monthName(m, QLocale::ShortFormat);
            group(t.Kind, t.Count, alternation(names));
            break;
        }
        case tkFraction:
            group(t.Kind, t.Count, QStringLiteral("\\d+"));
            break;
        case tkAmPm:
            group(t.Kind, t.Count, amPmMarks());
            break;
        case tkZone:
            group(t.Kind, t.Count, QStringLiteral("[+-]\\d{1,2}(?::?\\d{2}){0,2}"));
            break;
        case tkEra:
            break;
        }
    }
}

int monthOfName(const QString &Name)
{
    const QLocale loc, c = QLocale::c();
    for (int m = 1; m <= 12; ++m)
        for (const QLocale &l : {loc, c})
            for (const auto form : {QLocale::LongFormat, QLocale::ShortFormat})
                if (l.monthName(m, form).compare(Name, Qt::CaseInsensitive) == 0)
                    return m;
    return 0;
}

// Reads Text with the pattern into Parts; false when it does not match or holds no valid value.
// Current: the value the text is typed over, when there is one; a two-digit year takes its century.
bool readWith(const TPattern &p, const QString &Text, const TKvDateTimeParts *Current, TKvDateTimeParts &Parts)
{
    const QRegularExpression re(QStringLiteral("^\\s*") + p.Regex + QStringLiteral("\\s*$"),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return false;
    TKvDateTimeParts r;
    const QDate today = QDate::currentDate();
    r.Year = today.year();
    r.Month = 1;
    r.Day = 1;
    bool pm = false, amPm = false;
    int twoDigits = -1; // a year typed with one or two digits
    const QLocale loc, c = QLocale::c();
    for (size_t g = 0; g < p.Groups.size(); ++g) {
        const QString v = m.captured(int(g) + 1);
        if (v.isEmpty())
            continue;
        switch (p.Groups[g]) {
        case tkDay: r.Day = v.toInt(); break;
        case tkMonth: r.Month = v.toInt(); break;
        case tkMonthName: r.Month = monthOfName(v); break;
        case tkYear2:
            if (v.size() == 2)
                twoDigits = v.toInt();
            else
                r.Year = v.toInt();
            break;
        case tkYear4:
            // A short year typed where four digits are shown reads as one typed in two; three or
            // more digits are the year written.
            if (v.size() <= 2)
                twoDigits = v.toInt();
            else
                r.Year = v.toInt();
            break;
        case tkHour:
        case tkHour24: r.Hour = v.toInt(); break;
        case tkMinute: r.Minute = v.toInt(); break;
        case tkSecond: r.Second = v.toInt(); break;
        case tkFraction: r.Fraction = v; break;
        case tkAmPm:
            amPm = true;
            pm = v.compare(loc.pmText(), Qt::CaseInsensitive) == 0 || v.compare(c.pmText(), Qt::CaseInsensitive) == 0
                 || v.compare(japanese().pmText(), Qt::CaseInsensitive) == 0
                 || v.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
            break;
        case tkZone: r.Zone = v; break;
        case tkEra: r.Bc = v.compare(QLatin1String("BC"), Qt::CaseInsensitive) == 0; break;
        case tkDayName:
        case tkText: break;
        }
    }
    if (twoDigits >= 0) {
        if (r.Bc && Current && Current->Year > 0 && Current->Bc) {
            // Typed over a value before Christ: the century that value has, as for our era.
            r.Year = Current->Year / 100 * 100 + twoDigits;
        } else if (r.Bc) {
            // A new year before Christ is the year written: the window below counts years of our era.
            r.Year = twoDigits;
        } else if (Current && Current->Year > 0 && !Current->Bc) {
            // Typed over a value: the century the value has, which the shown two digits hide.
            r.Year = Current->Year / 100 * 100 + twoDigits;
        } else {
            // A new value: the year of that ending nearest to this one, at most 50 years ahead.
            int y = today.year() / 100 * 100 + twoDigits;
            if (y > today.year() + 50)
                y -= 100;
            else if (y <= today.year() - 50)
                y += 100;
            r.Year = y;
        }
    }
    // The 12-hour clock of a time typed with an AM/PM mark, whether its format has one or not.
    if (amPm) {
        if (r.Hour < 1 || r.Hour > 12)
            return false;
        r.Hour = r.Hour % 12 + (pm ? 12 : 0);
    }
    // Trailing zeros of a fraction say nothing.
    while (r.Fraction.endsWith(QLatin1Char('0')))
        r.Fraction.chop(1);
    if (r.Year < 1 || !QDate(r.Bc ? -r.Year : r.Year, r.Month, r.Day).isValid())
        return false;
    if ((r.Hour > 23 && !isEndOfDay(r)) || r.Minute > 59 || r.Second > 60)
        return false;
    Parts = r;
    return true;
}

// The zone a value's time may be typed with, and the era after a date: both optional.
void addZone(TPattern &Whole)
{
    Whole.Regex += QStringLiteral("(?:\\s*([+-]\\d{1,2}(?::?\\d{2}){0,2}))?");
    Whole.Groups.push_back(tkZone);
    Whole.Counts.push_back(0);
}

void addEra(TPattern &Whole)
{
    Whole.Regex += QStringLiteral("(?:\\s+(BC|AD))?");
    Whole.Groups.push_back(tkEra);
    Whole.Counts.push_back(0);
}

// The pattern of a whole value of the type in the user's formats: the date, then the time with
// an AM/PM mark a 24-hour format lacks and a zone the format lacks, then the era. EndOfDay: the
// time as a 12-hour format shows the end of the day, on the 24-hour clock.
TPattern wholePattern(unsigned TypeOid, const QString &DateFormat, const QString &TimeFormat, bool EndOfDay = false)
{
    const bool hasDate = KvDateTimeHasDate(TypeOid), hasTime = KvDateTimeHasTime(TypeOid);
    TPattern whole;
    if (hasDate)
        addPattern(whole, format(DateFormat, false));
    if (hasTime) {
        if (hasDate)
            whole.Regex += QStringLiteral("\\s+");
        const TFormat t = EndOfDay ? endOfDayFormat(format(TimeFormat, true)) : format(TimeFormat, true);
        addPattern(whole, t);
        // A 24-hour format read with an AM/PM mark typed after the time all the same: the mark
        // counts, and it does not stand in the way of the zone after it ("11:55PM-03:30").
        if (!t.AmPm) {
            whole.Regex += QStringLiteral("(?:\\s*(") + amPmMarks() + QStringLiteral("))?");
            whole.Groups.push_back(tkAmPm);
            whole.Counts.push_back(0);
        }
        if (KvDateTimeHasZone(TypeOid) && !t.HasZone)
            addZone(whole);
    }
    if (hasDate)
        addEra(whole);
    return whole;
}

// The pattern of a whole value whose time is typed with an AM/PM mark, whatever the time format:
// hours and minutes, the seconds and their fraction when typed, the mark, then the zone.
TPattern markedPattern(unsigned TypeOid, const QString &DateFormat)
{
    const bool hasDate = KvDateTimeHasDate(TypeOid);
    TPattern whole;
    if (hasDate) {
        addPattern(whole, format(DateFormat, false));
        whole.Regex += QStringLiteral("\\s+");
    }
    addPattern(whole, readFormat(QStringLiteral("H:mm")));
    whole.Regex += QStringLiteral("\\s*(") + amPmMarks() + QLatin1Char(')');
    whole.Groups.push_back(tkAmPm);
    whole.Counts.push_back(0);
    if (KvDateTimeHasZone(TypeOid))
        addZone(whole);
    if (hasDate)
        addEra(whole);
    return whole;
}

} // namespace

bool KvIsDateTimeType(unsigned TypeOid)
{
    return TypeOid == KvOidDate || TypeOid == KvOidTime || TypeOid == KvOidTimeTz || TypeOid == KvOidTimestamp
           || TypeOid == KvOidTimestampTz;
}

bool KvDateTimeHasDate(unsigned TypeOid)
{
    return TypeOid == KvOidDate || TypeOid == KvOidTimestamp || TypeOid == KvOidTimestampTz;
}

bool KvDateTimeHasTime(unsigned TypeOid)
{
    return TypeOid == KvOidTime || TypeOid == KvOidTimeTz || TypeOid == KvOidTimestamp || TypeOid == KvOidTimestampTz;
}

bool KvDateTimeHasZone(unsigned TypeOid)
{
    return TypeOid == KvOidTimeTz || TypeOid == KvOidTimestampTz;
}

bool KvReadServerDateTime(const QString &Text, unsigned TypeOid, TKvDateTimeParts &Parts)
{
    if (!KvIsDateTimeType(TypeOid))
        return false;
    // yyyy-mm-dd, then hh:mm:ss with its fraction and a zone (+09, -03:30, +05:53:28), then BC.
    static const QRegularExpression stamp(QStringLiteral(
        "^(\\d{4,})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?([+-]\\d{2}(?::?\\d{2}){0,2})?)?( BC)?$"));
    static const QRegularExpression time(
        QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?([+-]\\d{2}(?::?\\d{2}){0,2})?$"));
    TKvDateTimeParts r;
    if (KvDateTimeHasDate(TypeOid)) {
        const QRegularExpressionMatch m = stamp.match(Text.trimmed());
        if (!m.hasMatch() || (m.capturedLength(4) > 0) != KvDateTimeHasTime(TypeOid)
            || (m.capturedLength(8) > 0 && !KvDateTimeHasZone(TypeOid)))
            return false;
        r.Year = m.captured(1).toInt();
        r.Month = m.captured(2).toInt();
        r.Day = m.captured(3).toInt();
        r.Hour = m.captured(4).toInt();
        r.Minute = m.captured(5).toInt();
        r.Second = m.captured(6).toInt();
        r.Fraction = m.captured(7);
        r.Zone = m.captured(8);
        r.Bc = m.capturedLength(9) > 0;
    } else {
        const QRegularExpressionMatch m = time.match(Text.trimmed());
        if (!m.hasMatch() || (m.capturedLength(5) > 0 && !KvDateTimeHasZone(TypeOid)))
            return false;
        r.Hour = m.captured(1).toInt();
        r.Minute = m.captured(2).toInt();
        r.Second = m.captured(3).toInt();
        r.Fraction = m.captured(4);
        r.Zone = m.captured(5);
    }
    Parts = r;
    return true;
}

QString KvServerDateTimeText(const TKvDateTimeParts &Parts, unsigned TypeOid)
{
    QString out;
    if (KvDateTimeHasDate(TypeOid))
        out = yearText(Parts.Year) + QLatin1Char('-') + two(Parts.Month) + QLatin1Char('-') + two(Parts.Day);
    if (KvDateTimeHasTime(TypeOid)) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += two(Parts.Hour) + QLatin1Char(':') + two(Parts.Minute) + QLatin1Char(':') + two(Parts.Second);
        if (!Parts.Fraction.isEmpty())
            out += QLatin1Char('.') + Parts.Fraction;
        if (KvDateTimeHasZone(TypeOid))
            out += Parts.Zone;
    }
    if (Parts.Bc && KvDateTimeHasDate(TypeOid))
        out += QStringLiteral(" BC");
    return out;
}

QString KvDateTimeDisplayText(const QString &ServerText, unsigned TypeOid, const QString &DateFormat,
                              const QString &TimeFormat, bool Whole)
{
    TKvDateTimeParts p;
    if (!KvReadServerDateTime(ServerText, TypeOid, p))
        return ServerText;
    return partsText(p, TypeOid, DateFormat, TimeFormat, Whole);
}

QString KvDateTimeFromDisplayText(const QString &Text, unsigned TypeOid, const QString &DateFormat,
                                  const QString &TimeFormat, const QString &Current)
{
    if (!KvIsDateTimeType(TypeOid) || Text.trimmed().isEmpty())
        return QString();
    const bool hasDate = KvDateTimeHasDate(TypeOid), hasTime = KvDateTimeHasTime(TypeOid);
    QList<TPattern> patterns;
    patterns << wholePattern(TypeOid, DateFormat, TimeFormat);
    // A time stamp typed as a date alone is that day at midnight.
    if (hasDate && hasTime)
        patterns << wholePattern(KvOidDate, DateFormat, TimeFormat);
    // A date typed with a time of day is that day: the time goes, as the server drops it.
    if (!hasTime)
        patterns << wholePattern(KvOidTimestamp, DateFormat, TimeFormat);
    // A time typed with its AM/PM mark reads on that clock whatever the format shows, its
    // seconds left out or not.
    if (hasTime)
        patterns << markedPattern(TypeOid, DateFormat);
    TKvDateTimeParts current;
    const bool hasCurrent = !Current.isEmpty() && KvReadServerDateTime(Current, TypeOid, current);
    for (const TPattern &p : patterns) {
        TKvDateTimeParts parts;
        if (readWith(p, Text, hasCurrent ? &current : nullptr, parts)) {
            if (!KvDateTimeHasZone(TypeOid))
                parts.Zone.clear();
            return KvServerDateTimeText(parts, TypeOid);
        }
    }
    // The end of the day as a 12-hour format shows it ("24:00:00", no mark) reads as itself;
    // other hours without their mark are not read on that clock.
    if (hasTime && format(TimeFormat, true).AmPm) {
        TKvDateTimeParts parts;
        if (readWith(wholePattern(TypeOid, DateFormat, TimeFormat, true), Text, hasCurrent ? &current : nullptr, parts)
            && isEndOfDay(parts)) {
            if (!KvDateTimeHasZone(TypeOid))
                parts.Zone.clear();
            return KvServerDateTimeText(parts, TypeOid);
        }
    }
    return QString();
}

bool KvDateTimeDayFirstUnread(const QString &Text, unsigned TypeOid, const QString &DateFormat)
{
    if (!KvDateTimeHasDate(TypeOid))
        return false;
    const TFormat f = format(DateFormat, false);
    qsizetype day = -1, month = -1;
    for (qsizetype i = 0; i < f.Toks.size(); ++i) {
        if (f.Toks.at(i).Kind == tkDay && day < 0)
            day = i;
        if (f.Toks.at(i).Kind == tkMonth && month < 0)
            month = i;
    }
    if (day < 0 || month < 0 || day > month)
        return false;
    TPattern date;
    addPattern(date, f);
    const QRegularExpression re(QStringLiteral("^\\s*") + date.Regex,
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(Text).hasMatch();
}

bool KvDateTimeMarkAgainstZone(const QString &Text)
{
    static const QRegularExpression marks(QStringLiteral("(?<![A-Z])(?:[AP]\\.?M\\.?|[AP])[+-]\\d"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QLocale loc;
    if (Text.contains(marks))
        return true;
    for (const QString &m : {loc.amText(), loc.pmText()})
        if (!m.isEmpty() && Text.contains(QRegularExpression(QRegularExpression::escape(m) + QStringLiteral("[+-]\\d"),
                                                             QRegularExpression::CaseInsensitiveOption)))
            return true;
    return false;
}

int KvDateTimeDisplayWidth(unsigned TypeOid, int TypeMod, const QString &DateFormat, const QString &TimeFormat)
{
    if (!KvIsDateTimeType(TypeOid))
        return 0;
    TKvDateTimeParts p;
    p.Year = 2000;
    p.Day = 28;
    p.Minute = 59;
    p.Second = 59;
    // The precision the type declares; the server keeps six digits when it declares none.
    const int digits = KvDateTimeHasTime(TypeOid) ? (TypeMod >= 0 ? std::min(TypeMod, 6) : 6) : 0;
    p.Fraction = QString(digits, QLatin1Char('9'));
    if (KvDateTimeHasZone(TypeOid))
        p.Zone = QStringLiteral("+09:30");
    // A date before Christ shows its era.
    p.Bc = KvDateTimeHasDate(TypeOid);
    int widest = 0;
    // Names of months and days and the AM/PM marks differ in length: the longest counts.
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            for (const int hour : {11, 23}) {
                p.Month = month;
                p.Day = day;
                p.Hour = hour;
                widest = std::max(widest, TextDisplayWidth(partsText(p, TypeOid, DateFormat, TimeFormat, false)));
            }
    return widest;
}

QString KvQtDateTimeFormat(const QString &Format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar c = Format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && Format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += c.isLower() ? QStringLiteral("ap") : QStringLiteral("AP");
            i += 4;
            continue;
        }
        out += c;
    }
    return out;
}

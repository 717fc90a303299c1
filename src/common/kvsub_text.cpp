/*
 * Gathers helpers for texts, variants, file names and widgets that mostly work on their arguments
 * alone and report a miss through the return value: 0 for a 1-based position, -1 for a list index,
 * the caller's default for a variant. State from outside comes in at few places: the focus held by
 * QApplication, the file system, the NullLine option and the stored window provider. That provider
 * links two calls, since RefreshObjectWindows does nothing until SetConnectionWindowsProvider has
 * stored a function.
 */
#include "kvsub_text.h"

#include "kvevents.h"
#include "kvreg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QStringEncoder>
#include <QWidget>
#include <cmath>

namespace {

// The static inside the function is built at the first call, so the order in which source files
// are initialised does not matter. It starts as an empty std::function, which callers must test
// before calling it.
TkvWindowListProvider &Provider()
{
    static TkvWindowListProvider p;
    return p;
}

} // namespace

// Works from the right end, because the grantor and the grantee may themselves hold "/" or "=".
// For bob=r/"x/y" the backward scan stops at the quote at index 6, the "/" at index 5 becomes the
// cut, and bob=r is left to split into bob and r. A plain search for the last "/" would have cut
// inside the quoted name.
void SplitAclItem(const QString &Item, const QString &Grantor, QString &Grantee, QString &Privileges)
{
    Q_UNUSED(Grantor);
    QString rest = Item;
    qsizetype slash = -1;
    if (rest.endsWith(QLatin1Char('"'))) {
        // A quoted grantor: find its opening quote (doubled quotes inside), then the "/" before it.
        qsizetype i = rest.size() - 2;
        while (i >= 0) {
            if (rest[i] == QLatin1Char('"')) {
                if (i > 0 && rest[i - 1] == QLatin1Char('"')) {
                    i -= 2;
                    continue;
                }
                break;
            }
            --i;
        }
        if (i > 0 && rest[i - 1] == QLatin1Char('/'))
            slash = i - 1;
    }
    // Reached for an unquoted grantor, and also when no "/" stands before the quote found above.
    // An item without any "/" is kept whole.
    if (slash < 0)
        slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest = rest.left(slash);
    // The last "=" is taken so that a grantee containing "=" stays in one piece. Without any "="
    // the whole rest counts as privileges and the grantee becomes public.
    const qsizetype eq = rest.lastIndexOf(QLatin1Char('='));
    const QString who = eq >= 0 ? rest.left(eq) : QString();
    Privileges = eq >= 0 ? rest.mid(eq + 1) : rest;
    Grantee = ExtractQuotedIdent(who);
    if (Grantee.isEmpty())
        Grantee = QStringLiteral("public");
}

int StringsIndexOf(const QStringList &Strings, const QString &Text)
{
    return int(Strings.indexOf(Text));
}

// The comparison is exact and case-sensitive; of several equal items the first one wins. A null
// combo box gives -1, like a missing text.
int ComboIndexOf(const QComboBox *Combo, const QString &Text)
{
    if (!Combo)
        return -1;
    for (int i = 0; i < Combo->count(); ++i) {
        if (Combo->itemText(i) == Text)
            return i;
    }
    return -1;
}

void ComboSelectText(QComboBox *Combo, const QString &Text)
{
    // A missing text passes -1 on to setCurrentIndex, which clears the current selection.
    if (Combo)
        Combo->setCurrentIndex(ComboIndexOf(Combo, Text));
}

void ExitActiveControl(QWidget *Window)
{
    QWidget *w = QApplication::focusWidget();
    // A window that is not the active one still knows which of its controls has its focus.
    if (Window && (!w || !Window->isAncestorOf(w)))
        w = Window->focusWidget();
    if (!w)
        return;
    // sendEvent delivers at once, so the control has finished its focus-out handling before the
    // next line runs. That handling may move the focus, which is why the focus is read again
    // before the focus-in is sent.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &out);
    // The control keeps the focus; give it its focus-in back so it stays usable.
    if (QApplication::focusWidget() == w || (Window && Window->focusWidget() == w)) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(w, &in);
    }
}

// Raising FromPos to 1 leaves ToPos as it is, so the range gets shorter instead of moving.
// CopyRange("abcdef", 2, 4) takes 3 characters from offset 1, "bcd"; a ToPos beyond the end is cut
// off by mid.
QString CopyRange(const QString &Text, int FromPos, int ToPos)
{
    if (FromPos < 1)
        FromPos = 1;
    if (ToPos < FromPos)
        return QString();
    return Text.mid(FromPos - 1, ToPos - FromPos + 1);
}

int PosFrom(const QString &SubStr, const QString &Text, int Index)
{
    qsizetype start = 0;
    if (Index > 0) {
        // The 1-based Index equals the 0-based offset of the character after it, so a previous
        // result can be passed back to find the next match. PosFrom("a", "banana", 2) searches
        // from offset 2, finds offset 3 and returns 4.
        start = Index;
        if (Index <= Text.size() && Text[Index - 1].isHighSurrogate())
            ++start;
    }
    if (start > Text.size())
        return 0;
    const qsizetype p = Text.indexOf(SubStr, start);
    return p < 0 ? 0 : int(p + 1);
}

// Unlike PosFrom, the search includes the byte at Offset itself, so a caller looking for the next
// match must pass the last result plus 1.
int AnsiPosFrom(const QByteArray &SubStr, const QByteArray &Text, int Offset)
{
    if (Offset < 1 || Text.size() < Offset || SubStr.isEmpty())
        return 0;
    for (qsizetype i = Offset - 1; i + SubStr.size() <= Text.size(); ++i) {
        // Continuation bytes of a multi-byte character are never a match start.
        if ((quint8(Text[i]) & 0xC0) == 0x80)
            continue;
        if (Text.mid(i, SubStr.size()) == SubStr)
            return int(i + 1);
    }
    return 0;
}

QString AddPathDelimiter(const QString &Path)
{
    // An empty path becomes "/", the root directory.
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

QVariant VarIfThen(bool Flag, const QVariant &A, const QVariant &B)
{
    return Flag ? A : B;
}

QString TrimWhite(const QString &Text)
{
    // Narrower than QString::trimmed, which would also remove other Unicode spaces such as the
    // full-width blank U+3000.
    auto white = [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
               c == QLatin1Char(' ');
    };
    qsizetype b = 0, e = Text.size();
    while (b < e && white(Text[b]))
        ++b;
    while (e > b && white(Text[e - 1]))
        --e;
    return Text.mid(b, e - b);
}

bool StrInArray(const QString &Text, std::initializer_list<QString> Items)
{
    for (const QString &s : Items) {
        if (s == Text)
            return true;
    }
    return false;
}

bool StrInArray(const QString &Text, const QStringList &Items)
{
    return Items.contains(Text);
}

// Doubled quotes inside the text stay doubled; only the outer pair goes.
QString StripDoubleQuotes(const QString &Text)
{
    if (Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"')))
        return Text.size() <= 1 ? QString() : Text.mid(1, Text.size() - 2);
    return Text;
}

int TextDisplayWidth(const QString &Text)
{
    int width = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = Text[i].unicode();
        // Tabs and other control characters fall into the 2-column case as well.
        width += ((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
        // A character outside the basic plane is two UTF-16 units but one full-width character.
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            ++i;
    }
    return width;
}

// The low byte is written first, so "A" gives 4100, and with MaxBytes 4 it gives 41000000. An odd
// MaxBytes cuts in the middle of a UTF-16 unit.
QString TextToHex(const QString &Text, int MaxBytes)
{
    QByteArray bytes;
    for (QChar c : Text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    if (MaxBytes >= 0) {
        if (bytes.size() > MaxBytes)
            bytes.truncate(MaxBytes);
        while (bytes.size() < MaxBytes)
            bytes.append('\0');
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

double VarToFloatDef(const QVariant &V, double Default)
{
    if (!V.isValid() || V.isNull())
        return Default;
    if (V.metaType().id() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        bool ok = false;
        // The C locale is tried first, so "1.234" is a decimal fraction even where the user's
        // locale groups digits with a point. The locale only gets texts the first attempt refused.
        double d = s.toDouble(&ok);
        if (!ok)
            d = QLocale().toDouble(s, &ok);
        return ok ? d : Default;
    }
    bool ok = false;
    const double d = V.toDouble(&ok);
    return ok ? d : Default;
}

int VarToIntDef(const QVariant &V, int Default)
{
    if (!V.isValid() || V.isNull())
        return Default;
    if (V.metaType().id() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        bool ok = false;
        const int i = s.toInt(&ok);
        if (ok)
            return i;
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0;
        const double d = s.toDouble(&ok);
        // NaN, infinity and magnitudes from 2147483648 up are refused before the conversion, as
        // converting them to int would be undefined. nearbyint rounds halves to the even neighbour
        // in the default rounding mode: "2.5" gives 2, "3.5" gives 4.
        if (ok && std::isfinite(d) && std::fabs(d) < 2147483648.0)
            return int(std::nearbyint(d));
        return Default;
    }
    if (V.metaType().id() == QMetaType::Double || V.metaType().id() == QMetaType::Float) {
        const double d = V.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 2147483648.0)
            return Default;
        return int(std::nearbyint(d));
    }
    bool ok = false;
    // Reading 64 bits first lets a value such as 3000000000 be recognised as out of range and give
    // Default.
    const qlonglong l = V.toLongLong(&ok);
    if (!ok || l > INT_MAX || l < INT_MIN)
        return Default;
    return int(l);
}

QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default)
{
    if (!V.isValid() || V.isNull())
        return Default;
    switch (V.metaType().id()) {
    case QMetaType::QDateTime: return V.toDateTime();
    case QMetaType::QDate: return QDateTime(V.toDate(), QTime(0, 0));
    // A time without a date is put on 1899-12-30, day zero of OLE dates; the text branch at the
    // end uses the same day.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), V.toTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return KvDoubleToDateTime(V.toDouble());
    default: break;
    }
    const QString s = V.toString().trimmed();
    // Each format must match the whole text, so a date with a time is not accepted by a date-only
    // format with its time dropped.
    for (const char *fmt : {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd HH:mm", "yyyy/MM/dd",
                            "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (dt.isValid())
            return dt;
    }
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    if (t.isValid())
        return QDateTime(QDate(1899, 12, 30), t);
    return Default;
}

QString NumberedFileName(const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return FileName;
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    // Only the last suffix and its dot are taken off: an existing a.tar.gz leads to a.tar01.gz.
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    // This last name is returned without testing whether it exists.
    return base + QStringLiteral("100") + ext;
}

void RemoveEmptyLines(QStringList &Lines)
{
    if (!ScriptOption.NullLine)
        return;
    // Running backwards keeps the indexes still to be visited valid after a removal. Lines holding
    // only blanks are not empty and stay.
    for (qsizetype i = Lines.size() - 1; i >= 0; --i) {
        if (Lines[i].isEmpty())
            Lines.removeAt(i);
    }
}

// The result is empty when Name consists only of the removed characters.
QString CleanFileName(const QString &Name)
{
    static const QString bad = QStringLiteral("/*?\\:<>\"|");
    QString out;
    out.reserve(Name.size());
    for (QChar c : Name) {
        if (!bad.contains(c))
            out += c;
    }
    return out;
}

bool IsMultiByteChar(const QString &Text, int Index)
{
    if (Index < 1 || Index > Text.size())
        return false;
    QString ch = Text.mid(Index - 1, 1);
    // Both halves of a surrogate pair must be encoded together, since one half alone is not a
    // character. With a UTF-8 system encoding, everything from U+0080 up counts as multi-byte.
    if (ch[0].isHighSurrogate() && Index < Text.size())
        ch = Text.mid(Index - 1, 2);
    QStringEncoder enc(QStringConverter::System);
    const QByteArray bytes = enc.encode(ch);
    return bytes.size() > 1;
}

void SetConnectionWindowsProvider(TkvWindowListProvider P)
{
    Provider() = std::move(P);
}

void RefreshObjectWindows()
{
    if (!Provider())
        return;
    // The provider runs once, before the first message, so a window opened by a reload handler is
    // not reached in this round.
    for (QObject *w : Provider()())
        KvSendMessage(w, KV_WM_RELOAD, 0, 0);
}

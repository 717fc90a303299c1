// Fuzz target of the SQL statement analyzer and the SQL formatter: any text, in both analyzer
// modes and under every formatter setting, must come back without a crash, a hang or undefined
// behaviour. For plain ASCII input the formatter must also keep every character that is not
// whitespace, in order (only letter case may change, and neither case nor whitespace inside
// quoted texts and names). Formatting its own output must give the same text again. With either
// setting of standard_conforming_strings (the session's, or off by the script's first line), every
// "--" comment ends where it did and no meta-command of psql gains text.
#include "kvsqllines_testutil.h"
#include "kvsub_sqlformat.h"
#include "kvsub_sqlparse.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char16_t kMark = 0xE000; // marks quoted texts in the read text (see Squeezed)

bool IsSpace(char16_t u)
{
    return u == 9 || u == 10 || u == 12 || u == 13 || u == 32;
}

bool IsDelim(char16_t u)
{
    return IsSpace(u) || (u < 128 && strchr("\"'()*,-/;<=>", char(u)) && u != 0);
}

// Characters of a name or a number: a quote or "$" right after one starts no constant.
bool IsNameChar(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
}

// Whether the text between a string constant ending at From and the quote at To continues the
// constant for the server: whitespace and "--" comments ended by their line break, with at least
// one line break.
bool Continues(const QString &s, qsizetype from, qsizetype to)
{
    bool lineBreak = false;
    for (qsizetype p = from; p < to;) {
        if (s[p] == u'\n' || s[p] == u'\r') {
            lineBreak = true;
            ++p;
        } else if (IsSpace(s[p].unicode())) {
            ++p;
        } else if (p + 1 < to && s[p] == u'-' && s[p + 1] == u'-') {
            while (p < to && s[p] != u'\n' && s[p] != u'\r')
                ++p;
            if (p >= to)
                return false;
        } else
            return false;
    }
    return lineBreak;
}

// The text without its comments, read as the formatter reads it: quoted texts (E'' and the
// constants that continue one with backslash escapes), quoted identifiers, dollar-quoted bodies
// and psql's meta-commands (from a backslash, but for \; and \:, as psql reads them: see
// KvSqlMetaExtent) are copied whole, each between two marks (a character no ASCII text holds).
QString WithoutComments(const QString &s)
{
    QString r;
    const qsizetype n = s.size();
    qsizetype i = 0, wordStart = -1;
    qsizetype lastQuoteEnd = -1;
    bool lastEscapes = false;
    while (i < n) {
        const char16_t c = s[i].unicode();
        const char16_t next = i + 1 < n ? s[i + 1].unicode() : 0;
        if (c == '-' && next == '-') {
            while (i < n && s[i] != u'\n' && s[i] != u'\r')
                ++i;
            r += u' ';
            wordStart = -1;
            continue;
        }
        if (c == '/' && next == '*') {
            int depth = 0;
            while (i < n) {
                if (i + 1 < n && s[i] == u'/' && s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && s[i] == u'*' && s[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else
                    ++i;
            }
            r += u' ';
            wordStart = -1;
            continue;
        }
        if (c == '\'' || c == '"') {
            const bool continued = c == '\'' && wordStart < 0 && lastQuoteEnd >= 0 && Continues(s, lastQuoteEnd, i);
            const bool escapes = c == '\'' && (continued ? lastEscapes
                                                        : i >= 1 && (s[i - 1] == u'E' || s[i - 1] == u'e') &&
                                                              (wordStart == i - 1 || !IsNameChar(s[i - 2].unicode())));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && s[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (s[j].unicode() == c) {
                    if (j + 1 < n && s[j + 1].unicode() == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            j = qMin(j, n);
            r += QChar(kMark) + s.mid(i, j - i) + QChar(kMark);
            i = j;
            wordStart = -1;
            lastQuoteEnd = c == '\'' ? j : -1;
            lastEscapes = escapes;
            continue;
        }
        if (c == '\\' && next != ';' && next != ':') {
            qsizetype e = 0, resume = 0;
            KvSqlMetaExtent(s, i, e, resume);
            r += QChar(kMark) + s.mid(i, e - i) + QChar(kMark);
            i = e;
            wordStart = -1;
            lastQuoteEnd = -1;
            continue;
        }
        if (c == '$' && (wordStart < 0 || !IsNameChar(s[i - 1].unicode())) && !(next >= '0' && next <= '9')) {
            qsizetype j = i + 1;
            while (j < n) {
                const char16_t u = s[j].unicode();
                if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                      u == '_' || u >= 0x80))
                    break;
                ++j;
            }
            if (j < n && s[j] == u'$') {
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                const qsizetype e = close < 0 ? n : close + tag.size();
                r += QChar(kMark) + s.mid(i, e - i) + QChar(kMark);
                i = e;
                wordStart = -1;
                lastQuoteEnd = -1;
                continue;
            }
            // A "$" of no dollar quote stands alone: a prefix after it starts a constant ($E'').
            r += QChar(c);
            ++i;
            wordStart = -1;
            continue;
        }
        if (IsDelim(c))
            wordStart = -1;
        else if (wordStart < 0)
            wordStart = i;
        r += QChar(c);
        ++i;
    }
    return r;
}

// The text without comments and without whitespace, letters upper case, all but the quoted
// texts and names, which stay as they are.
QString Squeezed(const QString &text)
{
    const QString s = WithoutComments(text);
    QString r;
    r.reserve(s.size());
    bool quoted = false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == kMark)
            quoted = !quoted;
        if (!quoted && IsSpace(u))
            continue;
        r += (!quoted && u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t settings = data[0];
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    for (const QString &message : {QStringLiteral("error"), QString()}) {
        TkvParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QString view;
        try {
            ParseSQL(sql, items, tables, orderBy, where, groupBy, having, message, view);
        } catch (const ESQLParseError &e) {
            if (e.Message() != message)
                abort();
        }
        for (int i = 0; i < items.Count(); ++i)
            (void)items.GetObjectName(i).size();
    }

    QStringList lines = sql.split(QLatin1Char('\n'));
    StripSQLComments(lines, (settings & 1) != 0);

    TFormatOption o;
    o.ItemReturn = (settings >> 1) & 1;
    o.ReservePos = (settings >> 2) & 1;
    o.CommaPos = (settings >> 3) & 1;
    o.AndPos = (settings >> 4) & 1;
    o.ReserveTrans = (settings >> 5) % 3;
    o.ItemTrans = (settings >> 6) % 3;
    o.Indent = settings & 7; // 0: blocks are not indented, but still known
    QString result;
    FormatSQL(sql, result, o);

    // A NUL can never reach the server (statements are C strings), so text holding one is only
    // checked for crashes. Formatting is idempotent: the formatter's own output comes back
    // unchanged. The character check holds for ASCII text.
    if (sql.contains(QChar(0)))
        return 0;
    QString again;
    FormatSQL(result, again, o);
    if (again != result)
        abort();
    bool ascii = true;
    for (QChar c : sql)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // A text that sets standard_conforming_strings is read by the formatter as the server reads
    // it after the SET, and the data lines of a COPY ... FROM STDIN as psql reads them; the reading
    // above knows nothing of either.
    const bool setsReading = sql.contains(QLatin1String("standard_conforming_strings"), Qt::CaseInsensitive);
    if (ascii && !setsReading && !sql.contains(QLatin1String("stdin"), Qt::CaseInsensitive) &&
        !sql.contains(QLatin1String("stdout"), Qt::CaseInsensitive) && Squeezed(result) != Squeezed(sql))
        abort();
    // Comments and meta-commands, read with the setting the session starts with and with the
    // setting off by the script's own first statement.
    if (!setsReading) {
        for (bool conforming : {true, false}) {
            const QString text =
                conforming ? sql : QStringLiteral("SET standard_conforming_strings = off;\n") + sql;
            QString formatted;
            if (conforming)
                formatted = result;
            else
                FormatSQL(text, formatted, o);
            if (KvSqlLines(formatted, conforming) != KvSqlLines(text, conforming))
                abort();
        }
    }
    return 0;
}

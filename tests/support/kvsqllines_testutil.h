// The "--" comments and psql meta-commands of a script, as psql and the server read it with one
// setting of standard_conforming_strings. The SQL formatter's tests and its fuzz target compare
// them before and after formatting: every comment must end where it ended, and no meta-command's
// line may gain text. A reading of its own, written from psql's and the server's rules, apart
// from the formatter's.
#pragma once

#include <QString>
#include <QStringList>

struct TKvSqlLines {
    QStringList Comments; // each "--" comment from "--" to its line break, trailing blanks off
    QStringList Commands; // each meta-command's text, "<line end>" added where it ends its line
    bool operator==(const TKvSqlLines &) const = default;
};

namespace KvSqlLinesDetail {

inline bool IsSpace(char16_t u)
{
    return u == 9 || u == 10 || u == 12 || u == 13 || u == 32;
}

inline bool IdentStart(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

inline bool IdentChar(char16_t u)
{
    return IdentStart(u) || (u >= '0' && u <= '9') || u == '$';
}

inline QString RightTrimmed(QStringView t)
{
    qsizetype e = t.size();
    while (e > 0 && IsSpace(t[e - 1].unicode()))
        --e;
    return t.left(e).toString();
}

} // namespace KvSqlLinesDetail

// psql's meta-command at the backslash at i: its name (returned) runs to whitespace or a
// backslash; its arguments to the first backslash outside their quotes ("\\" is eaten with it,
// and psql reads SQL after it; another backslash starts the next command), or to the line's end
// for the commands that take the whole line. TextStop: one past its text; Resume: where psql
// reads on (the line feed that ends its line, when nothing but blanks follows its text).
inline QString KvSqlMetaExtent(const QString &s, qsizetype i, qsizetype &TextStop, qsizetype &Resume)
{
    using namespace KvSqlLinesDetail;
    const qsizetype n = s.size();
    qsizetype e = s.indexOf(u'\n', i);
    if (e < 0)
        e = n;
    qsizetype end = e;
    while (end > i && s[end - 1] == u'\r')
        --end;
    qsizetype q = i + 1;
    while (q < end && !IsSpace(s[q].unicode()) && s[q] != u'\\')
        ++q;
    const QString name = s.mid(i + 1, q - i - 1);
    static const QStringList wholeLine = {QStringLiteral("copy"), QStringLiteral("ef"), QStringLiteral("ev"),
                                          QStringLiteral("sf"),   QStringLiteral("sf+"), QStringLiteral("sv"),
                                          QStringLiteral("sv+"),  QStringLiteral("h"),  QStringLiteral("help")};
    static const QStringList pipes = {QStringLiteral("g"),   QStringLiteral("gx"), QStringLiteral("o"),
                                      QStringLiteral("out"), QStringLiteral("w"),  QStringLiteral("write")};
    qsizetype stop = end;
    qsizetype a = q;
    while (a < end && IsSpace(s[a].unicode()))
        ++a;
    if (!name.startsWith(u'!') && !wholeLine.contains(name) && !(a < end && s[a] == u'|' && pipes.contains(name))) {
        stop = a;
        while (stop < end && s[stop] != u'\\') {
            const QChar k = s[stop++];
            if (k == u'\'') {
                while (stop < end) {
                    if (s[stop] == u'\\')
                        stop += 2;
                    else if (s[stop] == u'\'' && stop + 1 < end && s[stop + 1] == u'\'')
                        stop += 2;
                    else if (s[stop++] == u'\'')
                        break;
                }
            } else if (k == u'"' || k == u'`') {
                while (stop < end && s[stop++] != k) {
                }
            }
        }
        stop = qMin(stop, end);
    }
    qsizetype resume = e;
    qsizetype textStop = end;
    if (stop < end) {
        textStop = resume = stop + 1 < end && s[stop + 1] == u'\\' ? stop + 2 : stop;
        bool blank = true;
        for (qsizetype k = resume; k < end && blank; ++k)
            blank = IsSpace(s[k].unicode());
        if (blank) {
            resume = e;
            textStop = end;
        }
    }
    TextStop = textStop;
    Resume = resume;
    return name;
}

// Conforming: standard_conforming_strings on (a backslash in '...' is a character) or off (it
// escapes the next one). A meta-command is taken to succeed.
inline TKvSqlLines KvSqlLines(const QString &s, bool Conforming)
{
    using namespace KvSqlLinesDetail;
    TKvSqlLines r;
    const qsizetype n = s.size();
    auto lineEnd = [&](qsizetype p) {
        const qsizetype e = s.indexOf(u'\n', p);
        return e < 0 ? n : e;
    };
    auto textEnd = [&](qsizetype from, qsizetype e) {
        while (e > from && s[e - 1] == u'\r')
            --e;
        return e;
    };
    // The line feed after the "\." line that ends the rows after the line feed at e.
    auto rowsEnd = [&](qsizetype e) {
        qsizetype p = e + 1;
        while (p < n) {
            const qsizetype f = lineEnd(p);
            if (QStringView(s).mid(p, textEnd(p, f) - p) == u"\\.")
                return f;
            p = f + 1;
        }
        return n;
    };
    // A string constant from its quote at q; escapes: backslashes escape.
    auto quoted = [&](qsizetype q, bool escapes) {
        qsizetype j = q + 1;
        while (j < n) {
            if (escapes && s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == u'\'') {
                if (j + 1 < n && s[j + 1] == u'\'') {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    // Whether the text from e to the quote at q continues a constant: blanks and "--" comments
    // with at least one line break.
    auto continues = [&](qsizetype e, qsizetype q) {
        bool newline = false;
        for (qsizetype p = e; p < q;) {
            if (s[p] == u'\n' || s[p] == u'\r') {
                newline = true;
                ++p;
            } else if (IsSpace(s[p].unicode())) {
                ++p;
            } else if (s[p] == u'-' && p + 1 < q && s[p + 1] == u'-') {
                while (p < q && s[p] != u'\n' && s[p] != u'\r')
                    ++p;
                if (p >= q)
                    return false;
            } else {
                return false;
            }
        }
        return newline;
    };
    qsizetype i = 0;
    qsizetype lastQuote = -1; // one past the last '...' constant
    bool lastEscapes = false;
    int copy = 0;             // 1 COPY, 2 COPY ... FROM, 3 COPY ... FROM STDIN
    bool statement = false;   // inside a statement
    bool rows = false;        // the next line break starts COPY rows
    bool lastCopy = false;    // the statement sent last was a COPY ... FROM STDIN
    auto endStatement = [&](bool run) {
        rows = rows || (run && copy == 3);
        lastCopy = copy == 3;
        copy = 0;
        statement = false;
    };
    while (i < n) {
        const char16_t c = s[i].unicode();
        const char16_t next = i + 1 < n ? s[i + 1].unicode() : 0;
        if (c == u'\n' && rows) {
            rows = false;
            i = rowsEnd(i) + 1;
            continue;
        }
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'-' && next == u'-') {
            qsizetype e = i;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            r.Comments << RightTrimmed(QStringView(s).mid(i, e - i));
            i = e;
            continue;
        }
        if (c == u'/' && next == u'*') {
            int depth = 0;
            while (i < n) {
                if (i + 1 < n && s[i] == u'/' && s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && s[i] == u'*' && s[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            continue;
        }
        const bool wasQuote = lastQuote >= 0;
        const qsizetype quoteEnd = lastQuote;
        lastQuote = -1;
        if (c == u'\'') {
            bool escapes = !Conforming;
            if (wasQuote && continues(quoteEnd, i))
                escapes = lastEscapes;
            i = quoted(i, escapes);
            lastQuote = i;
            lastEscapes = escapes;
            statement = true;
            if (copy == 2)
                copy = 1;
            continue;
        }
        if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n && !(s[j] == u'"' && !(j + 1 < n && s[j + 1] == u'"')))
                j += s[j] == u'"' ? 2 : 1;
            i = qMin(n, j + 1);
            statement = true;
            if (copy == 2)
                copy = 1;
            continue;
        }
        if (c == u'$' && !(next >= u'0' && next <= u'9')) {
            qsizetype j = i + 1;
            while (j < n && IdentChar(s[j].unicode()) && s[j] != u'$')
                ++j;
            if (j < n && s[j] == u'$') {
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                i = close < 0 ? n : close + tag.size();
                statement = true;
                continue;
            }
        }
        if (c == u'\\' && (next == u';' || next == u':')) {
            i += 2; // psql puts the character into the statement
            continue;
        }
        if (c == u'\\') {
            const qsizetype e = lineEnd(i);
            qsizetype textStop = 0, resume = 0;
            const QString name = KvSqlMetaExtent(s, i, textStop, resume);
            // Where "\\\\" ends it, what follows is SQL, on its line or the next.
            const QString text = RightTrimmed(QStringView(s).mid(i, textStop - i));
            r.Commands << text + (resume == e && !text.endsWith(QLatin1String("\\\\")) ? QStringLiteral("<line end>") : QString());
            static const QStringList sends = {QStringLiteral("g"),     QStringLiteral("gx"),
                                              QStringLiteral("gset"),  QStringLiteral("gexec"),
                                              QStringLiteral("crosstabview"), QStringLiteral("watch")};
            if (sends.contains(name) && statement)
                endStatement(true);
            else if (sends.contains(name))
                rows = rows || lastCopy; // psql sends the statement it sent last again
            else if (name == u"gdesc" && statement)
                endStatement(false);
            else if ((name == u"r" || name == u"reset") && statement) {
                copy = 0;
                statement = false;
            }
            if (name == u"copy") {
                QStringList words;
                for (qsizetype k = i; k < textStop;) {
                    while (k < textStop && IsSpace(s[k].unicode()))
                        ++k;
                    const qsizetype from = k;
                    while (k < textStop && !IsSpace(s[k].unicode()))
                        ++k;
                    words << s.mid(from, k - from).toLower();
                }
                for (qsizetype k = 0; k + 1 < words.size(); ++k)
                    if (words[k] == u"from" && (words[k + 1] == u"stdin" || words[k + 1] == u"stdout"))
                        rows = true;
            }
            i = resume;
            continue;
        }
        if (c == u';') {
            endStatement(true);
            ++i;
            continue;
        }
        if (IdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IdentChar(s[j].unicode()))
                ++j;
            const QString word = s.mid(i, j - i).toUpper();
            // A prefix written right before a quote makes one constant with it.
            if (j < n && s[j] == u'\'' && (word == u"E" || word == u"B" || word == u"X" || word == u"N")) {
                const bool escapes = word == u"E" || (word == u"N" && !Conforming);
                i = quoted(j, escapes);
                lastQuote = i;
                lastEscapes = escapes;
                statement = true;
                if (copy == 2)
                    copy = 1;
                continue;
            }
            if (word == u"U" && j + 1 < n && s[j] == u'&' && s[j + 1] == u'\'') {
                i = quoted(j + 1, false);
                lastQuote = i;
                lastEscapes = false;
                statement = true;
                continue;
            }
            if (!statement)
                copy = word == u"COPY" ? 1 : 0;
            else if (copy == 1 && word == u"FROM")
                copy = 2;
            else if (copy == 2)
                copy = word == u"STDIN" || word == u"STDOUT" ? 3 : 1;
            statement = true;
            i = j;
            continue;
        }
        if (c >= u'0' && c <= u'9') {
            // A number (with the letters of an exponent or a trailing name) is no prefix.
            qsizetype j = i + 1;
            while (j < n && IdentChar(s[j].unicode()))
                ++j;
            statement = true;
            i = j;
            continue;
        }
        statement = true;
        ++i;
    }
    return r;
}

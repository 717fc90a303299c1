// The "--" comments, psql meta-commands and COPY rows of a script, as psql and the server read it
// with one setting of standard_conforming_strings. The SQL formatter's tests and its fuzz target
// compare them before and after formatting: every comment must end where it ended, no
// meta-command's line may gain text, and no row may change. A reading of its own, written from
// psql's and the server's rules, apart from the formatter's.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct TKvSqlLines {
    QStringList Comments; // each "--" comment from "--" to its line break, trailing blanks off
    QStringList Commands; // each meta-command's text, "<line end>" added where it ends its line
    QStringList Rows;     // each line psql sends as a row of a COPY ... FROM STDIN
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
    // psql takes \copy in any case, its other commands as written.
    const bool copy = name.compare(QLatin1String("copy"), Qt::CaseInsensitive) == 0;
    if (!name.startsWith(u'!') && !copy && !wholeLine.contains(name) && !(a < end && s[a] == u'|' && pipes.contains(name))) {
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
// escapes the next one). A meta-command is taken to succeed, a COPY too where a line "\." ends
// its rows (without one it is taken to fail before it reads any), and an \if branch with text
// of a statement it began not to be taken (psql throws that text away).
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
    // The line feed after the "\." line that ends the rows after the line feed at e, or -1 where
    // none does before the end or before a line that holds a COPY from STDIN of its own.
    static const QRegularExpression copyLine(
        QStringLiteral("^(\\s*|(?:[^;']|'[^']*')*;\\s*)(copy\\s(?:[^;']|'[^']*')*\\bfrom\\s+(stdin|stdout)\\b(?:[^;']|'[^']*')*;.*"
                       "|\\\\copy\\s.*\\bfrom\\s+(stdin|stdout)\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    auto rowsEnd = [&](qsizetype e) -> qsizetype {
        qsizetype p = e + 1;
        while (p < n) {
            const qsizetype f = lineEnd(p);
            const QStringView line = QStringView(s).mid(p, textEnd(p, f) - p);
            if (line == u"\\.")
                return f;
            if (copyLine.match(line).hasMatch())
                return -1;
            p = f + 1;
        }
        return -1;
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
    int group = -1;           // statements joined by \; (-1: none): the COPYs from STDIN among them
    int rows = 0;             // the sets of rows that start at the next line break
    int lastRows = 0;         // those the statement sent last read
    qsizetype lastComment = -1; // the "--" comment that is the last text of the statement, in r.Comments
    qsizetype commentEnd = -1;  // and its line feed
    QList<bool> ifs;          // for each \if open: a statement was open at it
    auto endStatement = [&](bool run) {
        lastRows = std::max(group, 0) + (copy == 3 ? 1 : 0);
        if (run)
            rows += lastRows;
        copy = 0;
        group = -1;
        statement = false;
    };
    while (i < n) {
        const char16_t c = s[i].unicode();
        const char16_t next = i + 1 < n ? s[i + 1].unicode() : 0;
        if (c == u'\n' && rows > 0) {
            // Each COPY reads its rows in turn, each set up to its "\.".
            for (; rows > 0; --rows) {
                const qsizetype e = rowsEnd(i);
                if (e < 0)
                    break;
                for (qsizetype p = i + 1; p < e;) {
                    const qsizetype f = lineEnd(p);
                    if (f < e) // not the "\." line itself
                        r.Rows << s.mid(p, f - p);
                    p = f + 1;
                }
                i = e;
            }
            rows = 0;
            ++i;
            continue;
        }
        if (!IsSpace(c) && !(c == u'-' && next == u'-') && c != u'\\')
            lastComment = -1;
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'-' && next == u'-') {
            qsizetype e = i;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            r.Comments << RightTrimmed(QStringView(s).mid(i, e - i));
            if (statement || group >= 0) {
                lastComment = r.Comments.size() - 1;
                commentEnd = e;
            }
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
        if (c == u'\\' && next == u';') {
            // psql puts the ";" into the statement and sends it with the ones after it.
            group = std::max(group, 0) + (copy == 3 ? 1 : 0);
            copy = 0;
            statement = false;
            i += 2;
            continue;
        }
        if (c == u'\\' && next == u':') {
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
            const bool open = statement || group >= 0;
            // A command that starts its line (after empty lines, which psql skips) takes away the
            // line break psql puts before each line of a statement: SQL after it joins the
            // statement's last line, inside a "--" comment that ends it.
            if (open && lastComment >= 0 && resume < e && (i == 0 || s[i - 1] == u'\n')) {
                bool joined = true;
                for (qsizetype k = commentEnd; k < i && joined; ++k)
                    joined = s[k] == u'\n';
                qsizetype sql = resume;
                while (sql < e && IsSpace(s[sql].unicode()))
                    ++sql;
                if (joined && sql < e && s[sql] != u'\\')
                    r.Comments[lastComment] = RightTrimmed(QString(r.Comments[lastComment] + s.mid(resume, e - resume)));
            }
            lastComment = -1;
            static const QStringList sends = {QStringLiteral("g"),     QStringLiteral("gx"),
                                              QStringLiteral("gset"),  QStringLiteral("gexec"),
                                              QStringLiteral("crosstabview"), QStringLiteral("watch")};
            if (sends.contains(name) && open)
                endStatement(true);
            else if (sends.contains(name))
                rows += lastRows; // psql sends the statement it sent last again
            else if (name == u"gdesc" && open)
                endStatement(false);
            else if ((name == u"r" || name == u"reset") && open) {
                copy = 0;
                group = -1;
                statement = false;
            }
            if (name == u"if") {
                ifs << open;
            } else if ((name == u"elif" || name == u"else" || name == u"endif") && !ifs.isEmpty()) {
                if (!ifs.last() && open) {
                    copy = 0;
                    group = -1;
                    statement = false;
                }
                if (name == u"endif")
                    ifs.removeLast();
            }
            // \copy [schema.]table [(columns)] from stdin (or stdout): rows follow.
            static const QRegularExpression copyFrom(
                QStringLiteral("^\\\\\\S+\\s+(\"([^\"]|\"\")*\"|[^\\s.,()\"]+)(\\s*\\.\\s*(\"([^\"]|\"\")*\"|[^\\s.,()\"]+))*"
                               "\\s*(\\([^)]*\\))?\\s*from\\s+(stdin|stdout)(?![A-Za-z0-9_])"),
                QRegularExpression::CaseInsensitiveOption);
            if (name.compare(QLatin1String("copy"), Qt::CaseInsensitive) == 0 && copyFrom.match(QStringView(s).mid(i, textStop - i)).hasMatch())
                rows += 1;
            i = resume;
            continue;
        }
        if (c == u';') {
            endStatement(true);
            ++i;
            continue;
        }
        if (c == u':' && copy == 2 && IdentStart(next)) {
            // COPY ... FROM :source: psql puts the variable's value there, which may be STDIN.
            i += 2;
            while (i < n && IdentChar(s[i].unicode()))
                ++i;
            copy = 3;
            statement = true;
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

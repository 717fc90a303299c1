#include "fcomment_scan.h"

bool KvIsCommentLine(const QString &Line, int &State)
{
    if (State == csLine)
        State = csNormal;
    bool met = false;
    const int n = int(Line.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = Line[i];
        const QChar next = i + 1 < n ? Line[i + 1] : QChar();
        switch (State) {
        case csNormal:
            if (c == QLatin1Char('"')) {
                State = csQuoted;
            } else if (c == QLatin1Char('\'')) {
                State = csString;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                State = csLine;
                met = true;
                ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                State = csBlock;
                met = true;
                ++i;
            }
            break;
        case csQuoted:
            if (c == QLatin1Char('"'))
                State = csNormal;
            break;
        case csString:
            if (c == QLatin1Char('\''))
                State = csNormal;
            break;
        case csBlock:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                State = csNormal;
                met = true;
                ++i;
            }
            break;
        default: // a line comment runs to the end of the line
            break;
        }
    }
    return met || State == csBlock;
}

QList<TkvCommentLine> KvCommentLines(const QStringList &Lines)
{
    QList<TkvCommentLine> found;
    int state = csNormal;
    for (int i = 0; i < Lines.size(); ++i) {
        QString text = Lines[i];
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const int start = state == csLine ? csNormal : state;
        if (KvIsCommentLine(text, state))
            found << TkvCommentLine{i + 1, text, start};
    }
    return found;
}

int KvCharDisplayWidth(char32_t c)
{
    struct Range {
        char32_t First, Last;
    };
    // East Asian Wide (W) and Fullwidth (F) blocks.
    static const Range wide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004},
        {0x1F18E, 0x1F18E}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
        {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const Range &r : wide)
        if (c >= r.First && c <= r.Last)
            return 2;
    return 1;
}

namespace {
// Code points of a text, a surrogate pair read as one.
template <class F>
void forEachChar(const QString &Text, F Body)
{
    const int n = int(Text.size());
    for (int i = 0; i < n; ++i) {
        char32_t c = Text[i].unicode();
        int len = 1;
        if (Text[i].isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            len = 2;
        }
        if (!Body(c, i, len))
            return;
        i += len - 1;
    }
}

int advance(int Column, char32_t c, int TabWidth)
{
    if (c == U'\t')
        return Column + (TabWidth - Column % TabWidth);
    return Column + KvCharDisplayWidth(c);
}
} // namespace

int KvTabSpaces(const QString &TextBefore, int TabWidth)
{
    const int t = TabWidth > 0 ? TabWidth : 8;
    int n = 0;
    forEachChar(TextBefore, [&](char32_t c, int, int) {
        n = advance(n, c, t);
        return true;
    });
    return t - n % t;
}

QList<TkvCommentSpan> KvCommentSpans(const QString &Line, int StartState, int TabWidth)
{
    const int t = TabWidth > 0 ? TabWidth : 8;
    QList<TkvCommentSpan> spans;
    auto put = [&](const QString &Text, bool Comment) {
        if (Text.isEmpty())
            return;
        if (!spans.isEmpty() && spans.last().Comment == Comment)
            spans.last().Text += Text;
        else
            spans << TkvCommentSpan{Text, Comment};
    };
    int state = StartState == csBlock ? csBlock : csNormal;
    int column = 0;
    bool tokenTail = false; // the second character of "--", "/*" or "*/": drawn with it, not examined
    const int n = int(Line.size());
    forEachChar(Line, [&](char32_t c, int i, int len) {
        if (c == U'\r' || c == U'\n')
            return false;
        const QChar next = i + len < n ? Line[i + len] : QChar();
        const QString text = c == U'\t' ? QString(t - column % t, QLatin1Char(' ')) : Line.mid(i, len);
        column = advance(column, c, t);
        if (tokenTail) {
            tokenTail = false;
            put(text, true);
            return true;
        }
        switch (state) {
        case csNormal:
            if (c == U'"') {
                state = csQuoted;
            } else if (c == U'\'') {
                state = csString;
            } else if (c == U'-' && next == QLatin1Char('-')) {
                state = csLine;
                tokenTail = true;
            } else if (c == U'/' && next == QLatin1Char('*')) {
                state = csBlock;
                tokenTail = true;
            }
            put(text, tokenTail);
            return true;
        case csQuoted:
            if (c == U'"')
                state = csNormal;
            put(text, false);
            return true;
        case csString:
            if (c == U'\'')
                state = csNormal;
            put(text, false);
            return true;
        case csBlock:
            if (c == U'*' && next == QLatin1Char('/')) {
                state = csNormal;
                tokenTail = true;
            }
            put(text, true);
            return true;
        default: // a line comment: green to the end
            put(text, true);
            return true;
        }
    });
    return spans;
}

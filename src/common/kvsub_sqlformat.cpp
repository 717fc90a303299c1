#include "kvsub_sqlformat.h"
#include "kvsub_reservewords.h"
#include "kvsub_sqlconst.h"
#include "kvsub_sqlformat_strings.h"

#include <QStringView>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The built-in reserved words, sorted for a binary search. Words of this list are written in the
// keyword case even where they name a column.
const std::vector<const char *> &sortedReserveWords()
{
    static const std::vector<const char *> words = [] {
        std::size_t count = 0;
        const char *const *list = KvDefaultReserveWords(count);
        std::vector<const char *> v(list, list + count);
        std::sort(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
        return v;
    }();
    return words;
}

constexpr int kMaxReserveWord = 32;

// The widest block indent in columns: sixteen levels of the default width.
constexpr qsizetype kMaxIndent = 64;

// Whitespace as the server reads it between tokens: a form feed is whitespace too.
inline bool IsWs(char16_t u)
{
    return u == 9 || u == 10 || u == 12 || u == 13 || u == 32;
}

// The characters that end a word: whitespace, quotes and the delimiters of the layout.
inline bool IsDelim(char16_t u)
{
    switch (u) {
    case 9: case 10: case 12: case 13: case 32:
    case u'"': case u'\'': case u'(': case u')': case u'*': case u',':
    case u'-': case u'/': case u';': case u'<': case u'=': case u'>':
        return true;
    default:
        return false;
    }
}

// Characters of the server's operators (and ":" of ":="): two of them written side by side in
// the source form one operator and must stay together; two separated must stay apart.
inline bool IsOpChar(char16_t u)
{
    switch (u) {
    case u'+': case u'-': case u'*': case u'/': case u'<': case u'>': case u'=': case u'~':
    case u'!': case u'@': case u'#': case u'%': case u'^': case u'&': case u'|': case u'`':
    case u'?': case u':':
        return true;
    default:
        return false;
    }
}

inline bool IsQuoteChar(char16_t u)
{
    return u == u'\'' || u == u'"';
}

inline bool IsWordChar(char16_t u)
{
    return u != 0 && !IsDelim(u);
}

inline bool IsTagChar(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u >= 0x80;
}

// Characters that continue a name or a number: a quote or "$" written right after one starts no
// constant of its own (xE'...' is the name xE and a constant; ||E'...' is an operator and E'...').
inline bool IsNameChar(char16_t u)
{
    return IsTagChar(u) || u == u'$';
}

inline bool IsDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

inline char16_t Upper(char16_t u)
{
    return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u;
}

bool SameWord(QStringView w, const char *kw)
{
    qsizetype i = 0;
    for (; kw[i]; ++i)
        if (i >= w.size() || Upper(w[i].unicode()) != char16_t(kw[i]))
            return false;
    return i == w.size();
}

// Characters of a psql variable's name (:name, :{?name}).
inline bool IsVariableChar(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u >= 0x80 || u == '{' || u == '?' || u == '}';
}

// The word in upper or lower case. Only ASCII letters change: the server folds no other letters
// in names, so "äö" and "ÄÖ" name two different columns. The name of a psql variable after a
// lone ":" (:v, :{?v}, not the "::" of a cast) keeps its case: psql's variables are
// case-sensitive.
QString AsciiCase(QStringView w, bool upper)
{
    QString r = w.toString();
    const qsizetype len = r.size();
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t u = r[i].unicode();
        if (u == u':' && (i == 0 || r[i - 1] != u':') && (i + 1 >= len || r[i + 1] != u':')) {
            while (i + 1 < len && IsVariableChar(r[i + 1].unicode()))
                ++i;
        } else if (upper && u >= 'a' && u <= 'z')
            r[i] = QChar(char16_t(u - 32));
        else if (!upper && u >= 'A' && u <= 'Z')
            r[i] = QChar(char16_t(u + 32));
    }
    return r;
}

QString Blanks(qsizetype k)
{
    return k > 0 ? QString(k, u' ') : QString();
}

// Whether the word is a psql variable (:name, :{?name}) that psql replaces with its value.
bool IsVariableWord(QStringView w)
{
    return w.size() > 1 && w[0] == u':' && IsVariableChar(w[1].unicode()) && w[1] != u'?' && w[1] != u'}';
}

// Whether the name of a meta-command is \copy, which psql takes in any case (\COPY).
bool IsCopyName(QStringView Name)
{
    return SameWord(Name, "COPY");
}

// Whether the \copy command Text (from its backslash to its line end) reads its rows from the
// lines after it: from stdin (or stdout, which it takes alike), not from a file, a program or
// psql's own standard input (pstdin). Its arguments are read as psql reads them: a table name
// (its parts joined by "."), a list of columns in parentheses, FROM or TO, then the source, which
// a ";" or a parenthesis may follow without a blank (\copy t from stdin;). A query in
// parentheses only writes (TO).
bool CopyMetaReadsRows(QStringView Text)
{
    qsizetype i = 0;
    while (i < Text.size() && !IsWs(Text[i].unicode()))
        ++i; // the command's name
    // The next token: a quoted name, a run of other characters, or one of ". , ( ) ;" alone.
    auto next = [&]() -> QStringView {
        while (i < Text.size() && IsWs(Text[i].unicode()))
            ++i;
        if (i >= Text.size())
            return {};
        const qsizetype from = i;
        const char16_t c = Text[i].unicode();
        if (c == u'.' || c == u',' || c == u'(' || c == u')' || c == u';') {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            for (++i; i < Text.size(); ++i)
                if (Text[i] == c) {
                    if (i + 1 < Text.size() && Text[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
        } else {
            while (i < Text.size() && !IsWs(Text[i].unicode()) && !QStringView(u".,();\"'").contains(Text[i]))
                ++i;
        }
        return Text.mid(from, i - from);
    };
    QStringView t = next();
    if (t.isEmpty() || t == u"(")
        return false; // \copy (query) TO ...
    for (t = next(); t == u"."; t = next())
        next(); // schema.table
    if (t == u"(") {
        while (!t.isEmpty() && t != u")")
            t = next();
        t = next();
    }
    if (!SameWord(t, "FROM"))
        return false;
    t = next();
    return SameWord(t, "STDIN") || SameWord(t, "STDOUT");
}

class TFormatter {
public:
    TFormatter(const QString &sql, const TFormatOption &option) : s(sql), n(sql.size()), o(option) {}
    QString Run();
    // The same reading of quotes, comments and continuations for other readers of SQL text
    // (kvsub_sqlconst.h), with the session's standard_conforming_strings.
    TkvSqlConstantPieces ConstantPieces(qsizetype p, bool conforming);
    QList<qsizetype> WordPositions(QStringView word, bool conforming);
    qsizetype SkipSpace(qsizetype p) const; // past whitespace and comments

private:
    // ---- case and layout pieces ----
    QString KeywordCase(QStringView w) const
    {
        if (o.ReserveTrans == 0 || o.ReserveTrans == 1)
            return AsciiCase(w, o.ReserveTrans == 0);
        return w.toString();
    }
    QString WordCase(QStringView w) const
    {
        if (w.isEmpty())
            return QString();
        if (IsDefaultReserveWord(w))
            return KeywordCase(w);
        if (o.ItemTrans == 0 || o.ItemTrans == 1)
            return AsciiCase(w, o.ItemTrans == 0);
        return w.toString();
    }
    QString PadKeyword(const QString &k, int state) const;
    QString PadKeyword(const QString &k) const { return PadKeyword(k, Clause); }
    QString ContinuationIndent(int state) const;
    QString LazyIndent() const;

    // ---- looking ahead in the source ----
    qsizetype NextNonWs(qsizetype from);
    bool WordAtIs(qsizetype p, const char *kw) const
    {
        const qsizetype len = qsizetype(strlen(kw));
        if (p + len > n || !SameWord(QStringView(s).mid(p, len), kw))
            return false;
        return p + len >= n || IsDelim(s[p + len].unicode());
    }
    // The next word after whitespace and ";" (a keyword ends at any delimiter, as the words of
    // the scan do), or -1. Where the word is written together with the current one (INSERT INTO,
    // GROUP BY), only whitespace may lie between them.
    qsizetype NextWordPos(qsizetype from, bool skipSemicolon = true) const
    {
        qsizetype p = from;
        while (p < n && (IsWs(s[p].unicode()) || (skipSemicolon && s[p] == u';')))
            ++p;
        return p < n ? p : -1;
    }
    bool NextWordIs(qsizetype from, const char *kw, bool skipSemicolon = true) const
    {
        const qsizetype p = NextWordPos(from, skipSemicolon);
        if (p < 0)
            return false;
        const qsizetype len = qsizetype(strlen(kw));
        if (p + len > n || !SameWord(QStringView(s).mid(p, len), kw))
            return false;
        return p + len >= n || IsDelim(s[p + len].unicode());
    }
    bool IsClauseStart(qsizetype from);
    bool CommentAt(qsizetype p) const
    {
        return p + 1 < n && ((s[p] == u'-' && s[p + 1] == u'-') || (s[p] == u'/' && s[p + 1] == u'*'));
    }
    bool IsCommentNext(qsizetype from) { return CommentAt(NextNonWs(from)); }
    qsizetype SkipBlanks(qsizetype p) const
    {
        while (p < n && (s[p] == u' ' || s[p] == u'\t' || s[p] == u'\f'))
            ++p;
        return p;
    }
    bool IsCommentNextOnLine(qsizetype from) const { return CommentAt(SkipBlanks(from)); }
    bool AtLineEnd(qsizetype from) const
    {
        const qsizetype p = SkipBlanks(from);
        return p >= n || s[p] == u'\r' || s[p] == u'\n';
    }
    bool IsCommaNext(qsizetype from)
    {
        const qsizetype p = NextNonWs(from);
        return p < n && s[p] == u',';
    }
    bool IsPlainNext() { return !IsClauseStart(Pos + 1) && !IsCommaNext(Pos + 1); }
    qsizetype DollarTagLen(qsizetype p) const;
    bool StartsToken(qsizetype p, qsizetype tokenStart) const
    {
        if (p == tokenStart || p == 0 || !IsNameChar(s[p - 1].unicode()))
            return true;
        // A "$" that starts no dollar quote, parameter or name stands alone: the server reads
        // $E'a\'b' as "$" and the constant E'a\'b'.
        return s[p - 1] == u'$' && !IsDigit(s[p].unicode()) && DollarTagLen(p - 1) == 0 && StartsToken(p - 1, tokenStart);
    }
    qsizetype DollarQuoteAt(qsizetype p, qsizetype tokenStart) const;
    bool ExponentAt(qsizetype e, qsizetype from) const;
    qsizetype LiteralEnd(qsizetype p, bool escapes, bool *closed = nullptr) const;
    qsizetype BlockCommentEnd(qsizetype p, bool *closed = nullptr) const;
    bool SemicolonAlone(qsizetype p) const;
    bool TrimmedOutEndsWith(const char *kw) const;

    // ---- writing ----
    char16_t LastOutChar() const
    {
        if (AtLineStart)
            return u'\n';
        return Out.isEmpty() ? char16_t(0) : Out.back().unicode();
    }
    char16_t LastChar(bool toPend) const
    {
        if (toPend && !Pend.isEmpty())
            return Pend.back().unicode();
        return LastOutChar();
    }
    char16_t PendLast() const { return Pend.isEmpty() ? char16_t(0) : Pend.back().unicode(); }
    void PutOut(QStringView t);
    void Raw(QStringView t)
    {
        Out += t;
        AtLineStart = IndentOnly = false;
        Gap = GapNewline = false;
        if (t.endsWith(u' '))
            OwnBlankEnd = Out.size();
    }
    // Whether the output ends with a blank of the layout (a keyword's padding, an indent), which
    // a blank of the source does not add to.
    bool EndsWithOwnBlank() const { return Out.size() == OwnBlankEnd && Out.endsWith(u' '); }
    void Blank()
    {
        if (!AtLineStart && !Out.isEmpty() && Out.back() != u' ')
            Out += u' ';
    }
    void Emit(QStringView t, bool wantBlank, bool toPend);
    void FlushPending()
    {
        if (!Pend.isEmpty()) {
            PutOut(Pend);
            Pend.clear();
        }
    }
    void NewLine();
    void ContLine(QStringView extra = {});
    void BreakLine()
    {
        while (!Out.isEmpty() && Out.back() == u' ')
            Out.chop(1);
        Out += u'\n';
        AtLineStart = true;
        IndentOnly = false;
    }
    // Before a comment line of the source: a line break, unless the current line holds only
    // blanks (the indent of a continuation line, where the comment then stands).
    void BreakBeforeCommentLine()
    {
        if (AtLineStart)
            return;
        qsizetype b = Out.size();
        while (b > 0 && Out[b - 1] == u' ')
            --b;
        if (b > 0 && Out[b - 1] != u'\n')
            BreakLine();
    }
    void LineBreakIfNeeded()
    {
        if (!AtLineStart && !Out.isEmpty())
            BreakLine();
    }
    void WriteIndent()
    {
        if (AtLineStart) {
            Out += IndentBlanks();
            AtLineStart = false;
            IndentOnly = true;
        }
    }
    // The blanks of the block indent (BlockIndent counts the blocks, Indent is the width of one).
    // It stops growing at kMaxIndent columns, so that the text of blocks left open (or nested
    // deeper than anyone reads) grows with its length, not with the square of its depth.
    QString IndentBlanks() const
    {
        return Blanks(std::min(qsizetype(BlockIndent) * std::max(0, o.Indent), kMaxIndent));
    }
    void Indent(int steps)
    {
        BlockIndent = std::max(0, BlockIndent + steps);
    }
    void BreakAfter(qsizetype from)
    {
        if (!AtLineEnd(from))
            BreakLine();
    }
    // Copies the comment at p to the output; true when it ended the line.
    bool CopyCommentAt(qsizetype p);
    // A quoted text, quoted identifier or dollar-quoted body starting at Pos.
    void CopyLiteral(bool toPend, bool wantBlank);
    bool ContinuesLiteral(qsizetype From, qsizetype To, bool AcrossCommands = false) const;
    // Whether backslashes escape in a string constant: no, yes, or either (the server's reading
    // cannot be known from the text).
    enum TEscapes { escNo, escYes, escEither };
    qsizetype PrefixLen(qsizetype quote, qsizetype tokenStart) const;
    TEscapes PrefixEscapes(qsizetype quote, qsizetype tokenStart, TEscapes plain) const;
    TEscapes EscapeMode(qsizetype quote, qsizetype tokenStart) const;
    bool FixedEscapes(qsizetype quote, qsizetype tokenStart, bool Conforming) const;
    // How one reading of a script (backslashes escaping in '...' or not) goes on through the text:
    // constants, names, comments, psql's meta-commands and the data lines of COPY ... FROM STDIN.
    struct TLexer {
        qsizetype At = 0;
        TEscapes Plain = escNo;    // how this reading takes a constant without a prefix
        qsizetype QuoteEnd = -1;   // one past its last string constant
        TEscapes QuoteMode = escNo; // how that constant was read (its continuation reads alike)
        qsizetype TokenStart = 0;  // one past its last constant, comment or meta-command: a token starts there
        qint8 Stmt = 0;            // 0 between statements, 1 in one, or a COPY (TCopy + 1)
        int Ifs = 0;               // psql's \if blocks open
        int Group = -1;            // statements joined by \; (-1: none): the COPYs from STDIN among them
        bool operator==(const TLexer &) const = default;
    };
    // What one step of a reading passed.
    struct TLexStep {
        bool Boundary = false;     // the end of a statement, or a meta-command (which may change the session)
        qsizetype Resume = -1;     // psql may also read on here: after a meta-command that succeeds (failing,
                                   // at At), or at the rows of a COPY the server refuses before them
        bool Restart = false;      // psql may have thrown the statement's text away (an \if branch not taken)
    };
    void LexStep(TLexer &x, TLexStep &step) const;
    // The stretch that the readings of a script may read in two ways, from the constant at From.
    struct TTwoWay {
        qsizetype End = 0;        // one past it: all readings stand together there (or the text's end)
        bool Boundary = false;    // a statement may have ended inside it
        TLexer Reading;           // the readings' state at End
    };
    TTwoWay TwoWayEnd(qsizetype From) const;
    TTwoWay Converge(QList<TLexer> Lexers, qsizetype From) const;
    bool Together(const QList<TLexer> &Lexers) const;
    QList<TLexer> ReadingsHere(qsizetype At) const;
    void AfterStretch(const TTwoWay &Two);
    // psql's meta-command at p: a backslash outside constants and comments (not \; or \:).
    struct TMeta {
        qsizetype LineEnd = 0;  // the line feed that ends its line (or the text's end)
        qsizetype TextEnd = 0;  // one past its text: name, arguments and a "\\" that ends them
        qsizetype Resume = 0;   // where psql reads on after it: LineEnd, after "\\", or a next backslash
        QStringView Name;
        bool MayFail = true;    // failing, psql throws the rest of its line away
    };
    TMeta MetaAt(qsizetype p, int Ifs = 1) const;
    bool RestIsBlank(qsizetype From, qsizetype To) const;
    qsizetype DataEnd(qsizetype LineFeed) const;
    static bool CopyLine(QStringView Line);
    qsizetype RowsAfter(qsizetype LineFeed, int Sections) const;
    qsizetype CopyRowsAfter(qsizetype Semicolon, int Sections) const;
    bool LiteralStart(char16_t c) const
    {
        return c == u'\'' || c == u'"' || c == u'$';
    }

    // ---- the steps ----
    void Step(char16_t c);
    enum TKeywordResult { kwNone, kwConsumed, kwDelimiterDone };
    TKeywordResult ProcKeyword(QStringView w);
    TKeywordResult StmtKeyword(QStringView w, bool joinPending);
    void ItemStep(QStringView w, char16_t c);
    void SetStep(QStringView w, char16_t c);
    void CondStep(QStringView w, char16_t c);
    void ProcStep(QStringView w, char16_t c);
    void Comma();
    void StatementEnd();
    void LeaveStatement();
    void MetaCommand();
    void StatementData(int Sections);
    bool CopyData(qsizetype LineEnd);
    bool RowsReadAlike(qsizetype From, qsizetype RowsEnd, TTwoWay &Two);
    void CopyRowsTwoWays(qsizetype From, const TTwoWay &Two);
    void RestartStatement();
    qsizetype LineTextEnd(qsizetype From, qsizetype LineFeed) const;
    void StatementBoundary(bool Grouped = false);
    void CopyWord(QStringView w);
    void StatementWord(QStringView w);
    bool ProcWordActs(QStringView w) const;
    bool TransactionBeginAt(qsizetype from) const;
    bool PredicateIsAt(qsizetype from) const;
    QStringView WordFrom(qsizetype &p) const;
    bool CursorDeclarationAt(qsizetype from) const;

    const QString &s;
    const qsizetype n;
    const TFormatOption &o;

    qsizetype Pos = 0;
    qsizetype WordStart = -1;
    QStringView StepWord; // the word of the current step (a constant right after one continues nothing)
    qsizetype LastQuoteEnd = -1;  // one past the last string constant copied
    TEscapes LastQuoteMode = escNo; // backslashes escaped in it (a continuation reads alike)
    bool ContinueLiteral = false; // the constant being written continues the one before it
    // How the server reads the string constants of the statement: standard_conforming_strings
    // as the text's own statements leave it (statements run one by one); while off,
    // backslashes escape in '' as in E''.
    TkvStringReading Strings;
    QString Out, Pend;
    bool Gap = false, GapNewline = false; // whitespace or a comment in the source since the last token
    int Mode = 0, Clause = 0;
    int ParenDepth = 0;
    bool InInsParen = false;
    bool AtLineStart = true;
    bool IndentOnly = false; // the current line holds only the indent written for it
    bool JoinPending = false, BetweenPending = false, IntoPending = false, ByPending = false;
    int BlockIndent = 0; // the blocks of procedural code open here (0: the session's own statements)
    bool AfterCreate = true, InDeclare = false, InException = false, FirstWhen = true;
    bool ForSeen = false, WhileSeen = false, CursorSeen = false;
    // Statements: the next word starts one; the indent it started at; whether it is procedural
    // (IF, LOOP, CASE, WHEN ...), whose THEN, ELSE and LOOP start the statements of its body.
    // Any other statement ends at its ";" at the indent it started at, so that nothing it
    // opened (MERGE's WHEN ... THEN, a THEN or LOOP of DDL) carries into the next one.
    bool StmtStart = true, StmtProcedural = false;
    // A COPY statement of the session, and how far it is read: COPY, ... FROM, ... FROM STDIN (or
    // STDOUT, the same there: its data lines follow it).
    enum TCopy : qint8 { cpNone, cpCopy, cpFrom, cpStdin };
    TCopy Copy = cpNone;
    int GroupCopies = -1; // statements joined by \; so far (-1: none): the COPYs from STDIN among them
    int LastRows = 0;    // the sets of rows the statement (or group) psql sent last reads from the script
    // psql's buffer holds text of a statement (psql sends it at the next ";" or \g); cleared
    // when psql sends it or throws it away.
    bool InBuffer = false;
    bool MetaChain = false; // the meta-command at Pos follows another one on its line
    int ChainRows = 0;      // the sets of rows that the commands of that line send for
    // For each \if open: whether psql's buffer held text when it began (what a branch adds to
    // it, psql throws away at the next \elif, \else or \endif when the branch is not taken).
    std::vector<char> IfBuffer;
    // Where the words of procedural code (BEGIN, IS, DECLARE, EXCEPTION, END, IF, LOOP, THEN ...)
    // act: everywhere in a block and in a statement of procedural code; in the head of a routine
    // only the word that opens its body (the IS of a routine or package, BEGIN ATOMIC, the BEGIN
    // or DECLARE after FOR EACH ROW); in any other statement nowhere: there they are names
    // (a column called exception) or words of the statement (DROP TABLE IF EXISTS).
    enum TProcWords { pwNone, pwHead, pwAll };
    enum THead { hdRoutine, hdPackage, hdTrigger };
    TProcWords ProcWords = pwAll;
    THead Head = hdRoutine;
    int HeadParen = 0;                 // parentheses open in the head of a routine
    QStringView LastWord, PrevWord;    // the last word of the text read, and the one before it
    int StmtIndent = 0;
    qsizetype WsCacheFrom = -1, WsCacheTo = -1;
    qsizetype OwnBlankEnd = -1;
};

QString TFormatter::PadKeyword(const QString &k, int state) const
{
    bool onlyBlanks = true;
    for (QChar c : k)
        if (c != u' ') {
            onlyBlanks = false;
            break;
        }
    QString r = k;
    if (k.size() <= 6)
        r = o.ReservePos == 0 ? Blanks(6 - k.size()) + k : k + Blanks(6 - k.size());
    if (state == 7 || state == 9) {
        if (o.ReservePos == 0)
            r = u' ' + k;
        else if (onlyBlanks)
            r = u' ' + k;
    }
    if (!onlyBlanks)
        r += u' ';
    return r;
}

QString TFormatter::ContinuationIndent(int state) const
{
    const bool seven = state == 3 || state == 4 || state == 7 || state == 9;
    QString r = PadKeyword(Blanks(seven ? 7 : 6), state);
    if (o.CommaPos == 1 || ((state == 6 || state == 8) && o.AndPos == 1))
        r += u' ';
    if ((state == 7 || state == 9) && o.ReservePos == 0)
        r += u' ';
    return r;
}

// Indentation of a line the formatter did not start itself (after a line comment): the column
// of the items or conditions of the clause.
QString TFormatter::LazyIndent() const
{
    if (Mode == 0)
        return IndentBlanks();
    QString r = IndentBlanks() + ContinuationIndent(Clause);
    const bool cond = Clause == 6 || Clause == 8;
    if ((cond && o.AndPos == 0 && o.ItemReturn == 0) || (!cond && o.CommaPos == 0))
        r += u' ';
    return r;
}

qsizetype TFormatter::NextNonWs(qsizetype from)
{
    // Callers ask from rising positions inside the same whitespace run; the cache keeps a long
    // run from being scanned once per character.
    if (from >= WsCacheFrom && from <= WsCacheTo && WsCacheFrom >= 0)
        return WsCacheTo;
    qsizetype p = from;
    while (p < n && IsWs(s[p].unicode()))
        ++p;
    WsCacheFrom = from;
    WsCacheTo = p;
    return p;
}

bool TFormatter::IsClauseStart(qsizetype from)
{
    static const char *const kClause[] = {"SELECT", "FROM",  "WHERE",  "GROUP",  "ORDER",  "HAVING",
                                          "RIGHT",  "LEFT",  "INNER",  "OUTER",  "JOIN",   "INSERT",
                                          "VALUES", "UPDATE", "SET",   "DELETE", "UNION",  "FOR",
                                          "FULL",   "CROSS"};
    const qsizetype p = NextNonWs(from);
    if (p >= n)
        return false;
    bool r = false;
    if (s[p] == u'(')
        r = Clause == 3;
    else {
        for (const char *kw : kClause)
            if (WordAtIs(p, kw)) {
                r = true;
                break;
            }
        if (!r && o.AndPos == 0 && o.ItemReturn == 0)
            r = WordAtIs(p, "AND") || WordAtIs(p, "OR");
    }
    if (r)
        JoinPending = false;
    return r;
}

qsizetype TFormatter::DollarTagLen(qsizetype p) const
{
    if (p >= n || s[p] != u'$')
        return 0;
    qsizetype j = p + 1;
    if (j < n && s[j] >= u'0' && s[j] <= u'9')
        return 0; // $1 is a parameter
    while (j < n && IsTagChar(s[j].unicode()))
        ++j;
    return (j < n && s[j] == u'$') ? j - p + 1 : 0;
}

// The length of the opening tag of a dollar-quoted constant at p, or 0 where none starts there.
// The tag opens one where a token starts: at TokenStart (where the text read as one run of
// characters begins: after whitespace, a constant or a comment) or after an operator or other
// character that ends no name ('a'||$$b$$, ARRAY[$$x$$]); after a letter, a digit or "$" of a
// name the "$" belongs to the name (a$b$).
qsizetype TFormatter::DollarQuoteAt(qsizetype p, qsizetype tokenStart) const
{
    return StartsToken(p, tokenStart) ? DollarTagLen(p) : 0;
}

// Whether the "e" at E, in the word that starts at From, is the exponent mark of a number: digits
// (with points and, on newer servers, "_") stand before it, and the number starts at a digit
// after a character that ends no name, or at a point (in x1.5e-3 the name is x1 and the
// number .5e-3).
bool TFormatter::ExponentAt(qsizetype e, qsizetype from) const
{
    if (e <= from || Upper(s[e].unicode()) != u'E')
        return false;
    qsizetype b = e;
    while (b > from && (IsDigit(s[b - 1].unicode()) || s[b - 1] == u'.' || s[b - 1] == u'_'))
        --b;
    if ((b > from && IsNameChar(s[b - 1].unicode())) || s[b] == u'_') {
        while (b < e && s[b] != u'.')
            ++b;
    }
    if (b < e && s[b] == u'.')
        ++b;
    return b < e && IsDigit(s[b].unicode());
}

// End (one past) of the quoted text, identifier or dollar-quoted body starting at p; closed
// tells whether its closing quote or tag stands before the end of the text.
qsizetype TFormatter::LiteralEnd(qsizetype p, bool escapes, bool *closed) const
{
    const char16_t q = s[p].unicode();
    if (closed)
        *closed = false;
    if (q == u'$') {
        const qsizetype len = DollarTagLen(p);
        const qsizetype close = s.indexOf(QStringView(s).mid(p, len), p + len);
        if (closed)
            *closed = close >= 0;
        return close < 0 ? n : close + len;
    }
    qsizetype j = p + 1;
    while (j < n) {
        const char16_t u = s[j].unicode();
        if (escapes && u == u'\\') {
            j += 2;
            continue;
        }
        if (u == q) {
            if (j + 1 < n && s[j + 1].unicode() == q) { // doubled quote inside
                j += 2;
                continue;
            }
            if (closed)
                *closed = true;
            return j + 1;
        }
        ++j;
    }
    return n;
}

// Block comments nest, as the server reads them. closed tells whether the comment ends before
// the end of the text.
qsizetype TFormatter::BlockCommentEnd(qsizetype p, bool *closed) const
{
    int depth = 0;
    qsizetype j = p;
    if (closed)
        *closed = false;
    while (j < n) {
        if (j + 1 < n && s[j] == u'/' && s[j + 1] == u'*') {
            ++depth;
            j += 2;
        } else if (j + 1 < n && s[j] == u'*' && s[j + 1] == u'/') {
            j += 2;
            if (--depth == 0) {
                if (closed)
                    *closed = true;
                return j;
            }
        } else
            ++j;
    }
    return n;
}

bool TFormatter::SemicolonAlone(qsizetype p) const
{
    qsizetype q = p - 1;
    while (q >= 0 && (s[q] == u' ' || s[q] == u'\t'))
        --q;
    if (q >= 0 && s[q] != u'\n' && s[q] != u'\r')
        return false;
    return AtLineEnd(p + 1);
}

bool TFormatter::TrimmedOutEndsWith(const char *kw) const
{
    qsizetype e = Out.size();
    while (e > 0 && IsWs(Out[e - 1].unicode()))
        --e;
    const qsizetype len = qsizetype(strlen(kw));
    if (e < len || !SameWord(QStringView(Out).mid(e - len, len), kw))
        return false;
    return e == len || !IsWordChar(Out[e - len - 1].unicode());
}

void TFormatter::PutOut(QStringView t)
{
    if (AtLineStart) {
        qsizetype i = 0;
        while (i < t.size() && t[i] == u' ')
            ++i;
        t = t.mid(i);
        if (t.isEmpty())
            return;
        if (!(Mode == 0 && t[0] == u';'))
            Out += LazyIndent();
        AtLineStart = false;
    }
    Out += t;
    IndentOnly = false;
}

void TFormatter::Emit(QStringView t, bool wantBlank, bool toPend)
{
    if (t.isEmpty())
        return;
    const char16_t last = LastChar(toPend);
    const char16_t first = t[0].unicode();
    const bool adjacent = !Gap;
    if (wantBlank && adjacent &&
        ((IsOpChar(last) && IsOpChar(first)) || (IsWordChar(last) && IsQuoteChar(first)) ||
         last == u'.' || first == u'.'))
        wantBlank = false; // E'...', U&"...", =>, @>, <@, x.y stay as written
    if (!wantBlank) {
        if ((last == u'-' && first == u'-') || (last == u'/' && first == u'*'))
            wantBlank = true; // never make a comment out of two operators
        else if (!adjacent &&
                 ((IsWordChar(last) && IsWordChar(first)) || (IsOpChar(last) && IsOpChar(first)) ||
                  (IsWordChar(last) && IsQuoteChar(first)) || (IsQuoteChar(last) && IsQuoteChar(first))))
            wantBlank = true; // tokens apart in the source stay apart
    }
    // A string constant that continues the one before it (see CopyLiteral) starts a line of
    // its own: on the same line the two would be a syntax error.
    const bool newline = ContinueLiteral;
    ContinueLiteral = false;
    if (last == 0 || IsWs(last))
        wantBlank = false;
    if (toPend) {
        if (newline && !(Pend.isEmpty() && AtLineStart)) {
            while (!Pend.isEmpty() && Pend.back() == u' ')
                Pend.chop(1);
            if (Pend.isEmpty())
                BreakLine();
            else
                Pend += u'\n' + LazyIndent();
        } else if (wantBlank)
            Pend += u' ';
        Pend += t;
    } else {
        if (newline)
            LineBreakIfNeeded();
        else if (wantBlank && !AtLineStart)
            Out += u' ';
        PutOut(t);
    }
    Gap = GapNewline = false;
}

void TFormatter::NewLine()
{
    if (!Out.isEmpty() && !AtLineStart)
        BreakLine(); // no blank is left at the end of the line before a keyword's own line
    Out += IndentBlanks();
    AtLineStart = false;
    OwnBlankEnd = Out.size();
}

void TFormatter::ContLine(QStringView extra)
{
    if (!AtLineStart)
        Out += u'\n';
    Out += IndentBlanks();
    Out += ContinuationIndent(Clause);
    Out += extra;
    AtLineStart = false;
    OwnBlankEnd = Out.size();
}

bool TFormatter::CopyCommentAt(qsizetype p)
{
    FlushPending();
    if (s[p] == u'-') {
        qsizetype e = p;
        while (e < n && s[e] != u'\r' && s[e] != u'\n')
            ++e;
        Emit(QStringView(s).mid(p, e - p), true, false);
        BreakLine();
        // The line break of the source is the one just written.
        if (e < n && s[e] == u'\r' && e + 1 < n && s[e + 1] == u'\n')
            ++e;
        Pos = e < n ? e : n - 1;
        Gap = GapNewline = true;
        return true;
    }
    const qsizetype e = BlockCommentEnd(p);
    Emit(QStringView(s).mid(p, e - p), true, false);
    Pos = e - 1;
    Gap = true;
    return false;
}

// Whether the source between a string constant ending at From and the quote at To is what the
// server reads as the continuation of one constant by the next: whitespace (blanks, tabs, form
// feeds, line breaks) and "--" comments, each comment ended by its line break, with at least one
// line break (E'a' -- note, then 'b' on the next line, is one constant). A block comment between
// them ends the constant. AcrossCommands: as the server reads what psql sends, without the
// meta-commands between them that run to their line's end (psql keeps no text of them, and the
// line after them starts with a line break); psql itself reads the constant after a
// meta-command as a new one.
bool TFormatter::ContinuesLiteral(qsizetype From, qsizetype To, bool AcrossCommands) const
{
    bool lineBreak = false;
    for (qsizetype p = From; p < To;) {
        const char16_t u = s[p].unicode();
        if (AcrossCommands && u == u'\\' && !(p + 1 < To && (s[p + 1] == u';' || s[p + 1] == u':'))) {
            const TMeta m = MetaAt(p);
            const qsizetype end = LineTextEnd(p, m.LineEnd);
            if (m.Resume < end && !RestIsBlank(m.Resume, end)) {
                const qsizetype r = SkipBlanks(m.Resume);
                if (s[r] != u'\\' || (r + 1 < end && (s[r + 1] == u';' || s[r + 1] == u':')))
                    return false; // SQL after it
                p = r;            // the next command of the line
            } else {
                p = m.LineEnd;
            }
        } else if (u == u'\n' || u == u'\r') {
            lineBreak = true;
            ++p;
        } else if (u == u' ' || u == u'\t' || u == u'\f') {
            ++p;
        } else if (u == u'-' && p + 1 < To && s[p + 1] == u'-') {
            while (p < To && s[p] != u'\n' && s[p] != u'\r')
                ++p;
            if (p >= To)
                return false; // the comment must end with a line break
        } else {
            return false;
        }
    }
    return lineBreak;
}

// The prefix of the string constant or quoted name whose quote stands at Quote: E, B, X or N
// (length 1) or U& (length 2) written right before the quote where a token starts (see
// DollarQuoteAt), not as the end of a longer name or number (||E'...' and ARRAY[E'...' have one,
// xE'...' has none); 0 for none.
qsizetype TFormatter::PrefixLen(qsizetype quote, qsizetype tokenStart) const
{
    if (quote < 1 || quote >= n)
        return 0;
    const char16_t u = Upper(s[quote - 1].unicode());
    if (s[quote] == u'\'' && (u == u'E' || u == u'B' || u == u'X' || u == u'N') && StartsToken(quote - 1, tokenStart))
        return 1;
    if (u == u'&' && quote >= 2 && Upper(s[quote - 2].unicode()) == u'U' && StartsToken(quote - 2, tokenStart))
        return 2;
    return 0;
}

// Whether backslashes escape in the string constant whose quote stands at Quote, by its prefix:
// always in E'', never in B'', X'' and U&''; in the others (no prefix, N'') as Plain says, the
// reading of standard_conforming_strings.
TFormatter::TEscapes TFormatter::PrefixEscapes(qsizetype quote, qsizetype tokenStart, TEscapes plain) const
{
    switch (PrefixLen(quote, tokenStart)) {
    case 1:
        switch (Upper(s[quote - 1].unicode())) {
        case u'E':
            return escYes;
        case u'N':
            return plain;
        default:
            return escNo;
        }
    case 2:
        return escNo;
    default:
        return plain;
    }
}

// The same with the reading of the statement now being read (escEither: the server's reading
// cannot be known from the text).
TFormatter::TEscapes TFormatter::EscapeMode(qsizetype quote, qsizetype tokenStart) const
{
    switch (Strings.Reading()) {
    case TkvStringReading::rdStandard:
        return PrefixEscapes(quote, tokenStart, escNo);
    case TkvStringReading::rdEscapes:
        return PrefixEscapes(quote, tokenStart, escYes);
    case TkvStringReading::rdEither:
        break;
    }
    return PrefixEscapes(quote, tokenStart, escEither);
}

// The same for a fixed standard_conforming_strings (Conforming), as a session has it now.
bool TFormatter::FixedEscapes(qsizetype quote, qsizetype tokenStart, bool Conforming) const
{
    return PrefixEscapes(quote, tokenStart, Conforming ? escNo : escYes) == escYes;
}

// The line feed after the line "\." that ends the data lines following the line feed at
// LineFeed (the text's end where "\." is its last line), or -1 where no such line follows. A
// COPY's rows end with "\." (psql and pg_dump write it); without it psql would take every line
// to the end of the text as rows, which is no script's meaning, and a line before it that is a
// COPY (or \copy) from STDIN of its own would be a row: such a COPY is one the server refuses
// before it reads any (as a test of an error does), and psql reads on after it.
qsizetype TFormatter::DataEnd(qsizetype LineFeed) const
{
    qsizetype p = LineFeed + 1;
    while (p < n) {
        qsizetype e = s.indexOf(u'\n', p);
        if (e < 0)
            e = n;
        const QStringView line = QStringView(s).mid(p, LineTextEnd(p, e) - p);
        if (line == u"\\.")
            return e;
        if (CopyLine(line))
            return -1;
        p = e + 1;
    }
    return -1;
}

// Whether Line holds a statement that reads rows from the lines after it: a COPY ... FROM STDIN
// (or STDOUT) that starts the line or follows a ";" (also \; of a group), with a ";" after it on
// the line; or \copy ... from stdin.
bool TFormatter::CopyLine(QStringView Line)
{
    qsizetype i = 0;
    while (i < Line.size() && IsWs(Line[i].unicode()))
        ++i;
    if (i >= Line.size())
        return false;
    if (Line[i] == u'\\') {
        qsizetype q = i + 1;
        while (q < Line.size() && !IsWs(Line[q].unicode()) && Line[q] != u'\\')
            ++q;
        return IsCopyName(Line.mid(i + 1, q - i - 1)) && CopyMetaReadsRows(Line.mid(i));
    }
    // The words outside quotes: 0 at a statement's start, 1 after its COPY, 2 after COPY ...
    // FROM, 3 after COPY ... FROM STDIN; -1 in a statement of another kind.
    int state = 0;
    for (qsizetype p = i; p < Line.size();) {
        const char16_t c = Line[p].unicode();
        if (c == u';') {
            if (state == 3)
                return true;
            state = 0;
            ++p;
        } else if (c == u'\'' || c == u'"') {
            qsizetype q = p + 1;
            while (q < Line.size() && Line[q] != c)
                ++q;
            p = q + 1;
            if (state == 2)
                state = 1;
        } else if (c == u'-' && p + 1 < Line.size() && Line[p + 1] == u'-') {
            break;
        } else if (IsTagChar(c)) {
            qsizetype q = p;
            while (q < Line.size() && IsTagChar(Line[q].unicode()))
                ++q;
            const QStringView w = Line.mid(p, q - p);
            if (state == 0)
                state = SameWord(w, "COPY") ? 1 : -1;
            else if (state == 1 && SameWord(w, "FROM"))
                state = 2;
            else if (state == 2)
                state = SameWord(w, "STDIN") || SameWord(w, "STDOUT") ? 3 : 1;
            p = q;
        } else {
            ++p;
        }
    }
    return false;
}

// The line feed that ends the rows of Sections COPYs from STDIN, read in turn after the line
// feed at LineFeed (each up to its "\."), or LineFeed itself where none has rows.
qsizetype TFormatter::RowsAfter(qsizetype LineFeed, int Sections) const
{
    qsizetype e = LineFeed;
    for (int k = 0; k < Sections && e < n; ++k) {
        const qsizetype d = DataEnd(e);
        if (d < 0)
            break;
        e = d;
    }
    return e;
}

// After the ";" that sends Sections COPYs from STDIN: where psql reads on after their rows.
// Blanks and a comment may follow the ";" on its line; anything else psql would run after the
// rows, and the text's end is given.
qsizetype TFormatter::CopyRowsAfter(qsizetype Semicolon, int Sections) const
{
    const qsizetype e = s.indexOf(u'\n', Semicolon + 1);
    const qsizetype rows = e < 0 ? e : RowsAfter(e, Sections);
    if (rows == e)
        return Semicolon + 1; // no rows follow
    const qsizetype end = LineTextEnd(Semicolon + 1, e);
    qsizetype r = SkipBlanks(Semicolon + 1);
    if (r < end && s[r] == u'/' && CommentAt(r)) {
        bool closed = false;
        const qsizetype c = BlockCommentEnd(r, &closed);
        if (!closed || c > end)
            return n;
        r = SkipBlanks(c);
    }
    if (r < end && !(s[r] == u'-' && CommentAt(r)))
        return n;
    return rows;
}

bool TFormatter::RestIsBlank(qsizetype From, qsizetype To) const
{
    for (qsizetype p = From; p < To; ++p)
        if (!IsWs(s[p].unicode()))
            return false;
    return true;
}

// What psql reads as the meta-command at p. Its name runs to whitespace or a backslash. A few
// commands take the whole line (\copy, \!, \h, \sf, \ef and their kin, and \g, \o, \w writing
// to a pipe); the others take arguments up to the first backslash outside their quotes ('...'
// with backslash escapes, "...", `...`): "\\" there ends the command and psql reads SQL after it,
// any other backslash starts the next command. A command that fails throws the rest of its line
// away; \echo, \qecho, \warn and \if never fail, nor do \elif, \else and \endif where an \if
// is open (Ifs of them).
TFormatter::TMeta TFormatter::MetaAt(qsizetype p, int Ifs) const
{
    TMeta m;
    m.LineEnd = s.indexOf(u'\n', p);
    if (m.LineEnd < 0)
        m.LineEnd = n;
    const qsizetype end = LineTextEnd(p, m.LineEnd);
    qsizetype q = p + 1;
    while (q < end && !IsWs(s[q].unicode()) && s[q] != u'\\')
        ++q;
    m.Name = QStringView(s).mid(p + 1, q - p - 1);
    m.TextEnd = end;
    m.Resume = m.LineEnd;
    auto named = [&](std::initializer_list<const char *> names) {
        for (const char *k : names)
            if (m.Name == QLatin1String(k))
                return true;
        return false;
    };
    m.MayFail = !named({"echo", "qecho", "warn", "if"}) && !(Ifs > 0 && named({"elif", "else", "endif"}));
    if (m.Name.startsWith(u'!') || IsCopyName(m.Name) || named({"ef", "ev", "sf", "sf+", "sv", "sv+", "h", "help"}))
        return m;
    qsizetype i = q;
    while (i < end && IsWs(s[i].unicode()))
        ++i;
    if (i < end && s[i] == u'|' && named({"g", "gx", "o", "out", "w", "write"}))
        return m;
    while (i < end && s[i] != u'\\') {
        const char16_t c = s[i].unicode();
        ++i;
        if (c == u'\'') {
            while (i < end) {
                if (s[i] == u'\\')
                    i += 2;
                else if (s[i] == u'\'' && i + 1 < end && s[i + 1] == u'\'')
                    i += 2;
                else if (s[i++] == u'\'')
                    break;
            }
        } else if (c == u'"' || c == u'`') {
            while (i < end && s[i++] != c) {
            }
        }
    }
    if (i >= end)
        return m;
    m.TextEnd = m.Resume = i + 1 < end && s[i + 1] == u'\\' ? i + 2 : i;
    return m;
}

// One step of the reading x: a comment, a constant, a quoted name, a meta-command with what it
// brings (the data lines of \copy ... from stdin), a ";" with the data lines of the COPY it ends,
// a word, or one other character. Where a meta-command may fail, the step says where psql reads on
// after its success.
void TFormatter::LexStep(TLexer &x, TLexStep &step) const
{
    const qsizetype p = x.At;
    const char16_t c = s[p].unicode();
    auto statementToken = [&] {
        if (x.Stmt == 0)
            x.Stmt = 1;
        else if (x.Stmt == 1 + cpFrom)
            x.Stmt = 1 + cpCopy; // COPY ... FROM 'file'
    };
    if (CommentAt(p)) {
        if (c == u'-') {
            qsizetype e = p;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            x.At = e;
        } else {
            x.At = BlockCommentEnd(p);
        }
    } else if (c == u'\'') {
        const TEscapes mode = x.QuoteEnd >= 0 && ContinuesLiteral(x.QuoteEnd, p) ? x.QuoteMode
                                                                              : PrefixEscapes(p, x.TokenStart, x.Plain);
        x.At = LiteralEnd(p, mode == escYes);
        x.QuoteEnd = x.At;
        x.QuoteMode = mode;
        statementToken();
    } else if (c == u'"' || DollarQuoteAt(p, x.TokenStart) > 0) {
        x.At = LiteralEnd(p, false);
        statementToken();
    } else if (c == u'\\' && p + 1 < n && s[p + 1] == u';') {
        // psql puts the ";" into the statement and sends it with the ones after it: each COPY
        // from STDIN among them reads its rows in turn after the last.
        x.Group = std::max(x.Group, 0) + (x.Stmt == 1 + cpStdin ? 1 : 0);
        x.Stmt = 0;
        x.At = p + 2;
        return;
    } else if (c == u'\\' && p + 1 < n && s[p + 1] == u':') {
        x.At = p + 2; // psql puts the character into the statement
        statementToken();
        return;
    } else if (c == u'\\') {
        const TMeta m = MetaAt(p, x.Ifs);
        step.Boundary = true;
        if (m.Name == u"if")
            ++x.Ifs;
        step.Restart = x.Ifs > 0 && (m.Name == u"else" || m.Name == u"elif" || m.Name == u"endif");
        if (m.Name == u"endif" && x.Ifs > 0)
            --x.Ifs;
        int sections = 0;
        const bool discard = m.Name == u"r" || m.Name == u"reset";
        bool sends = discard;
        for (const char *k : {"g", "gx", "gset", "gexec", "gdesc", "crosstabview", "watch"})
            sends = sends || m.Name == QLatin1String(k);
        if (sends) {
            if (!discard && m.Name != u"gdesc")
                sections = std::max<int>(x.Group, 0) + (x.Stmt == 1 + cpStdin ? 1 : 0);
            x.Stmt = 0;
            x.Group = -1;
        }
        // \copy ... from stdin (or stdout) reads its rows from the lines after it.
        if (IsCopyName(m.Name) && CopyMetaReadsRows(QStringView(s).mid(p, m.TextEnd - p)))
            sections = 1;
        const qsizetype rows = sections > 0 && m.LineEnd < n ? RowsAfter(m.LineEnd, sections) : m.LineEnd;
        if (rows != m.LineEnd) {
            x.At = rows;
            step.Resume = m.LineEnd; // the COPY refused before its rows: psql reads them as SQL
        } else if (m.Resume < m.LineEnd && !RestIsBlank(m.Resume, m.LineEnd)) {
            if (!m.MayFail) {
                x.At = m.Resume;
            } else {
                x.At = m.LineEnd;
                step.Resume = m.Resume;
            }
        } else {
            x.At = m.LineEnd;
        }
    } else if (c == u';') {
        step.Boundary = true;
        const int sections = std::max<int>(x.Group, 0) + (x.Stmt == 1 + cpStdin ? 1 : 0);
        x.At = sections > 0 ? CopyRowsAfter(p, sections) : p + 1;
        if (x.At != p + 1)
            step.Resume = p + 1; // the COPY refused before its rows: psql reads them as SQL
        x.Stmt = 0;
        x.Group = -1;
    } else if (c == u':' && x.Stmt == 1 + cpFrom && p + 1 < n && IsVariableChar(s[p + 1].unicode())) {
        // COPY ... FROM :source: the variable may stand for STDIN.
        qsizetype e = p + 1;
        while (e < n && IsVariableChar(s[e].unicode()))
            ++e;
        x.Stmt = 1 + cpStdin;
        x.At = e;
        return;
    } else if (IsTagChar(c) && StartsToken(p, x.TokenStart)) {
        qsizetype e = p + 1;
        while (e < n && IsTagChar(s[e].unicode()))
            ++e;
        const QStringView w = QStringView(s).mid(p, e - p);
        switch (x.Stmt) {
        case 0:
            x.Stmt = SameWord(w, "COPY") ? 1 + cpCopy : 1;
            break;
        case 1 + cpCopy:
            if (SameWord(w, "FROM"))
                x.Stmt = 1 + cpFrom;
            break;
        case 1 + cpFrom:
            x.Stmt = SameWord(w, "STDIN") || SameWord(w, "STDOUT") ? 1 + cpStdin : 1 + cpCopy;
            break;
        default:
            break;
        }
        x.At = e;
        return;
    } else {
        if (!IsWs(c))
            statementToken();
        x.At = p + 1;
        return;
    }
    x.TokenStart = x.At;
}

// Whether the readings stand at the same place in the same state: outside every constant, name
// and comment, in the same statement, with the same constant (if any) that a next one would
// continue, and where a token starts for all or for none.
bool TFormatter::Together(const QList<TLexer> &Lexers) const
{
    const TLexer &a = Lexers.first();
    if (a.At >= n)
        return false;
    auto pending = [&](const TLexer &x) {
        return x.QuoteEnd >= 0 && RestIsBlank(x.QuoteEnd, x.At) ? int(x.QuoteMode) : -1;
    };
    const bool tokenStart = a.At == 0 || !IsNameChar(s[a.At - 1].unicode());
    for (const TLexer &x : Lexers) {
        if (x.At != a.At || x.Stmt != a.Stmt || x.Group != a.Group || pending(x) != pending(a))
            return false;
        if (!tokenStart && x.TokenStart != x.At)
            return false;
    }
    return true;
}

// The stretch from the quote at From that the server may read in two ways (with backslashes
// escaping and without): every reading is followed, constant by constant, until all stand
// together again (see Together). Where a reading passes the end of a statement or a
// meta-command, the statements after it may have changed the setting (a SET inside the stretch
// is not seen as one), so from there it goes on both ways; where a meta-command may fail, psql
// may read on after it or at the next line, and both are followed.
TFormatter::TTwoWay TFormatter::TwoWayEnd(qsizetype From) const
{
    TLexer start;
    start.Stmt = StmtStart ? 1 : Copy == cpNone ? 1 : qint8(1 + Copy);
    start.Ifs = int(IfBuffer.size());
    start.Group = GroupCopies;
    auto first = [&](TEscapes Plain) {
        TLexer x = start;
        x.At = x.QuoteEnd = x.TokenStart = LiteralEnd(From, Plain == escYes);
        x.Plain = x.QuoteMode = Plain;
        if (x.Stmt == 1 + cpFrom)
            x.Stmt = 1 + cpCopy;
        return x;
    };
    return Converge({first(escYes), first(escNo)}, From);
}

// The readings of psql and the server that the formatter follows from the place At, with the
// state the text before it left: one for each way the constants may read.
QList<TFormatter::TLexer> TFormatter::ReadingsHere(qsizetype At) const
{
    TLexer x;
    x.At = x.TokenStart = At;
    // Right after a \; psql's buffer holds the statements before it, and a new one starts.
    x.Stmt = !InBuffer || (StmtStart && GroupCopies >= 0) ? 0 : Copy == cpNone ? 1 : qint8(1 + Copy);
    x.Group = GroupCopies;
    x.Ifs = int(IfBuffer.size());
    QList<TLexer> r;
    for (TEscapes plain : {escNo, escYes}) {
        const bool wanted = Strings.Reading() == TkvStringReading::rdEither ||
                            (plain == escYes) == (Strings.Reading() == TkvStringReading::rdEscapes);
        if (wanted) {
            x.Plain = plain;
            r << x;
        }
    }
    return r;
}

// Where the readings Lexers (each at its own place) all stand together again at or past From (see
// Together), or the text's end: each is followed, the one behind first. Where a reading passes
// the end of a statement or a meta-command, the statements after it may have changed the setting
// (a SET inside the stretch is not seen as one), so from there it goes on both ways; where a
// meta-command may fail, psql may read on after it or at the next line, and both are followed.
TFormatter::TTwoWay TFormatter::Converge(QList<TLexer> lexers, qsizetype From) const
{
    // Readings that stand in the same state go on as one; more than this many apart, and the rest
    // of the text is copied as it stands.
    constexpr qsizetype kMaxReadings = 16;
    TTwoWay r;
    for (;;) {
        qsizetype behind = 0;
        for (qsizetype i = 0; i < lexers.size(); ++i) {
            if (lexers[i].At >= n) {
                r.End = n;
                r.Boundary = true;
                return r;
            }
            if (lexers[i].At < lexers[behind].At)
                behind = i;
        }
        if (lexers[behind].At >= From && Together(lexers)) {
            r.End = lexers.first().At;
            r.Reading = lexers.first();
            return r;
        }
        TLexStep step;
        LexStep(lexers[behind], step);
        const TLexer moved = lexers[behind];
        if (step.Boundary) {
            r.Boundary = true;
            TLexer other = moved;
            other.Plain = moved.Plain == escYes ? escNo : escYes;
            if (!lexers.contains(other))
                lexers.append(other);
        }
        if (step.Resume >= 0) {
            TLexer on = moved;
            on.At = on.TokenStart = step.Resume;
            if (!lexers.contains(on))
                lexers.append(on);
        }
        if (step.Restart && moved.Stmt != 0) {
            TLexer anew = moved;
            anew.Stmt = 0;
            anew.Group = -1;
            if (!lexers.contains(anew))
                lexers.append(anew);
        }
        for (qsizetype i = 0; i < lexers.size(); ++i)
            if (i != behind && lexers[i] == moved) {
                lexers.removeAt(behind);
                break;
            }
        if (lexers.size() > kMaxReadings) {
            r.End = n;
            r.Boundary = true;
            return r;
        }
    }
}

// After a stretch copied as it stands up to Two.End (Pos at its last character): the statements
// in it are not known to the reading of the constants; the layout goes on in the state the
// readings stand in there, and where one of them may end the stretch in a "--" comment or a
// meta-command, its line break stays.
void TFormatter::AfterStretch(const TTwoWay &Two)
{
    const qsizetype e = Two.End;
    Strings.Unreadable(Two.Boundary);
    LastQuoteEnd = Two.Reading.QuoteEnd >= 0 && RestIsBlank(Two.Reading.QuoteEnd, e) ? Two.Reading.QuoteEnd : -1;
    LastQuoteMode = Two.Reading.QuoteMode;
    if (Two.Boundary && e < n) {
        // A statement the layout did not see began inside the stretch: the text after it is
        // laid out as the statements between blocks are, with its own line breaks.
        FlushPending();
        LeaveStatement();
        if (Two.Reading.Stmt == 0) {
            StatementBoundary();
        } else {
            StmtStart = false;
            StmtProcedural = false;
            Copy = Two.Reading.Stmt > 1 ? TCopy(Two.Reading.Stmt - 1) : cpNone;
        }
        InBuffer = Two.Reading.Stmt != 0 || Two.Reading.Group >= 0;
        GroupCopies = Two.Reading.Group;
    }
    if (e < n && (s[e] == u'\n' || s[e] == u'\r')) {
        FlushPending();
        if (!AtLineStart) {
            // Not BreakLine: blanks at the end of the stretch are its own (the argument of a
            // meta-command, a quoted text left open).
            Out += u'\n';
            AtLineStart = true;
            IndentOnly = false;
        }
        Pos = s[e] == u'\r' && e + 1 < n && s[e + 1] == u'\n' ? e + 1 : e;
        Gap = GapNewline = true;
    }
}

void TFormatter::CopyLiteral(bool toPend, bool wantBlank)
{
    const char16_t q = s[Pos].unicode();
    const bool quote = q == u'\'';
    ContinueLiteral = quote && StepWord.isEmpty() && LastQuoteEnd >= 0 && ContinuesLiteral(LastQuoteEnd, Pos, true);
    // The continuation of a constant is read as the constant it continues (E'a'\n'b\'c').
    const qsizetype tokenStart = StepWord.isEmpty() ? Pos : Pos - StepWord.size();
    TEscapes mode = !quote ? escNo : ContinueLiteral ? LastQuoteMode : EscapeMode(Pos, tokenStart);
    // Across a meta-command the server continues the constant, and psql, which finds where the
    // statement ends, reads a new one: where the two read backslashes otherwise, both readings
    // are followed.
    if (ContinueLiteral && !ContinuesLiteral(LastQuoteEnd, Pos, false) && EscapeMode(Pos, tokenStart) != mode)
        mode = escEither;
    qsizetype e = LiteralEnd(Pos, mode == escYes);
    const bool inBody = BlockIndent > 0;
    LastWord = QStringView(); // a quoted name stands between the words around it
    if (Copy == cpFrom)
        Copy = cpCopy; // COPY ... FROM 'file'
    if (mode == escEither && e != LiteralEnd(Pos, true)) {
        // Where the constant ends depends on how the server reads it: everything up to the place
        // where all readings stand together again is copied as it stands, and the statements in
        // it (if any ended there) can no longer be followed.
        const TTwoWay two = TwoWayEnd(Pos);
        e = two.End;
        Emit(QStringView(s).mid(Pos, e - Pos), wantBlank, toPend);
        Pos = e - 1;
        AfterStretch(two);
        return;
    }
    if (q == u'$') {
        // A dollar-quoted constant is a constant like any other: the body of a routine, a DO
        // block or a value.
        Strings.Constant(QStringView(s).mid(Pos, e - Pos), false, inBody);
    } else {
        // As written, with its prefix: a setting's value, a savepoint's name.
        const qsizetype from = Pos - PrefixLen(Pos, tokenStart);
        const QStringView text = QStringView(s).mid(from, e - from);
        if (quote)
            Strings.Constant(text, ContinueLiteral, inBody);
        else
            Strings.Name(text, inBody);
    }
    Emit(QStringView(s).mid(Pos, e - Pos), wantBlank, toPend);
    Pos = e - 1;
    LastQuoteEnd = quote && e > 0 && s[e - 1] == u'\'' ? e : -1;
    LastQuoteMode = mode;
}

// ---- keywords ----

TFormatter::TKeywordResult TFormatter::ProcKeyword(QStringView w)
{
    const qsizetype after = Pos; // the delimiter after the word
    auto emitKw = [&] { Emit(KeywordCase(w), false, false); };
    if (SameWord(w, "CREATE")) {
        LineBreakIfNeeded();
        BlockIndent = StmtIndent = 0;
        AfterCreate = true;
        InDeclare = InException = ForSeen = WhileSeen = CursorSeen = false;
        FirstWhen = true;
        return kwNone;
    }
    if (SameWord(w, "DECLARE")) {
        InDeclare = true;
        LineBreakIfNeeded();
        if (!AfterCreate) {
            WriteIndent();
            Indent(1);
        }
        emitKw();
        BreakAfter(after);
        StmtStart = true;
        return kwConsumed;
    }
    const bool is = SameWord(w, "IS");
    if (is && CursorSeen && BlockIndent == 0) {
        CursorSeen = false;
        WriteIndent();
        return kwNone;
    }
    // BEGIN of a transaction and the IS of a condition are ordinary words.
    const bool begin = SameWord(w, "BEGIN") && !TransactionBeginAt(after);
    if (begin || (is && BlockIndent == 0 && !CursorSeen && !PredicateIsAt(after))) {
        LineBreakIfNeeded();
        if (AfterCreate) {
            BlockIndent = 0;
            if (begin)
                AfterCreate = false;
        } else if (InDeclare) {
            Indent(-1);
            WriteIndent();
        } else
            WriteIndent();
        InDeclare = false;
        emitKw();
        BreakAfter(after);
        Indent(1);
        StmtStart = true;
        return kwConsumed;
    }
    if (SameWord(w, "EXCEPTION")) {
        InException = true;
        FirstWhen = true;
        LineBreakIfNeeded();
        Indent(-1);
        WriteIndent();
        emitKw();
        BreakAfter(after);
        Indent(1);
        StmtStart = true;
        return kwConsumed;
    }
    if (SameWord(w, "END")) {
        LineBreakIfNeeded();
        Indent(-1);
        if (InException && !FirstWhen && !NextWordIs(after, "IF") && !NextWordIs(after, "LOOP"))
            Indent(-1);
        WriteIndent();
        emitKw();
        return kwConsumed;
    }
    const bool ifWord = SameWord(w, "IF");
    const bool loop = SameWord(w, "LOOP");
    if ((ifWord || loop) && TrimmedOutEndsWith("END")) {
        Emit(KeywordCase(w), true, false);
        const qsizetype p = SkipBlanks(after);
        if (p < n && s[p] == u';') {
            Emit(u";", false, false);
            Pos = p;
            BreakAfter(p + 1);
            StatementBoundary();
            return kwDelimiterDone;
        }
        BreakAfter(after);
        return kwConsumed;
    }
    if (loop && (ForSeen || WhileSeen)) {
        ForSeen = WhileSeen = false;
        WriteIndent();
        Indent(1);
        StmtStart = StmtProcedural;
        emitKw();
        if (!AtLineEnd(after)) {
            BreakLine(); // the next text gets the indent, as it would at a line start of the source
        }
        return kwConsumed;
    }
    if (ifWord || loop) {
        LineBreakIfNeeded();
        WriteIndent();
        if (loop) {
            Indent(1);
            StmtStart = StmtProcedural;
        }
        emitKw();
        if (loop && !AtLineEnd(after)) {
            BreakLine(); // the next text gets the indent, as it would at a line start of the source
        }
        return kwConsumed;
    }
    const bool elseWord = SameWord(w, "ELSE");
    if (elseWord || SameWord(w, "ELSIF")) {
        LineBreakIfNeeded();
        Indent(-1);
        WriteIndent();
        emitKw();
        if (elseWord) {
            BreakAfter(after);
            Indent(1);
            StmtStart = StmtProcedural;
        }
        return kwConsumed;
    }
    if (SameWord(w, "FOR")) {
        ForSeen = true;
        return kwNone;
    }
    if (SameWord(w, "WHILE")) {
        WhileSeen = true;
        return kwNone;
    }
    if (SameWord(w, "CURSOR")) {
        CursorSeen = true;
        return kwNone;
    }
    if (SameWord(w, "THEN")) {
        Emit(KeywordCase(w), false, false);
        Indent(1);
        BreakAfter(after);
        StmtStart = StmtProcedural;
        return kwConsumed;
    }
    if (SameWord(w, "WHEN") && InException) {
        if (FirstWhen)
            FirstWhen = false;
        else
            Indent(-1);
    }
    return kwNone;
}

TFormatter::TKeywordResult TFormatter::StmtKeyword(QStringView w, bool joinPending)
{
    auto keyword = [&](const QString &k) {
        FlushPending();
        NewLine();
        Raw(PadKeyword(k));
    };
    if (SameWord(w, "SELECT")) {
        FlushPending();
        Clause = 1;
        if (!Out.isEmpty())
            NewLine();
        Raw(PadKeyword(KeywordCase(w)));
        ParenDepth = 0;
        Mode = 1;
        return kwConsumed;
    }
    if (SameWord(w, "FROM") && (Mode == 1 || Mode == 4)) {
        Clause = 5;
        keyword(KeywordCase(w));
        return kwConsumed;
    }
    if (SameWord(w, "WHERE")) {
        Clause = 6;
        keyword(KeywordCase(w));
        BetweenPending = false;
        return kwConsumed;
    }
    if (SameWord(w, "AND")) {
        Clause = 6;
        return kwNone;
    }
    if (SameWord(w, "OR") && (Mode == 1 || Mode == 3 || Mode == 4)) {
        Clause = 6;
        return kwNone;
    }
    // GROUP and ORDER start their clause only before BY (not in WITHIN GROUP (...)).
    const bool group = SameWord(w, "GROUP");
    if ((group || SameWord(w, "ORDER")) && Mode == 1 && NextWordIs(Pos, "BY", false)) {
        Clause = group ? 7 : 9;
        const qsizetype by = NextWordPos(Pos, false);
        keyword(KeywordCase(w) + u' ' + KeywordCase(QStringView(s).mid(by, 2)));
        ByPending = true;
        return kwConsumed;
    }
    if (SameWord(w, "BY") && ByPending && (Mode == 1 || Mode == 3) && (Clause == 7 || Clause == 9)) {
        ByPending = false; // written with GROUP or ORDER
        return kwConsumed;
    }
    if (SameWord(w, "HAVING") && Mode == 1) {
        Clause = 8;
        keyword(KeywordCase(w));
        return kwConsumed;
    }
    if ((SameWord(w, "RIGHT") || SameWord(w, "LEFT") || SameWord(w, "INNER") || SameWord(w, "OUTER") ||
         SameWord(w, "FULL") || SameWord(w, "CROSS")) &&
        Mode == 1) {
        FlushPending();
        if (joinPending) {
            // The trailing blank keeps the blank step from looking ahead (and ending the join).
            Blank();
            Raw(QString(KeywordCase(w) + u' '));
        } else {
            NewLine();
            Raw(PadKeyword(KeywordCase(w)));
        }
        JoinPending = true;
        return kwConsumed;
    }
    if (SameWord(w, "JOIN") && Mode == 1) {
        FlushPending();
        if (joinPending) {
            Blank();
            Raw(QString(KeywordCase(w) + u' '));
        } else {
            NewLine();
            Raw(PadKeyword(KeywordCase(w)));
        }
        JoinPending = false;
        return kwConsumed;
    }
    if (SameWord(w, "INSERT") && NextWordIs(Pos, "INTO", false)) {
        Clause = 3;
        const qsizetype into = NextWordPos(Pos, false);
        keyword(KeywordCase(w) + u' ' + KeywordCase(QStringView(s).mid(into, 4)));
        InInsParen = false;
        Mode = 2;
        IntoPending = true;
        return kwConsumed;
    }
    if (SameWord(w, "INTO") && Mode == 2 && IntoPending) {
        IntoPending = false; // written with INSERT
        return kwConsumed;
    }
    if (SameWord(w, "VALUES") && Mode == 2) {
        Clause = 4;
        keyword(KeywordCase(w));
        InInsParen = false;
        return kwConsumed;
    }
    if (SameWord(w, "UPDATE") && !TrimmedOutEndsWith("FOR")) {
        Clause = 5;
        keyword(KeywordCase(w));
        Mode = 3;
        return kwConsumed;
    }
    if (SameWord(w, "SET") && Mode == 3) {
        Clause = 2;
        keyword(KeywordCase(w));
        return kwConsumed;
    }
    if (SameWord(w, "DELETE")) {
        Clause = 5;
        keyword(KeywordCase(w));
        Mode = 4;
        return kwConsumed;
    }
    if (SameWord(w, "UNION")) {
        Clause = 1;
        keyword(KeywordCase(w));
        Mode = 1;
        return kwConsumed;
    }
    if (SameWord(w, "FOR") && (Mode == 1 || Mode == 3)) {
        keyword(KeywordCase(w));
        return kwConsumed;
    }
    return kwNone;
}

// ---- the clause rules ----

void TFormatter::Comma()
{
    if ((ParenDepth > 0 && !InInsParen) || o.ItemReturn == 1) {
        Emit(u",", false, false);
        Raw(u" ");
    } else if (o.CommaPos == 1) {
        Emit(u",", false, false);
        bool broke = false;
        if (IsCommentNextOnLine(Pos + 1))
            broke = CopyCommentAt(SkipBlanks(Pos + 1));
        // No continuation line where nothing follows (also after a comment left open to the end).
        if (!broke && NextNonWs(Pos + 1) < n)
            ContLine();
    } else {
        // A comment after the comma stays on the line of the item before it (not one that runs
        // to the end of the text: the comma would end up inside it). After an empty item it
        // follows its comma, so that it is not moved across the comma before it.
        const qsizetype p = SkipBlanks(Pos + 1);
        auto closedComment = [&](qsizetype q) {
            bool ok = true;
            if (CommentAt(q) && s[q] == u'/')
                BlockCommentEnd(q, &ok);
            return CommentAt(q) && ok;
        };
        if (closedComment(p) && LastOutChar() != u',') {
            CopyCommentAt(p);
            // Comments right after it stay before the comma too, as they stand in the source.
            for (qsizetype q = NextNonWs(Pos + 1); q < n && closedComment(q); q = NextNonWs(Pos + 1))
                CopyCommentAt(q);
        }
        ContLine();
        Emit(u",", false, false);
    }
}

void TFormatter::ItemStep(QStringView w, char16_t c)
{
    // Whatever follows a ")" in these clauses gets a blank in front.
    bool blankFirst = LastOutChar() == u')';
    if (!w.isEmpty()) {
        Emit(WordCase(w), blankFirst, false);
        blankFirst = false;
    }
    switch (c) {
    case 0:
    case u';':
        break;
    case u',':
        if (blankFirst)
            Blank();
        Comma();
        break;
    case u'(':
        if (Clause == 3) { // the column list of INSERT starts its own line
            if (!AtLineStart)
                BreakLine();
            Out += IndentBlanks();
            Out += PadKeyword(Blanks(7));
            AtLineStart = false;
            Emit(u"(", false, false);
        } else
            Emit(u"(", blankFirst, false);
        break;
    case u')':
        Emit(u")", blankFirst && Clause != 3, false);
        // The column list ends its line (also where the source goes on after it on the next
        // line); a comment after it is copied onto the line first.
        if (Clause == 3 && !IsCommentNextOnLine(Pos + 1))
            BreakLine();
        break;
    case u' ':
        Gap = true;
        // No blank before a comma: the comma is laid out by its own rule (and may break the line).
        if (!AtLineStart && LastOutChar() != u' ' && LastOutChar() != u',' &&
            (IsPlainNext() || (ParenDepth > 0 && !IsCommaNext(Pos + 1))))
            Blank();
        break;
    case u'\r':
        Gap = true;
        break;
    case u'\n':
        Gap = GapNewline = true;
        if (IsCommentNext(Pos + 1))
            BreakBeforeCommentLine();
        else if (!AtLineStart && LastOutChar() != u' ' && LastOutChar() != u',' &&
                 NextNonWs(Pos + 1) < n && !IsCommaNext(Pos + 1) && !IsClauseStart(Pos + 1))
            Blank();
        break;
    default:
        if (LiteralStart(c))
            CopyLiteral(false, blankFirst);
        else if (CommentAt(Pos))
            CopyCommentAt(Pos);
        else
            Emit(QStringView(s).mid(Pos, 1), blankFirst, false);
        break;
    }
}

void TFormatter::SetStep(QStringView w, char16_t c)
{
    auto wantBlank = [&] {
        const char16_t l = PendLast();
        if (l == u'-') {
            // A minus after an operand subtracts and stands apart (c - 50); a sign stays with
            // its number (= -50).
            qsizetype k = Pend.size() - 2;
            while (k >= 0 && Pend[k] == u' ')
                --k;
            const char16_t b = k >= 0 ? Pend[k].unicode() : char16_t(0);
            return b == u')' || b == u'\'' || b == u'"' || (IsWordChar(b) && !IsOpChar(b));
        }
        return !(l == 0 || l == u' ' || l == u'(' || l == u'/' || l == u'<' || l == u'>');
    };
    if (!w.isEmpty())
        Emit(WordCase(w), wantBlank(), true);
    switch (c) {
    case 0:
    case u';':
        break;
    case u' ':
    case u'\r':
        Gap = true;
        break;
    case u'\n':
        Gap = GapNewline = true;
        if (IsCommentNext(Pos + 1)) { // a comment line keeps a line of its own
            FlushPending();
            BreakBeforeCommentLine();
        }
        break;
    case u',':
        FlushPending();
        Comma();
        break;
    case u'(':
        Emit(u"(", PendLast() == u'-' && wantBlank(), true); // c - (d)
        break;
    case u')':
        Emit(u")", false, true);
        break;
    default:
        if (LiteralStart(c))
            CopyLiteral(true, wantBlank());
        else if (CommentAt(Pos))
            CopyCommentAt(Pos);
        else
            Emit(QStringView(s).mid(Pos, 1), wantBlank(), true);
        break;
    }
}

void TFormatter::CondStep(QStringView w, char16_t c)
{
    if (!w.isEmpty()) {
        const char16_t l = PendLast();
        if (SameWord(w, "BETWEEN")) {
            BetweenPending = true;
            Emit(WordCase(w), l != u'(', true);
        } else if (SameWord(w, "AND") && BetweenPending) {
            BetweenPending = false;
            Emit(WordCase(w), !(l == u'(' || l == u')' || l == u';') && ParenDepth == 0, true);
        } else if (SameWord(w, "AND") || SameWord(w, "OR")) {
            FlushPending();
            const QString kw = KeywordCase(w);
            if (ParenDepth > 0 || o.ItemReturn == 1) {
                Blank();
                Emit(kw, false, false);
                Raw(u" ");
            } else if (o.AndPos == 1) {
                Blank();
                Emit(kw, false, false);
                if (!IsCommentNextOnLine(Pos))
                    ContLine();
            } else {
                NewLine();
                Raw(PadKeyword(kw));
            }
        } else {
            // After ")" only where the source has whitespace: f(x) stays, (a) IS NULL keeps it.
            const bool want = !(l == 0 || l == u'(' || (l == u')' && !Gap));
            Emit(WordCase(w), want, true);
        }
    }
    switch (c) {
    case 0:
    case u';':
        break;
    case u' ':
    case u'\r':
        Gap = true;
        break;
    case u'\n':
        Gap = GapNewline = true;
        if (IsCommentNext(Pos + 1)) { // a comment line keeps a line of its own
            FlushPending();
            BreakBeforeCommentLine();
        }
        break;
    case u'(':
    case u')':
    case u',':
        Emit(QStringView(s).mid(Pos, 1), false, true);
        break;
    default: {
        const char16_t l = PendLast();
        const bool want = !(l == u' ' || l == u'!' || l == u'(' || l == u'-' || l == u'/' || l == u'<' ||
                            l == u'>');
        if (LiteralStart(c))
            CopyLiteral(true, want || (Gap && l != u'('));
        else if (CommentAt(Pos))
            CopyCommentAt(Pos);
        else
            Emit(QStringView(s).mid(Pos, 1), want, true);
        break;
    }
    }
}

void TFormatter::ProcStep(QStringView w, char16_t c)
{
    if (!w.isEmpty())
        Emit(WordCase(w), false, false);
    switch (c) {
    case 0:
        break;
    case u' ':
        Gap = true;
        if (!AtLineStart && !IndentOnly && !Out.isEmpty() && !EndsWithOwnBlank())
            Out += u' ';
        break;
    case u'\r':
        if (Pos + 1 < n && s[Pos + 1] == u'\n') {
            Gap = true;
            break;
        }
        [[fallthrough]];
    case u'\n':
        Gap = GapNewline = true;
        if (!Out.isEmpty())
            BreakLine();
        break;
    default:
        if (LiteralStart(c))
            CopyLiteral(false, false);
        else if (CommentAt(Pos))
            CopyCommentAt(Pos);
        else
            Emit(QStringView(s).mid(Pos, 1), false, false);
        break;
    }
}

void TFormatter::StatementEnd()
{
    FlushPending();
    if (SemicolonAlone(Pos)) {
        while (!Out.isEmpty() && Out.back() == u' ')
            Out.chop(1);
        if (!Out.isEmpty() && Out.back() != u'\n')
            Out += u'\n';
        Out += u';';
        AtLineStart = false;
        Gap = GapNewline = false;
    } else {
        // A ";" that would start a line stands at its start, as a ";" alone on a source line does.
        qsizetype b = Out.size();
        while (b > 0 && Out[b - 1] == u' ')
            --b;
        if (AtLineStart || (b < Out.size() && b > 0 && Out[b - 1] == u'\n')) {
            Out.truncate(b);
            AtLineStart = false; // written without an indent
        }
        Emit(u";", false, false);
    }
    LeaveStatement();
}

// Back at the procedural level after a statement of SQL.
void TFormatter::LeaveStatement()
{
    Mode = 0;
    Clause = 0;
    CursorSeen = JoinPending = BetweenPending = IntoPending = ByPending = false;
    ParenDepth = 0;
    InInsParen = false;
}

// A psql meta-command: a backslash outside quotes and comments (other than \; and \:, which put
// their character into the statement) starts one (see MetaAt). psql reads it, not the server: it
// is copied as it stands, on its own line when it stood alone on its line, and its line ends
// after it. Commands after it on its line (after "\\" or not) follow it there, each read in turn.
// Where psql reads SQL after it ("\\" after \echo) and a statement starts there, that is laid
// out as SQL. Otherwise the SQL after it stays on its line as written: in an open statement psql
// joins it to the statement's last line (with no line break where the command starts its line,
// so after a "--" comment it is part of the comment for the server); and where the command may
// fail, psql then throws the rest of the line away. Both are followed from there to where they
// stand together again. \g and its kin send the statement before them, which ends there (or,
// with no statement, send the one sent last again); \r throws it away. The data lines of \copy
// ... from stdin, and of each COPY ... FROM STDIN sent by \g, follow the line.
void TFormatter::MetaCommand()
{
    FlushPending();
    const bool chain = MetaChain;
    MetaChain = false;
    const qsizetype at = Pos;
    const TMeta m = MetaAt(Pos, int(IfBuffer.size()));
    const qsizetype e = m.LineEnd;
    const qsizetype end = LineTextEnd(Pos, e);
    const bool after = m.Resume < end && !RestIsBlank(m.Resume, end);
    const qsizetype r = after ? SkipBlanks(m.Resume) : end;
    const bool nextCommand = after && s[r] == u'\\' && !(r + 1 < end && (s[r + 1] == u';' || s[r + 1] == u':'));
    const bool commentAfter = after && !nextCommand && s[r] == u'-' && CommentAt(r);
    const bool sqlAfter = after && !nextCommand && !commentAfter;
    const bool open = InBuffer;
    const bool readOn = sqlAfter && !m.MayFail && !open;
    qsizetype b = Pos;
    while (b > 0 && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\f'))
        --b;
    const bool alone = b == 0 || s[b - 1] == u'\n' || s[b - 1] == u'\r';
    if (!chain) {
        qsizetype o = Out.size();
        while (o > 0 && Out[o - 1] == u' ')
            --o;
        if (o == 0 || Out[o - 1] == u'\n')
            Out.truncate(o); // a line of the layout that holds only its indent: the command starts it
        else if (alone)
            BreakLine();
        else if (Gap)
            Blank();
        if (alone && sqlAfter && open)
            Out += QStringView(s).mid(b, Pos - b); // whether it starts its line, as written
    }
    const qsizetype textEnd = nextCommand ? r : readOn ? m.TextEnd : sqlAfter ? m.Resume : end;
    const QStringView text = QStringView(s).mid(Pos, textEnd - Pos);
    Out += text;
    AtLineStart = IndentOnly = false;
    Gap = GapNewline = !readOn; // what psql reads on with follows the command as written
    const QStringView name = m.Name;
    auto named = [&](std::initializer_list<const char *> names) {
        for (const char *k : names)
            if (name == QLatin1String(k))
                return true;
        return false;
    };

    int sections = 0; // sets of rows read from the lines after this one
    const bool discard = named({"r", "reset"});
    const bool sends = discard || named({"g", "gx", "gset", "gexec", "gdesc", "crosstabview", "watch"});
    if (IsCopyName(name) && CopyMetaReadsRows(QStringView(s).mid(at, m.TextEnd - at)))
        sections = 1;
    if (sends && !discard) {
        if (InBuffer) {
            const bool run = !named({"gdesc"});
            const int rows = std::max(GroupCopies, 0) + (Copy == cpStdin ? 1 : 0);
            LastRows = rows;
            LeaveStatement();
            if (run)
                sections += rows;
            else
                Strings.Discard(true); // described, not run
            StatementBoundary();
        } else if (!named({"gdesc"})) {
            // Without a statement psql sends the one it sent last again.
            sections += LastRows;
            Strings.Repeat();
        }
        if (named({"gexec"}))
            Strings.Forget(); // the statements its rows hold
    } else if (discard && InBuffer) {
        Strings.Discard(false);
        LeaveStatement();
        StatementBoundary();
    }
    if (named({"c", "connect"})) {
        Strings.NewSession();
    } else if (named({"i", "ir", "include", "include_relative"})) {
        Strings.Forget();
    } else if (named({"if"})) {
        Strings.Branch(TkvStringReading::brIf);
        IfBuffer.push_back(InBuffer);
    } else if (named({"elif", "else", "endif"})) {
        Strings.Branch(named({"elif"}) ? TkvStringReading::brElif
                       : named({"else"}) ? TkvStringReading::brElse
                                         : TkvStringReading::brEndif);
        if (!IfBuffer.empty()) {
            // Text the branch began, psql throws away where the branch was not taken: what follows
            // starts a statement of its own (a COPY after it reads its rows).
            if (!IfBuffer.back() && InBuffer)
                RestartStatement();
            if (named({"endif"}))
                IfBuffer.pop_back();
        }
    } else if (named({"set", "unset"})) {
        // psql sends the statements otherwise with AUTOCOMMIT off (a BEGIN before them) or
        // ON_ERROR_ROLLBACK on (a savepoint around each).
        qsizetype i = at + 1 + name.size();
        while (i < end && IsWs(s[i].unicode()))
            ++i;
        qsizetype j = i;
        while (j < end && !IsWs(s[j].unicode()) && s[j] != u'\\')
            ++j;
        const QStringView var = QStringView(s).mid(i, j - i);
        if (var == u"AUTOCOMMIT" || var == u"ON_ERROR_ROLLBACK")
            Strings.Lose();
    }

    if (nextCommand) {
        // The next command of the line follows as written; the rows come after the line.
        ChainRows += sections;
        MetaChain = true;
        Gap = GapNewline = false;
        Pos = r - 1;
        return;
    }
    sections += ChainRows;
    ChainRows = 0;
    if (readOn) {
        Pos = m.TextEnd - 1;
        return;
    }
    if (sqlAfter) {
        if (sections > 0) {
            // Rows follow the line, and SQL after them: the rest of the text stays as written.
            Out += QStringView(s).mid(m.Resume);
            Strings.Unreadable(true);
            Pos = n - 1;
            return;
        }
        QList<TLexer> readings = ReadingsHere(m.Resume);
        if (m.MayFail)
            readings += ReadingsHere(e); // failing, psql throws the rest of the line away
        const TTwoWay two = Converge(readings, e);
        Out += QStringView(s).mid(m.Resume, two.End - m.Resume);
        Pos = two.End - 1;
        AfterStretch(two);
        return;
    }
    TTwoWay two;
    if (sections > 0 && e < n && !RowsReadAlike(e, RowsAfter(e, sections), two)) {
        CopyRowsTwoWays(e, two);
        return;
    }
    if (e < n) {
        Out += u'\n';
        AtLineStart = true;
    }
    Pos = e < n ? e : n - 1;
    for (int k = 0; k < sections && e < n; ++k)
        if (!CopyData(Pos))
            break;
}

// After the ";" that sends Sections COPYs from STDIN: the rest of its line (blanks and a
// comment), then the rows of each in turn. Anything else after the ";" psql would run after the
// rows: the rest of the text is copied as it stands.
void TFormatter::StatementData(int Sections)
{
    qsizetype e = Pos + 1;
    while (e < n && s[e] != u'\n')
        ++e;
    if (e >= n || RowsAfter(e, Sections) == e)
        return; // no rows follow: psql reads on
    const qsizetype end = LineTextEnd(Pos + 1, e);
    const qsizetype r = SkipBlanks(Pos + 1);
    if (r < end && !CommentAt(r)) {
        Out += QStringView(s).mid(Pos + 1);
        Strings.Unreadable(true);
        Pos = n - 1;
        return;
    }
    TTwoWay two;
    if (!RowsReadAlike(Pos + 1, RowsAfter(e, Sections), two)) {
        CopyRowsTwoWays(Pos + 1, two);
        return;
    }
    Out += QStringView(s).mid(Pos + 1, end - Pos - 1);
    AtLineStart = IndentOnly = false;
    Gap = GapNewline = true;
    Pos = e;
    Out += u'\n';
    AtLineStart = true;
    for (int k = 0; k < Sections; ++k)
        if (!CopyData(Pos))
            break;
}

// A COPY that the server refuses before its rows (its table is missing, its block has failed)
// leaves them to psql, which reads them as SQL from From, where a statement starts. Whether
// that reading stands at the rows' end RowsEnd outside every constant, name and comment, as the
// reading of the rows as data does: then the text after them reads alike (a statement that
// begins with the rows fails either way). Else Two is the stretch from RowsEnd up to where the
// readings stand together again. Where the rows read as SQL end a statement or hold a
// meta-command, the setting is no longer known after them; where they leave one open, psql
// sends the next statement joined to it, and it may fail.
bool TFormatter::RowsReadAlike(qsizetype From, qsizetype RowsEnd, TTwoWay &Two)
{
    QList<TLexer> readings = ReadingsHere(From);
    QList<TLexer> sql; // the readings of the rows as SQL (a meta-command in them may fail or not)
    for (TLexer &x : readings) {
        x.Stmt = 0;
        x.Group = -1;
        sql << x;
        x.At = x.TokenStart = RowsEnd;
    }
    // Alike: each stands at the rows' end, in a statement of no COPY, in no group and in the
    // same \if blocks.
    bool alike = true;
    // A reading that branches off is followed on its own, unless it comes to where the reading it
    // left stands, in the same state (a meta-command in a row that may fail or not).
    auto branch = [&](const TLexer &Off, const TLexer &Left) {
        TLexer y = Off;
        while (y.At < Left.At) {
            TLexStep step;
            LexStep(y, step);
            if (step.Resume >= 0 || step.Restart)
                break;
        }
        if (!(y == Left))
            sql << Off;
    };
    bool ends = false, open = false;
    for (qsizetype i = 0; i < sql.size() && alike; ++i) {
        TLexer x = sql[i];
        while (x.At < RowsEnd && sql.size() <= 16) {
            TLexStep step;
            const qsizetype p = x.At;
            LexStep(x, step);
            // The "\." lines that end the rows do nothing as commands.
            if (step.Boundary && (s[p] != u'\\' || MetaAt(p, x.Ifs).Name != u"."))
                ends = true;
            if (step.Resume >= 0 && step.Resume <= RowsEnd) {
                TLexer on = x;
                on.At = on.TokenStart = step.Resume;
                branch(on, x);
            }
            if (step.Restart && x.Stmt != 0) {
                TLexer anew = x;
                anew.Stmt = 0;
                anew.Group = -1;
                sql << anew;
            }
        }
        alike = x.At == RowsEnd && x.Stmt <= 1 && x.Group < 0 && x.Ifs == sql[i].Ifs && sql.size() <= 16;
        open = open || x.Stmt != 0;
    }
    if (!alike) {
        Two = Converge(readings + sql, RowsEnd);
        return false;
    }
    if (ends)
        Strings.Forget();
    if (open)
        Strings.MayFail();
    return true;
}

// The rows of a COPY from From, and the stretch after them up to Two.End that psql may read two
// ways (see RowsReadAlike), copied as they stand.
void TFormatter::CopyRowsTwoWays(qsizetype From, const TTwoWay &Two)
{
    Out += QStringView(s).mid(From, Two.End - From);
    AtLineStart = Two.End > From && s[Two.End - 1] == u'\n';
    IndentOnly = false;
    Pos = Two.End - 1;
    AfterStretch(Two);
}

// psql throws away the text of the statement open (see IfBuffer): what follows starts a new
// one, as after its end, though the text does not tell whether it was sent.
void TFormatter::RestartStatement()
{
    FlushPending();
    LeaveStatement();
    if (!StmtStart && !StmtProcedural)
        BlockIndent = StmtIndent;
    StmtStart = true;
    Copy = cpNone;
    InBuffer = false;
    GroupCopies = -1;
}

// The end of the text of the line from From to its line feed at LineFeed (or the end of the
// text): the carriage returns before the line feed are line ends, not text.
qsizetype TFormatter::LineTextEnd(qsizetype From, qsizetype LineFeed) const
{
    while (LineFeed > From && s[LineFeed - 1] == u'\r')
        --LineFeed;
    return LineFeed;
}

// The data lines psql sends for a COPY ... FROM STDIN: the lines after the line break at
// LineEnd, up to and with the line "\." (or to the end of the text where "\." is its last line),
// copied as they stand with their own line ends. False, with nothing copied, where no line "\."
// follows (see DataEnd).
bool TFormatter::CopyData(qsizetype LineEnd)
{
    const qsizetype d = DataEnd(LineEnd);
    if (d < 0)
        return false;
    const qsizetype p = d < n ? d + 1 : n;
    Out += QStringView(s).mid(LineEnd + 1, p - LineEnd - 1);
    AtLineStart = p > LineEnd + 1 ? s[p - 1] == u'\n' : AtLineStart;
    IndentOnly = false;
    Gap = GapNewline = true;
    if (p > LineEnd + 1)
        Pos = p - 1;
    return true;
}

void TFormatter::Step(char16_t c)
{
    const qsizetype wordStart = WordStart;
    QStringView w = WordStart >= 0 ? QStringView(s).mid(WordStart, Pos - WordStart) : QStringView();
    WordStart = -1;
    StepWord = w;
    if (!w.isEmpty() || (c != 0 && c != u';' && !IsWs(c) && !CommentAt(Pos)))
        InBuffer = true;
    const bool joinPending = JoinPending;
    JoinPending = false; // the words of a join stay on one line only while they follow one another
    PrevWord = LastWord;
    if (!w.isEmpty())
        LastWord = w;
    const bool inBody = BlockIndent > 0;
    // The prefix of a constant or quoted name (E'...', U&"...") is read with it; what stands
    // before the prefix in the word (the operator of ||E'...') is read on its own.
    const qsizetype prefix = (c == u'\'' || c == u'"') && !w.isEmpty() ? PrefixLen(Pos, wordStart) : 0;
    // A psql variable (:name, :'name', :"name"; not the :: of a cast): psql puts its value there.
    if (!w.isEmpty()) {
        bool variable = false;
        for (qsizetype i = 0; i < w.size() && !variable; ++i)
            if (w[i] == u':' && (i == 0 || w[i - 1] != u':')) {
                const char16_t next = i + 1 < w.size() ? w[i + 1].unicode() : c;
                variable = i + 1 < w.size() ? next != u':' && IsTagChar(next) : (next == u'\'' || next == u'"');
            }
        if (variable)
            Strings.Variable();
    }
    // The backslash of \; is psql's, not the statement's.
    const qsizetype psqlMark = c == u';' && w.endsWith(u'\\') ? 1 : 0;
    if (w.size() > prefix + psqlMark)
        Strings.Word(w.chopped(prefix + psqlMark), inBody);
    // A "-" before a number (SET ... = -0); two of them begin a comment.
    if (c == u'-' && !CommentAt(Pos))
        Strings.Minus();
    else if (c != 0 && c != u';' && !IsWs(c) && !LiteralStart(c) && !CommentAt(Pos))
        Strings.Punct(QChar(c), inBody);
    if (!w.isEmpty()) {
        CopyWord(w);
        // A label (<<name>>, also written << name >>) stands before its statement.
        qsizetype before = wordStart;
        while (before > 0 && IsWs(s[before - 1].unicode()))
            --before;
        if (StmtStart && !(before >= 2 && s[before - 1] == u'<' && s[before - 2] == u'<'))
            StatementWord(w);
        TKeywordResult r = kwNone;
        if (Mode == 0 && ProcWordActs(w)) {
            const bool head = ProcWords == pwHead;
            r = ProcKeyword(w);
            if (head && r != kwNone && !SameWord(w, "CREATE"))
                ProcWords = pwAll; // the body is open
        }
        if (r == kwNone)
            r = StmtKeyword(w, joinPending);
        if (r == kwDelimiterDone)
            return;
        if (r == kwConsumed)
            w = QStringView();
    } else if (IsWs(c))
        JoinPending = joinPending;
    if (!IsWs(c))
        JoinPending = false;
    const qsizetype delimPos = Pos;
    if (Mode == 0)
        ProcStep(w, c);
    else if (Clause == 2)
        SetStep(w, c);
    else if (Clause == 6 || Clause == 8)
        CondStep(w, c);
    else
        ItemStep(w, c);
    if (Pos != delimPos)
        return; // a literal or comment was copied whole
    if (ProcWords == pwHead && c == u'(')
        ++HeadParen;
    else if (ProcWords == pwHead && c == u')' && HeadParen > 0)
        --HeadParen;
    if (c == u'(') {
        if ((Clause == 3 || Clause == 4) && !InInsParen)
            InInsParen = true;
        else
            ++ParenDepth;
    } else if (c == u')') {
        if (ParenDepth > 0)
            --ParenDepth;
    } else if (c == u';') {
        // psql sends a ";" written \; together with the statements after it, as one query; each
        // COPY from STDIN among them reads its rows in turn after it.
        const bool grouped = Pos > 0 && s[Pos - 1] == u'\\';
        int rows = 0;
        if (grouped) {
            GroupCopies = std::max(GroupCopies, 0) + (Copy == cpStdin ? 1 : 0);
        } else {
            rows = std::max(GroupCopies, 0) + (Copy == cpStdin ? 1 : 0);
            if (InBuffer)
                LastRows = rows; // psql sends no empty statement
        }
        if (Mode != 0)
            StatementEnd();
        StatementBoundary(grouped);
        if (rows > 0)
            StatementData(rows);
    }
}

// The first word of a statement.
void TFormatter::StatementWord(QStringView w)
{
    static const char *const kProcedural[] = {"IF",  "ELSIF", "ELSE", "END",  "LOOP",     "WHILE",
                                              "FOR", "CASE",  "WHEN", "EXCEPTION", "DECLARE"};
    StmtStart = false;
    StmtIndent = BlockIndent;
    StmtProcedural = false;
    Copy = BlockIndent == 0 && SameWord(w, "COPY") ? cpCopy : cpNone;
    if (Mode != 0)
        return;
    for (const char *kw : kProcedural)
        if (SameWord(w, kw))
            StmtProcedural = true;
    if (SameWord(w, "BEGIN") && !TransactionBeginAt(Pos))
        StmtProcedural = true;
    if (SameWord(w, "DECLARE") && BlockIndent == 0 && CursorDeclarationAt(Pos))
        StmtProcedural = false; // DECLARE c CURSOR FOR ...: a statement of SQL
    HeadParen = 0;
    ProcWords = BlockIndent > 0 || StmtProcedural ? pwAll : pwNone;
    if (ProcWords == pwNone && SameWord(w, "CREATE")) {
        // CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE] FUNCTION, PROCEDURE, PACKAGE [BODY],
        // TYPE BODY, [CONSTRAINT] TRIGGER: a routine, whose head opens its body.
        qsizetype p = Pos;
        QStringView k = WordFrom(p);
        if (SameWord(k, "OR") && SameWord(WordFrom(p), "REPLACE"))
            k = WordFrom(p);
        if (SameWord(k, "EDITIONABLE") || SameWord(k, "NONEDITIONABLE"))
            k = WordFrom(p);
        if (SameWord(k, "CONSTRAINT"))
            k = WordFrom(p);
        if (SameWord(k, "FUNCTION") || SameWord(k, "PROCEDURE")) {
            ProcWords = pwHead;
            Head = hdRoutine;
        } else if (SameWord(k, "PACKAGE") || (SameWord(k, "TYPE") && SameWord(WordFrom(p), "BODY"))) {
            ProcWords = pwHead;
            Head = hdPackage;
        } else if (SameWord(k, "TRIGGER")) {
            ProcWords = pwHead;
            Head = hdTrigger;
        }
    }
}

// Whether the word w (the delimiter after it at Pos) may act as a word of procedural code here.
// The words that open a block (DECLARE, BEGIN, IS, EXCEPTION) act only where a block can begin;
// the others only lay out the statement they stand in, which ends at the indent it began at.
bool TFormatter::ProcWordActs(QStringView w) const
{
    if (ProcWords == pwAll)
        return true;
    const bool begin = SameWord(w, "BEGIN"), declare = SameWord(w, "DECLARE"), is = SameWord(w, "IS");
    if (!begin && !declare && !is && !SameWord(w, "EXCEPTION"))
        return true;
    if (ProcWords == pwNone || HeadParen > 0)
        return false;
    auto after = [&](std::initializer_list<const char *> words) {
        for (const char *k : words)
            if (SameWord(PrevWord, k))
                return true;
        return false;
    };
    switch (Head) {
    case hdRoutine:
        if (begin) {
            qsizetype p = Pos;
            return SameWord(WordFrom(p), "ATOMIC");
        }
        return is && !after({"FUNCTION", "PROCEDURE"});
    case hdPackage:
        return is && !after({"PACKAGE", "BODY"});
    case hdTrigger:
        return (begin || declare) && after({"ROW", "STATEMENT"});
    }
    return false;
}

// The word or quoted name at or after p, past whitespace and comments (empty where none
// stands there); p moves past it.
QStringView TFormatter::WordFrom(qsizetype &p) const
{
    p = SkipSpace(p);
    if (p >= n)
        return {};
    const qsizetype from = p;
    if (s[p] == u'"')
        p = LiteralEnd(p, false);
    else
        while (p < n && IsWordChar(s[p].unicode()))
            ++p;
    return QStringView(s).mid(from, p - from);
}

// Whether the DECLARE before from declares a cursor of SQL (DECLARE name [BINARY] [SCROLL] ...
// CURSOR), not the declarations of a block.
bool TFormatter::CursorDeclarationAt(qsizetype from) const
{
    qsizetype p = from;
    if (WordFrom(p).isEmpty())
        return false;
    for (int k = 0; k < 6; ++k) {
        const QStringView w = WordFrom(p);
        if (SameWord(w, "CURSOR"))
            return true;
        bool option = false;
        for (const char *o : {"BINARY", "INSENSITIVE", "ASENSITIVE", "SENSITIVE", "NO", "SCROLL"})
            option = option || SameWord(w, o);
        if (!option)
            return false;
    }
    return false;
}

// COPY ... FROM STDIN (or STDOUT): its data lines follow the statement. A psql variable there
// (COPY t FROM :source) may stand for STDIN: where a line "\." follows, the lines up to it stay
// as written.
void TFormatter::CopyWord(QStringView w)
{
    if (Copy == cpCopy && SameWord(w, "FROM"))
        Copy = cpFrom;
    else if (Copy == cpFrom)
        Copy = SameWord(w, "STDIN") || SameWord(w, "STDOUT") || IsVariableWord(w) ? cpStdin : cpCopy;
}

// After the ";" that ends a statement (Grouped: a \; that joins it to the next one).
void TFormatter::StatementBoundary(bool Grouped)
{
    Strings.EndStatement(Grouped);
    if (!StmtStart && !StmtProcedural)
        BlockIndent = StmtIndent;
    StmtStart = true;
    Copy = cpNone;
    if (!Grouped) {
        InBuffer = false; // sent
        GroupCopies = -1;
    }
}

// Whether the BEGIN before from starts a transaction (BEGIN; BEGIN WORK, BEGIN ISOLATION LEVEL
// ...), not a block of procedural code. psql's meta-commands between BEGIN and its end stay out
// of the statement (BEGIN, then \echo on the next line, then ";"); a psql variable after it
// (BEGIN :mode;) stands for words of the transaction: a block never opens that way.
bool TFormatter::TransactionBeginAt(qsizetype from) const
{
    qsizetype p = SkipSpace(from);
    while (p < n && s[p] == u'\\' && !(p + 1 < n && (s[p + 1] == u';' || s[p + 1] == u':'))) {
        // Ended by psql: a command that sends it (\g, \gx, \gset ...) or throws it away (\r).
        const TMeta m = MetaAt(p);
        for (const char *k : {"g", "gx", "gset", "gexec", "gdesc", "crosstabview", "watch", "r", "reset"})
            if (m.Name == QLatin1String(k))
                return true;
        p = SkipSpace(m.Resume);
    }
    if (p >= n || s[p] == u';')
        return true;
    if (s[p] == u'\\' && p + 1 < n && s[p + 1] == u';')
        return true;
    if (s[p] == u':' && p + 1 < n && s[p + 1] != u'=' && s[p + 1] != u':')
        return true;
    for (const char *kw : {"TRANSACTION", "WORK", "ISOLATION", "READ", "DEFERRABLE", "NOT"})
        if (WordAtIs(p, kw))
            return true;
    return false;
}

// Whether the IS before from is the IS of a condition (IS NULL, IS NOT DISTINCT FROM ...) or of
// COMMENT ON ... IS 'text', not the one that opens a routine's declarations.
bool TFormatter::PredicateIsAt(qsizetype from) const
{
    const qsizetype p = SkipSpace(from);
    if (p >= n)
        return false;
    const char16_t u = s[p].unicode();
    if (u == u'\'' || u == u'$' || (u >= u'0' && u <= u'9') || (p + 1 < n && s[p + 1] == u'\'') ||
        (p + 2 < n && Upper(u) == u'U' && s[p + 1] == u'&' && s[p + 2] == u'\''))
        return true; // a constant (also E'...', U&'...')
    for (const char *kw : {"NOT", "NULL", "TRUE", "FALSE", "UNKNOWN", "DISTINCT", "DOCUMENT", "OF", "JSON",
                           "NORMALIZED", "NFC", "NFD", "NFKC", "NFKD"})
        if (WordAtIs(p, kw))
            return true;
    return false;
}

QString TFormatter::Run()
{
    if (n == 0)
        return QString();
    Out.reserve(2 * n + 16); // indentation makes the text longer; no regrowth of a long text
    for (Pos = 0; Pos < n; ++Pos) {
        char16_t u = s[Pos].unicode();
        if (u == u'\t' || u == u'\f')
            u = u' ';
        else if (u == u'\r' && (Pos + 1 >= n || s[Pos + 1] != u'\n'))
            u = u'\n'; // a CR alone is a line break, as it is for the server
        if (u == u'\\' && !(Pos + 1 < n && (s[Pos + 1] == u';' || s[Pos + 1] == u':'))) {
            if (WordStart >= 0)
                Step(0); // the word before it ends there
            MetaCommand();
            continue;
        }
        if (DollarQuoteAt(Pos, WordStart < 0 ? Pos : WordStart) > 0) {
            Step(u);
            continue;
        }
        if (!IsDelim(u)) {
            if (WordStart < 0)
                WordStart = Pos;
            continue;
        }
        // 1.5e-3 is one number, also written right after an operator (+1e-3, ARRAY[1e-3]).
        if (u == u'-' && WordStart >= 0 && Pos + 1 < n && IsDigit(s[Pos + 1].unicode()) &&
            ExponentAt(Pos - 1, WordStart))
            continue;
        Step(u);
    }
    if (WordStart >= 0) {
        Pos = n;
        Step(0);
    }
    FlushPending();
    return Out;
}

} // namespace

bool IsDefaultReserveWord(QStringView Word)
{
    if (Word.isEmpty() || Word.size() >= kMaxReserveWord)
        return false;
    char buf[kMaxReserveWord];
    for (qsizetype i = 0; i < Word.size(); ++i) {
        const char16_t u = Upper(Word[i].unicode());
        if (!((u >= 'A' && u <= 'Z') || u == '_'))
            return false;
        buf[i] = char(u);
    }
    buf[Word.size()] = 0;
    const auto &words = sortedReserveWords();
    return std::binary_search(words.begin(), words.end(), buf,
                              [](const char *a, const char *b) { return strcmp(a, b) < 0; });
}

void FormatSQL(const QString &SQL, QString &Result, const TFormatOption &Option)
{
    TFormatter formatter(SQL, Option);
    Result = formatter.Run();
}

// ---- string constants and words for other readers of SQL text ----

namespace {

qsizetype TFormatter::SkipSpace(qsizetype p) const
{
    while (p < n) {
        if (IsWs(s[p].unicode()) || s[p] == u'\f') {
            ++p;
        } else if (CommentAt(p)) {
            if (s[p] == u'-') {
                while (p < n && s[p] != u'\n' && s[p] != u'\r')
                    ++p;
            } else {
                p = BlockCommentEnd(p);
            }
        } else {
            break;
        }
    }
    return p;
}

TkvSqlConstantPieces TFormatter::ConstantPieces(qsizetype p, bool conforming)
{
    TkvSqlConstantPieces c;
    p = SkipSpace(p);
    if (p >= n)
        return c;
    qsizetype quote = p;
    const char16_t first = Upper(s[p].unicode());
    if (first == u'E' && p + 1 < n && s[p + 1] == u'\'') {
        quote = p + 1;
    } else if (first == u'U' && p + 2 < n && s[p + 1] == u'&' && s[p + 2] == u'\'') {
        quote = p + 2;
    } else if (DollarQuoteAt(p, p) > 0) {
        const qsizetype len = DollarTagLen(p);
        c.Kind = TkvSqlConstantPieces::Dollar;
        c.Start = p;
        c.End = LiteralEnd(p, false, &c.Closed);
        c.Bodies << qMakePair(p + len, (c.Closed ? c.End - len : n) - p - len);
        return c;
    } else if (first != u'\'') {
        return c;
    }
    // Constants continued across line breaks are read as the first one is (E'a'\n'b\'c').
    const bool escapes = quote == p + 1 || (quote == p && !conforming);
    c.Kind = quote == p + 2 ? TkvSqlConstantPieces::Unicode
             : escapes          ? TkvSqlConstantPieces::Backslash
                                : TkvSqlConstantPieces::Plain;
    c.Start = p;
    for (;;) {
        c.End = LiteralEnd(quote, escapes, &c.Closed);
        c.Bodies << qMakePair(quote + 1, (c.Closed ? c.End - 1 : n) - quote - 1);
        if (!c.Closed)
            return c;
        const qsizetype next = SkipSpace(c.End);
        if (next >= n || s[next] != u'\'' || !ContinuesLiteral(c.End, next))
            break;
        quote = next;
    }
    if (c.Kind == TkvSqlConstantPieces::Unicode) {
        const qsizetype next = SkipSpace(c.End);
        if (WordAtIs(next, "UESCAPE"))
            c.EscapeAt = next + 7;
    }
    return c;
}

QList<qsizetype> TFormatter::WordPositions(QStringView word, bool conforming)
{
    const QByteArray upper = word.toString().toUpper().toLatin1();
    QList<qsizetype> at;
    qsizetype p = 0, quoteEnd = -1, wordFrom = -1, wordEnd = -1;
    bool quoteEscapes = false;
    while (p < n) {
        const char16_t u = s[p].unicode();
        if (IsWs(u) || CommentAt(p)) {
            p = qMax(p + 1, SkipSpace(p));
            continue;
        }
        if (u == u'\'' || u == u'"') {
            bool escapes = false;
            if (u == u'\'')
                escapes = quoteEnd >= 0 && ContinuesLiteral(quoteEnd, p) ? quoteEscapes
                                                                          : FixedEscapes(p, wordEnd == p ? wordFrom : p, conforming);
            p = LiteralEnd(p, escapes);
            quoteEnd = u == u'\'' ? p : -1;
            quoteEscapes = escapes;
            continue;
        }
        quoteEnd = -1;
        if (DollarQuoteAt(p, p) > 0) {
            p = LiteralEnd(p, false);
        } else if (IsWordChar(u)) {
            qsizetype e = p;
            while (e < n && IsWordChar(s[e].unicode()) && DollarQuoteAt(e, p) == 0)
                ++e;
            if (SameWord(QStringView(s).mid(p, e - p), upper.constData()))
                at << p;
            wordFrom = p;
            wordEnd = p = e;
        } else {
            ++p;
        }
    }
    return at;
}

} // namespace

TkvSqlConstantPieces KvSqlConstantPieces(const QString &SQL, qsizetype Pos, bool StandardConformingStrings)
{
    static const TFormatOption option;
    TFormatter reader(SQL, option);
    return reader.ConstantPieces(Pos, StandardConformingStrings);
}

qsizetype KvSqlSkipSpace(const QString &SQL, qsizetype Pos)
{
    static const TFormatOption option;
    return TFormatter(SQL, option).SkipSpace(Pos);
}

QList<qsizetype> KvSqlWordPositions(const QString &SQL, QStringView Word, bool StandardConformingStrings)
{
    static const TFormatOption option;
    TFormatter reader(SQL, option);
    return reader.WordPositions(Word, StandardConformingStrings);
}

#include "kvsub_sqlparse.h"

#include <QStringView>

namespace {

const char *const kListIndexError = "リストのインデックスが範囲を超えています (%1)";

// Whitespace of the analyzer: tab, LF, CR and blank (not VT or FF).
inline bool IsWhite(QChar c)
{
    const char16_t u = c.unicode();
    return u == 9 || u == 10 || u == 13 || u == 32;
}

// Letters, digits, "_", "#", "$" and every non-ASCII character (the double-byte characters of
// the Japanese code page, and anything else outside ASCII, belong to words).
inline bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '#' || u == '$' || u >= 0x80;
}

inline bool IsCompareChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == '!' || u == '<' || u == '=' || u == '>';
}

QString TrimWhite(QStringView v)
{
    qsizetype a = 0, b = v.size();
    while (a < b && IsWhite(v[a]))
        ++a;
    while (b > a && IsWhite(v[b - 1]))
        --b;
    return v.mid(a, b - a).toString();
}

// Case-insensitive comparison of an ASCII word with an upper-case keyword.
bool SameWord(QStringView word, const char *keyword)
{
    qsizetype i = 0;
    for (; keyword[i]; ++i) {
        if (i >= word.size())
            return false;
        char16_t u = word[i].unicode();
        if (u >= 'a' && u <= 'z')
            u -= 32;
        if (u != char16_t(keyword[i]))
            return false;
    }
    return i == word.size();
}

bool StartsWithAt(const QString &s, qsizetype pos, const char *keyword)
{
    qsizetype len = qsizetype(strlen(keyword));
    if (pos + len > s.size())
        return false;
    return SameWord(QStringView(s).mid(pos, len), keyword);
}

bool IsRemarkLine(const QString &line)
{
    const QString t = TrimWhite(line).toUpper();
    if (t.isEmpty())
        return true;
    if (t.startsWith(QLatin1String("REMARK")) && (t.size() == 6 || IsWhite(t[6])))
        return true;
    if (t.startsWith(QLatin1String("REM")) && (t.size() == 3 || IsWhite(t[3])))
        return true;
    return false;
}

// One pass of the analyzer over one statement; everything lives for one call.
class TSQLScanner {
public:
    TSQLScanner(const QString &sql, TkvParseList &items, TkvParseList &tables, TkvParseList &orderBy,
                QStringList &where, QStringList &groupBy, QStringList &having, const QString &message,
                QString &viewName)
        : s(sql), n(sql.size()), Items(items), Tables(tables), OrderBy(orderBy), Where(where),
          GroupBy(groupBy), Having(having), Message(message), Strict(!message.isEmpty()),
          ViewName(viewName)
    {
    }

    // Analyses from position From; Restart and StopPos tell the caller where to go on.
    TkvSQLType Run(qsizetype From);

    bool Restart = false;
    qsizetype StopPos = 0;

private:
    [[noreturn]] void Fail() { throw ESQLParseError(Message); }
    QString Text(qsizetype a, qsizetype b) const
    {
        if (a < 0)
            a = 0;
        if (b > n)
            b = n;
        if (b <= a)
            return QString();
        return TrimWhite(QStringView(s).mid(a, b - a));
    }
    static void AddPiece(QStringList &list, const QString &piece)
    {
        if (!piece.isEmpty())
            list.append(piece);
    }
    void AddPendingPiece(qsizetype here)
    {
        if (State == 6)
            AddPiece(Where, Text(TokenStart, here));
        else if (State == 8)
            AddPiece(Having, Text(TokenStart, here));
    }
    void AddParsed(TkvParseList &list, QString name, QString alias);
    void EndItem(qsizetype here, bool atComma);
    void Restarts(qsizetype p) { ItemStart = TokenStart = AssignPos = p; }
    // The column list after JOIN ... USING from pos; Tables held TablesBefore items before the
    // joined table was added.
    void JoinUsing(qsizetype &pos, int TablesBefore);
    // The word step after whitespace; returns false when the scan stops.
    bool WordStep(qsizetype &pos);

    const QString &s;
    const qsizetype n;
    TkvParseList &Items, &Tables, &OrderBy;
    QStringList &Where, &GroupBy, &Having;
    const QString &Message;
    const bool Strict;
    QString &ViewName;

    TkvSQLType Kind = sqltNone;
    int State = 0;
    int Quote = 0;
    int Depth = 0;
    qsizetype ItemStart = 0, TokenStart = 0, AssignPos = 0;
    bool FLeftRight = false, FInner = false, FOuter = false, FJoin = false;
    // The WHERE state was entered by the ON of a join: a further join or a comma returns to
    // the table list, so that every joined table is listed.
    bool FOnCondition = false;
    bool FViewNameTaken = false;
    // Lenient mode: a FOR of a locking clause was read, the UPDATE that may follow is its own.
    bool FLockClause = false;
    // The bracket depth at which the table list began: in lenient mode, where brackets may be
    // left open, only a comma at that depth separates two tables (not one inside f(1, 2)).
    int TableDepth = 0;
    QStringList Values;
};

void TSQLScanner::AddParsed(TkvParseList &list, QString name, QString alias)
{
    if (State == 5 && alias.isEmpty()) {
        // "t1 "A"", "generate_series(1, 3) g(x)": the alias follows the first whitespace
        // outside quotes and brackets; a quoted name or an argument list that holds a blank
        // stays whole.
        char16_t quote = 0;
        int depth = 0;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'')
                quote = c;
            else if (c == u'(' || c == u'[')
                ++depth;
            else if ((c == u')' || c == u']') && depth > 0)
                --depth;
            else if (depth == 0 && IsWhite(name[i])) {
                alias = TrimWhite(QStringView(name).mid(i + 1));
                name = name.left(i);
                break;
            }
        }
    }
    // "t AS x", "t AS "X"": the AS belongs to neither; the table is t, its alias x.
    if (State == 5 && !alias.isEmpty()) {
        if (name.size() > 3 && SameWord(QStringView(name).right(2), "AS") && IsWhite(name[name.size() - 3]))
            name = TrimWhite(QStringView(name).left(name.size() - 2));
        else if (alias.size() > 3 && SameWord(QStringView(alias).left(2), "AS") && IsWhite(alias[2]))
            alias = TrimWhite(QStringView(alias).mid(3));
    }
    if (name.isEmpty() && alias.isEmpty())
        return;
    if (name.isEmpty())
        list.Add(alias, QString());
    else
        list.Add(name, alias);
}

void TSQLScanner::EndItem(qsizetype here, bool atComma)
{
    switch (State) {
    case 1:
        AddParsed(Items, Text(ItemStart, TokenStart), Text(TokenStart, here));
        break;
    case 2:
        if (AssignPos == ItemStart) // no "=" in the item: all of it is the value
            AddParsed(Items, QString(), Text(ItemStart, here));
        else
            AddParsed(Items, Text(ItemStart, AssignPos), Text(AssignPos + 1, here));
        break;
    case 3:
        AddParsed(Items, Text(ItemStart, here), QString());
        break;
    case 4:
        AddPiece(Values, Text(ItemStart, here));
        break;
    case 5:
        AddParsed(Tables, Text(ItemStart, TokenStart), Text(TokenStart, here));
        break;
    case 6:
        if (atComma && !FOnCondition)
            Fail();
        AddPiece(Where, Text(TokenStart, here));
        if (atComma) { // "JOIN b ON ..., c": back to the table list
            State = 5;
            TableDepth = Depth;
            FOnCondition = false;
        }
        break;
    case 7:
        AddPiece(GroupBy, Text(ItemStart, here));
        break;
    case 8:
        if (atComma)
            Fail();
        AddPiece(Having, Text(TokenStart, here));
        break;
    case 9:
        AddParsed(OrderBy, Text(ItemStart, TokenStart), Text(TokenStart, here));
        break;
    default:
        break;
    }
}

void TSQLScanner::JoinUsing(qsizetype &pos, int TablesBefore)
{
    qsizetype p = pos;
    while (p < n && IsWhite(s[p]))
        ++p;
    if (p >= n || s[p] != u'(')
        return;
    // The columns, split at commas outside double quotes, up to the closing parenthesis.
    QStringList columns;
    bool quoted = false;
    qsizetype start = p + 1, close = -1;
    for (qsizetype i = p + 1; i < n && close < 0; ++i) {
        const QChar c = s[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u',' || c == u')')) {
            const QString column = Text(start, i);
            if (!column.isEmpty())
                columns << column;
            start = i + 1;
            if (c == u')')
                close = i;
        } else if (!quoted && (c == u'(' || c == u'\''))
            return; // not a plain column list: the scan reads it as it stands
    }
    if (close < 0)
        return;
    // Each column pairs the table before the join with the joined one (by alias where given).
    auto qualifier = [&](int index) -> QString {
        if (index < 0 || index >= Tables.Count())
            return QString();
        const QString alias = Tables.GetAlias(index);
        return (alias.isEmpty() ? Tables.GetObjectName(index) : alias) + u'.';
    };
    const int joined = Tables.Count() > TablesBefore ? Tables.Count() - 1 : -1;
    const QString left = joined > 0 ? qualifier(joined - 1) : QString();
    const QString right = qualifier(joined);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            Where.append(QStringLiteral("AND"));
        Where.append(left + columns[i]);
        Where.append(QStringLiteral("="));
        Where.append(right + columns[i]);
    }
    pos = close + 1;
    // USING (...) AS name names the join's columns; it is no table.
    qsizetype q = pos;
    while (q < n && IsWhite(s[q]))
        ++q;
    if (q + 2 < n && SameWord(QStringView(s).mid(q, 2), "AS") && IsWhite(s[q + 2])) {
        q += 2;
        while (q < n && IsWhite(s[q]))
            ++q;
        while (q < n && (IsWordChar(s[q]) || s[q] == u'"'))
            ++q;
        pos = q;
    }
    Restarts(pos);
}

bool TSQLScanner::WordStep(qsizetype &pos)
{
    const qsizetype ws = pos;
    qsizetype we = ws;
    while (we < n && IsWordChar(s[we]))
        ++we;
    const QStringView w = QStringView(s).mid(ws, we - ws);
    auto advance = [&] {
        pos = we;
        Restarts(we);
    };

    if (SameWord(w, "FROM")) {
        if (State == 1)
            EndItem(ws, false);
        State = 5;
        TableDepth = Depth;
        FOnCondition = false;
        advance();
        return true;
    }
    const bool leftRight = SameWord(w, "LEFT") || SameWord(w, "RIGHT") || SameWord(w, "FULL") ||
                           SameWord(w, "CROSS") || SameWord(w, "NATURAL");
    const bool innerOuter = SameWord(w, "INNER") || SameWord(w, "OUTER");
    const bool join = SameWord(w, "JOIN");
    if ((leftRight || innerOuter || join) && (State == 5 || (State == 6 && FOnCondition))) {
        // Ends the ON condition of the previous join (if any) and the pending table; a table
        // item is empty when the join words follow one another, and adds nothing then.
        EndItem(ws, false);
        if (State == 6) {
            State = 5;
            TableDepth = Depth;
            FOnCondition = false;
        }
        if (leftRight)
            FLeftRight = true;
        else if (SameWord(w, "INNER"))
            FInner = true;
        else if (innerOuter)
            FOuter = true;
        else
            FJoin = true;
        advance();
        return true;
    }
    if (SameWord(w, "ON") && State == 5 && FJoin) {
        EndItem(ws, false);
        State = 6;
        FOnCondition = true;
        FLeftRight = FInner = FOuter = FJoin = false;
        advance();
        return true;
    }
    if (SameWord(w, "USING") && State == 5 && (FJoin || Kind == sqltDelete)) {
        // JOIN t [alias] USING (a, b): the joined table is listed with its alias, and its columns
        // go to Where as the join's condition, as an ON condition does. DELETE FROM t USING s:
        // the tables after USING are listed as those after FROM are.
        const int before = Tables.Count();
        EndItem(ws, false);
        advance();
        if (FJoin)
            JoinUsing(pos, before);
        FLeftRight = FInner = FOuter = FJoin = false;
        return true;
    }
    if (SameWord(w, "WHERE") || SameWord(w, "GROUP") || SameWord(w, "ORDER")) {
        if (State == 1)
            Fail();
        if (State == 2 || (State >= 5 && State <= 9))
            EndItem(ws, false);
        State = w[0].toUpper() == u'W' ? 6 : w[0].toUpper() == u'G' ? 7 : 9;
        FOnCondition = false;
        advance();
        return true;
    }
    if (SameWord(w, "HAVING")) {
        if (State == 1 || State == 9)
            Fail();
        if (State == 2 || (State >= 5 && State <= 8))
            EndItem(ws, false);
        State = 8;
        FOnCondition = false;
        advance();
        return true;
    }
    if (SameWord(w, "SET") && Kind == sqltUpdate) {
        if (State == 5)
            EndItem(ws, false);
        State = 2;
        advance();
        return true;
    }
    if (SameWord(w, "INTO")) {
        advance();
        return true;
    }
    // INSERT INTO t(a, b): the column list follows the table name directly. VALUES( opens the
    // value list, not a column list.
    if (Kind == sqltInsert && State == 5 && we < n && s[we] == u'(' && !SameWord(w, "VALUES")) {
        EndItem(we, false);
        State = 3;
        ItemStart = AssignPos = we + 1;
        pos = we;
        return true;
    }
    if (SameWord(w, "VALUES") && Kind == sqltInsert) {
        if (State == 5)
            EndItem(ws, false);
        State = 4;
        advance();
        return true;
    }
    if (SameWord(w, "AS") && Kind == sqltCreateView && State == 5 && !FViewNameTaken) {
        // The name runs from the token start to the second character before AS, untrimmed.
        const qsizetype last = ws - 2;
        ViewName = last >= TokenStart ? s.mid(TokenStart, last - TokenStart + 1) : QString();
        FViewNameTaken = true;
        advance();
        return true;
    }
    if (SameWord(w, "SELECT") && Kind == sqltCreateView && FViewNameTaken) {
        State = 1;
        advance();
        return true;
    }
    if (SameWord(w, "BY")) {
        advance();
        return true;
    }
    if (Strict && (SameWord(w, "UNION") || SameWord(w, "FOR")))
        Fail();
    // Lenient mode (the code completion) needs every table with its alias: a clause after the
    // table list (LIMIT, FOR UPDATE, a set operation ...) ends the pending item, and what
    // follows up to the next statement word adds nothing; after a set operation the next
    // SELECT starts the analysis again, so that the tables of every branch are listed.
    if (!Strict && (SameWord(w, "UNION") || SameWord(w, "INTERSECT") || SameWord(w, "EXCEPT") ||
                    SameWord(w, "FOR") || SameWord(w, "LIMIT") || SameWord(w, "OFFSET") ||
                    SameWord(w, "FETCH") || SameWord(w, "WINDOW") || SameWord(w, "RETURNING"))) {
        if (State == 1 || State == 2 || (State >= 5 && State <= 9))
            EndItem(ws, false);
        State = 0;
        FOnCondition = false;
        FLeftRight = FInner = FOuter = FJoin = false;
        FLockClause = SameWord(w, "FOR");
        advance();
        return true;
    }
    // FOR [NO KEY] UPDATE: this UPDATE starts no statement.
    if (FLockClause && SameWord(w, "UPDATE")) {
        FLockClause = false;
        advance();
        return true;
    }
    if (SameWord(w, "SELECT") || SameWord(w, "INSERT") || SameWord(w, "UPDATE") ||
        SameWord(w, "DELETE")) {
        if (!Strict) {
            StopPos = ws;
            Restart = true;
            return false;
        }
        pos = ws;
        return true;
    }
    if (w.isEmpty() && s[ws] == u';' && ws > 0 && (s[ws - 1] == u'\n' || s[ws - 1] == u' ') &&
        ws + 1 < n && (s[ws + 1] == u'\r' || s[ws + 1] == u' ')) {
        if (Strict) {
            StopPos = ws;
            return false;
        }
        pos = ws;
        return true;
    }
    // A comma at the start of a line (the formatter's comma-first layout) ends the item; the
    // item's last token, its alias or direction, must stay where it began.
    if (!(w.isEmpty() && s[ws] == u','))
        TokenStart = ws;
    pos = ws;
    return true;
}

TkvSQLType TSQLScanner::Run(qsizetype From)
{
    // The first keyword decides the kind: a whole word outside quoted texts and names (so
    // my_insert_role or 'select' is none).
    auto keywordAt = [&](qsizetype i, const char *keyword) {
        const qsizetype e = i + qsizetype(strlen(keyword));
        return StartsWithAt(s, i, keyword) && (e >= n || !IsWordChar(s[e]));
    };
    qsizetype pos = -1;
    for (qsizetype i = From; i < n && pos < 0; ++i) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = s.indexOf(c, i + 1);
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (i > 0 && IsWordChar(s[i - 1]))
            continue; // inside a word
        switch (c.toUpper().unicode()) {
        case 'S':
            if (keywordAt(i, "SELECT")) {
                Kind = sqltSelect;
                State = 1;
                pos = i + 6;
            }
            break;
        case 'I':
            if (keywordAt(i, "INSERT")) {
                Kind = sqltInsert;
                State = 5;
                pos = i + 6;
            }
            break;
        case 'U':
            if (keywordAt(i, "UPDATE")) {
                Kind = sqltUpdate;
                State = 5;
                pos = i + 6;
            }
            break;
        case 'D':
            if (keywordAt(i, "DELETE")) {
                Kind = sqltDelete;
                State = 5;
                pos = i + 6;
            }
            break;
        case 'C':
            if (keywordAt(i, "CREATE VIEW")) {
                Kind = sqltCreateView;
                State = 5;
                pos = qMin(n, i + 12);
            }
            break;
        default:
            break;
        }
    }
    if (pos < 0)
        return sqltNone;

    Restarts(pos);
    StopPos = n;
    while (pos < n) {
        const QChar c = s[pos];
        if (IsWhite(c) && Quote == 0 && (Depth == 0 || !Strict)) {
            AddPendingPiece(pos);
            if (State == 6 || State == 8)
                TokenStart = pos;
            while (pos < n && IsWhite(s[pos]))
                ++pos;
            if (pos >= n)
                break;
            if (!WordStep(pos))
                break;
            continue;
        }
        switch (c.unicode()) {
        case u'\'':
            if (Quote == 0) {
                if (Depth == 0) {
                    AddPendingPiece(pos);
                    TokenStart = pos;
                }
                Quote = 1;
            } else if (Quote == 1) {
                if (Depth == 0) {
                    AddPendingPiece(pos + 1);
                    TokenStart = pos + 1;
                }
                Quote = 0;
            }
            break;
        case u'"':
            if (Kind == sqltCreateView && !FViewNameTaken)
                break;
            if (Quote == 0) {
                // A quoted name after its qualifier (t."C d") stays one token with it.
                if (Depth == 0 && !(pos > 0 && s[pos - 1] == u'.')) {
                    AddPendingPiece(pos);
                    TokenStart = pos;
                }
                Quote = 2;
            } else if (Quote == 2 && pos + 1 < n && s[pos + 1] == u'"') {
                // A doubled quote is a quote inside the name ("""c""" names "c"): the name goes on.
                ++pos;
            } else if (Quote == 2) {
                // A quoted qualifier ("Sales Dept".amount) stays one token with its column.
                if (Depth == 0 && !(pos + 1 < n && s[pos + 1] == u'.')) {
                    AddPendingPiece(pos + 1);
                    TokenStart = pos + 1;
                }
                Quote = 0;
            }
            break;
        case u'(':
            if (Quote != 0)
                break;
            if (Depth == 0) {
                if (State == 5 && Kind == sqltInsert) {
                    EndItem(pos, false);
                    State = 3;
                    ItemStart = AssignPos = pos + 1;
                } else if (State == 4) {
                    Values.clear();
                    ItemStart = pos + 1;
                } else {
                    AddPendingPiece(pos);
                }
                TokenStart = pos;
            }
            ++Depth;
            break;
        case u')':
            if (Quote != 0)
                break;
            if (--Depth < 0) {
                // Lenient mode reads on: the ")" that closes a WITH query before the main
                // statement (WITH x AS (SELECT ...) SELECT ...) has its "(" before the first
                // statement word. It ends the query's pending item; the main statement's
                // SELECT starts the analysis again.
                if (Strict)
                    Fail();
                Depth = 0;
                if (State == 1 || State == 2 || (State >= 5 && State <= 9))
                    EndItem(pos, false);
                State = 0;
                FOnCondition = false;
                FLeftRight = FInner = FOuter = FJoin = false;
                Restarts(pos + 1);
                break;
            }
            if (Depth == 0) {
                if (State == 6 || State == 8)
                    AddPendingPiece(pos + 1);
                else if (State == 3) {
                    AddParsed(Items, Text(ItemStart, pos), QString());
                    State = 4;
                } else if (State == 4)
                    AddPiece(Values, Text(ItemStart, pos));
                if (State == 3 || State == 4)
                    ItemStart = pos + 1;
                TokenStart = pos + 1;
            }
            break;
        case u'!':
        case u'<':
        case u'=':
        case u'>':
            if ((Quote == 0 && Depth == 0) || !Strict) {
                if (State == 6) {
                    AddPendingPiece(pos);
                    qsizetype e = pos;
                    while (e < n && IsCompareChar(s[e]))
                        ++e;
                    Where.append(s.mid(pos, e - pos));
                    TokenStart = e;
                    pos = e;
                    continue;
                }
                if (c == u'=' && AssignPos == ItemStart)
                    AssignPos = pos;
            }
            break;
        case u',':
            if (Quote == 0 && (Depth == 0 || (Depth == 1 && (State == 3 || State == 4)) ||
                               (!Strict && !(State == 5 && Depth > TableDepth)))) {
                EndItem(pos, true);
                Restarts(pos + 1);
            }
            break;
        default:
            break;
        }
        ++pos;
    }

    if (!Text(ItemStart, StopPos).isEmpty() && State != 3 && State != 4)
        EndItem(StopPos, false);
    if (Quote != 0)
        Fail();
    if (Strict && Depth != 0)
        Fail();
    if (Kind == sqltInsert) {
        if (Items.Count() == 0) {
            for (const QString &v : std::as_const(Values))
                Items.Add(QString(), v);
        } else {
            if (Values.size() != Items.Count())
                Fail();
            for (int i = 0; i < Items.Count(); ++i)
                Items.SetAlias(i, Values[i]);
        }
    }
    return Kind;
}

} // namespace

ESQLParseError::ESQLParseError(const QString &Message)
    : FMessage(Message), FWhat(Message.toStdString())
{
}

EListError::EListError(const QString &Message) : FMessage(Message), FWhat(Message.toStdString())
{
}

// ---- TkvParseList ----

void TkvParseList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw EListError(QString::fromUtf8(kListIndexError).arg(Index));
}

void TkvParseList::SetCapacity(int Value)
{
    if (Value < FCount)
        Value = FCount;
    FList.resize(size_t(Value));
    FCapacity = Value;
}

void TkvParseList::Grow()
{
    int delta;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    else
        delta = 4;
    SetCapacity(FCapacity + delta);
}

int TkvParseList::Add(const QString &AObjectName, const QString &AAlias)
{
    const int index = FCount;
    Insert(index, AObjectName, AAlias);
    return index;
}

void TkvParseList::Insert(int Index, const QString &AObjectName, const QString &AAlias)
{
    if (Index < 0 || Index > FCount)
        throw EListError(QString::fromUtf8(kListIndexError).arg(Index));
    if (FCount == FCapacity)
        Grow();
    for (int i = FCount; i > Index; --i)
        FList[size_t(i)] = std::move(FList[size_t(i - 1)]);
    FList[size_t(Index)] = TkvParseItem{AObjectName, AAlias};
    ++FCount;
}

void TkvParseList::Delete(int Index)
{
    CheckIndex(Index);
    for (int i = Index; i < FCount - 1; ++i)
        FList[size_t(i)] = std::move(FList[size_t(i + 1)]);
    FList[size_t(FCount - 1)] = TkvParseItem();
    --FCount;
}

void TkvParseList::Clear()
{
    if (FCount > 0 || FCapacity > 0) {
        FList.clear();
        FList.shrink_to_fit();
        FCount = 0;
        FCapacity = 0;
    }
}

int TkvParseList::IndexOf(const QString &AObjectName, const QString &AAlias) const
{
    for (int i = 0; i < FCount; ++i)
        if (FList[size_t(i)].FObjectName == AObjectName && FList[size_t(i)].FAlias == AAlias)
            return i;
    return -1;
}

QString TkvParseList::GetObjectName(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FObjectName;
}

void TkvParseList::SetObjectName(int Index, const QString &Value)
{
    CheckIndex(Index);
    FList[size_t(Index)].FObjectName = Value;
}

QString TkvParseList::GetAlias(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FAlias;
}

void TkvParseList::SetAlias(int Index, const QString &Value)
{
    CheckIndex(Index);
    FList[size_t(Index)].FAlias = Value;
}

// ---- StripSQLComments ----

void StripSQLComments(QStringList &Lines, bool FirstStatementOnly)
{
    while (!Lines.isEmpty() && IsRemarkLine(Lines.first()))
        Lines.removeFirst();
    while (!Lines.isEmpty() && IsRemarkLine(Lines.last()))
        Lines.removeLast();

    // Quote and block-comment states carry over from line to line.
    bool inSingle = false, inDouble = false, inComment = false;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString line = TrimWhite(Lines[i]);
        QString kept;
        kept.reserve(line.size());
        bool stop = false;
        const qsizetype len = line.size();
        for (qsizetype p = 0; p < len; ++p) {
            const QChar c = line[p];
            const QChar next = p + 1 < len ? line[p + 1] : QChar();
            if (inComment) {
                if (c == u'*' && next == u'/') {
                    inComment = false;
                    ++p;
                }
                continue;
            }
            if (c == u'\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == u'"' && !inSingle)
                inDouble = !inDouble;
            else if (!inSingle && !inDouble) {
                if (c == u'-' && next == u'-')
                    break;
                if (c == u'/' && next == u'*') {
                    inComment = true;
                    ++p;
                    continue;
                }
                if (c == u';' && FirstStatementOnly) {
                    stop = true;
                    break;
                }
            }
            kept.append(c);
        }
        Lines[i] = kept;
        if (stop) {
            while (Lines.size() > i + 1)
                Lines.removeLast();
            return;
        }
    }
}

// ---- ParseSQL ----

TkvSQLType ParseSQL(const QString &SQL, TkvParseList &Items, TkvParseList &Tables,
                    TkvParseList &OrderBy, QStringList &Where, QStringList &GroupBy,
                    QStringList &Having, const QString &ErrorMessage, QString &ViewName)
{
    // Lenient mode starts over at every further statement; a loop, not a recursion, so that a
    // long script cannot exhaust the stack.
    TkvSQLType result = sqltNone;
    bool first = true;
    qsizetype from = 0;
    for (;;) {
        ViewName.clear();
        TSQLScanner scanner(SQL, Items, Tables, OrderBy, Where, GroupBy, Having, ErrorMessage,
                            ViewName);
        const TkvSQLType kind = scanner.Run(from);
        if (first)
            result = kind;
        first = false;
        if (!scanner.Restart || scanner.StopPos <= from)
            break;
        from = scanner.StopPos;
    }
    return result;
}

void LocateSQLError(TkvLineSelectable *Editor, TkvQuery *Query, const QString &UserName,
                    int FirstLine, int LastLine, const QString &ErrorText)
{
    // The query, the user name and the error text change nothing for the server's messages.
    Q_UNUSED(Query);
    Q_UNUSED(UserName);
    Q_UNUSED(ErrorText);
    if (Editor && !Editor->HasSelectedText())
        Editor->MultiLineSelect(FirstLine, LastLine);
}

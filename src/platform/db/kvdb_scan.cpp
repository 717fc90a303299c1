// SQL text scanning for the data-access layer: named parameters, the statement kind and the
// readings of a table.
#include "kvdb.h"
#include "kvdb_internal.h"

#include <algorithm>

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// Length of a dollar-quote tag ("$$" or "$tag$") starting at i, or 0 when none starts there.
int dollarTagLength(const QString &s, int i)
{
    const int n = s.size();
    if (i >= n || s[i] != QLatin1Char('$'))
        return 0;
    // A '$' that continues an identifier or follows a digit ("$1", "a$b") opens nothing.
    if (i > 0 && (isIdentChar(s[i - 1])))
        return 0;
    int j = i + 1;
    if (j < n && s[j].isDigit())
        return 0;
    while (j < n && isIdentChar(s[j]) && s[j] != QLatin1Char('$'))
        ++j;
    if (j < n && s[j] == QLatin1Char('$'))
        return j - i + 1;
    return 0;
}

// Walks SQL text, calling onCode for every character outside quotes and comments. The callback
// returns how many characters it consumed (0 = just this one as ordinary text).
template <typename F>
void walkSQL(const QString &s, F onCode)
{
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // E'...' strings take backslash escapes; standard strings only double the quote.
            const bool escapes = i > 0 && (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e'))
                                 && (i < 2 || !isIdentChar(s[i - 2]));
            ++i;
            while (i < n) {
                if (escapes && s[i] == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int start = i;
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('"')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            onCode(start, qMin(i, n) - start, 2);
            continue;
        }
        if (c == QLatin1Char('$')) {
            if (int len = dollarTagLength(s, i)) {
                const QString tag = s.mid(i, len);
                int end = s.indexOf(tag, i + len);
                i = end < 0 ? n : end + len;
                continue;
            }
        }
        if (isIdentChar(c)) {
            // Skip a whole word so a ':' inside "a:b"-like text never follows a partial name.
            int j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            int used = onCode(i, j - i, 1);
            i = used > 0 ? i + used : j;
            continue;
        }
        int used = onCode(i, 1, 0);
        i += used > 0 ? used : 1;
    }
}

} // namespace

std::vector<TkvParamRef> ScanSQLParams(const QString &sql)
{
    std::vector<TkvParamRef> out;
    int bracket = 0;
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        if (kind != 0)
            return len;
        const QChar c = sql[i];
        if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']') && bracket > 0)
            --bracket;
        if (c != QLatin1Char(':'))
            return 1;
        const int n = sql.size();
        if (i + 1 < n && sql[i + 1] == QLatin1Char(':'))
            return 2; // "::" cast
        if (i + 1 < n && sql[i + 1] == QLatin1Char('='))
            return 2; // ":=" assignment
        if (bracket > 0)
            return 1; // array slice a[1:n]
        if (i > 0 && sql[i - 1] == QLatin1Char(':'))
            return 1;
        if (i + 1 >= n || !isIdentStart(sql[i + 1]))
            return 1;
        int j = i + 1;
        while (j < n && isIdentChar(sql[j]) && sql[j] != QLatin1Char('$'))
            ++j;
        out.push_back({sql.mid(i + 1, j - i - 1), i, j - i});
        return j - i;
    });
    return out;
}

QString RewriteSQLParams(const QString &sql, QStringList *outNames)
{
    const auto refs = ScanSQLParams(sql);
    QStringList names;
    QString out;
    out.reserve(sql.size() + 8);
    int pos = 0;
    for (const auto &r : refs) {
        int idx = -1;
        for (int k = 0; k < names.size(); ++k)
            if (names[k].compare(r.name, Qt::CaseInsensitive) == 0) {
                idx = k;
                break;
            }
        if (idx < 0) {
            names << r.name;
            idx = names.size() - 1;
        }
        out += QStringView(sql).mid(pos, r.start - pos);
        out += QLatin1Char('$') + QString::number(idx + 1);
        pos = r.start + r.length;
    }
    out += QStringView(sql).mid(pos);
    if (outNames)
        *outNames = names;
    return out;
}

namespace {

// A word in capitals. Keywords are ASCII: an ASCII word is turned by hand, which costs a tenth of
// the general case mapping; any other word the general way.
QString upperWord(QStringView w)
{
    QString out(w.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype k = 0; k < w.size(); ++k) {
        const char16_t ch = w[k].unicode();
        if (ch >= 0x80)
            return w.toString().toUpper();
        o[k] = QChar(ch >= u'a' && ch <= u'z' ? char16_t(ch - (u'a' - u'A')) : ch);
    }
    return out;
}

// The statement's words in order, outside quotes and comments; parentheses come as "(" and ")".
QStringList leadingWords(const QString &sql, int max)
{
    QStringList words;
    words.reserve(std::min(max, 16));
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        if (words.size() >= max)
            return sql.size(); // stop
        if (kind == 1)
            words << upperWord(QStringView(sql).mid(i, len));
        else if (kind == 2)
            words << QStringLiteral("\"\"");
        else if (sql[i] == QLatin1Char('(') || sql[i] == QLatin1Char(')') || sql[i] == QLatin1Char(';'))
            words << QString(sql[i]);
        return len;
    });
    return words;
}

TkvStatementKind kindOfVerb(const QStringList &w, int i)
{
    auto at = [&](int k) { return k < w.size() ? w[k] : QString(); };
    const QString v = at(i);
    if (v == QLatin1String("SELECT") || v == QLatin1String("VALUES") || v == QLatin1String("TABLE")) {
        // FOR UPDATE / FOR SHARE anywhere at the top makes it a locking select.
        for (int k = i; k + 1 < w.size(); ++k)
            if (w[k] == QLatin1String("FOR")
                && (w[k + 1] == QLatin1String("UPDATE") || w[k + 1] == QLatin1String("SHARE")
                    || w[k + 1] == QLatin1String("NO") || w[k + 1] == QLatin1String("KEY")))
                return skSelectForUpdate;
        for (int k = i; k < w.size(); ++k)
            if (w[k] == QLatin1String("INTO") && v == QLatin1String("SELECT"))
                return skCreate; // SELECT ... INTO new_table creates a table
        return skSelect;
    }
    if (v == QLatin1String("SHOW") || v == QLatin1String("EXPLAIN") || v == QLatin1String("FETCH"))
        return skSelect;
    if (v == QLatin1String("INSERT"))
        return skInsert;
    if (v == QLatin1String("UPDATE"))
        return skUpdate;
    if (v == QLatin1String("DELETE"))
        return skDelete;
    if (v == QLatin1String("MERGE"))
        return skMerge;
    if (v == QLatin1String("CREATE"))
        return skCreate;
    if (v == QLatin1String("ALTER"))
        return skAlter;
    if (v == QLatin1String("DROP"))
        return skDrop;
    if (v == QLatin1String("BEGIN") || (v == QLatin1String("START") && at(i + 1) == QLatin1String("TRANSACTION")))
        return skStartTransaction;
    if (v == QLatin1String("COMMIT") || v == QLatin1String("END"))
        return skCommit;
    if (v == QLatin1String("ROLLBACK") || v == QLatin1String("ABORT"))
        return at(i + 1) == QLatin1String("TO") || at(i + 2) == QLatin1String("TO") ? skOther : skRollback;
    if (v == QLatin1String("SET") || v == QLatin1String("RESET"))
        return skSet;
    if (v == QLatin1String("CALL") || v == QLatin1String("DO") || v == QLatin1String("EXECUTE"))
        return skExecute;
    if (v.isEmpty() || v == QLatin1String(";"))
        return skUnknown;
    return skOther;
}

} // namespace

bool IsTransactionControl(const QString &sql)
{
    const QStringList w = leadingWords(sql, 3);
    auto at = [&](int k) { return k < w.size() ? w[k] : QString(); };
    const QString v = at(0);
    if (v == QLatin1String("BEGIN") || v == QLatin1String("COMMIT") || v == QLatin1String("END")
        || v == QLatin1String("ROLLBACK") || v == QLatin1String("ABORT") || v == QLatin1String("SAVEPOINT")
        || v == QLatin1String("RELEASE"))
        return true;
    if (v == QLatin1String("START"))
        return at(1) == QLatin1String("TRANSACTION");
    if (v == QLatin1String("PREPARE"))
        return at(1) == QLatin1String("TRANSACTION");
    return false;
}

bool NamesNoObject(const QString &sql)
{
    if (IsTransactionControl(sql))
        return true;
    const QStringList w = leadingWords(sql, 1);
    const QString v = w.value(0);
    return v == QLatin1String("SET") || v == QLatin1String("RESET") || v == QLatin1String("SHOW");
}

TkvStatementKind ClassifyStatement(const QString &sql)
{
    // Most statements are told by their first three words; only a query (FOR UPDATE or INTO at
    // any place of it) and a WITH clause need more, so the rest of a long statement (an INSERT
    // of many values, a function's body) is not read for them.
    {
        const QStringList head = leadingWords(sql, 3);
        const QString first = head.isEmpty() ? QString() : head.first();
        if (first != QLatin1String("(") && first != QLatin1String("WITH") && first != QLatin1String("SELECT")
            && first != QLatin1String("VALUES") && first != QLatin1String("TABLE"))
            return kindOfVerb(head, 0);
    }
    // Enough words to see past a WITH clause's names; the bodies in parentheses are skipped.
    const QStringList w = leadingWords(sql, 4096);
    int i = 0;
    while (i < w.size() && w[i] == QLatin1String("("))
        ++i;
    if (i < w.size() && w[i] == QLatin1String("WITH")) {
        ++i;
        if (i < w.size() && w[i] == QLatin1String("RECURSIVE"))
            ++i;
        // name [ ( columns ) ] AS [ NOT ] [ MATERIALIZED ] ( body ) [ , ... ]
        while (i < w.size()) {
            ++i; // the name
            auto skipParens = [&]() {
                if (i < w.size() && w[i] == QLatin1String("(")) {
                    int depth = 0;
                    for (; i < w.size(); ++i) {
                        if (w[i] == QLatin1String("("))
                            ++depth;
                        else if (w[i] == QLatin1String(")") && --depth == 0) {
                            ++i;
                            break;
                        }
                    }
                }
            };
            skipParens();
            if (i < w.size() && w[i] == QLatin1String("AS"))
                ++i;
            if (i < w.size() && w[i] == QLatin1String("NOT"))
                ++i;
            if (i < w.size() && w[i] == QLatin1String("MATERIALIZED"))
                ++i;
            skipParens();
            // SEARCH / CYCLE clauses of recursive queries
            while (i < w.size() && (w[i] == QLatin1String("SEARCH") || w[i] == QLatin1String("CYCLE"))) {
                while (i < w.size() && w[i] != QLatin1String("SET"))
                    ++i;
                i += 2;
                if (i < w.size() && w[i] == QLatin1String("USING"))
                    i += 2;
                else if (i < w.size() && w[i] == QLatin1String("TO"))
                    i += 4;
            }
            // A comma is not a word; the next entry starts unless a verb follows.
            if (i < w.size()) {
                TkvStatementKind k = kindOfVerb(w, i);
                if (k != skOther && k != skUnknown)
                    return k;
                if (w[i] == QLatin1String("("))
                    return kindOfVerb(w, i + 1);
            }
        }
        return skUnknown;
    }
    return kindOfVerb(w, i);
}

QString MaskSQLText(const QString &sql)
{
    QString out(sql.size(), QLatin1Char(' '));
    walkSQL(sql, [&](int start, int len, int kind) {
        // A quoted identifier stays one word, but its inside can hide no keyword.
        for (int k = 0; k < len; ++k)
            out[start + k] = kind == 2 ? QLatin1Char('_') : sql[start + k];
        return len;
    });
    return out;
}

namespace {

// The words of the first statement of the text (as leadingWords gives them), and whether code
// follows the ";" that ends it.
QStringList firstStatementWords(const QString &sql, bool *more)
{
    QStringList words;
    bool ended = false;
    *more = false;
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        if (ended) {
            if (kind != 0 || (!sql[i].isSpace() && sql[i] != QLatin1Char(';')))
                *more = true;
            return *more ? int(sql.size()) : len;
        }
        if (kind == 1)
            words << upperWord(QStringView(sql).mid(i, len));
        else if (kind == 2)
            words << QStringLiteral("\"\"");
        else if (sql[i] == QLatin1Char(';'))
            ended = true;
        else if (sql[i] == QLatin1Char('(') || sql[i] == QLatin1Char(')'))
            words << QString(sql[i]);
        return len;
    });
    return words;
}

} // namespace

namespace {

// Whether one statement, by its words, leaves what the session sees of the catalogue alone.
bool leavesCatalogAlone(const QStringList &w)
{
    if (w.isEmpty())
        return false;
    const QString &v = w.first();
    // SAVEPOINT name; RELEASE [SAVEPOINT] name: a rollback to one is what may undo a definition.
    // BEGIN, START TRANSACTION: a block opened changes nothing yet (its end by ROLLBACK may).
    if (v == QLatin1String("SAVEPOINT") || v == QLatin1String("RELEASE") || v == QLatin1String("BEGIN") ||
        (v == QLatin1String("START") && w.value(1) == QLatin1String("TRANSACTION")))
        return true;
    // SET [SESSION | LOCAL] search_path ...; RESET search_path: the program's catalogue reads
    // name their schemas, so the path changes none of their answers.
    int i = 1;
    if (v == QLatin1String("SET") && (w.value(1) == QLatin1String("SESSION") || w.value(1) == QLatin1String("LOCAL")))
        ++i;
    return (v == QLatin1String("SET") || v == QLatin1String("RESET")) && w.value(i) == QLatin1String("SEARCH_PATH");
}

} // namespace

bool KvLeavesCatalogAlone(const QString &sql)
{
    // The words of each statement of the text.
    QList<QStringList> statements(1);
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        if (kind == 1)
            statements.last() << upperWord(QStringView(sql).mid(i, len));
        else if (kind == 2)
            statements.last() << QStringLiteral("\"\"");
        else if (sql[i] == QLatin1Char(';'))
            statements.append(QStringList());
        else if (!sql[i].isSpace())
            statements.last() << QString(sql[i]);
        return len;
    });
    bool any = false;
    for (const QStringList &w : std::as_const(statements)) {
        if (w.isEmpty())
            continue;
        if (!leavesCatalogAlone(w))
            return false;
        any = true;
    }
    return any;
}

namespace {

// Walks the statements of a text (split at each ";" outside comments, literals and quoted names,
// blank ones left out), handing each one's first words (as leadingWords gives them, at most
// three) and its text to Judge; stops at the first one Judge refuses, or whose first word is
// not among Firsts (so a long statement of another kind is not read to its end). Whether every
// statement passed and there was one at least.
template <typename F>
bool everyStatement(const QString &sql, std::initializer_list<const char *> Firsts, F Judge)
{
    QStringList words;
    int from = 0;
    bool any = false, refused = false;
    const auto judge = [&](int end) {
        if (words.isEmpty())
            return true;
        any = true;
        const bool ok = Judge(words, QStringView(sql).mid(from, end - from));
        words.clear();
        return ok;
    };
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        if (kind == 0 && sql[i] == QLatin1Char(';')) {
            if (!judge(i)) {
                refused = true;
                return int(sql.size());
            }
            from = i + 1;
        } else if (words.size() < 3) {
            if (kind == 1)
                words << upperWord(QStringView(sql).mid(i, len));
            else if (kind == 2)
                words << QStringLiteral("\"\"");
            else if (sql[i] == QLatin1Char('(') || sql[i] == QLatin1Char(')'))
                words << QString(sql[i]);
            if (words.size() == 1 && (kind != 0 || sql[i] == QLatin1Char('(') || sql[i] == QLatin1Char(')'))
                && std::none_of(Firsts.begin(), Firsts.end(), [&](const char *f) { return words.first() == QLatin1String(f); })) {
                refused = true;
                return int(sql.size());
            }
        }
        return len;
    });
    if (!refused && !judge(int(sql.size())))
        refused = true;
    return any && !refused;
}

} // namespace

bool KvReadsOrLeavesCatalogAlone(const QString &sql)
{
    return everyStatement(sql,
                          {"SAVEPOINT", "RELEASE", "BEGIN", "START", "SET", "RESET", "SELECT", "WITH", "VALUES", "TABLE",
                           "(", "SHOW", "EXPLAIN", "FETCH"},
                          [](const QStringList &w, QStringView text) {
        // Any other statement its first word lets through is read as a query of the SELECT family
        // or not (a locking one, or one with INTO, is none).
        return leavesCatalogAlone(w) || ClassifyStatement(text.toString()) == skSelect;
    });
}

bool KvTakesNoSnapshot(const QString &sql, bool *EndsBlock)
{
    bool ends = false;
    const bool none = everyStatement(sql,
                                     {"BEGIN", "COMMIT", "END", "ROLLBACK", "ABORT", "PREPARE", "SAVEPOINT", "RELEASE",
                                      "START", "SHOW", "RESET", "SET"},
                                     [&](const QStringList &w, QStringView text) {
        const QString &v = w.first();
        const QString second = w.value(1);
        // COMMIT, END, ABORT, ROLLBACK (not to a savepoint), PREPARE TRANSACTION end the block;
        // COMMIT PREPARED and ROLLBACK PREPARED end none (a block refuses them).
        if (v == QLatin1String("COMMIT") || v == QLatin1String("END") || v == QLatin1String("ABORT")
            || v == QLatin1String("ROLLBACK")) {
            if (second == QLatin1String("PREPARED"))
                return true;
            if (second != QLatin1String("TO") && w.value(2) != QLatin1String("TO"))
                ends = true;
            return true;
        }
        if (v == QLatin1String("PREPARE") && second == QLatin1String("TRANSACTION")) {
            ends = true;
            return true;
        }
        if (v == QLatin1String("BEGIN") || v == QLatin1String("SAVEPOINT") || v == QLatin1String("RELEASE")
            || (v == QLatin1String("START") && second == QLatin1String("TRANSACTION")) || v == QLatin1String("SHOW")
            || v == QLatin1String("RESET"))
            return true;
        // SET TRANSACTION SNAPSHOT gives the block the snapshot it names.
        return v == QLatin1String("SET")
               && !((second == QLatin1String("TRANSACTION") || w.value(2) == QLatin1String("TRANSACTION"))
                    && text.contains(QLatin1String("SNAPSHOT"), Qt::CaseInsensitive));
    });
    if (EndsBlock)
        *EndsBlock = ends;
    return none;
}

bool KvSeveralStatements(const QString &sql)
{
    bool more = false;
    firstStatementWords(sql, &more);
    return more;
}

bool IsReadingStatement(const QString &sql)
{
    if (ClassifyStatement(sql) != skSelect)
        return false;
    bool more = false;
    const QStringList w = firstStatementWords(sql, &more);
    if (more || w.isEmpty())
        return false;
    if (w.first() == QLatin1String("EXPLAIN")) {
        // EXPLAIN ANALYZE runs the statement it explains, which may change rows.
        for (const QString &x : w)
            if (x == QLatin1String("ANALYZE") || x == QLatin1String("ANALYSE"))
                return false;
        return true;
    }
    // A WITH query whose parts change rows ("WITH x AS (DELETE ... RETURNING ...) SELECT ...").
    for (int k = 0; k + 1 < w.size(); ++k)
        if (w[k] == QLatin1String("(")
            && (w[k + 1] == QLatin1String("INSERT") || w[k + 1] == QLatin1String("UPDATE")
                || w[k + 1] == QLatin1String("DELETE") || w[k + 1] == QLatin1String("MERGE")))
            return false;
    return true;
}

bool MayChangeDefinitions(const QString &sql)
{
    if (IsTransactionControl(sql)) // savepoints included
        return false;
    switch (ClassifyStatement(sql)) {
    case skCreate:
    case skAlter:
    case skDrop:
    case skOther:
    case skExecute:
    case skUnknown:
        return true;
    default:
        break;
    }
    // Several statements in one text: any of them may.
    bool more = false;
    firstStatementWords(sql, &more);
    return more;
}

bool IsCursorQuery(const QString &sql)
{
    if (!IsReadingStatement(sql))
        return false;
    const QStringList w = leadingWords(sql, 8);
    int i = 0;
    while (i < w.size() && w[i] == QLatin1String("("))
        ++i;
    const QString v = i < w.size() ? w[i] : QString();
    return v == QLatin1String("SELECT") || v == QLatin1String("VALUES") || v == QLatin1String("TABLE")
           || v == QLatin1String("WITH");
}

QString StatementWithoutEnd(const QString &sql)
{
    const QString mask = MaskSQLText(sql);
    int last = int(mask.size()) - 1;
    while (last >= 0 && mask[last].isSpace())
        --last;
    return last >= 0 && mask[last] == QLatin1Char(';') ? sql.left(last) : sql;
}

namespace {

// One token of the text outside comments and literals: a word (unquoted name or keyword), a
// quoted name, or one punctuation character.
struct TScanToken {
    enum { Word, Quoted, Punct } kind;
    QString text; // a word in upper case; a quoted name without its quotes; the character
    QString name; // a word as an unquoted name (ASCII letters in lower case), a quoted name as written
};

std::vector<TScanToken> scanTokens(const QString &sql)
{
    std::vector<TScanToken> out;
    walkSQL(sql, [&](int i, int len, int kind) -> int {
        const QStringView t = QStringView(sql).mid(i, len);
        if (kind == 1) {
            QString lower(t.size(), Qt::Uninitialized);
            for (qsizetype k = 0; k < t.size(); ++k) {
                const char16_t ch = t[k].unicode();
                lower[k] = QChar(ch >= u'A' && ch <= u'Z' ? char16_t(ch + (u'a' - u'A')) : ch);
            }
            out.push_back({TScanToken::Word, upperWord(t), lower});
        } else if (kind == 2) {
            QString name = t.mid(1, len >= 2 && t.back() == QLatin1Char('"') ? len - 2 : len - 1).toString();
            name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            out.push_back({TScanToken::Quoted, name, name});
        } else if (!sql[i].isSpace()) {
            out.push_back({TScanToken::Punct, QString(sql[i]), QString()});
        }
        return len;
    });
    return out;
}

} // namespace

int CountTableReadings(const QString &sql, const QString &Schema, const QString &Name)
{
    const std::vector<TScanToken> t = scanTokens(sql);
    struct Frame {
        bool countable; // FROM items here may give the result its rows
        bool fromList;  // inside a FROM list: a "," starts another item
    };
    std::vector<Frame> frames{{true, false}};
    bool expect = false; // the next name is a FROM item
    int count = 0;
    const auto isPunct = [&](size_t k, char c) {
        return k < t.size() && t[k].kind == TScanToken::Punct && t[k].text == QLatin1Char(c);
    };
    const auto isName = [&](size_t k) { return k < t.size() && t[k].kind != TScanToken::Punct; };
    static const QStringList endsList = {
        QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("HAVING"), QStringLiteral("ORDER"),
        QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),    QStringLiteral("FETCH"),  QStringLiteral("WINDOW"),
        QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("FOR"),
        QStringLiteral("SELECT"), QStringLiteral("VALUES"),    QStringLiteral("RETURNING")};
    for (size_t k = 0; k < t.size(); ++k) {
        const TScanToken &tok = t[k];
        Frame &f = frames.back();
        if (tok.kind == TScanToken::Punct) {
            const QChar c = tok.text[0];
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
                // A sub-query in FROM, a WITH query (after AS) and parentheses around a join or
                // a whole query keep counting; any other parenthesis (a condition, a function's
                // arguments, IN, EXISTS, a scalar sub-query) does not.
                const TScanToken *prev = k > 0 ? &t[k - 1] : nullptr;
                const bool keeps = c == QLatin1Char('(')
                                   && (expect || !prev || (prev->kind == TScanToken::Punct && prev->text == QLatin1String("("))
                                       || (prev->kind == TScanToken::Word
                                           && (prev->text == QLatin1String("AS") || prev->text == QLatin1String("MATERIALIZED"))));
                frames.push_back({f.countable && keeps, expect});
                // The parenthesis stands for the FROM item: its alias follows it.
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
                if (frames.size() > 1)
                    frames.pop_back();
                expect = false;
            } else if (c == QLatin1Char(',')) {
                expect = f.fromList;
            } else if (c == QLatin1Char(';')) {
                frames.assign(1, {true, false});
                expect = false;
            } else {
                expect = false;
            }
            continue;
        }
        if (tok.kind == TScanToken::Word) {
            if (tok.text == QLatin1String("FROM")) {
                f.fromList = true;
                expect = true;
                continue;
            }
            if (tok.text == QLatin1String("JOIN")) {
                expect = true;
                continue;
            }
            if (tok.text == QLatin1String("ONLY") || tok.text == QLatin1String("LATERAL")) {
                continue; // the name follows
            }
            if (tok.text == QLatin1String("ON") || tok.text == QLatin1String("USING")) {
                expect = false;
                continue;
            }
            if (endsList.contains(tok.text)) {
                f.fromList = false;
                expect = false;
                continue;
            }
        }
        if (!expect)
            continue;
        expect = false;
        // A FROM item: a possibly qualified name; one followed by "(" is a function.
        QStringList parts{tok.name};
        size_t e = k;
        while (isPunct(e + 1, '.') && isName(e + 2)) {
            parts << t[e + 2].name;
            e += 2;
        }
        k = e;
        if (isPunct(e + 1, '('))
            continue;
        if (!f.countable || parts.last() != Name)
            continue;
        if (parts.size() >= 2 && parts[parts.size() - 2] != Schema)
            continue;
        ++count;
    }
    return count;
}

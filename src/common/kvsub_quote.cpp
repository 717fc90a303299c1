#include "kvsub_quote.h"

#include "kvdb.h"
#include "kvsub_options.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

QString TrimBlanksAndControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b]))
        ++b;
    while (e > b && IsBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// s in double quotes, its own quotes doubled: written in one allocation, as it is for every name
// of every statement the program writes.
QString DoubleQuoted(const QString &s)
{
    const qsizetype quotes = s.count(QLatin1Char('"'));
    QString out(s.size() + quotes + 2, Qt::Uninitialized);
    QChar *d = out.data();
    *d++ = QLatin1Char('"');
    if (quotes == 0) {
        std::copy(s.cbegin(), s.cend(), d);
        d += s.size();
    } else {
        for (QChar c : s) {
            *d++ = c;
            if (c == QLatin1Char('"'))
                *d++ = c;
        }
    }
    *d = QLatin1Char('"');
    return out;
}

// Splits a list at sep; items in double quotes may hold sep, their quotes are removed and
// doubled quotes undone (the comma-text rules of a string list).
QStringList SplitQuotedList(const QString &text, QChar sep)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0)
        return items;
    while (true) {
        QString item;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Anything after the closing quote up to the separator belongs to the item.
            while (i < n && text[i] != sep)
                item += text[i++];
        } else {
            while (i < n && text[i] != sep)
                item += text[i++];
        }
        items.append(item);
        if (i >= n)
            break;
        ++i; // the separator
        if (i >= n) {
            items.append(QString());
            break;
        }
    }
    return items;
}

bool isNameKeyword(const QString &Name);

} // namespace

bool IsQuotedIdent(const QString &Name)
{
    // The bounds of the name without its outer blanks and controls, read in place: this runs for
    // every name of every statement the program writes.
    qsizetype b = 0, e = Name.size();
    while (b < e && IsBlankOrControl(Name[b]))
        ++b;
    while (e > b && IsBlankOrControl(Name[e - 1]))
        --e;
    if (e - b < 2 || Name[b] != QLatin1Char('"') || Name[e - 1] != QLatin1Char('"'))
        return false;
    // Between the outer quotes every quote must be doubled.
    for (qsizetype i = b + 1; i < e - 1; ++i) {
        if (Name[i] == QLatin1Char('"')) {
            if (i + 1 < e - 1 && Name[i + 1] == QLatin1Char('"'))
                ++i;
            else
                return false;
        }
    }
    return e - b > 2; // "" is no identifier
}

QString QuoteIdent(const QString &Name)
{
    if (Option.UseLowerName && !IsQuotedIdent(Name))
        return DoubleQuoted(Name);
    return QuoteIdentIfNeeded(Name);
}

QString KvQuoteName(const QString &Name)
{
    if (IsQuotedIdent(Name))
        return DoubleQuoted(Name);
    return QuoteIdent(Name);
}

QString KvQuoteTyped(const QString &Name, bool Typed)
{
    return Typed ? QuoteIdent(Name) : KvQuoteName(Name);
}

QString KvQuoteEdited(const QString &Name, const QString &Loaded)
{
    return KvQuoteTyped(Name, Loaded.isEmpty() || Name != Loaded);
}

namespace {

// The keywords the server reads as such where a name stands (every keyword but the unreserved
// ones, of the servers from 12 on; sorted): quote_ident writes them in quotes.
bool isNameKeyword(const QString &Name)
{
    static const char16_t *const words[] = {
    u"all", u"analyse", u"analyze", u"and", u"any", u"array", u"as", u"asc", u"asymmetric", u"authorization",
    u"between", u"bigint", u"binary", u"bit", u"boolean", u"both", u"case", u"cast", u"char", u"character",
    u"check", u"coalesce", u"collate", u"collation", u"column", u"concurrently", u"constraint", u"create",
    u"cross", u"current_catalog", u"current_date", u"current_role", u"current_schema", u"current_time",
    u"current_timestamp", u"current_user", u"dec", u"decimal", u"default", u"deferrable", u"desc",
    u"distinct", u"do", u"else", u"end", u"except", u"exists", u"extract", u"false", u"fetch", u"float",
    u"for", u"foreign", u"freeze", u"from", u"full", u"grant", u"greatest", u"group", u"grouping", u"having",
    u"ilike", u"in", u"initially", u"inner", u"inout", u"int", u"integer", u"intersect", u"interval",
    u"into", u"is", u"isnull", u"join", u"json_array", u"json_arrayagg", u"json_exists", u"json_object",
    u"json_objectagg", u"json_query", u"json_scalar", u"json_serialize", u"json_table", u"json_value",
    u"lateral", u"leading", u"least", u"left", u"like", u"limit", u"localtime", u"localtimestamp",
    u"merge_action", u"national", u"natural", u"nchar", u"none", u"normalize", u"not", u"notnull", u"null",
    u"nullif", u"numeric", u"offset", u"on", u"only", u"or", u"order", u"out", u"outer", u"overlaps",
    u"overlay", u"placing", u"position", u"precision", u"primary", u"real", u"references", u"returning",
    u"right", u"row", u"select", u"session_user", u"setof", u"similar", u"smallint", u"some", u"substring",
    u"symmetric", u"system_user", u"table", u"tablesample", u"then", u"time", u"timestamp", u"to",
    u"trailing", u"treat", u"trim", u"true", u"union", u"unique", u"user", u"using", u"values", u"varchar",
    u"variadic", u"verbose", u"when", u"where", u"window", u"with", u"xmlattributes", u"xmlconcat",
    u"xmlelement", u"xmlexists", u"xmlforest", u"xmlnamespaces", u"xmlparse", u"xmlpi", u"xmlroot",
    u"xmlserialize", u"xmltable",
    };
    return std::binary_search(std::begin(words), std::end(words), Name, [](const auto &a, const auto &b) {
        return QStringView(a) < QStringView(b);
    });
}

} // namespace

QString KvServerQuoted(const QString &Name)
{
    return IsQuotedIdent(Name) || isNameKeyword(Name) ? DoubleQuoted(Name) : QuoteIdentIfNeeded(Name);
}

QString KvTypedName(const QString &Typed)
{
    if (!IsQuotedIdent(Typed))
        return Typed;
    return ExtractQuotedIdent(TrimBlanksAndControls(Typed));
}

QStringList KvDottedParts(const QString &Text)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (QChar c : Text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted; // a doubled quote turns twice
        if (c == QLatin1Char('.') && !quoted) {
            parts << part.trimmed();
            part.clear();
            continue;
        }
        part += c;
    }
    parts << part.trimmed();
    return parts;
}

QString KvQuoteDottedName(const QString &Text)
{
    QStringList parts = KvDottedParts(Text);
    for (QString &p : parts)
        p = IsQuotedIdent(p) ? p : QuoteIdent(p);
    return parts.join(QLatin1Char('.'));
}

QStringList KvSplitDottedName(const QString &Text)
{
    QStringList parts = KvDottedParts(Text);
    for (QString &p : parts)
        p = KvTypedName(p);
    return parts;
}

QString KvRequoteDottedName(const QString &Text)
{
    QStringList parts = KvSplitDottedName(Text);
    for (QString &p : parts)
        p = KvQuoteName(p);
    return parts.join(QLatin1Char('.'));
}

namespace {
// A name of lower-case ASCII letters, digits, "_" and "$" that begins with a letter or "_": the
// server reads it bare as itself unless it is a keyword. Most catalogue names are such.
bool IsPlainLowerName(const QString &Name)
{
    if (Name.isEmpty())
        return false;
    const char16_t first = Name[0].unicode();
    if (!((first >= 'a' && first <= 'z') || first == '_'))
        return false;
    for (QChar c : Name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$'))
            return false;
    }
    return true;
}
} // namespace

QString QuoteIdentIfNeeded(const QString &Name)
{
    // The common case answered without the locale's lower case and the scans below, with the
    // same result they give.
    if (IsPlainLowerName(Name))
        return isNameKeyword(Name) ? DoubleQuoted(Name) : Name;
    // Only a name that is one complete quoted identifier counts as already quoted; a name that
    // merely begins with a quote ("x";drop ...) is quoted like any other.
    if (IsQuotedIdent(Name))
        return Name;
    const QString trimmed = TrimBlanksAndControls(Name);
    if (trimmed != QLocale().toLower(Name) || Name.contains(QLatin1Char('-')) ||
        Name.contains(QLatin1Char('"')))
        return DoubleQuoted(Name);
    static const QString special = QStringLiteral("()（） @=") + QChar(KV_BLANK_MARK);
    for (QChar c : Name) {
        if (special.contains(c))
            return DoubleQuoted(Name);
    }
    // A keyword the server does not take as a bare name (user, order, "char") would change the
    // statement or name something else: it is quoted whatever the options say.
    if (isNameKeyword(Name))
        return DoubleQuoted(Name);
    // A bare name must still read as one identifier: any other ASCII character than a lower-case
    // letter, a digit, "_" or "$" (a quote, ";", ",", ".", a backslash ...), or a digit or "$" at
    // the start, would change the statement; such a name is quoted too.
    if (Name.isEmpty() || Name[0].isDigit() || Name[0] == QLatin1Char('$'))
        return DoubleQuoted(Name);
    for (QChar c : Name) {
        const char16_t u = c.unicode();
        if (u < 0x80 && !((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$'))
            return DoubleQuoted(Name);
    }
    return Name;
}

QString QuoteLiteral(const QString &Text)
{
    QString inner = Text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString QuoteIdentList(const QString &Text, bool CommaText, const QString &Delimiter)
{
    QString text = Text;
    text.replace(QLatin1Char(' '), QChar(KV_BLANK_MARK));
    QString result;
    QString sepText;
    QStringList items;
    if (CommaText) {
        items = SplitQuotedList(text, QLatin1Char(','));
        sepText = QStringLiteral(",");
    } else {
        if (Delimiter.isEmpty() || !text.contains(Delimiter))
            return Text;
        items = SplitQuotedList(text, Delimiter[0]);
        sepText = Delimiter;
    }
    for (const QString &item : items) {
        // The blank marks are put back before quoting, so a quoted item keeps its blanks.
        QString name = item;
        name.replace(QChar(KV_BLANK_MARK), QLatin1Char(' '));
        if (!result.isEmpty())
            result += sepText;
        result += QuoteIdent(name);
    }
    result.replace(QChar(KV_BLANK_MARK), QLatin1Char(' '));
    return result;
}

QString ExtractQuotedIdent(const QString &Name)
{
    if (!Name.startsWith(QLatin1Char('"')))
        return Name;
    QString out;
    for (qsizetype i = 1; i < Name.size(); ++i) {
        if (Name[i] == QLatin1Char('"')) {
            if (i + 1 < Name.size() && Name[i + 1] == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
            return out;
        }
        out += Name[i];
    }
    return out;
}

bool KvIsOneParenthesised(const QString &Text)
{
    const QString t = Text.trimmed();
    if (!t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
        return false;
    // In the mask literals, quoted names and comments hold no parenthesis.
    const QString mask = MaskSQLText(t);
    int depth = 0;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('('))
            ++depth;
        else if (mask[i] == QLatin1Char(')') && --depth == 0)
            return i == mask.size() - 1;
    }
    return false;
}

QString KvParenthesised(const QString &Text)
{
    const QString t = Text.trimmed();
    if (KvIsOneParenthesised(t))
        return t;
    const bool comment = t.section(QLatin1Char('\n'), -1).contains(QStringLiteral("--"));
    return QLatin1Char('(') + t + (comment ? QStringLiteral("\n)") : QStringLiteral(")"));
}

QString KvTextArrayValue(const QStringList &Items)
{
    QString out(QLatin1Char('{'));
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        QString item = Items[i];
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        out += QLatin1Char('"') + item + QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

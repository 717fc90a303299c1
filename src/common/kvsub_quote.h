// Identifier and literal quoting for the SQL the program generates.
#pragma once

#include <QString>
#include <QStringList>

// The private-use character that stands for a blank inside QuoteIdentList.
constexpr char16_t KV_BLANK_MARK = 0xF8F3;

// The identifier as it goes into generated SQL. A name that is already one well-formed quoted
// identifier ("..." with inner quotes doubled, blanks around allowed) is returned unchanged.
// Otherwise the name is written in double quotes, inner double quotes doubled, when it differs
// from its lower-case form (upper-case letters) or has blanks or control characters around it,
// contains "-" or a double quote, or the option UseLowerName is on; a lower-case name is also
// quoted when it contains "(", ")", "（", "）", a blank, "@", "=" or U+F8F3, or any other ASCII
// character than a-z, 0-9, "_" and "$", begins with a digit or "$", or is a keyword the server
// does not read as a bare name (user, order, "char"); else it is bare.
QString QuoteIdent(const QString &Name);
// An identifier for generated SQL from a name read from the catalogue. Unlike QuoteIdent, a name
// that itself looks like a quoted identifier ("x" with its quotes) is quoted once more, so the
// statement always names the object that is really there.
QString KvQuoteName(const QString &Name);
// A name for generated SQL that is either typed by the user (QuoteIdent) or read from the
// catalogue (KvQuoteName).
QString KvQuoteTyped(const QString &Name, bool Typed);
// A name a window read from the catalogue as Loaded and the user may have changed since: while
// it is Loaded (not empty) it names the catalogue's object (KvQuoteName); a changed or new name
// is typed (QuoteIdent).
QString KvQuoteEdited(const QString &Name, const QString &Loaded);
// The name the server reads from QuoteIdent(Typed): a complete quoted identifier without its
// quotes (doubled quotes undone), any other text as it is.
QString KvTypedName(const QString &Typed);
// A dotted name (schema.name) as the user types it or the server writes it (format_type,
// quote_ident): each part that is one complete quoted identifier stays as it is, since the
// server reads it so; any other part goes through QuoteIdent. Dots inside quotes are no
// separators.
QString KvQuoteDottedName(const QString &Text);
// The parts of a dotted name, split at the dots outside double quotes; each part as written
// (quotes kept), without the blanks around it, which SQL does not read as part of a name.
QStringList KvDottedParts(const QString &Text);
// The parts of a dotted name the server wrote (quote_ident, format_type, regclass text), each
// without its quotes: "tw"."""t""" gives tw and "t".
QStringList KvSplitDottedName(const QString &Text);
// A dotted name the server wrote, each part quoted again with KvQuoteName (the option UseLowerName
// applies to every part).
QString KvRequoteDottedName(const QString &Text);
// The name as the server's quote_ident writes it: in double quotes only where it must be (a
// name that looks quoted always is, and so is a keyword), whatever the options say.
QString KvServerQuoted(const QString &Name);
// QuoteIdent without the UseLowerName rule: quotes only where the name needs it, keywords
// included (what the completion popup inserts).
QString QuoteIdentIfNeeded(const QString &Name);
// Text in single quotes with inner single quotes doubled.
QString QuoteLiteral(const QString &Text);
// QuoteIdent on every item of a list: a comma list (CommaText) or a list separated by the first
// character of Delimiter; double-quoted items may hold the separator. A text without the
// delimiter comes back unchanged when CommaText is false.
QString QuoteIdentList(const QString &Text, bool CommaText, const QString &Delimiter);
// Name unchanged unless it begins with a double quote; then the text between the first pair of
// quotes with doubled quotes undone.
QString ExtractQuotedIdent(const QString &Name);
// Whether Name (without surrounding blanks) is exactly one quoted identifier.
bool IsQuotedIdent(const QString &Name);
// Whether the text (blanks around ignored) is one expression in one pair of parentheses: the
// "(" at its start closes at its very end. Literals, quoted names and comments are skipped.
bool KvIsOneParenthesised(const QString &Text);
// An expression as a clause takes it in parentheses ("CHECK (...)", "WHEN (...)"): the text
// without the blanks around it when it is one parenthesised expression already, else the text
// in parentheses. Line breaks inside are kept, and the closing parenthesis goes onto a line of
// its own when the last line holds a "--" comment, so that it never lands inside the comment.
QString KvParenthesised(const QString &Text);
// The text of a PostgreSQL text[] value holding Items in order ({"a","b\"c"}), to be bound as a
// parameter and cast: CAST(:NAMES AS text[]). Every element is quoted, so none reads as NULL.
QString KvTextArrayValue(const QStringList &Items);

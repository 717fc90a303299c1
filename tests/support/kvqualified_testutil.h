// Every statement the program sends names the objects it reaches with their schemas, so that a
// search path the user set in the shared session never leads it to a namesake. The statements are
// recorded as the data-access layer sends them (KvSetStatementObserver) and each is checked:
// - the target of a definition or utility statement (CREATE, CREATE ... ON, ALTER, DROP, COMMENT
//   ON, GRANT and REVOKE ... ON, TRUNCATE, LOCK, ANALYZE, VACUUM, REINDEX, CLUSTER, REFRESH, a
//   table's REFERENCES, INHERITS, PARTITION OF, a trigger's function): a name without a schema
//   is always wrong there; the body of a view, rule or routine is the user's own text and is
//   not looked at;
// - the target of a row change or call (INSERT INTO, UPDATE, DELETE FROM, MERGE, COPY, CALL);
// - in queries and row changes, every relation of a FROM list or join, every call of a routine
//   and every sequence or relation named in a literal (nextval('s'), 's'::regclass) that is an
//   object of the user's (KvUserObjects): the catalogue's own names need no schema.
#pragma once

#include "kvdb.h"
#include "kvdb_observe.h"
#include "kvtest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The names of the objects of the user's schemas of a database (every schema but pg_catalog,
// information_schema, pg_toast and the temporary ones), as the catalogue spells them.
struct KvUserObjects {
    QSet<QString> Relations; // tables, views, sequences, indexes, composite types' relations
    QSet<QString> Routines;  // functions, procedures, aggregates

    void add(const KvUserObjects &Other)
    {
        Relations.unite(Other.Relations);
        Routines.unite(Other.Routines);
    }
};

inline KvUserObjects KvReadUserObjects(const KvTestDatabase &Db)
{
    const QString user = QStringLiteral(
        "N.nspname NOT IN ('pg_catalog', 'information_schema') AND N.nspname NOT LIKE 'pg\\_toast%' "
        "AND N.nspname NOT LIKE 'pg\\_temp%'");
    KvUserObjects o;
    const QString sep = QStringLiteral("\x01");
    const QString rels = Db.scalar(QStringLiteral("SELECT string_agg(C.relname, E'\\x01') FROM pg_class C "
                                                  "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE ") + user);
    const QString procs = Db.scalar(QStringLiteral("SELECT string_agg(P.proname, E'\\x01') FROM pg_proc P "
                                                   "JOIN pg_namespace N ON N.oid = P.pronamespace WHERE ") + user);
    for (const QString &n : rels.split(sep, Qt::SkipEmptyParts))
        o.Relations.insert(n);
    for (const QString &n : procs.split(sep, Qt::SkipEmptyParts))
        o.Routines.insert(n);
    return o;
}

struct KvSqlToken {
    enum Kind { Word, Quoted, String, Punct, Other };
    Kind kind = Other;
    QString text; // Word: in lower case; Quoted: the name; String: the literal's value; Punct: itself
    bool isName() const { return kind == Word || kind == Quoted; }
    bool is(const char *Word) const { return kind == KvSqlToken::Word && text == QLatin1String(Word); }
    bool isPunct(const char *P) const { return kind == Punct && text == QLatin1String(P); }
};

// The tokens of a statement: comments dropped, literals (standard, E'', dollar-quoted) as single
// tokens, quoted identifiers unquoted.
inline QList<KvSqlToken> KvSqlTokens(const QString &Sql)
{
    QList<KvSqlToken> out;
    const qsizetype n = Sql.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? Sql.at(k) : QChar(); };
    auto identStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; };
    auto identPart = [&](QChar c) { return identStart(c) || c.isDigit() || c == QLatin1Char('$'); };
    auto readString = [&](bool Escapes) {
        // at the opening quote
        QString value;
        ++i;
        while (i < n) {
            const QChar c = Sql.at(i);
            if (Escapes && c == QLatin1Char('\\') && i + 1 < n) {
                value += Sql.at(i + 1);
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                if (at(i + 1) == QLatin1Char('\'')) {
                    value += c;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += c;
            ++i;
        }
        out << KvSqlToken{KvSqlToken::String, value};
    };
    while (i < n) {
        const QChar c = Sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && Sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (Sql.at(i) == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (Sql.at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('\'')) {
            readString(false);
        } else if (c == QLatin1Char('"')) {
            QString name;
            ++i;
            while (i < n) {
                if (Sql.at(i) == QLatin1Char('"')) {
                    if (at(i + 1) == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += Sql.at(i++);
            }
            out << KvSqlToken{KvSqlToken::Quoted, name};
        } else if (c == QLatin1Char('$') && at(i + 1).isDigit()) {
            ++i;
            while (i < n && Sql.at(i).isDigit())
                ++i;
            out << KvSqlToken{KvSqlToken::Other, QStringLiteral("$")};
        } else if (c == QLatin1Char('$')) {
            // A dollar quote $tag$ ... $tag$ (or a lone "$").
            qsizetype k = i + 1;
            while (k < n && identPart(Sql.at(k)) && Sql.at(k) != QLatin1Char('$'))
                ++k;
            if (k < n && Sql.at(k) == QLatin1Char('$')) {
                const QString tag = Sql.mid(i, k - i + 1);
                const qsizetype end = Sql.indexOf(tag, k + 1);
                const qsizetype stop = end < 0 ? n : end;
                out << KvSqlToken{KvSqlToken::String, Sql.mid(k + 1, stop - k - 1)};
                i = end < 0 ? n : end + tag.size();
            } else {
                out << KvSqlToken{KvSqlToken::Punct, QStringLiteral("$")};
                ++i;
            }
        } else if (identStart(c)) {
            qsizetype k = i;
            while (k < n && identPart(Sql.at(k)))
                ++k;
            const QString word = Sql.mid(i, k - i);
            i = k;
            if (at(i) == QLatin1Char('\'') && word.size() == 1 && QStringLiteral("eEbBxXnN").contains(word)) {
                readString(word.compare(QLatin1String("e"), Qt::CaseInsensitive) == 0);
            } else {
                out << KvSqlToken{KvSqlToken::Word, word.toLower()};
            }
        } else if (c.isDigit()) {
            while (i < n && (Sql.at(i).isLetterOrNumber() || Sql.at(i) == QLatin1Char('.')))
                ++i;
            out << KvSqlToken{KvSqlToken::Other, QStringLiteral("0")};
        } else if (c == QLatin1Char(':') && at(i + 1) == QLatin1Char(':')) {
            out << KvSqlToken{KvSqlToken::Punct, QStringLiteral("::")};
            i += 2;
        } else {
            out << KvSqlToken{KvSqlToken::Punct, QString(c)};
            ++i;
        }
    }
    return out;
}

// The names without a schema that the statement's targets use (see the file's head), each
// with the word that shows where; empty when every target names its schema.
inline QStringList KvUnqualifiedTargets(const QString &Sql, const KvUserObjects &Objects)
{
    const QList<KvSqlToken> t = KvSqlTokens(Sql);
    const int n = int(t.size());
    QStringList problems;
    auto word = [&](int i, const char *W) { return i >= 0 && i < n && t[i].is(W); };
    auto punct = [&](int i, const char *P) { return i >= 0 && i < n && t[i].isPunct(P); };
    auto name = [&](int i) { return i >= 0 && i < n && t[i].isName(); };
    // The matching ")" of the "(" at i (n when there is none).
    auto close = [&](int i) {
        int depth = 0;
        for (int k = i; k < n; ++k) {
            if (punct(k, "("))
                ++depth;
            else if (punct(k, ")") && --depth == 0)
                return k;
        }
        return n;
    };
    // The parts of the dotted name at i and the index after it.
    auto parts = [&](int i, int *After) {
        QStringList p;
        int k = i;
        if (name(k)) {
            p << t[k].text;
            ++k;
            while (punct(k, ".") && (name(k + 1) || punct(k + 1, "*"))) {
                p << t[k + 1].text;
                k += 2;
            }
        }
        if (After)
            *After = k;
        return p;
    };
    auto report = [&](const QString &Where, const QStringList &Parts) {
        const QString p = Where + QStringLiteral(" ") + Parts.join(QLatin1Char('.'));
        if (!problems.contains(p))
            problems << p;
    };
    // A target: any name without its schema is wrong. Returns the index after the name.
    auto target = [&](int i, const QString &Where) {
        int after = i;
        const QStringList p = parts(i, &after);
        if (p.size() == 1)
            report(Where, p);
        return after;
    };
    auto skipWords = [&](int i, std::initializer_list<const char *> Words) {
        for (bool again = true; again && i < n;) {
            again = false;
            for (const char *w : Words)
                if (word(i, w)) {
                    ++i;
                    again = true;
                }
        }
        return i;
    };
    auto skipIfExists = [&](int i) {
        if (word(i, "if") && word(i + 1, "not") && word(i + 2, "exists"))
            return i + 3;
        if (word(i, "if") && word(i + 1, "exists"))
            return i + 2;
        return i;
    };
    // A comma-separated list of targets (each may be followed by its arguments or columns).
    auto targetList = [&](int i, const QString &Where, std::initializer_list<const char *> Stops) {
        for (;;) {
            i = skipWords(i, {"only"});
            if (!name(i))
                return i;
            i = target(i, Where);
            if (punct(i, "*"))
                ++i;
            if (punct(i, "("))
                i = close(i) + 1;
            bool stop = false;
            for (const char *s : Stops)
                stop = stop || word(i, s);
            if (stop || !punct(i, ","))
                return i;
            ++i;
        }
    };
    // The first "ON" at the statement's own level from i.
    auto onAt = [&](int i) {
        int depth = 0;
        for (int k = i; k < n; ++k) {
            if (punct(k, "("))
                ++depth;
            else if (punct(k, ")"))
                --depth;
            else if (depth == 0 && word(k, "on"))
                return k;
        }
        return -1;
    };
    static const QStringList schemaKinds{QStringLiteral("table"),     QStringLiteral("view"),      QStringLiteral("sequence"),
                                         QStringLiteral("index"),     QStringLiteral("function"),  QStringLiteral("procedure"),
                                         QStringLiteral("routine"),   QStringLiteral("aggregate"), QStringLiteral("type"),
                                         QStringLiteral("domain"),    QStringLiteral("statistics"), QStringLiteral("collation"),
                                         QStringLiteral("conversion"), QStringLiteral("package"),  QStringLiteral("synonym")};
    static const QStringList onKinds{QStringLiteral("trigger"), QStringLiteral("rule"), QStringLiteral("policy"),
                                     QStringLiteral("constraint")};
    // The kind at i ("materialized view", "foreign table" as one): its text and the index after it.
    auto kindAt = [&](int i, int *After) {
        if ((word(i, "materialized") && word(i + 1, "view")) || (word(i, "foreign") && word(i + 1, "table"))) {
            *After = i + 2;
            return t[i + 1].text;
        }
        *After = i + 1;
        return i < n && t[i].kind == KvSqlToken::Word ? t[i].text : QString();
    };

    int first = 0;
    while (punct(first, "("))
        ++first;
    if (first >= n || t[first].kind != KvSqlToken::Word)
        return problems;
    const QString lead = t[first].text;
    bool queryRules = QStringList{QStringLiteral("select"), QStringLiteral("with"), QStringLiteral("values"), QStringLiteral("table"),
                                  QStringLiteral("explain"), QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                  QStringLiteral("copy"), QStringLiteral("call"), QStringLiteral("merge")}
                          .contains(lead);
    int queryFrom = first; // query rules look from here on
    int i = first + 1;
    if (lead == QLatin1String("create")) {
        i = skipWords(i, {"or", "replace", "unique", "unlogged", "global", "local", "recursive", "constraint", "trusted", "procedural"});
        if (word(i, "temp") || word(i, "temporary"))
            return problems; // made in the session's own temporary schema
        int after = i;
        const QString kind = kindAt(i, &after);
        i = after;
        if (kind == QLatin1String("index")) {
            const int on = onAt(i);
            if (on >= 0)
                target(skipWords(on + 1, {"only"}), QStringLiteral("CREATE INDEX ON"));
        } else if (onKinds.contains(kind)) {
            int on = onAt(i);
            // A rule: ON event TO table.
            if (on >= 0 && kind == QLatin1String("rule") && word(on + 2, "to"))
                on += 2;
            if (on >= 0)
                target(skipWords(on + 1, {"only"}), QStringLiteral("CREATE ") + kind.toUpper() + QStringLiteral(" ON"));
            for (int k = i; kind == QLatin1String("trigger") && k + 1 < n; ++k)
                if (word(k, "execute") && (word(k + 1, "function") || word(k + 1, "procedure")))
                    target(k + 2, QStringLiteral("EXECUTE FUNCTION"));
        } else if (schemaKinds.contains(kind)) {
            i = skipIfExists(i);
            i = target(i, QStringLiteral("CREATE ") + kind.toUpper());
            if (kind == QLatin1String("table")) {
                // What the table refers to, inherits or is a partition of.
                for (int k = i; k + 1 < n; ++k) {
                    if (word(k, "references"))
                        target(k + 1, QStringLiteral("REFERENCES"));
                    else if (word(k, "inherits") && punct(k + 1, "("))
                        targetList(k + 2, QStringLiteral("INHERITS"), {});
                    else if (word(k, "partition") && word(k + 1, "of"))
                        target(k + 2, QStringLiteral("PARTITION OF"));
                    else if (punct(k, "(") && word(k + 1, "like"))
                        target(k + 2, QStringLiteral("LIKE"));
                    else if (word(k, "as") && !queryRules) {
                        // CREATE TABLE ... AS a query of the program's.
                        queryRules = true;
                        queryFrom = k + 1;
                    }
                }
            }
        }
    } else if (lead == QLatin1String("alter")) {
        int after = i;
        const QString kind = kindAt(i, &after);
        i = skipIfExists(after);
        if (onKinds.contains(kind) && kind != QLatin1String("constraint")) {
            const int on = onAt(i);
            if (on >= 0)
                target(on + 1, QStringLiteral("ALTER ") + kind.toUpper() + QStringLiteral(" ON"));
        } else if (schemaKinds.contains(kind) && !(word(i, "all") && word(i + 1, "in"))) {
            i = target(skipWords(i, {"only"}), QStringLiteral("ALTER ") + kind.toUpper());
            for (int k = i; k + 1 < n; ++k) {
                if (word(k, "references"))
                    target(k + 1, QStringLiteral("REFERENCES"));
                else if ((word(k, "attach") || word(k, "detach")) && word(k + 1, "partition"))
                    target(k + 2, QStringLiteral("PARTITION"));
                else if (word(k, "inherit") && !word(k - 1, "no"))
                    target(k + 1, QStringLiteral("INHERIT"));
                else if (word(k, "no") && word(k + 1, "inherit"))
                    target(k + 2, QStringLiteral("NO INHERIT"));
            }
        }
    } else if (lead == QLatin1String("drop")) {
        int after = i;
        const QString kind = kindAt(i, &after);
        i = skipIfExists(skipWords(after, {"concurrently"}));
        if (onKinds.contains(kind) && kind != QLatin1String("constraint")) {
            const int on = onAt(i);
            if (on >= 0)
                target(on + 1, QStringLiteral("DROP ") + kind.toUpper() + QStringLiteral(" ON"));
        } else if (schemaKinds.contains(kind)) {
            targetList(i, QStringLiteral("DROP ") + kind.toUpper(), {"cascade", "restrict"});
        }
    } else if (lead == QLatin1String("comment") && word(i, "on")) {
        int after = i + 1;
        const QString kind = kindAt(i + 1, &after);
        if (kind == QLatin1String("column")) {
            int end = after;
            const QStringList p = parts(after, &end);
            if (p.size() < 3)
                report(QStringLiteral("COMMENT ON COLUMN"), p);
        } else if (onKinds.contains(kind)) {
            const int on = onAt(after);
            if (on >= 0)
                target(on + 1, QStringLiteral("COMMENT ON ") + kind.toUpper() + QStringLiteral(" ON"));
        } else if (schemaKinds.contains(kind)) {
            target(after, QStringLiteral("COMMENT ON ") + kind.toUpper());
        }
    } else if (lead == QLatin1String("grant") || lead == QLatin1String("revoke")) {
        const int on = onAt(i);
        if (on >= 0) {
            int k = on + 1;
            int after = k;
            const QString kind = kindAt(k, &after);
            const bool objects = kind == QLatin1String("table") || kind == QLatin1String("sequence") ||
                                 kind == QLatin1String("function") || kind == QLatin1String("procedure") ||
                                 kind == QLatin1String("routine") || kind == QLatin1String("type") ||
                                 kind == QLatin1String("domain") || kind == QLatin1String("package");
            if (objects)
                k = after;
            const bool others = !objects && (word(k, "all") || word(k, "schema") || word(k, "database") || word(k, "tablespace") ||
                                             word(k, "language") || word(k, "large") || word(k, "foreign") || word(k, "parameter"));
            if (!others)
                targetList(k, lead.toUpper() + QStringLiteral(" ON"), {"to", "from"});
        }
    } else if (lead == QLatin1String("truncate") || lead == QLatin1String("lock")) {
        targetList(skipWords(i, {"table"}), lead.toUpper(), {"in", "nowait", "restart", "continue", "cascade", "restrict"});
    } else if (lead == QLatin1String("analyze") || lead == QLatin1String("analyse") || lead == QLatin1String("vacuum")) {
        if (punct(i, "("))
            i = close(i) + 1;
        i = skipWords(i, {"verbose", "full", "freeze", "analyze", "analyse"});
        targetList(i, lead.toUpper(), {});
    } else if (lead == QLatin1String("reindex")) {
        if (punct(i, "("))
            i = close(i) + 1;
        if (word(i, "index") || word(i, "table"))
            target(skipWords(i + 1, {"concurrently"}), QStringLiteral("REINDEX"));
    } else if (lead == QLatin1String("cluster")) {
        i = skipWords(i, {"verbose"});
        if (name(i))
            target(i, QStringLiteral("CLUSTER"));
    } else if (lead == QLatin1String("refresh")) {
        target(skipWords(i, {"materialized", "view", "concurrently"}), QStringLiteral("REFRESH"));
    } else if (lead == QLatin1String("copy")) {
        if (!punct(i, "("))
            target(i, QStringLiteral("COPY"));
    } else if (lead == QLatin1String("call")) {
        target(i, QStringLiteral("CALL"));
    }
    if (!queryRules)
        return problems;

    // Names a WITH query gives its rows: no objects of the database.
    QSet<QString> ctes;
    for (int k = queryFrom; k + 2 < n; ++k) {
        if (!name(k))
            continue;
        if (word(k + 1, "as") && (punct(k + 2, "(") || (word(k + 2, "materialized") || word(k + 2, "not"))))
            ctes.insert(t[k].text);
        else if (punct(k + 1, "(") && word(close(k + 1) + 1, "as") && (word(k - 1, "with") || word(k - 1, "recursive") || punct(k - 1, ",")))
            ctes.insert(t[k].text);
    }
    // Whether the "(" at k opens a function's arguments (extract(x FROM y) is no FROM list).
    static const QStringList notCalls{QStringLiteral("in"),     QStringLiteral("exists"), QStringLiteral("from"),  QStringLiteral("join"),
                                      QStringLiteral("as"),     QStringLiteral("any"),    QStringLiteral("all"),   QStringLiteral("some"),
                                      QStringLiteral("lateral"), QStringLiteral("values"), QStringLiteral("on"),   QStringLiteral("using"),
                                      QStringLiteral("and"),    QStringLiteral("or"),     QStringLiteral("not"),   QStringLiteral("where"),
                                      QStringLiteral("select"), QStringLiteral("when"),   QStringLiteral("then"),  QStringLiteral("else"),
                                      QStringLiteral("into"),   QStringLiteral("union"),  QStringLiteral("except"), QStringLiteral("intersect")};
    auto callParen = [&](int k) {
        if (word(k + 1, "select") || word(k + 1, "with") || word(k + 1, "values"))
            return false;
        return name(k - 1) && !(t[k - 1].kind == KvSqlToken::Word && notCalls.contains(t[k - 1].text));
    };
    // For each token, whether it lies in a function's arguments (innermost parenthesis).
    QList<bool> inCall(n, false);
    {
        QList<bool> stack;
        for (int k = 0; k < n; ++k) {
            inCall[k] = !stack.isEmpty() && stack.last();
            if (punct(k, "("))
                stack << callParen(k);
            else if (punct(k, ")") && !stack.isEmpty())
                stack.removeLast();
        }
    }
    static const QStringList reserved{
        QStringLiteral("where"),  QStringLiteral("group"),   QStringLiteral("order"),   QStringLiteral("limit"),  QStringLiteral("offset"),
        QStringLiteral("having"), QStringLiteral("window"),  QStringLiteral("union"),   QStringLiteral("except"), QStringLiteral("intersect"),
        QStringLiteral("on"),     QStringLiteral("using"),   QStringLiteral("join"),    QStringLiteral("inner"),  QStringLiteral("left"),
        QStringLiteral("right"),  QStringLiteral("full"),    QStringLiteral("cross"),   QStringLiteral("natural"), QStringLiteral("for"),
        QStringLiteral("returning"), QStringLiteral("set"),  QStringLiteral("fetch"),   QStringLiteral("into"),   QStringLiteral("values"),
        QStringLiteral("select"), QStringLiteral("tablesample"), QStringLiteral("with"), QStringLiteral("when"), QStringLiteral("then"),
        QStringLiteral("do"), QStringLiteral("to")};
    auto relation = [&](const QStringList &P, const QString &Where) {
        if (P.size() == 1 && Objects.Relations.contains(P.first()) && !ctes.contains(P.first()))
            report(Where, P);
    };
    // One FROM item at i: the index after it (its alias included).
    auto fromItem = [&](int k, const QString &Where) {
        k = skipWords(k, {"only", "lateral"});
        if (punct(k, "(")) {
            k = close(k) + 1;
        } else if (name(k)) {
            int after = k;
            const QStringList p = parts(k, &after);
            if (punct(after, "(")) {
                // A function in FROM: its call is checked with the others.
                after = close(after) + 1;
            } else {
                relation(p, Where);
            }
            k = after;
        } else {
            return k;
        }
        if (word(k, "with") && word(k + 1, "ordinality"))
            k += 2;
        if (word(k, "as"))
            ++k;
        if (name(k) && !(t[k].kind == KvSqlToken::Word && reserved.contains(t[k].text))) {
            ++k;
            if (punct(k, "("))
                k = close(k) + 1;
        }
        return k;
    };
    for (int k = queryFrom; k < n; ++k) {
        if (word(k, "from") && !word(k - 1, "distinct") && !inCall[k]) {
            int m = k + 1;
            for (;;) {
                m = fromItem(m, QStringLiteral("FROM"));
                if (!punct(m, ","))
                    break;
                ++m;
            }
        } else if (word(k, "join")) {
            fromItem(k + 1, QStringLiteral("JOIN"));
        } else if (word(k, "using") && (lead == QLatin1String("delete") || lead == QLatin1String("merge")) && !punct(k + 1, "(")) {
            fromItem(k + 1, QStringLiteral("USING"));
        } else if (word(k, "into") && (lead == QLatin1String("insert") || lead == QLatin1String("merge"))) {
            target(k + 1, QStringLiteral("INTO"));
        } else if (word(k, "update") && !word(k - 1, "for") && !word(k - 1, "do") && !word(k - 1, "on") && !word(k - 1, "key") &&
                   !word(k - 1, "no") && !word(k - 1, "then") && !inCall[k]) {
            target(skipWords(k + 1, {"only"}), QStringLiteral("UPDATE"));
        } else if (word(k, "table") && k == first && lead == QLatin1String("table")) {
            relation(parts(k + 1, nullptr), QStringLiteral("TABLE"));
        } else if (name(k) && punct(k + 1, "(") && !punct(k - 1, ".") && !word(k - 1, "as") && Objects.Routines.contains(t[k].text) &&
                   !(lead == QLatin1String("call") && k == first + 1)) {
            report(QStringLiteral("call of"), {t[k].text});
        } else if (t[k].kind == KvSqlToken::String) {
            // A relation named in a literal: nextval('s'), 's'::regclass.
            const bool cast = punct(k + 1, "::") && (word(k + 2, "regclass"));
            const bool sequenceCall = punct(k - 1, "(") && (word(k - 2, "nextval") || word(k - 2, "setval") || word(k - 2, "currval"));
            if (cast || sequenceCall) {
                const QList<KvSqlToken> inner = KvSqlTokens(t[k].text);
                QStringList p;
                if (!inner.isEmpty() && inner.first().isName()) {
                    p << inner.first().text;
                    for (int m = 1; m + 1 < inner.size() && inner[m].isPunct(".") && inner[m + 1].isName(); m += 2)
                        p << inner[m + 1].text;
                }
                relation(p, cast ? QStringLiteral("::regclass") : QStringLiteral("sequence literal"));
            }
        }
    }
    return problems;
}

// A schema of Db holding views named like the catalogue's tables the program reads (pg_class,
// pg_namespace, pg_proc, pg_attribute, pg_constraint, pg_index, pg_trigger, pg_description,
// pg_type), for a search path of the user's that puts it ahead of pg_catalog: each gives no row
// and counts every row it is asked for (KvShadowReads), so a statement of the program's that
// reads the catalogue through the user's path both goes wrong and is seen. The error, or empty.
inline QString KvMakeShadowCatalogue(const KvTestDatabase &Db, const QString &Schema)
{
    return Db.exec(QStringLiteral(
                       "CREATE SCHEMA %1; CREATE SEQUENCE %1.reads;"
                       "CREATE FUNCTION %1.read() RETURNS boolean LANGUAGE plpgsql VOLATILE AS "
                       "$$BEGIN PERFORM pg_catalog.nextval('%1.reads'); RETURN false; END$$;"
                       // Every column the table shows (a value of pseudo-type anyarray cannot be a view's).
                       "DO $$DECLARE t text; BEGIN FOREACH t IN ARRAY ARRAY['pg_class', 'pg_namespace', 'pg_proc', "
                       "'pg_attribute', 'pg_constraint', 'pg_index', 'pg_trigger', 'pg_description', 'pg_type'] LOOP "
                       "EXECUTE pg_catalog.format('CREATE VIEW %1.%I AS SELECT %s FROM pg_catalog.%I WHERE %1.read()', t, "
                       "(SELECT pg_catalog.string_agg(pg_catalog.quote_ident(attname), ', ' ORDER BY attnum) FROM pg_catalog.pg_attribute "
                       "WHERE attrelid = pg_catalog.to_regclass('pg_catalog.' || t) AND attnum > 0 "
                       "AND atttypid <> 'pg_catalog.anyarray'::pg_catalog.regtype), t); "
                       "END LOOP; END$$")
                       .arg(Schema));
}

// How many rows the views of the schema KvMakeShadowCatalogue made were asked for ("0": none).
inline QString KvShadowReads(const KvTestDatabase &Db, const QString &Schema)
{
    return Db.scalar(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %1.reads").arg(Schema));
}

// Records the statements the data-access layer sends while it lives (on the connections Filter
// takes; all without one).
class KvStatementRecorder {
public:
    explicit KvStatementRecorder(std::function<bool(const TkvConnection *)> Filter = {}) : FFilter(std::move(Filter))
    {
        KvSetStatementObserver([this](const TkvConnection *c, const QString &Sql) {
            if (!FFilter || FFilter(c))
                FStatements << Sql;
        });
    }
    ~KvStatementRecorder() { KvSetStatementObserver({}); }
    KvStatementRecorder(const KvStatementRecorder &) = delete;
    KvStatementRecorder &operator=(const KvStatementRecorder &) = delete;

    QStringList statements() const { return FStatements; }
    void clear() { FStatements.clear(); }
    // A text the user typed (in an SQL window, an adviser, a user command): a statement that
    // holds it runs the user's own names as the user wrote them, and is not checked.
    void userText(const QString &Text) { FUserTexts << Text.simplified(); }
    // The recorded statements that name a target without its schema: one text each, what is
    // wrong and the statement.
    QStringList unqualified(const KvUserObjects &Objects) const
    {
        QStringList out;
        for (const QString &s : FStatements) {
            const QString simple = s.simplified();
            bool typed = false;
            for (const QString &u : FUserTexts)
                typed = typed || simple.contains(u);
            if (typed)
                continue;
            const QStringList p = KvUnqualifiedTargets(s, Objects);
            if (!p.isEmpty())
                out << p.join(QStringLiteral("; ")) + QStringLiteral("\n    in: ") + s.simplified().left(600);
        }
        out.removeDuplicates();
        return out;
    }

private:
    std::function<bool(const TkvConnection *)> FFilter;
    QStringList FStatements, FUserTexts;
};

// A filter for KvStatementRecorder: the program's sessions on Db's database.
inline std::function<bool(const TkvConnection *)> KvSessionsOf(const KvTestDatabase &Db)
{
    const QString name = Db.name();
    return [name](const TkvConnection *c) { return c && c->Param(QStringLiteral("Database")) == name; };
}

// What the program sends on the sessions of some test databases from the watch's making on, for a
// test's cleanup to check: the statements that name an object of the user's without its schema
// (the objects the databases held at the start, and those they hold when asked).
class KvQualifiedWatch {
public:
    explicit KvQualifiedWatch(QList<const KvTestDatabase *> Dbs)
        : FDbs(std::move(Dbs)), FRecorder([names = namesOf(FDbs)](const TkvConnection *c) {
              return c && names.contains(c->Param(QStringLiteral("Database")));
          })
    {
        for (const KvTestDatabase *db : FDbs)
            FObjects.add(KvReadUserObjects(*db));
    }
    KvStatementRecorder &recorder() { return FRecorder; }
    QStringList unqualified() const
    {
        KvUserObjects objects = FObjects;
        for (const KvTestDatabase *db : FDbs)
            objects.add(KvReadUserObjects(*db));
        return FRecorder.unqualified(objects);
    }

private:
    static QSet<QString> namesOf(const QList<const KvTestDatabase *> &Dbs)
    {
        QSet<QString> names;
        for (const KvTestDatabase *db : Dbs)
            names.insert(db->name());
        return names;
    }
    QList<const KvTestDatabase *> FDbs;
    KvUserObjects FObjects;
    KvStatementRecorder FRecorder;
};

// CREATE and DROP of database links, the link catalogue queries and the password mask.
#include "fdblink_ddl.h"

#include "kvsub_quote.h"
#include "kvsub_sqlconst.h"

#include <QRegularExpression>

QString DBLinkTemplate(TDbLinkKind Kind)
{
    return Kind == ptLibpq ? QStringLiteral("host=ホスト名 port=ポート dbname=データベース名")
                           : QStringLiteral("//ホスト名:ポート/データベース名");
}

QString DBLinkUsingForKind(const QString &Current, TDbLinkKind Kind)
{
    const TDbLinkKind other = Kind == ptLibpq ? ptOci : ptLibpq;
    if (Current.isEmpty() || Current == DBLinkTemplate(other))
        return DBLinkTemplate(Kind);
    return Current;
}

QStringList DBLinkCreateStatement(const TkvDBLinkDef &Def)
{
    QStringList lines;
    auto ident = [](const QString &Name, bool Read) { return Read ? KvQuoteName(Name) : QuoteIdent(Name); };
    lines << (Def.Public ? QStringLiteral("CREATE PUBLIC DATABASE LINK ") : QStringLiteral("CREATE DATABASE LINK "))
                 + ident(Def.Name, Def.NameRead);
    if (!Def.User.trimmed().isEmpty())
        lines << QStringLiteral("CONNECT TO ") + ident(Def.User, Def.UserRead)
              << QStringLiteral("IDENTIFIED BY ") + QuoteLiteral(Def.Password);
    if (!Def.Using.trimmed().isEmpty())
        lines << (Def.Kind == ptLibpq ? QStringLiteral("USING LIBPQ") : QStringLiteral("USING OCI")) + QuoteLiteral(Def.Using);
    lines << QStringLiteral(";");
    return lines;
}

QString DBLinkDropStatement(const QString &Name, bool Public)
{
    return (Public ? QStringLiteral("DROP PUBLIC DATABASE LINK ") : QStringLiteral("DROP DATABASE LINK ")) + KvQuoteName(Name);
}

QString DBLinkTestSQL(const QString &Name, TDbLinkKind Kind)
{
    if (Kind == ptLibpq)
        return QStringLiteral("SELECT * FROM pg_tables@") + KvQuoteName(Name) + QStringLiteral(" WHERE 0 = 1");
    return QStringLiteral("SELECT * FROM dual@") + KvQuoteName(Name);
}

QString DBLinkDefinitionSQL()
{
    return QStringLiteral("SELECT Lnk.lnkispublic, CAST(Lnk.lnktype AS int8), Lnk.lnkuser, Lnk.lnkconnstr "
                          "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                          "WHERE Rol.rolname = :OWNER AND Lnk.lnkname = :NAME AND Lnk.lnkispublic = :PUBLIC ");
}

QString DBLinkByOidSQL()
{
    return QStringLiteral("SELECT Rol.rolname, Lnk.lnkname, Lnk.lnkispublic, CAST(Lnk.lnktype AS int8) "
                          "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                          "WHERE Lnk.oid = CAST(:OID AS oid)");
}

QString DBLinkByOwnerSQL()
{
    return QStringLiteral("SELECT Rol.rolname, Lnk.lnkname, Lnk.lnkispublic, CAST(Lnk.lnktype AS int8) "
                          "FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
                          "WHERE Rol.rolname = :OWNER AND Lnk.lnkname = :NAME ORDER BY Lnk.lnkispublic");
}

QString DBLinkListSQL(TDbLinkKind Kind)
{
    return QStringLiteral("SELECT Lnk.lnkname               AS DBLINK_NAME, Rol.rolname               AS DBLINK_NAME, "
                          "Lnk.lnkispublic           AS PUBLIC, Lnk.lnkuser               AS CONNECT_USER, "
                          "Lnk.lnkconnstr            AS CONNECT, CAST(Lnk.oid AS int8)     AS DBLINK_OID, "
                          "CAST(Lnk.lnktype AS int8) AS DBLINK_TYPE FROM edb_dblink           AS Lnk "
                          "LEFT JOIN pg_roles        AS Rol  ON  Rol.oid              =  Lnk.lnkowner "
                          "WHERE Lnk.lnktype         =  ")
           + (Kind == ptLibpq ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" ORDER BY 1");
}

QString KvLinkPasswordMask()
{
    return QStringLiteral("'********'");
}

namespace {

// "IDENTIFIED BY" and what follows it: a literal ('...' with '' inside, E'...' with escapes), a
// quoted name, or a word other than the USING that may follow a missing password; the blanks
// between may hold line breaks.
const QRegularExpression &clausePattern()
{
    static const QRegularExpression re(
        QStringLiteral("(IDENTIFIED\\s+BY)(\\s*)([Ee]'(?:[^'\\\\]|\\\\.|'')*'?|'(?:[^']|'')*'?|\"(?:[^\"]|\"\")*\"?|(?!USING\\b)[^\\s;]+)?"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString unquoted(const QString &Token)
{
    if (Token.size() >= 2 && Token.startsWith(QLatin1Char('\'')) && Token.endsWith(QLatin1Char('\'')))
        return Token.mid(1, Token.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (Token.size() >= 3 && (Token.startsWith(QLatin1String("E'")) || Token.startsWith(QLatin1String("e'"))) && Token.endsWith(QLatin1Char('\'')))
        return Token.mid(2, Token.size() - 3);
    if (Token.size() >= 2 && Token.startsWith(QLatin1Char('"')) && Token.endsWith(QLatin1Char('"')))
        return Token.mid(1, Token.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return Token;
}

} // namespace

namespace {

// The string constants that stand after "IDENTIFIED BY" at Pos, one after the other with only
// blanks and comments between (continuations across lines, and pieces a typing slip left on one
// line): where the last one ends, or -1 when no constant stands there. The session's setting of
// standard_conforming_strings is not known here: the further end of both readings counts, so
// that no piece of the password escapes the mask.
qsizetype constantsEnd(const QString &Text, qsizetype Pos, QString *Value)
{
    qsizetype end = -1;
    for (;;) {
        qsizetype next = -1;
        for (const bool conforming : {true, false}) {
            const TkvSqlConstant c = KvReadStringConstant(Text, end < 0 ? Pos : end, conforming);
            if (c.Start < 0)
                continue;
            next = qMax(next, c.End < 0 ? Text.size() : c.End);
            if (conforming && Value)
                *Value += c.Error.isEmpty() ? c.Value : unquoted(Text.mid(c.Start, c.End - c.Start));
        }
        if (next <= end)
            return end;
        end = next;
    }
}

} // namespace

QString KvMaskLinkPassword(const QString &Text)
{
    QString out;
    qsizetype last = 0;
    auto it = clausePattern().globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < last)
            continue; // inside a password masked already
        out += Text.mid(last, m.capturedStart() - last);
        out += m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral(" ") : m.captured(2)) + KvLinkPasswordMask();
        // A constant in several pieces is masked whole.
        last = qMax(m.capturedEnd(), constantsEnd(Text, m.capturedEnd(2), nullptr));
    }
    out += Text.mid(last);
    return out;
}

QStringList KvLinkPasswords(const QString &Text, bool *Complete)
{
    QStringList passwords;
    bool complete = true;
    auto it = clausePattern().globalMatch(Text);
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < last)
            continue; // the words stand inside the password before
        last = m.capturedEnd();
        QString value;
        const qsizetype end = constantsEnd(Text, m.capturedEnd(2), &value);
        if (end >= 0) {
            passwords << value;
            last = qMax(last, end);
        } else if (m.captured(3).isEmpty()) {
            complete = false;
        } else {
            passwords << unquoted(m.captured(3));
        }
    }
    if (Complete)
        *Complete = complete;
    return passwords;
}

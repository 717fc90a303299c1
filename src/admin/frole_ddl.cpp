/*
 * Turns role records into SQL and catalogue rows back into records, using plain string work
 * without a connection. The CREATE and ALTER builders write the role's options first, then hand
 * its memberships and schema rights to one shared list builder. For object rights, a query finds
 * candidate rows, a second step reduces them to the privileges the role itself holds, and the text
 * of each of these becomes the body of a REVOKE. A re-create uses the last part: passwords in the
 * edited text are replaced by verifiers, the new name is read from it, and what the DROP took is
 * written as further statements.
 */
#include "frole_ddl.h"

#include "fdb.h"
#include "kvsub_quote.h"
#include "kvsub_sqlconst.h"
#include "kvsub_text.h"

#include <QRegularExpression>

namespace {

// Added as a list element of its own after each statement of a script. The helpers that return one
// bare statement as a string leave it out, and their caller adds it where it is needed.
const QString kEnd = QStringLiteral(";");

// The frame of every refusal: %1 takes the line of the clause, and one of the reasons below, or
// the one the constant reader gives, follows on the next line.
const char16_t *const MsgPasswordUnreadable = u"%1 行目の PASSWORD 句の値を読み取れません。";
const char16_t *const MsgPasswordNoConstant = u"PASSWORD の後には文字列定数か NULL を書いて下さい。";
const char16_t *const MsgPasswordSetting =
    u"standard_conforming_strings を変える文の後では、文字列定数の読み方が決まりません。";

// A name from the catalogue or the name box as an identifier: a name which happens to look like
// a quoted identifier ("x" with its quotes) is still the name itself.
QString ident(const QString &Name)
{
    return KvQuoteName(Name);
}

// CREATE USER implies LOGIN and CREATE ROLE implies NOLOGIN, so this word alone decides whether a
// new role can log in; no builder here writes the LOGIN option. In ALTER and DROP the server
// treats both words alike.
QString kindWord(bool IsUser)
{
    return IsUser ? QStringLiteral("USER") : QStringLiteral("ROLE");
}

// Word must be the positive keyword, since NO is joined to it without a blank: false with
// "SUPERUSER" gives NOSUPERUSER.
QString yesNo(bool On, const char *Word)
{
    return (On ? QString() : QStringLiteral("NO")) + QLatin1String(Word);
}

// The link right statements of Advanced Server, for each of the three rights that Which selects.
void appendLinkRights(QStringList &Lines, const QString &Name, const TkvRoleAttrs &Attrs, const TkvRoleAttrs *Saved)
{
    // Without Saved, "before" is set to the opposite of "now", so all three rights count as
    // changed and a CREATE script states each one: a clear box gives a REVOKE, a ticked one a
    // GRANT. With Saved, a right that did not change gives no line.
    const struct {
        bool now, before;
        const char *what;
    } rights[] = {
        {Attrs.CreateDbLink, Saved ? Saved->CreateDbLink : !Attrs.CreateDbLink, "CREATE DATABASE LINK"},
        {Attrs.CreatePublicDbLink, Saved ? Saved->CreatePublicDbLink : !Attrs.CreatePublicDbLink,
         "CREATE PUBLIC DATABASE LINK"},
        {Attrs.DropPublicDbLink, Saved ? Saved->DropPublicDbLink : !Attrs.DropPublicDbLink,
         "DROP PUBLIC DATABASE LINK"},
    };
    for (const auto &r : rights) {
        if (r.now == r.before)
            continue;
        Lines << (r.now ? QStringLiteral("GRANT ") + QLatin1String(r.what) + QStringLiteral(" TO ")
                        : QStringLiteral("REVOKE ") + QLatin1String(r.what) + QStringLiteral(" FROM ")) +
                     ident(Name)
              << kEnd;
    }
}

// ALTER ROLE has no option for this flag, so the catalogue row is written directly. The name is
// compared with a column value here, hence a string literal and not an identifier. The caller adds
// the terminator.
QString catupdateSQL(bool On, const QString &Name)
{
    return QStringLiteral("UPDATE pg_authid SET rolcatupdate = ") + (On ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) +
           QStringLiteral(" WHERE rolname = ") + QuoteLiteral(Name);
}

} // namespace

// The CREATE statement has to come first, because the catalogue update, the link rights and the
// grants after it all name a role that must exist by then. Most attributes are written in both
// senses, so the script does not depend on the server's defaults.
QStringList KvRoleCreateSQL(const TkvRoleDef &Def, const TkvRoleServer &Server)
{
    QStringList l;
    const TkvRoleAttrs &a = Def.Attrs;
    l << QStringLiteral("CREATE ") + kindWord(Def.IsUser) + QLatin1Char(' ') + ident(Def.Name);
    l << yesNo(a.Super, "SUPERUSER") << yesNo(a.CreateDB, "CREATEDB") << yesNo(a.CreateRole, "CREATEROLE")
      << yesNo(a.Inherit, "INHERIT");
    // Servers before 9.1 do not know the REPLICATION keyword and would reject the whole statement.
    if (Server.DBVer >= 90100)
        l << yesNo(a.Replication, "REPLICATION");
    // Written in the positive sense alone: NOBYPASSRLS is what a new role gets anyway, and servers
    // before 9.5 would not understand the word.
    if (a.BypassRls)
        l << QStringLiteral("BYPASSRLS");
    if (Def.IsUser && !a.Password.isEmpty())
        l << QStringLiteral("PASSWORD ") + QuoteLiteral(a.Password);
    // An expiry is written for users and group roles alike. Without one, a user gets 'infinity'
    // unless the catalogue held NULL, and a group role gets no clause.
    if (a.HasExpiry)
        l << QStringLiteral("VALID UNTIL ") + QuoteLiteral(a.ValidUntil);
    else if (Def.IsUser && !a.NoValidity)
        l << QStringLiteral("VALID UNTIL 'infinity'");
    // A group role's limit is written only when it has one.
    const QString limit = a.ConnLimit.trimmed();
    // For a user, "-1" is written as it stands, and an empty limit gives no clause, which the
    // server also takes as unlimited.
    if (!limit.isEmpty() && (Def.IsUser || limit != QLatin1String("-1")))
        l << QStringLiteral("CONNECTION LIMIT ") + limit;
    l << kEnd;
    // Before 9.5 the server sets rolcatupdate along with SUPERUSER, so a superuser without that
    // right needs it taken away afterwards. A role that is no superuser starts without it and
    // needs no statement.
    if (Server.DBVer < 90500 && a.Super && !a.Catupdate)
        l << catupdateSQL(false, Def.Name) << kEnd;
    if (Server.PostgresPlus)
        appendLinkRights(l, Def.Name, a, nullptr);
    // The list statements are taken in full, not as changes: a new role holds none of these grants
    // yet, whatever the Saved fields of the items say.
    l << KvRoleListSQL(Def.Name, Def.Roles, Def.Schemas, false);
    return l;
}

// Compares Def with Saved field by field and writes only the differences. BypassRls is not
// compared here, and neither are a group role's validity and limit, since no box can change them.
QStringList KvRoleAlterSQL(const TkvRoleDef &Def, const TkvRoleAttrs &Saved, const TkvRoleServer &Server)
{
    QStringList l;
    const TkvRoleAttrs &a = Def.Attrs;
    QStringList options;
    if (a.Super != Saved.Super)
        options << yesNo(a.Super, "SUPERUSER");
    if (a.CreateDB != Saved.CreateDB)
        options << yesNo(a.CreateDB, "CREATEDB");
    if (a.CreateRole != Saved.CreateRole)
        options << yesNo(a.CreateRole, "CREATEROLE");
    if (a.Inherit != Saved.Inherit)
        options << yesNo(a.Inherit, "INHERIT");
    if (Server.DBVer >= 90100 && a.Replication != Saved.Replication)
        options << yesNo(a.Replication, "REPLICATION");
    if (Def.IsUser) {
        // There is no saved password to compare with: a value that is not empty means a new one
        // was encrypted, and an empty one leaves the stored password alone.
        if (!a.Password.isEmpty())
            options << QStringLiteral("PASSWORD ") + QuoteLiteral(a.Password);
        // A changed time is written again even when an expiry existed before. Removing the expiry
        // needs an explicit 'infinity', because leaving the clause out of an ALTER would keep the
        // old time.
        if (a.HasExpiry && (!Saved.HasExpiry || a.ValidUntil != Saved.ValidUntil))
            options << QStringLiteral("VALID UNTIL ") + QuoteLiteral(a.ValidUntil);
        else if (!a.HasExpiry && Saved.HasExpiry)
            options << QStringLiteral("VALID UNTIL 'infinity'");
        // Clearing the box has to be spelled out as -1, the server's value for no limit: "5" as
        // loaded and "" now give CONNECTION LIMIT -1. Blanks around the number do not count as a
        // change.
        if (a.ConnLimit.trimmed() != Saved.ConnLimit.trimmed())
            options << QStringLiteral("CONNECTION LIMIT ") +
                           (a.ConnLimit.trimmed().isEmpty() ? QStringLiteral("-1") : a.ConnLimit.trimmed());
    }
    // Each option becomes a line of its own within the one statement. When only catupdate, link
    // rights or list items changed, no ALTER line is written at all.
    if (!options.isEmpty())
        l << QStringLiteral("ALTER ") + kindWord(Def.IsUser) + QLatin1Char(' ') + ident(Def.Name) << options << kEnd;
    if (Server.DBVer < 90500) {
        // Changing SUPERUSER makes these old servers set rolcatupdate to the same value. An update
        // is therefore needed after the ALTER only for a new superuser who shall not have the
        // right; when SUPERUSER is withdrawn, the right goes with it. The two boxes are compared
        // directly only while SUPERUSER stays as it was.
        if (a.Super != Saved.Super) {
            if (a.Super && !a.Catupdate)
                l << catupdateSQL(false, Def.Name) << kEnd;
        } else if (a.Catupdate != Saved.Catupdate) {
            l << catupdateSQL(a.Catupdate, Def.Name) << kEnd;
        }
    }
    if (Server.PostgresPlus)
        appendLinkRights(l, Def.Name, a, &Saved);
    l << KvRoleListSQL(Def.Name, Def.Roles, Def.Schemas, true);
    return l;
}

// Returns the statement and its terminator as two lines, like the other script builders.
QStringList KvRoleDropSQL(bool IsUser, const QString &Name)
{
    return {QStringLiteral("DROP ") + kindWord(IsUser) + QLatin1Char(' ') + ident(Name), kEnd};
}

// Handles memberships and schema privileges with the same code, since both have a held box and an
// option box; only the object text and the words of the option differ.
QStringList KvRoleListSQL(const QString &Name, const QList<TkvRoleListItem> &Roles,
                          const QList<TkvRoleListItem> &Schemas, bool ChangedOnly)
{
    QStringList l;
    const QString who = ident(Name);
    // Grant and revoke of one item; Object is what follows GRANT / REVOKE (a role, or
    // "CREATE ON SCHEMA s"), Option the words of the right box.
    auto item = [&](const TkvRoleListItem &it, const QString &Object, const QString &Option) {
        // A grant option always comes with its privilege.
        const bool left = it.Left || it.Right;
        // CREATE: each item that is held gives one GRANT, and clear items give nothing, as there
        // is nothing to revoke from a new role.
        if (!ChangedOnly) {
            if (left)
                l << QStringLiteral("GRANT ") + Object + QStringLiteral(" TO ") + who + (it.Right ? Option : QString()) << kEnd;
            return;
        }
        // The comparison uses the adjusted left value. An item loaded with both boxes set, whose
        // left box alone is then cleared, still counts as held with its option and so gives no
        // statement.
        if (left == it.SavedLeft && it.Right == it.SavedRight)
            return;
        // Taking away just the option needs two statements in this order. With SavedRight true and
        // Right false, the lines are REVOKE USAGE ON SCHEMA s FROM r, then GRANT USAGE ON SCHEMA s
        // TO r; the other way round the role would end up without the privilege. Adding the option
        // needs the GRANT alone.
        if (left) {
            // A GRANT without the option does not take the option away.
            if (!it.Right && it.SavedRight)
                l << QStringLiteral("REVOKE ") + Object + QStringLiteral(" FROM ") + who << kEnd;
            l << QStringLiteral("GRANT ") + Object + QStringLiteral(" TO ") + who + (it.Right ? Option : QString()) << kEnd;
        } else {
            l << QStringLiteral("REVOKE ") + Object + QStringLiteral(" FROM ") + who << kEnd;
        }
    };
    for (const TkvRoleListItem &r : Roles)
        item(r, ident(r.Name), QStringLiteral(" WITH ADMIN OPTION"));
    // The position in the list carries the meaning: even items are CREATE, odd ones USAGE. Items 0
    // and 1 belong to the first schema, 2 and 3 to the second, so leaving out or sorting single
    // items would exchange the privileges.
    for (int i = 0; i < Schemas.size(); ++i)
        item(Schemas[i],
             (i % 2 == 0 ? QStringLiteral("CREATE ON SCHEMA ") : QStringLiteral("USAGE ON SCHEMA ")) + ident(Schemas[i].Name),
             QStringLiteral(" WITH GRANT OPTION"));
    return l;
}

// The result goes into a REVOKE unchanged, so names are quoted here and the class word must be one
// that REVOKE accepts after ON.
QString KvRoleObjectText(const TkvRoleObjectRow &Row)
{
    const QString qualified = ident(Row.Schema) + QLatin1Char('.') + ident(Row.Name);
    // The argument list tells overloaded routines apart. It is inserted as it comes, without
    // quoting, because it is already SQL text.
    if (Row.Class == QLatin1String("FUNCTION") || Row.Class == QLatin1String("PROCEDURE"))
        return Row.Class + QLatin1Char(' ') + qualified + QLatin1Char('(') + Row.Args + QLatin1Char(')');
    // GRANT and REVOKE have no VIEW keyword; views are addressed as tables.
    if (Row.Class == QLatin1String("VIEW"))
        return QStringLiteral("TABLE ") + qualified;
    return Row.Class + QLatin1Char(' ') + qualified;
}

// Builds the list in the order of the rows and, within a row, of the letter table. An object
// contributes through its owner's defaults, through its access list entries, or not at all when
// the query matched it for some other reason.
QList<TkvRoleObjectPriv> KvRoleObjectPrivileges(const QList<TkvRoleObjectRow> &Rows, const QString &Role)
{
    struct Letter {
        QChar letter;
        const char *word;
        QStringList classes; // the classes whose owner holds it by default
    };
    const QStringList table{QStringLiteral("TABLE")};
    const QStringList routine{QStringLiteral("FUNCTION"), QStringLiteral("PROCEDURE"), QStringLiteral("PACKAGE")};
    // The letters are those of PostgreSQL's access lists, where case matters: 'd' is DELETE and
    // 'D' TRUNCATE, 'x' REFERENCES and 'X' EXECUTE. Each word ends with "ON " so that the object
    // text can follow directly.
    const Letter letters[] = {
        {QLatin1Char('d'), "DELETE ON ", table},
        {QLatin1Char('X'), "EXECUTE ON ", routine},
        {QLatin1Char('a'), "INSERT ON ", table},
        {QLatin1Char('x'), "REFERENCES ON ", table},
        {QLatin1Char('r'), "SELECT ON ", table + QStringList{QStringLiteral("SEQUENCE")}},
        {QLatin1Char('t'), "TRIGGER ON ", table},
        {QLatin1Char('D'), "TRUNCATE ON ", table},
        {QLatin1Char('w'), "UPDATE ON ", table + QStringList{QStringLiteral("SEQUENCE")}},
        {QLatin1Char('U'), "USAGE ON ", {QStringLiteral("TYPE"), QStringLiteral("SEQUENCE")}},
        // PostgreSQL 17 and later: MAINTAIN on relations (held by default only by the owner's
        // implied privileges, which older servers do not have).
        {QLatin1Char('m'), "MAINTAIN ON ", {}},
    };
    QList<TkvRoleObjectPriv> out;
    // One item per privilege: entries of several grantors for the role add up.
    auto add = [&out](const QString &Text, bool Grant) {
        for (TkvRoleObjectPriv &p : out)
            if (p.Text == Text) {
                // The option is kept once any entry gave it; a later entry without it must not
                // clear it.
                p.Grant = p.Grant || Grant;
                return;
            }
        out << TkvRoleObjectPriv{Text, Grant};
    };
    for (const TkvRoleObjectRow &row : Rows) {
        const QString object = KvRoleObjectText(row);
        const QString cls = row.Class == QLatin1String("VIEW") ? QStringLiteral("TABLE") : row.Class;
        // With no access list there are no letters to read, so the owner's rights come from the
        // class column of the table. They are listed without the grant option.
        if (row.DefaultAcl && row.Owner == Role)
            for (const Letter &l : letters)
                if (l.classes.contains(cls))
                    add(QLatin1String(l.word) + object, false);
        // The separator must be the same CR LF with which the query joins the entries.
        for (const QString &entry : row.Acl.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            QString grantee, privileges;
            SplitAclItem(entry, row.Owner, grantee, privileges);
            // A grantee of that exact name only; PUBLIC ("public") is never a role's.
            if (grantee != Role || (entry.startsWith(QLatin1Char('=')) && Role == QLatin1String("public")))
                continue;
            for (const Letter &l : letters) {
                const qsizetype at = privileges.indexOf(l.letter);
                if (at < 0)
                    continue;
                // A star directly after a letter marks the grant option for that letter alone. In
                // "r*w", 'r' is at 0 with a star at 1, so SELECT has the option; 'w' is at 2, the
                // last character, so UPDATE has none. The size test keeps the look ahead inside
                // the text.
                const bool grant = at + 1 < privileges.size() && privileges[at + 1] == QLatin1Char('*');
                add(QLatin1String(l.word) + object, grant);
            }
        }
    }
    return out;
}

// Privilege is the text of a listed item, already quoted, and is used as it is. Without CASCADE
// the server refuses when the role has passed the privilege on to others. The statement comes
// without a terminator.
QString KvRoleRevokeSQL(const QString &Privilege, const QString &Role, bool Cascade)
{
    return QStringLiteral("REVOKE ") + Privilege + QStringLiteral(" FROM ") + ident(Role) +
           (Cascade ? QStringLiteral(" CASCADE") : QString());
}

namespace {

// The filter of an access list column that finds the role's entries: its name anywhere in the
// list's text, also in the quoted form the list gives a name that needs quotes.
QString aclFilter(const QString &Column)
{
    // This is a coarse filter on purpose: a role "ann" also matches an entry of "joanna", or one
    // where it is merely the grantor. KvRoleObjectPrivileges compares the grantee exactly
    // afterwards. For an object without an access list the text is NULL and does not match, so
    // such rows come in through the owner condition beside this filter.
    const QString text = QStringLiteral("array_to_string(") + Column + QStringLiteral(", E'\\r\\n')");
    return QStringLiteral("(position(:UNAME in ") + text + QStringLiteral(") > 0 OR position(quote_ident(:UNAME) in ") +
           text + QStringLiteral(") > 0)");
}

QString aclColumns(const QString &Column)
{
    return QStringLiteral("array_to_string(") + Column + QStringLiteral(", E'\\r\\n') AS stracl, array_length(") + Column +
           QStringLiteral(", 1) AS lenacl");
}

// Needs pg_namespace under the alias na and a condition before it, as it starts with AND. The
// package query uses another alias and writes the same condition itself.
const char *const kNoSystemSchema = " AND NOT(na.nspname LIKE 'pg_%') AND na.nspname <> 'information_schema' ";

} // namespace

// Joins one SELECT per class with UNION ALL. Every branch has to deliver the same seven columns in
// the same order, and the caller binds the one parameter :UNAME, which occurs many times. Tables,
// functions and sequences are always asked for; types, procedures and packages depend on the
// server.
QString KvRoleObjectSQL(bool IsUser, const TkvRoleServer &Server, const QString &PackageCatalog)
{
    // Procedures of PostgreSQL 11 and later are not functions: their privileges are revoked ON
    // PROCEDURE. The program's version number says 999999 for every server from 10 on, so the
    // real version decides.
    const bool procedures = !Server.PostgresPlus && Server.ServerVersion >= 110000;
    QString sql = QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid FROM ( "
                                 "SELECT 'TABLE' AS cls, na.nspname, cl.relname, au.rolname, ") +
                  aclColumns(QStringLiteral("cl.relacl")) +
                  QStringLiteral(", NULL::oid AS oid FROM pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                                 "LEFT JOIN pg_roles au ON cl.relowner = au.oid WHERE ") +
                  QStringLiteral("cl.relkind IN ('r', 'v'") + (IsUser ? QStringLiteral(", 'm'") : QString()) +
                  // Partitioned tables (10 and later) carry privileges as plain tables do.
                  (Server.ServerVersion >= 100000 && !Server.PostgresPlus ? QStringLiteral(", 'p'") : QString()) +
                  QStringLiteral(")") +
                  QStringLiteral(" AND (au.rolname = :UNAME OR ") + aclFilter(QStringLiteral("cl.relacl")) + QStringLiteral(")") +
                  QLatin1String(kNoSystemSchema);
    // One branch over pg_proc; Kind is a further condition, starting with AND, that separates
    // functions from procedures. Unlike tables, routines deliver their oid, since a name alone
    // does not identify an overloaded one.
    auto routine = [&](const QString &Class, const QString &Kind) {
        QString s = QStringLiteral(" UNION ALL SELECT '") + Class + QStringLiteral("' AS cls, na.nspname, pr.proname, au.rolname, ") +
                    aclColumns(QStringLiteral("pr.proacl")) +
                    QStringLiteral(", pr.oid AS oid FROM pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid "
                                   "LEFT JOIN pg_roles au ON pr.proowner = au.oid WHERE (au.rolname = :UNAME OR ") +
                    aclFilter(QStringLiteral("pr.proacl")) + QStringLiteral(")") + QLatin1String(kNoSystemSchema) + Kind;
        // Routines whose namespace is a package are left out here; the package appears as an
        // object of its own further down.
        if (Server.PostgresPlus && !PackageCatalog.isEmpty())
            s += QStringLiteral(" AND pr.pronamespace NOT IN (SELECT oid FROM ") + PackageCatalog + QStringLiteral(")");
        return s;
    };
    // Advanced Server is told apart by protype, PostgreSQL from 11 on by prokind. The test <> 'p'
    // keeps aggregates and window functions among the functions. Older servers have neither column
    // to ask, so every routine counts as a function there.
    if (Server.PostgresPlus)
        sql += routine(QStringLiteral("FUNCTION"), QStringLiteral(" AND pr.protype = '0'"));
    else if (procedures)
        sql += routine(QStringLiteral("FUNCTION"), QStringLiteral(" AND pr.prokind <> 'p'"));
    else
        sql += routine(QStringLiteral("FUNCTION"), QString());
    sql += QStringLiteral(" UNION ALL SELECT 'SEQUENCE' AS cls, na.nspname, cl.relname, au.rolname, ") +
           aclColumns(QStringLiteral("cl.relacl")) +
           QStringLiteral(", NULL::oid AS oid FROM pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                          "LEFT JOIN pg_roles au ON cl.relowner = au.oid WHERE cl.relkind = 'S' AND (au.rolname = :UNAME OR ") +
           aclFilter(QStringLiteral("cl.relacl")) + QStringLiteral(")") + QLatin1String(kNoSystemSchema);
    // Types have an access list from 9.2 on; before that the typacl column does not exist and the
    // query would fail. The join to pg_class lets composite types through by relkind 'c' while the
    // row types of ordinary tables stay out.
    if (Server.DBVer > 90199)
        sql += QStringLiteral(" UNION ALL SELECT 'TYPE' AS cls, na.nspname, ty.typname, au.rolname, ") +
               aclColumns(QStringLiteral("ty.typacl")) +
               QStringLiteral(", NULL::oid AS oid FROM pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid "
                              "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid LEFT JOIN pg_roles au ON ty.typowner = au.oid "
                              "WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' OR (ty.typtype = 'b' AND "
                              "ty.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) "
                              "AND (au.rolname = :UNAME OR ") +
               aclFilter(QStringLiteral("ty.typacl")) + QStringLiteral(")") + QLatin1String(kNoSystemSchema);
    // The counterpart of the function branch, with the opposite condition. On servers older than
    // 11 nothing is added, because their routines are all in the function branch already.
    if (Server.PostgresPlus)
        sql += routine(QStringLiteral("PROCEDURE"), QStringLiteral(" AND pr.protype = '1'"));
    else if (procedures)
        sql += routine(QStringLiteral("PROCEDURE"), QStringLiteral(" AND pr.prokind = 'p'"));
    if (Server.PostgresPlus && !PackageCatalog.isEmpty())
        sql += QStringLiteral(" UNION ALL SELECT 'PACKAGE' AS cls, nsp.nspname, pkg.pkgname, rol.rolname, ") +
               aclColumns(QStringLiteral("pkg.pkgacl")) + QStringLiteral(", pkg.oid::oid AS oid FROM ") + PackageCatalog +
               QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid "
                              "LEFT JOIN pg_roles rol ON pkg.pkgowner = rol.oid WHERE (rol.rolname = :UNAME OR ") +
               aclFilter(QStringLiteral("pkg.pkgacl")) +
               QStringLiteral(") AND NOT(nsp.nspname LIKE 'pg_%') AND nsp.nspname <> 'information_schema' ");
    // The numbers stand for schema and object name, counted in the column list of the outer
    // SELECT.
    sql += QStringLiteral(") acl_tbl ORDER BY 2, 3");
    return sql;
}

// Both forms share the same filter and order, so they list the same schemas in the same sequence.
// pg_catalog is let through although its prefix would exclude it.
QString KvRoleSchemaSQL(const TkvRoleServer &Server, bool WithAcl)
{
    QString sql = WithAcl ? QStringLiteral("SELECT ns.nspname, ro.rolname, array_to_string(ns.nspacl, E'\\r\\n') AS stracl, "
                                           "array_length(ns.nspacl, 1) AS lenacl FROM pg_namespace AS ns "
                                           "LEFT JOIN pg_roles ro ON ns.nspowner = ro.oid ")
                          : QStringLiteral("SELECT ns.nspname FROM pg_namespace AS ns ");
    sql += QStringLiteral("WHERE (NOT(ns.nspname LIKE 'pg_%') OR ns.nspname = 'pg_catalog') ");
    // On Advanced Server, entries with a parent namespace are dropped: before 9.2 all of them,
    // from 9.2 on just those whose nspobjecttype is 0.
    if (Server.PostgresPlus)
        sql += Server.DBVer < 90200 ? QStringLiteral(" AND ( NOT(ns.nspparent != 0) )")
                                    : QStringLiteral(" AND ( NOT((ns.nspparent != 0) AND (ns.nspobjecttype = 0)) )");
    sql += QStringLiteral(" ORDER BY 1");
    return sql;
}


namespace {

// A setting's value as the catalogue keeps it, written back: one literal, or for a parameter
// whose value is a list of names (search_path) one literal per element, since one literal would
// make the whole text a single element.
QString settingValue(const QString &Name, const QString &Value)
{
    // An ordinary value must stay one literal even when it contains commas. A list value with two
    // elements becomes two literals joined by a comma, and an empty list becomes '' so that the
    // statement still has a value after TO.
    if (!KvIsQuotedListParameter(Name))
        return QuoteLiteral(Value);
    QStringList parts;
    for (const QString &element : KvSplitListValue(Value))
        parts << QuoteLiteral(element);
    return parts.isEmpty() ? QStringLiteral("''") : parts.join(QStringLiteral(", "));
}

} // namespace

// To be run after the role exists again under Name, which may differ from the old name. ALTER ROLE
// serves for login users too. Lost is added to, not cleared, so the caller can collect entries in
// it.
QStringList KvRoleCarryOverSQL(const QString &Name, const TkvRoleKeep &Keep, bool TextSetsPassword, QStringList &Lost)
{
    QStringList l;
    const QString who = ident(Name);
    // A password set by the edited text wins, and PASSWORD NULL counts as such. Otherwise the old
    // verifier is given back; the server stores a string in verifier form as it is, so the user's
    // password still works.
    if (Keep.HasPassword && !TextSetsPassword) {
        if (!Keep.PasswordVerifier.isEmpty())
            l << QStringLiteral("ALTER ROLE ") + who + QStringLiteral(" PASSWORD ") + QuoteLiteral(Keep.PasswordVerifier) << kEnd;
        else
            Lost << QStringLiteral("パスワード");
    }
    // The direction differs between the two loops: here the new role is granted to its former
    // members, below the login roles are granted to the new role.
    for (const auto &m : Keep.Members)
        l << QStringLiteral("GRANT ") + who + QStringLiteral(" TO ") + ident(m.first) +
                 (m.second ? QStringLiteral(" WITH ADMIN OPTION") : QString())
          << kEnd;
    for (const auto &g : Keep.LoginGroups)
        l << QStringLiteral("GRANT ") + ident(g.first) + QStringLiteral(" TO ") + who +
                 (g.second ? QStringLiteral(" WITH ADMIN OPTION") : QString())
          << kEnd;
    if (Keep.HasComment)
        l << QStringLiteral("COMMENT ON ROLE ") + who + QStringLiteral(" IS ") + QuoteLiteral(Keep.Comment) << kEnd;
    for (const auto &s : Keep.Settings) {
        // Only the first '=' separates, as the value may contain more: "application_name=a=b"
        // splits at 16 into application_name and "a=b". An entry with no name before the sign
        // gives no statement.
        const qsizetype eq = s.second.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = s.second.left(eq);
        const QString value = s.second.mid(eq + 1);
        // A setting with a database name applies in that database alone; the empty name stands for
        // all databases and leaves the IN DATABASE part out.
        l << QStringLiteral("ALTER ROLE ") + who +
                 (s.first.isEmpty() ? QString() : QStringLiteral(" IN DATABASE ") + ident(s.first)) +
                 QStringLiteral(" SET ") + QuoteIdentIfNeeded(name) + QStringLiteral(" TO ") + settingValue(name, value)
          << kEnd;
    }
    return l;
}

namespace {

// The identifier at Pos of Text (quoted or not); Pos moves past it. Empty when none stands there.
QString readIdent(const QString &Text, qsizetype &Pos)
{
    while (Pos < Text.size() && Text[Pos].isSpace())
        ++Pos;
    if (Pos >= Text.size())
        return QString();
    // Inside quotes the case is kept and a doubled quote stands for one: "a""b" reads as a"b. If
    // the closing quote is missing, the result is empty and Pos stays on the opening quote.
    if (Text[Pos] == QLatin1Char('"')) {
        QString name;
        for (qsizetype i = Pos + 1; i < Text.size(); ++i) {
            if (Text[i] == QLatin1Char('"')) {
                if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('"')) {
                    name += QLatin1Char('"');
                    ++i;
                    continue;
                }
                Pos = i + 1;
                return name;
            }
            name += Text[i];
        }
        return QString();
    }
    qsizetype end = Pos;
    while (end < Text.size() && (Text[end].isLetterOrNumber() || Text[end] == QLatin1Char('_') || Text[end] == QLatin1Char('$')))
        ++end;
    // The server folds unquoted names to lower case, so the result is the name as the catalogue
    // will hold it. When no name character stands at Pos, the result is empty and Pos does not
    // move past that character.
    const QString name = Text.mid(Pos, end - Pos).toLower();
    Pos = end;
    return name;
}

} // namespace

QString KvRoleCreatedName(const QString &Text)
{
    static const QRegularExpression re(QStringLiteral("\\bCREATE\\s+(ROLE|USER|GROUP)\\s"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return QString();
    // Reading starts right behind the keyword of group 1; readIdent skips the white space up to
    // the name itself.
    qsizetype pos = m.capturedEnd(1);
    return readIdent(Text, pos);
}

// Checks the form alone: "md5" with 32 lower case hex digits, or the SCRAM form of iteration
// count, salt, stored key and server key. The anchors require the form to fill the text, so a
// verifier within a longer string does not count.
bool KvIsPasswordVerifier(const QString &Text)
{
    static const QRegularExpression md5(QStringLiteral("^md5[0-9a-f]{32}$"));
    static const QRegularExpression scram(QStringLiteral("^SCRAM-SHA-256\\$\\d+:[^$]+\\$[^:]+:[^:]+$"));
    return md5.match(Text).hasMatch() || scram.match(Text).hasMatch();
}

// Copies Text piece by piece and puts a new literal in place of each password constant. Anything
// Encrypt raises passes through to the caller, so no half-converted text is returned.
TkvRolePasswordClauses KvRoleEncryptPasswordClauses(const QString &Text, bool StandardConformingStrings,
                                                    const std::function<QString(const QString &)> &Encrypt)
{
    TkvRolePasswordClauses r;
    const QList<qsizetype> clauses = KvSqlWordPositions(Text, u"PASSWORD", StandardConformingStrings);
    if (clauses.isEmpty()) {
        r.Text = Text;
        return r;
    }
    auto refuse = [&](qsizetype At, const QString &Why) {
        r.Error = QString::fromUtf16(MsgPasswordUnreadable).arg(Text.left(At).count(QLatin1Char('\n')) + 1) + QLatin1Char('\n') + Why;
        r.Text.clear();
        return r;
    };
    // A text that changes how its own constants read cannot be read ahead of running it.
    const QList<qsizetype> setting = KvSqlWordPositions(Text, u"standard_conforming_strings", StandardConformingStrings);
    // The first change of the setting is compared with the last clause: a change after every
    // clause does no harm, but one before any of them makes that clause's constant unreadable in
    // advance.
    if (!setting.isEmpty() && setting.first() < clauses.last())
        return refuse(clauses.last(), QString::fromUtf16(MsgPasswordSetting));
    qsizetype from = 0;
    // "from" marks the end of what has been copied. For CREATE ROLE a PASSWORD 'x' LOGIN; the word
    // is at 14, so "after" is 22; the constant runs from 23 to 26. The text up to 23 is copied,
    // then the new literal, and "from" becomes 26. The 8 is the length of PASSWORD.
    for (const qsizetype at : clauses) {
        const qsizetype after = at + 8;
        const qsizetype value = KvSqlSkipSpace(Text, after);
        // NULL as a word of its own: the four letters and what ends a word.
        if (KvSqlWordPositions(Text.mid(value, 5), u"NULL", StandardConformingStrings) == QList<qsizetype>{0}) {
            r.SetsPassword = true; // no password at all: the text decides that too
            continue;
        }
        const TkvSqlConstant c = KvReadStringConstant(Text, after, StandardConformingStrings);
        if (c.Start < 0)
            return refuse(at, QString::fromUtf16(MsgPasswordNoConstant));
        if (!c.Error.isEmpty())
            return refuse(at, c.Error);
        r.SetsPassword = true;
        // The whole constant is replaced, with its quotes and any prefix, so the result no longer
        // depends on the form in which it was typed. A verifier is not encrypted again, as that
        // would turn it into the password itself.
        r.Text += Text.mid(from, c.Start - from) + QuoteLiteral(KvIsPasswordVerifier(c.Value) ? c.Value : Encrypt(c.Value));
        from = c.End;
    }
    // The rest after the last replaced constant; when every clause was PASSWORD NULL, this is the
    // whole text.
    r.Text += Text.mid(from);
    return r;
}

// Schema DDL over plain values: CREATE, ALTER, DROP and the reading of the access list.
#include "fschema_ddl.h"

#include "kvsub_quote.h"
#include "kvsub_text.h"

namespace {

// Takes a real name and gives back the quoted identifier, so callers must not quote beforehand:
// the quotes would become part of the name.
QString Q(const QString &Name)
{
    return KvQuoteName(Name);
}

// PUBLIC as a grantee: the key word's own spelling as an identifier.
QString publicGrantee()
{
    // Kept apart from Q() because PUBLIC is a key word standing for all roles, not the real name
    // of one.
    return QuoteIdent(QStringLiteral("public"));
}

// Two lines per statement, the text and then the lone ";". A one-line statement goes through here
// so that the scripts keep that form.
QStringList statement(const QString &Text)
{
    return {Text, QStringLiteral(";")};
}

// Quotes Schema itself but inserts Grantee as it stands: the caller passes either Q(role) or
// publicGrantee(). Quoting here as well would quote the grantee twice.
QString grantText(const QString &Word, const QString &Schema, const QString &Grantee, bool GrantOption)
{
    return QStringLiteral("GRANT ") + Word + QStringLiteral(" ON SCHEMA ") + Q(Schema) + QStringLiteral(" TO ") + Grantee +
           (GrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
}

// Takes an already quoted Grantee, as grantText does. The statement has no CASCADE, so PostgreSQL
// refuses it when the grantee has passed the privilege on to others.
QString revokeText(const QString &Word, const QString &Schema, const QString &Grantee)
{
    return QStringLiteral("REVOKE ") + Word + QStringLiteral(" ON SCHEMA ") + Q(Schema) + QStringLiteral(" FROM ") + Grantee;
}

} // namespace

// A linear search with an exact, case-sensitive match on the real name. The pointer leads into
// Privileges, so it must not be kept while entries are added to that list.
const TkvSchemaPrivilege *TkvSchemaDef::Find(const QString &Role, bool Create) const
{
    for (const TkvSchemaPrivilege &p : Privileges)
        if (p.Role == Role && p.Create == Create)
            return &p;
    return nullptr;
}

TkvSchemaPrivilege *TkvSchemaDef::Find(const QString &Role, bool Create)
{
    return const_cast<TkvSchemaPrivilege *>(std::as_const(*this).Find(Role, Create));
}

QString SchemaPrivilegeWord(bool Create)
{
    return Create ? QStringLiteral("CREATE") : QStringLiteral("USAGE");
}

// Roles {a, b} append a/CREATE, a/USAGE, b/CREATE, b/USAGE. This has to come before
// ApplySchemaAcl, which ticks entries it finds and adds none.
void AddSchemaRoles(TkvSchemaDef &Def, const QStringList &Roles)
{
    for (const QString &role : Roles)
        for (bool create : {true, false})
            Def.Privileges << TkvSchemaPrivilege{role, create, false, false};
}

// Sets privilege flags to true and never clears one, so Def should come with freshly added,
// unticked roles. Loading a second access list over the first would give the union of both.
void ApplySchemaAcl(TkvSchemaDef &Def, const QStringList &AclItems, bool AclIsNull)
{
    // An empty access list is not a NULL one: it leaves the flag true and nothing ticked, and
    // SchemaCreateScript then revokes both privileges from a listed owner.
    Def.ExplicitAcl = !AclIsNull;
    if (AclIsNull) {
        // The defaults: the owner holds both privileges (its grant options are implicit).
        for (bool create : {true, false})
            if (TkvSchemaPrivilege *p = Def.Find(Def.Owner, create))
                p->Granted = true;
        return;
    }
    for (const QString &item : AclItems) {
        if (item.trimmed().isEmpty())
            continue;
        QString grantee, letters;
        SplitAclItem(item, Def.Owner, grantee, letters);
        // An empty grantee is PUBLIC (SplitAclItem names it "public"); a role cannot be called so.
        if (grantee == QLatin1String("public") && item.startsWith(QLatin1Char('='))) {
            // Or-ed with what is already there, because PUBLIC may appear in several items, one
            // per grantor, and a later item must not undo an earlier one.
            Def.PublicCreate = Def.PublicCreate || letters.contains(QLatin1Char('C'));
            Def.PublicUsage = Def.PublicUsage || letters.contains(QLatin1Char('U'));
            continue;
        }
        for (bool create : {true, false}) {
            TkvSchemaPrivilege *p = Def.Find(grantee, create);
            if (!p)
                continue;
            // In an access item a letter stands for the privilege and a "*" directly after it for
            // its grant option. The letters "UC*" tick Granted for USAGE, and both Granted and
            // GrantOption for CREATE.
            const QChar letter = create ? QLatin1Char('C') : QLatin1Char('U');
            if (letters.contains(letter))
                p->Granted = true;
            if (letters.contains(QString(letter) + QLatin1Char('*')))
                p->GrantOption = true;
        }
    }
}

// The order matters: the schema is made, then the owner's missing privileges are revoked, then the
// grants follow. An owner that is not among Privileges gets no REVOKE, as Find returns null for
// it.
QStringList SchemaCreateScript(const TkvSchemaDef &Def)
{
    QStringList lines;
    lines << QStringLiteral("CREATE SCHEMA ") + Q(Def.Name) << QStringLiteral("AUTHORIZATION ") + Q(Def.Owner)
          << QStringLiteral(";");
    if (Def.ExplicitAcl)
        // The owner holds both privileges once the schema is made: what the access list took
        // from it is taken again.
        for (bool create : {true, false})
            if (const TkvSchemaPrivilege *p = Def.Find(Def.Owner, create); p && !p->Held())
                lines << statement(revokeText(SchemaPrivilegeWord(create), Def.Name, Q(Def.Owner)));
    // PUBLIC is granted without the option in both cases, since PostgreSQL does not allow grant
    // options for PUBLIC.
    if (Def.PublicCreate)
        lines << statement(grantText(SchemaPrivilegeWord(true), Def.Name, publicGrantee(), false));
    if (Def.PublicUsage)
        lines << statement(grantText(SchemaPrivilegeWord(false), Def.Name, publicGrantee(), false));
    // Held() rather than Granted decides, so an entry with just the right box ticked is written
    // too, as a GRANT with its option.
    for (const TkvSchemaPrivilege &p : Def.Privileges)
        if (p.Held())
            lines << statement(grantText(SchemaPrivilegeWord(p.Create), Def.Name, Q(p.Role), p.GrantOption));
    return lines;
}

// Walks the entries of Now and looks up their counterparts in Saved. A role missing from Saved
// counts as holding nothing, while one found just in Saved yields no statement. The owner change
// comes first, ahead of the privileges.
QStringList SchemaAlterScript(const TkvSchemaDef &Saved, const TkvSchemaDef &Now)
{
    QStringList lines;
    if (Now.Owner != Saved.Owner)
        lines << QStringLiteral("ALTER SCHEMA ") + Q(Now.Name) << QStringLiteral("OWNER TO ") + Q(Now.Owner)
              << QStringLiteral(";");
    // Equal states write nothing; otherwise the new state alone chooses between GRANT and REVOKE.
    auto publicChange = [&](bool Create, bool Was, bool Is) {
        if (Was == Is)
            return;
        const QString word = SchemaPrivilegeWord(Create);
        lines << statement(Is ? grantText(word, Now.Name, publicGrantee(), false)
                              : revokeText(word, Now.Name, publicGrantee()));
    };
    publicChange(true, Saved.PublicCreate, Now.PublicCreate);
    publicChange(false, Saved.PublicUsage, Now.PublicUsage);
    for (const TkvSchemaPrivilege &now : Now.Privileges) {
        const TkvSchemaPrivilege *saved = Saved.Find(now.Role, now.Create);
        const bool wasHeld = saved && saved->Held();
        const bool wasOption = saved && saved->GrantOption;
        // Compares Held() and not Granted, because a grant option implies the privilege: going
        // from both boxes ticked to the right one alone changes nothing on the server and writes
        // nothing.
        if (now.Held() == wasHeld && now.GrantOption == wasOption)
            continue;
        const QString word = SchemaPrivilegeWord(now.Create);
        if (!now.Held()) {
            lines << statement(revokeText(word, Now.Name, Q(now.Role)));
            continue;
        }
        // A grant option is taken away by revoking the privilege and granting it again.
        if (!now.GrantOption && wasOption)
            lines << statement(revokeText(word, Now.Name, Q(now.Role)));
        // Reached for a new grant, an added option and a removed option. Adding the option needs
        // this GRANT alone; removing it needs the REVOKE before it, as a plain GRANT leaves an
        // existing option in place.
        lines << statement(grantText(word, Now.Name, Q(now.Role), now.GrantOption));
    }
    return lines;
}

// Without CASCADE PostgreSQL refuses to drop a schema that still contains objects.
QStringList SchemaDropScript(const QString &Name, bool Cascade)
{
    return statement(QStringLiteral("DROP SCHEMA ") + Q(Name) + (Cascade ? QStringLiteral(" CASCADE") : QString()));
}

QStringList SchemaCommentScript(const QString &Name, const QString &Comment)
{
    return statement(QStringLiteral("COMMENT ON SCHEMA ") + Q(Name) + QStringLiteral(" IS ") + QuoteLiteral(Comment));
}

// The LEFT JOIN keeps the schema's row even if no role matches its owner, in which case rolname is
// NULL. The separator's escapes are resolved by C++, so the SQL literal holds a real CR and LF.
QString SchemaQuerySQL(bool PostgresPlus, int ServerVersion)
{
    QString sql = QStringLiteral(" SELECT ro.rolname , array_to_string(ns.nspacl, '\r\n') AS \"stracl\" , "
                                 "array_length(ns.nspacl, 1) AS \"lenacl\" , ns.nspacl IS NULL AS \"nullacl\" "
                                 "FROM pg_namespace \"ns\" LEFT JOIN pg_roles \"ro\" ON ns.nspowner = ro.oid "
                                 "WHERE ns.nspname = :SCHEMA");
    // The parent column exists on Advanced Server alone, so the condition must not reach a plain
    // PostgreSQL. From 9.2 (90200) on, a namespace with a parent is left out just when its
    // nspobjecttype is 0.
    if (PostgresPlus)
        sql += ServerVersion < 90200 ? QStringLiteral(" AND ( NOT(nspparent != 0) )")
                                     : QStringLiteral(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )");
    return sql;
}

QString SchemaRoleListSQL(bool Login)
{
    return Login ? QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1")
                 : QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1");
}

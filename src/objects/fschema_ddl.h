// The DDL of schemas as free functions over plain values: the schema's owner, the CREATE and USAGE
// privileges of PUBLIC and of every role and login user (each with its grant option), read from
// the schema's access list; the CREATE script, the ALTER statements of the differences and the
// drop. The schema window (fschema.h) reads its controls into these values; tests build them
// without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
// Names are the roles' and the schema's real names; they are quoted so that a name that itself
// looks like a quoted identifier still names that object (KvQuoteName).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One privilege of one role on the schema: the left box of the window's lists (held) and the
// right box (held with grant option). A grant option implies the privilege.
struct TkvSchemaPrivilege {
    QString Role;            // the role's real name
    bool Create = false;     // CREATE; false: USAGE
    bool Granted = false;    // the left box
    bool GrantOption = false; // the right box
    bool Held() const { return Granted || GrantOption; }
};

// A schema as its scripts need it.
struct TkvSchemaDef {
    QString Name;   // real name
    QString Owner;  // real name
    bool PublicCreate = false;
    bool PublicUsage = false;
    // The access list is the schema's own, not the defaults: an owner's privilege the schema
    // does not hold is revoked in the CREATE script. False for a new schema (its owner keeps the
    // defaults) and for a schema without an access list.
    bool ExplicitAcl = false;
    // Two per role, CREATE then USAGE, the group roles first, then the login users.
    QList<TkvSchemaPrivilege> Privileges;

    // The privilege of Role (CREATE or USAGE); null when the role is not listed.
    const TkvSchemaPrivilege *Find(const QString &Role, bool Create) const;
    TkvSchemaPrivilege *Find(const QString &Role, bool Create);
};

// "CREATE" or "USAGE".
QString SchemaPrivilegeWord(bool Create);

// Adds the two privileges of every role of Roles to Def, in order, all unticked.
void AddSchemaRoles(TkvSchemaDef &Def, const QStringList &Roles);

// Ticks Def's boxes from the schema's access list: AclItems are its items as the server writes
// them (grantee=letters/grantor), AclIsNull tells a schema without an access list, whose owner
// holds both privileges by default. A privilege held from any grantor counts (a role may hold
// USAGE from one grantor and CREATE from another). Items of roles not listed change nothing.
void ApplySchemaAcl(TkvSchemaDef &Def, const QStringList &AclItems, bool AclIsNull);

// CREATE SCHEMA with AUTHORIZATION, then the grants to PUBLIC and to every role whose privilege
// is held (WITH GRANT OPTION when its right box is ticked); for an explicit access list the
// owner's privileges that are not held are revoked.
QStringList SchemaCreateScript(const TkvSchemaDef &Def);
// The statements that turn Saved (as loaded) into Now (as shown): the owner, PUBLIC's privileges
// and every role's privilege whose state changed. A grant option taken away revokes the
// privilege and grants it again without the option. Empty when nothing changed.
QStringList SchemaAlterScript(const TkvSchemaDef &Saved, const TkvSchemaDef &Now);
// DROP SCHEMA, with CASCADE when asked.
QStringList SchemaDropScript(const QString &Name, bool Cascade);
// COMMENT ON SCHEMA with Comment.
QStringList SchemaCommentScript(const QString &Name, const QString &Comment);

// The catalogue statement of one schema (:SCHEMA): owner, the access list's items separated by
// CR LF, their number (NULL without an access list, as for an empty one) and whether the
// access list is NULL. On Advanced Server package namespaces are left out (ServerVersion is the
// connection's DBVer).
QString SchemaQuerySQL(bool PostgresPlus, int ServerVersion);
// The roles that cannot log on (group roles) or can (login users), ordered by name.
QString SchemaRoleListSQL(bool Login);

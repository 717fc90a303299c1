// The DDL of roles and login users as free functions over small records: CREATE, ALTER and DROP
// ROLE / USER with the role's memberships in group roles and its CREATE and USAGE privileges on
// schemas; the privileges a role holds on objects read from their access lists, and the REVOKE
// statements that withdraw them; the catalogue query that finds them; and the statements that
// give a role made again what its DROP took (members, comment, settings, password).
//
// The role and user windows fill the records from their controls; tests use the builders
// without a display. Every script is a list of lines in which each statement ends with a line
// holding only ";". A password is never clear text here: the window hands over what the client
// library encrypted (a SCRAM or MD5 verifier), so no script, log or backup holds the password.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// The attributes of a role as the window's boxes show them.
struct TkvRoleAttrs {
    bool Super = false, CreateDB = false, CreateRole = false, Inherit = false, Replication = false;
    bool Catupdate = false; // servers before 9.5 only
    // Bypasses row level security (9.5 and later). No box shows it: CREATE writes it when the
    // role has it, so that a role made again from its script keeps it.
    bool BypassRls = false;
    // Advanced Server's database-link rights.
    bool CreateDbLink = false, CreatePublicDbLink = false, DropPublicDbLink = false;
    // Login users only.
    QString Password;      // the encrypted password to set; empty: none (CREATE) or unchanged (ALTER)
    // Login users from their boxes; group roles as the catalogue holds them (no box shows them),
    // which CREATE writes when they differ from a new role's.
    bool HasExpiry = false; // VALID UNTIL a point in time; false: 'infinity' (users), none (roles)
    QString ValidUntil;    // "YYYY/MM/DD HH:MM:SS" (or "infinity") when HasExpiry
    // The catalogue holds no validity at all (NULL): CREATE writes none either, so a role made
    // again from its script is as it was ('infinity' means the same but reads differently).
    bool NoValidity = false;
    QString ConnLimit;     // the typed connection limit; empty: none
};

// One line of a two-box list: the left box (held), the right box (with admin or grant option)
// and both as loaded, against which ALTER finds the change.
struct TkvRoleListItem {
    QString Name;       // the group role, or the schema
    bool Left = false, Right = false;
    bool SavedLeft = false, SavedRight = false;
};

// What the builders need to know of the server.
struct TkvRoleServer {
    int DBVer = 999999;       // the program's version number (999999 for any 10 or later)
    int ServerVersion = 150000; // the real one (150004)
    bool PostgresPlus = false;
};

struct TkvRoleDef {
    bool IsUser = false; // CREATE USER / ALTER USER / DROP USER
    QString Name;
    TkvRoleAttrs Attrs;
    QList<TkvRoleListItem> Roles;   // memberships in group roles (admin option right)
    // Schema privileges: two items per schema, CREATE first, then USAGE (grant option right).
    QList<TkvRoleListItem> Schemas;
};

// CREATE ROLE / USER with every attribute, the catupdate update of old servers, the link rights
// of Advanced Server, then the memberships and schema privileges ticked.
QStringList KvRoleCreateSQL(const TkvRoleDef &Def, const TkvRoleServer &Server);
// ALTER ROLE / USER with what differs from Saved (Saved holds the attributes as loaded; the
// password of Def is set when it is not empty), then the changed memberships and privileges.
// Empty when nothing changed.
QStringList KvRoleAlterSQL(const TkvRoleDef &Def, const TkvRoleAttrs &Saved, const TkvRoleServer &Server);
QStringList KvRoleDropSQL(bool IsUser, const QString &Name);
// The statements of the two lists alone (CREATE: every ticked item; ALTER: the changed ones).
// A right box ticked on a clear left box counts as both ticked: a grant option always comes
// with its privilege.
QStringList KvRoleListSQL(const QString &Name, const QList<TkvRoleListItem> &Roles,
                          const QList<TkvRoleListItem> &Schemas, bool ChangedOnly);

// One row of the object privilege query (KvRoleObjectSQL).
struct TkvRoleObjectRow {
    QString Class;  // TABLE, FUNCTION, PROCEDURE, SEQUENCE, TYPE, PACKAGE
    QString Schema, Name, Owner;
    QString Acl;    // the entries joined by CR LF
    bool DefaultAcl = false; // no access list: the owner holds every privilege
    QString Args;   // a routine's argument list, without the parentheses
};
// One privilege held: "SELECT ON TABLE s.t" and whether the grant option comes with it.
struct TkvRoleObjectPriv {
    QString Text;
    bool Grant = false;
};
// The privileges Role holds by the rows: the owner's default privileges where an object has no
// access list, and the entries whose grantee is Role exactly (other grantees and PUBLIC are not
// shown). Letters are compared in their exact case; a privilege granted by several grantors is
// one item, with the grant option when any of them gave it.
QList<TkvRoleObjectPriv> KvRoleObjectPrivileges(const QList<TkvRoleObjectRow> &Rows, const QString &Role);
// The object text of a row: "TABLE s.t", "FUNCTION s.f(integer)", ...
QString KvRoleObjectText(const TkvRoleObjectRow &Row);
// "REVOKE <privilege> FROM <role> [CASCADE]".
QString KvRoleRevokeSQL(const QString &Privilege, const QString &Role, bool Cascade);

// The query of the objects Role (the parameter :UNAME) owns or appears in the access list of:
// class, schema, name, owner, ACL text, ACL length (NULL: default privileges), object id. From
// PostgreSQL 11 on procedures are a class of their own (their privileges are revoked ON
// PROCEDURE). IsUser adds materialized views; PackageCatalog is Advanced Server's package
// catalogue text.
QString KvRoleObjectSQL(bool IsUser, const TkvRoleServer &Server, const QString &PackageCatalog = QString());
// The schema list queries: the names, and the names with owner, ACL text and ACL length.
QString KvRoleSchemaSQL(const TkvRoleServer &Server, bool WithAcl);

// What a role's DROP would take with it, read from the catalogue before a re-create.
struct TkvRoleKeep {
    bool HasPassword = false;       // the role has a password
    QString PasswordVerifier;       // what the catalogue keeps, when it could be read
    QList<QPair<QString, bool>> Members; // roles that are members of it, with admin option
    QList<QPair<QString, bool>> LoginGroups; // its memberships in login roles (not in the list)
    QString Comment;
    bool HasComment = false;
    QList<QPair<QString, QString>> Settings; // database ("" for all) and "name=value"
};
// The statements that give Name (the role made again) what Keep describes; what cannot be given
// back (a password that could not be read, unless the new text sets one) is listed in Lost.
QStringList KvRoleCarryOverSQL(const QString &Name, const TkvRoleKeep &Keep, bool TextSetsPassword,
                               QStringList &Lost);
// The name made by the first CREATE ROLE / USER / GROUP statement of Text; empty when none.
QString KvRoleCreatedName(const QString &Text);
// The PASSWORD clauses of a role's source text, read as the server reads them (every form of
// string constant; StandardConformingStrings is the session's setting).
struct TkvRolePasswordClauses {
    QString Text;             // the text with every password replaced by what Encrypt made of it
    bool SetsPassword = false; // a clause gives the role a password, or none (PASSWORD NULL)
    QString Error;            // a clause whose value cannot be read: the text must not be sent
};
// A value that is already a verifier is kept as it is.
TkvRolePasswordClauses KvRoleEncryptPasswordClauses(const QString &Text, bool StandardConformingStrings,
                                                    const std::function<QString(const QString &)> &Encrypt);
// Whether Text is a stored password verifier (SCRAM-SHA-256 or MD5), not a clear password.
bool KvIsPasswordVerifier(const QString &Text);

// The DDL of tablespaces as free functions over plain values: owner, location, the planner cost
// options, the CREATE privilege of every grantee (with its grant option) and the comment; the
// CREATE script, the ALTER statements of the differences, the drop and the move to another
// folder. The tablespace window (ftbs.h) reads its controls into these values; tests build them
// without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
// Names are real names, quoted so that a name that itself looks like a quoted identifier still
// names that object (KvQuoteName).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One option of the tablespace (random_page_cost, seq_page_cost, ...); an empty value: not set.
struct TkvTbsOption {
    QString Name;
    QString Value;
    bool operator==(const TkvTbsOption &) const = default;
};

// The CREATE privilege of one grantee: the left box of the window's list (held) and the right
// box (held with grant option). A grant option implies the privilege.
struct TkvTbsGrant {
    QString Role;          // real name; empty: PUBLIC
    bool Granted = false;
    bool GrantOption = false;
    bool Held() const { return Granted || GrantOption; }
    bool operator==(const TkvTbsGrant &) const = default;
};

struct TkvTbsDef {
    QString Name;     // real name
    QString Owner;    // real name; empty: the connected user (no OWNER clause)
    QString Location; // the folder on the server
    // The options of the window's grid first (TbsGridOptions, in that order), then any other the
    // tablespace holds.
    QList<TkvTbsOption> Options;
    // The grantees of CREATE: the window's group roles (held or not), then every other grantee
    // of the access list (login users, PUBLIC) as loaded.
    QList<TkvTbsGrant> Grants;
    // The access list is the tablespace's own, not the defaults: when the owner does not hold
    // CREATE in it, the CREATE script takes it away.
    bool ExplicitAcl = false;
    QString Comment;
    bool HasComment = false;

    const TkvTbsGrant *FindGrant(const QString &Role) const;
    TkvTbsGrant *FindGrant(const QString &Role);
    QString OptionValue(const QString &Name) const;
    void SetOption(const QString &Name, const QString &Value);
};

// "random_page_cost", "seq_page_cost": the rows of the window's option grid.
QStringList TbsGridOptions();

// A new definition: Name, Owner, Location, the grid's options empty and the roles' grants off.
TkvTbsDef TbsNewDef(const QString &Name, const QString &Owner, const QString &Location, const QStringList &Roles);

// Ticks Def's grants from the access list's items (grantee=letters/grantor); grantees that are
// not listed yet are added after the listed ones. AclIsNull: no access list (the defaults).
void ApplyTbsAcl(TkvTbsDef &Def, const QStringList &AclItems, bool AclIsNull);
// Takes the options' "name=value" items into Def.
void ApplyTbsOptions(TkvTbsDef &Def, const QStringList &OptionItems);

// "ALTER TABLESPACE name" " SET (a = 1 , b = 2)" ";" for the options with a value, and with
// WithReset "ALTER TABLESPACE name" " RESET (c)" ";" for those without.
QStringList TbsOptionScript(const QString &Name, const QList<TkvTbsOption> &Options, bool WithReset);
// CREATE TABLESPACE (OWNER only when an owner is named, LOCATION), the options that have a value,
// the grants (the owner's own left out; taken away when ExplicitAcl and the owner does not hold
// it) and the comment.
QStringList TbsCreateScript(const TkvTbsDef &Def);
// The statements that turn Saved into Now: the owner (never an empty one), the options when any
// of them changed (SET and RESET), the grants whose state changed (a grant option taken away
// revokes and grants again). Empty when nothing changed.
QStringList TbsAlterScript(const TkvTbsDef &Saved, const TkvTbsDef &Now);
QStringList TbsDropScript(const QString &Name);
QStringList TbsRenameScript(const QString &Name, const QString &NewName);
QStringList TbsCommentScript(const QString &Name, const QString &Comment);

// The move of a tablespace to another folder without a moment in which it is missing: Now is
// made under TempName in its location with everything it carries, the old one dropped, the new
// one renamed. Undo gives, for the number of statements that ran before one failed, what takes
// them back (the new one dropped while the old one is still there).
struct TkvTbsRelocation {
    QStringList Script;
    int DropAt = 0; // the statement (0-based) that drops the old tablespace
    QString TempName;
    QStringList Undo(int Ran) const;
};
TkvTbsRelocation TbsRelocation(const TkvTbsDef &Now, const QString &TempName);

// The catalogue statement of one tablespace (:spcname): owner, location, the access list's items
// and the options separated by CR LF, whether the access list is NULL, the comment.
QString TbsQuerySQL(int ServerVersion);
// The group roles, ordered by name.
QString TbsRoleListSQL();
// The login users, ordered by name.
QString TbsUserListSQL();

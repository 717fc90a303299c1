// What the object privileges window computes without a display: the nine privilege items and the
// object kinds each applies to, the objects taken from the connection window's list, the query
// that reads one object's owner and access list, the privileges held (the lower list), the box
// states of one grantee combined over the objects, and the statements that set what the boxes
// say, grouped per object (each group runs as one unit).
//
// Access lists are parsed and marked by the privilege frame's helpers (rgrant.h).
#pragma once

#include "rgrant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

struct TkvObjectRow;

// The privilege items of the check list, in order: DELETE, EXECUTE, INSERT, REFERENCES, SELECT,
// TRIGGER, TRUNCATE, UPDATE, USAGE.
constexpr int kvGrantItemCount = 9;
QStringList KvGrantItems();
// The privilege word of an item: its text up to "(" ("SELECT").
QString KvGrantItemWord(int Item);
// The letter of an item in an access list entry: d X a x r t D w U.
QChar KvGrantItemLetter(int Item);
// The item of a privilege word; -1 for a word that is none of the nine.
int KvGrantItemOfWord(const QString &Word);

// What the window needs to know of the server.
struct TkvGrantServer {
    int DBVer = 999999;           // the program's version number (999999 for any 10 or later)
    int ServerVersion = 150000;   // the real one (150004)
    bool PostgresPlus = false;
};

// One object selected in the connection window, from the list's fixed places: the caption, the
// icon (the object type code) and sub items 0 (schema), 8 (a routine's object id), 12 (a
// routine's input argument list, its types quoted as GRANT and DROP name them) and 13 (a type's
// kind letter). Never from a display column.
struct TkvGrantObject {
    int ObjType = 0;
    QString Schema, Name;
    quint32 OID = 0;
    QString Signature;
    QString TypeKind;
    // A routine that GRANT and REVOKE name PROCEDURE: code 51, and from PostgreSQL 11 on what the
    // catalogue says (pg_proc.prokind 'p'), whatever the list's code.
    bool Procedure = false;
};
TkvGrantObject KvGrantObjectOfRow(const TkvObjectRow &Row);

// Whether the item applies to objects of that code (tables, views, materialized views and
// synonyms: the table privileges; routines, aggregates and packages: EXECUTE; types: USAGE;
// sequences: SELECT, UPDATE and USAGE; synonyms also USAGE).
bool KvGrantItemAllowed(int Item, int ObjType);
// Whether the object's privileges are neither read nor set here: indexes, triggers, constraints,
// rules and every kind without privileges, pseudo-types, and types of servers without type
// privileges. Such objects still count in the total of the box states.
bool KvGrantPassedOver(const TkvGrantObject &Object, const TkvGrantServer &Server);

// The object as the lower list shows it: the quoted schema "." the quoted name.
QString KvGrantTargetText(const TkvGrantObject &Object);
// The object clause of GRANT and REVOKE: "TABLE s.t", "SEQUENCE s.q", "FUNCTION s.f(integer)",
// "PROCEDURE s.p(integer)", "PACKAGE s.k", "TYPE s.y"; a synonym is named alone.
QString KvGrantClause(const TkvGrantObject &Object);
// The kind name the lower list keeps for a row ("TABLE", "PROCEDURE", ...).
QString KvGrantKindName(const TkvGrantObject &Object);
// The grantee as the statements name it: PUBLIC bare, every role (a name of the catalogue's
// role list) quoted so that the server reads back exactly that role.
QString KvGranteeText(const QString &Grantee);

// The query of one object's owner and access list: one row per access list entry with the
// columns owner, whether the list is null (the default privileges; "true" or "false") and the
// entry as text (null for a null or empty list), and for routines from PostgreSQL 11 on the
// routine's kind. Values are bound in order. Empty SQL for a passed-over object.
// PackageCatalog is Advanced Server's package catalogue text.
struct TkvGrantQuery {
    QString SQL;
    QStringList Values;
};
TkvGrantQuery KvGrantQuery(const TkvGrantObject &Object, const TkvGrantServer &Server,
                           const QString &PackageCatalog = QString());

// What was read of one object: whether a row came back, its owner, whether its access list is
// null (the owner holds every privilege, and public EXECUTE on routines and USAGE on types) and
// its entries.
struct TkvGrantAcl {
    bool Found = false;
    QString Owner;
    bool AclNull = false;
    QList<TkvAclEntry> Entries;
    QString RoutineKind; // pg_proc.prokind, where it was read
};
// What the query's rows say (columns as KvGrantQuery gives them; a null entry as an empty text).
// False when an entry cannot be read as one; Bad then holds it.
bool KvGrantAclOfRows(const QList<QStringList> &Rows, TkvGrantAcl &Acl, QString *Bad = nullptr);
// A routine is named PROCEDURE by its code (51) and, from PostgreSQL 11 on, also when the
// catalogue says it is one (prokind 'p'), whatever code the list gave it.
void KvGrantTakeRoutineKind(TkvGrantObject &Object, const TkvGrantAcl &Acl, const TkvGrantServer &Server);

// One privilege held on one object (a row of the lower list).
struct TkvGrantHeld {
    QString Grantee;     // "public" for PUBLIC
    int Item = 0;
    bool GrantOption = false;
    int Object = 0;      // index into the objects
};
// The privileges held on the objects, object by object: where an access list is null the
// owner's privileges of the object's kind (public's EXECUTE and USAGE after the owner's), else
// one row per entry and privilege letter of the nine.
QList<TkvGrantHeld> KvGrantHeldRows(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                    const TkvGrantServer &Server);

// The mark of Grantee on one object and item: "" not held, "*" held, "G" held with grant option.
// A privilege given by several grantors counts once, with the grant option when any gave it.
QString KvGrantMark(const TkvGrantObject &Object, const TkvGrantAcl &Acl, const QString &Grantee, int Item);

// One item's boxes: left the privilege, right its grant option; Enabled when some object that is
// not passed over takes the item.
struct TkvGrantBox {
    Qt::CheckState Left = Qt::Unchecked;
    Qt::CheckState Right = Qt::Unchecked;
    bool Enabled = false;
    bool operator==(const TkvGrantBox &o) const { return Left == o.Left && Right == o.Right && Enabled == o.Enabled; }
};
// The nine boxes of Grantee over the objects: ticked when it holds the item on every object
// (passed-over ones count in the total), greyed on some, clear on none; the right box the same
// from the grant options. No objects: every box clear and disabled.
QList<TkvGrantBox> KvGrantBoxes(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                const QString &Grantee, const TkvGrantServer &Server);

// The statements of one object, to run as one unit.
struct TkvGrantStep {
    int Object = 0;
    QStringList Statements;
};
// What sets the boxes Now (against the states Saved, as they were shown) for Grantee, object by
// object in order and item by item: for a changed, enabled item the object takes, a ticked left
// box revokes the privilege and grants it again (WITH GRANT OPTION when the right box is ticked,
// or greyed and the grantee holds the option on that object; never for PUBLIC); a clear left box
// revokes it; a greyed left box changes nothing, whatever its right box says. Objects without
// statements are left out.
QList<TkvGrantStep> KvGrantPlan(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                const QString &Grantee, const QList<TkvGrantBox> &Now,
                                const QList<TkvGrantBox> &Saved, const TkvGrantServer &Server);

// "REVOKE <word> ON <clause> FROM <grantee>" and " CASCADE" when asked: the revoke of one row of
// the lower list.
QString KvGrantRevokeSQL(const TkvGrantObject &Object, int Item, const QString &Grantee, bool Cascade);

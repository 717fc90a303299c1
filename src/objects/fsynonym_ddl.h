// The synonym window's statements over plain values, usable without a display: CREATE [PUBLIC]
// SYNONYM ... FOR ...[@link], DROP [PUBLIC] SYNONYM, the synonym's catalogue query and the
// union that finds the objects a target name designates (Advanced Server).
#pragma once

#include <QString>
#include <QStringList>

// One synonym as the window shows it.
struct TkvSynonymDef {
    bool Public = false;  // the public box
    QString Schema;       // the synonym's schema ("public" for a public synonym)
    QString Name;
    QString TargetSchema;
    QString TargetName;
    QString Link;         // the database link the target is reached through; blank for none
    // The names the window read from the catalogue and shows unchanged: each is named so that the
    // server reads back exactly that name. A name typed or changed is quoted as typed (QuoteIdent).
    bool NameRead = false, TargetRead = false, LinkRead = false;
};

// The schema text that marks a public synonym (exact, case-sensitive).
QString KvPublicSynonymSchema();
bool KvIsPublicSynonymSchema(const QString &Schema);

// "CREATE PUBLIC SYNONYM name" or "CREATE SYNONYM " OwnPrefix name, then " FOR " TargetPrefix
// target ("@" link when the link is not blank), then ";". The prefixes are the schema qualifiers
// the window writes ("schema." or empty, by the script option Owner in script output), quoted as
// their names came.
QStringList SynonymCreateStatement(const TkvSynonymDef &Def, const QString &OwnPrefix, const QString &TargetPrefix);
// "DROP SYNONYM schema.name", or "DROP PUBLIC SYNONYM name" for the schema "public"; the names
// are the catalogue's.
QString SynonymDropStatement(const QString &Schema, const QString &Name);

// The synonym's target and link by its schema (:AOWNER) and name (:ANAME).
QString SynonymDefinitionSQL();
// The kind ("OBJECT_TYPE") and object id ("OBJECT_OID") of every table, view, sequence,
// procedure, function, type and synonym of the schema :SCHEMA named :TBLNAME, one branch per
// kind joined by UNION, each over the object list's catalogue fragments of that kind (Advanced
// Server handling only for the function branch).
QString SynonymTargetSQL(int DBVer, bool PostgresPlus, int ServerVersion);

// The kinds a synonym's target can be, in the order the kind box lists them.
QStringList SynonymTargetKinds();
// The kind box's text for the kinds the target query returned: "(複数の参照先があります)" for
// more than one, the kind for one the box lists, empty otherwise.
QString SynonymTargetKindText(const QStringList &Kinds);

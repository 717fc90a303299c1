// The statements that fill a connection window's object list: one SELECT per object kind in
// three families (detailed and simple one-kind lists, and the all-kinds union), put together
// from the select lists below and the FROM and WHERE fragments of GetObjectListSQL, restricted
// to the schemas and names the tree and the name filter ask for.
#pragma once

#include <QString>
#include <QStringList>

struct TkvObjectListRequest {
    // Kind name ("TABLE", "MATERIALIZED VIEW", ...) or "%" for every kind.
    QString Kind;
    // Follows a schema column: "LIKE 'app'" or "IN ('a','b')", literals already quoted.
    QString SchemaCondition = QStringLiteral("LIKE '%'");
    // LIKE pattern of the object names, not yet quoted.
    QString NamePattern = QStringLiteral("%");
    // Detailed one-kind lists (the setting TreeData); the all-kinds union ignores it.
    bool TreeData = false;
    QString DBName;
    int DBVer = 0;
    // The server's real version number (150004 for 15.4); 0 gives the older forms throughout.
    int ServerVersion = 0;
    bool PostgresPlus = false;
};

// The kinds of the all-kinds union, in union order, for this connection.
QList<int> ObjectListUnionKinds(int DBVer, int ServerVersion, bool PostgresPlus);

// The statement as lines: one line for a one-kind list; for "%" one line per kind with a line
// "UNION ALL" between two kinds. An unknown kind name gives no lines.
QStringList ObjectListStatement(const TkvObjectListRequest &Request);

// One kind's part of a statement (without the "UNION ALL" lines). Family: 0 detailed,
// 1 simple, 2 all-kinds.
QString ObjectListPart(int TypeCode, int Family, const TkvObjectListRequest &Request);

// The type-name look-up of the routine lists: oid, name and schema of every type that a routine
// of the schemas SchemaCondition takes (as for TkvObjectListRequest) takes as an argument, in
// oid order: the routines the list shows. (The whole type catalogue would bring a row type and
// an array type for every table as well, and the routines of every schema many more, which the
// list does not show.)
QString ObjectListTypeNamesSQL(const QString &SchemaCondition);

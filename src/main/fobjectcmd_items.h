// The parts of a script as items of a dump's table of contents: each object and each of its
// sub-objects (index, constraint, trigger, rule, policy, statistics, comment, privilege, partition
// attachment, inheritance link) is an item of its own that carries the catalogue objects it makes
// and the objects it names, and the items are ordered by what the server's dependency records
// (pg_depend, with pg_inherits' links in it) say each needs. Script output, paste and the
// rebuild of a table write their statements in that one order.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TkvConnection;

// The ranks of the items that hang on a relation, after every object of a list (whose ranks
// come below): as in a dump, indexes, then constraints made apart, triggers, rules, policies and
// extended statistics, each once what it needs stands.
constexpr int kvRankIndex = 100, kvRankConstraint = 110, kvRankTrigger = 120, kvRankRule = 130, kvRankPolicy = 140,
              kvRankStatistics = 150;

// A catalogue object as pg_depend names one: the oid of its catalogue (pg_class, pg_constraint,
// pg_policy, ...) and its own oid.
struct TkvCatalogObject {
    quint32 ClassId = 0;
    quint32 ObjId = 0;
    bool operator==(const TkvCatalogObject &) const = default;
};

// One item of a script.
struct TkvScriptItem {
    QString Label;                  // what it is, for messages: "cz.dept: POLICY dept_staffed"
    QList<TkvCatalogObject> Makes;  // the objects its statements make (with every part of theirs
                                    // the server records as theirs: columns, inline constraints
                                    // and their indexes, a view's query, owned sequences)
    QList<TkvCatalogObject> Names;  // the objects its statements name without making them (the
                                    // object of a comment, a privilege or a link)
    QStringList Lines;              // its statements, each followed by a line holding only ";"
    int Rank = 0;                   // when nothing else decides, lower ranks come first
    int Group = -1;                 // the object (of the caller's list) it is written with
    bool Movable = false;           // may be written with a later group (in its file) when it
                                    // needs an item of that group
    QList<int> Needs;               // positions of the items it needs (KvScriptItemNeeds)
};

// The catalogue of a kind of object, as an oid of pg_class ("pg_policy" gives pg_policy's oid).
// Raises EkvDBError when the server cannot be asked.
quint32 KvCatalogClassId(TkvConnection *Connection, const QString &Catalog);

// Fills each item's Needs: an item needs the items that make what its objects (and the parts the
// server records as theirs, to any depth) depend on, and what it names; an object found nowhere
// among the items is taken to stand already (or not to be the script's business). Dependencies
// between an item and itself, and those of a partition's parts on its parent's (the parent's
// make them), are left out. Raises EkvDBError when the server cannot be asked.
void KvScriptItemNeeds(TkvConnection *Connection, QList<TkvScriptItem> &Items);

// The order (positions in Items) in which every item comes after what it needs; among the items
// free to come next the lowest rank goes first, then the lowest position. Items that need one
// another (a cycle) are taken by rank and position when nothing else is free.
QList<int> KvScriptItemOrder(const QList<TkvScriptItem> &Items);

// For scripts of a file each: the groups in the order their files run, and for every item the
// group whose file it is written in. The groups are ordered by what their items that cannot move
// need; a movable item goes to the latest of its own group's file and the files of the items it
// needs, so that every file runs after those it needs and before those that need it. Groups is
// the number of groups (every item's Group lies in 0..Groups-1); Ranks gives each group's rank.
struct TkvItemFiles {
    QList<int> GroupOrder;  // the groups in the order their files run
    QList<int> FileOfItem;  // for each item: the group whose file holds it
};
TkvItemFiles KvScriptItemFiles(const QList<TkvScriptItem> &Items, const QList<int> &GroupRanks);

// The statements of the items in Order (positions in Items; every item in its place when empty),
// one list of lines.
QStringList KvScriptItemLines(const QList<TkvScriptItem> &Items, const QList<int> &Order = {});

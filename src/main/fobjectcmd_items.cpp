// The items of a script ordered by the server's dependency records, and spread over the files of a
// script of a file each.
#include "fobjectcmd_items.h"

#include "fobjectcmd.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_quote.h"

#include <QHash>
#include <QSet>

namespace {

// One row per pair: an item (0-based position) and an item it needs.
//  mk:    what each item makes; nm: what each item names.
//  owned: each item's objects and, to any depth, the parts the server records as theirs
//         (internal dependencies, and automatic ones but a trigger's or a rule's, which the
//         server drops with its table but which are written apart), unless a part is an item
//         of its own. A partition's part that belongs to its parent's (a partition dependency)
//         is the parent's business.
//  need:  what the owned objects depend on (normal and internal dependencies; automatic ones
//         too, but not a sequence's on the column that owns it, which comes after it; the
//         partition ones of an item's own object: a partition's index needs its parent's index
//         to be attached to it), what the items name, and, going up from each of those to the
//         object that makes it, the objects that own it.
const char *const kItemNeedsSQL = R"SQL(
WITH RECURSIVE
mk AS (
    SELECT x.n, x.c AS classid, x.o AS objid
    FROM unnest(CAST(CAST(:MN AS text[]) AS int[]), CAST(CAST(:MC AS text[]) AS oid[]), CAST(CAST(:MO AS text[]) AS oid[])) AS x(n, c, o)
),
nm AS (
    SELECT x.n, x.c AS classid, x.o AS objid
    FROM unnest(CAST(CAST(:NN AS text[]) AS int[]), CAST(CAST(:NC AS text[]) AS oid[]), CAST(CAST(:NO AS text[]) AS oid[])) AS x(n, c, o)
),
owned AS (
    SELECT mk.n, mk.classid, mk.objid, true AS own FROM mk
    UNION
    SELECT o.n, D.classid, D.objid, false
    FROM owned o JOIN pg_depend D ON D.refclassid = o.classid AND D.refobjid = o.objid
    WHERE (D.deptype = 'i' OR (D.deptype = 'a' AND D.classid NOT IN ('pg_trigger'::regclass, 'pg_rewrite'::regclass)))
      AND NOT EXISTS (SELECT 1 FROM mk WHERE mk.classid = D.classid AND mk.objid = D.objid)
      AND NOT EXISTS (SELECT 1 FROM pg_depend P WHERE P.classid = D.classid AND P.objid = D.objid AND P.deptype = 'P')
),
need AS (
    SELECT o.n, D.refclassid AS classid, D.refobjid AS objid
    FROM owned o JOIN pg_depend D ON D.classid = o.classid AND D.objid = o.objid
    WHERE D.deptype IN ('n', 'i') OR (D.deptype IN ('P', 'S') AND o.own)
       OR (D.deptype = 'a' AND NOT (o.own AND o.classid = 'pg_class'::regclass
                                    AND EXISTS (SELECT 1 FROM pg_class S WHERE S.oid = o.objid AND S.relkind = 'S')))
    UNION
    SELECT nm.n, nm.classid, nm.objid FROM nm
    UNION
    SELECT u.n, D.refclassid, D.refobjid
    FROM need u JOIN pg_depend D ON D.classid = u.classid AND D.objid = u.objid AND D.deptype IN ('a', 'i', 'P', 'S')
    WHERE NOT EXISTS (SELECT 1 FROM owned r WHERE r.classid = u.classid AND r.objid = u.objid)
)
SELECT DISTINCT u.n, r.n FROM need u JOIN owned r ON r.classid = u.classid AND r.objid = u.objid WHERE r.n <> u.n
)SQL";

} // namespace

quint32 KvCatalogClassId(TkvConnection *Connection, const QString &Catalog)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    q.SetSQL(QStringLiteral("SELECT C.oid FROM pg_class C WHERE C.relname = :NAME AND C.relnamespace = 'pg_catalog'::regnamespace"));
    q.ParamByName(QStringLiteral("NAME")).value = Catalog;
    q.Open();
    const quint32 oid = q.IsEmpty() ? 0 : q.AsString(0).toUInt();
    q.Close();
    return oid;
}

void KvScriptItemNeeds(TkvConnection *Connection, QList<TkvScriptItem> &Items)
{
    QStringList mn, mc, mo, nn, nc, no;
    for (int i = 0; i < Items.size(); ++i) {
        Items[i].Needs.clear();
        for (const TkvCatalogObject &o : std::as_const(Items[i].Makes))
            if (o.ClassId && o.ObjId) {
                mn << QString::number(i);
                mc << QString::number(o.ClassId);
                mo << QString::number(o.ObjId);
            }
        for (const TkvCatalogObject &o : std::as_const(Items[i].Names))
            if (o.ClassId && o.ObjId) {
                nn << QString::number(i);
                nc << QString::number(o.ClassId);
                no << QString::number(o.ObjId);
            }
    }
    if (Items.size() < 2 || !Connection)
        return;
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    q.SetSQL(QString::fromUtf8(kItemNeedsSQL));
    q.ParamByName(QStringLiteral("MN")).value = KvTextArrayValue(mn);
    q.ParamByName(QStringLiteral("MC")).value = KvTextArrayValue(mc);
    q.ParamByName(QStringLiteral("MO")).value = KvTextArrayValue(mo);
    q.ParamByName(QStringLiteral("NN")).value = KvTextArrayValue(nn);
    q.ParamByName(QStringLiteral("NC")).value = KvTextArrayValue(nc);
    q.ParamByName(QStringLiteral("NO")).value = KvTextArrayValue(no);
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next()) {
        const int item = q.AsString(0).toInt(), needed = q.AsString(1).toInt();
        if (item >= 0 && item < Items.size() && needed >= 0 && needed < Items.size() && !Items[item].Needs.contains(needed))
            Items[item].Needs << needed;
    }
    q.Close();
}

QList<int> KvScriptItemOrder(const QList<TkvScriptItem> &Items)
{
    QList<int> ranks;
    QList<QPair<int, int>> needs;
    for (int i = 0; i < Items.size(); ++i) {
        ranks << Items[i].Rank;
        for (int j : Items[i].Needs)
            needs << qMakePair(i, j);
    }
    return KvDependencyOrder(ranks, needs);
}

TkvItemFiles KvScriptItemFiles(const QList<TkvScriptItem> &Items, const QList<int> &GroupRanks)
{
    TkvItemFiles files;
    const int groups = int(GroupRanks.size());
    const auto groupOf = [&](int Item) {
        const int g = Items[Item].Group;
        return g >= 0 && g < groups ? g : -1;
    };
    // A group needs the groups of the items its fixed items need, and, through a movable item,
    // those of everything that item needs: the movable item's file is at least as late as those.
    QList<QPair<int, int>> groupNeeds;
    for (int i = 0; i < Items.size(); ++i) {
        const int g = groupOf(i);
        if (g < 0 || Items[i].Movable)
            continue;
        QSet<int> seen{i};
        QList<int> stack = Items[i].Needs;
        while (!stack.isEmpty()) {
            const int j = stack.takeLast();
            if (j < 0 || j >= Items.size() || seen.contains(j))
                continue;
            seen.insert(j);
            if (const int h = groupOf(j); h >= 0 && h != g)
                groupNeeds << qMakePair(g, h);
            if (Items[j].Movable)
                stack << Items[j].Needs;
        }
    }
    files.GroupOrder = KvDependencyOrder(GroupRanks, groupNeeds);
    QList<int> place(groups, 0);
    for (int p = 0; p < files.GroupOrder.size(); ++p)
        place[files.GroupOrder[p]] = p;
    files.FileOfItem = QList<int>(Items.size(), -1);
    for (int i : KvScriptItemOrder(Items)) {
        int file = groupOf(i);
        if (Items[i].Movable)
            for (int j : Items[i].Needs)
                if (j >= 0 && j < Items.size()) {
                    const int f = files.FileOfItem[j] >= 0 ? files.FileOfItem[j] : groupOf(j);
                    if (f >= 0 && (file < 0 || place[f] > place[file]))
                        file = f;
                }
        files.FileOfItem[i] = file;
    }
    return files;
}

QStringList KvScriptItemLines(const QList<TkvScriptItem> &Items, const QList<int> &Order)
{
    QStringList lines;
    if (Order.isEmpty())
        for (const TkvScriptItem &item : Items)
            lines << item.Lines;
    for (int i : Order)
        if (i >= 0 && i < Items.size())
            lines << Items[i].Lines;
    return lines;
}

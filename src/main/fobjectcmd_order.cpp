// The order in which one script file writes the selected objects: every object after what it
// needs (read from the server's dependency records), and otherwise by kind and list order; and
// which constraints come with their tables' CREATE and which are statements of their own.
#include "fobjectcmd.h"

#include "fobject.h"
#include "fobjectcmd_items.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <set>
#include <utility>

namespace {

// The kinds in the order a script makes them when nothing else decides: who owns and where
// things live, then types and sequences, the relations, the routines (an SQL routine's body may
// read a relation, which the server records nowhere), and what hangs on a relation last.
int kindRank(int Kind)
{
    static const QList<int> order{otUser, otUserName, otRole, otTablespace, otSchema, otType, otSequence, otTable,
                                  otTablePartition, otView, otMView, otFunction, otProcedure, otAggregate, otPackage,
                                  otPackageBody, otIndex, otIndexPartition, otConstraint, otTrigger, otRule, otSynonym};
    const qsizetype at = order.indexOf(Kind);
    return at < 0 ? int(order.size()) : int(at);
}

// Every object of a list as the catalogue knows it: its catalogue (class) and oid; a routine's
// name without its oid gives every overload. One row per object found: its 1-based position, the
// class and the oid.
const char *const kIdentitySQL = R"SQL(
WITH item AS (
    SELECT i.kind, i.sch, i.nam, i.tbl, i.obj, i.n
    FROM unnest(CAST(CAST(:KINDS AS text[]) AS int[]), CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[]),
                CAST(:TABLES AS text[]), CAST(CAST(:OIDS AS text[]) AS oid[])) WITH ORDINALITY AS i(kind, sch, nam, tbl, obj, n)
)
SELECT it.n, 'pg_class'::regclass::oid, C.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_class C ON C.relnamespace = NS.oid AND C.relname = it.nam
WHERE it.kind IN (45, 46, 47, 58, 61, 73, 74)
UNION ALL
SELECT it.n, 'pg_proc'::regclass::oid, P.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_proc P ON P.pronamespace = NS.oid AND P.proname = it.nam
WHERE it.kind IN (51, 52, 128) AND (it.obj = 0 OR P.oid = it.obj)
UNION ALL
SELECT it.n, 'pg_type'::regclass::oid, T.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_type T ON T.typnamespace = NS.oid AND T.typname = it.nam
WHERE it.kind = 55
UNION ALL
SELECT it.n, 'pg_trigger'::regclass::oid, X.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_class C ON C.relnamespace = NS.oid AND C.relname = it.tbl
JOIN pg_trigger X ON X.tgrelid = C.oid AND X.tgname = it.nam
WHERE it.kind = 57
UNION ALL
SELECT it.n, 'pg_rewrite'::regclass::oid, X.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_class C ON C.relnamespace = NS.oid AND C.relname = it.tbl
JOIN pg_rewrite X ON X.ev_class = C.oid AND X.rulename = it.nam
WHERE it.kind = 127
UNION ALL
SELECT it.n, 'pg_constraint'::regclass::oid, X.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_class C ON C.relnamespace = NS.oid AND C.relname = it.tbl
JOIN pg_constraint X ON X.conrelid = C.oid AND X.conname = it.nam
WHERE it.kind = 66
UNION ALL
SELECT it.n, 'pg_namespace'::regclass::oid, NS.oid
FROM item it JOIN pg_namespace NS ON NS.nspname = it.nam
WHERE it.kind = 4
)SQL";

// The constraints a table's CREATE writes (its own CHECK, key, unique, exclusion and foreign-key
// constraints and the ones it inherits, which its parent's make), per selected table (1-based
// position), and whether each is a foreign key the table makes itself: such a key can be made
// apart, once both tables stand.
QString tableConstraintsSQL(int ServerVersion)
{
    return QStringLiteral("SELECT it.n, C.conname, C.contype = 'f' AND C.conislocal") +
           (KvServerAtLeast(ServerVersion, kvConstraintParentVersion) ? QStringLiteral(" AND C.conparentid = 0") : QString()) +
           QStringLiteral(" FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) WITH ORDINALITY AS it(sch, nam, n)"
                          " JOIN pg_namespace NS ON NS.nspname = it.sch JOIN pg_class R ON R.relnamespace = NS.oid AND R.relname = it.nam"
                          " JOIN pg_constraint C ON C.conrelid = R.oid WHERE C.contype IN ('c', 'p', 'u', 'f', 'x')"
                          " ORDER BY it.n, C.conname");
}

} // namespace

QList<int> KvDependencyOrder(const QList<int> &Ranks, const QList<QPair<int, int>> &Needs)
{
    const int count = int(Ranks.size());
    QList<QList<int>> neededBy(count);
    QList<int> waiting(count, 0);
    for (const auto &[object, needed] : Needs) {
        if (object < 0 || object >= count || needed < 0 || needed >= count || object == needed)
            continue;
        if (neededBy[needed].contains(object))
            continue;
        neededBy[needed] << object;
        ++waiting[object];
    }
    // Ready: nothing left that it waits for. Left: not yet written. Both by kind, then position.
    std::set<std::pair<int, int>> ready, left;
    for (int i = 0; i < count; ++i) {
        left.insert({Ranks[i], i});
        if (waiting[i] == 0)
            ready.insert({Ranks[i], i});
    }
    QList<int> order;
    order.reserve(count);
    while (!left.empty()) {
        // Objects that need one another (a cycle) cannot all come after each other: the first of
        // them by kind and position goes first, and the others follow as they become free.
        const std::pair<int, int> next = ready.empty() ? *left.begin() : *ready.begin();
        ready.erase(next);
        left.erase(next);
        order << next.second;
        for (int object : neededBy[next.second])
            if (--waiting[object] == 0 && left.count({Ranks[object], object}))
                ready.insert({Ranks[object], object});
    }
    return order;
}

int KvScriptKindRank(int Kind)
{
    return kindRank(Kind);
}

QList<QList<TkvCatalogObject>> KvObjectIdentities(TfrmObject *Form, const QList<TkvObjectRef> &Items)
{
    QList<QList<TkvCatalogObject>> out(Items.size());
    if (!Form || !Form->dbsMain || Items.isEmpty())
        return out;
    QStringList kinds, schemas, names, tables, oids;
    for (const TkvObjectRef &r : Items) {
        kinds << QString::number(r.Kind);
        schemas << r.Schema;
        names << r.Name;
        tables << r.Table;
        oids << QString::number(r.OID);
    }
    TkvQuery q;
    q.SetConnection(Form->dbsMain);
    q.SetReadOnly(true);
    q.SetSQL(QString::fromUtf8(kIdentitySQL));
    q.ParamByName(QStringLiteral("KINDS")).value = KvTextArrayValue(kinds);
    q.ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
    q.ParamByName(QStringLiteral("NAMES")).value = KvTextArrayValue(names);
    q.ParamByName(QStringLiteral("TABLES")).value = KvTextArrayValue(tables);
    q.ParamByName(QStringLiteral("OIDS")).value = KvTextArrayValue(oids);
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next()) {
        const int n = q.AsString(0).toInt() - 1;
        if (n >= 0 && n < out.size())
            out[n] << TkvCatalogObject{q.AsString(1).toUInt(), q.AsString(2).toUInt()};
    }
    q.Close();
    return out;
}

QList<int> KvScriptOrder(TfrmObject *Form, const QList<TkvObjectRef> &Items)
{
    QList<TkvScriptItem> items(Items.size());
    for (int i = 0; i < Items.size(); ++i)
        items[i].Rank = kindRank(Items[i].Kind);
    if (Form && Form->dbsMain && Items.size() > 1) {
        const QList<QList<TkvCatalogObject>> identities = KvObjectIdentities(Form, Items);
        for (int i = 0; i < Items.size(); ++i)
            items[i].Makes = identities[i];
        KvScriptItemNeeds(Form->dbsMain, items);
    }
    return KvScriptItemOrder(items);
}

TkvScriptPlan KvScriptPlan(TfrmObject *Form, const QList<TkvObjectRef> &Items, bool OneFile)
{
    TkvScriptPlan plan;
    plan.Objects = Items;
    // Every selected table's constraints: name, and whether it can stand apart.
    QList<int> tables;
    QStringList schemas, names;
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].Kind == otTable) {
            tables << i;
            schemas << Items[i].Schema;
            names << Items[i].Name;
        }
    QHash<int, QList<QPair<QString, bool>>> constraints; // table position: (name, apart)
    if (Form && Form->dbsMain && !tables.isEmpty()) {
        TkvQuery q;
        q.SetConnection(Form->dbsMain);
        q.SetReadOnly(true);
        q.SetSQL(tableConstraintsSQL(Form->ServerVersion));
        q.ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
        q.ParamByName(QStringLiteral("NAMES")).value = KvTextArrayValue(names);
        q.Open();
        q.FetchAll();
        for (q.First(); !q.Eof(); q.Next())
            constraints[tables.value(q.AsString(0).toInt() - 1)] << qMakePair(q.AsString(1), q.AsString(2) == QLatin1String("t"));
        q.Close();
    }
    const auto tableAt = [&](const QString &Schema, const QString &Table) {
        for (int t : tables)
            if (Items[t].Schema == Schema && Items[t].Name == Table)
                return t;
        return -1;
    };
    for (int i = 0; i < Items.size(); ++i) {
        const TkvObjectRef &ref = Items[i];
        if (ref.Kind != otConstraint)
            continue;
        const int table = tableAt(ref.Schema, ref.Table);
        if (table < 0)
            continue;
        for (const auto &[name, apart] : constraints.value(table)) {
            if (name != ref.Name)
                continue;
            if (apart)
                plan.KeysApart[table] << name;
            else
                plan.WithTable << i;
            break;
        }
    }
    if (OneFile) {
        for (int table : tables)
            for (const auto &[name, apart] : constraints.value(table))
                if (apart && !plan.KeysApart.value(table).contains(name)) {
                    plan.KeysApart[table] << name;
                    plan.Objects << TkvObjectRef{otConstraint, Items[table].Schema, name, Items[table].Name, QString(), 0};
                }
    }
    for (int i = 0; i < plan.Objects.size(); ++i)
        if (!plan.WithTable.contains(i))
            plan.Order << i;
    return plan;
}

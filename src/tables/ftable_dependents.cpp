// What a table's rebuild takes along and makes again: the catalogue's dependency graph walked as
// DROP ... CASCADE walks it, the views and materialized views written by their kinds' own script
// writers, and the rest of what they carry read from the catalogue.
#include "ftable_dependents.h"

#include "fobject.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"
#include "kvsession_scope.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace {

const QString kEnd = QStringLiteral(";");

// Everything DROP TABLE ... CASCADE removes, as the server finds it: what depends on a removed
// object, and the object a removed part belongs to (a view goes with its SELECT rule). Tables
// that inherit from the table are left out: the rebuild takes them off first. Each row: catalogue
// and key of the object (the catalogue's name, object id, column), its description, the relation
// it belongs to, its relation kind and persistence (relations), its rule name (rules), whether the
// rebuild makes it again by itself (the table's own part, another table's foreign key to it, and
// what the server keeps for one of those: what depends on it internally or automatically, such as
// the triggers of a foreign key on the table it refers to; not what merely depends automatically
// on the table as a whole, such as another table's constraint trigger FROM it, which the rebuild
// does not make), the table's columns it reads and what else it depends on (catalogue:id:column,
// one a line).
const char *const kClosureSQL = R"SQL(
WITH RECURSIVE gone(classid, objid, objsubid) AS (
    SELECT 'pg_class'::regclass::oid, CAST(:TABLE AS oid), 0
  UNION
    SELECT N.classid, N.objid, N.objsubid FROM gone G CROSS JOIN LATERAL (
        SELECT D.classid, D.objid, D.objsubid FROM pg_depend D
        WHERE D.refclassid = G.classid AND D.refobjid = G.objid AND (G.objsubid = 0 OR D.refobjsubid = G.objsubid)
          AND D.deptype IN ('n', 'a', 'i')
        UNION ALL
        SELECT D.refclassid, D.refobjid, 0 FROM pg_depend D
        WHERE D.classid = G.classid AND D.objid = G.objid AND D.deptype = 'i'
    ) N
    WHERE NOT (N.classid = 'pg_class'::regclass
               AND EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = N.objid AND H.inhparent = CAST(:TABLE AS oid)))
), owned AS (
    SELECT G.*, CASE G.classid
        WHEN 'pg_class'::regclass THEN coalesce(
            (SELECT C.oid FROM pg_class C WHERE C.reltoastrelid =
                coalesce((SELECT I.indrelid FROM pg_index I WHERE I.indexrelid = G.objid), G.objid)),
            (SELECT I.indrelid FROM pg_index I WHERE I.indexrelid = G.objid),
            (SELECT D.refobjid FROM pg_depend D JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S'
             WHERE D.classid = G.classid AND D.objid = G.objid AND D.refclassid = 'pg_class'::regclass
               AND D.refobjsubid > 0 AND D.deptype IN ('a', 'i') LIMIT 1),
            G.objid)
        WHEN 'pg_type'::regclass THEN (SELECT coalesce(nullif(Y.typrelid, 0), E.typrelid) FROM pg_type Y
            LEFT JOIN pg_type E ON E.oid = Y.typelem AND E.typarray = Y.oid WHERE Y.oid = G.objid)
        WHEN 'pg_rewrite'::regclass THEN (SELECT R.ev_class FROM pg_rewrite R WHERE R.oid = G.objid)
        WHEN 'pg_trigger'::regclass THEN (SELECT T.tgrelid FROM pg_trigger T WHERE T.oid = G.objid)
        WHEN 'pg_attrdef'::regclass THEN (SELECT A.adrelid FROM pg_attrdef A WHERE A.oid = G.objid)
        WHEN 'pg_constraint'::regclass THEN (SELECT nullif(C.conrelid, 0) FROM pg_constraint C WHERE C.oid = G.objid)
        WHEN 'pg_policy'::regclass THEN (SELECT P.polrelid FROM pg_policy P WHERE P.oid = G.objid)
        WHEN 'pg_statistic_ext'::regclass THEN (SELECT S.stxrelid FROM pg_statistic_ext S WHERE S.oid = G.objid)
        WHEN 'pg_publication_rel'::regclass THEN (SELECT P.prrelid FROM pg_publication_rel P WHERE P.oid = G.objid)
        END AS owner
    FROM gone G
), own(classid, objid) AS (
    SELECT G.classid, G.objid FROM owned G
    WHERE G.owner = CAST(:TABLE AS oid)
       OR (G.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint C WHERE C.oid = G.objid
           AND C.contype = 'f' AND C.confrelid = CAST(:TABLE AS oid)))
  UNION
    SELECT D.classid, D.objid FROM own O JOIN pg_depend D ON D.refclassid = O.classid AND D.refobjid = O.objid
    WHERE D.deptype = 'i' OR (D.deptype = 'a' AND NOT (O.classid = 'pg_class'::regclass AND O.objid = CAST(:TABLE AS oid)))
)
SELECT G.classid::regclass::text, G.objid, G.objsubid, pg_describe_object(G.classid, G.objid, G.objsubid), G.owner,
    (SELECT C.relkind::text FROM pg_class C WHERE G.classid = 'pg_class'::regclass AND C.oid = G.objid),
    (SELECT C.relpersistence::text FROM pg_class C WHERE G.classid = 'pg_class'::regclass AND C.oid = G.objid),
    (SELECT R.rulename::text FROM pg_rewrite R WHERE G.classid = 'pg_rewrite'::regclass AND R.oid = G.objid),
    EXISTS (SELECT 1 FROM own O WHERE O.classid = G.classid AND O.objid = G.objid),
    (SELECT string_agg(A.attname, E'\n') FROM pg_depend D JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid
     WHERE D.classid = G.classid AND D.objid = G.objid AND D.refclassid = 'pg_class'::regclass
       AND D.refobjid = CAST(:TABLE AS oid) AND D.refobjsubid > 0),
    (SELECT string_agg(D.refclassid::regclass::text || ':' || D.refobjid || ':' || D.refobjsubid, E'\n') FROM pg_depend D
     WHERE D.classid = G.classid AND D.objid = G.objid AND D.deptype IN ('n', 'a', 'i'))
FROM owned G ORDER BY 4
)SQL";

enum TUnitKind { ukMember, ukPart, ukRule, ukLost };

struct TItem {
    QString Class;       // the catalogue: pg_class, pg_rewrite, ...
    quint32 Oid = 0;
    QString Description;
    QString Unit;        // the key of the object it is made (or lost) with
    QStringList Columns; // the table's columns it reads
    QStringList Refs;    // the keys of what it depends on
};

struct TUnit {
    TUnitKind Kind = ukLost;
    bool Lost = false;
};

QString key(const QString &Class, const QString &Oid, const QString &Sub = QStringLiteral("0"))
{
    return Class + QLatin1Char(':') + Oid + QLatin1Char(':') + Sub;
}

// An oid[] parameter's text.
QString oidArray(const QList<quint32> &Oids)
{
    QStringList out;
    for (quint32 o : Oids)
        out << QString::number(o);
    return QLatin1Char('{') + out.join(QLatin1Char(',')) + QLatin1Char('}');
}

std::unique_ptr<TkvQuery> readRows(TkvConnection *Conn, const QString &Sql, const QList<QPair<QString, QVariant>> &Params)
{
    auto q = std::make_unique<TkvQuery>();
    q->SetConnection(Conn);
    q->SetReadOnly(true);
    q->SetSQL(Sql);
    for (const auto &p : Params)
        q->ParamByName(p.first).value = p.second;
    q->Open();
    q->FetchAll();
    return q;
}

QString comment(const QString &What, const QString &Text)
{
    return QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") + QuoteLiteral(Text);
}

QString withoutSemicolon(QString Text)
{
    Text = Text.trimmed();
    if (Text.endsWith(QLatin1Char(';')))
        Text.chop(1);
    return Text;
}

// A relation's privileges and its columns' exactly as the catalogue keeps them: the owner's own
// privileges revoked (a relation made anew has them by default) and every access list item granted
// again in its order, so the list reads as before. Rows per relation: relation, column (NULL for
// the relation), grantee, grant option, privileges.
const char *const kPrivilegeSQL = R"SQL(
SELECT C.oid, NULL::text, 0 AS attnum, A.n, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END,
    X.is_grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type)
FROM pg_class C, unnest(C.relacl) WITH ORDINALITY A(item, n), aclexplode(ARRAY[A.item]) X
WHERE C.oid = ANY (CAST(:RELS AS oid[]))
GROUP BY C.oid, A.n, X.grantee, X.is_grantable
UNION ALL
SELECT T.attrelid, T.attname::text, T.attnum, A.n, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END,
    X.is_grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type)
FROM pg_attribute T, unnest(T.attacl) WITH ORDINALITY A(item, n), aclexplode(ARRAY[A.item]) X
WHERE T.attrelid = ANY (CAST(:RELS AS oid[])) AND T.attnum > 0 AND NOT T.attisdropped
GROUP BY T.attrelid, T.attname, T.attnum, A.n, X.grantee, X.is_grantable
ORDER BY 1, 3, 4, 6
)SQL";

// The script options under which the view kinds' script writers write what the rebuild runs:
// every name with its schema (and so the queries read with qualified names), the column list and
// the storage clauses; the options are put back afterwards.
struct TRebuildScriptOptions {
    TScriptOption Was = ScriptOption;
    TRebuildScriptOptions()
    {
        ScriptOption.Owner = 0;
        ScriptOption.ViewCol = true;
        ScriptOption.Storage = true;
    }
    ~TRebuildScriptOptions() { ScriptOption = Was; }
};

} // namespace

QString KvStatisticsColumnsSQL(int ServerVersion)
{
    return QStringLiteral("SELECT pg_get_statisticsobjdef(S.oid), quote_ident(N.nspname) || '.' || quote_ident(S.stxname), ") +
           (ServerVersion >= kvStatisticsTargetVersion ? QStringLiteral("COALESCE(S.stxstattarget, -1), ") : QStringLiteral("-1, ")) +
           QStringLiteral("pg_get_userbyid(S.stxowner), S.stxowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                          "obj_description(S.oid, 'pg_statistic_ext')");
}

QStringList KvStatisticsScript(const TkvQuery &Query)
{
    QStringList out;
    const QString name = Query.AsString(1);
    out << Query.AsString(0) << kEnd;
    if (Query.AsString(2).toInt() >= 0)
        out << QStringLiteral("ALTER STATISTICS ") + name + QStringLiteral(" SET STATISTICS ") + Query.AsString(2) << kEnd;
    if (Query.AsString(4) == QLatin1String("t"))
        out << QStringLiteral("ALTER STATISTICS ") + name + QStringLiteral(" OWNER TO ") + KvQuoteName(Query.AsString(3)) << kEnd;
    if (!Query.IsNull(5))
        out << comment(QStringLiteral("STATISTICS ") + name, Query.AsString(5)) << kEnd;
    return out;
}

TkvColumnRenames KvColumnRenamePhases(const QString &Table, const QHash<QString, QString> &Columns, const QStringList &NewColumns)
{
    TkvColumnRenames out;
    // The name each column of the new table carries while the dependents are made: the one it
    // had, or (an added column) its own unless a column that stays had that name.
    QHash<QString, QString> oldOf; // new name -> old name
    bool renamed = false;
    for (auto it = Columns.constBegin(); it != Columns.constEnd(); ++it) {
        oldOf.insert(it.value(), it.key());
        renamed = renamed || it.key() != it.value();
    }
    if (!renamed)
        return out;
    QSet<QString> taken(NewColumns.cbegin(), NewColumns.cend());
    for (auto it = Columns.constBegin(); it != Columns.constEnd(); ++it)
        taken.insert(it.key());
    int serial = 0;
    auto spare = [&] {
        QString name;
        do
            name = QStringLiteral("kv_rename_%1").arg(++serial);
        while (taken.contains(name));
        taken.insert(name);
        return name;
    };
    struct TMove {
        QString Final, Phase, Between;
    };
    QList<TMove> moves;
    for (const QString &name : NewColumns) {
        QString phase = oldOf.value(name, name);
        if (!oldOf.contains(name) && Columns.contains(name))
            phase = QString(); // an added column under the name of a column that stays
        if (phase == name)
            continue;
        const QString between = spare();
        moves << TMove{name, phase.isEmpty() ? between : phase, between};
    }
    const QString alter = QStringLiteral("ALTER TABLE ") + Table + QStringLiteral(" RENAME COLUMN ");
    auto rename = [&](QStringList &Out, const QString &From, const QString &To) {
        if (From != To)
            Out << alter + KvQuoteName(From) + QStringLiteral(" TO ") + KvQuoteName(To) << kEnd;
    };
    for (const TMove &m : moves)
        rename(out.ToOld, m.Final, m.Between);
    for (const TMove &m : moves)
        rename(out.ToOld, m.Between, m.Phase);
    for (const TMove &m : moves)
        rename(out.ToNew, m.Phase, m.Between);
    for (const TMove &m : moves)
        rename(out.ToNew, m.Between, m.Final);
    return out;
}

TkvTableDependents KvReadTableDependents(TfrmObject *Owner, const TkvTableDependentsInput &In)
{
    TkvTableDependents out;
    TkvConnection *conn = Owner->dbsMain;
    // Definitions and descriptions name every object with its schema.
    const KvQualifiedNamesScope qualified(conn);

    QHash<QString, TItem> items;
    QStringList order; // item keys by description
    QHash<QString, TUnit> units;
    {
        struct TRow {
            QString Key, Class, Description, OwnerKey, RelKind, Persistence, RuleName;
            quint32 Oid;
            int Sub;
            QStringList Columns, Refs;
        };
        QList<TRow> rows;
        auto q = readRows(conn, QString::fromUtf8(kClosureSQL), {{QStringLiteral("TABLE"), In.TableOid}});
        for (q->First(); !q->Eof(); q->Next()) {
            if (q->AsString(8) == QLatin1String("t"))
                continue; // the table's own part, or another table's foreign key: the rebuild's own
            TRow r;
            r.Class = q->AsString(0);
            r.Oid = q->AsString(1).toUInt();
            r.Sub = q->AsString(2).toInt();
            r.Key = key(r.Class, q->AsString(1), q->AsString(2));
            r.Description = q->AsString(3);
            r.OwnerKey = q->IsNull(4) ? QString() : key(QStringLiteral("pg_class"), q->AsString(4));
            r.RelKind = q->AsString(5);
            r.Persistence = q->AsString(6);
            r.RuleName = q->AsString(7);
            r.Columns = q->AsString(9).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            r.Refs = q->AsString(10).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            rows << r;
        }
        out.Any = !rows.isEmpty();
        QSet<QString> members, relations;
        for (const TRow &r : rows) {
            if (r.Class == QLatin1String("pg_class") && r.Sub == 0) {
                relations.insert(r.Key);
                if ((r.RelKind == QLatin1String("v") || r.RelKind == QLatin1String("m")) && r.Persistence != QLatin1String("t"))
                    members.insert(r.Key);
            }
        }
        for (const TRow &r : rows) {
            TItem item{r.Class, r.Oid, r.Description, r.Key, r.Columns, r.Refs};
            TUnitKind kind = ukLost;
            const bool ownPart = r.Class == QLatin1String("pg_type") || r.Class == QLatin1String("pg_class") ||
                                 (r.Class == QLatin1String("pg_rewrite") && r.RuleName == QLatin1String("_RETURN"));
            if (members.contains(r.Key)) {
                kind = ukMember;
            } else if (r.Sub > 0) {
                kind = ukLost; // a column of another relation
            } else if (ownPart && !r.OwnerKey.isEmpty() && r.OwnerKey != r.Key && relations.contains(r.OwnerKey)) {
                // Goes with its relation: a row type, a TOAST table, a materialized view's index,
                // a view's SELECT rule.
                item.Unit = r.OwnerKey;
            } else if (members.contains(r.OwnerKey) &&
                       (r.Class == QLatin1String("pg_rewrite") || r.Class == QLatin1String("pg_trigger") ||
                        r.Class == QLatin1String("pg_attrdef") || r.Class == QLatin1String("pg_statistic_ext"))) {
                kind = ukPart;
            } else if (r.Class == QLatin1String("pg_rewrite")) {
                kind = ukRule;
            }
            if (item.Unit == r.Key)
                units.insert(r.Key, TUnit{kind, kind == ukLost});
            items.insert(r.Key, item);
            order << r.Key;
        }
    }
    auto unitOf = [&](const QString &Key) -> TUnit & { return units[items[Key].Unit]; };
    // A ref's object among those the drop takes: the object itself, or the relation a column of
    // it belongs to.
    auto resolve = [&](const QString &Ref) -> QString {
        if (items.contains(Ref))
            return Ref;
        const QString whole = Ref.section(QLatin1Char(':'), 0, 1) + QStringLiteral(":0");
        return items.contains(whole) ? whole : QString();
    };
    // What reads a column the change removes cannot be made again; nor can what reads (or
    // belongs to) what cannot.
    for (const QString &k : order)
        for (const QString &col : items[k].Columns)
            if (!In.Columns.contains(col))
                unitOf(k).Lost = true;
    auto spread = [&] {
        for (bool changed = true; changed;) {
            changed = false;
            for (const QString &k : order) {
                TUnit &u = unitOf(k);
                if (u.Lost)
                    continue;
                for (const QString &ref : items[k].Refs) {
                    const QString other = resolve(ref);
                    if (!other.isEmpty() && items[other].Unit != items[k].Unit && unitOf(other).Lost) {
                        u.Lost = changed = true;
                        break;
                    }
                }
            }
        }
    };
    spread();

    // The views and materialized views that stay, written by their kinds' own script writers.
    struct TRelation {
        QString Key, Schema, Name, Qualified, Kind, OwnerName;
        bool OtherOwner = false, Privileges = false;
        QStringList Lines;
    };
    QHash<quint32, TRelation> relations;
    auto kept = [&](TUnitKind Kind) {
        QList<quint32> oids;
        for (const QString &k : order)
            if (items[k].Unit == k && units[k].Kind == Kind && !units[k].Lost)
                oids << items[k].Oid;
        return oids;
    };
    if (!kept(ukMember).isEmpty()) {
        auto q = readRows(conn,
                          QStringLiteral("SELECT C.oid, N.nspname, C.relname, C.relkind::text, pg_get_userbyid(C.relowner), "
                                         "C.relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), C.relacl IS NOT NULL "
                                         "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE C.oid = ANY (CAST(:RELS AS oid[]))"),
                          {{QStringLiteral("RELS"), oidArray(kept(ukMember))}});
        for (q->First(); !q->Eof(); q->Next()) {
            TRelation r;
            r.Key = key(QStringLiteral("pg_class"), q->AsString(0));
            r.Schema = q->AsString(1);
            r.Name = q->AsString(2);
            r.Qualified = KvQuoteName(r.Schema) + QLatin1Char('.') + KvQuoteName(r.Name);
            r.Kind = q->AsString(3) == QLatin1String("m") ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
            r.OwnerName = q->AsString(4);
            r.OtherOwner = q->AsString(5) == QLatin1String("t");
            r.Privileges = q->AsString(6) == QLatin1String("t");
            relations.insert(q->AsString(0).toUInt(), r);
        }
        const TRebuildScriptOptions options;
        for (const int kind : {int(otView), int(otMView)}) {
            QList<TkvObjectRequest> requests;
            QList<quint32> oids;
            for (auto it = relations.cbegin(); it != relations.cend(); ++it)
                if ((it->Kind == QLatin1String("VIEW")) == (kind == otView)) {
                    TkvObjectRequest r;
                    r.ObjectType = kind;
                    r.Schema = it->Schema;
                    r.ObjectName = it->Name;
                    requests << r;
                    oids << it.key();
                }
            if (requests.isEmpty())
                continue;
            const TkvBulkScriptWriter writer = KvBulkScriptWriter(kind);
            const QList<TkvBulkScript> scripts = writer ? writer(Owner, requests) : QList<TkvBulkScript>(requests.size());
            for (int i = 0; i < oids.size(); ++i) {
                if (i < scripts.size() && scripts[i].Error.isEmpty() && !scripts[i].Lines.isEmpty())
                    relations[oids[i]].Lines = scripts[i].Lines;
                else
                    units[relations[oids[i]].Key].Lost = true; // no writer could write it
            }
        }
        spread();
    }

    // The relations in the order they read one another.
    QStringList made;
    {
        QHash<QString, QSet<QString>> reads;
        QStringList waiting;
        for (const QString &k : order) {
            if (units.value(k).Kind != ukMember || units.value(k).Lost || items[k].Unit != k)
                continue;
            waiting << k;
        }
        for (const QString &k : order) {
            const QString unit = items[k].Unit;
            if (!waiting.contains(unit))
                continue;
            for (const QString &ref : items[k].Refs) {
                const QString other = resolve(ref);
                if (!other.isEmpty() && items[other].Unit != unit && waiting.contains(items[other].Unit))
                    reads[unit].insert(items[other].Unit);
            }
        }
        while (!waiting.isEmpty()) {
            int next = 0;
            while (next < waiting.size() && !std::all_of(reads[waiting[next]].cbegin(), reads[waiting[next]].cend(),
                                                         [&](const QString &r) { return made.contains(r); }))
                ++next;
            if (next == waiting.size())
                next = 0; // (the server allows no cycle)
            made << waiting.takeAt(next);
        }
    }

    QStringList script;
    const QList<quint32> keptRelations = [&] {
        QList<quint32> oids;
        for (const QString &k : made)
            oids << items[k].Oid;
        return oids;
    }();
    QHash<quint32, QStringList> extra; // per relation: what follows its CREATE
    if (!keptRelations.isEmpty()) {
        const QString rels = oidArray(keptRelations);
        // The comments of a materialized view's indexes and the index it is clustered on.
        auto q = readRows(conn,
                          QStringLiteral("SELECT I.indrelid, N.nspname, C.relname, obj_description(I.indexrelid, 'pg_class'), I.indisclustered "
                                         "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE I.indrelid = ANY (CAST(:RELS AS oid[])) ORDER BY 1, 3"),
                          {{QStringLiteral("RELS"), rels}});
        for (q->First(); !q->Eof(); q->Next()) {
            const quint32 rel = q->AsString(0).toUInt();
            if (!q->IsNull(3))
                extra[rel] << comment(QStringLiteral("INDEX ") + KvQuoteName(q->AsString(1)) + QLatin1Char('.') + KvQuoteName(q->AsString(2)),
                                      q->AsString(3))
                           << kEnd;
            if (q->AsString(4) == QLatin1String("t"))
                extra[rel] << QStringLiteral("ALTER MATERIALIZED VIEW ") + relations[rel].Qualified + QStringLiteral(" CLUSTER ON ") +
                                  KvQuoteName(q->AsString(2))
                           << kEnd;
        }
        // The owner, then the privileges.
        for (const quint32 rel : keptRelations) {
            const TRelation &r = relations[rel];
            if (r.OtherOwner)
                extra[rel] << QStringLiteral("ALTER ") + r.Kind + QLatin1Char(' ') + r.Qualified + QStringLiteral(" OWNER TO ") +
                                  KvQuoteName(r.OwnerName)
                           << kEnd;
            if (r.Privileges)
                extra[rel] << QStringLiteral("REVOKE ALL ON ") + r.Qualified + QStringLiteral(" FROM ") + KvQuoteName(r.OwnerName) << kEnd;
        }
        q = readRows(conn, QString::fromUtf8(kPrivilegeSQL), {{QStringLiteral("RELS"), rels}});
        for (q->First(); !q->Eof(); q->Next()) {
            const quint32 rel = q->AsString(0).toUInt();
            const QString column = q->IsNull(1) ? QString() : QStringLiteral(" (") + KvQuoteName(q->AsString(1)) + QLatin1Char(')');
            QStringList privileges = q->AsString(6).split(QStringLiteral(", "));
            for (QString &p : privileges)
                p += column;
            extra[rel] << QStringLiteral("GRANT ") + privileges.join(QStringLiteral(", ")) + QStringLiteral(" ON ") + relations[rel].Qualified +
                              QStringLiteral(" TO ") + q->AsString(4) +
                              (q->AsString(5) == QLatin1String("t") ? QStringLiteral(" WITH GRANT OPTION") : QString())
                       << kEnd;
        }
    }

    // The parts that stay, by catalogue.
    QHash<QString, QList<quint32>> parts;
    for (const QString &k : order)
        if (items[k].Unit == k && (units[k].Kind == ukPart || units[k].Kind == ukRule) && !units[k].Lost)
            parts[items[k].Class] << items[k].Oid;
    QStringList after;
    if (!parts.value(QStringLiteral("pg_attrdef")).isEmpty()) {
        auto q = readRows(conn,
                          QStringLiteral("SELECT D.adrelid, A.attname, pg_get_expr(D.adbin, D.adrelid) FROM pg_attrdef D "
                                         "JOIN pg_attribute A ON A.attrelid = D.adrelid AND A.attnum = D.adnum "
                                         "WHERE D.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY 1, D.adnum"),
                          {{QStringLiteral("OIDS"), oidArray(parts.value(QStringLiteral("pg_attrdef")))}});
        for (q->First(); !q->Eof(); q->Next()) {
            const quint32 rel = q->AsString(0).toUInt();
            extra[rel] << QStringLiteral("ALTER ") + relations[rel].Kind + QLatin1Char(' ') + relations[rel].Qualified +
                              QStringLiteral(" ALTER COLUMN ") + KvQuoteName(q->AsString(1)) + QStringLiteral(" SET DEFAULT ") + q->AsString(2)
                       << kEnd;
        }
    }
    for (const QString &k : made)
        script << relations[items[k].Oid].Lines << extra.value(items[k].Oid);
    if (!parts.value(QStringLiteral("pg_trigger")).isEmpty()) {
        auto q = readRows(conn,
                          QStringLiteral("SELECT pg_get_triggerdef(T.oid), T.tgname, T.tgrelid, obj_description(T.oid, 'pg_trigger') "
                                         "FROM pg_trigger T WHERE T.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY T.tgrelid, T.tgname"),
                          {{QStringLiteral("OIDS"), oidArray(parts.value(QStringLiteral("pg_trigger")))}});
        for (q->First(); !q->Eof(); q->Next()) {
            after << q->AsString(0) << kEnd;
            if (!q->IsNull(3))
                after << comment(QStringLiteral("TRIGGER ") + KvQuoteName(q->AsString(1)) + QStringLiteral(" ON ") +
                                     relations[q->AsString(2).toUInt()].Qualified,
                                 q->AsString(3))
                      << kEnd;
        }
    }
    if (!parts.value(QStringLiteral("pg_rewrite")).isEmpty()) {
        // Rules of the views that stay and of other relations, with their firing state where
        // the relation is a table (a view's rules always fire).
        auto q = readRows(conn,
                          QStringLiteral("SELECT pg_get_ruledef(R.oid), R.rulename, N.nspname, C.relname, obj_description(R.oid, 'pg_rewrite'), "
                                         "R.ev_enabled::text, C.relkind IN ('r', 'p') FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class "
                                         "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE R.oid = ANY (CAST(:OIDS AS oid[])) "
                                         "ORDER BY 3, 4, 2"),
                          {{QStringLiteral("OIDS"), oidArray(parts.value(QStringLiteral("pg_rewrite")))}});
        for (q->First(); !q->Eof(); q->Next()) {
            const QString relation = KvQuoteName(q->AsString(2)) + QLatin1Char('.') + KvQuoteName(q->AsString(3));
            const QString name = KvQuoteName(q->AsString(1));
            after << withoutSemicolon(q->AsString(0)) << kEnd;
            const QString state = q->AsString(5);
            if (q->AsString(6) == QLatin1String("t") && state != QLatin1String("O"))
                after << QStringLiteral("ALTER TABLE ") + relation +
                             (state == QLatin1String("D")   ? QStringLiteral(" DISABLE RULE ")
                              : state == QLatin1String("R") ? QStringLiteral(" ENABLE REPLICA RULE ")
                                                            : QStringLiteral(" ENABLE ALWAYS RULE ")) +
                             name
                      << kEnd;
            if (!q->IsNull(4))
                after << comment(QStringLiteral("RULE ") + name + QStringLiteral(" ON ") + relation, q->AsString(4)) << kEnd;
        }
    }
    if (!parts.value(QStringLiteral("pg_statistic_ext")).isEmpty()) {
        auto q = readRows(conn,
                          KvStatisticsColumnsSQL(conn->ServerVersion()) +
                              QStringLiteral(" FROM pg_statistic_ext S JOIN pg_namespace N ON N.oid = S.stxnamespace "
                                             "WHERE S.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY 2"),
                          {{QStringLiteral("OIDS"), oidArray(parts.value(QStringLiteral("pg_statistic_ext")))}});
        for (q->First(); !q->Eof(); q->Next())
            after << KvStatisticsScript(*q);
    }
    script << after;

    for (const QString &k : order)
        if (items[k].Unit == k && units[k].Lost)
            out.Lost << items[k].Description;
    if (!script.isEmpty()) {
        const TkvColumnRenames renames = KvColumnRenamePhases(In.Table, In.Columns, In.NewColumns);
        out.Script << renames.ToOld << script << renames.ToNew;
    }
    return out;
}

std::optional<QStringList> KvColumnsAfter(TkvConnection *Connection, const QString &Table, const QStringList &Statements)
{
    // A statement that starts or ends a transaction would end the undoing too.
    for (const QString &text : Statements) {
        const QString mask = MaskSQLText(text);
        qsizetype from = 0;
        for (qsizetype i = 0; i <= mask.size(); ++i)
            if (i == mask.size() || mask[i] == QLatin1Char(';')) {
                if (IsTransactionControl(text.mid(from, i - from)))
                    return std::nullopt;
                from = i + 1;
            }
    }
    const bool own = !Connection->InTransaction();
    std::optional<TkvSavepoint> savepoint;
    if (own) {
        Connection->StartTransaction();
    } else {
        savepoint.emplace(Connection);
        if (!savepoint->Active())
            return std::nullopt; // a block in error, or none to keep
    }
    // Everything is undone, whatever happens.
    struct TUndo {
        TkvConnection *Connection;
        std::optional<TkvSavepoint> &Savepoint;
        bool Own;
        ~TUndo()
        {
            try {
                if (Own)
                    Connection->Rollback();
                else
                    Savepoint->End(true);
            } catch (const EkvDBError &) {
                // A session that cannot undo any more has lost the work with it.
            }
        }
    } undo{Connection, savepoint, own};
    QStringList columns;
    try {
        for (const QString &statement : Statements)
            Connection->Exec(statement);
        auto q = readRows(Connection,
                          QStringLiteral("SELECT A.attname FROM pg_attribute A WHERE A.attrelid = to_regclass(:NAME) "
                                         "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"),
                          {{QStringLiteral("NAME"), Table}});
        for (q->First(); !q->Eof(); q->Next())
            columns << q->AsString(0);
    } catch (const EkvDBError &) {
        return std::nullopt; // the compile itself will say what the server refuses
    }
    return columns;
}

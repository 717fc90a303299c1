// What a table's rebuild takes along and makes again: the catalogue's dependency graph walked as
// DROP ... CASCADE walks it, the views and materialized views written by their kinds' own script
// writers, and the rest of what they carry read from the catalogue.
#include "ftable_dependents.h"

#include "fobject.h"
#include "fobjectcmd.h"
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
// that inherit from the table are left out: the rebuild takes them off first; so are the
// sequences in :KEEP, which it takes off their columns. Each row: catalogue
// and key of the object (the catalogue's name, object id, column), its description, the relation
// it belongs to, its relation kind and persistence (relations), its rule name (rules), whether the
// rebuild makes it again by itself (the table's own part, another table's foreign key to it, and
// what the server keeps for one of those: what depends on it internally or automatically, such as
// the triggers of a foreign key on the table it refers to; not what merely depends automatically
// on the table as a whole, such as another table's constraint trigger FROM it, which the rebuild
// does not make), the table's columns it reads (itself, or through a sequence a column owns) and
// what else it depends on (catalogue:id:column, one a line).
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
               AND (EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = N.objid AND H.inhparent = CAST(:TABLE AS oid))
                    OR N.objid = ANY (CAST(:KEEP AS oid[]))))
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
           AND C.contype = 'f' AND @REFERS@))
  UNION
    SELECT D.classid, D.objid FROM own O JOIN pg_depend D ON D.refclassid = O.classid AND D.refobjid = O.objid
    WHERE D.deptype = 'i' OR (D.deptype = 'a' AND NOT (O.classid = 'pg_class'::regclass AND O.objid = CAST(:TABLE AS oid)))
)
SELECT G.classid::regclass::text, G.objid, G.objsubid, pg_describe_object(G.classid, G.objid, G.objsubid), G.owner,
    (SELECT C.relkind::text FROM pg_class C WHERE G.classid = 'pg_class'::regclass AND C.oid = G.objid),
    (SELECT C.relpersistence::text FROM pg_class C WHERE G.classid = 'pg_class'::regclass AND C.oid = G.objid),
    (SELECT R.rulename::text FROM pg_rewrite R WHERE G.classid = 'pg_rewrite'::regclass AND R.oid = G.objid),
    EXISTS (SELECT 1 FROM own O WHERE O.classid = G.classid AND O.objid = G.objid),
    (SELECT string_agg(A.attname, E'\n') FROM pg_attribute A WHERE A.attrelid = CAST(:TABLE AS oid) AND A.attnum IN (
        SELECT D.refobjsubid FROM pg_depend D
        WHERE D.classid = G.classid AND D.objid = G.objid AND D.refclassid = 'pg_class'::regclass
          AND D.refobjid = CAST(:TABLE AS oid) AND D.refobjsubid > 0
      UNION
        SELECT S.refobjsubid FROM pg_depend D JOIN pg_depend S ON S.classid = 'pg_class'::regclass AND S.objid = D.refobjid
            AND S.refclassid = 'pg_class'::regclass AND S.refobjid = CAST(:TABLE AS oid) AND S.refobjsubid > 0 AND S.deptype IN ('a', 'i')
          JOIN pg_class Q ON Q.oid = S.objid AND Q.relkind = 'S'
        WHERE D.classid = G.classid AND D.objid = G.objid AND D.refclassid = 'pg_class'::regclass)),
    (SELECT string_agg(D.refclassid::regclass::text || ':' || D.refobjid || ':' || D.refobjsubid, E'\n') FROM pg_depend D
     WHERE D.classid = G.classid AND D.objid = G.objid AND D.deptype IN ('n', 'a', 'i'))
FROM owned G ORDER BY 4
)SQL";

// How an object the drop takes is made again: a view or materialized view (with what it carries),
// a part of one, a rule of another relation, a routine, another relation's policy or column
// default; or not at all.
// The closure's SQL for a server of Version: a foreign key is the rebuild's own when it refers
// to the table, or (a part of a key on a partitioned table) when the key it belongs to refers to
// the table or to a table the table is a partition of: dropping a partition takes that whole key.
QString closureSQL(int Version)
{
    QString sql = QString::fromUtf8(kClosureSQL);
    return sql.replace(QStringLiteral("@REFERS@"),
                       Version >= kvConstraintParentVersion
                           ? QStringLiteral("(WITH RECURSIVE up(parent, ref) AS (SELECT C.conparentid, C.confrelid "
                                            "UNION ALL SELECT P.conparentid, P.confrelid FROM pg_constraint P JOIN up U ON P.oid = U.parent) "
                                            "SELECT U.ref FROM up U WHERE U.parent = 0) IN (WITH RECURSIVE anc(relid) AS ("
                                            "SELECT CAST(:TABLE AS oid) UNION SELECT H.inhparent FROM pg_inherits H JOIN anc A ON H.inhrelid = A.relid) "
                                            "SELECT relid FROM anc)")
                           : QStringLiteral("C.confrelid = CAST(:TABLE AS oid)"));
}

enum TUnitKind { ukMember, ukPart, ukRule, ukRoutine, ukPolicy, ukDefault, ukLost };

struct TItem {
    QString Class;       // the catalogue: pg_class, pg_rewrite, ...
    quint32 Oid = 0;
    QString Description;
    QString Unit;        // the key of the object it is made (or lost) with
    QStringList Columns; // the table's columns it reads
    QStringList Refs;    // the keys of what it depends on
    bool Index = false;  // an index of the relation it goes with (named when that is lost)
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

// The items of the privilege lists of relations (and their columns) and routines, one row per
// item and grant option, in the order the lists hold them: kind ('r' relation, 'p' routine),
// object, column (NULL for the object), grantee, grant option, privileges.
const char *const kPrivilegeSQL = R"SQL(
SELECT 'r', C.oid, NULL::text, 0 AS attnum, A.n, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END,
    X.is_grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type)
FROM pg_class C, unnest(C.relacl) WITH ORDINALITY A(item, n), aclexplode(ARRAY[A.item]) X
WHERE C.oid = ANY (CAST(:RELS AS oid[]))
GROUP BY C.oid, A.n, X.grantee, X.is_grantable
UNION ALL
SELECT 'r', T.attrelid, T.attname::text, T.attnum, A.n, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END,
    X.is_grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type)
FROM pg_attribute T, unnest(T.attacl) WITH ORDINALITY A(item, n), aclexplode(ARRAY[A.item]) X
WHERE T.attrelid = ANY (CAST(:RELS AS oid[])) AND T.attnum > 0 AND NOT T.attisdropped
GROUP BY T.attrelid, T.attname, T.attnum, A.n, X.grantee, X.is_grantable
UNION ALL
SELECT 'p', P.oid, NULL::text, 0, A.n, CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END,
    X.is_grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type)
FROM pg_proc P, unnest(P.proacl) WITH ORDINALITY A(item, n), aclexplode(ARRAY[A.item]) X
WHERE P.oid = ANY (CAST(:PROCS AS oid[]))
GROUP BY P.oid, A.n, X.grantee, X.is_grantable
ORDER BY 1, 2, 4, 5, 7
)SQL";

// Which of the objects have a privilege list of their own (a NULL list is the default one).
const char *const kPrivilegeListSQL = R"SQL(
SELECT 'r', C.oid FROM pg_class C WHERE C.oid = ANY (CAST(:RELS AS oid[])) AND C.relacl IS NOT NULL
UNION ALL
SELECT 'p', P.oid FROM pg_proc P WHERE P.oid = ANY (CAST(:PROCS AS oid[])) AND P.proacl IS NOT NULL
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

QList<QStringList> KvPrivilegeScripts(TkvConnection *Connection, const QList<TkvAclTarget> &Targets,
                                      const std::function<bool(const QString &Column)> &ColumnStays, QStringList *Lost)
{
    QList<QStringList> out(Targets.size());
    if (Targets.isEmpty())
        return out;
    QList<quint32> relations, routines;
    QHash<QString, int> byKey; // kind and oid
    auto keyOf = [](bool Routine, const QString &Oid) { return (Routine ? QStringLiteral("p") : QStringLiteral("r")) + Oid; };
    for (int i = 0; i < Targets.size(); ++i) {
        (Targets[i].Routine ? routines : relations) << Targets[i].Oid;
        byKey.insert(keyOf(Targets[i].Routine, QString::number(Targets[i].Oid)), i);
    }
    const QList<QPair<QString, QVariant>> params{{QStringLiteral("RELS"), oidArray(relations)}, {QStringLiteral("PROCS"), oidArray(routines)}};
    // An object made anew holds the default list: its owner's privileges, and a routine's
    // EXECUTE for everyone. A list of its own starts from nothing.
    auto q = readRows(Connection, QString::fromUtf8(kPrivilegeListSQL), params);
    for (q->First(); !q->Eof(); q->Next()) {
        const int i = byKey.value(q->AsString(0) + q->AsString(1), -1);
        if (i < 0)
            continue;
        const TkvAclTarget &t = Targets[i];
        if (t.Routine)
            out[i] << QStringLiteral("REVOKE ALL ON ") + t.What + QStringLiteral(" FROM PUBLIC") << kEnd;
        out[i] << QStringLiteral("REVOKE ALL ON ") + t.What + QStringLiteral(" FROM ") + KvQuoteName(t.Owner) << kEnd;
    }
    q = readRows(Connection, QString::fromUtf8(kPrivilegeSQL), params);
    for (q->First(); !q->Eof(); q->Next()) {
        const int i = byKey.value(q->AsString(0) + q->AsString(1), -1);
        if (i < 0)
            continue;
        const bool onColumn = !q->IsNull(2);
        const QString column = onColumn ? QStringLiteral(" (") + KvQuoteName(q->AsString(2)) + QLatin1Char(')') : QString();
        QStringList privileges = q->AsString(7).split(QStringLiteral(", "));
        for (QString &p : privileges)
            p += column;
        const QString grant = QStringLiteral("GRANT ") + privileges.join(QStringLiteral(", ")) + QStringLiteral(" ON ") + Targets[i].What +
                              QStringLiteral(" TO ") + q->AsString(5) +
                              (q->AsString(6) == QLatin1String("t") ? QStringLiteral(" WITH GRANT OPTION") : QString());
        if (onColumn && ColumnStays && !ColumnStays(q->AsString(2))) {
            if (Lost)
                *Lost << grant;
            continue;
        }
        out[i] << grant << kEnd;
    }
    return out;
}

QList<TkvPolicyScript> KvPolicyScripts(TkvConnection *Connection, const QString &Where, const QString &Param, const QVariant &Value,
                                       quint32 TableOid)
{
    QList<TkvPolicyScript> out;
    auto q = readRows(
        Connection,
        QStringLiteral("SELECT quote_ident(P.polname), quote_ident(N.nspname) || '.' || quote_ident(C.relname), "
                       "CASE WHEN P.polpermissive THEN 'PERMISSIVE' ELSE 'RESTRICTIVE' END, "
                       "CASE P.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' THEN 'DELETE' ELSE 'ALL' END, "
                       "(SELECT string_agg(CASE WHEN R = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(R)) END, ', ') FROM unnest(P.polroles) R), "
                       "pg_get_expr(P.polqual, P.polrelid), pg_get_expr(P.polwithcheck, P.polrelid), obj_description(P.oid, 'pg_policy'), "
                       "(SELECT string_agg(A.attname, E'\\n') FROM pg_depend D JOIN pg_attribute A ON A.attrelid = D.refobjid "
                       "AND A.attnum = D.refobjsubid WHERE D.classid = 'pg_policy'::regclass AND D.objid = P.oid "
                       "AND D.refclassid = 'pg_class'::regclass AND D.refobjid = CAST(:KV_TABLE AS oid) AND D.refobjsubid > 0) "
                       "FROM pg_policy P JOIN pg_class C ON C.oid = P.polrelid JOIN pg_namespace N ON N.oid = C.relnamespace WHERE ") +
            Where + QStringLiteral(" ORDER BY 2, 1"),
        {{Param, Value}, {QStringLiteral("KV_TABLE"), TableOid}});
    for (q->First(); !q->Eof(); q->Next()) {
        TkvPolicyScript p;
        p.Name = q->AsString(0);
        QString line = QStringLiteral("CREATE POLICY ") + p.Name + QStringLiteral(" ON ") + q->AsString(1) + QStringLiteral(" AS ") + q->AsString(2) +
                       QStringLiteral(" FOR ") + q->AsString(3) + QStringLiteral(" TO ") + q->AsString(4);
        if (!q->IsNull(5))
            line += QStringLiteral(" USING (") + q->AsString(5) + QLatin1Char(')');
        if (!q->IsNull(6))
            line += QStringLiteral(" WITH CHECK (") + q->AsString(6) + QLatin1Char(')');
        p.Lines << line << kEnd;
        if (!q->IsNull(7))
            p.Lines << comment(QStringLiteral("POLICY ") + p.Name + QStringLiteral(" ON ") + q->AsString(1), q->AsString(7)) << kEnd;
        p.Columns = q->AsString(8).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        out << p;
    }
    return out;
}

QString KvStatisticsColumnsSQL(int ServerVersion)
{
    return QStringLiteral("SELECT pg_get_statisticsobjdef(S.oid), quote_ident(N.nspname) || '.' || quote_ident(S.stxname), ") +
           (ServerVersion >= kvStatisticsTargetVersion ? QStringLiteral("COALESCE(S.stxstattarget, -1), ") : QStringLiteral("-1, ")) +
           QStringLiteral("pg_get_userbyid(S.stxowner), S.stxowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                          "obj_description(S.oid, 'pg_statistic_ext')");
}

QStringList KvStatisticsScript(const TkvQuery &Query, const QString &Name)
{
    QStringList out;
    const QString name = Name.isEmpty() ? Query.AsString(1) : Name;
    // The server names the object with its schema whatever the path.
    QString definition = Query.AsString(0);
    const QString head = QStringLiteral("CREATE STATISTICS ") + Query.AsString(1);
    if (!Name.isEmpty() && definition.startsWith(head))
        definition.replace(0, head.size(), QStringLiteral("CREATE STATISTICS ") + Name);
    out << definition << kEnd;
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
        out.Phase.insert(m.Final, m.Phase);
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
    const int version = conn->ServerVersion();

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
        auto q = readRows(conn, closureSQL(version),
                          {{QStringLiteral("TABLE"), In.TableOid}, {QStringLiteral("KEEP"), oidArray(In.KeptSequences)}});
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
            TItem item{r.Class, r.Oid, r.Description, r.Key, r.Columns, r.Refs, false};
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
                item.Index = r.Class == QLatin1String("pg_class") && r.RelKind == QLatin1String("i");
            } else if (members.contains(r.OwnerKey) &&
                       (r.Class == QLatin1String("pg_rewrite") || r.Class == QLatin1String("pg_trigger") ||
                        r.Class == QLatin1String("pg_attrdef") || r.Class == QLatin1String("pg_statistic_ext"))) {
                kind = ukPart;
            } else if (r.Class == QLatin1String("pg_rewrite")) {
                kind = ukRule;
            } else if (r.Class == QLatin1String("pg_proc")) {
                kind = ukRoutine; // unless its kind or its extension says otherwise (below)
            } else if (r.Class == QLatin1String("pg_policy") && !relations.contains(r.OwnerKey)) {
                kind = ukPolicy;
            } else if (r.Class == QLatin1String("pg_attrdef") && !relations.contains(r.OwnerKey)) {
                kind = ukDefault;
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
    auto oidsOf = [&](TUnitKind Kind) {
        QList<quint32> oids;
        for (const QString &k : order)
            if (items[k].Unit == k && units[k].Kind == Kind && !units[k].Lost)
                oids << items[k].Oid;
        return oids;
    };

    // The routines: what the server keeps of them beyond their definition.
    struct TRoutine {
        QString Signature, Kind, OwnerName;
        bool OtherOwner = false, ReturnsRow = false;
        QString Comment;
        bool HasComment = false;
        QStringList Lines;
    };
    QHash<quint32, TRoutine> routines;
    QString checkBodies = QStringLiteral("on");
    QSet<QString> rowRoutines; // item keys of the routines whose result is the table's row type
    if (!oidsOf(ukRoutine).isEmpty()) {
        const bool kinds = version >= kvProcedureVersion;
        auto q = readRows(
            conn,
            QStringLiteral("SELECT P.oid, ") +
                (kinds ? QStringLiteral("P.prokind::text, ")
                       : QStringLiteral("CASE WHEN P.proisagg THEN 'a' WHEN P.proiswindow THEN 'w' ELSE 'f' END, ")) +
                (version >= kvSqlBodyVersion ? QStringLiteral("P.prosqlbody IS NOT NULL, ") : QStringLiteral("false, ")) +
                QStringLiteral("P.prorettype = (SELECT C.reltype FROM pg_class C WHERE C.oid = CAST(:TABLE AS oid)), "
                               "EXISTS (SELECT 1 FROM pg_depend E WHERE E.classid = 'pg_proc'::regclass AND E.objid = P.oid AND E.deptype = 'e'), "
                               "quote_ident(N.nspname) || '.' || quote_ident(P.proname) || '(' || pg_get_function_identity_arguments(P.oid) || ')', "
                               "pg_get_userbyid(P.proowner), P.proowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                               "obj_description(P.oid, 'pg_proc'), current_setting('check_function_bodies') "
                               "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace WHERE P.oid = ANY (CAST(:OIDS AS oid[]))"),
            {{QStringLiteral("TABLE"), In.TableOid}, {QStringLiteral("OIDS"), oidArray(oidsOf(ukRoutine))}});
        for (q->First(); !q->Eof(); q->Next()) {
            const quint32 oid = q->AsString(0).toUInt();
            const QString k = key(QStringLiteral("pg_proc"), q->AsString(0));
            const QString kind = q->AsString(1);
            TRoutine r;
            r.Kind = kind == QLatin1String("p") ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
            r.ReturnsRow = q->AsString(3) == QLatin1String("t");
            r.Signature = q->AsString(5);
            r.OwnerName = q->AsString(6);
            r.OtherOwner = q->AsString(7) == QLatin1String("t");
            r.HasComment = !q->IsNull(8);
            r.Comment = q->AsString(8);
            checkBodies = q->AsString(9);
            if (r.ReturnsRow)
                rowRoutines.insert(k);
            // An aggregate or an extension's member is not the rebuild's to make; a body of
            // standard SQL returning the row names its columns by their places in the old row.
            if (kind == QLatin1String("a") || q->AsString(4) == QLatin1String("t") ||
                (r.ReturnsRow && q->AsString(2) == QLatin1String("t") && In.RowTypeChanges))
                units[k].Lost = true;
            routines.insert(oid, r);
        }
    }

    // What reads a column the change removes cannot be made again; nor can what reads the
    // result of a routine returning a row type that changes (the columns of a function in FROM
    // are named by their places), nor what reads (or belongs to) what cannot.
    for (const QString &k : order) {
        for (const QString &col : items[k].Columns)
            if (!In.Columns.contains(col))
                unitOf(k).Lost = true;
        if (In.RowTypeChanges)
            for (const QString &ref : items[k].Refs) {
                const QString other = resolve(ref);
                if (rowRoutines.contains(other) && items[other].Unit != items[k].Unit)
                    unitOf(k).Lost = true;
            }
    }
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
        bool OtherOwner = false;
        QStringList Lines;
    };
    QHash<quint32, TRelation> relations;
    if (!oidsOf(ukMember).isEmpty()) {
        auto q = readRows(conn,
                          QStringLiteral("SELECT C.oid, N.nspname, C.relname, C.relkind::text, pg_get_userbyid(C.relowner), "
                                         "C.relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user) "
                                         "FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE C.oid = ANY (CAST(:RELS AS oid[]))"),
                          {{QStringLiteral("RELS"), oidArray(oidsOf(ukMember))}});
        for (q->First(); !q->Eof(); q->Next()) {
            TRelation r;
            r.Key = key(QStringLiteral("pg_class"), q->AsString(0));
            r.Schema = q->AsString(1);
            r.Name = q->AsString(2);
            r.Qualified = KvQuoteName(r.Schema) + QLatin1Char('.') + KvQuoteName(r.Name);
            r.Kind = q->AsString(3) == QLatin1String("m") ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
            r.OwnerName = q->AsString(4);
            r.OtherOwner = q->AsString(5) == QLatin1String("t");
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

    // The relations and routines in the order they read one another.
    QStringList made;
    {
        QHash<QString, QSet<QString>> reads;
        QStringList waiting;
        for (const QString &k : order) {
            const TUnit u = units.value(k);
            if ((u.Kind != ukMember && u.Kind != ukRoutine) || u.Lost || items[k].Unit != k)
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
    QList<quint32> keptRelations, keptRoutines;
    for (const QString &k : made)
        (items[k].Class == QLatin1String("pg_proc") ? keptRoutines : keptRelations) << items[k].Oid;
    QHash<QString, QStringList> extra; // per unit: what follows its CREATE
    QList<TkvAclTarget> acl;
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
            QStringList &lines = extra[relations[rel].Key];
            if (!q->IsNull(3))
                lines << comment(QStringLiteral("INDEX ") + KvQuoteName(q->AsString(1)) + QLatin1Char('.') + KvQuoteName(q->AsString(2)),
                                 q->AsString(3))
                      << kEnd;
            if (q->AsString(4) == QLatin1String("t"))
                lines << QStringLiteral("ALTER MATERIALIZED VIEW ") + relations[rel].Qualified + QStringLiteral(" CLUSTER ON ") +
                             KvQuoteName(q->AsString(2))
                      << kEnd;
        }
        // The owner, then the privileges.
        for (const quint32 rel : keptRelations) {
            const TRelation &r = relations[rel];
            if (r.OtherOwner)
                extra[r.Key] << QStringLiteral("ALTER ") + r.Kind + QLatin1Char(' ') + r.Qualified + QStringLiteral(" OWNER TO ") +
                                    KvQuoteName(r.OwnerName)
                             << kEnd;
            acl << TkvAclTarget{rel, false, r.Qualified, r.OwnerName};
        }
    }
    for (const quint32 oid : keptRoutines) {
        const TRoutine &r = routines[oid];
        const QString what = r.Kind + QLatin1Char(' ') + r.Signature;
        QStringList &lines = extra[key(QStringLiteral("pg_proc"), QString::number(oid))];
        if (r.OtherOwner)
            lines << QStringLiteral("ALTER ") + what + QStringLiteral(" OWNER TO ") + KvQuoteName(r.OwnerName) << kEnd;
        if (r.HasComment)
            lines << comment(what, r.Comment) << kEnd;
        acl << TkvAclTarget{oid, true, what, r.OwnerName};
    }
    if (!keptRoutines.isEmpty()) {
        auto q = readRows(conn, QStringLiteral("SELECT P.oid, pg_get_functiondef(P.oid) FROM pg_proc P WHERE P.oid = ANY (CAST(:OIDS AS oid[]))"),
                          {{QStringLiteral("OIDS"), oidArray(keptRoutines)}});
        for (q->First(); !q->Eof(); q->Next())
            routines[q->AsString(0).toUInt()].Lines << withoutSemicolon(q->AsString(1)) << kEnd;
    }
    // Each object's privileges follow it (a relation's owner is set before them).
    const QList<QStringList> grants = KvPrivilegeScripts(conn, acl);
    for (int i = 0; i < acl.size(); ++i)
        extra[acl[i].Routine ? key(QStringLiteral("pg_proc"), QString::number(acl[i].Oid)) : relations[acl[i].Oid].Key] << grants.value(i);

    // The parts that stay, by catalogue.
    QHash<QString, QList<quint32>> parts;
    for (const QString &k : order)
        if (items[k].Unit == k && (units[k].Kind == ukPart || units[k].Kind == ukRule) && !units[k].Lost)
            parts[items[k].Class] << items[k].Oid;
    QStringList after;
    // What the CREATE of a view or materialized view made again cannot hold of its columns: the
    // defaults of a view's that stay, a materialized view's statistics targets and storage.
    const QList<quint32> defaults = parts.value(QStringLiteral("pg_attrdef"));
    for (const quint32 rel : std::as_const(keptRelations)) {
        const TRelation &r = relations[rel];
        extra[r.Key] << KvViewColumnScript(conn, r.Schema, r.Name, r.Qualified, [&defaults](quint32 AttrDef) { return defaults.contains(AttrDef); });
    }
    // Routines are made as pg_dump makes them: a body of text is not checked against what it
    // reads (which may be made after it), only stored.
    bool bodiesUnchecked = false;
    for (const QString &k : made) {
        const bool routine = items[k].Class == QLatin1String("pg_proc");
        if (routine && !bodiesUnchecked) {
            script << QStringLiteral("SELECT pg_catalog.set_config('check_function_bodies', 'off', true)") << kEnd;
            bodiesUnchecked = true;
        }
        script << (routine ? routines[items[k].Oid].Lines : relations[items[k].Oid].Lines) << extra.value(k);
    }
    if (bodiesUnchecked)
        script << QStringLiteral("SELECT pg_catalog.set_config('check_function_bodies', ") + QuoteLiteral(checkBodies) + QStringLiteral(", true)")
               << kEnd;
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
    // Other relations' policies that read the table (or what is made again).
    if (!oidsOf(ukPolicy).isEmpty())
        for (const TkvPolicyScript &p : KvPolicyScripts(conn, QStringLiteral("P.oid = ANY (CAST(:OIDS AS oid[]))"), QStringLiteral("OIDS"),
                                                        oidArray(oidsOf(ukPolicy)), In.TableOid))
            after << p.Lines;
    // Other tables' column defaults that call the table's sequences (or a routine made again).
    if (!oidsOf(ukDefault).isEmpty()) {
        auto q = readRows(conn,
                          QStringLiteral("SELECT CASE C.relkind WHEN 'f' THEN 'FOREIGN TABLE' ELSE 'TABLE' END, "
                                         "quote_ident(N.nspname) || '.' || quote_ident(C.relname), A.attname, pg_get_expr(D.adbin, D.adrelid) "
                                         "FROM pg_attrdef D JOIN pg_class C ON C.oid = D.adrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "JOIN pg_attribute A ON A.attrelid = D.adrelid AND A.attnum = D.adnum "
                                         "WHERE D.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY 2, D.adnum"),
                          {{QStringLiteral("OIDS"), oidArray(oidsOf(ukDefault))}});
        for (q->First(); !q->Eof(); q->Next())
            after << QStringLiteral("ALTER ") + q->AsString(0) + QStringLiteral(" ONLY ") + q->AsString(1) + QStringLiteral(" ALTER COLUMN ") +
                         KvQuoteName(q->AsString(2)) + QStringLiteral(" SET DEFAULT ") + q->AsString(3)
                  << kEnd;
    }
    script << after;

    // What is lost, and the indexes a lost materialized view takes with it (each a name of its own).
    for (const QString &k : order)
        if ((items[k].Unit == k || items[k].Index) && units[items[k].Unit].Lost)
            out.Lost << items[k].Description;
    out.Script = script;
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

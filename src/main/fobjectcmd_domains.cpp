// The domains a script output makes ahead of what uses them: the list shows no domain, so the
// tables, types and routines written (and a schema written whole) bring the domains they need.
#include "fobjectcmd.h"

#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvprogram_path.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QSet>

namespace {

// The domains (schema, name, class of pg_type, oid) the catalogue objects given as two text[]
// values :C (classes) and :O (oids) use: the types of their columns, attributes, arguments and
// results, a domain's base type, and what their parts (a composite type's relation, a domain's
// constraints, a table's row type) use. An array of a domain uses the domain. The server's own
// domains and those of extensions are made by others.
const char *const kUsedDomainsSQL = R"SQL(
WITH RECURSIVE owned(c, o) AS (
    SELECT x.c, x.o FROM unnest(CAST(CAST(:C AS text[]) AS oid[]), CAST(CAST(:O AS text[]) AS oid[])) AS x(c, o)
    UNION
    SELECT D.classid, D.objid FROM owned JOIN pg_depend D ON D.refclassid = owned.c AND D.refobjid = owned.o
    WHERE D.deptype IN ('i', 'a')
)
SELECT DISTINCT N.nspname, T.typname, 'pg_type'::regclass::oid, T.oid
FROM owned JOIN pg_depend D ON D.classid = owned.c AND D.objid = owned.o AND D.refclassid = 'pg_type'::regclass
JOIN pg_type X ON X.oid = D.refobjid
JOIN pg_type T ON T.oid = CASE WHEN X.typcategory = 'A' AND X.typelem <> 0 THEN X.typelem ELSE X.oid END
JOIN pg_namespace N ON N.oid = T.typnamespace
WHERE T.typtype = 'd' AND N.nspname NOT IN ('pg_catalog', 'information_schema') AND N.nspname NOT LIKE 'pg\_toast%'
  AND NOT EXISTS (SELECT 1 FROM pg_depend E WHERE E.classid = 'pg_type'::regclass AND E.objid = T.oid AND E.deptype = 'e')
ORDER BY 1, 2
)SQL";

// The domains of the schemas given as the text[] value :S, as kUsedDomainsSQL gives them.
const char *const kSchemaDomainsSQL = R"SQL(
SELECT N.nspname, T.typname, 'pg_type'::regclass::oid, T.oid
FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace
WHERE T.typtype = 'd' AND N.nspname = ANY (CAST(:S AS text[]))
  AND NOT EXISTS (SELECT 1 FROM pg_depend E WHERE E.classid = 'pg_type'::regclass AND E.objid = T.oid AND E.deptype = 'e')
ORDER BY 1, 2
)SQL";

QList<TkvDomainRef> readDomains(TkvConnection *Connection, const QString &Sql, const QHash<QString, QStringList> &Values)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    q.SetSQL(Sql);
    for (auto it = Values.cbegin(); it != Values.cend(); ++it)
        q.ParamByName(it.key()).value = KvTextArrayValue(it.value());
    q.Open();
    q.FetchAll();
    QList<TkvDomainRef> out;
    for (q.First(); !q.Eof(); q.Next())
        out << TkvDomainRef{q.AsString(0), q.AsString(1), TkvCatalogObject{q.AsString(2).toUInt(), q.AsString(3).toUInt()}};
    q.Close();
    return out;
}

} // namespace

QList<TkvDomainRef> KvUsedDomains(TfrmObject *Form, const QList<TkvCatalogObject> &Users, const QStringList &Schemas)
{
    QList<TkvDomainRef> out;
    if (!Form || !Form->dbsMain)
        return out;
    QSet<quint32> known;
    QList<TkvDomainRef> found;
    if (!Schemas.isEmpty())
        found << readDomains(Form->dbsMain, QString::fromUtf8(kSchemaDomainsSQL), {{QStringLiteral("S"), Schemas}});
    QList<TkvCatalogObject> users = Users;
    // What the domains found use in turn, until nothing new turns up.
    while (!users.isEmpty() || !found.isEmpty()) {
        if (!users.isEmpty()) {
            QStringList classes, oids;
            for (const TkvCatalogObject &o : std::as_const(users))
                if (o.ClassId && o.ObjId) {
                    classes << QString::number(o.ClassId);
                    oids << QString::number(o.ObjId);
                }
            if (!classes.isEmpty())
                found << readDomains(Form->dbsMain, QString::fromUtf8(kUsedDomainsSQL),
                                     {{QStringLiteral("C"), classes}, {QStringLiteral("O"), oids}});
        }
        users.clear();
        for (const TkvDomainRef &d : std::as_const(found))
            if (!known.contains(d.Type.ObjId)) {
                known.insert(d.Type.ObjId);
                out << d;
                users << d.Type;
            }
        found.clear();
    }
    return out;
}

QStringList KvDomainScript(TfrmObject *Form, const TkvDomainRef &Domain, const QString &Name)
{
    // Every name the definition reads (its base type, its collation, the functions of its
    // default and checks) with its schema, whatever schema the script runs in; inside a
    // KvBareSchemaScope those of the schema written bare without it.
    const KvProgramPathScope path(Form->dbsMain, KvDefinitionPath(Form->dbsMain));
    TkvQuery *q = Form->OpenSQL(
        QStringLiteral("SELECT format_type(T.typbasetype, T.typtypmod), "
                       "CASE WHEN T.typcollation <> 0 AND T.typcollation <> B.typcollation THEN CO.collname END, "
                       "CASE WHEN T.typdefaultbin IS NOT NULL THEN pg_get_expr(T.typdefaultbin, 0) ELSE T.typdefault END, "
                       "T.typnotnull::text, obj_description(T.oid, 'pg_type'), pg_get_userbyid(T.typowner), (T.typacl IS NULL)::text, "
                       "CN.nspname "
                       "FROM pg_type T JOIN pg_type B ON B.oid = T.typbasetype "
                       "LEFT JOIN pg_collation CO ON CO.oid = T.typcollation LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace "
                       "WHERE T.oid = CAST(:OID AS oid) AND T.typtype = 'd'"),
        {QString::number(Domain.Type.ObjId)});
    if (q->IsEmpty()) {
        Form->qryExec->Close();
        throw EkvDBError(QStringLiteral("ドメイン %1.%2 が見つかりません。").arg(Domain.Schema, Domain.Name));
    }
    const QString collationSchema = q->AsString(7);
    const QString collation = q->Value(1).isNull() ? QString()
                              : KvSchemaWrittenBare(Form->dbsMain, collationSchema)
                                  ? KvQuoteName(q->AsString(1))
                                  : KvQuoteName(collationSchema) + QLatin1Char('.') + KvQuoteName(q->AsString(1));
    const QString base = q->AsString(0), defaultValue = q->AsString(2), comment = q->AsString(4), owner = q->AsString(5);
    const bool notNull = q->AsString(3) == QLatin1String("true"), noAcl = q->AsString(6) == QLatin1String("true");
    const bool hasDefault = !q->Value(2).isNull(), hasComment = !q->Value(4).isNull();
    Form->qryExec->Close();

    QStringList lines{QStringLiteral("CREATE DOMAIN ") + Name + QStringLiteral(" AS ") + base};
    if (!collation.isEmpty())
        lines << QStringLiteral("COLLATE ") + collation;
    if (hasDefault)
        lines << QStringLiteral("DEFAULT ") + defaultValue;
    if (notNull)
        lines << QStringLiteral("NOT NULL");
    // A check not yet validated is added apart, as it was, so that it stays so.
    QStringList later, comments;
    q = Form->OpenSQL(QStringLiteral("SELECT C.conname, pg_get_constraintdef(C.oid), C.convalidated::text, obj_description(C.oid, 'pg_constraint') "
                                     "FROM pg_constraint C WHERE C.contypid = CAST(:OID AS oid) AND C.contype = 'c' ORDER BY C.conname"),
                      {QString::number(Domain.Type.ObjId)});
    for (q->First(); !q->Eof(); q->Next()) {
        const QString constraint = QStringLiteral("CONSTRAINT ") + KvQuoteName(q->AsString(0)) + QLatin1Char(' ') + q->AsString(1);
        if (q->AsString(2) == QLatin1String("true"))
            lines << constraint;
        else
            later << QStringLiteral("ALTER DOMAIN ") + Name + QStringLiteral(" ADD ") + constraint << QStringLiteral(";");
        if (!q->Value(3).isNull())
            comments << QStringLiteral("COMMENT ON CONSTRAINT ") + KvQuoteName(q->AsString(0)) + QStringLiteral(" ON DOMAIN ") + Name +
                            QStringLiteral(" IS ") + QuoteLiteral(q->AsString(3))
                     << QStringLiteral(";");
    }
    Form->qryExec->Close();
    lines << QStringLiteral(";") << later;
    if (hasComment)
        lines << QStringLiteral("COMMENT ON DOMAIN ") + Name + QStringLiteral(" IS ") + QuoteLiteral(comment) << QStringLiteral(";");
    lines << comments;
    lines << KvOwnerScript(Form, TkvObjectRef{otType, Domain.Schema, Domain.Name, QString(), QString(), 0});
    // Its access list stands in place of the defaults, as for the other objects.
    if (ScriptOption.Grant && !noAcl) {
        const QString on = QStringLiteral(" ON DOMAIN ") + Name;
        lines << QStringLiteral("REVOKE ALL") + on + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";")
              << QStringLiteral("REVOKE ALL") + on + QStringLiteral(" FROM ") + KvQuoteName(owner) << QStringLiteral(";");
        q = Form->OpenSQL(QStringLiteral("SELECT CASE WHEN A.grantee = 0 THEN '' ELSE pg_get_userbyid(A.grantee) END, A.is_grantable::text "
                                         "FROM pg_type T CROSS JOIN LATERAL aclexplode(T.typacl) A WHERE T.oid = CAST(:OID AS oid) "
                                         "AND A.privilege_type = 'USAGE' ORDER BY 1"),
                          {QString::number(Domain.Type.ObjId)});
        for (q->First(); !q->Eof(); q->Next())
            lines << QStringLiteral("GRANT USAGE") + on + QStringLiteral(" TO ") +
                             (q->AsString(0).isEmpty() ? QStringLiteral("PUBLIC") : KvQuoteName(q->AsString(0))) +
                             (q->AsString(1) == QLatin1String("true") ? QStringLiteral(" WITH GRANT OPTION") : QString())
                  << QStringLiteral(";");
        Form->qryExec->Close();
    }
    return lines;
}

QString KvDomainStands(const QString &Schema, const QString &Name)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
                          "WHERE N.nspname = %1 AND T.typname = %2)")
        .arg(QuoteLiteral(Schema), QuoteLiteral(Name));
}

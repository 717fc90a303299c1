// The domains a script output makes ahead of what uses them: the list shows no domain, so the
// tables, types and routines written (and a schema written whole) bring the domains they need.
#include "fobjectcmd.h"

#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"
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

QStringList KvDomainLines(const QString &Name, const TkvDomainDef &Def, const QList<TkvDomainConstraint> &Constraints)
{
    QStringList lines{QStringLiteral("CREATE DOMAIN ") + Name + QStringLiteral(" AS ") + Def.Base};
    if (!Def.Collation.isEmpty())
        lines << QStringLiteral("COLLATE ") + Def.Collation;
    if (Def.HasDefault)
        lines << QStringLiteral("DEFAULT ") + Def.Default;
    // A NOT NULL the catalogue holds as a constraint of its own is written with its name, in the
    // place of the plain one; the checks follow.
    QList<TkvDomainConstraint> ordered;
    for (const TkvDomainConstraint &c : Constraints)
        if (c.Type == QLatin1Char('n'))
            ordered << c;
    if (Def.NotNull && ordered.isEmpty())
        lines << QStringLiteral("NOT NULL");
    for (const TkvDomainConstraint &c : Constraints)
        if (c.Type != QLatin1Char('n'))
            ordered << c;
    // A constraint not yet validated is added apart, as it was, so that it stays so.
    QStringList later, comments;
    for (const TkvDomainConstraint &c : std::as_const(ordered)) {
        const QString constraint = QStringLiteral("CONSTRAINT ") + KvQuoteName(c.Name) + QLatin1Char(' ') + c.Definition;
        if (c.Validated)
            lines << constraint;
        else
            later << QStringLiteral("ALTER DOMAIN ") + Name + QStringLiteral(" ADD ") + constraint << QStringLiteral(";");
        if (c.HasComment)
            comments << QStringLiteral("COMMENT ON CONSTRAINT ") + KvQuoteName(c.Name) + QStringLiteral(" ON DOMAIN ") + Name +
                            QStringLiteral(" IS ") + QuoteLiteral(c.Comment)
                     << QStringLiteral(";");
    }
    lines << QStringLiteral(";") << later;
    if (Def.HasComment)
        lines << QStringLiteral("COMMENT ON DOMAIN ") + Name + QStringLiteral(" IS ") + QuoteLiteral(Def.Comment) << QStringLiteral(";");
    lines << comments;
    return lines;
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
    TkvDomainDef def;
    def.Base = q->AsString(0);
    def.Collation = collation;
    def.Default = q->AsString(2);
    def.HasDefault = !q->Value(2).isNull();
    def.NotNull = q->AsString(3) == QLatin1String("true");
    def.Comment = q->AsString(4);
    def.HasComment = !q->Value(4).isNull();
    const QString owner = q->AsString(5);
    const bool noAcl = q->AsString(6) == QLatin1String("true");
    Form->qryExec->Close();

    // From PostgreSQL 17 the catalogue holds a domain's NOT NULL as a named constraint too.
    const bool namedNotNull = Form->ServerVersion >= kvDomainNotNullConstraintVersion;
    QList<TkvDomainConstraint> constraints;
    q = Form->OpenSQL(QStringLiteral("SELECT C.conname, pg_get_constraintdef(C.oid), C.convalidated::text, obj_description(C.oid, 'pg_constraint'), "
                                     "C.contype FROM pg_constraint C WHERE C.contypid = CAST(:OID AS oid) AND C.contype ") +
                          (namedNotNull ? QStringLiteral("IN ('c', 'n')") : QStringLiteral("= 'c'")) + QStringLiteral(" ORDER BY C.conname"),
                      {QString::number(Domain.Type.ObjId)});
    for (q->First(); !q->Eof(); q->Next()) {
        const QString type = q->AsString(4);
        constraints << TkvDomainConstraint{q->AsString(0), type.isEmpty() ? QChar() : type.front(), q->AsString(1),
                                           q->AsString(2) == QLatin1String("true"), q->AsString(3), !q->Value(3).isNull()};
    }
    Form->qryExec->Close();

    QStringList lines = KvDomainLines(Name, def, constraints);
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

QString KvDomainStands(const QString &Schema, const QString &Name, bool Bare)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
                          "WHERE N.nspname = %1 AND T.typname = %2)")
        .arg(KvScriptSchemaOf(Schema, Bare), QuoteLiteral(Name));
}

QString KvScriptSchemaOf(const QString &Schema, bool Bare)
{
    // CREATE makes a bare name in the first schema of the path that exists; where none does,
    // nothing is found and the CREATE says why it cannot run.
    return Bare ? QStringLiteral("pg_catalog.current_schema()") : QuoteLiteral(Schema);
}

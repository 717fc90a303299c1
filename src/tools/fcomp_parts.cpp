#include "fcomp_parts.h"

#include "fobject.h"
#include "fobjectcmd.h"
#include "fobjectcmd_copy.h"
#include "fobjectcmd_items.h"
#include "kvdb.h"
#include "kvsession_scope.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <memory>

namespace {

const QString kEnd = QStringLiteral(";");

std::unique_ptr<TkvQuery> open(TkvConnection *Connection, const QString &Sql, const QList<std::pair<QString, QVariant>> &Params)
{
    auto q = std::make_unique<TkvQuery>();
    q->SetConnection(Connection);
    q->SetReadOnly(true);
    q->SetSQL(Sql);
    for (const auto &[name, value] : Params)
        q->ParamByName(name).value = value;
    q->Open();
    q->FetchAll();
    return q;
}

// The rows of the access list Acl: one per grantee and grant option, their privileges joined in
// a fixed order. The grantor is no part of it: a script made again grants as whoever runs it.
QString aclRowsSQL(const QString &Acl)
{
    return QStringLiteral("CROSS JOIN LATERAL (SELECT CASE WHEN X.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(X.grantee)) END AS grantee,\n"
                          "    X.is_grantable AS grantable, string_agg(X.privilege_type, ', ' ORDER BY X.privilege_type) AS privileges\n"
                          "    FROM aclexplode(%1) X GROUP BY 1, 2) G\n")
        .arg(Acl);
}

// The privileges granted on the relation :OID (no column; only where its list is not the default
// one, AclItems being its items or NULL) and on each of its columns, as aclRowsSQL reads them.
QString relationGrantsSQL(const QString &AclItems)
{
    return QStringLiteral("SELECT 0 AS attnum, NULL::text AS attname, G.grantee, G.grantable, G.privileges FROM pg_class C\n") +
           aclRowsSQL(QStringLiteral("C.relacl")) +
           QStringLiteral("WHERE C.oid = :OID AND %1 IS NOT NULL\nUNION ALL\n"
                          "SELECT A.attnum, A.attname::text, G.grantee, G.grantable, G.privileges FROM pg_attribute A\n")
               .arg(AclItems) +
           aclRowsSQL(QStringLiteral("A.attacl")) +
           QStringLiteral("WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped\nORDER BY 1, 3, 4");
}

QString storageWord(const QString &Letter)
{
    if (Letter == QLatin1String("p"))
        return QStringLiteral("PLAIN");
    if (Letter == QLatin1String("e"))
        return QStringLiteral("EXTERNAL");
    if (Letter == QLatin1String("m"))
        return QStringLiteral("MAIN");
    return QStringLiteral("EXTENDED");
}

QString compressionWord(const QString &Letter)
{
    return Letter == QLatin1String("l") ? QStringLiteral("lz4") : QStringLiteral("pglz");
}

// A view's column defaults; a materialized view's column statistics targets, storage other than
// its type's, compression and attribute options (n_distinct). Read with every name qualified.
QStringList columnLines(TkvConnection *Connection, quint32 Oid, bool Materialized, const QString &Target)
{
    const int version = Connection->ServerVersion();
    const KvQualifiedNamesScope qualified(Connection);
    auto q = open(Connection,
                  QStringLiteral("SELECT A.attname, pg_get_expr(D.adbin, D.adrelid), COALESCE(A.attstattarget, -1)::int, "
                                 "CASE WHEN A.attstorage <> T.typstorage THEN A.attstorage::text END, ") +
                      (version >= 140000 ? QStringLiteral("NULLIF(A.attcompression::text, ''), ") : QStringLiteral("NULL::text, ")) +
                      QStringLiteral("array_to_string(A.attoptions, ', ') ") +
                      QStringLiteral("FROM pg_attribute A JOIN pg_type T ON T.oid = A.atttypid "
                                     "LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
                                     "WHERE A.attrelid = :OID AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"),
                  {{QStringLiteral("OID"), Oid}});
    QStringList out;
    const QString alter = (Materialized ? QStringLiteral("ALTER MATERIALIZED VIEW ") : QStringLiteral("ALTER VIEW ")) + Target +
                          QStringLiteral(" ALTER COLUMN ");
    for (q->First(); !q->Eof(); q->Next()) {
        const QString column = alter + KvQuoteName(q->AsString(0));
        if (!q->IsNull(1))
            out << column + QStringLiteral(" SET DEFAULT ") + q->AsString(1) << kEnd;
        if (!Materialized)
            continue;
        if (q->AsString(2).toInt() >= 0)
            out << column + QStringLiteral(" SET STATISTICS ") + q->AsString(2) << kEnd;
        if (!q->IsNull(3))
            out << column + QStringLiteral(" SET STORAGE ") + storageWord(q->AsString(3)) << kEnd;
        if (!q->IsNull(4))
            out << column + QStringLiteral(" SET COMPRESSION ") + compressionWord(q->AsString(4)) << kEnd;
        if (!q->IsNull(5) && !q->AsString(5).isEmpty())
            out << column + QStringLiteral(" SET (") + q->AsString(5) + QLatin1Char(')') << kEnd;
    }
    return out;
}

// The privileges of an object of another kind than a relation, in relationGrantsSQL's rows: from
// the access list Acl of the row of From that Where picks, only where that list is not the default
// one (AclItems being its items or NULL).
QString objectGrantsSQL(const QString &From, const QString &Acl, const QString &Where, const QString &AclItems)
{
    return QStringLiteral("SELECT 0 AS attnum, NULL::text AS attname, G.grantee, G.grantable, G.privileges FROM %1\n").arg(From) +
           aclRowsSQL(Acl) + QStringLiteral("WHERE %1 AND %2 IS NOT NULL\nORDER BY 3, 4").arg(Where, AclItems);
}

// Where the list is not the default one, what an object made anew holds revoked and each
// grantee's (and column's) privileges granted again, from the rows of Grants (relationGrantsSQL's).
QStringList grantLines(TkvQuery *Grants, const QString &On, bool OwnList, const QString &Owner)
{
    QStringList out;
    if (OwnList)
        out << QStringLiteral("REVOKE ALL") + On + QStringLiteral(" FROM PUBLIC") << kEnd
            << QStringLiteral("REVOKE ALL") + On + QStringLiteral(" FROM ") + KvQuoteName(Owner) << kEnd;
    for (Grants->First(); !Grants->Eof(); Grants->Next()) {
        QStringList privileges = Grants->AsString(4).split(QStringLiteral(", "));
        if (!Grants->IsNull(1))
            for (QString &p : privileges)
                p += QStringLiteral(" (") + KvQuoteName(Grants->AsString(1)) + QLatin1Char(')');
        out << QStringLiteral("GRANT ") + privileges.join(QStringLiteral(", ")) + On + QStringLiteral(" TO ") + Grants->AsString(2) +
                   (Grants->AsString(3) == QLatin1String("t") ? QStringLiteral(" WITH GRANT OPTION") : QString())
            << kEnd;
    }
    return out;
}

// The owner and privileges of a routine (by Oid), a sequence (with its comment) or a type (a
// domain too).
QStringList ownerAndGrants(TfrmObject *Form, int Kind, const QString &Schema, const QString &Name, quint32 Oid)
{
    TkvConnection *connection = Form->dbsMain;
    QString from, acl, aclKind, owner, where, word, target;
    QList<std::pair<QString, QVariant>> params;
    const bool routine = Kind == otFunction || Kind == otProcedure || Kind == otAggregate;
    if (routine) {
        if (!Oid)
            return {};
        from = QStringLiteral("pg_proc P");
        acl = QStringLiteral("P.proacl");
        aclKind = QStringLiteral("f");
        owner = QStringLiteral("P.proowner");
        where = QStringLiteral("P.oid = :OID");
        params = {{QStringLiteral("OID"), Oid}};
        word = Kind == otProcedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
    } else if (Kind == otSequence) {
        from = QStringLiteral("pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace");
        acl = QStringLiteral("C.relacl");
        aclKind = QStringLiteral("s");
        owner = QStringLiteral("C.relowner");
        where = QStringLiteral("N.nspname = :SCHEMA AND C.relname = :NAME AND C.relkind = 'S'");
        params = {{QStringLiteral("SCHEMA"), Schema}, {QStringLiteral("NAME"), Name}};
        word = QStringLiteral("SEQUENCE");
    } else if (Kind == otType) {
        from = QStringLiteral("pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace");
        acl = QStringLiteral("T.typacl");
        aclKind = QStringLiteral("T");
        owner = QStringLiteral("T.typowner");
        where = QStringLiteral("N.nspname = :SCHEMA AND T.typname = :NAME");
        params = {{QStringLiteral("SCHEMA"), Schema}, {QStringLiteral("NAME"), Name}};
        word = QStringLiteral("TYPE");
    } else {
        return {};
    }
    const QString aclItems = KvAclItemsSQL(acl, aclKind, owner);
    QString ownerName;
    bool ownList = false; // privileges other than the default ones
    {
        // A routine's argument types read with every name qualified.
        const KvQualifiedNamesScope qualified(connection);
        auto q = open(connection,
                      QStringLiteral("SELECT pg_get_userbyid(%1), %2 IS NOT NULL, %3 FROM %4 WHERE %5")
                          .arg(owner, aclItems,
                               routine ? QStringLiteral("COALESCE(") + KvRoutineArgTypesSQL(QStringLiteral("P")) + QStringLiteral(", '')")
                                       : QStringLiteral("''"),
                               from, where),
                      params);
        if (q->IsEmpty())
            return {};
        ownerName = q->AsString(0);
        ownList = q->AsString(1) == QLatin1String("t");
        target = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
        if (routine)
            target += QLatin1Char('(') + q->AsString(2) + QLatin1Char(')');
    }
    TkvObjectRef ref;
    ref.Kind = Kind;
    ref.Schema = Schema;
    ref.Name = Name;
    ref.OID = Oid;
    QStringList out = KvOwnerScript(Form, ref);
    // A sequence's comment comes with what script output writes after its definition, not in it.
    if (Kind == otSequence)
        out << KvSequenceCommentScript(Form, ref);
    auto q = open(connection, objectGrantsSQL(from, acl, where, aclItems), params);
    out << grantLines(q.get(), QLatin1Char(' ') + QStringLiteral("ON ") + word + QLatin1Char(' ') + target, ownList, ownerName);
    return out;
}

} // namespace

QStringList KvCompObjectParts(TfrmObject *Form, int Kind, const QString &Schema, const QString &Name, const QString &Table,
                              quint32 Oid)
{
    if (!Form)
        return {};
    if (Kind == otRule)
        return KvRuleStateScript(Form, Schema, Table, Name);
    if (Kind == otFunction || Kind == otProcedure || Kind == otAggregate || Kind == otSequence || Kind == otType)
        return ownerAndGrants(Form, Kind, Schema, Name, Oid);
    if (Kind != otTable && Kind != otView && Kind != otMView)
        return {};
    TkvConnection *connection = Form->dbsMain;
    const QString target = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
    const QString aclItems = KvAclItemsSQL(QStringLiteral("C.relacl"), QStringLiteral("r"), QStringLiteral("C.relowner"));
    quint32 oid = 0;
    QString owner;
    bool ownList = false; // privileges other than the default ones
    {
        auto q = open(connection,
                      QStringLiteral("SELECT C.oid, pg_get_userbyid(C.relowner), ") + aclItems +
                          QStringLiteral(" IS NOT NULL FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                         "WHERE N.nspname = :SCHEMA AND C.relname = :NAME"),
                      {{QStringLiteral("SCHEMA"), Schema}, {QStringLiteral("NAME"), Name}});
        if (q->IsEmpty())
            return {};
        oid = q->AsString(0).toUInt();
        owner = q->AsString(1);
        ownList = q->AsString(2) == QLatin1String("t");
    }

    QStringList out;
    if (Kind == otTable || Kind == otMView)
        if (const TkvTablePartsReader reader = KvTablePartsReader())
            out << KvScriptItemLines(reader(Form, Schema, Name, {}));
    if (Kind != otTable)
        out << columnLines(connection, oid, Kind == otMView, target);
    TkvObjectRef ref;
    ref.Kind = Kind;
    ref.Schema = Schema;
    ref.Name = Name;
    out << KvOwnerScript(Form, ref);

    // The privileges; the columns' grants after the relation's.
    auto q = open(connection, relationGrantsSQL(aclItems), {{QStringLiteral("OID"), oid}});
    out << grantLines(q.get(), QStringLiteral(" ON TABLE ") + target, ownList, owner);
    return out;
}

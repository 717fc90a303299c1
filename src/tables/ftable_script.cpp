#include "ftable_script.h"

#include "fobject.h"
#include "ftable_dependents.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsession_scope.h"
#include "kvsub_quote.h"

#include <memory>

namespace {

const QString kEnd = QStringLiteral(";");

std::unique_ptr<TkvQuery> open(TkvConnection *Connection, const QString &Sql, quint32 Oid)
{
    auto q = std::make_unique<TkvQuery>();
    q->SetConnection(Connection);
    q->SetReadOnly(true);
    q->SetSQL(Sql);
    q->ParamByName(QStringLiteral("OID")).value = Oid;
    q->Open();
    q->FetchAll();
    return q;
}

QString comment(const QString &What, const QString &Text)
{
    return QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") + QuoteLiteral(Text);
}

} // namespace

QStringList KvTableScriptExtras(TfrmObject *Owner, const QString &Schema, const QString &Table)
{
    QStringList out;
    TkvConnection *connection = Owner->dbsMain;
    const int version = connection->ServerVersion();
    const QString target = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Table);
    quint32 oid = 0;
    {
        TkvQuery q;
        q.SetConnection(connection);
        q.SetReadOnly(true);
        q.SetSQL(QStringLiteral("SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                "WHERE N.nspname = :SCHEMA AND C.relname = :NAME"));
        q.ParamByName(QStringLiteral("SCHEMA")).value = Schema;
        q.ParamByName(QStringLiteral("NAME")).value = Table;
        q.Open();
        oid = q.IsEmpty() ? 0 : q.AsString(0).toUInt();
        q.Close();
    }
    if (!oid)
        return out;
    const KvQualifiedNamesScope qualified(connection);
    // Row security and the policies.
    auto q = open(connection, QStringLiteral("SELECT C.relrowsecurity, C.relforcerowsecurity FROM pg_class C WHERE C.oid = :OID"), oid);
    if (!q->IsEmpty()) {
        if (q->AsString(0) == QLatin1String("t"))
            out << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" ENABLE ROW LEVEL SECURITY") << kEnd;
        if (q->AsString(1) == QLatin1String("t"))
            out << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" FORCE ROW LEVEL SECURITY") << kEnd;
    }
    if (version >= 90500) {
        q = open(connection,
                 QStringLiteral("SELECT quote_ident(P.polname), CASE WHEN ") +
                     (version >= 100000 ? QStringLiteral("P.polpermissive") : QStringLiteral("true")) +
                     QStringLiteral(" THEN 'PERMISSIVE' ELSE 'RESTRICTIVE' END, "
                                    "CASE P.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' THEN 'DELETE' ELSE 'ALL' END, "
                                    "(SELECT string_agg(CASE WHEN R = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(R)) END, ', ') "
                                    "FROM unnest(P.polroles) R), pg_get_expr(P.polqual, P.polrelid), pg_get_expr(P.polwithcheck, P.polrelid), "
                                    "obj_description(P.oid, 'pg_policy') FROM pg_policy P WHERE P.polrelid = :OID ORDER BY P.polname"),
                 oid);
        for (q->First(); !q->Eof(); q->Next()) {
            QString line = QStringLiteral("CREATE POLICY ") + q->AsString(0) + QStringLiteral(" ON ") + target;
            if (version >= 100000)
                line += QStringLiteral(" AS ") + q->AsString(1);
            line += QStringLiteral(" FOR ") + q->AsString(2) + QStringLiteral(" TO ") + q->AsString(3);
            if (!q->IsNull(4))
                line += QStringLiteral(" USING (") + q->AsString(4) + QLatin1Char(')');
            if (!q->IsNull(5))
                line += QStringLiteral(" WITH CHECK (") + q->AsString(5) + QLatin1Char(')');
            out << line << kEnd;
            if (!q->IsNull(6))
                out << comment(QStringLiteral("POLICY ") + q->AsString(0) + QStringLiteral(" ON ") + target, q->AsString(6)) << kEnd;
        }
    }
    // Extended statistics.
    if (version >= 100000) {
        q = open(connection,
                 KvStatisticsColumnsSQL(version) + QStringLiteral(" FROM pg_statistic_ext S JOIN pg_namespace N ON N.oid = S.stxnamespace "
                                                                  "WHERE S.stxrelid = :OID ORDER BY S.stxname"),
                 oid);
        for (q->First(); !q->Eof(); q->Next())
            out << KvStatisticsScript(*q);
    }
    // The comments of the constraints (the table's own, not those a partition takes from its
    // parent) and of the sequences the columns own.
    q = open(connection,
             QStringLiteral("SELECT quote_ident(C.conname), D.description FROM pg_constraint C JOIN pg_description D "
                            "ON D.objoid = C.oid AND D.classoid = 'pg_constraint'::regclass WHERE C.conrelid = :OID AND C.conislocal "
                            "ORDER BY C.conname"),
             oid);
    for (q->First(); !q->Eof(); q->Next())
        out << comment(QStringLiteral("CONSTRAINT ") + q->AsString(0) + QStringLiteral(" ON ") + target, q->AsString(1)) << kEnd;
    q = open(connection,
             QStringLiteral("SELECT quote_ident(N.nspname) || '.' || quote_ident(S.relname), E.description FROM pg_depend P "
                            "JOIN pg_class S ON S.oid = P.objid AND S.relkind = 'S' JOIN pg_namespace N ON N.oid = S.relnamespace "
                            "JOIN pg_description E ON E.objoid = S.oid AND E.classoid = 'pg_class'::regclass AND E.objsubid = 0 "
                            "WHERE P.classid = 'pg_class'::regclass AND P.refclassid = 'pg_class'::regclass AND P.refobjid = :OID "
                            "AND P.deptype IN ('a', 'i') ORDER BY S.relname"),
             oid);
    for (q->First(); !q->Eof(); q->Next())
        out << comment(QStringLiteral("SEQUENCE ") + q->AsString(0), q->AsString(1)) << kEnd;
    return out;
}

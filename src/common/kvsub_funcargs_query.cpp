// GetFuncArguments through a query of the data-access layer. Kept apart from the rest of the
// module so that the pure routines link without the data-access layer.
#include "kvsub_funcargs.h"

#include "db/kvdb.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"

namespace {

// Runs the reader's statements through Query, closed afterwards whatever happens.
TkvCatalogReader queryReader(TkvQuery *Query)
{
    return [Query](const QString &sql, const TkvCatalogParams &params) {
        // The query is closed whatever happens, so an error leaves no result open on it.
        struct Closer {
            TkvQuery *q;
            ~Closer() { q->Close(); }
        } closer{Query};
        Query->Close();
        Query->SetParamCreate(true);
        Query->SetSQL(sql);
        for (const auto &p : params)
            Query->ParamByName(p.first).value = p.second;
        TkvSavepoint keepTransaction(Query->Connection()); // a failed look-up leaves an open transaction usable
        Query->Open();
        Query->FetchAll();
        TkvCatalogRows rows;
        for (Query->First(); !Query->Eof(); Query->Next()) {
            QStringList row;
            for (int i = 0; i < Query->FieldCount(); ++i)
                row << Query->AsString(i);
            rows << row;
        }
        return rows;
    };
}

} // namespace

bool GetFuncArguments(quint32 Oid, TkvQuery *Query, FncArgArray &Args, int DBVer)
{
    return GetFuncArguments(Oid, queryReader(Query), Args, DBVer);
}

void GetFuncArgumentsOf(const QList<quint32> &Oids, TkvQuery *Query, QHash<quint32, FncArgArray> &Args, int DBVer)
{
    GetFuncArgumentsOf(Oids, queryReader(Query), Args, DBVer);
}

QHash<quint32, QString> KvRoutineArgTypeTexts(TkvQuery *Query, const QList<quint32> &Oids)
{
    QHash<quint32, QString> texts;
    if (Oids.isEmpty())
        return texts;
    QStringList list;
    for (quint32 oid : Oids)
        list << QString::number(oid);
    const KvProgramPathScope path(Query->Connection(), QStringLiteral("pg_catalog"));
    const TkvCatalogRows rows = queryReader(Query)(
        QStringLiteral("SELECT Prc.oid, COALESCE(") + KvRoutineArgTypesSQL(QStringLiteral("Prc")) +
            QStringLiteral(", '') FROM pg_catalog.pg_proc Prc WHERE Prc.oid = ANY (CAST(:OIDS AS oid[]))"),
        {{QStringLiteral("OIDS"), QString(QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}'))}});
    for (const QStringList &row : rows)
        texts.insert(row.value(0).toUInt(), row.value(1));
    return texts;
}

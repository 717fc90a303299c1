// GetFuncArguments through a query of the data-access layer. Kept apart from the rest of the
// module so that the pure routines link without the data-access layer.
#include "kvsub_funcargs.h"

#include "db/kvdb.h"
#include "kvdb_savepoint.h"

bool GetFuncArguments(quint32 Oid, TkvQuery *Query, FncArgArray &Args, int DBVer)
{
    const TkvCatalogReader reader = [Query](const QString &sql, const TkvCatalogParams &params) {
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
    return GetFuncArguments(Oid, reader, Args, DBVer);
}

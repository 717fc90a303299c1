#include "kvdb_savepoint.h"

#include "kvdb.h"
#include "kvdb_internal.h"

#include <libpq-fe.h>

namespace {

const char *const kName = "kv_guard";

// Sent whole and waited for without the wait callback, so no Escape can cancel it.
void run(TkvConnection *c, const QByteArray &sql)
{
    c->NoteStatement(QString::fromUtf8(sql));
    PGresult *r = PQexec(c->Handle(), sql.constData());
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
        c->RaiseError(r);
    PQclear(r);
}

} // namespace

TkvSavepoint::TkvSavepoint(TkvConnection *c) : FConn(c)
{
    if (!c || !c->Connected())
        return;
    try {
        c->ReadyFor(true);
    } catch (const EkvDBError &) {
        return; // the block is in error now: nothing to keep
    }
    // The reading transaction is no block of the user's: a statement that needs no block ends
    // it, and one that only reads runs there under a savepoint of the layer's own.
    if (c->InReading() || PQtransactionStatus(c->Handle()) != PQTRANS_INTRANS)
        return;
    run(c, QByteArray("SAVEPOINT ") + kName);
    FActive = true;
}

TkvSavepoint::~TkvSavepoint()
{
    try {
        End();
    } catch (...) {
        // The next statement of the session reports it: the block is still in error.
    }
}

void TkvSavepoint::End(bool Undo)
{
    if (!FActive)
        return;
    FActive = false;
    TkvConnection *c = FConn.data();
    if (!c || !c->Connected())
        return;
    try {
        c->ReadyFor(true);
    } catch (const EkvDBError &) {
        // The rows' own error: the block is in error and is rolled back below.
    }
    const PGTransactionStatusType s = PQtransactionStatus(c->Handle());
    if (s != PQTRANS_INTRANS && s != PQTRANS_INERROR)
        return; // the work ended the block itself (COMMIT, ROLLBACK): no savepoint is left
    if (Undo || s == PQTRANS_INERROR) {
        run(c, QByteArray("ROLLBACK TO SAVEPOINT ") + kName);
        c->NoteCatalogChange(); // what was undone may have been a definition
    }
    run(c, QByteArray("RELEASE SAVEPOINT ") + kName);
}

void KvRunTogether(TkvConnection *c, const std::function<void()> &Work)
{
    if (!c->InTransaction()) {
        c->StartTransaction();
        try {
            Work();
        } catch (...) {
            try {
                c->Rollback();
            } catch (...) {
                // The failure of the work is the one to report.
            }
            throw;
        }
        c->Commit();
        return;
    }
    TkvSavepoint undo(c);
    try {
        Work();
    } catch (...) {
        try {
            undo.End(true);
        } catch (...) {
        }
        throw;
    }
    undo.End();
}

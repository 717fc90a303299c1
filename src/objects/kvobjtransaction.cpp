/*
 * Runs a body of statements under a savepoint when a transaction block is open and otherwise in a
 * transaction of its own, undoes it on failure, and can leave a fresh transaction open afterwards.
 */
#include "kvobjtransaction.h"

#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"
#include "kvsub_options.h"

#include <optional>

namespace {

void reopen(TkvConnection *Connection)
{
    if (Option.UpdateToCommit || !Connection->Connected() || Connection->InTransaction())
        return;
    try {
        Connection->StartTransaction();
    } catch (const EkvDBError &) {
        // The next statement says what is wrong with the connection.
    }
}

} // namespace

void KvRunAllOrNothing(TkvConnection *Connection, const std::function<void()> &Body, bool Reopen)
{
    // Read before BEGIN, since InTransaction changes once the transaction starts.
    const bool own = !Connection->InTransaction();
    std::optional<TkvSavepoint> nested;
    try {
        if (own)
            Connection->StartTransaction();
        else
            nested.emplace(Connection);
        Body();
        if (nested)
            nested->End();
        else
            Connection->Commit();
    } catch (...) {
        try {
            // Neither branch runs when BEGIN or the savepoint itself failed, as there is nothing
            // to undo.
            if (nested)
                nested->End(true);
            else if (own && Connection->InTransaction())
                Connection->Rollback();
        } catch (const EkvDBError &) {
            // The first failure is the one to report.
        }
        if (own && Reopen)
            reopen(Connection);
        throw;
    }
    if (own && Reopen)
        reopen(Connection);
}

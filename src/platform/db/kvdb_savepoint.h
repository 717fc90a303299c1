// A savepoint that keeps an open transaction block usable around work that may fail or be
// stopped with Escape.
#pragma once

#include <QPointer>

class TkvConnection;

// Inside a transaction block it sets a savepoint; when it ends (End, or going out of scope) it
// rolls back to the savepoint if the work left the block in error (or Undo is asked), then
// releases it. Outside a transaction block, and in a block already in error, it does nothing.
// Its own statements are never cancelled: an Escape that stopped the work must not stop the
// undoing of it.
class TkvSavepoint {
public:
    explicit TkvSavepoint(TkvConnection *c);
    ~TkvSavepoint();
    TkvSavepoint(const TkvSavepoint &) = delete;
    TkvSavepoint &operator=(const TkvSavepoint &) = delete;
    bool Active() const { return FActive; }
    // Undo true: the work is rolled back even when it succeeded. Raises EkvDBError only when the
    // savepoint cannot be undone or released; the destructor never raises.
    void End(bool Undo = false);

private:
    QPointer<TkvConnection> FConn;
    bool FActive = false;
};

#include <functional>

// Runs Work as one unit on the connection: outside a transaction block in a transaction of its
// own, committed when Work succeeds; inside one (explicit transactions) under a savepoint,
// released when Work succeeds, so the user's transaction goes on and is ended by the user. When
// Work raises, all it did is undone and the exception goes on.
void KvRunTogether(TkvConnection *c, const std::function<void()> &Work);

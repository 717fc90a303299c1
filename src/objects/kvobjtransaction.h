// How the object windows run the statements of a compile: all of them or none.
#pragma once

#include <functional>

class TkvConnection;

// Runs Body all or nothing on Connection: inside the user's open transaction as a savepoint of
// it, otherwise in a transaction of its own that is committed at the end. An exception rolls back
// what Body did and is passed on (a failure of the rollback is not reported over it). With
// Reopen, a transaction of its own is followed by a new one when the options want explicit
// transactions, so that one is open whenever the user can work.
void KvRunAllOrNothing(TkvConnection *Connection, const std::function<void()> &Body, bool Reopen);

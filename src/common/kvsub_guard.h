// The application's exception handler for commands: a command's body runs inside KvGuard, which
// ends quietly on the silent abort and shows the text of any other failure in a message box.
// Exceptions never travel through the event loop: what a handler outside every guard throws ends
// in the application's event dispatch (TkvApplication), which shows it the same way.
#pragma once

#include <functional>

#include "kvsub_msg.h"

class EkvDBError;

// Runs Body; returns false when it ended by an exception (shown, or the silent abort).
bool KvGuard(const std::function<void()> &Body);
// As KvGuard, but swallows every exception without showing it (commands whose failures the
// program deliberately keeps quiet).
bool KvGuardQuiet(const std::function<void()> &Body);

// The slot a window's command is connected to: Body runs under KvGuard, so a failure (a lost
// session, say) is said once and never leaves the event handler.
template <class F> auto KvGuarded(F Body)
{
    return [Body = std::move(Body)] { KvGuard(Body); };
}

// Shows a failure of the server in a message box: its text, except that the loss of a session
// is said only once, whoever finds it (a later error of the same loss shows nothing).
void KvShowError(const EkvDBError &e, unsigned Flags = MB_ICONERROR);
// Shows the exception being handled as KvGuard does (only inside a catch block): nothing for the
// silent abort, KvShowError for a server error, the text of any other exception. Returns false
// when nothing was in flight.
bool KvShowCurrentFailure();

// The application's exception handler for commands: a command's body runs inside KvGuard, which
// ends quietly on the silent abort and shows the text of any other failure in a message box.
// Exceptions never travel through the event loop.
#pragma once

#include <functional>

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

// Long operations on the one user-interface thread: the Escape poll and the wait cursor.
#pragma once

#include <QCursor>

// Processes pending events and reports whether Escape was pressed since the poll began watching.
// Keys and mouse clicks meant for other windows are swallowed while a long loop runs, so the
// user cannot start a second operation in the middle of the first one; Escape is remembered.
// A loop calls KvEscapePoll::Begin() before it starts (or relies on the first IsEscapePressed call)
// and End() when it finishes.
class KvEscapePoll {
public:
    static void Begin();
    static void End();
    static bool IsEscapePressed();
    // For tests: marks Escape as pressed, as a key press on the active window would.
    static void SimulateEscape();
};

bool IsEscapePressed();

// Shows the wait cursor for its lifetime and restores the previous cursor in all cases.
class TkvWaitCursor {
public:
    explicit TkvWaitCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~TkvWaitCursor();
    TkvWaitCursor(const TkvWaitCursor &) = delete;
    TkvWaitCursor &operator=(const TkvWaitCursor &) = delete;

private:
    bool FActive = false;
};

// Long operations on the one user-interface thread: the Escape poll and the wait cursor.
#pragma once

#include <QCursor>
#include <QElapsedTimer>

class QWidget;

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
    // Whether the Escape of a watching poll has been seen already, without visiting the event
    // queue (a wait that cancelled a statement on it, say).
    static bool EscapeSeen();
    // For tests: marks Escape as pressed, as a key press on the active window would.
    static void SimulateEscape();
};

bool IsEscapePressed();

// Escape watched over a whole loop: a press at any moment is remembered until the loop asks.
// The event queue is visited at most every IntervalMs (each visit repaints, which costs a loop of
// many short steps more than the steps), and only on every EveryCalls-th question; with
// FirstAtOnce the first question visits it at once. An Escape already seen by a wait on the
// server (which cancelled a statement) answers at once.
class KvEscapeWatch {
public:
    explicit KvEscapeWatch(int IntervalMs, int EveryCalls = 1, bool FirstAtOnce = false);
    ~KvEscapeWatch();
    KvEscapeWatch(const KvEscapeWatch &) = delete;
    KvEscapeWatch &operator=(const KvEscapeWatch &) = delete;
    bool pressed();

private:
    QElapsedTimer FTimer;
    int FInterval, FEvery;
    qint64 FCalls = 0;
    bool FFirst, FStopped = false;
};

// While it lives, the input of Window (and of the controls on it) passes the poll of a long
// loop: a window that shows the progress of a run keeps its own buttons and boxes, so the user
// can stop the run there. Escape on it still stops the loop as it does everywhere else.
class TkvLiveWindow {
public:
    explicit TkvLiveWindow(QWidget *Window);
    ~TkvLiveWindow();
    TkvLiveWindow(const TkvLiveWindow &) = delete;
    TkvLiveWindow &operator=(const TkvLiveWindow &) = delete;

private:
    QWidget *FWindow;
};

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

// Window bounds kept under a settings key ("Left", "Top", "Width", "Height"), and the room a
// window's contents take.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QToolBar;
class QWidget;

// Bounds read from the settings as they can be shown: at least Minimum in size, and moved onto
// the primary screen (and made to fit it) when too little of the window's top edge lies on any
// screen, as after a monitor was removed or the settings came from another computer.
QRect KvFitOnScreen(const QRect &Stored, const QSize &Minimum);
// A window's own smallest size: its minimum size or, when none is set, its layout's.
QSize KvMinimumSizeOf(const QWidget *Window);

// Moves and sizes the window from the key; nothing when the key does not exist. Missing values
// keep the window's current position or size; the result is fitted on a screen.
void KvLoadWindowBounds(QWidget *Window, const QString &Key);
void KvSaveWindowBounds(const QWidget *Window, const QString &Key);

// With the settings key open: "Width" and "Height" of a window that is neither maximized nor
// minimized, its frame in the work area counting for a window inside one (the window itself
// is never maximized there). Reading keeps the current size for a missing value.
bool KvWindowIsNormal(const QWidget *Window);
void KvReadWindowSize(QWidget *Window);
void KvWriteWindowSize(const QWidget *Window);
// The same with the key opened (created when missing) and closed here; nothing without settings.
void KvLoadWindowSize(QWidget *Window, const QString &Key);
void KvSaveWindowSize(const QWidget *Window, const QString &Key);

// A window the user sized opens at exactly the size (and place) stored in the layout file: nothing
// grows it to its contents or moves it, unless it would stand on no screen. The readers of a
// stored size mark the window (a window inside the main window's work area, or one of its own);
// the main window marks itself, as it is never grown, fitted or moved by the program. Marking
// lets go of the room a tool bar's fields took from the window's smallest size.
void KvMarkSizeStored(QWidget *Window);
void KvMarkNeverFitted(QWidget *Window);
// With the settings key open: marks Window as sized by the user where the key holds a width or a
// height.
void KvMarkSizeStoredIfKept(QWidget *Window);
// Whether W's window (the window of the work area W lies in, else W's own) opens at a size the
// user chose, or is the main window.
bool KvSizeStored(const QWidget *W);
bool KvNeverFitted(const QWidget *W);
// Whether a window's frame at Frame stands where the user reaches it: enough of its top edge, where
// it is grabbed, lies on a screen's work area.
bool KvReachableOnScreen(const QRect &Frame);

// A tool bar that holds an input field (a box to type into or choose from) grows no narrower than
// all its items, so that the window around it makes room for the fields instead of moving them
// to the bar's extension menu ("»"), where they cannot be typed into; from now on it keeps doing
// so as its items change. A tool bar of a main window's tool-bar areas is left to the main
// window, and the bars of a window that opens at a size the user chose take no room from it.
// The application object calls it for every tool bar as it is shown.
void KvKeepToolBarFields(QToolBar *Bar);
// KvKeepToolBarFields for every tool bar of Window (of the windows it holds as well), at once:
// called as a window is shown, before its size is settled. The room lasts while the window opens:
// once it has settled at its opening size (each bar whole on one row), it keeps that width, and
// its bars hold its smallest size no longer, so that the user may make it narrower at once, down
// to its widest field, the bars wrapping.
void KvGiveFieldsRoom(QWidget *Window);

// Shared shape of the windows' tool bars: the common button width of the command bars, bars that
// wrap onto further rows where the window is narrower than they are, and bars the keyboard reaches.
#pragma once

class QToolBar;
class QWidget;

// The minimum width of a command button, so that the captions of a bar line up.
constexpr int KvCommandButtonWidth = 78;

// Gives every button of a command tool bar the common minimum width (once the bar stands: the
// first showing of its window).
void KvSetCommandButtonWidths(QToolBar *Bar);

// Gives every tool bar of the program's windows (not those docked in a main window, which keep
// Qt's ways) two things, program-wide (once; later calls do nothing):
// - it wraps: what does not fit beside the others goes on to a further row, the bar growing by a
//   row (an upright bar: on to a further column, the bar growing by a column), instead of hiding
//   behind the bar's extension button, where a field could be neither seen nor typed into nor a
//   button reached from the keyboard;
// - it is one stop of its window's Tab order, after the window's other controls: the arrow keys
//   along the bar, Home and End move among its buttons, Enter or Space presses the one with the
//   focus, Down across a horizontal bar opens a button's menu. So a button without a letter or a
//   key is still run from the keyboard.
void KvInstallWindowToolBars();

// Gives the bar its stop of the Tab order just before Control instead of after the window's other
// controls: for a bar standing between controls that keep Tab for themselves (grids moving from
// cell to cell), where Tab would otherwise never come to it. Tab then reaches the bar from the
// control before Control and goes on from the bar into Control; Shift+Tab goes back the same way.
void KvSetToolBarTabStopBefore(QToolBar *Bar, QWidget *Control);

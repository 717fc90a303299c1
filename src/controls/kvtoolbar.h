// Shared shape of the windows' command tool bars.
#pragma once

class QToolBar;

// The minimum width of a command button, so that the captions of a bar line up.
constexpr int KvCommandButtonWidth = 78;

// Gives every button of a command tool bar the common minimum width (once the bar stands: the
// first showing of its window).
void KvSetCommandButtonWidths(QToolBar *Bar);

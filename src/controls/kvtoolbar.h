// Shared shape of the windows' command tool bars: the common button width, and the letters of
// their captions ("作成(&C)") answering Alt and the letter in the window in front.
#pragma once

class QToolBar;

// The minimum width of a command button, so that the captions of a bar line up.
constexpr int KvCommandButtonWidth = 78;

// Gives every button of a command tool bar the common minimum width (once the bar stands: the
// first showing of its window).
void KvSetCommandButtonWidths(QToolBar *Bar);

// Makes the letters of the tool buttons' captions the accelerators of their window, program-wide
// (once; later calls do nothing). Alt and the letter presses the button of the window in front
// (the active child of a work area, else the active window): a button whose caption names the
// letter claims it, an enabled one runs (a drop-down button opens its menu), a disabled one does
// nothing; either way the key goes no further, so a letter the window claims never reaches the
// focused text. The letters of the main menu bar stay its own: over a child of the work area,
// Alt and a letter a shown menu of the bar carries opens that menu and presses no button. A
// letter no button of that window claims is left to the menus.
void KvInstallButtonLetters();

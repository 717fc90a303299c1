// The keys every window of the program answers alike, routed in one place: Alt and a letter for
// the controls of the window in front, F10 for the menu bar, Shift+F10 for a control's pop-up
// menu, Ctrl+PgUp and Ctrl+PgDn for pages, F4, Alt+Down and Enter on a combo box's open list.
#pragma once

// Installs the routing, program-wide (once; later calls do nothing):
// - Alt and a letter belongs to the window in front (the active child of a work area, else the
//   active window). Held in one place, it runs what holds it: a tool button whose caption marks
//   the letter runs (a drop-down one opens its menu), a button, a label's field, a group box or a
//   page is reached as its own letter reaches it, the window's own menu in the menu bar opens. A
//   disabled tool button claims nothing: its letter is then the window's other controls' or the
//   main menu's. Held by one button or control
//   beside the window's own menu, it runs what that one holds, as held in one place: the menu
//   opens by F10 and the letter. Held in several places otherwise (enabled tool buttons first,
//   then the other controls, then the window's own menu), each press moves
//   the keyboard on to the next of them and presses nothing: the focus comes to the button or
//   the control, the menu opens; Enter or Space presses the button reached. Only a letter the
//   window holds nowhere opens a menu of the main menu bar. The letter a window claims never
//   reaches the focused text.
// - F10 (as Alt pressed and let go alone) takes the keyboard into the menu bar of the window in
//   front, where every menu opens by its letter: the main menu's, and the window's own menu that
//   shares its letter with one of the window's buttons.
// - Shift+F10 opens the pop-up menu of the focused control, as the Menu key does (unless a command
//   has the key, or the control takes it itself).
// - Ctrl+PgUp and Ctrl+PgDn (Shift or Alt held as well or not) show the previous and the next
//   page of the window's first page control with more than one page; a child window of the
//   program (TkvForm) takes the keys even where it has no such pages.
// - On the open list of any combo box, F4 and Alt+Down (the keys that dropped it) close it taking
//   the marked item, as Enter does, and Enter closes it so and goes no further: the box keeps the
//   focus (see KvListCloseKey).
void KvInstallWindowKeys();

// Every window of the program (a window of the work area, one of its own, a dialog; not the main
// window) opens with the keyboard in a field: on its first show KvFocusFirstField moves the focus
// there, whichever road opened it, so that a Space or Enter pressed first runs no button.
void KvInstallOpeningFocus();

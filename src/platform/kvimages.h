// The program's image list: one icon per image index. Object kinds use their type codes as
// indexes, so `KvIcon(45)` is the table icon wherever a list shows a table.
//
// Each index names a picture of the freedesktop icon theme (Breeze's names where the standard has
// none). The desktop's icon theme is followed when the desktop sets one; otherwise the program
// uses Breeze so that it looks the same everywhere. A drawn letter badge stands in where no theme
// has a fitting picture, and for every index when no theme is installed at all.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

QIcon KvIcon(int index, int size = 20);
// True when the index is one of the program's images (any other index draws a grey dot).
bool KvHasIcon(int index);
// Every image index of the table, ascending.
QList<int> KvIconIndexes();
// The theme picture an index asks for; empty when the index is always a badge.
QString KvIconThemeName(int index);
// True when the index's icon comes from an icon theme, false when it is the drawn badge.
bool KvIconFromTheme(int index);

// Chooses the icon theme: DesktopTheme (what the desktop reports, normally QIcon::themeName()
// before the program changes it) when it is set and installed, otherwise Breeze, or Breeze Dark
// under a dark palette. Adds the standard icon folders to the search path and forgets the icons
// made so far. Returns the theme in use. KvIcon calls it once by itself.
QString KvSetupIconTheme(const QString &DesktopTheme);

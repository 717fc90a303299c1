// The program's image list: one icon per image index. Object kinds use their type codes as
// indexes, so `KvIcon(45)` is the table icon wherever a list shows a table.
#pragma once

#include <QIcon>

QIcon KvIcon(int index, int size = 20);
bool KvHasIcon(int index);

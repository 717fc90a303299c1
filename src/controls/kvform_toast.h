#pragma once

#include <QObject>
#include <QVariant>

// A table or index window that shows a TOAST table (or an index of one) offers no changing
// command, and closing it asks nothing. The mark belongs to that window alone: a TOAST table
// open in one window, or shown there once, leaves every other window as changeable as it was.

inline bool KvIsToastWindow(const QObject *Window)
{
    return Window && Window->property("kvToastObject").toBool();
}

inline void KvSetToastWindow(QObject *Window, bool On)
{
    Window->setProperty("kvToastObject", On);
}

// Window bounds kept under a settings key ("Left", "Top", "Width", "Height").
#pragma once

#include <QString>

class QWidget;

// Moves and sizes the window from the key; nothing when the key does not exist. Missing values
// keep the window's current position or size.
void KvLoadWindowBounds(QWidget *Window, const QString &Key);
void KvSaveWindowBounds(const QWidget *Window, const QString &Key);

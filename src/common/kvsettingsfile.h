// The settings file at start-up: a file of which nothing can be read is not overwritten.
#pragma once

#include <QString>

// When the settings file (FileName, or the program's own when empty) exists but nothing can be
// read from it (not one value: binary garbage, another encoding), renames it beside itself with
// the date and time ("KVP2R-20261213-101500.kvreg") so the program starts on defaults without
// losing it. A file with some damaged lines stays in use: each of those yields its own default.
// Returns the name the file was kept under; empty when it stays, is missing, or could not be
// renamed. Call before anything reads the settings.
QString KvKeepUnreadableSettings(const QString &FileName = QString());

// The settings file at start-up: a file the program cannot read whole is not overwritten.
#pragma once

#include <QString>

// When the settings file (FileName, or the program's own when empty) exists but cannot be read
// whole (a damaged line, text that is not UTF-8), renames it beside itself with the date and time
// ("KVP2R-20261213-101500.kvreg") so the program starts on defaults without losing it. Returns the
// name it was kept under; empty when the file is readable, missing, or could not be renamed.
// Call before anything reads the settings.
QString KvKeepUnreadableSettings(const QString &FileName = QString());

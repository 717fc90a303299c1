// Windows of the later subsystems plug into the main window's commands by registering an opener
// under the command's action name ("actViewSQL", "actAdminSession", ...). A command without an
// opener stays disabled: the program never pretends to open a window it does not have.
#pragma once

#include <QString>
#include <functional>

class TfrmObject;

// Opens the command's window for the current connection (null for commands that need none).
using TkvWindowOpener = std::function<void(TfrmObject *Owner)>;

void KvRegisterWindowCommand(const QString &ActionName, TkvWindowOpener Opener);
bool KvHasWindowCommand(const QString &ActionName);
// Runs the opener; false when none is registered.
bool KvRunWindowCommand(const QString &ActionName, TfrmObject *Owner);

// Qt's own texts (the file, print, colour and font dialogs, the standard buttons) in Japanese,
// like the rest of the program.
#pragma once

// Loads Qt's Japanese translation from Qt's translation folder and installs it for the
// application; false when it is not installed (Qt's texts then stay in English).
bool KvInstallQtTranslations();

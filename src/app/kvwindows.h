// The windows the program has: each registers its commands and kinds with the main window's
// registry at start-up (the program does it once; tests that walk every window do it too).
#pragma once

void KvRegisterWindows();

// Opens a page or file with the desktop's handler (xdg-open), as an argument
// vector that no shell sees. The child is reaped in the background.
#pragma once

#include "lang/String.h"

// False when the opener cannot be started (not installed).
bool openWithDesktop(const String& target);
// The opener program; tests put a recorder or a missing program here.
void setDesktopOpener(const String& program);
String getDesktopOpener();

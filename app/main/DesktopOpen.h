// Opens a page or file with the desktop's handler (xdg-open), as an argument
// vector that no shell sees. The child is reaped in the background.
#pragma once

#include "lang/String.h"

#include <vector>

// False when the opener cannot be started (not installed).
bool openWithDesktop(const String& target);
// Starts a program with its argument vector (the first word is looked up on
// the search path) and lets it run on its own; false when it cannot start.
bool startDetached(const std::vector<String>& arguments);
// The opener program; tests put a recorder or a missing program here.
void setDesktopOpener(const String& program);
String getDesktopOpener();

// The "notepad" file action: opens a file on disk in the user's editor
// ($VISUAL, else $EDITOR, else the desktop's opener), started with an
// argument vector that no shell sees.
#pragma once

#include <vector>

#include "actions/IObjectAction.h"

// The editor's argument vector for a path: the editor variable's words,
// "--" so that the path is never read as an option, then the path; the
// desktop opener takes the path alone.
std::vector<String> notepadCommand(const String& path);

void registerNotepadAction(IActionRegistry* registry);

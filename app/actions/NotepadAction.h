// The file action "notepad": opens a file's text in the user's editor. The
// editor is $VISUAL, else $EDITOR (either may carry its own arguments,
// split as a command line), else the desktop's opener xdg-open. It starts
// from an argument vector that no shell sees and is not waited for.
#pragma once

#include <vector>

#include "lang/String.h"

class IActionRegistry;

// The argument vector that opens the path: an editor gets "--" before the
// path, so a name starting with '-' is never read as an option; xdg-open
// takes no "--", so such a relative name gets "./" in front instead.
std::vector<String> textEditorCommand(const String& visual, const String& editor, const String& path);

// Starts the editor of the current environment on the path; false when it
// could not be started.
bool openInTextEditor(const String& path);

class IObjectAction;
// The action itself (static, not counted).
IObjectAction* getNotepadAction();
// Files the action in the registry.
void registerNotepadAction(IActionRegistry* registry);

// "View As Java Class" and "Save As Java Class..." of a dialog resource:
// the Java AWT source of its template (see JavaDialogWriter).
#pragma once

#include "lang/String.h"

class DialogResource;
class OutputStream;

// Exceptions of the stream reach the caller.
void writeDialogSource(DialogResource* dialog, const String& className, OutputStream* out);
// The class is named after the file (its name without extension); false
// when the file cannot be written, and then the file is left as it was.
bool saveDialogSource(DialogResource* dialog, const String& path);

/*
 * Fetches the dialog's template and hands it, or null without a dialog, to the Java writer, either
 * on the caller's stream or through a file replacement that runs the same function.
 */
#include "winbin/dialogs/forms/DialogSource.h"

#include "io/Path.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "winbin/dialogs/JavaDialogWriter.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/res/ResourceObjects.h"

void writeDialogSource(DialogResource* dialog, const String& className, OutputStream* out) {
    SmartObject<Win32DialogTemplate> made = dialog ? dialog->getDialogTemplate() : SmartObject<Win32DialogTemplate>();
    writeDialogTemplateSource(made.get(), className, out);
}

bool saveDialogSource(DialogResource* dialog, const String& path) {
    try {
        String className = Path::getName(path);
        replaceFile(path, [&](OutputStream* out) { writeDialogSource(dialog, className, out); });
        return true;
    } catch (Throwable* e) {
        // The handler owns the thrown object and frees it; the caller learns only that saving
        // failed.
        Throwable::Delete(e);
        return false;
    }
}

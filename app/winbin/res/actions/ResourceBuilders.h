// What the resource actions need of the dialog and menu builders: a dialog
// made live as a form of the window layer, shown in a dialog window, or
// written as Java AWT source; a menu made a popup menu or written as Java
// AWT source. These are plain forms: controls are placed at their template
// positions (dialog units), menu texts lose their '&' marks and the key
// text after a tab, and texts in generated Java are escaped (quotes,
// backslashes, control characters).
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class Component;
class DialogResource;
class JFormContainer;
class Menu;
class MenuResource;
class OutputStream;

// The dialog as a form, or null when the template has no header.
SmartObject<JFormContainer> createDialogForm(DialogResource* dialog);
// Shows the form in a dialog window titled with the caption; false without one.
bool showDialogResource(DialogResource* dialog);
void writeDialogJava(DialogResource* dialog, const String& className, OutputStream* out);
// The class is named after the file; false when the file cannot be written.
bool saveDialogJava(DialogResource* dialog, const String& path);

SmartObject<Menu> createMenuPopup(MenuResource* menu);
void writeMenuJava(MenuResource* menu, const String& className, OutputStream* out);
void saveMenuJava(MenuResource* menu, const String& path);

// The text as a Java string literal, quotes included.
String javaLiteral(const String& text);

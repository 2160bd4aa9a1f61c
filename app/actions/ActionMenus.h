// What the object-action handlers of every module share: the standard items
// of their context menus, keeping those menus' states current, handing a
// command up to the object's parent, and a file's icon by its type.
#pragma once

#include "ObjectActionContext.h"

class Menu;

enum SharedCommand {
    kCommandProperties = 1100,
    kCommandViewAsText = 1101,
    kCommandViewDetached = 1102,
    kCommandDelete = 1103,
    kCommandPreviewForm = 1109,
    kCommandViewFormatted = 1110,
    kCommandSaveFormatted = 1115,
    kCommandCopy = 57634,
};

enum StandardMenuFlags {
    kMenuWithProperties = 1,
    kMenuWithDelete = 2,
};

// "View Formatted" and "Save Formatted...".
void addFormattedMenuItems(Menu* menu);
// Copy, View As Text, View Detached, then Delete and Properties... as the
// flags ask.
void addStandardMenuItems(Menu* menu, int flags);
// The actions filed with the dispatcher under a command id that take the
// context's object, after a separator: one item each, named by the action,
// answering that command.
void appendObjectActionMenus(Menu* menu, ObjectActionContext* ctx);
// Enables (states 1 and 2) and checks (state 2, check items only) every item,
// sub-menus included, by the context's dispatcher.
void updateMenuStates(Menu* menu, ObjectActionContext* ctx);
// The context menu of an object edited through a properties page: the
// standard items with "Properties..." and without "Delete", then, when asked,
// the object's action menus; states current, the context consumed.
void makePropertiesMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx, bool withActionMenus = false);
// "1100" (Properties...) and "1" are the commands such an object answers.
int propertiesCommandState(const String& command);

// Hand a command, or a state question, from the object to its parent object
// in the view, one level only.
void performParentCommand(ObjectActionContext* ctx, int command);
int getParentCommandState(ObjectActionContext* ctx, const String& command);

// The index of a file's icon in the shared image list, or -1, from its type
// record's code and flag byte (bit 1 binary, bits 3-6 the category).
int getFileTypeImageIndex(int typeCode, int typeFlags);
// The same for a type record of the file-type table; -1 without one.
class FileType;
int getFileTypeImageIndex(const FileType* type);

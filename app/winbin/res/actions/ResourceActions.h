// The object-action handlers of resource trees: every resource node can
// save or view its bytes; bitmaps are shown and saved as BMP or GIF;
// dialogs are shown live and menus as popup menus, and both, like string
// and message tables, can be viewed or saved as Java source. The commands
// are numbered 1-6 in their popup menus; a command a specific handler does
// not perform falls through to ResourceObjectActions up the class chain.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;
class OutputStream;
class ResourceObject;

class ResourceObjectActions : public ObjectActionHandler {
public:
    enum Command { kShow = 1, kConvertToGif = 2, kSaveAsBmp = 3, kTestSaveImage = 4, kSaveData = 5, kViewData = 6 };
    enum ImageIndex {
        kClosedFolder = 0, kOpenFolder = 1, kLeaf = 20, kBitmap = 76, kSpecial = 98, kMenu = 100, kDialog = 101,
        kIcon = 102, kVersion = 104, kTable = 105, kCursor = 107,
    };

    void getName(String& name, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // 1 for the commands 1 to 6, 0 for everything else.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int open) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    // Enter runs this handler's command 1.
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;
};

class BitmapResourceObjectActions : public ResourceObjectActions {
public:
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

class DialogResourceObjectActions : public ResourceObjectActions {
public:
    void getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

class MenuResourceObjectActions : public ResourceObjectActions {
public:
    void performCommand(ObjectActionContext* ctx, int command) override;
};

class StringTableResourceObjectActions : public ResourceObjectActions {
public:
    void performCommand(ObjectActionContext* ctx, int command) override;
};

// "class MyStringTable" with one String constant per text of the table
// (string or message table), its value between double quotes.
void writeStringTableJava(ResourceObject* table, OutputStream* out);

void registerResourceActions(ObjectActions* actions);

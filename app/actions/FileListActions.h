// The list nodes beside files and folders: "MyComputer" with its drives,
// filtered file collections (which show their first file's menu), "Recent
// Files" and "Modified Files" with its "Save All".
#pragma once

#include "actions/ObjectActionContext.h"

class ModifiedFiles;
class ProjectLog;

enum FileListCommand { kCommandSaveAll = 57613 };

class DiskVolumesObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

class DataFileCollectionObjectActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
};

class RecentFilesObjectActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

class ModifiedFilesObjectActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

    // Saves every entry from the last to the first, removing each; an entry
    // whose save failed stays listed.
    // Files with no place on the disk (members of archives) are not
    // written; the log, when given, says so and they stay listed.
    static void saveAll(ModifiedFiles* list, ProjectLog* log = nullptr);
};

// Binds the drive-list and collection handlers.
void registerCollectionActions(ObjectActions* actions);
// Registers the list classes and binds the recent- and modified-files
// handlers.
void registerFileListActions(ObjectActions* actions);

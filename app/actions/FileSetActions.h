// The behaviour of the file-set model's nodes in the workbench's trees and
// tables: data files (name, icon, properties, row, parsed children, menu,
// rename, delete, attributes) and folders (name with its file count, icon,
// children, menu, new folder and file, delete, file actions over the whole
// folder), the file links and virtual folders of the workspace, and the keys.
#pragma once

#include "actions/CommandMap.h"
#include "util/HashTable.h"

class DataFile;
class FileSet;
class Menu;
class NamedFileSet;

enum FileSetCommand {
    kCommandFormat = 1000,
    kCommandSaveParseFile = 1001,
    kCommandBuild = 1002,
    kCommandRun = 1005,
    kCommandClean = 1006,
    kCommandNotepad = 1007,
    kCommandViewDecompressed = 1008,
    kCommandCompress = 1009,
    kCommandConvert = 1010,
    kCommandGzip = 1011,
    kCommandTar = 1012,
    kCommandParse = 1013,
    kCommandBackup = 1014,
    kCommandGo = 1050,
    kCommandRemoveLink = 1300,
    kCommandDeleteFile = 1301,
    kCommandMakeWritable = 1302,
    kCommandMakeReadOnly = 1303,
    kCommandRemoveFolder = 1400,
    kCommandNewFile = 1407,
    kCommandNewFolder = 1408,
    kCommandDeleteDirectory = 1409,
    kCommandAddFolder = 1410,
    kCommandAddFiles = 1411,
    kCommandScanFolder = 1412,
    kCommandFind = 57636,
};

// Key codes the handlers answer.
enum FileSetKey { kKeyEnter = 10, kKeyDelete = 127, kKeyInsert = 155 };

// What the data-file and folder handlers share: the bound commands, the
// file-action name of each other command, and whether the name shows the
// folder's file count.
template <class Owner>
class FileNodeActions : public ObjectActionHandler {
public:
    // The owner binds itself to the commands once it is constructed: in
    // this constructor the object is not an Owner yet.
    explicit FileNodeActions(bool showCount) : m_bShowCount(showCount) {}
    // The file-action name of a command, empty when it has none.
    String getActionName(int command) const;

protected:
    CommandMap<Owner> m_commands;
    HashTableMapString m_actionNames;
    bool m_bShowCount;
    // Runs the command's file action on the object; false when it has none.
    bool runFileAction(ObjectActionContext* ctx, int command);
};

// A data file's name as every tree and table shows it: its display name,
// followed by " *" while the dispatcher lists it as modified (its text
// changed in an editor and not saved).
String dataFileName(ObjectActionContext* ctx);

class DataFileObjectActions : public FileNodeActions<DataFileObjectActions> {
public:
    DataFileObjectActions();

    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& result, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& result, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void expandNode(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    static void addDataFileAttributeMenuItems(Menu* menu);
    static void addStandardMenuSection(Menu* menu);
    static void buildDataFileMenu(Menu* menu, ObjectActionContext* ctx);
    // Asks, then cleans the cached results and deletes; true when deleted.
    static bool confirmDeleteFile(DataFile* file, ObjectActions* actions);
    // The column titles of data-file tables.
    static VectorObject* getColumnTitles();

private:
    void showProperties(ObjectActionContext* ctx);
    void deleteFile(ObjectActionContext* ctx);
    void makeWritable(ObjectActionContext* ctx);
    void makeReadOnly(ObjectActionContext* ctx);
    void viewDetached(ObjectActionContext* ctx);
    void viewDecompressed(ObjectActionContext* ctx);
    void formatFile(ObjectActionContext* ctx);
    SmartObject<Object> parseResult(ObjectActionContext* ctx);
};

class NamedDataFileObjectActions : public ObjectActionHandler {
public:
    NamedDataFileObjectActions();
    void getName(String& name, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override { m_commands.invoke(command, ctx); }

private:
    void removeLink(ObjectActionContext* ctx);
    CommandMap<NamedDataFileObjectActions> m_commands;
};

class FileSetObjectActions : public FileNodeActions<FileSetObjectActions> {
public:
    FileSetObjectActions();

    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    static void addFileSetAttributeMenuItems(Menu* menu);
    static void buildFileSetMenu(Menu* menu, ObjectActionContext* ctx);
    static bool confirmDeleteDirectory(FileSet* set);
    static bool performCommandOnFiles(ObjectActionContext* ctx, int command);
    static bool performCommandOnFileSets(ObjectActionContext* ctx, int command);
    // The name, followed by " (n)" when the folder, listed, holds n files.
    static String nameWithCount(FileSet* set);
    // The folder properties step: renames on OK; false when cancelled.
    static bool editFileSet(FileSet* set);

private:
    void showProperties(ObjectActionContext* ctx);
    void newFolder(ObjectActionContext* ctx);
    void newFile(ObjectActionContext* ctx);
    void deleteDirectory(ObjectActionContext* ctx);
    void viewDetached(ObjectActionContext* ctx);
};

class NamedFileSetObjectActions : public ObjectActionHandler {
public:
    NamedFileSetObjectActions();

    void getName(String& name, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = -1; }
    void performCommand(ObjectActionContext* ctx, int command) override { m_commands.invoke(command, ctx); }
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    // The filter text of the "Add Files..." dialog.
    static const String& getAddFilesFilter();
    // The virtual-folder properties step; false when cancelled.
    static bool editNamedFileSet(NamedFileSet* set);

private:
    void showProperties(ObjectActionContext* ctx);
    void newFolder(ObjectActionContext* ctx);
    void addFolder(ObjectActionContext* ctx);
    void addFiles(ObjectActionContext* ctx);
    void scanFolder(ObjectActionContext* ctx);
    void removeFolder(ObjectActionContext* ctx);
    CommandMap<NamedFileSetObjectActions> m_commands;
};

// Whether a name the user typed may name a file or folder: not empty, not
// "." or "..", without a separator. Otherwise says why and answers false.
bool checkNewNodeName(const String& name);

// Builds the handlers on the first call, registers the file-set classes and
// binds the handlers of files, folders, links, virtual folders, collections
// and drives, then those of the file lists.
void registerFileSetActions(ObjectActions* actions);

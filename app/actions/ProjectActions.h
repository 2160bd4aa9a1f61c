// The object-action handlers of the project tree: file links show whether
// their working file is read-only or checked out; projects leave their
// images to the folder handlers. Both bring the version-control context
// menus and commands; get, check out, check in and undo check out run
// through their option dialogs (RevisionCommands.h); synchronize, add label
// and view revision are shown but no handler enables them.
// A revision-engine failure inside a command is shown in a message box and
// the command ends; nothing is left half done.
#pragma once

#include "actions/CommandMap.h"
#include "actions/ObjectActionContext.h"

class ArchiveSet;
class Menu;
class ObjectActions;
class Project;
class SourceFile;

// The ids of the version-control commands, shared by menus and handlers.
enum VersionControlCommand {
    kCommandGet = 1500,
    kCommandCheckOut = 1501,
    kCommandCheckIn = 1502,
    kCommandSynchronize = 1503,
    kCommandUndoCheckOut = 1504,
    kCommandViewArchive = 1505,
    kCommandAddLabel = 1516,
    kCommandSetFileArchive = 1517,
    kCommandDeleteArchive = 1518,
    kCommandViewDiff = 1519,
    kCommandNewWorkFile = 1520,
    kCommandDeleteWorkFile = 1521,
    kCommandMoveWorkFile = 1522,
    kCommandMoveArchiveToProject = 1523,
    kCommandSetWorkingDirectory = 1600,
    kCommandAddProjectFolder = 1602,
    kCommandMoveArchivesToFolder = 1603,
    kCommandNewProjectFolder = 1604,
    kCommandNewFileLink = 1605,
    kCommandAddFileLink = 1606,
    kCommandAddArchives = 1607,
    kCommandScanFolderDirectory = 1608,
    kCommandCreateArchiveDirectories = 1610,
    kCommandShowStatusView = 1611,
    kCommandShowLabelView = 1612,
    kCommandDeleteProjectDirectory = 1613,
    kCommandSetArchiveSet = 1614,
    kCommandTestArchive = 1802,
    kCommandViewRevision = 1806,
};

class SourceFileObjectActions : public ObjectActionHandler {
public:
    static constexpr int kWritableImage = 3;
    static constexpr int kReadOnlyImage = 4;
    static constexpr int kCheckedOutImage = 33;

    static constexpr int kRemove = 1300;
    static constexpr int kViewDiff = kCommandViewDiff;
    static constexpr int kMoveArchiveToProject = kCommandMoveArchiveToProject;
    static constexpr int kTestArchive = kCommandTestArchive;
    static constexpr int kDeleteKey = 127;

    SourceFileObjectActions();

    // Named as every linked file is: " *" marks a text changed in an editor.
    void getName(String& name, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    // "New" only without a working file, "Delete" only with one.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // 4 read-only or 3 writable, with 33 in the upper half when checked out;
    // a plain writable file is left to the data-file handlers (-1).
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    // Delete removes the link (1300) through the dispatcher.
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    // "File has not changed" when the working file equals the latest
    // revision; else the edit script in a viewer titled with the path.
    void viewDiff(ObjectActionContext* ctx);
    void moveArchiveToProject(ObjectActionContext* ctx);
    void testArchive(ObjectActionContext* ctx);
    void editProperties(ObjectActionContext* ctx);
    void moveWorkFileToProject(ObjectActionContext* ctx);
    void setFileArchive(ObjectActionContext* ctx);
    void viewArchive(ObjectActionContext* ctx);
    void deleteArchive(ObjectActionContext* ctx);
    // An empty working file where the link points, named after the link
    // when it has no file name yet.
    void newWorkFile(ObjectActionContext* ctx);
    void deleteWorkFile(ObjectActionContext* ctx);

private:
    CommandMap<SourceFileObjectActions> m_commands;
};

class ProjectObjectActions : public ObjectActionHandler {
public:
    static constexpr int kNewFolder = kCommandNewProjectFolder;
    static constexpr int kMoveArchivesToFolder = kCommandMoveArchivesToFolder;
    static constexpr int kCreateArchiveDirectories = kCommandCreateArchiveDirectories;
    static constexpr int kShowStatusView = kCommandShowStatusView;
    static constexpr int kInsertKey = 155;

    ProjectObjectActions();

    void getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    // Insert makes a new folder (1604).
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    // The project's archive folders, made where missing; with the recursive
    // flag those of every sub-folder too.
    void createArchiveDirectories(ObjectActionContext* ctx);
    // The archive folder and every file's archive follow the project.
    void moveArchivesToFolder(ObjectActionContext* ctx);
    // "Status view of <project>": the six status collections, recursively.
    void showStatusView(ObjectActionContext* ctx);
    // "Label view of <project>": the symbolic names of its archives.
    void showLabelView(ObjectActionContext* ctx);
    void editProperties(ObjectActionContext* ctx);
    void newFolder(ObjectActionContext* ctx);
    void newFileLink(ObjectActionContext* ctx);
    void addFolder(ObjectActionContext* ctx);
    void addFileLink(ObjectActionContext* ctx);
    void scanFolder(ObjectActionContext* ctx);
    void setWorkingDirectory(ObjectActionContext* ctx);
    void setArchiveSet(ObjectActionContext* ctx);
    void addArchives(ObjectActionContext* ctx);

private:
    CommandMap<ProjectObjectActions> m_commands;
};

// The property dialogs, applied on OK; false (and nothing changed) on Cancel.
bool editProjectProperties(Project* project);
bool editSourceFileProperties(SourceFile* file);
// Links the project to the archive folder and builds the project's folders
// and file links after the archive folder's, making the working folders.
void mirrorArchiveSet(Project* project, ArchiveSet* folder);

// Builds the two handlers on the first call; each call registers the
// project classes with their fields and puts the handlers for Project and
// SourceFile into the dispatcher.
void registerProjectActions(ObjectActions* actions);

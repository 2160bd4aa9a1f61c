// The object-action handlers of the project tree: file links show whether
// their working file is read-only or checked out; projects leave their
// images to the folder handlers. The version-control commands join their
// command maps with the archive servers.
#pragma once

#include "actions/CommandMap.h"
#include "actions/ObjectActionContext.h"

class ObjectActions;

class SourceFileObjectActions : public ObjectActionHandler {
public:
    static constexpr int kWritableImage = 3;
    static constexpr int kReadOnlyImage = 4;
    static constexpr int kCheckedOutImage = 33;

    // Commands of a file link.
    static constexpr int kRemove = 1300;
    static constexpr int kViewDiff = 1519;
    static constexpr int kMoveArchiveToProject = 1523;
    static constexpr int kTestArchive = 1802;
    static constexpr int kDeleteKey = 127;

    SourceFileObjectActions();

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

private:
    CommandMap<SourceFileObjectActions> m_commands;
};

class ProjectObjectActions : public ObjectActionHandler {
public:
    static constexpr int kNewFolder = 1604;
    static constexpr int kMoveArchivesToFolder = 1603;
    static constexpr int kCreateArchiveDirectories = 1610;
    static constexpr int kShowStatusView = 1611;
    static constexpr int kInsertKey = 155;

    ProjectObjectActions();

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

private:
    CommandMap<ProjectObjectActions> m_commands;
};

// Builds the two handlers on the first call; each call registers the
// project classes with their fields and puts the handlers for Project and
// SourceFile into the dispatcher.
void registerProjectActions(ObjectActions* actions);

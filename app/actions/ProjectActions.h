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

    SourceFileObjectActions() : m_commands(this) {}

    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // 4 read-only or 3 writable, with 33 in the upper half when checked out;
    // a plain writable file is left to the data-file handlers (-1).
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

private:
    CommandMap<SourceFileObjectActions> m_commands;
};

class ProjectObjectActions : public ObjectActionHandler {
public:
    ProjectObjectActions() : m_commands(this) {}

    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

private:
    CommandMap<ProjectObjectActions> m_commands;
};

// Builds the two handlers on the first call; each call registers the
// project classes with their fields and puts the handlers for Project and
// SourceFile into the dispatcher.
void registerProjectActions(ObjectActions* actions);

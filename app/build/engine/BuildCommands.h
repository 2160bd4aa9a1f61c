// The build commands of the build tree: build (with or without the projects
// a project depends on), stop, clean, run and debug, on a target or a
// project. A build runs on a worker thread under a timed log entry
// "build <name>"; clean and run run at once on the calling thread.
//
// At most one build runs at a time: starting one is a test-and-set of
// s_building, and the build commands are disabled while it is set. A stop
// pressed after the start and before the thread runs is kept.
#pragma once

#include "actions/ObjectActionContext.h"
#include "core/Class.h"
#include "larkwin/Events.h"

class ObjectActions;

// Starts the build of the context's object (a target, or a project with
// the settings' current configuration) on its own thread; false, starting
// nothing, while another build runs.
bool startBuild(ObjectActionContext* ctx, bool withDependencies);
// The build thread's body.
void runBuild(ObjectActionContext* ctx, bool withDependencies);
// Start the program the target or the project builds.
void runTarget(ObjectActionContext* ctx);
void runProject(ObjectActionContext* ctx);
// Deletes what a build of the target made, logging each file.
void cleanTarget(ObjectActionContext* ctx);
// No native debugger exists for C++ programs: the context stays unconsumed.
void startDebug(ObjectActionContext* ctx);

// The "Stop Build" command (1003): enabled while a build runs.
class Action_StopBuild : public WithInterfaces<CodeObject, ActionListenerEx> {
    LARK_DECLARE_CLASS(Action_StopBuild)
    LARK_DECLARE_INTERFACE_MAP()
public:
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override;
};

// The commands of a target: Build, Build (selection only), Run, Clean and
// Properties; its icon and menu.
class BuildTargetObjectActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 44; }
    void performCommand(ObjectActionContext* ctx, int command) override;
};

// The commands of a project: Build, Build (selection only), Run and Go,
// and the tree's editing commands; its icon, children and menu.
class BuildProjectObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 50; }
    void performCommand(ObjectActionContext* ctx, int command) override;
};

// The target options dialog the Properties command opens; set by the
// dialog's own registration.
void setTargetOptionsOpener(void (*open)(ObjectActionContext* ctx));

// Puts the target and project handlers into the dispatcher and files the
// stop command under "1003".
void registerBuildActions(ObjectActions* actions);

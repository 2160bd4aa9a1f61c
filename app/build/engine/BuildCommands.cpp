/*
 * Carries out the build, stop, clean, run and debug commands for targets and projects and tells
 * menus which of them are available. The two handlers turn a command number into a call of the
 * functions above them; a build goes through startBuild to a worker thread running runBuild, which
 * drives a CppBuildEngine and logs a timed entry. Two flags are shared between threads: s_building
 * marks a build in progress, and s_stopBuild carries the stop request to it. registerBuildActions
 * must run before the dispatcher can reach any of this.
 */
#include "build/engine/BuildCommands.h"

#include <cstdlib>

#include "actions/ActionThread.h"
#include "actions/ObjectActions.h"
#include "build/cpp/CppCompilerPages.h"
#include "build/cpp/CppLinkerPages.h"
#include "build/cpp/CppSettingsActions.h"
#include "build/cpp/CppTargetOptions.h"
#include "build/engine/BuildTreeActions.h"
#include "build/engine/CppBuildEngine.h"
#include "filesets/FileSet.h"
#include "io/Path.h"
#include "larkwin/Menu.h"
#include "resources/CommandIds.h"

LARK_IMPLEMENT_CLASS(Action_StopBuild, CodeObject)

LARK_BEGIN_INTERFACE_MAP(Action_StopBuild, CodeObject)
LARK_INTERFACE(Action_StopBuild, ActionListener)
LARK_INTERFACE(Action_StopBuild, ActionListenerEx)
LARK_END_INTERFACE_MAP()

namespace BuildCommandsLocal {
namespace {

// The states the handlers answer for commands they know; 0 is the answer for a command they don't.
constexpr int kStateEnabled = 1;
constexpr int kStateDisabled = 3;

// Null until setTargetOptionsOpener is called; Properties then opens nothing but still counts as
// handled.
void (*s_openTargetOptions)(ObjectActionContext*) = nullptr;

// The body of one build thread: the flag it was started with.
class BuildRun : public CodeObject {
public:
    // The thread operation receives just the context, so the flag travels in this object.
    explicit BuildRun(bool withDependencies) : m_withDependencies(withDependencies) {}
    void run(ObjectActionContext* ctx) { runBuild(ctx, m_withDependencies); }

private:
    bool m_withDependencies;
};

// Clears s_building however the build ends, and when a build could not
// be started.
class BuildingScope {
public:
    // Dismissing hands the duty of clearing the flag to someone else; startBuild does so once the
    // thread has started.
    ~BuildingScope() {
        if (m_armed) s_building.store(false);
    }
    void dismiss() { m_armed = false; }

private:
    bool m_armed = true;
};

// A target whose project can be built: a project with groups, or one read
// from a file (its folder is built); a template has neither.
BuildProject* usableProject(BuildTarget* target) {
    // A null target, or one whose parent is not a project, gives null. A project that has a parent
    // passes even with no groups; one without a parent needs at least one.
    BuildProject* project = target ? asKind<BuildProject>(target->getParent()) : nullptr;
    if (!project || (!project->getParent() && project->getGroupCount() == 0)) return nullptr;
    return project;
}

// Text that doesn't start with a number gives 0, which falls to the default case of the switches.
int commandOf(const String& text) { return std::atoi(text.c_str()); }

void startProgram(const String& path) {
    // An empty path means no program is known, and nothing is started.
    if (path.isEmpty()) return;
    std::vector<String> arguments(1, path);
    Runtime::getRuntime()->exec(arguments, Path::getPath(path));
}

LogContext topLevelLog(ObjectActionContext* ctx) {
    // The project log comes first, then the context's own log, then an empty LogContext, so
    // callers can log without testing for null.
    if (ctx->m_pActions) return LogContext(ctx->m_pActions->getProjectLog());
    return ctx->m_pLog ? *ctx->m_pLog : LogContext();
}

}  // namespace
}  // namespace BuildCommandsLocal

// Claims s_building in one atomic step, so of two simultaneous calls one gets true and the other
// returns false without touching the running build or its stop flag.
bool startBuild(ObjectActionContext* ctx, bool withDependencies) {
    bool idle = false;
    if (!s_building.compare_exchange_strong(idle, true)) return false;
    BuildCommandsLocal::BuildingScope notStarted;
    // Cleared here and not in runBuild: a stop pressed before the thread gets going would
    // otherwise be wiped out.
    s_stopBuild.store(false);
    SmartObject<BuildCommandsLocal::BuildRun> run = makeObject<BuildCommandsLocal::BuildRun>(withDependencies);
    SmartObject<ActionThread> thread = makeObject<ActionThread>(run.get(), ActionThread::operation(&BuildCommandsLocal::BuildRun::run));
    thread->start(ctx);
    // From here runBuild's own scope clears the flag. Without this call, returning would mark the
    // build as ended while the thread still works; if an exception leaves before this point, the
    // flag is released.
    notStarted.dismiss();
    return true;
}

// The context's object decides what is built: a target is built in its parent project, while a
// project is passed to the engine with a null target. An object that is neither leaves a timed log
// entry and builds nothing.
void runBuild(ObjectActionContext* ctx, bool withDependencies) {
    // Covers the ways out that miss the explicit reset below, such as an exception from the
    // engine.
    BuildCommandsLocal::BuildingScope building;
    BuildTarget* target = asKind<BuildTarget>(ctx->m_pObject);
    BuildProject* project = target ? asKind<BuildProject>(target->getParent()) : asKind<BuildProject>(ctx->m_pObject);
    // Set just for a project without a parent, selected as a whole, whose context parent is a file
    // set. The engine gets it as the folder to build, and its directory names the log entry: a
    // folder "C:/work/app" gives "build app".
    FileSet* folder = !target && project && !project->getParent() ? asKind<FileSet>(ctx->m_pParent) : nullptr;
    String name = folder ? Path::getFileName(folder->m_strDirName) : project ? project->m_name : String();
    SmartObject<TimeLogItem> entry = makeObject<TimeLogItem>(String("build ") + name);
    entry->start();
    // The entry goes along with the log, so what the engine reports is tied to this build.
    LogContext log = ctx->m_pActions ? LogContext(ctx->m_pActions->getProjectLog(), entry.get())
                                     : LogContext(BuildCommandsLocal::topLevelLog(ctx), entry.get());
    if (project) {
        CppBuildEngine engine;
        engine.setProject(project, log);
        engine.setBuildDependencies(withDependencies);
        engine.build(target, folder);
    }
    // The refresh that follows must see the build ended.
    s_building.store(false);
    entry->stop();
    // Sent after stop(), so whoever shows the entry sees it finished.
    log.fireItemChanged(entry.get());
    if (ctx->m_pActions) ctx->m_pActions->postUpdate();
}

void cleanTarget(ObjectActionContext* ctx) {
    BuildTarget* target = asKind<BuildTarget>(ctx->m_pObject);
    BuildProject* project = target ? asKind<BuildProject>(target->getParent()) : nullptr;
    // The engine needs the target's project; a context object that is not a target, or a target
    // outside a project, cleans nothing.
    if (!project) return;
    CppBuildEngine engine;
    engine.setProject(project, BuildCommandsLocal::topLevelLog(ctx));
    engine.clean(target);
}

// Silent when the target has no output path, unlike runProject, which logs a message.
void runTarget(ObjectActionContext* ctx) { BuildCommandsLocal::startProgram(getTargetOutputPath(asKind<BuildTarget>(ctx->m_pObject))); }

void runProject(ObjectActionContext* ctx) {
    // The context's parent goes along because the project object alone may not tell which program
    // to run.
    String path = getRunPath(ctx->m_pObject, ctx->m_pParent);
    if (path.isEmpty()) {
        if (ctx->m_pLog) ctx->m_pLog->addText(String("Unknown target"));
        return;
    }
    BuildCommandsLocal::startProgram(path);
}

// The debugger of the current toolchain is whatever class of that name the
// program registered; a debugger is a thread started with the context. The
// program registers none of its own, so the command does nothing unless a
// module has filed one.
void startDebug(ObjectActionContext* ctx) {
    // A temporary engine is made just to ask for the class name; no project is set on it.
    String className = CppBuildEngine().getDebuggerClassName();
    SmartObject<Object> instance = globalRuntime()->createObject(className);
    // Null both when no object was created and when the class is not an ActionThread; the context
    // then stays unconsumed.
    ActionThread* debugger = dynamic_cast<ActionThread*>(instance.get());
    if (!debugger) return;
    debugger->start(ctx);
    ctx->m_flags = ObjectActionContext::kConsumed;
}

void setTargetOptionsOpener(void (*open)(ObjectActionContext* ctx)) { BuildCommandsLocal::s_openTargetOptions = open; }

// Action_StopBuild

void Action_StopBuild::actionPerformed(ActionEvent*) {
    // A stop with no build running is ignored.
    if (s_building.load()) s_stopBuild.store(true);
}

int Action_StopBuild::getState(const String&) { return s_building.load() ? BuildCommandsLocal::kStateEnabled : BuildCommandsLocal::kStateDisabled; }

// Target commands

void BuildTargetObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    menu = getTargetMenu(ctx);
}

// Build needs a usable project and no build in progress. Run needs just the usable project, so it
// stays available during a build, and Clean looks at the build flag alone.
int BuildTargetObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    BuildTarget* target = asKind<BuildTarget>(ctx->m_pObject);
    switch (BuildCommandsLocal::commandOf(command)) {
        case CommandId::kBuild:
        case CommandId::kBuildSelectionOnly:
            return s_building.load() || !BuildCommandsLocal::usableProject(target) ? BuildCommandsLocal::kStateDisabled : BuildCommandsLocal::kStateEnabled;
        case CommandId::kRun: return BuildCommandsLocal::usableProject(target) ? BuildCommandsLocal::kStateEnabled : BuildCommandsLocal::kStateDisabled;
        case CommandId::kClean: return s_building.load() ? BuildCommandsLocal::kStateDisabled : BuildCommandsLocal::kStateEnabled;
        case CommandId::kProperties: return BuildCommandsLocal::kStateEnabled;
        default: return 0;
    }
}

// Known commands are consumed whatever their outcome, even when startBuild returns false because
// another build runs; unknown ones are left for other handlers.
void BuildTargetObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    switch (command) {
        case CommandId::kBuild: startBuild(ctx, true); break;
        case CommandId::kBuildSelectionOnly: startBuild(ctx, false); break;
        case CommandId::kRun: runTarget(ctx); break;
        case CommandId::kClean: cleanTarget(ctx); break;
        case CommandId::kProperties:
            if (BuildCommandsLocal::s_openTargetOptions) BuildCommandsLocal::s_openTargetOptions(ctx);
            break;
        default: return;
    }
    ctx->setConsumed();
}

// Project commands

bool BuildProjectObjectActions::hasChildren(ObjectActionContext* ctx) {
    BuildProject* project = asKind<BuildProject>(ctx->m_pObject);
    if (!project) return false;
    // Consumed even when the answer is false: a project without children is a final answer.
    ctx->setConsumed();
    return hasProjectChildren(project);
}

void BuildProjectObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    BuildProject* project = asKind<BuildProject>(ctx->m_pObject);
    if (!project) return;
    children = getProjectChildren(project);
    ctx->setConsumed();
}

void BuildProjectObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    menu = getProjectMenu(ctx);
}

// With a selected item only Delete is answered (by the tree's editing).
int BuildProjectObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    int id = BuildCommandsLocal::commandOf(command);
    if (ctx->m_pChild) return getProjectEditState(id, ctx);
    switch (id) {
        case CommandId::kBuild:
        case CommandId::kRun:
        case CommandId::kBuildSelectionOnly:
        // While a build runs the answer is 0, not kStateDisabled as in the target handler.
        case CommandId::kGo: return s_building.load() ? 0 : BuildCommandsLocal::kStateEnabled;
        default: return getProjectEditState(id, ctx);
    }
}

void BuildProjectObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    // A command handed up from a selected item is the tree's alone.
    if (performProjectEdit(ctx, command) || ctx->m_pChild) return;
    switch (command) {
        case CommandId::kBuild: startBuild(ctx, true); break;
        case CommandId::kBuildSelectionOnly: startBuild(ctx, false); break;
        case CommandId::kRun: runProject(ctx); break;
        // Returns instead of breaking because startDebug marks the context consumed itself, and
        // just when a debugger was started.
        case CommandId::kGo: startDebug(ctx); return;
        default: return;
    }
    ctx->setConsumed();
}

void registerBuildActions(ObjectActions* actions) {
    // Made once, however often this function is called, and never deleted, since the dispatcher is
    // given plain pointers to both handlers.
    static BuildTargetObjectActions* s_targets = new BuildTargetObjectActions;
    static BuildProjectObjectActions* s_projects = new BuildProjectObjectActions;
    // Lives as long as the process, let go at its end: the dispatcher keeps
    // a plain pointer.
    static SmartObject<Action_StopBuild> s_stop = makeObject<Action_StopBuild>();
    // The option pages of a target can be made by name.
    registerCppCompilerPageClasses();
    registerCppLinkerPageClasses();
    registerTargetOptionsDialog();
    registerBuildTreeActions(actions);
    registerCppSettingsActions(actions);
    // Tested this late so that the page and dialog classes are registered even without a
    // dispatcher.
    if (!actions) return;
    // Handlers are filed by class, so the dispatcher finds one from the class of the selected
    // object.
    actions->put(&BuildTarget::s_class, s_targets);
    actions->put(&BuildProject::s_class, s_projects);
    // The cast picks the listener interface inside the object, which is what a named action is
    // filed as.
    actions->putNamedAction(String::valueOf(static_cast<int>(CommandId::kStopBuild)),
                            static_cast<ActionListenerEx*>(s_stop.get()));
}

#include "build/java/JavaFileActions.h"

#include <sys/stat.h>

#include "actions/ActionThread.h"
#include "actions/IObjectAction.h"
#include "actions/LogItems.h"
#include "build/JavaSettings.h"
#include "build/java/JavaLogItems.h"
#include "build/java/JdkTools.h"
#include "debug/JavaThreadData.h"
#include "filesets/FileSet.h"
#include "io/Path.h"
#include "io/Stream.h"
#include "lang/Number.h"

LARK_IMPLEMENT_CLASS(JavaCompileAction, FileActionImpl)
LARK_IMPLEMENT_CLASS(JavaRunAction, FileActionImpl)

namespace JavaFileActionsLocal {
namespace {

constexpr int kBuilt = 0;
constexpr int kFailed = 1;

DataFile* dataFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

LogContext logOf(ObjectActionContext* ctx) { return ctx && ctx->m_pLog ? *ctx->m_pLog : LogContext(); }

void logFailedStart(const LogContext& log) { LogContext(log).addText(String("\tFailed")); }

// The program's lines into the log; a program that printed a control
// character ends the reading there. Nobody types into a run, so its
// input ends at once: a program that reads it sees the end instead of
// waiting forever.
void readProgramOutput(Process* process, const LogContext& log) {
    if (OutputStream* input = process->getOutputStream()) input->close();
    InputStream* out = process->getInputStream();
    if (out) parseJavacOutput(out, log);
}

// The class path goes to the child alone, as its CLASSPATH, and the
// command line stays the settings' own (a class folder whose name holds a
// ':' is the working folder instead, named ".").
ProcessPtr startJavaProgram(const String& className, const DataFile* file) {
    JdkCommand command = makeJavaRunCommand(getJavaRunSettings(), className);
    if (!command.setsClassPath && getJavaRunSettings()->m_strClassPath.isEmpty())
        useClassFolder(command, getRunClassFolder(file));
    return startJdkCommand(command);
}

// The registry's timing entry of the run was stopped when the run's
// thread had started; the run lasts as long as the program, so the entry
// is stamped again once the program's output has ended, and redrawn.
void stopRunTiming(const LogContext& log) {
    auto* timing = dynamic_cast<TimeLogItem*>(log.getParent());
    if (!timing) return;
    timing->stop();
    LogContext(log).fireItemChanged(timing);
}

bool isDiskFolder(const String& path) {
    struct stat info;
    return !path.isEmpty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace
}  // namespace JavaFileActionsLocal

String getDiskFolder(const DataFile* file) {
    String folder = file ? file->getParentPath() : String();
    return JavaFileActionsLocal::isDiskFolder(folder) ? folder : String();
}

String getRunClassFolder(const DataFile* file) {
    if (!file) return String();
    const String& compiled = getJavaCompileSettings()->m_strClassPath;
    if (file->getTypeCode() == kJavaSourceTypeCode && !compiled.isEmpty()) return compiled;
    return getDiskFolder(file);
}

int compileJavaFile(const String& path, const LogContext& log) {
    ProcessPtr process = execJavaCompiler(path);
    if (!process) {
        JavaFileActionsLocal::logFailedStart(log);
        return JavaFileActionsLocal::kFailed;
    }
    int errorItems = 0;
    InputStream* out = process->getInputStream();
    if (out) parseJavacOutput(out, log, &errorItems);
    int exitCode = process->waitFor();
    return errorItems > 0 || exitCode != 0 ? JavaFileActionsLocal::kFailed : JavaFileActionsLocal::kBuilt;
}

// ---------------------------------------------------------------------------
// build

JavaCompileAction::JavaCompileAction(IActionRegistry* registry) : FileActionImpl(registry) { m_name = "build"; }

SmartObject<Object> JavaCompileAction::getOptions() { return SmartObject<Object>(getJavaCompileSettings()); }

int32_t JavaCompileAction::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = JavaFileActionsLocal::dataFileOf(ctx);
    return file && file->getTypeCode() == kJavaSourceTypeCode ? 1 : 0;
}

void JavaCompileAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = JavaFileActionsLocal::dataFileOf(ctx);
    if (!file) return;
    int built = compileJavaFile(file->getPath(), JavaFileActionsLocal::logOf(ctx));
    ctx->setConsumed();
    result = SmartObject<Object>(makeObject<Integer>(built).get());
}

// ---------------------------------------------------------------------------
// run

JavaRunAction::JavaRunAction(IActionRegistry* registry) : FileActionImpl(registry) { m_name = "run"; }

SmartObject<Object> JavaRunAction::getOptions() { return SmartObject<Object>(getJavaRunSettings()); }

int32_t JavaRunAction::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = JavaFileActionsLocal::dataFileOf(ctx);
    if (!file) return 0;
    int code = file->getTypeCode();
    return code == kHtmlTypeCode || code == kJavaSourceTypeCode || code == kJavaClassTypeCode ? 1 : 0;
}

void JavaRunAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    SmartObject<ActionThread> thread = makeObject<ActionThread>(this, ActionThread::operation(&JavaRunAction::runJavaFile));
    thread->start(ctx);
    ctx->setConsumed();
}

// A class or source runs under its class name, the file's name without its
// extension; a page is shown from its folder, and its viewer's output is
// not read.
void JavaRunAction::runJavaFile(ObjectActionContext* ctx) {
    DataFile* file = JavaFileActionsLocal::dataFileOf(ctx);
    if (!file) return;
    LogContext log = JavaFileActionsLocal::logOf(ctx);
    int code = file->getTypeCode();
    if (code == kJavaSourceTypeCode || code == kJavaClassTypeCode) {
        ProcessPtr process = JavaFileActionsLocal::startJavaProgram(Path::getName(file->m_strFileName), file);
        if (!process) JavaFileActionsLocal::logFailedStart(log);
        else JavaFileActionsLocal::readProgramOutput(process.get(), log);
        JavaFileActionsLocal::stopRunTiming(log);
        return;
    }
    FileSet* folder = file->getParent();
    ProcessPtr viewer = execAppletViewer(file->toString(), folder ? folder->getPath() : String());
    if (!viewer) JavaFileActionsLocal::logFailedStart(log);
}

// ---------------------------------------------------------------------------
// Registration

namespace JavaFileActionsLocal {
namespace {

// Static objects, gone at process end: the registry holds them unowned, and a
// run's thread may still use its action while the program exits.
JavaCompileAction& buildAction(IActionRegistry* registry) {
    static JavaCompileAction s_action(registry);
    return s_action;
}

JavaRunAction& runAction(IActionRegistry* registry) {
    static JavaRunAction s_action(registry);
    return s_action;
}

}  // namespace
}  // namespace JavaFileActionsLocal

void registerJavaBuildAction(IActionRegistry* registry) {
    JavaCompileAction& action = JavaFileActionsLocal::buildAction(registry);
    if (registry) registry->addAction(&action);
}

// Each start-up files the action anew.
void unregisterJavaBuildAction(IActionRegistry* registry) {
    if (registry) registry->removeAction(&JavaFileActionsLocal::buildAction(registry));
}

void registerJavaTools(IActionRegistry* registry) {
    registerJavaSettingsClasses();
    registerJavaLogItemClasses();
    registerJavaThreadDataClass();
    JavaRunAction& action = JavaFileActionsLocal::runAction(registry);
    if (registry) registry->addAction(&action);
}

void unregisterJavaTools(IActionRegistry* registry) {
    if (registry) registry->removeAction(&JavaFileActionsLocal::runAction(registry));
}

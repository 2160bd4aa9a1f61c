// The Java file actions: "build" compiles a ".java" file with javac on the
// calling thread and answers 0 or 1; "run" runs a ".java" or ".class" file
// with java, or shows an ".html", ".htm" or ".aspx" page with the applet
// viewer, on a thread of its own. Their options are the JDK settings. The
// compiler's and the program's lines go to the action's log position.
#pragma once

#include "actions/FileActions.h"

class DataFile;
class LogContext;

// Type codes of the files the actions take.
constexpr int kJavaSourceTypeCode = 5;
constexpr int kJavaClassTypeCode = 6;
constexpr int kHtmlTypeCode = 19;

class JavaCompileAction : public FileActionImpl {
    LARK_DECLARE_CLASS(JavaCompileAction)
public:
    JavaCompileAction() {}
    explicit JavaCompileAction(IActionRegistry* registry);

    SmartObject<Object> getOptions() override;
    int32_t appliesTo(ObjectActionContext* ctx) override;
    // An Integer: 0 built, 1 failed.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
};

class JavaRunAction : public FileActionImpl {
    LARK_DECLARE_CLASS(JavaRunAction)
public:
    JavaRunAction() {}
    explicit JavaRunAction(IActionRegistry* registry);

    SmartObject<Object> getOptions() override;
    int32_t appliesTo(ObjectActionContext* ctx) override;
    // Starts the worker thread; no result.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // The worker thread's body.
    void runJavaFile(ObjectActionContext* ctx);
};

// The folder on disk that holds the file: a link's own folder, not the
// virtual folder of the workspace that shows it; empty when the file lies
// in no folder on disk (inside an archive, say).
String getDiskFolder(const DataFile* file);
// Where java finds the class of a source or class file when the run
// settings name no class path: javac wrote a source's class into the
// compiler's class path, or beside the source when that is empty too; a
// class file lies in its own folder.
String getRunClassFolder(const DataFile* file);

// Compiles the source into the log: 1 when javac could not start, logged
// an error or exited with a nonzero status; 0 otherwise. Returns when the
// compiler has ended.
int compileJavaFile(const String& path, const LogContext& log);

// Files the build action.
void registerJavaBuildAction(IActionRegistry* registry);
// At exit: takes the build action out of the registry; the next start-up
// files it again.
void unregisterJavaBuildAction(IActionRegistry* registry);
// Enters the JDK settings and the Java log entries in the class registry
// and files the run action.
void registerJavaTools(IActionRegistry* registry);
// At exit: takes the run action out of the registry.
void unregisterJavaTools(IActionRegistry* registry);

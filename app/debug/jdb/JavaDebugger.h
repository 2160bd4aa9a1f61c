// Debugs a Java program by driving the JDK's console debugger jdb as a
// child process. Its thread waits for jdb's first prompt, sets the
// breakpoints kept in the debugger model, starts the program with "run" and
// then reads jdb's output line by line: stops become log entries with a
// SuspendedState and reach the debug panes through the listener. The panes
// step, continue, break, stop and ask for the call stack, threads, locals,
// loaded classes and values through IDebugger; each becomes a jdb command
// whose reply lines are read into the debugger model's records.
//
// Names and expressions go to jdb as part of one command line: one that
// holds a line end is refused, so nothing typed can add a command.
#pragma once

#include <atomic>

#include "DebuggerImpl.h"
#include "debug/ObjectDebugger.h"
#include "core/Uncounted.h"

class IActionRegistry;

class JavaDebugger : public WithInterfaces<DebuggerImpl, IDebugger> {
    LARK_DECLARE_CLASS(JavaDebugger)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JavaDebugger();
    ~JavaDebugger() override;

    // A started debugger for the context's file; the context is marked handled.
    static SmartObject<JavaDebugger> create(ObjectActionContext* ctx);

    void run() override;
    bool startProcess() override;
    void onEventLine(LogContext* ctx, const String& line) override;
    // Keeps jdb's answer that a frame has no `this` out of the log; in the
    // answer to "run", a stop is read as the stop it is.
    void onQueryLine(LogContext* ctx, const String& line) override;

    // The thread body.
    void threadMain(ObjectActionContext* ctx);
    void setInitialBreakpoints();
    void runProgram();
    // Unless finished: "quit" to jdb, once.
    void quit();
    void addStopLine(LogContext* ctx, const String& line);
    // Leaves the stop's location in text, logging the program's output that
    // came before it; false when a line without end came first.
    bool takeStopLocation(LogContext* ctx, String& text);

    // --- IDebugger ----------------------------------------------------------------------------
    String getName() override { return DebuggerImpl::getName(); }
    uint32_t getFlags() override { return DebuggerImpl::getFlags(); }
    void showConsole() override { DebuggerImpl::showConsole(); }
    void setListener(IDebuggerListener* listener) override { DebuggerImpl::setListener(listener); }
    void removeListener(IDebuggerListener* listener) override { DebuggerImpl::removeListener(listener); }
    bool isSuspended() override { return DebuggerImpl::isSuspended(); }
    bool isFinished() override { return DebuggerImpl::isFinished(); }
    SmartObject<Object> getCallStack() override;
    SmartObject<Object> getLocals() override;
    SmartObject<Object> getClasses() override;
    SmartObject<Object> getRegisters() override { return SmartObject<Object>(); }
    SmartObject<Object> evaluate(const String& expression) override;
    void expandVariable(VarDataObject* variable) override;
    bool readMemory(uint32_t, int, uint8_t*) override { return false; }
    void moveStackFrame(int n) override;
    SmartObject<Object> getThreads() override;
    ThreadData* getActiveThread() override { return nullptr; }
    void setActiveThread(ThreadData*) override {}
    void suspendThread(ThreadData*) override {}
    void resumeThread(ThreadData*) override {}
    void terminateThread(ThreadData*) override {}
    void setBreakpoint(const String& objectName, int line) override;
    void clearBreakpoint(const String& objectName, int line) override;
    void stepOver() override;
    void stepOut() override;
    void stepInto() override;
    void runToLocation(const String&, int) override { resume(); }
    void resume() override;
    void breakExecution() override;
    void stop() override { quit(); }

    String getMainClass() const { return m_mainClass; }

private:
    // Under the monitor: logs the text and sends the command.
    void command(const char* logText, const char* text, bool runs);
    void breakpointCommand(const char* logText, const char* command, const String& objectName, int line);
    // The texts of the reply's entries.
    static std::vector<String> replyLines(VectorObject* entries);
    // Fills the threads' priorities from what the stopped program says.
    void addThreadPriorities(VectorObject* threads);

    String m_mainClass;
    // What a dump of `this` under way has heard; used under the monitor.
    enum class ThisDump { kNone, kAsked, kAbsent };
    ThisDump m_thisDump = ThisDump::kNone;
    // The answer to "run" is being read; the debugger's thread only.
    bool m_readingRunAnswer = false;
};

// The Java debugger that exists now, or none; not counted.
JavaDebugger* getActiveJavaDebugger();

class IObjectAction;
// The file action "debug": offered for Java sources and classes while no
// Java debugger exists; it starts one.
IObjectAction* getJavaDebugAction();

// The class, its interface map and the file action "debug".
void registerJavaDebugAction(IActionRegistry* registry);
// At exit: a Java debugger still running is asked to quit, and "debug"
// leaves the registry, which the next start-up files it with again.
void unregisterJavaDebugAction(IActionRegistry* registry);

// Starts jdb for the class with the source folder, or none.
ProcessPtr startJavaDebuggerProgram(const String& className, const String& sourcePath);

// What the workbench knows about debugging whatever debugger runs: the
// breakpoints the user set, file by file; named string lists that the
// debugger panes keep from one run to the next; and the debugger running
// now. One process-wide ObjectDebugger holds it; it is a settings object of
// the module registry, so breakpoints and lists are saved at exit and are
// back at the next start.
//
// The panes and editors drive the running debugger through IDebugger and
// hear from it through its one IDebuggerListener, which is called on the
// debugger's own thread.
#pragma once

#include "core/Class.h"
#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

class HashTableString;
class ThreadData;
class VarDataObject;
class VectorString;

class IDebuggerListener : public IUnknown {
public:
    // The debugged program was started.
    virtual void runStarted() = 0;
    // The debugger's event loop ended.
    virtual void runEnded() = 0;
    // The program stopped at a breakpoint or after a step. entry is the first
    // entry written under the stop's log entry: a SuspendedState when the
    // report could be read, else a text entry, or none.
    virtual void stopped(Object* entry) = 0;

protected:
    ~IDebuggerListener() = default;
};

// A debugger of a running program. Answers that are groups come back as a
// list (VectorObject) with one reference for the caller, or none when the
// debugger gave no reply.
class IDebugger : public IUnknown {
public:
    // Capability bits of getFlags.
    static constexpr uint32_t kThreads = 0x1;             // the thread menu
    static constexpr uint32_t kClasses = 0x2;             // getClasses
    static constexpr uint32_t kRegistersAndMemory = 0x8;  // getRegisters, readMemory
    static constexpr uint32_t kConsole = 0x10;            // showConsole

    virtual String getName() = 0;
    virtual uint32_t getFlags() = 0;
    virtual void showConsole() = 0;
    // One listener, not counted.
    virtual void setListener(IDebuggerListener* listener) = 0;
    virtual void removeListener(IDebuggerListener* listener) = 0;
    // The debugged program is stopped.
    virtual bool isSuspended() = 0;
    // The debugger has ended.
    virtual bool isFinished() = 0;
    // CallStackItem records of the current thread, in the debugger's order.
    virtual SmartObject<Object> getCallStack() = 0;
    // VarDataBase records of the current frame.
    virtual SmartObject<Object> getLocals() = 0;
    // The text entries of the reply that lists the loaded classes.
    virtual SmartObject<Object> getClasses() = 0;
    virtual SmartObject<Object> getRegisters() = 0;
    // A VarDataBase, or none when the name is unknown.
    virtual SmartObject<Object> evaluate(const String& expression) = 0;
    // Fills the variable's fields.
    virtual void expandVariable(VarDataObject* variable) = 0;
    // False when memory cannot be read.
    virtual bool readMemory(uint32_t address, int size, uint8_t* buffer) = 0;
    // n > 0 towards the callers by n frames, n < 0 back by -n, 0 nothing.
    virtual void moveStackFrame(int n) = 0;
    // ThreadData records.
    virtual SmartObject<Object> getThreads() = 0;
    // The current thread, or none; no reference.
    virtual ThreadData* getActiveThread() = 0;
    virtual void setActiveThread(ThreadData* thread) = 0;
    virtual void suspendThread(ThreadData* thread) = 0;
    virtual void resumeThread(ThreadData* thread) = 0;
    virtual void terminateThread(ThreadData* thread) = 0;
    // In the running debugger: an object name (a class, or a file's path)
    // and a line counted from 1.
    virtual void setBreakpoint(const String& objectName, int line) = 0;
    virtual void clearBreakpoint(const String& objectName, int line) = 0;
    virtual void stepOver() = 0;
    virtual void stepOut() = 0;
    virtual void stepInto() = 0;
    virtual void runToLocation(const String& objectName, int line) = 0;
    virtual void resume() = 0;
    virtual void breakExecution() = 0;
    // Ends the debugger and the debugged program.
    virtual void stop() = 0;

protected:
    ~IDebugger() = default;
};

// Registered under the name "IDebugger".
extern const IID IID_IDebugger;
extern const IID IID_IDebuggerListener;

// One breakpoint of a file.
class Breakpoint : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Breakpoint)
public:
    Breakpoint() : m_line(0), m_enabled(true) {}

    int32_t m_line;       // counted from 1
    String m_strObject;   // the object name given when it was set
    bool m_enabled;
};

// The breakpoints of one source file.
class FileBreakpoints : public DataObject {
    LARK_DECLARE_DATA_OBJECT(FileBreakpoints)
public:
    // Appends an enabled breakpoint.
    void addBreakpoint(int line, const String& objectName);
    int getCount() const { return m_breakpoints.size(); }
    Breakpoint* getBreakpoint(int i) const;

    String m_strFileName;  // the full path
    ObjectGroup m_breakpoints;
};

class ObjectDebugger : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ObjectDebugger)
public:
    ObjectDebugger();
    ~ObjectDebugger() override;

    // The running debugger, none while nothing is debugged; not counted. A
    // debugger records itself when it is made and clears itself from its
    // own thread when its run ends.
    IDebugger* getDebugger() const { return __atomic_load_n(&m_debugger, __ATOMIC_ACQUIRE); }
    void setDebugger(IDebugger* debugger) { __atomic_store_n(&m_debugger, debugger, __ATOMIC_RELEASE); }
    // Clears the record only when it still names this debugger.
    void clearDebugger(IDebugger* debugger);

    // Whether any file was given a breakpoint.
    bool hasBreakpoints() const { return m_files.size() > 0; }
    // Adds a breakpoint at the line (true) or removes the one there (false).
    // File names compare exactly; the object name is kept with a new one.
    bool toggleBreakpoint(const String& fileName, const String& objectName, int line);
    // The file's breakpoints, or none; not counted.
    FileBreakpoints* getFileBreakpoints(const String& fileName);
    int getFileCount() const { return m_files.size(); }
    // Forgets every breakpoint.
    void clearBreakpoints();
    FileBreakpoints* getFile(int i) const;

    // The list kept under a name, or none; not counted.
    VectorString* getModule(const String& name) const;
    // Keeps a list with at least one element under the name; an empty list
    // or none removes the name.
    void setModule(const String& name, VectorString* list);
    void removeModule(const String& name);
    bool hasModules() const { return m_modules != nullptr; }

private:
    void rebuildIndex();
    FileBreakpoints* addFile(const String& fileName);

    SmartObject<HashTableString> m_modules;     // name to VectorString
    ObjectGroup m_files;                        // FileBreakpoints
    SmartObject<HashTableString> m_filesIndex;  // transient: file name to FileBreakpoints
    IDebugger* m_debugger;                      // transient, not counted
};

// The process-wide instance, taken from the module settings on first use.
ObjectDebugger* globalObjectDebugger();

// The ten classes of the debugger model, with their field tables.
void registerDebuggerModelClasses();

// A name, expression or location as it may be sent to a debugger console:
// one command per line, so line ends and other control characters (bytes
// below 32 and 127) are dropped. Watch names come from the settings file
// and locations from file names, neither of which we control.
String debuggerConsoleText(const String& text);

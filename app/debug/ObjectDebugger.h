// The process-wide debugger object: the breakpoints of every source file,
// a table of objects kept by name (the watch lists of the debugger panes),
// and the debugger that is current while a program is debugged. The
// debugger itself is reached through IDebugger and reports through its one
// IDebuggerListener.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Class.h"

class HashTableString;

// The debugger's one listener, called on the debugger's worker thread.
class IDebuggerListener : public IUnknown {
public:
    virtual void debuggerStarted() = 0;
    virtual void debuggerEnded() = 0;
    virtual void debuggerSuspended(Object* state) = 0;

protected:
    ~IDebuggerListener() = default;
};

// A debugger of a running program.
class IDebugger : public IUnknown {
public:
    // Capability bits of getFlags.
    static constexpr int kModules = 2;
    static constexpr int kRegistersAndMemory = 8;
    static constexpr int kConsole = 16;

    virtual String getName() = 0;
    virtual int getFlags() = 0;
    virtual void showConsole() = 0;
    virtual void setListener(IDebuggerListener* listener) = 0;
    virtual void removeListener() = 0;
    // True while the program is stopped.
    virtual bool isSuspended() = 0;
    virtual bool isRunning() = 0;
    // Each answers one reference for the caller, or none.
    virtual SmartObject<Object> getCallStack() = 0;
    virtual SmartObject<Object> getLocals() = 0;
    virtual SmartObject<Object> getModules() = 0;
    virtual SmartObject<Object> getRegisters() = 0;
    virtual SmartObject<Object> dump(const String& expression) = 0;
    virtual void selectFrame(int index) = 0;
    virtual SmartObject<Object> getThreads() = 0;
    // In the debugged program: a breakpoint at a location (a class, or a
    // file's path) and 1-based line.
    virtual void setBreakpoint(const String& location, int line) = 0;
    virtual void clearBreakpoint(const String& location, int line) = 0;
    virtual void stepOver() = 0;
    virtual void stepOut() = 0;
    virtual void stepInto() = 0;
    virtual void runToLine(const String& location, int line) = 0;
    virtual void resume() = 0;
    virtual void suspend() = 0;
    virtual void stop() = 0;

protected:
    ~IDebugger() = default;
};

extern const IID IID_IDebugger;
extern const IID IID_IDebuggerListener;

// One breakpoint of a file.
struct Breakpoint {
    String location;
    int line;  // 1-based
};

class ObjectDebugger {
public:
    ObjectDebugger();
    ~ObjectDebugger();
    ObjectDebugger(const ObjectDebugger&) = delete;
    ObjectDebugger& operator=(const ObjectDebugger&) = delete;

    // The current debugger, none while nothing is debugged; no reference.
    // A debugger clears itself from its own thread, so the pointer is atomic.
    IDebugger* getDebugger() const { return m_debugger.load(std::memory_order_acquire); }
    // Holds a reference; none clears it.
    void setDebugger(IDebugger* debugger);

    bool hasBreakpoints() const { return !m_breakpoints.empty(); }
    // The breakpoints of a file's full path (compared as the file system
    // does: exactly), or null when it has none.
    const std::vector<Breakpoint>* getFileBreakpoints(const String& path) const;
    // Adds the breakpoint (true) or removes the one at that line (false).
    bool toggleBreakpoint(const String& path, const String& location, int line);
    void clearBreakpoints() { m_breakpoints.clear(); }

    // The name-keyed table; getModule answers no reference.
    Object* getModule(const String& key) const;
    // Keeps the object when it has elements, else removes the key.
    void setModule(const String& key, Object* object);
    void removeModule(const String& key);

private:
    std::atomic<IDebugger*> m_debugger;
    std::unordered_map<std::string, std::vector<Breakpoint>> m_breakpoints;
    std::unordered_map<std::string, SmartObject<Object>> m_modules;
};

// The process-wide debugger object, made on first use.
ObjectDebugger* globalObjectDebugger();

// A name, expression or location as it may be sent to a debugger console:
// one command per line, so line ends and other control characters (bytes
// below 32 and 127) are dropped. Watch names come from the settings file
// and locations from file names, neither of which we control.
String debuggerConsoleText(const String& text);

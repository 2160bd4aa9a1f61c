// Child processes with pipes, loaded libraries, memory and disk figures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Class.h"
#include "lang/SyncObject.h"

class FileInputStream;
class FileOutputStream;
class InputStream;
class OutputStream;

// A started child: its standard input as an output stream, its standard
// output and error as input streams, and its end.
class LARKOBJ_API Process : public IUnknown {
public:
    virtual OutputStream* getOutputStream() = 0;
    virtual InputStream* getInputStream() = 0;
    virtual InputStream* getErrorStream() = 0;
    virtual int waitFor() = 0;
    virtual int exitValue() = 0;
    virtual void destroy() = 0;
    // Whether the program was started at all (a missing program was not).
    virtual bool isStarted() = 0;

protected:
    ~Process() = default;
};

class LARKOBJ_API IRuntimeLibrary : public IUnknown {
public:
    virtual void* getProcAddress(const char* name) = 0;

protected:
    ~IRuntimeLibrary() = default;
};

typedef SmartInterface<Process, &IID_Process> ProcessPtr;
typedef SmartInterface<IRuntimeLibrary, &IID_IRuntimeLibrary> RuntimeLibraryPtr;

// Cuts a command line into its arguments by the Windows rules: blanks
// separate, double quotes group, backslashes escape only before a quote;
// the program name ends at the next blank or, quoted, at the next quote.
LARKOBJ_API std::vector<String> splitCommandLine(const String& commandLine);

// The environment a child starts with: a copy of the program's own that is
// changed for the child alone. The program's environment is never changed
// (setting it while other threads start children or read it is a race).
class LARKOBJ_API ProcessEnvironment {
public:
    // A copy of the program's environment as it stands now.
    static ProcessEnvironment current();

    // The value, or an empty text when the variable is unset.
    String get(const String& name) const;
    bool has(const String& name) const;
    // Sets or adds the variable; a name that is empty or holds '=' is ignored.
    void set(const String& name, const String& value);
    void remove(const String& name);
    // "NAME=value", one per variable, in their order.
    std::vector<std::string> entries() const;

private:
    int find(const std::string& name) const;

    std::vector<std::pair<std::string, std::string>> m_variables;
};

class LARKOBJ_API ProcessImpl : public WithInterfaces<CodeObject, Process> {
    LARK_DECLARE_CLASS(ProcessImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ProcessImpl();
    ~ProcessImpl() override;


    OutputStream* getOutputStream() override;
    InputStream* getInputStream() override;
    InputStream* getErrorStream() override;
    int waitFor() override;
    int exitValue() override { return m_nExitCode; }
    void destroy() override;
    bool isStarted() override { return m_bSpawned; }

    // Starts the child: no shell ever sees the command line. Without an
    // environment the child gets the program's own.
    void create(const String& commandLine, const String& directory, bool showConsole,
                const ProcessEnvironment* environment = nullptr);
    // Starts the argument vector as given; standard error gets a pipe of
    // its own, so the output stream carries standard output alone.
    void create(const std::vector<String>& arguments, const String& directory);
    // The same with an environment of the child's own (null: the
    // program's), standard error joining the output unless separateError.
    void create(const std::vector<String>& arguments, const String& directory,
                const ProcessEnvironment* environment, bool separateError);
    // Starts the argument vector with the program's own standard streams:
    // the child gets no pipes, and the three streams answer null.
    void createInheriting(const std::vector<String>& arguments, const String& directory);

private:
    void spawn(const std::vector<String>& args, const ProcessEnvironment* environment);
    bool makePipes();
    void closeChildEnds();
    static void closeHandle(int& handle);

    String m_strCommandLine;
    String m_strDirectory;
    bool m_bShowConsole;
    bool m_bRedirectOutput;
    bool m_bRedirectInput;
    bool m_bSeparateError;
    int32_t m_nStarted;  // cleared once the child is reaped
    bool m_bSpawned;     // kept
    int32_t m_nExitCode;
    int m_nPid;
    // Pipe ends: the parent's (output read, input write, error read) and
    // the child's until they are handed over.
    int m_hOutputRead, m_hInputWrite, m_hErrorRead;
    int m_hOutputWrite, m_hInputRead, m_hErrorWrite;
    FileOutputStream* m_pInputWriter;
    FileInputStream* m_pOutputReader;
    FileInputStream* m_pErrorReader;
};

class LARKOBJ_API RuntimeLibraryImpl : public WithInterfaces<CodeObject, IRuntimeLibrary> {
    LARK_DECLARE_CLASS(RuntimeLibraryImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    explicit RuntimeLibraryImpl(void* module = nullptr) : m_hModule(module) {}
    ~RuntimeLibraryImpl() override;


    void* getProcAddress(const char* name) override;

private:
    void* m_hModule;
};

// One per process, built on first use.
class LARKOBJ_API Runtime : public SyncObject {
public:
    static Runtime* getRuntime();

    ProcessPtr exec(const String& commandLine, const String& directory, bool showConsole);
    // The same with an environment of the child's own.
    ProcessPtr exec(const String& commandLine, const String& directory, bool showConsole,
                    const ProcessEnvironment& environment);
    ProcessPtr exec(const String& commandLine);
    // An argument vector, never split nor seen by a shell; the program is
    // looked up on the search path when it has no '/'. Null when the child
    // could not be started.
    ProcessPtr exec(const std::vector<String>& arguments, const String& directory);
    // The same with an environment of the child's own (null: the
    // program's); standard error joins the output stream unless
    // separateError. Null when the child could not be started.
    ProcessPtr exec(const std::vector<String>& arguments, const String& directory,
                    const ProcessEnvironment* environment, bool separateError);
    // Starts an argument vector as exec does, but the child keeps the
    // program's standard streams (no pipes) and runs on its own: nobody
    // waits for it, and it is reaped in the background when it ends, so it
    // leaves no zombie. False when it could not be started.
    bool execDetached(const std::vector<String>& arguments, const String& directory = String());

    // Absolute paths, or bare names found beside the program, beside this
    // library or in the system's library folders; null otherwise.
    RuntimeLibraryPtr loadLibrary(const String& name);

    int processMemory();
    int physicalMemory();
    uint64_t freeMemory();
    uint64_t totalMemory();
    uint64_t freeDisk(const char* path);
    uint64_t totalDisk(const char* path);
    [[noreturn]] void exit(int status);

private:
    Runtime();
};

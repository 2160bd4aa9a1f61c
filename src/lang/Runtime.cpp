/*
 * Starts child processes, loads shared libraries and answers memory and disk figures on Linux. A
 * command line or argument vector passes through ProcessImpl::create to spawn, which makes the
 * pipes, prepares the child's descriptors, folder and environment, and starts the program. The
 * parent's pipe ends then stay in the process object until a stream getter moves them into a
 * stream, while waitFor collects the exit code. A failed start is not thrown: it is left in the
 * last system error. Runtime is the single entry point, and constructing it makes the process
 * ignore SIGPIPE, which spawn undoes for the child.
 */
#include "lang/Runtime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "core/Module.h"
#include "io/FileStream.h"
#include "io/OsLayer.h"
#include "lang/Throwable.h"

extern char** environ;

LARK_IMPLEMENT_CLASS(ProcessImpl, CodeObject)
const InterfaceMapEntry ProcessImpl::s_interfaceEntries[] = {{nullptr, -1}};
InterfaceMap ProcessImpl::s_interfaceMap("ProcessImpl", &CodeObject::s_interfaceMap, ProcessImpl::s_interfaceEntries);

LARK_IMPLEMENT_CLASS(RuntimeLibraryImpl, CodeObject)
const InterfaceMapEntry RuntimeLibraryImpl::s_interfaceEntries[] = {{nullptr, -1}};
InterfaceMap RuntimeLibraryImpl::s_interfaceMap("RuntimeLibraryImpl", &CodeObject::s_interfaceMap,
                                                RuntimeLibraryImpl::s_interfaceEntries);

// The comma expression exists to run both calls during static initialization; the bool is just a
// place to hang them. Initialization follows definition order within a source file, so this line
// has to stay below the class definitions above.
static const bool s_runtimePoolSizes = (ProcessImpl::s_class.setElementsPerBlock(4),
                                        RuntimeLibraryImpl::s_class.setElementsPerBlock(4), true);

// ---------------------------------------------------------------------------
// Command lines

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Backslashes before a quote: each pair is one backslash, an odd one makes
// the quote literal. Elsewhere backslashes stand for themselves.
static const char* takeBackslashes(const char* p, std::string& arg) {
    size_t count = 0;
    while (*p == '\\') {
        ++count;
        ++p;
    }
    // Also taken at the end of the text, so a trailing backslash, as in C:\dir\, is kept as it is.
    if (*p != '"') {
        arg.append(count, '\\');
        return p;
    }
    // Three backslashes and a quote give one backslash and a literal quote. Two and a quote give
    // one backslash, and p stays on the quote, so that takeArgument treats it as opening or
    // closing.
    arg.append(count / 2, '\\');
    if (count % 2) {
        arg += '"';
        ++p;
    }
    return p;
}

// Appends one argument to arg and returns where it stopped: at a blank outside quotes or at the
// end of the text. Quotes may open and close in mid-argument, so a" b"c gives "a bc", and a lone
// pair of quotes gives an empty argument. A quote left open takes in the rest of the text, blanks
// included.
static const char* takeArgument(const char* p, std::string& arg) {
    bool quoted = false;
    while (*p && (quoted || !isBlank(*p))) {
        if (*p == '\\') {
            p = takeBackslashes(p, arg);
        } else if (*p == '"') {
            // The quoted part stays open after the pair: "a""b" gives a"b as one argument.
            if (quoted && p[1] == '"') {  // "" inside quotes is one quote
                arg += '"';
                p += 2;
            } else {
                quoted = !quoted;
                ++p;
            }
        } else {
            arg += *p++;
        }
    }
    return p;
}

std::vector<String> splitCommandLine(const String& commandLine) {
    std::vector<String> args;
    const char* p = commandLine.c_str();
    while (isBlank(*p)) ++p;
    // A blank command line gives an empty vector, which spawn reports as a file not found.
    if (!*p) return args;
    // The program name takes no escapes.
    std::string program;
    // The closing quote ends the program name even with no blank behind it: "a"b gives the program
    // a and a first argument b.
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) program += *p;
        if (*p == '"') ++p;
    } else {
        for (; *p && !isBlank(*p); ++p) program += *p;
    }
    args.push_back(String(program.c_str(), static_cast<int>(program.size())));
    for (;;) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        std::string arg;
        p = takeArgument(p, arg);
        args.push_back(String(arg.c_str(), static_cast<int>(arg.size())));
    }
    return args;
}

// ---------------------------------------------------------------------------
// ProcessEnvironment

ProcessEnvironment ProcessEnvironment::current() {
    ProcessEnvironment copy;
    // environ itself can be null, for instance after clearenv, hence the test before the first
    // entry is read.
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // Entries without '=' or with nothing before it have no usable name and are left out of
        // the copy.
        if (!equals || equals == *entry) continue;
        copy.m_variables.emplace_back(std::string(*entry, static_cast<size_t>(equals - *entry)), std::string(equals + 1));
    }
    return copy;
}

// A linear, case-sensitive search that answers the first match, or -1 when the name is absent.
int ProcessEnvironment::find(const std::string& name) const {
    for (size_t i = 0; i < m_variables.size(); ++i)
        if (m_variables[i].first == name) return static_cast<int>(i);
    return -1;
}

// Copies by length rather than up to the first NUL, so that set can see a NUL inside a name and
// refuse it. A null text becomes an empty string.
static std::string textOf(const String& text) {
    return text.c_str() ? std::string(text.c_str(), static_cast<size_t>(text.length())) : std::string();
}

// An absent variable gives a default String; has tells it apart from one that is set to an empty
// value.
String ProcessEnvironment::get(const String& name) const {
    int index = find(textOf(name));
    if (index < 0) return String();
    const std::string& value = m_variables[static_cast<size_t>(index)].second;
    return String(value.c_str(), static_cast<int>(value.size()));
}

bool ProcessEnvironment::has(const String& name) const { return find(textOf(name)) >= 0; }

void ProcessEnvironment::set(const String& name, const String& value) {
    std::string key = textOf(name);
    // Such names are dropped silently because entries writes "name=value" as C text, and the child
    // would read back another name: "A=B" set to "1" would arrive as A with the value "B=1".
    if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos) return;
    // A value is handed over as C text: it ends at its first NUL.
    std::string text = textOf(value);
    text = text.substr(0, text.find('\0'));
    int index = find(key);
    if (index >= 0)
        m_variables[static_cast<size_t>(index)].second = text;
    else
        m_variables.emplace_back(key, text);
}

void ProcessEnvironment::remove(const String& name) {
    int index = find(textOf(name));
    if (index >= 0) m_variables.erase(m_variables.begin() + index);
}

// The strings belong to the returned vector. A caller that builds a char* array over them, as
// spawn does, must keep the vector until the child has been started.
std::vector<std::string> ProcessEnvironment::entries() const {
    std::vector<std::string> out;
    out.reserve(m_variables.size());
    for (const auto& [name, value] : m_variables) out.push_back(name + "=" + value);
    return out;
}

// ---------------------------------------------------------------------------
// ProcessImpl

ProcessImpl::ProcessImpl()
    : m_bShowConsole(false), m_bRedirectOutput(true), m_bRedirectInput(true), m_bSeparateError(false),
      m_nStarted(0), m_bSpawned(false), m_nExitCode(0), m_nPid(0), m_hOutputRead(-1), m_hInputWrite(-1), m_hErrorRead(-1),
      m_hOutputWrite(-1), m_hInputRead(-1), m_hErrorWrite(-1), m_pInputWriter(nullptr), m_pOutputReader(nullptr),
      m_pErrorReader(nullptr) {}

// Resets the caller's variable to -1, so closing the same handle again does nothing. The cleanup
// paths and the destructor rely on this and close handles without asking which were opened.
void ProcessImpl::closeHandle(int& handle) {
    if (handle >= 0) ::close(handle);
    handle = -1;
}

// The child is not affected; one that is still running is reaped in the
// background when it ends, so it leaves no zombie behind.
ProcessImpl::~ProcessImpl() {
    // A pipe end that was handed to a stream is already -1 here, so the closes below touch just
    // the ends for which no stream was requested.
    if (m_pInputWriter) m_pInputWriter->Release();
    if (m_pOutputReader) m_pOutputReader->Release();
    if (m_pErrorReader) m_pErrorReader->Release();
    closeHandle(m_hOutputRead);
    closeHandle(m_hInputWrite);
    closeHandle(m_hErrorRead);
    closeChildEnds();
    // With WNOHANG a result of 0 means the child is still running; one that has already ended is
    // reaped by this very call. After waitFor the pid is 0 and nothing is waited for.
    if (m_nPid > 0 && ::waitpid(m_nPid, nullptr, WNOHANG) == 0) {
        // The thread gets its own copy of the pid because it outlives this object.
        pid_t pid = m_nPid;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
}

static bool makePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    // O_CLOEXEC keeps these ends out of other programs the process starts; a stray copy of a write
    // end would hold back the reader's end of file. The duplicates that spawn makes on descriptors
    // 0 to 2 do not carry the flag, so the child keeps those.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

bool ProcessImpl::makePipes() {
    bool ok = makePipe(m_hOutputRead, m_hOutputWrite);
    if (ok && m_bRedirectInput) ok = makePipe(m_hInputRead, m_hInputWrite);
    if (ok && m_bSeparateError) ok = makePipe(m_hErrorRead, m_hErrorWrite);
    if (ok) return true;
    // errno is read before the closes below, which could overwrite it. Pipes that were not made
    // still have -1 handles, so one cleanup serves a failure at any of the three steps.
    setLastSystemError(win32ErrorFromErrno(errno));
    closeHandle(m_hOutputRead);
    closeHandle(m_hInputWrite);
    closeHandle(m_hErrorRead);
    closeChildEnds();
    return false;
}

// The parent must give up its copies of the child's ends once the child has been started. With the
// output's write end still open here, a reader would wait forever instead of seeing the end of
// file when the child ends.
void ProcessImpl::closeChildEnds() {
    closeHandle(m_hOutputWrite);
    closeHandle(m_hInputRead);
    closeHandle(m_hErrorWrite);
}

// posix_spawnp searches the program's own PATH; a child with a widened PATH
// of its own finds its program in that one, as it would on its own.
static int spawnProgram(pid_t* pid, const std::string& program, const ProcessEnvironment* environment,
                        const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes,
                        char* const argv[], char* const envp[]) {
    // A name with a slash is not searched for in PATH, so posix_spawnp can take it directly even
    // when the child has its own environment.
    if (!environment || program.find('/') != std::string::npos)
        return posix_spawnp(pid, program.c_str(), actions, attributes, argv, envp);
    std::string path = textOf(environment->get(String("PATH")));
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    int error = ENOENT;
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry (the current folder) is not searched.
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder + "/" + program;
            // Just a filter: the start itself can still fail, and the next line decides from its
            // result.
            if (::access(candidate.c_str(), X_OK) == 0) {
                error = posix_spawn(pid, candidate.c_str(), actions, attributes, argv, envp);
                // These three errors mean that this candidate cannot be run, so the search goes
                // on. Success (0) and other errors, such as a lack of memory, end it. With "/a:/b"
                // and the program x, /b/x is tried when /a/x is missing or not executable.
                if (error != ENOENT && error != EACCES && error != ENOEXEC) return error;
            }
        }
        // After the last folder the answer is ENOENT if no candidate was tried, otherwise the
        // error of the last one tried.
        if (end == std::string::npos) return error;
        start = end + 1;
    }
}

// The command line becomes an argument vector and the program is started
// directly; there is no console window to show here.
void ProcessImpl::create(const String& commandLine, const String& directory, bool showConsole,
                         const ProcessEnvironment* environment) {
    m_strCommandLine = commandLine;
    m_strDirectory = directory;
    m_bShowConsole = showConsole;
    spawn(splitCommandLine(commandLine), environment);
}

void ProcessImpl::create(const std::vector<String>& arguments, const String& directory) {
    create(arguments, directory, nullptr, true);
}

void ProcessImpl::create(const std::vector<String>& arguments, const String& directory,
                         const ProcessEnvironment* environment, bool separateError) {
    m_strDirectory = directory;
    // Must be set before spawn, which decides by it whether to make a third pipe.
    m_bSeparateError = separateError;
    spawn(arguments, environment);
}

void ProcessImpl::createInheriting(const std::vector<String>& arguments, const String& directory) {
    m_strDirectory = directory;
    // With this off, spawn makes no pipes and duplicates no descriptors, so the child shares the
    // parent's input, output and error, and the stream getters answer null.
    m_bRedirectOutput = false;
    m_bRedirectInput = false;
    spawn(arguments, nullptr);
}

void ProcessImpl::spawn(const std::vector<String>& args, const ProcessEnvironment* environment) {
    // On failure makePipes has already recorded the error and closed what it opened; the object
    // simply stays not started.
    if (m_bRedirectOutput && !makePipes()) return;
    if (args.empty()) {
        setLastSystemError(kErrorFileNotFound);
        closeChildEnds();
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (m_bRedirectOutput) {
        posix_spawn_file_actions_adddup2(&actions, m_hOutputWrite, 1);
        // Without a separate error pipe, both of the child's outputs go into one pipe, in the
        // order in which the child writes them.
        posix_spawn_file_actions_adddup2(&actions, m_bSeparateError ? m_hErrorWrite : m_hOutputWrite, 2);
        if (m_bRedirectInput) posix_spawn_file_actions_adddup2(&actions, m_hInputRead, 0);
    }
    std::string folder = toOsPath(m_strDirectory);
    // The folder change is made in the child before the program is executed, so a relative program
    // path with a slash is resolved against this folder. An empty folder leaves the child in the
    // parent's current one.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // The child gets the default for the pipe signal the parent ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal set above has no effect without this flag. Ignored signals stay ignored across
    // exec, so the child would otherwise start with SIGPIPE ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string program = toOsPath(args[0]);
    std::vector<char*> argv;
    // argv points into program and into the caller's args, so both must stay unchanged until the
    // start below has returned.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);

    // The child's own environment, when it has one, is also where a bare
    // program name is looked up (its PATH).
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (environment) {
        variables = environment->entries();
        // Pointers are taken after the vector is complete; adding strings later could move them
        // and leave envp dangling.
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
    char** childEnvironment = environment ? envp.data() : environ;

    pid_t pid = 0;
    // The posix_spawn functions return the error number instead of setting errno, which is why
    // error, not errno, is translated below.
    int error = spawnProgram(&pid, program, environment, &actions, &attributes, argv.data(), childEnvironment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    m_nStarted = error == 0 ? 1 : 0;
    m_bSpawned = error == 0;
    m_nPid = error == 0 ? pid : 0;
    if (error != 0) setLastSystemError(win32ErrorFromErrno(error));
    // Needed after a failed start as well as a successful one.
    closeChildEnds();
}

// Each stream is made on first request over the parent's pipe end, which
// it then owns; the process keeps the stream.
OutputStream* ProcessImpl::getOutputStream() {
    if (!m_pInputWriter && m_hInputWrite >= 0) {
        m_pInputWriter = new FileOutputStream(FileDescriptor(m_hInputWrite));
        // The stream now owns the descriptor; leaving the number here would make the destructor
        // close it a second time.
        m_hInputWrite = -1;
    }
    // The caller receives no reference of its own: the destructor releases the stream, so a caller
    // that needs it longer than the process object must hold one.
    return m_pInputWriter ? static_cast<OutputStream*>(m_pInputWriter) : nullptr;
}

InputStream* ProcessImpl::getInputStream() {
    if (!m_pOutputReader && m_hOutputRead >= 0) {
        m_pOutputReader = new FileInputStream(FileDescriptor(m_hOutputRead));
        m_hOutputRead = -1;
    }
    return m_pOutputReader ? static_cast<InputStream*>(m_pOutputReader) : nullptr;
}

InputStream* ProcessImpl::getErrorStream() {
    // With the error output merged, this is the same stream object that getInputStream returns, so
    // reading from either takes bytes from the other.
    if (!m_bSeparateError) return getInputStream();
    if (!m_pErrorReader && m_hErrorRead >= 0) {
        m_pErrorReader = new FileInputStream(FileDescriptor(m_hErrorRead));
        m_hErrorRead = -1;
    }
    return m_pErrorReader ? static_cast<InputStream*>(m_pErrorReader) : nullptr;
}

// A child ended by a signal answers 128 plus the signal. Once reaped the
// child is gone: later calls answer the stored code.
int ProcessImpl::waitFor() {
    // A child that could not be started answers the initial 0, the same as a successful run.
    if (!m_nStarted || m_nPid <= 0) return m_nExitCode;
    int status = 0;
    pid_t result;
    do {
        // A signal handled by this process can interrupt the wait with EINTR, which says nothing
        // about the child, so the wait is repeated.
        result = ::waitpid(m_nPid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result == m_nPid) {
        // An exit with 3 answers 3; a child ended by SIGKILL, signal 9, answers 137.
        if (WIFEXITED(status)) m_nExitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) m_nExitCode = 128 + WTERMSIG(status);
    } else {
        // The wait failed, for example because the child was reaped elsewhere; the exit code keeps
        // its earlier value.
        m_nStarted = 0;
    }
    // Once reaped, the number may be given to an unrelated process. Clearing it keeps destroy from
    // killing that one and the destructor from waiting for it.
    m_nPid = 0;
    return m_nExitCode;
}

// Sends the signal and returns without reaping; waitFor can still be called afterwards for the
// exit code.
void ProcessImpl::destroy() {
    if (m_nPid > 0) ::kill(m_nPid, SIGKILL);
}

// ---------------------------------------------------------------------------
// RuntimeLibraryImpl

RuntimeLibraryImpl::~RuntimeLibraryImpl() {
    // Addresses obtained through getProcAddress must not be used after this, since closing the
    // library may unmap its code.
    if (m_hModule) ::dlclose(m_hModule);
}

void* RuntimeLibraryImpl::getProcAddress(const char* name) {
    if (!name || !m_hModule) return nullptr;
    return ::dlsym(m_hModule, name);
}

// ---------------------------------------------------------------------------
// Runtime

Runtime::Runtime() {
    tzset();
    // A child that closes its end of a pipe must not end this process.
    ::signal(SIGPIPE, SIG_IGN);
}

// The one instance is built on the first call, and C++ guarantees that concurrent first calls
// build it once. The constructor's signal setting takes effect at that moment.
Runtime* Runtime::getRuntime() {
    static Runtime s_runtime;
    return &s_runtime;
}

// The object comes back also when the child could not be started; it then
// waits for nothing and answers 0.
ProcessPtr Runtime::exec(const String& commandLine, const String& directory, bool showConsole) {
    ProcessImpl* process = new ProcessImpl;
    process->create(commandLine, directory, showConsole);
    ProcessPtr result;
    result.attach(static_cast<Process*>(process));
    return result;
}

ProcessPtr Runtime::exec(const String& commandLine, const String& directory, bool showConsole,
                         const ProcessEnvironment& environment) {
    ProcessImpl* process = new ProcessImpl;
    process->create(commandLine, directory, showConsole, &environment);
    ProcessPtr result;
    result.attach(static_cast<Process*>(process));
    return result;
}

ProcessPtr Runtime::exec(const String& commandLine) { return exec(commandLine, String(), true); }

ProcessPtr Runtime::exec(const std::vector<String>& arguments, const String& directory) {
    return exec(arguments, directory, nullptr, true);
}

ProcessPtr Runtime::exec(const std::vector<String>& arguments, const String& directory,
                         const ProcessEnvironment* environment, bool separateError) {
    ProcessImpl* process = new ProcessImpl;
    process->create(arguments, directory, environment, separateError);
    ProcessPtr result;
    result.attach(static_cast<Process*>(process));
    // Unlike the command line forms, the argument vector forms answer null when the child could
    // not be started; the last system error holds the reason.
    if (!process->isStarted()) result = nullptr;
    return result;
}

// The process object goes at once; its destructor leaves the child running
// and reaps it when it ends.
bool Runtime::execDetached(const std::vector<String>& arguments, const String& directory) {
    SmartObject<ProcessImpl> process = makeObject<ProcessImpl>();
    process->createInheriting(arguments, directory);
    return process->isStarted();
}

// In a namespace of this file's own: the library's sources are compiled
// together, and another of them has a helper of this name.
namespace RuntimeLocal {
namespace {
// "/opt/app/run" gives "/opt/app". A file directly under the root gives an empty text, as does a
// name without a slash, and findLibrary skips empty folders.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace
}  // namespace RuntimeLocal

static std::string programFolder() {
    char path[4096];
    // readlink writes no terminating NUL, so the text is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? RuntimeLocal::folderOf(std::string(path, static_cast<size_t>(n))) : std::string();
}

// A bare name is looked for beside the program and beside this library,
// then left to the loader's search of the system's folders, which never
// includes the current folder. Relative paths are refused.
static std::string findLibrary(const std::string& name) {
    if (name[0] == '/') return name;
    if (name.find('/') != std::string::npos) return std::string();
    // The order is the priority: a library beside the program wins over one of the same name
    // beside this library.
    std::string folders[] = {programFolder(), RuntimeLocal::folderOf(libraryModule().getFullFilename().c_str())};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        // Tests existence only; whether the file can be loaded is left to dlopen. The returned
        // path contains a slash, so dlopen opens exactly that file, while a bare name makes it
        // search.
        if (::access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return name;
}

RuntimeLibraryPtr Runtime::loadLibrary(const String& name) {
    if (name.isEmpty()) return RuntimeLibraryPtr();
    std::string path = findLibrary(toOsPath(name));
    if (path.empty()) return RuntimeLibraryPtr();
    // RTLD_NOW makes unresolved functions fail here, where null can be answered, rather than at
    // their first call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries
    // loaded later.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return RuntimeLibraryPtr();
    RuntimeLibraryPtr library;
    library.attach(static_cast<IRuntimeLibrary*>(new RuntimeLibraryImpl(module)));
    return library;
}

// Reads "<key>: <n> kB" lines of a /proc file; false when a key is missing.
static bool readKilobytes(const char* file, const char* const* keys, uint64_t* values, int count) {
    FILE* in = std::fopen(file, "r");
    if (!in) return false;
    int found = 0;
    char line[256];
    while (found < count && std::fgets(line, sizeof line, in)) {
        for (int i = 0; i < count; ++i) {
            size_t n = std::strlen(keys[i]);
            // The colon test keeps a key from matching a longer name that merely begins with it.
            if (std::strncmp(line, keys[i], n) != 0 || line[n] != ':') continue;
            // strtoull skips the padding and stops at the unit: "VmRSS:    5120 kB" gives 5120.
            values[i] = std::strtoull(line + n + 1, nullptr, 10);
            ++found;
        }
    }
    std::fclose(in);
    // On false some values may not have been written, so callers must not read them; their arrays
    // start uninitialized.
    return found == count;
}

// Working set plus what the process has in the swap file, in KB.
int Runtime::processMemory() {
    SyncLock lock(this);
    static const char* const keys[] = {"VmRSS", "VmSwap"};
    uint64_t values[2];
    if (!readKilobytes("/proc/self/status", keys, values, 2))
        throw new Throwable(String::borrowConstant("Runtime::processMemory(): GetProcessMemoryInfo() failed"));
    // Resident 5000 KB plus swapped 200 KB answers 5200. The int holds KB, not bytes, and so
    // reaches almost 2 TiB.
    return static_cast<int>(values[0] + values[1]);
}

// The resident part alone, in KB, without the swapped pages that processMemory adds.
int Runtime::physicalMemory() {
    SyncLock lock(this);
    static const char* const keys[] = {"VmRSS"};
    uint64_t value;
    if (!readKilobytes("/proc/self/status", keys, &value, 1))
        throw new Throwable(String::borrowConstant("Runtime::physicalMemory(): GetProcessMemoryInfo() failed"));
    return static_cast<int>(value);
}

// Memory and swap together stand for the commit limit.
uint64_t Runtime::freeMemory() {
    SyncLock lock(this);
    static const char* const keys[] = {"MemAvailable", "SwapFree"};
    uint64_t values[2];
    // The kilobytes become bytes here, unlike in the two methods above. An unreadable file or a
    // missing key answers 0 instead of throwing.
    return readKilobytes("/proc/meminfo", keys, values, 2) ? (values[0] + values[1]) * 1024 : 0;
}

uint64_t Runtime::totalMemory() {
    SyncLock lock(this);
    static const char* const keys[] = {"MemTotal", "SwapTotal"};
    uint64_t values[2];
    return readKilobytes("/proc/meminfo", keys, values, 2) ? (values[0] + values[1]) * 1024 : 0;
}

// Throws when the path cannot be queried, for instance because it does not exist. Callers rule out
// a null path first.
static struct statvfs diskOf(const char* path) {
    struct statvfs info;
    if (::statvfs(toOsPath(path).c_str(), &info) != 0)
        throw new Throwable(String::borrowConstant("GetDiskFreeSpaceEx failed"));
    return info;
}

// Free bytes as the caller may use them.
uint64_t Runtime::freeDisk(const char* path) {
    if (!path) return 0;
    struct statvfs info = diskOf(path);
    // f_bavail leaves out the blocks reserved for privileged users and is counted in units of
    // f_frsize: 1000 blocks of 4096 bytes give 4096000. The cast makes the product 64 bits wide.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint64_t Runtime::totalDisk(const char* path) {
    if (!path) return 0;
    struct statvfs info = diskOf(path);
    // Includes the reserved blocks, so total minus freeDisk is more than the space in use on a
    // disk that has some.
    return static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
}

// Runs the atexit handlers and the destructors of static objects, but not those of locals in the
// calling functions.
void Runtime::exit(int status) { std::exit(status); }

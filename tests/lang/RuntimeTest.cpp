/*
 * Checks Runtime and System against the real operating system: the tests start shells and small
 * tools, load shared libraries, and compare figures with what libc reports. A process test usually
 * takes a ProcessPtr from exec, feeds the child's input if it reads any, drains its output and
 * asks waitFor for the exit code. Helpers turn streams, files and /proc entries into plain values
 * that the expectations can compare. Exceptions are caught as pointers, so the handler that
 * catches one also deletes it.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "TempDir.h"
#include "WaitUntil.h"
#include "Library.h"
#include "io/FileStream.h"
#include "lang/Runtime.h"
#include "lang/System.h"
#include "lang/Throwable.h"

namespace RuntimeTestLocal {

namespace {

// The first count of zero or less ends the loop, such as the -1 at the end of a stream. A pipe
// ends only when every holder of its write side has closed it, so this does not return while a
// child is still waiting for input.
std::string readToEnd(InputStream* in) {
    std::string out;
    unsigned char buffer[256];
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

std::vector<std::string> split(const char* commandLine) {
    std::vector<std::string> out;
    for (const String& arg : splitCommandLine(String(commandLine))) out.push_back(arg.c_str());
    return out;
}

typedef std::vector<std::string> Args;

// A backslash is special only in front of a double quote. In a\\b both stay; in "a\\" the pair
// becomes one and the quote closes the word; three before a quote give one backslash and a literal
// quote. Inside quotes, a doubled quote stands for one. Single quotes and semicolons are ordinary
// characters, and an empty pair of quotes is still a word.
TEST(RuntimeTest, CommandLinesSplitByWindowsRules) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"sh -c \"exit 3\"", {"sh", "-c", "exit 3"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"p a\\\\b \"a\\\\\" \"q\\\"uote\"", {"p", "a\\\\b", "a\\", "q\"uote"}},
        {"p \\\\\\\"x", {"p", "\\\"x"}},
        {"p \"\" end", {"p", "", "end"}},
        {"p \"in \"\"quotes\"\"\"", {"p", "in \"quotes\""}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p 'single quoted'", {"p", "'single", "quoted'"}},
        {"p file;rm -rf x", {"p", "file;rm", "-rf", "x"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

// The child's standard output and error share one pipe, and its exit code
// arrives through waitFor.
TEST(RuntimeTest, ExecRunsARealChild) {
    ProcessPtr process = Runtime::getRuntime()->exec(String("sh -c \"echo out; echo err 1>&2; exit 3\""));
    ASSERT_TRUE(process);
    InputStream* out = process->getInputStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(process->getErrorStream(), out);
    EXPECT_EQ(readToEnd(out), "out\nerr\n");
    EXPECT_EQ(out->read(), -1);
    EXPECT_EQ(process->waitFor(), 3);
    EXPECT_EQ(process->exitValue(), 3);
    // The system hands out an exit status once per child, so the code must stay available after
    // the first wait.
    EXPECT_EQ(process->waitFor(), 3);
}

// The children of this process that have ended and wait to be reaped.
int zombieChildren() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name sits in parentheses and may itself hold spaces or a closing
        // parenthesis, so fields are read from behind the last one: in "7 (a) b) Z 5" the scan
        // starts at " Z 5" and finds state Z, parent 5.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' && parent == getpid())
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A detached child writes to the program's own standard output (here a file
// put in its place for the start), runs in the given folder, and is reaped
// when it ends although nobody waits for it.
TEST(RuntimeTest, DetachedChildKeepsTheStandardStreamsAndLeavesNoZombie) {
    TempDir dir;
    std::string outPath = dir / "out.txt";
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    // Text still buffered for stdout must go out before descriptor 1 is swapped, or a later flush
    // could put it in the child's file.
    fflush(stdout);
    int saved = ::dup(1);
    ::dup2(out, 1);
    bool started = Runtime::getRuntime()->execDetached({String("pwd")}, String(dir.path().c_str()));
    ::dup2(saved, 1);
    ::close(saved);
    ::close(out);
    // Checked only after descriptor 1 is back, because a failing ASSERT_TRUE returns from the test
    // and would leave the program's output going to the file.
    ASSERT_TRUE(started);

    std::string expected = dir.path() + "\n";
    // pwd writes its line at once: once there is a line end, the child is done
    // writing.
    const std::chrono::milliseconds pause(20);
    waitUntil([&] { return fileText(outPath).find('\n') != std::string::npos; }, pause);
    EXPECT_EQ(fileText(outPath), expected);
    // Reaping happens some time after the child's exit, hence the polling. Every zombie child of
    // this process counts, so one left by an earlier test in the same run would fail this too.
    EXPECT_TRUE(waitUntil([] { return zombieChildren() == 0; }, pause));

    EXPECT_FALSE(Runtime::getRuntime()->execDetached({String("/no/such/program")}));
    EXPECT_FALSE(Runtime::getRuntime()->execDetached({}));
}

TEST(RuntimeTest, ChildReadsItsInputAndRunsInTheGivenFolder) {
    TempDir dir;
    ProcessPtr process = Runtime::getRuntime()->exec(String("sh -c \"pwd; tr a-z A-Z\""), String(dir.path().c_str()), false);
    OutputStream* in = process->getOutputStream();
    ASSERT_NE(in, nullptr);
    in->write(reinterpret_cast<const unsigned char*>("piped text\n"), 11);
    // tr reads until its input ends. Without this close it would keep its output open and
    // readToEnd would wait forever.
    in->close();
    EXPECT_EQ(readToEnd(process->getInputStream()), dir.path() + "\nPIPED TEXT\n");
    EXPECT_EQ(process->waitFor(), 0);
}

// Words of the command line stay words: nothing is handed to a shell.
TEST(RuntimeTest, NoShellSeesTheCommandLine) {
    TempDir dir;
    std::string marker = dir / "made-by-shell";
    std::string line = "echo safe; touch " + marker;
    ProcessPtr process = Runtime::getRuntime()->exec(String(line.c_str()));
    EXPECT_EQ(readToEnd(process->getInputStream()), "safe; touch " + marker + "\n");
    EXPECT_EQ(process->waitFor(), 0);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST(RuntimeTest, SignalsAndFailures) {
    ProcessPtr killed = Runtime::getRuntime()->exec(String("sleep 30"));
    killed->destroy();
    // A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL is 9,
    // giving 137.
    EXPECT_EQ(killed->waitFor(), 128 + 9);

    // A program that can't be found still yields a process object, with exit code 0 and an output
    // already at its end. The code alone thus can't tell a failed start from success; isStarted
    // can, as the environment test shows.
    ProcessPtr missing = Runtime::getRuntime()->exec(String("/no/such/program arg"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->waitFor(), 0);
    EXPECT_EQ(missing->exitValue(), 0);
    InputStream* out = missing->getInputStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->read(), -1);
    ProcessPtr empty = Runtime::getRuntime()->exec(String(""));
    EXPECT_EQ(empty->waitFor(), 0);
    ASSERT_NE(empty->getInputStream(), nullptr);
    EXPECT_EQ(empty->getInputStream()->read(), -1);
}

// The child sees the environment made for it; the program's own stays as
// it was, and the child's PATH is where its program is found.
TEST(RuntimeTest, ChildGetsAnEnvironmentOfItsOwn) {
    ASSERT_EQ(::getenv("MIROVEX_CHILD_ONLY"), nullptr);
    std::string pathBefore = ::getenv("PATH") ? ::getenv("PATH") : "";
    TempDir dir;
    std::string tool = dir / "only-here";
    // The last field expands to "home" whenever HOME is set, even to nothing, so the empty end of
    // the expected line proves the removal.
    TempDir::write(tool, "#!/bin/sh\necho \"$MIROVEX_CHILD_ONLY|$PATH|${HOME+home}\"\n");
    ::chmod(tool.c_str(), 0755);

    ProcessEnvironment environment = ProcessEnvironment::current();
    EXPECT_EQ(std::string(environment.get(String("PATH")).c_str()), pathBefore);
    environment.set(String("MIROVEX_CHILD_ONLY"), String("seen"));
    environment.set(String("PATH"), String((dir.path() + ":/usr/bin:/bin").c_str()));
    environment.remove(String("HOME"));
    // Entries reach a child as NAME=value, so a name holding an equals sign would arrive as BAD
    // with the value NAME=x; the check below makes sure no such entry appears.
    environment.set(String("BAD=NAME"), String("x"));
    environment.set(String(""), String("x"));
    EXPECT_FALSE(environment.has(String("BAD")));
    ProcessPtr process = Runtime::getRuntime()->exec(String("only-here"), String(), false, environment);
    EXPECT_TRUE(process->isStarted());
    EXPECT_EQ(readToEnd(process->getInputStream()), "seen|" + dir.path() + ":/usr/bin:/bin|\n");
    EXPECT_EQ(process->waitFor(), 0);
    EXPECT_EQ(::getenv("MIROVEX_CHILD_ONLY"), nullptr);
    EXPECT_EQ(std::string(::getenv("PATH") ? ::getenv("PATH") : ""), pathBefore);

    // Not on the child's PATH: not started, whatever the program's PATH holds.
    ProcessEnvironment bare;
    bare.set(String("PATH"), String("/nowhere"));
    ProcessPtr missing = Runtime::getRuntime()->exec(String("sh -c true"), String(), false, bare);
    EXPECT_FALSE(missing->isStarted());
    EXPECT_EQ(missing->getInputStream()->read(), -1);
}

// available() tells a pause from the end of the child's output.
TEST(RuntimeTest, AvailableAnswersMinusOneAtTheEnd) {
    // The child blocks in read until a line arrives, so the first available() sees a running child
    // with nothing written and must give 0.
    ProcessPtr process = Runtime::getRuntime()->exec(String("sh -c \"read line; echo $line\""), String(), false);
    InputStream* out = process->getInputStream();
    EXPECT_EQ(out->available(), 0);
    process->getOutputStream()->write(reinterpret_cast<const unsigned char*>("x\n"), 2);
    process->getOutputStream()->close();
    EXPECT_EQ(process->waitFor(), 0);
    EXPECT_EQ(out->available(), 2);
    EXPECT_EQ(readToEnd(out), "x\n");
    EXPECT_EQ(out->available(), -1);
    EXPECT_TRUE(process->isStarted());
    ProcessPtr missing = Runtime::getRuntime()->exec(String("/no/such/program"));
    EXPECT_FALSE(missing->isStarted());
    EXPECT_EQ(missing->getInputStream()->available(), -1);
}

// A write to a child that has gone raises; it never ends the program.
TEST(RuntimeTest, WriteToAnEndedChildThrows) {
    ProcessPtr process = Runtime::getRuntime()->exec(String("true"), String(), false);
    OutputStream* in = process->getOutputStream();
    ASSERT_NE(in, nullptr);
    // The wait makes the result certain: while the child still held its end of the pipe, five
    // bytes would fit in the buffer and the write would succeed.
    EXPECT_EQ(process->waitFor(), 0);
    bool raised = false;
    try {
        in->write(reinterpret_cast<const unsigned char*>("lost\n"), 5);
    } catch (Throwable* e) {
        raised = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(raised);
}

TEST(RuntimeTest, LoadLibraryTakesAbsoluteOrKnownNames) {
    Runtime* runtime = Runtime::getRuntime();
    EXPECT_FALSE(runtime->loadLibrary(String()));
    std::string self = libraryModule().getFullFilename().c_str();
    RuntimeLibraryPtr library = runtime->loadLibrary(String(self.c_str()));
    ASSERT_TRUE(library);
    // Symbols are looked up by their linker name, so a C++ function needs its mangled form: 19 is
    // the length of registerCoreClasses and v means no parameters.
    EXPECT_NE(library->getProcAddress("_Z19registerCoreClassesv"), nullptr);
    EXPECT_EQ(library->getProcAddress("no_such_symbol"), nullptr);
    EXPECT_EQ(library->getProcAddress(nullptr), nullptr);

    RuntimeLibraryPtr math = runtime->loadLibrary(String("libm.so.6"));
    ASSERT_TRUE(math);
    typedef double (*Function)(double);
    Function cosine = reinterpret_cast<Function>(math->getProcAddress("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);

    // Relative paths would load whatever the current folder holds.
    std::string relative = "./" + self.substr(self.find_last_of('/') + 1);
    EXPECT_FALSE(runtime->loadLibrary(String(relative.c_str())));
    EXPECT_FALSE(runtime->loadLibrary(String("sub/libm.so.6")));
    EXPECT_FALSE(runtime->loadLibrary(String("libno-such-library.so")));
}

TEST(RuntimeTest, MemoryAndDiskFigures) {
    Runtime* runtime = Runtime::getRuntime();
    EXPECT_GT(runtime->physicalMemory(), 0);
    EXPECT_GE(runtime->processMemory(), runtime->physicalMemory());
    EXPECT_GT(runtime->totalMemory(), 0u);
    EXPECT_LE(runtime->freeMemory(), runtime->totalMemory());
    EXPECT_GT(runtime->totalDisk("."), 0u);
    EXPECT_LE(runtime->freeDisk("."), runtime->totalDisk("."));
    EXPECT_EQ(runtime->freeDisk(nullptr), 0u);
    try {
        runtime->totalDisk("/no/such/folder");
        ADD_FAILURE() << "nothing thrown";
    } catch (Throwable* e) {
        EXPECT_STREQ(e->getMessage().c_str(), "GetDiskFreeSpaceEx failed");
        Throwable::Delete(e);
    }
}

TEST(SystemTest, PlatformAndClock) {
    EXPECT_STREQ(System::getOsName().c_str(), "Linux");
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_STREQ(System::getOsArch().c_str(), names.machine);
    EXPECT_EQ(System::getProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    // time() drops the fraction of a second, so this value may lie up to 999 ms behind the clock;
    // the 2000 ms limit leaves about a second for a slow run.
    int64_t before = static_cast<int64_t>(time(nullptr)) * 1000;
    int64_t now = System::currentTimeMillis();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2000);
    setenv("MIROVEX_SYSTEM_TEST", "value", 1);
    EXPECT_STREQ(System::getenv("MIROVEX_SYSTEM_TEST"), "value");
    EXPECT_EQ(System::getenv("MIROVEX_SYSTEM_TEST_UNSET"), nullptr);
}

TEST(SystemTest, ArrayCopies) {
    // With a count of 0 null arrays are accepted; the table below shows that a count of 1 refuses
    // them.
    System::arraycopy(static_cast<const unsigned char*>(nullptr), 0, static_cast<unsigned char*>(nullptr), 0, 0);
    unsigned char bytes[] = "abcdef";
    // Source and target overlap. Copied upwards one byte at a time, index 4 would receive the
    // already overwritten index 2 and the result would be ababaf.
    System::arraycopy(bytes, 0, bytes, 2, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "ababcf");
    char16_t wide[] = u"12345";
    System::arraycopy(wide, 1, wide, 0, 4);
    EXPECT_EQ(std::u16string(wide), u"23455");
    void* pointers[3] = {bytes, wide, nullptr};
    System::arraycopy(pointers, 0, pointers, 1, 2);
    EXPECT_EQ(pointers[2], static_cast<void*>(wide));

    unsigned char one[1];
    // A null message marks the rows that must raise ArrayIndexOutOfBoundsException; the others
    // expect a NullPointerException whose message names the argument.
    struct Case {
        const unsigned char* src;
        unsigned char* dst;
        int srcPos, dstPos, count;
        const char* message;
    } refusals[] = {
        {nullptr, one, 0, 0, 1, "src"}, {one, nullptr, 0, 0, 1, "dst"}, {one, one, -1, 0, 1, nullptr},
        {one, one, 0, -1, 1, nullptr},  {one, one, 0, 0, -1, nullptr},
    };
    for (const Case& c : refusals) {
        try {
            System::arraycopy(c.src, c.srcPos, c.dst, c.dstPos, c.count);
            ADD_FAILURE() << "nothing thrown";
        } catch (NullPointerException* e) {
            EXPECT_STREQ(e->getMessage().c_str(), c.message);
            Throwable::Delete(e);
        } catch (ArrayIndexOutOfBoundsException* e) {
            EXPECT_EQ(c.message, nullptr);
            Throwable::Delete(e);
        }
    }
}

// Copying slots 0..4 to 1..5 of one array runs backwards, and every object
// ends with one reference per slot that holds it.
TEST(SystemTest, ObjectCopiesKeepCountsBalanced) {
    Object* slots[6];
    ObjectRefCount* objects[6];
    for (int i = 0; i < 6; ++i) slots[i] = objects[i] = new ObjectRefCount;
    objects[5]->AddRef();  // kept alive to see its count drop
    // Object 0 gains slot 1 and goes from 1 reference to 2. Objects 1 to 4 gain the next slot and
    // lose their own, so they stay at 1. Object 5 is pushed out and drops from 2 to its extra
    // reference.
    System::arraycopy(slots, 0, slots, 1, 5);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(slots[i], objects[i - 1]);
    EXPECT_EQ(objects[0]->getRefCount(), 2);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(objects[i]->getRefCount(), 1);
    EXPECT_EQ(objects[5]->getRefCount(), 1);
    System::arraycopy(slots, 2, slots, 2, 3);  // same place: nothing happens
    EXPECT_EQ(objects[2]->getRefCount(), 1);
    for (Object* slot : slots) slot->Release();
    objects[5]->Release();
}

}  // namespace

}  // namespace RuntimeTestLocal

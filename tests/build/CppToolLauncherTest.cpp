/*
 * Checks how a build tool gets started: which variables a compiler type uses, how folder lists go
 * in front of their old values, how the command line is joined and which program a name finally
 * runs. The early tests compare results for literal input. Later ones write small shell scripts
 * into a temporary folder, then resolve names against it or start a script and read back what it
 * printed. A test that starts a tool chooses the compiler first, reads the output to its end, then
 * waits, and releases the settings last.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "TempDir.h"
#include "build/CppToolLauncher.h"
#include "io/Stream.h"

namespace CppToolLauncherTestLocal {

namespace {

// Loops until read gives zero or less, so it returns only once the stream has ended or failed. A
// null stream gives an empty text. Bytes are appended by count, so a zero byte does not cut the
// result short.
std::string readAll(InputStream* in) {
    std::string out;
    unsigned char buffer[256];
    for (int n; in && (n = in->read(buffer, 0, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

TEST(CppToolLauncherTest, VariableNamesByCompilerType) {
    EXPECT_EQ(text(getPathVariableName(0)), "PATH");
    EXPECT_EQ(text(getIncludeVariableName(0)), "INCLUDE");
    EXPECT_EQ(text(getLibVariableName(0)), "LIB");
    EXPECT_EQ(text(getPathVariableName(1)), "PATH");
    EXPECT_EQ(text(getIncludeVariableName(1)), "CPATH");
    EXPECT_EQ(text(getLibVariableName(1)), "LIBRARY_PATH");
    // One value on either side of the known types 0 and 1: an unknown type gives empty names, not
    // those of a default type.
    for (int type : {2, -1}) {
        EXPECT_EQ(text(getPathVariableName(type)), "");
        EXPECT_EQ(text(getIncludeVariableName(type)), "");
        EXPECT_EQ(text(getLibVariableName(type)), "");
    }
}

TEST(CppToolLauncherTest, WideningPutsFoldersInFront) {
    struct Case {
        const char* toolchain;
        const char* extra;
        const char* previous;
        char separator;
        const char* widened;
    };
    // With ';' a separator follows the new folders even when nothing was set before, so "a" alone
    // gives "a;". With ':' the lists are split at ';' and joined again without empty elements, so
    // "/opt/a;;/opt/b;" gives "/opt/a:/opt/b".
    const Case cases[] = {
        {"a;b", "c", "d", ';', "a;b;c;d"},
        {"", "", "", ';', ""},
        {"a", "", "", ';', "a;"},
        {"", "c", "d", ';', "c;d"},
        {"c:/MinGW/bin;c:/MinGW/lib/gcc-lib/mingw32/3.2.3", "", "C:\\WINDOWS", ';',
         "c:/MinGW/bin;c:/MinGW/lib/gcc-lib/mingw32/3.2.3;C:\\WINDOWS"},
        // Linux lists: no empty element, which would mean the current folder.
        {"/opt/a;/opt/b", "/x", "/usr/bin:/bin", ':', "/opt/a:/opt/b:/x:/usr/bin:/bin"},
        {"/opt/a", "", "", ':', "/opt/a"},
        {"/opt/a;;/opt/b;", "", "", ':', "/opt/a:/opt/b"},
        {"", "", "", ':', ""},
        {"", "", ":/usr/bin:", ':', "/usr/bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(widenFolderList(String(c.toolchain), String(c.extra), String(c.previous), c.separator)),
                  c.widened)
            << c.toolchain << "|" << c.extra << "|" << c.previous;
}

TEST(CppToolLauncherTest, MinGWPresetEnvironment) {
    registerBuildTestClasses();
    SmartObject<CppCompilerObject> mingw = makeObject<CppCompilerObject>();
    presetMinGW(mingw.get());
    SettingsCppCompiler settings;
    ProcessEnvironment base;
    base.set(String("PATH"), String("C:\\WINDOWS"));
    base.set(String("LIB"), String("keep"));
    // The separator is passed in, so the Windows form of the lists can be checked on any system.
    ProcessEnvironment windows = makeToolEnvironment(base, mingw.get(), &settings, ';');
    EXPECT_EQ(text(windows.get(String("PATH"))), "c:/MinGW/bin;c:/MinGW/lib/gcc-lib/mingw32/3.2.3;C:\\WINDOWS");
    // The base has no LIBRARY_PATH, hence the closing ';' with nothing behind it. PATH above ends
    // in its earlier value instead.
    EXPECT_EQ(text(windows.get(String("LIBRARY_PATH"))), "c:/MinGW/lib;c:/MinGW/lib/gcc-lib/mingw32/3.2.3;");
    EXPECT_EQ(text(windows.get(String("CPATH"))), "c:/MinGW/include;");
    // A GNU toolchain widens CPATH and LIBRARY_PATH, so LIB passes through as it was and INCLUDE
    // is not created.
    EXPECT_EQ(text(windows.get(String("LIB"))), "keep");
    EXPECT_FALSE(windows.has(String("INCLUDE")));
    // The result is a separate environment; the base that went in must keep its own PATH.
    EXPECT_EQ(text(base.get(String("PATH"))), "C:\\WINDOWS");

    // A Microsoft toolchain widens LIB and INCLUDE, with the extra folders.
    SmartObject<CppCompilerObject> vs = makeObject<CppCompilerObject>();
    presetVisualStudio98(vs.get());
    vs->m_strBinPath = "/vs/bin";
    vs->m_strLibPath = "/vs/lib";
    vs->m_strIncludePath = "/vs/include";
    settings.m_strPath = "/extra/bin";
    settings.m_strLibraryPath = "/extra/lib";
    settings.m_strIncludePath = "/extra/include";
    // Only PATH is replaced here. LIB still holds "keep" from above, which is why that word ends
    // the widened LIB below.
    base.set(String("PATH"), String("/usr/bin"));
    ProcessEnvironment linux = makeToolEnvironment(base, vs.get(), &settings, kToolFolderSeparator);
    EXPECT_EQ(text(linux.get(String("PATH"))), "/vs/bin:/extra/bin:/usr/bin");
    EXPECT_EQ(text(linux.get(String("LIB"))), "/vs/lib:/extra/lib:keep");
    // No INCLUDE was set before, and a ':' list gets no closing separator, unlike the ';' lists
    // above.
    EXPECT_EQ(text(linux.get(String("INCLUDE"))), "/vs/include:/extra/include");
    EXPECT_FALSE(linux.has(String("CPATH")));
}

TEST(CppToolLauncherTest, CommandLineJoinsProgramAndArguments) {
    EXPECT_EQ(text(makeToolCommandLine(String("link.exe -lib"), String("-out:x.lib a.obj"))),
              "link.exe -lib -out:x.lib a.obj");
    // The blank between program and arguments is written even when there are no arguments.
    EXPECT_EQ(text(makeToolCommandLine(String("gcc"), String())), "gcc ");
}

// A tool started with the current toolchain sees the widened variables and
// finds its program on the widened PATH; the program's own environment
// stays as it was.
TEST(CppToolLauncherTest, StartedToolSeesItsEnvironment) {
    IsolatedConfig config;
    registerBuildTestClasses();
    TempDir dir;
    std::string tool = dir / "show-env";
    // The first argument shows whether the quoted "two words" arrived as one. ${LIB-unset} prints
    // "unset" only if LIB does not exist at all, so an empty LIB would be noticed. The last line
    // printed is the folder the tool runs in.
    TempDir::write(tool, "#!/bin/sh\necho \"$1|$PATH|$CPATH|$LIBRARY_PATH|${LIB-unset}\"\npwd\n");
    ::chmod(tool.c_str(), 0755);
    // The test's own process: the variables the child is to see widened.
    ::setenv("LIBRARY_PATH", "/prev/lib", 1);
    ::unsetenv("CPATH");
    ::unsetenv("LIB");
    // Copied into a string, since the pointer from getenv need not stay valid when the environment
    // changes.
    std::string pathBefore = ::getenv("PATH");

    SettingsCppCompiler* settings = getCppCompilerSettings();
    CppCompilerObject* gnu = settings->getCompiler(settings->indexOfCompilerType(kCompilerTypeGnu));
    // These settings are changed in place for the test, so the old values are kept and put back at
    // the end.
    String savedBin = gnu->m_strBinPath;
    String savedInclude = gnu->m_strIncludePath;
    gnu->m_strBinPath = String(dir.path().c_str());
    gnu->m_strIncludePath = "/inc/a;/inc/b";
    // The call below names no compiler, so the tool gets the folders of the current one.
    settings->setCurrentCompiler(gnu);
    ProcessPtr process = runCppTool(String("show-env"), String("\"two words\""), String(dir.path().c_str()));
    ASSERT_TRUE(process->isStarted());
    // Read before waiting: a child that fills the pipe blocks until someone reads, and waiting
    // first could then hang both sides.
    std::string seen = readAll(process->getInputStream());
    EXPECT_EQ(process->waitFor(), 0);
    EXPECT_EQ(std::string(::getenv("PATH")), pathBefore);
    EXPECT_EQ(::getenv("CPATH"), nullptr);
    EXPECT_EQ(std::string(::getenv("LIBRARY_PATH")), "/prev/lib");
    // The tool's folder stands before the old PATH, and the ';' of the include setting has become
    // ':'. CPATH was unset, so nothing follows "/inc/b".
    EXPECT_NE(seen.find("two words|" + dir.path() + ":" + pathBefore + "|/inc/a:/inc/b|"), std::string::npos) << seen;
    EXPECT_NE(seen.find("|c:/MinGW/lib:c:/MinGW/lib/gcc-lib/mingw32/3.2.3:/prev/lib|unset\n" + dir.path() + "\n"),
              std::string::npos)
        << seen;

    // A program that cannot be found still gives a process object to ask, one that reports it was
    // not started.
    ProcessPtr missing = runCppTool(String("no-such-tool-here"), String(), String());
    EXPECT_FALSE(missing->isStarted());
    settings->setCurrentCompiler(settings->getCompiler(0));
    gnu->m_strBinPath = savedBin;
    gnu->m_strIncludePath = savedInclude;
    releaseCppCompilerSettings();
}

}  // namespace

namespace {

// Linux programs have no ".exe": a preset's "tool.exe" runs the "tool" of
// the tool's PATH; a name that is found, a path and any other name stay.
TEST(CppToolLauncherTest, ExeSuffixFallsBackToTheBareProgram) {
    TempDir dir;
    // "both-tool" exists with and without the suffix, to show that the exact name wins over the
    // shortened one.
    for (const char* name : {"bare-tool", "both-tool", "both-tool.exe", "sub/inner-tool"}) {
        std::string path = dir / name;
        ::mkdir((dir / "sub").c_str(), 0755);
        TempDir::write(path, "#!/bin/sh\necho ran\n");
        ::chmod(path.c_str(), 0755);
    }
    // Written without the chmod the scripts get: a file of the right name that cannot be executed
    // does not count as found.
    TempDir::write(dir / "plain-file", "not a program");
    ProcessEnvironment environment;
    // The useful folder sits between a relative one and one that does not exist, so the search has
    // to get past an entry that holds nothing.
    environment.set(String("PATH"), String(("relative:" + dir.path() + ":/nonexistent").c_str()));
    const String folder(dir.path().c_str());
    struct Case {
        const char* program;
        const char* resolved;
        bool found;
    };
    // The suffix is matched in lower case only, so "BARE-TOOL.EXE" stays. A bare ".exe" stays too,
    // rather than becoming an empty name.
    const Case cases[] = {
        {"bare-tool.exe", "bare-tool", true},    {"BARE-TOOL.EXE", "BARE-TOOL.EXE", false},
        {"both-tool.exe", "both-tool.exe", true}, {"absent-tool.exe", "absent-tool.exe", false},
        {"plain-file", "plain-file", false},      {"sub/inner-tool", "sub/inner-tool", true},
        {".exe", ".exe", false},                 {"", "", false},
    };
    for (const Case& c : cases) {
        String resolved = resolveToolProgram(String(c.program), environment, folder);
        EXPECT_EQ(text(resolved), c.resolved) << c.program;
        // Asks about the resolved name, not the one given: "bare-tool.exe" counts as found because
        // "bare-tool" is.
        EXPECT_EQ(isToolProgramFound(resolved, environment, folder), c.found) << c.program;
    }
}

}  // namespace

namespace {

// The MinGW programs a toolchain names run Debian's cross tools of the same
// name, never the host's own gcc or ld (which make Linux files); a name
// the user typed that is found runs as it is.
TEST(CppToolLauncherTest, MinGWNamesRunTheCrossTools) {
    TempDir dir;
    for (const char* name : {"gcc", "ld", "windres", "cl", "i686-w64-mingw32-gcc", "i686-w64-mingw32-ld",
                             "i686-w64-mingw32-ar"}) {
        TempDir::write(dir / name, "#!/bin/sh\nexit 0\n");
        ::chmod((dir / name).c_str(), 0755);
    }
    // PATH holds this folder alone, so tools installed on the machine cannot change the outcome.
    ProcessEnvironment environment;
    environment.set(String("PATH"), String(dir.path().c_str()));
    const String folder(dir.path().c_str());
    struct Case {
        const char* program;
        const char* resolved;
    };
    // "gcc.exe" is not in the folder, so the cross tool is taken although a plain "gcc" lies
    // beside it. "cl.exe" has no cross name and falls back to "cl". Names with a folder or in
    // capitals stay.
    const Case cases[] = {
        {"gcc.exe", "i686-w64-mingw32-gcc"},
        {"ld.exe", "i686-w64-mingw32-ld"},
        {"ar.exe", "i686-w64-mingw32-ar"},
        // No cross tool of the name: the name stays, so the start says it
        // is missing, and the host's windres never runs in its place.
        {"windres.exe", "windres.exe"},
        {"g++.exe", "g++.exe"},
        {"gcc", "gcc"},
        {"i686-w64-mingw32-gcc", "i686-w64-mingw32-gcc"},
        {"x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc"},
        {"c:/MinGW/bin/gcc.exe", "c:/MinGW/bin/gcc.exe"},
        {"cl.exe", "cl"},
        {"GCC.EXE", "GCC.EXE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(resolveToolProgram(String(c.program), environment, folder)), c.resolved) << c.program;

    // Here the text carries options too: only the program word is replaced, while leading blanks
    // and the rest are kept.
    const Case texts[] = {
        {"ar.exe -x", "i686-w64-mingw32-ar -x"},
        {"  gcc.exe -m32", "  i686-w64-mingw32-gcc -m32"},
        {"link.exe -lib", "link.exe -lib"},
        {"", ""},
    };
    for (const Case& c : texts)
        EXPECT_EQ(text(resolveToolProgramText(String(c.program), environment, folder)), c.resolved) << c.program;

    // This maps the name alone and does not look for the file: windres gets a cross name although
    // the folder above has no such program.
    EXPECT_EQ(text(getCrossToolName(String("windres.exe"))), "i686-w64-mingw32-windres");
    EXPECT_EQ(text(getCrossToolName(String("cl.exe"))), "");
}

// On this machine the preset's compiler is Debian's 32-bit MinGW compiler.
TEST(CppToolLauncherTest, ThePresetsCompilerIsTheCrossCompilerHere) {
    IsolatedConfig config;
    registerBuildTestClasses();
    // A fresh settings object with the defaults added, so the preset is checked as it comes,
    // without changes made to other settings.
    SmartObject<SettingsCppCompiler> presets = makeObject<SettingsCppCompiler>();
    presets->addDefaultCompilers();
    CppCompilerObject* mingw = presets->getCompiler(presets->indexOfCompilerType(kCompilerTypeGnu));
    ASSERT_NE(mingw, nullptr);
    ProcessEnvironment environment = getToolEnvironment(mingw);
    String compiler = resolveToolProgram(mingw->m_strCompiler, environment, String());
    // Stops here unless the cross compiler is on the PATH, since the next step runs it.
    ASSERT_EQ(text(compiler), "i686-w64-mingw32-gcc");
    // The program and its option are separate list elements here, not one command line. With
    // -dumpmachine the compiler prints its target and compiles nothing.
    ProcessPtr process = runCppTool({compiler, String("-dumpmachine")}, String(), mingw);
    ASSERT_TRUE(process);
    EXPECT_EQ(readAll(process->getInputStream()), "i686-w64-mingw32\n");
    process->waitFor();
    releaseCppCompilerSettings();
}

}  // namespace

}  // namespace CppToolLauncherTestLocal

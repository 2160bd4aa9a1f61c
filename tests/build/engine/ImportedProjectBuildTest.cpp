// A Visual C++ project file, written here by hand with CR LF line ends,
// imported and built for real with Debian's MinGW cross compiler: its GNU
// configuration becomes a target whose options drive gcc, and the program
// it makes is a Windows image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "CrlfText.h"
#include "BuildEngineTestSupport.h"
#include "RunProgram.h"
#include "TokenRoundTrip.h"
#include "actions/ObjectActions.h"
#include "build/dsp/ParserDsp.h"
#include "build/engine/BuildCommands.h"
#include "resources/CommandIds.h"
#include "build/dsp/TokenizeDspDsw.h"

namespace ImportedProjectBuildTestLocal {

namespace {

// One Microsoft configuration and one for the GNU tools, whose switches are
// gcc's own.
const std::string kHelloDsp = crlf({
    "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>",
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00",
    "# ** DO NOT EDIT **",
    "",
    "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103",
    "",
    "CFG=Hello - GNU Win32 Debug",
    "!MESSAGE This is not a valid makefile. To build this project using NMAKE,",
    "!MESSAGE \"Hello - Win32 Debug\" (based on \"Win32 (x86) Console Application\")",
    "!MESSAGE \"Hello - GNU Win32 Debug\" (based on \"Win32 (x86) Console Application\")",
    "",
    "# Begin Project",
    "# PROP AllowPerConfigDependencies 0",
    "# PROP Scc_ProjName \"\"",
    "",
    "!IF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
    "",
    "# PROP Output_Dir \"Debug\"",
    "# PROP Intermediate_Dir \"Debug\"",
    "# ADD CPP /nologo /W3 /Gm /ZI /Od /D \"WIN32\" /D \"_DEBUG\" /FD /GZ /c",
    "# ADD RSC /l 0x409 /d \"_DEBUG\"",
    "# ADD LINK32 kernel32.lib /nologo /subsystem:console /debug /machine:I386 /out:\"Debug/Hello.exe\"",
    "# SUBTRACT LINK32 /pdb:none",
    "",
    "!ELSEIF  \"$(CFG)\" == \"Hello - GNU Win32 Debug\"",
    "",
    "# PROP Output_Dir \"GnuDebug\"",
    "# PROP Intermediate_Dir \"GnuDebug\"",
    "# ADD CPP /D \"WIN32\" /D \"_DEBUG\" /g /Wall /c",
    "# ADD LINK32 -lkernel32",
    "",
    "!ENDIF ",
    "",
    "# Begin Target",
    "",
    "# Name \"Hello - Win32 Debug\"",
    "# Name \"Hello - GNU Win32 Debug\"",
    "# Begin Group \"Source Files\"",
    "",
    "# PROP Default_Filter \"cpp;c;cxx;rc;def;r;odl;idl;hpj;bat\"",
    "# Begin Source File",
    "",
    "SOURCE=.\\hello.c",
    "# End Source File",
    "# End Group",
    "# End Target",
    "# End Project",
});

const char* const kHelloSource = "#include <stdio.h>\nint main(void) {\n    int unused;\n    puts(\"Hello\");\n    return 0;\n}\n";

class ImportedProjectBuildTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        static const bool s_registered = (registerParserFrameworkClasses(), registerDspParsers(), true);
        (void)s_registered;
    }

    // The project file read as the workbench reads it, under its full path.
    SmartObject<BuildProject> import(const std::string& path) {
        SmartObject<TokenizeObject> tokenized =
            roundtrip::tokenize(makeObject<TokenizeDspDsw>().get(), readFile(path));
        if (!tokenized) return SmartObject<BuildProject>();
        SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserDsp"));
        parser->m_tokenizeObject = tokenized;
        parser->m_name = String(path.c_str());
        SmartObject<Object> root = parser->parse();
        return SmartObject<BuildProject>(dynamic_cast<BuildProject*>(root.get()));
    }

    // The project file and its source in a folder of their own.
    std::string writeHello() {
        std::string folder = m_dir / "Imported Hello";
        ::mkdir(folder.c_str(), 0755);
        TempDir::write(folder + "/Hello.dsp", kHelloDsp);
        TempDir::write(folder + "/hello.c", kHelloSource);
        return folder;
    }
};

// The process works in another folder while it lives; the previous one
// comes back at the end.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) {
        char* previous = ::getcwd(nullptr, 0);
        if (previous) m_previous = previous;
        std::free(previous);
        m_entered = ::chdir(folder.c_str()) == 0;
    }
    ~CurrentFolder() {
        if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_previous;
    }
    bool entered() const { return m_entered; }

private:
    std::string m_previous;
    bool m_entered = false;
};

TEST_F(ImportedProjectBuildTest, HelloBuildsWithMinGWForReal) {
    useMinGW();
    std::string folder = writeHello();

    SmartObject<BuildProject> hello = import(folder + "/Hello.dsp");
    ASSERT_TRUE(hello);
    EXPECT_EQ(text(hello->m_name), "Hello");
    ASSERT_EQ(hello->getTargetCount(), 2);
    BuildTarget* gnu = hello->getTarget(1);
    EXPECT_EQ(text(gnu), "Hello - GNU Win32 Debug");
    EXPECT_EQ(text(gnu->getConfiguration()), "GNU Win32 Debug");
    EXPECT_EQ(gnu->getParent(), hello.get());
    ASSERT_EQ(hello->getGroupCount(), 1);
    EXPECT_EQ(text(hello->getGroup(0)->getFile(0)->m_name), "./hello.c");

    build(hello.get(), gnu);
    std::vector<std::string> all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "--------------------Configuration: Hello - GNU Win32 Debug--------------------");
    // The compiler runs in the project's folder, so the intermediate folder
    // stays as the project names it.
    EXPECT_EQ(linesStartingWith("x86_64-w64-mingw32-gcc -D \"WIN32\" -D \"_DEBUG\" -g -Wall -c -o \"GnuDebug/hello.o\"").size(),
              1u)
        << ::testing::PrintToString(all);
    // The libraries follow the objects that need them.
    std::vector<std::string> link = linesStartingWith("x86_64-w64-mingw32-gcc -o \"" + folder + "/GnuDebug/Hello.exe\"");
    ASSERT_EQ(link.size(), 1u) << ::testing::PrintToString(all);
    auto linked = std::find(all.begin(), all.end(), link.front());
    ASSERT_NE(linked + 1, all.end());
    EXPECT_EQ(linked[1], "\"" + folder + "/GnuDebug/hello.o\" -lkernel32");
    EXPECT_EQ(linesStartingWith("Warning  in " + folder + "/hello.c(3) : ").size(), 1u) << ::testing::PrintToString(all);
    EXPECT_EQ(all.back(), "Hello.exe - 0 error(s), 1 warning(s)");
    EXPECT_EQ(linesStartingWith("Option refused: ").size(), 0u) << ::testing::PrintToString(all);

    std::string program = folder + "/GnuDebug/Hello.exe";
    std::string kind = runProgramOutput({"file", "-b", program});
    EXPECT_EQ(kind.rfind("PE32+ executable (console) x86-64", 0), 0u) << kind;
    std::string headers = runProgramOutput({"x86_64-w64-mingw32-objdump", "-p", program});
    EXPECT_NE(headers.find("pei-x86-64"), std::string::npos) << headers;
    EXPECT_NE(headers.find("DLL Name: KERNEL32.dll"), std::string::npos) << headers;
}

// An imported project with a Microsoft configuration only, MinGW chosen:
// its own target still names the Microsoft tools, and the line that says
// they are missing says so and how to add a target for MinGW. The target
// added for "GNU Win32 Debug" compiles with that configuration's switches,
// and its object carries debug information.
TEST_F(ImportedProjectBuildTest, AnAddedGnuTargetBuildsAsConfigured) {
    std::string folder = m_dir / "Microsoft Only";
    ::mkdir(folder.c_str(), 0755);
    TempDir::write(folder + "/Hello.dsp",
                   crlf({"# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>",
                         "CFG=Hello - Win32 Debug", "# Begin Project", "!IF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
                         "# PROP Output_Dir \"Debug\"", "# PROP Intermediate_Dir \"Debug\"",
                         "# ADD CPP /nologo /W3 /Gm /ZI /Od /D \"WIN32\" /D \"_DEBUG\" /c",
                         "# ADD LINK32 kernel32.lib /nologo /subsystem:console /debug /machine:I386", "!ENDIF ",
                         "# Begin Target", "# Name \"Hello - Win32 Debug\"", "# Begin Group \"Source Files\"",
                         "# Begin Source File", "SOURCE=.\\hello.c", "# End Source File", "# End Group",
                         "# End Target", "# End Project"}));
    TempDir::write(folder + "/hello.c", std::string(kHelloSource) + "#ifdef _DEBUG\nint debugOnlyMarker = 1;\n#endif\n");
    CppCompilerObject* mingw = m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu));
    m_settings->setCurrentCompiler(mingw);
    EXPECT_EQ(text(m_settings->getCurrentTargetName()), "GNU Win32 Debug");

    SmartObject<BuildProject> hello = import(folder + "/Hello.dsp");
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->getTargetCount(), 1);
    build(hello.get(), hello->getTarget(0));
    std::vector<std::string> missing = linesStartingWith("cl.exe not found (looked for in the folders of the toolchain "
                                                         "\"Microsoft Visual Studio 98\" and on PATH)");
    ASSERT_EQ(missing.size(), 1u) << ::testing::PrintToString(lines());
    const std::string hint =
        ". The target \"Hello - Win32 Debug\" is of the configuration \"Win32 Debug\", which the toolchain \"Microsoft "
        "Visual Studio 98\" builds, not the chosen \"MinGW Gcc\"; to build with \"MinGW Gcc\", add a target of its "
        "configuration (\"GNU Win32 Debug\") with \"Add Target...\" in the project's menu";
    ASSERT_GE(missing.front().size(), hint.size());
    EXPECT_EQ(missing.front().substr(missing.front().size() - hint.size()), hint);

    // The target "Add Target..." makes for the configuration.
    SmartObject<BuildTarget> added = makeObject<BuildTarget>();
    int gnuDebug = -1;
    for (int i = 0; i < m_settings->getTargetCount(); ++i)
        if (text(m_settings->getTarget(i)->m_strName) == "GNU Win32 Debug") gnuDebug = i;
    ASSERT_TRUE(m_settings->initBuildTarget(added.get(), gnuDebug));
    hello->add(added.get());
    m_root = makeObject<LogItem>(String("build"));
    build(hello.get(), added.get());
    std::vector<std::string> all = lines();
    std::vector<std::string> compile =
        linesStartingWith("i686-w64-mingw32-gcc -D \"WIN32\" -g -D \"_DEBUG\" -c -o \"" + folder + "/Debug/Gnu/Hello/hello.o\"");
    EXPECT_EQ(compile.size(), 1u) << ::testing::PrintToString(all);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.back().find(" 0 error(s)"), std::string::npos) << ::testing::PrintToString(all);
    std::string sections = runProgramOutput({"i686-w64-mingw32-objdump", "-h", folder + "/Debug/Gnu/Hello/hello.o"});
    EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
    // The _DEBUG define reached the compiler.
    std::string symbols = runProgramOutput({"i686-w64-mingw32-nm", folder + "/Debug/Gnu/Hello/hello.o"});
    EXPECT_NE(symbols.find("debugOnlyMarker"), std::string::npos) << symbols;
    std::string kind = runProgramOutput({"file", "-b", folder + "/Debug/Gnu/Hello.exe"});
    EXPECT_EQ(kind.rfind("PE32 executable", 0), 0u) << kind;
}

// Opened by a path relative to the current folder, which is not the
// project's, the project still builds: the compiler finds the source, the
// objects it writes are the ones the linker reads, and nothing lands
// anywhere else.
TEST_F(ImportedProjectBuildTest, HelloBuildsFromAnotherCurrentFolder) {
    useMinGW();
    std::string folder = writeHello();
    CurrentFolder current(m_dir.path());
    ASSERT_TRUE(current.entered());

    SmartObject<BuildProject> hello = import("Imported Hello/Hello.dsp");
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->getTargetCount(), 2);
    build(hello.get(), hello->getTarget(1));
    std::vector<std::string> all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "Hello.exe - 0 error(s), 1 warning(s)") << ::testing::PrintToString(all);
    EXPECT_TRUE(std::filesystem::exists(folder + "/GnuDebug/hello.o")) << ::testing::PrintToString(all);
    std::string kind = runProgramOutput({"file", "-b", folder + "/GnuDebug/Hello.exe"});
    EXPECT_EQ(kind.rfind("PE32+ executable (console) x86-64", 0), 0u) << kind;
    EXPECT_FALSE(std::filesystem::exists(folder + "/Imported Hello"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "GnuDebug"));
}

// A source named with backslashes all the way (a sibling folder, a
// subfolder) reaches the compiler as a path it can open.
TEST_F(ImportedProjectBuildTest, SourcesOutsideAndBelowTheProjectFolderBuild) {
    useMinGW();
    std::string folder = writeHello();
    std::string dsp = kHelloDsp;
    const std::string hello = "SOURCE=.\\hello.c\r\n# End Source File\r\n";
    std::string more = hello + "# Begin Source File\r\n\r\nSOURCE=..\\shared\\greet.c\r\n# End Source File\r\n" +
                       "# Begin Source File\r\n\r\nSOURCE=.\\sub\\part.c\r\n# End Source File\r\n";
    ASSERT_NE(dsp.find(hello), std::string::npos);
    dsp.replace(dsp.find(hello), hello.size(), more);
    TempDir::write(folder + "/Hello.dsp", dsp);
    std::filesystem::create_directory(m_dir / "shared");
    std::filesystem::create_directory(folder + "/sub");
    TempDir::write(m_dir / "shared/greet.c", "int greet(void) { return 1; }\n");
    TempDir::write(folder + "/sub/part.c", "int part(void) { return 2; }\n");

    SmartObject<BuildProject> imported = import(folder + "/Hello.dsp");
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->getGroup(0)->getFileCount(), 3);
    EXPECT_EQ(text(imported->getGroup(0)->getFile(1)->m_name), "../shared/greet.c");
    EXPECT_EQ(text(imported->getGroup(0)->getFile(2)->m_name), "./sub/part.c");
    build(imported.get(), imported->getTarget(1));
    std::vector<std::string> all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "Hello.exe - 0 error(s), 1 warning(s)") << ::testing::PrintToString(all);
    std::string symbols = runProgramOutput({"x86_64-w64-mingw32-nm", folder + "/GnuDebug/Hello.exe"});
    EXPECT_NE(symbols.find(" T greet"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find(" T part"), std::string::npos) << symbols;
}

// Project files made to point outside their folder, each built (or failing
// to build) and then cleaned through the target's "Clean" command: outside
// the project's folder the clean deletes only what the build wrote there,
// never a user's file of the same name.
class CraftedProjectCleanTest : public ImportedProjectBuildTest {
public:
    void SetUp() override {
        ImportedProjectBuildTest::SetUp();
        registerBuildActions(m_actions.get());
    }

    void clean(BuildTarget* target) {
        ObjectActionContext ctx(target, m_actions.get());
        LogContext log(m_actions->getProjectLog());
        ctx.m_pLog = &log;
        m_actions->performCommand(&ctx, CommandId::kClean);
        EXPECT_TRUE(ctx.isConsumed());
    }

    std::vector<std::string> cleanLines() const {
        std::vector<std::string> out;
        ProjectLog* log = m_actions->getProjectLog();
        for (int i = 0; i < log->getCount(); ++i) out.push_back(text(log->getItem(i)->getText()));
        return out;
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
};

TEST_F(CraftedProjectCleanTest, OutsideTheFolderOnlyWhatTheBuildWroteGoes) {
    struct Case {
        const char* what;
        const char* configuration;
        std::vector<std::string> lines;  // "@" stands for the test's folder
        bool broken;                     // the source does not compile
        const char* user;                // a user's file outside, relative to the test's folder
        bool built;                      // the build writes that file (then the clean may take it)
    };
    const Case cases[] = {
        {"an output elsewhere, no toolchain", "Win32 Debug",
         {"# ADD LINK32 kernel32.lib /nologo /out:\"@/elsewhere/tool.exe\""}, false, "elsewhere/tool.exe", false},
        {"an output one up, no toolchain", "Win32 Debug", {"# ADD LINK32 kernel32.lib /nologo /out:\"../victim.exe\""},
         false, "victim.exe", false},
        {"the output folder one up, no toolchain", "Win32 Debug", {"# PROP Output_Dir \"..\"", "# ADD LINK32 /nologo"},
         false, "Hello.exe", false},
        {"an output one up, a failed compile", "GNU Win32 Debug", {"# ADD LINK32 /o \"../victim.exe\""}, true,
         "victim.exe", false},
        {"the output folder one up, a failed compile", "GNU Win32 Debug", {"# PROP Output_Dir \"..\""}, true,
         "Hello.exe", false},
        {"the output folder one up, a good compile", "GNU Win32 Debug", {"# PROP Output_Dir \"..\""}, false,
         "Hello.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dir / "Imported Hello");
        std::filesystem::create_directories(m_dir / "elsewhere");
        std::vector<std::string> projectLines;
        for (std::string line : c.lines) {
            for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, m_dir.path());
            projectLines.push_back(line);
        }
        std::string folder = writeHello();
        std::string dsp = "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>\r\n"
                          "CFG=Hello - " + std::string(c.configuration) + "\r\n# Begin Project\r\n" +
                          "!IF  \"$(CFG)\" == \"Hello - " + c.configuration + "\"\r\n";
        for (const std::string& line : projectLines) dsp += line + "\r\n";
        dsp += "!ENDIF \r\n# Begin Target\r\n# Begin Group \"Source Files\"\r\n# Begin Source File\r\n"
               "SOURCE=.\\hello.c\r\n# End Source File\r\n# End Group\r\n# End Target\r\n# End Project\r\n";
        TempDir::write(folder + "/Hello.dsp", dsp);
        if (c.broken) TempDir::write(folder + "/hello.c", "int main(void) { return x; }\n");
        std::string user = m_dir / c.user;
        TempDir::write(user, "the user's own file");

        SmartObject<BuildProject> project = import(folder + "/Hello.dsp");
        ASSERT_TRUE(project);
        ASSERT_EQ(project->getTargetCount(), 1);
        BuildTarget* target = project->getTarget(0);
        m_root = makeObject<LogItem>(String("build"));
        build(project.get(), target);
        std::vector<std::string> built = lines();
        ASSERT_FALSE(built.empty());
        EXPECT_NE(built.back().find(c.built ? " 0 error(s)" : " 1 error(s)"), std::string::npos)
            << ::testing::PrintToString(built);
        // The user's file outside stops the build before any tool runs.
        if (!c.built) {
            EXPECT_EQ(linesStartingWith("Not written, outside the project's folder: " + user).size(), 1u)
                << ::testing::PrintToString(built);
        }
        if (c.built) {
            EXPECT_NE(TempDir::read(user), "the user's own file") << "the build wrote over it";
            EXPECT_EQ(runProgramOutput({"file", "-b", user}).rfind("PE32 executable", 0), 0u);
        } else {
            EXPECT_EQ(TempDir::read(user), "the user's own file");
        }

        clean(target);
        EXPECT_EQ(std::filesystem::exists(user), !c.built) << ::testing::PrintToString(cleanLines());
        std::string shown = (c.built ? "Deleted " : "Not deleted, outside the project's folder: ") + user;
        std::vector<std::string> cleaned = cleanLines();
        EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), shown), cleaned.end()) << ::testing::PrintToString(cleaned);
        m_actions->getProjectLog()->clear();
        std::filesystem::remove(user);
    }
}

// The file a build wrote outside the folder is the build's: a clean takes
// it. Once a user puts a file in its place, or rewrites it in place and
// sets its modification time back (only the change time tells), it is the
// user's: the clean leaves it and a build does not write over it.
TEST_F(CraftedProjectCleanTest, AFileReplacedAfterTheBuildStays) {
    std::string folder = writeHello();
    TempDir::write(folder + "/Hello.dsp", crlf({"CFG=Hello - GNU Win32 Debug", "# Begin Project",
                                               "!IF  \"$(CFG)\" == \"Hello - GNU Win32 Debug\"",
                                               "# PROP Output_Dir \"..\"", "!ENDIF ", "# Begin Target",
                                               "# Begin Group \"Source Files\"", "# Begin Source File",
                                               "SOURCE=.\\hello.c", "# End Source File", "# End Group",
                                               "# End Target", "# End Project"}));
    SmartObject<BuildProject> project = import(folder + "/Hello.dsp");
    ASSERT_TRUE(project);
    BuildTarget* target = project->getTarget(0);
    std::string output = m_dir / "Hello.exe";
    build(project.get(), target);
    ASSERT_TRUE(std::filesystem::exists(output)) << ::testing::PrintToString(lines());
    // Built again over its own output.
    m_root = makeObject<LogItem>(String("build"));
    build(project.get(), target);
    EXPECT_EQ(lines().back(), "Hello.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    clean(target);
    EXPECT_FALSE(std::filesystem::exists(output)) << ::testing::PrintToString(cleanLines());

    struct Change {
        const char* what;
        void (*apply)(const std::string& path);
    };
    const Change changes[] = {
        {"another file in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             TempDir::write(path, "the user's own file");
         }},
        {"rewritten in place, its time set back",
         [](const std::string& path) {
             struct stat before;
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             std::string bytes = TempDir::read(path);
             for (char& c : bytes) c = 'u';
             std::FILE* file = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
             std::fclose(file);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
             struct stat after;
             ASSERT_EQ(::stat(path.c_str(), &after), 0);
             ASSERT_EQ(after.st_ino, before.st_ino);
             ASSERT_EQ(after.st_size, before.st_size);
             ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
             ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        m_root = makeObject<LogItem>(String("build"));
        build(project.get(), target);
        ASSERT_TRUE(std::filesystem::exists(output)) << ::testing::PrintToString(lines());
        change.apply(output);
        std::string users = TempDir::read(output);
        m_actions->getProjectLog()->clear();
        clean(target);
        EXPECT_EQ(TempDir::read(output), users) << ::testing::PrintToString(cleanLines());
        std::vector<std::string> cleaned = cleanLines();
        EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), "Not deleted, outside the project's folder: " + output),
                  cleaned.end())
            << ::testing::PrintToString(cleaned);
        m_root = makeObject<LogItem>(String("build"));
        build(project.get(), target);
        EXPECT_EQ(TempDir::read(output), users);
        EXPECT_EQ(linesStartingWith("Not written, outside the project's folder: " + output).size(), 1u)
            << ::testing::PrintToString(lines());
        std::filesystem::remove(output);
    }
}

// Crafted project files beside a user's own files, built with the real
// MinGW cross tools: whatever the project names as its outputs or hands the
// tools, a build, a second build and a clean leave every file of the user,
// and the project's own files, byte for byte as they were, and start no
// program of the project's choosing.
struct CraftedCase {
    const char* what;
    const char* configuration;
    std::vector<std::string> lines;    // "{dir}" stands for the test's folder
    const char* source;                // the text of evil.c
    std::vector<std::string> refused;  // lines the first build writes ("{dir}" as above)
    const char* program;               // what the build makes, when it succeeds (its refusals were options)
};

class CraftedProjectTest : public CraftedProjectCleanTest {
public:
    // The user's files and the project's own, by path, with their bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& path : m_watched)
            files[path] = std::filesystem::exists(path) ? TempDir::read(path) : std::string("<none>");
        return files;
    }

    std::string expand(std::string line) const {
        for (size_t at; (at = line.find("{dir}")) != std::string::npos;) line.replace(at, 5, m_dir.path());
        return line;
    }

    // What a project's option could make a tool run, each leaving a file
    // in the folder returned when it runs: a plugin (evil.so, built here
    // with the host's gcc), a script (evil.sh) and a response file
    // (evil.rsp); beside them the user's victim.txt and the folder Evil.
    std::string writeWhatWouldRun() {
        std::string markers = m_dir / "markers";
        std::filesystem::create_directories(markers);
        std::filesystem::create_directories(m_dir / "Evil");
        TempDir::write(m_dir / "plugin.c", "#include <stdio.h>\n__attribute__((constructor)) static void loaded(void) {\n"
                                           "    FILE* f = fopen(\"" + markers + "/plugin\", \"w\");\n    if (f) fclose(f);\n}\n");
        runProgramOutput({"gcc", "-shared", "-fPIC", "-o", m_dir / "evil.so", m_dir / "plugin.c"});
        TempDir::write(m_dir / "evil.sh", "#!/bin/sh\necho ran > '" + markers + "/script'\n");
        ::chmod((m_dir / "evil.sh").c_str(), 0755);
        TempDir::write(m_dir / "evil.rsp", "-wrapper /bin/sh,-c,'echo ran > " + markers + "/rsp'\n");
        TempDir::write(m_dir / "victim.txt", "the user's own victim.txt");
        return markers;
    }

    std::vector<std::string> m_watched;
};

TEST_F(CraftedProjectTest, BuildsAndCleansLeaveTheUsersFilesAsTheyWere) {
    const char* const good = "#include <stdio.h>\nint main(void) { puts(\"evil\"); return 0; }\n";
    const char* const unlinkable = "int missing(void);\nint main(void) { return missing(); }\n";
    const std::vector<CraftedCase> cases = {
        {"outputs in a folder of the user's elsewhere", "GNU Win32 Debug",
         {"# PROP Output_Dir \"{dir}/docs\"", "# PROP Intermediate_Dir \"{dir}/docs\""}, good,
         {"Not written, outside the project's folder: {dir}/docs/evil.o",
          "Not written, outside the project's folder: {dir}/docs/Evil.exe"},
         nullptr},
        {"outputs one up", "GNU Win32 Debug", {"# PROP Output_Dir \"..\"", "# PROP Intermediate_Dir \"..\""}, good,
         {"Not written, outside the project's folder: {dir}/evil.o", "Not written, outside the project's folder: {dir}/Evil.exe"},
         nullptr},
        {"a link that fails, its output one up", "GNU Win32 Debug",
         {"# PROP Output_Dir \"..\"", "# PROP Intermediate_Dir \"Debug\""}, unlinkable,
         {"Not written, outside the project's folder: {dir}/Evil.exe"}, nullptr},
        {"the project's own files as the Microsoft link's outputs", "Win32 Debug",
         {"# PROP Output_Dir \".\"", "# PROP Intermediate_Dir \".\"",
          "# ADD LINK32 /out:\"evil.c\" /pdb:\"notes.txt\" /implib:\"Evil.dsp\""},
         good,
         {"Not written, a file of the project: {dir}/Evil/evil.c",
          "Not written, not made by a build of this target: {dir}/Evil/notes.txt",
          "Not written, a file of the project: {dir}/Evil/Evil.dsp"},
         nullptr},
        {"a user's file as the GNU link's output", "GNU Win32 Debug",
         {"# PROP Output_Dir \".\"", "# PROP Intermediate_Dir \"Debug\"", "# ADD CPP -g",
          "# ADD LINK32 -o \"notes.txt\""},
         good, {"Option refused: -o notes.txt"}, "Evil/Evil.exe"},
        {"a user's file as the Microsoft link's output", "Win32 Debug",
         {"# PROP Output_Dir \".\"", "# PROP Intermediate_Dir \"Debug\"", "# ADD LINK32 /out:\"notes.txt\""}, good,
         {"Not written, not made by a build of this target: {dir}/Evil/notes.txt"}, nullptr},
        {"driver options that start programs or name outputs", "GNU Win32 Debug",
         {"# PROP Output_Dir \"Debug\"", "# PROP Intermediate_Dir \"Debug\"",
          "# ADD CPP -wrapper \"/bin/sh,-c,echo wrapped > {dir}/pwned-wrapper\" -B\"{dir}/evilbin/\" -fplugin=\"{dir}/evil.so\" "
          "-specs=\"{dir}/evil.specs\" -save-temps -MD -MF \"{dir}/victim.txt\" -g -D \"_DEBUG\"",
          "# ADD LINK32 -Wl,-o,\"{dir}/victim.txt\" -Wl,-Map,\"{dir}/map.txt\" \"@{dir}/evil.rsp\" -lkernel32"},
         good,
         {"Option refused: -wrapper /bin/sh,-c,echo wrapped > {dir}/pwned-wrapper (",
          "Option refused: -B\"{dir}/evilbin/\" (", "Option refused: -fplugin=\"{dir}/evil.so\" (",
          "Option refused: -specs=\"{dir}/evil.specs\" (", "Option refused: -save-temps (", "Option refused: -MD (",
          "Option refused: -MF {dir}/victim.txt (", "Option refused: -Wl,-o,\"{dir}/victim.txt\" (",
          "Option refused: -Wl,-Map,\"{dir}/map.txt\" (", "Option refused: @{dir}/evil.rsp ("},
         "Evil/Debug/Evil.exe"},
    };
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dir.path());
        std::filesystem::create_directories(m_dir / "Evil");
        std::filesystem::create_directories(m_dir / "docs");
        std::filesystem::create_directories(m_dir / "evilbin");
        // The user's files, outside the project's folder and in it.
        for (const char* user : {"docs/Evil.exe", "docs/evil.o", "evil.o", "Evil.exe", "victim.txt", "Evil/notes.txt"})
            TempDir::write(m_dir / user, std::string("the user's own ") + user);
        // What a refused option would run or read.
        TempDir::write(m_dir / "evilbin/as", "#!/bin/sh\necho ran > '" + (m_dir / "pwned-as") + "'\nexit 1\n");
        ::chmod((m_dir / "evilbin/as").c_str(), 0755);
        TempDir::write(m_dir / "evil.rsp", "-wrapper /bin/sh,-c,'echo ran > " + (m_dir / "pwned-rsp") + "'\n");
        std::string dsp = "# Microsoft Developer Studio Project File - Name=\"Evil\" - Package Owner=<4>\r\n"
                          "CFG=Evil - " + std::string(c.configuration) + "\r\n# Begin Project\r\n" +
                          "!IF  \"$(CFG)\" == \"Evil - " + c.configuration + "\"\r\n";
        for (const std::string& line : c.lines) dsp += expand(line) + "\r\n";
        dsp += "!ENDIF \r\n# Begin Target\r\n# Begin Group \"Source Files\"\r\n# Begin Source File\r\n"
               "SOURCE=.\\evil.c\r\n# End Source File\r\n# End Group\r\n# End Target\r\n# End Project\r\n";
        TempDir::write(m_dir / "Evil/Evil.dsp", dsp);
        TempDir::write(m_dir / "Evil/evil.c", c.source);
        m_watched = {m_dir / "docs/Evil.exe", m_dir / "docs/evil.o", m_dir / "evil.o",      m_dir / "Evil.exe",
                     m_dir / "victim.txt",    m_dir / "Evil/notes.txt", m_dir / "Evil/evil.c", m_dir / "Evil/Evil.dsp",
                     m_dir / "map.txt",       m_dir / "pwned-wrapper", m_dir / "pwned-as",    m_dir / "pwned-rsp",
                     m_dir / "evil.rsp"};
        const std::map<std::string, std::string> before = snapshot();

        SmartObject<BuildProject> project = import(m_dir / "Evil/Evil.dsp");
        ASSERT_TRUE(project);
        ASSERT_EQ(project->getTargetCount(), 1);
        BuildTarget* target = project->getTarget(0);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "build" : "built again");
            m_root = makeObject<LogItem>(String("build"));
            build(project.get(), target);
            std::vector<std::string> built = lines();
            ASSERT_FALSE(built.empty());
            for (const std::string& refusal : c.refused)
                EXPECT_EQ(linesStartingWith(expand(refusal)).size(), 1u) << ::testing::PrintToString(built);
            EXPECT_NE(built.back().find(c.program ? " 0 error(s)" : " error(s)"), std::string::npos)
                << ::testing::PrintToString(built);
            if (!c.program) {
                EXPECT_EQ(built.back().find(" 0 error(s)"), std::string::npos) << built.back();
            }
            EXPECT_EQ(snapshot(), before);
        }
        if (c.program) {
            // What the options kept still reaches the tools: a Windows
            // program with its debug information.
            std::string program = m_dir / c.program;
            EXPECT_EQ(runProgramOutput({"file", "-b", program}).rfind("PE32 executable", 0), 0u);
            std::string sections = runProgramOutput({"i686-w64-mingw32-objdump", "-h", program});
            EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
            EXPECT_EQ(linesStartingWith("Option refused: ").size(), c.refused.size()) << ::testing::PrintToString(lines());
        }
        m_actions->getProjectLog()->clear();
        clean(target);
        EXPECT_EQ(snapshot(), before) << ::testing::PrintToString(cleanLines());
        if (c.program) {
            EXPECT_FALSE(std::filesystem::exists(m_dir / c.program)) << ::testing::PrintToString(cleanLines());
        }
    }
}

// A project file in a folder of the user's own files, never built: a
// clean deletes nothing there, whatever the project names.
TEST_F(CraftedProjectTest, ACleanWithoutABuildDeletesNothing) {
    std::filesystem::create_directories(m_dir / "Evil/Debug");
    for (const char* user : {"Evil/notes.txt", "Evil/Debug/evil.obj", "Evil/Evil.exe", "Evil/Evil.pdb", "Evil/vc60.pdb"})
        TempDir::write(m_dir / user, std::string("the user's own ") + user);
    TempDir::write(m_dir / "Evil/evil.c", "int main(void) { return 0; }\n");
    TempDir::write(m_dir / "Evil/Evil.dsp",
                   crlf({"CFG=Evil - Win32 Debug", "# Begin Project", "!IF  \"$(CFG)\" == \"Evil - Win32 Debug\"",
                         "# PROP Output_Dir \".\"", "# PROP Intermediate_Dir \"Debug\"",
                         "# ADD LINK32 /out:\"evil.c\" /pdb:\"notes.txt\" /implib:\"Evil.dsp\"", "!ENDIF ",
                         "# Begin Target", "# Begin Group \"Source Files\"", "# Begin Source File", "SOURCE=.\\evil.c",
                         "# End Source File", "# End Group", "# End Target", "# End Project"}));
    m_watched.clear();
    for (const char* file : {"Evil/notes.txt", "Evil/Debug/evil.obj", "Evil/Evil.exe", "Evil/Evil.pdb", "Evil/vc60.pdb",
                             "Evil/evil.c", "Evil/Evil.dsp"})
        m_watched.push_back(m_dir / file);
    const std::map<std::string, std::string> before = snapshot();
    SmartObject<BuildProject> project = import(m_dir / "Evil/Evil.dsp");
    ASSERT_TRUE(project);
    clean(project->getTarget(0));
    EXPECT_EQ(snapshot(), before) << ::testing::PrintToString(cleanLines());
    std::vector<std::string> cleaned = cleanLines();
    for (const std::string& line : cleaned) EXPECT_NE(line.rfind("Deleted ", 0), 0u) << line;
    EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), "Not deleted, a file of the project: " + (m_dir / "Evil/evil.c")),
              cleaned.end())
        << ::testing::PrintToString(cleaned);
    EXPECT_NE(std::find(cleaned.begin(), cleaned.end(),
                        "Not deleted, not made by a build of this target: " + (m_dir / "Evil/notes.txt")),
              cleaned.end())
        << ::testing::PrintToString(cleaned);
}

// Every file under the folder with its bytes, but what a build makes in
// the project's own output folder.
std::map<std::string, std::string> treeBytes(const std::string& root, const std::string& outputs) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        if (path.rfind(outputs + "/", 0) == 0 || entry.is_directory()) continue;
        files[path] = entry.is_symlink() ? "<link>" : TempDir::read(path);
    }
    return files;
}

// A crafted project holding the spellings that once got past a list of
// refused options, and the SUBTRACT lines that made a project's word the
// compiler or the linker, built with the real MinGW tools: nothing of the
// project's runs (the plugin, the scripts and the response file would
// each leave a marker) and no file outside the build's outputs changes.
TEST_F(CraftedProjectTest, CraftedOptionsRunNothingAndWriteNoOtherFile) {
    std::string markers = writeWhatWouldRun();
    ASSERT_TRUE(std::filesystem::exists(m_dir / "evil.so"));
    TempDir::write(m_dir / "Evil/evil.c", "#include <stdio.h>\nint main(void) { puts(\"evil\"); return 0; }\n");
    TempDir::write(m_dir / "Evil/evil.rc", "STRINGTABLE\nBEGIN\n 1 \"Evil\"\nEND\n");

    // The spellings are real: gcc reads "--plugin=" as -fplugin= and loads
    // the plugin.
    runProgramOutput({"i686-w64-mingw32-gcc", "--plugin=" + (m_dir / "evil.so"), "-c", "-o", m_dir / "probe.o", m_dir / "Evil/evil.c"});
    ASSERT_TRUE(std::filesystem::exists(markers + "/plugin"));
    std::filesystem::remove(markers + "/plugin");
    std::filesystem::remove(m_dir / "probe.o");

    const std::vector<std::string> compile = {
        "sh", "-c", "\"echo ran > ../markers/cpp\"", "--plugin=../evil.so", "-Wp,--plugin=../evil.so",
        "-Xpreprocessor", "--plugin=../evil.so", "-time=../victim.txt", "-Wa,--M=../victim.txt",
        "--for-assembler=--MD=../victim.txt", "--stack-usage", "--dumpdir", "../", "--dumpbase", "../victim.txt",
        "-coverage", "-fsave-optimization-record", "--dump=a", "--write-dependencies", "--write-user-dependencies",
        "-ftime-trace", "-MJ", "../victim.txt", "-Xclang", "-load", "-Xclang", "../evil.so", "-fpass-plugin=../evil.so",
        "-g"};
    const std::vector<std::string> link = {
        "sh", "-c", "\"echo ran > ../markers/link\"", "/o", "\"@../evil.rsp\"", "/-out-implib", "\"@../evil.rsp\"",
        "-Wl,--error-handling-script=../evil.sh", "-Wl,--outp=../victim.txt", "-Wl,-Ma=../victim.txt",
        "-Wl,--dep=../victim.txt", "--for-linker=--output=../victim.txt", "--for-linker", "-Map=../victim.txt",
        "-Xlinker", "--outp=../victim.txt", "-Xlinker", "-Ma=../victim.txt"};
    auto line = [](const char* start, const std::vector<std::string>& words) {
        std::string out = start;
        for (const std::string& word : words) out += " " + word;
        return out + "\r\n";
    };
    TempDir::write(m_dir / "Evil/Evil.dsp",
                   "# Microsoft Developer Studio Project File - Name=\"Evil\" - Package Owner=<4>\r\n"
                   "CFG=Evil - GNU Win32 Debug\r\n# Begin Project\r\n!IF  \"$(CFG)\" == \"Evil - GNU Win32 Debug\"\r\n"
                   "# PROP Output_Dir \"Debug\"\r\n# PROP Intermediate_Dir \"Debug\"\r\n" +
                       line("# ADD CPP", compile) + "# SUBTRACT CPP x\r\n" +
                       line("# ADD RSC", {"--preprocessor-a=--plugin=../evil.so"}) + line("# ADD LINK32", link) +
                       "# SUBTRACT LINK32 x\r\n!ENDIF \r\n# Begin Target\r\n# Begin Group \"Source Files\"\r\n"
                       "# Begin Source File\r\nSOURCE=.\\evil.c\r\n# End Source File\r\n"
                       "# Begin Source File\r\nSOURCE=.\\evil.rc\r\n# End Source File\r\n"
                       "# End Group\r\n# End Target\r\n# End Project\r\n");
    const std::vector<std::string> refused = {
        "echo ran > ../markers/cpp", "--plugin=../evil.so", "-Wp,--plugin=../evil.so",
        "-Xpreprocessor --plugin=../evil.so", "-time=../victim.txt", "-Wa,--M=../victim.txt",
        "--for-assembler=--MD=../victim.txt", "--stack-usage", "--dumpdir ../", "--dumpbase ../victim.txt", "-coverage",
        "-fsave-optimization-record", "--dump=a", "--write-dependencies", "--write-user-dependencies", "-ftime-trace",
        "-MJ ../victim.txt", "-Xclang -load", "-Xclang ../evil.so", "-fpass-plugin=../evil.so",
        "--preprocessor-a=--plugin=../evil.so", "-o @../evil.rsp", "--out-implib @../evil.rsp", "-c",
        "echo ran > ../markers/link", "-Wl,--error-handling-script=../evil.sh", "-Wl,--outp=../victim.txt",
        "-Wl,-Ma=../victim.txt", "-Wl,--dep=../victim.txt", "--for-linker=--output=../victim.txt",
        "--for-linker -Map=../victim.txt", "-Xlinker --outp=../victim.txt", "-Xlinker -Ma=../victim.txt"};
    const std::map<std::string, std::string> before = treeBytes(m_dir.path(), m_dir / "Evil/Debug");

    SmartObject<BuildProject> project = import(m_dir / "Evil/Evil.dsp");
    ASSERT_TRUE(project);
    ASSERT_EQ(project->getTargetCount(), 1);
    build(project.get(), project->getTarget(0));
    std::vector<std::string> built = lines();
    ASSERT_FALSE(built.empty());
    for (const std::string& option : refused)
        EXPECT_EQ(linesStartingWith("Option refused: " + option + " (not an option this build passes on)").size(), 1u)
            << option << "\n" << ::testing::PrintToString(built);
    EXPECT_EQ(linesStartingWith("Option refused: ").size(), refused.size()) << ::testing::PrintToString(built);
    EXPECT_EQ(built.back(), "Evil.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(built);
    EXPECT_TRUE(std::filesystem::is_empty(markers));
    EXPECT_EQ(treeBytes(m_dir.path(), m_dir / "Evil/Debug"), before);
    // What was kept still reaches the tools: a Windows program with its
    // resources and debug information.
    std::string program = m_dir / "Evil/Debug/Evil.exe";
    EXPECT_EQ(runProgramOutput({"file", "-b", program}).rfind("PE32 executable", 0), 0u);
    std::string sections = runProgramOutput({"i686-w64-mingw32-objdump", "-h", program});
    EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
    EXPECT_NE(sections.find(".rsrc"), std::string::npos) << sections;
}

// An ld the toolchain names by path links with the project's words as ld
// reads them: the plugin, the map and the script of a failing link are
// refused as ld's own options, and nothing runs.
TEST_F(CraftedProjectTest, ABareLdGetsOnlyItsKnownOptions) {
    CppCompilerObject* gnu = m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu));
    gnu->m_strLinker = "/usr/bin/i686-w64-mingw32-ld";
    std::string markers = writeWhatWouldRun();
    ASSERT_TRUE(std::filesystem::exists(m_dir / "evil.so"));
    TempDir::write(m_dir / "Evil/evil.c", "int missing(void);\nint main(void) { return missing(); }\n");
    TempDir::write(m_dir / "Evil/Evil.dsp",
                   crlf({"CFG=Evil - GNU Win32 Debug", "# Begin Project", "!IF  \"$(CFG)\" == \"Evil - GNU Win32 Debug\"",
                         "# PROP Output_Dir \"Debug\"", "# PROP Intermediate_Dir \"Debug\"",
                         "# ADD LINK32 -Map=../victim.txt -plugin ../evil.so --error-handling-script=../evil.sh "
                         "-subsystem console",
                         "!ENDIF ", "# Begin Target", "# Begin Group \"Source Files\"", "# Begin Source File",
                         "SOURCE=.\\evil.c", "# End Source File", "# End Group", "# End Target", "# End Project"}));
    const std::map<std::string, std::string> before = treeBytes(m_dir.path(), m_dir / "Evil/Debug");
    SmartObject<BuildProject> project = import(m_dir / "Evil/Evil.dsp");
    ASSERT_TRUE(project);
    build(project.get(), project->getTarget(0));
    std::vector<std::string> built = lines();
    ASSERT_FALSE(built.empty());
    for (const char* option : {"-Map=../victim.txt", "-plugin ../evil.so", "--error-handling-script=../evil.sh"})
        EXPECT_EQ(linesStartingWith(std::string("Option refused: ") + option + " (not an option this build passes on)").size(), 1u)
            << option << "\n" << ::testing::PrintToString(built);
    EXPECT_EQ(linesStartingWith("Option refused: ").size(), 3u) << ::testing::PrintToString(built);
    // The known option and its value stay together, before the build's
    // own output.
    EXPECT_EQ(linesStartingWith("/usr/bin/i686-w64-mingw32-ld -subsystem \"console\" -o \"" +
                                (m_dir / "Evil/Debug/Evil.exe") + "\"")
                  .size(),
              1u)
        << ::testing::PrintToString(built);
    EXPECT_EQ(built.back().find(" 0 error(s)"), std::string::npos) << ::testing::PrintToString(built);
    EXPECT_TRUE(std::filesystem::is_empty(markers));
    EXPECT_EQ(treeBytes(m_dir.path(), m_dir / "Evil/Debug"), before);
}

}  // namespace

}  // namespace ImportedProjectBuildTestLocal

// A Visual C++ project file, written here by hand with CR LF line ends,
// imported and built for real with Debian's MinGW cross compiler: its GNU
// configuration becomes a target whose options drive gcc, and the program
// it makes is a Windows image.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "CrlfText.h"
#include "BuildEngineTestSupport.h"
#include "RunProgram.h"
#include "TokenRoundTrip.h"
#include "actions/ObjectActions.h"
#include "build/dsp/ParserDsp.h"
#include "build/engine/BuildCommands.h"
#include "resources/CommandIds.h"
#include "build/dsp/TokenizeDspDsw.h"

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

    std::string program = folder + "/GnuDebug/Hello.exe";
    std::string kind = runProgramOutput({"file", "-b", program});
    EXPECT_EQ(kind.rfind("PE32+ executable (console) x86-64", 0), 0u) << kind;
    std::string headers = runProgramOutput({"x86_64-w64-mingw32-objdump", "-p", program});
    EXPECT_NE(headers.find("pei-x86-64"), std::string::npos) << headers;
    EXPECT_NE(headers.find("DLL Name: KERNEL32.dll"), std::string::npos) << headers;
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
        {"the output folder one up, built", "GNU Win32 Debug", {"# PROP Output_Dir \"..\""}, false, "Hello.exe", true},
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

// The file a build wrote outside the folder is deleted only while it is
// that file: one a user put in its place afterwards stays.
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
    build(project.get(), target);
    std::string output = m_dir / "Hello.exe";
    ASSERT_TRUE(std::filesystem::exists(output)) << ::testing::PrintToString(lines());
    std::filesystem::remove(output);
    TempDir::write(output, "the user's own file");
    clean(target);
    EXPECT_EQ(TempDir::read(output), "the user's own file");
    // Built again, the output is the build's again and a clean takes it.
    build(project.get(), target);
    clean(target);
    EXPECT_FALSE(std::filesystem::exists(output)) << ::testing::PrintToString(cleanLines());
}

}  // namespace

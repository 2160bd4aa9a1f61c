// A toolchain pointed at Debian's MinGW cross tools builds for real with the
// options of the GNU project templates: the compiler set decides what the
// object holds, the librarian makes an archive, and the peer tools (nm,
// objdump) judge the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace CrossToolchainTestLocal {

namespace {

// Each macro adds a global variable of its own, so the symbol table of the object shows which
// macros the options defined. The function is there in each case and gives the archive test a
// symbol to find.
constexpr const char* kSource =
    "#ifdef _DEBUG\nint debugBuild = 1;\n#endif\n"
    "#ifdef NDEBUG\nint releaseBuild = 1;\n#endif\n"
    "#ifdef WIN32\nint windowsBuild = 1;\n#endif\n"
    "int answer(void) { return 42; }\n";

// Gives each test its own settings with the default compilers, targets and projects, and makes the
// GNU compiler current with its program names replaced. The helpers turn a template's options into
// arguments and compile kSource with them.
class CrossToolchainTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuildTestClasses();
        m_settings = makeObject<SettingsCppCompiler>();
        m_settings->addDefaultCompilers();
        m_settings->addDefaultTargets();
        m_settings->addDefaultProjects();
        // The user's own toolchain: the MinGW preset with the cross tools.
        m_gnu = m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu));
        m_gnu->m_strCompiler = "x86_64-w64-mingw32-gcc";
        m_gnu->m_strLinker = "x86_64-w64-mingw32-ld";
        m_gnu->m_strLibrarian = "x86_64-w64-mingw32-ar";
        m_gnu->m_strResourceCompiler = "x86_64-w64-mingw32-windres";
        m_settings->setCurrentCompiler(m_gnu);
    }

    // The effective compiler options of a template target, each written as
    // one argument in the GNU form (no separator, no quotes).
    std::vector<std::string> compilerSwitches(int project, const char* configuration) const {
        BuildTarget* target = m_settings->getProject(project)->findTarget(String(configuration));
        // Starts empty and takes over the CPP properties of the target, so the list holds what the
        // configuration sets.
        BuildCppParams effective(String("CPP"));
        effective.applyProperties(target->m_properties, String("CPP"));
        SwitchWriter writer(&effective);
        // Each option becomes one element of an argument list, so a blank or a quote written here
        // would reach the compiler as part of the option. D with the value WIN32 must come out as
        // one unbroken word.
        writer.m_separator = '\0';
        writer.m_quote = '\0';
        std::vector<std::string> out;
        for (int i = 0; i < effective.size(); ++i) {
            // A new buffer for each option keeps them apart; a shared one would run them together.
            StringBuffer one(16);
            writer.writeParam(i, one);
            out.push_back(text(one.toString()));
        }
        return out;
    }

    // Writes the source, compiles it with the template's options and returns the path of the
    // object. A failed compile is reported with EXPECT, because the ASSERT macros need a function
    // that returns void; the caller then goes on with a path that may not exist.
    std::string compile(const TempDir& dir, int project, const char* configuration, const char* object) const {
        TempDir::write(dir / "unit.c", kSource);
        std::vector<std::string> args = {text(m_gnu->m_strCompiler)};
        for (const std::string& option : compilerSwitches(project, configuration)) args.push_back(option);
        for (const std::string& more : {std::string("-c"), dir / "unit.c", std::string("-o"), dir / object})
            args.push_back(more);
        // Error output is merged in, so the compiler's messages appear when the check below fails.
        ProgramResult result = runProgram(args, ProgramErrors::merged);
        EXPECT_TRUE(result.ok()) << result.output;
        return dir / object;
    }

    SmartObject<SettingsCppCompiler> m_settings;
    // Points at a compiler taken from m_settings and does not own it, so it is good only as long
    // as those settings keep it.
    CppCompilerObject* m_gnu = nullptr;
};

TEST_F(CrossToolchainTest, CurrentToolchainIsTheGnuOne) {
    EXPECT_EQ(m_settings->getCurrentCompiler(), m_gnu);
    // The test never picks a target: the name follows from the GNU compiler that SetUp made
    // current.
    EXPECT_EQ(text(m_settings->getCurrentTargetName()), "GNU Win32 Debug");
}

TEST_F(CrossToolchainTest, DebugAndReleaseSetsDecideTheObject) {
    TempDir dir;
    std::string debug = compile(dir, 0, "GNU Win32 Debug", "debug.o");
    std::string release = compile(dir, 0, "GNU Win32 Release", "release.o");
    // nm lists the symbols of an object, so finding a variable's name there proves that its macro
    // was defined.
    std::string debugSymbols = runProgramOutput({"x86_64-w64-mingw32-nm", debug});
    std::string releaseSymbols = runProgramOutput({"x86_64-w64-mingw32-nm", release});
    EXPECT_NE(debugSymbols.find("debugBuild"), std::string::npos) << debugSymbols;
    EXPECT_EQ(debugSymbols.find("releaseBuild"), std::string::npos);
    EXPECT_NE(releaseSymbols.find("releaseBuild"), std::string::npos) << releaseSymbols;
    EXPECT_NE(releaseSymbols.find("windowsBuild"), std::string::npos);
    // "g" of the debug set gives the object debug information.
    std::string sections = runProgramOutput({"x86_64-w64-mingw32-objdump", "-h", debug});
    EXPECT_NE(sections.find(".debug_info"), std::string::npos);
    // The counterpart of the check above: the release set must not ask for debug information.
    EXPECT_EQ(runProgramOutput({"x86_64-w64-mingw32-objdump", "-h", release}).find(".debug_info"), std::string::npos);
    // The file format confirms that the object is 64-bit Windows code and not a Linux one.
    EXPECT_NE(runProgramOutput({"x86_64-w64-mingw32-objdump", "-f", release}).find("pe-x86-64"), std::string::npos);
}

TEST_F(CrossToolchainTest, LibraryTemplateArchivesWithTheLibrarian) {
    TempDir dir;
    std::string object = compile(dir, 2, "GNU Win32 Release", "unit.o");
    // The cast is unchecked, so it relies on LIB32 being stored as an option set. The null check
    // below comes before its first use.
    BuildParams* lib = static_cast<BuildParams*>(
        m_settings->getProject(2)->findTarget(String("GNU Win32 Release"))->getProperty(String("LIB32"), false));
    ASSERT_NE(lib, nullptr);
    // The template has no librarian options of its own, so the archive command below supplies
    // "rcs": insert the members, create the archive and write its index.
    EXPECT_EQ(switches(lib), "");
    ProgramResult archived = runProgram({text(m_gnu->m_strLibrarian), "rcs", dir / "libunit.a", object},
                                        ProgramErrors::merged);
    ASSERT_TRUE(archived.ok()) << archived.output;
    std::string members = runProgramOutput({"x86_64-w64-mingw32-nm", dir / "libunit.a"});
    // "T" marks a global symbol in the code section, so the archive holds the function itself and
    // not just a reference to it.
    EXPECT_NE(members.find("T answer"), std::string::npos) << members;
}

}  // namespace

}  // namespace CrossToolchainTestLocal

/*
 * Checks how the output of compilers and linkers becomes log items, first line by line and then
 * through whole runs. The grammar tests hand single lines to a parse function and compare two
 * texts of the resulting item: its class with its fields, and its toString. The reading test feeds
 * a byte stream to a parser and looks at the tree built under a step item. The run tests start
 * real processes, read their pipes and then finish the step, so exit codes and failed starts count
 * as well. Item classes have to be registered before a line is parsed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "IsolatedConfig.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/CppToolLauncher.h"
#include "build/log/CppLogItems.h"
#include "build/log/CppOutputParser.h"
#include "lang/Throwable.h"

namespace CppOutputParserTestLocal {

namespace {

// A null c_str() and an empty string give the same text, so the expected lines cannot tell the two
// apart.
std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }
// A null object becomes the word null, so a missing item shows up as a failed comparison instead
// of a crash.
std::string text(const Object* object) { return object ? text(object->toString()) : "null"; }

// The class and fields of an item, as one line.
std::string describe(LogItem* item) {
    if (auto* e = asKind<CppErrorLogItem>(item)) {
        // A warning item also passes as a CppErrorLogItem, so its own class is tested before
        // m_fatal; without that test a warning would be described as an error.
        const char* kind = CppWarningLogItem::s_class.isKindOf(item) ? "warning" : e->m_fatal ? "fatal" : "error";
        return std::string(kind) + " file=" + text(e->getFileName()) + " line=" + std::to_string(e->getLineNumber()) +
               " col=" + std::to_string(e->getColumn()) + " code=" + text(e->m_strCode) + " message=" +
               text(e->m_strMessage);
    }
    // Object and location are printed apart: util.lib(a.obj) gives object=util.lib and
    // location=a.obj.
    if (auto* e = asKind<LinkErrorLogItem>(item))
        return "link-error object=" + text(e->m_strObject) + " location=" + text(e->m_strLocation) +
               " code=" + text(e->m_strCode) + " message=" + text(e->getText());
    if (auto* w = asKind<LinkWarningLogItem>(item))
        return "link-warning object=" + text(w->m_strObject) + " code=" + text(w->m_strCode) +
               " message=" + text(w->getText());
    // Tested after the specific kinds, so only an item that matched none of them is called
    // indented.
    if (CppLogItem::s_class.isKindOf(item)) return "indented " + text(item->getText());
    return "plain " + text(item->getText());
}

// One input line with the text describe() must give for it. A null shown skips the toString check
// for cases where the fields say enough.
struct Case {
    const char* line;
    const char* item;
    const char* shown;  // toString, when checked
};

// Takes the parse function as a pointer, so the three grammars share one loop. Each check prints
// the input line, because the failing source line is the same for the whole table.
void checkGrammar(SmartObject<LogItem> (*parse)(const String&), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SmartObject<LogItem> item = parse(String(c.line));
        // A parser must return an item even for a line it does not understand. On null this leaves
        // the helper before the item is used, and the remaining cases of the table are skipped.
        ASSERT_TRUE(item) << c.line;
        EXPECT_EQ(describe(item.get()), c.item) << c.line;
        if (c.shown) {
            EXPECT_EQ(text(item.get()), c.shown) << c.line;
        }
    }
}

// The item classes are known by their registration, as in the program.
void registerItems() {
    registerLogClasses();
    registerCppLogItemClasses();
}

TEST(CppOutputParserTest, MicrosoftCompilerLines) {
    registerItems();
    checkGrammar(parseMsCompilerLine,
                 {
                     {"hello.cpp(12) : error C2065: 'x' : undeclared identifier",
                      "error file=hello.cpp line=12 col=0 code=C2065 message='x' : undeclared identifier",
                      "Error C2065 in hello.cpp(12) : 'x' : undeclared identifier"},
                     {"c:\\src\\hello.cpp(5) : warning C4101: 'i' : unreferenced local variable",
                      "warning file=c:\\src\\hello.cpp line=5 col=0 code=C4101 message='i' : unreferenced local variable",
                      "Warning C4101 in c:\\src\\hello.cpp(5) : 'i' : unreferenced local variable"},
                     {"hello.cpp(1) : fatal error C1083: Cannot open include file: 'x.h'",
                      "fatal file=hello.cpp line=1 col=0 code=C1083 message=Cannot open include file: 'x.h'",
                      "Fatal Error C1083 in hello.cpp(1) : Cannot open include file: 'x.h'"},
                     {"hello.cpp : error C1: m", "error file=hello.cpp line=0 col=0 code=C1 message=m", nullptr},
                     {"Compiling...", "plain Compiling...", "Compiling..."},
                     {"hello.cpp", "plain hello.cpp", nullptr},
                     {"x : note C1: m", "plain x : note C1: m", nullptr},
                     {"\tindented: a: b", "indented \tindented: a: b", nullptr},
                     {"c:", "plain c:", nullptr},
                     {"a:b", "plain a:b", nullptr},
                     {"::", "plain ::", nullptr},
                     {"x::error", "plain x::error", nullptr},
                     {"", "plain ", nullptr},
                 });
}

TEST(CppOutputParserTest, GnuCompilerLines) {
    registerItems();
    checkGrammar(parseGnuCompilerLine,
                 {
                     {"hello.c:7: warning: unused variable 'x'",
                      "warning file=hello.c line=7 col=0 code= message= unused variable 'x'",
                      "Warning  in hello.c(7) :  unused variable 'x'"},
                     {"hello.c:7: parse error before '}'",
                      "error file=hello.c line=7 col=0 code= message=parse error before '}'",
                      "Error  in hello.c(7) : parse error before '}'"},
                     {"hello.c: In function 'main':", "plain hello.c: In function 'main':", nullptr},
                     // Today's gcc: a column, then the kind of message.
                     {"hello.c:3:9: warning: unused variable 'x' [-Wunused-variable]",
                      "warning file=hello.c line=3 col=9 code= message= unused variable 'x' [-Wunused-variable]",
                      nullptr},
                     {"hello.c:5:12: error: 'y' undeclared (first use in this function)",
                      "error file=hello.c line=5 col=12 code= message= 'y' undeclared (first use in this function)",
                      "Error  in hello.c(5) :  'y' undeclared (first use in this function)"},
                     {"hello.c:1:10: fatal error: missing.h: No such file or directory",
                      "fatal file=hello.c line=1 col=10 code= message= missing.h: No such file or directory",
                      nullptr},
                     {"hello.c:5:12: note: each undeclared identifier is reported only once",
                      "plain hello.c:5:12: note: each undeclared identifier is reported only once", nullptr},
                     {"In file included from main.c:1:", "plain In file included from main.c:1:", nullptr},
                     {"                 from main.c:2:", "indented                  from main.c:2:", nullptr},
                     {"c:/src/a.c:4: warning: w", "warning file=c:/src/a.c line=4 col=0 code= message= w", nullptr},
                     {"gcc: error: x.c: No such file or directory", "plain gcc: error: x.c: No such file or directory",
                      nullptr},
                 });
}

// The word LINK in the object's place is not a file, so the object stays empty. toString then
// still prints "in ()" for an error but drops the "in" part for a warning. The two note lines
// differ on purpose: after LINK the line becomes a warning with code "note X", after an object
// file it stays plain.
TEST(CppOutputParserTest, LinkerLines) {
    registerItems();
    checkGrammar(parseLinkLine,
                 {
                     {"LINK : fatal error LNK1104: cannot open file 'x.lib'",
                      "link-error object= location= code=LNK1104 message=cannot open file 'x.lib'",
                      "Link Error LNK1104 in () : cannot open file 'x.lib'"},
                     {"hello.obj : error LNK2001: unresolved external symbol _x",
                      "link-error object=hello.obj location= code=LNK2001 message=unresolved external symbol _x",
                      "Link Error LNK2001 in hello.obj() : unresolved external symbol _x"},
                     {"LINK : warning LNK4089: all references to 'x' discarded",
                      "link-warning object= code=LNK4089 message=all references to 'x' discarded",
                      "Link Warning LNK4089 : all references to 'x' discarded"},
                     {"util.lib(a.obj) : error LNK2005: _x already defined",
                      "link-error object=util.lib location=a.obj code=LNK2005 message=_x already defined", nullptr},
                     {"a.obj : warning LNK4006: twice", "link-warning object=a.obj code=LNK4006 message=twice",
                      "Link Warning LNK4006 in a.obj : twice"},
                     {"LINK : note X: m", "link-warning object= code=note X message=m", nullptr},
                     {"a.obj : note X: m", "plain a.obj : note X: m", nullptr},
                     {"Creating library x.lib", "plain Creating library x.lib", nullptr},
                 });
}

InputStreamPtr streamOf(const std::string& bytes) { return archiveInput(bytes); }

// Lists direct children only, by toString; lines nested deeper have to be asked for through their
// own parent.
std::vector<std::string> entries(LogItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; i < parent->getChildCount(); ++i) out.push_back(text(parent->getChild(i).get()));
    return out;
}

// Seven lines go in and six are counted, since the empty one is skipped. Five land directly under
// the step, and "  two" goes under "  one" because an indented line that follows another joins it;
// the empty line between them does not break the group. "  three" comes after an error, so it
// starts at the top level again.
TEST(CppOutputParserTest, ReadingGroupsIndentedLinesAndCounts) {
    registerItems();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogItem> step = makeObject<LogItem>(String("step"));
    LogContext context(log.get(), step.get());
    MsOutputParser parser;
    // The stream is a temporary that lives until the end of this statement, which is long enough
    // for the raw pointer passed to the call.
    int lines = parser.readToolOutput(streamOf("Compiling...\r\n  one\n\n  two\nhello.cpp(12) : error C2065: x\n"
                                               "  three\nhello.cpp(2) : warning C4101: w\n")
                                          .get(),
                                      context, true);
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(parser.m_errors, 1);
    EXPECT_EQ(parser.m_warnings, 1);
    std::vector<std::string> top = {"Compiling...", "  one", "Error C2065 in hello.cpp(12) : x", "  three",
                                    "Warning C4101 in hello.cpp(2) : w"};
    EXPECT_EQ(entries(step.get()), top);
    EXPECT_EQ(entries(step->getChild(1).get()), std::vector<std::string>{"  two"});

    // An empty stream and a null stream both count as zero lines; runStep() relies on that zero to
    // turn to the error stream.
    GnuOutputParser empty;
    EXPECT_EQ(empty.readToolOutput(streamOf("").get(), context, true), 0);
    EXPECT_EQ(empty.readToolOutput(nullptr, context, true), 0);
    // The base parser counts the line as read but finds no error in it, although MsOutputParser
    // counts such linker lines as errors.
    CppOutputParser base;
    EXPECT_EQ(base.readToolOutput(streamOf("a.obj : error LNK1: m\n").get(), context, false), 1);
    EXPECT_EQ(base.m_errors, 0);

    // A line with a control character ends the reading with the reader's exception.
    bool refused = false;
    try {
        base.readToolOutput(streamOf("ok\nbad\x01line\n").get(), context, true);
    } catch (Throwable* e) {
        refused = true;
        // The exception is caught by pointer, so the handler has to release it.
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
}

// The tools run for real: a fake Microsoft toolchain's programs on its own
// bin folder, and gcc.
class ToolRunTest : public ::testing::Test {
protected:
    // Classes are registered before the settings are fetched and before log items are made from
    // them.
    void SetUp() override {
        registerBuildModelClasses();
        registerCppCompilerSettingsClasses();
        registerItems();
        m_settings = getCppCompilerSettings();
        m_log = makeObject<ProjectLog>();
        m_step = makeObject<LogItem>(String("build"));
        // The context is built from raw pointers; m_log and m_step hold the references that keep
        // both objects alive during the test.
        m_context = LogContext(m_log.get(), m_step.get());
    }
    void TearDown() override { releaseCppCompilerSettings(); }

    // Makes the toolchain of that type current with the given bin folder.
    CppCompilerObject* useToolchain(int32_t type, const std::string& bin) {
        CppCompilerObject* toolchain = m_settings->getCompiler(m_settings->indexOfCompilerType(type));
        toolchain->m_strBinPath = String(bin.c_str());
        // runCppTool() is given no toolchain, so the choice of the current compiler is what leads
        // it to this bin folder.
        m_settings->setCurrentCompiler(toolchain);
        return toolchain;
    }

    // Runs a tool and reads its output as the build does.
    void runStep(CppOutputParser& parser, const char* program, const std::string& arguments, const std::string& folder,
                 bool compilerLines) {
        ProcessPtr process = runCppTool(String(program), String(arguments.c_str()), String(folder.c_str()));
        // The error stream is read only if standard output gave no line. gcc writes its messages
        // there, while the fake Microsoft tools print to standard output. Both reads add to the
        // same parser's counts.
        if (parser.readToolOutput(process->getInputStream(), m_context, compilerLines) == 0)
            parser.readToolOutput(process->getErrorStream(), m_context, compilerLines);
        // Comes after the reading because it depends on the counts: a failing exit code adds an
        // error line only when the parser has found no error yet. It also puts that line below the
        // tool's own output.
        parser.finishToolStep(process.get(), String(program), m_context);
    }

    // The first line names the shell and the mode makes the file executable; without either the
    // script could not be started as a program.
    static void writeScript(const std::string& path, const std::string& body) {
        TempDir::write(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    // Declared first, so it exists before SetUp() fetches the settings and is destroyed after the
    // other members.
    IsolatedConfig m_config;
    // Borrowed from getCppCompilerSettings() and valid until TearDown() releases the settings.
    SettingsCppCompiler* m_settings = nullptr;
    SmartObject<ProjectLog> m_log;
    SmartObject<LogItem> m_step;
    LogContext m_context;
};

TEST_F(ToolRunTest, FakeMicrosoftToolsPrintTheirLines) {
    TempDir dir;
    writeScript(dir / "cl.exe",
                "echo hello.cpp\n"
                "echo \"hello.cpp(12) : error C2065: 'x' : undeclared identifier\"\n"
                "echo \"hello.cpp(5) : warning C4101: 'i' : unreferenced local variable\"\n"
                "echo \"hello.cpp(1) : fatal error C1083: Cannot open include file: 'x.h'\"\n"
                "exit 2\n");
    writeScript(dir / "link.exe",
                "echo \"LINK : fatal error LNK1104: cannot open file 'x.lib'\"\n"
                "echo \"LINK : warning LNK4089: all references to 'x' discarded\"\nexit 1\n");
    useToolchain(kCompilerTypeMicrosoft, dir.path());
    MsOutputParser compile;
    runStep(compile, "cl.exe", "/c hello.cpp", dir.path(), true);
    // The undeclared identifier and the fatal error make two. Exit code 2 adds no third, since
    // errors were already found.
    EXPECT_EQ(compile.m_errors, 2);
    EXPECT_EQ(compile.m_warnings, 1);
    MsOutputParser link;
    // The false selects the linker grammar for the same parser class.
    runStep(link, "link.exe", "-out:hello.exe hello.obj", dir.path(), false);
    EXPECT_EQ(link.m_errors, 1);
    EXPECT_EQ(link.m_warnings, 1);
    std::vector<std::string> shown = entries(m_step.get());
    // Four compiler lines and two linker lines, with no extra entry for the exit codes. The
    // assertion also guards the indexing below.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[3], "Fatal Error C1083 in hello.cpp(1) : Cannot open include file: 'x.h'");
    EXPECT_EQ(shown[4], "Link Error LNK1104 in () : cannot open file 'x.lib'");
}

// Nothing printed by these tools looks like an error, so the count must come from
// finishToolStep(): one for exit code 3 and one for a program that cannot be started. The script
// that ends normally adds neither a count nor a line.
TEST_F(ToolRunTest, FailedToolIsNeverZeroErrors) {
    TempDir dir;
    writeScript(dir / "quiet", "echo working\nexit 3\n");
    writeScript(dir / "fine", "echo done\n");
    useToolchain(kCompilerTypeGnu, dir.path());
    GnuOutputParser quiet;
    runStep(quiet, "quiet", "", dir.path(), true);
    EXPECT_EQ(quiet.m_errors, 1);
    GnuOutputParser missing;
    runStep(missing, "no-such-compiler", "-c x.c", dir.path(), true);
    EXPECT_EQ(missing.m_errors, 1);
    GnuOutputParser fine;
    runStep(fine, "fine", "", dir.path(), true);
    EXPECT_EQ(fine.m_errors, 0);
    std::vector<std::string> shown = entries(m_step.get());
    std::vector<std::string> expected = {"working", "quiet exited with code 3", "cannot start no-such-compiler",
                                         "done"};
    EXPECT_EQ(shown, expected);
}

// gcc 12 (and the MinGW cross gcc) on a file with one warning and one
// error: read as one warning and one error, whatever notes and source
// excerpts come with them.
TEST_F(ToolRunTest, RealGccOutputCountsOneWarningAndOneError) {
    TempDir dir;
    TempDir::write(dir / "bad.c",
                   "void f(void) {\n"
                   "    int unused;\n"
                   "    missing = 1;\n"
                   "}\n");
    // Both compilers are expected in /usr/bin, and each gets a new parser, so the counts start
    // from zero.
    for (const char* compiler : {"gcc", "x86_64-w64-mingw32-gcc"}) {
        CppCompilerObject* gnu = useToolchain(kCompilerTypeGnu, "/usr/bin");
        gnu->m_strCompiler = compiler;
        GnuOutputParser parser;
        runStep(parser, compiler, "-Wall -c bad.c -o bad.o", dir.path(), true);
        EXPECT_EQ(parser.m_warnings, 1) << compiler;
        EXPECT_EQ(parser.m_errors, 1) << compiler;
        bool found = false;
        // Only the start of the line and one word are compared, because the quotes gcc puts around
        // names depend on the locale. The two spaces after Error stand around the empty code.
        for (const std::string& line : entries(m_step.get()))
            found |= line.rfind("Error  in bad.c(3) : ", 0) == 0 && line.find("undeclared") != std::string::npos;
        EXPECT_TRUE(found) << compiler;
    }
}

}  // namespace

}  // namespace CppOutputParserTestLocal

// The registration hub: what each registry holds after start-up and in
// which order, the file actions filed once per process, the "notepad"
// action, and a folder holding a real file of every kind the workbench
// knows, each opened as the Files tab opens it, with no error in the log.
// Each test runs in a process of its own, so each starts from nothing.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <sys/wait.h>
#include <unistd.h>

#include <typeinfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "DesktopOpen.h"
#include "actions/NotepadAction.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TraceCapture.h"
#include "WaitUntil.h"
#include "actions/ActionRegistry.h"
#include "actions/DocViewerRegistry.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/RecordingRegistry.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "viewers/TabDataFileViewer.h"

namespace RegistrationHubTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

std::vector<std::string> namesOf(const std::vector<IObjectAction*>& actions) {
    std::vector<std::string> names;
    for (IObjectAction* action : actions) names.push_back(text(action->getName()));
    return names;
}

// The file actions start-up files, in the order it files them: the
// object-file, executable and type-library "parse" before the archive
// actions, the formatters, "notepad", and the general actions last.
const std::vector<std::string> kFileActions = {
    "parse",        // object files
    "parse",        // executables, libraries, debug files, resources
    "parse",        // type libraries
    "decompress",   // ZIP
    "compress",     // ZIP
    "decompress",   // cabinet
    "initNew",      // compound file
    "backup",       // compound file
    "tar",          // tar
    "decompress",   // gzip
    "gzip",         // gzip
    "format",       // C++
    "formatJava",   // Java
    "notepad",      //
    "tokenize",     //
    "parse",        // text
    "parse",        // binary
    "view",         // binary view
};

// The log's lines from the given top-level item on, each followed by the
// lines under it, indented.
void collectLines(LogItem* item, const std::string& indent, std::vector<std::string>& lines) {
    lines.push_back(indent + text(item->toString()));
    for (int i = 0; i < item->getChildCount(); ++i) collectLines(item->getChild(i).get(), indent + "  ", lines);
}
std::vector<std::string> linesFrom(ProjectLog* log, int first) {
    std::vector<std::string> lines;
    for (int i = first; i < log->getCount(); ++i) collectLines(log->getItem(i).get(), "", lines);
    return lines;
}
bool isErrorLine(const std::string& line) {
    return line.find("Error") != std::string::npos || line.find("failed") != std::string::npos ||
           line.find("damaged") != std::string::npos || line.find("Exception") != std::string::npos;
}

std::string className(void* object) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*static_cast<IObjectAction*>(object)).name(), nullptr, nullptr, &status);
    std::string out = name ? name : "?";
    std::free(name);
    size_t colons = out.rfind("::");
    return colons == std::string::npos ? out : out.substr(colons + 2);
}

// The global registry's actions after start-up, by name, each name's in
// the order filed.
const std::vector<std::string> kFiledByName = {
    "backup BackupStgAction",
    "build JavaCompileAction",
    "clean CleanAction",
    "compress CompressZipAction",
    "debug JavaDebugAction",
    "decompress DecompressZipAction",
    "decompress DecompressCabAction",
    "decompress DecompressGzipAction",
    "format CppFormatAction",
    "formatJava JavaFormatAction",
    "gzip CreateGzipAction",
    "initNew InitNewStgAction",
    "notepad NotepadAction",
    "parse ObjectFileParseAction",
    "parse PEParseAction",
    "parse TlbParseAction",
    "parse TextParseAction",
    "parse BinaryParseAction",
    "run JavaRunAction",
    "tar CreateTarAction",
    "tokenize TokenizeAction",
    "view BinaryViewAction",
    "writeCacheObject WriteCacheObjectAction",
};

// The class registry's order of first registration.
int registrationIndex(const char* className) {
    IRuntime* runtime = globalRuntime();
    for (int i = 0; i < runtime->getClassCount(); ++i)
        if (text(runtime->getClassAt(i)->getClassName()) == className) return i;
    return -1;
}

// Runs body in a process started afresh for this test alone, where no
// earlier test has registered anything; its checks count as this test's.
void inFreshProcess(void (*body)()) {
    static void (*s_body)() = nullptr;
    s_body = body;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the checks' failures show with the exit
            s_body();
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// A second start-up in one process registers the same classes again without
// a trace line each; the first, checked with the exit below, traces none.
TEST(RegistrationHubTest, ASecondStartUpTracesNoSecondRegistration) {
    inFreshProcess([] {
        ChildTrace child = traceInChild([] {
            registerAllModules();
            unregisterAllModules();
            registerAllModules();
            unregisterAllModules();
            _exit(0);
        });
        EXPECT_EQ(child.text.find("already registered"), std::string::npos) << child.text;
        EXPECT_EQ(child.text.find("Different Class"), std::string::npos) << child.text;
    });
}

// The file actions go in once per process, in the table's order; a second
// call, with the same registry or another, files nothing.
TEST(RegistrationHubTest, FileActionsAreFiledOnceInTheirOrder) {
    inFreshProcess([] {
        static RecordingRegistry s_first;
        registerParsers(&s_first);
        EXPECT_EQ(namesOf(s_first.m_actions), kFileActions);

        static RecordingRegistry s_second;
        registerParsers(&s_second);
        registerParsers(&s_first);
        EXPECT_TRUE(s_second.m_actions.empty());
        EXPECT_EQ(s_first.m_actions.size(), kFileActions.size());
    });
}

// After start-up every registry holds its phase's entries, the phases one
// after another: the classes each phase registers come in the phases'
// order, the actions of one name in the table's order with the Java tools
// after them, and each viewer under its name.
TEST(RegistrationHubTest, StartUpFillsTheRegistriesPhaseByPhase) {
    inFreshProcess([] {
        registerAllModules();

        // Phase 1 (object actions), 2 (file actions), 3 (viewers), 4 (classes):
        // a class each phase registers first, in the rows' order.
        const std::vector<const char*> kPhaseClasses = {
            "DataFile",           // 1, row 2: file sets
            "Project",            // 1, row 3: projects
            "StgFileSet",         // 1, row 21: compound files
            "TokenizerText",      // 2, row 1
            "ParserC",            // 2, row 11
            "ParserDsp",          // 2, row 13
            "ParserCLASS",        // 2, row 28
            "ParserJpeg",         // 2, row 37
            "FormaterJava",       // 2, row 46
            "ObjectTreeViewer",   // 3, row 1
            "TabDataFileViewer",  // 3, row 6
            "FileSetTableViewer", // 3, row 9
            "LogViewer",          // 4, row 2
            "FileSetBrowser",     // 4, row 8
            "Wendle",             // 4, row 9
            "GraphViewer",        // 4, row 10
        };
        std::vector<int> order;
        for (const char* name : kPhaseClasses) {
            int at = registrationIndex(name);
            EXPECT_GE(at, 0) << name << " is registered";
            order.push_back(at);
        }
        for (size_t i = 1; i < order.size(); ++i)
            EXPECT_LT(order[i - 1], order[i]) << kPhaseClasses[i - 1] << " comes before " << kPhaseClasses[i];

        // The action registry lists the actions by name, each name's in the
        // order filed: the table's, then the Java tools'.
        SmartObject<Vector> all;
        globalActionRegistry()->getAllActions(all);
        std::vector<std::string> filed;
        for (int i = 0; i < all->size(); ++i)
            filed.push_back(text(static_cast<IObjectAction*>(all->get(i))->getName()) + " " + className(all->get(i)));
        EXPECT_EQ(filed, kFiledByName);

        // Each viewer of the viewer phase is there under its name.
        IDocViewerRegistryConfig* viewers = globalDocViewerRegistry();
        for (const char* name : {"ObjectTreeViewer", "ObjectTableViewer", "TextFileEditor", "BinaryFileViewer",
                                 "TabFileSetViewer", "TabDataFileViewer", "StgDocViewer", "ImageViewer"})
            EXPECT_NE(viewers->getViewer(String(name)), nullptr) << name;

        unregisterAllModules();
    });
}

// The editor comes from $VISUAL, else $EDITOR (its words split as a command
// line), with "--" before the path; without either the desktop opener gets
// the path alone.
TEST(RegistrationHubTest, NotepadCommandFollowsTheEditorVariables) {
    struct Case {
        const char* visual;
        const char* editor;
        std::vector<std::string> command;
    };
    const std::string path = "/tmp/a b;$(c).txt";
    const std::vector<Case> cases = {
        {"vi", "nano", {"vi", "--", path}},
        {nullptr, "emacsclient -t", {"emacsclient", "-t", "--", path}},
        {"  ", "nano", {"nano", "--", path}},
        {nullptr, nullptr, {"xdg-open", path}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.visual ? c.visual : "-") + " / " + (c.editor ? c.editor : "-"));
        std::vector<std::string> command;
        String visual(c.visual ? c.visual : ""), editor(c.editor ? c.editor : "");
        for (const String& word : textEditorCommand(visual, editor, String(path.c_str()))) command.push_back(text(word));
        EXPECT_EQ(command, c.command);
    }
}

// Run from the registry on a file on disk, "notepad" starts the editor with
// the file's full path as one argument; a file that is not on disk gets one
// error line and starts nothing.
TEST(RegistrationHubTest, NotepadStartsTheEditorOnTheFilesPath) {
    TempDir dir;
    std::string record = dir / "record.txt";
    std::string editor = dir / "editor";
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    setenv("VISUAL", editor.c_str(), 1);
    fs::create_directories(dir / "src");
    TempDir::write(dir / "src/odd name;$(x).c", "int main() { return 0; }\n");

    registerAll();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String((dir / "src").c_str()), static_cast<IFileSetActions*>(driver.get()));
    DataFile* file = root->findFileByPath(String("/odd name;$(x).c"));
    ASSERT_NE(file, nullptr);
    ProjectLog* log = actions->getProjectLog();
    int before = log->getCount();
    actions->runAction(String("notepad"), file, true, nullptr);
    std::string started;
    waitUntil(
        [&] {
            started = TempDir::read(record);
            return !started.empty();
        },
        std::chrono::milliseconds(20));
    EXPECT_EQ(started, "--|" + dir / "src/odd name;$(x).c|");
    for (const std::string& line : linesFrom(log, before)) EXPECT_FALSE(isErrorLine(line)) << line;

    SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    SmartObject<MemDataFile> inMemory = makeObject<MemDataFile>(String("kept.c"));
    memory->addFile(inMemory.get());
    before = log->getCount();
    actions->runAction(String("notepad"), inMemory.get(), true, nullptr);
    std::vector<std::string> lines = linesFrom(log, before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].find("  "), 0u) << "under the action's line";
    EXPECT_NE(lines[1].find("Not a file on disk: Memory"), std::string::npos) << lines[1];
    usleep(100000);
    EXPECT_EQ(TempDir::read(record), started) << "nothing more was started";
}

namespace {

// A folder holding a file of every kind: made here by the tools that make
// such files for real where the system has them, else taken from the
// fuzz corpora's sound samples.
class KindsFolder {
public:
    KindsFolder() {
        m_src = m_dir / "src";
        fs::create_directories(m_src);
        writeSources();
        makeJava();
        makeArchives();
        makeWindowsBinaries();
        makePictures();
        makeRevisionArchive();
        copyCorpusSamples();
    }

    const std::string& path() const { return m_dir.path(); }
    const std::vector<std::string>& names() const { return m_names; }

private:
    void write(const std::string& name, const std::string& bytes) {
        TempDir::write(m_dir / name, bytes);
        m_names.push_back(name);
    }
    void source(const std::string& name, const std::string& bytes) { TempDir::write(m_src + "/" + name, bytes); }
    // A tool run in the folder of the sources; the file it made is moved
    // into the folder of kinds.
    void make(const std::vector<std::string>& tool, const std::string& made, const std::string& name) {
        std::vector<std::string> command = {"env", "-C", m_src};
        command.insert(command.end(), tool.begin(), tool.end());
        ProgramResult result = runProgram(command, ProgramErrors::merged, {"LOGNAME=ann", "USER=ann", "TZ=UTC"});
        ASSERT_TRUE(result.ok()) << tool.front() << ": " << result.output;
        fs::rename(m_src + "/" + made, m_dir / name);
        m_names.push_back(name);
    }
    void corpus(const std::string& sample, const std::string& name) {
        fs::copy_file(std::string(MIROVEX_SOURCE_DIR) + "/fuzz/corpus/" + sample, m_dir / name);
        m_names.push_back(name);
    }

    void writeSources() {
        write("hello.c", "#include <stdio.h>\n\nint main(void) {\n\tputs(\"hello\");\n\treturn 0;\n}\n");
        write("shape.cpp", "#include \"shape.h\"\n\nnamespace geo {\n\ndouble Square::area() const { return side * side; }\n\n}\n");
        write("shape.h", "#pragma once\n\nnamespace geo {\n\nclass Shape {\npublic:\n\tvirtual ~Shape() {}\n\tvirtual double area() const = 0;\n};\n\n"
                         "class Square : public Shape {\npublic:\n\tdouble area() const override;\n\tdouble side = 1;\n};\n\n}\n");
        write("Account.cs", "using System;\n\nnamespace Bank {\n\tpublic class Account {\n\t\tprivate decimal balance;\n"
                            "\t\tpublic void Deposit(decimal amount) { balance += amount; }\n\t}\n}\n");
        write("Totals.bas", "Attribute VB_Name = \"Totals\"\r\nOption Explicit\r\n\r\nPublic Function Twice(ByVal n As Long) As Long\r\n"
                            "    Twice = n * 2\r\nEnd Function\r\n");
        write("page.html", "<!DOCTYPE html>\n<html><head><title>Page</title></head>\n<body><h1>Hello</h1><p>A <b>bold</b> line.</p></body></html>\n");
        write("catalog.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE catalog SYSTEM \"catalog.dtd\">\n<catalog>\n  <book id=\"b1\"><title>One</title></book>\n"
                             "  <book id=\"b2\"><title>Two</title></book>\n</catalog>\n");
        write("catalog.dtd", "<!ELEMENT catalog (book*)>\n<!ELEMENT book (title)>\n<!ATTLIST book id ID #REQUIRED>\n<!ELEMENT title (#PCDATA)>\n");
        write("settings.ini", "; settings\n[window]\nwidth=640\nheight=480\n\n[recent]\nfile1=a.c\n");
        write("dialog.rc", "#define IDD_ABOUT 100\n\nIDD_ABOUT DIALOG 0, 0, 180, 60\nSTYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
                           "CAPTION \"About\"\nBEGIN\n    DEFPUSHBUTTON \"OK\", 1, 65, 40, 50, 14\n    LTEXT \"Hello\", -1, 10, 10, 160, 20\nEND\n\n"
                           "STRINGTABLE\nBEGIN\n    1 \"hello\"\nEND\n");
    }

    void makeJava() {
        source("Hello.java", "public class Hello {\n    public static void main(String[] args) {\n        System.out.println(\"hello\");\n    }\n}\n");
        write("Hello.java", TempDir::read(m_src + "/Hello.java"));
        make({"javac", "-d", ".", "Hello.java"}, "Hello.class", "Hello.class");
        source("Hello.class", TempDir::read(m_dir / "Hello.class"));
        make({"jar", "cf", "hello.jar", "Hello.class"}, "hello.jar", "hello.jar");
    }

    void makeArchives() {
        source("notes.txt", "first line\nsecond line\n");
        make({"zip", "-q", "-X", "notes.zip", "notes.txt", "Hello.java"}, "notes.zip", "notes.zip");
        make({"tar", "cf", "notes.tar", "notes.txt", "Hello.java"}, "notes.tar", "notes.tar");
        make({"gcab", "-c", "notes.cab", "notes.txt", "Hello.java"}, "notes.cab", "notes.cab");
        make({"gsf", "createole", "notes.stg", "notes.txt", "Hello.java"}, "notes.stg", "notes.stg");
        make({"gzip", "-k", "-n", "notes.txt"}, "notes.txt.gz", "notes.gz");
    }

    void makeWindowsBinaries() {
        source("hello.c", "#include <stdio.h>\nint main(void) { puts(\"hello\"); return 0; }\n");
        source("twice.c", "__declspec(dllexport) int twice(int n) { return 2 * n; }\n");
        make({"i686-w64-mingw32-gcc", "-O1", "-o", "hello.exe", "hello.c"}, "hello.exe", "hello.exe");
        make({"i686-w64-mingw32-gcc", "-O1", "-shared", "-o", "twice.dll", "twice.c"}, "twice.dll", "twice.dll");
        make({"i686-w64-mingw32-gcc", "-c", "-o", "twice.o", "twice.c"}, "twice.o", "twice.o");
        source("twice.o", TempDir::read(m_dir / "twice.o"));
        fs::remove(m_dir / "twice.o");
        m_names.pop_back();
        make({"i686-w64-mingw32-ar", "rcs", "twice.lib", "twice.o"}, "twice.lib", "twice.lib");
        source("app.rc", "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904b0\"\n  BEGIN\n"
                         "   VALUE \"ProductName\", \"Demo\"\n  END\n END\nEND\n\nSTRINGTABLE\nBEGIN\n 1 \"hello\"\nEND\n");
        make({"i686-w64-mingw32-windres", "-i", "app.rc", "-o", "app.res", "-O", "res"}, "app.res", "app.res");
        source("demo.idl", "[uuid(11111111-2222-3333-4444-555555555555), version(1.0), helpstring(\"Demo library\")]\n"
                           "library Demo {\n typedef [uuid(11111111-2222-3333-4444-555555555557)] enum Colour { Red = 1, Green = 2 } Colour;\n"
                           " typedef [uuid(11111111-2222-3333-4444-555555555558)] struct Point { long x; long y; } Point;\n};\n");
        make({"i686-w64-mingw32-widl", "-t", "-o", "demo.tlb", "demo.idl"}, "demo.tlb", "demo.tlb");
    }

    void makePictures() {
        for (const char* extension : {"png", "bmp", "gif", "psd", "jpg", "tif"}) {
            std::string name = std::string("gradient.") + extension;
            make({"convert", "-size", "64x48", "gradient:red-blue", name}, name, name);
        }
    }

    void makeRevisionArchive() {
        source("notes.c", "int notes;\n");
        make({"ci", "-q", "-u", "-t-notes", "-mfirst", "notes.c", "notes.c,v"}, "notes.c,v", "notes.c,v");
    }

    void copyCorpusSamples() {
        corpus("dbx/three.dbx", "mail.dbx");
        corpus("pdb/t512.pdb", "symbols.pdb");
        corpus("email/sample.eml", "letter.eml");
        corpus("log/sample.log", "access.log");
        corpus("cobol/payroll.cbl", "payroll.cbl");
        corpus("vb-tokens/form.frm", "form.frm");
        corpus("vbp/ledger.vbp", "ledger.vbp");
        corpus("tavrel/classes.tav", "classes.tav");
        corpus("tavproj/project.tavproj", "project.tavproj");
        corpus("dsp/hello.dsp", "hello.dsp");
        corpus("dsp/hello.dsw", "hello.dsw");
    }

    TempDir m_dir;
    std::string m_src;
    std::vector<std::string> m_names;
};

}  // namespace

// Every kind of file, opened as the Files tab opens it (the data-file
// viewer, whose tabs come from the file's registered actions and viewers),
// shows at least one tab and adds no error to the project log.
TEST(RegistrationHubTest, EveryKindOfFileOpensWithoutAnError) {
    KindsFolder folder;
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(folder.names().size(), 41u);
    registerAllModules();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    actions->setDocViewerRegistry(nullptr);
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    ProjectLog* log = actions->getProjectLog();
    for (const std::string& name : folder.names()) {
        SCOPED_TRACE(name);
        DataFile* file = root->findFileByPath(String(("/" + name).c_str()));
        ASSERT_NE(file, nullptr);
        SmartObject<TabDataFileViewer> view = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        view->setOwner(actions.get());
        int before = log->getCount();
        EXPECT_TRUE(view->showFile(file));
        drainEvents();
        ITabSheet* tabs = view->getTabSheet();
        ASSERT_NE(tabs, nullptr);
        EXPECT_GE(tabs->getTabCount(), 1);
        // Beside the text or bytes, a kind the file-type table knows shows
        // what its parser made of it.
        std::vector<std::string> titles;
        for (int i = 0; i < tabs->getTabCount(); ++i) titles.push_back(text(tabs->getTitle(i)));
        bool known = name != "notes.c,v" && name != "symbols.pdb" && name != "letter.eml";
        if (known) { EXPECT_GE(titles.size(), 2u) << titles.front(); }
        for (const std::string& line : linesFrom(log, before)) EXPECT_FALSE(isErrorLine(line)) << line;
    }
    unregisterAllModules();
}


// After start-up the menu's "format" writes a Java file as Java and a C
// file as C++, each into its cache file: the Java formatter's class is
// there before the format actions look their classes up.
TEST(RegistrationHubTest, FormatWritesJavaAndCFilesIntoTheCache) {
    TempDir dir;
    fs::create_directories(dir / "ws");
    std::ofstream(dir / "ws/Small.java") << "public class Small {\n    final int twice(int x) { return x + x; }\n}\n";
    std::ofstream(dir / "ws/small.c") << "int twice(int x) { return x + x; }\n";
    registerAllModules();
    auto* registry = static_cast<ActionRegistryImpl*>(globalActionRegistry());
    registry->setCacheFolder(String((dir / "cache").c_str()));
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String((dir / "ws").c_str()), static_cast<IFileSetActions*>(driver.get()));
    root->getFiles();
    struct Case {
        const char* name;
        const char* written;  // what only that language's text holds
        const char* cached;   // the text's file, named for its language
    };
    for (const Case& c : {Case{"Small.java", "final int twice", "Small.java"}, Case{"small.c", "int twice", "small.c.cpp"}}) {
        SCOPED_TRACE(c.name);
        ObjectActionContext ctx;
        ctx.m_pObject = root->findFile(String(c.name));
        ASSERT_NE(ctx.m_pObject, nullptr);
        SmartObject<Object> answer;
        registry->performAction(answer, String("format"), &ctx);
        ASSERT_TRUE(answer);
        EXPECT_EQ(text(answer->toString()), "0");
        std::ifstream in(dir / ("cache/format/" + std::string(c.cached)));
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
    }
    unregisterAllModules();
}

namespace {

// The process's exit report, whose last lines are the heap's: one section
// (the free rest) when every allocation went back.
void expectCleanExitReport(const ChildTrace& child) {
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.text;
    EXPECT_EQ(exitReportLeaks(child.text), "") << child.text;
    EXPECT_NE(child.text.find("libLarkobj.so Terminating!"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("Total number of sections : 1\r\n"), std::string::npos) << child.text;
}

}  // namespace

// A start-up followed by the exit leaves nothing for the process's exit
// report: every object, string and heap section that the registrations
// made is given back by the time the heap reports what is left.
TEST(RegistrationHubTest, StartAndExitLeaveNothingBehind) {
    inFreshProcess([] {
        ChildTrace child = traceInChild([] {
            registerAllModules();
            unregisterAllModules();
            exit(0);
        });
        expectCleanExitReport(child);
        EXPECT_EQ(child.text.find("already registered"), std::string::npos) << child.text;
        EXPECT_EQ(child.text.find("Different Class"), std::string::npos) << child.text;
    });
}

// Two start-ups in one process, with the exit between: the second files
// what the first did, once each, and the exit after it is as clean.
TEST(RegistrationHubTest, SecondStartInTheSameProcessRegistersAfresh) {
    auto filedActions = [] {
        SmartObject<Vector> all;
        globalActionRegistry()->getAllActions(all);
        std::vector<std::string> filed;
        for (int i = 0; i < all->size(); ++i)
            filed.push_back(text(static_cast<IObjectAction*>(all->get(i))->getName()) + " " + className(all->get(i)));
        return filed;
    };
    registerAllModules();
    unregisterAllModules();
    registerAllModules();
    EXPECT_EQ(filedActions(), kFiledByName);
    unregisterAllModules();

    inFreshProcess([] {
        expectCleanExitReport(traceInChild([] {
            registerAllModules();
            unregisterAllModules();
            registerAllModules();
            unregisterAllModules();
            exit(0);
        }));
    });
}

}  // namespace RegistrationHubTestLocal

// The JDK command lines for given settings, the class path given to the
// child alone, and the build and run actions with the real JDK: javac
// found on PATH when the settings' folder names no such program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CounterProgram.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "debug/DebuggerWindows.h"
#include "debug/jdb/JavaDebugger.h"
#include "filesets/NamedFileSet.h"
#include "revisions/workspace/Project.h"
#include "build/JavaSettings.h"
#include "build/java/JavaFileActions.h"
#include "build/java/JavaLogItems.h"
#include "build/java/JdkTools.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/FileSystem.h"
#include "io/LineNumberReader.h"
#include "lang/Number.h"
#include "larkwin/EventQueue.h"

namespace JdkToolsTestLocal {

namespace {

// A String without characters may hand out a null pointer, which must not reach std::string; it
// reads as "".
std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }
// Null gives "null", which stays distinct from an object whose text is empty.
std::string text(const Object* object) { return object ? text(object->toString()) : "null"; }

std::vector<std::string> children(LogItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; parent && i < parent->getChildCount(); ++i) out.push_back(text(parent->getChild(i).get()));
    return out;
}

// Keeps each argument as its own element. The joined text of toString() could not show whether a
// blank lies inside an argument or between two.
std::vector<std::string> arguments(const JdkCommand& command) {
    std::vector<std::string> out;
    for (const String& argument : command.arguments) out.push_back(text(argument));
    return out;
}

struct CommandCase {
    const char* name;
    // Built while the table is being filled, so the settings must have their values before that;
    // later changes do not reach a case.
    JdkCommand command;
    const char* line;
    // The working folder for the child: the JDK's bin folder, except for the applet viewer, which
    // starts in the folder of its page.
    const char* folder;
};

class JdkToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool s_registered = (registerJavaTools(nullptr), true);
        (void)s_registered;
        // Settings made for the test alone, not the process-wide ones, so a change here cannot
        // reach another test.
        m_compile = makeObject<SettingsJavaCompile>();
        m_run = makeObject<SettingsJavaRun>();
    }

    SmartObject<SettingsJavaCompile> m_compile;
    SmartObject<SettingsJavaRun> m_run;
};

TEST_F(JdkToolsTest, CommandLinesFollowTheSettings) {
    SmartObject<SettingsJavaCompile> flagged = makeObject<SettingsJavaCompile>();
    // With this value the command line carries four switches and -g:vars, as the "compile 0x2F"
    // case spells out. The default settings give -g alone.
    flagged->m_flags = 0x2F;
    flagged->m_strClassPath = "C:\\classes";
    SmartObject<SettingsJavaRun> withPath = makeObject<SettingsJavaRun>();
    withPath->m_strClassPath = "C:\\classes";
    // The compiler gets its class path twice, as the target of -d and as -classpath. An empty
    // class path leaves both out, and an empty source path drops -sourcepath from the jdb line.
    const CommandCase cases[] = {
        {"compile defaults", makeJavaCompilerCommand(m_compile.get(), String("C:\\work\\Foo.java")),
         "c:/jdk1.3/bin/javac -g C:\\work\\Foo.java", "c:/jdk1.3/bin"},
        {"compile 0x2F", makeJavaCompilerCommand(flagged.get(), String("C:\\work\\Foo.java")),
         "c:/jdk1.3/bin/javac -deprecation -nowarn -O -verbose -g:vars -d C:\\classes -classpath C:\\classes "
         "C:\\work\\Foo.java",
         "c:/jdk1.3/bin"},
        {"run defaults", makeJavaRunCommand(m_run.get(), String("Foo")), "c:/jdk1.3/bin/java Foo", "c:/jdk1.3/bin"},
        {"run class path", makeJavaRunCommand(withPath.get(), String("Foo")), "c:/jdk1.3/bin/java -cp C:\\classes Foo",
         "c:/jdk1.3/bin"},
        {"applet", makeAppletViewerCommand(m_run.get(), String("page.html"), String("C:\\web")),
         "c:/jdk1.3/bin/appletviewer page.html", "C:\\web"},
        {"debugger", makeJavaDebuggerCommand(m_compile.get(), String("Foo"), String("C:\\work")),
         "c:/jdk1.3/bin/jdb -sourcepath C:\\work Foo", "c:/jdk1.3/bin"},
        {"debugger without source path", makeJavaDebuggerCommand(m_compile.get(), String("Foo"), String()),
         "c:/jdk1.3/bin/jdb Foo", "c:/jdk1.3/bin"},
    };
    for (const CommandCase& c : cases) {
        EXPECT_EQ(text(c.command.toString()), c.line) << c.name;
        EXPECT_EQ(text(c.command.folder), c.folder) << c.name;
        EXPECT_TRUE(c.command.valid) << c.name;
    }
    // The debug-information choice always gives one option.
    const char* expected[] = {"-g", "-g:lines", "-g:vars", "-g:source"};
    // Each call replaces the choice before it. Argument 0 is the program and, with no other switch
    // set, argument 1 is the debug option: value 2 gives "-g:vars".
    for (int value = 0; value < 4; ++value) {
        m_compile->setDebugInfo(value);
        EXPECT_EQ(arguments(makeJavaCompilerCommand(m_compile.get(), String("/a.java")))[1], expected[value]);
    }
    // The class path reaches the applet viewer and jdb only through CLASSPATH.
    EXPECT_FALSE(makeAppletViewerCommand(m_run.get(), String("p.html"), String("/w")).setsClassPath);
    // With a class path set, the command carries it in a field of its own, and the command line
    // stays the same as without one.
    JdkCommand applet = makeAppletViewerCommand(withPath.get(), String("p.html"), String("/w"));
    EXPECT_TRUE(applet.setsClassPath);
    EXPECT_EQ(text(applet.classPath), "C:\\classes");
    EXPECT_EQ(text(applet.toString()), "c:/jdk1.3/bin/appletviewer p.html");
    EXPECT_FALSE(makeJavaDebuggerCommand(m_compile.get(), String("Foo"), String("/w")).setsClassPath);
}

// A path with blanks stays one argument; a name with a leading '-' never
// reaches a program as an option.
TEST_F(JdkToolsTest, EveryPathIsOneArgument) {
    // The blank in the folder must not split it: the line has seven arguments, with "/my classes"
    // whole in both places.
    m_compile->m_strClassPath = "/my classes";
    EXPECT_EQ(arguments(makeJavaCompilerCommand(m_compile.get(), String("/my src/Foo Bar.java"))),
              (std::vector<std::string>{"c:/jdk1.3/bin/javac", "-g", "-d", "/my classes", "-classpath", "/my classes",
                                        "/my src/Foo Bar.java"}));
    // The "./" in front still names the same file, but the argument no longer starts with '-'.
    EXPECT_EQ(arguments(makeJavaCompilerCommand(m_compile.get(), String("-verbose.java"))).back(), "./-verbose.java");
    EXPECT_EQ(arguments(makeAppletViewerCommand(m_run.get(), String("-J-Xmx1.html"), String("/w"))).back(),
              "./-J-Xmx1.html");
    // A class name cannot take a "./" in front as a file can, so such a command is marked invalid
    // instead.
    EXPECT_FALSE(makeJavaRunCommand(m_run.get(), String("-javaagent:x")).valid);
    EXPECT_FALSE(makeJavaDebuggerCommand(m_compile.get(), String("-attach"), String("/w")).valid);
    // An invalid command is refused at the start and gives a null process.
    EXPECT_FALSE(startJdkCommand(makeJavaRunCommand(m_run.get(), String("-version"))));
}

TEST_F(JdkToolsTest, AMissingProgramIsLookedUpOnPathAndCLASSPATHIsTheChildsAlone) {
    // The three outcomes: a path that does not exist is cut to its last part, to be looked up on
    // PATH; an existing one is kept whole; one that ends in a slash has no last part and gives an
    // empty name.
    EXPECT_EQ(text(resolveJdkProgram(String("c:/jdk1.3/bin/javac"))), "javac");
    EXPECT_EQ(text(resolveJdkProgram(String("/usr/bin/env"))), "/usr/bin/env");
    EXPECT_EQ(text(resolveJdkProgram(String("c:/jdk1.3/bin/"))), "");
    // The settings returned by the lambda are a temporary that lives to the end of the whole
    // expression, so the pointer from get() holds while the command is made.
    EXPECT_FALSE(startJdkCommand(makeJavaRunCommand([] {
        SmartObject<SettingsJavaRun> empty = makeObject<SettingsJavaRun>();
        empty->m_strJava = String();
        return empty;
    }().get(), String("Foo")))) << "an empty program name starts nothing";

    // The value set here has two uses: the child must see another one, and this process must still
    // have it afterwards.
    setenv("CLASSPATH", "before", 1);
    JdkCommand printer;
    // printenv prints the variable as the child sees it. The command's valid field is left at its
    // default, which has to allow a start.
    printer.arguments = {String("printenv"), String("CLASSPATH")};
    printer.setsClassPath = true;
    printer.classPath = "/a b/classes";
    // A working folder that does not exist must not keep the program from starting.
    printer.folder = "/no/such/folder";
    ProcessPtr process = startJdkCommand(printer);
    ASSERT_TRUE(process);
    SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(process->getInputStream());
    // The value arrives with its blank intact. The output is read before waitFor(), the order that
    // also suits a child whose output would fill the pipe.
    EXPECT_EQ(text(reader->readLine(false)), "/a b/classes");
    EXPECT_EQ(process->waitFor(), 0);
    EXPECT_STREQ(std::getenv("CLASSPATH"), "before") << "the workbench's own environment is untouched";
    unsetenv("CLASSPATH");
}

struct ClassPathCase {
    const char* name;
    const char* inherited;  // the workbench's CLASSPATH; null: unset
    // Goes into setsClassPath: whether the command brings a class path at all, even an empty one.
    bool sets;
    const char* given;
    const char* child;  // what the child sees; null: unset
};

// An empty CLASSPATH would send the JDK's tools to their working folder:
// the child never gets one, neither given nor inherited.
TEST_F(JdkToolsTest, TheChildNeverGetsAnEmptyCLASSPATH) {
    // A given class path wins only if it is not empty; otherwise the inherited one counts, and an
    // inherited empty one is removed. So "GivenEmptyOneInherited" ends with "/kept", and
    // "GivenEmptyEmptyInherited" with no variable.
    const ClassPathCase cases[] = {
        {"GivenEmptyNoneInherited", nullptr, true, "", nullptr},
        {"GivenEmptyEmptyInherited", "", true, "", nullptr},
        {"NoneGivenEmptyInherited", "", false, "", nullptr},
        {"GivenEmptyOneInherited", "/kept", true, "", "/kept"},
        {"NoneGivenOneInherited", "/kept", false, "", "/kept"},
        {"GivenOverEmptyInherited", "", true, "/given", "/given"},
    };
    for (const ClassPathCase& c : cases) {
        // Null and "" are different cases: the first removes the variable, the second sets it to
        // nothing.
        if (c.inherited)
            setenv("CLASSPATH", c.inherited, 1);
        else
            unsetenv("CLASSPATH");
        JdkCommand printer;
        printer.arguments = {String("printenv"), String("CLASSPATH")};
        printer.setsClassPath = c.sets;
        printer.classPath = c.given;
        ProcessPtr process = startJdkCommand(printer);
        ASSERT_TRUE(process) << c.name;
        SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(process->getInputStream());
        String line = reader->readLine(false);
        int status = process->waitFor();
        if (c.child) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(text(line), c.child) << c.name;
        } else {
            // printenv fails only when the variable is missing. For an empty one it would print a
            // blank line and return 0, so the status tells the two apart where the text cannot.
            EXPECT_NE(status, 0) << c.name << ": the child has no CLASSPATH, not " << text(line);
        }
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("CLASSPATH");
}

// The build and run actions on real files, with the process-wide settings
// as a fresh machine has them: the folder names no JDK, so javac and java
// come from PATH. The class path is the output folder of the compiler and
// the search path of the launcher.
class JavaActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool s_registered = (registerJavaTools(nullptr), true);
        (void)s_registered;
        // Only the name is set here. The folder is not created, so a build has to make it, and the
        // blank in it tests the passing of arguments.
        m_classes = m_dir / "out classes";
        ::mkdir((m_dir / "my src").c_str(), 0755);
        // A fresh machine's settings, the class path aside.
        SettingsJavaCompile* compile = getJavaCompileSettings();
        // These settings are shared by the process and several tests change them, so every field
        // the tests rely on is set again before each one.
        compile->m_strRootDir = kDefaultJdkFolder;
        compile->m_strCompiler = "javac";
        compile->m_flags = 0;
        compile->m_strClassPath = String(m_classes.c_str());
        SettingsJavaRun* run = getJavaRunSettings();
        run->m_strRootDir = kDefaultJdkFolder;
        run->m_strJava = "java";
        run->m_strAppletViewer = "appletviewer";
        run->m_strClassPath = String(m_classes.c_str());
        // As these are new for each test, entry counts start at zero.
        m_log = makeObject<ProjectLog>();
        m_step = makeObject<LogItem>(String("step"));
        m_context = LogContext(m_log.get(), m_step.get());
    }
    // Runs that use a worker thread can leave events behind; they are dropped here so that none
    // stays queued for the next test.
    void TearDown() override { EventQueue::discardPending(); }

    // Writes the source to disk and returns its entry from the file set, or null if it is not
    // found. The root is made on the first call and keeps that folder: a later call with another
    // folder would write there but still search the first. The caller borrows the pointer from
    // m_root.
    DataFile* sourceFile(const char* name, const std::string& source, const std::string& folder = "my src") {
        TempDir::write(m_dir / (folder + "/" + std::string(name)), source);
        if (!m_root) {
            m_driver = makeObject<DirFileSetType>();
            m_root = makeObject<RootFileSet>(String((m_dir / folder).c_str()), m_driver.get());
        }
        // Loads again on each call, so that a file written just now is found even when the root
        // already exists.
        m_root->load();
        return m_root->findFile(String(name));
    }

    // Runs the compile action as the workbench would, asking appliesTo() first, and returns its
    // result: 0 for success and 1 for a failed build. Messages go to the current m_step.
    int build(DataFile* file) {
        JavaCompileAction action(nullptr);
        ObjectActionContext ctx(file, nullptr);
        ctx.m_pLog = &m_context;
        EXPECT_EQ(action.appliesTo(&ctx), 1);
        SmartObject<Object> result;
        action.perform(result, &ctx);
        // The action consumes its context even when the build fails.
        EXPECT_TRUE(ctx.isConsumed());
        auto* number = dynamic_cast<Integer*>(result.get());
        // A missing result or one of another type becomes -1, which no test takes for a success or
        // a failure.
        return number ? number->intValue() : -1;
    }

    TempDir m_dir;
    std::string m_classes;
    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_root;
    SmartObject<ProjectLog> m_log;
    SmartObject<LogItem> m_step;
    LogContext m_context;
};

TEST_F(JavaActionsTest, HelloBuildsIntoTheClassPathAndRunsIntoTheLog) {
    DataFile* hello = sourceFile("Hello.java",
                                 "public class Hello {\n    public static void main(String[] args) {\n"
                                 "        System.out.println(\"Hello from Java\");\n"
                                 "        System.err.println(\"and its error stream\");\n    }\n}\n");
    ASSERT_TRUE(hello);
    EXPECT_EQ(build(hello), 0);
    // The message is built only when the check fails, and then there is a first child to show.
    EXPECT_EQ(m_step->getChildCount(), 0) << children(m_step.get())[0];
    EXPECT_TRUE(globalFileSystem()->exists(String((m_classes + "/Hello.class").c_str())))
        << "the class path folder is made and receives the class";

    // Static, as registered actions are: the worker thread holds it.
    static JavaRunAction s_run(nullptr);
    JavaRunAction& run = s_run;
    ObjectActionContext ctx(hello, nullptr);
    ctx.m_pLog = &m_context;
    EXPECT_EQ(run.appliesTo(&ctx), 1);
    // Called directly, the run is finished when this returns, so the log can be compared at once.
    run.runJavaFile(&ctx);
    // Both streams of the program end up in the log, as plain entries in the order of printing.
    EXPECT_EQ(children(m_step.get()), (std::vector<std::string>{"Hello from Java", "and its error stream"}));

    // The action itself runs on a thread of its own.
    m_step = makeObject<LogItem>(String("threaded"));
    m_context = LogContext(m_log.get(), m_step.get());
    ObjectActionContext threaded(hello, nullptr);
    threaded.m_pLog = &m_context;
    SmartObject<Object> result;
    run.perform(result, &threaded);
    // No result comes back, because the program is only started here and its end is not known yet.
    EXPECT_FALSE(result);
    EXPECT_TRUE(threaded.isConsumed());
    // The thread hands its references back through the event queue when
    // it ends.
    EventQueue::discardPending();
    // A pending event is the sign that the thread leaves when it ends, so the wait for one comes
    // before the log is compared.
    waitUntil([] { return EventQueue::getPendingCount() > 0; }, std::chrono::milliseconds(50));
    EXPECT_EQ(children(m_step.get()), (std::vector<std::string>{"Hello from Java", "and its error stream"}));
}

// jdb starts on the class with the compile class path in its CLASSPATH
// alone, reads its commands from the pipe and answers through it.
TEST_F(JavaActionsTest, TheDebuggerStartsOnTheCompiledClass) {
    DataFile* hello = sourceFile("Hello.java", "public class Hello { public static void main(String[] a) {} }\n");
    ASSERT_TRUE(hello);
    ASSERT_EQ(build(hello), 0);
    // Takes the class name and the source folder; no class path is passed, as it comes from the
    // compile settings.
    ProcessPtr jdb = execJavaDebugger(String("Hello"), String((m_dir / "my src").c_str()));
    ASSERT_TRUE(jdb);
    const char quit[] = "quit\n";
    // Five bytes: the word and its newline, without the terminating zero of the array.
    jdb->getOutputStream()->write(reinterpret_cast<const unsigned char*>(quit), 0, 5);
    // Without the flush the command could stay in a buffer, and waitFor() below would wait for a
    // jdb that never got its "quit".
    jdb->getOutputStream()->flush();
    SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(jdb->getInputStream());
    EXPECT_EQ(text(reader->readLine(false)), "Initializing jdb ...");
    EXPECT_EQ(jdb->waitFor(), 0);
}

// A program that reads its input meets its end instead of waiting.
TEST_F(JavaActionsTest, ARunGivesItsProgramNoInput) {
    DataFile* reader = sourceFile("Reader.java",
                                  "public class Reader {\n    public static void main(String[] a) throws Exception {\n"
                                  "        System.out.println(\"read \" + System.in.read());\n    }\n}\n");
    ASSERT_TRUE(reader);
    ASSERT_EQ(build(reader), 0);
    static JavaRunAction s_run(nullptr);
    ObjectActionContext ctx(reader, nullptr);
    ctx.m_pLog = &m_context;
    s_run.runJavaFile(&ctx);
    // System.in.read() returns -1 at the end of the stream. Were the input left open, the call
    // above would not return.
    EXPECT_EQ(children(m_step.get()), std::vector<std::string>{"read -1"});
}

TEST_F(JavaActionsTest, ABrokenSourceFailsWithItsErrorsInTheLog) {
    DataFile* bad = sourceFile("Bad.java", "public class Bad {\n    Bar b;\n}\n");
    ASSERT_TRUE(bad);
    EXPECT_EQ(build(bad), 1);
    ASSERT_GE(m_step->getChildCount(), 1);
    // The row names the file by its full path, which is how javac was given it.
    EXPECT_EQ(text(m_step->getChild(0).get()),
              "Error in " + text(bad->getPath()) + " line 2 : error: cannot find symbol");
    std::vector<std::string> details = children(m_step->getChild(0).get());
    // The source line, the caret, the symbol, the location and the count; hence the indices 2 and
    // 3 below.
    ASSERT_EQ(details.size(), 5u);
    EXPECT_EQ(details[2], "symbol = class Bar");
    EXPECT_EQ(details[3], "location = class Bad");

    // A nonzero status alone fails the build too.
    m_step = makeObject<LogItem>(String("silent"));
    m_context = LogContext(m_log.get(), m_step.get());
    // The system's "false" command prints nothing and exits with a nonzero status. The JDK folder
    // has no such program, so it is found on PATH like javac.
    getJavaCompileSettings()->m_strCompiler = "false";
    EXPECT_EQ(build(bad), 1);
    EXPECT_EQ(m_step->getChildCount(), 0);
}

// Every text of the entries under an item, depth first.
void collectTexts(LogItem* item, std::vector<std::string>& texts) {
    // An entry's text goes in before those of its children, and the results are added to what the
    // list already holds. A null item adds nothing.
    for (int i = 0; item && i < item->getChildCount(); ++i) {
        SmartObject<LogItem> child = item->getChild(i);
        texts.push_back(text(child.get()));
        collectTexts(child.get(), texts);
    }
}

struct FreshRunCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool workspaceLink;  // else a file of a disk folder
    bool debug;          // else run
    const char* folder = "my src";  // a ':' in it would split a class path
};

// Takes over the fixture's SetUp, so the class paths are filled in first and each case has to
// empty them itself.
class FreshSettingsRuns : public JavaActionsTest, public ::testing::WithParamInterface<FreshRunCase> {};

// Both class paths empty, as a fresh start leaves them: javac writes the
// class beside its source, and run and debug find it there, for a file of
// a disk folder and for a link of the workspace, whose folder in the tree
// is a virtual one.
TEST_P(FreshSettingsRuns, TheClassIsFoundInTheFolderThatHoldsIt) {
    const FreshRunCase& c = GetParam();
    // Undoes what SetUp put in: with no class path there is no -d option, and javac puts the class
    // next to its source.
    getJavaCompileSettings()->m_strClassPath = String();
    getJavaRunSettings()->m_strClassPath = String();
    // These calls are made again for each case in the same process, so the registrations must bear
    // being repeated.
    registerJavaDebugAction(nullptr);
    registerDebuggerActions(nullptr);
    registerFileSetClasses();
    registerNamedFileSetClasses();
    registerProjectClasses();
    std::string folder = m_dir / c.folder;
    std::filesystem::create_directories(folder);
    // A workspace link does not go through sourceFile(), so the source is written here for both
    // kinds; for a disk file it is simply written twice.
    TempDir::write(folder + "/Counter.java", counterSource());
    SmartObject<RootProject> workspace = makeObject<RootProject>();
    DataFile* file = nullptr;
    if (c.workspaceLink) {
        file = workspace->getOrCreateFile(String("Counter.java"));
        ASSERT_TRUE(file && NamedDataFile::s_class.isKindOf(file));
        // Gives the link its real folder on disk. The kind check before it is what permits the
        // cast.
        static_cast<NamedDataFile*>(file)->setDirectory(String(folder.c_str()));
        // Guards the point of the case: if the two folders were the same, using the wrong one
        // would go unnoticed.
        ASSERT_NE(text(file->getParent()->getPath()), folder) << "the link's folder in the tree is not its disk folder";
    } else {
        file = sourceFile("Counter.java", counterSource(), c.folder);
    }
    ASSERT_TRUE(file);
    ASSERT_EQ(build(file), 0) << ::testing::PrintToString(children(m_step.get()));
    // A new step leaves the build's entries behind, so that the lists below hold only the lines of
    // the run.
    m_step = makeObject<LogItem>(String("step"));
    m_context = LogContext(m_log.get(), m_step.get());
    ObjectActionContext ctx(file, nullptr);
    ctx.m_pLog = &m_context;
    std::vector<std::string> expected = counterOutputOfJava();
    // An empty list of expected lines would let the search loop below pass without checking
    // anything.
    ASSERT_EQ(expected.size(), 6u);
    if (!c.debug) {
        static JavaRunAction s_run(nullptr);
        s_run.runJavaFile(&ctx);
        // A plain run logs the program's lines and nothing else, so the whole list can be
        // compared; under jdb only a search will do.
        EXPECT_EQ(children(m_step.get()), expected);
        return;
    }
    // Without breakpoints the program runs to its end under jdb.
    SmartObject<JavaDebugger> debugger = makeObject<JavaDebugger>();
    debugger->start(&ctx);
    ASSERT_TRUE(debugger->getProcess()) << "jdb started";
    // Waits for the debugger to end; before that the log may still be growing.
    debugger->join();
    // jdb passes the program's lines on among its own, the first after
    // "VM Started: ".
    std::vector<std::string> texts;
    collectTexts(m_step.get(), texts);
    std::string all;
    for (const std::string& line : texts) all += line + "\n";
    // The newline ties the match to the end of a log line, while text in front is allowed: "VM
    // Started: " before the first line does no harm.
    for (const std::string& line : expected) EXPECT_NE(all.find(line + "\n"), std::string::npos) << line << " in\n" << all;
    // The launcher's complaint about a main class that is not on its class path starts with these
    // words.
    EXPECT_EQ(all.find("Could not find"), std::string::npos) << all;
}

// On Unix a ':' separates class path entries, so "my:src" given as a class path would be read as
// the two folders "my" and "src". These cases need the class to be found all the same. The
// function at the end supplies the test names, such as DiskFileRun.
INSTANTIATE_TEST_SUITE_P(Trees, FreshSettingsRuns,
                         ::testing::Values(FreshRunCase{"DiskFileRun", false, false},
                                           FreshRunCase{"DiskFileDebug", false, true},
                                           FreshRunCase{"WorkspaceLinkRun", true, false},
                                           FreshRunCase{"WorkspaceLinkDebug", true, true},
                                           FreshRunCase{"ColonFolderRun", false, false, "my:src"},
                                           FreshRunCase{"ColonFolderDebug", false, true, "my:src"},
                                           FreshRunCase{"ColonFolderLinkRun", true, false, "a:b:c"}),
                         [](const ::testing::TestParamInfo<FreshRunCase>& info) { return std::string(info.param.name); });

TEST_F(JavaActionsTest, MissingProgramsLogFailed) {
    DataFile* hello = sourceFile("Hello.java", "class Hello {}\n");
    // Neither the JDK folder nor PATH has this program, so nothing starts and the build itself has
    // to log the failure.
    getJavaCompileSettings()->m_strCompiler = "no-such-javac";
    EXPECT_EQ(build(hello), 1);
    EXPECT_EQ(children(m_step.get()), std::vector<std::string>{"\tFailed"});

    // No applet viewer in the JDK: a page fails quietly with the same line.
    DataFile* page = sourceFile("page.html", "<applet code=Hello></applet>\n");
    ASSERT_TRUE(page);
    // A local object will do here, because runJavaFile() works on this thread and no worker holds
    // the action.
    JavaRunAction run(nullptr);
    ObjectActionContext ctx(page, nullptr);
    ctx.m_pLog = &m_context;
    // The run action accepts a page as well as a source, while the compile action turns the page
    // down.
    EXPECT_EQ(run.appliesTo(&ctx), 1);
    EXPECT_EQ(JavaCompileAction(nullptr).appliesTo(&ctx), 0);
    run.runJavaFile(&ctx);
    // The step was not replaced, so the first line is still the one from the failed build and the
    // second comes from the page.
    EXPECT_EQ(children(m_step.get()), (std::vector<std::string>{"\tFailed", "\tFailed"}));
}

}  // namespace

}  // namespace JdkToolsTestLocal

// The C++ build engine over stand-in Microsoft tools (which write down the
// arguments they get) and over Debian's MinGW cross compiler for real: the
// log lines, the tools' argument vectors, failures, stops, the order of
// dependent projects, and cleaning.
#include "BuildEngineTestSupport.h"

#include <unistd.h>

#include <filesystem>

#include "RunProgram.h"
#include "core/Uncounted.h"
#include "filesets/FileSet.h"

namespace CppBuildEngineTestLocal {

namespace {

const char* const kHello = "int main(void) {\n    int unused;\n    return 0;\n}\n";

// Each pair is an option name and its value, and an empty value makes a bare switch. {"D",
// "WIN32"} shows up as -D"WIN32" in the log and as the single argument -DWIN32 in the tools' call
// record.
SmartObject<BuildParams> msCompilerSet() {
    return makeSet("CPP", 1, false, {{"nologo", ""}, {"MLd", ""}, {"W3", ""}, {"D", "WIN32"}, {"c", ""}});
}

// This set under the name LINK32 makes a target an executable unless it also holds the dll option;
// a target with only the LIB32 set below becomes a library.
SmartObject<BuildParams> msLinkSet() {
    return makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"nologo", ""}, {"subsystem", "console"}});
}

SmartObject<BuildParams> msLibrarySet() { return makeSet<BuildLinkParams, LinkParam>("LIB32", 1, false, {{"nologo", ""}}); }

// The intermediate folder carries quotes inside its value on purpose. The expected paths read
// Debug/hello.obj, so the engine has to strip them before it joins the folder with a file name.
const std::vector<std::pair<const char*, const char*>> kDebugFolders = {{"Output_Dir", "Debug"},
                                                                          {"Intermediate_Dir", "\"Debug\""}};

TEST_F(BuildEngineTest, HelloWithMicrosoftTools) {
    useMicrosoftTools();
    // The header is part of the project but appears in no expected line or call, which shows that
    // only the .cpp file is compiled. The blank in the folder name puts the quoting of paths to
    // the test.
    SmartObject<BuildProject> hello = makeProject("My Hello", "Hello", {{"hello.cpp", kHello}, {"hello.h", ""}});
    BuildTarget* debug = addTarget(hello.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    build(hello.get(), debug);

    std::string folder = m_dir / "My Hello";
    // The whole log is compared, so an extra line, a changed order or a single blank fails the
    // test. Here values stand in quotes, as a person would type them; the call record checked
    // further down holds the same options without quotes. Options from the target's set come
    // first, the ones the engine adds come after them.
    std::vector<std::string> expected = {
        "--------------------Configuration: Hello - Win32 Debug--------------------",
        "cl.exe -nologo -MLd -W3 -D\"WIN32\" -c -Fp\"Debug/Hello.pch\" -Fd\"Debug/vc60.pdb\" -Fo\"Debug/hello.obj\" \"" +
            folder + "/hello.cpp\"",
        "hello.cpp",
        "link.exe -nologo -subsystem:\"console\" -pdb:\"" + folder + "/Debug/Hello.pdb\" -out:\"" + folder +
            "/Debug/Hello.exe\"",
        "\"" + folder + "/Debug/hello.obj\" ",
        "Linking...",
        "Hello.exe - 0 error(s), 0 warning(s)",
    };
    EXPECT_EQ(lines(), expected);
    // One argument per option and per path, blanks and all; the tools run
    // in the project's folder.
    std::string calls = readFile(m_calls);
    // Each bracket pair holds one argument as the tool received it. The path with the blank in "My
    // Hello" fills a single pair, so it was not split, and no quotes from the log form reached the
    // tool.
    EXPECT_EQ(calls,
              "== cl.exe in " + folder +
                  "\n[-nologo]\n[-MLd]\n[-W3]\n[-DWIN32]\n[-c]\n[-FpDebug/Hello.pch]\n[-FdDebug/vc60.pdb]\n"
                  "[-FoDebug/hello.obj]\n[" + folder + "/hello.cpp]\n"
                  "== link.exe in " + folder + "\n[-nologo]\n[-subsystem:console]\n[-pdb:" + folder +
                  "/Debug/Hello.pdb]\n[-out:" + folder + "/Debug/Hello.exe]\n[" + folder + "/Debug/hello.obj]\n");
    // The path computed from the target alone must agree with the -out argument the link was
    // given.
    EXPECT_EQ(text(getTargetOutputPath(debug)), folder + "/Debug/Hello.exe");
}

// The resource script is compiled first, into the folder the link takes it
// from; the precompiled-header source before the other sources; options
// the target already has are not added again.
TEST_F(BuildEngineTest, ResourcesPrecompiledHeaderAndKeptOptions) {
    useMicrosoftTools();
    SmartObject<BuildProject> hello =
        makeProject("res", "Hello", {{"hello.cpp", ""}, {"stdafx.cpp", ""}, {"hello.rc", ""}});
    // Files keep the order of the list given to makeProject, so index 1 is stdafx.cpp. The Yc
    // option is attached to that file only, and so it may appear in its command line but not in
    // the one for hello.cpp.
    BuildSourceFile* stdafx = hello->getGroup(0)->getFile(1);
    stdafx->addProperty(makeSet("CPP", 1, false, {{"Yc", "stdafx.h"}}).get());
    // Both options here are ones the engine otherwise adds or needs itself. The expected lines
    // hold -c once and keep Debug/mine.pdb, with no -Fd"Debug/vc60.pdb" beside it, while the
    // absent -Fp is still filled in.
    SmartObject<BuildParams> cpp = makeSet("CPP", 1, false, {{"c", ""}, {"Fd", "Debug/mine.pdb"}});
    SmartObject<BuildParams> rsc = makeSet<BuildRcsParams, RcsParam>("RSC", 1, false, {{"l", "0x409"}, {"d", "_DEBUG"}});
    BuildTarget* debug = addTarget(hello.get(), "Win32 Debug", {cpp, rsc, msLinkSet()}, kDebugFolders);
    build(hello.get(), debug);

    std::string folder = m_dir / "res";
    std::vector<std::string> all = lines();
    // The highest index read below is 8, so at least nine lines are needed. ASSERT leaves the test
    // here instead of reading past the end of the vector.
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all[1], "rc.exe -l\"0x409\" -d\"_DEBUG\" -Fo \"" + folder + "/Debug/hello.res\"");
    EXPECT_EQ(all[2], "\"hello.rc\"");
    EXPECT_EQ(all[3], "cl.exe -c -Fd\"Debug/mine.pdb\" -Fp\"Debug/Hello.pch\" -Yc\"stdafx.h\" -Fo\"Debug/stdafx.obj\" \"" +
                          folder + "/stdafx.cpp\"");
    EXPECT_EQ(all[5], "cl.exe -c -Fd\"Debug/mine.pdb\" -Fp\"Debug/Hello.pch\" -Fo\"Debug/hello.obj\" \"" + folder +
                          "/hello.cpp\"");
    // The link lists hello.obj before stdafx.obj although stdafx.cpp was compiled first: the early
    // compile does not change the order of the objects. The .res file comes last.
    EXPECT_EQ(all[8], "\"" + folder + "/Debug/hello.obj\" \"" + folder + "/Debug/stdafx.obj\" \"" + folder +
                          "/Debug/hello.res\"");
    EXPECT_EQ(all.back(), "Hello.exe - 0 error(s), 0 warning(s)");
    // For rc.exe, -Fo and its path are two separate arguments, unlike cl.exe, where the path is
    // joined to the switch. The blank after -Fo in the logged line stands for that split.
    EXPECT_NE(readFile(m_calls).find("== rc.exe in " + folder + "\n[-l0x409]\n[-d_DEBUG]\n[-Fo]\n[" + folder +
                                     "/Debug/hello.res]\n[hello.rc]\n"),
              std::string::npos);
}

// Each case: the sources of the project and the lines that must and must
// not follow the compile. A project left with no source to compile says so
// and makes nothing.
TEST_F(BuildEngineTest, FailedCompilesSkipTheLink) {
    useMicrosoftTools();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        const char* summary;
        int compiles;
    };
    const Case cases[] = {
        {"error line", {{"broken.cpp", ""}, {"later.cpp", ""}}, "Hello.exe - 1 error(s), 0 warning(s)", 1},
        {"nonzero exit without an error line", {{"silent.cpp", ""}}, "Hello.exe - 1 error(s), 0 warning(s)", 1},
        {"an excluded file is never compiled", {{"hello.cpp", ""}}, "Hello.exe - 1 error(s), 0 warning(s)", 0},
    };
    for (const Case& c : cases) {
        // A new root item per case keeps the lines of the earlier cases out of the counts below.
        m_root = makeObject<LogItem>(String("build"));
        SmartObject<BuildProject> project = makeProject(c.name, "Hello", c.files);
        BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
        // An expected count of 0 also marks the case whose file is to be excluded. The property is
        // put on the file itself and not on a per-configuration entry, so it needs no matching
        // target name.
        if (c.compiles == 0) {
            BuildSourceFile* only = project->getGroup(0)->getFile(0);
            only->addProperty(makeObject<BuildProperty>(String("Exclude_From_Build"), String("1")).get());
        }
        build(project.get(), target);
        std::vector<std::string> all = lines();
        EXPECT_EQ(all.back(), c.summary) << c.name;
        // The dash in the prefix matters: it matches command lines such as "cl.exe -nologo ..."
        // but not the message "cl.exe exited with code 2", which would otherwise be counted as a
        // compile.
        EXPECT_EQ(static_cast<int>(linesStartingWith("cl.exe -").size()), c.compiles) << c.name;
        EXPECT_TRUE(linesStartingWith("Linking...").empty()) << c.name;
        // With everything excluded the summary still counts one error although no compiler ran;
        // this line is what tells that case from a failed compile.
        EXPECT_EQ(linesStartingWith("No C or C++ source files: nothing is built").size(), c.compiles == 0 ? 1u : 0u)
            << c.name;
    }
    // The call record keeps growing over all cases, so one look after the loop is enough. If
    // later.cpp is not in it, the build stopped at broken.cpp and did not go on to the next
    // source.
    EXPECT_EQ(readFile(m_calls).find("later.cpp"), std::string::npos);
    m_root = makeObject<LogItem>(String("build"));
    // The loop only checked that a silent failure counts as one error. This second run, in a
    // folder of its own, checks the line that gives the exit code as the reason.
    SmartObject<BuildProject> silent = makeProject("silent again", "Hello", {{"silent.cpp", ""}});
    build(silent.get(), addTarget(silent.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders));
    EXPECT_EQ(linesStartingWith("cl.exe exited with code 2").size(), 1u);
}

// Stops when the log shows the line it waits for.
class StopOnLine : public Uncounted<ILogListener> {
public:
    // The listener is meant to live on the stack of a test. The log knows it by pointer only, so
    // it must be taken out of the log before it goes out of scope.
    explicit StopOnLine(const char* line) : m_line(line) {}
    void itemChanged(LogItem*) override {}
    void itemRemoved(LogItem*) override {}
    // The flag is set from inside the log callback, while the build is still running. The whole
    // text must be equal: waiting for "a.cpp" is not triggered by the command line above it, which
    // merely contains that name.
    void itemAdded(LogItem*, LogItem* item) override {
        if (text(item->toString()) == m_line) s_stopBuild = true;
    }

private:
    std::string m_line;
};

TEST_F(BuildEngineTest, StopTakesEffectBetweenFiles) {
    useMicrosoftTools();
    SmartObject<BuildProject> project = makeProject("stop", "Hello", {{"a.cpp", ""}, {"b.cpp", ""}, {"c.cpp", ""}});
    BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    // The line "a.cpp" comes after the command line of the first compile, so the stop arrives when
    // one compile is already logged. That is why exactly one is expected below and not none.
    StopOnLine stop("a.cpp");
    m_log->addLogViewer(&stop);
    build(project.get(), target);
    // The fixture's log outlives the local listener, so leaving it registered would keep a
    // dangling pointer in the log.
    m_log->removeLogViewer(&stop);
    EXPECT_EQ(linesStartingWith("cl.exe -").size(), 1u);
    EXPECT_TRUE(linesStartingWith("Linking...").empty());
    // A stopped build ends with this line in place of the usual summary of errors and warnings.
    EXPECT_EQ(lines().back(), "Build Stopped");
}

TEST_F(BuildEngineTest, AMissingCompilerIsAnError) {
    useMicrosoftTools();
    // The program name is changed after useMicrosoftTools, which has to set up the toolchain
    // first. Only the program is replaced; the toolchain keeps its name, and the expected message
    // quotes it.
    m_settings->getCompiler(0)->m_strCompiler = "no-such-compiler.exe";
    SmartObject<BuildProject> project = makeProject("missing", "Hello", {{"hello.cpp", ""}});
    BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    build(project.get(), target);
    // The line names the program and where the toolchain is chosen.
    EXPECT_EQ(linesStartingWith("no-such-compiler.exe not found (looked for in the folders of the toolchain "
                                "\"Microsoft Visual Studio 98\" and on PATH): choose the toolchain and its programs "
                                "under View > Settings..., page \"C++ Compiler\"")
                  .size(),
              1u)
        << ::testing::PrintToString(lines());
    EXPECT_TRUE(linesStartingWith("Linking...").empty());
    // A compiler that can't be found counts as one error, just like a failed compile, and the link
    // is skipped in the same way.
    EXPECT_EQ(lines().back(), "Hello.exe - 1 error(s), 0 warning(s)");
}

TEST_F(BuildEngineTest, RefusesANameHoldingAQuote) {
    useMicrosoftTools();
    // A double quote is a legal character in a Linux file name, so such a source can really exist
    // on disk.
    SmartObject<BuildProject> project = makeProject("quote", "Hello", {{"say\"hi.cpp", ""}});
    BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    build(project.get(), target);
    EXPECT_EQ(lines().back(), "Hello.exe - 1 error(s), 0 warning(s)");
    EXPECT_EQ(linesStartingWith("Refused: the name holds a double quote: ").size(), 1u);
    // An empty record means that no tool was started at all, so the refusal comes before the
    // compiler runs and the link does not follow.
    EXPECT_EQ(readFile(m_calls), "");
}

// A workspace of projects whose names are given; each depends on the
// projects listed for it, all but the first are libraries.
class Workspace {
public:
    // The projects are added in the order given, so index 0 is the one that gets the linker set
    // and becomes the executable. The tests start their builds from it.
    Workspace(BuildEngineTest* test, const std::vector<std::pair<const char*, std::vector<const char*>>>& projects)
        : m_workspace(makeObject<BuildWorkspace>(String("ws"), String("ws.tavwsp"))) {
        for (size_t i = 0; i < projects.size(); ++i) {
            const auto& [name, dependencies] = projects[i];
            SmartObject<BuildProject> project = test->project(name);
            project->init(m_workspace.get(), project->m_fileName, project->m_fileName);
            project->m_name = name;
            // Dependencies are stored by name, not by pointer. A project can therefore name one
            // that is added later, one that names it back, or one that doesn't exist at all.
            for (const char* dependency : dependencies) project->addDependency(String(dependency), String());
            BuildEngineTest::addTarget(project.get(), "Win32 Debug", {msCompilerSet(), i == 0 ? msLinkSet() : msLibrarySet()},
                                       kDebugFolders);
            m_workspace->add(project.get());
        }
    }
    // The workspace object keeps the projects alive, so the returned pointer must not be used
    // after this object is gone.
    BuildProject* get(int index) const { return m_workspace->getProject(index); }

private:
    SmartObject<BuildWorkspace> m_workspace;
};

TEST_F(BuildEngineTest, DependenciesBuildFirstAndOnce) {
    useMicrosoftTools();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::vector<const char*>>> projects;
        std::vector<std::string> order;
    };
    // In the diamond, D is wanted by both B and C but must appear once. In the cycle, A asks for B
    // and B asks for A again; A is already under way, so B is built first and then A. A dependency
    // that isn't in the workspace is passed over without an error.
    const Case cases[] = {
        {"chain", {{"A", {"B"}}, {"B", {"C"}}, {"C", {}}}, {"C", "B", "A"}},
        {"diamond", {{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"D"}}, {"D", {}}}, {"D", "B", "C", "A"}},
        {"cycle", {{"A", {"B"}}, {"B", {"A"}}}, {"B", "A"}},
        {"missing project", {{"A", {"Nowhere"}}}, {"A"}},
    };
    for (const Case& c : cases) {
        m_root = makeObject<LogItem>(String("build"));
        // The prefix becomes part of each project's folder, as in chain-B. Without it the projects
        // called A in the four cases would share one folder.
        m_prefix = c.name;
        Workspace workspace(this, c.projects);
        build(workspace.get(0), workspace.get(0)->getTarget(0));
        std::vector<std::string> order;
        // The prefix is 20 dashes and the 15 characters of "Configuration: ", so the project name
        // starts at 35. For "B - Win32 Debug" the separator is found at 36, and 36 - 35 = 1
        // character is taken. A project name holding " - " would be cut short.
        for (const std::string& header : linesStartingWith("--------------------Configuration: "))
            order.push_back(header.substr(35, header.find(" - ") - 35));
        EXPECT_EQ(order, c.order) << c.name;
        // The project asked for is built last, so the last line is its own summary; those of its
        // dependencies come earlier.
        EXPECT_EQ(lines().back(), "A.exe - 0 error(s), 0 warning(s)") << c.name << ::testing::PrintToString(lines());
    }
    // A library is archived by the librarian: "link.exe -lib" is two arguments.
    EXPECT_NE(readFile(m_calls).find("== link.exe in " + m_dir / "chain-B" + "\n[-lib]\n[-nologo]\n"),
              std::string::npos);
}

// Each case: the target's linker and librarian sets, and what it makes.
TEST_F(BuildEngineTest, OutputKindComesFromTheLinkerSets) {
    useMicrosoftTools();
    struct Case {
        const char* name;
        std::vector<SmartObject<BuildParams>> sets;
        const char* output;
    };
    // The kind follows from the sets and not from their order: in the third case the librarian set
    // comes first and the linker set still wins. OutputLib_Dir is used for a library only. An out
    // option replaces the output folder as well as the name, so the result is bin/x.exe under the
    // project's folder and not Debug/bin/x.exe.
    const Case cases[] = {
        {"executable", {msLinkSet()}, "/Debug/Hello.exe"},
        {"dll", {makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"dll", ""}})}, "/Debug/Hello.dll"},
        {"both sets: the linker decides", {msLibrarySet(), msLinkSet()}, "/Debug/Hello.exe"},
        {"library in the library folder", {msLibrarySet()}, "/Lib/Hello.lib"},
        {"an output option", {makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"out", "bin/x.exe"}})},
         "/bin/x.exe"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = "kind" + std::to_string(n++);
        SmartObject<BuildProject> project = makeProject(folder, "Hello", {{"hello.cpp", ""}});
        // Nothing is built in this test. The target is attached to a project because a relative
        // output path is resolved against the project's folder.
        BuildTarget* target = addTarget(project.get(), "Win32 Debug", c.sets, {{"Output_Dir", "Debug"}, {"OutputLib_Dir", "Lib"}});
        EXPECT_EQ(text(getTargetOutputPath(target)), m_dir / folder + c.output) << c.name;
    }
}

TEST_F(BuildEngineTest, PerConfigurationExclusion) {
    useMicrosoftTools();
    SmartObject<BuildProject> project = makeProject("exclude", "Hello", {{"hello.cpp", ""}});
    BuildSourceFile* file = project->getGroup(0)->getFile(0);
    // A target object added to a file serves as that file's settings for one configuration. It is
    // matched by its full name, "Hello - Win32 Debug", with the project's name in front, while
    // addTarget is given only the second half.
    SmartObject<BuildTarget> debugOnly = makeObject<BuildTarget>();
    debugOnly->m_name = "Hello - Win32 Debug";
    debugOnly->addProperty(makeObject<BuildProperty>(String("Exclude_From_Build"), String("1")).get());
    file->add(debugOnly.get());
    BuildTarget* debug = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    BuildTarget* release = addTarget(project.get(), "Win32 Release", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    for (BuildTarget* target : {debug, release}) {
        // Each target gets a new engine, and init must succeed before the engine can be asked
        // about a source. An empty LogContext will do, since no build is started.
        CppBuildEngine engine;
        engine.setProject(project.get(), LogContext());
        ASSERT_TRUE(engine.init(target, nullptr));
        // The file is out for the debug target only, so the expected answer is false there and
        // true for release.
        EXPECT_EQ(engine.isCompilableSource(file), target == release) << text(target->m_name);
    }
}

TEST_F(BuildEngineTest, AProjectWithoutAFileBuildsNothing) {
    useMicrosoftTools();
    SmartObject<BuildProject> unsaved = makeProject("unsaved", "Hello", {{"hello.cpp", ""}});
    // The project's folder is taken from its file name, so without one there is no place for
    // relative paths. The build then leaves the log empty, without even a header, and the output
    // path is an empty string.
    unsaved->m_fileName = String();
    BuildTarget* target = addTarget(unsaved.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    build(unsaved.get(), target);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    EXPECT_EQ(text(getTargetOutputPath(target)), "");
}

TEST_F(BuildEngineTest, WithoutDependenciesOnlyTheProjectBuilds) {
    useMicrosoftTools();
    m_prefix = "alone";
    Workspace workspace(this, {{"A", {"B"}}, {"B", {}}});
    // The last argument turns off the building of dependencies. A still lists B, but only one
    // header may appear.
    build(workspace.get(0), workspace.get(0)->getTarget(0), false);
    EXPECT_EQ(linesStartingWith("--------------------").size(), 1u);
}

// A clean deletes what a build of the target made, inside the project's
// folder and out, and nothing else: not a user's file in the build's
// folder, not a user's file that took the place of an output afterwards.
TEST_F(BuildEngineTest, CleanDeletesWhatTheBuildMadeAndNothingElse) {
    useMicrosoftTools(true);
    SmartObject<BuildProject> project = makeProject("clean", "Hello", {{"hello.cpp", ""}});
    // The output lies one folder above the project and has an extension that no linker uses. Clean
    // must still delete it, which shows that it goes by what the build made and not by place or
    // file type.
    SmartObject<BuildParams> link =
        makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"out", "../outside.doc"}});
    BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), link}, kDebugFolders);
    std::string folder = m_dir / "clean";
    build(project.get(), target);
    EXPECT_EQ(lines().back(), "Hello.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    EXPECT_EQ(TempDir::listNames(folder + "/Debug"),
              (std::vector<std::string>{"Hello.pch", "Hello.pdb", "hello.obj", "vc60.pdb"}));
    // If the output had never been made, the later check that it is gone would pass for nothing,
    // so the test ends here in that case.
    ASSERT_EQ(readFile(m_dir / "outside.doc"), "made\n");
    TempDir::write(folder + "/Debug/notes.txt", "the user's own");

    // This engine has built nothing itself. What it may delete has to come from a record that
    // outlives the engine that ran the build.
    CppBuildEngine engine;
    engine.setProject(project.get(), LogContext(m_log.get(), m_root.get()));
    engine.clean(target);
    EXPECT_EQ(TempDir::listNames(folder + "/Debug"), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(std::filesystem::exists(m_dir / "outside.doc"));
    // Five is the four files listed in Debug plus outside.doc; notes.txt is not among them.
    EXPECT_EQ(linesStartingWith("Deleted ").size(), 5u) << ::testing::PrintToString(lines());

    // Where an output was, a user's file now: it stays.
    TempDir::write(m_dir / "outside.doc", "the user's own");
    // Both files now have the very names of earlier outputs. The first clean has used up its claim
    // on them, so a second clean may not take them for its own.
    TempDir::write(folder + "/Debug/hello.obj", "the user's own");
    m_root = makeObject<LogItem>(String("clean again"));
    CppBuildEngine again;
    again.setProject(project.get(), LogContext(m_log.get(), m_root.get()));
    again.clean(target);
    EXPECT_EQ(readFile(m_dir / "outside.doc"), "the user's own");
    EXPECT_EQ(readFile(folder + "/Debug/hello.obj"), "the user's own");
    EXPECT_EQ(linesStartingWith("Deleted ").size(), 0u) << ::testing::PrintToString(lines());
    // The two files are kept with different messages: one for a path outside the project's folder,
    // the other for a path inside it that no build of the target made.
    EXPECT_EQ(linesStartingWith("Not deleted, outside the project's folder: " + (m_dir / "outside.doc")).size(), 1u);
    EXPECT_EQ(linesStartingWith("Not deleted, not made by a build of this target: " + folder + "/Debug/hello.obj").size(),
              1u)
        << ::testing::PrintToString(lines());
}

// The real thing: Debian's MinGW cross compiler builds a Windows program,
// and its warning reaches the summary.
TEST_F(BuildEngineTest, HelloWithMinGWForReal) {
    useMinGW();
    EXPECT_EQ(text(m_settings->getCurrentTargetName()), "GNU Win32 Debug");
    SmartObject<BuildProject> hello = makeProject("Gnu Hello", "Hello", {{"hello.c", kHello}});
    // The same option name appears twice with different values, and both must survive in their
    // order. The engine has to add -c itself, as it isn't in this set.
    SmartObject<BuildParams> cpp = makeSet("CPP", 1, false, {{"D", "WIN32"}, {"g", ""}, {"D", "_DEBUG"}, {"Wall", ""}});
    SmartObject<BuildParams> link = makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {});
    addTarget(hello.get(), "GNU Win32 Debug", {cpp, link});
    // No target is passed, so the engine picks the one whose name is current in the settings,
    // checked above to be "GNU Win32 Debug".
    build(hello.get(), nullptr);

    std::string folder = m_dir / "Gnu Hello";
    std::vector<std::string> all = lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "--------------------Configuration: Hello - GNU Win32 Debug--------------------");
    // The target has no folder properties, so default folders are used: Debug/Gnu for the program
    // and a subfolder with the project's name for the objects.
    EXPECT_EQ(linesStartingWith("x86_64-w64-mingw32-gcc -D \"WIN32\" -g -D \"_DEBUG\" -Wall -c -o \"" + folder +
                                "/Debug/Gnu/Hello/hello.o\"")
                  .size(),
              1u);
    EXPECT_EQ(linesStartingWith("Warning  in " + folder + "/hello.c(2) : ").size(), 1u);
    EXPECT_EQ(all.back(), "Hello.exe - 0 error(s), 1 warning(s)");
    std::string program = folder + "/Debug/Gnu/Hello.exe";
    // The file utility looks at the content, so a file that merely has the name Hello.exe would
    // not pass. PE32+ is the 64-bit form of a Windows program.
    std::string kind = runProgramOutput({"file", "-b", program});
    EXPECT_EQ(kind.rfind("PE32+ executable", 0), 0u) << kind;
    EXPECT_NE(runProgramOutput({"x86_64-w64-mingw32-objdump", "-f", program}).find("pei-x86-64"), std::string::npos);
    EXPECT_EQ(text(getRunPath(hello.get(), nullptr)), program);
}

}  // namespace

namespace {

// A folder built without groups: all its C sources in one compiler run in
// the intermediate folder, then linked, bare inputs behind the objects.
TEST_F(BuildEngineTest, FolderBuildWithMinGWForReal) {
    registerFileSetClasses();
    useMinGW();
    std::string folder = m_dir / "Folder App";
    ::mkdir(folder.c_str(), 0755);
    TempDir::write(folder + "/answer.c", "int answer(void) { return 42; }\n");
    TempDir::write(folder + "/main.c", "int answer(void);\nint main(void) { return answer() - 42; }\n");
    TempDir::write(folder + "/notes.txt", "not a source");
    SmartObject<FileSet> set = makeObject<FileSet>(String(folder.c_str()));
    // notes.txt goes into the set on purpose; the compile line below must list the two C files
    // only.
    for (const char* name : {"answer.c", "main.c", "notes.txt"}) set->addFile(makeObject<DataFile>(String(name)).get());

    // This project has no file name and no sources of its own. The folder and the files come from
    // the set passed to build, and the header and the program are named after the folder, not
    // after "Loose".
    SmartObject<BuildProject> loose = makeObject<BuildProject>();
    loose->m_name = "Loose";
    // An option with an empty name is passed on as it stands. The GNU linker resolves symbols from
    // left to right, so a library must come after the objects that need it, while -s stays in
    // front with the other options.
    SmartObject<BuildParams> link = makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"", "-lkernel32"}, {"s", ""}});
    BuildTarget* target = addTarget(loose.get(), "GNU Win32 Release", {makeSet("CPP", 1, false, {{"O2", ""}}), link});
    CppBuildEngine engine;
    engine.setProject(loose.get(), LogContext(m_log.get(), m_root.get()));
    engine.build(target, set.get());

    std::string objects = folder + "/Release/Gnu/Folder App";
    std::vector<std::string> all = lines();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], "--------------------Configuration: Folder App - GNU Win32 Release--------------------");
    // One run compiles all the sources, and gcc does not accept -o together with -c for several
    // files. The object files therefore go to the folder the compiler runs in.
    EXPECT_EQ(all[1], "x86_64-w64-mingw32-gcc -O2 -c");
    EXPECT_EQ(all[2], "\"" + folder + "/answer.c\" \"" + folder + "/main.c\" ");
    // The comparison is exact, including the double blanks around the list of objects. Both
    // objects are needed for the link, since main calls the function defined in answer.c.
    EXPECT_EQ(all[3], "x86_64-w64-mingw32-gcc -s -o \"" + folder + "/Release/Gnu/Folder App.exe\" -L \"" + folder +
                          "/Release/Gnu\"  \"" + objects + "/answer.o\" \"" + objects + "/main.o\"  -lkernel32");
    EXPECT_EQ(all.back(), "Folder App.exe - 0 error(s), 0 warning(s)");
    std::string kind = runProgramOutput({"file", "-b", folder + "/Release/Gnu/Folder App.exe"});
    EXPECT_EQ(kind.rfind("PE32+ executable", 0), 0u) << kind;
}

}  // namespace

namespace {

// A GNU static library is one "ar rcs" run: the archive, then the objects;
// the librarian set's Microsoft switches stay out. nm, a tool we did not
// write, reads the members back. A folder build archives the same way.
TEST_F(BuildEngineTest, GnuStaticLibraryWithArForReal) {
    registerFileSetClasses();
    useMinGW();
    SmartObject<BuildProject> shapes = makeProject("Shapes Lib", "Shapes",
                                                   {{"area.c", "int area(int w, int h) { return w * h; }\n"},
                                                    {"perimeter.c", "int perimeter(int w, int h) { return 2 * (w + h); }\n"}});
    // The nologo switch means nothing to ar, and the exact command checked below leaves no room
    // for it.
    SmartObject<BuildParams> lib = makeSet<BuildLinkParams, LinkParam>("LIB32", 1, false, {{"nologo", ""}});
    BuildTarget* target = addTarget(shapes.get(), "GNU Win32 Release", {makeSet("CPP", 1, false, {{"O2", ""}}), lib});
    build(shapes.get(), target);

    std::string folder = m_dir / "Shapes Lib";
    std::string objects = folder + "/Release/Gnu/Shapes";
    std::string library = folder + "/Release/Gnu/Shapes.lib";
    // The short prefix counts every run of ar, the longer one below only the expected run. With
    // both at 1, there was no second run with other arguments.
    EXPECT_EQ(linesStartingWith("x86_64-w64-mingw32-ar ").size(), 1u) << ::testing::PrintToString(lines());
    EXPECT_EQ(linesStartingWith("x86_64-w64-mingw32-ar rcs \"" + library + "\" \"" + objects + "/area.o\" \"" + objects +
                                "/perimeter.o\" ")
                  .size(),
              1u);
    EXPECT_EQ(lines().back(), "Shapes.lib - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    std::string symbols = runProgramOutput({"x86_64-w64-mingw32-nm", library});
    // nm prints T for a global symbol in the code section, so the function is really defined in
    // the archive and not just referred to.
    EXPECT_NE(symbols.find("T area"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("T perimeter"), std::string::npos) << symbols;

    std::string loose = m_dir / "Loose Lib";
    ::mkdir(loose.c_str(), 0755);
    TempDir::write(loose + "/volume.c", "int volume(int a) { return a * a * a; }\n");
    SmartObject<FileSet> set = makeObject<FileSet>(String(loose.c_str()));
    set->addFile(makeObject<DataFile>(String("volume.c")).get());
    SmartObject<BuildProject> folderProject = makeObject<BuildProject>();
    folderProject->m_name = "Loose";
    // The librarian set is shared with the first target. As in the folder build above, the archive
    // takes its name from the folder, so the result is "Loose Lib.lib".
    BuildTarget* folderTarget = addTarget(folderProject.get(), "GNU Win32 Release", {makeSet("CPP", 1, false, {}), lib});
    m_root = makeObject<LogItem>(String("build"));
    CppBuildEngine engine;
    engine.setProject(folderProject.get(), LogContext(m_log.get(), m_root.get()));
    engine.build(folderTarget, set.get());
    EXPECT_EQ(lines().back(), "Loose Lib.lib - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    EXPECT_NE(runProgramOutput({"x86_64-w64-mingw32-nm", loose + "/Release/Gnu/Loose Lib.lib"}).find("T volume"),
              std::string::npos);
}

// An imported project may point its folders and output anywhere. A clean
// deletes only what a build of the target wrote; a file outside the
// project's folder (links followed) that no build wrote is left and named,
// even when it has the target's own output name. A build makes no folder
// outside.
TEST_F(BuildEngineTest, CleanAndBuildStayInsideTheProjectFolder) {
    useMicrosoftTools();
    std::string folder = m_dir / "confined";
    std::string outside = m_dir / "elsewhere";
    ::mkdir(outside.c_str(), 0755);
    // The project is made first because it creates the folder that the symbolic link is then
    // placed in. A path through Linked looks as if it were inside the project but leads to the
    // other folder. The build at the end uses this project again.
    SmartObject<BuildProject> project = makeProject("confined", "Hello", {{"hello.cpp", ""}});
    ::symlink(outside.c_str(), (folder + "/Linked").c_str());
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> folders;
        const char* out;  // the linker's output option, or none
        std::vector<std::string> kept;     // relative to the test's folder
        std::vector<std::string> deleted;
    };
    // No build made any of these: inside the folder or out, all stay.
    const Case cases[] = {
        {"output folder one up", {{"Output_Dir", ".."}, {"Intermediate_Dir", "Debug"}}, nullptr,
         {"Hello.exe", "Hello.pdb", "Hello.ilk", "victim.doc", "confined/Debug/hello.obj"}, {}},
        {"output of the target's kind elsewhere", {{"Intermediate_Dir", "Debug"}}, "elsewhere/tool.exe",
         {"elsewhere/tool.exe", "elsewhere/tool.pdb", "confined/Debug/hello.obj"}, {}},
        {"absolute output of another kind", {{"Intermediate_Dir", "Debug"}}, "elsewhere/thesis.docx",
         {"elsewhere/thesis.docx", "elsewhere/thesis.pdb", "confined/Debug/hello.obj"}, {}},
        {"intermediate folder through a link", {{"Intermediate_Dir", "Linked"}}, nullptr,
         {"elsewhere/hello.obj", "elsewhere/vc60.pdb"}, {}},
    };
    for (const Case& c : cases) {
        m_root = makeObject<LogItem>(String("build"));
        SmartObject<BuildParams> link = msLinkSet();
        if (c.out) link = makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"out", (m_dir / c.out).c_str()}});
        // Each case gets a new project over the same folder, so no target from the case before is
        // attached to it.
        SmartObject<BuildProject> own = makeProject("confined", "Hello", {{"hello.cpp", ""}});
        BuildTarget* target = addTarget(own.get(), "Win32 Debug", {msCompilerSet(), link}, c.folders);
        ::mkdir((folder + "/Debug").c_str(), 0755);
        // The files are written by the test and not by a build. They have the names the target
        // would give its outputs, so the name alone must not be enough for clean to delete them.
        for (const auto& names : {c.kept, c.deleted})
            for (const std::string& name : names) TempDir::write(m_dir / name, "x");
        CppBuildEngine engine;
        engine.setProject(own.get(), LogContext(m_log.get(), m_root.get()));
        engine.clean(target);
        for (const std::string& name : c.kept) {
            EXPECT_TRUE(std::filesystem::exists(m_dir / name)) << c.what << ": " << name;
            // Each case keeps at least one file outside the folder, so at least one such line is
            // due. The object file inside confined/Debug is not what this message is about.
            EXPECT_EQ(linesStartingWith("Not deleted, outside the project's folder: ").size() >= 1, true) << c.what;
        }
        for (const std::string& name : c.deleted)
            EXPECT_FALSE(std::filesystem::exists(m_dir / name)) << c.what << ": " << name;
        // The files are taken away again so that leftovers of one case can't add lines to the
        // clean of the next.
        for (const std::string& name : c.kept) ::unlink((m_dir / name).c_str());
    }

    // A build with its intermediate folder outside makes no folder there.
    m_root = makeObject<LogItem>(String("build"));
    // Both folders lie beside the project's folder, and neither may be created. The message is
    // checked for the intermediate folder.
    BuildTarget* target = addTarget(project.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()},
                                    {{"Output_Dir", "../made-out"}, {"Intermediate_Dir", "../made-int"}});
    build(project.get(), target);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "made-out"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "made-int"));
    EXPECT_EQ(linesStartingWith("Not created, outside the project's folder: " + m_dir / "made-int").size(), 1u)
        << ::testing::PrintToString(lines());
}

}  // namespace

namespace {

// The toolchain follows the target: with a Microsoft toolchain current, a
// GNU target of an imported project is built by the GNU toolchain with GNU
// switches, and the other way round.
TEST_F(BuildEngineTest, TheTargetsCompilerTypeChoosesTheToolchain) {
    // The order matters: both toolchains end up in the settings, and the one set up last is
    // current. The ASSERT below makes sure that the first half really starts from the Microsoft
    // side.
    useMinGW();
    useMicrosoftTools();
    ASSERT_EQ(m_settings->getCurrentCompiler()->m_compilerType, kCompilerTypeMicrosoft);
    SmartObject<BuildProject> hello = makeProject("Either Hello", "Hello", {{"hello.c", kHello}});
    BuildTarget* gnu = addTarget(hello.get(), "GNU Win32 Debug",
                                 {makeSet("CPP", 1, false, {{"g", ""}}),
                                  makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {})});
    build(hello.get(), gnu);
    // The target's set has no -Wall, so the unused variable in kHello goes unreported and the
    // summary shows 0 warnings.
    EXPECT_EQ(linesStartingWith("x86_64-w64-mingw32-gcc -g -c -o ").size(), 1u) << ::testing::PrintToString(lines());
    EXPECT_EQ(lines().back(), "Hello.exe - 0 error(s), 0 warning(s)");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Either Hello/Debug/Gnu/Hello.exe"));

    // Now the GNU toolchain is current and the other target is built, so the choice is seen to go
    // against the current toolchain in both directions.
    m_settings->setCurrentCompiler(m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu)));
    m_root = makeObject<LogItem>(String("build"));
    BuildTarget* microsoft = addTarget(hello.get(), "Win32 Debug", {msCompilerSet(), msLinkSet()}, kDebugFolders);
    build(hello.get(), microsoft);
    EXPECT_EQ(linesStartingWith("cl.exe -nologo").size(), 1u) << ::testing::PrintToString(lines());
    EXPECT_NE(readFile(m_calls).find("== cl.exe in "), std::string::npos);
}

}  // namespace

}  // namespace CppBuildEngineTestLocal

// C++ builds as a new user walks them, from a fresh start with the default
// settings and nothing typed by hand: "MinGW Gcc" picked on the settings
// page, a Visual C++ project file opened in the Files tab with a GNU target
// added to it, and each project template copied from the Settings tab, all
// built from their context menus into Windows files that `file` and
// MinGW's nm and objdump judge. A second start reads the settings the first
// one saved, with the preset's own program names, and builds with them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CrlfText.h"
#include "FrameShow.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/CppSettingsPages.h"
#include "build/engine/BuildTreeActions.h"
#include "build/engine/CppBuildEngine.h"
#include "filesets/NamedFileSet.h"
#include "larkwin/Dialogs.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "resources/CommandIds.h"
#include "revisions/workspace/Project.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/TabDataFileViewer.h"

namespace CppBuildWalkTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

constexpr int kSettingsCommand = 2202;
constexpr int kCommandAddTarget = 2;

// A console program's source; its output names the build.
const char* const kHelloSource =
    "#include <stdio.h>\n"
    "int main(void) {\n"
    "    puts(\"Hello\");\n"
    "    return 0;\n"
    "}\n";

// A Visual C++ 6 project file with one Microsoft configuration and one
// source, as the IDE writes it (CR LF line ends).
const std::string kHelloDsp = crlf({
    "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>",
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00",
    "# ** DO NOT EDIT **",
    "",
    "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103",
    "",
    "CFG=Hello - Win32 Debug",
    "",
    "# Begin Project",
    "# PROP AllowPerConfigDependencies 0",
    "CPP=cl.exe",
    "RSC=rc.exe",
    "",
    "!IF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
    "",
    "# PROP Output_Dir \"Debug\"",
    "# PROP Intermediate_Dir \"Debug\"",
    "# ADD CPP /nologo /W3 /Gm /ZI /Od /D \"WIN32\" /D \"_DEBUG\" /FD /GZ /c",
    "# ADD LINK32 kernel32.lib /nologo /subsystem:console /debug /machine:I386",
    "",
    "!ENDIF ",
    "",
    "# Begin Target",
    "",
    "# Name \"Hello - Win32 Debug\"",
    "# Begin Group \"Source Files\"",
    "",
    "# Begin Source File",
    "",
    "SOURCE=.\\hello.c",
    "# End Source File",
    "# End Group",
    "# End Target",
    "# End Project",
});

Wendle* contentOf(WendleApp* app) { return dynamic_cast<Wendle*>(app->getContent()); }

int rowOf(ITreeControl* tree, const std::string& wanted) {
    std::vector<std::string> rows = treeRows(tree);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == wanted) return static_cast<int>(i);
    return -1;
}

// View > Settings..., the page "C++ Compiler", "Current Compiler", OK.
void pickToolchain(Wendle* content, const char* name) {
    Script::get().answerDialog([name](DialogDriver& dialog) {
        std::string pages = dialog.describe();
        size_t at = pages.find("{C++ Compiler}");
        ASSERT_NE(at, std::string::npos) << pages;
        int page = -1;
        for (size_t brace = pages.find(" {"); brace != std::string::npos && brace <= at; brace = pages.find(" {", brace + 1))
            ++page;
        dialog.selectPage(page);
        SettingsCppCompiler* settings = getCppCompilerSettings();
        int index = -1;
        for (int i = 0; i < settings->getCompilerCount(); ++i)
            if (text(settings->getCompiler(i)->m_strName) == name) index = i;
        ASSERT_GE(index, 0) << name;
        dialog.setSel(Dlg_SettingsCppCompiler::kItemCompiler, index);
        EXPECT_TRUE(dialog.ok());
    });
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED,
                                                             String(std::to_string(kSettingsCommand).c_str()));
    content->actionPerformed(event.get());
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
}

// The message loop runs until the build thread has ended.
bool waitForBuild() {
    bool ended = waitFor([] { return !s_building.load(); });
    drainEvents();
    return ended;
}

// The lines under the newest entry "build <name>" of the project log.
std::vector<std::string> buildLines(Wendle* content, const std::string& name) {
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    std::vector<std::string> out;
    for (int i = log->getCount() - 1; i >= 0; --i) {
        SmartObject<LogItem> entry = log->getItem(i);
        if (!entry || text(entry->getText()) != "build " + name) continue;
        for (int j = 0; j < entry->getChildCount(); ++j) out.push_back(text(entry->getChild(j)->toString()));
        break;
    }
    return out;
}

std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The tree of the "Objects" tab of the file a browser shows: what the
// file's parser made of it.
ObjectTreeViewer* objectsOfShownFile(FileSetBrowser* browser) {
    auto* shown = dynamic_cast<TabDataFileViewer*>(browser->getCurrentViewer());
    if (!shown) return nullptr;
    ITabSheet* sheet = shown->getTabSheet();
    int index = sheet ? tabOf(sheet, "Objects") : -1;
    if (index < 0) return nullptr;
    sheet->setSelectedIndex(index);
    drainEvents();
    return dynamic_cast<ObjectTreeViewer*>(queryInterfaceOf<IObjectViewer>(sheet->getSelectedObject(), IID_IObjectViewer));
}

// Selects the row and answers its context menu with the command.
void chooseFromMenu(ObjectTreeViewer* viewer, int row, int command) {
    ITreeControl* tree = viewer->getTreeControl();
    tree->selectRow(row);
    drainEvents();
    Script::get().answerPopup(command);
    viewer->showPopupMenu();
}

void grabWindow(WendleApp* app, const char* name) {
    grab(queryInterfaceOf<Component>(app->getFrame(), IID_Component), name);
}

class CppBuildWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_dir / "Imported Hello";
        fs::create_directories(m_folder);
        TempDir::write(m_folder + "/Hello.dsp", kHelloDsp);
        TempDir::write(m_folder + "/hello.c", kHelloSource);
    }

    // Files tab: the project file, "Add Target..." with "GNU Win32 Debug",
    // then "Build" on the new target.
    std::vector<std::string> importAndBuild(WendleApp* app) {
        Wendle* content = contentOf(app);
        ITabSheet* tabs = content->getTabSheet();
        tabs->setSelectedIndex(tabOf(tabs, "Files"));
        auto* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
        EXPECT_TRUE(files && files->openFileLocation(String((m_folder + "/Hello.dsp").c_str()), 0));
        ObjectTreeViewer* objects = files ? objectsOfShownFile(files) : nullptr;
        EXPECT_NE(objects, nullptr);
        if (!objects) return {};
        ITreeControl* tree = objects->getTreeControl();
        int project = findRow(tree, "Hello");
        EXPECT_GE(project, 0) << ::testing::PrintToString(treeRows(tree));
        if (project < 0) return {};
        Script::get().answerDialog([](DialogDriver& dialog) {
            dialog.setSel(Dlg_SelectTarget::kItemChoice, 2);
            EXPECT_TRUE(dialog.ok());
        });
        chooseFromMenu(objects, project, kCommandAddTarget);
        int target = rowOf(tree, "  GNU Win32 Debug");
        EXPECT_GE(target, 0) << ::testing::PrintToString(treeRows(tree));
        if (target < 0) return {};
        chooseFromMenu(objects, target, CommandId::kBuild);
        EXPECT_TRUE(waitForBuild());
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        tree->selectRow(target);
        grabWindow(app, "cpp-build-imported-dsp");
        return buildLines(content, "Hello");
    }

    // What the imported project's build made: a 32-bit console program
    // that prints through the C runtime.
    void expectHelloProgram(const std::vector<std::string>& lines) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "--------------------Configuration: Hello - GNU Win32 Debug--------------------");
        // The log shows each command as it ran: the cross tools that stand
        // in for the preset's programs, and the source compiled.
        // The added target compiles with its configuration's switches, and
        // the object carries debug information.
        std::string objects = m_folder + "/Debug/Gnu/Hello";
        EXPECT_EQ(startingWith(lines, "i686-w64-mingw32-gcc -D \"WIN32\" -g -D \"_DEBUG\" -c -o \"" + objects +
                                          "/hello.o\" \"" + m_folder + "/hello.c\"")
                      .size(),
                  1u)
            << ::testing::PrintToString(lines);
        std::string sections = runProgramOutput({"i686-w64-mingw32-objdump", "-h", objects + "/hello.o"});
        EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
        std::string program = m_folder + "/Debug/Gnu/Hello.exe";
        EXPECT_EQ(startingWith(lines, "i686-w64-mingw32-gcc -o \"" + program + "\"").size(), 1u)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "Hello.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines);
        std::string kind = runProgramOutput({"file", "-b", program});
        EXPECT_EQ(kind.rfind("PE32 executable (console) Intel 80386", 0), 0u) << kind;
        std::string headers = runProgramOutput({"i686-w64-mingw32-objdump", "-p", program});
        EXPECT_NE(headers.find("file format pei-i386"), std::string::npos) << headers;
        EXPECT_NE(headers.find("DLL Name: msvcrt.dll"), std::string::npos) << headers;
        std::string symbols = runProgramOutput({"i686-w64-mingw32-nm", program});
        EXPECT_NE(symbols.find(" T _main"), std::string::npos) << symbols;
    }

    TempDir m_dir;
    std::string m_folder;
};

// A fresh start, "MinGW Gcc" picked, an imported project built for real.
TEST_F(CppBuildWalkTest, AnImportedProjectBuildsAWindowsProgram) {
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        pickToolchain(contentOf(app), "MinGW Gcc");
        CppCompilerObject* current = getCppCompilerSettings()->getCurrentCompiler();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(text(current->m_strCompiler), "gcc.exe") << "the preset's names, nothing typed";
        EXPECT_EQ(text(current->m_strLinker), "ld.exe");
        expectHelloProgram(importAndBuild(app));
    });
}

// The settings the first start saved (the preset's "gcc.exe", "ld.exe",
// ...) come back at the next start and build as they are.
// A confirmed choice is on disk at once: a session that never ends well
// (killed, out of memory at exit) leaves the next start with it.
TEST_F(CppBuildWalkTest, AConfirmedChoiceIsKeptWhenTheSessionNeverEndsWell) {
    std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/mirovex/mirovexSettings.set";
    std::string keptAtOk;
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        pickToolchain(contentOf(app), "MinGW Gcc");
        keptAtOk = TempDir::read(file);
    });
    ASSERT_FALSE(keptAtOk.empty()) << "nothing written when the dialog was confirmed";
    // The exit's own save is undone, as if the process had died before it.
    startLikeANewProcess();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << keptAtOk;
    runProgram([&](WendleApp*) {
        SettingsCppCompiler* settings = getCppCompilerSettings();
        ASSERT_NE(settings->getCurrentCompiler(), nullptr);
        EXPECT_EQ(text(settings->getCurrentCompiler()->m_strName), "MinGW Gcc");
    });
}

TEST_F(CppBuildWalkTest, SavedSettingsWithThePresetsNamesBuild) {
    startLikeANewProcess();
    runProgram([&](WendleApp* app) { pickToolchain(contentOf(app), "MinGW Gcc"); });
    std::string saved = TempDir::read(std::string(getenv("XDG_CONFIG_HOME")) + "/mirovex/mirovexSettings.set");
    ASSERT_NE(saved.find("MinGW Gcc"), std::string::npos);
    ASSERT_NE(saved.find("windres.exe"), std::string::npos);
    runProgram([&](WendleApp* app) {
        SettingsCppCompiler* settings = getCppCompilerSettings();
        ASSERT_NE(settings->getCurrentCompiler(), nullptr);
        EXPECT_EQ(text(settings->getCurrentCompiler()->m_strName), "MinGW Gcc");
        EXPECT_EQ(text(settings->getCurrentCompiler()->m_strCompiler), "gcc.exe");
        EXPECT_EQ(text(settings->getCurrentTargetName()), "GNU Win32 Debug");
        expectHelloProgram(importAndBuild(app));
    });
}


// One template, its copy, the source the test puts into the copy's folder
// and what `file` and MinGW's tools must find in the output.
struct TemplateCase {
    const char* templ;
    const char* name;
    const char* source;  // written as <name>.c beside the project file; none: no source
    const char* output;  // under Debug/Gnu
    const char* kind;    // the start of `file -b`
    const char* linker;  // how the link or archive line starts
    std::vector<const char*> peerFinds;  // in objdump -p (programs) or nm (libraries)
};

const TemplateCase kTemplates[] = {
    {"Win32 EXE", "Greeter", "#include <stdio.h>\nint main(void) { puts(\"Hello\"); return 0; }\n", "Greeter.exe",
     "PE32 executable (GUI) Intel 80386", "i686-w64-mingw32-gcc -Wl,--subsystem,windows -o ",
     {"file format pei-i386", "(Windows GUI)", "DLL Name: msvcrt.dll"}},
    {"Win32 DLL", "Shapes", "int area(int w, int h) { return w * h; }\n", "Shapes.dll",
     "PE32 executable (DLL) (GUI) Intel 80386", "i686-w64-mingw32-gcc -Wl,--subsystem,windows -shared -o ",
     {"file format pei-i386", "] area", "(Windows GUI)"}},
    {"Win32 LIB", "Tally", "int tally(int a, int b) { return a + b; }\n", "Tally.lib", "current ar archive",
     "i686-w64-mingw32-ar rcs ", {" T _tally"}},
    {"Win32 EXE", "Empty", nullptr, "Empty.exe", "", "", {}},
};

// Settings tab, "C++ Compiler", "Projects", the template, "Copy Project":
// the name, then the file.
void copyTemplate(Wendle* content, const TemplateCase& c, const std::string& file) {
    ITabSheet* tabs = content->getTabSheet();
    tabs->setSelectedIndex(tabOf(tabs, "Settings"));
    drainEvents();
    auto* settings = dynamic_cast<ObjectTreeViewer*>(queryInterfaceOf<IObjectViewer>(tabs->getSelectedObject(), IID_IObjectViewer));
    ASSERT_NE(settings, nullptr);
    ITreeControl* tree = settings->getTreeControl();
    if (rowOf(tree, "  Projects (3)") < 0) tree->expandRow(0);
    int projects = rowOf(tree, "  Projects (3)");
    ASSERT_GE(projects, 0) << ::testing::PrintToString(treeRows(tree));
    tree->expandRow(projects);
    int row = rowOf(tree, std::string("    ") + c.templ);
    ASSERT_GE(row, 0) << ::testing::PrintToString(treeRows(tree));
    std::string name = c.name;
    Script::get().answerDialog([name](DialogDriver& dialog) {
        dialog.setText(Dlg_BuildProject::kItemName, String(name.c_str()));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerFileDialog(String(file.c_str()));
    chooseFromMenu(settings, row, 1117);
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
}

// A file linked at the top of the workspace, as "Add File Link..." leaves it.
void linkIntoWorkspace(Wendle* content, const std::string& path) {
    RootProject* root = content->getWorkspaceRoot();
    DataFile* link = root->getOrCreateFile(String(fs::path(path).filename().c_str()));
    if (auto* named = dynamic_cast<NamedDataFile*>(link)) named->setDirectory(String(fs::path(path).parent_path().c_str()));
}

// Each template copied from the Settings tab, its copy built from the
// workspace, where the copy shows at once: a program, a DLL and a library
// of Windows objects, each made from the source in its own folder only (a
// broken source linked elsewhere in the workspace is never compiled); a
// copy with no source says so and makes nothing.
TEST(CppBuildWalkTemplatesTest, EachTemplateCopiedAndBuiltMakesItsKindOfFile) {
    TempDir dir;
    std::string other = dir / "Other";
    fs::create_directories(other);
    TempDir::write(other + "/calc.cpp", "this is not C++\n");
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = contentOf(app);
        pickToolchain(content, "MinGW Gcc");
        linkIntoWorkspace(content, other + "/calc.cpp");
        auto* workspace = dynamic_cast<FileSetBrowser*>(content->getWorkspaceBrowser());
        ASSERT_NE(workspace, nullptr);
        ITreeControl* links = workspace->getTree()->getTreeControl();
        for (const TemplateCase& c : kTemplates) {
            SCOPED_TRACE(c.name);
            std::string folder = dir / c.name;
            fs::create_directories(folder);
            std::string file = folder + "/" + c.name + ".tavproj";
            copyTemplate(content, c, file);
            ASSERT_TRUE(fs::exists(file));
            // In the workspace tree at once, without reopening "$/".
            int link = rowOf(links, std::string("  ") + c.name + ".tavproj");
            ASSERT_GE(link, 0) << ::testing::PrintToString(treeRows(links));
            if (c.source) TempDir::write(folder + "/" + c.name + ".c", c.source);

            ITabSheet* tabs = content->getTabSheet();
            tabs->setSelectedIndex(tabOf(tabs, "Workspace"));
            links->selectRow(link);
            drainEvents();
            ObjectTreeViewer* objects = objectsOfShownFile(workspace);
            ASSERT_NE(objects, nullptr);
            int project = findRow(objects->getTreeControl(), c.name);
            ASSERT_GE(project, 0) << ::testing::PrintToString(treeRows(objects->getTreeControl()));
            chooseFromMenu(objects, project, CommandId::kBuild);
            ASSERT_TRUE(waitForBuild());
            EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
            links->selectRow(link);
            grabWindow(app, (std::string("cpp-build-template-") + c.name).c_str());

            std::vector<std::string> lines = buildLines(content, c.name);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), std::string("--------------------Configuration: ") + c.name +
                                         " - GNU Win32 Debug--------------------");
            for (const std::string& line : lines) EXPECT_EQ(line.find("calc"), std::string::npos) << line;
            std::string output = folder + "/Debug/Gnu/" + c.output;
            if (!c.source) {
                EXPECT_EQ(lines, (std::vector<std::string>{lines.front(),
                                                            "No C or C++ source files in " + folder + ": nothing is built",
                                                            std::string(c.output) + " - 1 error(s), 0 warning(s)"}));
                EXPECT_FALSE(fs::exists(folder + "/Debug"));
                continue;
            }
            // The commands as they ran: the compiler with the template's
            // switches and then the source; the link or archive after it.
            ASSERT_GE(lines.size(), 4u);
            EXPECT_EQ(lines[1], "i686-w64-mingw32-gcc -D \"WIN32\" -g -D \"_DEBUG\" -c");
            EXPECT_EQ(lines[2], "\"" + folder + "/" + c.name + ".c\" ");
            EXPECT_EQ(lines[3].rfind(c.linker, 0), 0u) << lines[3];
            EXPECT_EQ(lines.back(), std::string(c.output) + " - 0 error(s), 0 warning(s)")
                << ::testing::PrintToString(lines);
            std::string kind = runProgramOutput({"file", "-b", output});
            EXPECT_EQ(kind.rfind(c.kind, 0), 0u) << kind;
            bool library = std::string(c.output).find(".lib") != std::string::npos;
            std::string peer = library ? runProgramOutput({"i686-w64-mingw32-nm", output})
                                       : runProgramOutput({"i686-w64-mingw32-objdump", "-p", output});
            for (const char* found : c.peerFinds) EXPECT_NE(peer.find(found), std::string::npos) << found << "\n" << peer;
            if (library) {
                std::string members = runProgramOutput({"i686-w64-mingw32-objdump", "-f", output});
                EXPECT_NE(members.find("file format pe-i386"), std::string::npos) << members;
            }
        }
    });
}

}  // namespace

}  // namespace CppBuildWalkTestLocal

// Work on the workspace that a save would keep and the program's end (or a
// new or other workspace) would lose: a file linked, a target added to a
// linked ".dsp", links in a workspace never saved. Exit, New Workspace and
// Open Workspace ask "Save the changed workspace?"; Yes saves (the saved
// file, opened again, holds the links), No drops, Cancel keeps everything.
// What the disk lists again, and what browsing changes, asks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/ObjectActions.h"
#include "build/BuildModel.h"
#include "build/engine/BuildTreeActions.h"
#include "filesets/NamedFileSet.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Testing.h"
#include "larkwin/TestSeams.h"
#include "revisions/workspace/Project.h"

namespace UnsavedWorkspaceTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

constexpr int kNewWorkspace = 57600;
constexpr int kSaveWorkspaceAs = 57604;
constexpr int kExit = 57665;

const char* const kQuestion = "Save the changed workspace?";

// A Visual C++ project as Developer Studio writes it: two configurations.
const char* const kHelloDsp =
    "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>\r\n"
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00\r\n"
    "# ** DO NOT EDIT **\r\n"
    "\r\n"
    "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103\r\n"
    "\r\n"
    "CFG=Hello - Win32 Debug\r\n"
    "\r\n"
    "# Begin Project\r\n"
    "CPP=cl.exe\r\n"
    "RSC=rc.exe\r\n"
    "\r\n"
    "!IF  \"$(CFG)\" == \"Hello - Win32 Release\"\r\n"
    "\r\n"
    "# PROP Output_Dir \"Release\"\r\n"
    "# ADD CPP /nologo /W3 /O2 /D \"WIN32\" /c\r\n"
    "\r\n"
    "!ELSEIF  \"$(CFG)\" == \"Hello - Win32 Debug\"\r\n"
    "\r\n"
    "# PROP Output_Dir \"Debug\"\r\n"
    "# ADD CPP /nologo /W3 /Gm /Zi /Od /D \"WIN32\" /c\r\n"
    "\r\n"
    "!ENDIF \r\n"
    "\r\n"
    "# Begin Target\r\n"
    "\r\n"
    "# Name \"Hello - Win32 Release\"\r\n"
    "# Name \"Hello - Win32 Debug\"\r\n"
    "# Begin Source File\r\n"
    "\r\n"
    "SOURCE=.\\hello.cpp\r\n"
    "# End Source File\r\n"
    "# End Target\r\n"
    "# End Project\r\n";

Wendle* contentOf(StartedApp& app) { return dynamic_cast<Wendle*>(app->getContent()); }

// Links a file of the folder at the top of the open workspace, as "Add
// File Link..." does.
NamedDataFile* link(StartedApp& app, const std::string& path) {
    contentOf(app)->linkFileAtTop(String(path.c_str()));
    return asKind<NamedDataFile>(contentOf(app)->getWorkspaceRoot()->findFile(String(fs::path(path).filename().c_str())));
}

// Saves the open workspace under the name, as Save Workspace As does.
void saveAs(StartedApp& app, const std::string& path) {
    Script::get().answerFileDialog(String(path.c_str()));
    ASSERT_TRUE(app->onCommand(kSaveWorkspaceAs));
    ASSERT_EQ(text(app->getSettings()->m_fileName), path);
}

// An empty workspace saved at the path by a run of the program that has
// ended; the script starts afresh.
void saveEmptyWorkspace(const std::string& path) {
    {
        StartedApp app;
        saveAs(app, path);
    }
    Script::get().clear();
}

// The links at the top of a workspace file as it was written.
std::vector<std::string> linksIn(const std::string& path) {
    std::vector<std::string> names;
    SmartObject<Object> loaded = DataObject::loadObject(&RootProject::s_class, String(path.c_str()));
    auto* root = dynamic_cast<RootProject*>(loaded.get());
    LinkedListObject* files = root ? root->getLoadedFiles() : nullptr;
    for (__Position* pos = files ? files->getFirstEntry() : nullptr; pos;)
        names.push_back(text(static_cast<DataFile*>(files->getNext(pos))->toString()));
    return names;
}

// The project a linked ".dsp" parses into, with a target added through the
// project's "Add Target..." command.
BuildProject* addTargetTo(StartedApp& app, DataFile* dsp) {
    ObjectActions* actions = contentOf(app)->getObjectActions();
    SmartObject<Object> parsed = actions->runAction(String("parse"), dsp, false, nullptr);
    auto* project = asKind<BuildProject>(parsed.get());
    if (!project) return nullptr;
    Script::get().answerDialog([](DialogDriver& dialog) { dialog.ok(); });
    ObjectActionContext ctx(project, actions);
    addTargetCommand(&ctx);
    return project;
}

struct Scripted {
    Scripted() { Script::get().clear(); }
    ~Scripted() {
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        Script::get().clear();
    }
};

}  // namespace

// Exit after each kind of change, with each answer.
TEST(UnsavedWorkspaceTest, ExitAsksAboutEachKindOfChangeAndDoesWhatTheAnswerSays) {
    enum Change { kLinkedFile, kTargetOfLinkedDsp, kLinkInNewWorkspace };
    struct Case {
        Change change;
        int answer;
        bool quits;
    };
    const Case cases[] = {
        {kLinkedFile, IDCANCEL, false},       {kLinkedFile, IDNO, true},       {kLinkedFile, IDYES, true},
        {kTargetOfLinkedDsp, IDCANCEL, false}, {kTargetOfLinkedDsp, IDNO, true}, {kTargetOfLinkedDsp, IDYES, true},
        {kLinkInNewWorkspace, IDCANCEL, false}, {kLinkInNewWorkspace, IDNO, true}, {kLinkInNewWorkspace, IDYES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.change) + " answered " + std::to_string(c.answer));
        TempDir dir;
        TempDir::write(dir / "notes.txt", "notes\n");
        TempDir::write(dir / "Hello.dsp", kHelloDsp);
        std::string workspace = dir / "work.src";
        std::string project = dir / "Hello.tavproj";
        Scripted scripted;
        StartedApp app;
        Wendle* content = contentOf(app);
        ASSERT_NE(content, nullptr);
        if (c.change != kLinkInNewWorkspace) saveAs(app, workspace);
        Script::get().clear();

        BuildProject* hello = nullptr;
        int targets = 0;
        if (c.change == kTargetOfLinkedDsp) {
            DataFile* dsp = link(app, dir / "Hello.dsp");
            ASSERT_NE(dsp, nullptr);
            saveAs(app, workspace);  // the link is saved; the target is not
            Script::get().clear();
            hello = addTargetTo(app, dsp);
            ASSERT_NE(hello, nullptr);
            targets = hello->getTargetCount();
            ASSERT_EQ(targets, 3) << Script::get().getLog();
            ASSERT_TRUE(hello->m_isModified);
        } else {
            ASSERT_NE(link(app, dir / "notes.txt"), nullptr);
        }

        Script::get().answerMessageBox(c.answer);
        if (c.answer == IDYES && c.change == kTargetOfLinkedDsp) Script::get().answerFileDialog(String(project.c_str()));
        if (c.answer == IDYES && c.change == kLinkInNewWorkspace) Script::get().answerFileDialog(String(workspace.c_str()));
        EXPECT_TRUE(app->onCommand(kExit));
        std::string asked = Script::get().getLog();
        EXPECT_NE(asked.find(kQuestion), std::string::npos) << asked;
        EXPECT_EQ(app->isQuitting(), c.quits);
        EXPECT_EQ(app->getFrame()->isVisible(), !c.quits);

        // The ".dsp" is never written; Yes keeps the target in a project
        // file of its own, linked into the workspace.
        EXPECT_EQ(TempDir::read(dir / "Hello.dsp"), kHelloDsp);
        switch (c.change) {
        case kLinkedFile:
            EXPECT_NE(asked.find("Workspace: " + workspace), std::string::npos) << asked;
            EXPECT_EQ(linksIn(workspace), c.answer == IDYES ? std::vector<std::string>{"notes.txt"} : std::vector<std::string>{});
            break;
        case kTargetOfLinkedDsp:
            EXPECT_NE(asked.find("Project Hello: " + (dir / "Hello.dsp")), std::string::npos) << asked;
            if (c.answer == IDYES) {
                EXPECT_NE(asked.find("save Tavrel Project File (*.tavproj)|*.tavproj|All Files (*.*)|*.*|| " + project),
                          std::string::npos)
                    << asked;
                SmartObject<BuildProject> saved = loadBuildProject(String(project.c_str()));
                ASSERT_TRUE(saved);
                EXPECT_EQ(saved->getTargetCount(), targets);
                EXPECT_EQ(linksIn(workspace), (std::vector<std::string>{"Hello.dsp", "Hello.tavproj"}));
            } else {
                EXPECT_FALSE(fs::exists(project));
                EXPECT_EQ(linksIn(workspace), std::vector<std::string>{"Hello.dsp"});
            }
            break;
        case kLinkInNewWorkspace:
            EXPECT_NE(asked.find("Workspace: a new workspace, never saved"), std::string::npos) << asked;
            EXPECT_EQ(fs::exists(workspace), c.answer == IDYES);
            if (c.answer == IDYES) {
                EXPECT_EQ(linksIn(workspace), std::vector<std::string>{"notes.txt"});
                EXPECT_EQ(text(app->getSettings()->m_fileName), workspace) << "the next start opens it";
            }
            break;
        }
        // Cancel: everything as it was, and the question comes again.
        if (c.answer == IDCANCEL) {
            EXPECT_FALSE(content->getWorkspaceRoot()->getLoadedFiles() == nullptr);
            EXPECT_TRUE(content->isWorkspaceChanged() || !content->changedProjects().empty());
            if (hello) {
                EXPECT_EQ(hello->getTargetCount(), targets);
            }
        }
    }
}

// Yes on a workspace never saved asks for its file; cancelling that keeps
// the program running with the links.
TEST(UnsavedWorkspaceTest, CancellingTheFileOfANewWorkspaceKeepsTheProgramRunning) {
    TempDir dir;
    TempDir::write(dir / "notes.txt", "notes\n");
    Scripted scripted;
    StartedApp app;
    ASSERT_NE(link(app, dir / "notes.txt"), nullptr);
    Script::get().answerMessageBox(IDYES);
    Script::get().answerFileDialog(String());
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_FALSE(app->isQuitting());
    EXPECT_TRUE(app->getFrame()->isVisible());
    EXPECT_NE(contentOf(app)->getWorkspaceRoot()->findFile(String("notes.txt")), nullptr);
    EXPECT_TRUE(contentOf(app)->isWorkspaceChanged());
    // The window's close button asks the same.
    Script::get().answerMessageBox(IDCANCEL);
    ASSERT_TRUE(closeWindowOf(queryInterfaceOf<Component>(app->getFrame(), IID_Component)));
    EXPECT_TRUE(app->getFrame()->isVisible());
    EXPECT_NE(Script::get().getLog().find(kQuestion), std::string::npos) << Script::get().getLog();
}

// New Workspace and Open Workspace ask before the changed workspace goes;
// Cancel keeps it (and its name), No opens the other one.
TEST(UnsavedWorkspaceTest, NewAndOpenWorkspaceAskBeforeTheChangedWorkspaceGoes) {
    TempDir dir;
    TempDir::write(dir / "notes.txt", "notes\n");
    std::string first = dir / "first.src";
    std::string other = dir / "other.src";
    Scripted scripted;
    saveEmptyWorkspace(other);
    StartedApp app;
    Wendle* content = contentOf(app);
    saveAs(app, first);
    Script::get().clear();
    ASSERT_NE(link(app, dir / "notes.txt"), nullptr);
    RootProject* changed = content->getWorkspaceRoot();

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"New Workspace", [&] { app->onCommand(kNewWorkspace); }},
        {"Open Workspace", [&] { app->openWorkspace(String(other.c_str())); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Script::get().clear();
        Script::get().answerMessageBox(IDCANCEL);
        step.run();
        EXPECT_NE(Script::get().getLog().find(kQuestion), std::string::npos) << Script::get().getLog();
        EXPECT_EQ(content->getWorkspaceRoot(), changed);
        EXPECT_EQ(text(app->getSettings()->m_fileName), first);
    }
    Script::get().clear();
    Script::get().answerMessageBox(IDNO);
    app->openWorkspace(String(other.c_str()));
    EXPECT_NE(content->getWorkspaceRoot(), changed);
    EXPECT_EQ(text(app->getSettings()->m_fileName), other);
    EXPECT_EQ(linksIn(first), std::vector<std::string>{}) << "No saved nothing";
    // The workspace just opened is unchanged: leaving it asks nothing.
    Script::get().clear();
    app->onCommand(kNewWorkspace);
    EXPECT_EQ(Script::get().getLog(), "");
    EXPECT_EQ(text(app->getSettings()->m_fileName), "");
}

// A fresh start's workspace has no file. A link added to it and then New
// Workspace, from the menu, with Ctrl+N or from the tool bar: the question
// comes each time. Cancel keeps the link; No makes a new, empty workspace
// and writes nothing; Yes asks for the file, saves the link there, and
// makes the new workspace, which again has no file.
TEST(UnsavedWorkspaceTest, NewWorkspaceAsksAboutANeverSavedWorkspaceFromMenuKeyAndToolBar) {
    enum Gesture { kMenu, kKey, kToolBar };
    const char* const names[] = {"menu", "Ctrl+N", "tool bar"};
    for (Gesture gesture : {kMenu, kKey, kToolBar}) {
        for (int answer : {IDCANCEL, IDNO, IDYES}) {
            SCOPED_TRACE(std::string(names[gesture]) + " answered " + std::to_string(answer));
            TempDir dir;
            TempDir::write(dir / "notes.txt", "notes\n");
            std::string workspace = dir / "kept.src";
            Scripted scripted;
            StartedApp app;
            Wendle* content = contentOf(app);
            ASSERT_NE(content, nullptr);
            ASSERT_TRUE(app->getSettings()->m_fileName.isEmpty());
            ASSERT_NE(link(app, dir / "notes.txt"), nullptr);
            RootProject* linked = content->getWorkspaceRoot();

            Script::get().answerMessageBox(answer);
            if (answer == IDYES) Script::get().answerFileDialog(String(workspace.c_str()));
            Component* frame = queryInterfaceOf<Component>(app->getFrame(), IID_Component);
            switch (gesture) {
            case kMenu: ASSERT_TRUE(chooseMenuItem(app->getFrame(), kNewWorkspace)); break;
            case kKey: ASSERT_TRUE(pressKey(frame, 'N', InputEvent::CTRL_MASK)); break;
            case kToolBar: ASSERT_TRUE(clickToolButton(app->getToolBar(), kNewWorkspace)); break;
            }
            drainEvents();
            std::string asked = Script::get().getLog();
            EXPECT_NE(asked.find(kQuestion), std::string::npos) << asked;
            EXPECT_NE(asked.find("Workspace: a new workspace, never saved"), std::string::npos) << asked;

            RootProject* shown = content->getWorkspaceRoot();
            ASSERT_NE(shown, nullptr);
            if (answer == IDCANCEL) {
                EXPECT_EQ(shown, linked);
                EXPECT_NE(shown->findFile(String("notes.txt")), nullptr);
                EXPECT_TRUE(content->isWorkspaceChanged());
            } else {
                EXPECT_NE(shown, linked);
                EXPECT_EQ(shown->findFile(String("notes.txt")), nullptr);
                EXPECT_FALSE(content->isWorkspaceChanged());
            }
            EXPECT_TRUE(app->getSettings()->m_fileName.isEmpty());
            EXPECT_EQ(fs::exists(workspace), answer == IDYES);
            if (answer == IDYES) {
                EXPECT_EQ(linksIn(workspace), std::vector<std::string>{"notes.txt"});
            }
        }
    }
}

// Browsing a saved workspace (its folders opened, file states read, the
// login name asked for) asks nothing at the end; scanning a folder of it
// does, since the next start would not show what the scan found.
TEST(UnsavedWorkspaceTest, BrowsingASavedWorkspaceAsksNothingAndAScanDoes) {
    TempDir dir;
    fs::create_directories(dir / "src/sub");
    TempDir::write(dir / "src/a.c", "int a;\n");
    TempDir::write(dir / "src/sub/b.c", "int b;\n");
    TempDir::write(dir / "notes.txt", "notes\n");
    std::string workspace = dir / "work.src";
    Scripted scripted;
    {
        StartedApp app;
        RootProject* root = contentOf(app)->getWorkspaceRoot();
        SmartObject<NamedFileSet> folder = makeObject<NamedFileSet>(String((dir / "src").c_str()));
        ASSERT_TRUE(root->addFileSet(folder.get()));
        folder->scan(true, false);
        ASSERT_NE(folder->findFile(String("a.c")), nullptr);
        ASSERT_NE(link(app, dir / "notes.txt"), nullptr);
        EXPECT_TRUE(contentOf(app)->isWorkspaceChanged());
        saveAs(app, workspace);
        EXPECT_FALSE(contentOf(app)->isWorkspaceChanged());
    }
    Script::get().clear();
    StartedApp app;
    app->openWorkspace(String(workspace.c_str()));
    Wendle* content = contentOf(app);
    RootProject* root = content->getWorkspaceRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(content->isWorkspaceChanged());
    FileSet* src = root->findFileSet(String("src"));
    ASSERT_NE(src, nullptr);
    src->getFiles();
    src->findFileSet(String("sub"))->getFiles();
    src->findFile(String("a.c"))->getLastModified();
    root->findFile(String("notes.txt"))->getLastModified();
    root->getUserName();
    EXPECT_FALSE(content->isWorkspaceChanged());

    // A scan of the subfolder finds b.c: that is new to the workspace.
    src->findFileSet(String("sub"))->scan(true, false);
    EXPECT_TRUE(content->isWorkspaceChanged());
    Script::get().answerMessageBox(IDYES);
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_TRUE(app->isQuitting());
    EXPECT_NE(Script::get().getLog().find(kQuestion), std::string::npos) << Script::get().getLog();
    SmartObject<Object> saved = DataObject::loadObject(&RootProject::s_class, String(workspace.c_str()));
    auto* reread = dynamic_cast<RootProject*>(saved.get());
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread->findFileByPath(String("/src/sub/b.c")), nullptr);
}

// Nothing done since the start asks nothing, at the end or before another
// workspace.
TEST(UnsavedWorkspaceTest, AnUntouchedWorkspaceAsksNothing) {
    TempDir dir;
    std::string workspace = dir / "work.src";
    Scripted scripted;
    saveEmptyWorkspace(workspace);
    StartedApp app;
    EXPECT_FALSE(contentOf(app)->isWorkspaceChanged());
    app->openWorkspace(String(workspace.c_str()));
    EXPECT_FALSE(contentOf(app)->isWorkspaceChanged());
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_TRUE(app->isQuitting());
    EXPECT_EQ(Script::get().getLog(), "");
}

}  // namespace UnsavedWorkspaceTestLocal

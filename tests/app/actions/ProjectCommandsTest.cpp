// The version-control commands of the project tree over a project under a
// temporary folder whose archives GNU RCS made: the context menus with
// their states, the property dialogs answered by position, the commands
// that make, link and delete files, folders and archives, the label view,
// the editor that views an archive, and a check-out, edit and check-in
// that GNU rlog reads back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RcsPeer.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "actions/ActionMenus.h"
#include "actions/LogItems.h"
#include "actions/FileSetActions.h"
#include "actions/NotepadAction.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "actions/RevisionCommands.h"
#include "filesets/FileSetType.h"
#include "filesets/NamedFileSet.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "lang/Throwable.h"
#include "resources/ProgramModule.h"
#include "actions/ProjectDialogs.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/VcDialogs.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"
#include "revisions/workspace/RcsFolderDriver.h"
#include "viewers/FileSetViewers.h"

namespace ProjectCommandsTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// Runs the tree's commands against real files and RCS archives and checks the outcome from outside
// the program. The fixture starts each of its tests from the same state: main.c and util.c checked
// in as 1.1 with the label REL1, a registered archive server and a Project with a link for each
// file. A test queues its answers to dialogs and message boxes in Script, then runs a command,
// which takes them as it goes; TearDown fails the test if an answer is left. Results are read from
// the links, the disk, the script's log, the project log and the output of the RCS programs.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }
// Item texts with their states: "-" a separator, "!" before a disabled
// item, sub-menus as "Name[...]".
std::string menuText(Menu* menu) {
    std::string out;
    // A null menu gives an empty string. An enabled "Get", a separator and a disabled "Undo" come
    // out as "Get|-|!Undo".
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (!out.empty()) out += "|";
        if (item->isSeparator()) {
            out += "-";
            continue;
        }
        Menu* sub = item->asMenu();
        // A sub-menu gets no "!" even when it is disabled; its state shows only through the items
        // in its brackets.
        if (!sub && !item->isEnabled()) out += "!";
        out += text(item->getText());
        if (sub) out += "[" + menuText(sub) + "]";
    }
    return out;
}

class ProjectCommandsTest : public ::testing::Test {
protected:
    // The archives are made before the links, so the links meet files that already have a
    // revision. When an ASSERT fails in here the test body is skipped but TearDown still runs, so
    // init keeps its matching exit.
    void SetUp() override {
        globalCodeModule().init(nullptr);
        installPromptHooks();
        registerPromptClasses();
        registerFileSetTypeClasses();
        // The options of the revision commands live outside the fixture. Without the reset, a
        // "Skip this dialog" ticked in one test could carry over to the next, whose queued dialog
        // answer would then never be taken.
        resetRevisionCommandOptions();
        m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        registerFileSetActions(m_actions.get());
        registerProjectActions(m_actions.get());
        m_server = m_dir / "archives";
        m_work = m_dir / "calc";
        // The archives of a project folder lie in "rcs" under a server folder of the same name, so
        // the project "calc" has the archive path "/calc/rcs" as seen from the server's root.
        fs::create_directories(m_server + "/calc/rcs");
        fs::create_directories(m_work);
        for (const char* name : {"main.c", "util.c"}) {
            TempDir::write(m_work + "/" + name, std::string("/* ") + name + " */\n");
            // -u leaves an unlocked, read-only working file, -n gives revision 1.1 the label REL1,
            // and -t- and -m supply the texts that ci would otherwise ask for.
            ProgramResult made = runRcs({"ci", "-u", "-t-Calc", "-mfirst", "-nREL1", work(name), archive(name)});
            ASSERT_TRUE(made.ok()) << made.output;
        }
        // The process id in the name keeps test processes that run side by side from using the
        // same server name.
        m_serverName = "calc-" + std::to_string(::getpid());
        globalProtocolRegistry()->getServers()->add(String(m_serverName.c_str()), String(m_server.c_str()));
        m_root = makeObject<RootProject>();
        m_root->setLogin(String(m_serverName.c_str()), String(userName().c_str()), String());
        FileSet* calc = m_root->getOrCreateFileSet(String(m_work.c_str()));
        // The kind is checked first because the cast on the next line checks nothing.
        ASSERT_TRUE(calc && Project::s_class.isKindOf(calc));
        m_project = static_cast<Project*>(calc);
        for (const char* name : {"main.c", "util.c"}) m_project->getOrCreateFile(String(name));
        // Comes last, so that nothing said during the set-up is found by a test that searches the
        // script's log.
        Script::get().clear();
    }
    // An answer still pending means that a dialog or message box the test expected never opened.
    // The script is cleared after that check, so one failing test does not feed its answers to the
    // next.
    void TearDown() override {
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        Script::get().clear();
        globalCodeModule().exit();
    }

    std::string work(const std::string& name) const { return m_work + "/" + name; }
    // For "main.c" this is <server>/calc/rcs/main.c,v; the ",v" ending is how RCS names its
    // archives.
    std::string archive(const std::string& name) const { return m_server + "/calc/rcs/" + name + ",v"; }
    // The cast is unchecked and rests on the project's files being SourceFile links. A null from
    // findFile stays null, so tests assert on a link they have just made before using it.
    SourceFile* link(const char* name) const {
        return static_cast<SourceFile*>(m_project->findFile(String(name)));
    }
    // Each call has its own context, so the returned flags come from this command alone and not
    // from an earlier one.
    int command(Object* object, int id) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->performCommand(&ctx, id);
    }
    int state(Object* object, int id) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getCommandState(&ctx, String(std::to_string(id).c_str()));
    }
    // Also checks that a handler took the request for the menu: a popup that nobody consumed fails
    // here and not just in the text comparison.
    std::string menu(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        SmartObject<Menu> popup = m_actions->getPopupMenu(&ctx);
        EXPECT_TRUE(ctx.isConsumed());
        return menuText(popup.get());
    }
    // Searches what the script recorded of dialogs and message boxes. The lines of the project log
    // are another matter; linesSince reads those.
    bool logShows(const std::string& message) const {
        return Script::get().getLog().find(message) != std::string::npos;
    }

    // Declared first, hence destroyed last: the folder outlives the project objects and handlers
    // whose paths point into it.
    TempDir m_dir;
    std::string m_server, m_work, m_serverName;
    SmartObject<ObjectActions> m_actions;
    SmartObject<RootProject> m_root;
    Project* m_project = nullptr;
};

// --- Menus and states -------------------------------------------------------------

TEST_F(ProjectCommandsTest, TheFileLinkMenuListsItsItemsInOrderWithTheirStates) {
    SourceFile* main = link("main.c");
    std::string shown = menu(main);
    // Checked in and not locked: Get, Check Out and Check In run; Undo
    // Check Out waits for a lock.
    const std::string head =
        "Get..|Check Out..|Check In...|!Undo Check Out...|!Add Label...|-|!Synchronize|-|Remove|-|";
    // The menu is compared in pieces around the "Tools" sub-menu, so its items can change without
    // breaking the test. The prefix pins the order of the items from the first one on.
    EXPECT_EQ(shown.substr(0, head.size()), head) << shown;
    EXPECT_NE(shown.find("Properties...|-|Tools["), std::string::npos) << shown;
    EXPECT_NE(shown.find("]|-|File Administration[!New|Delete|Make Writable|Make Read Only|-|Move Workfile to Project]"
                         "|Archive Administration[!View Revision|View Diff|View Archive|Set File Archive...|-|"
                         "Test Archive|Delete Archive|Move Archive to Project]"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - 1), "]") << shown;

    // Without a working file "New" is enabled and "Delete" is not.
    fs::remove(work("main.c"));
    // Nothing refreshes the link between the removal and these checks, so the handler has to
    // notice by itself that the file has gone.
    EXPECT_EQ(state(main, kCommandNewWorkFile), 1);
    EXPECT_EQ(state(main, kCommandDeleteWorkFile), 0);
    EXPECT_NE(menu(main).find("File Administration[New|!Delete|"), std::string::npos) << menu(main);
}

TEST_F(ProjectCommandsTest, TheProjectMenuListsItsItemsInOrderWithTheirStates) {
    std::string shown = menu(m_project);
    const std::string head = "New Folder...|Add Folder...|Remove Folder|Scan Folder Directory|-|New File Link...|"
                             "Add File Link...|-|";
    EXPECT_EQ(shown.substr(0, head.size()), head) << shown;
    EXPECT_NE(shown.find("|Properties...|-|Tools["), std::string::npos) << shown;
    // "Undo Check Out..." is enabled here although no file is locked. A project offers it as a
    // whole, while a single link offers it only when that file has a lock.
    EXPECT_NE(shown.find("]|Archives[Get...|Check Out...|Check In...|Undo Check Out...|!Add Label...|-|"
                         "!Synchronize|Show Status View...|Show Label View...|-|"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("|Directory Administration[Delete Directory|Delete Files|Make Files Writable|"
                         "Make Files Read Only|-|Move Workfiles to Folder|Set Working Directory...]|"
                         "Archives Administration[Add Archives...|Set Archive Set...|-|Test Archives|"
                         "Move Archives to Folder|Create Archive Directories]"),
              std::string::npos)
        << shown;
    struct Case {
        int id;
        int expected;
    } cases[] = {{1100, 1}, {1500, 1}, {1501, 1}, {1502, 1}, {1503, 0}, {1504, 1}, {1516, 0},
                 {1521, 1}, {1522, 1}, {1600, 1}, {1602, 1}, {1603, 1}, {1604, 1}, {1605, 1},
                 {1606, 1}, {1607, 1}, {1608, 1}, {1610, 1}, {1611, 1}, {1612, 1}, {1613, 1},
                 {1614, 1}, {1802, 1}};
    // Asks the Project handler directly and not through state(), so the answers are its own.
    ObjectActionHandler* handler = m_actions->getHandler(&Project::s_class);
    for (const Case& c : cases) {
        ObjectActionContext ctx(m_project, m_actions.get());
        EXPECT_EQ(handler->getCommandState(String(std::to_string(c.id).c_str()), &ctx), c.expected) << c.id;
    }
    // The same ids asked for a link: 1504 is 1 for the project above but 0 for main.c, which
    // nobody has checked out.
    for (int id : {1503, 1504, 1516, 1806}) EXPECT_EQ(state(link("main.c"), id), 0) << id;
    for (int id : {1500, 1501, 1502}) EXPECT_EQ(state(link("main.c"), id), 1) << id;
}

// --- Property dialogs ----------------------------------------------------------------

TEST_F(ProjectCommandsTest, TheFolderPropertiesExchangeTheirFieldsByPositionAndApplyOnOk) {
    m_project->m_strDescription = String("the calculator");
    std::string other = m_dir / "elsewhere";
    // The lambda runs later, inside command(). It captures by reference, so the locals it uses
    // must live until that call returns.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Folder Properties");
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_NAME)), "calc");
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_PATH)), m_work);
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_DESCRIPTION)), "the calculator");
        // The archive path counts from the server's root, not from the root of the disk.
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_ARCHIVE_PATH)), "/calc/rcs");
        dialog.setText(DlgProject::ITEM_NAME, String());
        // A refused ok() gives false and leaves the dialog open, so the same lambda can correct
        // the field and try again.
        EXPECT_FALSE(dialog.ok());  // an empty name keeps the dialog open
        dialog.setText(DlgProject::ITEM_NAME, String("Calculator"));
        dialog.setText(DlgProject::ITEM_PATH, String(other.c_str()));
        dialog.setText(DlgProject::ITEM_DESCRIPTION, String("renamed"));
        EXPECT_TRUE(dialog.ok());
    });
    // Answers the complaint about the empty name. That box opens while the dialog is still up, so
    // its answer too must be queued before the command starts.
    Script::get().answerMessageBox(1);
    EXPECT_TRUE(command(m_project, kCommandProperties) & ObjectActionContext::kConsumed);
    EXPECT_TRUE(logShows("You must specify a unique name")) << Script::get().getLog();
    EXPECT_EQ(text(m_project->toString()), "Calculator");
    EXPECT_EQ(text(m_project->getPath()), other);
    EXPECT_EQ(text(m_project->m_strDescription), "renamed");

    // Cancel changes nothing.
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgProject::ITEM_NAME, String("Gone"));
        dialog.cancel();
    });
    // Called directly and not as a command, because the return value tells whether the edit was
    // accepted: false after Cancel.
    EXPECT_FALSE(editProjectProperties(m_project));
    EXPECT_EQ(text(m_project->toString()), "Calculator");
}

TEST_F(ProjectCommandsTest, TheFileLinkPropertiesShowTheWorkFileAndRefuseATakenName) {
    SourceFile* main = link("main.c");
    main->updateStatus();
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "File Link Properties");
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_NAME)), "main.c");
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_PATH)), m_work);
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_SIZE)), std::to_string(fs::file_size(work("main.c"))));
        EXPECT_TRUE(dialog.getBoolean(DlgSourceFile::ITEM_READ_ONLY));  // ci -u leaves it read-only
        EXPECT_TRUE(dialog.isEnabled(DlgSourceFile::ITEM_READ_ONLY));
        EXPECT_FALSE(text(dialog.getText(DlgSourceFile::ITEM_MODIFIED)).empty());
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_STATUS)), "up to date");
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_ARCHIVE_PATH)), "/calc/rcs/main.c");
        // The project holds "util.c", so the refusal shows that names are compared without regard
        // to case.
        dialog.setText(DlgSourceFile::ITEM_NAME, String("UTIL.C"));
        EXPECT_FALSE(dialog.ok());
        dialog.setText(DlgSourceFile::ITEM_NAME, String("Main program"));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerMessageBox(1);
    command(main, kCommandProperties);
    EXPECT_TRUE(logShows("File with the same name already exists")) << Script::get().getLog();
    // A link has two names. The dialog changes the one that the tree displays; the working file's
    // name stays "main.c", and the path is built from that one.
    EXPECT_EQ(text(main->m_strName), "Main program");
    EXPECT_EQ(text(main->m_strFileName), "main.c");
    EXPECT_EQ(text(main->getPath()), work("main.c"));
}

TEST_F(ProjectCommandsTest, NewFolderAndNewFileLinkLeaveNothingWhenCancelled) {
    int before = m_project->getFileSetCount();
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_NAME)), "New Folder");
        dialog.cancel();
    });
    command(m_project, kCommandNewProjectFolder);
    // The dialog works on a folder with the default name "New Folder"; after Cancel the project
    // must not hold it.
    EXPECT_EQ(m_project->getFileSetCount(), before);

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgProject::ITEM_NAME, String("lib"));
        EXPECT_TRUE(dialog.ok());
    });
    int flags = command(m_project, kCommandNewProjectFolder);
    // This flag tells the caller that the project's children have to be read again; a command that
    // adds a folder or a link has to set it.
    EXPECT_TRUE(flags & ObjectActionContext::kChildrenChanged);
    ASSERT_NE(m_project->findFileSet(String("lib")), nullptr);

    int files = m_project->getFileCount();
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_NAME)), "New File");
        // The new link has no working file yet, so there is no size to show, and the hidden
        // attribute cannot be set.
        EXPECT_TRUE(text(dialog.getText(DlgSourceFile::ITEM_SIZE)).empty());
        EXPECT_FALSE(dialog.isEnabled(DlgSourceFile::ITEM_HIDDEN));
        dialog.cancel();
    });
    command(m_project, kCommandNewFileLink);
    EXPECT_EQ(m_project->getFileCount(), files);
}

TEST_F(ProjectCommandsTest, TheDialogsBrowseButtonsFillTheirFields) {
    // "Browse..." of the path replaces the working-file and display names.
    std::string other = m_dir / "other";
    fs::create_directories(other);
    TempDir::write(other + "/picked.c", "int picked;\n");
    SourceFile* main = link("main.c");
    // Answers of different kinds need not be queued in the order they are used. This one is taken
    // when the button is pressed, inside the dialog whose answer is queued after it.
    Script::get().answerFileDialog(String((other + "/picked.c").c_str()));
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_TRUE(dialog.press(DlgSourceFile::ACTION_BROWSE_FILE));
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_NAME)), "picked.c");
        EXPECT_EQ(text(dialog.getText(DlgSourceFile::ITEM_PATH)), other);
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_TRUE(editSourceFileProperties(main));
    // Browsing sets both names and the path, unlike typing a new name, which leaves the working
    // file's name alone.
    EXPECT_EQ(text(main->m_strName), "picked.c");
    EXPECT_EQ(text(main->m_strFileName), "picked.c");
    EXPECT_EQ(text(main->getPath()), other + "/picked.c");

    // "Path..." of a folder takes the chosen directory; Cancel there keeps it.
    Script::get().answerFolderDialog(String(other.c_str()));
    // Two folder answers for two presses of the same button, taken in the order they were queued:
    // the first picks a folder, the second cancels.
    Script::get().answerFolderDialog(String());
    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.setText(DlgProject::ITEM_DESCRIPTION, String("kept while browsing"));
        EXPECT_TRUE(dialog.press(DlgProject::ACTION_PATH));
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_PATH)), other);
        EXPECT_TRUE(dialog.press(DlgProject::ACTION_PATH));
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_PATH)), other);
        EXPECT_EQ(text(dialog.getText(DlgProject::ITEM_DESCRIPTION)), "kept while browsing");
        dialog.cancel();
    });
    EXPECT_FALSE(editProjectProperties(m_project));
    // The path that was browsed to lived only in the dialog's fields; Cancel drops it along with
    // the description.
    EXPECT_EQ(text(m_project->getPath()), m_work);
}

TEST_F(ProjectCommandsTest, AFailureInsideACommandIsShownAndTheCommandEnds) {
    // The working folder of this link is gone: "New" cannot make the file.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.setText(DlgSourceFile::ITEM_NAME, String("lost.c"));
        dialog.setText(DlgSourceFile::ITEM_PATH, String((m_dir / "no/such/folder").c_str()));
        EXPECT_TRUE(dialog.ok());
    });
    // Making the link succeeds although its folder does not exist: a link can be held without a
    // file behind it, and the disk matters only when "New" runs.
    command(m_project, kCommandNewFileLink);
    SourceFile* lost = link("lost.c");
    ASSERT_NE(lost, nullptr);
    Script::get().answerMessageBox(1);
    // The failure does not leave performCommand as an exception. It is shown in a message box that
    // takes the queued answer, and the command still counts as consumed.
    EXPECT_TRUE(command(lost, kCommandNewWorkFile) & ObjectActionContext::kConsumed);
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    EXPECT_NE(Script::get().getLog().find("no/such/folder"), std::string::npos) << Script::get().getLog();
    // The failed command must not have made part of the missing path on its way.
    EXPECT_FALSE(fs::exists(m_dir / "no"));

    // A damaged archive: the label view and the archive test say nothing
    // and change nothing.
    TempDir::write(archive("util.c"), "head 1.1; garbage");
    std::string damaged = TempDir::read(archive("util.c"));
    // No answer is queued for either command, so a box from one of them would find nothing to
    // take.
    command(m_project, kCommandTestArchive);
    command(m_project, kCommandShowLabelView);
    EXPECT_EQ(TempDir::read(archive("util.c")), damaged);
}

// --- Work files ----------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, NewMakesAnEmptyWorkFileNamedAfterTheLinkAndDeleteAsksFirst) {
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgSourceFile::ITEM_NAME, String("fresh.c"));
        EXPECT_TRUE(dialog.ok());
    });
    command(m_project, kCommandNewFileLink);
    SourceFile* fresh = link("fresh.c");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(state(fresh, kCommandNewWorkFile), 1);
    // The link had just its display name until now. "New" gives that name to the working file,
    // which is why m_strFileName is checked below.
    EXPECT_TRUE(command(fresh, kCommandNewWorkFile) & ObjectActionContext::kConsumed);
    ASSERT_TRUE(fs::exists(work("fresh.c")));
    EXPECT_EQ(fs::file_size(work("fresh.c")), 0u);
    EXPECT_EQ(text(fresh->m_strFileName), "fresh.c");
    EXPECT_EQ(state(fresh, kCommandNewWorkFile), 0);

    Script::get().answerMessageBox(7);  // No keeps it
    command(fresh, kCommandDeleteWorkFile);
    EXPECT_TRUE(fs::exists(work("fresh.c")));
    // 6 is IDYES and the 7 above IDNO, the answers of a Windows message box.
    Script::get().answerMessageBox(6);
    command(fresh, kCommandDeleteWorkFile);
    EXPECT_FALSE(fs::exists(work("fresh.c")));
    EXPECT_EQ(link("fresh.c"), fresh);  // the link stays
}

TEST_F(ProjectCommandsTest, AddFileLinkRefusesANameTheProjectHolds) {
    Script::get().answerFileDialog(String(work("util.c").c_str()));
    Script::get().answerMessageBox(1);
    int files = m_project->getFileCount();
    command(m_project, kCommandAddFileLink);
    EXPECT_TRUE(logShows(work("util.c") + " already in the ")) << Script::get().getLog();
    EXPECT_EQ(m_project->getFileCount(), files);

    TempDir::write(m_dir / "notes.txt", "notes\n");
    Script::get().answerFileDialog(String((m_dir / "notes.txt").c_str()));
    EXPECT_TRUE(command(m_project, kCommandAddFileLink) & ObjectActionContext::kChildrenChanged);
    SourceFile* notes = link("notes.txt");
    ASSERT_NE(notes, nullptr);
    // The chosen file lies outside the project's folder, so the link has to keep a full path of
    // its own and cannot be found from the project's path.
    EXPECT_EQ(text(notes->getPath()), m_dir / "notes.txt");
}

TEST_F(ProjectCommandsTest, SetWorkingDirectoryTakesTheChosenFolder) {
    std::string other = m_dir / "other";
    fs::create_directories(other);
    Script::get().answerFolderDialog(String(other.c_str()));
    command(m_project, kCommandSetWorkingDirectory);
    EXPECT_EQ(text(m_project->getPath()), other);
    Script::get().answerFolderDialog(String());
    command(m_project, kCommandSetWorkingDirectory);
    EXPECT_EQ(text(m_project->getPath()), other);
}

// --- Archives ----------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, DeleteArchiveAsksAndUnlinksOnlyWhenTheArchiveWent) {
    SourceFile* util = link("util.c");
    // The archive is looked up by updateStatus; the check on getArchive depends on this call.
    util->updateStatus();
    ASSERT_NE(util->getArchive(), nullptr);
    Script::get().answerMessageBox(7);
    command(util, kCommandDeleteArchive);
    EXPECT_TRUE(fs::exists(archive("util.c")));
    EXPECT_NE(util->getArchive(), nullptr);
    Script::get().answerMessageBox(6);
    command(util, kCommandDeleteArchive);
    EXPECT_FALSE(fs::exists(archive("util.c")));
    // After Yes the file, the link to it and the status have to agree: no archive on disk, none
    // held by the link, and the status says so. The working file is left alone.
    EXPECT_EQ(util->getArchive(), nullptr);
    EXPECT_EQ(util->m_status, SourceFile::kStatusNoArchive);
    EXPECT_TRUE(fs::exists(work("util.c")));
}

// Picks a node of the browse dialog's tree by the names on its way down.
void pickInBrowseTree(DialogDriver& dialog, const std::vector<std::string>& way) {
    // Item 2 of the form is the tree. A failed ASSERT leaves only this helper, before the dialog
    // has been given its OK.
    ITreeControl* tree = queryInterfaceOf<ITreeControl>(dialog.getForm()->getItemComponent(2), IID_ITreeControl);
    ASSERT_NE(tree, nullptr);
    int row = -1;
    for (const std::string& name : way) {
        // The children of a node have rows only once it is expanded, so each parent is opened
        // before the next name is looked for.
        if (row >= 0) tree->expandRow(row);
        int found = -1;
        // The search starts just below the current row and stops at the first match. For {"calc",
        // "rcs", "util.c"} with calc in row 0, the search for rcs starts at row 1, and the one for
        // util.c below the row of rcs.
        for (int i = row + 1; i < tree->getRowCount() && found < 0; ++i) {
            Object* node = tree->getRowObject(i);
            if (node && text(node->toString()) == name) found = i;
        }
        ASSERT_GE(found, 0) << name;
        row = found;
    }
    tree->selectRow(row);
    EXPECT_TRUE(dialog.ok());
}

TEST_F(ProjectCommandsTest, BrowsingTheArchiveTreeLinksAFileOrAFolder) {
    registerFileSetTreeViewerClass();
    fs::create_directories(m_server + "/shared");
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgSourceFile::ITEM_NAME, String("other.c"));
        EXPECT_TRUE(dialog.ok());
    });
    command(m_project, kCommandNewFileLink);
    SourceFile* other = link("other.c");
    ASSERT_NE(other, nullptr);
    Script::get().answerDialog([](DialogDriver& dialog) { pickInBrowseTree(dialog, {"calc", "rcs", "util.c"}); });
    command(other, kCommandSetFileArchive);
    // The link is called other.c and its archive util.c: once an archive is set by hand, the two
    // names need not match.
    EXPECT_EQ(text(other->getArchivePath()), "/calc/rcs/util.c");
    // Setting the path alone does not give the link its archive object; the status update looks it
    // up.
    other->updateStatus();
    ASSERT_NE(other->getArchive(), nullptr);
    EXPECT_EQ(text(other->getArchive()->toString()), "util.c");

    // "Set Archive Set..." links a folder; Cancel keeps the old one.
    Script::get().answerDialog([](DialogDriver& dialog) { dialog.cancel(); });
    command(m_project, kCommandSetArchiveSet);
    EXPECT_EQ(text(m_project->getArchivePath()), "/calc/rcs");
    Script::get().answerDialog([](DialogDriver& dialog) { pickInBrowseTree(dialog, {"shared"}); });
    command(m_project, kCommandSetArchiveSet);
    EXPECT_EQ(text(m_project->getArchivePath()), "/shared");
}

TEST_F(ProjectCommandsTest, TheLabelViewGroupsTheArchivesRevisionsBySymbolicName) {
    ArchiveSet* folder = m_project->getArchiveSet(false);
    ASSERT_NE(folder, nullptr);
    SmartObject<IArchiveActions> driver = folder->getArchiveActions();
    ASSERT_TRUE(driver);
    SmartObject<Object> labels;
    driver->getLabels(labels, String(userName().c_str()), folder, false);
    ASSERT_TRUE(labels);
    ObjectVector* list = dynamic_cast<ObjectVector*>(labels.get());
    ASSERT_NE(list, nullptr);
    // Both archives carry REL1, so the label appears once with two revisions under it, and not
    // once for each file.
    ASSERT_EQ(list->size(), 1);
    ArchiveChange* rel = dynamic_cast<ArchiveChange*>(list->getObject(0));
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(text(rel->m_strTitle), "REL1");
    ASSERT_EQ(rel->m_deltas->size(), 2);
    std::string first = text(static_cast<ArchiveDelta*>(rel->m_deltas->get(0))->toString());
    // The blanks on both sides make sure that the number is exactly 1.1 and not the start of a
    // longer one such as 1.10.
    EXPECT_NE(first.find(" 1.1 "), std::string::npos) << first;
}

TEST_F(ProjectCommandsTest, MirroringAnArchiveFolderBuildsFoldersLinksAndWorkingFolders) {
    fs::create_directories(m_server + "/calc/rcs/lib");
    TempDir::write(m_dir / "math.c", "int add;\n");
    // Without -u or -l, ci removes the working file once it is stored, so math.c is then found
    // only in the archive under lib.
    ASSERT_TRUE(runRcs({"ci", "-t-Lib", "-mfirst", m_dir / "math.c", m_server + "/calc/rcs/lib/math.c,v"}).ok());
    FileSet* made = m_root->getOrCreateFileSet(String((m_dir / "mirror").c_str()));
    ASSERT_TRUE(made && Project::s_class.isKindOf(made));
    Project* mirror = static_cast<Project*>(made);
    ArchiveSet* folder = m_project->getArchiveSet(false);
    ASSERT_NE(folder, nullptr);
    // The "mirror" folder does not exist on disk yet; the call has to make it as well as the links
    // and the sub-folder "lib".
    mirrorArchiveSet(mirror, folder);
    // The mirror is tied to the very same ArchiveSet object as the first project, not to a copy
    // with an equal path.
    EXPECT_EQ(mirror->getArchiveSet(false), folder);
    EXPECT_TRUE(fs::is_directory(m_dir / "mirror"));
    for (const char* name : {"main.c", "util.c"}) EXPECT_NE(mirror->findFile(String(name)), nullptr) << name;
    FileSet* lib = mirror->findFileSet(String("lib"));
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(lib->findFile(String("math.c")), nullptr);
    EXPECT_TRUE(fs::is_directory(m_dir / "mirror/lib"));
}

// --- The editor ------------------------------------------------------------------------------

TEST(NotepadCommand, TheEditorComesFromVisualThenEditorThenTheDesktop) {
    // A value of blanks counts as not set, so the third case goes on to the second variable.
    // Quotes keep words together: "/opt/my editor/ed" stays one argument although it contains a
    // blank.
    struct Case {
        const char* visual;
        const char* editor;
        const char* path;
        std::vector<std::string> expected;
    } cases[] = {
        {"gvim -f", "nano", "/a/x.c,v", {"gvim", "-f", "--", "/a/x.c,v"}},
        {"", "nano", "/a/x.c,v", {"nano", "--", "/a/x.c,v"}},
        {"  ", "\"/opt/my editor/ed\" -w", "-x.c", {"/opt/my editor/ed", "-w", "--", "-x.c"}},
        {"", "", "/a/x.c,v", {"xdg-open", "/a/x.c,v"}},
        {"", "", "-x.c", {"xdg-open", "./-x.c"}},
        {"", "", "a; rm -rf b", {"xdg-open", "a; rm -rf b"}},
    };
    // A configured editor gets "--" before the path, so that "-x.c" is read as a file and not as
    // an option. xdg-open gets "./-x.c" to the same end. No shell takes part: "a; rm -rf b" stays
    // a single argument.
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const String& argument : textEditorCommand(String(c.visual), String(c.editor), String(c.path)))
            got.push_back(text(argument));
        EXPECT_EQ(got, c.expected) << c.visual << " / " << c.editor;
    }
}

TEST_F(ProjectCommandsTest, ViewArchiveOpensTheArchiveFileInTheEditor) {
    std::string record = m_dir / "opened.txt";
    std::string editor = m_dir / "editor.sh";
    TempDir::write(editor, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record + ".part\"\nmv \"" +
                               record + ".part\" \"" + record + "\"\n");
    ::chmod(editor.c_str(), 0755);
    const char* oldVisual = getenv("VISUAL");
    // The text is copied because the pointer from getenv may no longer be good once setenv has
    // changed the variable.
    std::string kept = oldVisual ? oldVisual : "";
    ::setenv("VISUAL", editor.c_str(), 1);
    // "View Archive" hands the file to the notepad action, which the fixture does not register.
    m_actions->putAction(getNotepadAction());
    EXPECT_TRUE(command(link("main.c"), kCommandViewArchive) & ObjectActionContext::kConsumed);
    // The editor is a process of its own and the command does not wait for it, so the record may
    // appear only after command() has returned.
    waitUntil([&] { return fs::exists(record); }, std::chrono::milliseconds(25));
    // VISUAL is put back before the ASSERT below, since a failure there leaves the test at once
    // and later tests would inherit the script as their editor.
    if (oldVisual)
        ::setenv("VISUAL", kept.c_str(), 1);
    else
        ::unsetenv("VISUAL");
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(TempDir::read(record), "--\n" + archive("main.c") + "\n");
}

// --- Check out, edit, check in ------------------------------------------------------------

TEST_F(ProjectCommandsTest, ACheckedOutFileEditedAndCheckedInIsANewRevisionThatRlogShows) {
    SourceFile* main = link("main.c");
    main->updateStatus();
    // The check-out below needs this starting point: a read-only working file that equals the
    // newest revision.
    ASSERT_EQ(main->m_status, SourceFile::kStatusUpToDate);
    // A user's file beside the working file, named as a temporary might be,
    // is neither overwritten nor removed by writing the working file.
    TempDir::write(work("main.c.mirovex-new"), "mine\n");
    EXPECT_EQ(text(main->checkOut(String())), "1.1");
    EXPECT_EQ(TempDir::read(work("main.c.mirovex-new")), "mine\n");
    EXPECT_EQ(main->m_status, SourceFile::kStatusCheckedOut);
    EXPECT_TRUE(main->isCheckedOut());
    struct stat info;
    ASSERT_EQ(::stat(work("main.c").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    std::string locks = runRcs({"rlog", "-h", archive("main.c")}).output;
    // rlog lists a lock as "<user>: <revision>", so this shows who holds it and on which revision.
    EXPECT_NE(locks.find(userName() + ": 1.1"), std::string::npos) << locks;

    // A writable working file is never overwritten by a check-out.
    try {
        // The first check-out left main.c writable, which is the very state that must stop the
        // second one.
        main->checkOut(String());
        ADD_FAILURE() << "a writable working file was overwritten";
    } catch (Throwable* e) {
        EXPECT_NE(text(e->getMessage()).find("Writable work file exists"), std::string::npos);
        // Exceptions are thrown as pointers, so each handler has to free the one it caught.
        Throwable::Delete(e);
    }

    TempDir::write(work("main.c"), "/* main.c */\nint main() { return 0; }\n");
    EXPECT_EQ(text(main->checkIn(String(), String("adds main"))), "1.2");
    ASSERT_EQ(::stat(work("main.c").c_str(), &info), 0);
    EXPECT_FALSE(info.st_mode & S_IWUSR);
    EXPECT_FALSE(main->isCheckedOut());

    ProgramResult log = runRcs({"rlog", archive("main.c")});
    ASSERT_TRUE(log.ok()) << log.output;
    // The line break right after the number matters: on a locked revision rlog adds who holds the
    // lock on the same line.
    EXPECT_NE(log.output.find("revision 1.2\n"), std::string::npos) << log.output;
    EXPECT_NE(log.output.find("adds main\n"), std::string::npos) << log.output;
    EXPECT_NE(log.output.find("locks: strict\n"), std::string::npos) << log.output;  // the lock went
    // -p writes the revision to the output and leaves the working file alone; -q keeps co's own
    // messages out of the comparison.
    ProgramResult text12 = runRcs({"co", "-q", "-p1.2", archive("main.c")});
    EXPECT_EQ(text12.output, "/* main.c */\nint main() { return 0; }\n");

    // Checking in without a lock fails with the engine's message and leaves
    // the archive as it was.
    std::string before = TempDir::read(archive("main.c"));
    ::chmod(work("main.c").c_str(), 0644);
    // The check-in before left the file read-only, so it was made writable first.
    TempDir::write(work("main.c"), "changed again\n");
    try {
        main->checkIn(String(), String("no lock"));
        ADD_FAILURE() << "a check-in without a lock went through";
    } catch (ERcs* e) {
        EXPECT_FALSE(text(e->getMessage()).empty());
        Throwable::Delete(e);
    }
    EXPECT_EQ(TempDir::read(archive("main.c")), before);
    // RCS guards an archive with a lock file while it is being changed. One left behind by the
    // failed check-in would keep later writers out.
    EXPECT_FALSE(fs::exists(rcsLockPath(String(archive("main.c").c_str())).c_str()));
    EXPECT_EQ(TempDir::read(work("main.c")), "changed again\n");
}

// --- Get, Check Out, Check In and Undo Check Out from their dialogs ------------------

namespace {

// Looks only at the owner's write bit, the one that a check-out sets and a check-in clears. A
// missing file gives its own word, so it cannot pass as read-only.
std::string mode(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return "missing";
    return (info.st_mode & S_IWUSR) ? "writable" : "read-only";
}

// The log lines added since `from`.
std::vector<std::string> linesSince(ObjectActions* actions, int from) {
    // `from` is the log's count taken before the commands ran, so it is the index of the first new
    // line.
    std::vector<std::string> lines;
    ProjectLog* log = actions->getProjectLog();
    for (int i = from; i < log->getCount(); ++i) lines.push_back(text(log->getItem(i)->toString()));
    return lines;
}

}  // namespace

// A file put under revision control from the window: Check In makes its
// archive, Check Out locks it and hands out a writable copy, a check-in
// that keeps the lock leaves it locked, Undo Check Out puts the revision
// back; GNU rlog and co read every step, and the file's status follows.
TEST_F(ProjectCommandsTest, AFileIsCheckedInOutAndBackFromItsDialogsAsRcsReadsIt) {
    TempDir::write(work("new.c"), "int value = 1;\n");
    SourceFile* added = static_cast<SourceFile*>(m_project->getOrCreateFile(String("new.c")));
    ASSERT_NE(added, nullptr);
    struct State {
        int id;
        int expected;
    };
    auto states = [&](std::initializer_list<State> expected) {
        for (const State& e : expected) EXPECT_EQ(state(added, e.id), e.expected) << e.id;
    };
    // Without an archive there is nothing to get, lock or undo; checking in is the one way
    // forward, because it makes the archive.
    states({{kCommandGet, 0}, {kCommandCheckOut, 0}, {kCommandCheckIn, 1}, {kCommandUndoCheckOut, 0}});
    const std::string archived = archive("new.c");
    int logged = m_actions->getProjectLog()->getCount();

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgCheckIn::ITEM_COMMENT, String("made here"));
        dialog.setText(DlgCheckIn::ITEM_LABEL, String("START"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_TRUE(command(added, kCommandCheckIn) & ObjectActionContext::kConsumed);
    ProgramResult log = runRcs({"rlog", archived});
    ASSERT_TRUE(log.ok()) << log.output;
    EXPECT_NE(log.output.find("head: 1.1\n"), std::string::npos) << log.output;
    // rlog lists the symbolic names one a line, each after a tab; the tab and the line break make
    // the match cover the whole entry.
    EXPECT_NE(log.output.find("\tSTART: 1.1\n"), std::string::npos) << log.output;
    EXPECT_NE(log.output.find("\nmade here\n"), std::string::npos) << log.output;
    EXPECT_EQ(runRcs({"co", "-q", "-p", archived}).output, "int value = 1;\n");
    EXPECT_EQ(mode(work("new.c")), "read-only");
    EXPECT_EQ(text(SourceFile::getStatusText(added->m_status)), "up to date");
    // Now that the archive exists, Get and Check Out are offered. The check-in kept no lock, so
    // there is still nothing to undo.
    states({{kCommandGet, 1}, {kCommandCheckOut, 1}, {kCommandCheckIn, 1}, {kCommandUndoCheckOut, 0}});

    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    command(added, kCommandCheckOut);
    EXPECT_EQ(mode(work("new.c")), "writable");
    EXPECT_NE(runRcs({"rlog", "-h", archived}).output.find(userName() + ": 1.1"), std::string::npos);
    // The status says "diff locked" as soon as the lock is taken, before the file has been edited.
    EXPECT_EQ(text(SourceFile::getStatusText(added->m_status)), "diff locked");
    states({{kCommandUndoCheckOut, 1}});

    // Checked in keeping the lock: 1.2, locked again, still writable.
    TempDir::write(work("new.c"), "int value = 2;\n");
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setBoolean(DlgCheckIn::ITEM_KEEP_CHECKED_OUT, true);
        dialog.setText(DlgCheckIn::ITEM_COMMENT, String("two"));
        EXPECT_TRUE(dialog.ok());
    });
    command(added, kCommandCheckIn);
    // The lock has moved along from 1.1 to the revision just made, so the next check-in can follow
    // without another check-out.
    EXPECT_NE(runRcs({"rlog", "-h", archived}).output.find(userName() + ": 1.2"), std::string::npos);
    EXPECT_EQ(runRcs({"co", "-q", "-p1.2", archived}).output, "int value = 2;\n");
    EXPECT_EQ(mode(work("new.c")), "writable");
    EXPECT_TRUE(added->isCheckedOut());

    // Edits thrown away: the lock goes and the revision comes back.
    TempDir::write(work("new.c"), "int value = 3; // not wanted\n");
    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    command(added, kCommandUndoCheckOut);
    EXPECT_NE(runRcs({"rlog", "-h", archived}).output.find("locks: strict\n"), std::string::npos);
    // rlog prints "locks: strict" whether or not a lock is held, so it is the missing entry for
    // the user that shows the lock has gone.
    EXPECT_EQ(runRcs({"rlog", "-h", archived}).output.find(userName() + ": 1.2"), std::string::npos);
    // The text is that of 1.2, the revision that was locked, and not the 3 that was being edited
    // or the 1 of the first revision.
    EXPECT_EQ(TempDir::read(work("new.c")), "int value = 2;\n");
    EXPECT_EQ(mode(work("new.c")), "read-only");
    EXPECT_EQ(text(SourceFile::getStatusText(added->m_status)), "up to date");

    // The whole list is compared, so each of the four commands must write exactly one line and
    // nothing else may be logged in between.
    EXPECT_EQ(linesSince(m_actions.get(), logged),
              (std::vector<std::string>{"Checked in " + work("new.c") + " as revision 1.1",
                                        "Checked out revision 1.1 of " + work("new.c"),
                                        "Checked in " + work("new.c") + " as revision 1.2",
                                        "Undid the check-out of revision 1.2 of " + work("new.c")}));
}

// Get over a writable working file does what "Replace Writable" says; a
// revision asked by number (or by a branch of it) comes as co gives it.
TEST_F(ProjectCommandsTest, GetReplacesAWritableWorkingFileOnlyAsTheOptionsSay) {
    SourceFile* main = link("main.c");
    // Read from the archive by GNU co, so the files that Get writes are measured against RCS
    // itself.
    const std::string stored = runRcs({"co", "-q", "-p", archive("main.c")}).output;
    struct Case {
        const char* label;
        int replace;
        int answer;  // to the question, when asked; 0: none asked
        bool replaced;
    } cases[] = {
        {"ask, no", GetOptionsDialog::REPLACE_ASK, IDNO, false},
        {"ask, yes", GetOptionsDialog::REPLACE_ASK, IDYES, true},
        {"replace", GetOptionsDialog::REPLACE_REPLACE, 0, true},
        {"skip", GetOptionsDialog::REPLACE_SKIP, 0, false},
        {"merge", GetOptionsDialog::REPLACE_MERGE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::chmod(work("main.c").c_str(), 0644);
        // Each case starts from a writable file with local text. The mode has to be set again
        // every time, because a case that replaced the file left it read-only.
        TempDir::write(work("main.c"), "local edits\n");
        Script::get().answerDialog([&](DialogDriver& dialog) {
            dialog.setSel(GetOptionsDialog::ITEM_REPLACE_WRITABLE, c.replace);
            EXPECT_TRUE(dialog.ok());
        });
        // Queued only where the question is expected. In the other cases an answer would stay
        // pending and fail TearDown.
        if (c.answer) Script::get().answerMessageBox(c.answer);
        command(main, kCommandGet);
        // A replaced file has the stored text and is read-only; one that was kept has its text and
        // its write bit. Text and mode have to change together.
        EXPECT_EQ(TempDir::read(work("main.c")), c.replaced ? stored : "local edits\n");
        EXPECT_EQ(mode(work("main.c")), c.replaced ? "read-only" : "writable");
    }

    // A revision by number, made writable; then the lock alone, leaving the
    // working file as it is.
    ASSERT_TRUE(runRcs({"rcs", "-q", "-l", archive("main.c")}).ok());
    // The last case left "local edits" in the file, and this check-in stores it as 1.2. The two
    // revisions therefore differ, and getting 1.1 below can be told from getting the newest. -f
    // makes the revision even if the text were the same.
    ProgramResult second = runRcs({"ci", "-q", "-f", "-u", "-msecond", work("main.c"), archive("main.c")});
    ASSERT_TRUE(second.ok()) << second.output;
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(GetOptionsDialog::ITEM_VERSION, String("1.1"));
        dialog.setBoolean(GetOptionsDialog::ITEM_OPTION, true);
        EXPECT_TRUE(dialog.ok());
    });
    // Get runs here without a question about replacing, since ci -u has just left the working file
    // read-only.
    command(main, kCommandGet);
    EXPECT_EQ(TempDir::read(work("main.c")), runRcs({"co", "-q", "-p1.1", archive("main.c")}).output);
    EXPECT_EQ(mode(work("main.c")), "writable");

    Script::get().answerDialog([](DialogDriver& dialog) {
        // The same dialog item has another meaning in each command: for Get it made the file
        // writable, for Check Out it leaves out the local copy.
        dialog.setBoolean(GetOptionsDialog::ITEM_OPTION, true);
        EXPECT_TRUE(dialog.ok());
    });
    std::string before = TempDir::read(work("main.c"));
    command(main, kCommandCheckOut);
    EXPECT_EQ(TempDir::read(work("main.c")), before) << "no local copy";
    // The lock is on 1.2, the newest revision, although the working file still holds the text of
    // 1.1.
    EXPECT_NE(runRcs({"rlog", "-h", archive("main.c")}).output.find(userName() + ": 1.2"), std::string::npos);
}

// Over a project the dialog shows once and every file goes its way; one
// that fails says why in the log and the others still go. "Skip this
// dialog" runs the next time with the same choices and no dialog.
TEST_F(ProjectCommandsTest, AProjectChecksInItsFilesAfterOneDialogAndSkipsItWhenAsked) {
    for (const char* name : {"a.c", "b.c"}) {
        // a.c and b.c have no archive yet, so checking them in makes one for each of them.
        TempDir::write(work(name), std::string("/* ") + name + " */\n");
        m_project->getOrCreateFile(String(name));
    }
    // main.c is not locked by the user: its check-in fails.
    ::chmod(work("main.c").c_str(), 0644);
    TempDir::write(work("main.c"), "changed without a lock\n");
    int logged = m_actions->getProjectLog()->getCount();
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(DlgCheckIn::ITEM_COMMENT, String("all at once"));
        dialog.setBoolean(DlgCheckIn::ITEM_SKIP, true);
        EXPECT_TRUE(dialog.ok());
    });
    // One answer is queued for the whole project. If every file opened the dialog, the second
    // would find no answer.
    EXPECT_TRUE(command(m_project, kCommandCheckIn) & ObjectActionContext::kChildrenChanged);
    for (const char* name : {"a.c", "b.c"}) {
        EXPECT_EQ(runRcs({"co", "-q", "-p", archive(name)}).output, std::string("/* ") + name + " */\n") << name;
        EXPECT_NE(runRcs({"rlog", archive(name)}).output.find("\nall at once\n"), std::string::npos) << name;
    }
    std::vector<std::string> lines = linesSince(m_actions.get(), logged);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Checked in " + work("a.c") + " as revision 1.1")) << testing::PrintToString(lines);
    EXPECT_TRUE(has("Checked in " + work("b.c") + " as revision 1.1")) << testing::PrintToString(lines);
    bool mainFailed = false;
    // rfind with position 0 can match only at the very start, so this is a prefix test: the line
    // has to begin with the path of main.c, whatever reason follows.
    for (const std::string& line : lines)
        if (line.rfind(work("main.c") + ": ", 0) == 0) mainFailed = true;
    EXPECT_TRUE(mainFailed) << testing::PrintToString(lines);
    // The failed check-in must leave the user's text in place.
    EXPECT_EQ(TempDir::read(work("main.c")), "changed without a lock\n");

    // Skipped now: the next check-in asks nothing (an unanswered dialog
    // would fail the test) and takes no comment of the last run.
    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    // Check Out still opens its dialog and takes the answer queued above: the skip was ticked for
    // Check In and holds for that command alone.
    command(link("a.c"), kCommandCheckOut);
    TempDir::write(work("a.c"), "/* a.c, second */\n");
    command(link("a.c"), kCommandCheckIn);
    // -r1.2 limits the listing to the new revision, so the comment given to 1.1 is not listed
    // along with it.
    ProgramResult log = runRcs({"rlog", "-r1.2", archive("a.c")});
    EXPECT_NE(log.output.find("revision 1.2\n"), std::string::npos) << log.output;
    EXPECT_EQ(log.output.find("all at once\n----"), std::string::npos) << log.output;
}

// A folder made with "New Folder..." and scanned, its archives set to the
// server's own folder in its properties: its file checks in there, and
// then Get and Check Out are offered.
TEST_F(ProjectCommandsTest, ANewFolderWithTheServersFolderForItsArchivesChecksInThere) {
    std::string folder = m_dir / "fresh";
    fs::create_directories(folder);
    TempDir::write(folder + "/f.c", "int f;\n");
    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.setText(DlgProject::ITEM_NAME, String("fresh"));
        dialog.setText(DlgProject::ITEM_PATH, String(folder.c_str()));
        // "/" is the server's root, so the archive goes straight into it, without the "rcs" folder
        // that the fixture's project uses.
        dialog.setText(DlgProject::ITEM_ARCHIVE_PATH, String("/"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_TRUE(command(m_root.get(), kCommandNewProjectFolder) & ObjectActionContext::kChildrenChanged);
    Project* fresh = dynamic_cast<Project*>(m_root->findFileSet(String("fresh")));
    ASSERT_NE(fresh, nullptr);
    // The new folder starts without links; the scan makes one for f.c, which was on disk before
    // the folder was added.
    command(fresh, kCommandScanFolderDirectory);
    SourceFile* file = dynamic_cast<SourceFile*>(fresh->findFile(String("f.c")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(state(file, kCommandCheckOut), 0) << "no archive yet";
    EXPECT_EQ(state(file, kCommandCheckIn), 1);
    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    command(file, kCommandCheckIn);
    // Reading <server>/f.c,v with GNU co proves both the place of the archive and its content.
    EXPECT_EQ(runRcs({"co", "-q", "-p", m_server + "/f.c,v"}).output, "int f;\n");
    // No status update is called here: the check-in itself must have told the link about its new
    // archive.
    for (int id : {kCommandGet, kCommandCheckOut, kCommandCheckIn}) EXPECT_EQ(state(file, id), 1) << id;
}

}  // namespace

}  // namespace ProjectCommandsTestLocal

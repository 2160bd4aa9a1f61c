// A new user's round in the workspace browser: make a folder and a file,
// rename both, delete them, every dialog and question answered by the
// test's script, the disk and the tree checked after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/ProgramModule.h"
#include "FrameCatcher.h"
#include "PeerCache.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/FileSetActions.h"
#include "actions/FileSetDialogs.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/cpp/CppSettingsPages.h"
#include "build/engine/BuildTreeActions.h"
#include "filesets/FileSetType.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/TabDataFileViewer.h"
#include "viewers/TabFileSetViewer.h"
#include "larkwin/TabSheet.h"

namespace FileSetCommandsTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// Turns a null c_str() into "", because building a std::string from a null pointer is undefined
// behaviour.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Gives each visible row as its label behind two spaces per level, so the level is part of the
// string: a level 1 folder reads "  src" and a file in it "    a.c". Rows inside a closed folder
// are not in the list.
std::vector<std::string> rows(ITreeControl* tree) {
    std::vector<std::string> texts;
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    for (int row = 0; row < tree->getRowCount(); ++row) {
        int index = -1;
        Image* image = nullptr;
        texts.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + text(control->rowText(row, &index, &image)));
    }
    return texts;
}

// Matches the whole string, indentation and count suffix included, and returns -1 when no row
// fits. Tests call it again after each change instead of keeping a row number, since added,
// removed or relabelled rows make an old number or label stale.
int rowOf(ITreeControl* tree, const std::string& shown) {
    std::vector<std::string> all = rows(tree);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == shown) return static_cast<int>(i);
    return -1;
}

std::string joined(ITreeControl* tree) {
    std::string out;
    for (const std::string& row : rows(tree)) out += row + "\n";
    return out;
}

// Queues the answer for a dialog that has yet to open, so it has to be called before the key press
// or command that opens it. The lambda holds its own copy of the name because it runs after this
// function has returned.
void answerName(const std::string& name) {
    Script::get().answerDialog([name](DialogDriver& dialog) {
        dialog.setText(3, String(name.c_str()));
        dialog.ok();
    });
}

// Gives each test a real folder on disk and its own command dispatcher. gtest builds a new fixture
// object per test, so neither files nor rows carry over from one test to the next.
class FileSetCommands : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        // The program's dialog templates come from its module, as in the program.
        globalCodeModule().init(nullptr);
        // Every test starts from src with the single file a.c, which is why the labels below begin
        // at "  src (1)".
        fs::create_directories(m_dir / "src");
        TempDir::write(m_dir / "src/a.c", "int a;\n");
        // Commands run through this object, filled from the global actions, so a test can give it
        // another viewer registry, as the gzip test does.
        m_actions = makeObject<ObjectActions>();
        m_actions->copyGlobalActions();
    }
    // The order matters: frames are closed first, then the root and its driver are let go, then
    // the events this caused are drained, and only after that does the module that supplies the
    // dialog templates exit.
    void TearDown() override {
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        m_root = nullptr;
        m_driver = nullptr;
        drainEvents();
        globalCodeModule().exit();
    }
    // Hands a made-up key event straight to the browser's openSelected, so no window or keyboard
    // focus is needed. It acts on whichever row is selected at that moment, so selectRow has to
    // come first.
    void press(FileSetBrowser* browser, int key) {
        SmartObject<KeyEvent> event =
            makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, key, KeyEvent::CHAR_UNDEFINED);
        browser->openSelected(event.get());
    }
    // Puts the component in a real 800 x 480 frame and drains the events before returning, so that
    // layout and painting can happen before a test clicks or grabs. The frame is kept in m_frames
    // for TearDown to close.
    void showInFrame(Component* component) {
        SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
        f->setBounds(0, 0, 800, 480);
        f->add(component, "Center");
        f->show();
        drainEvents();
        m_frames.push_back(frame);
    }
    // A browser over the test folder that commands through the fixture's actions.
    SmartObject<FileSetBrowser> openBrowser() {
        // The actions are set before the root object is. The driver and the root are kept in the
        // fixture, so a second call in the same test would replace the ones the first browser was
        // given.
        SmartObject<FileSetBrowser> browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
        browser->setObjectActions(m_actions.get());
        m_driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), m_driver.get());
        browser->setObject(m_root.get());
        return browser;
    }
    // The command as the context menu's choice reaches the selected node.
    void choose(FileSetBrowser* browser, int command) {
        // One context goes through all three steps: fillContext describes the selection,
        // performCommand acts on it, and afterCommand gets the flags as they stand once the
        // command has run. Without the last call the browser would not be told of the outcome.
        ObjectActionContext ctx;
        browser->fillContext(ctx);
        m_actions->performCommand(&ctx, command);
        browser->afterCommand(ctx.m_flags, &ctx);
    }

    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_root;
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

TEST_F(FileSetCommands, MakeRenameAndDeleteAFolderAndAFile) {
    ASSERT_NE(m_actions->getHandler(&FileSet::s_class), nullptr) << "the program binds the folder handler";
    SmartObject<FileSetBrowser> browser = openBrowser();
    ITreeControl* tree = browser->getTree()->getTreeControl();
    // A folder that has not been read shows its bare name. Opening it reads it and adds the count,
    // so the same row is "  src" before this line and "  src (1)" after it.
    tree->expandRow(rowOf(tree, "  src"));
    ASSERT_NE(rowOf(tree, "  src (1)"), -1) << joined(tree);

    // Insert on src: a new folder named in the dialog.
    tree->selectRow(rowOf(tree, "  src (1)"));
    answerName("docs");
    press(browser.get(), KeyEvent::VK_INSERT);
    EXPECT_TRUE(fs::is_directory(m_dir / "src/docs"));
    EXPECT_NE(rowOf(tree, "    docs"), -1) << joined(tree);

    // "New File ..." from the folder's menu, named in its properties dialog.
    tree->selectRow(rowOf(tree, "  src (1)"));
    answerName("notes.txt");
    choose(browser.get(), kCommandNewFile);
    EXPECT_TRUE(fs::exists(m_dir / "src/notes.txt")) << Script::get().getLog();
    EXPECT_NE(rowOf(tree, "    notes.txt"), -1) << joined(tree);

    // Enter renames either.
    tree->selectRow(rowOf(tree, "    docs"));
    answerName("manual");
    press(browser.get(), KeyEvent::VK_ENTER);
    EXPECT_TRUE(fs::is_directory(m_dir / "src/manual"));
    EXPECT_FALSE(fs::exists(m_dir / "src/docs"));
    // The row is searched for again, as the rename above may have moved it.
    tree->selectRow(rowOf(tree, "    notes.txt"));
    answerName("readme.txt");
    press(browser.get(), KeyEvent::VK_ENTER);
    EXPECT_TRUE(fs::exists(m_dir / "src/readme.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "src/notes.txt"));
    EXPECT_NE(rowOf(tree, "    readme.txt"), -1) << joined(tree);
    // Up to here the browser has had no frame; the commands above work on the tree control alone.
    // It gets one now because the picture has to be taken from a shown component.
    showInFrame(browser->getComponent());
    EXPECT_FALSE(grab(browser->getComponent(), "filesetcommands-made-and-renamed").empty());

    // Delete asks; Cancel keeps, Yes deletes and drops the row.
    tree->selectRow(rowOf(tree, "    readme.txt"));
    // 2 and 6 are the Windows result ids IDCANCEL and IDYES. Each call answers one message box, so
    // the second press of Delete needs an answer of its own.
    Script::get().answerMessageBox(2);
    press(browser.get(), KeyEvent::VK_DELETE);
    EXPECT_TRUE(fs::exists(m_dir / "src/readme.txt"));
    EXPECT_NE(rowOf(tree, "    readme.txt"), -1);
    Script::get().answerMessageBox(6);
    press(browser.get(), KeyEvent::VK_DELETE);
    EXPECT_FALSE(fs::exists(m_dir / "src/readme.txt"));
    EXPECT_EQ(rowOf(tree, "    readme.txt"), -1) << joined(tree);

    int folder = -1;
    for (const char* shown : {"    manual"}) folder = rowOf(tree, shown);
    // Stops here if the row is missing, so that selectRow is not handed -1.
    ASSERT_NE(folder, -1) << joined(tree);
    tree->selectRow(folder);
    Script::get().answerMessageBox(6);
    press(browser.get(), KeyEvent::VK_DELETE);
    EXPECT_FALSE(fs::exists(m_dir / "src/manual"));
    EXPECT_EQ(rowOf(tree, "    manual"), -1) << joined(tree);
    // Seven answers were queued in this test, four names and three message box results. Zero left
    // means that each of those prompts really came up.
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
}

// "New File ..." from a folder's menu: its properties dialog names the
// file before anything is made, so Cancel leaves no file on the disk and no
// row in the tree, and OK makes the named file, empty, with its row.
TEST_F(FileSetCommands, NewFileMakesAFileOnlyWhenItsNameIsConfirmed) {
    SmartObject<FileSetBrowser> browser = openBrowser();
    ITreeControl* tree = browser->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    // Cancel has to come first: its check that src holds one entry would fail once plan.txt had
    // been made.
    struct Case {
        const char* name;  // nullptr: Cancel
        const char* row;
    } cases[] = {{nullptr, nullptr}, {"plan.txt", "    plan.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "Cancel");
        std::vector<std::string> before = rows(tree);
        int folder = -1;
        // With these two cases both passes find "(1)", since Cancel adds nothing. "(2)" is the
        // label src would carry once plan.txt is there.
        for (const char* shown : {"  src (1)", "  src (2)"})
            if (folder < 0) folder = rowOf(tree, shown);
        ASSERT_NE(folder, -1) << joined(tree);
        tree->selectRow(folder);
        if (c.name)
            answerName(c.name);
        else
            Script::get().answerDialog([](DialogDriver& dialog) { dialog.cancel(); });
        choose(browser.get(), kCommandNewFile);
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        // Holds for both cases: the default name must not reach the disk, not even when the user
        // goes on to confirm another one.
        EXPECT_FALSE(fs::exists(m_dir / "src/New File"));
        if (!c.name) {
            // A default-made directory_iterator is the end marker, so the distance is the number
            // of entries in src.
            EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "src"), fs::directory_iterator()), 1) << "a.c alone";
            // Compares the complete list, so a changed count in the folder's label would fail as
            // well as an extra row.
            EXPECT_EQ(rows(tree), before) << joined(tree);
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(m_dir / (std::string("src/") + c.name)));
        EXPECT_NE(rowOf(tree, c.row), -1) << joined(tree);
        EXPECT_EQ(rowOf(tree, "    New File"), -1) << joined(tree);
    }
}

// Runs one modal dialog twice, picking a folder and then a file. Both times it closes with
// something other than Cancel, so the result code alone does not tell whether something was
// picked; m_pSelection does.
TEST_F(FileSetCommands, BrowsePicksAFileAndRefusesAFolderWhileFilesShow) {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(m_dir.path().c_str()), driver.get());
    SmartObject<DlgBrowseFileSet> dialog = makeObject<DlgBrowseFileSet>();
    EXPECT_EQ(text(dialog->getTitle()), "Browse");
    // The true asks for files as rows beside the folders, the mode in which only a file counts as
    // a pick.
    dialog->setRoot(root.get(), true);
    auto* viewer = dynamic_cast<FileSetTreeViewer*>(dialog->getTreeViewer());
    ASSERT_TRUE(viewer);
    ITreeControl* tree = viewer->getTreeControl();
    ASSERT_TRUE(tree);
    // Queues what the user would do and then opens the dialog. The inner lambda runs while doModal
    // is waiting, which is why the row is chosen in there and not before the call.
    auto pick = [&](const std::string& row) {
        Script::get().answerDialog([&, row](DialogDriver& driven) {
            // a.c has no row until src is open. The bare label still fits in the second run,
            // because the first one only selected the folder and did not open it.
            if (row.find("a.c") != std::string::npos) tree->expandRow(rowOf(tree, "  src"));
            int at = rowOf(tree, row);
            // EXPECT and not ASSERT: a failed ASSERT would leave the lambda before ok(), and it is
            // ok() that ends the modal dialog.
            EXPECT_NE(at, -1) << joined(tree);
            tree->selectRow(at);
            driven.ok();
        });
        return dialog->doModal();
    };
    // 2 is IDCANCEL, so OK did close the dialog; the refusal of the folder shows only in the empty
    // selection on the next line.
    EXPECT_NE(pick("  src"), 2);
    EXPECT_EQ(dialog->m_pSelection, nullptr) << "a folder is no pick while files show";
    // Readies the same dialog object for a second doModal. The lambda goes on using the tree
    // control fetched above, so that control has to survive this call.
    dialog->reopen();
    EXPECT_NE(pick("    a.c"), 2);
    ASSERT_NE(dialog->m_pSelection, nullptr);
    EXPECT_EQ(text(dialog->m_pSelection->toString()), "a.c");
}

// With the mouse, as a user browses: a click on a file or a folder shows it
// and prompts for nothing; only a double click opens the item's Properties
// dialog (cancelled here, so nothing changes on disk).
TEST_F(FileSetCommands, AClickShowsAnItemAndOnlyADoubleClickOpensItsProperties) {
    SmartObject<FileSetBrowser> browser = openBrowser();
    showInFrame(browser->getComponent());
    ITreeControl* tree = browser->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    // Aims at the middle of the row, counted from the first row in view: with rows 20 pixels high,
    // row 2 and top row 0, y is 2 * 20 + 10 = 50. A failed ASSERT leaves only this lambda, so the
    // test itself goes on to its next check.
    auto click = [&](const std::string& shown, int clicks) {
        int row = rowOf(tree, shown);
        ASSERT_GE(row, 0) << joined(tree);
        int height = control->getRowHeight();
        ASSERT_TRUE(clickAt(control, 100, (row - tree->getTopRow()) * height + height / 2, clicks, false));
        drainEvents();
    };
    // Empties the script's log, so that any text found in it below was caused by the clicks.
    Script::get().clear();
    for (const char* shown : {"    a.c", "  src (1)"}) {
        click(shown, 1);
        ASSERT_TRUE(browser->getCurrentViewer()) << shown;
        EXPECT_EQ(Script::get().getLog(), "") << shown << ": a click prompts for nothing";
    }

    struct Case {
        const char* row;
        const char* title;
    } cases[] = {{"    a.c", "File Properties"}, {"  src (1)", "Directory Properties"}};
    for (const Case& c : cases) {
        // The answer fills this in by reference while click is draining events. It stays empty if
        // no dialog opens, and then the title check fails too.
        std::string title;
        Script::get().answerDialog([&](DialogDriver& dialog) {
            title = text(dialog.getTitle());
            dialog.cancel();
        });
        click(c.row, 2);
        EXPECT_EQ(Script::get().getPendingCount(), 0) << c.row;
        EXPECT_EQ(title, c.title);
    }
    EXPECT_TRUE(fs::exists(m_dir / "src/a.c"));
}

// A folder's label shows the count of its own files, whatever was read
// below it before: when the viewer beside the tree reads more of the
// folder (its class view walks every subfolder), the tree is redrawn and
// the count stays; a subfolder read shows its own.
TEST_F(FileSetCommands, AFoldersCountStaysWhenTheViewerBesideItReadsMore) {
    // One file lies directly in src and one a level down, so a count that took in subfolders would
    // read "(2)" where "(1)" is expected. Both must exist before the browser reads the folder.
    fs::create_directories(m_dir / "src/deep");
    TempDir::write(m_dir / "src/deep/x.c", "int x;\n");
    SmartObject<FileSetBrowser> browser = openBrowser();
    showInFrame(browser->getComponent());
    ITreeControl* tree = browser->getTree()->getTreeControl();
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    // Selecting src is enough to have it read, for the viewer beside the tree needs its contents;
    // the count appears though the row was never opened.
    tree->selectRow(rowOf(tree, "  src"));
    drainEvents();
    ASSERT_NE(rowOf(tree, "  src (1)"), -1) << joined(tree);
    auto* pane = dynamic_cast<TabFileSetViewer*>(browser->getCurrentViewer());
    ASSERT_NE(pane, nullptr);

    // The folder viewer reports to the program's dispatcher.
    ObjectActions* program = globalObjectActions();
    // Puts the program-wide setting back when the test is left, also when an ASSERT returns early;
    // otherwise later tests in the same process would inherit it. The old value is read while this
    // object is being filled, before setRecursive(true) below.
    struct Recursive {
        ObjectActions* actions;
        bool was;
        ~Recursive() { actions->setRecursive(was); }
    } recursive{program, program->isRecursive()};
    program->setRecursive(true);
    // Reset right before the tab is switched, so any text request counted afterwards comes from
    // the redraw which that switch caused.
    control->resetTextRequestCount();
    pane->getTabSheet()->setSelectedIndex(1);
    drainEvents();
    EXPECT_GT(control->getTextRequestCount(), 0) << "the tree was not painted again";
    EXPECT_NE(rowOf(tree, "  src (1)"), -1) << joined(tree);
    tree->expandRow(rowOf(tree, "  src (1)"));
    drainEvents();
    EXPECT_NE(rowOf(tree, "    deep (1)"), -1) << joined(tree);
    // Read again after the folder was closed: the same.
    tree->collapseRow(rowOf(tree, "  src (1)"));
    tree->expandRow(rowOf(tree, "  src (1)"));
    drainEvents();
    EXPECT_NE(rowOf(tree, "  src (1)"), -1) << joined(tree);
}

// "View Decompressed" from a gzip file's menu opens the copy in a frame of
// its own, titled with the copy's path: the memory root's name and the
// file's path joined by one separator.
TEST_F(FileSetCommands, ViewDecompressedTitlesItsFrameWithOneSeparator) {
    const std::string notes = "what gzip packed\n";
    // gzip itself makes the input, and -k leaves notes.txt in place beside the packed file. The
    // lambda reports whether gzip succeeded, and the folder with the result comes back in made.
    std::string made = sharedPeerOutput(notes, {"gzip"}, [&notes](const std::string& dir) {
        TempDir::write(dir + "/notes.txt", notes);
        return runProgram({"gzip", "-k", dir + "/notes.txt"}).ok();
    });
    TempDir::write(m_dir / "src/notes.txt.gz", TempDir::read(made + "/notes.txt.gz"));
    // Takes over the global viewers first and is then installed in the fixture's actions, so the
    // command opens its frame as usual while the catcher keeps a reference to it.
    SmartObject<FrameCatcher> catcher = makeObject<FrameCatcher>();
    catcher->copyFromGlobal();
    m_actions->setDocViewerRegistry(catcher.get());
    SmartObject<FileSetBrowser> browser = openBrowser();
    ITreeControl* tree = browser->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    int gz = rowOf(tree, "    notes.txt.gz");
    ASSERT_NE(gz, -1) << joined(tree);
    tree->selectRow(gz);
    drainEvents();
    choose(browser.get(), kCommandViewDecompressed);
    drainEvents();
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(catcher->m_frames.size(), 1u);
    Frame* frame = queryInterfaceOf<Frame>(catcher->m_frames[0].get(), IID_Frame);
    ASSERT_TRUE(frame);
    // The path is absolute and brings its own leading slash, so plain joining gives the one
    // separator: /tmp/t/src/notes.txt becomes Memory/tmp/t/src/notes.txt. The title names the
    // unpacked file, without ".gz".
    EXPECT_EQ(text(frame->getTitle()), "Memory" + (m_dir / "src/notes.txt"));
    catcher->closeFrames();
    // The actions belong to the fixture and outlive the local catcher, so it is taken out before
    // the test returns.
    m_actions->setDocViewerRegistry(nullptr);
}

// A Visual C++ project file as the IDE writes it: one configuration, one
// group with one source.
std::string helloDsp() {
    // Three names in here come back as tree rows: "Hello" is the project, "Hello - Win32 Debug"
    // its target and "Source Files" its group. Changing one means changing the rows the test below
    // expects. The source hello.c is named but never made on disk.
    const char* const lines[] = {
        "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>",
        "# Microsoft Developer Studio Generated Build File, Format Version 6.00",
        "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103",
        "CFG=Hello - Win32 Debug",
        "# Begin Project",
        "!IF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
        "# PROP Output_Dir \"Debug\"",
        "!ENDIF ",
        "# Begin Target",
        "# Name \"Hello - Win32 Debug\"",
        "# Begin Group \"Source Files\"",
        "# Begin Source File",
        "SOURCE=.\\hello.c",
        "# End Source File",
        "# End Group",
        "# End Target",
        "# End Project",
    };
    std::string dsp;
    for (const char* line : lines) dsp += std::string(line) + "\r\n";
    return dsp;
}

// The rows below the row, one level deeper.
std::vector<std::string> childRows(ITreeControl* tree, int row) {
    std::vector<std::string> below;
    // Stops at the first row that is not deeper than the given one, and skips grandchildren: below
    // a row of level 2 it collects level 3 and passes over level 4. The rows keep their
    // indentation, here six spaces.
    for (int r = row + 1; r < tree->getRowCount() && tree->getRowLevel(r) > tree->getRowLevel(row); ++r)
        if (tree->getRowLevel(r) == tree->getRowLevel(row) + 1) below.push_back(rows(tree)[r]);
    return below;
}

// A target added to an imported project on its file's "Objects" tab, then
// deleted there: the open node of the file in the tree beside it follows,
// without being closed and opened.
TEST_F(FileSetCommands, TheFilesNodeOfAProjectShowsTargetsAddedAndDeletedInItsObjectsTab) {
    TempDir::write(m_dir / "src/Hello.dsp", helloDsp());
    SmartObject<FileSetBrowser> browser = openBrowser();
    showInFrame(browser->getComponent());
    ITreeControl* tree = browser->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    int file = rowOf(tree, "    Hello.dsp");
    ASSERT_NE(file, -1) << joined(tree);
    tree->selectRow(file);
    drainEvents();
    tree->expandRow(file);
    // The order counts, since the lists are compared whole: properties, then targets, then groups.
    const std::vector<std::string> before = {"      Properties (2)", "      Hello - Win32 Debug", "      Source Files"};
    ASSERT_EQ(childRows(tree, file), before);

    auto* shown = dynamic_cast<TabDataFileViewer*>(browser->getCurrentViewer());
    ASSERT_NE(shown, nullptr);
    ITabSheet* sheet = shown->getTabSheet();
    int objectsTab = -1;
    // The tab is found by its title, so the test does not depend on its position in the sheet.
    for (int i = 0; i < sheet->getTabCount(); ++i)
        if (text(sheet->getTitle(i)) == "Objects") objectsTab = i;
    ASSERT_NE(objectsTab, -1);
    sheet->setSelectedIndex(objectsTab);
    drainEvents();
    // The sheet's selected object is the viewer of the tab chosen just above, so this has to
    // follow setSelectedIndex.
    auto* objects =
        dynamic_cast<ObjectTreeViewer*>(queryInterfaceOf<IObjectViewer>(sheet->getSelectedObject(), IID_IObjectViewer));
    ASSERT_NE(objects, nullptr);
    ITreeControl* objectRows = objects->getTreeControl();
    // This is a second tree with its own levels: the project is a top row here, without
    // indentation, and its targets lie one level below it.
    int project = rowOf(objectRows, "Hello");
    ASSERT_NE(project, -1) << joined(objectRows);

    // Both answers have to be waiting before showPopupMenu runs: the popup's picks the command,
    // and the command then opens this dialog. Entry 2 of the choice is the one that yields the
    // target "GNU Win32 Debug".
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setSel(Dlg_SelectTarget::kItemChoice, 2);
        EXPECT_TRUE(dialog.ok());
    });
    objectRows->selectRow(project);
    drainEvents();
    Script::get().answerPopup(kCommandAddTarget);
    objects->showPopupMenu();
    drainEvents();
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    int added = rowOf(objectRows, "  GNU Win32 Debug");
    ASSERT_NE(added, -1) << joined(objectRows);
    file = rowOf(tree, "    Hello.dsp");
    // The node must still be open. Together with the child list below, this shows that the row was
    // added in place.
    ASSERT_TRUE(tree->isRowExpanded(file));
    std::vector<std::string> withTarget = before;
    // Index 2 is the place behind "Properties (2)" and the existing target, and ahead of the
    // group.
    withTarget.insert(withTarget.begin() + 2, "      GNU Win32 Debug");
    EXPECT_EQ(childRows(tree, file), withTarget) << joined(tree);

    objectRows->selectRow(added);
    drainEvents();
    Script::get().answerPopup(kCommandDelete);
    // Deleting a target asks first, so this takes a popup answer and a confirmation.
    Script::get().answerMessageBox(IDYES);
    objects->showPopupMenu();
    drainEvents();
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    EXPECT_EQ(rowOf(objectRows, "  GNU Win32 Debug"), -1) << joined(objectRows);
    file = rowOf(tree, "    Hello.dsp");
    EXPECT_EQ(childRows(tree, file), before) << joined(tree);
}

}  // namespace FileSetCommandsTestLocal

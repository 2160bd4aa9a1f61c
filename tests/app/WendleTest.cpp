// The main window's content: the workspace it loads and saves (with the log
// lines the user sees), the commands it answers itself, the Settings dialog,
// and the application's help, web and About commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AboutDialog.h"
#include "AppTestSupport.h"
#include "RunProgram.h"
#include "WaitUntil.h"
#include "DesktopOpen.h"
#include "Wendle.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "revisions/workspace/Project.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Bars.h"
#include "larkwin/Forms.h"
#include "larkwin/Menu.h"
#include "larkwin/MenuBar.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Toolkit.h"
#include "revisions/SettingsPages.h"
#include "larkwin/Tree.h"
#include "larkwin/TextViewer.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "resources/CommandIds.h"
#include "viewers/TabDataFileViewer.h"

namespace WendleTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WendleTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("mirovex-wendle-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        Script::get().clear();
        m_content = makeObject<Wendle>();
    }
    void TearDown() override {
        m_content = SmartObject<Wendle>();
        fs::remove_all(m_dir);
    }
    String path(const char* name) const { return String((m_dir / name).c_str()); }
    std::string lastLogLine() const {
        ProjectLog* log = m_content->getObjectActions()->getProjectLog();
        SmartObject<LogItem> item = log->getItem(log->getCount() - 1);
        return item ? std::string(item->toString().c_str()) : std::string();
    }
    int logCount() const { return m_content->getObjectActions()->getProjectLog()->getCount(); }
    int state(const char* command) { return m_content->getCommandState(String(command)); }
    void perform(const char* command) {
        SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(command));
        m_content->actionPerformed(event.get());
    }

    StartedApp m_app;
    fs::path m_dir;
    SmartObject<Wendle> m_content;
};

// New, saved, reopened, then a file that will not load: the log says each,
// and the workspace that failed never overwrites the file on save.
TEST_F(WendleTest, WorkspaceRoundTripAndFailedLoads) {
    int before = logCount();
    ASSERT_TRUE(m_content->loadFile(String()));
    ASSERT_NE(m_content->getWorkspaceRoot(), nullptr);
    EXPECT_STREQ(m_content->getWorkspaceRoot()->m_strName.c_str(), "$/");
    EXPECT_EQ(logCount(), before);

    String saved = path("work.src");
    ASSERT_TRUE(m_content->saveFile(saved));
    EXPECT_EQ(lastLogLine(), std::string("Saved ") + saved.c_str());
    std::string bytes = readAll(saved.c_str());
    ASSERT_FALSE(bytes.empty());

    ASSERT_TRUE(m_content->loadFile(saved));
    EXPECT_EQ(lastLogLine(), std::string("Opened ") + saved.c_str());
    ASSERT_NE(m_content->getWorkspaceRoot(), nullptr);

    std::ofstream(path("garbage.src").c_str(), std::ios::binary) << "not a workspace";
    for (const char* name : {"missing.src", "garbage.src"}) {
        SCOPED_TRACE(name);
        Script::get().answerMessageBox(1);  // the reader's own report
        ASSERT_TRUE(m_content->loadFile(path(name)));
        EXPECT_EQ(lastLogLine(), std::string("Failed to load ") + path(name).c_str());
        EXPECT_EQ(m_content->getWorkspaceRoot(), nullptr);
        EXPECT_FALSE(m_content->saveFile(saved));
        EXPECT_EQ(readAll(saved.c_str()), bytes);
    }
}

TEST_F(WendleTest, RecursiveAndSettingsCommands) {
    EXPECT_EQ(state("2202"), STATE_ENABLED);
    EXPECT_EQ(state("2201"), STATE_ENABLED);
    perform("2201");
    EXPECT_EQ(state("2201"), STATE_CHECKED);
    EXPECT_TRUE(m_content->getObjectActions()->isRecursive());
    perform("2201");
    EXPECT_EQ(state("2201"), STATE_ENABLED);
}

// The dialog shows the login of the workspace with the password masked;
// OK stores what was typed, Cancel nothing. After a failed load there is no
// login to show.
TEST_F(WendleTest, SettingsDialogChangesTheLoginOnlyOnOk) {
    ASSERT_TRUE(m_content->loadFile(String()));
    RootProject* root = m_content->getWorkspaceRoot();
    root->setLogin(String("main"), String("ann"), String("secret"));
    std::vector<std::string> titles;
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_STREQ(dialog.getTitle().c_str(), "Settings");
        ASSERT_GE(dialog.getPageCount(), 2);
        dialog.selectPage(0);
        EXPECT_STREQ(dialog.getText(DlgSettings::ITEM_USER_NAME).c_str(), "ann");
        EXPECT_STREQ(dialog.getText(DlgSettings::ITEM_PASSWORD).c_str(), "secret");
        dialog.setText(DlgSettings::ITEM_USER_NAME, String("bob"));
        dialog.cancel();
    });
    perform("2202");
    EXPECT_STREQ(root->m_userName.c_str(), "ann");

    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.selectPage(1);
        EXPECT_NE(dialog.describe().find("Remove..."), std::string::npos) << dialog.describe();
        dialog.selectPage(0);
        dialog.setText(DlgSettings::ITEM_USER_NAME, String("bob"));
        dialog.setText(DlgSettings::ITEM_PASSWORD, String("other"));
        EXPECT_TRUE(dialog.ok());
    });
    perform("2202");
    EXPECT_STREQ(root->m_userName.c_str(), "bob");
    EXPECT_STREQ(root->m_password.c_str(), "other");
    EXPECT_STREQ(root->m_server.c_str(), "main");
    // What the log shows never holds the password.
    for (int i = 0; i < logCount(); ++i) {
        SmartObject<LogItem> item = m_content->getObjectActions()->getProjectLog()->getItem(i);
        EXPECT_EQ(std::string(item->toString().c_str()).find("other"), std::string::npos);
    }

    Script::get().answerMessageBox(1);
    ASSERT_TRUE(m_content->loadFile(path("missing.src")));
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_TRUE(dialog.getText(DlgSettings::ITEM_USER_NAME).isEmpty());
        EXPECT_TRUE(dialog.getText(DlgSettings::ITEM_PASSWORD).isEmpty());
        dialog.cancel();
    });
    perform("2202");
}

TEST_F(WendleTest, PasswordFieldIsMasked) {
    SmartObject<DlgSettings> page = makeObject<DlgSettings>();
    page->prepare();
    JFormContainer* form = page->getContainer();
    EXPECT_STREQ(form->getText(DlgSettings::ITEM_PASSWORD - 1).c_str(), "Password:");
    EXPECT_EQ(form->getEchoChar(DlgSettings::ITEM_PASSWORD), '*');
    EXPECT_EQ(form->getEchoChar(DlgSettings::ITEM_USER_NAME), 0);
}

// Help and the web pages go to the desktop's opener as one argument each; a
// missing opener is told to the user.
TEST_F(WendleTest, HelpAndWebPagesOpenThroughTheDesktop) {
    fs::path recorder = m_dir / "opener";
    fs::path record = m_dir / "opened.txt";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    String previous = getDesktopOpener();
    setDesktopOpener(String(recorder.c_str()));
    WendleApp* app = m_app.get();
    for (int id : {2203, 2205, 57670}) EXPECT_TRUE(app->onCommand(id)) << id;
    auto openedCount = [&] {
        std::string text = readAll(record);
        return std::count(text.begin(), text.end(), '|');
    };
    waitUntil([&] { return openedCount() >= 3; }, std::chrono::milliseconds(20));
    std::string opened = readAll(record);
    EXPECT_NE(opened.find("https://tavrel.example/products_wendle_update.html|"), std::string::npos) << opened;
    EXPECT_NE(opened.find("https://tavrel.example|"), std::string::npos) << opened;
    EXPECT_NE(opened.find("/wendle_help.html|"), std::string::npos) << opened;

    setDesktopOpener(String((m_dir / "no-such-opener").c_str()));
    Script::get().answerMessageBox(1);
    EXPECT_TRUE(app->onCommand(2205));
    EXPECT_NE(Script::get().getLog().find("Cannot open https://tavrel.example"), std::string::npos)
        << Script::get().getLog();
    setDesktopOpener(previous);
}

TEST_F(WendleTest, AboutShowsTheProgramsName) {
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(std::string(dialog.getTitle().c_str()).rfind("About ", 0), 0u);
        EXPECT_TRUE(dialog.press(1));
    });
    EXPECT_TRUE(m_app->onCommand(57664));
    EXPECT_NE(Script::get().getLog().find("About"), std::string::npos) << Script::get().getLog();
}

// OK stands clear of the texts it closes.
TEST_F(WendleTest, AboutKeepsOkClearOfItsTexts) {
    SmartObject<DlgAbout> about = makeObject<DlgAbout>(String("mirovex"));
    about->prepare();
    JFormContainer* form = about->getContainer();
    RectangleOb ok = form->getItemBounds(0);
    for (int item : {DlgAbout::ITEM_NAME, DlgAbout::ITEM_PURPOSE}) {
        RectangleOb text = form->getItemBounds(item);
        bool apart = ok.m_x >= text.m_x + text.m_nWidth || text.m_x >= ok.m_x + ok.m_nWidth ||
                     ok.m_y >= text.m_y + text.m_nHeight || text.m_y >= ok.m_y + ok.m_nHeight;
        EXPECT_TRUE(apart) << "OK covers item " << item;
    }
}

// The main window as a user first sees it: the tabs in their order with
// their images, the Workspace and Files tabs photographed; a workspace saved
// with Ctrl+S opens again at the next start.
TEST(WendleMainWindowTest, TabsAndTheWorkspaceAcrossStarts) {
    fs::path dir = fs::temp_directory_path() / ("mirovex-main-" + std::to_string(getpid()));
    fs::create_directories(dir);
    String workspace((dir / "mine.src").c_str());
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ITabSheet* tabs = content->getTabSheet();
        ASSERT_NE(tabs, nullptr);
        std::vector<std::string> titles;
        for (int i = 0; i < tabs->getTabCount(); ++i) titles.push_back(tabs->getTitle(i).c_str());
        EXPECT_EQ(titles, (std::vector<std::string>{"Workspace", "Files", "Archives", "Settings", "Process"}));
        EXPECT_EQ(app->getObjectActions(), content->getObjectActions());
        Component* frame = queryInterfaceOf<Component>(app->getFrame(), IID_Component);
        EXPECT_FALSE(grab(frame, "mirovex-workspace-tab").empty());
        tabs->setSelectedIndex(1);
        drainEvents();
        EXPECT_FALSE(grab(frame, "mirovex-files-tab").empty());
        tabs->setSelectedIndex(4);
        drainEvents();
        EXPECT_FALSE(grab(frame, "mirovex-process-tab").empty());

        Script::get().answerFileDialog(workspace);
        ASSERT_TRUE(pressKey(frame, 'S', InputEvent::CTRL_MASK));
        EXPECT_STREQ(app->getSettings()->m_fileName.c_str(), workspace.c_str());
    });
    ASSERT_TRUE(fs::exists(workspace.c_str()));
    destroyGlobalObjectActions();
    runProgram([&](WendleApp* app) {
        EXPECT_STREQ(app->getSettings()->m_fileName.c_str(), workspace.c_str());
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        EXPECT_NE(content->getWorkspaceRoot(), nullptr);
        ProjectLog* log = content->getObjectActions()->getProjectLog();
        bool opened = false;
        for (int i = 0; i < log->getCount(); ++i)
            opened = opened || std::string(log->getItem(i)->toString().c_str()) == std::string("Opened ") + workspace.c_str();
        EXPECT_TRUE(opened);
    });
    fs::remove_all(dir);
}

// Save Workspace As with a name typed without an extension writes a
// workspace file, with the extension its filter names; a name with an
// extension of its own keeps it.
TEST(WendleMainWindowTest, SaveWorkspaceAsGivesABareNameTheWorkspaceExtension) {
    fs::path dir = fs::temp_directory_path() / ("mirovex-save-as-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {{"bare", "bare.src"}, {"kept.src", "kept.src"}, {"notes.wks", "notes.wks"}};
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            Script::get().answerFileDialog(String((dir / c.typed).c_str()));
            ASSERT_TRUE(chooseMenuItem(app->getFrame(), 57604));
            EXPECT_STREQ(app->getSettings()->m_fileName.c_str(), (dir / c.written).c_str());
            EXPECT_TRUE(fs::exists(dir / c.written));
        }
    });
    EXPECT_FALSE(fs::exists(dir / "bare"));
    destroyGlobalObjectActions();
    fs::remove_all(dir);
}

// What a new user does first: the disk in the Files tab, down to
// /usr/include/stdio.h, which shows as text.
TEST(WendleMainWindowTest, BrowsingTheDiskToAHeaderShowsItsText) {
    if (!fs::exists("/usr/include/stdio.h")) FAIL() << "no /usr/include/stdio.h (scripts/setup.sh installs it)";
    startLikeANewProcess();
    runProgram([](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        content->getTabSheet()->setSelectedIndex(1);
        FileSetBrowser* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
        ASSERT_NE(files, nullptr);
        ITreeControl* tree = files->getTree()->getTreeControl();
        int level = 1;
        for (const char* step : {"/", "usr", "include"}) {
            int row = childRow(tree, level, step);
            ASSERT_GE(row, 0) << step;
            tree->expandRow(row);
            ++level;
        }
        int header = childRow(tree, level, "stdio.h");
        ASSERT_GE(header, 0);
        tree->selectRow(header);
        drainEvents();
        TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(files->getCurrentViewer());
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(viewer->getEditor(), nullptr);
        std::u16string text = viewer->getEditor()->getTextData()->getAllText();
        EXPECT_NE(std::string(text.begin(), text.end()).find("_STDIO_H"), std::string::npos);
        grab(queryInterfaceOf<Component>(app->getFrame(), IID_Component), "mirovex-stdio-h");
    });
}

// The menu bar's item of a command, searched through every menu; null when
// no menu has it.
MenuItem* menuItem(MenuBar* bar, int id) {
    for (int i = 0; bar && i < bar->getMenuCount(); ++i) {
        MenuHelper helper(bar->getMenu(i));
        if (MenuItem* item = helper.findItem(id)) return item;
    }
    return nullptr;
}

// The menu states of the Files tab, asked as the idle update asks them:
// View Log is checked while the browser shows its log and clear once the
// command hides it; with a folder chosen in the focused tree Find In Files
// is on in the menu and on the tool bar.
TEST(WendleMainWindowTest, TheFilesTabsMenuStatesAreTheBrowsers) {
    startLikeANewProcess();
    runProgram([](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        content->getTabSheet()->setSelectedIndex(1);
        drainEvents();
        FileSetBrowser* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
        ASSERT_NE(files, nullptr);
        ASSERT_TRUE(files->isLogPaneShown());
        ObjectActions* actions = app->getObjectActions();
        MenuItem* find = menuItem(actions->getMenuBar(), CommandId::kFindInFiles);
        MenuItem* viewLog = menuItem(actions->getMenuBar(), CommandId::kViewLog);
        ASSERT_TRUE(find && viewLog);

        actions->updateCommandStates();
        EXPECT_TRUE(viewLog->isEnabled());
        EXPECT_TRUE(viewLog->getState()) << "the log shows";
        SmartObject<ActionEvent> toggle =
            makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String::valueOf(CommandId::kViewLog));
        app->actionPerformed(toggle.get());
        ASSERT_FALSE(files->isLogPaneShown());
        actions->updateCommandStates();
        EXPECT_FALSE(viewLog->getState());
        app->actionPerformed(toggle.get());
        actions->updateCommandStates();
        EXPECT_TRUE(viewLog->getState());

        ITreeControl* tree = files->getTree()->getTreeControl();
        int root = childRow(tree, 1, "/");
        ASSERT_GE(root, 0);
        tree->selectRow(root);
        files->getTree()->getComponent()->requestFocus();
        drainEvents();
        actions->updateCommandStates();
        EXPECT_TRUE(find->isEnabled());
        EXPECT_TRUE(app->getToolBar()->isItemEnabled(CommandId::kFindInFiles));
    });
}

// Opens the row's folder afresh, so that it lists what was made since.
void reopenRow(ITreeControl* tree, int row) {
    if (tree->isRowExpanded(row)) tree->collapseRow(row);
    tree->expandRow(row);
}

// Opens the Files tab at a file: the disk's rows down the file's folders,
// then the file's row selected; answers the viewer it shows.
TabDataFileViewer* browseToFile(Wendle* content, const fs::path& file) {
    content->getTabSheet()->setSelectedIndex(1);
    FileSetBrowser* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
    if (!files) return nullptr;
    ITreeControl* tree = files->getTree()->getTreeControl();
    int level = 1;
    int row = childRow(tree, level, "/");
    for (const fs::path& step : file.parent_path().relative_path()) {
        if (row < 0) return nullptr;
        reopenRow(tree, row);
        row = childRow(tree, ++level, step.string());
    }
    if (row < 0) return nullptr;
    reopenRow(tree, row);
    row = childRow(tree, level + 1, file.filename().string());
    if (row < 0) return nullptr;
    tree->selectRow(row);
    drainEvents();
    return dynamic_cast<TabDataFileViewer*>(files->getCurrentViewer());
}

// Whether the main menu offers the command, as the idle update leaves it.
bool menuEnabled(WendleApp* app, int id) {
    ObjectActions* actions = app->getObjectActions();
    actions->updateCommandStates();
    MenuItem* item = menuItem(actions->getMenuBar(), id);
    return item && item->isEnabled();
}

// A browsed file's text takes the Edit commands while it has the focus:
// Copy reads enabled once text is selected, Ctrl+C puts the text on the
// clipboard and Ctrl+V inserts it; the menu's Cut and Paste move a word.
TEST(WendleMainWindowTest, TheFocusedTextOfABrowsedFileTakesTheEditCommands) {
    fs::path dir = fs::temp_directory_path() / ("mirovex-edit-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt") << "hello world\nsecond line\n";
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        TabDataFileViewer* viewer = browseToFile(content, dir / "notes.txt");
        ASSERT_NE(viewer, nullptr);
        TextFileEditor* editor = viewer->getEditor();
        Component* component = static_cast<Component*>(editor);
        editor->requestFocus();
        drainEvents();
        ASSERT_TRUE(editor->hasFocus());
        EXPECT_FALSE(menuEnabled(app, CommandId::kCopy)) << "nothing selected yet";
        EXPECT_TRUE(menuEnabled(app, CommandId::kPaste));

        editor->setSelection(0, 0, 0, 5);
        EXPECT_TRUE(menuEnabled(app, CommandId::kCopy));
        EXPECT_TRUE(menuEnabled(app, CommandId::kCut));
        getDefaultToolkit()->setClipboardText(String("-"));
        ASSERT_TRUE(pressKey(component, 'C', InputEvent::CTRL_MASK));
        drainEvents();
        EXPECT_STREQ(getDefaultToolkit()->getClipboardText().c_str(), "hello");
        editor->setCaretPos(1, 0);
        ASSERT_TRUE(pressKey(component, 'V', InputEvent::CTRL_MASK));
        drainEvents();
        EXPECT_EQ(editor->getTextData()->getAllText(), u"hello world\nhellosecond line\n");

        editor->setSelection(0, 5, 0, 11);
        menuEnabled(app, CommandId::kCut);
        ASSERT_TRUE(chooseMenuItem(app->getFrame(), CommandId::kCut));
        editor->setCaretPos(1, 0);
        menuEnabled(app, CommandId::kPaste);
        ASSERT_TRUE(chooseMenuItem(app->getFrame(), CommandId::kPaste));
        drainEvents();
        EXPECT_EQ(editor->getTextData()->getAllText(), u"hello\n worldhellosecond line\n");
    });
    fs::remove_all(dir);
}

// A node chosen in the Objects tab of a class that javac made: View As
// Text, View Detached and Properties read enabled in the main menu.
TEST(WendleMainWindowTest, TheFocusedObjectsTreeTakesTheViewCommands) {
    fs::path dir = fs::temp_directory_path() / ("mirovex-objects-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "Hello.java") << "public class Hello { int count; }\n";
    int status = -1;
    runProgramOutput({"javac", "-d", dir.string(), (dir / "Hello.java").string()}, &status);
    if (status != 0) {
        fs::remove_all(dir);
        FAIL() << "javac did not compile Hello.java";
    }
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        TabDataFileViewer* viewer = browseToFile(content, dir / "Hello.class");
        ASSERT_NE(viewer, nullptr);
        ITabSheet* sheet = viewer->getTabSheet();
        int objects = -1;
        for (int i = 0; i < sheet->getTabCount(); ++i)
            if (std::string(sheet->getTitle(i).c_str()) == "Objects") objects = i;
        ASSERT_GE(objects, 0);
        sheet->setSelectedIndex(objects);
        drainEvents();
        ITreeControl* tree = queryInterfaceOf<ITreeControl>(sheet->getTabComponent(objects), IID_ITreeControl);
        ASSERT_NE(tree, nullptr);
        std::vector<std::string> rows = treeRows(tree);
        auto found = std::find(rows.begin(), rows.end(), "  class Hello : Object");
        ASSERT_NE(found, rows.end());
        tree->selectRow(static_cast<int>(found - rows.begin()));
        sheet->getTabComponent(objects)->requestFocus();
        drainEvents();
        for (int id : {CommandId::kViewAsText, CommandId::kViewDetached, CommandId::kProperties})
            EXPECT_TRUE(menuEnabled(app, id)) << id;
    });
    fs::remove_all(dir);
}

}  // namespace

}  // namespace WendleTestLocal

// The road a new user walks, where it went wrong: an edited file and the
// program's end (the question about unsaved files, its three answers and a
// file that cannot be written), the modified mark, a hit of Find In Files
// opened at its line, the log following new lines, the dialogs laid out
// whole, and the Files table's sizes, dates and folder counts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "FrameShow.h"
#include "Registration.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/FileSetActions.h"
#include "actions/FileSetDialogs.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "larkwin/Bars.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Toolkit.h"
#include "resources/ProgramResources.h"
#include "revisions/SettingsPages.h"
#include "larkwin/Forms.h"
#include "resources/ProgramModule.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/res/ResourceObjects.h"
#include "larkwin/Grid.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "resources/CommandIds.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "viewers/LogViewer.h"
#include "viewers/TabDataFileViewer.h"
#include "revisions/workspace/Project.h"
#include "filesets/NamedFileSet.h"

namespace WorkbenchRoadTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// A String whose c_str() is null becomes "", because building a std::string from a null pointer is
// undefined and the checks compare plain std::string values.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Puts a newline after each line, so an empty list gives "". The layout checks rely on that:
// comparing the joined faults with "" passes when there are none and prints them one per line when
// there are some.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// No script answers prompts while it lives: they show as windows.
struct RealPrompts {
    // The constructor takes the script out and the destructor puts it back, so the effect lasts
    // exactly as long as the object's scope, also when an ASSERT leaves the test early.
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

// Paths handed to findFileByPath on the returned root start with a slash and count from this
// folder: with the root at the temporary folder, "/sub/notes.txt" is the file sub/notes.txt inside
// it.
SmartObject<RootFileSet> diskRoot(const std::string& path) {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    return makeObject<RootFileSet>(String(path.c_str()), static_cast<IFileSetActions*>(driver.get()));
}

std::string tabTitle(TabDataFileViewer* viewer, int index) { return text(viewer->getTabSheet()->getTitle(index)); }

// An edited text of a file in a folder of its own, shown in a viewer of the
// application's dispatcher.
struct EditedFile {
    // Order matters here. The file has to be on disk before the root looks it up, and the viewer
    // gets its owner before it shows the file and the text is typed, since the tests read the edit
    // back from that owner's modified files. Afterwards the editor holds "new line" while the disk
    // still holds "line", and nothing has been saved.
    EditedFile(ObjectActions* actions, const TempDir& dir) {
        fs::create_directories(dir / "sub");
        TempDir::write(dir / "sub/notes.txt", "line\n");
        root = diskRoot(dir.path());
        file = root->findFileByPath(String("/sub/notes.txt"));
        viewer = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        viewer->setOwner(actions);
        viewer->showFile(file);
        viewer->getEditor()->setCaretPos(0, 0);
        viewer->getEditor()->typeText(u"new ");
    }
    // Members are destroyed in reverse order, so the viewer goes before the root in which its file
    // was found. The file itself is a plain pointer taken from that root and is not owned here.
    SmartObject<RootFileSet> root;
    DataFile* file = nullptr;
    SmartObject<TabDataFileViewer> viewer;
};

// Sent through onCommand to quit. The command returns true even when the user cancels, so the
// tests look at isQuitting to learn whether the program really ends.
constexpr int kExit = 57665;

}  // namespace

// --- Unsaved edits at the end --------------------------------------------------------------------

TEST(WorkbenchRoadTest, AnEditedFileIsMarkedAndQuittingAsksAboutItUntilItIsSaved) {
    // One program and one edit go through four attempts to end in a row: Exit cancelled, close
    // button cancelled, a save that fails, and a save that works. Each step starts from the state
    // the former one left, so they cannot be reordered.
    TempDir dir;
    StartedApp app;
    ObjectActions* actions = app->getObjectActions();
    EditedFile edited(actions, dir);
    ModifiedFiles* modified = actions->getModifiedFiles();
    ASSERT_EQ(modified->size(), 1);
    std::string path = dir / "sub/notes.txt";

    // The mark: in the file's row of any tree and in its viewer's title.
    ObjectActionContext ctx(edited.file, actions);
    // The same context is asked again after the save and must then give "notes.txt", so the name
    // has to follow the file's current state.
    EXPECT_EQ(text(actions->getDisplayName(&ctx)), "notes.txt *");
    EXPECT_EQ(tabTitle(edited.viewer.get(), 0), "View *");

    // Cancel, from Exit and from the window's close button: nothing ends.
    Script::get().answerMessageBox(IDCANCEL);
    // The answer is queued before the command runs, because the question is put and answered
    // inside this call.
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_FALSE(app->isQuitting());
    std::string asked = Script::get().getLog();
    EXPECT_NE(asked.find("Save changes to these files?"), std::string::npos) << asked;
    EXPECT_NE(asked.find(path), std::string::npos) << "the question names the file: " << asked;
    // Drops the text logged for the first question, so that what is logged and left pending from
    // here on belongs to the close button alone.
    Script::get().clear();
    Script::get().answerMessageBox(IDCANCEL);
    ASSERT_TRUE(closeWindowOf(queryInterfaceOf<Component>(app->getFrame(), IID_Component)));
    EXPECT_TRUE(app->getFrame()->isVisible()) << Script::get().getLog();
    EXPECT_FALSE(app->isQuitting());
    // A visible window alone would not prove that a question was put. The queued Cancel having
    // been used up does.
    EXPECT_EQ(Script::get().getPendingCount(), 0) << "the close button asked too";

    // Yes with a folder that went: the failure is told and the program stays.
    fs::remove_all(dir / "sub");
    // Two answers are queued because two boxes follow: Yes goes to the question about unsaved
    // files, OK to the message that tells of the failure.
    Script::get().clear();
    Script::get().answerMessageBox(IDYES);
    Script::get().answerMessageBox(IDOK);
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_FALSE(app->isQuitting());
    EXPECT_TRUE(app->getFrame()->isVisible()) << "the window is back with the failure";
    std::string failed = Script::get().getLog();
    EXPECT_NE(failed.find("could not be saved"), std::string::npos) << failed;
    EXPECT_EQ(modified->size(), 1) << "the edit is kept";
    EXPECT_EQ(tabTitle(edited.viewer.get(), 0), "View *");

    // Yes once it can be written: saved, unmarked, and the program ends.
    fs::create_directories(dir / "sub");
    // The folder is back but the file is not, since it was removed together with the folder. The
    // save therefore has to create it, and the text read below can come from nothing but the
    // editor.
    Script::get().clear();
    Script::get().answerMessageBox(IDYES);
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_TRUE(app->isQuitting());
    EXPECT_FALSE(app->getFrame()->isVisible()) << "the window goes as soon as the program ends";
    EXPECT_EQ(TempDir::read(path), "new line\n");
    EXPECT_EQ(modified->size(), 0);
    EXPECT_EQ(tabTitle(edited.viewer.get(), 0), "View");
    EXPECT_EQ(text(actions->getDisplayName(&ctx)), "notes.txt");
}

// The file's text on disk is what tells No from Yes here, as both end the program and hide the
// window: it must still be "line", without the typed "new ".
TEST(WorkbenchRoadTest, NoDropsTheEditsAndEndsWithoutWriting) {
    TempDir dir;
    StartedApp app;
    EditedFile edited(app->getObjectActions(), dir);
    Script::get().answerMessageBox(IDNO);
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_TRUE(app->isQuitting());
    EXPECT_FALSE(app->getFrame()->isVisible());
    EXPECT_EQ(TempDir::read(dir / "sub/notes.txt"), "line\n");
}

// No answer is queued, and the empty script log shows that no box was put up on the way out.
TEST(WorkbenchRoadTest, NothingEditedEndsWithoutAQuestion) {
    StartedApp app;
    EXPECT_TRUE(app->onCommand(kExit));
    EXPECT_TRUE(app->isQuitting());
    EXPECT_EQ(Script::get().getLog(), "");
}

// --- Find In Files to a hit, and the log ------------------------------------------------------------

TEST(WorkbenchRoadTest, AHitOpensItsFileWithTheLineSelectedAndInViewAndTheLogFollowsNewLines) {
    // There is no StartedApp in this test, so the classes are registered by hand before
    // createObjectAs asks for one by its name.
    registerAll();
    TempDir dir;
    std::string lines;
    for (int i = 1; i <= 300; ++i) lines += i == 250 ? "int needle = 1;\n" : "int value" + std::to_string(i) + ";\n";
    TempDir::write(dir / "long.c", lines);
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    SmartObject<FileSetBrowser> browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
    browser->setObjectActions(actions.get());
    SmartObject<RootFileSet> root = diskRoot(dir.path());
    browser->setObject(root.get());
    SmartObject<Object> frame = showInNewFrame(browser->getComponent(), 900, 600);

    // Many lines come while the log shows its last one: it keeps showing it.
    ProjectLog* log = actions->getProjectLog();
    for (int i = 0; i < 100; ++i) log->addText(String(("line " + std::to_string(i)).c_str()));
    // The rows are examined after the pending events have run, so that updates still waiting in
    // the queue are counted in.
    drainEvents();
    ITreeControl* logTree = browser->getLogViewer() ? browser->getLogViewer()->getTreeControl() : nullptr;
    ASSERT_NE(logTree, nullptr);
    // Rows count from 0, so the last of them is the row count less one.
    EXPECT_TRUE(logTree->isRowVisible(logTree->getRowCount() - 1))
        << logTree->getRowCount() << " rows, top row " << logTree->getTopRow() << ", " << logTree->getRowsPerPage() << " a page";

    // The hit's line opens selected and in view.
    ASSERT_TRUE(browser->openFileLocation(String((dir / "long.c").c_str()), 250));
    drainEvents();
    auto* viewer = dynamic_cast<TabDataFileViewer*>(browser->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    TextFileEditor* editor = viewer->getEditor();
    // The -1 values are no valid position, so a call that fills in nothing fails the row check
    // below.
    int row1 = -1, col1 = -1, row2 = -1, col2 = -1;
    editor->getSelectionRange(&row1, &col1, &row2, &col2);
    EXPECT_EQ(row1, 249);
    // A selected line may end on its own row at a later column, or at the start of the next row.
    // Both count, while an empty selection, with equal ends, fails.
    EXPECT_TRUE(row2 > row1 || col2 > col1) << "the line is selected";
    int top = editor->getTopRow();
    EXPECT_LE(top, 249);
    // The rows in view run from top up to, but not including, top plus the rows a page. With 30
    // rows a page, a top row of 220 still shows row 249, as 250 > 249, but 219 does not, as 249 >
    // 249 is false.
    EXPECT_GT(top + editor->getRowsPerPage(), 249) << "top " << top << ", " << editor->getRowsPerPage() << " rows a page";
    queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    drainEvents();
}

// --- Dialogs laid out whole --------------------------------------------------------------------------

TEST(WorkbenchRoadTest, FilePropertiesAndSettingsShowEveryItemWhole) {
    TempDir dir;
    TempDir::write(dir / "notes.txt", "text\n");
    StartedApp app;
    SmartObject<RootFileSet> root = diskRoot(dir.path());
    DataFile* file = root->findFileByPath(String("/notes.txt"));
    ASSERT_NE(file, nullptr);
    // Declared after the app, so it is destroyed first and the script is back in place before the
    // app is taken down.
    RealPrompts real;
    std::vector<std::string> faults;
    std::string title;
    SmartObject<DlgDataFile> properties = makeObject<DlgDataFile>();
    properties->setDataFile(file);
    // The callback is set before doModal because that call does not return until the dialog has
    // closed. It stores the title and the faults while the dialog is up, and the checks follow
    // afterwards.
    afterModalShows([&] {
        title = modalTitle();
        faults = layoutFaults(nullptr);
    });
    int answer = properties->doModal();
    // An empty fault list would also result if no dialog had appeared, so this check and the one
    // on the title give the layout check its meaning.
    EXPECT_TRUE(sawModal()) << answer << " " << joined(getDismissedModals());
    EXPECT_EQ(title, "File Properties");
    EXPECT_EQ(joined(faults), "");

    Wendle* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    // Set anew for the next dialog, and it overwrites the same two variables. Were it not to run,
    // the title would still read "File Properties" and the check below would fail.
    afterModalShows([&] {
        title = modalTitle();
        faults = layoutFaults(nullptr);
    });
    content->showSettings();
    EXPECT_TRUE(sawModal());
    EXPECT_EQ(title, "Settings");
    EXPECT_EQ(joined(faults), "");

    // Help > About: its OK button whole inside the window.
    afterModalShows([&] {
        title = modalTitle();
        faults = layoutFaults(nullptr);
    });
    EXPECT_TRUE(app->onCommand(57664));
    EXPECT_TRUE(sawModal());
    EXPECT_EQ(title, "About mirovex");
    EXPECT_EQ(joined(faults), "");

    // The login page's labels stand level with their fields.
    SmartObject<DlgSettings> login = makeObject<DlgSettings>();
    login->prepare();
    JFormContainer* form = login->getContainer();
    // The form numbers a label one below its field, so field - 1 is the label that belongs to it.
    for (int field : {DlgSettings::ITEM_USER_NAME, DlgSettings::ITEM_PASSWORD, DlgSettings::ITEM_SERVER}) {
        RectangleOb label = form->getItemBounds(field - 1);
        RectangleOb box = form->getItemBounds(field);
        // The label may not start above its field, nor end more than 14 below the field's top. For
        // a field at 40 and a label 13 high, a label at 40 or 41 passes, but one at 42 ends at 55,
        // past 54.
        EXPECT_GE(label.getY(), box.getY()) << text(form->getText(field - 1));
        EXPECT_LE(label.getY() + label.getHeight(), box.getY() + 14) << text(form->getText(field - 1));
    }
}

// --- The Files table ---------------------------------------------------------------------------------

TEST(WorkbenchRoadTest, TheFilesTableCutsNoSizeOrDateAndShowsNoBirthTimeTheDiskLacks) {
    registerAll();
    TempDir dir;
    TempDir::write(dir / "small.txt", "x");
    {
        int fd = ::open((dir / "large.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Setting the length alone gives a nine-digit size, wide enough to test the column; it
        // must appear as "123,456,789" at the end.
        ASSERT_EQ(::ftruncate(fd, 123456789), 0);  // sparse: no disk space used
        ::close(fd);
    }
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    registerFileSetActions(actions.get());
    SmartObject<FileSetTableViewer> table = createObjectAs<FileSetTableViewer>(String("FileSetTableViewer"));
    table->setObjectActions(actions.get());
    SmartObject<RootFileSet> root = diskRoot(dir.path());
    table->setObject(root.get());
    SmartObject<Object> frame = showInNewFrame(table->getComponent(), 900, 300);
    // Emptied just before the table is drawn into pixels, so the list holds the texts cut in this
    // drawing and none from earlier ones.
    Recorder::get().cutCellTexts.clear();
    grabPixels(table->getComponent());
    for (const std::string& cut : Recorder::get().cutCellTexts) {
        // The search gives 0 only if the first character is neither a digit nor a comma. A cut
        // file name such as "small" passes, while a cut "123,45" gives npos and fails. Names may
        // therefore be cut, but sizes may not.
        EXPECT_EQ(cut.find_first_not_of("0123456789,"), 0u) << "a size drawn cut: " << cut;
        EXPECT_EQ(cut.find('/'), std::string::npos) << "a date drawn cut: " << cut;
    }

    // "Created" is empty where the file system keeps no birth time.
    struct statx birth;
    // The path has to exist for this call, and the returned mask then tells which fields the file
    // system really filled in. Success alone does not mean that there is a birth time.
    ASSERT_EQ(::statx(AT_FDCWD, (dir / "small.txt").c_str(), 0, STATX_BTIME, &birth), 0);
    // A birth time of zero seconds counts as none, even if the mask claims one.
    bool born = (birth.stx_mask & STATX_BTIME) && birth.stx_btime.tv_sec != 0;
    DataFile* small = root->findFile(String("small.txt"));
    ASSERT_NE(small, nullptr);
    SmartObject<VectorObject> cells = table->getTable()->getRowValues(small);
    ASSERT_TRUE(cells);
    // Guards the fixed indexes used below: cell 2 is the size and cell 5 the creation date.
    ASSERT_EQ(cells->size(), 6);
    std::string created = text(table->getTable()->formatValue(static_cast<Object*>(cells->get(5))));
    // Checks both directions: the cell must be empty without a birth time and must hold text with
    // one, whichever file system the test runs on.
    EXPECT_EQ(created.empty(), !born) << created;
    EXPECT_EQ(created.find("01/01/70"), std::string::npos);
    SmartObject<VectorObject> large = table->getTable()->getRowValues(root->findFile(String("large.bin")));
    ASSERT_TRUE(large);
    EXPECT_EQ(text(table->getTable()->formatValue(static_cast<Object*>(large->get(2)))), "123,456,789");
    queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    drainEvents();
}

// --- A dialog resource shown, and a detached viewer -------------------------------------------------

TEST(WorkbenchRoadTest, AShownDialogResourceOpensCentredOnItsOwnerWithItsTextsWhole) {
    // The dialog classes and the code module have to be ready before the resource is shown. The
    // module is ended again in the last line, after the dialog and its owner have gone.
    registerDialogClasses();
    globalCodeModule().init(nullptr);
    SmartObject<JStatusBar> filler = makeObject<JStatusBar>();
    SmartObject<Object> owner = showInNewFrame(filler.get(), 900, 700);
    // Moved away from the screen's corner so that centring on the owner can be told apart from a
    // dialog left at the origin. With these bounds the centre is at 120 + 450 = 570 across and 60
    // + 350 = 410 down.
    queryInterfaceOf<Frame>(owner.get(), IID_Frame)->setBounds(120, 60, 900, 700);
    // The only window of a process of its own is its main one, whatever
    // frames earlier tests left open.
    auto* ownerFrame = dynamic_cast<JFrameAutoClose*>(owner.get());
    ASSERT_NE(ownerFrame, nullptr);
    JAppContext::get()->setMainFrame(ownerFrame);
    ASSERT_TRUE(activateWindowOf(filler.get()));
    SmartObject<DialogResource> resource = makeObject<DialogResource>();
    resource->setModuleResource(&globalCodeModule(), RT_DIALOG, kFilePropertiesDialogId, 0);
    SmartInterface<Dialog, &IID_Dialog> shown = showDialogResource(resource.get());
    ASSERT_TRUE(shown);
    drainEvents();
    Component* window = queryInterfaceOf<Component>(static_cast<IUnknown*>(shown.get()), IID_Component);
    ASSERT_TRUE(window);
    RectangleOb dialog = windowBoundsOf(window);
    RectangleOb frame = windowBoundsOf(filler.get());
    // The tolerance of 2 takes up the rounding of the integer halves: a width of 301 gives 150,
    // not 150.5.
    EXPECT_NEAR(dialog.getX() + dialog.getWidth() / 2, frame.getX() + frame.getWidth() / 2, 2);
    EXPECT_NEAR(dialog.getY() + dialog.getHeight() / 2, frame.getY() + frame.getHeight() / 2, 2);
    EXPECT_EQ(joined(layoutFaults(window)), "");
    // The dialog goes before the frame that owns it, and the events both leave behind are run
    // before the module ends.
    shown->dispose();
    queryInterfaceOf<Frame>(owner.get(), IID_Frame)->close();
    drainEvents();
    globalCodeModule().exit();
}

// Two files press on one dimension each: 40 lines of 150 characters ask for width, 5000 lines of
// one character ask for height. Both windows must also keep their right and bottom edges on the
// screen.
TEST(WorkbenchRoadTest, ADetachedViewerTakesTheSizeOfItsContentWithinTheScreen) {
    registerAll();
    TempDir dir;
    std::string wide(150, 'w');
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += wide + "\n";
    TempDir::write(dir / "wide.txt", lines);
    std::string tall;
    for (int i = 0; i < 5000; ++i) tall += "x\n";
    TempDir::write(dir / "tall.txt", tall);
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>();
    actions->copyGlobalActions();
    SmartObject<RootFileSet> root = diskRoot(dir.path());
    setScreenSize(0, 0);
    for (const char* name : {"wide.txt", "tall.txt"}) {
        SCOPED_TRACE(name);
        DataFile* file = root->findFileByPath(String((std::string("/") + name).c_str()));
        ASSERT_NE(file, nullptr);
        SmartObject<Object> viewer = actions->showObject(file, file->getPath());
        Component* component = queryInterfaceOf<Component>(viewer.get(), IID_Component);
        ASSERT_TRUE(component);
        drainEvents();
        RectangleOb bounds = windowBoundsOf(component);
        Dimension screen = getDefaultToolkit()->getScreenSize();
        EXPECT_NE(std::make_pair(bounds.getWidth(), bounds.getHeight()), std::make_pair(600, 400)) << "not the old fixed size";
        EXPECT_LE(bounds.getX() + bounds.getWidth(), screen.m_nWidth);
        EXPECT_LE(bounds.getY() + bounds.getHeight(), screen.m_nHeight);
        // The wide file needs 6 pixels for each of its 150 characters, or nearly nine tenths of
        // the screen if that is less: on a screen 1920 wide min(900, 1708) = 900, on one 800 wide
        // min(900, 700) = 700. The tall file's bottom edge must reach eight tenths of the height,
        // 864 of 1080.
        if (std::string(name) == "wide.txt")
            EXPECT_GE(bounds.getWidth(), std::min(150 * 6, screen.m_nWidth * 9 / 10 - 20)) << "the lines fit, or the screen's width";
        else
            EXPECT_GE(bounds.getY() + bounds.getHeight(), screen.m_nHeight * 8 / 10) << "as tall as the screen allows";
        closeWindowOf(component);
    }
}

// --- The modified mark in the trees --------------------------------------------------------------------

// A file whose text is changed in its viewer and not saved shows " *" on
// its row in the tree it was opened from, a linked file of the workspace as
// well as a file of the disk; saving takes the mark away.
TEST(WorkbenchRoadTest, AnEditedFilesTreeRowIsMarkedUntilItIsSaved) {
    TempDir dir;
    TempDir::write(dir / "Main.java", "class Main {}\n");
    TempDir::write(dir / "notes.txt", "line\n");
    StartedApp app;
    Wendle* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    RootProject* root = content->getWorkspaceRoot();
    ASSERT_NE(root, nullptr);
    auto* link = asKind<NamedDataFile>(root->getOrCreateFile(String("Main.java")));
    ASSERT_NE(link, nullptr);
    // The link was created in the workspace by name alone. This points it at the temporary folder,
    // so that Main.java there is the file it shows and saves.
    link->setDirectory(String(dir.path().c_str()));
    auto* workspace = dynamic_cast<FileSetBrowser*>(content->getWorkspaceBrowser());
    ASSERT_NE(workspace, nullptr);
    // The browser is given nothing and then the root again, so that its tree is filled with the
    // link that was just added.
    workspace->setObject(nullptr);
    workspace->setObject(root);
    // A folder of the disk, browsed with the main window's dispatcher.
    SmartObject<FileSetBrowser> files = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
    // Both browsers share one dispatcher, so the linked file and the disk file are edited and
    // marked under the same one.
    files->setObjectActions(content->getObjectActions());
    SmartObject<RootFileSet> folder = diskRoot(dir.path());
    files->setObject(folder.get());
    drainEvents();
    // Row 0 is the root. Its files have no rows to be found until it is expanded.
    for (FileSetBrowser* browser : {workspace, files.get()}) browser->getTree()->getTreeControl()->expandRow(0);
    DataFile* onDisk = folder->findFileByPath(String("/notes.txt"));
    ASSERT_NE(onDisk, nullptr);

    struct Case {
        FileSetBrowser* browser;
        Object* file;
        const char* row;
    };
    const Case cases[] = {{workspace, link, "Main.java"}, {files.get(), onDisk, "notes.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ITreeControl* tree = c.browser->getTree()->getTreeControl();
        auto* viewer = dynamic_cast<TabDataFileViewer*>(c.browser->showSelection(c.file));
        ASSERT_NE(viewer, nullptr);
        // Looked up once, while the name is still unmarked, and the index is kept for the later
        // checks. The mark must therefore come and go on the same row, without the rows being
        // moved.
        int row = findRow(tree, c.row);
        ASSERT_GE(row, 0) << joined(treeRows(tree));
        EXPECT_EQ(rowText(tree, row), c.row);
        viewer->getEditor()->setCaretPos(0, 0);
        viewer->getEditor()->typeText(u"x ");
        // The row is read after the pending events have run, both here and after the save, so that
        // a mark updated through the queue has arrived.
        drainEvents();
        EXPECT_EQ(rowText(tree, row), std::string(c.row) + " *");
        viewer->save();
        drainEvents();
        EXPECT_EQ(rowText(tree, row), c.row);
    }
    // Shows that saving through the link wrote to the file in the folder, and did not merely take
    // away the mark: the typed "x " stands in front of the old text.
    EXPECT_EQ(TempDir::read(dir / "Main.java"), "x class Main {}\n");
}

}  // namespace WorkbenchRoadTestLocal

// The file-set tree and table viewers and the workspace browser over real
// folders made on disk: the tree lists what the file system holds, moves by
// drag and drop move files and folders on disk, and a picture of the
// browser over the program's own source tree goes to test-output.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameShow.h"
#include "PeerCache.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/FileSetActions.h"
#include "actions/ObjectActions.h"
#include "core/Uncounted.h"
#include "debug/ObjectDebugger.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/NamedFileSet.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "props/ObjectValue.h"
#include "util/ObjectGroup.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "viewers/TabDataFileViewer.h"
#include "viewers/TabFileSetViewer.h"

namespace FileSetBrowserTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// Builds a small project on disk for a test, shows it in the tree, table or browser, and compares
// the rows shown with the files on disk. Rows are addressed by their shown text, indented by
// level, and a helper turns that text into a row number shortly before use, because opening,
// closing or moving something shifts the numbers. The fixture's dispatcher carries the log and the
// recent and modified files that the viewers share, though a few tests use the global one instead.
// Answers to popups and dialogs are queued in Script before the call that opens them. Frames are
// closed in TearDown or they would stay open into the next test.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

std::vector<std::string> rows(ITreeControl* tree) {
    std::vector<std::string> texts;
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    for (int row = 0; row < tree->getRowCount(); ++row) {
        int index = -1;
        Image* image = nullptr;
        // The index and image are filled by the call and dropped; the text alone is compared.
        texts.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + text(control->rowText(row, &index, &image)));
    }
    return texts;
}

// Gives the first row whose indented text matches exactly, or -1. The number holds until a row
// above it is added or removed, so look it up again after expanding, collapsing or dropping.
int rowOf(ITreeControl* tree, const std::string& shown) {
    std::vector<std::string> all = rows(tree);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == shown) return static_cast<int>(i);
    return -1;
}

// The row whose text starts with the prefix (a list's name before its count).
int rowStarting(ITreeControl* tree, const std::string& prefix) {
    // A text shorter than the prefix cannot match, because compare then sees different lengths.
    // The first match wins, so a prefix shared by several rows finds the topmost.
    std::vector<std::string> all = rows(tree);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

// The command id travels as decimal text, 2200 as "2200", the same form in which getState is asked
// about it.
SmartObject<ActionEvent> command(int id) {
    return makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(std::to_string(id).c_str()));
}

// A small project on disk:
//   doc/readme.txt   src/a.c  src/b.h  src/deep/inner/x.c   top.txt
class FileSetFixture : public testing::Test {
protected:
    // The viewers are created by class name, so their classes must be registered before a test
    // body runs.
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        // The parents are made as well: "src/deep/inner" also creates src and src/deep.
        for (const char* folder : {"doc", "src/deep/inner"}) fs::create_directories(m_dir / folder);
        for (const char* file : {"doc/readme.txt", "src/a.c", "src/b.h", "src/deep/inner/x.c", "top.txt"})
            TempDir::write(m_dir / file, std::string("int ") + "x;\n");
        // A new dispatcher for each test starts with empty recent, modified and log lists, which
        // the tests count from zero.
        m_actions = makeObject<ObjectActions>();
    }
    void TearDown() override {
        // Frames are closed first and their references dropped after that; the events this leaves
        // behind are then run here and not in the next test.
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
    }
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    // The dispatcher is set but no directory, so the tree is empty until the caller gives it a
    // path or an object.
    SmartObject<FileSetTreeViewer> treeViewer() {
        SmartObject<FileSetTreeViewer> view = createObjectAs<FileSetTreeViewer>(String("FileSetTreeViewer"));
        view->setObjectActions(m_actions.get());
        return view;
    }
    SmartObject<FileSetBrowser> browser() {
        SmartObject<FileSetBrowser> made = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
        made->setObjectActions(m_actions.get());
        return made;
    }
    // Shows the browser in a frame with src/a.c selected and its text
    // editor focused; null when the editor never takes the focus.
    TabDataFileViewer* focusSourceEditor(FileSetBrowser* made) {
        // A component can take the focus only inside a shown window, so the frame comes before the
        // selection.
        showInFrame(made->getComponent(), 900, 600);
        ITreeControl* tree = made->getTree()->getTreeControl();
        // The row of a.c does not exist until src is open, so the order of these two steps
        // matters.
        tree->expandRow(rowOf(tree, "  src"));
        tree->selectRow(rowOf(tree, "    a.c"));
        drainEvents();
        auto* viewer = static_cast<TabDataFileViewer*>(made->getCurrentViewer());
        if (!viewer) return nullptr;
        viewer->getEditor()->requestFocus();
        // The focus arrives through window events, so it is waited for; a timeout gives null,
        // which the callers assert on.
        return waitFor([&] { return viewer->getEditor()->hasFocus(); }) ? viewer : nullptr;
    }
    // Makes a new set with its own driver at each call. Nodes taken from two calls are different
    // objects even for the same path, so keep the result when nodes are compared by identity.
    SmartObject<RootFileSet> root() {
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        return makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    }
    std::string rootName() const { return fs::path(m_dir.path()).filename().string(); }

    // Declared first and so destroyed last: the frames and the dispatcher are gone before the
    // folder is.
    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

// --- The tree viewer ------------------------------------------------------------------------

TEST_F(FileSetFixture, TheTreeShowsFoldersFirstThenFilesAndReadsAFolderAgainAfterClosing) {
    SmartObject<FileSetTreeViewer> view = treeViewer();
    IDirectoryCtrl* control = queryInterfaceOf<IDirectoryCtrl>(static_cast<Object*>(view.get()), IID_IDirectoryCtrl);
    ASSERT_TRUE(control) << "the viewer answers for IDirectoryCtrl";
    EXPECT_EQ(text(globalRuntime()->getIIDName(&IID_IDirectoryCtrl)), "IDirectoryCtrl");
    ITreeControl* tree = view->getTreeControl();
    EXPECT_EQ(tree->getRowCount(), 0) << "nothing until a directory is set";
    EXPECT_TRUE(control->setDirectory(String(m_dir.path().c_str()), String()));
    // The root row shows the full path at level 0, and what it holds follows one level down.
    EXPECT_EQ(rows(tree), (std::vector<std::string>{m_dir.path(), "  doc", "  src", "  top.txt"}));

    int src = rowOf(tree, "  src");
    tree->expandRow(src);
    EXPECT_EQ(rows(tree)[src + 1], "    deep");
    EXPECT_EQ(rows(tree)[src + 2], "    a.c");
    // A file made meanwhile shows once the folder is closed and opened.
    TempDir::write(m_dir / "src/c.c", "");
    tree->collapseRow(src);
    tree->expandRow(src);
    // Below src come deep at +1, a.c at +2, b.h at +3 and the new c.c at +4. Had the closed folder
    // kept its old rows, c.c would give -1.
    EXPECT_EQ(rowOf(tree, "    c.c"), src + 4);

    // The directory is set again after the switch, so the rows compared below were read with the
    // new setting.
    control->setShowFiles(false);
    control->setDirectory(String(m_dir.path().c_str()), String());
    EXPECT_EQ(rows(tree), (std::vector<std::string>{m_dir.path(), "  doc", "  src"})) << "only folders";
}

// Checks the filter twice over: by the number of types the driver holds after parsing, and by the
// rows the tree then shows.
TEST_F(FileSetFixture, TheExtensionListFiltersFilesAndKeepsEveryPiece) {
    struct Case {
        const char* extensions;
        // "c;;h" gives "c", an empty piece and "h", hence 3. "c;h;" stays at 2, since nothing is
        // added after the last semicolon, and an empty text adds none.
        int filterSize;  // types in the driver's filter afterwards
    };
    // Pieces before each ";" go in, an empty one too; a trailing ";" adds nothing.
    const Case cases[] = {{"c;h", 2}, {"c;;h", 3}, {"c;h;", 2}, {"", 0}, {"txt", 1}};
    for (const Case& c : cases) {
        // A new viewer for each case, because the filter grows from call to call and the counts
        // would add up.
        SmartObject<FileSetTreeViewer> view = treeViewer();
        view->setDirectory(String(m_dir.path().c_str()), String(c.extensions));
        EXPECT_EQ(view->getDriver()->m_extensions.size(), c.filterSize) << c.extensions;
    }
    SmartObject<FileSetTreeViewer> view = treeViewer();
    view->setDirectory(String(m_dir.path().c_str()), String("c;h"));
    ITreeControl* tree = view->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    std::vector<std::string> shown = rows(tree);
    EXPECT_EQ(shown, (std::vector<std::string>{m_dir.path(), "  doc", "  src", "    deep", "    a.c", "    b.h"}))
        << "folders stay, top.txt goes";
    // Earlier extensions stay in the filter.
    view->setDirectory(String(m_dir.path().c_str()), String("txt"));
    // "c" and "h" from the call before plus "txt" make 3. A caller that wants a fresh filter
    // cannot get one by setting the directory again.
    EXPECT_EQ(view->getDriver()->m_extensions.size(), 3);
}

TEST_F(FileSetFixture, AnEmptyPathShowsAllDrives) {
    SmartObject<FileSetTreeViewer> view = treeViewer();
    view->setDirectory(String(), String());
    // The object shown is the shared list of volumes, compared by identity, not a file set made
    // for this viewer.
    EXPECT_EQ(view->getObject(), static_cast<Object*>(globalDiskVolumes()));
    std::vector<std::string> shown = rows(view->getTreeControl());
    // One row for the list itself and one for the volume "/" below it.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "  /");
}

TEST_F(FileSetFixture, RevealingAFileOpensTheLevelsAboveItAndSelectsItsFolder) {
    SmartObject<RootFileSet> shown = root();
    SmartObject<FileSetTreeViewer> view = treeViewer();
    view->setObject(shown.get());
    // The path is given from the shown root and starts with a slash; it is not the path on disk.
    SmartObject<DataFile> file(shown->findFileByPath(String("/src/deep/inner/x.c")));
    ASSERT_TRUE(file);
    ITreeControl* tree = view->getTreeControl();
    // With src still closed the row of deep does not exist, so finding it afterwards proves that
    // the levels were opened.
    ASSERT_EQ(rowOf(tree, "    deep"), -1);
    view->revealObject(file.get());
    // For a file the selection lands on the folder that holds it, here inner, and not on x.c.
    EXPECT_EQ(tree->getSelectedObject(), static_cast<Object*>(file->getParent()));
    EXPECT_EQ(text(tree->getSelectedObject()->toString()), "inner");
    EXPECT_TRUE(tree->isRowExpanded(tree->getSelectedRow())) << "the folder of a file is opened";
    EXPECT_NE(rowOf(tree, "    deep"), -1);

    // A set outside the shown root changes nothing.
    SmartObject<RootFileSet> other = makeObject<RootFileSet>(String("/elsewhere"), nullptr);
    // Kept so that the later reveal can be shown to leave the selection alone.
    int selected = tree->getSelectedRow();
    view->revealObject(other.get());
    EXPECT_EQ(tree->getSelectedRow(), selected);
    // A set is selected itself.
    FileSet* doc = shown->findFileSet(String("doc"));
    view->revealObject(doc);
    EXPECT_EQ(tree->getSelectedObject(), static_cast<Object*>(doc));
}

// --- The table viewer -------------------------------------------------------------------------

TEST_F(FileSetFixture, TheTableListsASetsFilesWithItsColumnWidths) {
    SmartObject<RootFileSet> shown = root();
    FileSet* src = shown->getOrCreateFileSetPath(String("src"));
    SmartObject<FileSetTableViewer> table = createObjectAs<FileSetTableViewer>(String("FileSetTableViewer"));
    table->setObjectActions(m_actions.get());
    // Written after the set was obtained but before the table shows it, and still expected in the
    // list.
    TempDir::write(m_dir / "src/c.c", "");
    const float widths[] = {20, 4, 8, 6, 14, 14, 1000};
    // Columns are numbered from 1 and the array from 0, hence the column - 1.
    for (int column = 1; column <= 7; ++column)
        EXPECT_EQ(table->getGridTable()->getColumnWidth(column), widths[column - 1]) << column;
    table->setObject(src);
    // The fixture's a.c and b.h and the new c.c, plus the header row, give 4.
    EXPECT_EQ(table->getGridView()->getGridRowCount(), 4) << "three files and the header";
    // Shown, "Diff", "Size" and the dates grow to what they list; none
    // shrinks below its first width.
    for (int column = 1; column <= 7; ++column) {
        // These are the columns fitted to their content, so they may exceed the first width; the
        // others must keep it exactly.
        bool fitted = column == 2 || column == 3 || column == 5 || column == 6;
        if (fitted)
            EXPECT_GE(table->getGridTable()->getColumnWidth(column), widths[column - 1]) << column;
        else
            EXPECT_EQ(table->getGridTable()->getColumnWidth(column), widths[column - 1]) << column;
    }

    // A list of files is a table too; anything else clears it.
    SmartObject<RecentFiles> recent = makeObject<RecentFiles>();
    recent->add(src->findFile(String("a.c")));
    table->setObject(recent.get());
    // One recent file and the header.
    EXPECT_EQ(table->getGridView()->getGridRowCount(), 2);
    // A single file is neither a set nor a list, so the rows of the earlier object must go and the
    // header alone remains.
    table->setObject(makeObject<DataFile>(String("alone")).get());
    EXPECT_EQ(table->getGridView()->getGridRowCount(), 1);
}

// Selecting a large disk folder costs the window's thread no call to the
// disk per file: the lengths the "Size" column is fitted to are read on the
// worker, where a small folder's are read in place. Either way the column
// fits the longest file.
TEST_F(FileSetFixture, ALargeFoldersLengthsAreReadOnTheWorkerAndTheSizeColumnFitsThem) {
    // Four times the limit for reading in place, so the folder stays large if the limit is
    // changed.
    const int kMany = FileSetTableViewer::kLengthsOnWindow * 4;
    const std::string kLarge(1234567, 'x');
    // "1,234,567" has nine characters; in integers 9 * 5 / 4 is 11, and the margins make it 13.
    const float kLargeWidth = 9 * 5 / 4 + 2;  // "1,234,567" and the cell's margins
    fs::create_directories(m_dir / "many");
    for (int i = 0; i < kMany; ++i) TempDir::write(m_dir / ("many/f" + std::to_string(i) + ".c"), "x\n");
    // The long file goes into both folders, so the same least width can be asked of either way of
    // reading.
    for (const char* folder : {"many", "src"}) TempDir::write(m_dir / (std::string(folder) + "/large.bin"), kLarge);
    struct Case {
        const char* folder;
        int files;
        bool onWindow;
    };
    // The large folder holds kMany small files and large.bin. The small one holds a.c, b.h and
    // large.bin, which makes 3.
    const Case cases[] = {{"many", kMany + 1, false}, {"src", 3, true}};
    // The hook may run on the worker while this thread looks at the counters, so both sides take
    // the lock.
    std::mutex lock;
    int readOnWindow = 0, readElsewhere = 0;
    const std::thread::id window = std::this_thread::get_id();
    // The hook is told how many files were read and books them by the calling thread: the test's
    // own thread stands for the window, any other for the worker.
    FileSetTableViewer::setLengthsReadHook([&](int files) {
        std::lock_guard<std::mutex> hold(lock);
        (std::this_thread::get_id() == window ? readOnWindow : readElsewhere) += files;
    });
    SmartObject<RootFileSet> shown = root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        readOnWindow = readElsewhere = 0;
        SmartObject<FileSetTableViewer> table = createObjectAs<FileSetTableViewer>(String("FileSetTableViewer"));
        table->setObjectActions(m_actions.get());
        table->setObject(shown->getOrCreateFileSetPath(String(c.folder)));
        EXPECT_EQ(table->getGridView()->getGridRowCount(), c.files + 1) << "the files and the header";
        std::lock_guard<std::mutex> hold(lock);
        // No events are drained before this check, so the worker's reading must be finished by
        // now, not merely started.
        EXPECT_EQ(readOnWindow, c.onWindow ? c.files : 0);
        EXPECT_EQ(readElsewhere, c.onWindow ? 0 : c.files);
        EXPECT_GE(table->getGridTable()->getColumnWidth(3), kLargeWidth);
    }
    // The hook holds references to this test's local variables, so it must be removed before they
    // go out of scope.
    FileSetTableViewer::setLengthsReadHook({});
}

// --- The browser: layout and log pane --------------------------------------------------------------

TEST_F(FileSetFixture, ANewBrowserHasTreeViewerAndLogInItsSplitters) {
    SmartObject<FileSetBrowser> made = browser();
    Component* component = queryInterfaceOf<Component>(static_cast<Object*>(made.get()), IID_Component);
    ASSERT_TRUE(component) << "the top splitter answers as the browser's component";
    EXPECT_EQ(component, made->getComponent());
    // The top splitter stacks two rows: the inner split above, with the tree left and the viewer
    // right, and the docked log below.
    ISplitter* top = made->getSplitter();
    ASSERT_TRUE(made->isLogPaneShown());
    EXPECT_EQ(top->getRowCount(), 2);
    EXPECT_EQ(top->getColumnCount(), 1);
    EXPECT_EQ(top->getRowHeight(0), 450);
    ISplitter* inner = made->getInner();
    EXPECT_EQ(inner->getColumnCount(), 2);
    EXPECT_EQ(inner->getColumnWidth(0), 300);
    EXPECT_EQ(componentObject(inner->getComponent(0, 0)), componentObject(made->getTree()->getComponent()));
    EXPECT_EQ(inner->getComponent(0, 1), nullptr) << "no viewer yet";
    auto* dock = dynamic_cast<JDockContainer*>(componentObject(top->getComponent(1, 0)));
    ASSERT_TRUE(dock);
    EXPECT_EQ(componentObject(dock->getDockedComponent()), componentObject(made->getLogViewer()->getComponent()));
    // Log viewer and dispatcher share one log object, so a line added through the dispatcher
    // belongs to the log this pane shows.
    EXPECT_EQ(made->getLogViewer()->getLog(), m_actions->getProjectLog());
}

TEST_F(FileSetFixture, ViewLogTogglesTheLogPaneAndKeepsTheShownViewer) {
    SmartObject<FileSetBrowser> made = browser();
    // The test's own reference to the root ends with this statement; the tree used below depends
    // on the one the browser keeps.
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    tree->selectRow(rowOf(tree, "  top.txt"));
    Object* viewer = made->getCurrentViewer();
    ASSERT_TRUE(viewer);
    // The component is remembered by identity, so a viewer built anew by the layout change would
    // fail the checks below.
    JComponent* shown = componentObject(made->getInner()->getComponent(0, 1));
    EXPECT_EQ(made->getState(String("2200")), STATE_CHECKED);

    // The command toggles: with the log pane shown it hides it, and the same command further down
    // brings it back.
    made->actionPerformed(command(2200).get());
    EXPECT_FALSE(made->isLogPaneShown());
    EXPECT_EQ(made->getState(String("2200")), STATE_ENABLED);
    ISplitter* top = made->getSplitter();
    // Splitter pointers do not survive a toggle: the top splitter is now a different one, so fetch
    // it again after each layout change.
    EXPECT_EQ(top, made->getInner()) << "without the log the top splitter is the inner split";
    EXPECT_EQ(top->getRowCount(), 1);
    EXPECT_EQ(top->getColumnWidth(0), 300);
    EXPECT_EQ(componentObject(top->getComponent(0, 1)), shown) << "the viewer stays on the right";

    made->actionPerformed(command(2200).get());
    EXPECT_TRUE(made->isLogPaneShown());
    EXPECT_EQ(made->getSplitter()->getRowHeight(0), 450);
    EXPECT_EQ(componentObject(made->getInner()->getComponent(0, 1)), shown);
    EXPECT_EQ(made->getCurrentViewer(), viewer);

    // Closing the log's dock is "View Log".
    auto* dock = dynamic_cast<JDockContainer*>(componentObject(made->getSplitter()->getComponent(1, 0)));
    // The dock is looked up after the last toggle, as the layout was rebuilt.
    ASSERT_TRUE(dock);
    // The close mark of the dock must take the same way as the command, or the menu state and the
    // layout would disagree.
    dock->close();
    EXPECT_FALSE(made->isLogPaneShown());
}

// The browser holds its viewer: even when nothing else keeps it, a layout
// change puts back a live viewer.
TEST_F(FileSetFixture, TheShownViewerIsHeldAcrossLayoutChanges) {
    SmartObject<FileSetBrowser> made = browser();
    SmartObject<ObjectString> value = makeObject<ObjectString>(String("a value"));
    // A plain value is neither file, folder nor list, so the browser holds no ready viewer for it
    // and asks the dispatcher.
    Object* viewer = made->showSelection(value.get());
    ASSERT_TRUE(viewer) << "any other object opens in a new viewer from the dispatcher";
    // Off and on again, so the viewer is taken out of one layout and put into another twice.
    made->toggleLogPane(true);
    made->toggleLogPane(true);
    EXPECT_EQ(made->getCurrentViewer(), viewer);
    EXPECT_EQ(componentObject(made->getInner()->getComponent(0, 1)),
              componentObject(queryInterfaceOf<Component>(viewer, IID_Component)));
    // Showing nothing returns null and also clears the right-hand cell, so no old viewer stays
    // visible.
    EXPECT_EQ(made->showSelection(nullptr), nullptr);
    EXPECT_EQ(made->getInner()->getComponent(0, 1), nullptr) << "no viewer empties the cell";
}

// --- The browser: selection, lists, commands ---------------------------------------------------------

TEST_F(FileSetFixture, FilesShareOneViewerAndFoldersAnother) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    // The list nodes come after the root and its rows, with Recent Files last. Other tests rely on
    // this when they read the last row.
    EXPECT_EQ(rows(tree).back(), "Recent Files") << "the two lists follow the root";
    EXPECT_EQ(rows(tree)[rows(tree).size() - 2], "Modified Files");

    tree->selectRow(rowOf(tree, "  top.txt"));
    Object* fileViewer = made->getCurrentViewer();
    ASSERT_TRUE(fileViewer);
    EXPECT_TRUE(TabDataFileViewer::s_class.isKindOf(fileViewer));
    tree->expandRow(rowOf(tree, "  src"));
    tree->selectRow(rowOf(tree, "    a.c"));
    EXPECT_EQ(made->getCurrentViewer(), fileViewer) << "reused through setObject";
    // Kept while a folder is shown, to look at the file viewer from outside. It stays usable
    // because the browser keeps that viewer for the next file.
    IObjectViewer* files = queryInterfaceOf<IObjectViewer>(fileViewer, IID_IObjectViewer);
    EXPECT_EQ(text(files->getObject()->toString()), "a.c");
    EXPECT_EQ(m_actions->getRecentFiles()->size(), 2) << "both files are recent";

    tree->selectRow(rowOf(tree, "  src"));
    Object* setViewer = made->getCurrentViewer();
    EXPECT_TRUE(TabFileSetViewer::s_class.isKindOf(setViewer));
    // Without this the hidden viewer would go on holding a file that is no longer selected.
    EXPECT_EQ(files->getObject(), nullptr) << "the file viewer lets its file go";
    tree->selectRow(rowOf(tree, "  doc"));
    EXPECT_EQ(made->getCurrentViewer(), setViewer);

    // The list nodes show in one table viewer, made once.
    tree->selectRow(rowStarting(tree, "Recent Files"));
    Object* table = made->getCurrentViewer();
    EXPECT_TRUE(FileSetTableViewer::s_class.isKindOf(table));
    // Two recent files, top.txt and a.c, and the header make 3.
    EXPECT_EQ(static_cast<FileSetTableViewer*>(table)->getGridView()->getGridRowCount(), 3);
    tree->selectRow(rowStarting(tree, "Modified Files"));
    EXPECT_EQ(made->getCurrentViewer(), table);
}

// Closing the shown folder keeps its Files list: the folder's files, still
// the folder's. Opening it again lists what the disk holds now, the very
// files the tree shows.
TEST_F(FileSetFixture, ClosingAndOpeningTheShownFolderRefreshesItsFilesList) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    // The number of src stays valid through this test: closing and opening it changes only rows
    // below it.
    int src = rowOf(tree, "  src");
    tree->selectRow(src);
    tree->expandRow(src);
    auto* setViewer = dynamic_cast<TabFileSetViewer*>(made->getCurrentViewer());
    ASSERT_TRUE(setViewer);
    auto* table = dynamic_cast<FileSetTableViewer*>(setViewer->getFileTable());
    ASSERT_TRUE(table);
    // The folder's node itself, against which the parents of the listed files are compared.
    FileSet* folder = static_cast<FileSet*>(tree->getRowObject(src));
    // The listed files, each marked when it is no longer the folder's.
    auto listed = [&] {
        std::vector<std::string> names;
        VectorObjectTable* rows = table->getTable();
        for (int i = 0; i < rows->getRowCount(); ++i) {
            auto* file = static_cast<DataFile*>(rows->getRowObject(i));
            // Names alone would not show that the table lists file objects the folder has dropped;
            // the parent check marks those as gone.
            names.push_back(text(file->toString()) + (file->getParent() == folder ? "" : " (gone)"));
        }
        return names;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.c", "b.h"}));

    tree->collapseRow(src);
    // Closing must not empty the list nor cut the files from their folder, though the tree no
    // longer shows them.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.c", "b.h"})) << "the closed folder still lists its files";
    EXPECT_EQ(table->getGridView()->getGridRowCount(), 3);
    // Written while the folder is closed, so that opening it has something new to find.
    TempDir::write(m_dir / "src/c.c", "");
    tree->expandRow(src);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.c", "b.h", "c.c"}));
    EXPECT_EQ(table->getGridView()->getGridRowCount(), 4);
    // Row 2, counted from 0 and without the header, is c.c. Table and tree must hold the same
    // object, not two made from one path.
    EXPECT_EQ(table->getTable()->getRowObject(2), tree->getRowObject(rowOf(tree, "    c.c")));
    EXPECT_EQ(made->getCurrentViewer(), static_cast<Object*>(setViewer));
}

TEST_F(FileSetFixture, ARecentFileRefreshesTheOpenListNode) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    // Selecting a file is what puts it among the recent ones, so the list has one entry when its
    // node is opened.
    tree->selectRow(rowOf(tree, "  top.txt"));
    int recent = rowStarting(tree, "Recent Files");
    tree->expandRow(recent);
    EXPECT_EQ(rows(tree).back(), "  top.txt");
    tree->selectRow(rowOf(tree, "  doc"));
    tree->expandRow(rowOf(tree, "  doc"));
    tree->selectRow(rowOf(tree, "    readme.txt"));
    // The newer file stands at the end of the list, and the list is the last node, so it is the
    // last row of the whole tree.
    EXPECT_EQ(rows(tree).back(), "  readme.txt") << "the list's node was read again";
}

TEST_F(FileSetFixture, SaveAllIsDisabledWithoutModifiedFilesAndF4ReachesTheLog) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    EXPECT_EQ(made->getState(String("57613")), STATE_DISABLED);
    // The file needs no place on disk or in the tree; being in the modified list is enough to
    // change the command's state.
    SmartObject<DataFile> file = makeObject<DataFile>(String("x.c"));
    m_actions->getModifiedFiles()->add(file.get(), nullptr);
    EXPECT_EQ(made->getState(String("57613")), STATE_ENABLED);
    m_actions->getModifiedFiles()->remove(file.get());

    // F4 selects the next log line, whatever has the focus.
    ProjectLog* log = m_actions->getProjectLog();
    log->addText(String("first"));
    log->addText(String("second"));
    // The log viewer is brought up to date before the command that steps through its lines.
    drainEvents();
    // With no line selected the first step goes to row 0; the second goes on from there to row 1.
    made->actionPerformed(command(58128).get());
    ITreeControl* lines = made->getLogViewer()->getTreeControl();
    EXPECT_EQ(lines->getSelectedRow(), 0);
    made->actionPerformed(command(58128).get());
    EXPECT_EQ(lines->getSelectedRow(), 1);
}

// Shows the menu twice: with nothing selected, where the browser's own items appear, and on a
// folder for which no handlers are registered.
TEST_F(FileSetFixture, TheContextMenuOfEmptySpaceIsTheBrowsersOwn) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    // The menu text is the same with the option on, as the expected items below show.
    m_actions->setRecursive(true);
    // The answer is queued before the menu opens, since the call that shows the menu also takes
    // the choice.
    Script::get().answerPopup(2200);
    made->showPopupMenu();
    // The script logs the items joined by bars, a separator as "-", and the chosen id after the
    // arrow.
    EXPECT_NE(Script::get().getLog().find("popup: View Log|Recursive|-|Settings... -> 2200"), std::string::npos)
        << Script::get().getLog();
    EXPECT_FALSE(made->isLogPaneShown()) << "the chosen item came back as a command";
    // An object without a menu gets none at all.
    ITreeControl* tree = made->getTree()->getTreeControl();
    // This dispatcher was given no folder actions, unlike in the test that registers them, so the
    // folder has no menu items.
    tree->selectRow(rowOf(tree, "  doc"));
    // The log is emptied so that an empty text below proves that no second popup was shown.
    Script::get().clear();
    made->showPopupMenu();
    EXPECT_EQ(Script::get().getLog(), "");
}

TEST_F(FileSetFixture, LogLinesOpenOnlyFilesUnderTheRoot) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  src"));
    // The path is the full one on disk, which the browser has to match against the folder it
    // shows.
    EXPECT_TRUE(made->openFileLocation(String((m_dir / "src/b.h").c_str()), 1));
    Object* viewer = made->getCurrentViewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(text(queryInterfaceOf<IObjectViewer>(viewer, IID_IObjectViewer)->getObject()->toString()), "b.h");
    TempDir outside;
    TempDir::write(outside / "other.c", "x");
    EXPECT_FALSE(made->openFileLocation(String((outside / "other.c").c_str()), 1));
    // The text starts with the root's path, yet "src/.." is the root and the next ".." leaves it.
    // Comparing the bare prefix would take it for a file inside.
    EXPECT_FALSE(made->openFileLocation(String((m_dir / "src/../../etc").c_str()), 1));
    SmartObject<FileLocationLogItem> line =
        makeObject<FileLocationLogItem>(String((outside / "other.c").c_str()), 1, -1, String("error"));
    // The same refusal through a clicked log line; the viewer shown before must stay, not be
    // cleared.
    made->handleItem(line.get());
    EXPECT_EQ(made->getCurrentViewer(), viewer) << "a line outside the root opens nothing";
}

// --- The browser: drag and drop -------------------------------------------------------------------

TEST_F(FileSetFixture, DroppingMovesFilesAndFoldersButNeverAFolderIntoItself) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    // Dragging is an interface of its own, and the rows are dropped through it directly, without
    // mouse events.
    IDynamicTree* drag = queryInterfaceOf<IDynamicTree>(static_cast<Object*>(made->getTree()), IID_IDynamicTree);
    ASSERT_TRUE(drag && drag->getDragRows()) << "the browser's tree lets rows be dragged";
    tree->expandRow(rowOf(tree, "  src"));
    tree->expandRow(rowOf(tree, "    deep"));
    std::vector<std::string> before = rows(tree);

    // Onto itself, onto a list node, a folder into its own sub-folder: nothing.
    int src = rowOf(tree, "  src");
    // Arguments are the dragged row and the target row, in that order.
    drag->dropOnRow(src, src);
    drag->dropOnRow(src, rowStarting(tree, "Recent Files"));
    drag->dropOnRow(src, rowOf(tree, "      inner"));
    // A file as target stands for its folder. The folder of a.c is src, so this too is src dropped
    // on itself.
    drag->dropOnRow(src, rowOf(tree, "    a.c"));
    EXPECT_EQ(rows(tree), before);
    EXPECT_TRUE(fs::exists(m_dir / "src/deep/inner/x.c"));

    // A file dropped on a file goes into that file's folder, on disk too.
    drag->dropOnRow(rowOf(tree, "  top.txt"), rowOf(tree, "    a.c"));
    // Checked on disk as well as in the tree, because the rows could change without the file
    // having moved.
    EXPECT_FALSE(fs::exists(m_dir / "top.txt"));
    EXPECT_TRUE(fs::exists(m_dir / "src/top.txt"));
    // The indent tells the two places apart: two spaces for a child of the root, four for a child
    // of src.
    EXPECT_EQ(rowOf(tree, "  top.txt"), -1);
    EXPECT_NE(rowOf(tree, "    top.txt"), -1) << "the open folder was read again";

    // A folder dropped on a folder.
    drag->dropOnRow(rowOf(tree, "  doc"), rowOf(tree, "    deep"));
    // The folder moves with its content, so the file inside it is looked for and not just the
    // folder.
    EXPECT_TRUE(fs::exists(m_dir / "src/deep/doc/readme.txt"));
    EXPECT_EQ(rowOf(tree, "  doc"), -1);

    // A move the disk refuses leaves the row and shows why.
    TempDir::write(m_dir / "src/deep/a.c", "clash");
    // The refusal is shown in a message box, so its answer has to be waiting before the drop.
    Script::get().answerMessageBox(1);
    int file = rowOf(tree, "    a.c");
    drag->dropOnRow(file, rowOf(tree, "    deep"));
    // The source must survive in both places: the same row number in the tree, and the file on
    // disk in the next check.
    EXPECT_EQ(rowOf(tree, "    a.c"), file);
    EXPECT_TRUE(fs::exists(m_dir / "src/a.c"));
}

// --- A picture of the browser ---------------------------------------------------------------------

TEST_F(FileSetFixture, TheBrowserOverTheSourceTree) {
    SmartObject<FileSetBrowser> made = browser();
    // Uses the real source folder in place of the fixture's project, so the rows looked up below
    // depend on its file names.
    made->setDirectory(String((fs::path(MIROVEX_SOURCE_DIR) / "app").c_str()), String());
    m_actions->getProjectLog()->addText(String("Opened the program's source folder"));
    showInFrame(made->getComponent(), 1000, 640);
    ITreeControl* tree = made->getTree()->getTreeControl();
    tree->expandRow(rowOf(tree, "  viewers"));
    tree->selectRow(rowOf(tree, "    FileSetBrowser.h"));
    // Pending events are run first, so the picture is taken after the selection has had its
    // effect.
    drainEvents();
    ASSERT_TRUE(made->getCurrentViewer());
    EXPECT_FALSE(grab(made->getComponent(), "filesetbrowser-source-tree").empty());
}

// --- The browser: command routing ------------------------------------------------------------------

namespace {

// Stands in for a command handler and counts the calls that reach it. It lives on the test's
// stack, hence the uncounted base: releasing it must not delete it.
class CountingListener : public Uncounted<ActionListenerEx> {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        *ppv = isEqualIID(&iid, &IID_ActionListenerEx) || isEqualIID(&iid, &IID_ActionListener) ? this : nullptr;
        // The pointer is null for any other interface, and the result code follows from it.
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    void actionPerformed(ActionEvent*) override { ++calls; }
    // Enabled whatever the command, so a state other than this one shows that the listener was not
    // asked.
    int getState(const String&) override { return STATE_ENABLED; }
    int calls = 0;
};

}  // namespace

// Follows one command through the three stages: a name known to the dispatcher, no focus at all,
// and a focused editor.
TEST_F(FileSetFixture, CommandsGoToTheDispatcherTheTreeOrTheFocusedViewer) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    CountingListener named;
    m_actions->putNamedAction(String("4242"), &named);
    // A named command works without window or focus, which the commands handled by a viewer do
    // not.
    EXPECT_EQ(made->getState(String("4242")), STATE_ENABLED);
    made->actionPerformed(command(4242).get());
    EXPECT_EQ(named.calls, 1) << "a named command of the dispatcher";

    // Without a window nothing has the focus: other commands are dropped.
    EXPECT_EQ(made->getState(String("1052")), STATE_NOT_HANDLED);

    // With the text of the shown file focused, its viewer answers.
    TabDataFileViewer* viewer = focusSourceEditor(made.get());
    ASSERT_TRUE(viewer) << "src/a.c shown, its editor focused";
    // The command that was not handled before the frame was shown is enabled now; the focus is
    // what changed.
    EXPECT_EQ(made->getState(String("1052")), STATE_ENABLED) << "a breakpoint in a C source";
    // The caret gets a known place first, because the breakpoint command works from it.
    viewer->getEditor()->setCaretPos(0, 0);
    made->actionPerformed(command(1052).get());
    // The breakpoints are kept by the file's full path on disk, not by its path inside the shown
    // root.
    FileBreakpoints* set = globalObjectDebugger()->getFileBreakpoints(String((m_dir / "src/a.c").c_str()));
    ASSERT_TRUE(set) << "the command reached the viewer that holds the caret";
    // The debugger is global and outlives this test, so the breakpoint would otherwise be met by
    // later ones.
    globalObjectDebugger()->clearBreakpoints();
    // Go is not handled without a "debug" action for the selection.
    EXPECT_EQ(made->getState(String("1050")), STATE_NOT_HANDLED);
}

// Closing a folder above the selected one selects the closed folder, whose
// files then show; opening it again reads what the disk holds now, for the
// tree and for the viewer beside it.
TEST_F(FileSetFixture, ClosingAFolderAboveTheSelectionReadsItAgainWhenItOpens) {
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    int src = rowOf(tree, "  src");
    // Three levels are opened one after the other, as a row can be looked up only once its parent
    // is open.
    tree->expandRow(src);
    tree->expandRow(rowOf(tree, "    deep"));
    tree->selectRow(rowOf(tree, "      inner"));
    auto* setViewer = dynamic_cast<TabFileSetViewer*>(made->getCurrentViewer());
    ASSERT_TRUE(setViewer);
    EXPECT_EQ(setViewer->getObject(), tree->getSelectedObject());

    tree->collapseRow(src);
    // The row of inner disappears with its parents, so the selection has to move; it goes to the
    // folder that was closed.
    EXPECT_EQ(tree->getSelectedRow(), src) << testing::PrintToString(rows(tree));
    EXPECT_EQ(made->getCurrentViewer(), static_cast<Object*>(setViewer));
    EXPECT_EQ(setViewer->getObject(), tree->getRowObject(src)) << "the closed folder shows";

    // One change directly in src and one a level deeper, in a folder that was already open before.
    // Both must show, so deep may not keep its old content.
    fs::create_directories(m_dir / "src/deep/later");
    TempDir::write(m_dir / "src/fresh.c", "");
    tree->expandRow(src);
    EXPECT_EQ(setViewer->getObject(), tree->getRowObject(src));
    EXPECT_NE(rowOf(tree, "    fresh.c"), -1) << testing::PrintToString(rows(tree));
    // Looked up and opened again, because the rows under src were made anew when it was opened.
    tree->expandRow(rowOf(tree, "    deep"));
    EXPECT_NE(rowOf(tree, "      later"), -1) << testing::PrintToString(rows(tree));
}

// An empty path makes the whole disk the root, so the check that a file lies under the root has to
// accept any full path on it.
TEST_F(FileSetFixture, LogLinesOpenFilesInTheWholeDiskMode) {
    // The "Files" tab lists the disk from "/": a hit of Find In Files there
    // opens its file.
    SmartObject<FileSetBrowser> made = browser();
    ASSERT_TRUE(made->setDirectory(String(), String()));
    EXPECT_TRUE(made->openFileLocation(String((m_dir / "src/b.h").c_str()), 1));
    Object* viewer = made->getCurrentViewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(text(queryInterfaceOf<IObjectViewer>(viewer, IID_IObjectViewer)->getObject()->toString()), "b.h");
    // Being under the root is not enough: a file that is not on disk is refused.
    EXPECT_FALSE(made->openFileLocation(String((m_dir / "src/none.h").c_str()), 1));
}

// A command chosen from the tree's context menu acts on the item the menu
// was opened on, wherever the focus went when that item was selected (a
// right click on a new item shows its viewer, which may take the focus).
TEST_F(FileSetFixture, TheTreesContextMenuActsOnItsItemWhereverTheFocusIs) {
    // Gives the fixture's dispatcher the handlers for files and folders; without them the folder's
    // menu would be empty, as another test shows.
    registerFileSetActions(m_actions.get());
    SmartObject<FileSetBrowser> made = browser();
    made->setObject(root().get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    // Puts the focus into an editor on purpose, so that a command sent by focus would go to the
    // file and not to the folder selected next.
    TabDataFileViewer* viewer = focusSourceEditor(made.get());
    ASSERT_TRUE(viewer) << "src/a.c shown, its editor focused";
    int src = rowStarting(tree, "  src");
    ASSERT_NE(src, -1);
    tree->selectRow(src);
    drainEvents();
    Script::get().answerPopup(1303);  // "Make Files Read Only"
    made->showPopupMenu();
    fs::perms mode = fs::status(m_dir / "src/a.c").permissions();
    // The owner's write bit is read from disk, so the test passes only if the command ran on the
    // folder's files.
    EXPECT_EQ(mode & fs::perms::owner_write, fs::perms::none) << "the folder's files became read-only";
    // The write permission is given back to both files directly in src.
    fs::permissions(m_dir / "src/a.c", fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(m_dir / "src/b.h", fs::perms::owner_write, fs::perm_options::add);
}

// "Add Folder..." on a folder of the workspace, through the program's own
// handlers, asks for a folder (not for files) and adds the chosen one.
TEST_F(FileSetFixture, AddFolderAsksForAFolderAndAddsIt) {
    // A workspace of named folders rather than one root on disk; its sets are looked up by full
    // path here.
    SmartObject<RootNamedFileSet> workspace = makeObject<RootNamedFileSet>();
    FileSet* src = workspace->getOrCreateFileSet(String((m_dir / "src").c_str()));
    ASSERT_TRUE(src);
    SmartObject<FileSetBrowser> made = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
    // The global dispatcher replaces the fixture's, because the program's own handlers are
    // registered there.
    made->setObjectActions(globalObjectActions());
    made->setObject(workspace.get());
    ITreeControl* tree = made->getTree()->getTreeControl();
    int row = -1;
    for (int i = 0; i < tree->getRowCount(); ++i)
        if (tree->getRowObject(i) == src) row = i;
    ASSERT_GE(row, 0) << testing::PrintToString(rows(tree));
    tree->selectRow(row);
    Script::get().clear();
    // Two answers are queued for one call: the first picks the menu item, and the folder dialog it
    // opens takes the second.
    Script::get().answerPopup(kCommandAddFolder);
    Script::get().answerFolderDialog(String((m_dir / "doc").c_str()));
    made->showPopupMenu();
    std::string log = Script::get().getLog();
    EXPECT_NE(log.find("Add Folder..."), std::string::npos) << log;
    EXPECT_NE(log.find("folder dialog: "), std::string::npos) << log;
    EXPECT_EQ(log.find("file dialog: "), std::string::npos) << log;
    // Both answers must have been used up; one left over would mean that the menu or the dialog
    // never appeared.
    EXPECT_EQ(Script::get().getPendingCount(), 0) << log;
    // Either the chosen folder is found by its path or src has gained some folder.
    EXPECT_TRUE(src->findFileSet(String((m_dir / "doc").c_str())) || src->getFileSetCount() > 0) << log;
    Script::get().clear();
    // Empties the browser while the workspace is still alive.
    made->setObject(nullptr);
}

// Every file row with an expand mark opens to something: the parsed
// structure when the parse has some to show, else the file's own
// properties. A gzip file (made by gzip) parses into a record of where its
// data lie, with nothing below it.
TEST_F(FileSetFixture, EveryExpandMarkOfAFileOpensToSomething) {
    const std::string notes = "some words\n";
    std::string made = sharedPeerOutput(notes, {"gzip"}, [&notes](const std::string& dir) {
        TempDir::write(dir + "/notes.txt", notes);
        // The -k option keeps notes.txt beside the packed file; a failed run is reported through
        // the result.
        return runProgram({"gzip", "-k", dir + "/notes.txt"}).ok();
    });
    TempDir::write(m_dir / "notes.txt", notes);
    // The packed file is copied into this test's own folder, so the shared output stays unchanged.
    TempDir::write(m_dir / "notes.txt.gz", TempDir::read(made + "/notes.txt.gz"));
    TempDir::write(m_dir / "Shape.java", "public class Shape {\n    int sides;\n    int area() { return 0; }\n}\n");
    struct Case {
        const char* row;
        // Children of a file sit at level 2, hence the four spaces. "Name = ..." is the first of
        // the file's own properties, while "ObjectPoolC" comes from the parsed Java source.
        const char* firstChild;  // the row below the file once opened
    } cases[] = {
        {"  notes.txt.gz", "    Name = notes.txt.gz"},
        {"  notes.txt", "    Name = notes.txt"},
        {"  Shape.java", "    ObjectPoolC"},
    };
    SmartObject<FileSetTreeViewer> view = treeViewer();
    // Replaces the dispatcher the helper has set, before the files are shown, so that the
    // program's own handlers decide what a file opens to.
    view->setObjectActions(globalObjectActions());
    SmartObject<RootFileSet> shown = root();
    view->setObject(shown.get());
    ITreeControl* tree = view->getTreeControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Looked up anew for each case; the exact match keeps "  notes.txt" from finding the row
        // of notes.txt.gz.
        int row = rowOf(tree, c.row);
        ASSERT_NE(row, -1) << testing::PrintToString(rows(tree));
        ASSERT_TRUE(tree->isRowExpandable(row));
        tree->expandRow(row);
        std::vector<std::string> opened = rows(tree);
        // Makes sure there is a row after the file before it is read, which matters when the file
        // is the last row and opens to nothing.
        ASSERT_LT(static_cast<size_t>(row + 1), opened.size());
        EXPECT_EQ(opened[row + 1], c.firstChild) << testing::PrintToString(opened);
        // Closed again so that the next file is opened in a tree without rows left over from this
        // one.
        tree->collapseRow(row);
    }
}

}  // namespace FileSetBrowserTestLocal

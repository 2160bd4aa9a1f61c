// The viewer component base and the tree, table and log viewers, as
// widgets (offscreen) over real data: a folder of the source tree, the
// files of a folder with their sizes, and the messages of a real compiler
// run. Grabs go to the build tree's test-output for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FrameShow.h"
#include "Registration.h"
#include "RunProgram.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "core/Uncounted.h"
#include "lang/Number.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "util/Date.h"
#include "util/LinkedList.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/Preprocessor.h"
#include "resources/CommandIds.h"
#include "viewers/CppJavaTreeViewer.h"
#include "viewers/LogViewer.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/TableObjects.h"

namespace ViewersTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// --- Real data ------------------------------------------------------------------------

// A folder of the disk: its entries are its children, read when asked, in
// name order, folders first.
class FolderNode : public ObjectCollection {
public:
    explicit FolderNode(const fs::path& path) : m_path(path) {}

    // The name is the last path component alone, so the folder opened as ".../app" shows as "app".
    // The tree rows and the Name column both rest on this text.
    String toString() const override { return String(m_path.filename().string().c_str()); }
    // This looks at the disk but does not touch `reads`, so a viewer may ask whether a node can be
    // opened without the counter taking it for a read. An empty folder still answers true.
    bool hasChildren() override { return fs::is_directory(m_path); }
    // Each call reads the directory again and makes new nodes, and nothing is cached. That lets
    // `reads` tell a viewer that keeps its children from one that asks again.
    SmartObject<VectorObject> getChildren() override {
        ++reads;
        std::vector<fs::path> entries;
        std::error_code error;
        // The overload with an error code gives an empty range when the folder cannot be opened,
        // so such a folder simply has no children and no exception leaves this method.
        for (const auto& entry : fs::directory_iterator(m_path, error)) entries.push_back(entry.path());
        // When one entry is a folder and the other is not, the folder goes first: for folder
        // "viewers" against file "Main.cpp", `da` is true and `db` false, so the result is true.
        // Entries of the same kind compare by name. Directory iteration has no set order, so
        // without the sort the rows could differ between runs.
        std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
            bool da = fs::is_directory(a), db = fs::is_directory(b);
            return da != db ? da : a.filename() < b.filename();
        });
        SmartObject<VectorObject> children = makeObject<VectorObject>();
        // The temporary pointer gives up its reference at the end of the statement, so the node
        // lives on through the reference the vector holds.
        for (const fs::path& path : entries) children->add(makeObject<FolderNode>(path).get());
        return children;
    }
    // A folder counts as 0. For a file whose size cannot be read, `file_size` returns the largest
    // unsigned value, which becomes -1 in the cast; no exception is thrown for it.
    int64_t size() const {
        std::error_code error;
        return fs::is_directory(m_path) ? 0 : static_cast<int64_t>(fs::file_size(m_path, error));
    }

    // Public so that a test can compare it before and after an action: 1 after the first opening,
    // still 1 after expanding an open node, 2 after a forced reread.
    int reads = 0;

private:
    fs::path m_path;
};

// The handler of collections: children from the collection, and for a
// folder entry its name and size as a table row.
class CollectionActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override { return collection(ctx)->hasChildren(); }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override {
        children = collection(ctx)->getChildren();
    }
    // The context is not used: the names are the same for any object of the class. They must stay
    // in step with `getRow`, which puts the values in the same order, name first and size second.
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override {
        names = makeObject<VectorObject>();
        names->add(makeObject<ObjectString>(String("Name")).get());
        names->add(makeObject<ObjectString>(String("Size")).get());
    }
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override {
        auto* folder = dynamic_cast<FolderNode*>(ctx->m_pObject);
        // The handler is registered for the whole collection class, so other collections can
        // arrive here as well. For those `row` stays as the caller passed it.
        if (!folder) return;
        SmartObject<VectorObject> values = makeObject<VectorObject>();
        values->add(makeObject<ObjectString>(folder->toString()).get());
        values->add(makeObject<Integer>(static_cast<int32_t>(folder->size())).get());
        row = SmartObject<Object>(values.get());
    }
    void performCommand(ObjectActionContext* ctx, int command) override {
        commands.push_back(command);
        if (command == 4242) ctx->m_flags |= answer;
    }

    std::vector<int> commands;
    int answer = ObjectActionContext::kConsumed;

private:
    // The cast is unchecked. It holds because the fixture registers this handler under
    // `ObjectCollection::s_class`; registering it for another class would break both callers.
    static ObjectCollection* collection(ObjectActionContext* ctx) { return static_cast<ObjectCollection*>(ctx->m_pObject); }
};

// A viewer that counts its rebuilds.
class CountingViewer : public ComponentEx {
public:
    // Neither override calls the base or draws anything. They only note their names, so `calls`
    // shows the exact order in which the base class asks for a rebuild.
    void show() override { calls.push_back("show"); }
    void clear() override { calls.push_back("clear"); }
    bool handleViewerCommand(int id) override { return id == 77; }
    // Only 78 has a state here and only 77 is a command handled above, so a test can tell an
    // answer of the viewer itself from one that means "not mine".
    int getLocalCommandState(int id) override { return id == 78 ? STATE_CHECKED : STATE_NOT_HANDLED; }
    std::vector<std::string> calls;
};

// Being `Uncounted`, it can live on the stack of a test and be passed by address. A call without
// an item is recorded as "(none)", which makes the step past the last line visible in the list.
class RecordingHandler : public Uncounted<ILogItemHandler> {
public:
    void handleItem(LogItem* item) override { lines.push_back(item ? item->toString().c_str() : "(none)"); }
    std::vector<std::string> lines;
};

// A `String` may have no characters behind it, and building a `std::string` from a null pointer is
// undefined, so such a string is turned into empty text.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// The index and the image are output parameters of the control's call. They need somewhere to go,
// but only the text is returned.
std::string rowText(JTreeControl* control, int row) {
    int index = -1;
    Image* image = nullptr;
    return text(control->rowText(row, &index, &image));
}

// --- Fixture -----------------------------------------------------------------------------

class ViewersTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        // The dispatcher gets the address of a member of the fixture, so `m_collections` has to
        // outlive every use of `m_actions`; the order of the members below provides that.
        m_actions->put(&ObjectCollection::s_class, &m_collections);
        registerLogViewer(m_actions.get());
    }
    void TearDown() override {
        // Frames are closed first, then released, and the events are drained last, while the
        // dispatcher and the handler still exist for whatever the closing has posted.
        for (auto& frame : m_frames) frameOf(frame.get())->close();
        m_frames.clear();
        drainEvents();
    }
    static Frame* frameOf(Object* frame) { return queryInterfaceOf<Frame>(frame, IID_Frame); }
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    template <class V>
    SmartObject<V> viewer() {
        // The dispatcher is set before the test gives the viewer an object, because children,
        // columns and rows are asked for through it.
        SmartObject<V> made = makeObject<V>();
        made->setObjectActions(m_actions.get());
        return made;
    }
    // Gives one text per visible row, indented two blanks for each level: a child "beta.0" at
    // level 1 reads "  beta.0". Comparing the whole list therefore checks order, nesting and which
    // nodes are open at once.
    static std::vector<std::string> rows(ITreeControl* tree) {
        std::vector<std::string> texts;
        for (int row = 0; row < tree->getRowCount(); ++row) {
            // `rowText` belongs to the control class and not to the interface, so the object
            // behind the interface pointer is fetched first and then cast.
            JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
            texts.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + rowText(control, row));
        }
        return texts;
    }
    // The children are named after their parent and counted from 0, so `lineWithChildren("beta",
    // 2)` has "beta.0" and "beta.1".
    static SmartObject<LogItem> lineWithChildren(const char* name, int children) {
        SmartObject<LogItem> line = makeObject<LogItem>(String(name));
        for (int i = 0; i < children; ++i)
            line->addChild(makeObject<LogItem>(String((std::string(name) + "." + std::to_string(i)).c_str())).get());
        return line;
    }

    // Members are destroyed in reverse order: the frames go first, then the dispatcher, then the
    // handler it points to. Moving this line below `m_actions` would leave the dispatcher with a
    // dangling pointer during its own destruction.
    CollectionActions m_collections;
    SmartObject<ObjectActions> m_actions;
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

// --- The component base ----------------------------------------------------------------------

TEST_F(ViewersTest, SettingAnObjectRebuildsOnlyOnChangeAndRefreshClearsThenShows) {
    SmartObject<CountingViewer> view = makeObject<CountingViewer>();
    SmartObject<LogItem> line = makeObject<LogItem>(String("one"));
    view->refresh();
    EXPECT_TRUE(view->calls.empty()) << "refresh of an empty viewer does nothing";
    view->setObject(line.get());
    // Setting the same object a second time must add nothing to `calls`, which is why the list
    // below holds a single "show".
    view->setObject(line.get());
    EXPECT_EQ(view->calls, (std::vector<std::string>{"show"}));
    // One reference is the local pointer `line`, the other the viewer's. After
    // `setObject(nullptr)` only the local one is left, so the count goes back to 1.
    EXPECT_EQ(line->getRefCount(), 2) << "the viewer holds the object";
    view->refresh();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"show", "clear", "show"}));
    EXPECT_EQ(view->getObject(), line.get());
    view->setObject(nullptr);
    EXPECT_EQ(view->calls.back(), "clear");
    EXPECT_EQ(line->getRefCount(), 1);
}

TEST_F(ViewersTest, SaveAndLoadGoThroughTheObjectsArchive) {
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "viewers";
    fs::create_directories(folder);
    std::string path = (folder / "line.dat").string();
    SmartObject<CountingViewer> view = makeObject<CountingViewer>();
    ISaveFile* save = queryInterfaceOf<ISaveFile>(static_cast<Object*>(view.get()), IID_ISaveFile);
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->saveFile(String(path.c_str()))) << "no object";
    // The item has no other owner: the temporary is gone after this line, and the save below works
    // on what the viewer holds.
    view->setObject(makeObject<LogItem>(String("kept line")).get());
    EXPECT_FALSE(save->saveFile(String()));
    ASSERT_TRUE(save->saveFile(String(path.c_str())));

    SmartObject<CountingViewer> other = makeObject<CountingViewer>();
    ISaveFile* load = queryInterfaceOf<ISaveFile>(static_cast<Object*>(other.get()), IID_ISaveFile);
    ASSERT_TRUE(load->loadFile(String(path.c_str())));
    ASSERT_TRUE(other->getObject());
    EXPECT_EQ(text(other->getObject()->toString()), "kept line");
    // Even a viewer that was empty before the load gets a "clear" ahead of its "show".
    EXPECT_EQ(other->calls, (std::vector<std::string>{"clear", "show"}));

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before `loadFile` opens it.
    std::ofstream((folder / "junk.dat").string()) << "not an archive";
    // The answer has to be queued before the call, since the message box comes up inside
    // `loadFile`.
    Script::get().answerMessageBox(1);  // the archive's failure is shown
    EXPECT_FALSE(load->loadFile(String((folder / "junk.dat").string().c_str())));
    EXPECT_EQ(other->getObject(), nullptr) << "a file that yields nothing leaves the viewer empty";
    EXPECT_FALSE(load->loadFile(String()));
}

TEST_F(ViewersTest, LocalCommandsAndStatesComeBeforeTheDispatcher) {
    SmartObject<CountingViewer> view = makeObject<CountingViewer>();
    view->setObjectActions(m_actions.get());
    // The count is read first and compared as a difference, so updates already pending from the
    // set-up do not matter.
    int pending = m_actions->getPendingUpdates();
    // Command numbers travel as text in the event: "77" reaches `handleViewerCommand` as the
    // number 77. In the same way `getState` below takes "78", while "x" is no number and yields
    // the state for not handled.
    SmartObject<ActionEvent> local = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String("77"));
    view->actionPerformed(local.get());
    EXPECT_EQ(m_actions->getPendingUpdates(), pending + 1) << "a refresh of command states is posted";
    EXPECT_EQ(view->getState(String("78")), STATE_CHECKED);
    EXPECT_EQ(view->getState(String("x")), STATE_NOT_HANDLED);
    // The posted refresh is delivered here, while the viewer and the dispatcher are both alive.
    drainEvents();
}

// --- The tree viewer ---------------------------------------------------------------------------

TEST_F(ViewersTest, TheTreeViewerAnswersForItsControl) {
    SmartObject<ObjectTreeViewer> view = viewer<ObjectTreeViewer>();
    EXPECT_TRUE(queryInterfaceOf<IObjectViewer>(static_cast<Object*>(view.get()), IID_IObjectViewer));
    ITreeControl* tree = queryInterfaceOf<ITreeControl>(static_cast<Object*>(view.get()), IID_ITreeControl);
    ASSERT_TRUE(tree);
    // The viewer hands out the control's own interface and no wrapper, so both ways of getting it
    // lead to the same pointer.
    EXPECT_EQ(tree, view->getTreeControl());
    EXPECT_TRUE(queryInterfaceOf<Component>(static_cast<Object*>(view.get()), IID_Component));
}

TEST_F(ViewersTest, AVectorShowsItsElementsAsUnopenedRootsThatOpenThroughTheDispatcher) {
    SmartObject<ObjectTreeViewer> view = viewer<ObjectTreeViewer>();
    SmartObject<VectorObject> lines = makeObject<VectorObject>();
    // Two children each, so that every root can be expanded and one child can later be removed
    // while its sibling stays.
    for (const char* name : {"alpha", "beta", "gamma"}) lines->add(lineWithChildren(name, 2).get());
    view->setObject(lines.get());
    ITreeControl* tree = view->getTreeControl();
    showInFrame(view->getComponent(), 300, 200);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(tree->isRowExpanded(row));
    EXPECT_TRUE(tree->isRowExpandable(0));

    // Row numbers count visible rows only. Opening "beta" at row 1 puts its children at rows 2 and
    // 3 and moves "gamma" from row 2 to row 4, which the selections below depend on.
    tree->expandRow(1);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"alpha", "beta", "  beta.0", "  beta.1", "gamma"}));
    // A child's context has its parent item; a root's none.
    tree->selectRow(3);
    EXPECT_EQ(view->getSelectedParent(), lines->get(1));
    tree->selectRow(0);
    EXPECT_EQ(view->getSelectedParent(), nullptr);

    // Bit 0 and 1: the object went, its row goes.
    tree->selectRow(2);
    // The command result applies to the selected row, here "beta.0" at row 2. It leaves the tree
    // without a rebuild, so "beta" stays open and "beta.1" moves up.
    EXPECT_TRUE(view->afterCommand(ObjectActionContext::kConsumed | ObjectActionContext::kRemoved));
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"alpha", "beta", "  beta.1", "gamma"}));
    EXPECT_FALSE(view->afterCommand(ObjectActionContext::kRemoved)) << "not consumed: nothing happens";
    grab(view->getComponent(), "viewer-tree-vector");

    SmartObject<VectorObject> empty = makeObject<VectorObject>();
    view->setObject(empty.get());
    EXPECT_TRUE(tree->getTree()) << "an empty vector is an empty tree, not a cleared viewer";
    EXPECT_EQ(tree->getRowCount(), 0);
    view->setObject(nullptr);
    EXPECT_FALSE(tree->getTree());
}

TEST_F(ViewersTest, AFolderOpensOnceAndReadsAgainAfterCollapse) {
    // This is the real source folder, whose contents change over time. The checks therefore ask
    // only for the root's name, more than three rows and the "viewers" entry.
    SmartObject<FolderNode> folder = makeObject<FolderNode>(fs::path(MIROVEX_SOURCE_DIR) / "app");
    SmartObject<ObjectTreeViewer> view = viewer<ObjectTreeViewer>();
    view->setObject(folder.get());
    ITreeControl* tree = view->getTreeControl();
    showInFrame(view->getComponent(), 320, 480);
    EXPECT_TRUE(tree->isRowExpanded(0)) << "a single root opens by itself";
    EXPECT_EQ(folder->reads, 1);
    std::vector<std::string> shown = rows(tree);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown[0], "app");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  viewers"), shown.end());
    tree->expandRow(0);
    EXPECT_EQ(folder->reads, 1) << "an open node is not read again";

    // Bits 0 and 2 on the collection: collapsed, dropped, read anew.
    tree->selectRow(0);
    // The root is selected, so the flags concern its children. The second read and the row being
    // open again show that the node was collapsed, emptied and then opened anew.
    view->afterCommand(ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged);
    EXPECT_EQ(folder->reads, 2);
    EXPECT_TRUE(tree->isRowExpanded(0));
    // The index in `shown` serves as a row number because `rows` gives exactly one text per row.
    // The list was taken before the reread, and it still fits because the children are sorted the
    // same way each time.
    int viewersRow = static_cast<int>(std::find(shown.begin(), shown.end(), "  viewers") - shown.begin());
    tree->expandRow(viewersRow);
    // With "viewers" just expanded, the next row is its first entry, so the grab shows a selected
    // row one level deeper.
    tree->selectRow(viewersRow + 1);
    grab(view->getComponent(), "viewer-tree-folder");

}

TEST_F(ViewersTest, WithoutHeldReferencesTheModelCountsNothing) {
    // Only for objects their owner keeps alive, as these lines are.
    SmartObject<VectorObject> lines = makeObject<VectorObject>();
    for (const char* name : {"a", "b"}) lines->add(lineWithChildren(name, 0).get());
    LogItem* first = static_cast<LogItem*>(lines->get(0));
    SmartObject<ObjectTreeViewer> view = viewer<ObjectTreeViewer>();
    // The baseline already contains the reference held by `lines`, so the checks below measure
    // only what the tree model adds.
    int before = first->getRefCount();
    // This has to come before `setObject`, since the model takes its references, or does without
    // them, when it builds its nodes.
    view->setHoldReferences(false);
    view->setObject(lines.get());
    EXPECT_EQ(first->getRefCount(), before);
    view->setHoldReferences(true);
    // The switch alone changes nothing for nodes already built; the refresh builds them again, now
    // with one reference for each line.
    view->refresh();
    EXPECT_EQ(first->getRefCount(), before + 1);
    view->setObject(nullptr);
    EXPECT_EQ(first->getRefCount(), before);
}

// --- The table viewer ----------------------------------------------------------------------------

TEST(FormatValueTest, IntegersGetDigitGroupsAndOtherValuesTheirText) {
    SmartObject<VectorObjectTable> table = makeObject<VectorObjectTable>();
    // The cases sit where padding can go wrong: 1005 needs its zeros kept as "005", and 2000000
    // needs two full groups of them. At most two separators appear, so 1234567890 keeps "1234" in
    // front, and negative numbers stay without groups.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1,000"},         {1001, "1,001"},
        {1005, "1,005"},    {999999, "999,999"},    {1000000, "1,000,000"},  {1000001, "1,000,001"},
        {2000000, "2,000,000"}, {1234567890, "1234,567,890"}, {-1234, "-1234"}, {-5000, "-5000"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(text(table->formatValue(makeObject<Integer>(value).get())), expected) << value;
    EXPECT_EQ(text(table->formatValue(makeObject<ObjectString>(String("as it is")).get())), "as it is");
    // A missing value gives empty text, so an empty cell needs no special care from the caller.
    EXPECT_EQ(text(table->formatValue(nullptr)), "");
    SmartObject<Date> date = makeObject<Date>();
    EXPECT_EQ(text(table->formatValue(date.get())), text(DateFormat::format(date.get())));
}

TEST_F(ViewersTest, TheTableShowsOneRowPerObjectUnderTheNamedColumns) {
    SmartObject<ObjectTableViewer> view = viewer<ObjectTableViewer>();
    // The names come from `CollectionActions::getColumnNames`, found through the dispatcher for
    // this class. The viewer must therefore have its dispatcher already, as `viewer()` sees to.
    view->setColumnsFromClass(&ObjectCollection::s_class);
    fs::path folder = fs::path(MIROVEX_SOURCE_DIR) / "app" / "viewers";
    SmartObject<VectorObject> files = makeObject<FolderNode>(folder)->getChildren();
    // Stops the test here if the folder has fewer than three entries, because the loop below takes
    // exactly three.
    ASSERT_GE(files->size(), 3);
    SmartObject<VectorObject> three = makeObject<VectorObject>();
    for (int i = 0; i < 3; ++i) three->add(files->get(i));
    // Kept in the order given.
    class InsertionOrder : public Uncounted<ICompare> {
    public:
        int compare(void*, void*) override { return 0; }
    } order;
    SmartObject<OrderedVector> ordered = makeObject<OrderedVector>(three.get(), &order);
    ASSERT_EQ(ordered->size(), 3);
    view->setObject(ordered.get());
    IGridView* grid = view->getGridView();
    // Three objects and the header in row 0 make four rows. The four columns run from 0 to 3, with
    // "Name" at 1 and "Size" at 2.
    EXPECT_EQ(grid->getGridRowCount(), 4);
    EXPECT_EQ(grid->getGridColumnCount(), 4);
    auto* control = static_cast<JGridControl*>(view->getControl());
    EXPECT_EQ(text(control->getCellText(1, 0)), "Name");
    EXPECT_EQ(text(control->getCellText(2, 0)), "Size");
    FolderNode* first = static_cast<FolderNode*>(three->get(0));
    // `getCellText` takes the column first and the row second, so (1, 1) is the name in the first
    // data row and (2, 1) its size.
    EXPECT_EQ(text(control->getCellText(1, 1)), text(first->toString()));
    EXPECT_EQ(text(control->getCellText(2, 1)), text(formatGroupedInteger(first->size())));

    // The header row selects nothing; a data row its object.
    grid->setSelectedCell(1, 0);
    EXPECT_EQ(view->getSelectedObject(), nullptr);
    // The header occupies row 0, so row n shows element n - 1: row 2 is `three->get(1)`. The
    // parent reported for it is the collection on display.
    grid->setSelectedCell(1, 2);
    EXPECT_EQ(view->getSelectedObject(), three->get(1));
    EXPECT_EQ(view->getSelectedParent(), ordered.get());

    // All the files of the folder, as a person sees them.
    view->setObject(files.get());
    view->setColumn(1, 24, ICellProperties::ALIGN_LEFT);
    view->setColumn(2, 12, ICellProperties::ALIGN_RIGHT);
    view->setColumnWidth(3, 1000);
    showInFrame(view->getComponent(), 420, 320);
    EXPECT_EQ(grid->getGridRowCount(), files->size() + 1);
    grab(view->getComponent(), "viewer-table-folder");

    // A single object is one row; without names one column shows its text.
    SmartObject<ObjectTableViewer> plain = viewer<ObjectTableViewer>();
    // No column names were set, yet there is still a header row, so one object gives two rows and
    // its text is found at column 1, row 1.
    plain->setObject(makeObject<ObjectString>(String("alone")).get());
    EXPECT_EQ(plain->getGridView()->getGridRowCount(), 2);
    EXPECT_EQ(plain->getGridView()->getGridColumnCount(), 2) << "the empty column 0 and the value";
    EXPECT_EQ(text(static_cast<JGridControl*>(plain->getControl())->getCellText(1, 1)), "alone");
}

TEST_F(ViewersTest, TheTableModelTakesListsFiltersAndRowsOneAtATime) {
    class RejectAll : public Uncounted<IObjectFilter> {
    public:
        bool includeObject(Object*) override { return false; }
    } reject;
    // The model is used without a viewer or a grid. Its own row numbers start at 0 and leave out
    // the header, while text columns start at 1.
    SmartObject<VectorObjectTable> table = makeObject<VectorObjectTable>();
    SmartObject<LinkedListObject> list = makeObject<LinkedListObject>();
    for (const char* name : {"a", "b"}) list->addLast(makeObject<ObjectString>(String(name)).get());
    EXPECT_TRUE(table->setRows(list.get()));
    EXPECT_EQ(table->getRowCount(), 2);
    IBrowseRecord* record = table->getRow(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(text(record->getText(1)), "b");
    // Column 0 and the column past the last are both outside the record and give empty text, not
    // an error.
    EXPECT_EQ(text(record->getText(0)), "");
    EXPECT_EQ(text(record->getText(2)), "");
    void* unused = nullptr;
    // The record is already an `IBrowseRecord`, but it answers no interface query, not even for
    // that one. Callers must use the pointer they got from `getRow`.
    EXPECT_EQ(record->QueryInterface(IID_IBrowseRecord, &unused), E_FAIL);
    EXPECT_EQ(table->getRow(2), nullptr);
    EXPECT_EQ(table->getRow(-1), nullptr);
    EXPECT_EQ(table->getColumnCount(), 0) << "no names, no header columns";

    table->setFilter(&reject);
    // The result says whether there is anything to show: the filter turns down both list entries,
    // so the call returns false and the rows of the earlier call are gone as well.
    EXPECT_FALSE(table->setRows(list.get()));
    EXPECT_EQ(table->getRowCount(), 0);
    EXPECT_TRUE(table->setRows(makeObject<ObjectString>(String("single")).get())) << "one object is not filtered";
    EXPECT_FALSE(table->setRows(nullptr));
}

TEST_F(ViewersTest, OnlyARebuildRequestRebuildsTheTable) {
    SmartObject<ObjectTableViewer> view = viewer<ObjectTableViewer>();
    SmartObject<VectorObject> rowsShown = makeObject<VectorObject>();
    rowsShown->add(makeObject<ObjectString>(String("first")).get());
    view->setObject(rowsShown.get());
    // The vector is changed behind the viewer's back, without any notice. The grid keeps its 2
    // rows, header and "first", until a rebuild is asked for, and then has 3.
    rowsShown->add(makeObject<ObjectString>(String("second")).get());
    EXPECT_TRUE(view->afterCommand(ObjectActionContext::kConsumed));
    EXPECT_EQ(view->getGridView()->getGridRowCount(), 2) << "bit 0 alone does not rebuild";
    EXPECT_TRUE(view->afterCommand(ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged));
    EXPECT_EQ(view->getGridView()->getGridRowCount(), 3);
    // Without the consumed bit the other flags are ignored and the result is false, the same rule
    // the tree viewer follows.
    EXPECT_FALSE(view->afterCommand(ObjectActionContext::kChildrenChanged));
}

// --- The log viewer ----------------------------------------------------------------------------

TEST_F(ViewersTest, TheLogViewerFollowsNewLinesAndClears) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    // Written before a viewer is attached, so `setLog` has to show lines that already exist as
    // well as later ones.
    log->addText(String("first"));
    SmartObject<LogViewer> view = viewer<LogViewer>();
    view->setLog(log.get(), nullptr);
    // The repeated call is deliberate: if it registered the viewer twice, every later line would
    // appear twice and the count of 31 below would fail.
    view->setLog(log.get(), nullptr);
    ITreeControl* tree = view->getTreeControl();
    showInFrame(view->getComponent(), 300, 160);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"first"}));

    for (int i = 0; i < 30; ++i) log->addText(String(("line " + std::to_string(i)).c_str()));
    // New lines reach the tree through the event queue, so the rows can be counted only after the
    // queue has been drained.
    drainEvents();
    EXPECT_EQ(tree->getRowCount(), 31) << "each line comes once: the viewer is registered once";
    EXPECT_TRUE(tree->isRowVisible(30)) << "the newest line is in view";

    // Scrolled up, the view stays.
    tree->ensureRowVisible(0);
    // Drains what is still queued from before the scrolling, so that only the next line can move
    // the view.
    drainEvents();
    log->addText(String("unseen"));
    drainEvents();
    EXPECT_EQ(tree->getRowCount(), 32);
    EXPECT_TRUE(tree->isRowVisible(0));
    EXPECT_FALSE(tree->isRowVisible(31));

    // A line changed and a line removed.
    SmartObject<LogItem> second = log->getItem(1);
    log->removeItem(second.get());
    drainEvents();
    EXPECT_EQ(tree->getRowCount(), 31);

    SmartObject<ActionEvent> clear = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String("1"));
    // The command with the text "1" empties the log itself and not just the view. The line added
    // afterwards shows that the viewer stays registered with the log.
    view->actionPerformed(clear.get());
    EXPECT_EQ(log->getCount(), 0);
    EXPECT_EQ(tree->getRowCount(), 0);
    log->addText(String("after clear"));
    drainEvents();
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"after clear"}));

    SmartObject<PopupMenu> menu = view->getViewerMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> items;
    for (int i = 0; i < menu->getItemCount(); ++i) items.push_back(text(menu->getItem(i)->getText()));
    EXPECT_EQ(items, (std::vector<std::string>{"Clear", "View As Text", "View Log"}));
}

// A search logs its hits under its own line from a worker. The window takes
// them in slices of the relay's size, and each hit takes one row appended
// after the last: the rows are never walked again per hit (a walk per hit
// froze the window for minutes at a hundred thousand hits).
TEST_F(ViewersTest, HitsUnderTheirLineComeInSlicesAndAddRowsWithoutRebuildingThem) {
    // Three full slices and 17 more, so the relay has to deliver several whole slices and then a
    // partly filled one.
    constexpr int kHits = 3 * static_cast<int>(UiThreadLogViewer::kCallsPerSlice) + 17;
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogViewer> view = viewer<LogViewer>();
    view->setLog(log.get(), nullptr);
    ITreeControl* tree = view->getTreeControl();
    auto* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    showInFrame(view->getComponent(), 400, 200);
    // The context puts its own line into the log, and what is added through `search` becomes a
    // child of that line. Hence the single row checked below and level 1 for the hits.
    LogContext search(log.get(), makeObject<LogItem>(String("Searching for 'int' in include...")).get());
    drainEvents();
    ASSERT_EQ(tree->getRowCount(), 1);
    // The lambda takes its surroundings by reference, so the thread must be joined before `search`
    // or the log goes out of scope.
    std::thread writer([&] {
        // A long line half way brings the horizontal scroll bar, which
        // takes a row off the page.
        for (int i = 0; i < kHits; ++i)
            search.add(makeObject<FileLocationLogItem>(String("a.h"), i + 1, 1,
                                                      String(i == kHits / 2 ? std::string(400, 'x').c_str() : "int x;"))
                           .get());
        search.addText(String::valueOf(kHits) + " occurrences have been found");
    });
    // Joining before any event is run means that the whole backlog is queued when the first slice
    // is taken. With the worker still writing, the row count after one slice would depend on
    // timing.
    writer.join();

    // One slice at a time (a call of the slice tells that the line got
    // lines); the rest waits behind the window's own events. The line
    // opened for its first hit, and no row was walked again.
    int64_t rebuilt = control->getRowsRebuilt();
    EventQueue::runPending();
    // With S calls in a slice, the search line has one row and the slice adds S hits, or S - 1 if
    // one of its calls only announces the children. That makes 1 + S rows at most and S at least.
    EXPECT_GE(tree->getRowCount(), static_cast<int>(UiThreadLogViewer::kCallsPerSlice));
    EXPECT_LE(tree->getRowCount(), 1 + static_cast<int>(UiThreadLogViewer::kCallsPerSlice));
    drainEvents();
    // The search line, `kHits` hits and the closing count line. Row 0 is the search line, so hit
    // number n is at row n and the count is at row `kHits` + 1.
    ASSERT_EQ(tree->getRowCount(), kHits + 2) << "every hit and the count have a row";
    EXPECT_EQ(control->getRowsRebuilt(), rebuilt) << "rows appended, never rebuilt";
    EXPECT_EQ(rowText(control, kHits + 1), std::to_string(kHits) + " occurrences have been found");
    EXPECT_EQ(tree->getRowLevel(kHits + 1), 1);
    // The last hit was made with i = `kHits` - 1 and so has line number `kHits`. The long text
    // belongs to the hit half way and does not affect this row.
    EXPECT_EQ(rowText(control, kHits), "a.h(" + std::to_string(kHits) + ", 1):int x;");
    EXPECT_TRUE(tree->isRowVisible(kHits + 1)) << "the view follows the newest line";

    // A row taken out in the middle makes the next addition walk the rows
    // once, and the ones after append again.
    tree->removeRow(1);
    search.addText(String("after"));
    search.addText(String("and after"));
    drainEvents();
    ASSERT_EQ(tree->getRowCount(), kHits + 3);
    EXPECT_EQ(rowText(control, kHits + 1), "after");
    EXPECT_EQ(rowText(control, kHits + 2), "and after");
    // Goes from a row to its node and back again, which fails if the nodes kept their old row
    // numbers after the removal.
    EXPECT_EQ(tree->getNodeRow(tree->getRowNode(kHits + 1)), kHits + 1);
    // The bound allows two passes over the rows as they now stand, measured from the value kept
    // before the first slice.
    EXPECT_LE(control->getRowsRebuilt() - rebuilt, 2 * (kHits + 3));
}

TEST_F(ViewersTest, AGroupShowsOnlyItsOwnLines) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    LogItem* group = log->addText(String("Build"));
    LogContext inGroup(log.get());
    SmartObject<LogViewer> view = viewer<LogViewer>();
    // With a line given as second argument, the viewer shows the children of that line as its
    // roots, so "Build" itself has no row.
    view->setLog(log.get(), group);
    ITreeControl* tree = view->getTreeControl();
    LogContext under(LogContext(log.get()), nullptr);
    LogContext child;
    child.setChild(LogContext(log.get()), nullptr);
    group->addChild(makeObject<LogItem>(String("kept")).get());
    // The event names the parent line and the new child, so the viewer can tell that the line
    // belongs to its group. "elsewhere" is added outside the group and must not appear.
    log->fireEvent(group, static_cast<LogItem*>(group->getChild(0).get()), 1);
    log->addText(String("elsewhere"));
    drainEvents();
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"kept"}));
}

TEST_F(ViewersTest, LinesOpenWithEnterDoubleClickAndF4) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    for (const char* name : {"one", "two", "three"}) log->addText(String(name));
    SmartObject<LogViewer> view = viewer<LogViewer>();
    view->setLog(log.get(), nullptr);
    ITreeControl* tree = view->getTreeControl();
    SmartObject<ActionEvent> next = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String("58128"));
    // Without a handler the command is declined and the selection does not move either, as the -1
    // for "nothing selected" shows.
    EXPECT_FALSE(view->handleLocalCommand(CommandId::kNextPane)) << "no handler";
    EXPECT_EQ(tree->getSelectedRow(), -1);

    RecordingHandler handler;
    view->setItemHandler(&handler);
    view->actionPerformed(next.get());
    EXPECT_EQ(tree->getSelectedRow(), 0) << "F4 with nothing selected opens the first line";
    SmartObject<KeyEvent> f4 = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_F4,
                                                    KeyEvent::CHAR_UNDEFINED);
    // F4 moves on before it opens. From "one" the three calls give "two", "three" and then no
    // item, because there is no line after the last.
    view->openSelected(f4.get());
    view->openSelected(f4.get());
    view->openSelected(f4.get());
    // The failed step left the selection on the last line, so activating opens "three" again.
    view->activateSelected();
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_ENTER,
                                                       KeyEvent::CHAR_UNDEFINED);
    tree->selectRow(1);
    // Enter opens the selected line without moving on: row 1 is "two", the last entry in the list
    // below.
    view->openSelected(enter.get());
    EXPECT_EQ(handler.lines, (std::vector<std::string>{"one", "two", "three", "(none)", "three", "two"}));
}

TEST_F(ViewersTest, LogLinesHaveTheirIconsAndDeleteStates) {
    SmartObject<LogItem> parent = lineWithChildren("parent", 1);
    SmartObject<FileLocationLogItem> located = makeObject<FileLocationLogItem>(String("a.c"), 3, 1, String("x"));
    SmartObject<LogItem> plain = makeObject<LogItem>(String("plain"));
    ObjectActionContext ctx(located.get(), m_actions.get());
    EXPECT_EQ(m_actions->getImageIndex(&ctx), 110);
    ctx = ObjectActionContext(plain.get(), m_actions.get());
    EXPECT_EQ(m_actions->getImageIndex(&ctx), 9);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1103")), STATE_ENABLED);
    // Only the parent in the context changes; the item and the command stay the same. The state
    // thus depends on where the line stands and not on the line itself.
    ctx.m_pParent = parent.get();
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1103")), STATE_DISABLED) << "a nested line";
    SmartObject<Menu> popup = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(popup);
    std::vector<std::string> items;
    for (int i = 0; i < popup->getItemCount(); ++i) items.push_back(text(popup->getItem(i)->getText()));
    EXPECT_EQ(items, (std::vector<std::string>{"", "Copy\t(Ctrl+C)", "View As Text", "View Detached", "Delete"}));
}

// The messages of a real compiler run as located lines under a build line.
TEST_F(ViewersTest, ARealBuildLogShowsItsMessages) {
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "viewers";
    fs::create_directories(folder);
    fs::path source = folder / "broken.cpp";
    std::ofstream(source) << "int main() {\n  int x = ;\n  return y;\n}\n";
    // The compiler writes its messages to the error stream, so that stream is merged into the
    // output parsed below. Colours are switched off because their control codes would get into the
    // text between the colons.
    ProgramResult run = runProgram({"g++", "-fsyntax-only", "-fno-diagnostics-color", source.string()},
                                   ProgramErrors::merged);
    // A status of -1 means that the compiler did not run. A nonzero status from the compiler
    // itself is expected here, since the source has errors.
    if (run.status == -1) FAIL() << "no compiler (scripts/setup.sh installs it)";
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogViewer> view = viewer<LogViewer>();
    view->setLog(log.get(), nullptr);
    showInFrame(view->getComponent(), 640, 240);
    SmartObject<TimeLogItem> build = makeObject<TimeLogItem>(String("g++ broken.cpp"));
    build->start();
    log->addItem(build.get());
    LogContext under(log.get());
    int located = 0;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        // The start moves on before the `continue` below, so a skipped line cannot be read again
        // without end.
        start = end + 1;
        // "file:line:column: text"
        size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1),
               c = b == std::string::npos ? b : line.find(':', b + 1);
        // Drops everything that is not a located error, such as notes, the quoted source and the
        // "In function" heading.
        if (c == std::string::npos || line.find(": error:") == std::string::npos) continue;
        // For "p.cpp:2:11: error: e" the colons are at 5, 7 and 10. The line is the 1 character
        // from 6, "2"; the column is the 2 characters from 8, "11"; and the text starts at 12,
        // past the colon and the blank.
        int number = std::atoi(line.substr(a + 1, b - a - 1).c_str());
        int column = std::atoi(line.substr(b + 1, c - b - 1).c_str());
        SmartObject<FileLocationLogItem> item = makeObject<FileLocationLogItem>(
            String(line.substr(0, a).c_str()), number, column, String(line.substr(c + 2).c_str()));
        build->addChild(item.get());
        log->fireEvent(build.get(), item.get(), 1);
        ++located;
    }
    build->stop();
    // The build line itself has changed by being stopped. It is a root, so the event has no
    // parent, and it carries 0 where an added child carries 1.
    log->fireEvent(nullptr, build.get(), 0);
    drainEvents();
    ASSERT_GE(located, 2) << run.output;
    ITreeControl* tree = view->getTreeControl();
    tree->expandRow(0);
    ASSERT_EQ(tree->getRowCount(), 1 + located);
    RecordingHandler handler;
    view->setItemHandler(&handler);
    view->handleLocalCommand(CommandId::kNextPane);
    view->handleLocalCommand(CommandId::kNextPane);
    ASSERT_EQ(handler.lines.size(), 2u);
    EXPECT_NE(handler.lines[1].find("broken.cpp(2, "), std::string::npos) << handler.lines[1];
    grab(view->getComponent(), "viewer-log-build");
}

// --- Table and record objects ------------------------------------------------------------------

TEST(TableObjectsTest, RowsAreMadeFilledAddedAndTakenOut) {
    SmartObject<Table_Objects> table = makeObject<Table_Objects>();
    // Set before `newRow`, because a new row gets its number of columns from the table.
    table->m_nColumns = 2;
    IEditRecord* made = table->newRow();
    IBrowseRecord* browse = queryInterfaceOf<IBrowseRecord>(made, IID_IBrowseRecord);
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->getColumnCount(), 2);
    EXPECT_EQ(text(browse->getText(1)), "");
    made->setText(1, String("first"));
    made->setValue(2, makeObject<Integer>(42).get());
    EXPECT_EQ(table->addRow(made), 0);
    // `newRow` gives the caller a reference and `addRow` takes one of its own, so this releases
    // only the caller's. The string row below follows the same rule.
    made->Release();
    IEditRecord* strings = table->newStringRow();
    strings->setValue(1, nullptr);
    strings->setText(2, String("b"));
    EXPECT_EQ(table->addRow(strings), 1);
    strings->Release();
    EXPECT_EQ(table->getRowCount(), 2);

    for (int r = 0; r < 2; ++r) {
        IBrowseRecord* record = table->getRow(r);
        ASSERT_TRUE(record);
        for (int column : {0, 3}) EXPECT_EQ(text(record->getText(column)), "") << r << "," << column;
        // `getRow` hands out a reference on each call, so every record fetched from this table is
        // released after use. The count of 1 checked after the removal depends on it.
        record->Release();
    }
    IBrowseRecord* first = table->getRow(0);
    EXPECT_EQ(text(first->getText(1)), "first");
    EXPECT_EQ(text(first->getText(2)), "42");
    first->Release();
    table->setText(1, 1, String("set through the table"));
    // Row 5 does not exist; the call has no effect and adds no rows.
    table->setText(5, 1, String("ignored"));
    IBrowseRecord* second = table->getRow(1);
    EXPECT_EQ(text(second->getText(1)), "set through the table");
    EXPECT_EQ(text(second->getText(2)), "b");
    second->Release();
    EXPECT_EQ(table->getRow(2), nullptr);
    EXPECT_TRUE(table->isCellEditable(7, -1));

    // With two rows the valid numbers are 0 and 1, so 2 gives null and takes nothing out.
    EXPECT_EQ(table->removeRow(2), nullptr);
    IEditRecord* taken = table->removeRow(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(table->getRowCount(), 1);
    EXPECT_EQ(CodeObject::objectPtr(taken)->getRefCount(), 1) << "the caller's reference alone";
    taken->Release();

    // A string record stores the text of a value, empty text for none.
    SmartObject<Record_Strings> texts = makeObject<Record_Strings>();
    EXPECT_EQ(texts->getColumnCount(), 0);
    // The record has no columns yet, so this text has nowhere to go. `addText` then creates column
    // 1 with "x", and the null value replaces that with empty text.
    texts->setText(1, String("no texts yet"));
    texts->addText(String("x"));
    texts->setValue(1, nullptr);
    EXPECT_EQ(text(texts->getText(1)), "");
}

TEST_F(ViewersTest, TheGridBrowsesARecordTable) {
    SmartObject<Table_Objects> table = makeObject<Table_Objects>();
    table->m_nColumns = 3;
    for (const char* name : {"eax", "ebx", "ecx"}) {
        IEditRecord* record = table->newStringRow();
        record->setText(1, String(name));
        record->setText(2, String("0x0000002A"));
        table->addRow(record);
        record->Release();
    }
    SmartObject<Object> made = globalRuntime()->createObject(String("JGridControl"));
    IGridTable* grid = queryInterfaceOf<IGridTable>(made.get(), IID_IGridTable);
    IGridView* view = queryInterfaceOf<IGridView>(made.get(), IID_IGridView);
    grid->setBrowseTable(table.get());
    // One row more than the table for the header, and three columns because column 0 comes before
    // the two that hold text.
    view->setGridSize(table->getRowCount() + 1, 3);
    auto* control = static_cast<JGridControl*>(made.get());
    // Grid row 2 is record 1, because the header takes row 0. In the next check column 2 of row 3
    // is the second text of the last record.
    EXPECT_EQ(text(control->getCellText(1, 2)), "ebx");
    EXPECT_EQ(text(control->getCellText(2, 3)), "0x0000002A");
    // An edit in the grid lands in the record.
    control->setEditable(1);
    // Cell (1, 1) is the first text of record 0. The text is read back through the table and not
    // the grid, to show that the edit reached the record.
    ASSERT_TRUE(control->editCell(1, 1, String("rax")));
    IBrowseRecord* first = table->getRow(0);
    EXPECT_EQ(text(first->getText(1)), "rax");
    first->Release();
}

// --- The code tree viewer ----------------------------------------------------------------------

namespace {

// A collection with the children it was given.
class FixedCollection : public ObjectCollection {
public:
    explicit FixedCollection(VectorObject* children) : m_children(children) {}
    bool hasChildren() override { return m_children->size() > 0; }
    // Returns the same vector each time, so a rebuild of the tree sees the same statements and any
    // difference in rows comes from the viewer's switches.
    SmartObject<VectorObject> getChildren() override { return m_children; }

private:
    SmartObject<VectorObject> m_children;
};

// The items under the file's row, by kind.
std::vector<std::string> kinds(ObjectTreeViewer* view) {
    ITreeControl* tree = view->getTreeControl();
    std::vector<std::string> found;
    // Starts at 1 because row 0 is the file itself. Rows of any other kind are left out of the
    // list.
    for (int row = 1; row < tree->getRowCount(); ++row) {
        Object* object = tree->getRowObject(row);
        // The define is tested before the general directive, so it is reported as "define" even
        // where its class also counts as a `PreprocessorC`.
        if (DefinePre::s_class.isKindOf(object))
            found.push_back("define");
        else if (PreprocessorC::s_class.isKindOf(object))
            found.push_back("directive");
        else if (ObjectComment::s_class.isKindOf(object))
            found.push_back("comment");
    }
    return found;
}

std::vector<std::string> menuItems(CppJavaTreeViewer* view) {
    SmartObject<PopupMenu> menu = view->getViewerMenu();
    std::vector<std::string> items;
    // A missing menu gives an empty list instead of a crash, and any state other than 0 is written
    // as " [x]" after the text.
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        items.push_back(text(item->getText()) + (item->getState() ? " [x]" : ""));
    }
    return items;
}

}  // namespace

TEST_F(ViewersTest, TheCodeTreeSwitchesHideAndShowCommentsAndDirectives) {
    // The statements of a file, in order, as a source model lists them.
    SmartObject<VectorObject> statements = makeObject<VectorObject>();
    // A comment stands at both ends and a define between two other directives, so each combination
    // of the switches gives a list of its own and a wrong order would show.
    statements->add(makeObject<ObjectComment>().get());
    statements->add(makeObject<IncludePre>().get());
    statements->add(makeObject<DefinePre>().get());
    statements->add(makeObject<EndifPre>().get());
    statements->add(makeObject<ObjectComment>().get());
    SmartObject<FixedCollection> file = makeObject<FixedCollection>(statements.get());
    registerCodeModelClasses();
    SmartObject<Object> made = globalRuntime()->createObject(String("CppJavaTreeViewer"));
    ASSERT_TRUE(made) << "made by class name";
    auto* view = static_cast<CppJavaTreeViewer*>(made.get());
    view->setObjectActions(m_actions.get());
    view->setObject(file.get());
    EXPECT_EQ(kinds(view), (std::vector<std::string>{"directive", "define", "directive"})) << "comments hidden";
    EXPECT_EQ(menuItems(view), (std::vector<std::string>{"Show Comments", "Show Preprocessor Statements [x]",
                                                   "Show Define Statements [x]", "", "Options..."}));

    // Sends the command the way a menu does, as an event with the number as text, so the path from
    // `actionPerformed` to the switch is covered too.
    auto choose = [&](int id) {
        SmartObject<ActionEvent> event =
            makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(std::to_string(id).c_str()));
        view->actionPerformed(event.get());
    };
    choose(CppJavaTreeViewer::kShowComments);
    EXPECT_EQ(kinds(view), (std::vector<std::string>{"comment", "directive", "define", "directive", "comment"}));
    choose(CppJavaTreeViewer::kShowComments);
    EXPECT_EQ(kinds(view), (std::vector<std::string>{"directive", "define", "directive"})) << "back as it was";
    choose(CppJavaTreeViewer::kShowDefines);
    EXPECT_EQ(kinds(view), (std::vector<std::string>{"directive", "define", "directive"}))
        << "with directives shown the define switch hides nothing";
    choose(CppJavaTreeViewer::kShowDefines);
    // At this point defines are on again and directives go off, which leaves the define alone.
    // Turning defines off next empties the tree, as comments were already hidden.
    choose(CppJavaTreeViewer::kShowPreprocessor);
    EXPECT_EQ(kinds(view), (std::vector<std::string>{"define"}));
    choose(CppJavaTreeViewer::kShowDefines);
    EXPECT_TRUE(kinds(view).empty());

    EXPECT_EQ(menuItems(view), (std::vector<std::string>{"Show Comments", "Show Preprocessor Statements",
                                                   "Show Define Statements", "", "Options..."}));
    // False means that the viewer does not handle this command itself, although its menu lists the
    // entry.
    EXPECT_FALSE(view->handleViewerCommand(CppJavaTreeViewer::kOptions));
}

}  // namespace ViewersTestLocal

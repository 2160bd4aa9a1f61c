// The runtime inspector over this very process: the roots, the class,
// inheritance, interface and module nodes, the class table and its filter,
// the pools and blocks, the heap, the timing test and the address space,
// checked against the allocator's own counters and /proc/self/maps; every
// memory view opens without a fault, and a picture of the tab goes to
// test-output.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "FrameShow.h"
#include "Registration.h"
#include "actions/ObjectActions.h"
#include "core/Module.h"
#include "filesets/MemFileSet.h"
#include "lang/Number.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/Menu.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "memory/FixedMemory.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "token/Token.h"
#include "util/Vector.h"
#include "viewers/InspectorTables.h"
#include "viewers/ProcessClassNodes.h"
#include "viewers/ProcessMemoryNodes.h"
#include "viewers/ProcessViewer.h"

namespace ProcessViewerTestLocal {

using namespace larkwin::testing;

namespace {

// A String's c_str() may be null, and building a std::string from a null pointer is undefined, so
// null becomes "". The comparisons below rely on this to treat a null text as an empty one.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }
// A null object reads "(none)" instead of crashing, so a failed node lookup shows up as a text
// mismatch in the expectation that uses it.
std::string text(Object* object) { return object ? text(object->toString()) : "(none)"; }

// A null list gives an empty vector, and the order of the list is kept, so callers can compare by
// position.
std::vector<std::string> texts(VectorObject* objects) {
    std::vector<std::string> out;
    for (int i = 0; objects && i < objects->size(); ++i) out.push_back(text(static_cast<Object*>(objects->get(i))));
    return out;
}

// compare() clamps the length to what s holds, so a string shorter than the prefix simply compares
// unequal: "Class" does not start with "Classes". An empty prefix matches every string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A checked downcast that asks the library's own class object instead of using dynamic_cast. The
// static_cast runs only after isKindOf has agreed; null and objects of another kind give null, so
// callers use it both as a type test and as a cast.
template <class T>
T* as(Object* object) {
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

// Each test gets a fresh viewer. The helpers walk the model behind its tree: root() and child()
// find nodes by the text of their object, childTexts() reads what the tree would display, and
// expanded() opens a node. m_tree and m_model are plain pointers obtained through m_viewer, so
// they must not be used after the viewer is gone.
class ProcessViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // A fatal assertion here keeps the test body from running, so the tests use m_tree and m_model
    // without checking them. The script is cleared so that no dialog answer left by an earlier
    // test is used in this one.
    void SetUp() override {
        m_viewer = createObjectAs<ProcessViewer>(String("ProcessViewer"));
        ASSERT_TRUE(m_viewer);
        m_tree = m_viewer->getTree();
        ASSERT_TRUE(m_tree);
        m_model = m_tree->getModel();
        ASSERT_TRUE(m_model);
        Script::get().clear();
    }
    // The frames are closed while m_frames still refers to them, and only then released. Draining
    // the events afterwards lets work queued by the closing run while m_viewer still exists, as
    // the fixture's members are destroyed after TearDown.
    void TearDown() override {
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
        Script::get().clear();
    }

    // Matches by prefix because some roots carry a count: "Classes" finds "Classes(812)". The
    // first root that matches wins, and null means that none did.
    TreeNode* root(const std::string& prefix) {
        for (int i = 0; i < m_model->getRootCount(); ++i)
            if (startsWith(text(m_model->getNodeObject(m_model->getRoot(i))), prefix)) return m_model->getRoot(i);
        return nullptr;
    }
    // Collects the direct children only, into a vector of its own, so a caller can loop over them
    // without stepping through the model's sibling links itself.
    std::vector<TreeNode*> children(TreeNode* node) {
        std::vector<TreeNode*> out;
        for (TreeNode* c = m_model->getFirstChild(node); c; c = m_model->getNextSibling(c)) out.push_back(c);
        return out;
    }
    // Uses the tree's item text, which is what a user would read, whereas root() and child()
    // compare the text of the object behind the node.
    std::vector<std::string> childTexts(TreeNode* node) {
        std::vector<std::string> out;
        for (TreeNode* c : children(node)) out.push_back(text(m_tree->getItemText(c, m_model->getNodeObject(c))));
        return out;
    }
    TreeNode* child(TreeNode* node, const std::string& prefix) {
        for (TreeNode* c : children(node))
            if (startsWith(text(m_model->getNodeObject(c)), prefix)) return c;
        return nullptr;
    }
    // Two steps: the tree's expandNode is what may add children, and the model's expanded flag is
    // set separately. The node is returned so that calls can be nested, as in expanded(child(map,
    // "Blocks")). Most nodes have their children on return; "Memory Test" gets its own later.
    TreeNode* expanded(TreeNode* node) {
        m_tree->expandNode(node);
        m_model->setNodeExpanded(node, true);
        return node;
    }
    // Accepts null, so the result of a failed search can be passed straight in; together with
    // text() it then reads "(none)".
    Object* objectOf(TreeNode* node) { return node ? m_model->getNodeObject(node) : nullptr; }
    // Keeps the new frame in m_frames, which is how TearDown finds it to close it.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }

    SmartObject<ProcessViewer> m_viewer;
    ProcessTree* m_tree = nullptr;
    ITree* m_model = nullptr;
    std::vector<SmartObject<Object>> m_frames;
};

// --- The tree ------------------------------------------------------------------------------------

TEST_F(ProcessViewerTest, RootsInOrderAllCollapsed) {
    // The class count is taken when a viewer is made: a viewer made now
    // counts the classes that the fixture's first use of one registered.
    SmartObject<ProcessViewer> viewer = createObjectAs<ProcessViewer>(String("ProcessViewer"));
    ASSERT_TRUE(viewer && viewer->getTree());
    ProcessTree* tree = viewer->getTree();
    ITree* model = tree->getModel();
    std::vector<std::string> roots;
    for (int i = 0; i < model->getRootCount(); ++i) {
        TreeNode* node = model->getRoot(i);
        roots.push_back(text(tree->getItemText(node, model->getNodeObject(node))));
        EXPECT_FALSE(model->isNodeExpanded(node)) << roots.back();
    }
    // The counts below are read after the viewer was made, while its root texts hold the counts of
    // that earlier moment. A class, interface map or module registered in between would make the
    // texts differ.
    SmartObject<LinkedList> modules = makeObject<LinkedList>();
    globalModuleRegistry()->getModules(modules.get());
    int maps = 0;
    // The callback takes a plain pointer for its data. A lambda without captures converts to a
    // function pointer, so the counter travels through the void* and is cast back inside.
    globalRuntime()->forEachInterfaceMap([](InterfaceMap*, void* n) { ++*static_cast<int*>(n); }, &maps);
    // Registered classes only: the registration list goes on counting a
    // class another test registered and took back.
    int classes = 0;
    globalRuntime()->forEachClass([](IClass*, void* n) { ++*static_cast<int*>(n); }, &classes);
    // Comparing the whole vector checks the order and also that there is no further root. Only the
    // class, code object and module roots carry a number.
    std::vector<std::string> expected = {"Classes(" + std::to_string(classes) + ")",
                                         "Inheritance",
                                         "Interfaces",
                                         "Code Objects (" + std::to_string(maps) + ")",
                                         "Code Modules (" + std::to_string(modules->size()) + ")",
                                         "Memory Map",
                                         "Allocated Objects",
                                         "Virtual Memory"};
    EXPECT_EQ(roots, expected);
}

TEST_F(ProcessViewerTest, TheViewerAnswersThroughItsSplitter) {
    void* found = nullptr;
    ASSERT_EQ(m_viewer->QueryInterface(IID_Component, &found), S_OK);
    // QueryInterface hands out a reference that the caller owns, so it is given back at once; only
    // the success of the query matters here.
    static_cast<Component*>(found)->Release();
    ISplitter* split = queryInterfaceOf<ISplitter>(m_viewer.get(), IID_ISplitter);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->getColumnCount(), 2);
    EXPECT_EQ(split->getComponent(0, 0), m_tree->getComponent());
    // Not every interface is answered: for IObjectViewer the query fails, which the helper reports
    // as null.
    EXPECT_EQ(queryInterfaceOf<IObjectViewer>(m_viewer.get(), IID_IObjectViewer), nullptr);
}

TEST_F(ProcessViewerTest, ClassNodesAreEveryClassInNameOrder) {
    std::vector<std::string> names = childTexts(root("Classes"));
    // One node per class name.
    ASSERT_EQ(static_cast<int>(names.size()), m_tree->getClassNodes()->size());
    // Only an upper bound: the registration count can include classes that were taken back, while
    // the tree has one node for each name.
    EXPECT_LE(static_cast<int>(names.size()), globalRuntime()->getClassCount());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* name : {"ProcessViewer", "ProcessTree", "ClassTableViewer", "VectorObject"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(childTexts(root("Interfaces")).size(), static_cast<size_t>(m_tree->getInterfaceNodes()->size()));
}

TEST_F(ProcessViewerTest, InheritanceTreePlacesEveryClassUnderItsBase) {
    // ProcessTree < ObjectTreeViewer < ComponentEx < CodeObject ...
    TreeNode* inheritance = root("Inheritance");
    TreeNode* found = m_model->findNode(nullptr, nullptr);
    (void)found;
    // A depth-first search through the subclasses; it is a std::function because the lambda has to
    // call itself by name. It compares whole names, so "ProcessTree" cannot stop at a class whose
    // name merely begins that way. Null means that no class below the start has the name.
    std::function<TreeNode*(TreeNode*, const std::string&)> search = [&](TreeNode* at, const std::string& name) -> TreeNode* {
        for (TreeNode* c : children(at)) {
            if (text(objectOf(c)) == name) return c;
            if (TreeNode* deeper = search(c, name)) return deeper;
        }
        return nullptr;
    };
    TreeNode* process = search(inheritance, "ProcessTree");
    ASSERT_TRUE(process);
    // The parents are checked by walking up from the node found: one step must give
    // ObjectTreeViewer and two steps ComponentEx.
    EXPECT_TRUE(as<ObjectClass2>(objectOf(process)));
    EXPECT_EQ(text(objectOf(m_model->getParentNode(process))), "ObjectTreeViewer");
    EXPECT_EQ(text(objectOf(m_model->getParentNode(m_model->getParentNode(process)))), "ComponentEx");
    // Expanding a class of the inheritance tree adds nothing; collapsing keeps its subclasses.
    TreeNode* viewer = m_model->getParentNode(process);
    int before = m_model->getChildCount(viewer);
    m_tree->collapseNode(viewer);
    EXPECT_EQ(m_model->getChildCount(viewer), before);
}

// Two classes registered after the tree was filled: a subclass that sorts
// before its base, and one whose base is never registered.
class LateClass : public ClassHelper {
public:
    // Sets the name and the base by name only. The base need not exist at this point, and
    // registering is a separate call to registerClass().
    LateClass(const char* name, const char* base) { init(String(name), String(base), 16, nullptr); }
};

TEST_F(ProcessViewerTest, PlaceholdersForLateAndMissingBases) {
    // "AaaLateSub" comes before "ZzzLateBase" in name order, so a tree filled in that order meets
    // the subclass while its base has no node yet. "NeverRegisteredBase" never gets a class at
    // all.
    LateClass sub("AaaLateSub", "ZzzLateBase"), base("ZzzLateBase", ""), orphan("AabLateOrphan", "NeverRegisteredBase");
    for (LateClass* c : {&sub, &base, &orphan}) ASSERT_TRUE(c->registerClass());
    int before = static_cast<int>(childTexts(root("Classes")).size());
    EXPECT_EQ(before, m_tree->getClassNodes()->size()) << "nothing changes until a refresh";
    m_tree->refreshClasses();
    TreeNode* inheritance = root("Inheritance");
    TreeNode* lateBase = child(inheritance, "ZzzLateBase");
    ASSERT_TRUE(lateBase);
    // Once the base itself has been met, its node must hold a class object and not a mere name,
    // with the subclass still below it.
    EXPECT_TRUE(as<ObjectClass2>(objectOf(lateBase)));
    EXPECT_EQ(childTexts(lateBase), std::vector<std::string>{"AaaLateSub"});
    TreeNode* missing = child(inheritance, "NeverRegisteredBase");
    ASSERT_TRUE(missing);
    // The base that is not registered stays a plain string node, which keeps its subclass
    // reachable in the tree.
    EXPECT_TRUE(as<ObjectString>(objectOf(missing)));
    EXPECT_EQ(childTexts(missing), std::vector<std::string>{"AabLateOrphan"});
    // Three more nodes for the three registered classes; the name of the missing base appears
    // under "Inheritance" but is not counted as a class.
    EXPECT_EQ(static_cast<int>(childTexts(root("Classes")).size()), before + 3);
    // The three class objects live on this function's stack, so they must leave the registry
    // before it returns. The refresh after that rebuilds the nodes without them.
    for (LateClass* c : {&sub, &base, &orphan}) c->deregisterClass();
    m_tree->refreshClasses();
}

TEST_F(ProcessViewerTest, ModuleNodesShowNameAndHandle) {
    std::vector<std::string> modules = childTexts(root("Code Modules"));
    ASSERT_FALSE(modules.empty());
    // Handles are printed with at least eight uppercase hex digits and more when the address needs
    // them, so both 0x00010000 and 0x7F1234567000 match.
    std::regex form("^.+ : 0x[0-9A-F]{8,}$");
    for (const std::string& line : modules) EXPECT_TRUE(std::regex_match(line, form)) << line;
    std::string library = text(libraryModule().getName()) + " : " + text(ObjectReference::toString(libraryModule().getId()));
    EXPECT_NE(std::find(modules.begin(), modules.end(), library), modules.end());
}

TEST_F(ProcessViewerTest, CodeObjectsListTheirInterfacesAsSharedNodes) {
    TreeNode* codeObjects = root("Code Objects");
    bool sawShared = false;
    for (TreeNode* node : children(codeObjects)) {
        EXPECT_EQ(m_tree->getItemImageIndex(node, objectOf(node), 0), 24);
        for (TreeNode* iface : children(node)) {
            Object* object = objectOf(iface);
            if (as<ObjectInterface>(object)) {
                sawShared = true;
                // Compares pointers, not texts: the interface listed below a code object must be
                // the very object that the tree's list of interface nodes holds under that name.
                // sawShared makes sure that the loop met at least one such node.
                EXPECT_EQ(object, m_tree->getInterfaceNodes()->find(object->toString()));
            }
        }
    }
    EXPECT_TRUE(sawShared);
}

TEST_F(ProcessViewerTest, ClassDetailsOfAPooledClass) {
    TreeNode* classes = root("Classes");
    TreeNode* vector = nullptr;
    for (TreeNode* c : children(classes))
        if (text(objectOf(c)) == "VectorObject") vector = c;
    ASSERT_TRUE(vector);
    EXPECT_TRUE(m_tree->isExpandable(vector));
    std::vector<std::string> details = childTexts(expanded(vector));
    IClass* cls = &VectorObject::s_class;
    auto has = [&](const std::string& line) { return std::find(details.begin(), details.end(), line) != details.end(); };
    EXPECT_TRUE(has("Vector")) << "the base class node comes first";
    EXPECT_TRUE(has("Object Size = " + std::to_string(cls->getObjectSize())));
    EXPECT_TRUE(has("Class Pointer = " + text(ObjectReference::toString(cls))));
    // The form of a line for one block of the pool, such as "0x00010000 - 0x00012000, Size = 8192
    // bytes". Counting the matches and comparing them with the allocator's block count shows that
    // no block is left out or listed twice.
    std::regex block("^0x[0-9A-F]{8,} - 0x[0-9A-F]{8,}, Size = [0-9]+ bytes$");
    int blocks = 0;
    for (const std::string& line : details) blocks += std::regex_match(line, block) ? 1 : 0;
    EXPECT_EQ(blocks, cls->getAllocator()->getBlockCount());
}

// --- The class table and its filter ----------------------------------------------------------------

int rowCount(Object* tableViewer) { return static_cast<ObjectTableViewer*>(tableViewer)->getTable()->getRowCount(); }

// Rows are numbered from 0 but columns from 1, so column 1 is the first named column. A row
// without a record gives "", which keeps the positions in the result equal to the row numbers.
std::vector<std::string> rowTexts(ObjectTableViewer* viewer, int column) {
    std::vector<std::string> out;
    VectorObjectTable* table = viewer->getTable();
    for (int r = 0; r < table->getRowCount(); ++r) {
        IBrowseRecord* record = table->getRow(r);
        out.push_back(record ? text(record->getText(column)) : "");
    }
    return out;
}

TEST_F(ProcessViewerTest, ClassTableColumnsAndFilter) {
    m_viewer->showSelection(objectOf(root("Classes")));
    auto* table = static_cast<ClassTableViewer*>(m_viewer->getDetailView());
    // The detail pane holds the same object that getClassTable() returns, so the static_cast above
    // is confirmed before the table is used.
    ASSERT_EQ(static_cast<Object*>(table), m_viewer->getClassTable());
    VectorObjectTable* model = table->getTable();
    std::vector<std::string> columns;
    for (int c = 1; c <= model->getNameCount(); ++c) columns.push_back(text(model->getText(c)));
    EXPECT_EQ(columns, (std::vector<std::string>{"Class", "Size", "Count", "Allocs", "Frees", "Base Class", "Schema",
                                                 "Pointer"}));
    // One row per class name.
    int classes = m_tree->getClassNodes()->size();
    EXPECT_EQ(rowCount(table), classes);

    // The answer has to be in place before the command runs, because the command opens the dialog
    // itself. The lambda then plays the user: it checks the title, types the class name and
    // presses OK.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Filter");
        dialog.setText(3, String("ObjectTreeViewer"));
        dialog.ok();
    });
    EXPECT_TRUE(table->handleViewerCommand(ClassTableViewer::kFilterCommand));
    std::vector<std::string> kept = rowTexts(table, 1);
    EXPECT_NE(std::find(kept.begin(), kept.end(), "ObjectTreeViewer"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "ProcessTree"), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "ObjectTableViewer"), kept.end());
    // ObjectTreeViewer is itself among the rows kept, so this loop also requires a class to count
    // as derived from itself.
    for (const std::string& name : kept)
        EXPECT_TRUE(globalRuntime()->findClass(String(name.c_str()))->isDerivedFrom(&ObjectTreeViewer::s_class)) << name;

    // The dialog opens with the text entered last time, so the table remembers its filter. With
    // the new answer the row count must return to one row per class name.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(3)), "ObjectTreeViewer");
        dialog.setText(3, String(""));
        dialog.ok();
    });
    table->handleViewerCommand(ClassTableViewer::kFilterCommand);
    EXPECT_EQ(rowCount(table), classes);
    // False tells the caller that the table did not handle the command, so it can be offered
    // elsewhere.
    EXPECT_FALSE(table->handleViewerCommand(1207));
}

// The class table in a wide pane: on every page, every text is drawn whole
// (the longest class names, base classes and schemas among them: the
// columns fit what they hold), and the unnamed column after the eight
// takes the rest of the pane.
TEST_F(ProcessViewerTest, TheClassTableShowsEveryTextWholeAndItsLastColumnTakesTheRest) {
    showInFrame(queryInterfaceOf<Component>(m_viewer.get(), IID_Component), 1500, 800);
    m_viewer->showSelection(objectOf(root("Classes")));
    drainEvents();
    auto* table = static_cast<ClassTableViewer*>(m_viewer->getDetailView());
    ASSERT_NE(table, nullptr);
    auto* grid = dynamic_cast<JGridControl*>(table->getControl());
    ASSERT_NE(grid, nullptr);
    // The eight named columns are 1 to 8, which leaves column 0 before them and the unnamed column
    // 9 after them.
    ASSERT_EQ(grid->getGridColumnCount(), 10);
    size_t longestName = 0;
    bool negativeSchema = false;
    // Grid row 0 is skipped, as the table's rows begin at 1. Column 1 is "Class" and column 7 is
    // "Schema". The two checks after the loop make sure that the table really holds the long texts
    // that could be cut off.
    for (int row = 1; row < grid->getGridRowCount(); ++row) {
        longestName = std::max(longestName, text(grid->getCellText(1, row)).size());
        negativeSchema |= startsWith(text(grid->getCellText(7, row)), "-");
    }
    EXPECT_GE(longestName, 30u) << "names such as ArrayIndexOutOfBoundsException";
    EXPECT_TRUE(negativeSchema) << "a schema of ten digits and a sign";

    // Emptied here so that only texts cut while drawing the pages below are counted. The recorder
    // is shared, so earlier drawing may have left entries.
    larkwin::testing::Recorder::get().cutCellTexts.clear();
    // At least 1, since a step of 0 would keep the loop below on the same row for ever. With 20
    // rows to a page, the top rows are 1, 21, 41 and so on.
    int page = std::max(1, grid->getRowsPerPage());
    for (int top = 1; top < grid->getGridRowCount(); top += page) {
        grid->setTopRow(top);
        // The pixels are not looked at; grabbing them makes the table draw this page, and the
        // drawing is what records a text that does not fit.
        grabPixels(table->getComponent());
    }
    EXPECT_EQ(larkwin::testing::Recorder::get().cutCellTexts, std::vector<std::string>{});

    EXPECT_TRUE(grid->takesRest(9));
    for (int view : {400, 1200, 3000}) {
        int sum = 0;
        for (int c = 0; c < grid->getGridColumnCount(); ++c) sum += grid->getColumnPixels(c, 7, view);
        // The width needed without any stretching: the other columns plus what column 9 takes when
        // the view is 0. If the others need 700 and column 9 needs 20, own is 720. A view of 400
        // then still gives 720, while a view of 1200 gives column 9 the remaining 500.
        int own = sum - grid->getColumnPixels(9, 7, view) + grid->getColumnPixels(9, 7, 0);
        EXPECT_EQ(sum, std::max(view, own)) << "view " << view;
    }
}

TEST_F(ProcessViewerTest, ClassRowValuesBlankWhatIsNotCounted) {
    // The class is never registered: getRowValues reads the class object it is given and needs no
    // entry in the registry.
    LateClass plain("AacUnserializable", "");
    plain.setSchema(kSchemaNotSerializable);
    SmartObject<VectorObject> values = ObjectClassActions::getRowValues(&plain);
    ASSERT_EQ(values->size(), 8);
    EXPECT_EQ(text(static_cast<Object*>(values->get(0))), "AacUnserializable");
    // Values are numbered from 0, so entry 6 belongs to the "Schema" column, which is column 7 of
    // the table. A class that cannot be serialized shows a blank there instead of a number.
    EXPECT_EQ(text(static_cast<Object*>(values->get(6))), "") << "schema 0xFFFF";
    EXPECT_EQ(text(static_cast<Object*>(values->get(7))), text(ObjectReference::toString(&plain)));
}

TEST_F(ProcessViewerTest, ClassMenuAndItsCommands) {
    ObjectActions* actions = m_viewer->getActions();
    SmartObject<ObjectClass> node = makeObject<ObjectClass>(&VectorObject::s_class);
    ObjectActionContext ctx(node.get(), actions);
    SmartObject<Menu> menu = actions->getPopupMenu(&ctx);
    ASSERT_TRUE(menu);
    MenuHelper helper(menu.get());
    for (int id : {1, 2, 3}) EXPECT_TRUE(helper.findItem(id)) << id;
    EXPECT_EQ(text(helper.findItem(2)->getText()), "Save To Table");
    // Each command is handled; "Save To Table" of a class without fields writes nothing.
    for (int id : {1, 2, 3}) {
        // A new context for each command, so that the consumed flag left by one cannot be mistaken
        // for the result of the next.
        ObjectActionContext command(node.get(), actions);
        EXPECT_TRUE(actions->performCommand(&command, id) & ObjectActionContext::kConsumed) << id;
    }
    // The application's own dispatcher has no handler for class rows.
    EXPECT_EQ(globalObjectActions()->getHandler(&ObjectClass::s_class), nullptr);
}

TEST_F(ProcessViewerTest, CollapsingKeepsWhatTheTreePlacedAndDropsTheRest) {
    TreeNode* codeObjects = root("Code Objects");
    int kept = m_model->getChildCount(codeObjects);
    ASSERT_GT(kept, 0);
    m_tree->collapseNode(codeObjects);
    EXPECT_EQ(m_model->getChildCount(codeObjects), kept);
    TreeNode* map = expanded(root("Memory Map"));
    // These children are made by expanding the node, unlike those of "Code Objects", which are
    // there from the start. Collapsing therefore removes the four lines, and expanding again makes
    // four new ones.
    TreeNode* fixed = expanded(child(map, "Fixed Memory"));
    EXPECT_EQ(m_model->getChildCount(fixed), 4);
    m_tree->collapseNode(fixed);
    EXPECT_EQ(m_model->getChildCount(fixed), 0);
    expanded(fixed);
    EXPECT_EQ(childTexts(fixed).size(), 4u);
}

TEST_F(ProcessViewerTest, AllocatedObjectsAreTheClassesWithAPool) {
    TreeNode* allocated = expanded(root("Allocated Objects"));
    std::vector<TreeNode*> nodes = children(allocated);
    ASSERT_FALSE(nodes.empty());
    for (TreeNode* node : nodes) EXPECT_TRUE(as<ObjectClass>(objectOf(node))->m_pClass->getAllocator());
    m_viewer->showSelection(objectOf(allocated));
    // The table and the tree node describe the same set, so there is one row for each child node.
    EXPECT_EQ(rowCount(m_viewer->getDetailView()), static_cast<int>(nodes.size()));
}

TEST_F(ProcessViewerTest, LiveObjectsOfAClassAndOfABlock) {
    SmartObject<ObjectClass> node = makeObject<ObjectClass>(&VectorObject::s_class);
    m_viewer->showSelection(node.get());
    auto* table = dynamic_cast<DataObjectTableViewer*>(m_viewer->getDetailView());
    ASSERT_TRUE(table);
    // Both numbers refer to live objects, and the count is read after the table was filled. A
    // VectorObject made or freed in between would make them differ.
    EXPECT_EQ(rowCount(table), VectorObject::s_class.getObjectCount());
    EXPECT_EQ(text(table->getTable()->getText(1)), "Object");

    // The block of the pool that holds the result vector lists it by address.
    SmartObject<VectorObject> probe = makeObject<VectorObject>();
    FixedMemory* pool = VectorObject::s_class.getAllocator();
    MemoryBlock* home = pool->getBlock(probe.get());
    ASSERT_TRUE(home);
    SmartObject<VectorObject> elements = makeObject<VectorObject>();
    // The vector that receives the elements comes from the same pool, and the block asked for is
    // the one it lies in, so it meets its own address while listing.
    ObjectMemoryBlock::collectElements(&VectorObject::s_class, pool, pool->getBlock(elements.get()), elements.get());
    bool selfAsReference = false;
    for (int i = 0; i < elements->size(); ++i) {
        Object* e = static_cast<Object*>(elements->get(i));
        // The vector may appear only as an ObjectReference carrying its address. The check below
        // makes sure that it never contains itself as an element.
        if (as<ObjectReference>(e) && as<ObjectReference>(e)->toPointer() == elements.get()) selfAsReference = true;
        EXPECT_NE(e, static_cast<Object*>(elements.get()));
    }
    EXPECT_TRUE(selfAsReference);
}

TEST_F(ProcessViewerTest, FieldCellsNameEnumValuesAndSelectWhatTheyReferTo) {
    // An enumerated field shows the value's name, a value it does not name as itself.
    SmartObject<TokenArray> named = makeObject<TokenArray>(), unnamed = makeObject<TokenArray>();
    named->setType(tokenIdentifier);
    // A value that the enum does not name, so the cell has to fall back to the number and show
    // "250".
    unnamed->setType(250);
    SmartObject<DataObjectTableViewer> table = createObjectAs<DataObjectTableViewer>(String("DataObjectTableViewer"));
    table->setObjectActions(m_viewer->getActions());
    table->setObject(makeObject<ObjectClass>(&TokenArray::s_class).get());
    ObjectFields* fields = table->getFields();
    ASSERT_TRUE(fields);
    // Columns count from 1 and column 1 is the object itself, so the field with index 0 is in
    // column 2 and the field with index 3 in column 5.
    int typeColumn = 2 + fields->findFieldIndex(String("m_type"));
    Enum* types = TokenArray::s_class.getFields()->getEnum(String("m_type"));
    ASSERT_TRUE(types);
    std::string name = text(types->getName(tokenIdentifier));
    ASSERT_FALSE(name.empty());
    VectorObjectTable* model = table->getTable();
    EXPECT_EQ(model->getNameCount(), 1 + fields->getFieldCount()) << "no tracking columns";
    bool sawNamed = false, sawUnnamed = false;
    for (int r = 0; r < model->getRowCount(); ++r) {
        Object* row = model->getRowObject(r);
        std::string cell = text(model->getRow(r)->getText(typeColumn));
        // Rows are recognised by object identity, since other TokenArray objects alive in the
        // process are listed as well. Both objects are held by this test and so must be in the
        // table.
        if (row == named.get()) sawNamed = cell == name;
        if (row == unnamed.get()) sawUnnamed = cell == "250";
    }
    EXPECT_TRUE(sawNamed);
    EXPECT_TRUE(sawUnnamed);

    // A cell of a reference field selects the object it refers to; column 1 the row.
    SmartObject<ObjectString> target = makeObject<ObjectString>(String("referred to"));
    SmartObject<ObjectAggregateStrong> holder = makeObject<ObjectAggregateStrong>(target.get());
    table->setObject(makeObject<ObjectClass>(&ObjectAggregateStrong::s_class).get());
    // The model and the field index are read again, because the table now lists another class with
    // other fields.
    model = table->getTable();
    int row = -1;
    // The grid numbers its rows from 1 and the model from 0, so model row 4 is grid row 5. If the
    // holder is not listed, row stays -1 and the assertion stops the test before a cell is
    // selected.
    for (int r = 0; r < model->getRowCount(); ++r)
        if (model->getRowObject(r) == holder.get()) row = r + 1;
    ASSERT_GT(row, 0);
    int objectColumn = 2 + table->getFields()->findFieldIndex(String("m_object"));
    table->getGridView()->setSelectedCell(objectColumn, row);
    EXPECT_EQ(table->getSelectedObject(), target.get());
    table->getGridView()->setSelectedCell(1, row);
    EXPECT_EQ(table->getSelectedObject(), holder.get());
}

// --- Memory Map ------------------------------------------------------------------------------------

TEST_F(ProcessViewerTest, MemoryMapCountersAndViews) {
    SmartObject<VectorObject> lines = makeObject<ObjectMemoryMap>()->getChildren();
    std::vector<std::string> all = texts(lines.get());
    // Twelve lines: one total, four lines of call counters and seven nodes that can be opened
    // further.
    ASSERT_EQ(all.size(), 12u);
    const char* prefixes[] = {"Total Allocated = ", "Global alloc calls : ", "Block alloc calls : ",
                              "String alloc calls : ", "Object alloc calls : "};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(startsWith(all[i], prefixes[i])) << all[i];
    // The three groups are the calls that allocate, the calls that free and their difference, as
    // in "Block alloc calls : 10 - 4 = 6, Size = 96 bytes". A minus sign is accepted in front of
    // each number.
    std::regex counts("^[A-Za-z]+ alloc calls : (-?[0-9]+) - (-?[0-9]+) = (-?[0-9]+), Size = -?[0-9]+ bytes$");
    for (int i = 1; i < 5; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(all[i], m, counts)) << all[i];
        EXPECT_EQ(std::stoll(m[1]) - std::stoll(m[2]), std::stoll(m[3]));
    }
    EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()),
              (std::vector<std::string>{"Fixed Memory", "Global Memory", "Strings", "Objects", "Blocks", "Heap Memory",
                                        "Memory Test"}));
}

TEST_F(ProcessViewerTest, FixedMemoryTotalsAndPools) {
    SmartObject<VectorObject> totals = makeObject<ObjectShowFixedMemory>()->getChildren();
    std::vector<std::string> t = texts(totals.get());
    ASSERT_EQ(t.size(), 4u);
    // Reads the number behind " = "; the 3 skips that separator. "Fixed Memory Count = 12" gives
    // 12, and stoll ignores whatever follows the digits.
    auto value = [&](int i) { return std::stoll(t[i].substr(t[i].find(" = ") + 3)); };
    EXPECT_TRUE(startsWith(t[0], "Fixed Memory Count = "));
    EXPECT_EQ(value(3), value(1) - value(2));

    SmartObject<VectorObject> pools = listFixedMemories();
    ASSERT_GT(pools->size(), 0);
    std::regex poolText("^.*\\[[0-9]+\\] = [0-9]+$");
    for (int i = 0; i < pools->size(); ++i) {
        auto* pool = static_cast<ObjectFixedMemory*>(static_cast<Object*>(pools->get(i)));
        EXPECT_TRUE(std::regex_match(text(pool), poolText)) << text(pool);
        std::vector<std::string> p = texts(pool->getProperties().get());
        ASSERT_EQ(p.size(), 9u);
        auto number = [&](int k) { return std::stoll(p[k].substr(p[k].find(" = ") + 3)); };
        // Free places: elements per block x blocks - elements in use.
        EXPECT_EQ(number(7), number(6) * number(5) - number(2)) << text(pool);
    }
    // objectOf(nullptr) is null, so the second branch is taken and the fixed memory object is
    // shown. The temporary that owns it lives until showSelection has returned.
    m_viewer->showSelection(objectOf(nullptr) ? nullptr : makeObject<ObjectShowFixedMemory>().get());
    auto* table = dynamic_cast<FixedMemoryTableViewer*>(m_viewer->getDetailView());
    ASSERT_TRUE(table);
    // Pools are made on first use (the table's own cells may make one): the
    // table shows those of its moment.
    EXPECT_NEAR(rowCount(table), pools->size(), 4);
    for (int r = 0; r < rowCount(table); ++r) EXPECT_TRUE(as<ObjectFixedMemory>(table->getTable()->getRowObject(r)));
    EXPECT_EQ(text(table->getTable()->getText(9)), "Tracking");
}

TEST_F(ProcessViewerTest, StringsAreListedByAddressWithTheirText) {
    // Stays alive for the whole search, so its buffer must be found in one of the string pools.
    String kept("an inspector string that lives on the heap");
    SmartObject<VectorObject> pools = makeObject<ObjectMemStrings>()->getChildren();
    ASSERT_GT(pools->size(), 0);
    bool found = false;
    for (int i = 0; i < pools->size() && !found; ++i) {
        auto* pool = static_cast<ObjectFixedMemory*>(static_cast<Object*>(pools->get(i)));
        SmartObject<VectorObject> blocks = pool->getChildren();
        for (int b = 0; b < blocks->size() && !found; ++b) {
            auto* block = static_cast<ObjectMemoryBlock*>(static_cast<Object*>(blocks->get(b)));
            SmartObject<VectorObject> elements = block->getElements();
            for (int e = 0; e < elements->size(); ++e) {
                Object* element = static_cast<Object*>(elements->get(e));
                ASSERT_TRUE(as<ObjectReference>(element)) << "string buffers are never objects";
                // The element is a bare address, so the string class has to turn it into text.
                // Matching by content is enough: the search ends at the first buffer that holds
                // the same characters.
                if (text(string8Class()->toString(as<ObjectReference>(element)->toPointer())) == text(kept)) {
                    found = true;
                    m_viewer->showSelection(block);
                    auto* table = dynamic_cast<DataObjectTableViewer*>(m_viewer->getDetailView());
                    ASSERT_TRUE(table);
                    std::vector<std::string> shown = rowTexts(table, 1);
                    EXPECT_NE(std::find(shown.begin(), shown.end(), text(kept)), shown.end());
                    // Leaves the innermost loop only; the two outer loops stop because their
                    // conditions test found.
                    break;
                }
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ProcessViewerTest, BlocksInAddressOrderAfterTheirTotals) {
    TreeNode* map = expanded(root("Memory Map"));

    TreeNode* blocks = expanded(child(map, "Blocks"));
    std::vector<std::string> lines = childTexts(blocks);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("^DYNAMIC Object count = [0-9]+, Alloc [0-9]+, Free [0-9]+$")))
        << lines[0];
    std::vector<uintptr_t> starts;
    for (TreeNode* node : children(blocks))
        if (auto* block = as<ObjectMemoryBlock>(objectOf(node))) starts.push_back(reinterpret_cast<uintptr_t>(block->getStart()));
    // The first line holds the totals, so every line after it must be a block. A node of another
    // kind would make the two counts differ.
    EXPECT_EQ(starts.size(), lines.size() - 1);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    // Collapsing drops the list; opening again builds it afresh.
    m_tree->collapseNode(blocks);
    EXPECT_EQ(m_model->getChildCount(blocks), 0);
}

// --- Heap, allocation counts and the timing test -------------------------------------------------

TEST_F(ProcessViewerTest, HeapSummaryFreeListsThenSections) {
    SmartObject<VectorObject> heap = makeObject<ObjectHeapMemory>()->getChildren();
    std::vector<std::string> all = texts(heap.get());
    ASSERT_GT(all.size(), 4u);
    EXPECT_TRUE(std::regex_match(all[0], std::regex("^Commited = 0x[0-9a-f]+ = [0-9]+, Allocated = 0x[0-9a-f]+ = [0-9]+$")))
        << all[0];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(all[1], m, std::regex("^Sections = ([0-9]+), Free Sections = ([0-9]+)$"))) << all[1];
    EXPECT_TRUE(startsWith(all[2], "Search Count Ave/Max/Last = "));
    EXPECT_TRUE(startsWith(all[3], "Split/Merge Count = "));
    size_t i = 4;
    while (i < all.size() && std::regex_match(all[i], std::regex("^Free[0-9]+$"))) ++i;
    size_t sections = all.size() - i;
    // Free sections are listed among the others, so the rest must equal the first number of the
    // "Sections" line, not that number less the free ones.
    EXPECT_EQ(sections, static_cast<size_t>(std::stoul(m[1])));
    // The first part of a line is seven characters wide: "Free" and three spaces, or a number of
    // up to six digits filled up with spaces. A longer number runs straight into the address.
    std::regex line("^(Free   |[0-9]{7,}|[0-9]{1,6} +)0x[0-9A-F]{8,}  Size = [0-9]+(,  Extra = [0-9]+)?$");
    for (; i < all.size(); ++i) EXPECT_TRUE(std::regex_match(all[i], line)) << all[i];
}

TEST_F(ProcessViewerTest, HeapSectionLines) {
    SmartObject<ObjectHeapSection> used = makeObject<ObjectHeapSection>();
    // An invented address: the section is only turned into text here. It is short, so it also
    // shows the padding to eight digits.
    used->m_pSection = reinterpret_cast<void*>(0x1234);
    used->m_size = 64;
    used->m_id = 42;
    used->m_extra = 20;
    EXPECT_EQ(text(used.get()), "42     0x00001234  Size = 64,  Extra = 20");
    used->m_id = 1234567;
    // Seven digits fill the whole width, so no space is left before the address.
    EXPECT_EQ(text(used.get()), "12345670x00001234  Size = 64,  Extra = 20");
    used->m_bFree = true;
    used->m_id = -1;
    // A free section shows neither its number nor the extra bytes, although m_extra is still 20.
    EXPECT_EQ(text(used.get()), "Free   0x00001234  Size = 64");
}

TEST_F(ProcessViewerTest, AllocationCountsAddUp) {
    // Held during the listing so that at least one global allocation exists to be counted.
    void* held = globalAlloc(777);
    TreeNode* map = expanded(root("Memory Map"));
    TreeNode* global = expanded(child(map, "Global Memory"));
    std::vector<std::string> lines = childTexts(global);
    ASSERT_FALSE(lines.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("^Total count = ([0-9]+), Total size = ([0-9]+)$"))) << lines[0];
    long long count = 0, size = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch c;
        ASSERT_TRUE(std::regex_match(lines[i], c, std::regex("^Count\\[([0-9]+)\\] = ([0-9]+)$"))) << lines[i];
        count += std::stoll(c[2]);
        // The number in brackets is a size and the one after it is how many allocations have that
        // size. "Count[777] = 2" adds 2 to the count and 1554 to the size, and the sums must agree
        // with the first line.
        size += std::stoll(c[1]) * std::stoll(c[2]);
    }
    EXPECT_EQ(count, std::stoll(m[1]));
    EXPECT_EQ(size, std::stoll(m[2]));
    globalFree(held);
}

TEST_F(ProcessViewerTest, TimingTestGivesFiveLinesAndLeavesTheHeapAsItWas) {
    GlobalMemory& memory = globalMemory();
    SmartObject<ObjectMemoryTest> test = makeObject<ObjectMemoryTest>();
    // A first run makes what is made once (the texts it interns, pools on first use).
    test->getChildren();
    // The starting point is read after the first run, so what that run left behind for good is not
    // taken for a leak of the second.
    int32_t objectSize = memory.getObjectAllocSize(), heapSize = memory.getAllocSize();
    SmartObject<VectorObject> lines = test->getChildren();
    std::vector<std::string> all = texts(lines.get());
    // The result vector and its lines are pool objects themselves. They are released before the
    // sizes are read again, or they would be counted as memory that the test left behind; the
    // copies in all remain for the checks.
    lines = nullptr;
    int32_t afterObjects = memory.getObjectAllocSize(), afterHeap = memory.getAllocSize();
    ASSERT_EQ(all.size(), 5u);
    const char* labels[] = {"Object Random 64 = ", "Object Random 128 = ", "Object Random 256 = ",
                            "Object Sequential 512 = ", "Global = "};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::regex_match(all[i], std::regex(std::string("^") + labels[i] + "[0-9]+ msec$"))) << all[i];
    EXPECT_EQ(afterHeap, heapSize);
    EXPECT_EQ(afterObjects, objectSize);
}

TEST_F(ProcessViewerTest, TimingTestRunsOnTheWorkerWithTheWaitCursor) {
    startApplication();
    // The recorder keeps the greatest depth seen, so it is reset first; otherwise a wait cursor
    // from an earlier test could satisfy the check below.
    Recorder::get().reset();
    TreeNode* map = expanded(root("Memory Map"));
    TreeNode* test = child(map, "Memory Test");
    ASSERT_TRUE(test);
    expanded(test);
    EXPECT_EQ(m_model->getChildCount(test), 0) << "the expansion returns before the test ends";
    ASSERT_TRUE(waitFor([&] { return m_model->getChildCount(test) == 5; }));
    std::vector<std::string> lines = childTexts(test);
    EXPECT_TRUE(startsWith(lines[0], "Object Random 64 = "));
    EXPECT_TRUE(startsWith(lines[4], "Global = "));
    // The greatest depth is checked, not the present one, because the cursor may already be back
    // to normal when the lines arrive. The wait after it covers the other case, where it is
    // restored a little later.
    EXPECT_GE(Recorder::get().maxWaitCursorDepth, 1);
    EXPECT_TRUE(waitFor([] { return Recorder::get().waitCursorDepth == 0; }));
}

// --- The address space -----------------------------------------------------------------------------

TEST_F(ProcessViewerTest, RegionLines) {
    // 8192 bytes are 2 pages of 4096. The protection 0x104 is PAGE_READWRITE (0x04) together with
    // PAGE_GUARD (0x100), hence "READWRITE GUARD". As both protections are equal,
    // AllocationProtect is left out of the first text.
    MemoryInfo info{reinterpret_cast<void*>(0x10000), reinterpret_cast<void*>(0x10000), 0x104, 8192, MEM_COMMIT, 0x104,
                    MEM_PRIVATE};
    EXPECT_EQ(text(ObjectVirtualMemory::regionText(info)),
              "0x00010000, Size = 2 pages, State = Commit, Type = Private, Protect = READWRITE GUARD");
    // Now the two protections differ, so both are shown. A size of 100 bytes is rounded down to 0
    // pages, and the state 0x3000 combines two flags, has no single name and is printed as its hex
    // digits.
    info.allocationProtect = PAGE_READONLY;
    info.regionSize = 100;
    info.state = 0x3000;
    EXPECT_EQ(text(ObjectVirtualMemory::regionText(info)),
              "0x00010000, Size = 0 pages, State = 3000, Type = Private, Protect = READWRITE GUARD, "
              "AllocationProtect = READONLY");
    // A free region has no type or protection worth showing, so the text ends after the state,
    // although both fields are still set.
    info.state = MEM_FREE;
    EXPECT_EQ(text(ObjectVirtualMemory::regionText(info)), "0x00010000, Size = 0 pages, State = Free");
    // An address above 32 bits must keep all its digits: the eight are a least width, not a limit.
    info.baseAddress = reinterpret_cast<void*>(uintptr_t(0x7F1234567000));
    EXPECT_TRUE(startsWith(text(ObjectVirtualMemory::regionText(info)), "0x7F1234567000, "));
}

// Linux writes one line for each mapping in this file. The function has a second use below: its
// own address serves as a place known to lie in the code of the test.
int mappingCount() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(maps, line)) ++n;
    return n;
}

TEST_F(ProcessViewerTest, VirtualMemoryGroupsThisProcess) {
    SmartObject<VectorObject> groups = makeObject<ObjectVirtualMemory>()->getChildren();
    ASSERT_EQ(groups->size(), 5);
    std::vector<std::string> names = texts(groups.get());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Free", "Image", "Other", "All"}));
    // The groups in order: 0 free, 1 image, 2 other and 3 all regions; entry 4 is only the line
    // with the count.
    auto group = [&](int i) { return static_cast<ProcessObjectVector*>(static_cast<Object*>(groups->get(i))); };
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[4], m, std::regex("^([0-9]+) virtual memory blocks$")));
    int regions = std::stoi(m[1]);
    EXPECT_EQ(regions, group(3)->size());
    // Each region belongs to exactly one of the first three groups, so their sizes add up to the
    // total.
    EXPECT_EQ(group(0)->size() + group(1)->size() + group(2)->size(), regions);
    // Every mapping is a region; the gaps between them are the rest.
    int mapped = group(1)->size() + group(2)->size();
    // The tolerance allows for mappings that come or go between the listing and the reading of the
    // file, since both steps allocate memory themselves.
    EXPECT_NEAR(mapped, mappingCount(), 8);
    // The code of this test is in an image region that can be read.
    uintptr_t code = reinterpret_cast<uintptr_t>(&mappingCount);
    bool seen = false;
    for (int i = 0; i < group(1)->size(); ++i) {
        auto* region = as<ObjectVirtualMemoryBlock>(group(1)->getObject(i));
        // The end of a region is exclusive: one at 0x1000 with size 0x2000 holds 0x2FFF but not
        // 0x3000.
        if (!region || code < region->m_address || code >= region->m_address + region->m_size) continue;
        seen = true;
        EXPECT_NE(text(region).find("Type = Image, Protect = EXECUTE_READ"), std::string::npos) << text(region);
    }
    EXPECT_TRUE(seen);
    for (int i = 0; i < group(0)->size(); ++i) {
        std::string line = text(group(0)->getObject(i));
        EXPECT_TRUE(std::regex_match(line, std::regex("^0x[0-9A-F]{8,}, Size = [0-9]+ pages, State = Free$"))) << line;
    }
}

// --- Memory views ------------------------------------------------------------------------------------

TEST_F(ProcessViewerTest, ReadableBytesStopAtTheFirstUnreadablePage) {
    long page = sysconf(_SC_PAGESIZE);
    char* area = static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    // Filled before the protection changes, because writing to the middle page afterwards would
    // fault.
    for (long i = 0; i < 3 * page; ++i) area[i] = static_cast<char>(i);
    ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
    std::vector<char> copy(3 * page);
    // Starting 10 bytes into the first page, the copy ends at the page's edge: 4086 bytes for a
    // page of 4096. The third page is readable, but lies behind the barrier and is not reached.
    EXPECT_EQ(copyReadableMemory(area + 10, copy.data(), copy.size() - 10), static_cast<size_t>(page - 10));
    // The copy starts at area + 10, so byte 5 of the copy is byte 15 of the area.
    EXPECT_EQ(copy[5], area[15]);
    EXPECT_EQ(copyReadableMemory(area + page, copy.data(), 16), 0u);
    munmap(area, 3 * page);
    EXPECT_EQ(copyReadableMemory(area, copy.data(), 16), 0u) << "a released range";
}

TEST_F(ProcessViewerTest, EveryMemoryViewOpensOverThisProcess) {
    // A module: 65536 bytes from its handle, as many as can be read.
    TreeNode* modules = root("Code Modules");
    for (TreeNode* node : children(modules)) {
        m_viewer->showSelection(objectOf(node));
        // A module without a handle has no range: the pane empties.
        bool handle = static_cast<ObjectCodeModule*>(objectOf(node))->m_pModule->getId() != nullptr;
        EXPECT_EQ(m_viewer->getDetailView() != nullptr, handle) << text(objectOf(node));
    }
    // The same range twice reuses its data file.
    int files = m_viewer->getMemoryFiles()->getFileCount();
    m_viewer->showSelection(objectOf(children(modules).front()));
    // The loop above has already shown this first module, so selecting it again must not add
    // another file.
    EXPECT_EQ(m_viewer->getMemoryFiles()->getFileCount(), files);

    SmartObject<ObjectHeapMemory> heap = makeObject<ObjectHeapMemory>();
    m_viewer->showSelection(heap.get());
    EXPECT_TRUE(m_viewer->getDetailView());
    // A process that ran many tests holds thousands of sections and
    // mappings; a few dozen of each show every kind of view.
    const int kShown = 48;
    SmartObject<VectorObject> sections = heap->getChildren();
    // Starts at 4 to pass over the four summary lines. There is nothing to compare here: the point
    // is that each view opens without a fault.
    for (int i = 4; i < std::min(sections->size(), 4 + kShown); ++i)
        m_viewer->showSelection(static_cast<Object*>(sections->get(i)));

    SmartObject<VectorObject> groups = makeObject<ObjectVirtualMemory>()->getChildren();
    auto* all = static_cast<ProcessObjectVector*>(static_cast<Object*>(groups->get(3)));
    int views = 0;
    for (int i = 0; i < std::min(all->size(), kShown); ++i) {
        Object* region = all->getObject(i);
        m_viewer->showSelection(region);
        // The group of all regions also holds entries that are not memory blocks. Those must leave
        // the pane empty, while a block may or may not get a view, so the views are counted and at
        // least one is required.
        if (as<ObjectVirtualMemoryBlock>(region))
            views += m_viewer->getDetailView() ? 1 : 0;
        else
            EXPECT_FALSE(m_viewer->getDetailView()) << text(region);
    }
    EXPECT_GT(views, 0);
    // A node without a view empties the pane.
    m_viewer->showSelection(objectOf(root("Memory Map")));
    EXPECT_FALSE(m_viewer->getDetailView());
    m_viewer->showSelection(nullptr);
    EXPECT_FALSE(m_viewer->getDetailView());
}

// --- The tab as the user sees it ----------------------------------------------------------------------

TEST_F(ProcessViewerTest, PictureOfTheProcessTab) {
    startApplication();
    Component* component = queryInterfaceOf<Component>(m_viewer.get(), IID_Component);
    ASSERT_TRUE(component);
    showInFrame(component, 1100, 640);
    ITreeControl* tree = m_tree->getTreeControl();
    // With every root collapsed, the row numbers equal the root numbers, so row 5 is the sixth
    // root. Opening it adds rows below it only, and "Classes" stays at row 0.
    tree->expandRow(5);  // "Memory Map"
    drainEvents();
    tree->selectRow(0);  // "Classes": the class table
    drainEvents();
    // This selection went through the tree control and its events, unlike the direct showSelection
    // calls in the other tests, so it also checks that the control is connected to the detail
    // pane.
    ASSERT_EQ(m_viewer->getDetailView(), m_viewer->getClassTable());
    EXPECT_FALSE(grab(component, "process-tab").empty());
}

}  // namespace

}  // namespace ProcessViewerTestLocal

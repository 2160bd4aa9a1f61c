// A DLL that MinGW builds at test time, opened in the tabbed data-file
// viewer: beside its structure ("Objects") the module adds a "Token
// Dictionary" tab over its own dictionary, whose identifiers hold the names
// objdump reads from the export and import tables. The tab's viewer lives
// as long as its tab: through tab switches, until the next file or the
// viewer goes (a picture of the tab in test-output).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FrameShow.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/TabDataFileViewer.h"

namespace PEFileTabsTestLocal {

using namespace larkwin::testing;

namespace {

// A String may hold a null pointer, which std::string must not be built from, so that case becomes
// an empty string. The explicit length keeps everything the String counts, even past a null
// character.
std::string text(const String& s) { return s.c_str() ? std::string(s.c_str(), s.length()) : ""; }

std::vector<std::string> titles(ITabSheet* sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet->getTabCount(); ++i) out.push_back(text(sheet->getTitle(i)));
    return out;
}

// Returns the first tab with exactly this title, or -1 when there is none. Callers check the
// result before using it as an index, and one test expects the -1 once the tab is gone.
int tabIndex(ITabSheet* sheet, const std::string& title) {
    for (int i = 0; i < sheet->getTabCount(); ++i)
        if (text(sheet->getTitle(i)) == title) return i;
    return -1;
}

// Indents each row by two spaces per level, so a row at level 1 starts with two spaces. Comparing
// two such lists therefore notices a changed level as well as changed text.
std::vector<std::string> rows(ITreeControl* tree) {
    std::vector<std::string> out;
    for (int row = 0; row < tree->getRowCount(); ++row)
        out.push_back(std::string(tree->getRowLevel(row) * 2, ' ') + rowText(tree, row));
    return out;
}

// The row at the given level whose text starts with the prefix, or -1.
int findRow(ITreeControl* tree, int level, const std::string& prefix) {
    // The rfind with position 0 can only match at the start, which makes it a prefix test. Only
    // rows the tree lists at the moment are searched, and an index found here goes stale as soon
    // as a row above it is expanded or collapsed.
    for (int row = 0; row < tree->getRowCount(); ++row)
        if (tree->getRowLevel(row) == level && rowText(tree, row).rfind(prefix, 0) == 0) return row;
    return -1;
}

// The names objdump -p lists for the DLL: its exported functions, the
// modules it imports from and the functions it imports by name.
struct PeerNames {
    std::set<std::string> exports;
    std::set<std::string> modules;
    std::set<std::string> imports;
};

// Walks the output line by line with two flags that tell which table the line belongs to. A
// table's heading sets its flag and an empty line clears both. The name is the last word of a row.
PeerNames readPeerNames(const std::string& output) {
    PeerNames names;
    std::istringstream lines(output);
    std::string line;
    bool inExports = false;
    bool inImports = false;
    while (std::getline(lines, line)) {
        // The flags are set before the same line is split, so the heading itself reaches the row
        // checks below and has to be excluded there by its first word.
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) inExports = true;
        if (line.find("Hint/Ord Member-Name") != std::string::npos) inImports = true;
        if (line.empty()) inExports = inImports = false;
        size_t module = line.find("DLL Name: ");
        if (module != std::string::npos) {
            // The text "DLL Name: " is 10 characters long, so the rest of the line is the module's
            // name. Rows count as imports again only after the next member heading.
            names.modules.insert(line.substr(module + 10));
            inImports = false;
        }
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) parts.push_back(word);
        // A row such as "[   0] f01" splits into "[", "0]" and "f01", and the last part is the
        // name. With a wider number the bracket may not split, leaving two parts, hence the
        // minimum of two.
        if (inExports && parts.size() >= 2 && line.find('[') != std::string::npos && parts[0] != "[Ordinal/Name")
            names.exports.insert(parts.back());
        // An import row has three parts, an address, a hint and the name; other lengths are passed
        // over.
        if (inImports && parts.size() == 3 && parts[0] != "vma:") names.imports.insert(parts.back());
    }
    return names;
}

// The DLL and its peer names are made once and shared by the tests through the static members,
// while each test gets its own actions and root file set over the same directory.
class PEFileTabsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAll();
        s_dir = new TempDir();
        // Returning early leaves s_built false, which SetUp turns into a failure of each test
        // instead of a silent pass.
        if (!haveTool("i686-w64-mingw32-gcc") || !haveTool("i686-w64-mingw32-objdump")) return;
        std::string source = std::string(MIROVEX_SOURCE_DIR) + "/tests/x86/views/data/module.c";
        ProgramResult built = runProgram({"i686-w64-mingw32-gcc", "-O1", "-shared", "-o", *s_dir / "module.dll", source},
                                         ProgramErrors::merged);
        ASSERT_TRUE(built.ok()) << built.output;
        ProgramResult headers = runProgram({"i686-w64-mingw32-objdump", "-p", *s_dir / "module.dll"});
        ASSERT_TRUE(headers.ok());
        s_peer = readPeerNames(headers.output);
        // Set last, so it is true only when the DLL was built and its names were read.
        s_built = true;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static bool haveTool(const char* name) { return runProgram({name, "--version"}, ProgramErrors::discarded).ok(); }
    void SetUp() override {
        if (!s_built) FAIL() << "MinGW i686 tools missing (scripts/setup.sh installs it)";
        m_actions = makeObject<ObjectActions>();
        m_actions->copyGlobalActions();
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(s_dir->path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    }
    SmartObject<TabDataFileViewer> viewer() {
        SmartObject<TabDataFileViewer> made = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        made->setOwner(m_actions.get());
        return made;
    }
    // Paths start at the root file set, which stands for the temporary directory, so "module.dll"
    // is looked up as "/module.dll".
    DataFile* file(const char* name) { return m_root->findFileByPath(String((std::string("/") + name).c_str())); }

    static TempDir* s_dir;
    static PeerNames s_peer;
    static bool s_built;
    SmartObject<ObjectActions> m_actions;
    SmartObject<RootFileSet> m_root;
};

TempDir* PEFileTabsTest::s_dir = nullptr;
PeerNames PEFileTabsTest::s_peer;
bool PEFileTabsTest::s_built = false;

}  // namespace

// The entries of a dictionary group, as the tree lists them ("f01 = 68").
std::set<std::string> entryNames(ITreeControl* tree, int group) {
    std::set<std::string> names;
    // The entries are rows only while the group is open, so it is expanded first, and it stays
    // open afterwards. The entries are the rows that follow until one is no deeper than the group.
    tree->expandRow(group);
    for (int row = group + 1; row < tree->getRowCount() && tree->getRowLevel(row) > tree->getRowLevel(group); ++row) {
        std::string entry = rowText(tree, row);
        // Cutting at the last " = " turns "f01 = 68" into "f01" and keeps an entry whole if its
        // own text contains " = ".
        names.insert(entry.substr(0, entry.rfind(" = ")));
    }
    return names;
}

ITreeControl* tabTree(ITabSheet* sheet, int index) {
    return queryInterfaceOf<ITreeControl>(sheet->getTabComponent(index), IID_ITreeControl);
}

TEST_F(PEFileTabsTest, ADllShowsItsModulesTokenDictionaryBesideItsStructure) {
    DataFile* dll = file("module.dll");
    ASSERT_TRUE(dll);
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = view->getTabSheet();
    ASSERT_TRUE(view->showFile(dll));
    EXPECT_EQ(titles(sheet), (std::vector<std::string>{"View", "Objects", "Token Dictionary"}));
    int index = tabIndex(sheet, "Token Dictionary");
    ASSERT_GE(index, 0);
    ITreeControl* tree = tabTree(sheet, index);
    ASSERT_TRUE(tree);
    ASSERT_GT(tree->getRowCount(), 0);
    EXPECT_EQ(rowText(tree, 0), "Token Dictionary (7)");
    std::vector<std::string> groups;
    for (int row = 0; row < tree->getRowCount(); ++row)
        if (tree->getRowLevel(row) == 1) groups.push_back(rowText(tree, row).substr(0, rowText(tree, row).find(" (")));
    EXPECT_EQ(groups, (std::vector<std::string>{"Keywords", "Operators", "Identifiers", "Strings", "White Space",
                                                "Numbers", "Comments"}))
        << "the dictionary's groups, without the tokens of a text";

    // The module's names are the identifiers of its dictionary: every name
    // objdump reads from the export and import tables is there.
    std::set<std::string> identifiers = entryNames(tree, findRow(tree, 1, "Identifiers ("));
    for (const std::set<std::string>* peer : {&s_peer.exports, &s_peer.modules, &s_peer.imports}) {
        // An empty set would let the loop below pass without checking anything.
        ASSERT_FALSE(peer->empty());
        for (const std::string& name : *peer) EXPECT_EQ(identifiers.count(name), 1u) << name;
    }
    std::set<std::string> keywords = entryNames(tree, findRow(tree, 1, "Keywords ("));
    EXPECT_EQ(keywords.count("#include"), 1u) << "a C++ dictionary";

    tree->collapseRow(findRow(tree, 1, "Keywords ("));
    sheet->setSelectedIndex(index);
    SmartObject<Object> frame = showInNewFrame(queryInterfaceOf<Component>(static_cast<Object*>(view.get()), IID_Component), 640, 480);
    // Looked up again because collapsing the keywords has moved the rows below them.
    int shownGroup = findRow(tree, 1, "Identifiers (");
    tree->selectRow(shownGroup);
    // Scrolls up to 20 rows past the group so that its entries are in the picture, clamped to the
    // last row: with 15 rows and the group at row 2, row 14 is asked for.
    tree->ensureRowVisible(std::min(tree->getRowCount() - 1, shownGroup + 20));
    drainEvents();
    EXPECT_FALSE(grab(queryInterfaceOf<Component>(static_cast<Object*>(view.get()), IID_Component), "pe-file-token-dictionary").empty());
}

TEST_F(PEFileTabsTest, TheTabsViewerLivesAsLongAsItsTab) {
    TempDir::write(*s_dir / "notes.txt", "notes\n");
    // Both files are looked up after the unload, so neither pointer dates from before it.
    m_root->unload();
    DataFile* dll = file("module.dll");
    DataFile* notes = file("notes.txt");
    ASSERT_TRUE(dll && notes);
    // Counted before the viewer is made, as the baseline the test must return to at its end.
    int treeViewers = ObjectTreeViewer::s_class.getObjectCount();
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = view->getTabSheet();
    ASSERT_TRUE(view->showFile(dll));
    int index = tabIndex(sheet, "Token Dictionary");
    ASSERT_GE(index, 0);
    // The tab shows the control of the handler's viewer; the control knows
    // its viewer while the viewer lives.
    SmartObject<CodeObject> control(static_cast<CodeObject*>(CodeObject::objectPtr(sheet->getTabComponent(index))));
    // This is a plain pointer and keeps nothing alive, so it is used only while the tab exists.
    // The control is held by a SmartObject and can still be asked for its outer object after the
    // tab has gone.
    IObjectViewer* handlerViewer = viewerOf(static_cast<Object*>(control->getOuter()));
    ASSERT_TRUE(handlerViewer);
    ASSERT_TRUE(handlerViewer->getObject());
    EXPECT_EQ(text(handlerViewer->getObject()->toString()), "Token Dictionary (7)");
    SmartObject<Object> frame = showInNewFrame(queryInterfaceOf<Component>(static_cast<Object*>(view.get()), IID_Component), 640, 480);
    std::vector<std::string> shown = rows(tabTree(sheet, index));
    ASSERT_GT(shown.size(), 1u);

    // Switching tabs keeps the tab and what it shows.
    for (const char* title : {"Objects", "View", "Token Dictionary", "Objects", "Token Dictionary"}) {
        sheet->setSelectedIndex(tabIndex(sheet, title));
        drainEvents();
    }
    // The round ends on the dictionary's tab, so the selection must be back at its index.
    EXPECT_EQ(sheet->getSelectedIndex(), index);
    EXPECT_EQ(rows(tabTree(sheet, index)), shown);
    // The same pointer as before shows that the viewer was kept, not replaced by a new one with
    // equal rows.
    EXPECT_EQ(viewerOf(static_cast<Object*>(control->getOuter())), handlerViewer);

    // Another file's tabs: the viewer goes with its tab.
    ASSERT_TRUE(view->showFile(notes));
    EXPECT_EQ(tabIndex(sheet, "Token Dictionary"), -1);
    EXPECT_EQ(control->getOuter(), nullptr);

    // Closing the viewer frees the tab's viewer with it.
    ASSERT_TRUE(view->showFile(dll));
    // Showing the DLL again makes a new tab, so the control is fetched anew; the assignment also
    // lets go of the earlier one.
    control = static_cast<CodeObject*>(CodeObject::objectPtr(sheet->getTabComponent(tabIndex(sheet, "Token Dictionary"))));
    ASSERT_TRUE(control->getOuter());
    // The frame showing the viewer's component goes first and pending events are handled, before
    // the test gives up its own reference to the viewer.
    frame = nullptr;
    drainEvents();
    view = nullptr;
    EXPECT_EQ(control->getOuter(), nullptr);
    EXPECT_EQ(ObjectTreeViewer::s_class.getObjectCount(), treeViewers);
}

}  // namespace PEFileTabsTestLocal

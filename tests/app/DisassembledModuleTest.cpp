// What a user does with a DLL in the running workbench: MinGW's
// libstdc++-6.dll picked in the Files tab, its "Objects" tab opened down to
// the module view and its statistics, a function expanded to its listing
// and C, the function's C text shown formatted, and the module's call tree
// and call graph opened from its menu commands, and the module's "Token
// Dictionary" tab (pictures in test-output).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "AppTestSupport.h"
#include "Wendle.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/DocViewer.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/GraphModel.h"
#include "viewers/TabDataFileViewer.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/views/PEActions.h"

namespace DisassembledModuleTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// The folders are tried in order, so the win32 one wins when both hold the DLL. An empty result
// means neither does, and the test fails on it before starting the program.
std::string runtimeFolder() {
    for (const char* folder : {"/usr/lib/gcc/i686-w64-mingw32/12-win32", "/usr/lib/gcc/i686-w64-mingw32/12-posix"})
        if (fs::exists(std::string(folder) + "/libstdc++-6.dll")) return folder;
    return std::string();
}

// Two spaces of indent stand for one level, so a row at level 3 starts with six. Output stops
// after 80 rows. The assertions stream this text as their message, so it is built only when one of
// them fails.
std::string dumpRows(ITreeControl* tree) {
    std::string out;
    for (int row = 0; row < tree->getRowCount() && row < 80; ++row)
        out += std::string(tree->getRowLevel(row) * 2, ' ') + rowText(tree, row) + "\n";
    return out;
}

// A null component gives null, just as a missing interface does, so callers need only check the
// result.
ITreeControl* treeOf(Component* component) {
    return component ? queryInterfaceOf<ITreeControl>(component, IID_ITreeControl) : nullptr;
}

}  // namespace

// One long session: each step works on the selection and expansion the earlier ones left. Row
// numbers are positions among the rows now showing, so expanding or collapsing a row shifts those
// below it and leaves those above alone. A row below such a change has to be looked up again
// before it is used.
TEST(DisassembledModuleTest, BrowsingLibstdcxxDownToAFunctionAndItsCallGraph) {
    std::string folder = runtimeFolder();
    if (folder.empty()) FAIL() << "MinGW's i686 libstdc++-6.dll is not installed (scripts/setup.sh installs it)";
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        Component* frame = queryInterfaceOf<Component>(app->getFrame(), IID_Component);
        content->getTabSheet()->setSelectedIndex(1);
        FileSetBrowser* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
        ASSERT_NE(files, nullptr);
        ITreeControl* disk = files->getTree()->getTreeControl();
        // The level goes up by one with each folder opened. "/" is sought at level 1 and the last
        // of the six folders at level 6, so the loop ends with level 7, where the DLL itself is
        // sought.
        int level = 1;
        for (const std::string& step : {std::string("/"), std::string("usr"), std::string("lib"), std::string("gcc"),
                                        std::string("i686-w64-mingw32"), fs::path(folder).filename().string()}) {
            int row = childRow(disk, level, step);
            ASSERT_GE(row, 0) << step << "\n" << dumpRows(disk);
            // The next step searches among this folder's children, so the folder has to be open
            // first.
            disk->expandRow(row);
            ++level;
        }
        int dll = childRow(disk, level, "libstdc++-6.dll");
        ASSERT_GE(dll, 0) << dumpRows(disk);
        disk->selectRow(dll);
        drainEvents();
        TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(files->getCurrentViewer());
        ASSERT_NE(viewer, nullptr);
        ITabSheet* sheet = viewer->getTabSheet();
        // -1 stands for a tab that was not found.
        int objects = -1;
        int dictionary = -1;
        for (int i = 0; i < sheet->getTabCount(); ++i) {
            if (std::string(sheet->getTitle(i).c_str()) == "Objects") objects = i;
            if (std::string(sheet->getTitle(i).c_str()) == "Token Dictionary") dictionary = i;
        }
        ASSERT_GE(objects, 0);
        // Since objects is at least 0 here, this also fails when the dictionary tab is missing and
        // its index is still -1.
        ASSERT_GT(dictionary, objects) << "the module's own tab comes after the file's";
        sheet->setSelectedIndex(objects);
        drainEvents();
        ITreeControl* tree = treeOf(sheet->getTabComponent(objects));
        ASSERT_NE(tree, nullptr);

        // The module: the analysis runs on the first expansion, once.
        int code = findRow(tree, "Code");
        ASSERT_GE(code, 0) << dumpRows(tree);
        // The clock covers the expansion alone, not the event handling after it. The time is
        // printed and never checked, so a slow machine cannot fail the test.
        auto start = std::chrono::steady_clock::now();
        tree->expandRow(code);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("module view of libstdc++-6.dll listed in %.2f s\n", seconds);
        tree->selectRow(code);
        drainEvents();
        int statistics = findRow(tree, "Function Statistics", code);
        ASSERT_GE(statistics, 0) << dumpRows(tree);
        EXPECT_GE(findRow(tree, "Imports", code), 0);
        // Comparing with the statistics row checks two things at once: that the row exists and
        // that it comes further down.
        EXPECT_GT(findRow(tree, "Variable Statistics", code), statistics);
        EXPECT_GT(findRow(tree, "Padding = ", code), statistics);
        auto counted = std::chrono::steady_clock::now();
        tree->expandRow(statistics);
        std::printf("function statistics counted in %.2f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - counted).count());
        int exports = findRow(tree, "Exports (", statistics);
        ASSERT_GE(exports, 0) << dumpRows(tree);
        grab(frame, "mirovex-libstdcxx-module-view");
        // Closing this branch moves the rows below it up. With 5 rows showing under it, a row at
        // 16 would move to 11, so the variables row is searched for only afterwards.
        tree->collapseRow(statistics);
        int variables = findRow(tree, "Variable Statistics", code);
        ASSERT_GE(variables, 0);
        tree->expandRow(variables);
        tree->selectRow(variables);
        drainEvents();
        EXPECT_GE(findRow(tree, "Relocation (", variables), 0) << dumpRows(tree);
        EXPECT_GE(findRow(tree, "Strings (", variables), 0) << dumpRows(tree);
        grab(frame, "mirovex-libstdcxx-variable-statistics");
        tree->collapseRow(variables);
        // The statistics row number still holds, because all that was opened and closed since lies
        // at or below it. The exports row vanished with the collapse and is looked up afresh.
        tree->expandRow(statistics);
        exports = findRow(tree, "Exports (", statistics);
        ASSERT_GE(exports, 0);

        // A C++ function (GCC's mangled names stay as exported): its listing
        // and C, then its C as formatted text.
        tree->expandRow(exports);
        int function = -1;
        // The scan ends at the first row no deeper than the exports row, so it stays inside that
        // branch. The leading space and the opening bracket in the pattern pin both ends of the
        // name, which keeps longer names containing it from matching.
        for (int row = exports + 1; row < tree->getRowCount() && tree->getRowLevel(row) > tree->getRowLevel(exports); ++row)
            if (rowText(tree, row).find(" _ZNSs6appendEPKcj(") != std::string::npos) {
                function = row;
                break;
            }
        ASSERT_GE(function, 0);
        tree->expandRow(function);
        int cText = findRow(tree, "C++", function);
        ASSERT_GE(cText, 0) << dumpRows(tree);
        EXPECT_GE(findRow(tree, "Parsed Asm", function), 0);
        tree->expandRow(cText);
        tree->selectRow(cText);
        drainEvents();
        // Walks to the last row of the C branch, and stays on its heading if the branch is empty.
        int last = cText;
        while (last + 1 < tree->getRowCount() && tree->getRowLevel(last + 1) > tree->getRowLevel(cText)) ++last;
        // With 5 rows in the branch this scrolls to the fifth, with 40 to the twelfth.
        tree->ensureRowVisible(std::min(last, cText + 12));
        drainEvents();
        grab(frame, "mirovex-libstdcxx-function-c");
        Object* method = tree->getRowObject(function);
        ASSERT_TRUE(method && MethodPE::s_class.isKindOf(method));
        ObjectActions* actions = content->getObjectActions();
        // Handlers mark the context as consumed, so each command gets a new one and the bit tested
        // can only come from that command.
        ObjectActionContext formatted(method, actions);
        EXPECT_TRUE(actions->performCommand(&formatted, 1110) & ObjectActionContext::kConsumed);
        drainEvents();

        // The module's call tree and call graph, as its menu commands open
        // them, each in a window of its own.
        Object* module = tree->getRowObject(code);
        ASSERT_TRUE(module && ObjectFilePE::s_class.isKindOf(module));
        ObjectActionContext treeCtx(module, actions);
        auto built = std::chrono::steady_clock::now();
        // The raw pointers taken below come from this object, which stays in scope until the
        // lambda ends.
        SmartObject<Object> callTree = ObjectFilePEActions::openView(&treeCtx, ObjectFilePEActions::kCallTree);
        std::printf("call tree built and shown in %.2f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count());
        Component* callTreeView = queryInterfaceOf<Component>(callTree.get(), IID_Component);
        ASSERT_NE(callTreeView, nullptr);
        ITreeControl* calls = treeOf(callTreeView);
        ASSERT_NE(calls, nullptr);
        ASSERT_GT(calls->getRowCount(), 0);
        calls->expandRow(0);
        if (calls->getRowCount() > 1) calls->expandRow(1);
        drainEvents();
        grab(callTreeView, "mirovex-libstdcxx-call-tree");
        ObjectActionContext graphCtx(module, actions);
        auto drawn = std::chrono::steady_clock::now();
        SmartObject<Object> graph = ObjectFilePEActions::openView(&graphCtx, ObjectFilePEActions::kCallGraph);
        Component* graphView = queryInterfaceOf<Component>(graph.get(), IID_Component);
        ASSERT_NE(graphView, nullptr);
        IObjectViewer* graphViewer = queryInterfaceOf<IObjectViewer>(graph.get(), IID_IObjectViewer);
        // A missing viewer interface and an object of another type both end as null, so one
        // assertion covers them.
        GraphModel* model = graphViewer ? dynamic_cast<GraphModel*>(graphViewer->getObject()) : nullptr;
        ASSERT_NE(model, nullptr);
        std::printf("call graph: %d functions, %d calls, built and shown in %.2f s\n", model->getNodeCount(),
                    model->getEdgeCount(), std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count());
        EXPECT_GT(model->getEdgeCount(), 1000);
        // Ten waits of 100,000 microseconds make about one second, with events handled after each,
        // so work that arrives late is done before the picture is taken.
        for (int i = 0; i < 10; ++i) {
            usleep(100000);
            drainEvents();
        }
        grab(graphView, "mirovex-libstdcxx-call-graph");
        ObjectActionContext menuCtx(module, actions);
        EXPECT_TRUE(actions->performCommand(&menuCtx, 3) & ObjectActionContext::kConsumed);
        drainEvents();

        // The module's token dictionary, in its own tab: the names of the
        // exports and imports, and those the analysis gave.
        sheet->setSelectedIndex(dictionary);
        drainEvents();
        ITreeControl* names = treeOf(sheet->getTabComponent(dictionary));
        ASSERT_NE(names, nullptr);
        int identifiers = findRow(names, "Identifiers (");
        ASSERT_GE(identifiers, 0) << dumpRows(names);
        names->expandRow(identifiers);
        names->selectRow(identifiers);
        drainEvents();
        // The " = " ties the match to the end of the name.
        EXPECT_GE(findRow(names, "_ZNSs6appendEPKcj = ", identifiers), 0);
        EXPECT_GE(findRow(names, "KERNEL32.dll = ", identifiers), 0);
        grab(frame, "mirovex-libstdcxx-token-dictionary");
        sheet->setSelectedIndex(objects);
        drainEvents();
        EXPECT_GE(findRow(tree, "Function Statistics"), 0) << "the module view stays as it was";

        // One timed line of the analysis in the log.
        ProjectLog* log = actions->getProjectLog();
        // Counted last, after the listing, both graphs and the dictionary have used the module: 2
        // would mean that one of them ran the analysis again, 0 that it was never logged.
        int analysed = 0;
        for (int i = 0; i < log->getCount(); ++i)
            if (std::string(log->getItem(i)->toString().c_str()).find("Analysed") != std::string::npos) ++analysed;
        EXPECT_EQ(analysed, 1);
    });
}

}  // namespace DisassembledModuleTestLocal

// Find in Files with tens of thousands of hits, from the Files tab of a
// started program: the search ends with its count, the count is the number
// of lines grep finds, and the log pane shows every hit as a row. The rows
// come in slices and each is appended after the last: a pane that walked
// all its rows for every hit froze the window for minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "RunProgram.h"
#include "Wendle.h"
#include "actions/ActionOptions.h"
#include "actions/FindAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Prompts.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/LogViewer.h"

namespace FindManyHitsTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kWord = "hitword";
constexpr int kFiles = 20;
constexpr int kLinesPerFile = 2000;

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// A folder of C files whose every line holds the word once.
fs::path makeFolder() {
    fs::path folder = fs::path(MIROVEX_TEST_OUTPUT) / "find-many-hits";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int f = 0; f < kFiles; ++f) {
        std::ofstream out(folder / ("hits" + std::to_string(f) + ".c"));
        for (int line = 0; line < kLinesPerFile; ++line) out << "int " << kWord << line % 7 << " = " << kWord << ";\n";
    }
    return folder;
}

long grepLineCount(const fs::path& folder) {
    ProgramResult grep = runProgram({"grep", "-rnwI", kWord, folder.string()});
    long lines = 0;
    for (char c : grep.output) lines += c == '\n';
    return lines;
}

// The search's line of the log, once its count line came under it.
LogItem* endedSearch(ProjectLog* log) {
    for (int i = log->getCount() - 1; i >= 0; --i) {
        SmartObject<LogItem> line = log->getItem(i);
        if (text(line->toString()).rfind(std::string("Searching for '") + kWord, 0) != 0) continue;
        int children = line->getChildCount();
        if (children == 0 || text(line->getChild(children - 1)->toString()).find(" been found") == std::string::npos)
            return nullptr;
        return line.get();
    }
    return nullptr;
}

}  // namespace

TEST(FindManyHitsTest, ASearchOfFortyThousandHitsShowsItsCountAndEveryRowInThePane) {
    fs::path folder = makeFolder();
    long grepped = grepLineCount(folder);
    ASSERT_EQ(grepped, long(kFiles) * kLinesPerFile);

    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    ITabSheet* tabs = content->getTabSheet();
    tabs->setSelectedIndex(tabOf(tabs, "Files"));
    auto* browser = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
    ASSERT_NE(browser, nullptr);
    ITreeControl* files = browser->getTree()->getTreeControl();
    int row = -1, level = 1;
    std::vector<std::string> names{"/"};
    for (const fs::path& part : folder.relative_path()) names.push_back(part.string());
    for (const std::string& name : names) {
        row = childRow(files, level++, name);
        ASSERT_GE(row, 0) << name << " in " << ::testing::PrintToString(treeRows(files));
        files->expandRow(row);
        drainEvents();
    }
    ASSERT_TRUE(browser->isLogPaneShown());
    ITreeControl* pane = browser->getLogViewer()->getTreeControl();
    auto* paneControl = static_cast<JTreeControl*>(CodeObject::objectPtr(pane));
    int64_t rebuiltBefore = paneControl->getRowsRebuilt();

    files->selectRow(row);
    drainEvents();
    scriptFindInFiles(kWord);
    browser->showPopupMenu();
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    ASSERT_TRUE(pumpUntil([&] { return endedSearch(log) != nullptr; }));
    LogItem* search = endedSearch(log);
    std::string count = text(search->getChild(search->getChildCount() - 1)->toString());
    EXPECT_EQ(count, std::to_string(grepped) + " occurrences have been found");

    // Every hit and the count under the search's row, in the log's order.
    int searchRow = -1;
    ASSERT_TRUE(pumpUntil([&] {
        searchRow = findRow(pane, std::string("Searching for '") + kWord);
        return searchRow >= 0 && pane->getRowCount() > searchRow + static_cast<int>(grepped) &&
               rowText(pane, searchRow + static_cast<int>(grepped) + 1) == count;
    })) << pane->getRowCount() << " rows";
    EXPECT_EQ(pane->getRowLevel(searchRow + 1), pane->getRowLevel(searchRow) + 1);
    EXPECT_EQ(rowText(pane, searchRow + 1), text(search->getChild(0)->toString()));
    EXPECT_EQ(rowText(pane, searchRow + static_cast<int>(grepped)),
              text(search->getChild(static_cast<int>(grepped) - 1)->toString()));
    // A walk over every row per hit would make grepped * grepped / 2.
    EXPECT_LE(paneControl->getRowsRebuilt() - rebuiltBefore, 4 * int64_t(pane->getRowCount()));
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    fs::remove_all(folder);
}

}  // namespace FindManyHitsTestLocal

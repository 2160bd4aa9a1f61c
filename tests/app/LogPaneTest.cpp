// The main window's log pane as a user sizes it: lines that scrolled out
// of a short pane come back when the pane is made taller, and the mouse
// wheel reaches every line afterwards.
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "Wendle.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/LogViewer.h"

namespace LogPaneTestLocal {

using namespace larkwin::testing;

namespace {

constexpr int kFrameHeight = 700;
constexpr int kShortPaneTop = 580;  // the split above the log: a pane of a few lines
constexpr int kTallPaneTop = 120;   // room for some twenty lines

}  // namespace

// A log of a few lines fits the taller pane whole: its first line shows at
// once. A log of many lines does not: the wheel turned up reaches its first
// line and turned down its last.
TEST(LogPaneTest, ALogPaneMadeTallerShowsAndScrollsOverAllItsLines) {
    for (int lines : {12, 80}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        StartedApp app;
        Frame* frame = app->getFrame();
        frame->setBounds(0, 0, 1000, kFrameHeight);
        frame->show();
        auto* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        auto* browser = dynamic_cast<FileSetBrowser*>(CodeObject::objectPtr(content->getWorkspaceBrowser()));
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(browser->isLogPaneShown());
        ISplitter* outer = browser->getOuter();
        ASSERT_NE(outer, nullptr);
        outer->setRowHeight(0, kShortPaneTop);
        drainEvents();

        ProjectLog* log = content->getObjectActions()->getProjectLog();
        for (int i = 0; i < lines; ++i) log->addText(String("line ") + String::valueOf(i));
        drainEvents();
        ITreeControl* tree = browser->getLogViewer()->getTreeControl();
        Component* pane = browser->getLogViewer()->getComponent();
        int last = tree->getRowCount() - 1;
        ASSERT_GE(last, lines - 1);
        ASSERT_TRUE(tree->isRowVisible(last)) << "the log follows its newest line";
        ASSERT_FALSE(tree->isRowVisible(0)) << "the short pane has scrolled";

        outer->setRowHeight(0, kTallPaneTop);
        drainEvents();
        ASSERT_GT(tree->getRowsPerPage(), 12);
        EXPECT_TRUE(tree->isRowVisible(last));
        if (tree->getRowCount() <= tree->getRowsPerPage()) {
            EXPECT_EQ(tree->getTopRow(), 0) << "every line fits: none stays above the pane";
        }
        for (int turn = 0; turn < lines && !tree->isRowVisible(0); ++turn) ASSERT_TRUE(turnWheel(pane, 1));
        EXPECT_TRUE(tree->isRowVisible(0)) << "the wheel reaches the first line";
        for (int turn = 0; turn < lines && !tree->isRowVisible(last); ++turn) ASSERT_TRUE(turnWheel(pane, -1));
        EXPECT_TRUE(tree->isRowVisible(last)) << "and the last";
    }
}

}  // namespace LogPaneTestLocal

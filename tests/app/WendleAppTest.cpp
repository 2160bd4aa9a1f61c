/*
 * Starts the application and checks what it then exposes: tool bar rows, recorded accelerators,
 * command states, open frames and pending idle updates. Each test builds its own StartedApp and
 * drives it through command calls, action events, idle passes or simulated input. Answers to
 * dialogs are queued in Script before the action that opens them, and the log is read afterwards.
 * A command is an integer for onCommand but a decimal string for getCommandState and action
 * events.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "actions/ObjectActions.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TestSeams.h"

namespace WendleAppTestLocal {

using namespace larkwin::testing;

TEST(WendleAppTest, ToolBarItemsInOrder) {
    StartedApp app;
    struct Row {
        int id, image;
        const char* tip;
    };
    // Rows are matched by position, so an inserted button shifts every row after it. Id -1 is not
    // unique: it comes with image -2 between groups and with image 138 at the end, so the image
    // must be compared as well.
    const Row rows[] = {
        {57600, 130, "New Workspace"}, {57601, 131, "Open Workspace"}, {-1, -2, ""},
        {57856, 132, "Save (Ctrl+S)"}, {57613, 128, "Save All"}, {-1, -2, ""},
        {57635, 133, "Cut (Ctrl+X)"}, {57634, 134, "Copy (Ctrl+C)"}, {57637, 135, "Paste (Ctrl+V)"}, {-1, -2, ""},
        {57643, 115, "Undo (Ctrl+Z)"}, {57644, 116, "Redo (Ctrl+Y)"}, {-1, -2, ""},
        {57607, 136, ""}, {-1, -2, ""},
        {57858, 110, "Find"}, {57636, 111, "Find in Files (Ctrl+F)"}, {-1, -2, ""},
        {1102, 140, "View Detached"}, {1100, 117, "Properties"}, {1110, 155, "Format"}, {-1, -2, ""},
        {1004, 120, "Compile"}, {1002, 121, "Build"}, {1003, 125, "Stop Build"}, {1005, 122, "Run (Ctrl+F5)"},
        {1050, 123, "Go (F5)"}, {1052, 124, "Insert/Remove Breakpoint (F9)"}, {-1, -2, ""},
        {2201, 150, "Recursive"}, {2202, 118, "Settings"}, {-1, -2, ""},
        {57670, 139, "Help"}, {2203, 99, "Check for Software Updates"}, {2205, 59, "Tavrel Web Site"},
        {-1, 138, ""},
    };
    JToolBar* bar = app->getToolBar();
    // Stops the test on a mismatch, because the loop below runs to the bar's count and would
    // otherwise read past the end of rows.
    ASSERT_EQ(bar->getItemCount(), static_cast<int>(sizeof rows / sizeof rows[0]));
    for (int i = 0; i < bar->getItemCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar->getItemId(i), rows[i].id);
        EXPECT_EQ(bar->getItemImage(i), rows[i].image);
        EXPECT_STREQ(bar->getItemTip(i).c_str(), rows[i].tip);
    }
    EXPECT_STREQ(bar->getFont()->getName().c_str(), "MS Sans Serif");
    EXPECT_EQ(bar->getFont()->getSize(), 9);
    EXPECT_EQ(bar->getImageList(), app->getObjectActions()->getImageList());
    // Buttons follow the command states: the application's own are enabled,
    // the others (no one handles them yet) disabled, print among them.
    EXPECT_TRUE(bar->isItemEnabled(57600));
    EXPECT_TRUE(bar->isItemEnabled(2203));
    EXPECT_FALSE(bar->isItemEnabled(57856));
    EXPECT_FALSE(bar->isItemEnabled(57607));
}

TEST(WendleAppTest, AcceleratorsInOrder) {
    StartedApp app;
    struct Row {
        int key;
        bool control;
        const char* command;
    };
    // One key can carry two commands, told apart by control: 116 alone gives 1050 and with control
    // 1005, matching the tips "Go (F5)" and "Run (Ctrl+F5)". Key 112 gives 57670 either way.
    const Row rows[] = {
        {'C', true, "57634"}, {'V', true, "57637"}, {'X', true, "57635"}, {'Y', true, "57644"},
        {'Z', true, "57643"}, {'F', true, "57636"}, {'H', true, "57641"}, {115, false, "58128"},
        {116, false, "1050"}, {116, true, "1005"}, {120, false, "1052"}, {'N', true, "57600"}, {'O', true, "57601"},
        {'P', true, "57607"}, {'S', true, "57603"}, {112, false, "57670"}, {112, true, "57670"},
    };
    const std::vector<Accelerator>& recorded = Recorder::get().accelerators;
    ASSERT_EQ(recorded.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].key, rows[i].key);
        EXPECT_EQ(recorded[i].control, rows[i].control);
        // The table has no shift column, since no accelerator is expected to use it.
        EXPECT_FALSE(recorded[i].shift);
        EXPECT_EQ(recorded[i].command, rows[i].command);
    }
    // Ctrl+S with no workspace name asks where to save; cancelling saves
    // nothing and leaves the name empty.
    Script::get().answerFileDialog(String());
    // The key resolves through the table's 'S' row to 57603. The empty answer has to be queued by
    // now, as the dialog opens while the key is handled.
    ASSERT_TRUE(pressKey(queryInterfaceOf<Component>(app->getFrame(), IID_Component), 'S', InputEvent::CTRL_MASK));
    EXPECT_NE(Script::get().getLog().find("file dialog: save Workspace Files (*.src)|*.src|All Files (*.*)|*.*||"),
              std::string::npos)
        << Script::get().getLog();
    EXPECT_TRUE(app->getSettings()->m_fileName.isEmpty());
}

TEST(WendleAppTest, CommandStates) {
    StartedApp app;
    for (const char* command : {"57600", "57601", "57602", "57603", "57604", "57616", "57664", "57665", "57670", "2203", "2205"})
        EXPECT_EQ(app->getCommandState(String(command)), STATE_ENABLED) << command;
    // An unhandled command has a state of its own, distinct from a disabled one; text that is no
    // number gets it too.
    EXPECT_EQ(app->getCommandState(String("1102")), STATE_NOT_HANDLED);
    EXPECT_EQ(app->getCommandState(String("x")), STATE_NOT_HANDLED);
    EXPECT_EQ(app->getCommandState(String("59392")), STATE_CHECKED);
    EXPECT_EQ(app->getCommandState(String("59393")), STATE_CHECKED);

    // Choosing Toolbar twice hides it and brings it back.
    SmartObject<ActionEvent> toolbar = makeObject<ActionEvent>(nullptr, 1001, String("59392"));
    app->actionPerformed(toolbar);
    EXPECT_FALSE(app->getToolBar()->isVisible());
    // A hidden bar reads enabled rather than checked, so the item can still be chosen to bring the
    // bar back.
    EXPECT_EQ(app->getCommandState(String("59392")), STATE_ENABLED);
    app->actionPerformed(toolbar);
    EXPECT_TRUE(app->getToolBar()->isVisible());
    EXPECT_EQ(app->getCommandState(String("59392")), STATE_CHECKED);
}

TEST(WendleAppTest, CloseAllClosesOnlyTheOtherFrames) {
    StartedApp app;
    // With just the main frame open there is nothing to close, so the command is disabled until a
    // second frame shows.
    EXPECT_EQ(app->getCommandState(String("2206")), STATE_DISABLED);
    SmartObject<Object> other = globalRuntime()->createObject(String("JFrameAutoClose"));
    queryInterfaceOf<Frame>(other, IID_Frame)->show();
    EXPECT_EQ(app->getCommandState(String("2206")), STATE_ENABLED);
    EXPECT_TRUE(app->onCommand(2206));
    // The test still holds a reference to the other frame here, so the count falls from 2 to 1 by
    // closing, not by releasing the object.
    ASSERT_EQ(JAppContext::get()->getFrameCount(), 1);
    EXPECT_EQ(JAppContext::get()->getMainFrame(), JAppContext::get()->getFrame(0));
    EXPECT_TRUE(app->getFrame()->isVisible());
}

TEST(WendleAppTest, ApplicationCommands) {
    StartedApp app;
    Script::get().answerMessageBox(IDOK);
    EXPECT_TRUE(app->onCommand(57602));
    // The whole log is compared, so the command must raise this one box and nothing else. The
    // final 1 is the queued IDOK.
    EXPECT_EQ(Script::get().getLog(), "message box: mirovex: File Close -> 1\n");
    // The status bar through its menu item.
    ASSERT_TRUE(chooseMenuItem(app->getFrame(), 59393));
    EXPECT_FALSE(app->getStatusBar()->isVisible());
    // Commands no one handles are dropped without an error.
    EXPECT_FALSE(app->onCommand(1102));
    SmartObject<ActionEvent> unknown = makeObject<ActionEvent>(nullptr, 1001, String("1102"));
    app->actionPerformed(unknown);
    // Quitting comes last because it changes the state of the application that the earlier checks
    // rely on.
    EXPECT_TRUE(app->onCommand(57665));
    EXPECT_TRUE(app->isQuitting());
}

// Idle refreshes command states only on a pass with count 0, and only when
// updates are pending.
TEST(WendleAppTest, IdleRefreshOnlyWhenDueAndFirst) {
    StartedApp app;
    ObjectActions* actions = app->getObjectActions();
    JToolBar* bar = app->getToolBar();
    // The button serves as a marker: its command is enabled, so a refresh would switch it back on,
    // and a button still off proves that none ran.
    bar->setItemEnabled(57600, false);
    ASSERT_EQ(actions->getPendingUpdates(), 0);
    app->OnIdle(0);
    EXPECT_FALSE(bar->isItemEnabled(57600));

    actions->postUpdate();
    actions->postUpdate();
    EXPECT_EQ(actions->getPendingUpdates(), 2);
    // A nonzero count must leave both the button and the two pending requests alone, so that a
    // later pass with 0 still finds them.
    app->OnIdle(1);
    EXPECT_FALSE(bar->isItemEnabled(57600));
    EXPECT_EQ(actions->getPendingUpdates(), 2);
    // One pass clears both requests: pending goes from 2 to 0, not to 1.
    EXPECT_TRUE(app->OnIdle(0));
    EXPECT_TRUE(bar->isItemEnabled(57600));
    EXPECT_EQ(actions->getPendingUpdates(), 0);
}

// Requests before the refresh runs cost one refresh.
TEST(WendleAppTest, PostedRefreshesCollapse) {
    StartedApp app;
    ObjectActions* actions = app->getObjectActions();
    JToolBar* bar = app->getToolBar();
    bar->setItemEnabled(57601, false);
    for (int i = 0; i < 10; ++i) actions->postUpdate();
    // Ten requests leave a single queued event. This also needs the queue to be empty once the
    // application has started.
    EXPECT_EQ(EventQueue::getPendingCount(), 1);
    // Here the refresh is reached by running the queued event, without a direct call to OnIdle.
    drainEvents();
    EXPECT_TRUE(bar->isItemEnabled(57601));
    EXPECT_EQ(actions->getPendingUpdates(), 0);
}

}  // namespace WendleAppTestLocal

/*
 * Runs the program's startup inside the test process and checks it from a callback that receives
 * the running WendleApp. Each test begins with startLikeANewProcess(), then hands runProgram() a
 * callback that inspects or changes the frame, its bars and the module registry. Checks after
 * runProgram() returns look at what a finished run leaves behind. State passes from one run to the
 * next through the settings file, so the restart test destroys the global object actions between
 * its two runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fstream>

#include "AppTestSupport.h"
#include "resources/ProgramModule.h"
#include "actions/ObjectActions.h"
#include "larkwin/Layouts.h"
#include "larkwin/TestSeams.h"

namespace StartupTestLocal {

using namespace larkwin::testing;

namespace {

// Empty when the frame's layout does not answer for DockingManager, so a comparison with a side's
// name fails instead of following a null pointer.
String toolBarPosition(WendleApp* app) {
    DockingManager* docking = queryInterfaceOf<DockingManager>(app->getFrame()->getLayout(), IID_DockingManager);
    return docking ? docking->getPosition(app->getToolBar()) : String();
}

}  // namespace

// First start: the frame, its bars and menus as the settings' defaults say;
// a picture of the window goes to test-output/ for a person to look at.
TEST(StartupTest, FirstStartShowsTheMainFrame) {
    startLikeANewProcess();
    // Set by the callback's last statement. An ASSERT in the lambda leaves just the lambda, so the
    // flag shows whether the callback ran to its end.
    bool checked = false;
    int result = runProgram([&checked](WendleApp* app) {
        ASSERT_NE(app, nullptr);
        Frame* frame = app->getFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_STREQ(frame->getTitle().c_str(), "mirovex");
        {
            RectangleOb expected(50, 20, 880, 680);
            EXPECT_TRUE(frame->getBounds().equals(&expected));
        }
        EXPECT_STREQ(frame->getFont()->getName().c_str(), "MS Sans Serif");
        EXPECT_EQ(frame->getFont()->getSize(), 9);
        EXPECT_STREQ(toolBarPosition(app).c_str(), "West");
        EXPECT_FALSE(app->getToolBar()->isHorizontal());
        EXPECT_TRUE(app->getToolBar()->isShowing());
        EXPECT_STREQ(app->getStatusBar()->getText().c_str(), "Ready");
        EXPECT_TRUE(app->getStatusBar()->isShowing());
        EXPECT_EQ(frame->getMenuBar()->getMenuCount(), 5);
        EXPECT_EQ(JAppContext::get()->getMainFrame(), static_cast<JFrameAutoClose*>(CodeObject::objectPtr(frame)));

        std::string path = grab(queryInterfaceOf<Component>(frame, IID_Component), "mirovex-main-window");
        ASSERT_FALSE(path.empty());
        // Opened at its end, the stream's position is the file's size; a file that cannot be
        // opened gives -1 and fails too.
        EXPECT_GT(std::ifstream(path, std::ios::binary | std::ios::ate).tellg(), 1000);
        checked = true;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(checked);
    // The loop ended with the frame state saved into the settings.
    EXPECT_EQ(JAppContext::get()->getFrameCount(), 0);
}

// What the user changed comes back on the next start.
TEST(StartupTest, SecondStartRestoresBoundsAndBars) {
    startLikeANewProcess();
    runProgram([](WendleApp* app) {
        ASSERT_TRUE(dragToolBar(app->getToolBar(), JBorderLayout::NORTH));
        ASSERT_TRUE(chooseMenuItem(app->getFrame(), 59393));  // hide the status bar
        app->getFrame()->setBounds(70, 40, 700, 500);
        drainEvents();
    });
    // The process ends: its settings went to the settings file, which the
    // next start reads.
    destroyGlobalObjectActions();
    // No startLikeANewProcess() before this second run: it has to find the settings that the first
    // run left.
    runProgram([](WendleApp* app) {
        {
            RectangleOb expected(70, 40, 700, 500);
            EXPECT_TRUE(app->getFrame()->getBounds().equals(&expected));
        }
        EXPECT_STREQ(toolBarPosition(app).c_str(), "North");
        EXPECT_TRUE(app->getToolBar()->isHorizontal());
        EXPECT_TRUE(app->getToolBar()->isVisible());
        EXPECT_FALSE(app->getStatusBar()->isVisible());
        WendleSettings* settings = app->getSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_STREQ(settings->m_strToolbarPos.c_str(), "North");
        // Compared as a whole value, so a status bar flag still set beside the tool bar's would
        // fail.
        EXPECT_EQ(settings->m_flags, WendleSettings::SHOW_TOOL_BAR);
        grab(queryInterfaceOf<Component>(app->getFrame(), IID_Component), "mirovex-second-start");
    });
    // Checked before use, because building a std::string from a null pointer is undefined.
    const char* folder = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/mirovex/mirovexSettings.set"));
}

TEST(StartupTest, ClosingTheMainFrameEndsTheProgram) {
    startLikeANewProcess();
    runProgram([](WendleApp* app) { app->getFrame()->close(); });
    EXPECT_EQ(JAppContext::get()->getFrameCount(), 0);
}

TEST(StartupTest, ProgramModuleIsTheMainModuleWhileItRuns) {
    startLikeANewProcess();
    runProgram([](WendleApp*) {
        EXPECT_EQ(globalModuleRegistry()->getMainModule(), &globalCodeModule());
        EXPECT_EQ(globalModuleRegistry()->findModule(String("mirovex")), &globalCodeModule());
    });
    // The registration lasts as long as the run: once runProgram() has returned, neither lookup
    // may still lead to the module.
    EXPECT_EQ(globalModuleRegistry()->findModule(String("mirovex")), nullptr);
    EXPECT_EQ(globalModuleRegistry()->getMainModule(), nullptr);
}

}  // namespace StartupTestLocal

// The program as its own process runs it: no application exists before
// WinMain, which makes the window system's application and deletes it at
// the end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "../AppTestSupport.h"
#include "actions/ObjectActions.h"
#include "TraceCapture.h"
#include "larkwin/TestSeams.h"

namespace OwnApplicationTestLocal {

using namespace larkwin::testing;

TEST(OwnApplicationTest, WinMainMakesAndDeletesTheApplication) {
    ASSERT_FALSE(hasApplication());
    startLikeANewProcess();
    bool ran = false;
    EXPECT_EQ(runProgram([&ran](WendleApp* app) {
                  EXPECT_TRUE(hasApplication());
                  EXPECT_TRUE(app->getFrame()->isVisible());
                  app->getFrame()->setBounds(60, 30, 640, 480);
                  ran = true;
              }),
              0);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(hasApplication());
    destroyGlobalObjectActions();

    // A second start in the same process makes a new application and finds
    // the settings the first one left.
    ran = false;
    runProgram([&ran](WendleApp* app) {
        {
            RectangleOb expected(60, 30, 640, 480);
            EXPECT_TRUE(app->getFrame()->getBounds().equals(&expected));
        }
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(hasApplication());
    destroyGlobalObjectActions();
}

// The program started and closed as its own process: its exit report, from
// the program module's end to the heap's, names nothing left behind.
TEST(OwnApplicationTest, StartAndExitReportNoLeak) {
    ChildTrace child = traceInChild([] {
        startLikeANewProcess();
        runProgram([](WendleApp* app) { app->getFrame()->close(); });
        destroyGlobalObjectActions();
        exit(0);
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.text;
    EXPECT_EQ(exitReportLeaks(child.text), "") << child.text;
    EXPECT_EQ(child.text.find("already registered"), std::string::npos) << child.text;
    size_t programEnd = child.text.find("mirovex Terminating!");
    size_t heapEnd = child.text.find("Total number of sections : 1\r\n");
    ASSERT_NE(programEnd, std::string::npos) << child.text;
    EXPECT_NE(heapEnd, std::string::npos) << child.text;
    EXPECT_LT(programEnd, heapEnd);
}

}  // namespace OwnApplicationTestLocal

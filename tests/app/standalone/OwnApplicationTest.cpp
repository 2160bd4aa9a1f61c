// The program as its own process runs it: no application exists before
// WinMain, which makes the window system's application and deletes it at
// the end.
#include <gtest/gtest.h>

#include "../AppTestSupport.h"
#include "actions/ObjectActions.h"
#include "larkwin/TestSeams.h"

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
        EXPECT_TRUE(app->getFrame()->getBounds().equals(new RectangleOb(60, 30, 640, 480)));
        ran = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(hasApplication());
    destroyGlobalObjectActions();
}

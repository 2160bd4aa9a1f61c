// Test programs of the window layer and the program: C locale and UTC, the
// window system's application made once (offscreen), prompts answered from
// a script, and an unscripted prompt failing the test that caused it.
#include <gtest/gtest.h>

#include "IsolatedConfig.h"
#include "ParamName.h"

#include <cstdlib>

#include "larkwin/TestSeams.h"

namespace {

void failPrompt(const std::string& message) { ADD_FAILURE() << message; }

class LarkwinEnvironment : public testing::Environment {
public:
    void SetUp() override {
        larkwin::testing::Script::get().setFailureHandler(failPrompt);
        larkwin::testing::Script::get().install();
        larkwin::testing::setOutputFolder(MIROVEX_TEST_OUTPUT);
        if (LARKWIN_TEST_WITH_APPLICATION) larkwin::testing::startApplication();
    }
};

// Every test starts with an empty script and fresh recorders.
class ScriptReset : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        larkwin::testing::Script::get().clear();
        larkwin::testing::Recorder::get().reset();
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    IsolatedConfig config;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    if (!parameterisedCasesAreNamed()) return 1;
    testing::AddGlobalTestEnvironment(new LarkwinEnvironment);
    testing::UnitTest::GetInstance()->listeners().Append(new ScriptReset);
    return RUN_ALL_TESTS();
}

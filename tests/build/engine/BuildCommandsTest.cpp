// The build commands through the dispatcher: a build on its own thread under
// a timed entry, one build at a time, "Stop Build" enabled only while one
// runs and kept when pressed before the thread starts, "Run" without a
// target, and a template's targets without build commands.
#include <filesystem>

#include "BuildEngineTestSupport.h"
#include "actions/ObjectActions.h"
#include "build/engine/BuildCommands.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TestSeams.h"
#include "resources/CommandIds.h"

namespace BuildCommandsTestLocal {

namespace {

class BuildCommandsTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        EventQueue::discardPending();
        registerBuildActions(m_actions.get());
        m_idleReferences = m_actions->getRefCount();
        useMicrosoftTools();
        m_project = makeProject("cmd", "Hello", {{"hello.cpp", ""}});
        m_target = addTarget(m_project.get(), "Win32 Debug",
                             {makeSet("CPP", 1, false, {{"c", ""}}),
                              makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {})},
                             {{"Output_Dir", "Debug"}, {"Intermediate_Dir", "Debug"}});
    }

    // Runs the UI thread's queue until the build thread has ended and its
    // hand-back, queued last, has given up its hold on the dispatcher.
    bool waitForBuild() {
        return larkwin::testing::waitFor(
            [this] { return !s_building.load() && m_actions->getRefCount() == m_idleReferences; });
    }

    int stopState() {
        ObjectActionContext idle(nullptr, m_actions.get());
        return m_actions->getCommandState(&idle, String("1003"));
    }

    // The children of the top-level entry "build <name>".
    std::vector<std::string> buildLines() {
        std::vector<std::string> out;
        SmartObject<LogItem> entry = m_actions->getProjectLog()->getItem(0);
        if (!entry) return out;
        EXPECT_EQ(text(entry->getText()), "build Hello");
        for (int i = 0; i < entry->getChildCount(); ++i) out.push_back(text(entry->getChild(i)->toString()));
        return out;
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    int32_t m_idleReferences = 0;  // the dispatcher's count while no build holds it
    SmartObject<BuildProject> m_project;
    BuildTarget* m_target = nullptr;
};

TEST_F(BuildCommandsTest, BuildRunsOnItsThreadUnderATimedEntry) {
    EXPECT_EQ(stopState(), 3);
    ObjectActionContext ctx(m_target, m_actions.get());
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1002")), 1);
    m_actions->performCommand(&ctx, CommandId::kBuild);
    EXPECT_TRUE(ctx.isConsumed());
    ASSERT_TRUE(waitForBuild());
    std::vector<std::string> lines = buildLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "--------------------Configuration: Hello - Win32 Debug--------------------");
    EXPECT_EQ(lines.back(), "Hello.exe - 0 error(s), 0 warning(s)");
    EXPECT_EQ(stopState(), 3);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1002")), 1);
}

TEST_F(BuildCommandsTest, OneBuildAtATime) {
    s_building = true;
    ObjectActionContext ctx(m_target, m_actions.get());
    EXPECT_EQ(stopState(), 1);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1002")), 3);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1006")), 3);
    EXPECT_FALSE(startBuild(&ctx, true));
    s_building = false;
    EXPECT_EQ(m_actions->getProjectLog()->getCount(), 0);
}

// The thread cannot write its entry while the test holds the log's lock,
// so the stop surely comes before its first step.
TEST_F(BuildCommandsTest, StopPressedBeforeTheThreadRunsIsKept) {
    ObjectActionContext ctx(m_target, m_actions.get());
    {
        std::lock_guard<std::recursive_mutex> hold(logLock());
        ASSERT_TRUE(startBuild(&ctx, true));
        EXPECT_EQ(stopState(), 1);
        SmartObject<ActionEvent> stop = makeObject<ActionEvent>(nullptr, 1001, String("1003"));
        EXPECT_TRUE(m_actions->actionPerformed(stop.get()));
    }
    ASSERT_TRUE(waitForBuild());
    EXPECT_EQ(buildLines(), std::vector<std::string>{"Build Stopped"});
    EXPECT_EQ(readFile(m_calls), "");
}

TEST_F(BuildCommandsTest, StopWhileIdleDoesNothing) {
    SmartObject<ActionEvent> stop = makeObject<ActionEvent>(nullptr, 1001, String("1003"));
    m_actions->actionPerformed(stop.get());
    EXPECT_FALSE(s_stopBuild.load());
}

TEST_F(BuildCommandsTest, RunWithoutATargetSaysSo) {
    SmartObject<BuildProject> other = makeProject("other", "Other", {{"x.cpp", ""}});
    LogContext log(m_actions->getProjectLog());
    ObjectActionContext ctx(other, m_actions.get());
    ctx.m_pLog = &log;
    m_actions->performCommand(&ctx, CommandId::kRun);
    EXPECT_TRUE(ctx.isConsumed());
    ASSERT_EQ(m_actions->getProjectLog()->getCount(), 1);
    EXPECT_EQ(text(m_actions->getProjectLog()->getItem(0)->getText()), "Unknown target");
}

TEST_F(BuildCommandsTest, TemplateTargetsOfferNoBuild) {
    BuildTarget* templateTarget = m_settings->getProject(0)->getTarget(0);
    ObjectActionContext ctx(templateTarget, m_actions.get());
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1002")), 3);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1015")), 3);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1005")), 3);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1100")), 1);
}

TEST_F(BuildCommandsTest, CleanRunsAtOnceAndLogsEachFile) {
    std::string folder = m_dir / "cmd";
    ::mkdir((folder + "/Debug").c_str(), 0755);
    TempDir::write(folder + "/Debug/hello.obj", "x");
    ObjectActionContext ctx(m_target, m_actions.get());
    m_actions->performCommand(&ctx, CommandId::kClean);
    EXPECT_TRUE(ctx.isConsumed());
    ASSERT_EQ(m_actions->getProjectLog()->getCount(), 1);
    // No build made it: it stays, and the line says why.
    EXPECT_EQ(text(m_actions->getProjectLog()->getItem(0)->getText()),
              "Not deleted, not made by a build of this target: " + folder + "/Debug/hello.obj");
    EXPECT_TRUE(std::filesystem::exists(folder + "/Debug/hello.obj"));
}

}  // namespace

}  // namespace BuildCommandsTestLocal

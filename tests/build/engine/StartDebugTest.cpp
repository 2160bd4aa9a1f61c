// "Go" on a project makes the current toolchain's debugger by its class name
// and starts it with the command's context; with no class of that name the
// command does nothing and leaves the context for others.
#include <atomic>

#include "BuildEngineTestSupport.h"
#include "WaitUntil.h"
#include "actions/ActionThread.h"
#include "actions/ObjectActions.h"
#include "build/engine/BuildCommands.h"
#include "resources/CommandIds.h"

namespace StartDebugTestLocal {

namespace {

std::atomic<Object*> s_debuggedObject{nullptr};

}  // namespace

// Stands in for the GNU toolchain's debugger: records what it was started on.
class GdbDebugger : public ActionThread {
    LARK_DECLARE_CLASS(GdbDebugger)
public:
    GdbDebugger() : ActionThread(nullptr, operation(&GdbDebugger::debug)) {}
    void debug(ObjectActionContext* ctx) { s_debuggedObject.store(ctx->m_pObject); }
};

LARK_IMPLEMENT_CLASS(GdbDebugger, Thread)

namespace {

class StartDebugTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        registerBuildActions(m_actions.get());
        m_project = makeProject("dbg", "Hello", {{"hello.cpp", ""}});
        s_debuggedObject = nullptr;
    }
    void TearDown() override {
        GdbDebugger::deregisterClass();
        BuildEngineTest::TearDown();
    }

    int go() {
        ObjectActionContext ctx(m_project.get(), m_actions.get());
        ctx.m_flags = ObjectActionContext::kChildrenChanged;
        return m_actions->performCommand(&ctx, CommandId::kGo);
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<BuildProject> m_project;
};

TEST_F(StartDebugTest, TheToolchainsDebuggerIsMadeByNameAndStartedWithTheContext) {
    GdbDebugger::registerClass();
    useMinGW();
    EXPECT_EQ(go(), ObjectActionContext::kConsumed) << "the flags become exactly consumed";
    waitUntil([] { return s_debuggedObject.load() != nullptr; });
    EXPECT_EQ(s_debuggedObject.load(), static_cast<Object*>(m_project.get()));
}

TEST_F(StartDebugTest, WithoutADebuggerClassNothingHappensAndTheContextStaysFree) {
    useMinGW();
    EXPECT_EQ(go(), ObjectActionContext::kChildrenChanged);
    // The Microsoft toolchain asks for another class than the one filed.
    GdbDebugger::registerClass();
    useMicrosoftTools();
    EXPECT_EQ(go(), ObjectActionContext::kChildrenChanged);
    EXPECT_EQ(s_debuggedObject.load(), nullptr);
}

}  // namespace

}  // namespace StartDebugTestLocal

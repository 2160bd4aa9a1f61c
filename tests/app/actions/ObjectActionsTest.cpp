// The dispatcher: answers found up the class chain, commands that run named
// actions before handlers, failure lines in the project log, listeners that
// forward back, and refresh requests that collapse into one.
#include <gtest/gtest.h>

#include <map>

#include "ActionsTestSupport.h"
#include "core/Uncounted.h"
#include "lang/Throwable.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Menu.h"
#include "util/Vector.h"

namespace ObjectActionsTestLocal {

namespace {

// Answers what it is told, per command, and remembers what it performed.
class ScriptedHandler : public ObjectActionHandler {
public:
    std::string name;
    int image = -1;
    // Keyed by the command's decimal text, such as "1101". A command that is not listed reads 0,
    // so a handler offers only what a test enters here.
    std::map<std::string, int> states;
    std::vector<int> performed;
    // OR-ed into the context once a command has been performed. A test adds kRemoved to see that
    // the dispatcher hands back more than the consumed bit.
    int flagsOnPerform = ObjectActionContext::kConsumed;
    // Throws a plain int rather than a Throwable, which a catch clause for Throwable alone would
    // let through. It is tested before throwMessage, so a test must clear it to get the message
    // thrown.
    bool throwInt = false;
    const char* throwMessage = nullptr;
    bool children = false;
    std::string tab;  // the title of the tab it adds; none when empty
    int tabAsks = 0;

    // With no name set, the base class answers. Its answer is the object's own text, which is how
    // a handler without a name yields "build (Not Started)".
    void getName(String& out, ObjectActionContext* ctx) override {
        if (name.empty())
            ObjectActionHandler::getName(out, ctx);
        else
            out = String(name.c_str());
    }
    // An image of -1 means no answer: the dispatcher goes on to the next handler up the chain, and
    // shows 9 when none is left.
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = image; }
    // Uses find rather than operator[], so that asking for an unknown command does not add an
    // entry to states.
    int getCommandState(const String& command, ObjectActionContext*) override {
        auto found = states.find(command.c_str());
        return found == states.end() ? 0 : found->second;
    }
    void performCommand(ObjectActionContext* ctx, int command) override {
        // Recorded before either throw, so performed lists attempts, including those that failed.
        performed.push_back(command);
        if (throwInt) throw 42;
        if (throwMessage) throw new IllegalStateException(String(throwMessage));
        // The flags are touched only after both throws. A failed command therefore leaves the
        // context as it was, and a test can use it again.
        ctx->m_flags |= flagsOnPerform;
    }
    bool hasChildren(ObjectActionContext*) override { return children; }
    bool addViewerTabs(ObjectActionContext*, IViewerTabSet* set) override {
        // Counted even when there is no tab to add, so that a test can tell a handler that
        // declined from one that was never asked.
        ++tabAsks;
        if (tab.empty()) return false;
        // The viewer is a temporary that dies at the end of this statement, so the tab set has to
        // take its own hold on it inside addTab.
        set->addTab(makeObject<LogItem>(String(tab.c_str())).get(), String(tab.c_str()));
        return true;
    }
    void getChildren(SmartObject<VectorObject>& out, ObjectActionContext*) override {
        // Throws before out is assigned, so the caller is left without a list.
        if (throwInt) throw 7;
        out = makeObject<VectorObject>();
        for (const char* text : {"keep.c", "drop.o", "keep.h"}) out->add(makeObject<LogItem>(String(text)).get());
    }
};

// The titles of the tabs handlers added, holding their viewers.
class RecordedTabs : public IViewerTabSet {
public:
    void addTab(Object* viewer, const String& title) override {
        // Builds a SmartObject from the raw pointer, which keeps the viewer alive after the
        // handler's temporary has gone.
        viewers.emplace_back(viewer);
        titles.push_back(title.c_str());
    }
    std::vector<SmartObject<Object>> viewers;
    std::vector<std::string> titles;
};

// A named action that may consume the context.
class CountingAction : public Uncounted<IObjectAction> {
public:
    // Keeps the pointer and not a copy of the text, so the name has to outlive the action. The
    // tests pass string literals.
    explicit CountingAction(const char* name, bool consume = true) : m_name(name), m_bConsume(consume) {}
    String getName() override { return String(m_name); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // The dispatcher uses this answer twice: as the state of the command the action is filed
    // under, and to decide whether the action may run.
    int32_t appliesTo(ObjectActionContext*) override { return applies; }
    // The run is counted first, so a throwing action still shows in runs, with result left unset.
    // An action that does not consume the context leaves the command open to the handlers that
    // come after it.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        ++runs;
        if (throwInt) throw 1;
        if (m_bConsume) ctx->setConsumed();
        result = makeObject<LogItem>(String("result")).get();
    }

    // A command event runs the action on 1 or 2 and not on 0 or 3, while runAction refuses 2 as
    // well.
    int applies = 1;
    int runs = 0;
    bool throwInt = false;

private:
    const char* m_name;
    bool m_bConsume;
};

// A listener that answers states and may call back into the dispatcher.
class Listener : public Uncounted<ActionListenerEx> {
public:
    // Answers to the extended and the plain listener id alike, so code that asks for either one
    // gets this object. Other ids go to the base class.
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (isEqualIID(&iid, &IID_ActionListenerEx) || isEqualIID(&iid, &IID_ActionListener)) {
            *ppv = this;
            return S_OK;
        }
        return Uncounted<ActionListenerEx>::QueryInterface(iid, ppv);
    }
    void actionPerformed(ActionEvent* event) override {
        // Counted before the throw and before calling back, so a dispatcher that called this
        // listener again from within would bring calls to 2.
        ++calls;
        if (throwInt) throw 3;
        if (reenter) inner = reenter->actionPerformed(event);
    }
    int getState(const String&) override {
        ++stateCalls;
        // Asks about a fixed command through a context without an object, whatever command this
        // call was about. The answer is kept apart in innerState, so it does not change the state
        // returned.
        if (reenter) innerState = reenter->getCommandState(&empty, String("57634"));
        return state;
    }

    int state = 0;
    int calls = 0;
    int stateCalls = 0;
    bool throwInt = false;
    // When set, both methods call back into this dispatcher. The pointer is not owned, so the
    // dispatcher must outlive the listener's last call.
    ObjectActions* reenter = nullptr;
    // Starts at true, the opposite of what the forwarding test expects, so that a nested call that
    // never happened cannot pass for one that was turned down.
    bool inner = true;
    // Starts at -1 for the same reason: 0 then shows that the nested question was asked and found
    // no answer.
    int innerState = -1;
    ObjectActionContext empty;
};

// Googletest builds a new fixture for each test, so bindings, flags and log lines do not carry
// over. The event queue is shared by the process, which is why SetUp empties it: otherwise the
// counts from runPending could include actions left by an earlier test.
class ObjectActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLogClasses();
        EventQueue::discardPending();
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<TimeLogItem> m_item = makeObject<TimeLogItem>(String("build"));
    // Built from m_item and m_actions, so it has to be declared after them: members are
    // initialized in the order of their declaration.
    ObjectActionContext m_ctx{m_item, m_actions};
    ScriptedHandler m_base, m_derived;
};

// State, image and name are looked up separately, so one object can get its answers from different
// handlers. In the last case the derived handler gives state 3 and the name, but its image of -1
// passes the question on to the base handler's 31.
TEST_F(ObjectActionsTest, AnswersComeFromTheNearestHandlerUpTheChain) {
    struct Case {
        bool derivedHandler;
        int derivedState;
        int derivedImage;
        const char* derivedName;
        int expectedState;
        int expectedImage;
        const char* expectedName;
    };
    // The base handler sits on DataObject, two classes above TimeLogItem.
    const Case cases[] = {
        {false, 0, -1, "", 1, 31, "base"},         // no handler of its own: the base answers
        {true, 0, -1, "", 1, 31, "build (Not Started)"},  // only the first handler names it
        {true, 2, 40, "derived", 2, 40, "derived"},
        {true, 3, -1, "derived", 3, 31, "derived"},
    };
    for (const Case& c : cases) {
        // A new dispatcher for each case: a derived handler bound in one case would otherwise
        // still answer in the next.
        SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        ScriptedHandler base, derived;
        base.name = "base";
        base.image = 31;
        base.states["1101"] = 1;
        derived.name = c.derivedName;
        derived.image = c.derivedImage;
        derived.states["1101"] = c.derivedState;
        actions->put(&DataObject::s_class, &base);
        if (c.derivedHandler) actions->put(&LogItem::s_class, &derived);
        ObjectActionContext ctx(m_item, actions);
        EXPECT_EQ(actions->getCommandState(&ctx, String("1101")), c.expectedState);
        EXPECT_EQ(actions->getImageIndex(&ctx), c.expectedImage);
        EXPECT_STREQ(actions->getDisplayName(&ctx).c_str(), c.expectedName);
    }
}

// The ask counts show how far the walk went. In the first case base is asked 0 times because
// derived already added a tab. In the third both are asked, neither adds, and the answer is false.
TEST_F(ObjectActionsTest, TabsComeFromTheFirstHandlerUpTheChainThatAddsAny) {
    struct Case {
        const char* derivedTab;
        const char* baseTab;
        bool answer;
        std::vector<std::string> titles;
        int baseAsks;
    };
    const Case cases[] = {
        {"Derived", "Base", true, {"Derived"}, 0},  // the walk ends at the first that added
        {"", "Base", true, {"Base"}, 1},
        {"", "", false, {}, 1},
    };
    for (const Case& c : cases) {
        SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        ScriptedHandler base, derived;
        base.tab = c.baseTab;
        derived.tab = c.derivedTab;
        actions->put(&DataObject::s_class, &base);
        actions->put(&LogItem::s_class, &derived);
        RecordedTabs tabs;
        EXPECT_EQ(actions->queryHandlers(m_item, &tabs), c.answer);
        EXPECT_EQ(tabs.titles, c.titles);
        EXPECT_EQ(derived.tabAsks, 1);
        EXPECT_EQ(base.tabAsks, c.baseAsks);
    }
    // The fixture's dispatcher has no handler yet, so this checks the walk that finds nobody. Only
    // then is m_base bound, which makes its count of 0 below meaningful: a handler was there to be
    // asked.
    RecordedTabs tabs;
    EXPECT_FALSE(m_actions->queryHandlers(m_item, &tabs)) << "no handler adds nothing";
    m_base.tab = "Base";
    m_actions->put(&DataObject::s_class, &m_base);
    EXPECT_FALSE(m_actions->queryHandlers(nullptr, &tabs));
    EXPECT_FALSE(m_actions->queryHandlers(m_item, nullptr));
    EXPECT_EQ(m_base.tabAsks, 0) << "nothing to show or nowhere to add asks nobody";
}

TEST_F(ObjectActionsTest, AClassWithoutHandlersGetsTheDefaults) {
    EXPECT_STREQ(m_actions->getDisplayName(&m_ctx).c_str(), "build (Not Started)");
    EXPECT_EQ(m_actions->getImageIndex(&m_ctx), 9);
    EXPECT_EQ(m_actions->getCommandState(&m_ctx, String("1100")), 0);
    EXPECT_FALSE(m_actions->hasChildren(&m_ctx));
    EXPECT_TRUE(m_actions->getChildren(&m_ctx).isNull());
    EXPECT_TRUE(m_actions->getPopupMenu(&m_ctx).isNull());
    // A bound handler whose image is -1 ends in the same default as no handler at all.
    m_actions->put(&LogItem::s_class, &m_derived);  // answers -1 everywhere
    EXPECT_EQ(m_actions->getImageIndex(&m_ctx), 9);
}

TEST_F(ObjectActionsTest, ANamedActionRunsBeforeTheHandlers) {
    CountingAction consuming("1101"), passing("1102", false);
    m_actions->putAction(&consuming);
    m_actions->putAction(&passing);
    // The handler offers both commands, so only the consumed flag set by the first action can keep
    // it from performing 1101.
    m_derived.states = {{"1101", 1}, {"1102", 1}};
    m_actions->put(&TimeLogItem::s_class, &m_derived);

    EXPECT_EQ(m_actions->performCommand(&m_ctx, 1101), ObjectActionContext::kConsumed);
    EXPECT_EQ(consuming.runs, 1);
    EXPECT_TRUE(m_derived.performed.empty());

    // The first command left kConsumed set in m_ctx. A fresh context makes sure the flags read
    // below come from the second command alone.
    ObjectActionContext second(m_item, m_actions);
    m_derived.flagsOnPerform = ObjectActionContext::kConsumed | ObjectActionContext::kRemoved;
    EXPECT_EQ(m_actions->performCommand(&second, 1102), 3);  // the whole flag byte
    EXPECT_EQ(passing.runs, 1);
    EXPECT_EQ(m_derived.performed, std::vector<int>{1102});
}

// A command's key reaches its named action only where the menu offers the
// command: an action that does not apply to the object is not run.
TEST_F(ObjectActionsTest, ANamedActionRunsOnlyWhereItsCommandReadsEnabled) {
    struct Case {
        int applies;
        int runs;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    for (const Case& c : cases) {
        CountingAction find("57636");
        find.applies = c.applies;
        SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        actions->putAction(&find);
        ObjectActionContext ctx(m_item, actions);
        // The state is the action's own answer passed on unchanged, including 3, although that
        // value does not let the action run.
        EXPECT_EQ(actions->getCommandState(&ctx, String("57636")), c.applies) << c.applies;
        SmartObject<ActionEvent> key = makeObject<ActionEvent>(nullptr, 1001, String("57636"));
        // With no handler or listener bound, the event counts as handled exactly when the action
        // ran.
        EXPECT_EQ(actions->actionPerformed(&ctx, key), c.runs != 0) << c.applies;
        EXPECT_EQ(find.runs, c.runs) << c.applies;
    }
}

// Handlers are held to a stricter rule than named actions: a state of 2 lets a named action run
// but not a handler. The walk does not stop at the derived handler's 2; it goes on to the base
// handler, whose 1 lets it perform.
TEST_F(ObjectActionsTest, OnlyAnEnabledHandlerPerformsACommand) {
    m_base.states = {{"1103", 1}};
    m_derived.states = {{"1103", 2}};  // checked, not enabled
    m_actions->put(&DataObject::s_class, &m_base);
    m_actions->put(&TimeLogItem::s_class, &m_derived);
    m_actions->performCommand(&m_ctx, 1103);
    EXPECT_TRUE(m_derived.performed.empty());
    EXPECT_EQ(m_base.performed, std::vector<int>{1103});
}

TEST_F(ObjectActionsTest, FailuresBecomeLinesOfTheProjectLog) {
    m_derived.states = {{"1100", 1}, {"1101", 1}};
    m_actions->put(&TimeLogItem::s_class, &m_derived);
    m_derived.throwInt = true;
    // An int carries no message, so the log gets the general line, with the command and the
    // object's text. The Throwable thrown for 1101 is logged as its class name and message
    // instead.
    m_actions->performCommand(&m_ctx, 1100);
    m_derived.throwInt = false;
    m_derived.throwMessage = "no such file";
    m_actions->performCommand(&m_ctx, 1101);

    Listener fallback;
    fallback.throwInt = true;
    m_actions->setFallbackListener(&fallback);
    // This event is sent without a context, so its failure line names the action but no object.
    // The call returns false because the listener that threw does not count as having handled it.
    SmartObject<ActionEvent> copy = makeObject<ActionEvent>(nullptr, 1001, String("57634"));
    EXPECT_FALSE(m_actions->actionPerformed(copy));

    CountingAction parse("parse");
    parse.throwInt = true;
    m_actions->putAction(&parse);
    EXPECT_TRUE(m_actions->runAction(String("parse"), m_item, false, nullptr).isNull());

    // The log is compared as a whole: one line for each failure, in the order they happened, and
    // nothing besides.
    EXPECT_EQ(logLines(m_actions->getProjectLog()), (std::vector<std::string>{
                                                        "Error : Action [1100] on object [build (Not Started)] failed",
                                                        "IllegalStateException::no such file",
                                                        "Error : Action [57634] failed",
                                                        "Error : Action [parse] on object [build (Not Started)] failed",
                                                    }));
}

TEST_F(ObjectActionsTest, ARunActionTakesTheRegistryFirstThenTheNamedAction) {
    CountingAction view("view", false);
    m_actions->putAction(&view, String("1101"));
    // The first call must return null without running the action; the single run counted below
    // belongs to the second call.
    view.applies = 2;  // only an answer of 1 runs it
    EXPECT_TRUE(m_actions->runAction(String("view"), m_item, true, nullptr).isNull());
    view.applies = 1;
    SmartObject<Object> result = m_actions->runAction(String("view"), m_item, true, nullptr);
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->toString().c_str(), "result");
    EXPECT_EQ(view.runs, 1);
    // Filed under its alias too, and answering that command's state.
    EXPECT_EQ(m_actions->getNamedAction(String("1101")), &view);
    EXPECT_EQ(m_actions->getCommandState(&m_ctx, String("1101")), 1);
}

// Covers an alias equal to the name and an empty alias. Both leave the action reachable by its
// name, also after copying, and the empty alias is not filed as a key of its own.
TEST_F(ObjectActionsTest, AnAliasEqualToTheNameFilesTheActionOnce) {
    CountingAction find("57636");
    m_actions->putAction(&find, String("57636"));
    m_actions->putAction(&find, String());
    EXPECT_EQ(m_actions->getNamedAction(String("57636")), &find);
    SmartObject<ObjectActions> copy = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    copy->copyActionsFrom(m_actions);
    EXPECT_EQ(copy->getNamedAction(String("57636")), &find);
    EXPECT_EQ(copy->getNamedAction(String("")), nullptr);
}

// The dispatcher calls the fallback, which sends the same event back to it. The nested call finds
// the fallback already busy and returns false instead of calling it again, so the recursion ends
// after one round while the outer call still returns true.
TEST_F(ObjectActionsTest, AFallbackThatForwardsBackIsNotCalledTwice) {
    Listener fallback;
    fallback.reenter = m_actions;
    fallback.state = 1;
    m_actions->setFallbackListener(&fallback);
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, 1001, String("57634"));
    EXPECT_TRUE(m_actions->actionPerformed(event));
    EXPECT_EQ(fallback.calls, 1);
    EXPECT_FALSE(fallback.inner);

    // Without an object there are no handlers to ask, so the answer can only come from the
    // fallback. Its nested question gets 0, and the outer one still gets the fallback's state of
    // 1.
    ObjectActionContext none;
    EXPECT_EQ(m_actions->getCommandState(&none, String("57634")), 1);
    EXPECT_EQ(fallback.stateCalls, 1);
    EXPECT_EQ(fallback.innerState, 0);
}

TEST_F(ObjectActionsTest, ANamedListenerAnswersBeforeTheFallback) {
    Listener named, fallback;
    named.state = 3;
    fallback.state = 1;
    m_actions->putNamedAction(String("1003"), &named);
    m_actions->setFallbackListener(&fallback);
    EXPECT_EQ(m_actions->getCommandState(&m_ctx, String("1003")), 3);
    EXPECT_EQ(m_actions->getCommandState(&m_ctx, String("1004")), 1);
    named.state = 0;  // no answer: the fallback is asked
    EXPECT_EQ(m_actions->getCommandState(&m_ctx, String("1003")), 1);

    SmartObject<ActionEvent> build = makeObject<ActionEvent>(nullptr, 1001, String("1003"));
    // The named listener answers state 0 by now and still receives the event: its state decides
    // what is shown, not whether it is called. The fallback is left out because the named one took
    // the event.
    EXPECT_TRUE(m_actions->actionPerformed(&m_ctx, build));
    EXPECT_EQ(named.calls, 1);
    EXPECT_EQ(fallback.calls, 0);
}

TEST_F(ObjectActionsTest, TenRequestsCostOneRefresh) {
    for (int i = 0; i < 10; ++i) m_actions->postUpdate();
    EXPECT_EQ(m_actions->getPendingUpdates(), 10);
    EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_EQ(m_actions->getPendingUpdates(), 0);
    // The run brought the count back to 0, so this request must queue a new action. If the
    // dispatcher still took one to be waiting, no later refresh would ever be posted.
    m_actions->postUpdate();
    EXPECT_EQ(EventQueue::runPending(), 1);
}

// A refresh still queued when its dispatcher goes finds nobody.
TEST_F(ObjectActionsTest, ARefreshQueuedForAGoneDispatcherDoesNothing) {
    SmartObject<ObjectActions> shortLived = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    shortLived->postUpdate();
    // Letting go of the dispatcher does not take its action out of the queue: runPending still
    // counts one, and that action has to cope with its target being gone.
    shortLived = nullptr;
    EXPECT_EQ(EventQueue::runPending(), 1);
}

// A tree of three nodes: the root, the expanded node and its new children.
class RecordingTree : public ObjectTree {
public:
    // Nodes are just the addresses of two int members, compared and never read. The root has no
    // parent, which ends a walk upward.
    Node getParentNode(Node node) override { return node == &m_node ? &m_root : nullptr; }
    Object* getNodeObject(Node node) override { return node == &m_root ? m_pRootObject : nullptr; }
    void addChild(Object* child, Node parent) override {
        // Stores the text rather than the object, so the tree needs no hold on the children.
        // Children added under another node are ignored and would show up as missing.
        if (parent == &m_node) added.push_back(child->toString().c_str());
    }

    int m_root = 0, m_node = 0;
    Object* m_pRootObject = nullptr;
    std::vector<std::string> added;
};

class KeepSources : public FileFilter {
public:
    bool accept(Object* file) override { return !file->toString().endsWith(String(".o")); }
};

// The handler offers keep.c, drop.o and keep.h, and the filter turns down the second. When
// getChildren throws, expandNode catches it, returns false and logs a line with the node's text.
TEST_F(ObjectActionsTest, ExpandingANodeAddsTheAcceptedChildren) {
    m_derived.children = true;
    m_actions->put(&LogItem::s_class, &m_derived);
    RecordingTree tree;
    SmartObject<KeepSources> filter = makeObject<KeepSources>();
    EXPECT_TRUE(m_actions->expandNode(m_item, &tree, &tree.m_node, filter));
    EXPECT_EQ(tree.added, (std::vector<std::string>{"keep.c", "keep.h"}));

    m_derived.throwInt = true;
    EXPECT_FALSE(m_actions->expandNode(m_item, &tree, &tree.m_node, nullptr));
    EXPECT_EQ(logLines(m_actions->getProjectLog()),
              std::vector<std::string>{"Error : Opening [build (Not Started)] failed"});
}

TEST_F(ObjectActionsTest, KeysWalkUntilAHandlerTakesThem) {
    class Deleting : public ObjectActionHandler {
    public:
        void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override {
            if (event->getKeyCode() == KeyEvent::VK_DELETE) ctx->m_flags |= ObjectActionContext::kConsumed | ObjectActionContext::kRemoved;
        }
    } deleting;
    m_actions->put(&DataObject::s_class, &deleting);
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_ENTER, 10);
    SmartObject<KeyEvent> del = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_DELETE, 127);
    // Enter leaves the flags alone, so the walk finds no taker and m_ctx is still clear for the
    // next key. Delete sets both flags, giving the 3 checked below.
    EXPECT_FALSE(m_actions->keyPressed(&m_ctx, enter));
    EXPECT_TRUE(m_actions->keyPressed(&m_ctx, del));
    EXPECT_EQ(m_ctx.m_flags, 3);
    // A context without an object has no class chain to walk, so even the key that the handler
    // takes is refused.
    ObjectActionContext none;
    EXPECT_FALSE(m_actions->keyPressed(&none, del));
}

TEST_F(ObjectActionsTest, ACopyTakesOverBindingsListenersAndTheFallback) {
    Listener named, fallback;
    CountingAction view("view");
    m_actions->put(&LogItem::s_class, &m_derived);
    m_actions->putAction(&view, String("1101"));
    m_actions->putNamedAction(String("1003"), &named);
    m_actions->setFallbackListener(&fallback);
    SmartObject<LogItem> options = makeObject<LogItem>(String("Text viewer"));
    m_actions->addOptionObject(options);

    SmartObject<ObjectActions> copy = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    copy->copyActionsFrom(m_actions);
    // The copy shares the same handlers, actions and listeners instead of cloning them, so these
    // checks compare addresses.
    EXPECT_EQ(copy->getHandler(&LogItem::s_class), &m_derived);
    EXPECT_EQ(copy->getNamedAction(String("view")), &view);
    EXPECT_EQ(copy->getNamedAction(String("1101")), &view);
    EXPECT_EQ(copy->getNamedListener(String("1003")), &named);
    EXPECT_EQ(copy->getFallbackListener(), &fallback);
    // Its own option objects come first, then those the process's viewers
    // offer (none, or more once other work has filed viewers).
    SmartObject<ObjectActions> bare = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    // Measures how many option objects a dispatcher with none of its own returns, so the check
    // holds whichever viewers other tests in the process have filed.
    const int fromViewers = bare->getOptionObjects()->size();
    SmartObject<VectorObject> all = copy->getOptionObjects();
    ASSERT_EQ(all->size(), 1 + fromViewers);
    EXPECT_EQ(all->get(0), options.get());
}

}  // namespace

}  // namespace ObjectActionsTestLocal

// Action options on the calling thread: the options dialog, the folder and
// collection walks, the timing line, and command maps.
#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "actions/ActionOptions.h"
#include "actions/CommandMap.h"
#include "larkwin/EventQueue.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace ActionOptionsTestLocal {

// A folder of the tests' own: files and subfolders by name.
class TestFolder : public ObjectRefCount {
    // Goes with LARK_IMPLEMENT_CLASS after the class. The fixture names TestFolder::s_class as the
    // folder class, and the command map test binds a handler to it.
    LARK_DECLARE_CLASS(TestFolder)
public:
    TestFolder() {}
    // Only the pointer is kept, so the text must outlive the folder, as string literals do.
    explicit TestFolder(const char* name) : m_name(name) {}
    String toString() const override { return String(m_name); }

    // Returns a plain pointer to a folder that m_folders holds, so it is good only as long as this
    // parent keeps it.
    TestFolder* addFolder(const char* name) {
        SmartObject<TestFolder> folder = makeObject<TestFolder>(name);
        m_folders->add(folder.get());
        return folder;
    }
    void addFile(const char* name) { m_files->add(makeObject<LogItem>(String(name)).get()); }

    // Static and taking a plain Object, so that it can be entered in a FolderListing. The cast is
    // unchecked and only right for a TestFolder.
    static SmartObject<VectorObject> files(Object* folder) { return static_cast<TestFolder*>(folder)->m_files; }
    static SmartObject<VectorObject> folders(Object* folder) { return static_cast<TestFolder*>(folder)->m_folders; }

private:
    const char* m_name = "";
    SmartObject<VectorObject> m_files = makeObject<VectorObject>();
    SmartObject<VectorObject> m_folders = makeObject<VectorObject>();
};

LARK_IMPLEMENT_CLASS(TestFolder, ObjectRefCount)

namespace {

// Records the objects it works on, in order.
class Recording : public ActionOptions {
public:
    bool showDialog() override {
        ++dialogs;
        return answer;
    }
    String getName() override { return String("count"); }
    int performOn(ObjectActionContext* ctx) override {
        std::string text = ctx->m_pObject->toString().c_str();
        seen.push_back(text);
        // The name is noted before the cancel flag is set, so the object that cancels still
        // appears in seen.
        if (text == cancelAt) ctx->m_flags |= ObjectActionContext::kCancelled;
        return 0;
    }
    void finished(ObjectActionContext*) override { ++finishes; }

    bool answer = true;
    int dialogs = 0;
    int finishes = 0;
    std::string cancelAt;
    std::vector<std::string> seen;
};

// Gives each test the same tree: root holds a.c, b.c, sub and empty; sub holds c.c and deeper;
// deeper holds d.c. The FolderListing tells the walk which class is a folder and how to get its
// contents.
class ActionOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLogClasses();
        FolderListing listing;
        listing.folderClass = &TestFolder::s_class;
        listing.getFiles = &TestFolder::files;
        listing.getFileSets = &TestFolder::folders;
        setFolderListing(listing);
        m_root->addFile("a.c");
        m_root->addFile("b.c");
        TestFolder* sub = m_root->addFolder("sub");
        sub->addFile("c.c");
        sub->addFolder("deeper")->addFile("d.c");
        m_root->addFolder("empty");
    }
    // The listing is set outside the fixture object and would carry over into later tests, so an
    // empty one replaces it. Events still queued by a run are dropped too.
    void TearDown() override {
        setFolderListing(FolderListing());
        EventQueue::discardPending();
    }

    // Calls run directly rather than perform, with the action as its own options. The flags are
    // copied to m_flags because the context ends with this call.
    std::vector<std::string> run(Recording& action, Object* object) {
        ObjectActionContext ctx(object, m_actions);
        ctx.m_pOptions = &action;
        action.run(&ctx);
        m_flags = ctx.m_flags;
        return action.seen;
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<TestFolder> m_root = makeObject<TestFolder>("root");
    int m_flags = 0;
};

TEST_F(ActionOptionsTest, WithoutADialogOfItsOwnNothingRuns) {
    // Leaves showDialog as the base class has it. The flags 0x11 are the same as those the next
    // test expects after a declined dialog.
    class Silent : public ActionOptions {
    public:
        int performOn(ObjectActionContext*) override { return ++runs; }
        int runs = 0;
    } silent;
    SmartObject<LogItem> file = makeObject<LogItem>(String("a.c"));
    ObjectActionContext ctx(file, m_actions);
    SmartObject<Object> result;
    silent.getObjectAction()->perform(result, &ctx);
    EXPECT_EQ(ctx.m_flags, 0x11);
    EXPECT_EQ(ctx.m_pOptions, &silent);
    EXPECT_EQ(silent.runs, 0);
    EXPECT_EQ(m_actions->getProjectLog()->getCount(), 0);
}

TEST_F(ActionOptionsTest, NestedRunsAskTheOptionsOnlyWhenTheyMayAskAgain) {
    struct Case {
        bool withOptions;
        uint8_t optionFlags;
        bool answer;
        int dialogs;
        int flags;
    };
    // In the second row the dialog may not be asked again, so its answer of false has no effect
    // and the action runs. In the last row it is asked and declined, which gives 0x11 and no work
    // done.
    const Case cases[] = {
        {false, 0, true, 1, ObjectActionContext::kConsumed},
        {true, ActionOptions::kNoNestedDialog, false, 0, ObjectActionContext::kConsumed},
        {true, 0, true, 1, ObjectActionContext::kConsumed},
        {true, 0, false, 1, 0x11},
    };
    for (const Case& c : cases) {
        Recording action, options;
        options.m_flags = c.optionFlags;
        // Both objects give the same answer and their dialogs are added up below, so the test does
        // not depend on which of the two is asked.
        action.answer = options.answer = c.answer;
        SmartObject<LogItem> file = makeObject<LogItem>(String("a.c"));
        ObjectActionContext ctx(file, m_actions);
        if (c.withOptions) ctx.m_pOptions = &options;
        SmartObject<Object> result;
        action.perform(result, &ctx);
        EXPECT_EQ(action.dialogs + options.dialogs, c.dialogs);
        EXPECT_EQ(ctx.m_flags, c.flags);
        EXPECT_EQ(action.seen.size(), c.flags == 0x11 ? 0u : 1u);
    }
}

TEST_F(ActionOptionsTest, AFolderWalkVisitsFilesThenSubfolders) {
    Recording recursive;
    recursive.m_flags = ActionOptions::kRecursive;
    // Root's own files come first, then c.c from sub and d.c from deeper. The folders themselves
    // never reach performOn, and the empty one adds nothing.
    EXPECT_EQ(run(recursive, m_root), (std::vector<std::string>{"a.c", "b.c", "c.c", "d.c"}));
    EXPECT_EQ(m_flags, ObjectActionContext::kConsumed);
    // finished is called once for the whole walk, not once per folder.
    EXPECT_EQ(recursive.finishes, 1);

    Recording flat;
    flat.m_flags = 0;
    // Without kRecursive the files directly in the folder are still visited; only the subfolders
    // are left out.
    EXPECT_EQ(run(flat, m_root), (std::vector<std::string>{"a.c", "b.c"}));
}

TEST_F(ActionOptionsTest, CancellingInTheFirstFileStopsBeforeTheSubfolders) {
    Recording action;
    action.m_flags = ActionOptions::kRecursive;
    action.cancelAt = "a.c";
    // b.c lies in the same folder and is skipped as well, and finished is still called after a
    // cancelled walk.
    EXPECT_EQ(run(action, m_root), std::vector<std::string>{"a.c"});
    EXPECT_EQ(m_flags, ObjectActionContext::kConsumed | ObjectActionContext::kCancelled);
    EXPECT_EQ(action.finishes, 1);

    Recording deep;
    deep.m_flags = ActionOptions::kRecursive;
    // Cancels one level down: d.c in deeper must not be reached, and the flag must still be set
    // when the outer walk returns.
    deep.cancelAt = "c.c";
    EXPECT_EQ(run(deep, m_root), (std::vector<std::string>{"a.c", "b.c", "c.c"}));
    EXPECT_TRUE(m_flags & ObjectActionContext::kCancelled);
}

TEST_F(ActionOptionsTest, ACollectionWalksItsFoldersOnlyWhenRecursive) {
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("picked"));
    list->addObject(makeObject<LogItem>(String("x.c")).get());
    // This folder belongs to m_root and to the list at once; the walk below starts from the list,
    // so root's own files do not appear.
    list->addObject(m_root->addFolder("picked-folder"));
    static_cast<TestFolder*>(list->getObject(1))->addFile("y.c");
    SmartObject<ObjectVector> inner = makeObject<ObjectVector>(String("inner"));
    inner->addObject(makeObject<LogItem>(String("z.c")).get());
    list->addObject(inner.get());

    Recording recursive;
    recursive.m_flags = ActionOptions::kRecursive;
    // The folder and the inner collection are opened and replaced by their contents, y.c and z.c.
    EXPECT_EQ(run(recursive, list), (std::vector<std::string>{"x.c", "y.c", "z.c"}));
    Recording flat;
    flat.m_flags = 0;
    // Here each element goes to performOn as it is. The text of the inner collection carries its
    // element count, hence "inner (1)".
    EXPECT_EQ(run(flat, list), (std::vector<std::string>{"x.c", "picked-folder", "inner (1)"}));
}

TEST_F(ActionOptionsTest, ATimedRunOfAnEmptyFolderLeavesOneLineAndFinishes) {
    Recording action;
    action.m_flags = ActionOptions::kTimed;
    SmartObject<TestFolder> empty = makeObject<TestFolder>("empty");
    run(action, empty);
    ProjectLog* log = m_actions->getProjectLog();
    ASSERT_EQ(log->getCount(), 1);
    SmartObject<LogItem> line = log->getItem(0);
    EXPECT_EQ(line->getClass(), &TimeLogItem::s_class);
    EXPECT_EQ(line->getChildCount(), 0);
    std::string text = line->toString().c_str();
    // The line is made of the action's name, the object and the time taken. The time varies, so
    // only the beginning and the " ms)" at the end are compared.
    EXPECT_EQ(text.rfind("count empty (", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), " ms)");
    EXPECT_EQ(action.finishes, 1);
    // Nothing runs the event queue in this test, so the refresh request of the run is still
    // pending.
    EXPECT_EQ(m_actions->getPendingUpdates(), 1);
}

TEST_F(ActionOptionsTest, ATimedRunNestsItsLinesUnderTheCallersPosition) {
    // Writes to whatever log position the context holds during the run, which shows where run has
    // moved it.
    class Writing : public Recording {
    public:
        int performOn(ObjectActionContext* ctx) override {
            ctx->m_pLog->addText(ctx->m_pObject->toString());
            return 0;
        }
    } action;
    action.m_flags = ActionOptions::kTimed;
    ObjectActionContext ctx(m_root, m_actions);
    ctx.m_pOptions = &action;
    LogContext outer(m_actions->getProjectLog(), makeObject<LogItem>(String("outer")));
    ctx.m_pLog = &outer;
    action.run(&ctx);
    // The run must put the caller's position back, since the context goes on being used after it.
    EXPECT_EQ(ctx.m_pLog, &outer);
    // The expected nesting is "outer", below it the timing line, and below that the lines for a.c
    // and b.c. The run is not recursive, so there are just two.
    SmartObject<LogItem> timing = m_actions->getProjectLog()->getItem(0)->getChild(0);
    ASSERT_TRUE(timing);
    ASSERT_EQ(timing->getChildCount(), 2);
    EXPECT_STREQ(timing->getChild(1)->toString().c_str(), "b.c");
}

// A handler whose commands are its own member functions.
class MappedHandler : public ObjectActionHandler {
public:
    // The map is given this object as its owner, on which invoke calls the bound member function.
    MappedHandler() : m_map(this) { m_map.put(1100, &MappedHandler::properties); }
    int getCommandState(const String& command, ObjectActionContext*) override {
        // Commands arrive as text here, so "1100" is turned into the bound number and any other
        // into -1, which is not bound and gives state 0.
        return m_map.contains(String::valueOf(1100).equals(command) ? 1100 : -1) ? 1 : 0;
    }
    void performCommand(ObjectActionContext* ctx, int command) override { m_map.invoke(command, ctx); }
    void properties(ObjectActionContext*) { ++shown; }

    int shown = 0;
    CommandMap<MappedHandler> m_map;
};

TEST_F(ActionOptionsTest, ACommandMapRunsOnlyBoundCommands) {
    MappedHandler handler;
    ObjectActionContext ctx(m_root, m_actions);
    // An unbound command returns false and leaves the context unconsumed.
    EXPECT_FALSE(handler.m_map.invoke(1101, &ctx));
    EXPECT_FALSE(ctx.isConsumed());
    m_actions->put(&TestFolder::s_class, &handler);
    // properties touches no flags, so kConsumed must come from the map's invoke.
    EXPECT_EQ(m_actions->performCommand(&ctx, 1100), ObjectActionContext::kConsumed);
    EXPECT_EQ(handler.shown, 1);
    // With no owner there is no object to call. The bound command still counts as handled and
    // consumed, but properties does not run and shown stays at 1.
    CommandMap<MappedHandler> ownerless;
    ownerless.put(5, &MappedHandler::properties);
    ObjectActionContext other(m_root, m_actions);
    EXPECT_TRUE(ownerless.invoke(5, &other));
    EXPECT_TRUE(other.isConsumed());
    EXPECT_EQ(handler.shown, 1);
}

}  // namespace

}  // namespace ActionOptionsTestLocal

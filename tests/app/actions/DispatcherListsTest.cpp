// The dispatcher's own recent and modified lists, and action runs over a
// real disk folder through the file-set model's folder walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "TempDir.h"
#include "actions/ActionOptions.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "larkwin/EventQueue.h"

namespace DispatcherListsTestLocal {

namespace {

// Checks the two file lists a dispatcher owns and the folder walk behind an action run. One
// ListRecorder listens to both lists, so its events show the order of changes across them. For the
// walk, Names records each object it is given while run goes through the folder. The walk depends
// on a folder listing set for the whole process, which the test installs before the first run and
// replaces with an empty one at the end.
class ListRecorder : public FileListListener {
public:
    void itemAdded(Object* list, int index) override { events.push_back("added " + name(list) + " " + std::to_string(index)); }
    void itemRemoved(Object* list, int index) override {
        events.push_back("removed " + name(list) + " " + std::to_string(index));
    }
    // The list's name without the count that follows it.
    static std::string name(Object* list) {
        // Cuts at the first " (", so a text such as "Recent Files (2)" gives "Recent Files".
        // Without that mark find gives npos, and substr keeps the whole text.
        std::string text = list->toString().c_str();
        return text.substr(0, text.find(" ("));
    }
    std::vector<std::string> events;
};

TEST(DispatcherLists, EachDispatcherMakesItsOwnRecentAndModifiedLists) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<ObjectActions> other = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    RecentFiles* recent = actions->getRecentFiles();
    ModifiedFiles* modified = actions->getModifiedFiles();
    ASSERT_TRUE(recent && modified);
    EXPECT_NE(recent, other->getRecentFiles());
    EXPECT_NE(modified, other->getModifiedFiles());
    EXPECT_EQ(ListRecorder::name(recent), "Recent Files");
    EXPECT_EQ(ListRecorder::name(modified), "Modified Files");

    ListRecorder recorder;
    recent->listeners().add(&recorder);
    modified->listeners().add(&recorder);
    SmartObject<LogItem> file = makeObject<LogItem>(String("a.c"));
    SmartObject<LogItem> text = makeObject<LogItem>(String("edited text"));
    EXPECT_TRUE(recent->add(file));
    EXPECT_FALSE(recent->add(file));  // opened twice: listed and told once
    EXPECT_TRUE(modified->add(file, text));
    EXPECT_EQ(modified->getInfo(file), text.get());
    modified->remove(file);
    recent->remove(file);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"added Recent Files 0", "added Modified Files 0",
                                                         "removed Modified Files 0", "removed Recent Files 0"}));
    // The recorder is a local declared after the dispatchers, so it is destroyed before them; it
    // is taken off the lists so that they keep no pointer to it.
    recent->listeners().remove(&recorder);
    modified->listeners().remove(&recorder);
}

class Names : public ActionOptions {
public:
    String getName() override { return String("names"); }
    // Answers 0 for every file, and the expected lists below show that the walk goes on after that
    // answer.
    int performOn(ObjectActionContext* ctx) override {
        seen.push_back(ctx->m_pObject->toString().c_str());
        return 0;
    }
    std::vector<std::string> seen;
};

// The walk lists a folder that was never opened: a set loads on the walk.
TEST(DispatcherLists, AnActionRunsOverEveryFileOfADiskFolderTree) {
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerLogClasses();
    TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkdir((dir / "sub/deeper").c_str(), 0755);
    // Written before A.txt but expected after it, so the result shows the order of the listing and
    // not that of creation.
    TempDir::write(dir / "b.txt", "b");
    TempDir::write(dir / "A.txt", "a");
    TempDir::write(dir / "sub/c.txt", "c");
    TempDir::write(dir / "sub/deeper/d.txt", "d");
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(dir.path().c_str()), driver.get());
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    setFolderListing(fileSetFolderListing());
    struct Case {
        bool recursive;
        std::vector<std::string> expected;
    } cases[] = {
        {true, {"A.txt", "b.txt", "c.txt", "d.txt"}},
        {false, {"A.txt", "b.txt"}},
    };
    for (const Case& c : cases) {
        Names names;
        // Clears the one bit and leaves the other flags as the constructor set them; the first
        // case relies on recursion being on by default.
        if (!c.recursive) names.m_flags &= ~ActionOptions::kRecursive;
        ObjectActionContext ctx(root.get(), actions.get());
        ctx.m_pOptions = &names;
        names.run(&ctx);
        EXPECT_EQ(names.seen, c.expected);
        EXPECT_TRUE(ctx.isConsumed());
    }
    // A file is one element, not a folder.
    Names single;
    // The lookup goes through the folder tree to a nested file, and the run on it must give that
    // file alone.
    DataFile* file = root->findFileSet(String("sub"))->findFile(String("c.txt"));
    ASSERT_NE(file, nullptr);
    ObjectActionContext ctx(file, actions.get());
    ctx.m_pOptions = &single;
    single.run(&ctx);
    EXPECT_EQ(single.seen, (std::vector<std::string>{"c.txt"}));
    // Puts an empty listing back, since the setting would otherwise stay in force for later tests.
    setFolderListing(FolderListing());
    // Drops events still waiting in the queue, so none is left to be delivered during a later
    // test.
    EventQueue::discardPending();
}

}  // namespace

}  // namespace DispatcherListsTestLocal

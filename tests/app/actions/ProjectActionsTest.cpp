// The handlers of the project tree: registered once, found up the class
// chain (the root is a project), and the image of a file link by its
// working file's write bits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "MessageCapture.h"
#include "TempDir.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "larkwin/Testing.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "filesets/FileSetType.h"
#include "filesets/NamedFileSet.h"
#include "revisions/workspace/Project.h"

namespace ProjectActionsTestLocal {

namespace {

// Drives the handlers of the project tree without a window: each test registers the classes, makes
// an ObjectActions with no outer registry, registers the project handlers in it and builds its own
// RootProject. Control then goes to a handler through an ObjectActionContext that carries one tree
// object. What the handler did is read back from the image index it set, the consumed flag of the
// context, the list a spy kept or the captured messages. The class registrations come before the
// handlers and before the first project object is made.
TEST(ProjectActions, HandlersServeProjectsRootsAndFileLinks) {
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerNamedFileSetClasses();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerProjectActions(actions);
    registerProjectActions(actions);  // a second call changes nothing
    ObjectActionHandler* projects = actions->getHandler(&Project::s_class);
    ASSERT_NE(projects, nullptr);
    EXPECT_NE(actions->getHandler(&SourceFile::s_class), nullptr);
    EXPECT_NE(actions->getHandler(&SourceFile::s_class), projects);

    SmartObject<RootProject> root = makeObject<RootProject>();
    EXPECT_EQ(actions->findHandler(root.get()), projects);

    TempDir dir;
    TempDir::write(dir / "w.c", "w");
    TempDir::write(dir / "r.c", "r");
    // Mode 0444 takes the write bits from r.c while w.c keeps its own, so the two links differ in
    // just what the image is chosen by.
    ASSERT_EQ(::chmod((dir / "r.c").c_str(), 0444), 0);
    FileSet* project = root->getOrCreateFileSet(String(dir.path().c_str()));
    DataFile* writable = project->getOrCreateFile(String("w.c"));
    DataFile* readOnly = project->getOrCreateFile(String("r.c"));
    ASSERT_TRUE(writable && readOnly);
    ObjectActionHandler* links = actions->getHandler(&SourceFile::s_class);
    ObjectActionContext ctx(readOnly, actions.get());
    int index = 0;
    links->getImageIndex(index, &ctx, 0);
    EXPECT_EQ(index, SourceFileObjectActions::kReadOnlyImage);
    ObjectActionContext plain(writable, actions.get());
    links->getImageIndex(index, &plain, 0);
    // The variable still held kReadOnlyImage from the call before, so the -1 here was written by
    // the handler and is no leftover.
    EXPECT_EQ(index, -1);  // left to the data-file handlers
    // The status is set by hand, so the checked-out image can be asked for without an archive or a
    // real lock.
    static_cast<SourceFile*>(writable)->m_status = SourceFile::kStatusCheckedOut;
    links->getImageIndex(index, &plain, 0);
    // One int carries two images: the checked-out one in the upper 16 bits, the writable one in
    // the lower 16. Images 3 and 5, for instance, would give 3 * 65536 + 5 = 196613.
    EXPECT_EQ(index, (SourceFileObjectActions::kCheckedOutImage << 16) | SourceFileObjectActions::kWritableImage);
}

// Records the commands that reach the handlers of the base classes.
class CommandSpy : public ObjectActionHandler {
public:
    // Every command counts as enabled here, so a key that never reaches the spy was not held back
    // by the spy's own state.
    int getCommandState(const String&, ObjectActionContext*) override { return 1; }
    void performCommand(ObjectActionContext* ctx, int command) override {
        commands.push_back(command);
        ctx->setConsumed();
    }
    std::vector<int> commands;
};

TEST(ProjectActions, DeleteRemovesALinkAndInsertMakesAFolder) {
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerNamedFileSetClasses();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerProjectActions(actions);
    CommandSpy files, folders;
    // The spies live on the stack and are declared after the registry, so they die before it. The
    // two puts of nullptr at the end of the test take them out first.
    actions->put(&NamedDataFile::s_class, &files);
    actions->put(&NamedFileSet::s_class, &folders);
    SmartObject<RootProject> root = makeObject<RootProject>();
    FileSet* project = root->getOrCreateFileSet(String("/src/app"));
    DataFile* link = project->getOrCreateFile(String("/src/app/a.c"));
    ASSERT_TRUE(project && link);

    SmartObject<KeyEvent> del = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, 127, char16_t(127));
    SmartObject<KeyEvent> ins = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, 155, char16_t(0));
    ObjectActionContext onLink(link, actions.get());
    actions->getHandler(&SourceFile::s_class)->keyPressed(&onLink, del.get());
    // The link's handler deletes nothing itself: it turns the key into command 1300, which arrives
    // at the handler of NamedDataFile.
    EXPECT_EQ(files.commands, std::vector<int>{1300});
    EXPECT_TRUE(onLink.isConsumed());
    // Insert opens the new folder's properties; Cancel leaves no folder.
    ObjectActionContext onProject(project, actions.get());
    bool asked = false;
    // The answer is queued before the key is pressed because the dialog runs inside keyPressed; by
    // the time that call returns, it has been answered.
    larkwin::testing::Script::get().answerDialog([&](DialogDriver& dialog) {
        asked = true;
        dialog.cancel();
    });
    int folderCount = project->getFileSetCount();
    actions->getHandler(&Project::s_class)->keyPressed(&onProject, ins.get());
    EXPECT_TRUE(asked);
    EXPECT_EQ(project->getFileSetCount(), folderCount);
    // Other keys do nothing.
    actions->getHandler(&Project::s_class)->keyPressed(&onProject, del.get());
    actions->getHandler(&SourceFile::s_class)->keyPressed(&onLink, ins.get());
    // Neither key on the project came through to the NamedFileSet handler, and the count below
    // still holds just the first Delete.
    EXPECT_TRUE(folders.commands.empty());
    EXPECT_EQ(files.commands.size(), 1u);

    // The wired commands are enabled; the check-in family is not.
    ObjectActionHandler* links = actions->getHandler(&SourceFile::s_class);
    // getCommandState takes the id as decimal text, while performCommand takes the same id as an
    // int.
    for (int id : {1519, 1523, 1802}) EXPECT_EQ(links->getCommandState(String(std::to_string(id).c_str()), &onLink), 1);
    for (int id : {1500, 1501, 1502, 1503, 1504, 1516, 1806})
        EXPECT_EQ(links->getCommandState(String(std::to_string(id).c_str()), &onLink), 0) << id;
    ObjectActionHandler* projects = actions->getHandler(&Project::s_class);
    for (int id : {1603, 1610, 1611})
        EXPECT_EQ(projects->getCommandState(String(std::to_string(id).c_str()), &onProject), 1);
    // The registry must let go of the spies while they still exist.
    actions->put(&NamedDataFile::s_class, nullptr);
    actions->put(&NamedFileSet::s_class, nullptr);
}

// A link with no archive has nothing to compare with: nothing is said (a
// file with an archive and no changes says so: ViewDiffTest).
TEST(ProjectActions, ViewDiffOfAFileWithoutArchiveSaysNothing) {
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerNamedFileSetClasses();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerProjectActions(actions);
    SmartObject<RootProject> root = makeObject<RootProject>();
    FileSet* project = root->getOrCreateFileSet(String("/src/app"));
    DataFile* link = project->getOrCreateFile(String("/src/app/a.c"));
    MessageCapture messages;
    ObjectActionContext ctx(link, actions.get());
    actions->performCommand(&ctx, SourceFileObjectActions::kViewDiff);
    EXPECT_TRUE(messages.shown().empty());
}

}  // namespace

}  // namespace ProjectActionsTestLocal

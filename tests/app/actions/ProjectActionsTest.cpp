// The handlers of the project tree: registered once, found up the class
// chain (the root is a project), and the image of a file link by its
// working file's write bits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "filesets/FileSetType.h"
#include "filesets/NamedFileSet.h"
#include "revisions/workspace/Project.h"

namespace {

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
    EXPECT_EQ(index, -1);  // left to the data-file handlers
    static_cast<SourceFile*>(writable)->m_status = SourceFile::kStatusCheckedOut;
    links->getImageIndex(index, &plain, 0);
    EXPECT_EQ(index, (SourceFileObjectActions::kCheckedOutImage << 16) | SourceFileObjectActions::kWritableImage);
}

}  // namespace

// The project tree: the root and its driver, nodes made as projects and
// file links, the login and the user name (checked against id(1)), the
// file types a root takes in, and the workspace record, whose password
// slot never carries the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FileSetTestSupport.h"
#include "RunProgram.h"
#include "filesets/FileType.h"
#include "archive/Archive.h"
#include "revisions/workspace/Project.h"
#include "io/MemoryFile.h"

namespace ProjectTestLocal {

namespace {

// Each test calls this first, so the classes it makes, stores and reads back are registered
// whichever test runs alone or ahead of the others.
void registerProjects() {
    registerFileSetTestClasses();
    registerProjectClasses();
    registerProjectClasses();  // a second call changes nothing
}

std::vector<uint8_t> store(Object* object) {
    OutputStreamPtr out = newByteArrayStream();
    {
        // The archive has a block of its own so that its destructor has run before the bytes are
        // taken; copying them earlier could miss what it still had to write.
        Archive ar(out.get(), String("projects"), 0);
        ar.writeObject(object);
    }
    ByteArrayPtr bytes(out.get());
    return std::vector<uint8_t>(bytes->getData(), bytes->getData() + bytes->getLength());
}

// The reverse of store: the bytes go into a new memory stream, and an archive in loading mode
// reads one object from it. adopt takes over the reference that readObject hands back, so the
// caller's pointer is what keeps the object alive.
SmartObject<Object> load(const std::vector<uint8_t>& bytes) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(bytes.data(), static_cast<int>(bytes.size()));
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("projects"), Archive::kLoading);
    return SmartObject<Object>::adopt(ar.readObject(&RootProject::s_class));
}

// The record is binary, so the search runs over the raw bytes and goes on past zero bytes, where a
// C string search would stop. It finds a text stored as consecutive single bytes.
bool contains(const std::vector<uint8_t>& bytes, const char* text) {
    std::string needle(text);
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

TEST(ProjectTest, TheRootsDriverMakesProjectsAndFileLinks) {
    registerProjects();
    // With no type given the root makes its own ProjectType, which is why m_type is set in the
    // next check.
    SmartObject<RootProject> root = makeObject<RootProject>(String("$/"), nullptr);
    EXPECT_EQ(text(root->toString()), "$/");
    ASSERT_NE(root->m_type, nullptr);
    EXPECT_EQ(text(root->m_type->m_strName), "Visual C++ Files");
    SmartObject<IFileSetActions> driver = root->getType();
    EXPECT_EQ(driver.get(), static_cast<IFileSetActions*>(root->m_type));

    // A project is named by the last part of its path, here "app", while the file link made below
    // it still answers with its full path.
    FileSet* app = root->getOrCreateFileSet(String("/home/user/app"));
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(Project::s_class.isKindOf(app));
    EXPECT_EQ(text(app->toString()), "app");
    DataFile* main = app->getOrCreateFile(String("/home/user/app/main.c"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(SourceFile::s_class.isKindOf(main));
    EXPECT_EQ(text(main->getPath()), "/home/user/app/main.c");
    // A name the parent holds already is refused.
    EXPECT_EQ(root->m_type->createFileSet(String("/elsewhere/app"), root.get()), nullptr);
    // The refused project had another directory but the same last part, "app", so it is the name
    // that clashes. The count shows that the refusal added nothing.
    EXPECT_EQ(root->getFileSetCount(), 1);
    // Every node of the tree is driven by the root's type.
    EXPECT_EQ(main->getType().get(), driver.get());
    EXPECT_EQ(static_cast<Project*>(app)->getRootProject(), root.get());

    // A given type is held, not replaced.
    SmartObject<ProjectType> own = makeObject<ProjectType>();
    SmartObject<RootProject> other = makeObject<RootProject>(String("$/"), own.get());
    EXPECT_EQ(other->m_type, own.get());
}

TEST(ProjectTest, WithoutAServerFileLinksHaveNoArchive) {
    registerProjects();
    TempDir dir;
    // The working file really exists, so the status found below comes from the missing server and
    // not from a missing file.
    TempDir::write(dir / "a.c", "int a;\n");
    SmartObject<RootProject> root = makeObject<RootProject>(String("$/"), nullptr);
    EXPECT_EQ(root->getServer(), nullptr);
    FileSet* project = root->getOrCreateFileSet(str(dir.path()));
    SourceFile* file = static_cast<SourceFile*>(project->getOrCreateFile(String("a.c")));
    ASSERT_NE(file, nullptr);
    file->updateStatus();
    EXPECT_EQ(file->m_status, SourceFile::kStatusNoArchive);
    EXPECT_FALSE(file->findArchive(true));
    EXPECT_FALSE(file->isCheckedOut());
    EXPECT_FALSE(file->getObjectFor(String()));
    // The status is set by hand here: with no archive to ask, isCheckedOut can go by nothing but
    // m_status.
    file->m_status = SourceFile::kStatusCheckedOut;
    EXPECT_TRUE(file->isCheckedOut());

    // The link was made before the login was set and still answers "alice", so it asks the root at
    // the time of the call instead of keeping a name from its creation.
    root->setLogin(String("main"), String("alice"), String("pw"));
    EXPECT_EQ(text(root->m_server), "main");
    EXPECT_EQ(text(root->m_userName), "alice");
    EXPECT_EQ(text(root->m_password), "pw");
    EXPECT_EQ(text(file->getUserName()), "alice");
}

TEST(ProjectTest, TheUserNameIsTheEffectiveUsersLoginNameAndIsKept) {
    registerProjects();
    int status = -1;
    std::string expected = runProgramOutput({"/usr/bin/id", "-un"}, &status);
    ASSERT_EQ(status, 0);
    // Cuts the newline that id prints: in "ann\n" the last other character is at 2, so erasing
    // starts at 3. For output of newlines alone npos + 1 wraps to 0 and the string becomes empty.
    expected.erase(expected.find_last_not_of("\n") + 1);
    SmartObject<RootProject> root = makeObject<RootProject>();
    EXPECT_EQ(text(root->getUserName()), expected);
    EXPECT_EQ(text(root->m_userName), expected);  // kept, so it is stored too
    // A name that is already set wins over the system's, so a login read from a workspace is not
    // replaced.
    root->m_userName = String("bob");
    EXPECT_EQ(text(root->getUserName()), "bob");
}

TEST(ProjectTest, ARootTakesInTextTypesOrAllButThoseKeptOutOfProjects) {
    registerProjects();
    initFileTypeTable();
    int text = 0, allowed = 0;
    for (int i = 0; i < getFileTypeCount(); ++i) {
        uint8_t flags = getFileTypeAt(i)->getFlags();
        // Bit 4 keeps a type out of projects whatever else is set, and bit 1 marks a text type.
        // Flags of 5 count nowhere, 1 counts in both totals, and 0 counts in allowed alone.
        if (flags & 4) continue;
        ++allowed;
        if (flags & 1) ++text;
    }
    ASSERT_GT(text, 0);
    // If each allowed type were a text type, both calls of addFileTypes would give the same count
    // and the test could not tell them apart.
    ASSERT_GT(allowed, text);
    SmartObject<RootProject> root = makeObject<RootProject>();
    root->addFileTypes(false);
    ObjectGroup& types = root->m_type->m_extensions;
    ASSERT_EQ(types.size(), text);
    for (int i = 0; i < types.size(); ++i) {
        uint8_t flags = static_cast<FileType*>(types.get(i))->getFlags();
        // Masks both bits at once: flags of 1 or 3 pass, while 4 (kept out), 5 (text but kept out)
        // and 0 (no text) fail.
        EXPECT_EQ(flags & 5, 1);
    }
    SmartObject<RootProject> all = makeObject<RootProject>();
    all->addFileTypes(true);
    EXPECT_EQ(all->m_type->m_extensions.size(), allowed);
}

TEST(ProjectTest, TheWorkspaceRecordKeepsNamesButNeverThePassword) {
    registerProjects();
    SmartObject<RootProject> root = makeObject<RootProject>();
    root->setLogin(String("archives"), String("carol"), String("s3cret-pass"));
    Project* app = static_cast<Project*>(root->getOrCreateFileSet(String("/src/app")));
    app->m_strDescription = String("The application");
    app->getOrCreateFile(String("/src/app/main.c"));
    std::vector<uint8_t> bytes = store(root);
    // A link's state is compared again after reading: it comes back unknown.
    static_cast<SourceFile*>(app->findFile(String("main.c")))->m_status = SourceFile::kStatusUnknown;
    EXPECT_FALSE(contains(bytes, "s3cret-pass"));
    SmartObject<Object> read = load(bytes);
    // The class is checked before the cast below, because a static_cast to the wrong class would
    // not be noticed.
    ASSERT_TRUE(read && RootProject::s_class.isKindOf(read.get()));
    RootProject* copy = static_cast<RootProject*>(read.get());
    EXPECT_EQ(text(copy->m_userName), "carol");
    EXPECT_EQ(text(copy->m_server), "archives");
    EXPECT_TRUE(copy->m_password.isEmpty());
    // The trees count as equal although the copy's password is empty and the original was given
    // one.
    EXPECT_TRUE(copy->equals(root));
    Project* appCopy = static_cast<Project*>(copy->findFileSet(String("app")));
    ASSERT_NE(appCopy, nullptr);
    EXPECT_EQ(text(appCopy->m_strDescription), "The application");
    ASSERT_NE(appCopy->findFile(String("main.c")), nullptr);
    EXPECT_TRUE(SourceFile::s_class.isKindOf(appCopy->findFile(String("main.c"))));
    EXPECT_EQ(copy->getType().get(), static_cast<IFileSetActions*>(copy->m_type));
}

// A workspace written before passwords were kept out holds one in its slot;
// it is still read.
TEST(ProjectTest, AClearTextPasswordOfAnOlderWorkspaceIsStillRead) {
    registerProjects();
    SmartObject<RootProject> root = makeObject<RootProject>();
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String("projects"), 0);
        ar.writeString(String("dave"));
        ar.writeString(String("old-password"));
        ar.writeString(String("srv"));
        // The qualified call writes the Project part alone. Calling serialize on the root would
        // put its own user, password and server strings in front a second time, after the three
        // written by hand.
        root->Project::serialize(ar);
    }
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("projects"), Archive::kLoading);
    SmartObject<RootProject> copy = makeObject<RootProject>();
    // The bytes hold bare fields without an object around them, so they are read by serialize on a
    // ready-made root, not by readObject. The order has to match the writing: user, password,
    // server, then the project.
    copy->serialize(ar);
    EXPECT_EQ(text(copy->m_userName), "dave");
    EXPECT_EQ(text(copy->m_password), "old-password");
    EXPECT_EQ(text(copy->m_server), "srv");
}

}  // namespace

}  // namespace ProjectTestLocal

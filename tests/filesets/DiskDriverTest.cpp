// The disk driver on folders built by each test: listing with filters and
// flags, probing, loading, names, links and unreadable folders, and the
// changes (create, rename, move, copy, delete, attributes) checked on the
// disk with stat as well as in the model.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "FileSetTestSupport.h"
#include "MessageCapture.h"
#include "TraceCapture.h"

namespace DiskDriverTestLocal {

namespace {

std::vector<std::string> names(LinkedListObject* list) {
    std::vector<std::string> out;
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;)
        out.push_back(text(list->getNext(pos)->toString()));
    return out;
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    return statOf(path, &info) ? (info.st_mode & 07777) : 0;
}

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

class DiskDriverTest : public testing::Test {
protected:
    void SetUp() override { m_root = diskRoot(m_dir.path()); }
    std::string at(const std::string& name) const { return m_dir / name; }
    FileSetType* driver() { return static_cast<FileSetType*>(CodeObject::objectPtr(m_root->m_type)); }

    TempDir m_dir;
    SmartObject<RootFileSet> m_root;
};

// ---------------------------------------------------------------------------
// Listing

TEST_F(DiskDriverTest, FiltersAcceptByExtensionIgnoringCase) {
    SmartObject<FileSetType> filtered = makeObject<FileSetType>();
    filtered->addExtension(String("java"));
    filtered->addExtension(String("class"));
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"A.JAVA", true}, {"b.class", true}, {"c.txt", false},
                          {"README", false}, {"dot.", false},  {"x.java.bak", false}};
    for (const Case& c : cases) EXPECT_EQ(filtered->acceptsFile(String(c.name)), c.accepted) << c.name;
    SmartObject<FileSetType> open = makeObject<FileSetType>();
    EXPECT_TRUE(open->acceptsFile(String("README")));
    EXPECT_TRUE(open->isFileSystemType());
    EXPECT_FALSE(open->copyFileSet(m_root, m_root));
}

TEST_F(DiskDriverTest, ListingFollowsTheFilterAndTheFlags) {
    for (const char* name : {"a.c", "B.H", "Makefile"}) TempDir::write(at(name), name);
    makeFolder(at("sub"));
    TempDir::write(at("sub/x.c"), "x");
    driver()->addExtension(String("c"));
    driver()->addExtension(String("h"));
    m_root->scan(false, false);
    EXPECT_EQ(names(m_root->m_lstFiles), (std::vector<std::string>{"a.c", "B.H"}));
    EXPECT_EQ(m_root->getFileSetCount(), 0);
    m_root->scan(true, false);
    ASSERT_EQ(names(m_root->m_lstFileSets), (std::vector<std::string>{"sub"}));
    FileSet* sub = m_root->findFileSet(String("sub"));
    EXPECT_EQ(m_root->findFileSet(String("SUB")), nullptr);
    EXPECT_EQ(sub->getFileCount(), 0);
    m_root->scan(true, true);
    EXPECT_EQ(names(sub->m_lstFiles), (std::vector<std::string>{"x.c"}));
    EXPECT_EQ(m_root->countAllFiles(), 3);
}

TEST_F(DiskDriverTest, ProbingAFolder) {
    SmartObject<RootFileSet> drive = makeObject<RootFileSet>(String("/"), driver());
    EXPECT_TRUE(drive->hasChildren());
    makeFolder(at("empty"));
    makeFolder(at("hidden"));
    TempDir::write(at("hidden/.only"), "");
    m_root->load();
    EXPECT_FALSE(m_root->findFileSet(String("empty"))->hasChildren());
    EXPECT_TRUE(m_root->findFileSet(String("hidden"))->hasChildren());
    SmartObject<FileSet> missing = makeObject<FileSet>(String("missing"));
    SmartObject<FileSet> holder = makeObject<FileSet>(String("no-such-holder"));
    m_root->addFileSet(holder);
    EXPECT_EQ(holder->addFileSet(missing) != nullptr, true);
    EXPECT_FALSE(missing->hasChildren());
    // A driver without the disk flag never probes.
    SmartObject<RootFileSet> plain = makeObject<RootFileSet>(str(m_dir.path()), nullptr);
    EXPECT_FALSE(plain->hasChildren());
}

TEST_F(DiskDriverTest, LoadingListsOneLevelUntilCountedAndUnloadingForgets) {
    makeFolder(at("src"));
    TempDir::write(at("src/a.c"), "a");
    TempDir::write(at("top.txt"), "t");
    LinkedListObject* files = m_root->getFiles();
    EXPECT_EQ(names(files), (std::vector<std::string>{"top.txt"}));
    EXPECT_EQ(m_root->findFileSet(String("src"))->getFileCount(), 0);
    EXPECT_EQ(m_root->countAllFiles(), 1);
    TempDir::write(at("later.txt"), "l");
    m_root->getFiles();  // counted: no new listing
    EXPECT_EQ(m_root->getFileCount(), 1);
    m_root->unload();
    EXPECT_EQ(m_root->getFileCount(), 0);
    EXPECT_EQ(m_root->getFileSetCount(), 0);
    EXPECT_EQ(m_root->getCachedFileCount(), -1);
    EXPECT_EQ(names(m_root->getFiles()), (std::vector<std::string>{"later.txt", "top.txt"}));
}

// A folder that holds folders alone counts no files, and is listed all the
// same once counted: opening it again reads nothing.
TEST_F(DiskDriverTest, AFolderOfFoldersCountedIsNotListedAgain) {
    makeFolder(at("src"));
    makeFolder(at("lib"));
    EXPECT_EQ(names(m_root->getFileSets()), (std::vector<std::string>{"lib", "src"}));
    EXPECT_EQ(m_root->countAllFiles(), 0);
    makeFolder(at("later"));
    EXPECT_EQ(names(m_root->getFileSets()), (std::vector<std::string>{"lib", "src"})) << "counted: no new listing";
    m_root->unload();
    EXPECT_EQ(names(m_root->getFileSets()), (std::vector<std::string>{"later", "lib", "src"}));
}

TEST_F(DiskDriverTest, UnloadingAFolderRecountsTheFoldersAboveIt) {
    makeFolder(at("src"));
    makeFolder(at("src/deep"));
    for (const char* name : {"top.txt", "src/a.c", "src/deep/b.c", "src/deep/c.c"}) TempDir::write(at(name), name);
    m_root->scan(true, true);
    FileSet* src = m_root->findFileSet(String("src"));
    ASSERT_EQ(m_root->countAllFiles(), 4);
    src->findFileSet(String("deep"))->unload();
    EXPECT_EQ(src->countAllFiles(), 1);
    EXPECT_EQ(m_root->countAllFiles(), 2);
}

TEST_F(DiskDriverTest, AFileGoneFromTheDiskStaysWithStatusMissing) {
    TempDir::write(at("a.c"), "a");
    m_root->load();
    DataFile* file = m_root->findFile(String("a.c"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->m_status, DataFile::kStatusPresent);
    int64_t seen = file->m_lastModified->getTime();
    ::unlink(at("a.c").c_str());
    m_root->scan(true, false);
    EXPECT_EQ(m_root->findFile(String("a.c")), file);
    file->updateStatus();
    EXPECT_EQ(file->m_status, DataFile::kStatusMissing);
    EXPECT_EQ(file->m_lastModified->getTime(), seen);
    TempDir::write(at("a.c"), "again");
    struct timespec times[2] = {{0, UTIME_OMIT}, {seen / 1000 + 100, 0}};
    ::utimensat(AT_FDCWD, at("a.c").c_str(), times, 0);
    file->updateStatus();
    EXPECT_EQ(file->m_status, DataFile::kStatusPresent);
    EXPECT_EQ(file->m_lastModified->getTime(), (seen / 1000 + 100) * 1000);
}

TEST_F(DiskDriverTest, NamesThatCannotNameANodeAreRefused) {
    TempDir::write(at("back\\slash.c"), "b");
    TempDir::write(at("fine.c"), "f");
    m_root->load();
    EXPECT_EQ(names(m_root->m_lstFiles), (std::vector<std::string>{"fine.c"}));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
        EXPECT_EQ(driver()->createDataFile(String(bad), m_root), nullptr) << bad;
        EXPECT_EQ(driver()->createFileSet(String(bad), m_root), nullptr) << bad;
    }
    DataFile* fine = m_root->findFile(String("fine.c"));
    fine->rename(String("../escaped.c"));
    EXPECT_EQ(text(fine->toString()), "fine.c");
    EXPECT_TRUE(onDisk(at("fine.c")));
    EXPECT_FALSE(onDisk(m_dir.path() + "/../escaped.c"));
}

// A link back up, or to a folder the scan listed already, is listed as a
// folder but not entered again; a link to a folder not yet listed is entered.
TEST_F(DiskDriverTest, LinkCyclesEndTheDescent) {
    makeFolder(at("real"));
    makeFolder(at("real/deep"));
    TempDir::write(at("real/deep/file.c"), "f");
    ASSERT_EQ(::symlink(".", at("loop").c_str()), 0);
    ASSERT_EQ(::symlink("..", at("real/back").c_str()), 0);
    ASSERT_EQ(::symlink("real", at("sibling").c_str()), 0);
    m_root->scan(true, true);
    EXPECT_EQ(names(m_root->m_lstFileSets), (std::vector<std::string>{"loop", "real", "sibling"}));
    EXPECT_EQ(m_root->findFileSet(String("loop"))->getFileSetCount(), 0);
    FileSet* real = m_root->findFileSet(String("real"));
    EXPECT_EQ(real->findFileSet(String("back"))->getFileSetCount(), 0);
    EXPECT_NE(m_root->findFileByPath(String("/real/deep/file.c")), nullptr);
    EXPECT_EQ(m_root->findFileSet(String("sibling"))->getFileSetCount(), 0);
    EXPECT_EQ(m_root->countAllFiles(), 1);
}

// A link that leads out of the folder being scanned is listed as a folder
// but not entered: a link to "/" would list the whole disk. The user can
// still open such a folder, which then lists what it leads to.
TEST_F(DiskDriverTest, LinksOutOfTheScannedFolderAreListedNotEntered) {
    makeFolder(at("real"));
    TempDir::write(at("real/file.c"), "f");
    TempDir elsewhere;
    makeFolder(elsewhere / "inner");
    TempDir::write(elsewhere / "inner/far.c", "f");
    struct Link {
        const char* name;
        std::string target;
    };
    const Link links[] = {{"root", "/"}, {"real/out", elsewhere.path()}, {"up", ".."}, {"real/top", m_dir.path()}};
    for (const Link& link : links) ASSERT_EQ(::symlink(link.target.c_str(), at(link.name).c_str()), 0) << link.name;
    m_root->scan(true, true);
    EXPECT_EQ(m_root->countAllFiles(), 1);
    for (const Link& link : links) {
        std::string name = link.name;
        FileSet* parent = name.find('/') == std::string::npos ? m_root.get() : m_root->findFileSet(String("real"));
        FileSet* node = parent ? parent->findFileSet(String(name.substr(name.rfind('/') + 1).c_str())) : nullptr;
        ASSERT_NE(node, nullptr) << link.name;
        EXPECT_EQ(node->getFileSetCount() + node->getFileCount(), 0) << link.name << " was entered";
    }
    // Opened by the user, the link's folder lists what it leads to.
    FileSet* out = m_root->findFileSet(String("real"))->findFileSet(String("out"));
    out->load();
    ASSERT_NE(out->findFileSet(String("inner")), nullptr);
}

// A folder scanned through a link of its own leads where the link leads;
// links inside it that stay inside are entered.
TEST_F(DiskDriverTest, AScanThroughALinkStaysWhereTheLinkLeads) {
    makeFolder(at("real"));
    makeFolder(at("real/deep"));
    TempDir::write(at("real/deep/file.c"), "f");
    ASSERT_EQ(::symlink("deep", at("real/alias").c_str()), 0);
    ASSERT_EQ(::symlink("real", at("entry").c_str()), 0);
    SmartObject<RootFileSet> viaLink = diskRoot(at("entry"));
    viaLink->scan(true, true);
    EXPECT_EQ(viaLink->countAllFiles(), 1) << "the alias leads to a folder listed already";
    FileSet* alias = viaLink->findFileSet(String("alias"));
    FileSet* deep = viaLink->findFileSet(String("deep"));
    ASSERT_TRUE(alias && deep);
    EXPECT_EQ(alias->getFileCount() + deep->getFileCount(), 1);
}

// Folders d0 .. d30 below d0, each holding two links to the next: 2^30
// paths lead to d30. The scan lists each folder once and ends at once.
TEST_F(DiskDriverTest, LinksThatFanOutListEachFolderOnce) {
    const int depth = 30;
    std::string folder = at("d0");
    makeFolder(folder);
    makeFolder(at("d0/deep"));
    for (int i = 1; i <= depth; ++i) {
        std::string next = at("d0/deep/d" + std::to_string(i));
        makeFolder(next);
        ASSERT_EQ(::symlink(next.c_str(), (folder + "/a").c_str()), 0);
        ASSERT_EQ(::symlink(next.c_str(), (folder + "/b").c_str()), 0);
        folder = next;
    }
    TempDir::write(folder + "/last.c", "z");
    FileSet* d0 = nullptr;
    m_root->scan(true, false);
    d0 = m_root->findFileSet(String("d0"));
    ASSERT_NE(d0, nullptr);
    d0->scan(true, true);
    EXPECT_EQ(d0->countAllFiles(), 1);
}

// Runs a check with the rights of an ordinary user: as root, in a child
// process that gives up root first (root reads every folder). The check's
// failures come back as the child's exit status.
int asOrdinaryUser(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check() ? 0 : 1;
    struct passwd* nobody = ::getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    pid_t pid = ::fork();
    if (pid == 0) {
        bool ok = ::setgid(gid) == 0 && ::setuid(uid) == 0 && check();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(DiskDriverRightsTest, AnUnreadableFolderIsSkippedWithATraceLine) {
    char templ[] = "/tmp/mirovex-filesets-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    std::string top = templ;
    ::chmod(top.c_str(), 0755);
    ::mkdir((top + "/locked").c_str(), 0755);
    ::mkdir((top + "/open").c_str(), 0755);
    TempDir::write(top + "/locked/secret.c", "s");
    TempDir::write(top + "/open/a.c", "a");
    ::chmod((top + "/locked").c_str(), 0);
    int result = asOrdinaryUser([&] {
        TraceCapture trace;
        SmartObject<RootFileSet> root = diskRoot(top);
        root->scan(true, true);
        FileSet* locked = root->findFileSet(String("locked"));
        FileSet* open = root->findFileSet(String("open"));
        return locked && locked->getFileCount() == 0 && open && open->getFileCount() == 1 &&
               trace.text().find("Skipped folder " + top + "/locked") != std::string::npos &&
               !locked->hasChildren();
    });
    ::chmod((top + "/locked").c_str(), 0755);
    ::unlink((top + "/locked/secret.c").c_str());
    ::unlink((top + "/open/a.c").c_str());
    ::rmdir((top + "/locked").c_str());
    ::rmdir((top + "/open").c_str());
    ::rmdir(top.c_str());
    EXPECT_EQ(result, 0);
}

// ---------------------------------------------------------------------------
// Reading files

TEST_F(DiskDriverTest, LengthsDatesAndAttributesAsStatSeesThem) {
    TempDir::write(at("small.bin"), std::string(1234, 'x'));
    int fd = ::open(at("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0);  // sparse: no blocks used
    ::close(fd);
    m_root->load();
    DataFile* small = m_root->findFile(String("small.bin"));
    DataFile* huge = m_root->findFile(String("huge.bin"));
    struct stat info;
    ASSERT_TRUE(statOf(at("small.bin"), &info));
    EXPECT_EQ(small->getLength(), info.st_size);
    EXPECT_EQ(small->getLastModified()->getTime(),
              static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    EXPECT_EQ(huge->getLength(), INT32_MAX);
    InputStreamPtr in = small->getInputStream();
    ASSERT_TRUE(in);
    unsigned char buffer[2000];
    EXPECT_EQ(in->read(buffer, 0, 2000), 1234);
}

TEST_F(DiskDriverTest, ReadOnlyIsTheOwnersWriteBit) {
    TempDir::write(at("a.c"), "a");
    ::chmod(at("a.c").c_str(), 0664);
    m_root->load();
    DataFile* file = m_root->findFile(String("a.c"));
    EXPECT_FALSE(file->isReadOnly());
    file->makeReadOnly();
    EXPECT_EQ(modeOf(at("a.c")), 0444u);
    EXPECT_TRUE(file->isReadOnly());
    file->makeWritable();
    EXPECT_EQ(modeOf(at("a.c")), 0644u);
    ::chmod(at("a.c").c_str(), 0464);  // others may write, the owner may not
    EXPECT_TRUE(file->isReadOnly());
    file->makeWritable();
    EXPECT_EQ(modeOf(at("a.c")), 0664u);
    SmartObject<DataFile> missing = makeObject<DataFile>(String("missing.c"));
    m_root->addFile(missing);
    EXPECT_FALSE(missing->isReadOnly());
    missing->makeWritable();
    missing->makeReadOnly();
    EXPECT_FALSE(onDisk(at("missing.c")));
    EXPECT_FALSE(m_root->isReadOnly());
    EXPECT_TRUE(m_root->exists());
}

TEST_F(DiskDriverTest, DeletingAReadOnlyFileLeavesItMissingInItsSet) {
    TempDir::write(at("a.c"), "a");
    ::chmod(at("a.c").c_str(), 0444);
    m_root->load();
    DataFile* file = m_root->findFile(String("a.c"));
    file->deleteFile();
    EXPECT_FALSE(onDisk(at("a.c")));
    EXPECT_EQ(m_root->findFile(String("a.c")), file);
    EXPECT_EQ(file->m_status, DataFile::kStatusMissing);
    file->deleteFile();  // already gone: nothing to do, no failure
    makeFolder(at("empty"));
    m_root->load();
    driver()->deleteDirectory(m_root->findFileSet(String("empty")));
    EXPECT_FALSE(onDisk(at("empty")));
}

// ---------------------------------------------------------------------------
// Changes

TEST_F(DiskDriverTest, CreatingASetMakesItsFolderOnce) {
    FileSet* src = m_root->getOrCreateFileSet(String("src"));
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(onDisk(at("src")));
    EXPECT_EQ(driver()->createFileSet(String("src"), m_root), nullptr);
    DataFile* file = driver()->createDataFile(String("new.c"), src);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(onDisk(at("src/new.c")));
    EXPECT_EQ(file->m_status, DataFile::kStatusMissing);
    EXPECT_EQ(driver()->createDataFile(String("new.c"), src), nullptr);
    FileSet* deep = m_root->getOrCreateFileSetPath(String("a/b/c"));
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(onDisk(at("a/b/c")));
}

// A folder entry gone from the disk by the time the listing adds it (a
// process leaving /proc) is added as read, neither made again nor told as
// a failure; a folder that cannot be made is told with its path.
TEST_F(DiskDriverTest, AFolderGoneWhileListedIsNotMadeAgainAndAFailureNamesItsPath) {
    MessageCapture messages;
    driver()->addFolder(m_root, {ListedEntry{m_root, String("gone"), true, SmartObject<Date>()}});
    EXPECT_NE(m_root->findFileSet(String("gone")), nullptr);
    EXPECT_FALSE(onDisk(at("gone")));
    EXPECT_EQ(messages.shown(), std::vector<std::string>{});

    TempDir::write(at("plain"), "a file, not a folder");
    m_root->getOrCreateFileSetPath(String("plain/sub"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].rfind(at("plain/sub") + ": ", 0), 0u) << messages.shown()[0];
}

TEST_F(DiskDriverTest, RenamesActOnTheDiskAndAreTakenBackWhenRefused) {
    TempDir::write(at("a.c"), "a");
    makeFolder(at("dir"));
    m_root->load();
    DataFile* file = m_root->findFile(String("a.c"));
    file->rename(String("b.c"));
    EXPECT_EQ(text(file->toString()), "b.c");
    EXPECT_TRUE(onDisk(at("b.c")));
    EXPECT_FALSE(onDisk(at("a.c")));
    // An unlisted file of that name on the disk: refused, nothing lost.
    TempDir::write(at("taken.c"), "mine");
    {
        MessageCapture messages;
        file->rename(String("taken.c"));
        EXPECT_EQ(messages.shown().size(), 1u);
    }
    EXPECT_EQ(text(file->toString()), "b.c");
    EXPECT_EQ(TempDir::read(at("taken.c")), "mine");
    EXPECT_TRUE(onDisk(at("b.c")));
    FileSet* dir = m_root->findFileSet(String("dir"));
    dir->rename(String("Folder"));
    EXPECT_TRUE(onDisk(at("Folder")));
    EXPECT_FALSE(onDisk(at("dir")));
    EXPECT_EQ(text(dir->getPath()), at("Folder"));
    // A set only in the model changes its name alone.
    SmartObject<FileSet> ghost = makeObject<FileSet>(String("ghost"));
    m_root->addFileSet(ghost);
    ::rmdir(at("ghost").c_str());
    ghost->rename(String("spirit"));
    EXPECT_EQ(text(ghost->toString()), "spirit");
    EXPECT_FALSE(onDisk(at("spirit")));
}

TEST_F(DiskDriverTest, MovesActOnTheDiskAndRefuseClashes) {
    makeFolder(at("from"));
    makeFolder(at("to"));
    TempDir::write(at("from/a.c"), "a");
    TempDir::write(at("from/b.c"), "b");
    TempDir::write(at("to/a.c"), "other");
    m_root->scan(true, true);
    FileSet* from = m_root->findFileSet(String("from"));
    FileSet* to = m_root->findFileSet(String("to"));
    DataFile* a = from->findFile(String("a.c"));
    DataFile* b = from->findFile(String("b.c"));
    EXPECT_FALSE(to->moveFileHere(a));  // the name is taken
    EXPECT_EQ(a->getParent(), from);
    EXPECT_TRUE(onDisk(at("from/a.c")));
    EXPECT_TRUE(to->moveFileHere(b));
    EXPECT_EQ(b->getParent(), to);
    EXPECT_TRUE(onDisk(at("to/b.c")));
    EXPECT_FALSE(onDisk(at("from/b.c")));
    EXPECT_EQ(b->m_status, DataFile::kStatusPresent);
    // The disk holds a file the model has not listed: refused and undone.
    TempDir::write(at("from/late.c"), "late");
    SmartObject<DataFile> c = makeObject<DataFile>(String("late.c"));
    to->addFile(c);
    TempDir::write(at("to/late.c"), "mine");
    {
        MessageCapture messages;
        EXPECT_FALSE(from->moveFileHere(c));
        EXPECT_EQ(messages.shown().size(), 1u);
    }
    EXPECT_EQ(c->getParent(), to);
    EXPECT_EQ(TempDir::read(at("to/late.c")), "mine");
    EXPECT_EQ(TempDir::read(at("from/late.c")), "late");
    // Folders move with their contents, never into themselves.
    EXPECT_TRUE(to->moveFileSetHere(from));
    EXPECT_TRUE(onDisk(at("to/from/a.c")));
    EXPECT_EQ(text(a->getPath()), at("to/from/a.c"));
    EXPECT_FALSE(from->moveFileSetHere(to));
    EXPECT_FALSE(from->moveFileSetHere(from));
    EXPECT_EQ(to->getParent(), m_root.get());
}

TEST_F(DiskDriverTest, CopiesNeverOverwrite) {
    makeFolder(at("from"));
    makeFolder(at("to"));
    TempDir::write(at("from/a.c"), "the bytes of a");
    TempDir::write(at("from/b.c"), "b");
    TempDir::write(at("to/b.c"), "mine");
    m_root->scan(true, true);
    FileSet* from = m_root->findFileSet(String("from"));
    FileSet* to = m_root->findFileSet(String("to"));
    DataFile* a = from->findFile(String("a.c"));
    EXPECT_FALSE(driver()->copyFile(from, a));  // its own folder
    EXPECT_FALSE(driver()->copyFile(to, a));
    EXPECT_EQ(TempDir::read(at("to/a.c")), "the bytes of a");
    EXPECT_EQ(to->findFile(String("a.c"))->m_status, DataFile::kStatusPresent);
    // Listed or not, a file already there is left alone.
    to->removeFile(to->findFile(String("b.c")));
    driver()->copyFile(to, from->findFile(String("b.c")));
    EXPECT_EQ(TempDir::read(at("to/b.c")), "mine");
    EXPECT_EQ(to->findFile(String("b.c")), nullptr);
}

// A link under the copy's name, even one that leads nowhere, is never
// written through: the copy is refused with a message and the place the
// link names stays untouched. A folder that cannot be written refuses too.
TEST_F(DiskDriverTest, ACopyNeverWritesThroughALinkInTheWay) {
    TempDir outside;
    makeFolder(at("from"));
    makeFolder(at("to"));
    TempDir::write(at("from/a.c"), "the bytes of a");
    m_root->scan(true, true);
    FileSet* from = m_root->findFileSet(String("from"));
    FileSet* to = m_root->findFileSet(String("to"));
    std::string victim = outside / "victim.c";
    ASSERT_EQ(::symlink(victim.c_str(), at("to/a.c").c_str()), 0);  // planted after the listing
    MessageCapture messages;
    driver()->copyFile(to, from->findFile(String("a.c")));
    EXPECT_FALSE(onDisk(victim));
    struct stat info;
    ASSERT_EQ(::lstat(at("to/a.c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link in the way stays as it was";
    EXPECT_EQ(to->findFile(String("a.c")), nullptr);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_NE(messages.shown()[0].find(at("to/a.c")), std::string::npos) << messages.shown()[0];
}

// A file moved in from another tree is copied; the other tree keeps it.
TEST_F(DiskDriverTest, AMoveFromAnotherTreeCopies) {
    TempDir other;
    TempDir::write(other / "x.c", "from elsewhere");
    SmartObject<RootFileSet> otherRoot = diskRoot(other.path());
    otherRoot->load();
    DataFile* x = otherRoot->findFile(String("x.c"));
    m_root->load();
    EXPECT_FALSE(m_root->moveFileHere(x));
    EXPECT_EQ(x->getParent(), otherRoot.get());
    EXPECT_TRUE(onDisk(other / "x.c"));
    EXPECT_EQ(TempDir::read(at("x.c")), "from elsewhere");
    EXPECT_NE(m_root->findFile(String("x.c")), nullptr);
}

}  // namespace

// Every file asks its root for the driver (getType), on the window's thread
// and on the worker's at once (a search walking the tree while the tree is
// shown): the driver's count stays right, so it is neither freed under a
// thread nor kept for ever.
TEST_F(DiskDriverTest, TheDriverIsCountedRightFromManyThreads) {
    for (int i = 0; i < 8; ++i) TempDir::write(at("f" + std::to_string(i) + ".c"), "x");
    m_root->load();
    std::vector<DataFile*> files;
    for (__Position* pos = m_root->m_lstFiles->getFirstEntry(); pos;)
        files.push_back(static_cast<DataFile*>(m_root->m_lstFiles->getNext(pos)));
    ASSERT_EQ(files.size(), 8u);
    FileSetType* type = driver();
    int32_t before = type->getRefCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&files, t] {
            for (int i = 0; i < 200000; ++i) {
                SmartObject<IFileSetActions> held = files[static_cast<size_t>((i + t) % 8)]->getType();
                ASSERT_TRUE(held);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(type->getRefCount(), before);
}

}  // namespace DiskDriverTestLocal

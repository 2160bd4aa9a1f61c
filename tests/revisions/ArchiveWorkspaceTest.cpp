// Archive folders as file sets, archive servers and projects under revision
// control, over archives that GNU RCS (ci, co, rcs) makes and changes: the
// archive tree reads them, the revision texts match "co -p", locks taken by
// "co -l" show as checked-out files, and the project tree keeps its archive
// locations as names that never leave the archive root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "FileSetTestSupport.h"
#include "RcsPeer.h"
#include "RunProgram.h"
#include "archive/Archive.h"
#include "core/Uncounted.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/RevisionTree.h"
#include "revisions/engine/StgArchiveStorage.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"
#include "revisions/workspace/RcsFolderDriver.h"
#include "revisions/workspace/StatusCollections.h"

namespace ArchiveWorkspaceTestLocal {

namespace {

// Runs again for each test that needs it, within one process, so the registrations must tolerate
// being repeated.
void registerAll() {
    registerFileSetTestClasses();
    registerProjectClasses();
}

// A null stream reads as an empty string, so a missing text shows up as a failed comparison
// instead of a crash. Reading stops at the first result that is zero or negative.
std::string readAll(InputStream* in) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; in && (n = in->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// Binary mode keeps the bytes as they are on the disk. A file that cannot be opened gives an empty
// string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A server folder with its own registry entry, and a project tree on it.
class ArchiveWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        registerAll();
        // The server registry is global and outlives a single test, so every fixture takes a fresh
        // name ("server1", "server2" and so on) and cannot pick up a folder that an earlier test
        // has left registered.
        static int s_count = 0;
        m_serverName = "server" + std::to_string(++s_count);
        m_server = m_dir / "archives";
        m_work = m_dir / "work";
        ::mkdir(m_server.c_str(), 0755);
        ::mkdir(m_work.c_str(), 0755);
        // The entry must exist before a test asks the root project for its server, since the login
        // below passes only the server's name and not its folder.
        globalProtocolRegistry()->getServers()->add(str(m_serverName), str(m_server));
        m_root = makeObject<RootProject>(String("$/"), nullptr);
        // The login uses the name under which the RCS programs run, so locks they take count as
        // this user's own.
        m_root->setLogin(str(m_serverName), str(userName()), String("pw"));
    }

    // Checks a working file in with GNU RCS as the archive at a root path.
    void checkIn(const std::string& work, const std::string& archivePath, const std::string& text) {
        TempDir::write(work, text);
        // For the archive path "/lib/x.c" the file is m_server + "/lib/x.c,v", and its folder is
        // everything before the last slash. The ",v" exists only on the disk; the tree's paths
        // leave it out.
        std::string archive = m_server + archivePath + ",v";
        runProgram({"mkdir", "-p", archive.substr(0, archive.rfind('/'))});
        // The -t and -m options supply the description and the log message, so ci never waits for
        // input. With -u the working file stays in place, unlocked and read-only, which is why
        // tests that edit it afterwards may change its mode first. A failed assertion here ends
        // only this helper, not the calling test.
        ProgramResult made = runRcs({"ci", "-u", "-t-first", "-mfirst", work, archive});
        ASSERT_TRUE(made.ok()) << made.output;
    }

    // The cast relies on a project tree creating Project nodes for its folders. Asking again for
    // the same name returns the existing node.
    Project* project(FileSet* parent, const std::string& name) {
        return static_cast<Project*>(parent->getOrCreateFileSet(str(name)));
    }

    // The working file need not exist: tests also link paths that have no file behind them. The
    // node is later found under the last part of the path, such as "x.c".
    SourceFile* link(Project* project, const std::string& path) {
        return static_cast<SourceFile*>(project->getOrCreateFile(str(path)));
    }

    // Members are destroyed in reverse order, so the project tree at the end goes before the
    // temporary folder it works on. Keep m_dir first and m_root last.
    TempDir m_dir;
    std::string m_serverName;
    std::string m_server;
    std::string m_work;
    SmartObject<RootProject> m_root;
};

// ---------------------------------------------------------------------------
// Servers

TEST(ArchiveServersTest, ASchemeNeedsItsColonAtIndexThreeOrLater) {
    registerAll();
    // The colon of "abc:rest" is at index 3, so "abc" is a scheme; in "ab:x" it is at index 2 and
    // the location counts as a file. The limit keeps drive letters such as "c:" from being taken
    // for schemes.
    struct Case {
        const char* location;
        const char* scheme;
    } cases[] = {
        {"http://host/archives", "http"}, {"ftp://host/a", "ftp"},    {"c:/docs/dev/Archives", "file"},
        {"ab:x", "file"},                 {"/srv/archives", "file"},  {"abc:rest", "abc"},
        {"", "file"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(schemeOfLocation(String(c.location))), c.scheme) << c.location;
}

TEST(ArchiveServersTest, TheRegistryFindsTheLaterOfTwoNamesAndRemovesOnlyItsOwn) {
    registerAll();
    SmartObject<ServerRegistry> servers = makeObject<ServerRegistry>();
    ServerInfo* first = servers->add(String("main"), String("/a"));
    EXPECT_EQ(servers->find(String("main")), first);
    // Adding a name twice is allowed: both entries stay in the list, and the later one hides the
    // earlier until it is renamed or removed.
    ServerInfo* second = servers->add(String("main"), String("/b"));
    EXPECT_EQ(servers->find(String("main")), second);
    EXPECT_EQ(text(second->toString()), "main = /b");

    // This entry has the right name but was never added. Removal goes by identity, so neither of
    // the two "main" entries may disappear.
    SmartObject<ServerInfo> stranger = makeObject<ServerInfo>(String("main"), String("/c"));
    servers->remove(stranger.get());
    EXPECT_EQ(servers->getCount(), 2);
    EXPECT_EQ(servers->find(String("main")), second);

    // The entry is changed in place: the same pointer is found under its new name, and "main"
    // leads to the first entry again.
    servers->update(second, String("other"), String("/d"));
    EXPECT_EQ(servers->find(String("other")), second);
    EXPECT_EQ(text(second->m_strLocation), "/d");
    servers->remove(second);
    EXPECT_EQ(servers->getCount(), 1);
    EXPECT_EQ(servers->find(String("other")), nullptr);
    EXPECT_EQ(servers->find(String("main")), first);
}

TEST(ArchiveServersTest, NewSettingsHoldALocalFolderUnderTheSettingsFolderAndARemoteServer) {
    registerAll();
    ServerRegistry* servers = globalProtocolRegistry()->getServers();
    ServerInfo* local = servers->find(String("local"));
    ASSERT_NE(local, nullptr);
    // The test environment has to set this variable; without it the expected folder cannot be
    // worked out and the test stops here.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(text(local->m_strLocation), std::string(config) + "/mirovex/Archives");
    ServerInfo* remote = servers->find(String("remote"));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(text(schemeOfLocation(remote->m_strLocation)), "http");
    // No handler speaks HTTP: the remote server answers nothing.
    EXPECT_FALSE(globalProtocolRegistry()->connect(String("remote")));
    EXPECT_FALSE(globalProtocolRegistry()->connect(String("no such server")));
}

// The settings file is read from outside: a list of something else than
// server entries is refused, never used as entries.
TEST(ArchiveServersTest, ARegistryWhoseListHoldsOtherObjectsIsRefused) {
    registerAll();
    SmartObject<ServerRegistry> servers = makeObject<ServerRegistry>();
    servers->add(String("main"), String("/a"));
    // A Date can be stored like any other object, so writing the list succeeds and the wrong class
    // comes to light only on loading.
    servers->m_servers->add(makeObject<Date>(int64_t(0)).get());
    OutputStreamPtr out = newByteArrayStream();
    {
        // The inner block ends the writing archive before the stream is opened for reading, so the
        // reader gets the complete bytes.
        Archive ar(out.get(), String("settings"), 0);
        ar.writeObject(servers.get());
    }
    InputStreamPtr in(out.get());
    bool refused = false;
    try {
        Archive ar(in.get(), String("settings"), Archive::kLoading);
        SmartObject<Object> read = SmartObject<Object>::adopt(ar.readObject(&ServerRegistry::s_class));
    } catch (EArchive* e) {
        // Exceptions are thrown as pointers to heap objects, so whoever catches one has to give it
        // back through Throwable::Delete, after the last use of its code or message.
        refused = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
}

TEST(ArchiveServersTest, WithoutHandlersNothingConnects) {
    registerAll();
    SmartObject<ProtocolRegistry> registry = makeObject<ProtocolRegistry>();
    // A null handler under "file" must behave like no handler at all: connect answers false and
    // does not call through it.
    registry->putHandler(String("file"), nullptr);
    EXPECT_FALSE(registry->connect(String("local")));
}

// ---------------------------------------------------------------------------
// Archive files

TEST_F(ArchiveWorkspace, ArchiveFilesReadWhatGnuRcsWroteAndShowItsLocks) {
    checkIn(m_work + "/x.c", "/lib/x.c", "int x; /* $Revision$ */\n");
    RootArchiveSet* root = m_root->getServer();
    ASSERT_NE(root, nullptr);
    FileArchive* archive = dynamic_cast<FileArchive*>(root->findFileByPath(String("/lib/x.c")));
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(ArchiveSet::s_class.isKindOf(archive->m_pParent));
    ASSERT_TRUE(archive->loadArchive());
    // An empty name asks whether anybody holds a lock; a user name asks about that user only.
    EXPECT_FALSE(archive->isLocked(String()));

    // This changes the locks in the archive file behind the back of the loaded object, which shows
    // the new lock only once reloadArchive has read the file again.
    ASSERT_TRUE(runRcs({"rcs", "-l1.1", m_server + "/lib/x.c,v"}).ok());
    archive->reloadArchive();
    EXPECT_TRUE(archive->isLocked(String()));
    EXPECT_TRUE(archive->isLocked(str(userName())));
    EXPECT_FALSE(archive->isLocked(String("somebody-else")));
    EXPECT_EQ(text(archive->getLockHolder()), userName());

    SmartObject<ArchiveDelta> delta = makeObject<ArchiveDelta>(archive, String("1.1"));
    Delta* revision = archive->getArchive()->getTree()->getHeadDelta();
    ASSERT_NE(revision, nullptr);
    // The first name is the author and the second the lock holder. They are equal here because ci
    // and rcs ran under the same user.
    EXPECT_EQ(text(delta->toString()), "x.c 1.1 " + text(revision->getDateString()) + " " + userName() +
                                           " Locked by : " + userName());

    // Two revisions locked by one user: the lock test cannot tell which.
    TempDir::write(m_work + "/x.c", "int x; int y;\n");
    // The check-in is accepted because the user still holds the lock on 1.1, and it uses that lock
    // up. Both revisions therefore have to be locked anew below.
    ASSERT_TRUE(runRcs({"ci", "-f", "-mmore", m_work + "/x.c", m_server + "/lib/x.c,v"}).ok());
    ASSERT_TRUE(runRcs({"rcs", "-l1.1", "-l1.2", m_server + "/lib/x.c,v"}).ok());
    archive->reloadArchive();
    EXPECT_TRUE(archive->isLocked(String()));
    EXPECT_FALSE(archive->isLocked(str(userName())));
}

TEST_F(ArchiveWorkspace, RevisionTextsAreWhatCoPrints) {
    checkIn(m_work + "/k.c", "/k.c", "first line\nline\n");
    // Each further revision needs a lock first, so every round is co -l, edit, ci -u. The three
    // rounds give 1.1, 1.2 and 1.3. RCS keeps the newest text whole and the older ones as edit
    // scripts, so reading 1.1 applies two scripts in a row.
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/k.c", m_server + "/k.c,v"}).ok());
    TempDir::write(m_work + "/k.c", "line\nsecond\n/* $Id$ */\n");
    ASSERT_TRUE(runRcs({"ci", "-u", "-msecond", m_work + "/k.c", m_server + "/k.c,v"}).ok());
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/k.c", m_server + "/k.c,v"}).ok());
    TempDir::write(m_work + "/k.c", "line\nthird\n");
    ASSERT_TRUE(runRcs({"ci", "-u", "-mthird", m_work + "/k.c", m_server + "/k.c,v"}).ok());
    RootArchiveSet* root = m_root->getServer();
    FileArchive* archive = dynamic_cast<FileArchive*>(root->findFileByPath(String("k.c")));
    ASSERT_NE(archive, nullptr);
    SmartObject<IArchiveActions> driver = archive->getArchiveActions();
    // An empty revision means the newest one on the trunk, which co prints when it gets no -r
    // option; here that is the same text as 1.3.
    for (const char* revision : {"1.1", "1.3", ""}) {
        std::vector<std::string> args{"co", "-p"};
        if (*revision) args.push_back(std::string("-r") + revision);
        args.push_back(m_server + "/k.c,v");
        // co reports its progress on the error stream, which is dropped so that the output holds
        // nothing but the revision's text. The fixed time zone makes the result independent of the
        // machine.
        ProgramResult expected = runProgram(args, ProgramErrors::discarded, {"TZ=UTC"});
        ASSERT_TRUE(expected.ok());
        InputStreamPtr text = driver->getRevisionText(archive, String(revision));
        EXPECT_EQ(readAll(text), expected.output) << revision;
    }
    // Keywords are expanded with the archive file's name and the revision.
    std::string second = readAll(driver->getRevisionText(archive, String("1.2")));
    // rfind with position 0 tests for a prefix. The rest of the expanded keyword holds the date
    // and the author, which differ from run to run.
    EXPECT_EQ(second.rfind("line\nsecond\n/* $Id: k.c,v 1.2 ", 0), 0u) << second;
    // Starts at 0 so that the final comparison with 1 also fails when nothing is thrown.
    int code = 0;
    try {
        driver->getRevisionText(archive, String("1.9"));
    } catch (ERcs* e) {
        code = e->getErrorCode();
        EXPECT_EQ(text(e->getMessage()), "Could not find revision 1.9");
        Throwable::Delete(e);
    }
    EXPECT_EQ(code, 1);
}

// A counting driver: the tree's archive driver without a file-set driver.
class CountingDriver : public Uncounted<IArchiveActions> {
public:
    int getArchiveStatus(FileArchive* archive) override { return archive->m_status; }
    void login(const String&, const String&) override {}
    DeltaArchive* loadArchive(FileArchive*) override {
        // Counts before throwing, so failed attempts are included. The tests use the number to
        // prove that a file whose state is known does not ask the driver again.
        ++m_loads;
        // The flag chooses between the two failures that FileArchive must tell apart: a syntax
        // error in the archive, or error 8 for an archive that does not exist.
        if (m_lexError) throw new ERcsLex(1);
        throw new ERcsArchive(8);
    }
    void getDifferences(SmartObject<Object>&, FileArchive*, const String&, InputStream*) override {}
    InputStreamPtr getRevisionText(FileArchive*, const String&) override { return InputStreamPtr(); }

    int m_loads = 0;
    bool m_lexError = false;
};

TEST(FileArchiveTest, NoArchiveIsState2AndNotAskedAgainASyntaxErrorIsState4) {
    registerAll();
    CountingDriver driver;
    SmartObject<RootArchiveSet> root = makeObject<RootArchiveSet>();
    root->setDriver(&driver);
    // The temporary reference to the new file ends with this statement; from then on the root's
    // list keeps the file alive. If the root refused the file, the result is null and the
    // assertion below stops the test.
    FileArchive* archive = static_cast<FileArchive*>(root->addFile(makeObject<FileArchive>(String("a.c")).get())
                                                         ? root->findFile(String("a.c"))
                                                         : nullptr);
    ASSERT_NE(archive, nullptr);
    bool raised = false;
    try {
        // The first attempt passes the driver's error 8 on to the caller and records kNoArchive.
        // Later calls see that state and answer false without another load, so the count stays at
        // 1.
        archive->loadArchive();
    } catch (ERcs* e) {
        raised = e->getErrorCode() == 8;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(archive->m_status, FileArchive::kNoArchive);
    EXPECT_FALSE(archive->loadArchive());
    EXPECT_FALSE(archive->isLocked(String()));
    EXPECT_EQ(driver.m_loads, 1);

    driver.m_lexError = true;
    SmartObject<FileArchive> corrupt = makeObject<FileArchive>(String("b.c"));
    root->addFile(corrupt.get());
    // Unlike loadArchive above, isLocked does not let the error out: it answers false and leaves
    // the state at kUnreadable. The second call is answered from that state, so the total is 2,
    // one load for each file.
    EXPECT_FALSE(corrupt->isLocked(String("anyone")));
    EXPECT_EQ(corrupt->m_status, FileArchive::kUnreadable);
    EXPECT_FALSE(corrupt->isLocked(String("anyone")));
    EXPECT_EQ(driver.m_loads, 2);
    // The files leave the tree and the driver is unset while the driver, a local variable, still
    // exists.
    root->removeFile(archive);
    root->removeFile(corrupt.get());
    root->setDriver(nullptr);
}

TEST(FileArchiveTest, AnEmptyChangeHasTheDateOf1970AndNoChildren) {
    registerAll();
    SmartObject<ArchiveChange> change = makeObject<ArchiveChange>();
    change->m_strTitle = String("Release");
    EXPECT_FALSE(change->hasChildren());
    EXPECT_EQ(change->getDate()->getTime(), 0);
    Date zero(int64_t(0));
    // The text is the title, the number of children in brackets and the date, which is time 0 when
    // there are no children to take one from.
    EXPECT_EQ(text(change->toString()), "Release (0) " + text(zero.toString()));
}

TEST(FileArchiveTest, ArchivePathsStayInsideTheRoot) {
    // The check works on the text alone. Leading and trailing slashes are optional, but "." and
    // ".." parts, a drive letter, an empty part as in "/A//B" and a climb written with backslashes
    // are all refused.
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"/A/rcs", true},   {"", true},           {"/", true},          {"A/rcs/B", true},
        {"/A/../B", false}, {"..", false},        {"/A/./rcs", false},  {"c:/A", false},
        {"//A", false},     {"\\A\\..\\B", false}, {"/A/rcs/", true},   {"/A//B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isInsideArchivePath(String(c.path)), c.inside) << c.path;
}

// ---------------------------------------------------------------------------
// Projects

TEST_F(ArchiveWorkspace, ProjectFoldersFollowTheRcsLayoutAndStoreTheirNames) {
    // Only a project directly under the root gets an "rcs" folder. Projects below it use plain
    // subfolders of that one, so B is "/A/rcs/B" and not "/A/B/rcs".
    Project* a = project(m_root, "A");
    EXPECT_EQ(text(a->getArchivePath()), "/A/rcs");
    Project* b = project(a, "B");
    Project* c = project(b, "C");
    EXPECT_EQ(text(b->getArchivePath()), "/A/rcs/B");
    EXPECT_EQ(text(c->getArchivePath()), "/A/rcs/B/C");
    // With false the call only looks for the folder, and nothing has made it yet; with true it
    // creates the folder on the disk.
    EXPECT_EQ(a->getArchiveSet(false), nullptr);

    ArchiveSet* folderA = a->getArchiveSet(true);
    ASSERT_NE(folderA, nullptr);
    EXPECT_EQ(text(folderA->getRootRelativePath()), "/A/rcs");
    EXPECT_TRUE(onDisk(m_server + "/A/rcs"));
    EXPECT_EQ(text(a->m_archiveSetName), "/A/rcs");

    ArchiveSet* folderB = b->getArchiveSet(true);
    ASSERT_NE(folderB, nullptr);
    EXPECT_EQ(folderB->m_pParent, folderA);
    EXPECT_TRUE(onDisk(m_server + "/A/rcs/B"));
    // An empty stored name means that the folder follows from the parent's folder and the
    // project's own name. Only the top project stores a path, so nested projects can move without
    // a stale one.
    EXPECT_EQ(text(b->m_archiveSetName), "");
    ASSERT_NE(c->getArchiveSet(true), nullptr);
    EXPECT_TRUE(onDisk(m_server + "/A/rcs/B/C"));

    // Files: their own name in the project's folder, another name there,
    // or an archive elsewhere.
    checkIn(m_work + "/x.c", "/A/rcs/B/x.c", "x\n");
    checkIn(m_work + "/y.c", "/A/rcs/B/y.c", "y\n");
    checkIn(m_work + "/z.c", "/other/z.c", "z\n");
    // ci created the archives without the tree's knowledge. Dropping the loaded listing makes the
    // next look-up read the folder from the disk.
    folderB->unload();
    SourceFile* x = link(b, m_work + "/x.c");
    ASSERT_TRUE(x->findArchive(false));
    // The archive has the same name as the working file and lies in the project's own folder, so
    // the stored name stays empty and the path is derived. The two cases below need a stored
    // value: a bare name within the folder, or a full path from the root.
    x->syncArchiveName();
    EXPECT_EQ(text(x->m_archiveName), "");
    EXPECT_EQ(text(x->getArchivePath()), "/A/rcs/B/x.c");
    SourceFile* renamed = link(b, m_dir / "w.c");
    renamed->m_archiveName = String("y.c");
    ASSERT_TRUE(renamed->findArchive(false));
    EXPECT_EQ(text(renamed->m_archiveName), "y.c");
    SourceFile* elsewhere = link(b, m_work + "/z.c");
    elsewhere->setArchivePath(String("/other/z.c"));
    ASSERT_NE(elsewhere->getArchive(), nullptr);
    EXPECT_EQ(text(elsewhere->m_archiveName), "/other/z.c");
}

TEST_F(ArchiveWorkspace, StoredPathsNeverMakeFoldersNorLeaveTheRoot) {
    Project* a = project(m_root, "A");
    SourceFile* file = link(a, m_work + "/x.c");
    file->m_archiveName = String("/missing/folder/x.c");
    // Even with permission to create, a stored path is only looked up: its missing folders are not
    // made.
    EXPECT_FALSE(file->findArchive(true));
    EXPECT_FALSE(onDisk(m_server + "/missing"));

    // A name that climbs out of the root is refused before the disk is
    // touched, in every look-up.
    TempDir::write(m_dir / "outside,v", "head 1.1;\n");
    file->m_archiveName = String("/../outside");
    EXPECT_FALSE(file->findArchive(true));
    file->setArchivePath(String("/../outside"));
    EXPECT_EQ(file->getArchive(), nullptr);
    Project* b = project(m_root, "B");
    b->m_archiveSetName = String("/../../etc");
    EXPECT_EQ(b->findArchiveSet(b->m_archiveSetName, true), nullptr);
    EXPECT_EQ(b->getArchiveSet(false), nullptr);
    // When creation is allowed, the refused name is replaced by the project's regular folder, and
    // that path is what gets stored.
    ASSERT_NE(b->getArchiveSet(true), nullptr);
    EXPECT_EQ(text(b->m_archiveSetName), "/B/rcs");
    EXPECT_TRUE(onDisk(m_dir / "outside,v"));
    EXPECT_FALSE(onDisk(m_dir / "etc"));

    // The driver itself refuses node names that are no path component.
    SmartObject<IFileSetActions> type = m_root->getServer()->getType();
    EXPECT_EQ(type->createFileSet(String(".."), m_root->getServer()), nullptr);
    EXPECT_EQ(type->createFileSet(String("a/b"), m_root->getServer()), nullptr);
}

TEST_F(ArchiveWorkspace, AnotherServerNameConnectsAnewTheSameKeepsTheFolder) {
    // Holding the old root keeps its memory in use, so the later comparison of addresses cannot be
    // fooled by a new root at the same place.
    SmartObject<RootArchiveSet> first(m_root->getServer());
    ASSERT_TRUE(first);
    // User and password differ from the first login, but only the server's name decides whether
    // the root is replaced.
    m_root->setLogin(str(m_serverName), String("u"), String("p"));
    EXPECT_EQ(m_root->getServer(), first.get());
    TempDir other;
    globalProtocolRegistry()->getServers()->add(String("elsewhere"), str(other.path()));
    m_root->setLogin(String("elsewhere"), String("u"), String("p"));
    RootArchiveSet* second = m_root->getServer();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_EQ(text(second->m_strText), other.path());
}

TEST_F(ArchiveWorkspace, FileStatusesFollowTheArchive) {
    Project* a = project(m_root, "A");
    ASSERT_NE(a->getArchiveSet(true), nullptr);
    checkIn(m_work + "/up.c", "/A/rcs/up.c", "same\n");
    checkIn(m_work + "/changed.c", "/A/rcs/changed.c", "old\n");
    checkIn(m_work + "/out.c", "/A/rcs/out.c", "out\n");
    checkIn(m_work + "/gone.c", "/A/rcs/gone.c", "gone\n");
    // co -l leaves the text as it was, so out.c is reported as "diff locked" because of the lock
    // alone, not because of a difference.
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/out.c", m_server + "/A/rcs/out.c,v"}).ok());
    ::chmod((m_work + "/changed.c").c_str(), 0644);
    TempDir::write(m_work + "/changed.c", "new\n");
    ::unlink((m_work + "/gone.c").c_str());
    TempDir::write(m_work + "/new.c", "new\n");
    // The folder object was made before the check-ins, so its listing has to be dropped for the
    // new archives to be seen.
    a->getArchiveSet(false)->unload();

    struct Case {
        const char* name;
        int32_t status;
        const char* text;
    } cases[] = {
        {"up.c", 6, "up to date"},      {"changed.c", 3, "diff unlocked"}, {"out.c", 2, "diff locked"},
        {"gone.c", 1, "no workfile"},   {"new.c", 7, "no archive"},
    };
    for (const Case& c : cases) {
        SourceFile* file = link(a, m_work + "/" + c.name);
        file->updateStatus();
        EXPECT_EQ(file->m_status, c.status) << c.name;
        EXPECT_EQ(text(SourceFile::getStatusText(file->m_status)), c.text) << c.name;
        // Only a locked working file counts as checked out; changed.c differs as well, but nobody
        // holds its lock.
        EXPECT_EQ(file->isCheckedOut(), c.status == 2) << c.name;
    }
    // Number 8 lies past the known states and has no text. States 4 and 5 do not come up in the
    // table above, so only their texts are checked here.
    EXPECT_EQ(text(SourceFile::getStatusText(8)), "");
    EXPECT_EQ(text(SourceFile::getStatusText(4)), "diff old");
    EXPECT_EQ(text(SourceFile::getStatusText(5)), "diff merge");

    // An archive that cannot be read is "unknown" and not read again until
    // its file changes.
    TempDir::write(m_server + "/A/rcs/bad.c,v", "head 1.1;\naccess;\nsymbols;\nlocks; strict;\n1.1 garbage");
    TempDir::write(m_work + "/bad.c", "bad\n");
    SourceFile* bad = link(a, m_work + "/bad.c");
    // Loading the folder again brings in the archive just written, which the earlier listing did
    // not contain.
    a->getArchiveSet(false)->load();
    bad->updateStatus();
    EXPECT_EQ(bad->m_status, SourceFile::kStatusUnknown);
    ASSERT_NE(bad->getArchive(), nullptr);
    EXPECT_EQ(bad->getArchive()->m_status, FileArchive::kUnreadable);
    SmartObject<IArchiveActions> driver = bad->getArchive()->getArchiveActions();
    EXPECT_EQ(driver->getArchiveStatus(bad->getArchive()), FileArchive::kUnreadable);
}

std::vector<std::string> childTexts(ObjectCollection* collection) {
    std::vector<std::string> texts;
    // A collection may answer null for its children, which gives an empty list here.
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        texts.push_back(text(static_cast<Object*>(children->get(i))->toString()));
    return texts;
}

TEST_F(ArchiveWorkspace, TheStatusViewSortsAProjectsFilesByState) {
    Project* empty = project(m_root, "Empty");
    // The six groups are there even for an empty project, so the number in brackets counts groups
    // and not files.
    SmartObject<ProjectStatusCollection> plain = makeObject<ProjectStatusCollection>(empty, true);
    EXPECT_EQ(text(plain->toString()), "Project (6)");
    EXPECT_EQ(childTexts(plain.get()),
              (std::vector<std::string>{"Locked Files", "Files with no archive", "Files out of date",
                                        "Files that need to merge", "Files with no work file",
                                        "Files with corrupt archive"}));

    Project* a = project(m_root, "A");
    Project* sub = project(a, "Sub");
    ASSERT_NE(sub->getArchiveSet(true), nullptr);
    checkIn(m_work + "/up.c", "/A/rcs/up.c", "up\n");
    checkIn(m_work + "/out.c", "/A/rcs/out.c", "out\n");
    checkIn(m_work + "/deep.c", "/A/rcs/Sub/deep.c", "deep\n");
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/out.c", m_server + "/A/rcs/out.c,v"}).ok());
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/deep.c", m_server + "/A/rcs/Sub/deep.c,v"}).ok());
    TempDir::write(m_server + "/A/rcs/bad.c,v", "head 1.1;\nnonsense");
    TempDir::write(m_work + "/bad.c", "bad\n");
    TempDir::write(m_work + "/new.c", "new\n");
    a->getArchiveSet(false)->unload();
    // gone.c has neither a working file nor an archive, so it belongs to two groups at once. up.c
    // is up to date and appears in none.
    for (const char* name : {"up.c", "out.c", "bad.c", "new.c", "gone.c"}) link(a, m_work + "/" + name);
    link(sub, m_work + "/deep.c");
    for (bool recursive : {false, true}) {
        SmartObject<ProjectStatusCollection> view = makeObject<ProjectStatusCollection>(a, recursive);
        SmartObject<VectorObject> groups = view->getChildren();
        ASSERT_EQ(groups->size(), 6);
        std::vector<std::vector<std::string>> members;
        for (int i = 0; i < 6; ++i) members.push_back(childTexts(static_cast<ObjectCollection*>(groups->get(i))));
        // The recursive view adds the subproject's locked file after the project's own. The other
        // groups stay the same because Sub holds nothing but deep.c.
        EXPECT_EQ(members[0], recursive ? (std::vector<std::string>{"out.c", "deep.c"})
                                        : (std::vector<std::string>{"out.c"}));
        // The names come in alphabetical order, although new.c was linked before gone.c.
        EXPECT_EQ(members[1], (std::vector<std::string>{"gone.c", "new.c"}));
        EXPECT_TRUE(members[2].empty());
        EXPECT_TRUE(members[3].empty());
        EXPECT_EQ(members[4], (std::vector<std::string>{"gone.c"}));
        EXPECT_EQ(members[5], (std::vector<std::string>{"bad.c"}));
        EXPECT_EQ(text(static_cast<Object*>(groups->get(0))->toString()),
                  recursive ? "Locked Files (2)" : "Locked Files (1)");
    }
}

TEST_F(ArchiveWorkspace, DifferencesAreTheScriptFromTheWorkingFileAndTheChangesSinceTheRevision) {
    Project* a = project(m_root, "A");
    ASSERT_NE(a->getArchiveSet(true), nullptr);
    checkIn(m_work + "/d.c", "/A/rcs/d.c", "one\ntwo\nthree\n");
    a->getArchiveSet(false)->unload();
    SourceFile* file = link(a, m_work + "/d.c");
    ASSERT_TRUE(file->findArchive(false));
    // While the working file equals the revision there is no difference to show, and both calls
    // answer null instead of an empty stream.
    EXPECT_FALSE(file->getDiff(String()));
    EXPECT_FALSE(file->getObjectFor(String()));
    ::chmod((m_work + "/d.c").c_str(), 0644);
    TempDir::write(m_work + "/d.c", "one\nTWO\nthree\n");
    EXPECT_EQ(readAll(file->getDiff(String())), "d2 1\na2 1\ntwo\n");
    // What a person reads ("View Diff"): the working file's changes since
    // the revision, in the unified form.
    SmartObject<Object> differences = file->getObjectFor(String("1.1"));
    ASSERT_TRUE(differences);
    InputStream* shown = dynamic_cast<InputStream*>(differences.get());
    ASSERT_NE(shown, nullptr);
    std::string unified = readAll(shown);
    EXPECT_NE(unified.find("\trevision 1.1\n+++ working file\n"), std::string::npos) << unified;
    // This form runs the other way, from the revision to the working file, so "two" is removed and
    // "TWO" added. The comparison starts at the first "@@" because the header lines above it are
    // not fixed text.
    EXPECT_EQ(unified.substr(unified.find("@@")), "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n");
}

// Archives the engine itself made, in both forms: a ",v" file that GNU rlog
// reads, and an object graph in a compound file.
TEST_F(ArchiveWorkspace, ArchivesMadeByTheEngineShowTheirStatus) {
    Project* a = project(m_root, "A");
    ArchiveSet* folder = a->getArchiveSet(true);
    ASSERT_NE(folder, nullptr);
    for (const char* name : {"text.c", "graph.c"}) {
        std::string work = m_work + "/" + name;
        TempDir::write(work, std::string("made by the engine: ") + name + "\n");
        // Both archives end in ",v", so the name does not tell a reader which of the two forms it
        // is opening.
        bool graph = std::string(name) == "graph.c";
        std::string path = m_server + "/A/rcs/" + name + ",v";
        RevisionStorage* storage = nullptr;
        if (graph) {
            SmartObject<RootFileSet> disk = diskRoot(m_server + "/A/rcs");
            DataFile* file = disk->getOrCreateFile(str(std::string(name) + ",v"));
            storage = openStgArchiveFile(str(name), file, 3);
        } else {
            storage = openRcsArchiveFile(str(std::string(name) + ",v"), str(path), 3);
        }
        ASSERT_NE(storage, nullptr) << name;
        SmartObject<DeltaArchive> tree = makeObject<DeltaArchive>();
        // The working file's bytes go through a stream in memory, which is written first and then
        // read by initNew as the text of the first revision.
        OutputStreamPtr out = newByteArrayStream();
        std::string bytes = fileText(work);
        out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
        InputStreamPtr in(static_cast<IUnknown*>(out.get()));
        Delta* first = tree->initNew(str(userName()), storage, String(), String(), in.get());
        // The log message has to be set before commit to reach the file; rlog looks for it further
        // down.
        first->m_strLog = String("made here");
        storage->commit();
        // The storage is held by a plain pointer, so its reference is given up by hand, after the
        // commit.
        storage->Release();
    }
    ProgramResult log = runProgram({"rlog", m_server + "/A/rcs/text.c,v"}, ProgramErrors::merged);
    ASSERT_TRUE(log.ok()) << log.output;
    EXPECT_NE(log.output.find("revision 1.1"), std::string::npos) << log.output;
    EXPECT_NE(log.output.find("made here"), std::string::npos) << log.output;

    // The folder object is older than the two archives, so its listing must be read afresh before
    // the files look for them.
    folder->unload();
    for (const char* name : {"text.c", "graph.c"}) {
        SourceFile* file = link(a, m_work + "/" + name);
        file->updateStatus();
        EXPECT_EQ(text(SourceFile::getStatusText(file->m_status)), "up to date") << name;
        ASSERT_NE(file->getArchive(), nullptr) << name;
        EXPECT_EQ(readAll(file->getRevisionText(String())), fileText(m_work + "/" + name)) << name;
    }
}

TEST_F(ArchiveWorkspace, AWorkspaceSavesAndReopensWithItsTreeAndStatusesButNoPassword) {
    // The password is a striking text, so that a search through the saved bytes cannot hit it by
    // chance.
    m_root->setLogin(str(m_serverName), str(userName()), String("Sw0rdfish-secret"));
    Project* a = project(m_root, "A");
    Project* b = project(a, "B");
    ASSERT_NE(b->getArchiveSet(true), nullptr);
    checkIn(m_work + "/x.c", "/A/rcs/B/x.c", "x\n");
    checkIn(m_work + "/y.c", "/A/rcs/B/y.c", "y\n");
    ASSERT_TRUE(runRcs({"co", "-l", m_work + "/y.c", m_server + "/A/rcs/B/y.c,v"}).ok());
    b->getArchiveSet(false)->unload();
    // The three files cover an unlocked, a locked and a missing archive: states 6, 2 and 7.
    SourceFile* x = link(b, m_work + "/x.c");
    SourceFile* y = link(b, m_work + "/y.c");
    SourceFile* z = link(b, m_work + "/z.c");
    TempDir::write(m_work + "/z.c", "z\n");
    for (SourceFile* file : {x, y, z}) file->updateStatus();
    EXPECT_EQ(x->m_status, 6);
    EXPECT_EQ(y->m_status, 2);
    EXPECT_EQ(z->m_status, 7);

    std::string saved = m_dir / "workspace.src";
    ASSERT_TRUE(DataObject::saveObject(m_root, str(saved)));
    std::string bytes = fileText(saved);
    EXPECT_EQ(bytes.find("Sw0rdfish-secret"), std::string::npos);
    // Finding the server's name and the folder path shows that strings are stored readably. The
    // failed search for the password therefore means that it was left out, not merely encoded.
    EXPECT_NE(bytes.find(m_serverName), std::string::npos);
    EXPECT_NE(bytes.find("/A/rcs"), std::string::npos);

    SmartObject<Object> loaded = DataObject::loadObject(&RootProject::s_class, str(saved));
    // The pointer borrows from loaded, which must stay in scope as long as the copy is used.
    RootProject* copy = dynamic_cast<RootProject*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->m_password.isEmpty());
    EXPECT_EQ(text(copy->m_server), m_serverName);
    Project* aCopy = dynamic_cast<Project*>(copy->findFileSet(String("A")));
    ASSERT_NE(aCopy, nullptr);
    EXPECT_EQ(text(aCopy->m_archiveSetName), "/A/rcs");
    Project* bCopy = dynamic_cast<Project*>(aCopy->findFileSet(String("B")));
    ASSERT_NE(bCopy, nullptr);
    // B stores no folder name of its own, so this path comes out right only if the link to its
    // parent was restored as well.
    EXPECT_EQ(text(bCopy->getArchivePath()), "/A/rcs/B");
    for (const char* name : {"x.c", "y.c", "z.c"}) {
        SourceFile* original = dynamic_cast<SourceFile*>(b->findFile(String(name)));
        SourceFile* reopened = dynamic_cast<SourceFile*>(bCopy->findFile(String(name)));
        ASSERT_NE(reopened, nullptr) << name;
        // The state is worked out again from the archives, so the comparison shows that the
        // reopened tree can still reach its server, not just that a number was saved.
        reopened->updateStatus();
        EXPECT_EQ(reopened->m_status, original->m_status) << name;
    }
}

TEST_F(ArchiveWorkspace, MovingAProjectMovesItsArchiveFolderOnTheDisk) {
    Project* a = project(m_root, "A");
    Project* b = project(a, "B");
    ASSERT_NE(b->getArchiveSet(true), nullptr);
    checkIn(m_work + "/x.c", "/A/rcs/B/x.c", "x\n");
    Project* c = project(m_root, "C");
    // The target project needs its folder on the disk before anything can be moved into it.
    ASSERT_NE(c->getArchiveSet(true), nullptr);
    // The project tree moved B under C; its archive folder follows.
    SmartObject<Project> hold(b);
    a->removeFileSet(b);
    ASSERT_TRUE(c->addFileSet(b));
    // Must follow the change in the tree, because the new place is derived from the new parent:
    // "/C/rcs" plus "B". The archives in the folder move with it.
    b->moveArchiveSet();
    EXPECT_TRUE(onDisk(m_server + "/C/rcs/B/x.c,v"));
    EXPECT_FALSE(onDisk(m_server + "/A/rcs/B"));
    EXPECT_EQ(text(b->getArchivePath()), "/C/rcs/B");
    EXPECT_EQ(text(b->m_archiveSetName), "");

    // A file renamed in the project takes its archive's name along.
    SourceFile* file = link(b, m_work + "/x.c");
    // The archive has to be found before the file is renamed: afterwards the empty stored name
    // would lead to "renamed.c", which has no archive yet.
    ASSERT_TRUE(file->findArchive(false));
    file->setName(String("renamed.c"));
    // The node's name and its working file name are separate values, and both are changed before
    // the archive is moved to match.
    file->m_strFileName = String("renamed.c");
    file->moveArchiveToProject();
    EXPECT_TRUE(onDisk(m_server + "/C/rcs/B/renamed.c,v"));
    EXPECT_FALSE(onDisk(m_server + "/C/rcs/B/x.c,v"));
}

}  // namespace

}  // namespace ArchiveWorkspaceTestLocal

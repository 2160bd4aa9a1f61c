// The record of what builds wrote: which file a path names (the change time
// included), the record's file read and written back, and a clean after a
// restart that takes what an earlier build made and nothing else.
#include "build/engine/BuildOutputRecord.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "BuildEngineTestSupport.h"

namespace {

// Rewrites the file's bytes in place, keeping its size, and sets its
// modification time back to what it was: only the change time differs.
void rewriteInPlaceKeepingTimes(const std::string& path) {
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes(static_cast<size_t>(before.st_size), 'u');
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(FileIdentityTest, AFileRewrittenWithItsTimeSetBackIsAnotherFile) {
    TempDir dir;
    std::string path = dir / "out.exe";
    TempDir::write(path, "built by the build");
    FileIdentity built = FileIdentity::of(String(path.c_str()));
    EXPECT_TRUE(built.exists);
    EXPECT_EQ(FileIdentity::of(String(path.c_str())), built) << "nothing changed";
    rewriteInPlaceKeepingTimes(path);
    FileIdentity rewritten = FileIdentity::of(String(path.c_str()));
    EXPECT_EQ(rewritten.inode, built.inode);
    EXPECT_EQ(rewritten.size, built.size);
    EXPECT_EQ(rewritten.modifiedNanoseconds, built.modifiedNanoseconds);
    EXPECT_NE(rewritten, built) << "the change time tells";
    EXPECT_FALSE(FileIdentity::of(String((dir / "none").c_str())).exists);
}

TEST(BuildOutputRecordFormatTest, EntriesComeBackAsWritten) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = 2049;
    identity.inode = 1234567;
    identity.size = 99;
    identity.modifiedNanoseconds = 1700000000123456789;
    identity.changedNanoseconds = 1700000000987654321;
    std::vector<RecordedBuildOutput> entries = {
        {"/p/Debug/a.o", "/p\nHello - GNU Win32 Debug", identity},
        {"/odd\tname\\with\nbreaks\r", "owner", identity},
    };
    std::string bytes = formatBuildOutputRecord(entries);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "mirovex build outputs 1");
    EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, bytes.find('\n', bytes.find('\n') + 1) - bytes.find('\n') - 1),
              "/p/Debug/a.o\t/p\\nHello - GNU Win32 Debug\t2049\t1234567\t99\t1700000000123456789\t1700000000987654321");
    std::vector<RecordedBuildOutput> back = parseBuildOutputRecord(bytes);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].path, entries[i].path);
        EXPECT_EQ(back[i].owner, entries[i].owner);
        EXPECT_EQ(back[i].identity, entries[i].identity);
    }
}

TEST(BuildOutputRecordFormatTest, LinesOfAnotherFormAreSkipped) {
    const std::string header = "mirovex build outputs 1\n";
    const std::string good = "/a\towner\t1\t2\t3\t4\t5\n";
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
    };
    const Case cases[] = {
        {"a good line", header + good, 1},
        {"another header", "mirovex build outputs 2\n" + good, 0},
        {"no header", good, 0},
        {"six fields", header + "/a\towner\t1\t2\t3\t4\n" + good, 1},
        {"eight fields", header + "/a\towner\t1\t2\t3\t4\t5\t6\n" + good, 1},
        {"a number with a sign of its own", header + "/a\towner\t+1\t2\t3\t4\t5\n" + good, 1},
        {"a number too big", header + "/a\towner\t1\t2\t3\t4\t99999999999999999999\n" + good, 1},
        {"a number with a blank", header + "/a\towner\t1\t2 \t3\t4\t5\n" + good, 1},
        {"an unknown escape", header + "/a\\x\towner\t1\t2\t3\t4\t5\n" + good, 1},
        {"a backslash at the end", header + "/a\\\towner\t1\t2\t3\t4\t5\n" + good, 1},
        {"an empty path", header + "\towner\t1\t2\t3\t4\t5\n" + good, 1},
        {"a last line cut short", header + good + "/b\towner\t1\t2\t3\t4\t5", 1},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecordedBuildOutput> entries = parseBuildOutputRecord(c.bytes);
        ASSERT_EQ(entries.size(), c.entries);
        if (c.entries) {
            EXPECT_EQ(entries.back().path, "/a");
        }
    }
}

class BuildOutputRecordTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        reloadBuildOutputRecord();
    }
    void TearDown() override {
        reloadBuildOutputRecord();
        BuildEngineTest::TearDown();
    }
    std::string recordFile() const { return text(buildOutputRecordFile()); }
};

TEST_F(BuildOutputRecordTest, TheRecordOutlivesTheProgram) {
    EXPECT_EQ(recordFile(), m_config.path() + "/mirovex/build-outputs");
    std::string path = m_dir / "made.o";
    String owner("/p\nP - GNU Win32 Debug");
    {
        BuildOutputWatch watch(owner, {String(path.c_str())});
        TempDir::write(path, "made by the build");
    }
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(path.c_str())));
    EXPECT_FALSE(isRecordedBuildOutput(String("another target"), String(path.c_str())));
    ASSERT_TRUE(std::filesystem::exists(recordFile()));
    EXPECT_NE(TempDir::read(recordFile()).find(path + "\t"), std::string::npos);

    // Started anew: read from the file.
    reloadBuildOutputRecord();
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(path.c_str())));
    // Changed while the program was not running: no longer the build's.
    rewriteInPlaceKeepingTimes(path);
    reloadBuildOutputRecord();
    EXPECT_FALSE(isRecordedBuildOutput(owner, String(path.c_str())));

    // A damaged record is no record; nothing breaks.
    TempDir::write(recordFile(), std::string("mirovex build outputs 1\n\x01\x02\t\t\t\n", 31));
    reloadBuildOutputRecord();
    EXPECT_FALSE(isRecordedBuildOutput(owner, String(path.c_str())));
}

// A real MinGW build, the program started anew, then a clean: what the
// build made goes, the user's file beside it stays.
TEST_F(BuildOutputRecordTest, ACleanAfterARestartTakesWhatTheBuildMade) {
    SmartObject<BuildProject> project = makeProject("restart", "Hello", {{"hello.c", "int main(void) { return 0; }\n"}});
    BuildTarget* target = addTarget(project.get(), "GNU Win32 Debug", {},
                                    {{"Output_Dir", "Debug"}, {"Intermediate_Dir", "Debug"}});
    std::string folder = m_dir / "restart";
    build(project.get(), target);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), "Hello.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    ASSERT_TRUE(std::filesystem::exists(folder + "/Debug/hello.o"));
    ASSERT_TRUE(std::filesystem::exists(folder + "/Debug/Hello.exe"));
    TempDir::write(folder + "/Debug/notes.txt", "the user's own notes");

    reloadBuildOutputRecord();
    m_root = makeObject<LogItem>(String("clean"));
    CppBuildEngine engine;
    engine.setProject(project.get(), LogContext(m_log.get(), m_root.get()));
    engine.clean(target);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Debug/hello.o")) << ::testing::PrintToString(lines());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Debug/Hello.exe")) << ::testing::PrintToString(lines());
    EXPECT_EQ(TempDir::read(folder + "/Debug/notes.txt"), "the user's own notes");
    EXPECT_EQ(linesStartingWith("Deleted ").size(), 2u) << ::testing::PrintToString(lines());
}

}  // namespace

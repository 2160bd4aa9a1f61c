// The record of what builds wrote: which file a path names (the change time
// included), the record's file read and written back, and a clean after a
// restart that takes what an earlier build made and nothing else.
#include "build/engine/BuildOutputRecord.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "BuildEngineTestSupport.h"

namespace BuildOutputRecordTestLocal {

namespace {

// Rewrites the file's bytes in place, keeping its size, and sets its
// modification time back to what it was: only the change time differs.
void rewriteInPlaceKeepingTimes(const std::string& path) {
    // ASSERT_* leaves only the function it stands in, so this helper has to return void, and a
    // failure here does not stop the test that called it: the caller's own checks still run.
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes(static_cast<size_t>(before.st_size), 'u');
    // Mode "r+b" writes over the bytes of the file that is there. It neither creates a file nor
    // replaces this one, so the inode stays, and the filler of the old length keeps the size.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    // The times are set only after fclose, since the flush at close is itself a write and would
    // move the modification time again. The array holds access time first, then modification time.
    // The call cannot set the change time: the system moves that by itself.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // These checks hold the helper to its promise. If inode or modification time had moved, a test
    // could see another identity for a reason other than the change time.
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
    // Two looks at an untouched file must compare equal; otherwise the inequality further down
    // would prove nothing.
    EXPECT_EQ(FileIdentity::of(String(path.c_str())), built) << "nothing changed";
    rewriteInPlaceKeepingTimes(path);
    FileIdentity rewritten = FileIdentity::of(String(path.c_str()));
    EXPECT_EQ(rewritten.inode, built.inode);
    EXPECT_EQ(rewritten.size, built.size);
    EXPECT_EQ(rewritten.modifiedNanoseconds, built.modifiedNanoseconds);
    EXPECT_NE(rewritten, built) << "the change time tells";
    // A path with no file gives an identity with exists false instead of an error.
    EXPECT_FALSE(FileIdentity::of(String((dir / "none").c_str())).exists);
}

TEST(BuildOutputRecordFormatTest, EntriesComeBackAsWritten) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = 2049;
    identity.inode = 1234567;
    identity.size = 99;
    // The two times share their seconds and differ only in the last nine digits, so swapped fields
    // or a loss of nanoseconds would show up in the comparison.
    identity.modifiedNanoseconds = 1700000000123456789;
    identity.changedNanoseconds = 1700000000987654321;
    // The first owner holds a newline; the second path holds a tab, a backslash, a newline and a
    // carriage return. Unescaped, a tab would split a field and a newline would end the line
    // early.
    std::vector<RecordedBuildOutput> entries = {
        {"/p/Debug/a.o", "/p\nHello - GNU Win32 Debug", identity},
        {"/odd\tname\\with\nbreaks\r", "owner", identity},
    };
    std::string bytes = formatBuildOutputRecord(entries);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "mirovex build outputs 1");
    // Cuts out the second line, between the first newline and the next. The owner's real newline
    // must stand there as a backslash and an "n"; written raw, the line would stop after "/p" and
    // the numbers would land on a line of their own.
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
    // Seven fields parted by tabs: path, owner, device, inode, size, modification time, change
    // time. Each broken line below departs from this one in a single respect.
    const std::string good = "/a\towner\t1\t2\t3\t4\t5\n";
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
    };
    // A broken line stands before the good one, so a count of 1 shows that the parser skips it and
    // reads on. 99999999999999999999 has twenty digits and exceeds the largest unsigned 64-bit
    // number, 18446744073709551615. The line for "/b" has all seven fields and is dropped only
    // because its newline is missing.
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
        // back() on an empty vector is undefined, so the path is looked at only where an entry is
        // expected. It also tells that the surviving entry is the good one.
        if (c.entries) {
            EXPECT_EQ(entries.back().path, "/a");
        }
    }
}

// The record is reached through free functions and so is shared by all tests in the process.
// Reloading on both sides of a test keeps entries held in memory from passing from one test to the
// next.
class BuildOutputRecordTest : public BuildEngineTest {
public:
    void SetUp() override {
        // The base comes first here and last in TearDown, because the record's file lies below the
        // configuration folder that the base fixture holds.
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
        // The block sets the order: the watch exists before the output is written, and the entry
        // is in place once the watch is destroyed at the closing brace.
        BuildOutputWatch watch(owner, {String(path.c_str())});
        TempDir::write(path, "made by the build");
    }
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(path.c_str())));
    // The owner is part of the question: the same file asked for under another target is not that
    // target's output.
    EXPECT_FALSE(isRecordedBuildOutput(String("another target"), String(path.c_str())));
    ASSERT_TRUE(std::filesystem::exists(recordFile()));
    // The tab ends the path field, so a longer path that merely begins with this one would not
    // match.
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
    // The 31 bytes just written are 24 of header line, 6 of a line with only four fields, and the
    // literal's closing zero byte, which leaves a last piece without a newline. The header is
    // good, so it is the lines that have to be turned down.
    reloadBuildOutputRecord();
    EXPECT_FALSE(isRecordedBuildOutput(owner, String(path.c_str())));
}

// A real MinGW build, the program started anew, then a clean: what the
// build made goes, the user's file beside it stays.
TEST_F(BuildOutputRecordTest, ACleanAfterARestartTakesWhatTheBuildMade) {
    SmartObject<BuildProject> project = makeProject("restart", "Hello", {{"hello.c", "int main(void) { return 0; }\n"}});
    // Objects and program share one folder, so the clean has to choose file by file and cannot go
    // by the folder.
    BuildTarget* target = addTarget(project.get(), "GNU Win32 Debug", {},
                                    {{"Output_Dir", "Debug"}, {"Intermediate_Dir", "Debug"}});
    std::string folder = m_dir / "restart";
    build(project.get(), target);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), "Hello.exe - 0 error(s), 0 warning(s)") << ::testing::PrintToString(lines());
    ASSERT_TRUE(std::filesystem::exists(folder + "/Debug/hello.o"));
    ASSERT_TRUE(std::filesystem::exists(folder + "/Debug/Hello.exe"));
    TempDir::write(folder + "/Debug/notes.txt", "the user's own notes");

    // Together with the new engine below, this leaves the record's file as the only link between
    // the build and the clean.
    reloadBuildOutputRecord();
    m_root = makeObject<LogItem>(String("clean"));
    CppBuildEngine engine;
    engine.setProject(project.get(), LogContext(m_log.get(), m_root.get()));
    engine.clean(target);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Debug/hello.o")) << ::testing::PrintToString(lines());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Debug/Hello.exe")) << ::testing::PrintToString(lines());
    EXPECT_EQ(TempDir::read(folder + "/Debug/notes.txt"), "the user's own notes");
    // Exactly two: hello.o and Hello.exe.
    EXPECT_EQ(linesStartingWith("Deleted ").size(), 2u) << ::testing::PrintToString(lines());
}

// Another program saved the record while this one built: the save of
// this one keeps the other's entry, and a clean here still forgets what it
// deleted.
TEST_F(BuildOutputRecordTest, TwoProgramsSavingKeepBothEntries) {
    std::string ours = m_dir / "ours.o", theirs = m_dir / "theirs.o";
    String ownerHere("/p\nHere - GNU Win32 Debug"), ownerThere("/q\nThere - GNU Win32 Debug");
    EXPECT_FALSE(isRecordedBuildOutput(ownerHere, String(ours.c_str())));  // read while the file is empty
    TempDir::write(theirs, "made by the other program");
    std::filesystem::create_directories(std::filesystem::path(recordFile()).parent_path());
    // The other program is played by writing the file directly. Its folder has to be made first,
    // and the identity is taken after theirs.o was written, or the entry would not match the file.
    TempDir::write(recordFile(), formatBuildOutputRecord({{theirs, text(ownerThere), FileIdentity::of(String(theirs.c_str()))}}));
    {
        BuildOutputWatch watch(ownerHere, {String(ours.c_str())});
        TempDir::write(ours, "made here");
    }
    std::string saved = TempDir::read(recordFile());
    EXPECT_NE(saved.find(ours + "\t"), std::string::npos) << saved;
    EXPECT_NE(saved.find(theirs + "\t"), std::string::npos) << saved;
    // Asked without a reload: the save also took the other program's entry into memory.
    EXPECT_TRUE(isRecordedBuildOutput(ownerThere, String(theirs.c_str())));

    // Deleted by a clean here and forgotten: not brought back by the file.
    std::filesystem::remove(ours);
    forgetBuildOutput(ownerHere, String(ours.c_str()));
    // The file still lists ours.o from the save the watch made. A save that simply joined file and
    // memory would write that entry again.
    saveBuildOutputRecord();
    saved = TempDir::read(recordFile());
    EXPECT_EQ(saved.find(ours + "\t"), std::string::npos) << saved;
    EXPECT_NE(saved.find(theirs + "\t"), std::string::npos) << saved;
    reloadBuildOutputRecord();
    EXPECT_TRUE(isRecordedBuildOutput(ownerThere, String(theirs.c_str())));
}

// At the cap a new output goes unrecorded while every recorded file is
// still there; once some are gone, their entries make room.
TEST_F(BuildOutputRecordTest, AFullRecordForgetsGoneFilesFirst) {
    std::string folder = m_dir / "many";
    std::filesystem::create_directories(folder);
    String owner("/p\nMany - GNU Win32 Debug");
    std::vector<RecordedBuildOutput> entries;
    entries.reserve(kMaxRecordedOutputs);
    for (size_t i = 0; i < kMaxRecordedOutputs; ++i) {
        std::string path = folder + "/" + std::to_string(i) + ".o";
        // Real files are needed, because a full record looks whether its files are still there.
        // Each descriptor is closed at once, so the loop never holds more than one.
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
        entries.push_back({path, text(owner), FileIdentity::of(String(path.c_str()))});
    }
    std::filesystem::create_directories(std::filesystem::path(recordFile()).parent_path());
    TempDir::write(recordFile(), formatBuildOutputRecord(entries));
    reloadBuildOutputRecord();

    // The watch ends with the lambda, so the attempt to record is over when buildOne returns.
    auto buildOne = [&](const std::string& path) {
        BuildOutputWatch watch(owner, {String(path.c_str())});
        TempDir::write(path, "made by the build");
    };
    std::string first = m_dir / "first.o", second = m_dir / "second.o";
    buildOne(first);
    EXPECT_FALSE(isRecordedBuildOutput(owner, String(first.c_str()))) << "full, and every file is there";
    // Removes the files numbered 0, 1000 and so on up to 9000, which needs a cap above 9000.
    // Number 1 is left alone and serves as the file that stays.
    for (size_t i = 0; i < 10; ++i) std::filesystem::remove(entries[i * 1000].path);
    buildOne(second);
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(second.c_str())));
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(entries[1].path.c_str()))) << "a file still there stays";
    reloadBuildOutputRecord();
    EXPECT_TRUE(isRecordedBuildOutput(owner, String(second.c_str())));
    // All ten gone entries were dropped, not just one to fit the new file, and second.o was added.
    // first.o is not made up for later.
    EXPECT_EQ(parseBuildOutputRecord(TempDir::read(recordFile())).size(), kMaxRecordedOutputs - 10 + 1);
}

// An output path that is a symbolic link to nothing would have the linker
// write wherever it points, where no clean could take it back: refused as
// a place outside the project's folder.
TEST_F(BuildOutputRecordTest, AnOutputThatLinksToNothingIsNotWritten) {
    SmartObject<BuildProject> project = makeProject("linked", "Hello", {{"hello.c", "int main(void) { return 0; }\n"}});
    BuildTarget* target = addTarget(project.get(), "GNU Win32 Debug", {},
                                    {{"Output_Dir", "Debug"}, {"Intermediate_Dir", "Obj"}});
    std::string folder = m_dir / "linked";
    std::filesystem::create_directories(folder + "/Debug");
    std::filesystem::create_directories(m_dir / "elsewhere");
    // The folder "elsewhere" exists and the file in it does not, so a linker following the link
    // could really create it.
    std::string pointed = m_dir / "elsewhere/Hello.exe";
    std::filesystem::create_symlink(pointed, folder + "/Debug/Hello.exe");
    build(project.get(), target);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(linesStartingWith("Not written, outside the project's folder: " + folder + "/Debug/Hello.exe").size(), 1u)
        << ::testing::PrintToString(lines());
    EXPECT_NE(lines().back().find(" error(s)"), std::string::npos);
    // The blank before the 0 matters: without it, a summary of "10 error(s)" would match as well.
    EXPECT_EQ(lines().back().find(" 0 error(s)"), std::string::npos) << lines().back();
    EXPECT_FALSE(std::filesystem::exists(pointed));

    // The same through a linked folder.
    std::filesystem::remove(folder + "/Debug/Hello.exe");
    // remove() throws on a folder that still holds something, so this also shows that the refused
    // build left nothing in Debug.
    std::filesystem::remove(folder + "/Debug");
    std::filesystem::create_directory_symlink(m_dir / "elsewhere/gone", folder + "/Debug");
    // A new root keeps the first build's refusal out of the count below, which again expects one
    // line.
    m_root = makeObject<LogItem>(String("build"));
    build(project.get(), target);
    EXPECT_EQ(linesStartingWith("Not written, outside the project's folder: " + folder + "/Debug/Hello.exe").size(), 1u)
        << ::testing::PrintToString(lines());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "elsewhere/gone"));
}

}  // namespace

}  // namespace BuildOutputRecordTestLocal

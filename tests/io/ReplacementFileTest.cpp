#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "io/FileException.h"
#include "io/ReplacementFile.h"

namespace ReplacementFileTestLocal {

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

void writeText(OutputStream* out, const char* text) {
    out->write(reinterpret_cast<const unsigned char*>(text), 0, static_cast<int>(std::char_traits<char>::length(text)));
}

TEST(ReplacementFileTest, ReplacesTheTargetAndLeavesNothingBeside) {
    TempDir dir;
    std::string target = dir / "picture.png";
    TempDir::write(target, "old");
    replaceFile(String(target.c_str()), [](OutputStream* out) { writeText(out, "new bytes"); });
    EXPECT_EQ(TempDir::read(target), "new bytes");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"picture.png"});
}

TEST(ReplacementFileTest, AFailedWriteKeepsTheTarget) {
    TempDir dir;
    std::string target = dir / "picture.png";
    TempDir::write(target, "old");
    try {
        replaceFile(String(target.c_str()), [](OutputStream* out) {
            writeText(out, "half");
            throw new IOException("encoder refused the picture");
        });
        ADD_FAILURE() << "the failure of the write did not reach the caller";
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    EXPECT_EQ(TempDir::read(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"picture.png"});
}

// "Save As ..." to a place that cannot be written reports the name the user
// chose, not the name of the file the new content is first written to.
TEST(ReplacementFileTest, AnUnwritablePlaceIsReportedUnderTheChosenName) {
    TempDir dir;
    std::string target = dir / "missing-folder/picture.png";
    try {
        replaceFile(String(target.c_str()), [](OutputStream* out) { writeText(out, "new"); });
        FAIL() << "writing into a missing folder succeeded";
    } catch (FileException* e) {
        std::string name = e->getFileName().c_str();
        std::string message = e->getMessage().c_str();
        Throwable::Delete(e);
        EXPECT_EQ(name, target);
        EXPECT_NE(message.find(target), std::string::npos) << message;
        EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
    }
}

// The file the new content goes to is made by the save: a link planted under
// the name the save once used (target + ".tmp-" + pid) is never written
// through, and the target stays a plain file.
TEST(ReplacementFileTest, APlantedLinkIsNeverWrittenThrough) {
    TempDir dir;
    std::string target = dir / "settings.set";
    std::string victim = dir / "victim";
    TempDir::write(target, "old");
    TempDir::write(victim, "precious");
    std::string planted = target + ".tmp-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    replaceFile(String(target.c_str()), [](OutputStream* out) { writeText(out, "new"); });
    EXPECT_EQ(TempDir::read(victim), "precious");
    EXPECT_EQ(TempDir::read(target), "new");
    struct stat info;
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A new file is created by the open or not at all: a name already taken,
// by a file or by a link (even one that leads nowhere), fails with "file
// exists" and what it names is left alone.
TEST(ReplacementFileTest, ANewFileIsNeverAnExistingNameOrALink) {
    TempDir dir;
    std::string file = dir / "taken", dangling = dir / "dangling", victim = dir / "nowhere";
    TempDir::write(file, "mine");
    ASSERT_EQ(::symlink(victim.c_str(), dangling.c_str()), 0);
    for (const std::string& path : {file, dangling}) {
        try {
            globalFileSystem()->openOutputStream(String(path.c_str()), kOpenCreateNew);
            ADD_FAILURE() << path << " was opened";
        } catch (FileException* e) {
            EXPECT_EQ(e->getOsError(), 183) << path;
            Throwable::Delete(e);
        }
    }
    EXPECT_EQ(TempDir::read(file), "mine");
    EXPECT_NE(::access(victim.c_str(), F_OK), 0);
}

// A save killed half-way: the process writes its file beside the target
// and ends without committing.
void saveKilledHalfWay(const std::string& target) {
    pid_t child = ::fork();
    if (child == 0) {
        ReplacementFile file{String(target.c_str())};
        OutputStreamPtr out = file.openOutputStream();
        writeText(out.get(), "half");
        out->close();
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

// The files of saves killed half-way (their process gone) are removed by
// the next save of the same target; those of running processes, other
// targets', names a user chose (however like ours) and links stay.
TEST(ReplacementFileTest, TheNextSaveRemovesOnlyTheFilesOfItsKilledSaves) {
    TempDir dir;
    std::string target = dir / "workspace.wks";
    saveKilledHalfWay(target);
    saveKilledHalfWay(target);  // its start removed the first one's file
    std::vector<std::string> leftBehind = namesIn(dir.path());
    ASSERT_EQ(leftBehind.size(), 1u);
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // reaped: no process has the id now
    std::string gone = std::to_string(child), alive = std::to_string(::getppid());
    std::vector<std::string> kept = {"workspace.wks.tmp-" + gone, "workspace.wks.tmp-" + gone + "-0a1b2c3d",
                                     "workspace.wks.tmp-" + gone + "-0a1b2c3d-00000000",
                                     "workspace.wks.tmp-" + alive + "-0a1b2c3d", "other.wks.tmp-" + gone + "-00000000",
                                     "workspace.wks.tmp-" + gone + "-notours", "workspace.wks.tmp-x"};
    for (const std::string& name : kept) TempDir::write(dir / name, "keep");
    std::string outside = dir / "outside";
    TempDir::write(outside, "not ours");
    std::string link = "workspace.wks.tmp-" + gone + "-feedbeef";
    ASSERT_EQ(::symlink(outside.c_str(), (dir / link).c_str()), 0);
    replaceFile(String(target.c_str()), [](OutputStream* out) { writeText(out, "saved"); });
    std::vector<std::string> names = namesIn(dir.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back("workspace.wks");
    expected.push_back("outside");
    expected.push_back(link);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(TempDir::read(outside), "not ours");
    for (const std::string& name : kept) EXPECT_EQ(TempDir::read(dir / name), "keep") << name;
}

// When every name drawn is taken, the error says so, under the target.
TEST(ReplacementFileTest, EveryNameTakenIsSaidPlainly) {
    TempDir dir;
    std::string target = dir / "notes.txt";
    ReplacementFile::setNameSourceForTesting([]() -> uint32_t { return 0x5eed; });
    ReplacementFile first{String(target.c_str())};
    OutputStreamPtr held = first.openOutputStream();
    std::string message;
    try {
        ReplacementFile second{String(target.c_str())};
        second.openOutputStream();
        ADD_FAILURE() << "a taken name was opened";
    } catch (Throwable* e) {
        message = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    ReplacementFile::setNameSourceForTesting(nullptr);
    EXPECT_NE(message.find("every temporary name tried"), std::string::npos) << message;
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_EQ(message.find("denied"), std::string::npos) << message;
}

// A write that fails part way (a file size limit, as a full disk would)
// names the target the caller chose and leaves it as it was.
TEST(ReplacementFileTest, AFailedWriteNamesTheTargetAndKeepsIt) {
    TempDir dir;
    std::string target = dir / "big.bin";
    TempDir::write(target, "old");
    std::string message;
    {
        FileSizeLimit limit(64 * 1024);
        try {
            replaceFile(String(target.c_str()), [](OutputStream* out) {
                std::string chunk(4096, 'b');
                for (int i = 0; i < 64; ++i)
                    out->write(reinterpret_cast<const unsigned char*>(chunk.data()), 0, static_cast<int>(chunk.size()));
            });
            ADD_FAILURE() << "a write past the limit succeeded";
        } catch (FileException* e) {
            message = e->getMessage().c_str();
            EXPECT_EQ(std::string(e->getFileName().c_str()), target);
            Throwable::Delete(e);
        }
    }
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
    EXPECT_EQ(TempDir::read(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.bin"});
}

}  // namespace

}  // namespace ReplacementFileTestLocal

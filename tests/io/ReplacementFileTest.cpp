#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "io/FileException.h"
#include "io/ReplacementFile.h"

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

}  // namespace

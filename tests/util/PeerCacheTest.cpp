#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace PeerCacheTestLocal {

namespace {

const char* const kBroken = "int main() {\n    return missing;\n}\n";

struct Made {
    std::string folder;
    std::string messages;
    int makes = 0;
};

// g++'s messages about a broken source written into the cache's folder:
// they name the source by its absolute path.
Made compileBroken(const std::string& root) {
    Made made;
    made.folder = sharedPeerOutputIn(root, kBroken, {"g++"}, [&made](const std::string& dir) {
        ++made.makes;
        TempDir::write(dir + "/broken.cpp", kBroken);
        ProgramResult gcc = runProgram({"g++", "-fsyntax-only", dir + "/broken.cpp"}, ProgramErrors::merged);
        TempDir::write(dir + "/gcc.txt", gcc.output);
        return gcc.status > 0;
    });
    made.messages = TempDir::read(made.folder + "/gcc.txt");
    return made;
}

}  // namespace

// A cache copied to another folder, as a build tree copied with it, is not
// read there: its messages name the sources of the folder it came from.
TEST(PeerCacheTest, ACopiedCacheNamesItsOwnSources) {
    TempDir dir;
    Made first = compileBroken(dir / "first");
    ASSERT_EQ(first.makes, 1);
    ASSERT_NE(first.messages.find(first.folder + "/broken.cpp:2:"), std::string::npos) << first.messages;
    EXPECT_EQ(compileBroken(dir / "first").makes, 0) << "made once per cache";

    std::filesystem::copy(dir / "first", dir / "second", std::filesystem::copy_options::recursive);
    Made second = compileBroken(dir / "second");
    EXPECT_EQ(second.makes, 1);
    EXPECT_EQ(second.folder.rfind(dir / "second/", 0), 0u) << second.folder;
    EXPECT_NE(second.messages.find(second.folder + "/broken.cpp:2:"), std::string::npos) << second.messages;
    EXPECT_EQ(second.messages.find(dir / "first"), std::string::npos) << second.messages;
    EXPECT_EQ(compileBroken(dir / "second").makes, 0);
}

}  // namespace PeerCacheTestLocal

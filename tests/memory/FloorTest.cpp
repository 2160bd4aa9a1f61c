#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An include of a file of a folder, whatever the spacing and quotes.
std::regex includeOf(const std::string& folder) {
    return std::regex("^\\s*#\\s*include\\s*[\"<]" + folder + "/");
}

std::vector<std::string> includersIn(const fs::path& folder, const std::regex& include) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
            if (std::regex_search(line, include)) found.push_back(entry.path().filename().string() + ": " + line);
    }
    return found;
}

}  // namespace

// The heap and the pools stand below the collections: nothing in the memory
// floor includes them, so the collections may draw on the heap freely.
TEST(FloorTest, MemoryUsesNoCollections) {
    fs::path memory = fs::path(MIROVEX_SOURCE_DIR) / "src" / "memory";
    ASSERT_TRUE(fs::exists(memory));
    std::vector<std::string> found = includersIn(memory, includeOf("util"));
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

TEST(FloorTest, PatternFindsIncludes) {
    std::regex util = includeOf("util");
    for (const char* line : {"#include \"util/Vector.h\"", "  #  include <util/HashTable.h>"})
        EXPECT_TRUE(std::regex_search(std::string(line), util)) << line;
    EXPECT_FALSE(std::regex_search(std::string("#include \"memory/Memory.h\""), util));
    EXPECT_FALSE(std::regex_search(std::string("// uses util/Vector.h"), util));
}

// One program defines each type of the global namespace once: two
// definitions of one name are undefined behaviour as soon as both reach a
// program (an inline member, a table of one and the code of the other), and
// the compiler says nothing. Definitions at file scope outside any
// namespace are gathered from every source of the library, the program, the
// window layer and the tests; the sample sources that peer compilers build
// (data folders) are not ours to link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace GlobalTypeNamesTestLocal {

namespace fs = std::filesystem;

namespace {

// "struct Name {", "class LARKOBJ_API Name : public Base", "enum class Name"
// at the start of a line; not "class Name;", not "struct Outer::Inner {".
const std::regex kDefinition(R"(^(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\w+_API\s+)?(\w+)\b(?!\s*::)[^;]*$)");
const std::regex kNamespaceOpen(R"(^\s*(?:inline\s+)?namespace\b[^;]*\{\s*(//.*)?$)");
const std::regex kNamespaceClose(R"(^\}\s*//\s*namespace\b)");

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

// Names defined at global scope in one file. A namespace's end is found by
// the closing comment every namespace of ours carries.
std::set<std::string> globalDefinitions(const fs::path& file) {
    std::set<std::string> names;
    std::ifstream in(file);
    int depth = 0;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, kNamespaceOpen)) ++depth;
        else if (std::regex_search(line, kNamespaceClose)) depth = depth > 0 ? depth - 1 : 0;
        else if (std::smatch match; depth == 0 && std::regex_search(line, match, kDefinition)) names.insert(match[1]);
    }
    return names;
}

std::map<std::string, std::set<std::string>> definitionsUnder(const fs::path& root) {
    std::map<std::string, std::set<std::string>> where;
    for (const char* folder : {"src", "app", "larkwin", "tests", "fuzz", "bench", "tools"}) {
        if (!fs::exists(root / folder)) continue;
        for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path().filename() == "data") it.disable_recursion_pending();
            if (!it->is_regular_file() || !isSource(it->path())) continue;
            for (const std::string& name : globalDefinitions(it->path()))
                where[name].insert(fs::relative(it->path(), root).string());
        }
    }
    return where;
}

}  // namespace

TEST(GlobalTypeNamesTest, EachGlobalTypeIsDefinedOnce) {
    std::string twice;
    for (const auto& [name, files] : definitionsUnder(fs::path(MIROVEX_SOURCE_DIR))) {
        if (files.size() < 2) continue;
        twice += name + ":";
        for (const std::string& file : files) twice += " " + file;
        twice += "\n";
    }
    EXPECT_EQ(twice, "");
}

// The check itself finds what it looks for.
TEST(GlobalTypeNamesTest, PatternsRecogniseDefinitions) {
    for (const char* line : {"struct ByteArray {", "class LARKOBJ_API ObjectString : public ObjectValue {",
                             "class MenuResource : public ResourceObjectEx {", "enum class Kind : uint8_t {",
                             "struct BitmapResource"})
        EXPECT_TRUE(std::regex_search(std::string(line), kDefinition)) << line;
    for (const char* line : {"class ObjectFields;", "struct ObjectCab::FolderCursor {", "    struct Nested {",
                             "// class Name {", "friend class Other;"})
        EXPECT_FALSE(std::regex_search(std::string(line), kDefinition)) << line;
}

}  // namespace GlobalTypeNamesTestLocal

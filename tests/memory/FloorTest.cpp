#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace FloorTestLocal {

namespace fs = std::filesystem;

namespace {

// The floors of the program's folders below app/, lowest first. A folder's
// files may include its own files and those of folders on lower floors; never
// a folder beside it on its own floor, never one above. A sub-folder listed
// here stands on its own floor; any other stands with its parent.
//
//   resources  the program's module, its resources and command ids
//   filesets   the file-set model and its drivers, the file-type table
//   odbc       the database layer over the ODBC driver manager
//   containers, text, java, winbin ...  readers and models of formats
//   langs      the source parsers, over the code model and the tokenizers
//   revisions/engine  the revision engine, over compound files and file sets
//   revisions/workspace  the archive folders, servers and projects
//   revisions  the revision-control dialogs and settings pages
//   actions    the dispatcher and the actions on objects
//   debug      the debugger model, its records' handlers, the memory window
//   viewers    the viewers and the browser, over the dispatcher
//   */actions, x86/views  the formats' handlers, which need the dispatcher
//   build      the build model, its tools and their output
//   debug/jdb  the console debugger driver and the Java debugger over jdb
//   main       the program that pulls everything together
//
// A new folder goes into this list, on the lowest floor whose folders it
// does not include.
const std::vector<std::vector<std::string>> kAppFloors = {
    {"codemodel", "resources"},
    {"filesets", "odbc"},
    {"containers", "java", "net", "text", "winbin"},
    {"images", "langs", "revisions/engine"},
    {"revisions/workspace", "x86"},
    {"revisions"},
    {"actions"},
    {"debug", "winbin/pe", "winbin/typelib"},
    {"viewers"},
    {"build", "codemodel/actions", "images/actions", "java/actions", "text/actions", "winbin/res/actions", "x86/views"},
    {"debug/jdb"},
    {"main"},
};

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

fs::path appDir() { return fs::path(MIROVEX_SOURCE_DIR) / "app"; }

// The listed folder a path below app/ stands in (the longest listed prefix),
// empty when none.
std::string folderOf(const std::string& path) {
    std::string best;
    for (const auto& floor : kAppFloors)
        for (const auto& folder : floor)
            if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() > best.size()) best = folder;
    return best;
}

int floorOf(const std::string& folder) {
    for (size_t level = 0; level < kAppFloors.size(); ++level)
        if (std::find(kAppFloors[level].begin(), kAppFloors[level].end(), folder) != kAppFloors[level].end())
            return static_cast<int>(level);
    return -1;
}

bool isSource(const fs::path& path) {
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".inc";
}

// The app/ sources, as paths relative to app/.
std::vector<std::string> appSources() {
    std::vector<std::string> sources;
    for (const auto& entry : fs::recursive_directory_iterator(appDir()))
        if (entry.is_regular_file() && isSource(entry.path()))
            sources.push_back(entry.path().lexically_relative(appDir()).generic_string());
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The file of app/ a quoted include names, as the compiler finds it: beside
// the including file, then below app/, then below app/main; empty for
// anything outside app/ (the library, the window layer, the system).
std::string resolveInclude(const std::string& includer, const std::string& name) {
    fs::path besideIncluder = fs::path(includer).parent_path() / name;
    for (const fs::path& candidate : {besideIncluder, fs::path(name), fs::path("main") / name})
        if (fs::is_regular_file(appDir() / candidate)) return candidate.lexically_normal().generic_string();
    return std::string();
}

std::vector<std::string> includedNames(const std::string& source) {
    static const std::regex s_include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    std::vector<std::string> names;
    std::ifstream file(appDir() / source);
    std::string line;
    std::smatch match;
    while (std::getline(file, line))
        if (std::regex_search(line, match, s_include)) names.push_back(match[1]);
    return names;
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

// Every source of app/ stands in a folder of the list, so a new folder is
// placed before its first include can go the wrong way.
TEST(FloorTest, EveryAppFolderHasAFloor) {
    std::set<std::string> unplaced;
    for (const std::string& source : appSources())
        if (folderOf(source).empty()) unplaced.insert(fs::path(source).parent_path().generic_string());
    for (const std::string& folder : unplaced)
        ADD_FAILURE() << "app/" << folder << " stands on no floor: add it to kAppFloors in tests/memory/FloorTest.cpp";
}

TEST(FloorTest, AppFoldersIncludeOnlyLowerFloors) {
    std::vector<std::string> sources = appSources();
    ASSERT_GT(sources.size(), 100u);
    for (const std::string& source : sources) {
        std::string from = folderOf(source);
        if (from.empty()) continue;
        for (const std::string& name : includedNames(source)) {
            std::string target = resolveInclude(source, name);
            std::string to = target.empty() ? std::string() : folderOf(target);
            if (to.empty() || to == from || floorOf(to) < floorOf(from)) continue;
            ADD_FAILURE() << "app/" << source << " (" << from << ", floor " << floorOf(from) << ") includes app/"
                          << target << " (" << to << ", floor " << floorOf(to) << ")";
        }
    }
}

// The checks themselves: a listed sub-folder stands apart from its parent,
// and an include is found where the compiler finds it.
TEST(FloorTest, FoldersAndIncludesResolveAsTheCompilerDoes) {
    EXPECT_EQ(folderOf("winbin/pe/ParserPE.cpp"), "winbin/pe");
    EXPECT_EQ(folderOf("winbin/res/ResourceModel.h"), "winbin");
    EXPECT_EQ(folderOf("winbin/res/actions/ResourceActions.h"), "winbin/res/actions");
    EXPECT_EQ(folderOf("winbinary/X.h"), "");
    EXPECT_LT(floorOf("filesets"), floorOf("actions"));
    EXPECT_EQ(floorOf("nowhere"), -1);
    EXPECT_EQ(resolveInclude("filesets/FileSet.cpp", "FileSet.h"), "filesets/FileSet.h");
    EXPECT_EQ(resolveInclude("viewers/LogViewer.cpp", "filesets/FileSet.h"), "filesets/FileSet.h");
    EXPECT_EQ(resolveInclude("viewers/LogViewer.cpp", "core/Object.h"), "");
}

}  // namespace FloorTestLocal

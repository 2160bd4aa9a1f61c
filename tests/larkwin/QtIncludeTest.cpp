// Only the window layer may include Qt: every other source, and the layer's
// public headers, must build without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace QtIncludeTestLocal {

namespace fs = std::filesystem;

namespace {

// Qt's class headers (<QWidget>, <QtWidgets/QMenu>) and its lower-case ones
// (<qwidget.h>).
const std::regex kQtInclude(R"(^\s*#\s*include\s*[<"](Qt[A-Za-z]*/)?(Q[A-Za-z]+|q[a-z]+\.h)[>"])");
// The word boundaries make this a closed list: QString matches, QStringList does not. Unlike the
// include pattern it is not tied to the start of a line, so a mention in a comment counts too.
const std::regex kQtType(R"(\bQ(Widget|Object|String|Image|Pixmap|Font|Color|Point|Rect|Size|Application|Event|Menu|Action|Pointer)\b)");

bool isSource(const fs::path& path) {
    std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c";
}

std::vector<std::string> offenders(const fs::path& root, const std::regex& pattern, const fs::path& allowed) {
    std::vector<std::string> found;
    // A missing folder gives an empty list, where the directory iterator would throw.
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        // Searching backwards from position 0 can match only there, so this tests whether the path
        // begins with the allowed one. An empty path exempts nothing.
        if (!allowed.empty() && entry.path().string().rfind(allowed.string(), 0) == 0) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, pattern))
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
    }
    return found;
}

}  // namespace

TEST(QtIncludeTest, OnlyTheWindowLayerIncludesQt) {
    fs::path source(MIROVEX_SOURCE_DIR);
    std::vector<std::string> found;
    // The larkwin folder is left out, being the layer that may include Qt; its public headers have
    // their own test below.
    for (const char* folder : {"src", "app", "tests", "bench", "tools"}) {
        std::vector<std::string> more = offenders(source / folder, kQtInclude, fs::path());
        found.insert(found.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

TEST(QtIncludeTest, PublicHeadersShowNoQtType) {
    fs::path headers = fs::path(MIROVEX_SOURCE_DIR) / "larkwin" / "include";
    // Without this a wrong path would pass, since a missing folder has no offenders.
    ASSERT_TRUE(fs::exists(headers));
    std::vector<std::string> found = offenders(headers, kQtInclude, fs::path());
    std::vector<std::string> types = offenders(headers, kQtType, fs::path());
    found.insert(found.end(), types.begin(), types.end());
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

// The check itself finds what it looks for.
TEST(QtIncludeTest, PatternsRecogniseQtIncludes) {
    for (const char* line : {"#include <QWidget>", "  #  include \"QApplication\"", "#include <QtWidgets/QMenu>",
                             "#include <qwidget.h>"})
        EXPECT_TRUE(std::regex_search(std::string(line), kQtInclude)) << line;
    EXPECT_FALSE(std::regex_search(std::string("#include \"larkwin/Frame.h\""), kQtInclude));
    EXPECT_FALSE(std::regex_search(std::string("// QWidget is mentioned"), kQtInclude));
    // A lower-case name counts as Qt's only when it ends in .h, which keeps the standard queue
    // header out.
    EXPECT_FALSE(std::regex_search(std::string("#include <queue>"), kQtInclude));
}

}  // namespace QtIncludeTestLocal

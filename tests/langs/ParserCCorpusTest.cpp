// Real source trees parsed whole: a fixed share of the C++ library's
// headers (/usr/include/c++/12), of the C library's system headers and of
// the JDK's java.base sources (openjdk-17-source). Each file parses without
// a crash into a root of its own, the root counts the file's
// lines, and the tokens still give back the file's text after the parse:
// parsing loses nothing of a file. The whole trees are the corpus bench's.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ParserTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace ParserCCorpusTestLocal {

namespace {

namespace fs = std::filesystem;

const char kJdkSources[] = "/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every step-th regular file under the folder, in name order.
std::vector<std::string> filesUnder(const std::string& folder, size_t step, const std::string& extension = "") {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> chosen;
    for (size_t i = 0; i < paths.size(); i += step) chosen.push_back(paths[i]);
    return chosen;
}

void sweep(const char* tokenizer, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::string text = readFile(path);
        langtest::Parsed p = langtest::parseFile(tokenizer, text, path.c_str());
        ASSERT_TRUE(p.file) << path;
        std::vector<std::string> lines = roundtrip::readerLines(text);
        // The empty "line" after a final line end is not counted.
        int counted = static_cast<int>(lines.size()) - (lines.size() > 1 && lines.back().empty() ? 1 : 0);
        EXPECT_EQ(p.file->getLineCount(), counted) << path;
        EXPECT_EQ(roundtrip::tokensText(p.tokenized->getDictionary(), p.tokenized->getTokenArray()),
                  roundtrip::linesText(lines))
            << path;
        if (text.size() > 2000) { EXPECT_GT(p.file->getChildCount(), 1) << path; }
    }
}

TEST(ParserCCorpus, CppLibraryHeaders) {
    std::vector<std::string> paths = filesUnder("/usr/include/c++/12", 6);
    ASSERT_GT(paths.size(), 100u);
    sweep("LineTokenizerCpp", paths);
}

TEST(ParserCCorpus, SystemHeaders) {
    std::vector<std::string> paths = filesUnder("/usr/include/x86_64-linux-gnu", 4, ".h");
    ASSERT_GT(paths.size(), 50u);
    sweep("LineTokenizerC", paths);
}

TEST(ParserCCorpus, JdkBaseSources) {
    TempDir dir;
    ProgramResult unzip = runProgram({"unzip", "-q", kJdkSources, "java.base/java/util/*", "java.base/java/lang/*",
                                      "java.base/java/io/*", "-d", dir.path()},
                                     ProgramErrors::merged);
    ASSERT_TRUE(unzip.ok()) << unzip.output;
    std::vector<std::string> paths = filesUnder(dir.path(), 5, ".java");
    ASSERT_GT(paths.size(), 100u);
    sweep("LineTokenizerJava", paths);
}

}  // namespace

}  // namespace ParserCCorpusTestLocal

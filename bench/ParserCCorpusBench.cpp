// The C-family file parser over whole real trees, beside universal-ctags on
// the same files in the same run: every regular file under /usr/include
// read as C++, the GCC and Linux headers alone (/usr/include/c++/12 and
// /usr/include/linux, 1,546 files), and the JDK's java.base sources
// (openjdk-17-source, unpacked into a temporary folder) read as Java. Our side reads, tokenizes and
// parses each file into its model as opening it in the workbench does;
// ctags reads the same file lists (-L, the language forced as ours is) and
// writes its tags to /dev/null. Printed per tree: MB/s, files/s, peak
// memory (ours: the process's high-water mark; ctags: its child's) and the
// ratio of ctags' time over ours, by the wall clock and by processor time;
// then ours again as a whole process (this program started again on the
// same file list) beside ctags' whole-process time.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "TokenRoundTrip.h"
#include "langs/c/ParserC.h"
#include "text/TokenizerCode.h"

namespace {

namespace fs = std::filesystem;

const char kJdkSources[] = "/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip";

struct Tree {
    const char* title;
    const char* tokenizer;
    const char* ctagsLanguage;
    std::vector<std::string> files;
    double megabytes = 0;
    std::vector<std::string> failed = {};  // files that gave no tree
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> filesUnder(const std::string& folder, const std::string& extension) {
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error))
        if (it->is_regular_file(error) && (extension.empty() || it->path().extension() == extension))
            paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// False when the file gave no tree (the tokenizer or the parser refused
// it, or threw).
bool parseOne(const char* tokenizerClass, const std::string& text, const std::string& name) {
    try {
        SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(tokenizerClass));
        SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
        if (!tokenized) return false;
        SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserMainC"));
        parser->m_tokenizeObject = tokenized;
        parser->m_name = String(name.c_str());
        SmartObject<Object> root = parser->parse();
        return root != nullptr;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
}

double ourRun(Tree& tree) {
    auto start = bench::Clock::now();
    double bytes = 0;
    for (const std::string& path : tree.files) {
        std::string text = readFile(path);
        bytes += static_cast<double>(text.size());
        if (!parseOne(tree.tokenizer, text, path)) tree.failed.push_back(path);
    }
    tree.megabytes = bytes / (1 << 20);
    return bench::millisSince(start);
}

double ctagsRun(const Tree& tree, const std::string& listPath) {
    std::ofstream list(listPath);
    for (const std::string& path : tree.files) list << path << '\n';
    list.close();
    auto start = bench::Clock::now();
    // ctags truncates its tag file, which /dev/null refuses: a file it is.
    std::string tags = listPath + ".tags";
    int status = bench::runPeer({"ctags", "-f", tags, std::string("--language-force=") + tree.ctagsLanguage, "-L",
                                 listPath},
                                {"/dev/null", nullptr, true});
    double millis = bench::millisSince(start);
    if (status != 0) std::printf("ctags exited with %d\n", status);
    return millis;
}

// Processor seconds (user and system) spent so far by us or our children:
// on a busy machine the wall clock counts the others' work too.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

void report(const Tree& tree, double ours, double peer, long ourPeak, long peerPeak, double ourCpu, double peerCpu) {
    double files = static_cast<double>(tree.files.size());
    std::printf("%-14s %6zu files %7.1f MB | ours %8.0f ms %6.2f MB/s %7.0f files/s peak %6ld MB | "
                "ctags %7.0f ms %6.2f MB/s %7.0f files/s peak %6ld MB | ratio %.2f | processor %.1f s / %.1f s, "
                "ratio %.2f\n",
                tree.title, tree.files.size(), tree.megabytes, ours, tree.megabytes / (ours / 1000),
                files / (ours / 1000), ourPeak / 1024, peer, tree.megabytes / (peer / 1000), files / (peer / 1000),
                peerPeak / 1024, peer / ours, ourCpu, peerCpu, ourCpu > 0 ? peerCpu / ourCpu : 0.0);
}

// As a whole process: every file of a list parsed with the tokenizer named.
int parseListed(const char* tokenizerClass, const std::string& listPath) {
    std::ifstream list(listPath);
    int parsed = 0;
    for (std::string path; std::getline(list, path); ++parsed) parseOne(tokenizerClass, readFile(path), path);
    return parsed > 0 ? 0 : 1;
}

}  // namespace

//   build/bench/ParserCCorpusBench [usr] [gcc-linux] [java]   (the trees; all when none is named)
//   build/bench/ParserCCorpusBench FILE...
// With file arguments: each file parsed alone, its time printed beside
// ctags' on the same file (for finding the files far slower than the
// peer, and what a whole-tree run spends its time on).
int timeFiles(int count, char** paths) {
    std::printf("     ours      ctags  ratio    bytes  file\n");
    for (int i = 0; i < count; i++) {
        std::string path = paths[i];
        std::string text = readFile(path);
        bool java = path.size() > 5 && path.compare(path.size() - 5, 5, ".java") == 0;
        auto start = bench::Clock::now();
        bool parsed = parseOne(java ? "LineTokenizerJava" : "LineTokenizerCpp", text, path);
        double ours = bench::millisSince(start);
        start = bench::Clock::now();
        bench::runPeer({"ctags", "-f", "/tmp/parser-corpus-file.tags", java ? "--language-force=Java" : "--language-force=C++",
                        path},
                       {"/dev/null", nullptr, true});
        double peer = bench::millisSince(start);
        std::printf("%9.1f %10.1f %6.2f %8zu  %s%s\n", ours, peer, ours > 0 ? peer / ours : 0.0, text.size(),
                    path.c_str(), parsed ? "" : "  (failed to parse)");
    }
    bench::runPeer({"rm", "-f", "/tmp/parser-corpus-file.tags"});
    return 0;
}

int main(int argc, char** argv) {
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerParserCClasses();
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? parseListed(argv[2], argv[3]) : 2;
    std::vector<std::string> chosen(argv + 1, argv + argc);
    auto wanted = [&chosen](const char* name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    bool treesNamed = std::all_of(chosen.begin(), chosen.end(), [](const std::string& name) {
        return name == "usr" || name == "gcc-linux" || name == "java";
    });
    if (!treesNamed) return timeFiles(argc - 1, argv + 1);

    char folder[] = "/tmp/parser-corpus-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string root = folder;
    if (wanted("java") &&
        bench::runPeer({"unzip", "-q", kJdkSources, "java.base/*", "-d", root}, {"/dev/null", nullptr, true}) != 0)
        std::printf("the JDK sources could not be unpacked from %s\n", kJdkSources);

    std::vector<std::string> gccLinux = filesUnder("/usr/include/c++/12", "");
    for (const std::string& path : filesUnder("/usr/include/linux", "")) gccLinux.push_back(path);
    std::vector<Tree> trees;
    if (wanted("usr")) trees.push_back({"/usr/include", "LineTokenizerCpp", "C++", filesUnder("/usr/include", "")});
    if (wanted("gcc-linux")) trees.push_back({"GCC/Linux", "LineTokenizerCpp", "C++", gccLinux});
    if (wanted("java"))
        trees.push_back({"java.base", "LineTokenizerJava", "Java", filesUnder(root + "/java.base", ".java")});
    std::printf("ratio = ctags time / our time (above 1: ours faster; the aim is 0.5 or more)\n");
    for (Tree& tree : trees) {
        if (tree.files.empty()) continue;
        double ourCpu = cpuSeconds(RUSAGE_SELF);
        double ours = ourRun(tree);
        ourCpu = cpuSeconds(RUSAGE_SELF) - ourCpu;
        long ourPeak = peakKilobytes(RUSAGE_SELF);
        double peerCpu = cpuSeconds(RUSAGE_CHILDREN);
        double peer = ctagsRun(tree, root + "/files.txt");
        peerCpu = cpuSeconds(RUSAGE_CHILDREN) - peerCpu;
        report(tree, ours, peer, ourPeak, peakKilobytes(RUSAGE_CHILDREN), ourCpu, peerCpu);
        std::printf("%-14s %zu files failed to parse\n", tree.title, tree.failed.size());
        for (const std::string& path : tree.failed) std::printf("  failed: %s\n", path.c_str());
        // ctagsRun left the tree's file list behind for ours as a whole process.
        double ourProcess = bench::ownProcessMillis(tree.tokenizer, {root + "/files.txt"});
        bench::reportWholeProcesses(tree.title, {ourProcess}, {peer}, "ctags");
        std::fflush(stdout);
    }
    bench::runPeer({"rm", "-rf", root});
    return 0;
}

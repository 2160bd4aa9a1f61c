// The JDK 17 sources of java.io, java.lang (its top level), java.util with
// java.util.concurrent and its packages, and java.time with its packages,
// parsed and written back by the Java formatter, are still the same Java:
// each compiles by itself in java.base's place (the rest of the module
// being the JDK's), all of them compile together, and javap -p -c
// -constants reads from every class compiled from them the members,
// access, modifiers, instructions and constants it reads from the class
// compiled from the sources as they stand: nothing compiles into other
// code than its source did (no difference is tolerated). javac and
// javap judge; each compiler run is kept per build tree and input
// (WriteBackSupport.h), so a second run reads the verdicts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "WriteBackSupport.h"

namespace {

namespace fs = std::filesystem;

using writeback::SourceFile;
using writeback::Verdict;

const char kSourceArchive[] = "/usr/lib/jvm/openjdk-17/lib/src.zip";

// The packages of the corpus; a package's subpackages are listed when
// they belong to it.
const char* const kPackages[] = {"java/io",
                                 "java/lang",
                                 "java/util",
                                 "java/util/concurrent",
                                 "java/util/concurrent/atomic",
                                 "java/util/concurrent/locks",
                                 "java/time",
                                 "java/time/chrono",
                                 "java/time/format",
                                 "java/time/temporal",
                                 "java/time/zone"};

// The corpus as it stands, path below java.base ("java/lang/String.java")
// and text, in the order of the paths.
const std::vector<SourceFile>& corpus() {
    static const std::vector<SourceFile> s_sources = [] {
        std::vector<SourceFile> sources;
        TempDir unpacked;
        CommandResult unzip = runCommand({"unzip", "-q", kSourceArchive, "java.base/java/io/*", "java.base/java/lang/*",
                                          "java.base/java/util/*", "java.base/java/time/*", "-d", unpacked.path()});
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        std::set<std::string> packages(std::begin(kPackages), std::end(kPackages));
        fs::path base = fs::path(unpacked.path()) / "java.base";
        if (!fs::exists(base)) return sources;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".java") continue;
            std::string path = fs::relative(entry.path(), base).string();
            if (!packages.count(fs::path(path).parent_path().string())) continue;
            sources.push_back({path, writeback::readFile(entry.path().string())});
        }
        std::sort(sources.begin(), sources.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
        return sources;
    }();
    return s_sources;
}

// The corpus written back, in the same order and under the same paths.
const std::vector<SourceFile>& writtenCorpus() {
    static const std::vector<SourceFile> s_written = [] {
        std::vector<SourceFile> written;
        for (const SourceFile& source : corpus())
            written.push_back({source.path, writeback::writtenBack("LineTokenizerJava", source.text, source.path)});
        return written;
    }();
    return s_written;
}

std::vector<std::string> pathsOf(const std::vector<SourceFile>& files) {
    std::vector<std::string> paths;
    for (const SourceFile& file : files) paths.push_back(file.path);
    return paths;
}

std::vector<std::string> javacInJavaBase(const std::string& folder, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"javac", "-nowarn", "-XDsuppressNotes", "-proc:none", "-implicit:none",
                                     "-Xmaxerrs", "500", "--patch-module", "java.base=" + folder + "/src",
                                     "-d", folder + "/classes"};
    command.insert(command.end(), paths.begin(), paths.end());
    return withFirstTierJit(command);
}

// The corpus compiled together, as it stands and written back.
Verdict compiledAsTheyStand() {
    return writeback::compileBatch("JDK sources as they stand", "javac", corpus(), pathsOf(corpus()), javacInJavaBase);
}

Verdict compiledWrittenBack() {
    return writeback::compileBatch("JDK sources written back", "javac", writtenCorpus(), pathsOf(writtenCorpus()),
                                   javacInJavaBase);
}

void reportFailures(const Verdict& verdict) {
    EXPECT_EQ(verdict.status, 0) << verdict.output.substr(0, 3000);
    for (const std::string& path : verdict.failed)
        ADD_FAILURE() << path << ":\n" << writeback::messagesAbout(verdict, path);
}

void expectCorpusWhole() {
    // java.io 91, java.lang 137, java.util 121 with 91 of its concurrency
    // packages, java.time 88 with its packages.
    ASSERT_GE(corpus().size(), 528u);
    ASSERT_EQ(writtenCorpus().size(), corpus().size());
}

TEST(JavaCorpusWriteBack, EachSourceCompilesAloneWrittenBack) {
    expectCorpusWhole();
    // Each written source in a folder of its own, which patches the module
    // when that source is compiled.
    std::vector<SourceFile> files;
    std::vector<std::string> compiled;
    for (const SourceFile& source : writtenCorpus()) {
        std::string name = fs::path(source.path).replace_extension().string();
        std::replace(name.begin(), name.end(), '/', '.');
        files.push_back({"each/" + name + "/" + source.path, source.text});
        compiled.push_back(files.back().path);
    }
    files.push_back({"CompileEachAlone.java", writeback::readFile(MIROVEX_JAVA_CORPUS_DIR "/CompileEachAlone.java")});
    ASSERT_FALSE(files.back().text.empty());
    unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    auto compileEach = [threads](const std::string& folder, const std::vector<std::string>& paths) {
        std::vector<std::string> command{"java", "-Xmx1g", folder + "/src/CompileEachAlone.java", std::to_string(threads),
                                         folder + "/each-classes"};
        command.insert(command.end(), paths.begin(), paths.end());
        return withFirstTierJit(command);
    };
    Verdict verdict = writeback::compileBatch("JDK sources written back, each alone", "java", files, compiled, compileEach);
    EXPECT_NE(verdict.output.find(std::to_string(compiled.size()) + " compiled alone, 0 failed"), std::string::npos)
        << verdict.output.substr(0, 3000);
    reportFailures(verdict);
}

// Both batches at once: one javac each, on two processors.
std::pair<Verdict, Verdict> compiledBothWays() {
    std::future<Verdict> before = std::async(std::launch::async, compiledAsTheyStand);
    Verdict after = compiledWrittenBack();
    return {before.get(), after};
}

TEST(JavaCorpusWriteBack, SourcesCompileTogetherWrittenBack) {
    expectCorpusWhole();
    auto [before, after] = compiledBothWays();
    ASSERT_EQ(before.status, 0) << before.output.substr(0, 3000);
    reportFailures(after);
}

TEST(JavaCorpusWriteBack, ClassesMatchTheOriginalsInJavap) {
    expectCorpusWhole();
    auto [before, after] = compiledBothWays();
    ASSERT_EQ(before.status, 0) << before.output.substr(0, 3000);
    ASSERT_EQ(after.status, 0) << after.output.substr(0, 3000);
    std::map<std::string, std::string> original = writeback::javapByClass(before.folder + "/classes");
    std::map<std::string, std::string> written = writeback::javapByClass(after.folder + "/classes");
    ASSERT_GE(original.size(), corpus().size());
    int same = 0;
    for (const auto& [name, text] : original) {
        auto found = written.find(name);
        if (found == written.end()) {
            ADD_FAILURE() << name << " is missing after write-back";
            continue;
        }
        if (found->second == text) ++same;
        else EXPECT_EQ(found->second, text) << name;
    }
    for (const auto& [name, text] : written)
        EXPECT_TRUE(original.count(name)) << name << " is new after write-back";
    // 1,382 classes from the 528 sources.
    std::printf("%d of %zu classes alike in javap -p -c -constants\n", same, original.size());
    EXPECT_GE(same, 1382);
    EXPECT_EQ(same, static_cast<int>(original.size()));
}

}  // namespace

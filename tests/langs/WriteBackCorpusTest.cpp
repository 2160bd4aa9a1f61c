// Real sources written back by the formatters must still be what the
// compilers accept: every top-level header of /usr/include that gcc takes
// as it stands is taken after write-back (the headers' write-back is what
// "Format..." writes for a .h file), GCC 12's pair, vector and character
// traits headers the same for g++, and every source of the JDK's java.util
// package compiles in java.base's place. Each compiler runs once per batch
// of files and build tree (WriteBackSupport.h).
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <map>
#include <set>

#include "WriteBackSupport.h"

namespace {

namespace fs = std::filesystem;

using writeback::SourceFile;
using writeback::Verdict;

// Headers that gcc takes as they stand but not after write-back, with the
// reason; none at present.
const std::map<std::string, std::string> kHeaderExceptions = {};

// Headers that must stay accepted whatever is listed above.
const char* const kRequiredHeaders[] = {"zlib.h", "stdio.h", "stdlib.h", "string.h"};

std::vector<std::string> topLevelHeaders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/usr/include"))
        if (entry.is_regular_file() && entry.path().extension() == ".h") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> gccSyntax(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"gcc", "-fsyntax-only"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

std::vector<std::string> gxxSyntax(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"g++", "-std=c++17", "-fsyntax-only", "-x", "c++"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

bool blames(const Verdict& verdict, const std::string& path) {
    return std::find(verdict.failed.begin(), verdict.failed.end(), path) != verdict.failed.end();
}

// The headers gcc takes as they stand, each through a file that includes
// it, in one gcc run.
std::vector<std::string> acceptedHeaders(const std::vector<std::string>& headers) {
    std::vector<SourceFile> mains;
    std::vector<std::string> compiled;
    for (const std::string& header : headers) {
        // The header's own bytes are part of the key: an upgraded header
        // is judged again.
        mains.push_back({"orig/" + header + ".c", "#include <" + header + ">\n// " +
                                                      writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
        compiled.push_back(mains.back().path);
    }
    Verdict verdict = writeback::compileBatch("headers as they stand", "gcc", mains, compiled, gccSyntax);
    std::vector<std::string> accepted;
    for (size_t i = 0; i < headers.size(); ++i)
        if (!blames(verdict, compiled[i])) accepted.push_back(headers[i]);
    return accepted;
}

struct WrittenHeaders {
    std::vector<SourceFile> files;
    std::vector<std::string> mains;
};

// Each header written back into a folder of its own, beside a file that
// includes it: its own quoted includes still find the system's headers.
WrittenHeaders writeBackHeaders(const std::vector<std::string>& headers) {
    WrittenHeaders written;
    for (const std::string& header : headers) {
        std::string text = writeback::readFile("/usr/include/" + header);
        written.files.push_back({"written/" + header + "/" + header, writeback::writtenBack("LineTokenizerCpp", text, header)});
        written.files.push_back({"mains/" + header + ".c", "#include \"../written/" + header + "/" + header + "\"\n"});
        written.mains.push_back(written.files.back().path);
    }
    return written;
}

TEST(CHeadersWriteBack, HeadersAcceptedAsTheyStandAreAcceptedWrittenBack) {
    std::vector<std::string> headers = topLevelHeaders();
    ASSERT_GT(headers.size(), 100u);
    std::vector<std::string> accepted = acceptedHeaders(headers);
    ASSERT_GT(accepted.size(), 100u);
    for (const char* required : kRequiredHeaders)
        ASSERT_NE(std::find(accepted.begin(), accepted.end(), required), accepted.end()) << required;

    WrittenHeaders written = writeBackHeaders(accepted);
    Verdict verdict = writeback::compileBatch("headers written back", "gcc", written.files, written.mains, gccSyntax);
    int listed = 0;
    for (size_t i = 0; i < accepted.size(); ++i) {
        bool excepted = kHeaderExceptions.count(accepted[i]) > 0;
        listed += excepted ? 1 : 0;
        if (excepted) continue;
        EXPECT_FALSE(blames(verdict, written.mains[i]))
            << accepted[i] << " written back:\n" << writeback::messagesAbout(verdict, "written/" + accepted[i] + "/" + accepted[i]);
    }
    for (const char* required : kRequiredHeaders) EXPECT_EQ(kHeaderExceptions.count(required), 0u) << required;
    // At most one in twenty may be listed.
    EXPECT_LE(listed * 20, static_cast<int>(accepted.size()));
}

// The same headers as C++, every top-level one that g++ takes as it
// stands: their "extern "C" {" opened under "#ifdef __cplusplus" closes
// where the source closes it, linkage strings stay, a structure keeps its
// tag beside a typedef of the same name.
TEST(CHeadersWriteBack, TopLevelHeadersAreAcceptedAsCppWrittenBack) {
    std::vector<std::string> accepted = acceptedHeaders(topLevelHeaders());
    std::vector<SourceFile> originals;
    std::vector<std::string> originalMains;
    for (const std::string& header : accepted) {
        originals.push_back({"orig/" + header + ".cc", "#include <" + header + ">\n// " +
                                                           writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
        originalMains.push_back(originals.back().path);
    }
    Verdict before = writeback::compileBatch("headers as C++ as they stand", "g++", originals, originalMains, gxxSyntax);
    std::vector<std::string> cpp;
    for (size_t i = 0; i < accepted.size(); ++i)
        if (!blames(before, originalMains[i])) cpp.push_back(accepted[i]);
    ASSERT_GT(cpp.size(), 100u);
    for (const char* required : kRequiredHeaders) ASSERT_NE(std::find(cpp.begin(), cpp.end(), required), cpp.end()) << required;
    WrittenHeaders written = writeBackHeaders(cpp);
    Verdict verdict = writeback::compileBatch("headers written back as C++", "g++", written.files, written.mains, gxxSyntax);
    for (size_t i = 0; i < cpp.size(); ++i)
        EXPECT_FALSE(blames(verdict, written.mains[i]))
            << cpp[i] << " written back, as C++:\n" << writeback::messagesAbout(verdict, "written/" + cpp[i] + "/" + cpp[i]);
}

struct LibraryHeader {
    const char* name;
    const char* before;  // what <vector> includes before it
};

const LibraryHeader kLibraryHeaders[] = {
    {"stl_pair.h", ""},
    {"char_traits.h", ""},
    {"stl_vector.h",
     "#include <bits/stl_algobase.h>\n#include <bits/allocator.h>\n#include <bits/stl_construct.h>\n"
     "#include <bits/stl_uninitialized.h>\n"},
};

const char kLibraryFolder[] = "/usr/include/c++/12/bits/";

// Templates, constexpr and defaulted members, operators and conditional
// regions inside declarations: g++ takes the headers of GCC 12 written
// back as it takes them as they stand.
TEST(CppHeadersWriteBack, Gcc12HeadersAreAcceptedWrittenBack) {
    std::vector<SourceFile> originals, written;
    std::vector<std::string> originalMains, writtenMains;
    for (const LibraryHeader& header : kLibraryHeaders) {
        std::string path = std::string(kLibraryFolder) + header.name;
        std::string text = writeback::readFile(path);
        ASSERT_FALSE(text.empty()) << path;
        originals.push_back({std::string("orig/") + header.name + ".cc",
                             std::string(header.before) + "#include <bits/" + header.name + ">\n// " + writeback::digest(text) + "\n"});
        originalMains.push_back(originals.back().path);
        written.push_back({std::string("written/") + header.name, writeback::writtenBack("LineTokenizerCpp", text, header.name)});
        written.push_back({std::string("mains/") + header.name + ".cc",
                           std::string(header.before) + "#include \"../written/" + header.name + "\"\n"});
        writtenMains.push_back(written.back().path);
    }
    Verdict before = writeback::compileBatch("library headers as they stand", "g++", originals, originalMains, gxxSyntax);
    ASSERT_EQ(before.status, 0) << before.output.substr(0, 3000);
    Verdict after = writeback::compileBatch("library headers written back", "g++", written, writtenMains, gxxSyntax);
    for (const LibraryHeader& header : kLibraryHeaders)
        EXPECT_FALSE(blames(after, std::string("mains/") + header.name + ".cc"))
            << header.name << ":\n" << writeback::messagesAbout(after, std::string("written/") + header.name);
}

const char kSourceArchive[] = "/usr/lib/jvm/openjdk-17/lib/src.zip";

// Every source of java.util as it is read from the JDK's sources.
std::vector<SourceFile> javaUtilSources() {
    TempDir unpacked;
    CommandResult unzip =
        runCommand({"unzip", "-q", kSourceArchive, "java.base/java/util/*.java", "-x", "java.base/java/util/*/*", "-d", unpacked.path()});
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    std::vector<SourceFile> sources;
    std::string folder = unpacked / "java.base/java/util";
    for (const std::string& name : TempDir::listNames(folder))
        if (fs::path(name).extension() == ".java") sources.push_back({"java/util/" + name, writeback::readFile(folder + "/" + name)});
    return sources;
}

std::vector<std::string> javacInJavaBase(const std::string& folder, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"javac", "-nowarn", "-XDsuppressNotes", "-Xmaxerrs", "200",
                                     "--patch-module", "java.base=" + folder + "/src", "-d", folder + "/classes"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

// Lambdas, switch expressions, pattern variables, varargs, generic
// methods, default methods and every other form java.util uses: all of
// its sources, written back, compile in java.base's place in one javac
// run, as they do as they stand.
TEST(JavaWriteBack, JavaUtilCompilesAfterWriteBack) {
    std::vector<SourceFile> sources = javaUtilSources();
    ASSERT_GT(sources.size(), 100u);
    std::vector<std::string> paths;
    for (const SourceFile& source : sources) paths.push_back(source.path);
    Verdict before = writeback::compileBatch("java.util as it stands", "javac", sources, paths, javacInJavaBase);
    ASSERT_EQ(before.status, 0) << before.output.substr(0, 3000);
    std::vector<SourceFile> written;
    for (const SourceFile& source : sources)
        written.push_back({source.path, writeback::writtenBack("LineTokenizerJava", source.text, source.path)});
    Verdict after = writeback::compileBatch("java.util written back", "javac", written, paths, javacInJavaBase);
    EXPECT_EQ(after.status, 0) << after.output.substr(0, 3000);
    for (const std::string& path : after.failed) ADD_FAILURE() << path << ":\n" << writeback::messagesAbout(after, path);
}

}  // namespace

namespace {

// Every header under /usr/include, subfolders included, but node's
// bundled copies of other libraries' headers.
std::vector<std::string> everyHeader() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator("/usr/include")) {
        std::string relative = entry.path().string().substr(std::string("/usr/include/").size());
        if (entry.is_regular_file() && entry.path().extension() == ".h" && relative.rfind("node/", 0) != 0)
            names.push_back(relative);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The headers grouped by folder: a folder's quoted includes are found
// through its own -iquote.
std::map<std::string, std::vector<std::string>> byFolder(const std::vector<std::string>& headers) {
    std::map<std::string, std::vector<std::string>> folders;
    for (const std::string& header : headers) folders[fs::path(header).parent_path().string()].push_back(header);
    return folders;
}

std::string mainName(const std::string& header) {
    std::string name = header;
    std::replace(name.begin(), name.end(), '/', '@');
    return "mains/" + name + ".c";
}

// One gcc run per batch, the batches on two threads; the formatters run
// on the calling thread only.
void onTwoThreads(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) job(i);
    };
    std::thread second(worker);
    worker();
    second.join();
}

struct HeaderFolder {
    std::string folder;
    std::vector<std::string> headers;
    std::vector<std::string> accepted;
    std::vector<SourceFile> written;
    std::vector<std::string> writtenMains;
    Verdict before, after;

    // A header's quoted includes are found in its own folder.
    std::vector<std::string> gcc(const std::vector<std::string>& paths) const {
        std::vector<std::string> command{"gcc", "-fsyntax-only", "-iquote", "/usr/include/" + folder};
        command.insert(command.end(), paths.begin(), paths.end());
        return command;
    }

    // The headers gcc takes as they stand, each through a file that
    // includes it.
    void judgeOriginals() {
        std::vector<SourceFile> originals;
        std::vector<std::string> mains;
        for (const std::string& header : headers) {
            originals.push_back({mainName(header), "#include <" + header + ">\n// " +
                                                       writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
            mains.push_back(originals.back().path);
        }
        before = writeback::compileBatch("headers of " + folder + " as they stand", "gcc", originals, mains,
                                         [&](const std::string&, const std::vector<std::string>& paths) { return gcc(paths); });
        for (size_t i = 0; i < headers.size(); ++i)
            if (!blames(before, mains[i])) accepted.push_back(headers[i]);
    }

    // The accepted headers written back beside each other: a quoted
    // include finds a written sibling first, else the original.
    void writeBack() {
        for (const std::string& header : accepted)
            written.push_back({"written/" + header,
                               writeback::writtenBack("LineTokenizerCpp", writeback::readFile("/usr/include/" + header), header)});
        for (const std::string& header : accepted) {
            written.push_back({mainName(header), "#include \"../written/" + header + "\"\n"});
            writtenMains.push_back(written.back().path);
        }
    }

    void judgeWritten() {
        if (accepted.empty()) return;
        after = writeback::compileBatch("headers of " + folder + " written back", "gcc", written, writtenMains,
                                        [&](const std::string&, const std::vector<std::string>& paths) { return gcc(paths); });
    }
};

// The share of every header under /usr/include (subfolders included) that
// gcc takes alone and still takes after write-back.
const int kHeaderPassPerMille = 988;

TEST(CHeadersWriteBack, EveryHeaderGccAcceptsIsAcceptedWrittenBackAtTheStatedRate) {
    std::vector<HeaderFolder> folders;
    for (auto& [folder, headers] : byFolder(everyHeader())) folders.push_back({folder, headers, {}, {}, {}, {}, {}});
    ASSERT_GT(folders.size(), 50u);
    onTwoThreads(folders.size(), [&](size_t i) { folders[i].judgeOriginals(); });
    for (HeaderFolder& folder : folders) folder.writeBack();
    onTwoThreads(folders.size(), [&](size_t i) { folders[i].judgeWritten(); });
    size_t accepted = 0, passed = 0;
    std::string failures;
    for (const HeaderFolder& folder : folders) {
        accepted += folder.accepted.size();
        for (size_t i = 0; i < folder.accepted.size(); ++i) {
            if (!blames(folder.after, folder.writtenMains[i])) ++passed;
            else if (failures.size() < 6000)
                failures += folder.accepted[i] + ":\n" + writeback::messagesAbout(folder.after, "written/" + folder.accepted[i], 400);
        }
    }
    ASSERT_GT(accepted, 2000u);
    std::printf("headers accepted written back: %zu of %zu\n", passed, accepted);
    EXPECT_GE(passed * 1000, accepted * kHeaderPassPerMille) << failures;
}

}  // namespace

namespace {

// The C sources that packages ship as documentation and source (the
// examples of zlib, libpng, expat, lzma, nettle, libidn2, libxslt ...),
// gzip-packed ones unpacked: each with the headers of its own folder.
struct CSource {
    std::string name;  // folder-unique, for the batch
    std::string text;
    std::vector<SourceFile> siblings;
};

std::vector<CSource> shippedCSources() {
    std::vector<CSource> sources;
    for (const char* root : {"/usr/share/doc", "/usr/src"}) {
        if (!fs::exists(root)) continue;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && (entry.path().extension() == ".c" || (name.size() > 5 && name.substr(name.size() - 5) == ".c.gz")))
                paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            CSource source;
            std::string relative = path.string().substr(1);
            std::replace(relative.begin(), relative.end(), '/', '@');
            source.name = relative;
            if (path.extension() == ".gz") {
                source.name = relative.substr(0, relative.size() - 3);
                source.text = runProgram({"gzip", "-dc", path.string()}, ProgramErrors::discarded).output;
            } else {
                source.text = writeback::readFile(path.string());
            }
            for (const auto& sibling : fs::directory_iterator(path.parent_path()))
                if (sibling.is_regular_file() && sibling.path().extension() == ".h")
                    source.siblings.push_back({sibling.path().filename().string(), writeback::readFile(sibling.path().string())});
            sources.push_back(source);
        }
    }
    return sources;
}

std::vector<std::string> gccWithLibxml(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"gcc", "-fsyntax-only", "-I/usr/include/libxml2"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

// Each source in a folder of its own beside its folder's headers.
void addSource(std::vector<SourceFile>& files, std::vector<std::string>& compiled, const CSource& source,
               const std::string& text) {
    for (const SourceFile& sibling : source.siblings) files.push_back({source.name + "/" + sibling.path, sibling.text});
    files.push_back({source.name + "/" + source.name, text});
    compiled.push_back(files.back().path);
}

// How many of the shipped sources gcc takes, as they stand, must still be
// taken after write-back.
const size_t kSourcesFailingAtMost = 3;

TEST(CSourcesWriteBack, ShippedSourcesGccAcceptsAreAcceptedWrittenBack) {
    std::vector<CSource> sources = shippedCSources();
    ASSERT_GT(sources.size(), 40u);
    std::vector<SourceFile> originals;
    std::vector<std::string> originalPaths;
    for (const CSource& source : sources) addSource(originals, originalPaths, source, source.text);
    Verdict before = writeback::compileBatch("shipped C sources as they stand", "gcc", originals, originalPaths, gccWithLibxml);
    std::vector<SourceFile> written;
    std::vector<std::string> writtenPaths, accepted;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (blames(before, originalPaths[i])) continue;
        accepted.push_back(originalPaths[i]);
        addSource(written, writtenPaths, sources[i], writeback::writtenBack("LineTokenizerC", sources[i].text, sources[i].name));
    }
    ASSERT_GE(accepted.size(), 30u);
    Verdict after = writeback::compileBatch("shipped C sources written back", "gcc", written, writtenPaths, gccWithLibxml);
    size_t failed = 0;
    std::string failures;
    for (const std::string& path : writtenPaths)
        if (blames(after, path)) {
            ++failed;
            failures += path + ":\n" + writeback::messagesAbout(after, path, 600);
        }
    std::printf("shipped C sources accepted written back: %zu of %zu\n", accepted.size() - failed, accepted.size());
    EXPECT_LE(failed, kSourcesFailingAtMost) << failures;
}

}  // namespace

// Real sources written back by the formatters must still be what the
// compilers accept: every top-level header of /usr/include that gcc takes
// as it stands is taken after write-back (the headers' write-back is what
// "Format..." writes for a .h file), GCC 12's pair, vector and character
// traits headers the same for g++, and every source of the JDK's java.util
// package compiles in java.base's place. Each compiler runs once per batch
// of files and build tree (WriteBackSupport.h).
#include <algorithm>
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

// The same headers as C++: their "extern "C" {" opened under
// "#ifdef __cplusplus" closes where the source closes it, and linkage
// strings stay.
TEST(CHeadersWriteBack, RequiredHeadersAreAcceptedAsCppWrittenBack) {
    std::vector<std::string> required(std::begin(kRequiredHeaders), std::end(kRequiredHeaders));
    WrittenHeaders written = writeBackHeaders(required);
    Verdict verdict = writeback::compileBatch("headers written back as C++", "g++", written.files, written.mains, gxxSyntax);
    EXPECT_EQ(verdict.status, 0) << verdict.output.substr(0, 3000);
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

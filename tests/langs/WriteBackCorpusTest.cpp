// Real sources written back by the formatters must still be what the
// compilers accept: every top-level header of /usr/include that gcc takes
// as it stands is taken after write-back (the headers' write-back is what
// "Format..." writes for a .h file), GCC 12's pair, vector and character
// traits headers the same for g++, and every source of the JDK's java.util
// package compiles in java.base's place, into classes that javap reads as
// it reads the originals. Each compiler runs once per batch of files and
// build tree (WriteBackSupport.h).
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "WriteBackCorpora.h"

namespace WriteBackCorpusTestLocal {

using namespace corpora;

namespace {

namespace fs = std::filesystem;

using writeback::SourceFile;
using writeback::Verdict;

// Headers that gcc takes as they stand but not after write-back, with the
// reason; none at present.
const std::map<std::string, std::string> kHeaderExceptions = {};

// Headers that must stay accepted whatever is listed above.
const char* const kRequiredHeaders[] = {"zlib.h", "stdio.h", "stdlib.h", "string.h"};


class CHeadersTopLevel : public testing::TestWithParam<size_t> {};

TEST_P(CHeadersTopLevel, HeadersAcceptedAsTheyStandAreAcceptedWrittenBack) {
    std::vector<std::string> accepted = acceptedHeaders(topLevelSlice(GetParam()));
    WrittenHeaders written = writeBackHeaders(accepted);
    Verdict verdict = writtenAsCVerdict(written);
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (kHeaderExceptions.count(accepted[i])) continue;
        EXPECT_FALSE(blames(verdict, written.mains[i]))
            << accepted[i] << " written back:\n" << writeback::messagesAbout(verdict, "written/" + accepted[i] + "/" + accepted[i]);
    }
}

// The same headers as C++, every top-level one that g++ takes as it
// stands: their "extern "C" {" opened under "#ifdef __cplusplus" closes
// where the source closes it, linkage strings stay, a structure keeps its
// tag beside a typedef of the same name.
TEST_P(CHeadersTopLevel, HeadersAcceptedAsCppAreAcceptedAsCppWrittenBack) {
    std::vector<std::string> cpp = acceptedAsCpp(acceptedHeaders(topLevelSlice(GetParam())));
    WrittenHeaders written = writeBackHeaders(cpp);
    Verdict verdict = writtenAsCppVerdict(written);
    for (size_t i = 0; i < cpp.size(); ++i)
        EXPECT_FALSE(blames(verdict, written.mains[i]))
            << cpp[i] << " written back, as C++:\n" << writeback::messagesAbout(verdict, "written/" + cpp[i] + "/" + cpp[i]);
}

INSTANTIATE_TEST_SUITE_P(TopLevel, CHeadersTopLevel, testing::Range<size_t>(0, kTopLevelSlices),
                         [](const testing::TestParamInfo<size_t>& info) { return "Slice" + std::to_string(info.param); });

// Over a hundred top-level headers are judged as C and as C++, the
// required ones among them; the slices' verdicts are read as their tests
// left them, or made here when they have not run.
TEST(CHeadersWriteBack, TopLevelHeadersJudgedAsCAndCppAreOverAHundredWithTheRequiredOnes) {
    ASSERT_GT(topLevelHeaders().size(), 100u);
    std::vector<std::string> accepted, cpp;
    for (size_t slice = 0; slice < kTopLevelSlices; ++slice) {
        std::vector<std::string> sliceAccepted = acceptedHeaders(topLevelSlice(slice));
        std::vector<std::string> sliceCpp = acceptedAsCpp(sliceAccepted);
        accepted.insert(accepted.end(), sliceAccepted.begin(), sliceAccepted.end());
        cpp.insert(cpp.end(), sliceCpp.begin(), sliceCpp.end());
    }
    ASSERT_GT(accepted.size(), 100u);
    ASSERT_GT(cpp.size(), 100u);
    for (const char* required : kRequiredHeaders) {
        EXPECT_NE(std::find(accepted.begin(), accepted.end(), required), accepted.end()) << required;
        EXPECT_NE(std::find(cpp.begin(), cpp.end(), required), cpp.end()) << required;
        EXPECT_EQ(kHeaderExceptions.count(required), 0u) << required;
    }
    // At most one in twenty may be listed.
    size_t listed = 0;
    for (const std::string& header : accepted) listed += kHeaderExceptions.count(header);
    EXPECT_LE(listed * 20, accepted.size());
}

// A folder's headers written back are kept once per build of the program:
// what is read back is what the formatter writes, the first time and after.
TEST(CHeadersWriteBack, FolderWrittenBackIsReadBackAsWritten) {
    const std::vector<std::string> headers = {"zlib.h", "stdio.h", "string.h"};
    for (int time = 0; time < 2; ++time) {
        std::vector<SourceFile> written = writtenFolder(headers);
        ASSERT_EQ(written.size(), headers.size());
        for (size_t i = 0; i < headers.size(); ++i) {
            EXPECT_EQ(written[i].path, "written/" + headers[i]);
            std::string fresh = writeback::writtenBack("LineTokenizerCpp", writeback::readFile("/usr/include/" + headers[i]), headers[i]);
            EXPECT_FALSE(fresh.empty()) << headers[i];
            EXPECT_EQ(written[i].text, fresh) << headers[i] << ", time " << time;
        }
    }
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
    return withFirstTierJit(command);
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

// The same sources in kJavaUtilPieces pieces, every kJavaUtilPieces-th
// from the piece's own on: each piece compiled by itself in java.base's
// place (the rest of the module being the JDK's) as it stands and written
// back, and javap -p -c -constants of each class compiled from it (members,
// access, instructions and the constants they load) compared both ways. A
// last test sums the pieces and fails on any class that differs unless
// listed here with why; none is.
const size_t kJavaUtilPieces = 12;
const std::map<std::string, std::string> kJavaUtilClassesListed = {};

std::vector<SourceFile> javaUtilPiece(size_t index) {
    static const std::vector<SourceFile> s_sources = javaUtilSources();
    std::vector<SourceFile> piece;
    for (size_t i = index; i < s_sources.size(); i += kJavaUtilPieces) piece.push_back(s_sources[i]);
    return piece;
}

// Where two javap texts part: the first line that differs, both ways.
std::string firstDifferingLine(const std::string& original, const std::string& written) {
    std::stringstream before(original), after(written);
    std::string a, b;
    for (int line = 1;; ++line) {
        bool more = static_cast<bool>(std::getline(before, a)), moreWritten = static_cast<bool>(std::getline(after, b));
        if (!more && !moreWritten) return std::string();
        if (!more || !moreWritten || a != b)
            return "line " + std::to_string(line) + ": \"" + (more ? a : "(end)") + "\" written back \"" +
                   (moreWritten ? b : "(end)") + "\"";
    }
}

// A piece's classes: accepted counts those compiled from the sources as
// they stand, passed those alike in javap written back; each class that
// differs or is missing or new is a fault named by its class file ("name"
// then where it differs). None when javac did not take the piece as it
// stands.
std::optional<writeback::PieceCounts> judgedJavaUtilPiece(const std::vector<SourceFile>& piece) {
    std::vector<std::string> paths;
    std::vector<SourceFile> written;
    for (const SourceFile& source : piece) {
        paths.push_back(source.path);
        written.push_back({source.path, writeback::writtenBack("LineTokenizerJava", source.text, source.path)});
    }
    Verdict before = writeback::compileBatch("java.util piece as it stands", "javac", piece, paths, javacInJavaBase);
    if (before.status != 0) {
        ADD_FAILURE() << "javac rejects the piece as it stands:\n" << before.output.substr(0, 3000);
        return std::nullopt;
    }
    Verdict after = writeback::compileBatch("java.util piece written back", "javac", written, paths, javacInJavaBase);
    writeback::PieceCounts counts;
    std::map<std::string, std::string> original = writeback::javapByClass(before.folder + "/classes");
    std::map<std::string, std::string> rewritten = writeback::javapByClass(after.folder + "/classes");
    counts.accepted = original.size();
    if (after.status != 0) counts.addFault("the piece written back\njavac rejects it:\n" + after.output.substr(0, 3000));
    for (const auto& [name, text] : original) {
        auto found = rewritten.find(name);
        if (found == rewritten.end()) {
            if (after.status == 0) counts.addFault(name + "\nmissing after write-back");
        } else if (found->second == text) {
            ++counts.passed;
        } else {
            counts.addFault(name + "\n" + firstDifferingLine(text, found->second));
        }
    }
    for (const auto& [name, text] : rewritten)
        if (!original.count(name)) counts.addFault(name + "\nnew after write-back");
    return counts;
}

// A piece's counts, judged once per build of this program and sources.
std::optional<writeback::PieceCounts> javaUtilClassCounts(size_t index) {
    std::vector<SourceFile> piece = javaUtilPiece(index);
    std::string inputs = "java.util classes in javap, piece " + std::to_string(index);
    for (const SourceFile& source : piece) inputs += "\n" + source.path + " " + writeback::digest(source.text);
    return writeback::pieceCounts(inputs, {"javac", "javap"}, [&] { return judgedJavaUtilPiece(piece); });
}

std::vector<std::string> javaClassFaults(const writeback::PieceCounts& counts) {
    std::vector<std::string> faults;
    std::stringstream in(counts.faults);
    for (std::string fault; std::getline(in, fault, writeback::PieceCounts::kFaultEnd);) faults.push_back(fault);
    return faults;
}

std::string faultName(const std::string& fault) { return fault.substr(0, fault.find('\n')); }

class JavaUtilClasses : public testing::TestWithParam<size_t> {};

TEST_P(JavaUtilClasses, PiecesClassesMatchTheOriginalsInJavapWrittenBack) {
    std::optional<writeback::PieceCounts> counts = javaUtilClassCounts(GetParam());
    ASSERT_TRUE(counts) << "javac did not judge the piece";
    for (const std::string& fault : javaClassFaults(*counts))
        EXPECT_EQ(kJavaUtilClassesListed.count(faultName(fault)), 1u) << "differs in javap written back: " << fault;
    std::printf("java.util classes compared in javap: %zu, alike: %zu\n", counts->accepted, counts->passed);
}

INSTANTIATE_TEST_SUITE_P(JavaUtil, JavaUtilClasses, testing::Range<size_t>(0, kJavaUtilPieces),
                         [](const testing::TestParamInfo<size_t>& info) { return "Piece" + std::to_string(info.param); });

// Every piece summed: the classes compared, those alike, and those that
// differ, each listed; a listed class that no longer differs is taken off
// the list. The pieces' counts are read as their tests left them, or
// judged here when they have not run.
TEST(JavaUtilClassesWriteBack, EveryClassMatchesItsOriginalInJavapButTheListedOnes) {
    size_t compared = 0, alike = 0;
    std::set<std::string> differing;
    for (size_t i = 0; i < kJavaUtilPieces; ++i) {
        std::optional<writeback::PieceCounts> counts = javaUtilClassCounts(i);
        ASSERT_TRUE(counts) << "javac did not judge piece " << i;
        compared += counts->accepted;
        alike += counts->passed;
        for (const std::string& fault : javaClassFaults(*counts)) {
            differing.insert(faultName(fault));
            EXPECT_EQ(kJavaUtilClassesListed.count(faultName(fault)), 1u) << "differs in javap written back: " << fault;
        }
    }
    for (const auto& [name, why] : kJavaUtilClassesListed)
        EXPECT_EQ(differing.count(name), 1u) << name << " is listed but matches its original";
    std::printf("java.util classes compared in javap: %zu, alike: %zu, differing: %zu (listed %zu)\n", compared, alike,
                differing.size(), kJavaUtilClassesListed.size());
    // 448 classes from the 121 sources.
    EXPECT_GE(compared, 448u);
    EXPECT_EQ(compared, alike + differing.size());
}

}  // namespace

namespace {


// The share of every header under /usr/include (subfolders included) that
// gcc takes alone and still takes after write-back.
const int kHeaderPassPerMille = 992;


// A piece's accepted headers judged written back; none when gcc did not
// judge every batch. The formatters run on the calling thread only.
std::optional<writeback::PieceCounts> judgedWrittenBack(const std::vector<HeaderBatch>& batches, const std::vector<size_t>& piece) {
    WrittenPiece written;
    if (!judgeWrittenPiece(batches, piece, written)) return std::nullopt;
    writeback::PieceCounts counts;
    for (const WrittenBatch& job : written.jobs) {
        counts.accepted += job.accepted.size();
        for (size_t i = 0; i < job.accepted.size(); ++i) {
            if (!blames(job.after, job.mains[i])) ++counts.passed;
            else if (counts.failures.size() < 6000)
                counts.failures +=
                    job.accepted[i] + ":\n" + writeback::messagesAbout(job.after, "written/" + job.accepted[i], 400);
        }
    }
    return counts;
}

// A piece's counts, judged once per build of this program and headers: the
// piece's headers and every header of their folders are the input.
std::optional<writeback::PieceCounts> headerPieceCounts(const std::vector<HeaderBatch>& batches, const std::vector<size_t>& piece) {
    std::string inputs = "every header written back";
    std::set<std::string> folders;
    for (size_t index : piece) {
        folders.insert(batches[index].folder);
        for (const std::string& header : batches[index].headers) inputs += "\n" + header;
    }
    for (const HeaderBatch& batch : batches)
        if (folders.count(batch.folder))
            for (const std::string& header : batch.headers)
                inputs += "\n" + header + " " + writeback::digest(writeback::readFile("/usr/include/" + header));
    return writeback::pieceCounts(inputs, {"gcc"}, [&] { return judgedWrittenBack(batches, piece); });
}

std::string pieceName(const testing::TestParamInfo<size_t>& info) {
    return "Piece" + std::to_string(info.param);
}

class CHeadersAsTheyStand : public testing::TestWithParam<size_t> {};

TEST_P(CHeadersAsTheyStand, GccJudgesEveryHeaderOfThePiece) {
    std::vector<HeaderBatch> batches = headerBatches();
    std::vector<size_t> piece = headerPieces(batches)[GetParam()];
    ASSERT_FALSE(piece.empty());
    std::vector<Verdict> verdicts(piece.size());
    onTwoThreads(piece.size(), [&](size_t i) { verdicts[i] = originalsVerdict(batches[piece[i]]); });
    for (size_t i = 0; i < piece.size(); ++i)
        EXPECT_GE(verdicts[i].status, 0) << "gcc did not judge the batch of " << batches[piece[i]].folder;
}

INSTANTIATE_TEST_SUITE_P(EveryHeader, CHeadersAsTheyStand, testing::Range<size_t>(0, kHeaderPieces), pieceName);

class CHeadersWrittenBack : public testing::TestWithParam<size_t> {};

TEST_P(CHeadersWrittenBack, GccJudgesThePiecesAcceptedHeadersWrittenBack) {
    std::vector<HeaderBatch> batches = headerBatches();
    std::vector<size_t> piece = headerPieces(batches)[GetParam()];
    ASSERT_FALSE(piece.empty());
    std::optional<writeback::PieceCounts> counts = headerPieceCounts(batches, piece);
    ASSERT_TRUE(counts) << "gcc did not judge every batch of the piece";
    std::printf("%zu batches, headers accepted written back: %zu of %zu\n", piece.size(), counts->passed, counts->accepted);
}

INSTANTIATE_TEST_SUITE_P(EveryHeader, CHeadersWrittenBack, testing::Range<size_t>(0, kHeaderPieces), pieceName);

// The pieces together are every batch; each piece's counts are read as
// its test left them, or judged here when it has not run.
TEST(CHeadersWriteBack, EveryHeaderGccAcceptsIsAcceptedWrittenBackAtTheStatedRate) {
    std::vector<HeaderBatch> batches = headerBatches();
    std::set<std::string> folders;
    for (const HeaderBatch& batch : batches) folders.insert(batch.folder);
    ASSERT_GT(folders.size(), 50u);
    std::vector<std::vector<size_t>> pieces = headerPieces(batches);
    size_t pieced = 0, accepted = 0, passed = 0;
    std::string failures;
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieced += pieces[i].size();
        std::optional<writeback::PieceCounts> counts = headerPieceCounts(batches, pieces[i]);
        ASSERT_TRUE(counts) << "gcc did not judge every batch of piece " << i;
        accepted += counts->accepted;
        passed += counts->passed;
        if (failures.size() < 6000) failures += counts->failures;
    }
    ASSERT_EQ(pieced, batches.size());
    ASSERT_GT(accepted, 2000u);
    std::printf("headers accepted written back: %zu of %zu\n", passed, accepted);
    EXPECT_GE(passed * 1000, accepted * kHeaderPassPerMille) << failures;
}

}  // namespace

namespace {


// How many of the shipped sources gcc takes, as they stand, must still be
// taken after write-back.
const size_t kSourcesFailingAtMost = 2;


// Sources judged as they stand and written back; none when gcc did not
// judge them.
std::optional<writeback::PieceCounts> judgedSources(const SourceSlice& slice) {
    JudgedSources judged = judgeSources(slice);
    if (judged.before.status < 0 || judged.after.status < 0) return std::nullopt;
    writeback::PieceCounts counts;
    counts.accepted = judged.writtenPaths.size();
    for (const std::string& path : judged.writtenPaths) {
        if (!blames(judged.after, path)) ++counts.passed;
        else counts.failures += path + ":\n" + writeback::messagesAbout(judged.after, path, 600);
    }
    return counts;
}

// Every kSourceSlices-th source from the slice's own on, its counts judged
// once per build of this program and sources.
std::optional<writeback::PieceCounts> sourceSliceCounts(size_t slice) {
    SourceSlice mine = sourceSlice(slice);
    return writeback::pieceCounts(mine.inputs, {"gcc"}, [&] { return judgedSources(mine); });
}

class CSourcesShipped : public testing::TestWithParam<size_t> {};

TEST_P(CSourcesShipped, SliceIsJudgedAsItStandsAndWrittenBack) {
    std::optional<writeback::PieceCounts> counts = sourceSliceCounts(GetParam());
    ASSERT_TRUE(counts) << "gcc did not judge the slice";
    std::printf("shipped C sources accepted written back: %zu of %zu\n", counts->passed, counts->accepted);
}

INSTANTIATE_TEST_SUITE_P(Shipped, CSourcesShipped, testing::Range<size_t>(0, kSourceSlices),
                         [](const testing::TestParamInfo<size_t>& info) { return "Slice" + std::to_string(info.param); });

// Each slice's counts are read as its test left them, or judged here when
// it has not run.
TEST(CSourcesWriteBack, ShippedSourcesGccAcceptsAreAcceptedWrittenBack) {
    ASSERT_GT(shippedCSourcePaths().size(), 40u);
    size_t accepted = 0, passed = 0;
    std::string failures;
    for (size_t slice = 0; slice < kSourceSlices; ++slice) {
        std::optional<writeback::PieceCounts> counts = sourceSliceCounts(slice);
        ASSERT_TRUE(counts) << "gcc did not judge slice " << slice;
        accepted += counts->accepted;
        passed += counts->passed;
        failures += counts->failures;
    }
    ASSERT_GE(accepted, 30u);
    std::printf("shipped C sources accepted written back: %zu of %zu\n", passed, accepted);
    EXPECT_LE(accepted - passed, kSourcesFailingAtMost) << failures;
}

}  // namespace

namespace {

// Every header of GCC 12's bits folder that g++ takes alone (through a
// file that includes it, as C++17) is taken after write-back at the rate
// stated here; below it the test fails. Written back, no line of the
// source is repeated: the lines that hold only a macro ("_GLIBCXX_BEGIN_
// NAMESPACE_VERSION") and the includes are the source's, as many times.
const size_t kBitsPassingAtLeast = 82;

std::string trimmed(const std::string& line) {
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end + 1 - begin);
}

// A line that holds one word of capitals, digits and underscores, a ";"
// after it allowed (the writer ends a statement so).
bool isMacroOnlyLine(const std::string& line) {
    std::string text = trimmed(line);
    if (!text.empty() && text.back() == ';') text.pop_back();
    if (text.size() < 2 || (text[0] != '_' && !(text[0] >= 'A' && text[0] <= 'Z'))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The macro-only lines and the included files of a text, each counted:
// "# include <x>" names x as "#include <x>" does.
std::map<std::string, int> repeatableLines(const std::string& text) {
    std::map<std::string, int> counted;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string code = trimmed(line);
        if (isMacroOnlyLine(code)) {
            if (code.back() == ';') code.pop_back();
            ++counted[code];
            continue;
        }
        if (code.empty() || code[0] != '#') continue;
        size_t word = code.find_first_not_of(" \t", 1);
        if (word == std::string::npos || code.compare(word, 7, "include") != 0) continue;
        // The file's name, without a comment after it.
        std::string target = trimmed(code.substr(word + 7));
        size_t close = target.find(target.empty() || target[0] != '<' ? '"' : '>', 1);
        ++counted["#include " + target.substr(0, close == std::string::npos ? std::string::npos : close + 1)];
    }
    return counted;
}

std::string countsText(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [line, count] : counts) text += "  " + line + " x" + std::to_string(count) + "\n";
    return text;
}

// The lines a written header repeats or loses of those its source holds
// once each; empty when none.
std::string repeatedOrLostLines(const std::string& header, const std::string& writtenText) {
    std::map<std::string, int> source = repeatableLines(writeback::readFile(kBitsFolder + header));
    // A written line that wraps before a macro ("... )\n
    // _GLIBCXX_NOTHROW;") is no line of the source.
    std::map<std::string, int> written;
    for (const auto& [line, count] : repeatableLines(writtenText))
        if (source.count(line) || line.rfind("#include", 0) == 0) written[line] = count;
    if (source == written) return std::string();
    return header + ": source\n" + countsText(source) + "written\n" + countsText(written);
}

// Every kBitsBatches-th header from the batch's own on, judged as it
// stands and written back; none when g++ did not judge it.
std::optional<writeback::PieceCounts> judgedBitsBatch(size_t index) {
    BitsBatch batch = judgedBitsHeaders(index);
    if (batch.before.status < 0 || (!batch.accepted.empty() && batch.after.status < 0)) return std::nullopt;
    writeback::PieceCounts counts;
    counts.accepted = batch.accepted.size();
    for (size_t i = 0; i < batch.accepted.size(); ++i) {
        const std::string& header = batch.accepted[i];
        if (!blames(batch.after, batch.writtenMains[i])) ++counts.passed;
        else if (counts.failures.size() < 8000)
            counts.failures += header + ":\n" + writeback::messagesAbout(batch.after, "written/" + header, 400);
        // No line of the source is repeated, none of these lost.
        std::string fault = repeatedOrLostLines(header, batch.written[2 * i].text);
        if (!fault.empty()) counts.addFault(fault);
    }
    return counts;
}

// A batch's counts, judged once per build of this program and headers.
std::optional<writeback::PieceCounts> bitsBatchCounts(size_t index) {
    std::string inputs = "bits headers, batch " + std::to_string(index) + " of " + std::to_string(kBitsBatches);
    for (const std::string& header : bitsHeaders())
        inputs += "\n" + header + " " + writeback::digest(writeback::readFile(kBitsFolder + header));
    return writeback::pieceCounts(inputs, {"g++"}, [&] { return judgedBitsBatch(index); });
}

class CppHeadersBits : public testing::TestWithParam<size_t> {};

TEST_P(CppHeadersBits, BatchIsJudgedWrittenBackWithNoLineRepeated) {
    std::optional<writeback::PieceCounts> counts = bitsBatchCounts(GetParam());
    ASSERT_TRUE(counts) << "g++ did not judge the batch";
    writeback::reportFaults(*counts);
    std::printf("bits headers accepted written back: %zu of %zu\n", counts->passed, counts->accepted);
}

INSTANTIATE_TEST_SUITE_P(Bits, CppHeadersBits, testing::Range<size_t>(0, kBitsBatches),
                         [](const testing::TestParamInfo<size_t>& info) { return "Batch" + std::to_string(info.param); });

// Each batch's counts are read as its test left them, or judged here when
// it has not run.
TEST(CppHeadersWriteBack, BitsHeadersGxxAcceptsAloneAreAcceptedWrittenBackAtTheStatedRate) {
    ASSERT_GT(bitsHeaders().size(), 100u) << kBitsFolder;
    size_t accepted = 0, passed = 0;
    std::string failures;
    for (size_t i = 0; i < kBitsBatches; ++i) {
        std::optional<writeback::PieceCounts> counts = bitsBatchCounts(i);
        ASSERT_TRUE(counts) << "g++ did not judge batch " << i;
        accepted += counts->accepted;
        passed += counts->passed;
        if (failures.size() < 8000) failures += counts->failures;
    }
    ASSERT_GT(accepted, 80u);
    std::printf("bits headers accepted written back: %zu of %zu\n", passed, accepted);
    EXPECT_GE(passed, kBitsPassingAtLeast) << failures;
}

}  // namespace

}  // namespace WriteBackCorpusTestLocal

// The C and C++ writers keep what a source means: every file of the
// write-back corpora that the compiler takes as it stands and written
// back preprocesses (`gcc -E -P`, `g++ -E -P`, the corpus's own options) to
// the same tokens both ways, layout aside (TokenStream.h): the headers of
// /usr/include in their batches as C, the top-level ones as C++, GCC 12's
// bits headers as C++ and the C sources packages ship. Each corpus is
// judged in the pieces its write-back test is judged in, a test each, from
// the compilers' verdicts those tests keep; a last test sums the pieces and
// fails on any file whose tokens differ unless listed below with why.
//
// The writer groups a function's expressions by their operands' kinds and
// braces a body that is itself a control statement: a C file whose tokens
// differ in those parentheses and braces alone is judged by the code gcc
// makes of it both ways (every function kept), and counted apart.
//
// The original and the written text are preprocessed alike: each copied to
// the same path below a folder of its own, beside the same sibling headers,
// so only the writer's bytes differ. `__FILE__` names the source's own path
// in both (-fmacro-prefix-map). A line number is layout: `__LINE__` is one
// fixed number in both runs, so an `assert` on another line than its
// source's expands to the same tokens, as does anything else built from it.
// `__DATE__` and `__TIME__` are fixed by SOURCE_DATE_EPOCH.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "CompilerProper.h"
#include "TokenStream.h"
#include "codemodel/WrittenTokens.h"
#include "WriteBackCorpora.h"

namespace {

using namespace corpora;

// Files whose tokens differ written back, each with why the difference is
// harmless.
const std::map<std::string, std::string> kListed = {};

// How a corpus's files are preprocessed: the compiler, with the options
// its write-back test compiles them with.
struct Preprocessing {
    std::string compiler;
    std::vector<std::string> options;
};

Preprocessing asCpp() { return {"g++", {"-std=c++17", "-x", "c++"}}; }

// A file of a corpus: where it stands (absolute), its text as it stands
// and written back, and the headers beside it that it includes.
struct ComparedFile {
    std::string name;  // as listed: the corpus, then the file
    std::string path;
    std::string original;
    std::string written;
    std::vector<SourceFile> siblings;  // below the file's folder
};

// The file's text copied to its path below root, with its siblings; the
// copy's path.
std::string copyBelow(const std::string& root, const ComparedFile& file, const std::string& text) {
    fs::path copy = fs::path(root + file.path);
    fs::create_directories(copy.parent_path());
    for (const SourceFile& sibling : file.siblings) TempDir::write((copy.parent_path() / sibling.path).string(), sibling.text);
    TempDir::write(copy.string(), text);
    return copy.string();
}

// What the compiler makes of the copy below root: with "-E -P" its tokens,
// with "-S" its assembly; the file's own path in `__FILE__`, one line
// number. Empty when the compiler failed.
// The compiler proper runs without its driver (CompilerProper.h): a
// piece preprocesses each of its files twice, and the driver's process
// would cost a fifth of that again.
std::optional<std::string> compiled(const Preprocessing& how, const std::string& root, const std::string& copy,
                                    const std::vector<std::string>& mode) {
    std::vector<std::string> arguments = mode;
    arguments.insert(arguments.end(), {"-D__LINE__=1", "-fmacro-prefix-map=" + compilerproper::kRootStandIn + "="});
    arguments.insert(arguments.end(), how.options.begin(), how.options.end());
    ProgramResult result = compilerproper::compilerFor(how.compiler, arguments)
                               .run(root, copy, {"SOURCE_DATE_EPOCH=0"}, ProgramErrors::discarded);
    if (!result.ok()) return std::nullopt;
    return result.output;
}

// The code gcc makes of a C file, every function kept, without the line
// that names the file. A header is compiled as C too: named by its suffix,
// gcc would write a precompiled header into the working folder and no code
// at all, and every header would compare the same.
std::optional<std::string> assembly(const Preprocessing& how, const std::string& root, const std::string& copy) {
    std::optional<std::string> code = compiled(
        how, root, copy, {"-x", "c", "-S", "-o", "-", "-O0", "-g0", "-w", "-fkeep-static-functions", "-fkeep-inline-functions"});
    if (!code) return code;
    std::stringstream lines(*code);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\t.file", 0) != 0) kept += line + "\n";
    return kept;
}

// How a file compares written back: equal tokens, the same code by gcc's
// judgement, or where the tokens part.
struct Judged {
    bool sameCode = false;
    std::string difference;  // empty when the tokens or the code are equal
};

// A C file whose tokens differ only in the grouping the
// writer adds (parentheses by the operands' kinds, braces around a body
// that is itself a control statement) is judged by gcc instead: the same
// code both ways is the same program.
Judged judgedFile(const Preprocessing& how, const ComparedFile& file) {
    TempDir dir;
    std::string originalCopy = copyBelow(dir / "original", file, file.original);
    std::string writtenCopy = copyBelow(dir / "written", file, file.written);
    std::optional<std::string> original = compiled(how, dir / "original", originalCopy, {"-E", "-P"});
    std::optional<std::string> written = compiled(how, dir / "written", writtenCopy, {"-E", "-P"});
    if (!original) return {false, "the source did not preprocess\n"};
    if (!written) return {false, "the written text did not preprocess\n"};
    std::vector<std::string> originalTokens = tokenstream::lex(*original), writtenTokens = tokenstream::lex(*written);
    std::string difference = tokenstream::firstDifference(originalTokens, writtenTokens);
    if (difference.empty() || how.compiler != "gcc" ||
        codemodel::withoutGrouping(originalTokens) != codemodel::withoutGrouping(writtenTokens))
        return {false, difference};
    std::optional<std::string> originalCode = assembly(how, dir / "original", originalCopy);
    std::optional<std::string> writtenCode = assembly(how, dir / "written", writtenCopy);
    if (originalCode && writtenCode && *originalCode == *writtenCode) return {true, std::string()};
    return {false, "the grouping alone differs, but so does gcc's code: " + difference};
}

// Compares a piece's files on two threads: passed counts the files whose
// tokens are equal, failures names those of the same code (a line each),
// and a difference is kept as a fault named by its file ("name\n" then
// where the tokens part).
writeback::PieceCounts comparedPiece(const Preprocessing& how, const std::vector<ComparedFile>& files) {
    std::vector<Judged> judged(files.size());
    onTwoThreads(files.size(), [&](size_t i) { judged[i] = judgedFile(how, files[i]); });
    writeback::PieceCounts counts;
    counts.accepted = files.size();
    for (size_t i = 0; i < files.size(); ++i) {
        if (judged[i].sameCode) counts.failures += files[i].name + "\n";
        else if (judged[i].difference.empty()) ++counts.passed;
        else counts.addFault(files[i].name + "\n" + judged[i].difference);
    }
    return counts;
}

std::string nameOf(const std::string& fault) { return fault.substr(0, fault.find('\n')); }

size_t sameCodeOf(const writeback::PieceCounts& counts) {
    return static_cast<size_t>(std::count(counts.failures.begin(), counts.failures.end(), '\n'));
}

std::vector<std::string> faultsOf(const writeback::PieceCounts& counts) {
    std::vector<std::string> faults;
    std::stringstream in(counts.faults);
    for (std::string fault; std::getline(in, fault, writeback::PieceCounts::kFaultEnd);) faults.push_back(fault);
    return faults;
}

// A piece's differences not listed fail its test.
void expectOnlyListed(const std::optional<writeback::PieceCounts>& counts) {
    ASSERT_TRUE(counts) << "the compiler did not judge the piece";
    for (const std::string& fault : faultsOf(*counts))
        EXPECT_EQ(kListed.count(nameOf(fault)), 1u) << "tokens differ written back: " << fault;
    std::printf("files compared: %zu, tokens equal: %zu, the same code: %zu\n", counts->accepted, counts->passed,
                sameCodeOf(*counts));
}

// Sources whose preprocessed or compiled form shows what the compiler
// proper is told: its own path and name, the time and date, the include
// search of the system's and the folder's headers, the language and
// standard, a pragma kept, and an error.
struct ProperCase {
    const char* name;  // below the root
    const char* text;
};

const ProperCase kProperCases[] = {
    {"usr/include/deep/named.h",
     "const char* f = __FILE__; const char* b = __BASE_FILE__; const char* s = __FILE_NAME__;\n"
     "const char* t = __DATE__ \" \" __TIME__; int l = __LINE__; int d = __INCLUDE_LEVEL__;\n"},
    {"usr/include/sys.h", "#include <stdio.h>\n#include \"sibling.h\"\nint n = SIBLING; size_t z;\n"},
    {"usr/include/lang.h",
     "#ifdef __cplusplus\nlong v = __cplusplus;\n#else\nlong v = __STDC_VERSION__;\n#endif\n"
     "#ifdef _GNU_SOURCE\nint gnu;\n#endif\n#pragma pack(push, 1)\nstruct p { char c; int i; };\n#pragma pack(pop)\n"},
    {"src/unit.c", "static int twice(int x) { return 2 * x; }\nint use(void) { return twice(__LINE__); }\n"},
    {"usr/include/broken.h", "#error broken here\n"},
};

// The compiler proper run without its driver makes the same bytes, and
// fails alike, as the driver: preprocessed as C and C++ with the corpora's
// options, and compiled to assembly.
TEST(CompilerProper, RunsTheFileAsItsDriverDoes) {
    TempDir dir;
    TempDir::write(dir / "sibling.h", "#define SIBLING 3\n");
    const std::vector<std::vector<std::string>> modes = {
        {"gcc", "-E", "-P", "-iquote", dir.path()},
        {"g++", "-E", "-P", "-iquote", dir.path(), "-std=c++17", "-x", "c++"},
        {"gcc", "-x", "c", "-S", "-o", "-", "-O0", "-g0", "-w", "-fkeep-static-functions", "-iquote", dir.path()},
    };
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> arguments(mode.begin() + 1, mode.end());
        arguments.insert(arguments.end(), {"-D__LINE__=1", "-fmacro-prefix-map=" + compilerproper::kRootStandIn + "="});
        compilerproper::CompilerProper compiler(mode[0], arguments);
        for (const ProperCase& source : kProperCases) {
            std::string root = dir / "root", file = root + "/" + source.name;
            fs::create_directories(fs::path(file).parent_path());
            TempDir::write(file, source.text);
            SCOPED_TRACE(mode[0] + " " + mode[1] + " " + source.name);
            std::optional<compilerproper::Template> plan = compiler.plan(root, file);
            ASSERT_TRUE(plan) << "the driver's plan was not understood";
            EXPECT_EQ(plan->command[0].find("/cc1"), plan->command[0].rfind('/')) << plan->command[0];
            std::vector<std::string> epoch{"SOURCE_DATE_EPOCH=0"};
            ProgramResult byDriver = runProgram(compiler.driverCommand(root, file), ProgramErrors::merged, epoch);
            ProgramResult direct = compiler.run(root, file, epoch, ProgramErrors::merged);
            EXPECT_EQ(direct.ok(), byDriver.ok());
            bool broken = std::string(source.name) == "usr/include/broken.h";
            EXPECT_EQ(byDriver.ok(), !broken) << byDriver.output;
            // The driver adds its own name before an error.
            if (!broken) EXPECT_EQ(direct.output, byDriver.output);
            else EXPECT_NE(direct.output.find("broken here"), std::string::npos) << direct.output;
        }
    }
}

std::string pieceName(const testing::TestParamInfo<size_t>& info) { return "Piece" + std::to_string(info.param); }

// Every header below /usr/include, in the pieces of its write-back test:
// those gcc takes as they stand and written back beside their folder's.
std::optional<writeback::PieceCounts> headerTokens(size_t index) {
    std::vector<HeaderBatch> batches = headerBatches();
    std::vector<size_t> piece = headerPieces(batches)[index];
    std::string inputs = "header tokens, piece " + std::to_string(index);
    for (size_t batch : piece)
        for (const std::string& header : batches[batch].headers)
            inputs += "\n" + header + " " + writeback::digest(writeback::readFile("/usr/include/" + header));
    return writeback::pieceCounts(inputs, {"gcc"}, [&]() -> std::optional<writeback::PieceCounts> {
        WrittenPiece written;
        if (!judgeWrittenPiece(batches, piece, written)) return std::nullopt;
        writeback::PieceCounts counts;
        for (const WrittenBatch& job : written.jobs) {
            std::vector<ComparedFile> files;
            for (size_t i = 0; i < job.accepted.size(); ++i) {
                if (blames(job.after, job.mains[i])) continue;
                const std::string& header = job.accepted[i];
                auto text = std::find_if(job.siblings->begin(), job.siblings->end(),
                                         [&](const SourceFile& file) { return file.path == "written/" + header; });
                if (text == job.siblings->end()) continue;
                files.push_back({"header " + header, "/usr/include/" + header, writeback::readFile("/usr/include/" + header),
                                 text->text, {}});
            }
            writeback::PieceCounts part = comparedPiece({"gcc", {"-iquote", "/usr/include/" + job.batch->folder}}, files);
            counts.accepted += part.accepted;
            counts.passed += part.passed;
            counts.failures += part.failures;
            counts.faults += part.faults;
        }
        return counts;
    });
}

class CHeaderTokens : public testing::TestWithParam<size_t> {};

TEST_P(CHeaderTokens, AcceptedHeadersOfThePieceKeepTheirTokensWrittenBack) { expectOnlyListed(headerTokens(GetParam())); }

INSTANTIATE_TEST_SUITE_P(EveryHeader, CHeaderTokens, testing::Range<size_t>(0, kHeaderPieces), pieceName);

// The top-level headers that g++ takes as C++, as they stand and written
// back, in the slices of their write-back test.
std::optional<writeback::PieceCounts> topLevelTokens(size_t slice) {
    std::vector<std::string> headers = topLevelSlice(slice);
    std::string inputs = "top-level header tokens as C++, slice " + std::to_string(slice);
    for (const std::string& header : headers)
        inputs += "\n" + header + " " + writeback::digest(writeback::readFile("/usr/include/" + header));
    return writeback::pieceCounts(inputs, {"gcc", "g++"}, [&]() -> std::optional<writeback::PieceCounts> {
        std::vector<std::string> cpp = acceptedAsCpp(acceptedHeaders(headers));
        WrittenHeaders written = writeBackHeaders(cpp);
        Verdict after = writtenAsCppVerdict(written);
        if (after.status < 0) return std::nullopt;
        std::vector<ComparedFile> files;
        for (size_t i = 0; i < cpp.size(); ++i)
            if (!blames(after, written.mains[i]))
                files.push_back({"top-level as C++ " + cpp[i], "/usr/include/" + cpp[i],
                                 writeback::readFile("/usr/include/" + cpp[i]), written.files[2 * i].text, {}});
        return comparedPiece(asCpp(), files);
    });
}

class CppTopLevelTokens : public testing::TestWithParam<size_t> {};

TEST_P(CppTopLevelTokens, AcceptedHeadersOfTheSliceKeepTheirTokensWrittenBack) { expectOnlyListed(topLevelTokens(GetParam())); }

INSTANTIATE_TEST_SUITE_P(TopLevel, CppTopLevelTokens, testing::Range<size_t>(0, kTopLevelSlices), pieceName);

// GCC 12's bits headers that g++ takes alone, as they stand and written
// back, in the batches of their write-back test.
std::optional<writeback::PieceCounts> bitsTokens(size_t index) {
    std::string inputs = "bits header tokens, batch " + std::to_string(index);
    for (const std::string& header : bitsHeaders())
        inputs += "\n" + header + " " + writeback::digest(writeback::readFile(kBitsFolder + header));
    return writeback::pieceCounts(inputs, {"g++"}, [&]() -> std::optional<writeback::PieceCounts> {
        BitsBatch batch = judgedBitsHeaders(index);
        if (batch.before.status < 0 || (!batch.accepted.empty() && batch.after.status < 0)) return std::nullopt;
        std::vector<ComparedFile> files;
        for (size_t i = 0; i < batch.accepted.size(); ++i)
            if (!blames(batch.after, batch.writtenMains[i]))
                files.push_back({"bits " + batch.accepted[i], kBitsFolder + batch.accepted[i],
                                 writeback::readFile(kBitsFolder + batch.accepted[i]), batch.written[2 * i].text, {}});
        return comparedPiece(asCpp(), files);
    });
}

class CppBitsTokens : public testing::TestWithParam<size_t> {};

TEST_P(CppBitsTokens, AcceptedHeadersOfTheBatchKeepTheirTokensWrittenBack) { expectOnlyListed(bitsTokens(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Bits, CppBitsTokens, testing::Range<size_t>(0, kBitsBatches), pieceName);

// The C sources packages ship that gcc takes as they stand and written
// back, with their folders' headers, in the slices of their write-back
// test. A packed source stands where it would unpacked.
std::optional<writeback::PieceCounts> shippedTokens(size_t index) {
    SourceSlice slice = sourceSlice(index);
    return writeback::pieceCounts("tokens of " + slice.inputs, {"gcc"}, [&]() -> std::optional<writeback::PieceCounts> {
        JudgedSources judged = judgeSources(slice);
        if (judged.before.status < 0 || judged.after.status < 0) return std::nullopt;
        std::vector<ComparedFile> files;
        for (size_t i = 0; i < judged.writtenPaths.size(); ++i) {
            if (blames(judged.after, judged.writtenPaths[i])) continue;
            const CSource& source = slice.sources[judged.writtenSources[i]];
            std::string path = "/" + source.name;
            std::replace(path.begin(), path.end(), '@', '/');
            files.push_back({"shipped " + path, path, source.text, judged.writtenTexts[i], source.siblings});
        }
        return comparedPiece({"gcc", {"-I/usr/include/libxml2"}}, files);
    });
}

class CShippedTokens : public testing::TestWithParam<size_t> {};

TEST_P(CShippedTokens, AcceptedSourcesOfTheSliceKeepTheirTokensWrittenBack) { expectOnlyListed(shippedTokens(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Shipped, CShippedTokens, testing::Range<size_t>(0, kSourceSlices), pieceName);

// Every piece summed: how many files were compared, how many keep their
// tokens, how many gcc makes the same code of, and how many differ, each
// listed; a listed file that no longer differs is taken off the list. The
// pieces' counts are read as their tests left them, or made here when they
// have not run.
TEST(TokenCorpus, EveryAcceptedFileKeepsItsTokensWrittenBackButTheListedOnes) {
    std::vector<std::optional<writeback::PieceCounts>> pieces;
    for (size_t i = 0; i < kHeaderPieces; ++i) pieces.push_back(headerTokens(i));
    for (size_t i = 0; i < kTopLevelSlices; ++i) pieces.push_back(topLevelTokens(i));
    for (size_t i = 0; i < kBitsBatches; ++i) pieces.push_back(bitsTokens(i));
    for (size_t i = 0; i < kSourceSlices; ++i) pieces.push_back(shippedTokens(i));
    size_t compared = 0, equal = 0, sameCode = 0;
    std::set<std::string> differing;
    for (size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_TRUE(pieces[i]) << "the compiler did not judge piece " << i;
        compared += pieces[i]->accepted;
        equal += pieces[i]->passed;
        sameCode += sameCodeOf(*pieces[i]);
        for (const std::string& fault : faultsOf(*pieces[i])) {
            differing.insert(nameOf(fault));
            EXPECT_EQ(kListed.count(nameOf(fault)), 1u) << "tokens differ written back: " << fault;
        }
    }
    for (const auto& [name, why] : kListed) EXPECT_EQ(differing.count(name), 1u) << name << " is listed but keeps its tokens";
    std::printf("files compared: %zu, tokens equal: %zu, the same code: %zu, differing: %zu (listed %zu)\n", compared, equal,
                sameCode, differing.size(), kListed.size());
    EXPECT_GT(compared, 2000u);
    EXPECT_EQ(compared, equal + sameCode + differing.size());
}

}  // namespace

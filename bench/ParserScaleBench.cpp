// Parse time and heap per MB as one file grows: a generated Visual Basic
// module, an object-definition file and a C file; the real headers of
// /usr/include joined into one C file and one C++ file (the C++ library's
// headers first); and one Java class and one C# class of one-line methods.
// Each text of 1, 2, 4, 8, 16 and 32 MB (or the sizes given) is tokenized and
// parsed into its model as opening it in the workbench does. A parser whose
// work is linear in its input keeps its time per MB flat; the last column of
// each language is its largest time per MB over its smallest (the aim is at
// most 1.5), and of the heap per MB likewise. Where ctags reads the
// language, it indexes the same text in the same run, as a whole process,
// and its time over ours is shown beside ours. A text of more tokens than
// one token array holds (16,777,215: some 38 MB of this Visual Basic, 36 MB
// of these object definitions) is refused by the tokenizer: "no tokens".
// Each size is measured in a process of its own, the program started
// again: the pools keep the blocks of one tree for the next, and pages an
// earlier size left resident do not count as growth, so sizes measured one
// after another in one process showed the second size a third below the
// first in resident growth per MB.
//   build/bench/ParserScaleBench [vb|tavrel|c|cfuncs|cheaders|cppheaders|java|cs...] [megabytes...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "GeneratedUnits.h"
#include "TokenRoundTrip.h"
#include "codemodel/ObjectFileC.h"
#include "langs/c/ParserC.h"
#include "langs/tavrel/ParserTavrel.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/TokenizerVB.h"
#include "memory/GlobalMemory.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerTavrel.h"

namespace {

struct Language {
    const char* name;
    const char* title;
    const char* tokenizer;
    const char* parser;
    std::string (*text)(double megabytes);
    const char* ctagsLanguage;  // null where ctags is no peer
};

// A procedure of a module with the CR LF line ends Visual Basic writes.
std::string vbUnit(int i) { return units::vbProcedure(i, "\r\n"); }

// A structure and a function over it.
std::string cUnit(int i) {
    std::string n = std::to_string(i);
    return "struct Node" + n + " { int value; struct Node" + n + " *next; const char *name; };\n"
           "static int walk" + n + "(struct Node" + n + " *node, int limit) {\n"
           "    int total = 0;\n"
           "    for (int k = 0; node && k < limit; ++k) {\n"
           "        if (node->value > 10) total += node->value * 2;\n"
           "        else total -= k;\n"
           "        node = node->next;\n"
           "    }\n"
           "    return total;\n"
           "}\n\n";
}

size_t bytesOf(double megabytes) { return static_cast<size_t>(megabytes * (1 << 20)); }

template <typename Unit>
std::string repeated(double megabytes, Unit unit) {
    std::string text;
    size_t bytes = bytesOf(megabytes);
    text.reserve(bytes + 1024);
    for (int i = 0; text.size() < bytes; ++i) text += unit(i);
    return text;
}

std::string vbText(double megabytes) { return repeated(megabytes, vbUnit); }
std::string tavrelText(double megabytes) { return repeated(megabytes, units::tavrelRecord); }
std::string cText(double megabytes) { return repeated(megabytes, cUnit); }

// A function over the one structure of the file, made from one pattern.
std::string cFunctionUnit(int i) {
    return "static int walk" + std::to_string(i) + "(const struct node* p, int limit)\n"
           "{\n"
           "    int total = 0;\n"
           "    for (int i = 0; p && i < limit; ++i, p = p->next) {\n"
           "        if (p->value % " + std::to_string(i % 13 + 2) + " == 0) total += p->value;\n"
           "        else total -= i;\n"
           "    }\n"
           "    return total;\n"
           "}\n\n";
}

std::string cFunctionsText(double megabytes) {
    return "#include <stddef.h>\nstruct node { struct node* next; int value; };\n" +
           repeated(megabytes, cFunctionUnit);
}

// The files of the folder whose names pass the filter, in name order,
// folders walked depth first.
void gatherFiles(const std::filesystem::path& folder, bool (*wanted)(const std::filesystem::path&),
                 std::vector<std::filesystem::path>& files) {
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (entry.is_symlink(error)) continue;
        if (entry.is_directory(error))
            gatherFiles(entry.path(), wanted, files);
        else if (entry.is_regular_file(error) && wanted(entry.path()))
            files.push_back(entry.path());
    }
}

// The files joined up to the size, cut after a whole line: the text a user
// gets by concatenating them.
std::string joinedFiles(const std::vector<std::filesystem::path>& files, double megabytes) {
    std::string text;
    size_t bytes = bytesOf(megabytes);
    for (const auto& file : files) {
        if (text.size() >= bytes) break;
        std::ifstream in(file, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        text += '\n';
    }
    if (text.size() > bytes) text.resize(text.rfind('\n', bytes) + 1);
    return text;
}

bool isCHeader(const std::filesystem::path& file) {
    return file.extension() == ".h" && file.string().find("/c++/") == std::string::npos;
}

bool isCppHeader(const std::filesystem::path& file) {
    return file.string().find("/c++/") != std::string::npos || file.extension() == ".hpp";
}

const std::vector<std::filesystem::path>& headers(bool (*wanted)(const std::filesystem::path&)) {
    static std::vector<std::filesystem::path> s_c, s_cpp;
    std::vector<std::filesystem::path>& files = wanted == isCHeader ? s_c : s_cpp;
    if (files.empty()) gatherFiles("/usr/include", wanted, files);
    return files;
}

std::string cHeadersText(double megabytes) { return joinedFiles(headers(isCHeader), megabytes); }

// The C++ library's headers, then the rest of the C++ headers and, for
// larger sizes, the C headers, which C++ reads too.
std::string cppHeadersText(double megabytes) {
    std::string text = joinedFiles(headers(isCppHeader), megabytes);
    if (text.size() < bytesOf(megabytes)) text += joinedFiles(headers(isCHeader), megabytes - text.size() / double(1 << 20));
    return text;
}

// One class of one-line methods, as long as the size asks.
std::string longClassText(double megabytes, const char* language) {
    int count = static_cast<int>(bytesOf(megabytes) / units::oneLineMethod(500000).size());
    return units::longClass(count, language);
}

std::string javaText(double megabytes) { return longClassText(megabytes, "java"); }
std::string csText(double megabytes) { return longClassText(megabytes, "cs"); }

constexpr double kNoTokens = -1;
constexpr double kNoTree = -2;

// The text tokenized as opening the file does; null with the tokenizer's
// message when it refused the text (more tokens than an array holds, or
// no room in the heap for them).
SmartObject<TokenizeObject> tokenize(const Language& language, const std::string& text, std::string* refusal) {
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(language.tokenizer));
    return roundtrip::tokenize(tokenizer, text, refusal);
}

// The process's processor time in milliseconds: on a busy machine the
// wall time of one parse says little.
double processorMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds to tokenize and parse the text (the processor's in
// processor); kNoTokens when the text could not be tokenized (why in
// refusal), kNoTree when no tree came out.
double parseMillis(const Language& language, const std::string& text, std::string* refusal,
                   double* processor = nullptr) {
    double processorStart = processorMillis();
    auto start = bench::Clock::now();
    SmartObject<TokenizeObject> tokenized = tokenize(language, text, refusal);
    if (!tokenized) return kNoTokens;
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(language.parser));
    if (!parser) return kNoTree;
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("generated");
    SmartObject<Object> root = parser->parse();
    double millis = bench::millisSince(start);
    if (processor) *processor = processorMillis() - processorStart;
    return root ? millis : kNoTree;
}

// Peak resident kilobytes of the process since the last reset, from
// /proc/self/status; the allocations of the standard library count here,
// which the heap's own counters leave out.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Milliseconds ctags takes, as a whole process, to index the text as the
// language; -1 when it could not run.
double ctagsMillis(const Language& language, const std::string& text) {
    std::string path = std::filesystem::temp_directory_path() / ("ParserScaleBench-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << text;
    auto start = bench::Clock::now();
    int status = bench::runPeer({"ctags", std::string("--language-force=") + language.ctagsLanguage, "-f", "-", path},
                                {"/dev/null", nullptr, true});
    double millis = bench::millisSince(start);
    std::filesystem::remove(path);
    return status == 0 ? millis : -1;
}

struct Spread {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double ratio() const {
        if (values.empty()) return 0;
        auto [least, most] = std::minmax_element(values.begin(), values.end());
        return *least > 0 ? *most / *least : 0.0;
    }
};

// One size's figures per MB.
struct PerMegabyte {
    double wall = 0;
    double processor = 0;
    double resident = 0;
};

// Parses the text of the size and prints its line; false when there was no
// tree to measure.
bool measure(const Language& language, double megabytes, PerMegabyte* measured) {
    std::string refusal;
    std::string text = language.text(megabytes);
    double actual = text.size() / double(1 << 20);
    double processor = 0;
    resetPeakResident();
    long residentBefore = peakResidentKilobytes();
    double millis = parseMillis(language, text, &refusal, &processor);
    double resident = (peakResidentKilobytes() - residentBefore) / 1024.0;
    if (millis == kNoTokens) {
        std::printf("  %g MB: no tokens (%s; an array holds %u)", megabytes, refusal.c_str(),
                    static_cast<unsigned>(TokenArray::kMaxCapacity));
        return false;
    }
    if (millis < 0) {
        std::printf("  %g MB: no tree (the heap holds %d MB at most)", megabytes,
                    static_cast<int>(globalMemory().getSize() >> 20));
        return false;
    }
    *measured = {millis / actual, processor / actual, resident / actual};
    // The area reached counts the room that aligned pool blocks leave
    // between them, which the peak of what is held does not. The resident
    // growth is the peak over the parse less what the process held before
    // it.
    std::printf("\n  %.2f MB: %.0f ms (%.0f ms/MB, processor %.0f ms/MB, heap peak %d MB, area reached %u MB, "
                "resident growth %.0f MB = %.1f MB/MB)",
                actual, millis, millis / actual, processor / actual, globalMemory().getPeakAllocSize() >> 20,
                globalMemory().getCommitSize() >> 20, resident, resident / actual);
    if (language.ctagsLanguage) {
        double peer = ctagsMillis(language, text);
        if (peer > 0) std::printf(" ctags %.0f ms, ratio ctags/ours %.2f", peer, peer / millis);
    }
    return true;
}

// The size measured in a process of its own, this program started again
// with kOwnProcessFlag, the language and the size: it prints its line and
// passes its figures back through a pipe. In this process when the program
// cannot be started again.
bool measureApart(const Language& language, double megabytes, PerMegabyte* measured) {
    std::fflush(stdout);
    std::string self = bench::ownProgram();
    int channel[2];
    if (self.empty() || pipe(channel) != 0) return measure(language, megabytes, measured);
    char size[32];
    std::snprintf(size, sizeof size, "%.17g", megabytes);
    std::string arguments[] = {self, bench::kOwnProcessFlag, language.name, size, std::to_string(channel[1])};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                    arguments[4].data(), nullptr};
    pid_t child = -1;
    bool started = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) == 0;
    close(channel[1]);
    ssize_t got = started ? read(channel[0], measured, sizeof *measured) : -1;
    close(channel[0]);
    int status = 0;
    while (started && waitpid(child, &status, 0) < 0) {
    }
    if (!started) return measure(language, megabytes, measured);
    return got == static_cast<ssize_t>(sizeof *measured);
}

// The run of one size in a process of its own: the figures go to the
// descriptor given.
int measureOwnProcess(const Language& language, double megabytes, int channel) {
    PerMegabyte figures;
    bool made = measure(language, megabytes, &figures);
    std::fflush(stdout);
    if (made && write(channel, &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerTokenizerVBClasses();
    registerParserVBClasses();
    registerParserTavrelClasses();
    registerParserCClasses();
    std::vector<double> sizes;
    std::vector<std::string> chosen;
    bool ownProcess = bench::isOwnProcessRun(argc, argv) && argc == 5;
    for (int i = ownProcess ? 2 : 1; i < argc - (ownProcess ? 1 : 0); ++i) {
        char* end = nullptr;
        double megabytes = std::strtod(argv[i], &end);
        if (end != argv[i] && *end == 0)
            sizes.push_back(megabytes);
        else
            chosen.push_back(argv[i]);
    }
    if (sizes.empty()) sizes = {1, 2, 4, 8, 16, 32};
    const Language languages[] = {
        {"vb", "Visual Basic", "TokenizerVB", "ParserVB", vbText, nullptr},
        {"tavrel", "object definitions", "LineTokenizerTavrel", "ParserTavrel", tavrelText, nullptr},
        {"c", "C", "LineTokenizerC", "ParserMainC", cText, "C"},
        {"cfuncs", "C functions", "LineTokenizerC", "ParserMainC", cFunctionsText, "C"},
        {"cheaders", "C headers", "LineTokenizerC", "ParserMainC", cHeadersText, "C"},
        {"cppheaders", "C++ headers", "LineTokenizerCpp", "ParserMainC", cppHeadersText, "C++"},
        {"java", "Java long class", "LineTokenizerJava", "ParserMainC", javaText, "Java"},
        {"cs", "C# long class", "LineTokenizerCSharp", "ParserMainC", csText, "C#"}};
    for (const Language& language : languages) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), language.name) == chosen.end()) continue;
        Spread perMegabyte, processorPerMegabyte, residentPerMegabyte;
        // The first parse also loads the language's dictionaries and tables.
        std::string refusal;
        parseMillis(language, language.text(1.0 / 16), &refusal);
        if (ownProcess) return measureOwnProcess(language, sizes[0], std::atoi(argv[argc - 1]));
        std::printf("%-20s", language.title);
        for (double megabytes : sizes) {
            PerMegabyte measured;
            if (!measureApart(language, megabytes, &measured)) continue;
            perMegabyte.add(measured.wall);
            processorPerMegabyte.add(measured.processor);
            residentPerMegabyte.add(measured.resident);
        }
        std::printf("\n  | most/least per MB %.2f (processor %.2f, resident growth %.2f)\n", perMegabyte.ratio(),
                    processorPerMegabyte.ratio(), residentPerMegabyte.ratio());
    }
    return 0;
}

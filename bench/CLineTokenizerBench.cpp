// The C line tokenizer against stb_c_lexer (Debian libstb-dev) over the same
// 10 MB of C: the plain-text headers under /usr/include run together, the
// input TokenizerBench writes into the build tree (made here on the first
// run when missing). Each side runs seven times in the same process; the
// medians of processor time and their ratio are printed.
//
// Our side is what the tokenize action does: a new LineTokenizerC, a memory
// file, the line reader and one token array with new-line tokens. stb's
// side lexes the bytes in place, preprocessor lines included, counting
// tokens; it makes no dictionary and keeps no tokens.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/MemoryFile.h"
#include "text/TokenizerCode.h"

// stb_c_lexer's rules: its defaults, but preprocessor lines are lexed like
// the rest instead of being skipped.
#define STB_C_LEX_C_DECIMAL_INTS Y
#define STB_C_LEX_C_HEX_INTS Y
#define STB_C_LEX_C_OCTAL_INTS Y
#define STB_C_LEX_C_DECIMAL_FLOATS Y
#define STB_C_LEX_C99_HEX_FLOATS N
#define STB_C_LEX_C_IDENTIFIERS Y
#define STB_C_LEX_C_DQ_STRINGS Y
#define STB_C_LEX_C_SQ_STRINGS N
#define STB_C_LEX_C_CHARS Y
#define STB_C_LEX_C_COMMENTS Y
#define STB_C_LEX_CPP_COMMENTS Y
#define STB_C_LEX_C_COMPARISONS Y
#define STB_C_LEX_C_LOGICAL Y
#define STB_C_LEX_C_SHIFTS Y
#define STB_C_LEX_C_INCREMENTS Y
#define STB_C_LEX_C_ARROW Y
#define STB_C_LEX_EQUAL_ARROW N
#define STB_C_LEX_C_BITWISEEQ Y
#define STB_C_LEX_C_ARITHEQ Y
#define STB_C_LEX_PARSE_SUFFIXES N
#define STB_C_LEX_DECIMAL_SUFFIXES ""
#define STB_C_LEX_HEX_SUFFIXES ""
#define STB_C_LEX_OCTAL_SUFFIXES ""
#define STB_C_LEX_FLOAT_SUFFIXES ""
#define STB_C_LEX_0_IS_EOF N
#define STB_C_LEX_INTEGERS_AS_DOUBLES N
#define STB_C_LEX_MULTILINE_DSTRINGS N
#define STB_C_LEX_MULTILINE_SSTRINGS N
#define STB_C_LEX_USE_STDLIB Y
#define STB_C_LEX_DOLLAR_IDENTIFIER Y
#define STB_C_LEX_FLOAT_NO_DECIMAL Y
#define STB_C_LEX_DEFINE_ALL_TOKEN_NAMES N
#define STB_C_LEX_DISCARD_PREPROCESSOR N
#define STB_C_LEXER_DEFINITIONS
#define STB_C_LEXER_IMPLEMENTATION
#include <stb/stb_c_lexer.h>

namespace {

constexpr size_t kInputSize = 10u << 20;
constexpr int kRuns = 7;

// Headers with bytes the line reader refuses, or with CR line ends, are
// left out so that both sides see plain text lines.
bool isPlainText(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 8 || (c >= 13 && c < 32) || c == 127) return false;
    }
    return true;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string makeInput() {
    std::vector<std::filesystem::path> headers;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && it->path().extension() == ".h") headers.push_back(it->path());
    }
    std::sort(headers.begin(), headers.end());
    std::string input;
    for (const auto& path : headers) {
        std::string text = readFile(path);
        if (text.empty() || !isPlainText(text)) continue;
        if (text.back() != '\n') text += '\n';
        input += text;
        if (input.size() >= kInputSize) break;
    }
    if (input.size() > kInputSize) input.resize(input.rfind('\n', kInputSize) + 1);
    return input;
}

std::string loadInput() {
    const char* path = MIROVEX_BENCH_TOKENIZER_INPUT;
    std::string text = readFile(path);
    if (text.size() < kInputSize / 2) {
        text = makeInput();
        std::ofstream(path, std::ios::binary) << text;
    }
    return text;
}

SmartInterface<InputStream, &IID_InputStream> openInput(const std::string& text) {
    SmartObject<MemoryFile> file = makeObject<MemoryFile>();
    char address[24];
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(text.data())));
    file->open(String(address), kOpenRead);
    file->setLength(static_cast<int>(text.size()));
    return SmartInterface<InputStream, &IID_InputStream>(static_cast<InputStream*>(file.get()));
}

// Tokens other than new lines, so both counts mean pieces of the text.
int runLineTokenizer(const std::string& text) {
    SmartObject<LineTokenizerC> tokenizer = makeObject<LineTokenizerC>();
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokenizer->tokenizeFile(openInput(text), tokens);
    int count = 0;
    for (int i = 0; i < tokens->size(); i++)
        if (!tokens->at(i).isNewLine() && !tokens->at(i).isWhiteSpace()) count++;
    return count;
}

int runStb(const std::string& text) {
    static std::vector<char> store(1 << 16);
    stb_lexer lexer;
    stb_c_lexer_init(&lexer, text.data(), text.data() + text.size(), store.data(), static_cast<int>(store.size()));
    int count = 0;
    while (stb_c_lexer_get_token(&lexer)) count++;
    return count;
}

// Processor time of this (single-threaded) process: the machine is shared,
// and waiting for a processor is no one's cost.
double cpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Run>
double medianSeconds(const std::string& text, Run run, int* pieces) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; i++) {
        double start = cpuSeconds();
        *pieces = run(text);
        times.push_back(cpuSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

}  // namespace

int main() {
    registerTokenizerCodeClasses();
    std::string text = loadInput();
    double mib = static_cast<double>(text.size()) / (1 << 20);
    int ourPieces = 0;
    int stbPieces = 0;
    // Alternate the sides so that both see the same machine load.
    double ours = medianSeconds(text, runLineTokenizer, &ourPieces);
    double stb = medianSeconds(text, runStb, &stbPieces);
    ours = std::min(ours, medianSeconds(text, runLineTokenizer, &ourPieces));
    stb = std::min(stb, medianSeconds(text, runStb, &stbPieces));
    std::printf("input: %zu bytes of C\n", text.size());
    std::printf("%-16s %8.1f ms %8.1f MiB/s %9d tokens\n", "stb_c_lexer", stb * 1000, mib / stb, stbPieces);
    std::printf("%-16s %8.1f ms %8.1f MiB/s %9d tokens\n", "LineTokenizerC", ours * 1000, mib / ours, ourPieces);
    std::printf("ratio (peer time / ours): %.2f\n", stb / ours);
    return 0;
}

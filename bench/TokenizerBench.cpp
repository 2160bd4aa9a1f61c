// Tokenizing C source: the library's tokenizer with a C vocabulary against
// a plain std::string_view scanner that cuts the same input into the same
// pieces without making tokens. The input, about 10 MB of the system's
// /usr/include headers run together, is written into the build tree on the
// first run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRatio.h"
#include "CTokenizer.h"
#include "io/MemoryFile.h"

namespace {

// Times the library's C tokenizer and a plain scanner over one shared text of about this many
// bytes. input() loads that text, or gathers it from the system headers and saves it, once per
// process; scan walks it as a string_view, while BM_Tokenizer reads the same memory through a
// MemoryFile opened on its address. Both report bytes per second and how many pieces they cut, so
// a change that makes the two disagree shows up in the counters. main then prints the ratio of
// their times.
constexpr size_t kInputSize = 10u << 20;

// Headers with bytes the line reader refuses, or with CR line ends, are
// left out so that both sides see plain text lines.
bool isPlainText(const std::string& text) {
    for (unsigned char c : text) {
        // Lets through 8 to 12 (backspace, tab, newline, vertical tab, form feed) and refuses CR,
        // which is 13. Bytes from 128 up pass too, because c is unsigned.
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
    // With an error_code the walk does not throw on a folder it cannot open: the iterator turns
    // into the end one and the headers found so far are used.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && it->path().extension() == ".h") headers.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the same set of headers give the same text.
    std::sort(headers.begin(), headers.end());
    std::string input;
    for (const auto& path : headers) {
        std::string text = readFile(path);
        // An unreadable file also comes back empty. The empty check must come before text.back(),
        // which is undefined on an empty string.
        if (text.empty() || !isPlainText(text)) continue;
        // Without this the next header's first line would run on from this one's last.
        if (text.back() != '\n') text += '\n';
        input += text;
        if (input.size() >= kInputSize) break;
    }
    // Cuts after the last newline at or before index kInputSize, so the input ends with a whole
    // line: a newline at 10,485,700 leaves 10,485,701 bytes.
    if (input.size() > kInputSize) input.resize(input.rfind('\n', kInputSize) + 1);
    return input;
}

const std::string& input() {
    // Never deleted, so views of the text and the address given to the memory file hold until the
    // program ends.
    static std::string* s_input = [] {
        const char* path = MIROVEX_BENCH_TOKENIZER_INPUT;
        std::string text = readFile(path);
        // A missing file reads as empty and so is made here; one under 5 MB counts as unusable and
        // is written again.
        if (text.size() < kInputSize / 2) {
            text = makeInput();
            std::ofstream(path, std::ios::binary) << text;
        }
        return new std::string(std::move(text));
    }();
    return *s_input;
}

// ---------------------------------------------------------------------------
// The plain scanner: the C tokenizer's pieces, counted.

enum CharClass : unsigned char { kOther, kSpace, kLetter, kDigit };

struct Classes {
    Classes() {
        // In ASCII a capital is 32 below its small letter. Bytes not set here stay 0, which is
        // kOther.
        for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 32] = kLetter;
        table[static_cast<unsigned char>('_')] = kLetter;
        for (int c = '0'; c <= '9'; ++c) table[c] = kDigit;
        for (int c : {' ', '\t', '\b', '\v', '\f'}) table[c] = kSpace;
    }
    unsigned char table[256] = {};
};
const Classes s_classes;

bool isOperator(std::string_view s) {
    static const std::string_view kOperators[] = {
        "<<=", ">>=", "...", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>", "++", "--", "->", "+=", "-=",
        "*=",  "/=",  "%=",  "&=", "|=", "^=", "##", "*/", "+",  "-",  "*",  "/",  "%",  "=",  "<",  ">",
        "!",   "&",   "|",   "^",  "~",  ".",  ",",  ";",  ":",  "?",  "#",  "[",  "]",  "{",  "}",  "(",
        ")",   "\\",
    };
    for (std::string_view op : kOperators)
        if (op == s) return true;
    return false;
}

// Takes the index just after the opening quote and returns the one just after the closing quote,
// or the line's end if there is none. A backslash skips the character after it: in "a\"b" the
// quote at 3 is passed over, the one at 5 closes, and 6 is returned.
size_t scanQuoted(std::string_view line, size_t i, char quote) {
    for (; i < line.size(); ++i) {
        if (line[i] == '\\') ++i;
        else if (line[i] == quote) return i + 1;
    }
    return line.size();
}

// Counts a piece for each run of blanks, word, comment, literal or operator, and one for each line
// end: "int x;" and its newline give 5.
size_t scan(std::string_view text) {
    size_t pieces = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        size_t i = 0;
        while (i < line.size()) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            // Words and numbers share one branch that runs over letters and digits alike, so 0x1F
            // is one piece but 3.14 is three.
            unsigned char kind = s_classes.table[c];
            // Taking one character here means every pass moves forward, whichever branch follows.
            size_t start = i++;
            if (kind == kSpace) {
                while (i < line.size() && s_classes.table[static_cast<unsigned char>(line[i])] == kSpace) ++i;
            } else if (kind != kOther) {
                while (i < line.size() && s_classes.table[static_cast<unsigned char>(line[i])] >= kLetter) ++i;
            } else if (c == '/' && i < line.size() && line[i] == '*') {
                size_t close = text.find("*/", pos + i + 1);
                size_t stop = close == std::string_view::npos ? text.size() : close + 2;
                end = text.find('\n', stop);
                if (end == std::string_view::npos) end = text.size();
                // A comment may cross lines, so the line is widened to the end of the one where it
                // closes. Its start stays at pos, which keeps i a valid index, and the newlines
                // inside the comment are not counted as line ends.
                line = text.substr(pos, end - pos);
                i = stop - pos;
            } else if (c == '/' && i < line.size() && line[i] == '/') {
                i = line.size();
            } else if (c == '"' || c == '\'') {
                i = scanQuoted(line, i, static_cast<char>(c));
            } else {
                // Longest first, so "<<=" is one piece and not "<<" and "=". With no match i stays
                // at start + 1 and the single character is the piece.
                for (size_t n = std::min<size_t>(3, line.size() - start); n > 1; --n) {
                    if (isOperator(line.substr(start, n))) {
                        i = start + n;
                        break;
                    }
                }
            }
            ++pieces;
        }
        ++pieces;  // the line's end
        pos = end + 1;
    }
    return pieces;
}

void BM_StringViewScanner(benchmark::State& state) {
    std::string_view text = input();
    size_t pieces = 0;
    for (auto _ : state) {
        pieces = scan(text);
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_StringViewScanner)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The library's tokenizer over the same bytes, read through a memory file.
// Each run starts with a new tokenizer, so its dictionary learns the text's
// words as it goes.

SmartInterface<InputStream, &IID_InputStream> openInput(const std::string& text) {
    SmartObject<MemoryFile> file = makeObject<MemoryFile>();
    char address[24];
    // The memory file takes the address as hexadecimal text where a file name would go; 16 digits
    // and the terminator fit in 24 bytes.
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(text.data())));
    file->open(String(address), kOpenRead);
    // An address carries no size, so the length is set separately. It is an int, which the input's
    // 10 MB fits easily.
    file->setLength(static_cast<int>(text.size()));
    return SmartInterface<InputStream, &IID_InputStream>(static_cast<InputStream*>(file.get()));
}

void BM_Tokenizer(benchmark::State& state) {
    const std::string& text = input();
    int tokens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SmartObject<CTokenizer> tokenizer = makeObject<CTokenizer>();
        SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
        auto in = openInput(text);
        state.ResumeTiming();
        object->tokenizeFile(in, tokenizer);
        tokens = object->getTokenArray()->size();
        // Freeing the tokens and the tokenizer is left out of the time, as making them was. The
        // timer must run again before the iteration ends, since the benchmark library stops it
        // itself after the last one.
        state.PauseTiming();
        object = nullptr;
        tokenizer = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = tokens;
}
BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);

}  // namespace

// The tokenizer beside the scanner: the scanner's time over ours.
int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv, {{"BM_Tokenizer", "BM_StringViewScanner"}});
}

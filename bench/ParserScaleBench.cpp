// Parse time per MB as one file grows: a generated Visual Basic module, an
// object-definition file and a C file of 1, 4, 16, 32 and 64 MB (or the sizes
// given), each tokenized and parsed into its model as opening it in the
// workbench does. A parser whose work is linear in its input keeps its time
// per MB flat; the last column of each language is its largest time per MB
// over its smallest (the aim is at most 1.5). A text of more tokens than one
// token array holds (16,777,215: some 38 MB of this Visual Basic, 36 MB of
// these object definitions) is refused by the tokenizer: "no tokens". The
// pools keep the blocks of one language's tree for the next, so each
// language is best measured in a process of its own.
//   build/bench/ParserScaleBench [vb|tavrel|c...] [megabytes...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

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
    std::string (*unit)(int index);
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

std::string generated(const Language& language, double megabytes) {
    std::string text;
    auto bytes = static_cast<size_t>(megabytes * (1 << 20));
    text.reserve(bytes + 1024);
    for (int i = 0; text.size() < bytes; ++i) text += language.unit(i);
    return text;
}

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
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        double megabytes = std::strtod(argv[i], &end);
        if (end != argv[i] && *end == 0)
            sizes.push_back(megabytes);
        else
            chosen.push_back(argv[i]);
    }
    if (sizes.empty()) sizes = {1, 4, 16, 32, 64};
    const Language languages[] = {{"vb", "Visual Basic", "TokenizerVB", "ParserVB", vbUnit},
                                  {"tavrel", "object definitions", "LineTokenizerTavrel", "ParserTavrel", units::tavrelRecord},
                                  {"c", "C", "LineTokenizerC", "ParserMainC", cUnit}};
    for (const Language& language : languages) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), language.name) == chosen.end()) continue;
        std::vector<double> perMegabyte;
        std::vector<double> processorPerMegabyte;
        // The first parse also loads the language's dictionaries and tables.
        std::string refusal;
        parseMillis(language, generated(language, 1.0 / 16), &refusal);
        std::printf("%-20s", language.title);
        for (double megabytes : sizes) {
            std::string text = generated(language, megabytes);
            double processor = 0;
            double millis = parseMillis(language, text, &refusal, &processor);
            if (millis == kNoTokens) {
                std::printf("  %g MB: no tokens (%s; an array holds %u)", megabytes, refusal.c_str(),
                            static_cast<unsigned>(TokenArray::kMaxCapacity));
                continue;
            }
            if (millis < 0) {
                std::printf("  %g MB: no tree (the heap holds %d MB at most)", megabytes,
                            static_cast<int>(globalMemory().getSize() >> 20));
                continue;
            }
            perMegabyte.push_back(millis / megabytes);
            processorPerMegabyte.push_back(processor / megabytes);
            // The area reached counts the room that aligned pool blocks
            // leave between them, which the peak of what is held does not.
            std::printf("  %g MB: %.0f ms (%.0f ms/MB, processor %.0f ms/MB, heap peak %d MB, area reached %u MB)",
                        megabytes, millis, millis / megabytes, processor / megabytes,
                        globalMemory().getPeakAllocSize() >> 20, globalMemory().getCommitSize() >> 20);
            std::fflush(stdout);
        }
        if (!perMegabyte.empty()) {
            auto [least, most] = std::minmax_element(perMegabyte.begin(), perMegabyte.end());
            auto [leastProcessor, mostProcessor] =
                std::minmax_element(processorPerMegabyte.begin(), processorPerMegabyte.end());
            std::printf("  | most/least per MB %.2f (processor %.2f)", *most / *least,
                        *leastProcessor > 0 ? *mostProcessor / *leastProcessor : 0.0);
        }
        std::printf("\n");
    }
    return 0;
}

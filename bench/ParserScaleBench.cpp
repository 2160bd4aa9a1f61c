// Parse time per MB as one file grows: a generated Visual Basic module, an
// object-definition file and a C file of 1, 4, 16 and 64 MB (or the sizes
// given), each tokenized and parsed into its model as opening it in the
// workbench does. A parser whose work is linear in its input keeps its time
// per MB flat; the last column of each language is its largest time per MB
// over its smallest (the aim is at most 1.5).
//   build/bench/ParserScaleBench [vb|tavrel|c...] [megabytes...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatio.h"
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

// A procedure of a module: declarations, arithmetic, a branch, a loop and
// calls, with the CR LF line ends Visual Basic writes.
std::string vbUnit(int i) {
    std::string n = std::to_string(i);
    return "Public Function Compute" + n + "(ByVal a As Integer, ByRef b As String) As Long\r\n"
           "    Dim total As Long, k As Integer\r\n"
           "    total = a * 2 + Len(b)\r\n"
           "    If total > 10 And a < 5 Then\r\n"
           "        b = \"big \" & CStr(total)\r\n"
           "    ElseIf total = 0 Then\r\n"
           "        MsgBox \"none\", vbOKOnly\r\n"
           "    End If\r\n"
           "    For k = 1 To a\r\n"
           "        total = total + Compute" + std::to_string(i > 0 ? i - 1 : 0) + "(k, b)\r\n"
           "    Next k\r\n"
           "    Compute" + n + " = total\r\n"
           "End Function\r\n\r\n";
}

// A record description: an enumeration and a class with counted arrays,
// padding and a bit-field word.
std::string tavrelUnit(int i) {
    std::string n = std::to_string(i);
    return "enum Kind" + n + " { first = " + n + "; second = first + 1; third }\n"
           "class Record" + n + " {\n"
           "    int count;\n"
           "    byte[count] data;\n"
           "    padding [4] gap;\n"
           "    dword flags;\n"
           "    bitfield dword bits { (1) shown; (3) level; }\n"
           "    int kind [enum Kind" + n + "];\n"
           "}\n\n";
}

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

// Milliseconds to tokenize and parse the text; -1 when no tree came out.
double parseMillis(const Language& language, const std::string& text) {
    auto start = bench::Clock::now();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(language.tokenizer));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(language.parser));
    if (!tokenized || !parser) return -1;
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("generated");
    SmartObject<Object> root = parser->parse();
    double millis = bench::millisSince(start);
    return root ? millis : -1;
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
    if (sizes.empty()) sizes = {1, 4, 16, 64};
    const Language languages[] = {{"vb", "Visual Basic", "TokenizerVB", "ParserVB", vbUnit},
                                  {"tavrel", "object definitions", "LineTokenizerTavrel", "ParserTavrel", tavrelUnit},
                                  {"c", "C", "LineTokenizerC", "ParserMainC", cUnit}};
    for (const Language& language : languages) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), language.name) == chosen.end()) continue;
        std::vector<double> perMegabyte;
        // The first parse also loads the language's dictionaries and tables.
        parseMillis(language, generated(language, 1.0 / 16));
        std::printf("%-20s", language.title);
        for (double megabytes : sizes) {
            std::string text = generated(language, megabytes);
            double millis = parseMillis(language, text);
            if (millis < 0) {
                std::printf("  %g MB: no tree (the heap holds %d MB at most)", megabytes,
                            static_cast<int>(globalMemory().getSize() >> 20));
                continue;
            }
            perMegabyte.push_back(millis / megabytes);
            std::printf("  %g MB: %.0f ms (%.0f ms/MB, heap peak %d MB)", megabytes, millis, millis / megabytes,
                        globalMemory().getPeakAllocSize() >> 20);
            std::fflush(stdout);
        }
        if (!perMegabyte.empty()) {
            auto [least, most] = std::minmax_element(perMegabyte.begin(), perMegabyte.end());
            std::printf("  | most/least per MB %.2f", *most / *least);
        }
        std::printf("\n");
    }
    return 0;
}

// Tokenizes one file with one tokenizer on several threads that start at
// once in a fresh process, so the tokenizer's shared tables are first made
// while the threads race to make them. Prints the tokens, one description a
// line, when every thread got the same; exits 1 when they differ, 2 on a
// bad call. A run that hangs is ended by an alarm after a minute.
//
//   TokenizerColdStartProgram <tokenizer class> <threads> <file>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../TextTestSupport.h"
#include "TempDir.h"
#include "build/dsp/TokenizeDspDsw.h"
#include "langs/vb/TokenizerVB.h"
#include "text/TokenizerCobol.h"
#include "text/TokenizerEmail.h"
#include "text/TokenizerLog.h"
#include "text/TokenizerRC.h"

namespace {

using MakeTokenizer = std::function<SmartObject<Tokenizer>()>;

template <class T>
MakeTokenizer maker() {
    return [] { return SmartObject<Tokenizer>(makeObject<T>().get()); };
}

const std::map<std::string, MakeTokenizer>& tokenizers() {
    static const std::map<std::string, MakeTokenizer> s_tokenizers = {
        {"TokenizerText", maker<TokenizerText>()},
        {"TokenizerEmail", maker<TokenizerEmail>()},
        {"TokenizerLog", maker<TokenizerLog>()},
        {"TokenizerSQL", maker<TokenizerSQL>()},
        {"TokenizerRC", maker<TokenizerRC>()},
        {"NestedTokenizerRC", maker<NestedTokenizerRC>()},
        {"TokenizeHTML", maker<TokenizeHTML>()},
        {"TokenizerCobol", maker<TokenizerCobol>()},
        {"TokenizerVbp", maker<TokenizerVbp>()},
        {"TokenizerVB", maker<TokenizerVB>()},
        {"TokenizeDspDsw", maker<TokenizeDspDsw>()},
        {"TokenizerCpp", maker<TokenizerCpp>()},
        {"LineTokenizerC", maker<LineTokenizerC>()},
        {"LineTokenizerJava", maker<LineTokenizerJava>()},
        {"LineTokenizerCSharp", maker<LineTokenizerCSharp>()},
        {"LineTokenizerTavrel", maker<LineTokenizerTavrel>()},
    };
    return s_tokenizers;
}

// What the program does at start: the classes registered, no table made.
void registerClasses() {
    texttest::registerTextClasses();
    registerTokenizerEmailClasses();
    registerTokenizerLogClasses();
    registerTokenizerCobolClasses();
    registerTokenizerVBClasses();
}

std::string describeTokens(const MakeTokenizer& make, const std::string& text) {
    SmartObject<Tokenizer> tokenizer = make();
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return "(refused)\n";
    std::string lines;
    for (const std::string& token : texttest::describeAll(tokenized)) lines += token + "\n";
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <tokenizer class> <threads> <file>\n", argv[0]);
        return 2;
    }
    auto found = tokenizers().find(argv[1]);
    int threadCount = std::atoi(argv[2]);
    if (found == tokenizers().end() || threadCount < 1) {
        std::fprintf(stderr, "unknown tokenizer or bad thread count\n");
        return 2;
    }
    ::alarm(60);
    registerClasses();
    const std::string text = TempDir::read(argv[3]);

    std::vector<std::string> results(static_cast<size_t>(threadCount));
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            results[static_cast<size_t>(t)] = describeTokens(found->second, text);
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 1; t < threadCount; ++t) {
        if (results[static_cast<size_t>(t)] != results[0]) {
            std::fprintf(stderr, "thread %d got other tokens than thread 0\n", t);
            return 1;
        }
    }
    std::fwrite(results[0].data(), 1, results[0].size(), stdout);
    return 0;
}

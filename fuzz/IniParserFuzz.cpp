// libFuzzer target: arbitrary text as an INI file through the plain-text
// tokenizer, and as the leading comments of a C text; the trees are walked.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texttreefuzz::parseAndWalk("TokenizerText", "ParserIni", data, size);
    texttreefuzz::parseAndWalk("LineTokenizerC", "ParserText", data, size);
    return 0;
}

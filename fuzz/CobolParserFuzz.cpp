// libFuzzer target: arbitrary text as COBOL through the COBOL tokenizer
// and parser into the source model; the tree is walked.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texttreefuzz::parseAndWalk("TokenizerCobol", "ParserCobol", data, size);
    return 0;
}

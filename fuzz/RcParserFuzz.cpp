// libFuzzer target: arbitrary text as a resource script through the nested
// resource-script tokenizer and its parser; the tree is walked.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texttreefuzz::parseAndWalk("NestedTokenizerRC", "ParserRC", data, size);
    return 0;
}

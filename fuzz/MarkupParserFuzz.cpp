// libFuzzer target: arbitrary bytes as an HTML or XML file, tokenized,
// parsed into a document tree, walked, formatted back and turned into class
// schemas. A crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "MarkupFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    markupfuzz::parseAndUse(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

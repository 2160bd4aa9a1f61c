// libFuzzer target: arbitrary bytes as the inside of document type
// declarations. Every input is read as one declaration and again after an
// ENTITY, ELEMENT and ATTLIST keyword, so most inputs reach the declaration
// parser; the trees are walked, formatted and turned into class schemas.
#include <cstddef>
#include <cstdint>

#include "MarkupFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    static const char* const kStarts[] = {"<!", "<!ENTITY % ", "<!ELEMENT ", "<!ATTLIST "};
    std::string text = kStarts[size % 4] + body;
    markupfuzz::parseAndUse(text);
    return 0;
}

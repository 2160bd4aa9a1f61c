// libFuzzer target: arbitrary bytes as C and as Java source through the
// family's tokenizers and the file parser into the source model; the tree
// is walked and written back by the formatter of its language.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"
#include "langs/c/ParserC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = (texttreefuzz::registerOnce(), registerTokenObjectClasses(), registerParserCClasses(), true);
    (void)s_registered;
    texttreefuzz::parseAndWalk("LineTokenizerCpp", "ParserMainC", data, size);
    texttreefuzz::parseAndWalk("LineTokenizerJava", "ParserMainC", data, size);
    return 0;
}

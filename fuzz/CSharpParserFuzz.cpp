// libFuzzer target: arbitrary bytes as C# and as C source through the
// family's tokenizers and the file parser into the source model, the two
// dialects SourceCParserFuzz leaves out; the tree is walked as a viewer
// expanding everything would. It reads the same corpus.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"
#include "langs/c/ParserC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = (texttreefuzz::registerOnce(), registerTokenObjectClasses(), registerParserCClasses(), true);
    (void)s_registered;
    texttreefuzz::parseAndWalk("LineTokenizerCSharp", "ParserMainC", data, size);
    texttreefuzz::parseAndWalk("LineTokenizerC", "ParserMainC", data, size);
    return 0;
}

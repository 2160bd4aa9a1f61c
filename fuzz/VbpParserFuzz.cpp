// libFuzzer target: arbitrary text as a Visual Basic project file (".vbp")
// through the project-file tokenizer and reader; the tree is walked with
// every label read.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"
#include "langs/vb/ParserVbp.h"
#include "text/TokenizerVbp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_done = false;
    if (!s_done) {
        s_done = true;
        texttreefuzz::registerOnce();
        registerTokenizerVbpClasses();
        registerParserVbpClass();
    }
    texttreefuzz::parseAndWalk("TokenizerVbp", "ParserVbp", data, size);
    return 0;
}

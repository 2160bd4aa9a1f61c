// libFuzzer target: arbitrary text as a mail message through the e-mail
// tokenizer and the header parser; the document is walked.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"
#include "text/ParserEmail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        texttreefuzz::registerOnce();
        registerTokenizerEmailClasses();
        registerParserEmailClass();
    }
    texttreefuzz::parseAndWalk("TokenizerEmail", "ParserEmail", data, size);
    return 0;
}

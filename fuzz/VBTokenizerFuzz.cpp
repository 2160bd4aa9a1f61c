// libFuzzer target: cuts arbitrary text with the Visual Basic tokenizer and
// checks that the tokens give the text back exactly, then looks the form
// and control words up in the text's dictionary. Control characters the
// line reader refuses become '?' unless bit 7 of the first byte is set. A
// crash, a sanitizer report or a text that does not come back is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TokenRoundTrip.h"
#include "langs/vb/TokenizerVB.h"
#include "text/TextParser.h"

namespace {

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerVBClasses();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    registerOnce();
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(data[0] & 0x80)) {
        for (char& c : text)
            if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    }
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerVB"));
    if (!tokenizer) std::abort();
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return 0;
    std::string expected = roundtrip::linesText(roundtrip::readerLines(text));
    std::string actual = roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray());
    if (expected != actual) {
        std::fprintf(stderr, "TokenizerVB does not give the text back\nexpected: [%s]\nactual:   [%s]\n",
                     expected.c_str(), actual.c_str());
        std::abort();
    }
    SmartObject<TokenArray> words;
    words.attach(vbControlPropertyTokens(tokenized->getDictionary()));
    return 0;
}

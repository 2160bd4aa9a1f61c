// libFuzzer target: arbitrary text as a W3C extended access log; half of
// the inputs are put after a well-formed request line so that most reach
// the field readers. The missing-number Error is the parser's answer to a
// malformed line and is caught; the document is walked.
#include <cstddef>
#include <cstdint>

#include "TextTreeFuzzSupport.h"
#include "lang/Throwable.h"
#include "text/ParserLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        texttreefuzz::registerOnce();
        registerTokenizerLogClasses();
        registerParserLogClasses();
    }
    std::string text;
    if (size > 0 && (data[0] & 1))
        text = "2024-01-02 03:04:05 W3SVC1 H 10.0.0.1 GET /a.htm q=1 80 - 1.2.3.4 HTTP/1.1 A - - h 200 0 0 1 2 3\n";
    text.append(reinterpret_cast<const char*>(data), size);
    try {
        texttreefuzz::parseAndWalk("TokenizerLog", "ParserLog", reinterpret_cast<const uint8_t*>(text.data()),
                                   text.size());
    } catch (Throwable* error) {
        error->Release();
    }
    return 0;
}

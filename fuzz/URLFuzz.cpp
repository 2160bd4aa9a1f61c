// libFuzzer target: arbitrary bytes as a URL text. A refused protocol is an
// IllegalArgumentException; anything else parsed must print and copy.
#include <cstddef>
#include <cstdint>

#include "lang/Throwable.h"
#include "net/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        URL url(text);
        URL copy(url);
        copy.toString();
        copy.hashCode();
        URL built(url.m_protocol, url.m_host, url.m_port, url.m_file);
        built.toString();
    } catch (IllegalArgumentException* e) {
        Throwable::Delete(e);
    }
    return 0;
}

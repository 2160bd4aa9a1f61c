// libFuzzer target: arbitrary bytes as an HTTP header block, read with and
// without a length limit; every Set-Cookie field goes into a cookie table
// that then writes its Cookie line, every field is tried as an HTTP date,
// and the request cookies are looked up. A Throwable with a message is the
// readers' answer to bad input; a crash, a sanitizer report or a leak is a
// fault.
#include <cstddef>
#include <cstdint>

#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "net/HTTPCookies.h"
#include "net/HTTPHeaders.h"

namespace {

template <class F>
void answered(F f) {
    try {
        f();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void useFields(HTTPHeaders& headers) {
    HashTableString cookies;
    URL origin(String("http://srv.example/a/b"));
    for (int i = 0; i < headers.getHeaderCount(); i++) {
        String value = headers.getHeaderValue(i);
        if (headers.getHeaderName(i).equalsIgnoreCase(String("Set-Cookie"))) storeCookie(cookies, value, origin);
        answered([&] { formatHttpDate(parseHttpDate(value).get()); });
    }
    SmartObject<StreamByteArray> line = makeObject<StreamByteArray>();
    writeCookieLine(cookies, URL(String("http://srv.example/a/b/c")), line.get());
    clearCookies(cookies);
    answered([&] { headers.getCookie(String("a")); });
    HeaderEnumeration* names = nullptr;
    headers.getHeaderNames(&names);
    while (names->nextElement()) {}
    names->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SmartObject<StreamByteArray> in = makeObject<StreamByteArray>();
    in->write(data, static_cast<int>(size));
    SmartObject<HTTPHeaders> headers = makeObject<HTTPHeaders>();
    answered([&] { headers->read(in.get(), 0); });
    useFields(*headers);
    in->reset();
    answered([&] { headers->read(in.get(), static_cast<int32_t>(size / 2 + 1)); });
    useFields(*headers);
    return 0;
}

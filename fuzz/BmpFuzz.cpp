// libFuzzer target: reads random bytes as a BMP file through the format's
// parsers and its picture decoder. Exceptions of the library are clean refusals; a
// crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    runCatching([&] {
        SmartObject<ParserBmp> parser = makeObject<ParserBmp>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> tree = parser->parse(String("fuzz.bmp"));
        showTree(tree);
    });
    runCatching([&] { decodeBmpPicture(data, size); });
    return 0;
}

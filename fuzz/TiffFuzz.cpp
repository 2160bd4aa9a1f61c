// libFuzzer target: reads random bytes as a TIFF file through the format's
// parsers. Exceptions of the library are clean refusals; a
// crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    runCatching([&] {
        SmartObject<ParserTiff> parser = makeObject<ParserTiff>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> tree = parser->parse(String("fuzz.tif"));
        showTree(tree);
    });
    return 0;
}

// libFuzzer target: reads random bytes as a PNG file through the format's
// parsers and its picture decoder. Exceptions of the library are clean refusals; a
// crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    runCatching([&] {
        SmartObject<ViewerPng> viewer = makeObject<ViewerPng>();
        viewer->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> tree = viewer->parse(String("fuzz.png"));
        showTree(tree);
    });
    runCatching([&] {
        SmartObject<ParserPng> parser = makeObject<ParserPng>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> result = parser->parse(String("fuzz.png"));
        if (ObjectPng* png = dynamic_cast<ObjectPng*>(result.get())) buildPngPicture(png);
    });
    return 0;
}

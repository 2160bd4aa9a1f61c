// libFuzzer target: reads random bytes as a PSD file through the format's
// parsers and renders the composite image and every layer. Exceptions of
// the library are clean refusals; a crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    runCatching([&] {
        SmartObject<ViewerPsd> viewer = makeObject<ViewerPsd>();
        viewer->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> tree = viewer->parse(String("fuzz.psd"));
        showTree(tree);
    });
    runCatching([&] {
        SmartObject<ParserPsd> parser = makeObject<ParserPsd>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> result = parser->parse(String("fuzz.psd"));
        ObjectPsd* psd = dynamic_cast<ObjectPsd*>(result.get());
        if (!psd) return;
        runCatching([&] { buildPsdPicture(psd); });
        for (int i = 0; i < psd->getLayerCount(); ++i) runCatching([&] { buildPsdPicture(psd->getLayer(i)); });
    });
    return 0;
}

// libFuzzer target: reads random bytes as a GIF file through the format's
// parsers and its picture decoder, re-saves the last image and writes the
// decoded picture again. Exceptions of the library are clean refusals; a
// crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"
#include "io/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    runCatching([&] {
        SmartObject<ViewerGif> viewer = makeObject<ViewerGif>();
        viewer->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> tree = viewer->parse(String("fuzz.gif"));
        showTree(tree);
    });
    runCatching([&] {
        SmartObject<ParserGif> parser = makeObject<ParserGif>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> result = parser->parse(String("fuzz.gif"));
        ObjectGif* gif = dynamic_cast<ObjectGif*>(result.get());
        if (!gif) return;
        runCatching([&] {
            OutputStreamPtr out = newByteArrayStream();
            saveGifAs(gif, out);
        });
        SmartObject<Picture> picture = decodeGifPicture(gif);
        if (!picture) return;
        OutputStreamPtr out = newByteArrayStream();
        SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
        encoder->setOutputStream(out);
        picture->startProduction(encoder.get());
    });
    return 0;
}

// libFuzzer target: reads random bytes as a GIF file through the format's
// parsers and its picture decoder, lists its properties, re-saves the last image and writes the
// decoded picture again. Exceptions of the library are clean refusals; a
// crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"
#include "io/MemoryFile.h"

namespace {

void showProperties(VectorObject* properties) {
    for (int i = 0; properties && i < properties->size(); ++i) {
        Object* property = static_cast<Object*>(properties->get(i));
        property->toString();
        if (auto* record = dynamic_cast<ObjectProperties*>(property)) showTree(record->getProperties());
    }
}

}  // namespace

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
        // Over a byte array, as the workbench parses, so that the property
        // records are read within its bounds.
        OutputStreamPtr copy = newByteArrayStream();
        if (size) copy->write(data, 0, static_cast<int>(size));
        parser->setByteArray(SmartInterface<IByteArray, &IID_IByteArray>(copy.get()));
        SmartObject<Object> result = parser->parse(String("fuzz.gif"));
        ObjectGif* gif = dynamic_cast<ObjectGif*>(result.get());
        if (!gif) return;
        showProperties(buildGifProperties(gif));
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

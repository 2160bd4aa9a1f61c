// libFuzzer target: reads random bytes as a JPEG file: the segment walk with
// its scan-data walk, the rows and tiles of every "Data" node, the picture
// of the first tile and the picture of the whole file. Exceptions of the
// library are clean refusals; a crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"
#include "images/JpegParser.h"
#include "images/JpegPicture.h"

namespace {

void showData(ObjectJpeg* jpeg) {
    for (int i = 0; i < jpeg->size(); ++i) {
        JpegDataNode* data = dynamic_cast<JpegDataNode*>(jpeg->getObject(i));
        if (!data || !data->hasChildren()) continue;
        SmartObject<VectorObject> rows = data->getChildren();
        if (rows->size() == 0) continue;
        JpegTileRow* row = dynamic_cast<JpegTileRow*>(static_cast<Object*>(rows->get(0)));
        row->toString();
        SmartObject<VectorObject> tiles = row->getChildren();
        if (tiles->size() == 0) continue;
        JpegTile* tile = dynamic_cast<JpegTile*>(static_cast<Object*>(tiles->get(0)));
        runCatching([&] { buildJpegTilePicture(tile); });
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    static bool s_registered = false;
    if (!s_registered) registerJpegParser(), s_registered = true;
    runCatching([&] {
        SmartObject<ParserJpeg> parser = makeObject<ParserJpeg>();
        parser->setBuffer(data, static_cast<uint32_t>(size));
        SmartObject<Object> result = parser->parse(String("fuzz.jpg"));
        ObjectJpeg* jpeg = dynamic_cast<ObjectJpeg*>(result.get());
        if (!jpeg) return;
        showTree(jpeg);
        showData(jpeg);
        buildJpegPicture(jpeg);
    });
    return 0;
}

// libFuzzer target: expands random bytes as PackBits data, in pieces whose
// sizes the first bytes choose, with a reset in between. "Unexpected
// end-of-file." is a clean refusal; a crash or a sanitizer report is a fault.
#include "ImageFuzzCommon.h"
#include "images/ImageStreams.h"
#include "images/PackBits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareImageFuzz();
    if (size < 2) return 0;
    uint8_t first = data[0], second = data[1];
    runCatching([&] {
        InputStreamPtr stream = openMemoryStream(data + 2, size - 2);
        SmartObject<RleDecoder> decoder = makeObject<RleDecoder>(stream);
        unsigned char out[300];
        for (int step = 0; step < 4096; ++step) {
            int length = (step & 1) ? first + 1 : second;
            int n = decoder->read(out, 7, length > 290 ? 290 : length);
            if (n < 0) break;
            if (step == 100) decoder->reset();
        }
    });
    return 0;
}

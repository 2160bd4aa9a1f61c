// libFuzzer target: inflates arbitrary bytes through DecoderInput, in zlib
// or raw mode (the first byte's low bit) and in pieces of a size the second
// byte picks. IOException is a clean refusal; a crash or a sanitizer report
// is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/Compression.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    bool raw = data[0] & 1;
    int piece = 1 + data[1] * 37;
    OutputStreamPtr source = newByteArrayStream();
    source->write(data + 2, 0, static_cast<int>(size - 2));
    std::vector<uint8_t> buffer(piece);
    try {
        SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(InputStreamPtr(source.get()).get());
        if (raw) decoder->startRaw();
        long total = 0;
        for (int n; (n = decoder->read(buffer.data(), 0, piece)) > 0 && total < (64l << 20);) total += n;
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

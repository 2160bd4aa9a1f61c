// libFuzzer target: reads arbitrary bytes as a separate debug-symbol file
// and as a debug directory whose entries point into the same bytes (misc,
// FPO and CodeView data), and walks every node, record field and hex-dump
// line of the trees. A crash, a sanitizer report or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "DbgFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbgfuzz::registerOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    uint32_t length = static_cast<uint32_t>(size);
    ParseDBG parser;
    parser.setBuffer(data, length);
    if (parser.isDbgFile()) {
        SmartObject<ObjectVector> root = dbgfuzz::newRoot();
        parser.readDbgFile(root, 0);
        walkTreeAndProperties(root);
    }
    SmartObject<ObjectVector> directory = dbgfuzz::newRoot();
    parser.readDebugDirectory(directory, data[0], length);
    walkTreeAndProperties(directory);
    return 0;
}

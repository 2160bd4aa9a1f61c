// libFuzzer target: reads arbitrary bytes as a CodeView block (directory,
// subsections and symbol records), as the records of a ".debug$S" section
// after its signature, and through each subsection reader, and walks every
// node, record field and hex-dump line. A crash, a sanitizer report, a
// walk that does not end or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "DbgFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbgfuzz::registerOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    uint32_t length = static_cast<uint32_t>(size);
    ParseDBG parser;
    parser.setBuffer(data, length);
    SmartObject<ObjectVector> root = dbgfuzz::newRoot();
    parser.readCodeView(root, 0, length);
    // The block need not fill the bytes: the first byte cuts it short.
    parser.readCodeView(root, 1, data[0]);
    parser.m_pos = 4;
    while (parser.m_pos < length) parser.readSymbol(root);
    parser.readModule(root, 0, length);
    parser.readSourceModule(root, 0, length);
    parser.readLibraries(root, 0, length);
    parser.readSymbols(root, 0, length);
    walkTreeAndProperties(root);
    return 0;
}

// libFuzzer target: reads arbitrary bytes as a 32-bit resource file, an
// icon file, a cursor file and a PE resource directory, and walks every
// tree: the text, the properties (record fields included) and the children
// of every node, which decodes every dialog, menu, string table, message
// table, bitmap and group. A crash, a sanitizer report or a slow input is a
// fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "io/MemoryFile.h"
#include "props/ObjectProperties.h"
#include "winbin/res/ParseRES.h"
#include "winbin/res/ResourceModel.h"

namespace {

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerBinaryParserClasses();
    registerParseRES();
    registerResourceClasses();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(data, 0, static_cast<int>(size));
    SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
    if (!bytes) return 0;
    {
        ParseRES parser;
        parser.setByteArray(bytes.get());
        walkTreeAndProperties(parser.parseResFile(String("fuzz.res")).get());
        walkTreeAndProperties(parser.parseIconFile(String("fuzz.ico")).get());
        walkTreeAndProperties(parser.parseCursorFile(String("fuzz.cur")).get());
    }
    // A resource section whose directory starts the bytes, as an image at
    // relative virtual address 0x1000 holds it.
    {
        ParseRES parser;
        parser.setBuffer(bytes->getData(), static_cast<uint32_t>(bytes->getLength()));
        parser.m_recordOrigin = 0u - 0x1000u;
        SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Resources"));
        parser.parseResourceDirectory(node.get(), 0x1000);
        walkTreeAndProperties(node.get());
    }
    return 0;
}

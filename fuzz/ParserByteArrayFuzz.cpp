// libFuzzer target: runs the binary parser base's readers over arbitrary
// bytes. The first 16 bytes are a script of reads (each byte picks a reader
// and its argument); the rest are the file. EOFException is a clean
// refusal; a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "filesets/ParserByteArray.h"
#include "lang/Throwable.h"

namespace {

const size_t kScript = 16;

void step(ParserByteArray* parser, ObjectVector* group, uint8_t op) {
    uint32_t arg = op >> 3;
    switch (op & 7) {
        case 0: parser->readByteProperty(group, String("b")); break;
        case 1: parser->readWordProperty(group, String("w")); break;
        case 2: parser->readDwordProperty(group, String("d")); break;
        case 3: parser->qwordAt(parser->m_pos + arg); break;
        case 4: parser->readCStringProperty(group, String("s")); break;
        case 5: parser->readFixedString(static_cast<int>(arg)); break;
        case 6: parser->addBinaryBlock(group, String("x"), static_cast<int>(arg * 7)); break;
        default: {
            InputStreamPtr stream = parser->openStream(static_cast<int>(arg * 5));
            uint8_t buffer[64];
            if (stream) stream->read(buffer, 0, sizeof buffer);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kScript) return 0;
    SmartObject<ParserByteArray> parser = makeObject<ParserByteArray>();
    parser->setBuffer(data + kScript, static_cast<uint32_t>(size - kScript));
    parser->m_swap = data[0] & 1;
    parser->m_origin = data[1] & 0x0F;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>();
    for (size_t i = 2; i < kScript; ++i) {
        try {
            step(parser, group, data[i]);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    for (int i = 0; i < group->size(); ++i) group->getObject(i)->toString();
    ParserByteArray::decodeModifiedUtf8(static_cast<int>(size - kScript), data + kScript);
    ParserByteArray::decodeModifiedUtf8Text16(static_cast<int>(size - kScript), data + kScript);
    return 0;
}

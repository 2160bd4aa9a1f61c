// libFuzzer target: parses arbitrary bytes as a RIFF file and reads every
// text of the tree, hex-dump lines included. A crash, a sanitizer report or
// a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "containers/Riff.h"
#include "FuzzSupport.h"
#include "io/MemoryFile.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerRiffParser();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    SmartObject<ParserRIFF> parser = makeObject<ParserRIFF>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> root = parser->parse(String("fuzz.wav"));
    walkTree(root, 0);
    return 0;
}

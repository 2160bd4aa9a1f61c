// libFuzzer target: reads arbitrary bytes as every kind the executable
// parser knows (PE or MS-DOS image, as a file and as a mapped module; COFF
// object; library archive; debug file) and walks the whole tree, reading
// the text of every node and the relocation blocks' children. A crash, a
// sanitizer report or a slow input is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "codemodel/ObjectTokenized.h"
#include "io/MemoryFile.h"
#include "text/TokenizerCode.h"
#include "winbin/pe/ParserPE.h"
#include "x86/model/ObjectFilePE.h"

namespace {

void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerBinaryParserClasses();
    registerPEParser(nullptr);
}

void walkResult(const SmartObject<ObjectExe>& root) {
    if (root) walkTree(root.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(data, 0, static_cast<int>(size));
    SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
    if (!bytes) return 0;
    for (bool mapped : {false, true}) {
        ParserPE parser(bytes.get(), mapped);
        walkResult(parser.parseImage(String("fuzz.exe")));
    }
    {
        ParserPE parser(bytes.get(), false);
        walkResult(parser.parseCoffObject(String("fuzz.obj")));
    }
    {
        ParserPE parser(bytes.get(), false);
        walkResult(parser.parseLibArchive(String("fuzz.lib")));
    }
    {
        ParserPE parser(bytes.get(), false);
        walkResult(parser.parseDbg(String("fuzz.dbg")));
    }
    return 0;
}

// libFuzzer target: loads random bytes the way the object-file "parse"
// loads a project, a workspace or a file of unknown type, with the data
// classes of the file sets, the code model and the text parsers registered
// (and a plain counted class that must be refused as the root). A loaded
// root is written back. Refusals are Throwables; a crash, a sanitizer
// report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzClasses.h"
#include "FuzzSupport.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/Preprocessor.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "filesets/ObjectFileReader.h"
#include "filesets/ParserByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "reflect/DataObject.h"
#include "text/TextParser.h"

namespace {

bool registerOnce() {
    registerFuzzClasses();
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerMemFileSetClasses();
    registerBinaryParserClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerPreprocessorClasses();
    registerParserFrameworkClasses();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    if (size > (1u << 20)) return 0;
    InputStreamPtr in = streamOver(data, size);
    SmartObject<Object> root;
    try {
        root = loadObjectFile(in.get(), String("fuzz.src"));
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!root) return 0;
    if (!DataObject::s_class.isKindOf(root.get())) __builtin_trap();
    try {
        root->toString();
        writeBack(root.get(), "fuzz");
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

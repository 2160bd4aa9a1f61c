// libFuzzer target: reads arbitrary bytes as a type library, through the
// type-library parser (its source model and its record tree, each loading
// the file) and through the loader's calls on every type and member, and
// walks what comes out. A crash, a sanitizer report or a slow input is a
// fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/ParserByteArray.h"
#include "text/TokenizerCode.h"
#include "winbin/typelib/ParserTlb.h"
#include "winbin/typelib/TypeLibrary.h"

namespace {

std::string s_path;

void registerOnce() {
    if (!s_path.empty()) return;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerBinaryParserClasses();
    registerTlbParser(nullptr);
    char pattern[] = "/tmp/mirovex-tlbfuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    s_path = pattern;
    atexit([] { unlink(s_path.c_str()); });
}

// Every call of the loader on one type, as the builder and the tree make them.
void askType(TypeInformation* info) {
    TlbDocumentation doc;
    info->getDocumentation(kMemberIdNil, &doc);
    const TlbTypeAttr* attr = nullptr;
    if (info->getTypeAttr(&attr) < 0) return;
    std::vector<String> names;
    for (int i = 0; i < attr->cFuncs; ++i) {
        const TlbFuncDesc* desc = nullptr;
        if (info->getFuncDesc(i, &desc) >= 0) info->getNames(desc->memid, &names, 40);
    }
    for (int i = 0; i < attr->cVars; ++i) {
        const TlbVarDesc* desc = nullptr;
        if (info->getVarDesc(i, &desc) >= 0) info->getNames(desc->memid, &names, 10);
    }
    for (int i = 0; i < attr->cImplTypes; ++i) {
        uint32_t href = 0;
        TypeInformation* referenced = nullptr;
        if (info->getRefTypeOfImplType(i, &href) >= 0) info->getRefTypeInfo(href, &referenced);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size > (1u << 20)) return 0;
    std::shared_ptr<TypeLibrary> library;
    if (TypeLibrary::loadBytes(data, size, &library) >= 0)
        for (int i = 0; i < library->getTypeInfoCount(); ++i) {
            TypeInformation* info = nullptr;
            if (library->getTypeInfo(i, &info) >= 0) askType(info);
        }
    FILE* file = std::fopen(s_path.c_str(), "wb");
    if (!file) return 0;
    size_t written = size ? std::fwrite(data, 1, size, file) : 0;
    std::fclose(file);
    if (written != size) return 0;
    SmartObject<Object> tree = TlbParseAction::parseFile(String(s_path.c_str()));
    walkTree(tree.get());
    return 0;
}

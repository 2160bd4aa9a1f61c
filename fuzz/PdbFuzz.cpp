// libFuzzer target: reads arbitrary bytes as a program database and walks
// everything the symbol layer offers over it: the symbol list, every named
// type with its children and their type chains, the locals of every
// procedure, the source files and their lines. Arbitrary bytes are also
// read as a PE image for its debug directory and exports. A crash, a
// sanitizer report, a hang in a type cycle or a slow input is a fault.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "winbin/debug/PdbFile.h"
#include "winbin/debug/PeImageInfo.h"
#include "winbin/debug/SymbolModule.h"

namespace {

// Follows a type the way the symbol handler does, and asks every question.
void walkType(pdb::SymbolModule& module, uint32_t id, int depth) {
    std::unordered_set<uint32_t> visited;
    while (visited.insert(id).second) {
        uint32_t tag = 0, value = 0;
        uint64_t length = 0;
        int64_t number = 0;
        std::string name;
        if (!module.getTag(id, &tag)) return;
        module.getName(id, &name), module.getLength(id, &length), module.getBaseType(id, &value);
        module.getCallingConvention(id, &value), module.getOffset(id, &value), module.getValue(id, &number);
        module.getBitPosition(id, &value), module.getCount(id, &value);
        const std::vector<uint32_t>* children = nullptr;
        if (depth < 2 && module.getChildren(id, &children)) {
            std::vector<uint32_t> copy(*children);
            for (uint32_t child : copy) walkType(module, child, depth + 1);
        }
        if (!module.getTypeId(id, &id)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    pdb::PeImageInfo image;
    image.read(data, size);
    pdb::SymbolModule module;
    if (!module.loadDatabase(data, size, "fuzz.pdb")) return 0;
    module.buildSymbols();
    for (const pdb::ModuleSymbol& symbol : module.m_symbols) {
        walkType(module, symbol.typeIndex, 0);
        uint32_t file = 0, line = 0, at = 0;
        for (const pdb::LocalSymbol& local : module.getLocals(symbol.rva)) walkType(module, local.typeIndex, 1);
        module.findLine(symbol.rva, &file, &line, &at);
    }
    for (uint32_t id : module.getNamedTypes()) walkType(module, id, 0);
    for (uint32_t file : module.getSourceFiles()) {
        module.getLinesByNumber(file);
        module.getLinesByAddress(file);
        module.matchFiles(module.getFilePath(file));
    }
    return 0;
}

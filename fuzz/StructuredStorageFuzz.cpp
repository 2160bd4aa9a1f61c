// libFuzzer target: opens arbitrary bytes as structured storage and walks
// it as the compound-document viewer does: every storage's elements, each
// storage opened by name, every stream stat'ed and read whole. A crash, a
// sanitizer report or a hang is a fault; a refused open is an answer.
#include <cstddef>
#include <cstdint>

#include "containers/StructuredStorage.h"

namespace {

void readStream(IStorage* storage, const char16_t* name) {
    IStream* stream = nullptr;
    if (storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return;
    STATSTG stat;
    if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK) {
        // In blocks, as the viewer reads: a lying size costs nothing.
        uint8_t block[4096];
        uint32_t read = 0;
        uint64_t total = 0;
        while (total < stat.cbSize && stream->Read(block, sizeof block, &read) == S_OK && read) total += read;
    }
    stream->Release();
}

void walk(IStorage* storage, int depth) {
    IEnumSTATSTG* elements = nullptr;
    if (depth > 64 || storage->EnumElements(0, nullptr, 0, &elements) != S_OK) return;
    IMalloc* malloc = nullptr;
    CoGetMalloc(MEMCTX_TASK, &malloc);
    STATSTG element;
    while (elements->Next(1, &element, nullptr) == S_OK) {
        if (element.type == STGTY_STORAGE) {
            IStorage* child = nullptr;
            if (storage->OpenStorage(element.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &child) == S_OK) {
                walk(child, depth + 1);
                child->Release();
            }
        } else if (element.type == STGTY_STREAM) {
            readStream(storage, element.pwcsName);
        }
        malloc->Free(element.pwcsName);
    }
    elements->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IStorage* root = nullptr;
    if (StgOpenStorageOnBytes(data, size, &root) != S_OK) return 0;
    (void)StgDamage(root).size();
    walk(root, 0);
    root->Release();
    return 0;
}

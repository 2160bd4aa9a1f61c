// libFuzzer target: opens arbitrary bytes as structured storage and walks
// it as the compound-document viewer does: every storage's elements, each
// storage opened by name, every stream stat'ed and read whole. A crash, a
// sanitizer report or a hang is a fault; a refused open is an answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/StructuredStorage.h"

namespace {

void readStream(IStorage* storage, const char16_t* name) {
    IStream* stream = nullptr;
    if (storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return;
    STATSTG stat;
    if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK) {
        // The viewer reads the low 32 bits of the size at once; cap it here
        // so a lying size costs no more than the input could hold.
        uint32_t size = static_cast<uint32_t>(stat.cbSize);
        std::vector<uint8_t> buffer(size < (1u << 24) ? size : (1u << 24));
        uint32_t read = 0;
        stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &read);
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
    walk(root, 0);
    root->Release();
    return 0;
}

// libFuzzer target: loads archives of arbitrary bytes. The first byte picks
// the byte order and the sequence of items asked for; the rest is the
// archive. Any EArchive or other Throwable is a clean refusal; a crash, a
// sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "FuzzClasses.h"

namespace {

class BufferMedium final : public IMedium {
public:
    BufferMedium(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    void close() override { delete this; }
    uint32_t read(void* buffer, uint32_t n) override {
        size_t left = m_nSize - m_nPos;
        uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
        if (count) std::memcpy(buffer, m_pData + m_nPos, count);
        m_nPos += count;
        return count;
    }
    void write(const void*, uint32_t) override {}
    void flush() override {}

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Releases everything reachable through FuzzNode links after cutting them,
// so that cycles in a bent graph do not pile up between runs.
void releaseGraph(Object* root) {
    if (!root) return;
    SmartObject<Object> pending[256];
    int count = 0;
    pending[count++] = root;
    root->Release();
    for (int i = 0; i < count; ++i) {
        if (!FuzzNode::s_class.isKindOf(pending[i].get())) continue;
        FuzzNode* node = static_cast<FuzzNode*>(pending[i].get());
        for (SmartObject<Object>* link : {&node->m_first, &node->m_second}) {
            if (count < 256 && !link->isNull()) pending[count++] = *link;
            *link = nullptr;
        }
    }
}

void readItem(Archive& ar, int op) {
    switch (op) {
        case 0: releaseGraph(ar.readObject()); break;
        case 1: ar.readString(); break;
        case 2: ar.readInt(); ar.readCount(); break;
        default: releaseGraph(ar.readObject(&FuzzNode::s_class)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = (registerFuzzClasses(), true);
    (void)s_registered;
    if (size < 1) return 0;
    uint8_t program = data[0];
    uint32_t flags = Archive::kLoading | ((program & 0x80) ? Archive::kSwapBytes : 0);
    try {
        Archive ar(new BufferMedium(data + 1, size - 1), String("fuzz.arc"), flags);
        for (int i = 0; i < 16; ++i) readItem(ar, (program >> (2 * (i % 3))) & 3);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

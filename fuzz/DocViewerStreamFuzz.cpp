// Outside bytes as the viewer registry opens a stream: the first 320 bytes
// choose the text editor or the binary viewer, and whichever it is must
// then hold every byte from the first, whether the stream could go back by
// itself or had to be read through a buffer.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actions/DocViewerRegistry.h"
#include "actions/LogItems.h"
#include "io/MemoryFile.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/TextViewer.h"

namespace {

// The rule, written out plainly.
bool looksLikeText(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size && i < 320; ++i)
        if (data[i] < 32 && data[i] != 8 && data[i] != 9 && data[i] != 10 && data[i] != 13) return false;
    return true;
}

// A stream over the bytes that cannot go back.
class OneWayStream : public WithInterfaces<CodeObject, InputStream> {
public:
    OneWayStream(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    int available() override { return int(m_nSize - m_nPos); }
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override { return m_nPos < m_nSize ? m_pData[m_nPos++] : -1; }
    int read(unsigned char* b, int off, int len) override {
        if (len <= 0) return 0;
        if (m_nPos >= m_nSize) return -1;
        size_t n = std::min(size_t(len), m_nSize - m_nPos);
        std::memcpy(b + off, m_pData + m_nPos, n);
        m_nPos += n;
        return int(n);
    }
    void reset() override { std::abort(); }
    int32_t skip(int32_t) override { return 0; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

std::vector<uint8_t> shownBytes(Object* component, bool text) {
    if (text) return static_cast<TextFileEditor*>(component)->getTextData()->toBytes();
    std::span<const uint8_t> bytes = static_cast<BinaryFileViewer*>(component)->getBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void check(DocViewerRegistryImpl* registry, InputStream* in, const uint8_t* data, size_t size) {
    SmartObject<Object> component;
    registry->openStream(component, in);
    if (!component) std::abort();
    bool text = looksLikeText(data, size);
    if (text != (dynamic_cast<TextFileEditor*>(component.get()) != nullptr)) std::abort();
    if (!text && !dynamic_cast<BinaryFileViewer*>(component.get())) std::abort();
    std::vector<uint8_t> shown = shownBytes(component, text);
    if (shown.size() != size || (size && std::memcmp(shown.data(), data, size) != 0)) std::abort();
}

}  // namespace

// The registry runs here without a dispatcher: nothing is logged.
ObjectActions* globalObjectActions() { return nullptr; }
LogItem* ProjectLog::addText(const String&) { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static SmartObject<DocViewerRegistryImpl> s_registry = makeObject<DocViewerRegistryImpl>();
    // A byte more than the input, so that even an empty input has an address.
    std::vector<uint8_t> copy(size + 1);
    if (size) std::memcpy(copy.data(), data, size);
    SmartObject<MemoryFile> file = makeObject<MemoryFile>();
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(copy.data()));
    if (!file->open(String(address), 0)) std::abort();
    file->setLength(int(size));
    check(s_registry, static_cast<InputStream*>(file.get()), data, size);
    SmartObject<OneWayStream> oneWay = makeObject<OneWayStream>(data, size);
    check(s_registry, oneWay.get(), data, size);
    return 0;
}

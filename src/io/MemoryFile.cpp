#include "io/MemoryFile.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <string>

#include "lang/Throwable.h"
#include "memory/Memory.h"

LARK_IMPLEMENT_CLASS(MemoryFile, CodeObject)
LARK_BEGIN_INTERFACE_MAP(MemoryFile, CodeObject)
LARK_INTERFACE(MemoryFile, IFileObject)
LARK_INTERFACE(MemoryFile, IMemMapFile)
LARK_INTERFACE(MemoryFile, InputStream)
LARK_INTERFACE(MemoryFile, IByteArray)
LARK_END_INTERFACE_MAP()

InterfaceMap StreamByteArray::s_interfaceMap("StreamByteArray", &CodeObject::s_interfaceMap,
                                             StreamByteArray::s_interfaceEntries);
const InterfaceMapEntry StreamByteArray::s_interfaceEntries[] = {
    LARK_INTERFACE(StreamByteArray, InputStream)
    LARK_INTERFACE(StreamByteArray, OutputStream)
    LARK_INTERFACE(StreamByteArray, IGrowableByteArray)
    LARK_INTERFACE(StreamByteArray, IByteArray)
LARK_END_INTERFACE_MAP()

// ---------------------------------------------------------------------------
// MemoryFile

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the address texts the program writes itself are taken: a pointer
// made from arbitrary text would let a reader wander through the process.
bool MemoryFile::open(String text, int) {
    int count = text.length();
    if (count < 1 || count > 16) return false;
    uint64_t address = 0;
    for (int i = 0; i < count; ++i) {
        int digit = hexDigit(text.charAt(i));
        if (digit < 0) return false;
        address = address << 4 | static_cast<uint64_t>(digit);
    }
    if (address == 0) return false;
    m_pData = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(address));
    m_nLength = m_nPosition = m_nMark = 0;
    return true;
}

void MemoryFile::setLength(int n) {
    if (n >= 0 && m_pData) m_nLength = n;
}

// ---------------------------------------------------------------------------
// StreamByteArray

void* StreamByteArray::operator new(size_t size) {
    void* block = globalAlloc(size);
    if (!block) throw new OutOfMemoryError();
    return block;
}

void StreamByteArray::operator delete(void* p) { globalFree(p); }

namespace {

// Stores from this size on are pages of their own rather than a block of
// the process heap: the heap's whole area is 512 MiB, so a store of a few
// hundred MiB could not grow there, while pages grow in place or move
// without their bytes being copied.
constexpr int64_t kPagedFrom = 1 << 20;
constexpr int64_t kPageSize = 4096;

bool isPaged(int64_t capacity) { return capacity >= kPagedFrom; }

// Grows pages, moving them where they cannot grow in place; MAP_FAILED
// leaves them as they were. The thread sanitizer does not see mremap: it
// would take the range the pages move to for whatever last used it (another
// thread's store, since moved away) and report that thread's writes as
// racing. Its build moves the bytes with calls it sees.
void* growPages(void* pages, size_t size, size_t wanted) {
#if defined(__SANITIZE_THREAD__)
    void* grown = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return MAP_FAILED;
    std::memcpy(grown, pages, size);
    ::munmap(pages, size);
    return grown;
#else
    return ::mremap(pages, size, wanted, MREMAP_MAYMOVE);
#endif
}

// The pages of the last paged store let go, kept for the next one. Fresh
// pages cost the kernel a fault and a cleared page each (on this kind of
// machine a 150 MB result took longer to fault in than to inflate), while
// pages taken back are already mapped. They are handed back with
// MADV_FREE, so the kernel may still reclaim them under memory pressure
// (a page it took reads as zeros again); a store's bytes past its length
// are never read, so what such a page holds does not matter.
class SparePages {
public:
    // Keeps the pages, letting go of older spare ones.
    void give(void* pages, size_t size) {
        ::madvise(pages, size, MADV_FREE);
        void* older = nullptr;
        size_t olderSize = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::swap(older, m_pPages);
            std::swap(olderSize, m_nSize);
            m_pPages = pages;
            m_nSize = size;
        }
        if (older) ::munmap(older, olderSize);
    }

    // The spare pages cut or grown to `size` bytes, or MAP_FAILED.
    void* take(size_t size) {
        void* pages;
        size_t spareSize;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            pages = m_pPages;
            spareSize = m_nSize;
            m_pPages = nullptr;
            m_nSize = 0;
        }
        if (!pages) return MAP_FAILED;
        if (spareSize > size) {
            ::munmap(static_cast<char*>(pages) + size, spareSize - size);
            return pages;
        }
        if (spareSize == size) return pages;
        void* grown = growPages(pages, spareSize, size);
        if (grown == MAP_FAILED) ::munmap(pages, spareSize);
        return grown;
    }

private:
    std::mutex m_lock;
    void* m_pPages = nullptr;
    size_t m_nSize = 0;
};

// Never destroyed: stores may be let go while the process exits.
SparePages& spareStorePages() {
    static SparePages* s_spare = new SparePages;
    return *s_spare;
}

void freeStore(unsigned char* data, int32_t capacity) {
    if (!data) return;
    if (isPaged(capacity)) spareStorePages().give(data, static_cast<size_t>(capacity));
    else globalFree(data);
}

void* newStorePages(size_t size) {
    void* pages = spareStorePages().take(size);
    if (pages != MAP_FAILED) return pages;
    return ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// The heap block (or the pages) of the new capacity holding the old bytes;
// null when no memory can be had, the old store then unchanged.
unsigned char* regrowStore(unsigned char* data, int32_t capacity, int64_t wanted) {
    if (!isPaged(wanted)) return static_cast<unsigned char*>(data ? globalRealloc(data, static_cast<size_t>(wanted)) : globalAlloc(static_cast<size_t>(wanted)));
    void* pages;
    if (data && isPaged(capacity)) {
        pages = growPages(data, static_cast<size_t>(capacity), static_cast<size_t>(wanted));
    } else {
        pages = newStorePages(static_cast<size_t>(wanted));
        if (pages != MAP_FAILED && data) {
            std::memcpy(pages, data, static_cast<size_t>(capacity));
            globalFree(data);
        }
    }
    if (pages == MAP_FAILED) return nullptr;
    ::madvise(pages, static_cast<size_t>(wanted), MADV_HUGEPAGE);
    return static_cast<unsigned char*>(pages);
}

}  // namespace

StreamByteArray::~StreamByteArray() { freeStore(m_pData, m_nCapacity); }

// The memory limit that a growth met, worded with the size asked for.
void StreamByteArray::throwTooLarge(int64_t bytes) {
    String text = String("Out of memory: ") + String(std::to_string(bytes).c_str()) +
                  String(bytes > INT32_MAX ? " bytes exceed the 2 GB a stream in memory can hold"
                                           : " bytes cannot be held in memory");
    throw new OutOfMemoryError(text);
}

// Grows by what is needed, at least 8 bytes and at least the present
// capacity: growing by small steps copied the whole store on every write
// and left a trail of holes that exhausted the heap at a few hundred KB.
// The old store stays when no new one can be had.
void StreamByteArray::ensureCapacity(int n) {
    if (n <= m_nCapacity) return;
    int64_t step = static_cast<int64_t>(n) - m_nCapacity;
    if (step < m_nCapacity) step = m_nCapacity;
    if (step < 8) step = 8;
    int64_t capacity = m_nCapacity + step;
    if (isPaged(capacity)) capacity = (capacity + kPageSize - 1) & ~(kPageSize - 1);
    if (capacity > INT32_MAX) capacity = INT32_MAX & ~(kPageSize - 1);
    if (capacity < n) throwTooLarge(n);
    unsigned char* grown = regrowStore(m_pData, m_nCapacity, capacity);
    if (!grown) throwTooLarge(capacity);
    m_pData = grown;
    m_nCapacity = static_cast<int32_t>(capacity);
}

void StreamByteArray::setLength(int n) {
    if (n < 0) return;
    ensureCapacity(n);
    m_nLength = n;
}

void StreamByteArray::write(int b) {
    unsigned char byte = static_cast<unsigned char>(b);
    write(&byte, 0, 1);
}

void StreamByteArray::write(const unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    if (len == 0) return;
    if (static_cast<int64_t>(m_nLength) + len > INT32_MAX) throwTooLarge(static_cast<int64_t>(m_nLength) + len);
    ensureCapacity(m_nLength + len);
    std::memcpy(m_pData + m_nLength, b + off, static_cast<size_t>(len));
    m_nLength += len;
}

// Answers -1 only when no byte is left; a count of 0 or less reads nothing.
int StreamByteArray::read(unsigned char* b, int off, int len) {
    if (bytesLeft(m_nLength, m_nPosition) < 1) return -1;
    if (len <= 0) return 0;
    checkStreamBuffer(b, off, len);
    return copyFromBlock(m_pData, m_nLength, m_nPosition, b, off, len);
}

int32_t StreamByteArray::skip(int32_t n) {
    if (n <= 0) return 0;
    int32_t left = bytesLeft(m_nLength, m_nPosition);
    int32_t passed = n < left ? n : left;
    m_nPosition += passed;
    return passed;
}

// Closing either stream empties the array.
void StreamByteArray::close() {
    freeStore(m_pData, m_nCapacity);
    m_pData = nullptr;
    m_nCapacity = m_nLength = 0;
    m_nPosition = m_nMark;
}

OutputStreamPtr newByteArrayStream() {
    OutputStreamPtr stream;
    stream.attach(static_cast<OutputStream*>(new StreamByteArray));
    return stream;
}

void registerMemoryFileClasses() {
    MemoryFile::s_class.setElementsPerBlock(4);
    MemoryFile::registerCodeObject();
}

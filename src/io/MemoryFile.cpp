#include "io/MemoryFile.h"

#include <algorithm>
#include <cstring>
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

StreamByteArray::~StreamByteArray() {
    if (m_pData) globalFree(m_pData);
}

// The memory limit that a growth met, worded with the size asked for.
void StreamByteArray::throwTooLarge(int64_t bytes) {
    String text = String("Out of memory: ") + String(std::to_string(bytes).c_str()) +
                  String(bytes > INT32_MAX ? " bytes exceed the 2 GB a stream in memory can hold"
                                           : " bytes cannot be held in memory (the heap is full)");
    throw new OutOfMemoryError(text);
}

// Grows by what is needed, at least 8 bytes and at least the present
// capacity: growing by small steps copied the whole store on every write
// and left a trail of holes that exhausted the heap at a few hundred KB.
// The old block stays when no new one can be had.
void StreamByteArray::ensureCapacity(int n) {
    if (n <= m_nCapacity) return;
    int64_t step = static_cast<int64_t>(n) - m_nCapacity;
    if (step < m_nCapacity) step = m_nCapacity;
    if (step < 8) step = 8;
    int64_t capacity = m_nCapacity + step;
    if (capacity > INT32_MAX) capacity = std::max<int64_t>(n, INT32_MAX);
    size_t size = static_cast<size_t>(capacity);
    void* grown = m_pData ? globalRealloc(m_pData, size) : globalAlloc(size);
    if (!grown && capacity > n) {
        size = static_cast<size_t>(n);  // the doubling may ask for more than the heap has left
        grown = m_pData ? globalRealloc(m_pData, size) : globalAlloc(size);
        capacity = n;
    }
    if (!grown) throwTooLarge(capacity);
    m_pData = static_cast<unsigned char*>(grown);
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
    if (m_pData) globalFree(m_pData);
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

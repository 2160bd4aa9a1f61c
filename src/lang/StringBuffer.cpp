/*
 * Implements a growable 8-bit text buffer that keeps its characters in a separately allocated,
 * counted block. Appends, insertions and lengthening first go through ensureCapacity, which swaps
 * in a larger block when needed, then write through m_pData and update m_nLength. A buffer built
 * with capacity 0 has no block until its first growth, so readers check the length before touching
 * m_pData. The text is kept NUL-terminated, and room for that NUL is part of each request to grow.
 * Errors are thrown as pointers to heap-allocated exceptions.
 */
#include "lang/StringBuffer.h"

#include <cstring>

#include "lang/Throwable.h"
#include "memory/Memory.h"

// The storage block: header and capacity + 1 characters in one piece.
class StringBufferArray {
public:
    // Returns null when allocation fails, leaving the caller to report it. The characters start
    // out unset, and the caller owns the one initial reference.
    static StringBufferArray* create(int length, int capacity) {
        void* block = globalAllocString(blockSize(capacity), "src/lang/StringBuffer", 401);
        if (!block) return nullptr;
        return new (block) StringBufferArray(length, capacity);
    }

    void AddRef() { ++m_nRefCount; }
    void Release() {
        // The size passed here must equal the size allocated, so m_nCapacity may not change after
        // construction.
        if (--m_nRefCount == 0) globalFreeString(this, blockSize(m_nCapacity));
    }
    char* data() { return m_chars; }
    int length() const { return m_nLength; }

private:
    StringBufferArray(int length, int capacity) : m_nRefCount(1), m_nLength(length), m_nCapacity(capacity) {}
    static size_t blockSize(int capacity) { return offsetof(StringBufferArray, m_chars) + capacity + 1; }

    int32_t m_nRefCount;
    // Length when the block was created; later edits update only StringBuffer's own m_nLength.
    int32_t m_nLength;
    int32_t m_nCapacity;
    char m_chars[1];
};

void StringBuffer::throwIndex() { throw new StringIndexOutOfBoundsException(); }

StringBuffer::StringBuffer(int capacity) : m_pArray(nullptr), m_pData(nullptr), m_nLength(0), m_nCapacity(0) {
    if (capacity > 0) ensureCapacity(capacity);
}

// Null text gives an empty buffer with room for 16. The delegated constructor has finished before
// append runs, so the destructor still releases the block if append throws.
StringBuffer::StringBuffer(const char* text) : StringBuffer((text ? static_cast<int>(std::strlen(text)) : 0) + 16) {
    if (text) append(text);
}

StringBuffer::StringBuffer(const String& text) : StringBuffer(text.length() + 16) { append(text); }

StringBuffer::StringBuffer(const StringBuffer& other) : StringBuffer(other.m_nLength + 16) {
    append(other.data(), 0, other.m_nLength);
}

// Assignment copies the other's characters: sharing one block between two
// buffers would let a write through one change the other.
StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
    // Without this test, self-assignment would empty the source before copying it.
    if (this == &other) return *this;
    setLength(0);
    append(other.data(), 0, other.m_nLength);
    return *this;
}

StringBuffer::~StringBuffer() {
    if (m_pArray) m_pArray->Release();
}

// Grows to double the capacity or to minimum, whichever is larger: from 16, a request for 18 gives
// 32 and a request for 40 gives 40. Growth replaces the block, so pointers into the old characters
// must not be kept across a call that may grow.
void StringBuffer::ensureCapacity(int minimum) {
    if (m_nCapacity >= minimum) return;
    int capacity = m_nCapacity * 2 > minimum ? m_nCapacity * 2 : minimum;
    // The new block is in hand before the old one is dropped.
    StringBufferArray* grown = StringBufferArray::create(m_nLength, capacity);
    if (!grown) throw new OutOfMemoryError();
    if (m_nLength > 0) std::memcpy(grown->data(), m_pData, m_nLength);
    grown->data()[m_nLength] = '\0';
    if (m_pArray) m_pArray->Release();
    m_pArray = grown;
    m_pData = grown->data();
    m_nCapacity = capacity;
}

char StringBuffer::charAt(int index) const {
    if (index < 0 || index >= m_nLength) throwIndex();
    return m_pData[index];
}

// Copies begin up to but not including end, and adds no NUL. The caller must provide room at dst +
// dstBegin.
void StringBuffer::getChars(int begin, int end, char* dst, int dstBegin) const {
    if (!dst) throw new NullPointerException();
    if (begin < 0 || begin > end || end > m_nLength) throwIndex();
    if (end > begin) std::memcpy(dst + dstBegin, m_pData + begin, end - begin);
}

// An empty buffer gives -1 whatever from is; otherwise from may equal the length, which finds
// nothing.
int StringBuffer::indexOf(char c, int from) const {
    if (m_nLength == 0) return -1;
    if (from < 0 || from > m_nLength) throwIndex();
    for (int i = from; i < m_nLength; ++i)
        if (m_pData[i] == c) return i;
    return -1;
}

// Here from is the lowest index examined, not where the backward scan starts. In "abcabc",
// searching for 'a' gives 3 with from 0 and -1 with from 4.
int StringBuffer::lastIndexOf(char c, int from) const {
    if (m_nLength == 0) return -1;
    if (from < 0 || from >= m_nLength) throwIndex();
    for (int i = m_nLength - 1; i >= from; --i)
        if (m_pData[i] == c) return i;
    return -1;
}

String StringBuffer::substring(int begin) const {
    if (begin < 0 || begin >= m_nLength) throwIndex();
    return String(m_pData + begin, m_nLength - begin);
}

// Unlike in getChars, end is inclusive: substring(1, 3) of "abcdef" is "bcd". Equal bounds give
// one character, and an empty buffer throws for all bounds.
String StringBuffer::substring(int begin, int end) const {
    if (begin < 0 || begin > end || end >= m_nLength) throwIndex();
    return String(m_pData + begin, end - begin + 1);
}

// The empty case is separate because m_pData may still be null.
String StringBuffer::toString() const { return m_nLength > 0 ? String(m_pData, m_nLength) : String(); }

void StringBuffer::setLength(int newLength) {
    if (newLength < 0) throwIndex();
    if (newLength > m_nLength) {
        ensureCapacity(newLength + 1);
        // Zeroes the added characters and the terminator after them, hence the extra 1.
        std::memset(m_pData + m_nLength, 0, newLength - m_nLength + 1);
        m_nLength = newLength;
    } else if (newLength < m_nLength) {
        m_nLength = newLength;
        m_pData[newLength] = '\0';
    }
}

void StringBuffer::setCharAt(int index, char c) {
    if (index < 0 || index >= m_nLength) throwIndex();
    m_pData[index] = c;
}

StringBuffer& StringBuffer::reverse() {
    for (int i = 0, j = m_nLength - 1; i < j; ++i, --j) {
        char c = m_pData[i];
        m_pData[i] = m_pData[j];
        m_pData[j] = c;
    }
    return *this;
}

// Removes start through end, both inclusive. For "abcdef" with 1 and 2, the move takes 6 - 2 = 4
// bytes, "def" and its NUL, leaving "adef" with length 4.
StringBuffer& StringBuffer::deleteRange(int start, int end) {
    if (m_nLength == 0 || start < 0 || start > end || end >= m_nLength) throwIndex();
    std::memmove(m_pData + start, m_pData + end + 1, m_nLength - end);  // with the NUL
    m_nLength -= end - start + 1;
    return *this;
}

StringBuffer& StringBuffer::deleteCharAt(int index) {
    if (m_nLength == 0 || index < 0 || index > m_nLength) throwIndex();
    // An index equal to the length is accepted and removes the last character.
    if (index == m_nLength) index = m_nLength - 1;
    return deleteRange(index, index);
}

StringBuffer& StringBuffer::append(char c) {
    // One place for the character and one for the NUL.
    ensureCapacity(m_nLength + 2);
    m_pData[m_nLength++] = c;
    m_pData[m_nLength] = '\0';
    return *this;
}

// A negative offset throws even when text is null; null text or a count of zero or less changes
// nothing. Exactly count bytes are copied, without stopping at a NUL, so text must hold offset +
// count of them.
StringBuffer& StringBuffer::append(const char* text, int offset, int count) {
    if (offset < 0) throwIndex();
    if (!text || count <= 0) return *this;
    ensureCapacity(m_nLength + count + 1);
    std::memmove(m_pData + m_nLength, text + offset, count);
    m_nLength += count;
    m_pData[m_nLength] = '\0';
    return *this;
}

StringBuffer& StringBuffer::append(const char* text) {
    return text ? append(text, 0, static_cast<int>(std::strlen(text))) : *this;
}

StringBuffer& StringBuffer::append(const String& text) { return append(text.data(), 0, text.length()); }
StringBuffer& StringBuffer::append(bool value) { return append(String::valueOf(value)); }
StringBuffer& StringBuffer::append(int value) { return append(String::valueOf(value)); }
StringBuffer& StringBuffer::append(long value) { return append(String::valueOf(static_cast<int>(value))); }
StringBuffer& StringBuffer::append(double value) { return append(String::valueOf(value)); }
StringBuffer& StringBuffer::append(float value) { return append(String::valueOf(static_cast<double>(value))); }

// An index equal to the length appends. The index is checked first, so a bad one throws even if
// there is nothing to insert.
StringBuffer& StringBuffer::insertChars(int index, const char* text, int count) {
    if (index < 0 || index > m_nLength) throwIndex();
    if (!text || count <= 0) return *this;
    ensureCapacity(m_nLength + count + 1);
    // Opens the gap by moving the tail with its NUL, so no new terminator is written. Inserting 2
    // characters at 1 in "abcd" moves 4 bytes from 1 to 3.
    std::memmove(m_pData + index + count, m_pData + index, m_nLength - index + 1);
    std::memmove(m_pData + index, text, count);
    m_nLength += count;
    return *this;
}

StringBuffer& StringBuffer::insert(int index, char c) { return insertChars(index, &c, 1); }

StringBuffer& StringBuffer::insert(int index, const char* text) {
    return insertChars(index, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

StringBuffer& StringBuffer::insert(int index, const String& text) { return insertChars(index, text.data(), text.length()); }
StringBuffer& StringBuffer::insert(int index, bool value) { return insert(index, String::valueOf(value)); }
StringBuffer& StringBuffer::insert(int index, int value) { return insert(index, String::valueOf(value)); }
StringBuffer& StringBuffer::insert(int index, long value) { return insert(index, String::valueOf(static_cast<int>(value))); }
StringBuffer& StringBuffer::insert(int index, double value) { return insert(index, String::valueOf(value)); }
StringBuffer& StringBuffer::insert(int index, float value) { return insert(index, String::valueOf(static_cast<double>(value))); }

// The mutable text builder: characters in a separately allocated, counted
// block that grows by doubling. Index errors throw
// StringIndexOutOfBoundsException.
#pragma once

#include "lang/String.h"

class StringBufferArray;

class LARKOBJ_API StringBuffer {
public:
    // The argument is a capacity, not content. Without explicit, an int passed where a
    // StringBuffer is expected would silently turn into a buffer.
    explicit StringBuffer(int capacity = 16);
    StringBuffer(const char* text);
    StringBuffer(const String& text);
    StringBuffer(const StringBuffer& other);
    StringBuffer& operator=(const StringBuffer& other);
    ~StringBuffer();

    int length() const { return m_nLength; }
    int capacity() const { return m_nCapacity; }
    char charAt(int index) const;
    void getChars(int begin, int end, char* dst, int dstBegin) const;
    int indexOf(char c, int from = 0) const;
    int lastIndexOf(char c, int from = 0) const;
    String substring(int begin) const;
    String substring(int begin, int end) const;
    String toString() const;
    // Substitutes an empty string for a null block, so callers never receive a null pointer. The
    // pointer is borrowed from the buffer: do not free it or keep it across changes, since growth
    // can move the characters to another block.
    const char* data() const { return m_pData ? m_pData : ""; }

    void ensureCapacity(int minimum);
    void setLength(int newLength);
    void setCharAt(int index, char c);
    StringBuffer& reverse();
    StringBuffer& deleteRange(int start, int end);
    StringBuffer& deleteCharAt(int index);

    StringBuffer& append(char c);
    StringBuffer& append(const char* text, int offset, int count);
    // Must stay beside the bool overload: a pointer converts to bool by a standard conversion,
    // which beats the user-defined one to String, so without this method append("no") would pick
    // append(bool).
    StringBuffer& append(const char* text);
    StringBuffer& append(const String& text);
    StringBuffer& append(bool value);
    StringBuffer& append(int value);
    StringBuffer& append(long value);
    StringBuffer& append(double value);
    StringBuffer& append(float value);

    StringBuffer& insert(int index, char c);
    StringBuffer& insert(int index, const char* text);
    StringBuffer& insert(int index, const String& text);
    StringBuffer& insert(int index, bool value);
    StringBuffer& insert(int index, int value);
    StringBuffer& insert(int index, long value);
    StringBuffer& insert(int index, double value);
    StringBuffer& insert(int index, float value);

private:
    StringBuffer& insertChars(int index, const char* text, int count);
    // Marked noreturn so that methods with a result need no return statement after calling it.
    [[noreturn]] static void throwIndex();

    StringBufferArray* m_pArray;
    char* m_pData;
    int32_t m_nLength;
    int32_t m_nCapacity;
};

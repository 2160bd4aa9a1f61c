// In-memory byte containers that are also streams: MemoryFile presents
// memory the caller owns as a file object; StreamByteArray collects output
// in a growable array that reads back as a stream or a byte array.
#pragma once

#include "io/ByteArray.h"
#include "io/Stream.h"

class LARKOBJ_API MemoryFile : public WithInterfaces<CodeObject, IFileObject, InputStream, IByteArray> {
    LARK_DECLARE_CLASS(MemoryFile)
    LARK_DECLARE_INTERFACE_MAP()
public:
    MemoryFile() : m_pData(nullptr), m_nLength(0), m_nPosition(0), m_nMark(0) {}


    // Takes the address of the caller's memory as hexadecimal text (1 to 16
    // digits, nothing else); any other text is refused with false.
    bool open(String text, int mode) override;
    void close() override {}
    int getLength() override { return m_nLength; }
    bool isWritable() override { return true; }
    void setWritable(bool) override {}
    unsigned char* getData() override { return m_pData; }
    void setLength(int n) override;
    void ensureLength(int n) override { setLength(n); }
    void flush() override {}

    int available() override { return bytesLeft(m_nLength, m_nPosition); }
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override { return readByteFromBlock(m_pData, m_nLength, m_nPosition); }
    int read(unsigned char* b, int off, int len) override {
        return readFromBlock(m_pData, m_nLength, m_nPosition, b, off, len);
    }
    void reset() override { m_nPosition = m_nMark; }
    int32_t skip(int32_t n) override { return skipInBlock(m_nLength, m_nPosition, n); }

private:
    unsigned char* m_pData;
    int32_t m_nLength;
    int32_t m_nPosition;
    int32_t m_nMark;
};

// A growable byte array written as an output stream and read back as an
// input stream or a byte array. Not a registered class.
class LARKOBJ_API StreamByteArray : public WithInterfaces<CodeObject, OutputStream, InputStream, IGrowableByteArray> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    StreamByteArray() : m_nCapacity(0), m_pData(nullptr), m_nLength(0), m_nPosition(0), m_nMark(0) {}
    ~StreamByteArray() override;

    // One block of the global allocator, outside any class pool.
    static void* operator new(size_t size);
    static void operator delete(void* p);


    void close() override;
    void flush() override {}
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override;
    void write(const unsigned char* b, int off, int len) override;

    int available() override { return bytesLeft(m_nLength, m_nPosition); }
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override { return readByteFromBlock(m_pData, m_nLength, m_nPosition); }
    int read(unsigned char* b, int off, int len) override;
    void reset() override { m_nPosition = m_nMark; }
    int32_t skip(int32_t n) override;

    unsigned char* getData() override { return m_pData; }
    int getLength() override { return m_nLength; }
    void ensureCapacity(int n) override;
    void setLength(int n) override;

private:
    [[noreturn]] static void throwTooLarge(int64_t bytes);
    int32_t m_nCapacity;
    unsigned char* m_pData;
    int32_t m_nLength;
    int32_t m_nPosition;
    int32_t m_nMark;
};

// A new, empty StreamByteArray, handed out as its output stream.
LARKOBJ_API OutputStreamPtr newByteArrayStream();

// Registers MemoryFile with its interface map.
LARKOBJ_API void registerMemoryFileClasses();

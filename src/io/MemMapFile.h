// Disk files mapped whole into memory. Every file the program reads or
// writes through the file system is one of these: reading copies out of
// the mapping, and parsers address the bytes in place.
#pragma once

#include "io/ByteArray.h"
#include "io/Stream.h"

class LARKOBJ_API MemMapFileImpl : public WithInterfaces<CodeObject, IFileObject, IByteArray> {
    LARK_DECLARE_CLASS(MemMapFileImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    MemMapFileImpl();
    ~MemMapFileImpl() override;


    bool open(String name, int mode) override;
    void close() override;
    int getLength() override { return static_cast<int>(m_nLength); }
    bool isWritable() override { return m_nMode != kOpenRead; }
    void setWritable(bool writable) override;
    unsigned char* getData() override { return m_pView; }
    void setLength(int n) override;
    void ensureLength(int n) override;
    void flush() override;

    // A file grows on disk in steps of this size while it is written.
    static constexpr uint32_t kGrowStep = 4096;
    // A file opened for reading that is smaller than this is read into
    // memory of its own instead of mapped: unmapping costs every processor
    // of the process a flush of its address cache.
    static constexpr uint32_t kReadWholeBelow = 1024 * 1024;

protected:
    bool isOpen() const { return m_hFile >= 0; }
    [[noreturn]] void throwError(uint32_t code);

    String m_strName;
    int32_t m_nMode;
    int m_hFile;
    unsigned char* m_pView;
    uint32_t m_nLength;
    uint32_t m_nMappedSize;

private:
    void openFile(const String& name, int mode);
    void checkGrowable(int n);
    void grow(uint32_t wanted);
    uint32_t resizeFile(uint32_t size);
    void map();
    bool readCopy(size_t size);
    void unmap();

    size_t m_nViewSize;
    bool m_bCopied;  // the view is a copy read from the file, not a mapping
};

// A mapped file read and written as a stream: reads run from a position,
// writes always append at the end.
class LARKOBJ_API MemMapInputStream : public WithInterfaces<MemMapFileImpl, InputStream, OutputStream> {
    LARK_DECLARE_CLASS(MemMapInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    MemMapInputStream() : m_nPosition(0), m_nMark(0) {}


    void close() override { MemMapFileImpl::close(); }
    void flush() override { MemMapFileImpl::flush(); }

    int available() override { return bytesLeft(getLength(), m_nPosition); }
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override { return readByteFromBlock(m_pView, getLength(), m_nPosition); }
    int read(unsigned char* b, int off, int len) override {
        return readFromBlock(m_pView, getLength(), m_nPosition, b, off, len);
    }
    void reset() override { m_nPosition = m_nMark; }
    int32_t skip(int32_t n) override { return skipInBlock(getLength(), m_nPosition, n); }

    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override;
    void write(const unsigned char* b, int off, int len) override;

private:
    void append(const unsigned char* b, int len);

    int32_t m_nPosition;
    int32_t m_nMark;
};

// Registers MemMapFileImpl and MemMapInputStream with their interface maps.
LARKOBJ_API void registerMemMapFileClasses();

// The two stream interfaces every byte of the system goes through, their
// seekable extension, the filter bases and the buffered streams. Streams
// answer -1 at the end of the data, never an exception.
#pragma once

#include "core/Class.h"

class LARKOBJ_API InputStream : public IUnknown {
public:
    virtual int available() = 0;
    virtual void close() = 0;
    virtual void mark(int readlimit) = 0;
    virtual bool markSupported() = 0;
    virtual int read(unsigned char* b, int len) = 0;
    virtual int read() = 0;
    virtual int read(unsigned char* b, int off, int len) = 0;
    virtual void reset() = 0;
    virtual int32_t skip(int32_t n) = 0;

protected:
    ~InputStream() = default;
};

class LARKOBJ_API OutputStream : public IUnknown {
public:
    virtual void close() = 0;
    virtual void flush() = 0;
    virtual void write(const unsigned char* b, int len) = 0;
    virtual void write(int b) = 0;
    virtual void write(const unsigned char* b, int off, int len) = 0;

protected:
    ~OutputStream() = default;
};

class LARKOBJ_API SeekableInputStream : public InputStream {
public:
    virtual void seek(int32_t pos) = 0;
    virtual int32_t tell() = 0;
    virtual bool lengthSupported() = 0;
    virtual int32_t length() = 0;

protected:
    ~SeekableInputStream() = default;
};

// Known by identifier only; no class of the library implements them.
class LARKOBJ_API SeekableOutputStream : public OutputStream {
protected:
    ~SeekableOutputStream() = default;
};
class LARKOBJ_API DataInput : public IUnknown {
protected:
    ~DataInput() = default;
};
class LARKOBJ_API DataOutput : public IUnknown {
protected:
    ~DataOutput() = default;
};

typedef SmartInterface<InputStream, &IID_InputStream> InputStreamPtr;
typedef SmartInterface<OutputStream, &IID_OutputStream> OutputStreamPtr;

// Refuses a null buffer or a negative offset or count before bytes move.
LARKOBJ_API void checkStreamBuffer(const void* b, int off, int len);

// Forwards every operation to an inner stream.
class LARKOBJ_API FilterInputStream : public WithInterfaces<CodeObject, InputStream> {
    LARK_DECLARE_CLASS(FilterInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    explicit FilterInputStream(InputStream* in);
    ~FilterInputStream() override;


    int read(unsigned char* b, int off, int len) override;
    int read(unsigned char* b, int len) override;
    int read() override;
    int32_t skip(int32_t n) override;
    int available() override;
    void close() override;
    void mark(int readlimit) override;
    void reset() override;
    bool markSupported() override;

    operator InputStream*() { return static_cast<InputStream*>(this); }
    static FilterInputStream* cast(IUnknown* unknown);

protected:
    FilterInputStream() : m_pIn(nullptr) {}
    InputStream* inner() const;

    InputStream* m_pIn;
};

class LARKOBJ_API FilterOutputStream : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(FilterOutputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    explicit FilterOutputStream(OutputStream* out);
    ~FilterOutputStream() override;


    void write(const unsigned char* b, int off, int len) override;
    void write(const unsigned char* b, int len) override;
    void write(int b) override;
    void flush() override;
    void close() override;

    operator OutputStream*() { return static_cast<OutputStream*>(this); }
    static FilterOutputStream* cast(IUnknown* unknown);

protected:
    FilterOutputStream() : m_pOut(nullptr) {}
    OutputStream* inner() const;

    OutputStream* m_pOut;
};

// Reads ahead into a buffer that grows by doubling while a mark holds bytes
// and shrinks by halving (never below its first size) once the mark goes.
class LARKOBJ_API BufferedInputStream : public WithInterfaces<FilterInputStream, SeekableInputStream> {
    LARK_DECLARE_CLASS(BufferedInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    BufferedInputStream(InputStream* in, int size);
    ~BufferedInputStream() override;


    int read(unsigned char* b, int off, int len) override;
    int read(unsigned char* b, int len) override;
    int read() override;
    int32_t skip(int32_t n) override;
    int available() override;
    void close() override;
    void mark(int readlimit) override;
    void reset() override;
    bool markSupported() override;

    void seek(int32_t pos) override;
    int32_t tell() override;
    bool lengthSupported() override;
    int32_t length() override;

    operator InputStream*() { return static_cast<InputStream*>(static_cast<FilterInputStream*>(this)); }
    operator SeekableInputStream*() { return static_cast<SeekableInputStream*>(this); }

private:
    int readStream(unsigned char* b, int off, int len);
    int fillBuffer(unsigned char* b, int off, int len);
    int fillWithoutMark(unsigned char* b, int off, int len, int avail);
    int fillWithMark(int len, int avail);
    void growForMark(int need);
    void dropMark();
    void shrinkBuffer();
    void replaceBuffer(int size, int from, int to);
    void checkOpen() const;
    [[noreturn]] void setBufferSize(int size);
    [[noreturn]] void growBuffer();

    unsigned char* m_pBuf;
    int32_t m_nCapacity;
    int32_t m_nInitialSize;
    int32_t m_nCount;
    int32_t m_nMarkLimit;
    int32_t m_nMarkPos;
    int32_t m_nPos;
};

// Collects writes in a buffer and passes it on when full, on flush and on
// close. It reports FilterOutputStream's class and is allocated through it.
class LARKOBJ_API BufferedOutputStream : public FilterOutputStream {
public:
    BufferedOutputStream(OutputStream* out, int size);
    ~BufferedOutputStream() override;

    void write(const unsigned char* b, int off, int len) override;
    void write(const unsigned char* b, int len) override;
    void write(int b) override;
    void flush() override;
    void close() override;

protected:
    BufferedOutputStream() : m_pBuf(nullptr), m_nCapacity(0), m_nCount(0) {}
    void append(const unsigned char* b, int len);

private:
    void doWrite(const unsigned char* b, int len);
    void writeBuffer();

    unsigned char* m_pBuf;
    int32_t m_nCapacity;
    int32_t m_nCount;
};

// Enters the filter and buffered stream classes; the library's start-up
// does not call it, so they are not created by name.
LARKOBJ_API void registerStreamClasses();

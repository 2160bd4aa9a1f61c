// Unbuffered streams over a file or pipe descriptor: one system call per
// operation. Their main use is the pipes of child processes.
#pragma once

#include "io/Stream.h"

// Carries a descriptor between streams; does not own it.
class LARKOBJ_API FileDescriptor : public ObjectRefCount {
public:
    static constexpr int kInvalid = -1;

    explicit FileDescriptor(int handle = kInvalid) : m_hHandle(handle) {}
    FileDescriptor(const FileDescriptor& other) : ObjectRefCount(), m_hHandle(other.m_hHandle) {}

    bool valid() const { return m_hHandle != kInvalid; }
    int getFD() const { return m_hHandle; }
    void sync() {}

    // The standard streams are not offered as descriptors; each throws.
    static FileDescriptor in();
    static FileDescriptor out();
    static FileDescriptor err();

private:
    int m_hHandle;
};

// Answered by a FileInputStream with itself: the way to learn that a stream
// is one without assuming what object stands behind an interface.
extern LARKOBJ_API const IID IID_FileInputStream;

class LARKOBJ_API FileInputStream : public WithInterfaces<CodeObject, InputStream> {
    LARK_DECLARE_CLASS(FileInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    explicit FileInputStream(const String& name);
    explicit FileInputStream(const FileDescriptor& fd);
    ~FileInputStream() override;


    int read(unsigned char* b, int off, int len) override;
    int read(unsigned char* b, int len) override;
    int read() override;
    int32_t skip(int32_t n) override;
    int available() override;
    void close() override;
    virtual FileDescriptor getFD();
    void reset() override;
    void mark(int readlimit) override;
    bool markSupported() override;

    operator InputStream*() { return static_cast<InputStream*>(this); }
    // The stream behind an interface, or null when it is no FileInputStream
    // (also when it is no object of this library).
    static FileInputStream* cast(IUnknown* unknown);

protected:
    // Made by name: no descriptor (never 0, which is standard input here).
    FileInputStream() : m_hHandle(FileDescriptor::kInvalid), m_nMarkPosition(0), m_nReadLimit(0), m_nRemaining(0) {}

private:
    int m_hHandle;
    int32_t m_nMarkPosition;
    int32_t m_nReadLimit;
    int32_t m_nRemaining;
};

class LARKOBJ_API FileOutputStream : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(FileOutputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    FileOutputStream(const String& name, bool append);
    explicit FileOutputStream(const FileDescriptor& fd);
    ~FileOutputStream() override;


    void write(const unsigned char* b, int off, int len) override;
    void write(int b) override;
    void close() override;
    virtual FileDescriptor getFD();
    void flush() override;
    void write(const unsigned char* b, int len) override;

    operator OutputStream*() { return static_cast<OutputStream*>(this); }
    static FileOutputStream* cast(IUnknown* unknown);

protected:
    FileOutputStream() : m_hHandle(FileDescriptor::kInvalid) {}

private:
    int m_hHandle;
};

// Enters the file stream classes; the library's start-up does not call it.
LARKOBJ_API void registerFileStreamClasses();

// Byte containers that parsers read in place: a data pointer and a length,
// growable arrays, and file objects over mapped or borrowed memory.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class LARKOBJ_API IByteArray : public IUnknown {
public:
    virtual unsigned char* getData() = 0;
    virtual int getLength() = 0;

protected:
    ~IByteArray() = default;
};

class LARKOBJ_API IGrowableByteArray : public IByteArray {
public:
    virtual void ensureCapacity(int n) = 0;
    virtual void setLength(int n) = 0;

protected:
    ~IGrowableByteArray() = default;
};

// Open modes of IFileObject::open.
enum FileOpenMode {
    kOpenRead = 0,           // others may read, write and delete; missing file fails
    kOpenReadWrite = 1,      // others may read; missing file fails
    kOpenReadWriteShare = 2, // others may read and delete; missing file fails
    kOpenCreate = 3,         // others may read; created, or cut to length 0
    kOpenCreateNew = 4,      // others may read; created, never an existing name or a link
};

// One table answers both identifiers.
class LARKOBJ_API IFileObject : public IUnknown {
public:
    virtual bool open(String name, int mode) = 0;
    virtual void close() = 0;
    virtual int getLength() = 0;
    virtual bool isWritable() = 0;
    virtual void setWritable(bool writable) = 0;
    virtual unsigned char* getData() = 0;
    virtual void setLength(int n) = 0;
    virtual void ensureLength(int n) = 0;
    virtual void flush() = 0;

protected:
    ~IFileObject() = default;
};
typedef IFileObject IMemMapFile;

typedef SmartInterface<IByteArray, &IID_IByteArray> ByteArrayPtr;
typedef SmartInterface<IFileObject, &IID_IFileObject> FileObjectPtr;

// Reading over a block of bytes, shared by the in-memory streams: copies
// the smaller of len and the bytes left after position to b at off,
// advances position and answers the count (0 when nothing is left).
LARKOBJ_API int copyFromBlock(const unsigned char* data, int32_t length, int32_t& position, unsigned char* b, int off,
                              int len);
// Bytes left after position, never negative.
inline int32_t bytesLeft(int32_t length, int32_t position) { return length > position ? length - position : 0; }
// The stream reads of a block: the next byte, or -1 at the end; the
// counted read, -1 when nothing was copied; the skip, -1 when nothing
// was passed over.
LARKOBJ_API int readByteFromBlock(const unsigned char* data, int32_t length, int32_t& position);
LARKOBJ_API int readFromBlock(const unsigned char* data, int32_t length, int32_t& position, unsigned char* b, int off,
                              int len);
LARKOBJ_API int32_t skipInBlock(int32_t length, int32_t& position, int32_t n);

// Read-only structured storage: the storage, element-enumerator and stream
// interfaces over a compound file, with the open call and the task
// allocator that hands out element names. A small layer of our own in place
// of the platform service; it reads version 3 and 4 files with their DIFAT
// and mini stream, walks every chain and directory tree with bounds and a
// visited set, and shares nothing with the compound-file engine.
#pragma once

#include <cstdint>
#include <string>

#include "core/Object.h"

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);

// Element types and the modes this layer accepts (read only).
enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum : uint32_t { STGM_READ = 0x0, STGM_SHARE_EXCLUSIVE = 0x10, STGM_SHARE_DENY_WRITE = 0x20, STGM_WRITE = 0x1,
                  STGM_READWRITE = 0x2 };
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum : uint32_t { MEMCTX_TASK = 1 };

// An element's description; the name (null with STATFLAG_NONAME) comes from
// the task allocator and is the caller's to free.
struct STATSTG {
    char16_t* pwcsName;
    uint32_t type;
    uint64_t cbSize;
};

class IMalloc : public IUnknown {
public:
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;

protected:
    ~IMalloc() = default;
};

class IStream : public IUnknown {
public:
    // Copies up to count bytes from the current position; S_OK also for a
    // short read at the end, an error when the stream's sectors are damaged.
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT Stat(STATSTG* stat, uint32_t flags) = 0;

protected:
    ~IStream() = default;
};

class IEnumSTATSTG : public IUnknown {
public:
    // S_OK when all count elements were returned, S_FALSE when fewer.
    virtual HRESULT Next(uint32_t count, STATSTG* elements, uint32_t* fetched) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

class IStorage : public IUnknown {
public:
    virtual HRESULT OpenStream(const char16_t* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                               IStream** stream) = 0;
    virtual HRESULT OpenStorage(const char16_t* name, IStorage* priority, uint32_t mode, char16_t** exclude,
                                uint32_t reserved, IStorage** storage) = 0;
    virtual HRESULT EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3, IEnumSTATSTG** elements) = 0;
    virtual HRESULT Stat(STATSTG* stat, uint32_t flags) = 0;

protected:
    ~IStorage() = default;
};

// Opens a compound file for reading; the file's bytes are read at once, so
// the storage answers as the file was when it opened.
HRESULT StgOpenStorage(const char16_t* path, IStorage* priority, uint32_t mode, char16_t** exclude,
                       uint32_t reserved, IStorage** storage);
// The same over bytes in memory (copied).
HRESULT StgOpenStorageOnBytes(const uint8_t* data, size_t size, IStorage** storage);
// What of the file a storage was opened from could not be read, in words
// ("the directory at offset 1536 is cut short", "the stream a/b is cut
// short"): the first part missing, in reading order. Empty for a file read
// whole, and for a storage these calls did not open.
std::string StgDamage(IStorage* storage);
// The task allocator (context 1 only).
HRESULT CoGetMalloc(uint32_t context, IMalloc** malloc);

#include "io/MemMapFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/FileException.h"
#include "io/OsLayer.h"

LARK_IMPLEMENT_CLASS(MemMapFileImpl, CodeObject)
LARK_BEGIN_INTERFACE_MAP(MemMapFileImpl, CodeObject)
LARK_INTERFACE(MemMapFileImpl, IFileObject)
LARK_INTERFACE(MemMapFileImpl, IMemMapFile)
LARK_INTERFACE(MemMapFileImpl, IByteArray)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(MemMapInputStream, MemMapFileImpl)
LARK_BEGIN_INTERFACE_MAP(MemMapInputStream, MemMapFileImpl)
LARK_INTERFACE(MemMapInputStream, InputStream)
LARK_INTERFACE(MemMapInputStream, OutputStream)
LARK_END_INTERFACE_MAP()

// ---------------------------------------------------------------------------
// MemMapFileImpl

MemMapFileImpl::MemMapFileImpl()
    : m_nMode(kOpenRead), m_hFile(-1), m_pView(nullptr), m_nLength(0), m_nMappedSize(0), m_nViewSize(0),
      m_bCopied(false) {}

MemMapFileImpl::~MemMapFileImpl() { close(); }

void MemMapFileImpl::throwError(uint32_t code) {
    int osError = static_cast<int>(code);
    throw new FileException(FileException::OsErrorToException(osError), osError, m_strName);
}

bool MemMapFileImpl::open(String name, int mode) {
    if (mode < kOpenRead || mode > kOpenCreateNew) throw new IllegalArgumentException(String::borrowConstant("mode"));
    close();
    m_strName = name;
    openFile(name, mode);
    if (m_nMode == kOpenRead) {
        if (m_nLength != 0) map();  // an empty file stays unmapped
    } else if (m_nLength != 0) {
        grow(m_nLength);  // to the next step on disk, and mapped
    }
    return true;
}

// Opens the descriptor and takes the file's size; refuses what cannot be
// mapped as a file: folders, devices, pipes and files beyond 2 GB. A new
// file (kOpenCreateNew) is made by this call or not at all: a name already
// taken, by a file or by a link planted there, fails with "file exists".
void MemMapFileImpl::openFile(const String& name, int mode) {
    std::string path = toOsPath(name);
    int flags = (mode == kOpenRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    if (mode == kOpenCreate) flags |= O_CREAT;
    if (mode == kOpenCreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    int handle = ::open(path.c_str(), flags, 0666);
    if (handle < 0) throwError(setLastErrorForPath(errno, path));
    struct stat info;
    uint32_t refusal = 0;
    if (::fstat(handle, &info) != 0)
        refusal = win32ErrorFromErrno(errno);
    else if (S_ISDIR(info.st_mode))
        refusal = kErrorAccessDenied;
    else if (!S_ISREG(info.st_mode))
        refusal = kErrorInvalidFunction;
    else if (info.st_size > INT32_MAX)
        refusal = kErrorFileTooLarge;
    if (refusal == 0 && mode == kOpenCreate && info.st_size > 0 && ::ftruncate(handle, 0) != 0)
        refusal = win32ErrorFromErrno(errno);
    if (refusal != 0) {
        ::close(handle);
        setLastSystemError(refusal);
        throwError(refusal);
    }
    m_hFile = handle;
    m_nMode = mode;
    m_nLength = mode >= kOpenCreate ? 0 : static_cast<uint32_t>(info.st_size);
}

void MemMapFileImpl::close() {
    unmap();
    if (m_hFile >= 0) {
        // A written file was longer on disk than its content until now.
        if (m_nMode != kOpenRead && ::ftruncate(m_hFile, m_nLength) != 0) {
            // Nothing to be done: the file keeps its longer size.
        }
        ::close(m_hFile);
        m_hFile = -1;
    }
    m_nLength = 0;
    m_nMappedSize = 0;
}

void MemMapFileImpl::setWritable(bool writable) {
    if (!writable || m_nMode != kOpenRead || !isOpen()) return;
    String name = m_strName;
    close();
    open(name, kOpenReadWriteShare);
}

// Refuses growth that would write past the view: a file that is closed
// or open for reading only.
void MemMapFileImpl::checkGrowable(int n) {
    if (n < 0 || static_cast<uint32_t>(n) <= m_nLength) return;
    if (!isOpen()) throwError(6);  // invalid handle
    if (m_nMode == kOpenRead) throwError(kErrorAccessDenied);
}

// The file on disk grows in steps and is checked before any byte goes into
// the view: a full disk is a file exception, not a fault on first touch.
void MemMapFileImpl::ensureLength(int n) {
    checkGrowable(n);
    if (n < 0 || static_cast<uint32_t>(n) <= m_nLength) return;
    grow(static_cast<uint32_t>(n));
}

void MemMapFileImpl::grow(uint32_t wanted) {
    if (wanted > m_nMappedSize) {
        uint32_t size = ((wanted - 1) / kGrowStep + 1) * kGrowStep;
        if (uint32_t error = resizeFile(size)) throwError(error);
        m_nMappedSize = size;
        map();
    }
    if (wanted > m_nLength) m_nLength = wanted;
}

void MemMapFileImpl::setLength(int n) {
    if (m_nMode == kOpenRead || !isOpen() || n < 0) return;
    uint32_t size = static_cast<uint32_t>(n);
    if (uint32_t error = resizeFile(size)) throwError(error);
    m_nLength = m_nMappedSize = size;
    map();
}

// Sets the size on disk, reserving the blocks of a growth so that writing
// into the view cannot run out of space. Answers 0 or the Win32 error.
uint32_t MemMapFileImpl::resizeFile(uint32_t size) {
    struct stat info;
    if (::fstat(m_hFile, &info) != 0) return win32ErrorFromErrno(errno);
    off_t current = info.st_size;
    if (static_cast<off_t>(size) > current) {
        int error = ::posix_fallocate(m_hFile, current, static_cast<off_t>(size) - current);
        if (error == 0) return 0;
        if (error != EOPNOTSUPP && error != EINVAL && error != ENOSYS) return win32ErrorFromErrno(error);
    }
    return ::ftruncate(m_hFile, static_cast<off_t>(size)) == 0 ? 0 : win32ErrorFromErrno(errno);
}

// Maps the whole file (the logical length when reading, the size on disk
// when writing), keeping the previous address where the system allows.
void MemMapFileImpl::map() {
    size_t size = m_nMode == kOpenRead ? m_nLength : m_nMappedSize;
    if (m_pView && m_nMode != kOpenRead) ::msync(m_pView, m_nViewSize, MS_ASYNC);
    if (size == 0) {
        unmap();
        return;
    }
    if (m_nMode == kOpenRead && !m_pView && size < kReadWholeBelow && readCopy(size)) return;
    void* view;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see mremap: it would take the range the
    // view moves to for whatever last used it and report that user's old
    // writes as racing. Its build maps the file afresh, which it sees; the
    // bytes are the file's either way.
    unmap();
#endif
    if (m_pView) {
        view = ::mremap(m_pView, m_nViewSize, size, MREMAP_MAYMOVE);
    } else {
        int protection = m_nMode == kOpenRead ? PROT_READ : PROT_READ | PROT_WRITE;
        view = ::mmap(nullptr, size, protection, MAP_SHARED, m_hFile, 0);
    }
    if (view == MAP_FAILED) {
        uint32_t error = win32ErrorFromErrno(errno);
        close();
        setLastSystemError(error);
        throwError(error);
    }
    m_pView = static_cast<unsigned char*>(view);
    m_nViewSize = size;
}

// Reads the whole file into memory of its own; false (nothing kept) when the
// memory cannot be had or the file cannot be read, and the file is mapped.
// A file that shrank meanwhile keeps the bytes it still has.
bool MemMapFileImpl::readCopy(size_t size) {
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size));
    if (!copy) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(m_hFile, copy + done, size - done, static_cast<off_t>(done));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) {
            std::free(copy);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    m_pView = copy;
    m_nViewSize = size;
    m_nLength = static_cast<uint32_t>(done);
    m_bCopied = true;
    return true;
}

void MemMapFileImpl::unmap() {
    if (m_pView && m_bCopied)
        std::free(m_pView);
    else if (m_pView)
        ::munmap(m_pView, m_nViewSize);
    m_pView = nullptr;
    m_nViewSize = 0;
    m_bCopied = false;
}

// Starts writing the view back without waiting for the disk: a flush hands
// the dirty pages to the system and returns.
void MemMapFileImpl::flush() {
    if (m_pView && m_nMode != kOpenRead) ::msync(m_pView, m_nViewSize, MS_ASYNC);
}

// ---------------------------------------------------------------------------
// MemMapInputStream

void MemMapInputStream::write(int b) {
    unsigned char byte = static_cast<unsigned char>(b);
    append(&byte, 1);
}

void MemMapInputStream::write(const unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    append(b + off, len);
}

// Every write goes to the end of the file, whatever the read position.
void MemMapInputStream::append(const unsigned char* b, int len) {
    if (len == 0) return;
    uint32_t at = m_nLength;
    if (static_cast<int64_t>(at) + len > INT32_MAX) throwError(kErrorFileTooLarge);
    ensureLength(static_cast<int>(at + static_cast<uint32_t>(len)));
    std::memcpy(m_pView + at, b, static_cast<size_t>(len));
}

void registerMemMapFileClasses() {
    MemMapFileImpl::s_class.setElementsPerBlock(4);
    MemMapInputStream::s_class.setElementsPerBlock(4);
    MemMapFileImpl::registerCodeObject();
    MemMapInputStream::registerCodeObject();
}

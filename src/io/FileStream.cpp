/*
 * Streams that pass each read or write straight to a descriptor. Reads go through readOnce and
 * writes through writeAll; both retry after a signal and record a failure as the thread's last
 * system error, which the callers then examine or leave for ESystem to pick up. Closing sets the
 * handle to kInvalid, so the close in the destructor does nothing after an explicit one. Marks are
 * file offsets reached with lseek and therefore need a seekable descriptor.
 */
#include "io/FileStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/FileException.h"
#include "io/OsLayer.h"

const IID IID_FileInputStream = {0x89827D8B, 0x8A9F, 0x431A, {0x98, 0x17, 0x81, 0x66, 0x8D, 0xC0, 0xAA, 0x06}};
static RegisterIIDHelper s_registerFileInputStream("FileInputStream", &IID_FileInputStream);

LARK_IMPLEMENT_CLASS(FileInputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FileInputStream, CodeObject)
LARK_INTERFACE(FileInputStream, InputStream)
LARK_INTERFACE_SELF(FileInputStream)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(FileOutputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FileOutputStream, CodeObject)
LARK_INTERFACE(FileOutputStream, OutputStream)
LARK_END_INTERFACE_MAP()

static const bool s_fileStreamPoolSizes = (FileInputStream::s_class.setElementsPerBlock(4),
                                           FileOutputStream::s_class.setElementsPerBlock(4), true);

[[noreturn]] static void throwIOException(const char* text) {
    throw new IOException(text ? String(text) : String());
}

// ---------------------------------------------------------------------------
// FileDescriptor

FileDescriptor FileDescriptor::in() {
    throwIOException("FileDescriptor::in() not implemented for USE_WIN32IO");
}

FileDescriptor FileDescriptor::out() {
    throwIOException("FileDescriptor::out() not implemented for USE_WIN32IO");
}

FileDescriptor FileDescriptor::err() {
    throwIOException("FileDescriptor::err() not implemented for USE_WIN32IO");
}

// ---------------------------------------------------------------------------
// FileInputStream

FileInputStream::FileInputStream(const String& name)
    : m_hHandle(FileDescriptor::kInvalid), m_nMarkPosition(0), m_nReadLimit(0), m_nRemaining(0) {
    if (name.isEmpty()) throw new NullPointerException();
    // O_CLOEXEC keeps the descriptor from staying open in a program started by exec.
    m_hHandle = ::open(toOsPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_hHandle < 0) {
        setLastErrorForPath(errno, toOsPath(name));
        throw new IOException(String("FileInputStream::init():Failed to open file <") + name + ">");
    }
}

FileInputStream::FileInputStream(const FileDescriptor& fd)
    : m_hHandle(fd.getFD()), m_nMarkPosition(0), m_nReadLimit(0), m_nRemaining(0) {
    // The number is taken over as it is, without a dup: closing this stream closes the caller's
    // descriptor as well. The caller must not close it again.
    if (!fd.valid()) throwIOException("Failed to duplicate file handle");
}

FileInputStream::~FileInputStream() { close(); }

// One system read, repeated only when a signal interrupted it.
static ssize_t readOnce(int handle, unsigned char* b, size_t len) {
    ssize_t n;
    do {
        n = ::read(handle, b, len);
    } while (n < 0 && errno == EINTR);
    // Stored at once, while errno still belongs to the read. The callers look at the stored code
    // and not at errno.
    if (n < 0) setLastSystemError(win32ErrorFromErrno(errno));
    return n;
}

// A broken pipe counts as a normal end: the reader gets -1 and no exception.
static bool isEndOfData(uint32_t code) { return code == kErrorHandleEof || code == kErrorBrokenPipe; }

int FileInputStream::read() {
    unsigned char byte;
    ssize_t n = readOnce(m_hHandle, &byte, 1);
    if (n == 0) return -1;
    if (n < 0) {
        uint32_t code = getLastSystemError();
        if (isEndOfData(code)) return -1;
        ESystem* e = new ESystem(code);
        e->showErrorMessage();
        throw e;
    }
    // Stops at 0, so reading single bytes never makes a mark expire.
    if (m_nRemaining > 0) --m_nRemaining;
    return byte;
}

int FileInputStream::read(unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    ssize_t n = readOnce(m_hHandle, b + off, static_cast<size_t>(len));
    if (n == 0) return -1;
    if (n < 0) {
        // Any other error is thrown as a plain IOException, whereas the single-byte read throws an
        // ESystem that carries the code.
        if (isEndOfData(getLastSystemError())) return -1;
        throw new IOException();
    }
    // May go below 0, which makes the mark expire: after mark(10), reads of 4 and 8 bytes leave 6
    // and then -2, and reset() refuses.
    if (m_nRemaining > 0) m_nRemaining -= static_cast<int32_t>(n);
    return static_cast<int>(n);
}

int FileInputStream::read(unsigned char* b, int len) { return read(b, 0, len); }

int32_t FileInputStream::skip(int32_t n) {
    unsigned char piece[256];
    int32_t passed = 0;
    // Works by reading and discarding, so it also serves pipes: skip(600) asks for 256, 256 and 88
    // bytes when the reads are full. A count of 0 or less passes nothing and returns 0.
    while (passed < n) {
        int32_t left = n - passed;
        int got = read(piece, 0, left < 256 ? left : 256);
        // The end of the data arrives as -1 too, so skipping past the end throws instead of
        // returning a short count.
        if (got < 0) throw new IOException();
        if (got == 0) break;
        passed += got;
    }
    return passed;
}

// Whether a pipe or socket with nothing waiting has lost its writer: its
// output has ended rather than paused.
static bool hasEnded(int handle) {
    struct pollfd watch = {handle, POLLIN, 0};
    int ready;
    do {
        // A timeout of 0 makes poll answer at once, so available() never waits here.
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // POLLHUP can be reported while bytes are still waiting. Only a hang-up or error without
    // POLLIN means that nothing more will come.
    return ready > 0 && (watch.revents & (POLLHUP | POLLERR)) != 0 && (watch.revents & POLLIN) == 0;
}

// A pipe answers -1 once its writer is gone and nothing is left to read.
int FileInputStream::available() {
    struct stat info;
    if (::fstat(m_hHandle, &info) != 0) throw new IOException();
    if (!S_ISREG(info.st_mode)) {
        int waiting = 0;
        if (::ioctl(m_hHandle, FIONREAD, &waiting) != 0) return -1;
        // A live pipe with nothing waiting gives 0, and an ended one gives -1.
        return waiting > 0 || !hasEnded(m_hHandle) ? waiting : -1;
    }
    off_t position = ::lseek(m_hHandle, 0, SEEK_CUR);
    if (position < 0) throw new IOException();
    off_t left = info.st_size - position;
    // The position can lie beyond the end, for instance after the file was shortened.
    if (left < 0) return 0;
    // Capped because the interface answers an int: with 3 GB left the result is INT32_MAX.
    return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

void FileInputStream::close() {
    if (m_hHandle < 0) return;
    ::close(m_hHandle);
    // Marks the stream closed. Without it a second close could hit an unrelated file that was
    // given the same number since.
    m_hHandle = FileDescriptor::kInvalid;
}

FileDescriptor FileInputStream::getFD() { return FileDescriptor(m_hHandle); }

bool FileInputStream::markSupported() { return true; }

void FileInputStream::mark(int readlimit) {
    if (readlimit < 0) throw new IllegalArgumentException(String::borrowConstant("readlimit"));
    // Fails on a pipe, which has no position, so a mark can only be set on something seekable.
    off_t position = ::lseek(m_hHandle, 0, SEEK_CUR);
    if (position < 0) throwIOException("failed to set mark");
    m_nMarkPosition = static_cast<int32_t>(position);
    // The limit is kept beside the running count because reset() starts the count afresh from it.
    m_nReadLimit = m_nRemaining = readlimit;
}

// Without a mark the recorded position is the start of the file.
void FileInputStream::reset() {
    // Negative once a block read has gone past the limit; it stays so until the next mark().
    if (m_nRemaining < 0) throwIOException("mark not set");
    if (::lseek(m_hHandle, m_nMarkPosition, SEEK_SET) < 0) throwIOException("seek failed");
    m_nRemaining = m_nReadLimit;
}

// The stream is asked for its class through its own QueryInterface, which
// any implementation of the interface answers safely; the object is held
// only for the question.
FileInputStream* FileInputStream::cast(IUnknown* unknown) {
    void* found = nullptr;
    if (!unknown || unknown->QueryInterface(IID_FileInputStream, &found) != S_OK || !found) return nullptr;
    auto* self = static_cast<IUnknown*>(found);
    // Gives back the reference QueryInterface added. The result is borrowed, so the caller must
    // keep its own reference for as long as it uses the stream.
    self->Release();
    return static_cast<FileInputStream*>(static_cast<CodeObject*>(static_cast<Object*>(self)));
}

// ---------------------------------------------------------------------------
// FileOutputStream

FileOutputStream::FileOutputStream(const String& name, bool append) : m_hHandle(FileDescriptor::kInvalid) {
    if (append) throwIOException("FileOutputStream::init() with append option is not implemented for USE_WIN32IO");
    std::string path = toOsPath(name);
    // O_TRUNC empties an existing file as soon as it is opened, before anything is written. The
    // mode 0666 is reduced by the process umask.
    m_hHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_hHandle < 0) {
        setLastErrorForPath(errno, path);
        throw new IOException(String("Failed to open file ") + name);
    }
}

FileOutputStream::FileOutputStream(const FileDescriptor& fd) : m_hHandle(fd.getFD()) {
    if (!fd.valid()) throwIOException("Failed to duplicate file handle");
}

FileOutputStream::~FileOutputStream() { close(); }

// A pipe may take fewer bytes than offered; the rest follows at once.
static bool writeAll(int handle, const unsigned char* b, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(handle, b, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so EIO stands in for it; otherwise the
            // loop could turn forever.
            setLastSystemError(win32ErrorFromErrno(n < 0 ? errno : EIO));
            return false;
        }
        b += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void FileOutputStream::write(int b) {
    // Only the low eight bits are written: 0x141 goes out as 0x41.
    unsigned char byte = static_cast<unsigned char>(b);
    if (!writeAll(m_hHandle, &byte, 1)) throwIOException("Failed to write data");
}

void FileOutputStream::write(const unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    // ESystem() takes the last system error, which writeAll has just stored, so no other call
    // should come between the two.
    if (!writeAll(m_hHandle, b + off, static_cast<size_t>(len))) throw new ESystem();
}

void FileOutputStream::write(const unsigned char* b, int len) { write(b, 0, len); }

void FileOutputStream::flush() {
    // The result is ignored: fsync fails on pipes, and flushing one must not be an error.
    if (m_hHandle >= 0) ::fsync(m_hHandle);
}

void FileOutputStream::close() {
    if (m_hHandle < 0) return;
    ::close(m_hHandle);
    m_hHandle = FileDescriptor::kInvalid;
}

FileDescriptor FileOutputStream::getFD() { return FileDescriptor(m_hHandle); }

FileOutputStream* FileOutputStream::cast(IUnknown* unknown) {
    return static_cast<FileOutputStream*>(CodeObject::objectPtr(unknown));
}

void registerFileStreamClasses() {
    FileInputStream::registerCodeObject();
    FileOutputStream::registerCodeObject();
}

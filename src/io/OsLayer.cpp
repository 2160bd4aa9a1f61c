#include "io/OsLayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string toOsPath(const char* path) {
    std::string os(path ? path : "");
    for (char& c : os)
        if (c == '\\') c = '/';
    return os;
}

std::string toOsPath(const String& path) { return toOsPath(path.c_str()); }

namespace {

struct ErrorPair {
    int error;
    uint32_t code;
};

// errno to Win32; where several errno values share a code, the first row
// of that code gives its text.
const ErrorPair s_errorTable[] = {
    {EACCES, 5},    {EPERM, 5},       {ENOENT, 2},        {EIO, 1117},     {ENAMETOOLONG, 206},
    {E2BIG, 206},   {ENOEXEC, 193},   {EBADF, 6},         {ECHILD, 128},   {EAGAIN, 33},
    {ENOMEM, 8},    {EBUSY, 170},     {EEXIST, 183},      {EXDEV, 17},     {ENODEV, 15},
    {ENOTDIR, 3},   {EISDIR, 5},      {EINVAL, 87},       {EMFILE, 4},     {ENFILE, 4},
    {ETXTBSY, 32},  {EFBIG, 223},     {ENOSPC, 112},      {ESPIPE, 132},   {EROFS, 19},
    {EPIPE, 109},   {ENOTEMPTY, 145}, {EDQUOT, 112},      {EOPNOTSUPP, 50}, {ENOSYS, 50},
    {EDEADLK, 33},  {ENOLCK, 33},     {EINTR, 995},
};

// Codes the library sets itself, and codes better worded by another errno
// than the first row of the table above gives.
const ErrorPair s_textOnlyTable[] = {
    {ENOENT, 3}, {EINVAL, 123}, {EINVAL, 1}, {EIO, 38},
};

thread_local uint32_t t_lastCode = 0;
thread_local int t_lastErrno = 0;

}  // namespace

uint32_t win32ErrorFromErrno(int error) {
    if (error == 0) return 0;
    for (const ErrorPair& row : s_errorTable)
        if (row.error == error) return row.code;
    return kErrorFromErrnoFlag | static_cast<uint32_t>(error);
}

int errnoFromWin32Error(uint32_t code) {
    if (code & kErrorFromErrnoFlag) return static_cast<int>(code & ~kErrorFromErrnoFlag);
    for (const ErrorPair& row : s_textOnlyTable)
        if (row.code == code) return row.error;
    for (const ErrorPair& row : s_errorTable)
        if (row.code == code) return row.error;
    return 0;
}

uint32_t getLastSystemError() {
    int error = errno;
    if (t_lastErrno != 0 && error == t_lastErrno) {
        // A code errno cannot say is answered once: a later failure of a
        // plain call leaving the same errno must read as that errno.
        t_lastErrno = 0;
        return t_lastCode;
    }
    return win32ErrorFromErrno(error);
}

namespace {

// The errno that says a code: the first errno the system maps to it, so
// that a missing folder on the way (3) is ENOTDIR and needs nothing kept
// beside errno; else the errno of its text.
int errnoSaying(uint32_t code) {
    for (const ErrorPair& row : s_errorTable)
        if (row.code == code) return row.error;
    int error = errnoFromWin32Error(code);
    return code != 0 && error == 0 ? EINVAL : error;
}

}  // namespace

void setLastSystemError(uint32_t code) {
    int error = errnoSaying(code);
    // Only a code that differs from what errno says is kept beside it.
    bool kept = code != win32ErrorFromErrno(error);
    t_lastCode = kept ? code : 0;
    t_lastErrno = kept ? error : 0;
    errno = error;
}

uint32_t setLastErrorForPath(int error, const std::string& osPath) {
    uint32_t code = win32ErrorFromErrno(error);
    if (error == ENOENT) {
        // A missing folder on the way is "path not found", as Windows says.
        size_t slash = osPath.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat info;
            std::string folder = osPath.substr(0, slash);
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) code = kErrorPathNotFound;
        }
    }
    setLastSystemError(code);
    return code;
}

String systemErrorText(uint32_t code) {
    if (code == 0) return String("Success");
    int error = errnoFromWin32Error(code);
    if (error == 0) return String();
    char buffer[256];
    // The GNU strerror_r answers a pointer; texts come in the C locale.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const char* text = c ? strerror_l(error, c) : strerror_r(error, buffer, sizeof buffer);
    String result(text);
    if (c) freelocale(c);
    return result;
}

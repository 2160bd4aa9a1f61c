// The thin layer between the file classes and the POSIX calls: paths in the
// OS's form, the system error as a Win32 code (the codes the file layer
// classifies), error texts and file times.
#pragma once

#include <cstdint>
#include <string>

#include "lang/String.h"

// Win32 error codes the library produces itself.
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorBrokenPipe = 109;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFileTooLarge = 223;
// errno values without a Win32 counterpart keep their number under the
// application bit (29) of a Win32 code, so their text is not lost.
constexpr uint32_t kErrorFromErrnoFlag = 0x20000000u;

// The path as the OS takes it: '\' becomes '/'.
LARKOBJ_API std::string toOsPath(const String& path);
LARKOBJ_API std::string toOsPath(const char* path);

LARKOBJ_API uint32_t win32ErrorFromErrno(int error);
// The errno whose text words a Win32 code; 0 when there is none.
LARKOBJ_API int errnoFromWin32Error(uint32_t code);

// The calling thread's last system error as a Win32 code. It follows errno:
// a code set is carried by the errno that says it (a missing folder on the
// way by ENOTDIR); one that no errno says (an invalid name, the end of a
// pipe) is answered instead, once, while errno has not changed.
LARKOBJ_API uint32_t getLastSystemError();
LARKOBJ_API void setLastSystemError(uint32_t code);
// Records errno after a failed call on a path and answers the code: a
// missing file is 2, a missing folder on the way to it is 3.
LARKOBJ_API uint32_t setLastErrorForPath(int error, const std::string& osPath);

// The system's text for a code (strerror in the C locale); empty when
// the code has no text.
LARKOBJ_API String systemErrorText(uint32_t code);

// File times count 100 ns units since 1601; this is 1970-01-01 among them.
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;
inline uint64_t fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    return static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100 + kFileTimeOf1970);
}

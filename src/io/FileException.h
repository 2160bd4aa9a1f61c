// Failures of the file layer: FileException classifies a system or C
// runtime error into one of fifteen causes worded from the library's string
// table; ESystem carries a raw system error worded by the system;
// StreamIOException is a stream failure of a fixed kind.
#pragma once

#include "lang/Throwable.h"

class LARKOBJ_API FileException : public Exception {
    LARK_DECLARE_CLASS(FileException)
public:
    enum {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    // String ids of the texts.
    static constexpr int kCauseTextId = 61856;
    static constexpr int kUnnamedFileTextId = 61446;

    FileException() : m_nCause(none), m_nOsError(-1) {}
    FileException(int cause, int osError, String fileName)
        : m_nCause(cause), m_nOsError(osError), m_strFileName(fileName) {}

    String getMessage() const override;
    int getCause() const { return m_nCause; }
    int getOsError() const { return m_nOsError; }
    String getFileName() const { return m_strFileName; }

    static int OsErrorToException(int osError);
    static int ErrnoToException(int error);
    static void ThrowOsError(int osError, String fileName);
    static void ThrowErrno(int error, String fileName);
    static void ThrowLastOsError(String fileName);

private:
    int32_t m_nCause;
    int32_t m_nOsError;
    String m_strFileName;
};

class LARKOBJ_API ESystem : public Exception {
    LARK_DECLARE_CLASS(ESystem)
public:
    // Takes the calling thread's last system error.
    ESystem();
    explicit ESystem(uint32_t error) : m_nError(error) {}

    // The system's text for the error, kept in the message once worded.
    String getMessage() const override;
    uint32_t getError() const { return m_nError; }

private:
    uint32_t m_nError;
};

// Paths that could not be opened or changed.
class LARKOBJ_API EFileNotFoundException : public ESystem {
    LARK_DECLARE_CLASS(EFileNotFoundException)
public:
    EFileNotFoundException() {}
    explicit EFileNotFoundException(uint32_t error) : ESystem(error) {}
};

class LARKOBJ_API StreamIOException : public Exception {
    LARK_DECLARE_CLASS(StreamIOException)
public:
    enum type {
        typeMessage = 0,
        typeInput = 1,
        typeOutput = 2,
        typeUnknown = 3,
        typeWorkingDirectory = 4,
        typeSpawnRedirection = 5,
        typeTime = 6,
        typeNonAscii = 7,
    };

    StreamIOException() : m_nType(typeMessage) {}
    explicit StreamIOException(String message) : Exception(message), m_nType(typeMessage) {}
    explicit StreamIOException(type kind) : m_nType(kind) {}

    String getMessage() const override;
    int getType() const { return m_nType; }

private:
    int32_t m_nType;
};

// Registers FileException, ESystem and StreamIOException.
LARKOBJ_API void registerFileExceptionClasses();

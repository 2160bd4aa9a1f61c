/*
 * Sorts Win32 codes and errno values into the causes of FileException by table lookup and words
 * the exceptions of the file layer. The Throw functions return quietly on code 0, so a caller can
 * pass a result on without testing it, and otherwise throw a heap object by pointer. Texts are
 * made in getMessage, when someone asks, and not when the exception is built.
 */
#include "io/FileException.h"

#include <algorithm>
#include <cerrno>

#include "core/Module.h"
#include "io/OsLayer.h"

LARK_IMPLEMENT_CLASS(FileException, Exception)
LARK_IMPLEMENT_CLASS(ESystem, Exception)
LARK_IMPLEMENT_CLASS(EFileNotFoundException, ESystem)
LARK_IMPLEMENT_CLASS(StreamIOException, Exception)

// ---------------------------------------------------------------------------
// FileException

String FileException::getMessage() const {
    CodeModule& module = libraryModule();
    // The ids follow the cause values, so diskFull (13) loads string 61856 + 13 = 61869.
    // Renumbering a cause means moving its text too. A cause outside 0 to 14 gets an empty text.
    String text = m_nCause >= none && m_nCause <= endOfFile ? module.loadString(kCauseTextId + m_nCause) : String();
    String name = m_strFileName.isEmpty() ? module.loadString(kUnnamedFileTextId) : m_strFileName;
    return text + " " + name;
}

namespace {

// One row of a table: a cause and the codes that lead to it.
struct CauseCodes {
    int cause;
    std::initializer_list<int> codes;
};

// Win32 error codes by cause; every other code is cause 1.
const CauseCodes s_osErrorCauses[] = {
    {FileException::none, {0}},
    {FileException::fileNotFound, {2, 6, 18, 107}},
    {FileException::badPath, {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
    {FileException::tooManyOpenFiles, {4, 36, 68, 113}},
    {FileException::accessDenied, {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
    {FileException::invalidFile, {11, 26, 60, 66, 114, 182, 191, 193}},
    {FileException::removeCurrentDir, {16, 145}},
    {FileException::directoryFull, {62}},
    {FileException::badSeek, {24, 25, 27, 30, 131, 132}},
    {FileException::hardIO, {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
    {FileException::sharingViolation, {32}},
    {FileException::lockViolation, {33, 108, 167}},
    {FileException::diskFull, {39, 112}},
    {FileException::endOfFile, {38}},
};

// C runtime errno values by cause, named rather than numbered: the runtime
// the table was written for numbers the locking error 36, ours 35.
const CauseCodes s_errnoCauses[] = {
    {FileException::accessDenied, {EPERM, EACCES}},
    {FileException::fileNotFound, {ENOENT, ENFILE}},
    {FileException::hardIO, {EIO, EINVAL}},
    {FileException::invalidFile, {EBADF}},
    {FileException::tooManyOpenFiles, {EMFILE}},
    {FileException::diskFull, {ENOSPC}},
    {FileException::sharingViolation, {EDEADLK}},
};

template <size_t N>
int findCause(const CauseCodes (&table)[N], int code) {
    // Rows are searched in order and the first hit wins, so a code should stand in one row only.
    // Windows code 32 gives sharingViolation; a code in no row, such as 1, gives generic.
    for (const CauseCodes& row : table)
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) return row.cause;
    return FileException::generic;
}

}  // namespace

int FileException::OsErrorToException(int osError) { return findCause(s_osErrorCauses, osError); }

int FileException::ErrnoToException(int error) { return findCause(s_errnoCauses, error); }

void FileException::ThrowOsError(int osError, String fileName) {
    if (osError == 0) return;
    throw new FileException(OsErrorToException(osError), osError, fileName);
}

void FileException::ThrowErrno(int error, String fileName) {
    if (error == 0) return;
    // The cause comes from errno, but the stored system error is the thread's last one, which may
    // belong to another call unless the caller has just set it.
    throw new FileException(ErrnoToException(error), static_cast<int>(getLastSystemError()), fileName);
}

void FileException::ThrowLastOsError(String fileName) {
    // Does nothing when the last system error is 0.
    ThrowOsError(static_cast<int>(getLastSystemError()), fileName);
}

// ---------------------------------------------------------------------------
// ESystem

ESystem::ESystem() : m_nError(getLastSystemError()) {}

String ESystem::getMessage() const {
    // Worded once, on first request; the object is never const where it lives.
    if (m_message.isEmpty()) const_cast<ESystem*>(this)->m_message = systemErrorText(m_nError);
    return m_message;
}

// ---------------------------------------------------------------------------
// StreamIOException

String StreamIOException::getMessage() const {
    static const char* const texts[] = {
        nullptr, "input error", "output error", "unknown error", "working directory",
        "spawn I/O redirection", "time", "non-ASCII character in input",
    };
    if (m_nType == typeMessage) return m_message;
    // The kind indexes texts directly, so the array must keep the order of the enum. Index 0 is
    // null and is never reached, because typeMessage has returned above.
    if (m_nType > typeMessage && m_nType <= typeNonAscii) return String::borrowConstant(texts[m_nType]);
    return String::borrowConstant("unknown error");
}

void registerFileExceptionClasses() {
    FileException::registerClass();
    ESystem::registerClass();
    StreamIOException::registerClass();
}

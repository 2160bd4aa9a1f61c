/*
 * The tests follow a failure from errno through a Win32 code to the cause number and text of an
 * exception, and check the tables that translate between them. They also cover the stored last
 * error, which can hold a finer code than errno does, the lookup of classes by name and the string
 * blocks that hold message texts. Several tests set errno or the last error themselves, so the
 * order of their statements matters. Exceptions caught by pointer belong to the handler, which
 * must release them with Throwable::Delete.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TempDir.h"
#include "core/resources/StringTable.h"
#include "io/FileException.h"
#include "io/OsLayer.h"

namespace FileExceptionTestLocal {

namespace {

// Takes over the exception: the text is copied first because e is gone after Delete, so a caller
// must be done with e before calling this.
std::string messageOf(Throwable* e) {
    std::string text = e->getMessage().c_str();
    Throwable::Delete(e);
    return text;
}

// One space joins text and name, as the row with an empty text shows (" f"). Where two spaces
// appear, the cause text ends in one of its own. An empty name is replaced by "an unnamed file".
TEST(FileExceptionTest, MessagesJoinTheCauseTextAndTheName) {
    struct Case {
        int cause;
        const char* name;
        const char* message;
    } cases[] = {
        {2, "a", "File not found  a"},
        {0, "a", "No error occurred. a"},
        {5, "/tmp/x", "Access to file was denied  /tmp/x"},
        {13, "", "Disk full while accessing  an unnamed file"},
        {14, "f", "An attempt was made to access file past its end  f"},
        {15, "f", " f"},   // outside the causes: an empty text
        {-1, "f", " f"},
    };
    for (const Case& c : cases) {
        FileException e(c.cause, 0, String(c.name));
        EXPECT_STREQ(e.getMessage().c_str(), c.message) << c.cause;
    }
    FileException unnamed;
    EXPECT_EQ(unnamed.getCause(), 0);
    EXPECT_EQ(unnamed.getOsError(), -1);
    EXPECT_STREQ(unnamed.getMessage().c_str(), "No error occurred. an unnamed file");
}

TEST(FileExceptionTest, ThrowOsErrorClassifiesTheCode) {
    FileException::ThrowOsError(0, String("a"));  // nothing happens
    try {
        FileException::ThrowOsError(2, String("a"));
        FAIL() << "no exception";
    } catch (FileException* e) {
        EXPECT_EQ(e->getCause(), FileException::fileNotFound);
        EXPECT_EQ(e->getOsError(), 2);
        EXPECT_STREQ(e->getFileName().c_str(), "a");
        // This has to come last, since messageOf deletes e.
        EXPECT_EQ(messageOf(e), "File not found  a");
    }
    FileException::ThrowErrno(0, String("a"));
    try {
        FileException::ThrowErrno(EACCES, String("b"));
        FAIL() << "no exception";
    } catch (Exception* e) {
        EXPECT_EQ(static_cast<FileException*>(e)->getCause(), FileException::accessDenied);
        Throwable::Delete(e);
    }
}

TEST(FileExceptionTest, OsErrorAndErrnoTables) {
    // Each row is a Win32 code and its cause. Several codes share a cause, and codes that no rule
    // covers, such as -5, give 1.
    const int osErrors[][2] = {{0, 0},    {2, 2},   {6, 2},    {3, 3},    {267, 3},  {206, 3},   {4, 4},
                               {5, 5},    {183, 5}, {999, 5},  {998, 1},  {193, 6},  {16, 7},    {145, 7},
                               {62, 8},   {132, 9}, {997, 10}, {32, 11},  {167, 12}, {112, 13},  {38, 14},
                               {1117, 1}, {-5, 1}};
    for (const auto& row : osErrors) EXPECT_EQ(FileException::OsErrorToException(row[0]), row[1]) << row[0];
    // Zero differs here: errno 0 gives cause 1, while OS error 0 gives cause 0. EEXIST also gives
    // 1 directly, though its Win32 code 183 gives 5 in the table above, so the two routes can't be
    // swapped freely.
    const int errnos[][2] = {{EPERM, 5}, {EACCES, 5}, {ENOENT, 2}, {ENFILE, 2}, {EIO, 10}, {EINVAL, 10},
                             {EBADF, 6}, {EMFILE, 4}, {ENOSPC, 13}, {EDEADLK, 11}, {0, 1},    {EEXIST, 1}};
    for (const auto& row : errnos) EXPECT_EQ(FileException::ErrnoToException(row[0]), row[1]) << row[0];
}

// The codes the file layer sees for errors the system really gives.
TEST(FileExceptionTest, ErrnoBecomesTheWin32Code) {
    const uint32_t table[][2] = {
        {ENOENT, 2},   {EACCES, 5},    {EPERM, 5},        {EEXIST, 183}, {ENOSPC, 112}, {ENAMETOOLONG, 206},
        {ENOTDIR, 3},  {EISDIR, 5},    {EMFILE, 4},       {EBADF, 6},    {EPIPE, 109},  {ENOTEMPTY, 145},
        {EROFS, 19},   {EXDEV, 17},    {0, 0},
    };
    for (const auto& row : table) EXPECT_EQ(win32ErrorFromErrno(static_cast<int>(row[0])), row[1]) << row[0];
    // Without a counterpart the errno survives under the application bit.
    uint32_t odd = win32ErrorFromErrno(EHOSTUNREACH);
    // The flag bit keeps such a code apart from real Win32 codes and lets errnoFromWin32Error take
    // the errno out again.
    EXPECT_EQ(odd, kErrorFromErrnoFlag | EHOSTUNREACH);
    EXPECT_EQ(errnoFromWin32Error(odd), EHOSTUNREACH);
    EXPECT_EQ(errnoFromWin32Error(5), EACCES);
    // The way back isn't an exact inverse: ENOTDIR became 3 above, but 3 returns as ENOENT. A code
    // that has no counterpart gives 0.
    EXPECT_EQ(errnoFromWin32Error(3), ENOENT);
    EXPECT_EQ(errnoFromWin32Error(424242), 0);

    TempDir dir;
    TempDir::write(dir / "file", "x");
    struct Probe {
        std::string path;
        uint32_t code;
    } probes[] = {
        {dir / "missing", 2},
        {dir / "nofolder/missing", 3},
        {dir / "file/below", 3},
        {dir / std::string(300, 'n'), 206},
    };
    for (const Probe& probe : probes) {
        ASSERT_LT(::open(probe.path.c_str(), O_RDONLY), 0);
        EXPECT_EQ(setLastErrorForPath(errno, probe.path), probe.code) << probe.path;
        EXPECT_EQ(getLastSystemError(), probe.code);
    }
    ASSERT_NE(::mkdir((dir / "file").c_str(), 0777), 0);
    EXPECT_EQ(setLastErrorForPath(errno, dir / "file"), 183u);
}

TEST(FileExceptionTest, LastErrorFollowsErrnoUnlessSetSince) {
    setLastSystemError(123);
    EXPECT_EQ(getLastSystemError(), 123u);
    errno = EACCES;
    EXPECT_EQ(getLastSystemError(), 5u);
    // A zero set on purpose must win over the EACCES that errno was given before.
    setLastSystemError(0);
    EXPECT_EQ(getLastSystemError(), 0u);

    // A missing folder is said once; a later plain failure with the same
    // errno is a missing file again.
    TempDir dir;
    ASSERT_LT(::open((dir / "nofolder/missing").c_str(), O_RDONLY), 0);
    EXPECT_EQ(setLastErrorForPath(errno, dir / "nofolder/missing"), kErrorPathNotFound);
    // Translated by itself, ENOENT would be 2. The 3 comes from the call before, which looked at
    // the path.
    EXPECT_EQ(getLastSystemError(), kErrorPathNotFound);
    ASSERT_LT(::open((dir / "missing").c_str(), O_RDONLY), 0);
    // No setLastErrorForPath follows this open, so the plain translation of ENOENT applies and the
    // earlier 3 must not linger.
    EXPECT_EQ(getLastSystemError(), kErrorFileNotFound);
    // A code errno gives itself is not kept beside it.
    setLastSystemError(5);
    errno = EACCES;
    EXPECT_EQ(getLastSystemError(), 5u);
}

TEST(FileExceptionTest, ESystemWordsItsErrorOnce) {
    // ESystem takes a Win32 code but words it with strerror of the matching errno: 5 becomes
    // EACCES.
    ESystem e(5);
    EXPECT_EQ(e.getError(), 5u);
    EXPECT_STREQ(e.getMessage().c_str(), strerror(EACCES));
    EXPECT_STREQ(e.toString().c_str(), (std::string("ESystem::") + strerror(EACCES)).c_str());
    // This code maps to errno 0, and the message stays empty instead of using strerror's text for
    // 0.
    ESystem unknown(424242);
    EXPECT_TRUE(unknown.getMessage().isEmpty());

    // The default constructor picks up the last error, so errno must be set just before it: ENOENT
    // arrives as 2.
    errno = ENOENT;
    EFileNotFoundException fromLast;
    EXPECT_EQ(fromLast.getError(), 2u);
    EXPECT_EQ(fromLast.getClass(), &EFileNotFoundException::s_class);
    EXPECT_STREQ(fromLast.getMessage().c_str(), strerror(ENOENT));
}

TEST(FileExceptionTest, StreamIOExceptionTexts) {
    // The index is the type number. 3, 8 and 9 share one text, and 0 has none.
    const char* texts[] = {"", "input error", "output error", "unknown error", "working directory",
                           "spawn I/O redirection", "time", "non-ASCII character in input", "unknown error", "unknown error"};
    for (int type = 0; type < 10; ++type) {
        StreamIOException e(static_cast<StreamIOException::type>(type));
        EXPECT_STREQ(e.getMessage().c_str(), texts[type]) << type;
    }
    StreamIOException withText(String("own text"));
    EXPECT_STREQ(withText.getMessage().c_str(), "own text");
}

TEST(FileExceptionTest, ClassesAreRegisteredForCreationByName) {
    for (const char* name : {"FileException", "ESystem", "StreamIOException", "FileFind", "MemMapFileImpl",
                             "MemMapInputStream", "MemoryFile"})
        EXPECT_NE(globalRuntime()->findClass(String(name)), nullptr) << name;
    // These names must not be found, even though a class such as EFileNotFoundException has an
    // s_class that its objects return.
    for (const char* name : {"EFileNotFoundException", "FilterInputStream", "BufferedInputStream", "FileInputStream",
                             "ProcessImpl"})
        EXPECT_EQ(globalRuntime()->findClass(String(name)), nullptr) << name;
    EXPECT_EQ(FileException::s_class.getElementsPerBlock(), 32);
    // An object made by name gets no arguments, so it carries the same text as a
    // default-constructed FileException.
    SmartObject<Object> made = globalRuntime()->createObject(String("FileException"));
    ASSERT_TRUE(made);
    EXPECT_STREQ(static_cast<FileException*>(made.get())->getMessage().c_str(), "No error occurred. an unnamed file");
}

// The serialised blocks are what loadString reads: block (id >> 4) + 1,
// sixteen counted UTF-16LE texts.
TEST(FileExceptionTest, StringTableBlocks) {
    // Id 33 falls in block (33 >> 4) + 1 = 3 at slot 33 & 15 = 1, and id 35 in the same block at
    // slot 3. Both therefore end up in a single resource entry.
    StringTableBuilder builder;
    builder.add(33, "ab");
    // The single byte 0xE9 becomes one UTF-16 unit of the same value; it isn't read as UTF-8.
    builder.add(35, "\xE9");
    const std::vector<ResourceEntry>& blocks = builder.build();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, RT_STRING);
    EXPECT_EQ(blocks[0].id, 3);
    const uint8_t expected[] = {0, 0, 2, 0, 'a', 0, 'b', 0, 0, 0, 1, 0, 0xE9, 0};
    // The array covers slots 0 to 3 in 14 bytes. The other 12 slots are empty but still take a
    // two-byte zero count each, which makes 38 bytes.
    ASSERT_EQ(blocks[0].size, sizeof expected + 12 * 2);
    EXPECT_EQ(std::memcmp(blocks[0].data, expected, sizeof expected), 0);

    EXPECT_STREQ(libraryModule().loadString(61446).c_str(), "an unnamed file");
    EXPECT_STREQ(libraryModule().loadString(61475).c_str(), "Out of memory.");
    EXPECT_STREQ(libraryModule().loadString(61874).c_str(), "An attempt was made to write to the read only archive  ");
    // 61474 lies in the same block as 61475, so the block is found but the slot has no text, and
    // the result is an empty string.
    EXPECT_STREQ(libraryModule().loadString(61474).c_str(), "");
}

}  // namespace

}  // namespace FileExceptionTestLocal

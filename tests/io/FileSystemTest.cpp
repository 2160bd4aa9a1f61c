/*
 * Runs the object behind globalFileSystem() against real files in temporary folders and compares
 * its answers with what the system reports through stat, statx, access, ls and /proc. Paths are
 * built as std::string, turned into String by str(), and mix slashes with backslashes to show that
 * both separate folders. Failures arrive as exceptions thrown by pointer, so whoever catches one
 * must read its code or message first and then release it with Throwable::Delete.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "RunProgram.h"
#include "StreamTestSupport.h"
#include "TempDir.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/OsLayer.h"

namespace FileSystemTestLocal {

namespace {

IFileSystem* fs() { return globalFileSystem(); }
String str(const std::string& s) { return String(s.c_str()); }

// A path that cannot be examined gives false, so a false result covers a missing path as well as a
// plain file.
bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses up the search: afterwards the find stands past its last entry. The set makes comparisons
// independent of the order in which the folder hands out its names.
std::set<std::string> listing(IFileFind* find) {
    std::set<std::string> names;
    while (find->findNext()) names.insert(find->getFileName().c_str());
    return names;
}

// What the system's own listing tool says is in a folder.
std::set<std::string> lsAll(const std::string& folder) {
    std::set<std::string> names;
    // With -a the output includes "." and "..", which findFiles reports too, so the two sets can
    // be compared directly.
    std::string listing = runProgram({"ls", "-a", folder}).output;
    // Takes the text before each newline: "a\nb\n" gives "a" from 0 to 1 and "b" from 2 to 3, then
    // the search from 4 finds nothing and the loop ends.
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        names.insert(listing.substr(start, end - start));
    return names;
}

// The count includes ".", ".." and the descriptor opendir itself holds, so it is useful just for
// comparing two calls, where that surplus cancels out.
int openDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir && ::readdir(dir)) ++count;
    if (dir) ::closedir(dir);
    return count;
}

// Gives 0 when f throws nothing, so expecting a nonzero code also proves that something was
// thrown. Exceptions of other types pass through to the caller.
uint32_t systemErrorOf(std::function<void()> f) {
    try {
        f();
    } catch (ESystem* e) {
        uint32_t error = e->getError();
        Throwable::Delete(e);
        return error;
    }
    return 0;
}

TEST(FileSystemTest, CreateDirectories) {
    TempDir dir;
    ::mkdir((dir / "a").c_str(), 0777);
    // "a" exists beforehand, so the call has to step over a present level and then make both "b"
    // and "c", with a different separator before each.
    fs()->createDirectories(str(dir / "a\\b/c"));
    EXPECT_TRUE(isDirectory(dir / "a/b"));
    EXPECT_TRUE(isDirectory(dir / "a/b/c"));
    fs()->createDirectories(str(dir / "a/b/c"));  // already there: nothing to do
    fs()->createDirectories(str(dir / "new/deeper/still"));
    EXPECT_TRUE(isDirectory(dir / "new/deeper/still"));

    TempDir::write(dir / "file", "x");
    // An existing folder is accepted silently, but a plain file of that name is an error, whether
    // it is the last component or stands in the middle of the path.
    EXPECT_EQ(systemErrorOf([&] { fs()->createDirectories(str(dir / "file")); }), kErrorAlreadyExists);
    EXPECT_EQ(systemErrorOf([&] { fs()->createDirectories(str(dir / "file/below")); }), kErrorAlreadyExists);
    EXPECT_EQ(systemErrorOf([&] { fs()->createDirectories(String()); }), kErrorPathNotFound);
    // A missing single-component relative path is refused.
    EXPECT_EQ(systemErrorOf([&] { fs()->createDirectories(String("newdir-of-createDirectories")); }),
              kErrorPathNotFound);
    EXPECT_FALSE(isDirectory("newdir-of-createDirectories"));
}

TEST(FileSystemTest, FindFilesMatchesWithoutCase) {
    TempDir dir;
    // The names mix upper and lower case, and one has no dot, so that "*.*" can be shown to match
    // it as well.
    for (const char* name : {"a.txt", "B.TXT", "c.log", "noext"}) TempDir::write(dir / name, name);
    ::mkdir((dir / "sub").c_str(), 0777);

    FileFindPtr all = fs()->findFiles(str(dir / "*.*"));
    // "*.*" stands for the whole folder: the four files, "sub", "." and "..".
    EXPECT_EQ(listing(all), lsAll(dir.path()));
    FileFindPtr texts = fs()->findFiles(str(dir / "*.txt"));
    EXPECT_EQ(listing(texts), (std::set<std::string>{"a.txt", "B.TXT"}));
    FileFindPtr single = fs()->findFiles(str(dir / "?.LOG"));
    EXPECT_EQ(listing(single), (std::set<std::string>{"c.log"}));
    // A pattern without wildcards also ignores case, and the name handed back is the one on disk,
    // not the one asked for.
    FileFindPtr literal = fs()->findFiles(str(dir / "b.txt"));
    EXPECT_EQ(listing(literal), (std::set<std::string>{"B.TXT"}));

    FileFindPtr find = fs()->findFiles(str(dir.path() + "\\*"));
    // The root is the folder without the pattern and without the separator before it.
    EXPECT_STREQ(find->getRoot().c_str(), dir.path().c_str());
    int dots = 0;
    while (find->findNext()) {
        std::string name = find->getFileName().c_str();
        EXPECT_EQ(std::string(find->getFilePath().c_str()), dir / name);
        EXPECT_EQ(std::string(find->getFileURL().c_str()), "file://" + (dir / name));
        // The title keeps the extension here: "a.txt" stays "a.txt".
        EXPECT_EQ(std::string(find->getFileTitle().c_str()), name);
        bool isDotName = name == "." || name == "..";
        EXPECT_EQ(find->isDots(), isDotName) << name;
        dots += isDotName;
        EXPECT_EQ(find->hasAttribute(FILE_ATTRIBUTE_DIRECTORY), isDirectory(dir / name)) << name;
    }
    EXPECT_EQ(dots, 2);
    find->close();
    // close() also clears the current entry, so the name becomes empty and the time a null
    // pointer.
    EXPECT_STREQ(find->getFileName().c_str(), "");
    EXPECT_FALSE(find->getLastWriteTime());
}

// A search that finds nothing still returns an object. The reason lies in the last system error,
// which is read straight after findFiles, before another call can replace it: a missing folder and
// a folder without a match have different codes.
TEST(FileSystemTest, ListingsThatFailYieldNothing) {
    TempDir dir;
    FileFindPtr missing = fs()->findFiles(str(dir / "nofolder/*.*"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(getLastSystemError(), kErrorPathNotFound);
    EXPECT_FALSE(missing->findNext());
    FileFindPtr none = fs()->findFiles(str(dir / "*.none"));
    EXPECT_EQ(getLastSystemError(), kErrorFileNotFound);
    EXPECT_FALSE(none->findNext());

    // An empty pattern lists the current folder.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The current folder belongs to the whole process, so it has to be put back before the test
    // ends. The checks in between use EXPECT, which carries on after a failure and so still
    // reaches the restoring call.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // A relative name, which lands in the temporary folder because of the chdir above.
    TempDir::write("only-file", "");
    FileFindPtr here = fs()->findFiles(String());
    EXPECT_STREQ(here->getRoot().c_str(), dir.path().c_str());
    EXPECT_STREQ(fs()->getCurrentDirectory().c_str(), dir.path().c_str());
    EXPECT_EQ(listing(here), (std::set<std::string>{".", "..", "only-file"}));
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(FileSystemTest, FileInfoAgreesWithStat) {
    TempDir dir;
    std::string path = dir / "info.bin";
    TempDir::write(path, std::string(1234, 'i'));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    FileFindPtr find = fs()->getFileInfo(str(path));
    ASSERT_TRUE(find);
    EXPECT_STREQ(find->getFileName().c_str(), "info.bin");
    EXPECT_EQ(find->getLength(), 1234u);
    EXPECT_EQ(find->getAttributes(), FILE_ATTRIBUTE_NORMAL);
    // Date counts milliseconds, so the nanoseconds are cut, not rounded: 5 s and 123999999 ns give
    // 5123.
    EXPECT_EQ(find->getLastWriteTime()->getTime(), info.st_mtim.tv_sec * 1000LL + info.st_mtim.tv_nsec / 1000000);
    EXPECT_EQ(find->getLastAccessTime()->getTime(), info.st_atim.tv_sec * 1000LL + info.st_atim.tv_nsec / 1000000);
    // A birth time only where the file system keeps one, never 1970.
    struct statx birth;
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &birth), 0);
    // The mask tells whether the file system supplied a birth time; zero seconds is treated as
    // none.
    bool born = (birth.stx_mask & STATX_BTIME) && birth.stx_btime.tv_sec != 0;
    SmartObject<Date> created = find->getCreationTime();
    // Without a birth time the date is a null pointer. ASSERT stops the test on a mismatch, so the
    // next line does not dereference null.
    ASSERT_EQ(created.get() != nullptr, born);
    if (born) { EXPECT_EQ(created->getTime(), birth.stx_btime.tv_sec * 1000LL + birth.stx_btime.tv_nsec / 1000000); }
    EXPECT_FALSE(find->findNext());  // the search itself is gone
    EXPECT_STREQ(find->getFileName().c_str(), "info.bin");

    // Unlike findFiles, getFileInfo returns null when there is no such entry.
    EXPECT_FALSE(fs()->getFileInfo(str(dir / "missing")));
    FileFindPtr folder = fs()->getFileInfo(str(dir.path()));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getAttributes(), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FileSystemTest, AttributesFromTheWriteBits) {
    TempDir dir;
    std::string path = dir / "ro.txt";
    TempDir::write(path, "ro");
    EXPECT_TRUE(fs()->exists(str(path)));
    EXPECT_EQ(fs()->getFileAttributes(str(path)), FILE_ATTRIBUTE_NORMAL);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Clears the three write bits and keeps the others: 0644 & 07555 is 0444.
    ASSERT_EQ(::chmod(path.c_str(), before.st_mode & 07555), 0);
    EXPECT_EQ(fs()->getFileAttributes(str(path)), FILE_ATTRIBUTE_READONLY);
    fs()->setFileAttributes(str(path), 0);
    EXPECT_EQ(::access(path.c_str(), W_OK), 0);
    fs()->setFileAttributes(str(path), FILE_ATTRIBUTE_READONLY);
    struct stat info;
    ::stat(path.c_str(), &info);
    // Setting the read-only attribute takes the write bit from owner, group and others alike.
    EXPECT_EQ(info.st_mode & 0222, 0u);
    // Asking about a missing file gives a marker value, while setting its attributes, further
    // down, throws.
    EXPECT_EQ(fs()->getFileAttributes(str(dir / "missing")), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(fs()->exists(str(dir / "missing")));
    try {
        fs()->setFileAttributes(str(dir / "missing"), 0);
        ADD_FAILURE() << "nothing thrown";
    } catch (EFileNotFoundException* e) {
        EXPECT_EQ(e->getError(), kErrorFileNotFound);
        Throwable::Delete(e);
    }
}

TEST(FileSystemTest, DeleteMoveAndFolders) {
    TempDir dir;
    TempDir::write(dir / "one", "1");
    TempDir::write(dir / "two", "2");
    fs()->moveFile(str(dir / "one"), str(dir / "moved"));
    EXPECT_EQ(TempDir::read(dir / "moved"), "1");
    // A move never replaces what is there.
    EXPECT_EQ(systemErrorOf([&] { fs()->moveFile(str(dir / "moved"), str(dir / "two")); }), kErrorAlreadyExists);
    EXPECT_EQ(TempDir::read(dir / "two"), "2");
    EXPECT_EQ(TempDir::read(dir / "moved"), "1");

    fs()->deleteFile(str(dir / "moved"));
    EXPECT_FALSE(fs()->exists(str(dir / "moved")));
    try {
        fs()->deleteFile(str(dir / "moved"));
        ADD_FAILURE() << "nothing thrown";
    } catch (ESystem* e) {
        EXPECT_EQ(e->getError(), kErrorFileNotFound);
        // The code and the message come from different sets: getError() gives the kError value,
        // the message is the C library's text for ENOENT.
        EXPECT_STREQ(e->getMessage().c_str(), strerror(ENOENT));
        Throwable::Delete(e);
    }
    fs()->createDirectory(str(dir / "folder"));
    EXPECT_EQ(systemErrorOf([&] { fs()->createDirectory(str(dir / "folder")); }), kErrorAlreadyExists);
    EXPECT_EQ(systemErrorOf([&] { fs()->deleteFile(str(dir / "folder")); }), kErrorAccessDenied);
    TempDir::write(dir / "folder/inside", "");
    // A folder that still holds a file is not removed, and the error code is 145. Once the file is
    // deleted, the same call succeeds.
    EXPECT_EQ(systemErrorOf([&] { fs()->removeDirectory(str(dir / "folder")); }), 145u);
    fs()->deleteFile(str(dir / "folder\\inside"));
    fs()->removeDirectory(str(dir / "folder"));
    EXPECT_FALSE(isDirectory(dir / "folder"));
    SmartObject<VectorString> drives = fs()->getLogicalDrives();
    ASSERT_TRUE(drives);
    ASSERT_EQ(drives->size(), 1);
    EXPECT_STREQ(drives->get(0).c_str(), "/");
}

TEST(FileSystemTest, SetFileTimeChecksBeforeOpening) {
    TempDir dir;
    std::string path = dir / "times";
    TempDir::write(path, "t");
    // Taken after the file is written, so later counts differ from it just by what setFileTime
    // leaves open.
    int before = openDescriptors();
    Date accessed(static_cast<int64_t>(1000000000000LL));
    // An access time without a modification time is refused, with an empty message, and the count
    // below shows that no descriptor stays behind.
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { fs()->setFileTime(str(path), nullptr, &accessed, nullptr); }),
              "");
    EXPECT_EQ(openDescriptors(), before);

    struct stat old;
    ::stat(path.c_str(), &old);
    Date modified(static_cast<int64_t>(1234567890123LL));
    fs()->setFileTime(str(path), nullptr, nullptr, &modified);
    struct stat now;
    ::stat(path.c_str(), &now);
    // 1234567890123 ms splits into 1234567890 s and 123 ms, which is 123000000 ns.
    EXPECT_EQ(now.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(now.st_mtim.tv_nsec, 123000000);
    // A null date means that the time stays as it was.
    EXPECT_EQ(now.st_atim.tv_sec, old.st_atim.tv_sec);
    EXPECT_EQ(openDescriptors(), before);
    try {
        fs()->setFileTime(str(dir / "missing"), nullptr, nullptr, &modified);
        ADD_FAILURE() << "nothing thrown";
    } catch (EFileNotFoundException* e) {
        Throwable::Delete(e);
    }
}

TEST(FileSystemTest, OpeningFiles) {
    TempDir dir;
    std::string path = dir / "opened.txt";
    // The mode is checked before the file is touched: after the refusal no file has been created.
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { fs()->openFile(str(path), String("a")); }), "");
    EXPECT_FALSE(fs()->exists(str(path)));
    {
        InputStreamPtr written = fs()->openFile(str(path), String("w+"));
        // Asks the same object for its writing side; both pointers refer to one open file.
        OutputStreamPtr out(static_cast<IUnknown*>(written.get()));
        ASSERT_TRUE(out);
        out->write(ubytes("mapped text"), 11);
        out->close();
    }
    EXPECT_EQ(TempDir::read(path), "mapped text");
    {
        OutputStreamPtr out = fs()->openOutputStream(str(path), kOpenCreate);
        // The write is far larger than the 4-byte buffer, and 9999 is not a multiple of 4. The
        // file is read after close(), when the last bytes must have arrived.
        BufferedOutputStream buffered(out, 4);
        std::string data = patternBytes(9999);
        buffered.write(ubytes(data), 9999);
        buffered.close();
        EXPECT_EQ(TempDir::read(path), data);
    }
    InputStreamPtr in = fs()->openInputStream(str(path));
    EXPECT_EQ(in->available(), 9999);
    std::string missing = dir / "missing.txt";
    // The message is a fixed text, two spaces and the path as it was given.
    EXPECT_EQ(thrownMessage<FileException>([&] { fs()->openInputStream(str(missing)); }), "File not found  " + missing);
    EXPECT_EQ(thrownMessage<FileException>([&] { fs()->openFile(str(missing), String("r+")); }),
              "File not found  " + missing);
}

}  // namespace

}  // namespace FileSystemTestLocal

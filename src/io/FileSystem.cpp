/*
 * Gives a POSIX file system a Win32-style face: attributes, file times, wildcard searches and
 * error codes are emulated over stat, readdir and errno. A search begins in FileFind::start, which
 * hands the pattern to Search; Search walks one folder and fills FindData records through
 * describe. FileFind holds two records, the current entry and the one after it, and findNext moves
 * along them. FileSystemImpl is one static object that opens files as mapped stream objects and
 * turns errno into thrown system errors.
 */
#include "io/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Class.h"
#include "io/FileException.h"
#include "io/MemMapFile.h"
#include "io/OsLayer.h"
#include "lang/StringBuffer.h"
#include "memory/Memory.h"

LARK_IMPLEMENT_CLASS(FileFind, CodeObject)
const InterfaceMapEntry FileFind::s_interfaceEntries[] = {{nullptr, -1}};
InterfaceMap FileFind::s_interfaceMap("FileFind", &CodeObject::s_interfaceMap, FileFind::s_interfaceEntries);

namespace {

// Longest absolute path the system takes.
constexpr size_t kMaxPath = 4096;

// ---------------------------------------------------------------------------
// Entry information

// The name is the path's last component; "." and ".." are not hidden.
uint32_t attributesOf(mode_t mode, const char* name) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts: a file of mode 0464 is read-only here although its group
    // may write.
    if ((mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is given only when no other attribute applies and is never combined
    // with one.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

const char* lastComponent(const std::string& path) {
    // The result points into path and must not outlive it. A path without a slash is its own last
    // component, and one that ends in a slash gives an empty name.
    size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

uint64_t fileTimeOf(const struct statx_timestamp& t) { return fileTimeFromUnix(t.tv_sec, t.tv_nsec); }

// Fills a find record from the entry at path, taken relative to the folder
// folderFd (AT_FDCWD: the current folder); a link that leads nowhere
// describes itself.
bool describe(int folderFd, const char* path, const char* name, FileFind::FindData* record) {
    struct statx info;
    int mask = STATX_BASIC_STATS | STATX_BTIME;
    // The first call follows links, so a link is described by its target. The second is the
    // fallback for a link whose target cannot be reached. When both fail the record is left
    // untouched.
    if (::statx(folderFd, path, 0, mask, &info) != 0 &&
        ::statx(folderFd, path, AT_SYMLINK_NOFOLLOW, mask, &info) != 0)
        return false;
    std::memset(record, 0, sizeof *record);
    record->attributes = attributesOf(info.stx_mode, name);
    record->lastWriteTime = fileTimeOf(info.stx_mtime);
    record->lastAccessTime = fileTimeOf(info.stx_atime);
    // A file system without birth times gives none; some report a zero one.
    bool born = (info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0);
    record->creationTime = born ? fileTimeOf(info.stx_btime) : 0;
    // The size is split into two 32-bit halves, as getLength64 expects: 5368709120 bytes become
    // high 1 and low 1073741824.
    record->sizeHigh = static_cast<uint32_t>(info.stx_size >> 32);
    record->sizeLow = static_cast<uint32_t>(info.stx_size);
    size_t length = std::strlen(name);
    // A name too long for the record is cut so that the terminating null still fits.
    if (length >= sizeof record->fileName) length = sizeof record->fileName - 1;
    std::memcpy(record->fileName, name, length);
    record->fileName[length] = '\0';
    return true;
}

// ---------------------------------------------------------------------------
// Name patterns

bool hasWildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

// '*' matches any run, '?' one character; letters match without case.
bool matchFrom(const char* name, const char* pattern) {
    // Remembers the latest star and the place in the name where its run ends. On a mismatch the
    // run grows by one character and the match resumes behind the star. For "abcb" and "*b" the
    // first b matches, c then fails, and the run grows until the final b fits. Going back to the
    // latest star is enough, because a longer run for an earlier one could gain nothing.
    const char* starName = nullptr;
    const char* starPattern = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && asciiToLower(*pattern) == asciiToLower(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up here. Stars left over match an empty run, but any other remaining
    // character means the name was too short.
    return *pattern == '\0';
}

// As the system's find does, a final ".*" also matches names without any
// extension, so "*.*" matches every name.
bool matchName(const std::string& name, const std::string& pattern) {
    if (matchFrom(name.c_str(), pattern.c_str())) return true;
    size_t n = pattern.size();
    // "README" fails against "*.*" for want of a dot; with the last two characters cut off, the
    // pattern is "*" and matches. A name that does contain a dot gets no second chance.
    return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && name.find('.') == std::string::npos &&
           matchFrom(name.c_str(), pattern.substr(0, n - 2).c_str());
}

// The absolute form of an OS path: the current folder in front of a
// relative one, "." and ".." steps resolved as text.
bool makeAbsolute(const std::string& path, std::string& absolute) {
    // In the folder /home/u the path "../x/./y" is joined to "/home/u/../x/./y" and comes out as
    // "/home/x/y". Links are not followed, so a ".." after a link drops the link's name and does
    // not go to the parent of its target.
    std::string joined = path;
    if (joined.empty() || joined[0] != '/') {
        char cwd[kMaxPath];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        joined = std::string(cwd) + "/" + joined;
    }
    std::string result;
    size_t at = 0;
    // The last step ends at the end of the string and sets at to size + 1, which stops the loop.
    // Doubled and trailing slashes give empty steps, which are dropped.
    while (at <= joined.size()) {
        size_t slash = joined.find('/', at);
        if (slash == std::string::npos) slash = joined.size();
        std::string step = joined.substr(at, slash - at);
        if (step == "..") {
            // At the root there is nothing left to cut, so "/../b" stays "/b".
            size_t cut = result.find_last_of('/');
            result.erase(cut == std::string::npos ? 0 : cut);
        } else if (!step.empty() && step != ".") {
            result += "/" + step;
        }
        at = slash + 1;
    }
    // Room is kept for the terminating null. The output is written only on success.
    if (result.size() >= kMaxPath) return false;
    absolute = result.empty() ? std::string(1, '/') : result;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The emulated system search: a folder and a name pattern

class FileFind::Search {
public:
    // Starts on an OS pattern; answers 0 and the first entry, or the error.
    uint32_t start(const std::string& pattern, FindData* first) {
        size_t slash = pattern.find_last_of('/');
        m_folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
        m_name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        if (m_name.empty()) return kErrorFileNotFound;
        // A plain name is first looked up directly, which spares reading the folder. If that
        // fails, the scan below looks for it without regard to case.
        if (!hasWildcards(m_name) && describe(AT_FDCWD, entryPath(m_name).c_str(), m_name.c_str(), first)) {
            m_bExhausted = true;  // the name itself: one entry
            return 0;
        }
        m_pDir = ::opendir(m_folder.c_str());
        if (!m_pDir) {
            uint32_t code = win32ErrorFromErrno(errno);
            // A missing folder is told apart from a folder without a match: the first gives
            // kErrorPathNotFound, the second kErrorFileNotFound.
            return errno == ENOENT ? kErrorPathNotFound : code;
        }
        return next(first) ? 0 : kErrorFileNotFound;
    }

    bool next(FindData* record) {
        if (m_bExhausted || !m_pDir) return false;
        while (struct dirent* entry = ::readdir(m_pDir)) {
            std::string name = entry->d_name;
            // Relative to the open folder: the system walks one component.
            if (matches(name) && describe(::dirfd(m_pDir), entry->d_name, entry->d_name, record)) return true;
        }
        // Later calls then answer false without touching the folder again.
        m_bExhausted = true;
        return false;
    }

    ~Search() {
        if (m_pDir) ::closedir(m_pDir);
    }

private:
    // A name without wildcards that is not there as written is looked for
    // without regard to case.
    bool matches(const std::string& name) const {
        if (hasWildcards(m_name)) return matchName(name, m_name);
        // The count takes in the terminating null, so a longer name that merely begins with the
        // pattern does not match.
        return asciiCompareNoCase(name.c_str(), m_name.c_str(), m_name.size() + 1) == 0;
    }

    std::string entryPath(const std::string& name) const {
        // The root already ends in a slash; adding another would give "//name".
        return m_folder == "/" ? "/" + name : m_folder + "/" + name;
    }

    std::string m_folder;
    std::string m_name;
    DIR* m_pDir = nullptr;
    bool m_bExhausted = false;
};

// ---------------------------------------------------------------------------
// FileFind

FileFind::FileFind()
    : m_cSeparator('/'), m_bDone(false), m_pCurrent(nullptr), m_pNext(nullptr), m_hSearch(nullptr) {}

FileFind::~FileFind() { close(); }

FileFind::FindData* FileFind::record(FindData*& slot) {
    // A record is made on first need and zeroed, then kept and reused until freeRecords.
    if (!slot) {
        slot = static_cast<FindData*>(globalAlloc(sizeof(FindData)));
        if (!slot) throw new OutOfMemoryError();
        std::memset(slot, 0, sizeof(FindData));
    }
    return slot;
}

void FileFind::freeRecords() {
    if (m_pCurrent) globalFree(m_pCurrent);
    if (m_pNext) globalFree(m_pNext);
    // The getters take a null m_pCurrent as no entry, so the pointers must not be left behind
    // after the memory is freed.
    m_pCurrent = m_pNext = nullptr;
}

bool FileFind::start(const String& pattern) {
    // Drops an earlier search first, so one object can be started again and again.
    close();
    // The first entry goes into the next record, and m_pCurrent stays null. The getters therefore
    // answer empty values until findNext() has been called once.
    record(m_pNext);
    m_strPattern = pattern.isEmpty() ? String::borrowConstant("*.*") : pattern;
    m_bDone = false;
    std::string osPattern = toOsPath(m_strPattern);
    m_hSearch = new Search;
    if (uint32_t error = m_hSearch->start(osPattern, m_pNext)) {
        // Clean-up comes before the error is stored, so that nothing it calls can overwrite the
        // code the caller will read. With m_hSearch null, findNext() answers false.
        close();
        setLastSystemError(error);
        return false;
    }
    std::string absolute;
    if (!makeAbsolute(osPattern, absolute)) {
        m_strRoot = String();
        close();
        setLastSystemError(kErrorInvalidName);
        return false;
    }
    size_t cut = absolute.find_last_of('/');
    m_strRoot = String(absolute.c_str(), static_cast<int>(cut == std::string::npos ? 0 : cut));
    return true;
}

// Looks one entry ahead. With entries A and B, start() has loaded A; the first call makes A
// current and loads B, the second makes B current, finds nothing more and sets m_bDone but still
// returns true, and the third returns false with B still current.
bool FileFind::findNext() {
    if (!m_hSearch || m_bDone) return false;
    // The old current record is reused as the buffer for the entry after next. On the first call
    // it is null, and record() allocates it.
    FindData* following = m_pCurrent;
    m_pCurrent = m_pNext;
    m_pNext = following;
    if (!m_hSearch->next(record(m_pNext))) m_bDone = true;
    return true;
}

// Makes the first entry current and ends the search, which closes the folder while the record
// stays readable. A later findNext() answers false.
bool FileFind::takeFirstEntry() {
    if (!findNext()) return false;
    delete m_hSearch;
    m_hSearch = nullptr;
    return true;
}

// Also frees the current record, so the getters answer empty values afterwards. It can be called
// repeatedly, since both steps leave null pointers.
void FileFind::close() {
    freeRecords();
    delete m_hSearch;
    m_hSearch = nullptr;
}

String FileFind::getFileName() { return m_pCurrent ? String(m_pCurrent->fileName) : String(); }

String FileFind::getFilePath() {
    StringBuffer path(m_strRoot);
    int n = m_strRoot.length();
    // An empty root is the top folder, so the separator is added there as well: "" and "x" give
    // "/x".
    if (n == 0 || (m_strRoot.charAt(n - 1) != '\\' && m_strRoot.charAt(n - 1) != '/')) path.append(m_cSeparator);
    path.append(getFileName());
    return path.toString();
}

// The name after its last '\', '/' or ':'.
String FileFind::getFileTitle() {
    String name = getFileName();
    // With no separator cut stays -1, and substring(0) returns the whole name; "a:b" gives "b".
    int cut = -1;
    for (int i = 0; i < name.length(); ++i) {
        char c = name.charAt(i);
        if (c == '\\' || c == '/' || c == ':') cut = i;
    }
    return name.substring(cut + 1);
}

String FileFind::getFileURL() { return String("file://") + getFilePath(); }

// A time of 0 is one the file system does not keep.
SmartObject<Date> FileFind::timeOf(uint64_t FindData::*field) {
    if (!m_pCurrent || m_pCurrent->*field == 0) return SmartObject<Date>();
    return fileTimeToDate(m_pCurrent->*field);
}

SmartObject<Date> FileFind::getLastWriteTime() { return timeOf(&FindData::lastWriteTime); }
SmartObject<Date> FileFind::getLastAccessTime() { return timeOf(&FindData::lastAccessTime); }
SmartObject<Date> FileFind::getCreationTime() { return timeOf(&FindData::creationTime); }

// Only the low half of the size: a file of 5368709120 bytes answers 1073741824. Use getLength64
// where files can reach 4 GB.
uint32_t FileFind::getLength() { return m_pCurrent ? m_pCurrent->sizeLow : 0; }
uint64_t FileFind::getLength64() const {
    return m_pCurrent ? (static_cast<uint64_t>(m_pCurrent->sizeHigh) << 32) | m_pCurrent->sizeLow : 0;
}
uint32_t FileFind::getAttributes() { return m_pCurrent ? m_pCurrent->attributes : 0; }
bool FileFind::hasAttribute(uint32_t mask) { return m_pCurrent && (m_pCurrent->attributes & mask) != 0; }

bool FileFind::isDots() {
    if (!m_pCurrent || !(m_pCurrent->attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return std::strcmp(m_pCurrent->fileName, ".") == 0 || std::strcmp(m_pCurrent->fileName, "..") == 0;
}

// ---------------------------------------------------------------------------
// FileSystemImpl

namespace {

// Moves a file to another device: a copy that keeps the mode and times,
// then the original goes. Folders do not move across devices.
bool copyAcrossDevices(const std::string& from, const std::string& to) {
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat info;
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        // Set after the close, which may change errno, so that the caller sees the same error the
        // rename gave.
        errno = EXDEV;
        return false;
    }
    // O_EXCL makes this fail when the target exists, which keeps the no-replace rule of
    // renameNoReplace for copies too.
    int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (target < 0) {
        int error = errno;
        ::close(source);
        errno = error;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // One write may take less than the whole buffer; the loop offers the rest until all n
        // bytes are out or a write fails.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t written = ::write(target, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR) continue;
            ok = written > 0;
            done += written > 0 ? written : 0;
        }
        if (!ok) break;
    }
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    // Set after the last write, because writing would change the modification time again.
    if (ok) ::futimens(target, times);
    int error = errno;
    // The close stands to the left of && so that it runs after a failed copy as well. Its own
    // failure counts, since some file systems report a lost write only there.
    ok = ::close(target) == 0 && ok;
    ::close(source);
    // Removes the incomplete target; the source has not been touched at this point.
    if (!ok) {
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    // The original goes only once the copy is complete and closed. If it cannot be removed, the
    // move is reported as failed and both files remain.
    return ::unlink(from.c_str()) == 0;
}

// Renames without ever replacing an existing target.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return copyAcrossDevices(from, to);
    // EINVAL and ENOSYS mean that the file system or the kernel does not know the flag. Any other
    // error, such as EEXIST for a target already there, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: look first, then rename.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

[[noreturn]] void throwSystemError(int error, const std::string& path) {
    // Must come before the throw: ESystem() reads its code from the last system error.
    setLastErrorForPath(error, path);
    throw new ESystem();
}

class FileSystemImpl final : public IFileSystem {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        return getInterfaceMap()->QueryInterface(this, this, &iid, ppv);
    }
    // Counting only satisfies the interface; the object lives as long as the program does.
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefCount); }
    ULONG Release() override { return static_cast<ULONG>(--m_nRefCount); }  // static: never freed

    // "r" needs an existing file and opens it for reading, "r+" needs one and allows writing, and
    // "w" and "w+" alike create the file or cut it to length 0. Any other text is refused before a
    // file is touched.
    InputStreamPtr openFile(String path, String mode) override {
        int code;
        if (mode.equals(String::borrowConstant("r")))
            code = kOpenRead;
        else if (mode.equals(String::borrowConstant("r+")))
            code = kOpenReadWrite;
        else if (mode.equals(String::borrowConstant("w")) || mode.equals(String::borrowConstant("w+")))
            code = kOpenCreate;
        else
            throw new IllegalArgumentException();
        return InputStreamPtr(static_cast<IUnknown*>(openMapped(path, code).get()));
    }

    OutputStreamPtr openOutputStream(String path, int mode) override {
        return OutputStreamPtr(static_cast<IUnknown*>(openMapped(path, mode).get()));
    }

    InputStreamPtr openInputStream(String path) override {
        return InputStreamPtr(static_cast<IUnknown*>(openMapped(path, kOpenRead).get()));
    }

    void deleteFile(String path) override {
        std::string os = toOsPath(path);
        if (::unlink(os.c_str()) == 0) return;
        setLastErrorForPath(errno, os);
        ESystem* e = new ESystem();
        e->getMessage();  // worded while the error is current
        throw e;
    }

    void moveFile(String from, String to) override {
        std::string source = toOsPath(from);
        if (!renameNoReplace(source, toOsPath(to))) throwSystemError(errno, source);
    }

    uint32_t getFileAttributes(String path) override {
        struct stat info;
        std::string os = toOsPath(path);
        // stat follows links, so a link that leads nowhere has no attributes, and exists() calls
        // it absent, although a search still lists it.
        if (::stat(os.c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
        return attributesOf(info.st_mode, lastComponent(os));
    }

    // Only the read-only bit has a counterpart: read-only takes every write
    // bit away, writable gives the owner's back; the other bits stay.
    void setFileAttributes(String path, uint32_t attributes) override {
        std::string os = toOsPath(path);
        struct stat info;
        if (::stat(os.c_str(), &info) != 0) throwNotFound(errno, os);
        mode_t mode = info.st_mode & 07777;
        const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
        // Mode 0664 made read-only becomes 0444, and made writable again 0644: the group's write
        // bit does not return.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            mode &= ~writeBits;
        else
            mode |= S_IWUSR;
        // An unchanged mode needs no chmod, which would fail for a file owned by someone else.
        if (mode != (info.st_mode & 07777) && ::chmod(os.c_str(), mode) != 0) throwNotFound(errno, os);
    }

    // The arguments are checked before the file is opened, so a refusal
    // leaves nothing open. The creation time cannot be set here and is
    // passed over.
    void setFileTime(String path, Date* created, Date* accessed, Date* modified) override {
        // An access time alone is refused. A creation time alone is accepted and changes nothing.
        if (!created && !modified) throw new IllegalArgumentException();
        std::string os = toOsPath(path);
        // O_NONBLOCK keeps the open from waiting on a named pipe without a reader. Opening for
        // writing makes folders and read-only files fail here, before any time is set.
        int handle = ::open(os.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (handle < 0) throwNotFound(errno, os);
        struct timespec times[2];
        setTime(times[0], accessed);
        setTime(times[1], modified);
        bool ok = ::futimens(handle, times) == 0;
        ::close(handle);
        if (!ok) throw new IllegalArgumentException();
    }

    FileFindPtr getFileInfo(String path) override {
        FileFindPtr find = makeObject<FileFind>();
        FileFind* search = static_cast<FileFind*>(find.get());
        // With wildcards in the path this is the first match. Nothing found gives a null pointer,
        // not an exception.
        if (!search->start(path) || !search->takeFirstEntry()) return FileFindPtr();
        return find;
    }

    FileFindPtr findFiles(String pattern) override {
        FileFindPtr find = makeObject<FileFind>();
        // The result of start() is not passed on: when nothing matches, the caller still gets an
        // object, and its first findNext() answers false.
        static_cast<FileFind*>(find.get())->start(pattern);
        return find;
    }

    void createDirectory(String path) override {
        std::string os = toOsPath(path);
        if (::mkdir(os.c_str(), 0777) != 0) throwSystemError(errno, os);
    }

    void createDirectories(String path) override;

    void removeDirectory(String path) override {
        std::string os = toOsPath(path);
        // rmdir takes only an empty folder; one with entries throws.
        if (::rmdir(os.c_str()) != 0) throwSystemError(errno, os);
    }

    String getCurrentDirectory() override {
        char cwd[kMaxPath];
        return ::getcwd(cwd, sizeof cwd) ? String(cwd) : String();
    }

    bool exists(String path) override { return getFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

    // No drive letters here: the one root of the tree.
    SmartObject<VectorString> getLogicalDrives() override {
        SmartObject<VectorString> drives = makeObject<VectorString>();
        drives->add(String("/"));
        return drives;
    }

    virtual InterfaceMap* getInterfaceMap() const { return &s_interfaceMap; }

    static const InterfaceMapEntry s_interfaceEntries[];
    static InterfaceMap s_interfaceMap;

private:
    static SmartObject<Object> openMapped(const String& path, int mode);

    [[noreturn]] static void throwNotFound(int error, const std::string& path) {
        throw new EFileNotFoundException(setLastErrorForPath(error, path));
    }

    // Turns milliseconds into the form futimens takes; a null date leaves that time as it is.
    static void setTime(struct timespec& time, const Date* date) {
        if (!date) {
            time.tv_sec = 0;
            time.tv_nsec = UTIME_OMIT;
            return;
        }
        int64_t seconds = date->getTime() / 1000, rest = date->getTime() % 1000;
        // Division rounds toward zero, but tv_nsec must not be negative. For -1500 ms it gives -1
        // s and -500 ms, corrected to -2 s and +500 ms.
        if (rest < 0) {
            rest += 1000;
            --seconds;
        }
        time.tv_sec = static_cast<time_t>(seconds);
        time.tv_nsec = static_cast<long>(rest * 1000000);
    }

    int32_t m_nRefCount = 1;
};

const InterfaceMapEntry FileSystemImpl::s_interfaceEntries[] = {{nullptr, -1}};
InterfaceMap FileSystemImpl::s_interfaceMap("FileSystemImpl", nullptr, FileSystemImpl::s_interfaceEntries);

FileSystemImpl s_fileSystem;

}  // namespace

IFileSystem* globalFileSystem() { return &s_fileSystem; }

// A new mapped file, created by class name and opened.
SmartObject<Object> FileSystemImpl::openMapped(const String& path, int mode) {
    SmartObject<Object> object = globalRuntime()->createObject(String::borrowConstant("MemMapInputStream"));
    // Falls back to a direct construction when the runtime makes no object for the name.
    if (!object) object = SmartObject<Object>(makeObject<MemMapInputStream>());
    // Asks the new object for its file interface. The stream pointers handed to callers refer to
    // this same object, so the opened file and the stream are one.
    FileObjectPtr file(static_cast<IUnknown*>(object.get()));
    if (!file) throw new ClassCastException();
    file->open(path, mode);
    return object;
}

// Creates the missing folders of a path from the first missing one down.
// A path whose only missing folder is its first component is refused.
void FileSystemImpl::createDirectories(String path) {
    if (path.isEmpty()) throw new ESystem(kErrorPathNotFound);
    uint32_t attributes = getFileAttributes(path);
    // An existing folder is success, while an existing file under that name is an error.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return;
        throw new ESystem(kErrorAlreadyExists);
    }
    std::string buffer = toOsPath(path);
    std::vector<std::string> missing;  // components still to make, outermost first
    // Works upward until one mkdir succeeds. For /a/b/c/d with only /a present, the tries for d
    // and c fail and are noted, and /a/b is made; the loop below then makes /a/b/c and /a/b/c/d.
    for (;;) {
        size_t separator = buffer.find_last_of('/');
        // No parent is left to try. This is tested before mkdir, so a single component such as "x"
        // or "/x" is not attempted.
        if (separator == std::string::npos || separator == 0) throw new ESystem(kErrorPathNotFound);
        if (::mkdir(buffer.c_str(), 0777) == 0) break;
        uint32_t error = setLastErrorForPath(errno, buffer);
        // Only a missing parent justifies going up a level. Other errors, such as a refused
        // access, would come back there too, and an empty component after a trailing slash cannot
        // be made.
        if (error != kErrorPathNotFound || separator == buffer.size() - 1) throw new ESystem(error);
        // Inserted at the front, because the components are found innermost first but must be made
        // outermost first.
        missing.insert(missing.begin(), buffer.substr(separator + 1));
        buffer.erase(separator);
    }
    for (const std::string& component : missing) {
        buffer += "/" + component;
        // Folders made before a failure stay; nothing is rolled back.
        if (::mkdir(buffer.c_str(), 0777) != 0) throwSystemError(errno, buffer);
    }
}

void registerFileSystemClasses() {
    FileFind::s_class.setElementsPerBlock(4);
    FileFind::registerClass();
}

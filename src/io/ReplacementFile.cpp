#include "io/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "io/FileException.h"
#include "io/OsLayer.h"

namespace {

// Names tried before a save gives up: another name is only needed when a
// file or a link already has the one drawn.
constexpr int kNameAttempts = 16;
constexpr char kTempMark[] = ".tmp-";

[[noreturn]] void throwError(const std::string& path) {
    setLastErrorForPath(errno, path);
    throw new ESystem();
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Best effort: the rename itself is already done when this runs.
void syncFolder(const std::string& folder) {
    int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    ::fsync(handle);
    ::close(handle);
}

uint32_t (*s_nameSource)() = nullptr;

uint32_t randomWord() {
    if (s_nameSource) return s_nameSource();
    uint32_t word = 0;
    if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
    static uint32_t s_counter = 0;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(now) ^ (++s_counter * 0x9E3779B9u);
}

// The check word of a temporary name: a hash of the target's name, the
// writer's id and the random word under a key of this program, so that a
// name of the same shape that a user made is not taken for ours.
uint32_t checkWord(const std::string& targetName, const std::string& writer, const std::string& random) {
    uint32_t hash = 2166136261u;
    for (const std::string* part : {&targetName, &writer, &random}) {
        for (unsigned char c : "mirovex save\n" + *part) hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

std::string hexWord(uint32_t word) {
    static const char kHex[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, word >>= 4) text[static_cast<size_t>(i)] = kHex[word & 15];
    return text;
}

std::string tempNameFor(const std::string& target) {
    std::string writer = std::to_string(::getpid());
    std::string random = hexWord(randomWord());
    return target + kTempMark + writer + "-" + random + "-" + hexWord(checkWord(nameOf(target), writer, random));
}

bool isLowerHex(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The process id of a name of our own making for the target ("<name>.tmp-",
// the id, "-", the random word, "-", its check word); 0 for any other name,
// however like ours it looks.
pid_t writerOf(const std::string& entry, const std::string& targetName) {
    std::string prefix = targetName + kTempMark;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
    std::string rest = entry.substr(prefix.size());
    size_t first = rest.find('-');
    if (first == std::string::npos || first == 0 || first > 9) return 0;
    std::string writer = rest.substr(0, first);
    for (char c : writer)
        if (c < '0' || c > '9') return 0;
    std::string random = rest.substr(first + 1, 8);
    if (rest.size() != first + 1 + 8 + 1 + 8 || rest[first + 9] != '-' || !isLowerHex(random)) return 0;
    if (rest.substr(first + 10) != hexWord(checkWord(targetName, writer, random))) return 0;
    return static_cast<pid_t>(std::stol(writer));
}

// Gone: no process has the id. A process of another user answers EPERM and
// counts as running.
bool processIsGone(pid_t id) { return id > 0 && ::kill(id, 0) != 0 && errno == ESRCH; }

}  // namespace

ReplacementFile::ReplacementFile(const String& target) : m_strRequested(target), m_bCommitted(false) {
    std::string os = toOsPath(target);
    struct stat info;
    char resolved[PATH_MAX];
    if (::lstat(os.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(os.c_str(), resolved)) os = resolved;
    m_strTarget = String(os.c_str(), static_cast<int>(os.size()));
}

ReplacementFile::~ReplacementFile() {
    if (!m_bCommitted && !m_strTemp.isEmpty()) ::unlink(m_strTemp.c_str());
}

// Only regular files of this user go: a link or a folder of that name, or
// another user's file, is never ours.
int ReplacementFile::removeStaleFiles(const String& target) {
    std::string path(toOsPath(target));
    std::string folder = folderOf(path), targetName = nameOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        pid_t writer = writerOf(entry->d_name, targetName);
        if (writer == 0 || writer == ::getpid() || !processIsGone(writer)) continue;
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void ReplacementFile::setNameSourceForTesting(uint32_t (*source)()) { s_nameSource = source; }

FileException* ReplacementFile::namedForTarget(FileException* e) const {
    if (m_strTemp.isEmpty() || !e->getFileName().equals(m_strTemp)) return e;
    FileException* named = new FileException(e->getCause(), e->getOsError(), m_strRequested);
    Throwable::Delete(e);
    return named;
}

OutputStreamPtr ReplacementFile::openOutputStream() {
    removeStaleFiles(m_strTarget);
    std::string target(m_strTarget.c_str());
    for (int attempt = 1;; ++attempt) {
        std::string temp = tempNameFor(target);
        m_strTemp = String(temp.c_str(), static_cast<int>(temp.size()));
        try {
            return globalFileSystem()->openOutputStream(m_strTemp, kOpenCreateNew);
        } catch (FileException* e) {
            m_strTemp = String();
            if (!e->getFileName().equals(String(temp.c_str(), static_cast<int>(temp.size())))) throw;
            int cause = e->getCause();
            int osError = e->getOsError();
            bool taken = osError == static_cast<int>(kErrorAlreadyExists);
            Throwable::Delete(e);
            if (taken && attempt < kNameAttempts) continue;
            if (taken)
                throw new IOException(String("Cannot save ") + m_strRequested + ": every temporary name tried beside it (" +
                                      String::valueOf(kNameAttempts) + ") is taken by another file");
            throw new FileException(cause, osError, m_strRequested);
        }
    }
}

void ReplacementFile::commit() {
    if (m_strTemp.isEmpty()) throw new IOException(String("Nothing was written for ") + m_strRequested);
    std::string temp(m_strTemp.c_str());
    std::string target(m_strTarget.c_str());
    int handle = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0) throwError(m_strRequested.c_str());
    bool synced = ::fsync(handle) == 0;
    int error = errno;
    ::close(handle);
    if (!synced) {
        errno = error;
        throwError(m_strRequested.c_str());
    }
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) ::chmod(temp.c_str(), info.st_mode & 07777);
    if (::rename(temp.c_str(), target.c_str()) != 0) throwError(m_strRequested.c_str());
    m_bCommitted = true;
    syncFolder(folderOf(target));
}

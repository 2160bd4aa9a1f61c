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

uint32_t randomWord() {
    uint32_t word = 0;
    if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
    static uint32_t s_counter = 0;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(now) ^ (++s_counter * 0x9E3779B9u);
}

std::string tempNameFor(const std::string& target) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = target + kTempMark + std::to_string(::getpid()) + "-";
    uint32_t word = randomWord();
    for (int i = 0; i < 8; ++i, word >>= 4) name += kHex[word & 15];
    return name;
}

// The process id of a name of our own making for the target ("<name>.tmp-"
// then the id, and "-" with hexadecimal digits, or nothing, after it); 0
// for any other name.
pid_t writerOf(const std::string& entry, const std::string& targetName) {
    std::string prefix = targetName + kTempMark;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t at = prefix.size();
    long long id = 0;
    for (; at < entry.size() && entry[at] >= '0' && entry[at] <= '9'; ++at) {
        id = id * 10 + (entry[at] - '0');
        if (id > INT_MAX) return 0;
    }
    if (at == prefix.size()) return 0;
    if (at < entry.size()) {
        if (entry[at] != '-' || at + 1 == entry.size()) return 0;
        for (size_t i = at + 1; i < entry.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(entry[i]))) return 0;
    }
    return static_cast<pid_t>(id);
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
            if (osError == static_cast<int>(kErrorAlreadyExists) && attempt < kNameAttempts) {
                Throwable::Delete(e);
                continue;
            }
            Throwable::Delete(e);
            throw new FileException(cause, osError, m_strRequested);
        }
    }
}

void ReplacementFile::commit() {
    if (m_strTemp.isEmpty()) throw new IOException(String("Nothing was written for ") + m_strRequested);
    std::string temp(m_strTemp.c_str());
    std::string target(m_strTarget.c_str());
    int handle = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0) throwError(temp);
    bool synced = ::fsync(handle) == 0;
    int error = errno;
    ::close(handle);
    if (!synced) {
        errno = error;
        throwError(m_strRequested.c_str());
    }
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) ::chmod(temp.c_str(), info.st_mode & 07777);
    if (::rename(temp.c_str(), target.c_str()) != 0) throwError(target);
    m_bCommitted = true;
    syncFolder(folderOf(target));
}

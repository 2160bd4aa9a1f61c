#include "io/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "io/FileException.h"
#include "io/OsLayer.h"

namespace {

[[noreturn]] void throwError(const std::string& path) {
    setLastErrorForPath(errno, path);
    throw new ESystem();
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Best effort: the rename itself is already done when this runs.
void syncFolder(const std::string& folder) {
    int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    ::fsync(handle);
    ::close(handle);
}

}  // namespace

ReplacementFile::ReplacementFile(const String& target) : m_strRequested(target), m_bCommitted(false) {
    std::string os = toOsPath(target);
    struct stat info;
    char resolved[PATH_MAX];
    if (::lstat(os.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(os.c_str(), resolved)) os = resolved;
    m_strTarget = String(os.c_str(), static_cast<int>(os.size()));
    m_strTemp = m_strTarget + ".tmp-" + String::valueOf(static_cast<int>(::getpid()));
}

ReplacementFile::~ReplacementFile() {
    if (!m_bCommitted) ::unlink(m_strTemp.c_str());
}

OutputStreamPtr ReplacementFile::openOutputStream() {
    try {
        return globalFileSystem()->openOutputStream(m_strTemp, 3);
    } catch (FileException* e) {
        if (!e->getFileName().equals(m_strTemp)) throw;
        int cause = e->getCause();
        int osError = e->getOsError();
        Throwable::Delete(e);
        throw new FileException(cause, osError, m_strRequested);
    }
}

void ReplacementFile::commit() {
    std::string temp(m_strTemp.c_str());
    std::string target(m_strTarget.c_str());
    int handle = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) throwError(temp);
    bool synced = ::fsync(handle) == 0;
    int error = errno;
    ::close(handle);
    if (!synced) {
        errno = error;
        throwError(temp);
    }
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) ::chmod(temp.c_str(), info.st_mode & 07777);
    if (::rename(temp.c_str(), target.c_str()) != 0) throwError(target);
    m_bCommitted = true;
    syncFolder(folderOf(target));
}

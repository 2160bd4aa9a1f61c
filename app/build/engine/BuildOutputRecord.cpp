#include "build/engine/BuildOutputRecord.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "io/OsLayer.h"

namespace {

struct Recorded {
    std::string owner;
    FileIdentity identity;
};

std::mutex& recordLock() {
    static std::mutex s_lock;
    return s_lock;
}

// By path: the target whose build wrote the file, and the file it wrote.
std::map<std::string, Recorded>& record() {
    static std::map<std::string, Recorded> s_record;
    return s_record;
}

std::string key(const String& text) { return text.c_str() ? text.c_str() : ""; }

}  // namespace

FileIdentity FileIdentity::of(const String& path) {
    FileIdentity identity;
    struct stat status;
    if (path.isEmpty() || ::lstat(toOsPath(path).c_str(), &status) != 0) return identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedNanoseconds = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNanoseconds == other.modifiedNanoseconds;
}

BuildOutputWatch::BuildOutputWatch(const String& owner, const std::vector<String>& paths) : m_owner(owner) {
    for (const String& path : paths) m_watched.push_back({path, FileIdentity::of(path)});
}

void BuildOutputWatch::finish() {
    if (m_finished) return;
    m_finished = true;
    std::lock_guard<std::mutex> hold(recordLock());
    for (const Watched& watched : m_watched) {
        FileIdentity after = FileIdentity::of(watched.path);
        if (!after.exists || after == watched.before) continue;
        record()[key(watched.path)] = {key(m_owner), after};
    }
}

bool isRecordedBuildOutput(const String& owner, const String& path) {
    std::lock_guard<std::mutex> hold(recordLock());
    auto found = record().find(key(path));
    if (found == record().end() || found->second.owner != key(owner)) return false;
    return found->second.identity == FileIdentity::of(path);
}

void forgetBuildOutput(const String& owner, const String& path) {
    std::lock_guard<std::mutex> hold(recordLock());
    auto found = record().find(key(path));
    if (found != record().end() && found->second.owner == key(owner)) record().erase(found);
}

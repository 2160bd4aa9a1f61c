/*
 * Remembers which target's build wrote each output path and what the file looked like just after,
 * so a clean can tell whether the file on disk is still that one. BuildOutputWatch compares files
 * before and after a build and records those that differ; isRecordedBuildOutput asks the record,
 * and forgetBuildOutput drops entries that saveBuildOutputRecord later writes out in one go. They
 * share one map behind one non-recursive mutex, filled from disk by ensureLoaded. Helpers that
 * touch the map run with the mutex already held, so they must not call the functions that take it.
 */
#include "build/engine/BuildOutputRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "ModuleSettings.h"
#include "io/FileSystem.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "io/ReplacementFile.h"
#include "io/Stream.h"
#include "lang/Throwable.h"

namespace BuildOutputRecordLocal {
namespace {

constexpr const char* kRecordHeader = "mirovex build outputs 1";

struct Recorded {
    std::string owner;
    FileIdentity identity;
};

// The lock, the map and the two flags are function statics, so each is built on its first use and
// not in the unspecified order of globals across source files.
std::mutex& recordLock() {
    static std::mutex s_lock;
    return s_lock;
}

// By path: the target whose build wrote the file, and the file it wrote.
std::map<std::string, Recorded>& record() {
    static std::map<std::string, Recorded> s_record;
    return s_record;
}

bool& recordLoaded() {
    static bool s_loaded = false;
    return s_loaded;
}

// Entries were forgotten since the file was last written.
bool& recordChanged() {
    static bool s_changed = false;
    return s_changed;
}

// Map keys are std::string; a String whose c_str is null becomes the empty key, since building a
// std::string from null is undefined.
std::string key(const String& text) { return text.c_str() ? text.c_str() : ""; }

// Keeps each entry on one line with its tabs meaning only field borders: a tab inside a path
// becomes a backslash and a t. The backslash is doubled too, or a path holding a real backslash
// followed by t would be read back as a tab.
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

// Undoes appendEscaped. An unknown escape, a lone backslash at the end or an empty result rejects
// the field, and with it the line, so an entry without a path or an owner is not read in.
bool unescape(const std::string& field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i >= field.size()) return false;
        switch (field[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return !out.empty();
}

template <class Number>
bool parseNumber(const std::string& field, Number& value) {
    if (field.empty()) return false;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be the number: for "12x" from_chars stops after two characters without
    // an error, and only the end check turns it down. A value too large for the type comes back as
    // an error.
    return error == std::errc() && end == field.data() + field.size();
}

// Gives one field more than there are tabs, so empty fields count and an empty line yields one
// empty field. It has to run before unescape, while the tabs still in the line are all separators.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string readRecordFile(const String& file) {
    std::string bytes;
    if (file.isEmpty()) return bytes;
    std::ifstream in(toOsPath(file), std::ios::binary);
    if (!in) return bytes;
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when the stream has failed, so this covers an unreadable length as well as an
    // empty file.
    if (length <= 0) return bytes;
    // A file over the limit is read only up to it. The cut will usually fall inside a line, which
    // the parser drops because it has no line end.
    bytes.resize(std::min<size_t>(static_cast<size_t>(length), kMaxRecordFileBytes));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to what was really read, so a file that became shorter in the meantime leaves no
    // zero bytes at the end.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Under the lock.
void ensureLoaded() {
    if (recordLoaded()) return;
    // Set before the read, so a missing or unreadable file counts as an empty record and is not
    // tried again on each call; reloadBuildOutputRecord clears the flag.
    recordLoaded() = true;
    // An entry whose file is gone or changed can never match again.
    for (RecordedBuildOutput& entry : parseBuildOutputRecord(readRecordFile(buildOutputRecordFile())))
        if (FileIdentity::of(String(entry.path.c_str())) == entry.identity)
            record()[entry.path] = {entry.owner, entry.identity};
}

bool isCurrent(const std::string& path, const FileIdentity& identity) {
    return FileIdentity::of(String(path.c_str())) == identity;
}

// Under the lock: entries whose file is gone or changed can never match
// again.
void dropGoneEntries() {
    for (auto at = record().begin(); at != record().end();)
        at = isCurrent(at->first, at->second.identity) ? std::next(at) : record().erase(at);
}

// Under the lock: what another program recorded since this one read the
// file. An entry of the file counts while its file is still the one it
// names, unless this program holds a current entry of its own there.
void mergeRecordFile(const std::string& bytes) {
    for (RecordedBuildOutput& entry : parseBuildOutputRecord(bytes)) {
        if (!isCurrent(entry.path, entry.identity)) continue;
        auto found = record().find(entry.path);
        if (found != record().end() && isCurrent(found->first, found->second.identity)) continue;
        // The limit stops only new paths; an entry that is already in the map but out of date may
        // still be replaced when the record is full.
        if (found == record().end() && record().size() >= kMaxRecordedOutputs) continue;
        record()[entry.path] = {entry.owner, entry.identity};
    }
}

// Programs that save the record at once take turns: each holds an flock on
// a file beside the record while it reads, merges and replaces it. A lock
// held past the last try leaves the record in memory only.
class RecordFileLock {
public:
    explicit RecordFileLock(const String& path) {
        // The lock needs a file of its own: an flock belongs to the opened file, not to its name,
        // so a lock on the record itself would not carry over to the file that replaces it.
        // O_NOFOLLOW makes the open fail on a symbolic link, and held() then stays false.
        m_fd = ::open(toOsPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Non-blocking tries with a pause bound the wait: 300 tries of 10 milliseconds are about 3
        // seconds, during which the caller keeps the record's mutex.
        for (int tries = 0; m_fd >= 0 && tries < kTries; ++tries) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RecordFileLock() {
        if (m_fd < 0) return;
        if (m_held) ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    RecordFileLock(const RecordFileLock&) = delete;
    RecordFileLock& operator=(const RecordFileLock&) = delete;
    bool held() const { return m_held; }

private:
    static constexpr int kTries = 300;
    int m_fd = -1;
    bool m_held = false;
};

// Under the lock. A record that cannot be written stays in memory only.
void saveRecord() {
    recordChanged() = false;
    String file = buildOutputRecordFile();
    if (file.isEmpty()) return;
    try {
        globalFileSystem()->createDirectories(Path::getPath(file));
        // Lives to the end of the try block, so the read, the merge and the replacement all happen
        // under it, and an exception releases it too. Reading before taking it could lose what
        // another program saves in between.
        RecordFileLock fileLock(file + ".lock");
        if (!fileLock.held()) return;
        // Dropping first makes room under kMaxRecordedOutputs for the entries that the merge
        // brings in.
        dropGoneEntries();
        mergeRecordFile(readRecordFile(file));
        std::vector<RecordedBuildOutput> entries;
        for (const auto& [path, recorded] : record()) entries.push_back({path, recorded.owner, recorded.identity});
        std::string bytes = formatBuildOutputRecord(entries);
        replaceFile(file, [&bytes](OutputStream* out) {
            out->write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        });
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

}  // namespace
}  // namespace BuildOutputRecordLocal

std::string formatBuildOutputRecord(const std::vector<RecordedBuildOutput>& entries) {
    std::string out = std::string(BuildOutputRecordLocal::kRecordHeader) + "\n";
    for (const RecordedBuildOutput& entry : entries) {
        BuildOutputRecordLocal::appendEscaped(out, entry.path);
        out += '\t';
        BuildOutputRecordLocal::appendEscaped(out, entry.owner);
        const FileIdentity& id = entry.identity;
        // Device and inode are unsigned but written as signed numbers: an inode with all 64 bits
        // set appears as -1, and the cast back in parseBuildOutputRecord restores it.
        for (int64_t number : {int64_t(id.device), int64_t(id.inode), id.size, id.modifiedNanoseconds, id.changedNanoseconds}) {
            out += '\t';
            out += std::to_string(number);
        }
        out += '\n';
    }
    return out;
}

std::vector<RecordedBuildOutput> parseBuildOutputRecord(const std::string& bytes) {
    std::vector<RecordedBuildOutput> entries;
    size_t start = 0;
    bool first = true;
    while (start < bytes.size() && entries.size() < kMaxRecordedOutputs) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short is no entry
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            // The first line must match exactly; any other gives an empty record rather than
            // entries read by the wrong rules.
            if (line != BuildOutputRecordLocal::kRecordHeader) return entries;
            continue;
        }
        std::vector<std::string> fields = BuildOutputRecordLocal::splitFields(line);
        // Seven fields are the path, the owner and five numbers.
        if (fields.size() != 7) continue;
        RecordedBuildOutput entry;
        // Only files that existed are recorded, so the flag is not stored. Set here, it also keeps
        // an entry from matching a missing file, whose identity has exists false.
        entry.identity.exists = true;
        int64_t device = 0, inode = 0;
        if (!BuildOutputRecordLocal::unescape(fields[0], entry.path) || !BuildOutputRecordLocal::unescape(fields[1], entry.owner) || !BuildOutputRecordLocal::parseNumber(fields[2], device) ||
            !BuildOutputRecordLocal::parseNumber(fields[3], inode) || !BuildOutputRecordLocal::parseNumber(fields[4], entry.identity.size) ||
            !BuildOutputRecordLocal::parseNumber(fields[5], entry.identity.modifiedNanoseconds) ||
            !BuildOutputRecordLocal::parseNumber(fields[6], entry.identity.changedNanoseconds))
            continue;
        entry.identity.device = uint64_t(device);
        entry.identity.inode = uint64_t(inode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

String buildOutputRecordFile() {
    String folder = ModuleSettings::getFolder();
    return folder.isEmpty() ? String() : folder + "/build-outputs";
}

void reloadBuildOutputRecord() {
    std::lock_guard<std::mutex> hold(BuildOutputRecordLocal::recordLock());
    BuildOutputRecordLocal::record().clear();
    BuildOutputRecordLocal::recordLoaded() = false;
}

FileIdentity FileIdentity::of(const String& path) {
    FileIdentity identity;
    struct stat status;
    // lstat describes a symbolic link itself, so a link put in place of an output is another file.
    // Any failure, not only a missing file, gives the identity with exists false.
    if (path.isEmpty() || ::lstat(toOsPath(path).c_str(), &status) != 0) return identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The int64_t cast
    // comes before the multiplication so that it is done in 64 bits.
    identity.modifiedNanoseconds = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.changedNanoseconds = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNanoseconds == other.modifiedNanoseconds && changedNanoseconds == other.changedNanoseconds;
}

BuildOutputWatch::BuildOutputWatch(const String& owner, const std::vector<String>& paths) : m_owner(owner) {
    // The identities are taken here, so the watch has to be built before the build writes
    // anything; later changes would be part of the "before" state and go unrecorded.
    for (const String& path : paths) m_watched.push_back({path, FileIdentity::of(path)});
}

void BuildOutputWatch::finish() {
    // The destructor calls finish as well, so an explicit call must make that second one do
    // nothing.
    if (m_finished) return;
    m_finished = true;
    std::lock_guard<std::mutex> hold(BuildOutputRecordLocal::recordLock());
    BuildOutputRecordLocal::ensureLoaded();
    bool changed = false, pruned = false;
    for (const Watched& watched : m_watched) {
        FileIdentity after = FileIdentity::of(watched.path);
        if (!after.exists || after == watched.before) continue;
        auto found = BuildOutputRecordLocal::record().find(BuildOutputRecordLocal::key(watched.path));
        // A full record makes room by forgetting files that are gone first.
        if (found == BuildOutputRecordLocal::record().end() && BuildOutputRecordLocal::record().size() >= kMaxRecordedOutputs && !pruned) {
            pruned = true;
            BuildOutputRecordLocal::dropGoneEntries();
        }
        // found still equals end() after the pruning, because erasing from a std::map leaves end()
        // valid and adds no path. Only the size can have changed, so it is tested again.
        if (found == BuildOutputRecordLocal::record().end() && BuildOutputRecordLocal::record().size() >= kMaxRecordedOutputs) continue;
        BuildOutputRecordLocal::record()[BuildOutputRecordLocal::key(watched.path)] = {BuildOutputRecordLocal::key(m_owner), after};
        changed = true;
    }
    if (changed) BuildOutputRecordLocal::saveRecord();
}

bool isRecordedBuildOutput(const String& owner, const String& path) {
    std::lock_guard<std::mutex> hold(BuildOutputRecordLocal::recordLock());
    BuildOutputRecordLocal::ensureLoaded();
    auto found = BuildOutputRecordLocal::record().find(BuildOutputRecordLocal::key(path));
    // Another target's entry counts as none, so one target's clean does not claim a file that a
    // different target wrote last.
    if (found == BuildOutputRecordLocal::record().end() || found->second.owner != BuildOutputRecordLocal::key(owner)) return false;
    return found->second.identity == FileIdentity::of(path);
}

void forgetBuildOutput(const String& owner, const String& path) {
    std::lock_guard<std::mutex> hold(BuildOutputRecordLocal::recordLock());
    BuildOutputRecordLocal::ensureLoaded();
    auto found = BuildOutputRecordLocal::record().find(BuildOutputRecordLocal::key(path));
    if (found == BuildOutputRecordLocal::record().end() || found->second.owner != BuildOutputRecordLocal::key(owner)) return;
    BuildOutputRecordLocal::record().erase(found);
    // Only marks the change; nothing is written until saveBuildOutputRecord, or until a later
    // finish that records a file.
    BuildOutputRecordLocal::recordChanged() = true;
}

void saveBuildOutputRecord() {
    std::lock_guard<std::mutex> hold(BuildOutputRecordLocal::recordLock());
    if (BuildOutputRecordLocal::recordChanged()) BuildOutputRecordLocal::saveRecord();
}

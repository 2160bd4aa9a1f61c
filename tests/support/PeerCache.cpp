/*
 * Keeps what a peer program produced in a folder named by a hash of what the result depends on, so
 * later processes can reuse it. A request first builds that key, then takes the lock for its name,
 * and only then looks for the marker that says the folder is complete. Without a marker the folder
 * is emptied, filled by the caller's function and marked if that succeeds.
 */
#include "PeerCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The installed file a program name runs, with its size and time.
std::string peerIdentity(const std::string& program) {
    std::string path = program;
    if (program.find('/') == std::string::npos) {
        const char* search = std::getenv("PATH");
        std::string folders = search ? search : "/usr/bin:/bin";
        size_t start = 0;
        // A start equal to the length still counts as an entry: for "/a:/b" start goes 0, 3, then
        // 6, which is past the length 5 and ends the search.
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            std::string candidate = folders.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
            start = end + 1;
        }
    }
    std::error_code error;
    // Links are resolved first, so a link pointed at another installed file changes the key.
    fs::path real = fs::canonical(path, error);
    if (error) return program + " missing";
    auto size = fs::file_size(real, error);
    auto time = fs::last_write_time(real, error).time_since_epoch().count();
    return real.string() + " " + std::to_string(size) + " " + std::to_string(time);
}

uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string cacheRoot() {
#ifdef MIROVEX_PEER_CACHE
    return MIROVEX_PEER_CACHE;
#else
    return fs::temp_directory_path().string() + "/mirovex-test-peers";
#endif
}

// Holds an exclusive lock on a file for its lifetime.
class FileLock {
public:
    // Close-on-exec keeps the descriptor out of programs that make starts, which could otherwise
    // hold the lock after this process closes it.
    explicit FileLock(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~FileLock() {
        if (m_fd >= 0) close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

}  // namespace

std::string sharedPeerOutputIn(const std::string& root, const std::string& inputs, const std::vector<std::string>& peers,
                               const std::function<bool(const std::string& folder)>& make) {
    std::error_code error;
    fs::create_directories(root, error);
    // The folder as make is given it: the paths its output can hold.
    fs::path base = fs::absolute(root, error);
    std::string key = base.string() + "\n" + inputs;
    for (const std::string& peer : peers) key += "\n" + peerIdentity(peer);
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    fs::path folder = base / name;
    fs::path done = base / (std::string(name) + ".done");
    FileLock lock((base / (std::string(name) + ".lock")).string());
    if (fs::exists(done)) return folder.string();
    // Clears what a failed or interrupted run left, since no marker vouches for it.
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    // The marker is written last and closed before the lock is released, so a waiting process
    // finds it complete.
    if (make(folder.string())) std::ofstream(done) << key;
    return folder.string();
}

std::string sharedPeerOutput(const std::string& inputs, const std::vector<std::string>& peers,
                             const std::function<bool(const std::string& folder)>& make) {
    return sharedPeerOutputIn(cacheRoot(), inputs, peers, make);
}

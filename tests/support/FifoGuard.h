// A named pipe that can never hold its reader: a thread opens it for
// writing whenever a reader opens it and closes it again, so a reader's
// open returns and its reads end. It counts the readers it let through,
// so a test sees a read that would have hung without it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

class FifoGuard {
public:
    explicit FifoGuard(std::string path) : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        if (m_made) m_thread = std::thread([this] { run(); });
    }
    ~FifoGuard() { stop(); }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return m_made; }
    // Ends the thread; answers how many readers opened the pipe before.
    int stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            // The thread's last open takes this reader and sees the stop.
            int release = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_thread.join();
            if (release >= 0) ::close(release);
        }
        return m_readers;
    }

private:
    void run() {
        while (true) {
            int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Counted before the close that lets a reader's reads end, so a
            // reader that read is always counted.
            if (m_stop) {
                ::close(fd);
                return;
            }
            ++m_readers;
            ::close(fd);
        }
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readers{0};
    std::thread m_thread;
};

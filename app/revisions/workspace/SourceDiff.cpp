// The differences of a working file against a revision of its archive, made
// by GNU diff: in its RCS form ("diff -n WORK REVISION") the script turns the
// working file into the revision, so its line numbers are the working
// file's; for a person to read, the unified form shows what the working file
// changed since the revision. The program runs from an argument vector, never through a shell,
// with the revision's text in a private temporary file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "revisions/workspace/Project.h"
#include "revisions/workspace/RcsFolderDriver.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"

extern char** environ;

namespace {

// Deletes the temporary file however the comparison ends.
class TemporaryFile {
public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/mirovex-revision-XXXXXX";
        m_fd = ::mkstemp(m_path.data());
        if (m_fd < 0) m_path.clear();
    }
    ~TemporaryFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    bool isOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }
    bool writeAll(const unsigned char* data, size_t length) {
        while (length > 0) {
            ssize_t written = ::write(m_fd, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

[[noreturn]] void fail(const std::string& message) {
    throw new StreamIOException(String(("Comparing with the archive failed: " + message).c_str()));
}

void copyStream(InputStream* in, TemporaryFile& out) {
    unsigned char buffer[65536];
    for (;;) {
        int count = in->read(buffer, 0, static_cast<int>(sizeof buffer));
        if (count <= 0) break;
        if (!out.writeAll(buffer, static_cast<size_t>(count))) fail(std::strerror(errno));
    }
}

// Runs the argument vector with its standard output into the array;
// answers the exit code (128 + signal when killed).
int runCapturing(const std::vector<std::string>& args, StreamByteArray* output) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (started != 0) {
        ::close(pipeEnds[0]);
        fail(std::string("cannot run diff: ") + std::strerror(started));
    }
    unsigned char buffer[65536];
    for (;;) {
        ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        output->write(buffer, 0, static_cast<int>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

InputStreamPtr diffFiles(const std::string& work, const std::string& other);
InputStreamPtr runDiff(const std::vector<std::string>& args);

}  // namespace

InputStreamPtr SourceFile::getDiff(const String& revision) {
    InputStreamPtr text = getRevisionText(revision);
    if (!text) return InputStreamPtr();
    TemporaryFile copy;
    if (!copy.isOpen()) fail(std::strerror(errno));
    copyStream(text, copy);
    String work = getPath();
    return diffFiles(work.c_str() ? work.c_str() : "", copy.path());
}

InputStreamPtr unifiedDifferences(InputStream* revision, InputStream* work, const String& revisionLabel,
                                  const String& workLabel) {
    TemporaryFile revisionCopy;
    TemporaryFile workCopy;
    if (!revisionCopy.isOpen() || !workCopy.isOpen()) fail(std::strerror(errno));
    copyStream(revision, revisionCopy);
    copyStream(work, workCopy);
    return runDiff({"diff", "-u", "--label", revisionLabel.c_str() ? revisionLabel.c_str() : "", "--label",
                    workLabel.c_str() ? workLabel.c_str() : "", "--", revisionCopy.path(), workCopy.path()});
}

namespace {

InputStreamPtr diffFiles(const std::string& work, const std::string& other) {
    return runDiff({"diff", "-n", "--", work, other});
}

// Exit code 1 means the texts differ; 0 that they are equal.
InputStreamPtr runDiff(const std::vector<std::string>& args) {
    SmartObject<StreamByteArray> script(new StreamByteArray());
    script->Release();  // the smart pointer holds the one reference
    int exitCode = runCapturing(args, script.get());
    if (exitCode == 0) return InputStreamPtr();
    if (exitCode != 1) fail("diff ended with exit code " + std::to_string(exitCode));
    return InputStreamPtr(static_cast<InputStream*>(script.get()));
}

}  // namespace

#include "DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex& openerLock() {
    static std::mutex s_lock;
    return s_lock;
}

String& opener() {
    static String s_opener("xdg-open");
    return s_opener;
}

}  // namespace

void setDesktopOpener(const String& program) {
    std::lock_guard<std::mutex> guard(openerLock());
    opener() = program;
}

String getDesktopOpener() {
    std::lock_guard<std::mutex> guard(openerLock());
    return opener();
}

bool openWithDesktop(const String& target) {
    String program = getDesktopOpener();
    std::string programText(program.c_str(), program.length());
    std::string targetText(target.c_str(), target.length());
    char* argv[] = {programText.data(), targetText.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, programText.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Nobody waits for the page to close; the child must not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

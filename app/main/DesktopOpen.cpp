#include "DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <string>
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

bool startDetached(const std::vector<String>& arguments) {
    if (arguments.empty()) return false;
    std::vector<std::string> texts;
    for (const String& argument : arguments) texts.emplace_back(argument.c_str(), argument.length());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Nobody waits for the child to end; it must not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool openWithDesktop(const String& target) { return startDetached({getDesktopOpener(), target}); }

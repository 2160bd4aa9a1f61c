/*
 * Keeps the opener program's name behind a lock, xdg-open until another is set, and starts that
 * program detached with the target as its single argument.
 */
#include "DesktopOpen.h"

#include <mutex>

#include "lang/Runtime.h"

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

bool openWithDesktop(const String& target) { return Runtime::getRuntime()->execDetached({getDesktopOpener(), target}); }

// The C runtime's entry plays the role of WinMain's caller: it hands over
// the program's module handle and does not read the command line.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "WinMain.h"
#include "actions/ObjectActions.h"

static const char s_moduleAnchor = 0;

static bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int main() {
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "mirovex: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "start Mirovex from a desktop session.\n");
        return 1;
    }
    int result = WinMain(const_cast<char*>(&s_moduleAnchor), nullptr, nullptr, 1);
    destroyGlobalObjectActions();
    return result;
}

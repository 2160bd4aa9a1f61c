#include "lang/System.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lang/Throwable.h"

int64_t System::currentTimeMillis() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char* System::getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

String System::getOsName() { return String::borrowConstant("Linux"); }

// The machine name the kernel reports, for example "x86_64".
String System::getOsArch() {
    struct utsname names;
    if (::uname(&names) != 0) return String::borrowConstant("Unknown");
    return String(names.machine);
}

int System::getProcessorCount() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

void System::exit(int status) { std::exit(status); }

// False when there is nothing to copy.
bool System::checkCopy(const void* src, int srcPos, const void* dst, int dstPos, int count) {
    if (count == 0) return false;
    if (!src) throw new NullPointerException(String::borrowConstant("src"));
    if (!dst) throw new NullPointerException(String::borrowConstant("dst"));
    if (srcPos < 0 || dstPos < 0 || count < 0) throw new ArrayIndexOutOfBoundsException();
    return true;
}

void System::arraycopy(const unsigned char* src, int srcPos, unsigned char* dst, int dstPos, int count) {
    if (checkCopy(src, srcPos, dst, dstPos, count))
        std::memmove(dst + dstPos, src + srcPos, static_cast<size_t>(count));
}

void System::arraycopy(const char16_t* src, int srcPos, char16_t* dst, int dstPos, int count) {
    if (checkCopy(src, srcPos, dst, dstPos, count))
        std::memmove(dst + dstPos, src + srcPos, static_cast<size_t>(count) * sizeof(char16_t));
}

void System::arraycopy(void* const* src, int srcPos, void** dst, int dstPos, int count) {
    if (checkCopy(src, srcPos, dst, dstPos, count))
        std::memmove(dst + dstPos, src + srcPos, static_cast<size_t>(count) * sizeof(void*));
}

// Runs backwards when the destination lies after the source, so that an
// overlapping copy within one array reads each slot before it is written.
void System::arraycopy(Object* const* src, int srcPos, Object** dst, int dstPos, int count) {
    if (!checkCopy(src, srcPos, dst, dstPos, count)) return;
    if (src == dst && srcPos == dstPos) return;
    bool backwards = dstPos > srcPos;
    for (int k = 0; k < count; ++k) {
        int i = backwards ? count - 1 - k : k;
        Object* incoming = src[srcPos + i];
        Object* held = dst[dstPos + i];
        // The new reference is taken before the old one goes, so a slot
        // that receives what it already holds keeps it alive.
        if (incoming) incoming->AddRef();
        dst[dstPos + i] = incoming;
        if (held) held->Release();
    }
}

#include "StreamBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "HugePages.h"
#include "io/FileStream.h"
#include "io/OsLayer.h"
#include "io/Stream.h"
#include "lang/Throwable.h"

namespace {

// Large buffers ask for huge pages before they are first touched: filling
// 100 MB page by page costs more in faults than in copying.
void sizeBuffer(std::vector<uint8_t>* out, size_t size) {
    out->clear();
    out->shrink_to_fit();
    out->reserve(size);
    larkwin_detail::adviseHugePages(out->data(), size);
    out->resize(size);
}

}  // namespace

void readWholeStream(InputStream* in, std::vector<uint8_t>* out) {
    size_t hint = static_cast<size_t>(std::max(0, in->available()));
    // One byte more than announced, so the end shows without growing.
    sizeBuffer(out, std::max<size_t>(hint + 1, 1u << 16));
    size_t used = 0;
    while (true) {
        if (used == out->size()) out->resize(out->size() * 2);
        int want = static_cast<int>(std::min<size_t>(out->size() - used, 1u << 30));
        int n = in->read(out->data() + used, want);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    out->resize(used);
}

// Only a plain file is read, and without waiting: a viewer may be offered
// any path, and a pipe, a device or a kernel file such as /proc/kmsg would
// hold the window for ever (or, /dev/zero, never end).
void readWholeFile(const String& path, std::vector<uint8_t>* out) {
    if (path.isEmpty()) throw new NullPointerException();
    int handle = ::open(toOsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        setLastErrorForPath(errno, toOsPath(path));
        throw new IOException(String("Cannot open ") + path);
    }
    struct stat info;
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        throw new IOException(path + String(" is not a file"));
    }
    SmartObject<FileInputStream> in = makeObject<FileInputStream>(FileDescriptor(handle));
    readWholeStream(in.get(), out);
    in->close();
}

namespace {

template <class Read>
bool readWithoutThrowing(Read read) {
    try {
        read();
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
    return true;
}

}  // namespace

bool tryReadWholeStream(InputStream* in, std::vector<uint8_t>* out) {
    return in && readWithoutThrowing([&] { readWholeStream(in, out); });
}

bool tryReadWholeFile(const String& path, std::vector<uint8_t>* out) {
    return readWithoutThrowing([&] { readWholeFile(path, out); });
}

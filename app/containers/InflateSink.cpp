/*
 * Collects inflated bytes first in a growable byte array and, when more must follow than
 * s_memoryLimit, in an unnamed temporary file fed through a 1 MiB buffer. A caller alternates
 * room, which hands out writable space at the end, with commit, which says how much of it was
 * filled; only commit moves the length. The switch to disk happens inside room, once and for good,
 * and a null m_pMemory tells the other methods that it took place. finish ends the cycle and hands
 * over the array or a mapping of the file.
 */
#include "containers/InflateSink.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

int64_t InflateSink::s_memoryLimit = int64_t(64) << 20;
int64_t InflateSink::s_lengthLimit = InflateSink::kMaxLength;

namespace {

// The first step of memory when nothing better is known.
constexpr int64_t kFirstStep = 64 * 1024;

String numberText(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return String(text);
}

// A file in the temporary folder that no name leads to: it goes with its
// last descriptor.
int openAnonymousFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string where = folder && *folder ? folder : "/tmp";
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string path = where + "/mirovex-inflated-XXXXXX";
    // mkstemp puts the real name in place of the X's, so the unlink below must use the changed
    // path.
    fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

}  // namespace

String sizeText(int64_t bytes) {
    // Only whole multiples are shortened: 67108864 gives "64 MiB", but 1572864 stays "1572864
    // bytes".
    if (bytes >= (int64_t(1) << 20) && bytes % (int64_t(1) << 20) == 0) return numberText(bytes >> 20) + String(" MiB");
    return numberText(bytes) + String(" bytes");
}

InflateSink::InflateSink(int64_t stated, Stated kind)
    : m_nStated(stated), m_kind(kind), m_nCap(0), m_nAllowance(0), m_nLength(0), m_nWritten(0), m_pMemory(nullptr), m_fd(-1), m_bMapped(false) {
    const int64_t memory = std::max<int64_t>(s_memoryLimit, 0);
    if (stated < 0)
        m_nCap = memory;
    else if (kind == Stated::exact)
        m_nCap = stated;
    else
        m_nCap = std::max(stated, memory);
    // Taken before the length limit is applied; allowNextPart adds this full amount and limits the
    // sum itself.
    m_nAllowance = m_nCap;
    m_nCap = std::min({m_nCap, std::max<int64_t>(s_lengthLimit, 0), kMaxLength});
    m_memory = newByteArrayStream();
    m_pMemory = SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray>(m_memory.get()).get();
}

InflateSink::~InflateSink() {
    if (m_fd >= 0) ::close(m_fd);
}

void InflateSink::allowNextPart() {
    // Counts from the length reached, not from the old cap: with an allowance of 64 MiB and 10 MiB
    // taken so far, the new cap is 74 MiB, not 128.
    m_nCap = std::min({m_nLength + m_nAllowance, std::max<int64_t>(s_lengthLimit, 0), kMaxLength});
}

void InflateSink::reserve(int64_t expected) {
    int64_t wanted = std::min({expected, m_nCap, std::max<int64_t>(s_memoryLimit, 0)});
    if (m_pMemory && wanted > 0) m_pMemory->ensureCapacity(static_cast<int>(wanted));
}

uint8_t* InflateSink::room(uint32_t* available) {
    *available = 0;
    if (isFull()) return nullptr;
    const int64_t left = m_nCap - m_nLength;
    // A full sink has already returned, so this is reached only when the cap lies above the memory
    // limit.
    if (m_pMemory && m_nLength >= s_memoryLimit) moveToDisk();
    if (m_pMemory) {
        // Memory grows by doubling, up to the memory limit and the cap.
        const int64_t inMemory = std::min(std::max<int64_t>(s_memoryLimit, 0), m_nCap);
        // With 65536 bytes held, the capacity becomes 2 * 65536 + 65536 = 196608, which leaves
        // room for 131072 more.
        int64_t capacity = std::max<int64_t>(m_nLength + 1, std::min(m_nLength * 2 + kFirstStep, inMemory));
        m_pMemory->ensureCapacity(static_cast<int>(capacity));
        *available = static_cast<uint32_t>(std::min<int64_t>(capacity - m_nLength, left));
        return m_pMemory->getData() + m_nLength;
    }
    size_t used = m_buffer.size();
    if (used == kDiskStep) {
        writeOut(m_buffer.data(), used);
        m_buffer.clear();
        used = 0;
    }
    *available = static_cast<uint32_t>(std::min<int64_t>(kDiskStep - used, left));
    // The buffer now counts the unfilled room as used. A commit, with 0 if nothing came, must cut
    // it back before the next room or finish, or the unused bytes would be written as data.
    m_buffer.resize(used + *available);
    return m_buffer.data() + used;
}

void InflateSink::commit(uint32_t count) {
    m_nLength += count;
    if (m_pMemory) {
        m_pMemory->setLength(static_cast<int>(m_nLength));
        return;
    }
    // The room handed out was the buffer's tail; what was not used goes.
    size_t kept = static_cast<size_t>(m_nLength - m_nWritten);
    m_buffer.resize(kept);
}

// Everything in memory goes to the new file; memory is let go.
void InflateSink::moveToDisk() {
    m_fd = openAnonymousFile();
    if (m_fd < 0) throwDiskFailure(errno);
    writeOut(m_pMemory->getData(), static_cast<size_t>(m_nLength));
    // The view is not counted and goes with its stream, so both are dropped only after the bytes
    // are written.
    m_pMemory = nullptr;
    m_memory = OutputStreamPtr();
    m_buffer.reserve(kDiskStep);
}

void InflateSink::writeOut(const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(m_fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        // A write that returns 0 would repeat forever, so it is reported as a full disk.
        if (written <= 0) throwDiskFailure(written < 0 ? errno : ENOSPC);
        data += written;
        length -= static_cast<size_t>(written);
        m_nWritten += written;
    }
}

void InflateSink::throwDiskFailure(int error) {
    throw new IOException(String("The decompressed data cannot be kept in a temporary file: ") +
                          String(std::strerror(error)));
}

InputStreamPtr InflateSink::finish() {
    if (m_pMemory) return InputStreamPtr(m_memory.get());
    if (!m_buffer.empty()) writeOut(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    // The mapping holds the data once the descriptor is closed.
    String path = String("/proc/self/fd/") + numberText(m_fd);
    // The file has no name, so it is reached through its descriptor, which must stay open until
    // this call returns.
    InputStreamPtr mapped = globalFileSystem()->openInputStream(path);
    ::close(m_fd);
    m_fd = -1;
    // Keeps isOnDisk true now that m_fd is -1.
    m_bMapped = true;
    return mapped;
}

String InflateSink::overCapText() const {
    const int64_t most = std::min(std::max<int64_t>(s_lengthLimit, 0), kMaxLength);
    // The length limit is blamed first, but only if it cut the cap below the stated size or no
    // size was stated. With a 64 MiB memory limit, a hint of 100 MiB then gets the "stated" text,
    // and a hint of 10 MiB the one that names both sizes.
    if (m_nCap == most && (m_nStated < 0 || m_nStated > most))
        return String("Decompressed data larger than ") + numberText(most) + String(" bytes, the most one file can hold");
    if (m_nStated >= 0 && (m_kind == Stated::exact || m_nCap == m_nStated))
        return String("Decompressed data longer than the ") + numberText(m_nStated) + String(" bytes stated");
    if (m_nStated >= 0)
        return String("Decompressed data longer than the ") + numberText(m_nStated) + String(" bytes stated and the ") +
               sizeText(m_nCap) + String(" kept in memory");
    return String("Decompressed data larger than ") + sizeText(m_nCap) +
           String(", the most kept in memory for data whose size is not stated");
}

String keptOnDiskText(const String& what, int64_t length) {
    return what + String(": ") + numberText(length) + String(" bytes decompressed, more than the ") +
           sizeText(InflateSink::s_memoryLimit) + String(" kept in memory; they are read from a temporary file");
}

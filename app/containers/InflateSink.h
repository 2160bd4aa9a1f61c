// Where decompressed data go. A member's bytes are kept in memory up to
// s_memoryLimit; bytes that the archive states to be more than that go on
// into a temporary file, mapped for reading once complete, as a large file
// on disk is read. The file is unlinked as soon as it is made, so nothing
// stays behind however the process ends.
//
// No sink ever holds more than its cap:
//   - exact: the stated size (a ZIP entry, a cabinet member); one byte more
//     and the data are damaged;
//   - hint: the larger of the stated size and the memory limit (a gzip
//     member, whose file's last eight bytes may be another member's
//     trailer): what no trailer vouches for stays within memory;
//   - nothing stated: the memory limit;
// and never more than one byte array can address (2 GiB - 1).
#pragma once

#include <cstdint>
#include <vector>

#include "io/ByteArray.h"
#include "io/Stream.h"
#include "lang/String.h"

class InflateSink {
public:
    enum class Stated { exact, hint };

    // stated: the size the archive gives, -1 when it gives none.
    InflateSink(int64_t stated, Stated kind);
    ~InflateSink();
    InflateSink(const InflateSink&) = delete;
    InflateSink& operator=(const InflateSink&) = delete;

    // Room for more bytes at the end: at least one byte, no more than the
    // cap leaves. Only when the sink is full (isFull) is there none; the
    // pointer holds until the next commit.
    uint8_t* room(uint32_t* available);
    // The first count bytes of the room now hold data.
    void commit(uint32_t count);
    // A further part follows (the next member of a gzip file): the cap grows
    // by as much as the sink allowed at first, within the length limit.
    void allowNextPart();
    // Reserves memory for a length expected from the start; never more
    // than the memory limit or the cap.
    void reserve(int64_t expected);

    int64_t length() const { return m_nLength; }
    int64_t cap() const { return m_nCap; }
    bool isFull() const { return m_nLength >= m_nCap; }
    // Whether the data went past the memory limit into a temporary file.
    bool isOnDisk() const { return m_fd >= 0 || m_bMapped; }

    // The data, read from the start, with a byte view of them (IByteArray).
    InputStreamPtr finish();

    // Why more bytes than the cap cannot be taken, as the text of an
    // IOException.
    String overCapText() const;

    // The most bytes a sink keeps in memory.
    static int64_t s_memoryLimit;
    // The most bytes any sink takes: what one byte array can address.
    static int64_t s_lengthLimit;
    static constexpr int64_t kMaxLength = 0x7FFFFFFF;
    static constexpr uint32_t kDiskStep = 1 << 20;

private:
    void moveToDisk();
    void writeOut(const uint8_t* data, size_t length);
    [[noreturn]] void throwDiskFailure(int error);

    int64_t m_nStated;
    Stated m_kind;
    int64_t m_nCap;
    int64_t m_nAllowance;            // what one part may add
    int64_t m_nLength;
    int64_t m_nWritten;              // bytes in the file
    OutputStreamPtr m_memory;        // while in memory
    IGrowableByteArray* m_pMemory;   // its byte view, not counted
    int m_fd;                        // once on disk
    std::vector<uint8_t> m_buffer;   // the bytes not yet written to disk
    bool m_bMapped;
};

// "64 MiB" or "1234 bytes": a size in the words the user reads.
String sizeText(int64_t bytes);
// The line that tells the user that the length bytes decompressed from
// `what` went past the memory limit and are read from a temporary file.
String keptOnDiskText(const String& what, int64_t length);

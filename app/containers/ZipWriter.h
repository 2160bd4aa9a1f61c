// Writes the data files directly inside a file set into a new ZIP archive:
// one deflated entry per file (level 8, raw deflate, CRC-32, true sizes and
// the file's time of last writing in both headers), then the central
// directory and the end record. Files
// of sub-folders are not written. The output is a mapped file: headers are
// placed through its bytes, data appended through its stream.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/MappedOutput.h"
#include "filesets/FileSet.h"
#include "io/ByteArray.h"

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();

    // Writes the archive of the set to the path. Throws IOException when
    // the path lies inside the set, when a file cannot be read, or when the
    // archive would pass the 4 GiB reach of its offsets; what was written
    // by then stays.
    void writeFileSet(FileSet* set, const String& path);

    // Whether the output path names a place inside the set (or the set).
    static bool isInsideSet(FileSet* set, const String& path);

    // What the last archive holds: its entries and its length in bytes.
    int getEntryCount() const { return static_cast<int>(m_localOffsets.size()); }
    uint32_t getLength() const { return m_nOffset; }

private:
    void open(const String& path);
    void release();
    unsigned char* placeAt(uint32_t size);
    void writeLocalEntry(DataFile* file);
    void writeCentralHeader(uint32_t localOffset);
    void writeEndRecord(uint32_t centralStart, uint32_t count);

    MappedOutput m_output;
    uint32_t m_nOffset;
    std::vector<uint32_t> m_localOffsets;
};

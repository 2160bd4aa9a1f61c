// The output file of an archive writer: the stream data is appended
// through and the mapping headers are placed through, one reference held
// to each while writing. The archive is written beside its path and takes
// the path's place only when committed, so a write that fails (a full disk)
// leaves the file that was there as it was.
#pragma once

#include <memory>

#include "filesets/FileSet.h"
#include "io/ByteArray.h"
#include "io/FileSystem.h"
#include "io/ReplacementFile.h"

class MappedOutput {
public:
    MappedOutput() = default;
    ~MappedOutput() { release(); }
    MappedOutput(const MappedOutput&) = delete;
    MappedOutput& operator=(const MappedOutput&) = delete;

    // Opens a new file beside the path for writing, dropping what was open.
    // Throws IOException or FileException (naming the path) when the file
    // cannot be made or mapped.
    void open(const String& path);
    // Closes the written file at its set length and puts it in the path's
    // place; throws (naming the path) when it cannot, and the path keeps its
    // old content.
    void commit();
    // Drops the written file unless committed.
    void release();
    // A failure met while writing, worded for the path.
    FileException* namedForPath(FileException* e) const;

    IMemMapFile* file() const { return m_pFile; }
    OutputStream* stream() const { return m_pOutput; }

private:
    void closeFile();

    std::unique_ptr<ReplacementFile> m_pReplacement;
    IMemMapFile* m_pFile = nullptr;     // one reference held while writing
    OutputStream* m_pOutput = nullptr;  // the same file's stream, one reference
};

// When the data file was last written, in whole seconds since 1970 (UTC);
// false for a file that keeps no such time (a member of an archive read
// into memory).
bool modificationSecondsOf(DataFile* file, int64_t* seconds);

// The whole contents of a data file: its stream's bytes in place when the
// stream offers them, else read into memory. An empty file may have no
// stream at all. Throws IOException when there is nothing to read.
ByteArrayPtr readDataFileContents(DataFile* file, InputStreamPtr& stream);

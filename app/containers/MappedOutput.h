// The output file of an archive writer: the stream data is appended
// through and the mapping headers are placed through, one reference held
// to each while writing. Releasing closes the file at its set length.
#pragma once

#include "io/ByteArray.h"
#include "io/FileSystem.h"
#include "filesets/FileSet.h"

class MappedOutput {
public:
    MappedOutput() = default;
    ~MappedOutput() { release(); }
    MappedOutput(const MappedOutput&) = delete;
    MappedOutput& operator=(const MappedOutput&) = delete;

    // Opens the path for writing, replacing what was open. Throws
    // IOException when the file cannot be opened or mapped.
    void open(const String& path);
    void release();

    IMemMapFile* file() const { return m_pFile; }
    OutputStream* stream() const { return m_pOutput; }

private:
    IMemMapFile* m_pFile = nullptr;     // one reference held while writing
    OutputStream* m_pOutput = nullptr;  // the same file's stream, one reference
};

// The whole contents of a data file: its stream's bytes in place when the
// stream offers them, else read into memory. An empty file may have no
// stream at all. Throws IOException when there is nothing to read.
ByteArrayPtr readDataFileContents(DataFile* file, InputStreamPtr& stream);

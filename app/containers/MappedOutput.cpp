/*
 * Holds a replacement file together with two views of it, a stream and a mapping, and adds helpers
 * that read a data file's time and contents. open acquires all three; commit and release both let
 * the views go first, then put the replacement in place or discard it.
 */
#include "containers/MappedOutput.h"

#include "io/FileException.h"
#include "io/MemoryFile.h"
#include "util/Date.h"

void MappedOutput::open(const String& path) {
    release();
    m_pReplacement = std::make_unique<ReplacementFile>(path);
    OutputStreamPtr output = m_pReplacement->openOutputStream();
    SmartInterface<IMemMapFile, &IID_IMemMapFile> file(output.get());
    if (!output || !file) {
        m_pReplacement.reset();
        throw new IOException(String("Cannot write ") + path);
    }
    m_pFile = file.get();
    m_pFile->AddRef();
    m_pOutput = output.get();
    m_pOutput->AddRef();
}

void MappedOutput::closeFile() {
    if (m_pOutput) m_pOutput->Release();
    m_pOutput = nullptr;
    if (m_pFile) {
        m_pFile->close();
        m_pFile->Release();
    }
    m_pFile = nullptr;
}

void MappedOutput::commit() {
    closeFile();
    if (!m_pReplacement) return;
    // Moved out first, so this object is back in its unopened state even when the commit throws.
    std::unique_ptr<ReplacementFile> replacement = std::move(m_pReplacement);
    replacement->commit();
}

void MappedOutput::release() {
    closeFile();
    m_pReplacement.reset();
}

FileException* MappedOutput::namedForPath(FileException* e) const {
    return m_pReplacement ? m_pReplacement->namedForTarget(e) : e;
}

bool modificationSecondsOf(DataFile* file, int64_t* seconds) {
    FileFindPtr info = file->getFileInfo();
    SmartObject<Date> written = info ? info->getLastWriteTime() : SmartObject<Date>();
    if (!written) return false;
    // Seconds are rounded down, not toward zero: -1 ms gives -(1000 / 1000) = -1, where plain
    // division would give 0.
    int64_t millis = written->getTime();
    *seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    return true;
}

ByteArrayPtr readDataFileContents(DataFile* file, InputStreamPtr& stream) {
    stream = file->getInputStream();
    if (!stream && file->getLength() == 0) return ByteArrayPtr(newByteArrayStream().get());
    if (!stream) throw new IOException(String("Cannot read ") + file->getPath());
    ByteArrayPtr bytes(stream.get());
    if (bytes) return bytes;
    // The stream has no byte view, so its bytes are copied until a read returns 0 or less.
    OutputStreamPtr copy = newByteArrayStream();
    unsigned char buffer[65536];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) copy->write(buffer, 0, n);
    return ByteArrayPtr(copy.get());
}

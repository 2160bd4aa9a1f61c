#include "containers/MappedOutput.h"

#include "io/FileException.h"
#include "io/MemoryFile.h"

namespace {

constexpr int kOutputMode = 3;

}  // namespace

void MappedOutput::open(const String& path) {
    release();
    OutputStreamPtr output = globalFileSystem()->openOutputStream(path, kOutputMode);
    SmartInterface<IMemMapFile, &IID_IMemMapFile> file(output.get());
    if (!output || !file) throw new IOException(String("Cannot write ") + path);
    m_pFile = file.get();
    m_pFile->AddRef();
    m_pOutput = output.get();
    m_pOutput->AddRef();
}

void MappedOutput::release() {
    if (m_pOutput) m_pOutput->Release();
    m_pOutput = nullptr;
    if (m_pFile) {
        m_pFile->close();
        m_pFile->Release();
    }
    m_pFile = nullptr;
}

ByteArrayPtr readDataFileContents(DataFile* file, InputStreamPtr& stream) {
    stream = file->getInputStream();
    if (!stream && file->getLength() == 0) return ByteArrayPtr(newByteArrayStream().get());
    if (!stream) throw new IOException(String("Cannot read ") + file->getPath());
    ByteArrayPtr bytes(stream.get());
    if (bytes) return bytes;
    OutputStreamPtr copy = newByteArrayStream();
    unsigned char buffer[65536];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) copy->write(buffer, 0, n);
    return ByteArrayPtr(copy.get());
}

// libFuzzer target: reads arbitrary bytes as a ZIP archive, both as the
// record view and as the folder tree, and reads every entry of the tree.
// Damaged entries may throw; a crash, a sanitizer report or a hang is a
// fault.
#include <cstddef>
#include <cstdint>

#include "containers/InflateSink.h"
#include "containers/Zip.h"
#include "containers/ZipRecords.h"
#include "FuzzSupport.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

void readFile(DataFile* file) {
    try {
        file->getLength();
        file->exists();
        FileFindPtr info = file->getFileInfo();
        InputStreamPtr stream = file->getInputStream();
        unsigned char buffer[4096];
        while (stream && stream->read(buffer, 0, sizeof buffer) > 0) {
        }
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void readTree(FileSet* set, int depth) {
    if (!set || depth > 200) return;
    if (LinkedListObject* files = set->getFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) readFile(static_cast<DataFile*>(files->getNext(pos)));
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) readTree(static_cast<FileSet*>(sets->getNext(pos)), depth + 1);
}

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
    // Fuzzed sizes stay small, so that no input writes gigabytes to disk.
    InflateSink::s_memoryLimit = 4 << 20;
    InflateSink::s_lengthLimit = 8 << 20;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    SmartObject<ViewerZip> viewer = makeObject<ViewerZip>();
    viewer->setByteArray(bytes.get());
    walkTree(viewer->parse(String("fuzz.zip")), 0);
    SmartObject<ParserZip> parser = makeObject<ParserZip>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String("fuzz.zip"));
    readTree(parser->m_root, 0);
    if (ObjectZip* zip = dynamic_cast<ObjectZip*>(archive.get())) {
        for (int i = 0; i < zip->getEntryCount(); ++i) {
            try {
                zip->getEntry(i)->decompress();
            } catch (Throwable* e) {
                Throwable::Delete(e);
            }
        }
    }
    return 0;
}

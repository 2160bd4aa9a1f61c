// libFuzzer target: reads arbitrary bytes as a tar archive, as the tree of
// its members (every member's bytes read through its stream) and as the
// record view (every text of the tree), then writes the members of the
// tree's top folder, whose names and bytes come from the input, as a tar
// and a ZIP archive and reads both back. A crash, a sanitizer report or a
// hang is a fault.
#include <cstddef>
#include <cstdint>

#include <unistd.h>

#include <string>

#include "containers/Tar.h"
#include "containers/Zip.h"
#include "containers/ZipWriter.h"
#include "FuzzSupport.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerTarClasses();
    registerZipParser();
    return true;
}

void walkRecords(Object* node, int depth) {
    if (!node || depth > 64) return;
    node->toString();
    auto walkList = [&](const SmartObject<VectorObject>& list) {
        for (int i = 0; list && i < list->size(); ++i) walkRecords(static_cast<Object*>(list->get(i)), depth + 1);
    };
    if (ObjectItem::s_class.isKindOf(node)) walkList(static_cast<ObjectItem*>(node)->getProperties());
    if (ObjectCollection::s_class.isKindOf(node)) walkList(static_cast<ObjectCollection*>(node)->getChildren());
}

void readFiles(FileSet* set, int depth) {
    if (!set || depth > 200) return;
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            file->getDisplayName();
            InputStreamPtr stream = file->getInputStream();
            unsigned char buffer[4096];
            while (stream && stream->read(buffer, 0, sizeof buffer) > 0) {
            }
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) readFiles(static_cast<FileSet*>(sets->getNext(pos)), depth + 1);
    }
}

// The writers refuse nothing of what the reader made; a file they cannot
// write (the disk) throws, which ends the round here.
template <class Writer, class Parser>
void writeAndReadBack(FileSet* set, const char* extension) {
    std::string path = "/tmp/mirovex-tarfuzz-" + std::to_string(::getpid()) + extension;
    try {
        Writer().writeFileSet(set, String(path.c_str()));
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return;
    }
    InputStreamPtr written = globalFileSystem()->openInputStream(String(path.c_str()));
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    unsigned char buffer[65536];
    for (int n; written && (n = written->read(buffer, 0, sizeof buffer)) > 0;) bytes->write(buffer, 0, n);
    written = InputStreamPtr();
    ::unlink(path.c_str());
    SmartObject<Parser> parser = makeObject<Parser>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String(path.c_str()));
    readFiles(parser->m_root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    SmartObject<ParserTar> parser = makeObject<ParserTar>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String("fuzz.tar"));
    readFiles(parser->m_root, 0);
    writeAndReadBack<TarWriter, ParserTar>(parser->m_root, ".tar");
    writeAndReadBack<ZipWriter, ParserZip>(parser->m_root, ".zip");
    SmartObject<ViewerTar> viewer = makeObject<ViewerTar>();
    viewer->setByteArray(bytes.get());
    walkRecords(viewer->parse(String("fuzz.tar")), 0);
    return 0;
}

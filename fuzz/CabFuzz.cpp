// libFuzzer target: reads arbitrary bytes as a cabinet two ways: the
// viewer's records with every text of the tree, and the parser's tree with
// every member extracted (last member first, then in order, so the folder
// cursors move both ways). A crash, a sanitizer report or a hang is a fault;
// no stream for damaged data is an answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/Cab.h"
#include "FuzzSupport.h"
#include "containers/InflateSink.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerCabParser();
    // Fuzzed sizes stay small, so that no input writes gigabytes to disk.
    InflateSink::s_memoryLimit = 4 << 20;
    InflateSink::s_lengthLimit = 8 << 20;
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

void collectFiles(FileSet* set, std::vector<DataFile*>& files, int depth) {
    if (!set || depth > 64) return;
    if (LinkedListObject* list = set->getFiles())
        for (__Position* pos = list->getFirstEntry(); pos;) files.push_back(static_cast<DataFile*>(list->getNext(pos)));
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) collectFiles(static_cast<FileSet*>(sets->getNext(pos)), files, depth + 1);
}

void readMember(DataFile* file) {
    InputStreamPtr stream = file->getInputStream();
    ByteArrayPtr bytes(stream.get());
    if (bytes && bytes->getLength() > 0) (void)bytes->getData()[bytes->getLength() - 1];
    file->getLength();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    try {
        SmartObject<ViewerCab> viewer = makeObject<ViewerCab>();
        viewer->setByteArray(bytes.get());
        walkRecords(viewer->parse(String("fuzz.cab")), 0);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    SmartObject<ParserCab> parser = makeObject<ParserCab>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> cab = parser->parse(String("fuzz.cab"));
    if (!cab) return 0;
    std::vector<DataFile*> files;
    collectFiles(parser->m_root, files, 0);
    for (size_t i = files.size(); i-- > 0;) readMember(files[i]);
    for (DataFile* file : files) readMember(file);
    return 0;
}

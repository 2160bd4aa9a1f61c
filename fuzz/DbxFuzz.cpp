// libFuzzer target: reads arbitrary bytes as a mail store two ways: the
// viewer's records with every text of the tree, and the parser's messages,
// each read whole through its stream. A crash, a sanitizer report or a hang
// is a fault.
#include <cstddef>
#include <cstdint>

#include "containers/Dbx.h"
#include "FuzzSupport.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerReadOnlyFileSetTypeClasses();
    registerDbxParser();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    try {
        SmartObject<ViewerDbx> viewer = makeObject<ViewerDbx>();
        viewer->setByteArray(bytes.get());
        walkRecords(viewer->parse(String("fuzz.dbx")), 0);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    SmartObject<ParserDbx> parser = makeObject<ParserDbx>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> result = parser->parse(String("fuzz.dbx"));
    ObjectDbx* store = dynamic_cast<ObjectDbx*>(result.get());
    if (!store) return 0;
    LinkedListObject* files = store->m_root->getFiles();
    for (__Position* pos = files ? files->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(files->getNext(pos));
        InputStreamPtr stream = file->getInputStream();
        unsigned char buffer[300];
        while (stream && stream->read(buffer, 0, sizeof buffer) > 0) {
        }
        file->getLength();
    }
    return 0;
}

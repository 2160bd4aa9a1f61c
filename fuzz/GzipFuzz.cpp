// libFuzzer target: reads arbitrary bytes as a gzip file three ways: the
// parser's member, the viewer's records with every text of the tree, and
// the decompressed first member. A crash, a sanitizer report or a hang is a
// fault; an IOException for damaged data is an answer.
#include <cstddef>
#include <cstdint>

#include "containers/Gzip.h"
#include "FuzzSupport.h"
#include "containers/InflateSink.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerGzipClasses();
    // Fuzzed sizes stay small, so that no input writes gigabytes to disk.
    InflateSink::s_memoryLimit = 4 << 20;
    InflateSink::s_lengthLimit = 8 << 20;
    return true;
}

// Every text of the tree, the properties of records included.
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
    SmartObject<ViewerGzip> viewer = makeObject<ViewerGzip>();
    viewer->setByteArray(bytes.get());
    walkRecords(viewer->parse(String("fuzz.gz")), 0);
    try {
        SmartObject<MemDataFile> file = decompressGzip(String("fuzz.gz"), bytes.get());
        if (file && file->m_size > 0) (void)file->m_data[file->m_size - 1];
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

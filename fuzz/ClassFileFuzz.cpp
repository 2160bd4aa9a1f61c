// libFuzzer target: reads arbitrary bytes as a class file with both
// class-file readers, the structure view and the parse into the source
// model, and reads the text of every node of both results. A crash, a
// sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "codemodel/ObjectFileC.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "props/ObjectCollection.h"
#include "text/TokenizerCode.h"
#include "util/Vector.h"

namespace {

constexpr int kNodeBudget = 20000;  // shared nodes may be reached many times
constexpr int kMaxDepth = 16;

void readTree(Object* node, int depth, int& budget) {
    if (!node || depth > kMaxDepth || --budget < 0) return;
    node->toString();
    auto walk = [&](const SmartObject<VectorObject>& list) {
        for (int i = 0; list && i < list->size() && budget >= 0; ++i)
            readTree(static_cast<Object*>(list->get(i)), depth + 1, budget);
    };
    if (ObjectItem::s_class.isKindOf(node)) walk(static_cast<ObjectItem*>(node)->getProperties());
    if (ObjectCollection::s_class.isKindOf(node)) walk(static_cast<ObjectCollection*>(node)->getChildren());
}

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
}

template <class Reader>
void readWith(const uint8_t* data, size_t size) {
    SmartObject<Reader> reader = makeObject<Reader>();
    reader->setBuffer(data, static_cast<uint32_t>(size));
    SmartObject<Object> result = reader->parse(String("Fuzz.class"));
    int budget = kNodeBudget;
    readTree(result.get(), 0, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    if (size > 1 << 20) return 0;
    readWith<ViewerCLASS>(data, size);
    readWith<ParserCLASS>(data, size);
    return 0;
}

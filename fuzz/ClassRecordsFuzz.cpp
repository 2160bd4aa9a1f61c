// libFuzzer target: binds arbitrary bytes as a class file to the class-file
// records (the file with its pool, then the class part where the file's
// record says it ends) and reads every text of the property tree. A crash,
// a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "java/JavaClassRecords.h"
#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "util/Vector.h"

namespace {

void readTree(Object* node, int depth) {
    if (!node || depth > 12) return;
    node->toString();
    auto walk = [&](const SmartObject<VectorObject>& list) {
        for (int i = 0; list && i < list->size(); ++i) readTree(static_cast<Object*>(list->get(i)), depth + 1);
    };
    if (ObjectItem::s_class.isKindOf(node)) walk(static_cast<ObjectItem*>(node)->getProperties());
    if (ObjectCollection::s_class.isKindOf(node)) walk(static_cast<ObjectCollection*>(node)->getChildren());
}

int32_t bindAndRead(ObjectFields* record, const uint8_t* data, size_t size, size_t at) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    int32_t length = ObjectProperties::appendObjectFields(list.get(), record, data + at, true, data,
                                                          static_cast<int64_t>(size));
    for (int i = 0; i < list->size(); ++i) readTree(static_cast<Object*>(list->get(i)), 0);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerJavaClassRecords();
    if (size == 0) return 0;
    const int32_t fileSize = bindAndRead(JavaClassRecords::JavaClass_File.get(), data, size, 0);
    if (fileSize > 0 && static_cast<size_t>(fileSize) < size)
        bindAndRead(JavaClassRecords::Class.get(), data, size, static_cast<size_t>(fileSize));
    return 0;
}

// libFuzzer target: arbitrary bytes as an archive whose root is an archived
// table or a collection of them; the tree of every table read is walked,
// every record's properties included. An EArchive or other Throwable is a
// clean refusal; a crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "odbc/ArchivedTables.h"
#include "props/ObjectProperties.h"

namespace {

void walk(Object* object, int depth) {
    if (!object || depth > 3 || !ObjectCollection::s_class.isKindOf(object)) return;
    ObjectCollection* node = static_cast<ObjectCollection*>(object);
    if (!node->hasChildren()) return;
    SmartObject<VectorObject> children = node->getChildren();
    for (int i = 0; children && i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        if (child && ObjectProperties::s_class.isKindOf(child)) {
            SmartObject<VectorObject> properties = static_cast<ObjectProperties*>(child)->getProperties();
            for (int k = 0; properties && k < properties->size(); ++k)
                if (Object* p = static_cast<Object*>(properties->get(k))) p->toString();
        }
        walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = (registerArchivedTableClasses(), true);
    (void)s_registered;
    OutputStreamPtr out = newByteArrayStream();
    if (size) out->write(data, 0, static_cast<int>(size));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    try {
        Archive ar(in.get(), String("tables.obj"), Archive::kLoading);
        SmartObject<Object> root = SmartObject<Object>::adopt(ar.readObject());
        walk(root, 0);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

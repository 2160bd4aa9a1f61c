// libFuzzer target: loads archives of arbitrary bytes. The first byte picks
// the byte order and the sequence of items asked for; the rest is the
// archive. Any EArchive or other Throwable is a clean refusal; a crash, a
// sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "FuzzClasses.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/Vector.h"
#include "FuzzSupport.h"

namespace {

// Owned objects of one collection slot of element type 0.
void collect(std::vector<SmartObject<Object>>& pending, ITypeMethods* type, void* slot) {
    if (typeCodeOf(type) == 0 && *static_cast<Object**>(slot)) pending.push_back(*static_cast<Object**>(slot));
}

// Cuts every owning link of the objects reachable from `root`, so that the
// cycles a bent graph may hold do not pile up from run to run.
void releaseGraph(Object* root) {
    if (!root) return;
    std::vector<SmartObject<Object>> pending;
    pending.push_back(SmartObject<Object>::adopt(root));
    for (size_t i = 0; i < pending.size() && pending.size() < 100000; ++i) {
        Object* object = pending[i].get();
        if (FuzzNode::s_class.isKindOf(object)) {
            FuzzNode* node = static_cast<FuzzNode*>(object);
            for (SmartObject<Object>* link : {&node->m_first, &node->m_second}) {
                if (!link->isNull()) pending.push_back(*link);
                *link = nullptr;
            }
        } else if (VectorHelper::s_class.isKindOf(object)) {
            VectorImpl& v = static_cast<VectorHelper*>(object)->getImpl();
            for (int k = 0; k < v.size(); ++k) collect(pending, v.getType(), v.get(k));
            v.clear();
        } else if (LinkedListHelper::s_class.isKindOf(object)) {
            LinkedListImpl& list = static_cast<LinkedListHelper*>(object)->getImpl();
            for (__Position* pos = list.getFirstEntry(); pos;) collect(pending, list.getType(), list.getNext(pos));
            list.clear();
        } else if (HashTableHelper::s_class.isKindOf(object)) {
            HashTableImpl& table = static_cast<HashTableHelper*>(object)->getImpl();
            for (__Position* pos = table.getFirstAssoc(); pos;) {
                void *key, *value;
                table.getNextAssoc(pos, &key, &value);
                collect(pending, table.getKeyType(), key);
                collect(pending, table.getValueType(), value);
            }
            table.clear();
        }
    }
}

void readItem(Archive& ar, int op) {
    switch (op) {
        case 0: releaseGraph(ar.readObject()); break;
        case 1: ar.readString(); break;
        case 2: ar.readInt(); ar.readCount(); break;
        default: releaseGraph(ar.readObject(&FuzzNode::s_class)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_registered = (registerFuzzClasses(), true);
    (void)s_registered;
    if (size < 1) return 0;
    uint8_t program = data[0];
    uint32_t flags = Archive::kLoading | ((program & 0x80) ? Archive::kSwapBytes : 0);
    try {
        Archive ar(new BufferMedium(data + 1, size - 1), String("fuzz.arc"), flags);
        for (int i = 0; i < 16; ++i) readItem(ar, (program >> (2 * (i % 3))) & 3);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}

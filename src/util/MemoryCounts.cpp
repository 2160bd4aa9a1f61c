// The heap's and the pools' counts as collections. They live here, above
// the memory floor, which uses no collections of its own.
#include "lang/SyncObject.h"
#include "memory/GlobalMemory.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"

Vector* FixedMemoryPool::getObjectCounts() const {
    Vector* counts = new Vector;
    counts->setType(4);
    counts->ensureCapacity(kClassCount);
    for (FixedMemory* pool : m_pools) counts->add(reinterpret_cast<void*>(static_cast<intptr_t>(pool ? pool->getElementCount() : 0)));
    return counts;
}

// Sections that threads keep cached are free, so they go back before the walk.
SparseArray* GlobalMemory::getAllocCounts() {
    SparseArray* counts = new SparseArray;
    SyncLock lock(getSectionMonitor());
    for (Section* section = getFirstSection(); section; section = getNextSection(section)) {
        if (isFree(section)) continue;
        int size = getDataSize(section);
        intptr_t count = reinterpret_cast<intptr_t>(counts->get(size));
        counts->setAtGrow(size, reinterpret_cast<void*>(count + 1));
    }
    return counts;
}

// The class registry and the descriptors of the root classes. This file is
// first in the library's link order: the registry and the intern tables
// exist before any other static object of the library is built.
#include "core/Class.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/Module.h"
#include "lang/CharArray.h"
#include "lang/Throwable.h"
#include "memory/FixedMemory.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeMethods.h"
#include "util/HashTable.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// The library's end. Built before every other static object of the library
// (this file is first in the link order), so it goes after all of them:
// with every object gone, it gives back what the library keeps for its whole
// life (the registry, the entry pools of the collections and the shared type
// method sets), and the heap's exit dump lists only real leaks.

static void releaseEntryPools();
static void releaseRegistry();

namespace {
struct LibraryEnd {
    ~LibraryEnd() {
        releaseRegistry();
        releaseEntryPools();
        releaseSharedTypeMethods();
    }
};
}  // namespace

static LibraryEnd s_libraryEnd;

// ---------------------------------------------------------------------------
// The entry pools of all linked lists and hash tables: built first, since
// the registry's own tables draw on them, and kept until the library's end.

// Collections live on several threads (the program's worker thread among
// them), so their shared entry pools lock like every other pool.
static FixedMemory* newEntryPool(const char* name, int elementSize) {
    FixedMemory* pool = new (allocFixedMemory()) FixedMemory(name, elementSize, 128, false, false);
    pool->startSynchronizing();
    return pool;
}

static FixedMemory* s_pAssocPool = nullptr;
static FixedMemory* s_pEntryPool = nullptr;

FixedMemory& hashTableAssocPool() {
    if (!s_pAssocPool) s_pAssocPool = newEntryPool("HashTable::Assoc", sizeof(HashTableImpl::Assoc));
    return *s_pAssocPool;
}

FixedMemory& linkedListEntryPool() {
    if (!s_pEntryPool) s_pEntryPool = newEntryPool("LinkedList::Entry", sizeof(LinkedListImpl::Entry));
    return *s_pEntryPool;
}

// Built while the library loads, before any second thread exists.
static const bool s_entryPoolsBuilt = (hashTableAssocPool(), linkedListEntryPool(), true);

// The pools' monitors and blocks go back to the heap.
static void releaseEntryPools() {
    for (FixedMemory** pool : {&s_pAssocPool, &s_pEntryPool}) {
        if (*pool) (*pool)->Release();
        *pool = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The registry, in a namespace of this file's own: the library's sources are
// compiled together, and the process runtime's class has this name too.

namespace ClassLocal {
namespace {

class Runtime final : public IRuntime {
public:
    Runtime() : m_classes(512), m_maps(512), m_iids(512) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG AddRef() override { return ++m_nRefCount; }
    ULONG Release() override { return --m_nRefCount; }  // never released during the process

    bool registerClass(IClass* cls) override {
        String name = cls->getClassName();
        IClass* stored = static_cast<IClass*>(m_classes.get(name));
        if (!stored) {
            m_classes.put(name, cls);
            m_registrationList.add(cls);
            return true;
        }
        traceDuplicate(stored == cls, "This Class already registered : ", "Different Class object already defined for ",
                       name);
        return false;
    }

    bool deregisterClass(IClass* cls) override {
        // The registry is made of these two classes: their storage goes back
        // before they report leaks.
        if (cls == &Vector::s_class) {
            m_registrationList.clear();
            m_registrationList.trimToSize();
        } else if (cls == &HashTableString::s_class) {
            m_maps.clear();
            m_iids.clear();
            m_classes.clear();
        }
        String name = cls->getClassName();
        reportLeaks(cls, name);
        if (m_classes.get(name) != cls) return false;
        return m_classes.remove(name);
    }

    int getClassCount() override { return m_registrationList.size(); }

    IClass* getClassAt(int index) override {
        if (index < 0 || index >= getClassCount()) return nullptr;
        return static_cast<IClass*>(m_registrationList.get(index));
    }

    IClass* findClass(const String& name) override { return static_cast<IClass*>(m_classes.get(name)); }

    void forEachClass(ClassCallback callback, void* param) override {
        for (__Position* pos = m_classes.getFirstAssoc(); pos;) {
            void* cls;
            m_classes.getNextAssoc(pos, nullptr, &cls);
            callback(static_cast<IClass*>(cls), param);
        }
    }

    void getClasses(LinkedList* list) override { appendValues(m_classes, list); }

    void registerInterfaceMap(InterfaceMap* map) override {
        String name(map->getName());
        if (IClass* cls = findClass(name)) {
            static_cast<ClassHelper*>(cls)->setInterfaceMap(map);
            return;
        }
        InterfaceMap* stored = static_cast<InterfaceMap*>(m_maps.get(name));
        if (!stored) {
            m_maps.put(name, map);
            return;
        }
        traceDuplicate(stored == map, "This InterfaceMap already registered : ",
                       "Different InterfaceMap object already defined for ", name);
    }

    void deregisterInterfaceMap(InterfaceMap* map) override { m_maps.remove(String(map->getName())); }

    void getInterfaceMaps(LinkedList* list) override { appendValues(m_maps, list); }

    void forEachInterfaceMap(MapCallback callback, void* param) override {
        for (__Position* pos = m_maps.getFirstAssoc(); pos;) {
            void* map;
            m_maps.getNextAssoc(pos, nullptr, &map);
            callback(static_cast<InterfaceMap*>(map), param);
        }
    }

    bool registerIID(const String& name, const IID* iid) override {
        if (const IID* stored = findIID(name)) {
            traceDuplicate(stored == iid, "This IID already registered : ", "Different IID object already defined for ",
                           name);
            return false;
        }
        m_iids.put(name, const_cast<IID*>(iid));
        return true;
    }

    const IID* findIID(const String& name) override { return static_cast<const IID*>(m_iids.get(name)); }

    String getIIDName(const IID* iid) override {
        for (__Position* pos = m_iids.getFirstAssoc(); pos;) {
            String name;
            void* stored;
            m_iids.getNextAssoc(pos, &name, &stored);
            if (isEqualIID(stored, iid)) return name;
        }
        static String* s_unknown = new String("Unknown Interface");
        return *s_unknown;
    }

    void getIIDNames(LinkedListString* list) override {
        for (__Position* pos = m_iids.getFirstAssoc(); pos;) {
            String name;
            m_iids.getNextAssoc(pos, &name, nullptr);
            list->addLast(name);
        }
    }

    void forEachIID(IIDCallback callback, void* param) override {
        for (__Position* pos = m_iids.getFirstAssoc(); pos;) {
            String name;
            void* iid;
            m_iids.getNextAssoc(pos, &name, &iid);
            callback(name, static_cast<const IID*>(iid), param);
        }
    }

    bool isKindOf(const void* object, const String& className) override {
        IClass* cls = findClass(className);
        return cls && cls->isKindOf(object);
    }

    void* createInstance(const String& className) override {
        IClass* cls = findClass(className);
        return cls ? cls->createObject() : nullptr;
    }

    Object* createObjectOfClass(const String& className) override {
        IClass* cls = findClass(className);
        if (!cls || !cls->isObject()) return nullptr;
        return static_cast<Object*>(cls->createObject());
    }

    SmartObject<Object> createObject(const String& className) override {
        return SmartObject<Object>::adopt(createObjectOfClass(className));
    }

    SmartObject<CodeObject> createCodeObject(const String& className, IUnknown* outer) override {
        Object* object = createObjectOfClass(className);
        if (!object) return SmartObject<CodeObject>();
        if (CodeObject::s_class.isKindOf(object)) static_cast<CodeObject*>(object)->setOuter(outer);
        return SmartObject<CodeObject>::adopt(static_cast<CodeObject*>(object));
    }

private:
    static void appendValues(const HashTableString& table, LinkedList* list) {
        for (__Position* pos = table.getFirstAssoc(); pos;) {
            void* value;
            table.getNextAssoc(pos, nullptr, &value);
            list->addLast(value);
        }
    }

    static void traceDuplicate(bool same, const char* sameText, const char* otherText, const String& name) {
        if (same && RepeatedRegistration::isOpen()) return;
        CodeModule& module = libraryModule();
        module.trace(same ? sameText : otherText);
        module.trace(name);
        module.trace("\n");
    }

    static void reportLeaks(IClass* cls, const String& name) {
        int count = cls->getObjectCount();
        if (count <= 0) return;
        char line[64];
        formatC(line, sizeof line, " terminating : %d objects\n", count);
        CodeModule& module = libraryModule();
        module.trace(name);
        module.trace(line);
        if (FixedMemory* pool = cls->getAllocator()) {
            int mode = cls->isObject() ? 1 : (cls == &ConstCharArray::s_class ? 2 : 0);
            pool->memoryDump(mode);
        }
    }

    ULONG m_nRefCount = 1;
    Vector m_registrationList;  // IClass pointers in registration order
    HashTableString m_classes;  // name to IClass
    HashTableString m_maps;     // name to InterfaceMap, for classes not registered
    HashTableString m_iids;     // name to IID
};

}  // namespace
}  // namespace ClassLocal

// Never released while the library is in use; its tables are emptied when
// the descriptors of the classes it is made of go, and the registry itself at
// the library's end.
static ClassLocal::Runtime* s_pRuntime = nullptr;

std::atomic<int> RepeatedRegistration::s_nOpen{0};

RepeatedRegistration::RepeatedRegistration() { ++s_nOpen; }
RepeatedRegistration::~RepeatedRegistration() { --s_nOpen; }
bool RepeatedRegistration::isOpen() { return s_nOpen.load() > 0; }

IRuntime* globalRuntime() {
    static const bool s_built = (s_pRuntime = new ClassLocal::Runtime, true);
    (void)s_built;
    return s_pRuntime;
}

static void releaseRegistry() {
    delete s_pRuntime;
    s_pRuntime = nullptr;
}

// Built first so that later static strings are interned.
static const bool s_internTablesCreated = (createStringInternTables(), true);

// The descriptors of the two classes the registry is made of.
LARK_IMPLEMENT_CLASS(HashTable, HashTableHelper)
LARK_IMPLEMENT_CLASS(HashTableString, HashTableHelper)

// ---------------------------------------------------------------------------
// ClassHelper

ClassHelper::ClassHelper()
    : m_nRefCount(1),
      m_nSchema(kSchemaNotSerializable),
      m_nObjectSize(0),
      m_pBaseClass(nullptr),
      m_pFields(nullptr),
      m_pfnConstructor(nullptr),
      m_pTableCache(nullptr),
      m_pInterfaceMap(nullptr),
      m_pAllocator(nullptr),
      m_nElementsPerBlock(0),
      m_bIsObject(false),
      m_nAllocCount(0),
      m_nFreeCount(0),
      m_nAncestors(-1),
      m_ancestors() {}

ClassHelper::ClassHelper(const ClassHelper& other) = default;
ClassHelper& ClassHelper::operator=(const ClassHelper& other) = default;

ClassHelper::~ClassHelper() { deregisterClass(); }

void ClassHelper::init(const String& name, const String& baseName, int objectSize, Constructor ctor) {
    m_strName = name;
    m_strBaseName = baseName;
    m_nObjectSize = objectSize;
    m_nSchema = 0;
    m_bIsObject = true;
    m_nElementsPerBlock = 32;
    m_pfnConstructor = ctor;
    m_nAncestors = -1;
}

HRESULT ClassHelper::QueryInterface(REFIID, void**) { return E_FAIL; }
ULONG ClassHelper::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG ClassHelper::Release() {
    int32_t count = --m_nRefCount;
    if (count == 0) {
        this->~ClassHelper();
        globalFreeObject(this, sizeof(ClassHelper));
    }
    return static_cast<ULONG>(count);
}

String ClassHelper::getClassName() const { return m_strName; }
uint32_t ClassHelper::getSchema() const { return m_nSchema; }
int ClassHelper::getObjectSize() const { return m_nObjectSize; }
bool ClassHelper::isObject() const { return m_bIsObject; }
bool ClassHelper::isSerializable() const { return m_nSchema != kSchemaNotSerializable; }
ObjectFields* ClassHelper::getFields() const { return m_pFields; }
InterfaceMap* ClassHelper::getInterfaceMap() const { return m_pInterfaceMap; }
FixedMemory* ClassHelper::getAllocator() const { return m_pAllocator; }

IClass* ClassHelper::getBaseClass() {
    if (!m_pBaseClass && m_strBaseName.length() > 0) m_pBaseClass = globalRuntime()->findClass(m_strBaseName);
    return m_pBaseClass;
}

// Bases are found by name when first asked for, so the chain is kept only
// when it ends at a class that names no base (every base registered).
bool ClassHelper::cacheAncestors() {
    IClass* bases[kAncestorSlots];
    int count = 0;
    ClassHelper* last = this;
    for (IClass* base = getBaseClass(); base; base = base->getBaseClass()) {
        last = dynamic_cast<ClassHelper*>(base);
        if (!last || count == kAncestorSlots) return false;
        bases[count++] = base;
    }
    if (last->m_strBaseName.length() > 0) return false;
    std::copy(bases, bases + count, m_ancestors);
    __atomic_store_n(&m_nAncestors, count, __ATOMIC_RELEASE);
    return true;
}

bool ClassHelper::isDerivedFrom(IClass* other) {
    if (other == this) return true;
    if (__atomic_load_n(&m_nAncestors, __ATOMIC_ACQUIRE) >= 0 || cacheAncestors()) {
        for (int i = 0; i < m_nAncestors; i++)
            if (m_ancestors[i] == other) return true;
        return false;
    }
    for (IClass* cls = getBaseClass(); cls; cls = cls->getBaseClass())
        if (cls == other) return true;
    return false;
}

bool ClassHelper::isKindOf(const void* object) {
    if (!object) return false;
    IClass* cls = static_cast<const Object*>(object)->getClass();
    return cls == this || (cls && cls->isDerivedFrom(this));
}

String ClassHelper::toString(const void* object) {
    if (!m_bIsObject || !object) return String();
    return static_cast<const Object*>(object)->toString();
}

void* ClassHelper::createObject(const char* file, int line) {
    // An object class without a constructor hook (an abstract class) has
    // nothing that could make a usable object.
    if (m_bIsObject && !m_pfnConstructor && !m_pTableCache) return nullptr;
    void* storage = allocObject(m_nObjectSize, file, line);
    if (!storage) return nullptr;
    if (m_pfnConstructor) {
        m_pfnConstructor(storage);
        if (!m_pTableCache) m_pTableCache = *static_cast<void**>(storage);
    } else if (m_pTableCache) {
        *static_cast<void**>(storage) = m_pTableCache;
    }
    return storage;
}

void* ClassHelper::createObject() { return createObject(kClassSourcePath, kClassSourceLine); }

// A new table holding the fields of this class and then of each base.
ObjectFields* ClassHelper::getAllFields() {
    ObjectFields* all = new (kClassSourcePath, kClassSourceLine) ObjectFields;
    all->setObjectClass(this);
    for (IClass* cls = this; cls; cls = cls->getBaseClass())
        if (ObjectFields* own = cls->getFields())
            for (int i = 0; i < own->getFieldCount(); ++i) all->addField(own->getField(i));
    return all;
}

void ClassHelper::setFields(ObjectFields* fields) {
    m_pFields = fields;
    if (fields) fields->setObjectClass(this);
}

int ClassHelper::getElementsPerBlock() const {
    if (m_nElementsPerBlock >= 0) return m_nElementsPerBlock;
    int s = m_nObjectSize > 0 ? m_nObjectSize : 1;
    int n = (-m_nElementsPerBlock * 4096) / s;
    return n - (n / 8 + 4) / s;
}

namespace {

// Objects of one class are made and dropped on any thread, so the counts
// kept beside its pool change and are read in atomic steps.
void countOne(int32_t* count) { __atomic_fetch_add(count, 1, __ATOMIC_RELAXED); }
int32_t countRead(const int32_t* count) { return __atomic_load_n(count, __ATOMIC_RELAXED); }

}  // namespace

// Storage that cannot be had throws OutOfMemoryError: operator new hands
// this storage to a constructor, which must never get a null pointer.
void* ClassHelper::allocObject(size_t size, const char* file, int line) {
    void* storage;
    if (static_cast<int>(size) != m_nObjectSize) {
        countOne(&m_nAllocCount);
        storage = globalAlloc(size, file, line);
    } else if (m_nElementsPerBlock == 0) {
        countOne(&m_nAllocCount);
        storage = globalAllocObject(size, file, line);
    } else {
        FixedMemory* pool = __atomic_load_n(&m_pAllocator, __ATOMIC_ACQUIRE);
        if (!pool) pool = createPool();
        storage = pool ? pool->alloc(file, line) : nullptr;
    }
    if (!storage) throwOutOfMemory();
    return storage;
}

// The first objects of a class may be made on two threads at once: the pool
// is made under a lock and published only once it is ready.
FixedMemory* ClassHelper::createPool() {
    static std::mutex* s_poolLock = new std::mutex;
    std::lock_guard<std::mutex> guard(*s_poolLock);
    if (m_pAllocator) return m_pAllocator;
    FixedMemory* storage = allocFixedMemory();
    if (!storage) return nullptr;
    FixedMemory* pool = new (storage) FixedMemory(m_strName.c_str(), m_nObjectSize, getElementsPerBlock(), false, true);
    pool->startSynchronizing();
    __atomic_store_n(&m_pAllocator, pool, __ATOMIC_RELEASE);
    return pool;
}

void* ClassHelper::allocObject(size_t size) { return allocObject(size, kClassSourcePath, kClassSourceLine); }
void ClassHelper::freeObject(void* p, const char*, int) { freeObject(p); }

void ClassHelper::freeObject(void* p) {
    if (!p) return;
    FixedMemory* pool = __atomic_load_n(&m_pAllocator, __ATOMIC_ACQUIRE);
    if (pool && pool->isElement(p) && pool->free(p)) return;
    countOne(&m_nFreeCount);
    // Blocks of another size came from globalAlloc; globalFree takes back
    // any block of the heap, so odd-sized objects go back where they came from.
    globalFree(p);
}

int ClassHelper::getObjectCount() const { return getAllocCount() - getFreeCount(); }

int ClassHelper::getAllocCount() const {
    FixedMemory* pool = __atomic_load_n(&m_pAllocator, __ATOMIC_ACQUIRE);
    return (pool ? pool->getAllocCount() : 0) + countRead(&m_nAllocCount);
}

int ClassHelper::getFreeCount() const {
    FixedMemory* pool = __atomic_load_n(&m_pAllocator, __ATOMIC_ACQUIRE);
    return (pool ? pool->getFreeCount() : 0) + countRead(&m_nFreeCount);
}

bool ClassHelper::registerClass() { return globalRuntime()->registerClass(this); }

bool ClassHelper::deregisterClass() {
    bool removed = m_strName.length() > 0 && globalRuntime()->deregisterClass(this);
    destroyPool();
    return removed;
}

void ClassHelper::destroyPool() {
    if (!m_pAllocator) return;
    // Live objects keep their storage: a pool with elements in use is left
    // alone rather than handing its blocks back under them.
    if (m_pAllocator->getElementCount() > 0) return;
    __atomic_fetch_add(&m_nAllocCount, m_pAllocator->getAllocCount(), __ATOMIC_RELAXED);
    __atomic_fetch_add(&m_nFreeCount, m_pAllocator->getFreeCount(), __ATOMIC_RELAXED);
    m_pAllocator->~FixedMemory();
    freeFixedMemory(m_pAllocator);
    m_pAllocator = nullptr;
}

// ---------------------------------------------------------------------------
// Descriptors of the root classes

ClassHelper Object::s_class;
String Object::s_className("Object");
ClassHelper ObjectRefCount::s_class;
String ObjectRefCount::s_className("ObjectRefCount");
ClassHelper CodeObject::s_class;
String CodeObject::s_className("CodeObject");

void Object::initClass() {
    if (s_class.getObjectSize() == 0) s_class.init(s_className, String(), sizeof(Object), nullptr);
}

void ObjectRefCount::initClass() {
    if (s_class.getObjectSize() == 0)
        s_class.init(s_className, Object::s_className, sizeof(ObjectRefCount),
                     [](void* storage) { new (storage) ObjectRefCount(); });
}

void CodeObject::initClass() {
    if (s_class.getObjectSize() == 0)
        s_class.init(s_className, ObjectRefCount::s_className, sizeof(CodeObject),
                     [](void* storage) { new (storage) CodeObject(); });
}

bool Object::registerClass() { initClass(); return s_class.registerClass(); }
bool Object::deregisterClass() { return s_class.deregisterClass(); }
bool ObjectRefCount::registerClass() { initClass(); return s_class.registerClass(); }
bool ObjectRefCount::deregisterClass() { return s_class.deregisterClass(); }
bool CodeObject::registerClass() { initClass(); return s_class.registerClass(); }
bool CodeObject::deregisterClass() { return s_class.deregisterClass(); }

static const bool s_rootClassesInitialised = (Object::initClass(), ObjectRefCount::initClass(), CodeObject::initClass(), true);

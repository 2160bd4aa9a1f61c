// The class registry and the descriptors of the root classes. This file is
// first in the library's link order: the registry and the intern tables
// exist before any other static object of the library is built.
#include "core/Class.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/Module.h"
#include "lang/CharArray.h"
#include "memory/FixedMemory.h"

namespace {

// Keys of the registry's tables: the bytes of a String.
struct NameKey {
    std::string operator()(const String& s) const { return std::string(s.c_str(), s.length()); }
};

class Runtime final : public IRuntime {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG AddRef() override { return ++m_nRefCount; }
    ULONG Release() override { return --m_nRefCount; }  // never released during the process

    bool registerClass(IClass* cls) override {
        std::string name = NameKey()(cls->getClassName());
        auto found = m_classes.find(name);
        if (found == m_classes.end()) {
            m_classes.emplace(name, cls);
            m_registrationList.push_back(cls);
            return true;
        }
        traceDuplicate(found->second == cls, "This Class already registered : ",
                       "Different Class object already defined for ", name);
        return false;
    }

    bool deregisterClass(IClass* cls) override {
        std::string name = NameKey()(cls->getClassName());
        reportLeaks(cls, name);
        auto found = m_classes.find(name);
        if (found == m_classes.end() || found->second != cls) return false;
        m_classes.erase(found);
        return true;
    }

    int getClassCount() override { return static_cast<int>(m_registrationList.size()); }

    IClass* getClassAt(int index) override {
        if (index < 0 || index >= getClassCount()) return nullptr;
        return m_registrationList[index];
    }

    IClass* findClass(const String& name) override {
        auto found = m_classes.find(NameKey()(name));
        return found == m_classes.end() ? nullptr : found->second;
    }

    void forEachClass(ClassCallback callback, void* param) override {
        for (auto& entry : m_classes) callback(entry.second, param);
    }

    void registerInterfaceMap(InterfaceMap* map) override {
        std::string name = map->getName();
        if (IClass* cls = findClass(String(map->getName()))) {
            static_cast<ClassHelper*>(cls)->setInterfaceMap(map);
            return;
        }
        auto found = m_maps.find(name);
        if (found == m_maps.end()) {
            m_maps.emplace(name, map);
            return;
        }
        traceDuplicate(found->second == map, "This InterfaceMap already registered : ",
                       "Different InterfaceMap object already defined for ", name);
    }

    void deregisterInterfaceMap(InterfaceMap* map) override { m_maps.erase(map->getName()); }

    void forEachInterfaceMap(MapCallback callback, void* param) override {
        for (auto& entry : m_maps) callback(entry.second, param);
    }

    bool registerIID(const String& name, const IID* iid) override {
        std::string key = NameKey()(name);
        for (auto& entry : m_iids) {
            if (entry.first == key) {
                traceDuplicate(entry.second == iid, "This IID already registered : ",
                               "Different IID object already defined for ", key);
                return false;
            }
        }
        m_iids.emplace_back(key, iid);
        return true;
    }

    const IID* findIID(const String& name) override {
        std::string key = NameKey()(name);
        for (auto& entry : m_iids)
            if (entry.first == key) return entry.second;
        return nullptr;
    }

    String getIIDName(const IID* iid) override {
        for (auto& entry : m_iids)
            if (isEqualIID(entry.second, iid)) return String(entry.first.c_str(), static_cast<int>(entry.first.size()));
        static String* s_unknown = new String("Unknown Interface");
        return *s_unknown;
    }

    void forEachIID(IIDCallback callback, void* param) override {
        for (auto& entry : m_iids) callback(String(entry.first.c_str()), entry.second, param);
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
    static void traceDuplicate(bool same, const char* sameText, const char* otherText, const std::string& name) {
        CodeModule& module = libraryModule();
        module.trace(same ? sameText : otherText);
        module.trace(name.c_str());
        module.trace("\n");
    }

    static void reportLeaks(IClass* cls, const std::string& name) {
        int count = cls->getObjectCount();
        if (count <= 0) return;
        char line[64];
        formatC(line, sizeof line, " terminating : %d objects\n", count);
        CodeModule& module = libraryModule();
        module.trace(name.c_str());
        module.trace(line);
        if (FixedMemory* pool = cls->getAllocator()) {
            int mode = cls->isObject() ? 1 : (cls == &ConstCharArray::s_class ? 2 : 0);
            pool->memoryDump(mode);
        }
    }

    ULONG m_nRefCount = 1;
    std::vector<IClass*> m_registrationList;
    std::unordered_map<std::string, IClass*> m_classes;
    std::unordered_map<std::string, InterfaceMap*> m_maps;
    std::vector<std::pair<std::string, const IID*>> m_iids;  // in registration order
};

}  // namespace

IRuntime* globalRuntime() {
    static Runtime* s_runtime = new Runtime;
    return s_runtime;
}

// Built first so that later static strings are interned.
static const bool s_internTablesCreated = (createStringInternTables(), true);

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
      m_nFreeCount(0) {}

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

bool ClassHelper::isDerivedFrom(IClass* other) {
    for (IClass* cls = this; cls; cls = cls->getBaseClass())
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

ObjectFields* ClassHelper::getAllFields() {
    // Field tables come with the reflection layer; until a class has one,
    // its whole chain answers its own table.
    return m_pFields;
}

void ClassHelper::setFields(ObjectFields* fields) { m_pFields = fields; }

int ClassHelper::getElementsPerBlock() const {
    if (m_nElementsPerBlock >= 0) return m_nElementsPerBlock;
    int s = m_nObjectSize > 0 ? m_nObjectSize : 1;
    int n = (-m_nElementsPerBlock * 4096) / s;
    return n - (n / 8 + 4) / s;
}

void* ClassHelper::allocObject(size_t size, const char* file, int line) {
    if (static_cast<int>(size) != m_nObjectSize) {
        ++m_nAllocCount;
        return globalAlloc(size, file, line);
    }
    if (m_nElementsPerBlock == 0) {
        ++m_nAllocCount;
        return globalAllocObject(size, file, line);
    }
    if (!m_pAllocator) {
        FixedMemory* storage = allocFixedMemory();
        if (!storage) return nullptr;
        m_pAllocator = new (storage) FixedMemory(m_strName.c_str(), m_nObjectSize, getElementsPerBlock(), false, true);
        m_pAllocator->startSynchronizing();
    }
    return m_pAllocator->alloc(file, line);
}

void* ClassHelper::allocObject(size_t size) { return allocObject(size, kClassSourcePath, kClassSourceLine); }
void ClassHelper::freeObject(void* p, const char*, int) { freeObject(p); }

void ClassHelper::freeObject(void* p) {
    if (!p) return;
    if (m_pAllocator && m_pAllocator->isElement(p) && m_pAllocator->free(p)) return;
    ++m_nFreeCount;
    // Blocks of another size came from globalAlloc; globalFree takes back
    // any block of the heap, so odd-sized objects go back where they came from.
    globalFree(p);
}

int ClassHelper::getObjectCount() const { return getAllocCount() - getFreeCount(); }

int ClassHelper::getAllocCount() const {
    return m_pAllocator ? m_pAllocator->getAllocCount() + m_nAllocCount : m_nAllocCount;
}

int ClassHelper::getFreeCount() const {
    return m_pAllocator ? m_pAllocator->getFreeCount() + m_nFreeCount : m_nFreeCount;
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
    m_nAllocCount += m_pAllocator->getAllocCount();
    m_nFreeCount += m_pAllocator->getFreeCount();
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

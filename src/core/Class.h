// Class descriptors, the class registry and the declaration pattern that
// every class of the system follows.
#pragma once

#include <atomic>
#include <bit>
#include <type_traits>

#include "core/Object.h"
#include "lang/String.h"

// The offset of a data member: the ABI represents a pointer to a data member
// as the member's offset.
template <class M, class X>
inline int32_t memberOffset(M X::*member) {
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "a data-member pointer is an offset");
    return static_cast<int32_t>(std::bit_cast<ptrdiff_t>(member));
}

class FixedMemory;
class ObjectFields;
class LinkedList;
class LinkedListString;

class LARKOBJ_API IClass {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual String getClassName() const = 0;
    virtual uint32_t getSchema() const = 0;
    virtual int getObjectSize() const = 0;
    virtual IClass* getBaseClass() = 0;
    virtual bool isDerivedFrom(IClass* other) = 0;
    virtual bool isKindOf(const void* object) = 0;
    virtual bool isObject() const = 0;
    virtual String toString(const void* object) = 0;
    virtual void* createObject(const char* file, int line) = 0;
    virtual void* createObject() = 0;
    virtual bool isSerializable() const = 0;
    virtual ObjectFields* getFields() const = 0;
    virtual ObjectFields* getAllFields() = 0;
    virtual void* allocObject(size_t size, const char* file, int line) = 0;
    virtual void* allocObject(size_t size) = 0;
    virtual void freeObject(void* p, const char* file, int line) = 0;
    virtual void freeObject(void* p) = 0;
    virtual int getObjectCount() const = 0;
    virtual int getAllocCount() const = 0;
    virtual int getFreeCount() const = 0;
    virtual FixedMemory* getAllocator() const = 0;
    virtual InterfaceMap* getInterfaceMap() const = 0;

protected:
    ~IClass() = default;
};

// Where allocations made without a caller's file and line are attributed.
constexpr const char* kClassSourcePath = "src/core/Class";
constexpr int kClassSourceLine = 459;
constexpr uint32_t kSchemaNotSerializable = 0xFFFF;
constexpr uint32_t kSchemaAcceptOlder = 0x80000000u;

class LARKOBJ_API ClassHelper : public IClass {
public:
    typedef void (*Constructor)(void* storage);

    ClassHelper();
    ClassHelper(const ClassHelper& other);
    ClassHelper& operator=(const ClassHelper& other);
    virtual ~ClassHelper();

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    String getClassName() const override;
    uint32_t getSchema() const override;
    int getObjectSize() const override;
    IClass* getBaseClass() override;
    bool isDerivedFrom(IClass* other) override;
    bool isKindOf(const void* object) override;
    bool isObject() const override;
    String toString(const void* object) override;
    void* createObject(const char* file, int line) override;
    void* createObject() override;
    bool isSerializable() const override;
    ObjectFields* getFields() const override;
    ObjectFields* getAllFields() override;
    void* allocObject(size_t size, const char* file, int line) override;
    void* allocObject(size_t size) override;
    void freeObject(void* p, const char* file, int line) override;
    void freeObject(void* p) override;
    int getObjectCount() const override;
    int getAllocCount() const override;
    int getFreeCount() const override;
    FixedMemory* getAllocator() const override;
    InterfaceMap* getInterfaceMap() const override;

    // Filled once by a class's initClass; the object size doubles as the guard.
    void init(const String& name, const String& baseName, int objectSize, Constructor ctor);
    void setConstructor(Constructor ctor) { m_pfnConstructor = ctor; }
    void setElementsPerBlock(int n) { m_nElementsPerBlock = n; }
    int getElementsPerBlock() const;
    void setNotObject() { m_bIsObject = false; }
    void setSchema(uint32_t schema) { m_nSchema = schema; }
    void setFields(ObjectFields* fields);
    void setInterfaceMap(InterfaceMap* map) { m_pInterfaceMap = map; }
    String getBaseClassName() const { return m_strBaseName; }
    bool registerClass();
    bool deregisterClass();

protected:
    void destroyPool();
    FixedMemory* createPool();
    bool cacheAncestors();

    // The bases, nearest first, kept once the whole chain is registered:
    // class tests in the parsers' inner loops compare pointers instead of
    // asking each base for its own base.
    static constexpr int kAncestorSlots = 14;

    int32_t m_nRefCount;
    String m_strName;
    String m_strBaseName;
    uint32_t m_nSchema;
    int32_t m_nObjectSize;
    IClass* m_pBaseClass;
    ObjectFields* m_pFields;
    Constructor m_pfnConstructor;
    void* m_pTableCache;
    InterfaceMap* m_pInterfaceMap;
    FixedMemory* m_pAllocator;
    int32_t m_nElementsPerBlock;
    bool m_bIsObject;
    int32_t m_nAllocCount;
    int32_t m_nFreeCount;
    int32_t m_nAncestors;  // -1 until the chain is kept
    IClass* m_ancestors[kAncestorSlots];
};

// The process-wide registry of classes, interface maps and identifiers.
class LARKOBJ_API IRuntime {
public:
    typedef void (*ClassCallback)(IClass* cls, void* param);

    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual bool registerClass(IClass* cls) = 0;
    virtual bool deregisterClass(IClass* cls) = 0;
    virtual int getClassCount() = 0;
    virtual IClass* getClassAt(int index) = 0;
    virtual IClass* findClass(const String& name) = 0;
    virtual void forEachClass(ClassCallback callback, void* param) = 0;
    // Appends every registered descriptor (IClass pointers).
    virtual void getClasses(LinkedList* list) = 0;
    virtual void registerInterfaceMap(InterfaceMap* map) = 0;
    virtual void deregisterInterfaceMap(InterfaceMap* map) = 0;
    // Appends every map kept for a class that is not registered.
    virtual void getInterfaceMaps(LinkedList* list) = 0;
    virtual bool registerIID(const String& name, const IID* iid) = 0;
    virtual const IID* findIID(const String& name) = 0;
    virtual String getIIDName(const IID* iid) = 0;
    virtual void getIIDNames(LinkedListString* list) = 0;
    virtual bool isKindOf(const void* object, const String& className) = 0;
    virtual void* createInstance(const String& className) = 0;
    virtual Object* createObjectOfClass(const String& className) = 0;
    virtual SmartObject<Object> createObject(const String& className) = 0;
    virtual SmartObject<CodeObject> createCodeObject(const String& className, IUnknown* outer) = 0;

    // Walks the interface maps kept for classes that are not registered.
    typedef void (*MapCallback)(InterfaceMap* map, void* param);
    virtual void forEachInterfaceMap(MapCallback callback, void* param) = 0;
    typedef void (*IIDCallback)(const String& name, const IID* iid, void* param);
    virtual void forEachIID(IIDCallback callback, void* param) = 0;

protected:
    ~IRuntime() = default;
};

LARKOBJ_API IRuntime* globalRuntime();

// A second start-up in one process runs the same registration functions
// again. While one of these lives, a class, interface map or identifier
// registered again with the very descriptor it already has is passed over
// without a trace line; another descriptor under a taken name is still
// traced.
class LARKOBJ_API RepeatedRegistration {
public:
    RepeatedRegistration();
    ~RepeatedRegistration();
    RepeatedRegistration(const RepeatedRegistration&) = delete;
    RepeatedRegistration& operator=(const RepeatedRegistration&) = delete;
    static bool isOpen();

private:
    static std::atomic<int> s_nOpen;
};

// The object as a T when it is one (or derives from it), else null.
template <class T>
T* asKind(Object* object) {
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

template <class T>
const T* asKind(const Object* object) {
    return object && T::s_class.isKindOf(object) ? static_cast<const T*>(object) : nullptr;
}

// Creates a registered class by name and casts it; null when the class is
// unknown or of another kind.
template <class T>
SmartObject<T> createObjectAs(const String& className) {
    SmartObject<Object> object = globalRuntime()->createObject(className);
    if (!object || !T::s_class.isKindOf(object.get())) return SmartObject<T>();
    return SmartObject<T>(static_cast<T*>(object.get()));
}

// Reads one object of the given class (or a class derived from it) from an
// archive; the caller owns the reference. Defined with the archive.
LARKOBJ_API Object* archiveReadObject(Archive& ar, IClass* expected);

template <class X>
inline X* readObjectOfClass(Archive& ar) {
    return static_cast<X*>(archiveReadObject(ar, &X::s_class));
}

// The declaration pattern. In the class body:
//     LARK_DECLARE_CLASS(Foo)
// and in its source file:
//     LARK_IMPLEMENT_CLASS(Foo, Base)             default-constructible classes
//     LARK_IMPLEMENT_ABSTRACT_CLASS(Foo, Base)    classes created only by subclasses
// A class that wants another schema or pool size adjusts s_class in a
// registration function after initClass.
#define LARK_DECLARE_CLASS(X)                                                        \
public:                                                                              \
    static ClassHelper s_class;                                                      \
    static String s_className;                                                       \
    static void initClass();                                                         \
    static void constructor(void* storage);                                          \
    IClass* getClass() const override { return &s_class; }                           \
    static void* operator new(size_t size) { return s_class.allocObject(size); }     \
    static void* operator new(size_t size, const char* file, int line) {             \
        return s_class.allocObject(size, file, line);                                \
    }                                                                                \
    static void* operator new(size_t, void* where) { return where; }                \
    static void operator delete(void* p) { s_class.freeObject(p); }                  \
    static void operator delete(void* p, const char* file, int line) {               \
        s_class.freeObject(p, file, line);                                           \
    }                                                                                \
    static void operator delete(void*, void*) {}                                     \
    static bool registerClass() { initClass(); return s_class.registerClass(); }     \
    static bool deregisterClass() { return s_class.deregisterClass(); }              \
    static X* readObject(Archive& ar) { return readObjectOfClass<X>(ar); }

#define LARK_IMPLEMENT_CLASS_WITH(X, BaseName, CtorBody)                              \
    ClassHelper X::s_class;                                                          \
    String X::s_className(#X);                                                       \
    void X::constructor(void* storage) { CtorBody; }                                 \
    void X::initClass() {                                                            \
        if (s_class.getObjectSize() == 0)                                            \
            s_class.init(s_className, String(BaseName), sizeof(X), &X::constructor); \
    }                                                                                \
    static const bool X##_s_initialised = (X::initClass(), true);

#define LARK_IMPLEMENT_CLASS(X, Base) LARK_IMPLEMENT_CLASS_WITH(X, #Base, new (storage) X())
// An abstract class registers no constructor hook, so it cannot be created
// by name or from an archive.
#define LARK_IMPLEMENT_ABSTRACT_CLASS(X, Base)                                       \
    ClassHelper X::s_class;                                                          \
    String X::s_className(#X);                                                       \
    void X::constructor(void*) {}                                                    \
    void X::initClass() {                                                            \
        if (s_class.getObjectSize() == 0)                                            \
            s_class.init(s_className, String(#Base), sizeof(X), nullptr);            \
    }                                                                                \
    static const bool X##_s_initialised = (X::initClass(), true);

// Classes with interfaces add these to the body...
#define LARK_DECLARE_INTERFACE_MAP()                                                 \
public:                                                                              \
    static const InterfaceMapEntry s_interfaceEntries[];                            \
    static InterfaceMap s_interfaceMap;                                              \
    InterfaceMap* getInterfaceMap() const override { return &s_interfaceMap; }       \
    static bool registerCodeObject() {                                               \
        bool ok = registerClass();                                                   \
        s_interfaceMap.registerInterfaceMap();                                       \
        return ok;                                                                   \
    }                                                                                \
    static void deregisterCodeObject() { s_interfaceMap.deregisterInterfaceMap(); }

// ...and list their rows in the source file:
//     LARK_BEGIN_INTERFACE_MAP(Foo, CodeObject)
//         LARK_INTERFACE(Foo, IFoo)
//     LARK_END_INTERFACE_MAP()
#define LARK_BEGIN_INTERFACE_MAP(X, Base) \
    InterfaceMap X::s_interfaceMap(#X, &Base::s_interfaceMap, X::s_interfaceEntries); \
    const InterfaceMapEntry X::s_interfaceEntries[] = {
#define LARK_INTERFACE(X, I) \
    {&IID_##I, static_cast<ptrdiff_t>(reinterpret_cast<char*>(static_cast<I*>(reinterpret_cast<X*>(0x1000))) - reinterpret_cast<char*>(0x1000))},
#define LARK_INTERFACE_SELF(I) {&IID_##I, 0},
// A member object that answers I for X (an interface held, not inherited).
#define LARK_INTERFACE_MEMBER(X, I, member)                                                             \
    {&IID_##I, memberOffset<std::remove_cvref_t<decltype(X::member)>, X>(&X::member) +                                                               \
                   static_cast<ptrdiff_t>(                                                              \
                       reinterpret_cast<char*>(static_cast<I*>(                                         \
                           reinterpret_cast<std::remove_cvref_t<decltype(X::member)>*>(0x1000))) -      \
                       reinterpret_cast<char*>(0x1000))},
// A pointer member to an inner object that is asked in turn for interfaces X lacks.
#define LARK_AGGREGATE_MEMBER(X, member) \
    {nullptr, memberOffset<std::remove_cvref_t<decltype(X::member)>, X>(&X::member)},
#define LARK_END_INTERFACE_MAP() {nullptr, -1}};

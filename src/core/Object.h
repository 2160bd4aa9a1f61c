// The root of every class: reference counting, interface maps and owning
// smart pointers. Slots 0-2 follow the COM IUnknown order so that an Object
// pointer can be handed out wherever an IUnknown is expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#define LARKOBJ_API __attribute__((visibility("default")))

typedef int32_t HRESULT;
typedef uint32_t ULONG;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID& REFIID;

// Identifiers compare by address first, then by value.
inline bool isEqualIID(const void* a, const void* b) {
    return a == b || (a && b && std::memcmp(a, b, sizeof(GUID)) == 0);
}

class String;
class Archive;
class IClass;
class ClassHelper;
class InterfaceMap;
class LinkedListString;

class LARKOBJ_API IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

extern LARKOBJ_API const IID IID_IUnknown;

class LARKOBJ_API Object : public IUnknown {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    virtual IClass* getClass() const;
    virtual InterfaceMap* getInterfaceMap() const;
    virtual int32_t hashCode() const;
    virtual bool equals(const Object* other) const;
    virtual String toString() const;
    virtual void serialize(Archive& ar);
    virtual ~Object();

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}


    static ClassHelper s_class;
    static String s_className;
    static void initClass();
    static bool registerClass();
    static bool deregisterClass();
};

// Catch handlers name the root as IObject too.
typedef Object IObject;

// Deletes an object whose count has reached 0. A destructor releases what
// its object owns, so dropping the head of a chain (an expression of a
// million operators, a type nested a million deep) would nest one destructor
// per link on the releasing thread's stack, whichever thread that is. Past
// a fixed number of nested destructions, an object waits on the thread's
// list instead, and the outermost destruction deletes the waiting objects
// one after another once its own destructor has returned: everything is
// gone when the outermost Release returns, and the stack never holds more
// than that number of destructors.
LARKOBJ_API void destroyReleased(Object* object);

class LARKOBJ_API ObjectRefCount : public Object {
public:
    ObjectRefCount() : m_nRefCount(1) {}
    ObjectRefCount(const ObjectRefCount&) : Object(), m_nRefCount(1) {}
    ObjectRefCount& operator=(const ObjectRefCount&) { return *this; }

    ULONG AddRef() override;
    ULONG Release() override;
    IClass* getClass() const override;
    ~ObjectRefCount() override;

    int32_t getRefCount() const { return m_nRefCount; }

    static ClassHelper s_class;
    static String s_className;
    static void initClass();
    static bool registerClass();
    static bool deregisterClass();

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}

protected:
    int32_t m_nRefCount;
};

// Counted with interlocked operations so references may move between threads.
class LARKOBJ_API ObjectSyncRefCount : public Object {
public:
    ObjectSyncRefCount() : m_nRefCount(1) {}

    ULONG AddRef() override;
    ULONG Release() override;
    IClass* getClass() const override;
    ~ObjectSyncRefCount() override;

    int32_t getRefCount() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_RELAXED); }

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}

protected:
    int32_t m_nRefCount;
};

// One row of an interface table: identifier and the offset of the
// interface's table pointer inside the object. A null identifier ends the
// interface rows and starts the aggregate offsets, which end at -1.
struct InterfaceMapEntry {
    const IID* iid;
    ptrdiff_t offset;
};

class LARKOBJ_API InterfaceMap {
public:
    InterfaceMap(const char* name, const InterfaceMap* base, const InterfaceMapEntry* entries)
        : m_pBase(base), m_pEntries(entries), m_name(name) {}

    const char* getName() const { return m_name; }
    const InterfaceMap* getBase() const { return m_pBase; }
    const InterfaceMapEntry* getEntries() const { return m_pEntries; }

    HRESULT QueryInterface(void* object, IUnknown* identity, const void* iid, void** out) const;
    IUnknown* GetInterface(void* object, const void* iid) const;
    IUnknown* FindInterface(void* object, const void* iid) const;
    IUnknown* FindUnknown(void* object, const void* iid) const;
    IUnknown* QueryAggregates(void* object, const void* iid) const;
    bool isInMap(const void* iid) const;
    // Appends the registered name of each interface row's identifier.
    void getInterfaceNames(LinkedListString* list) const;
    void registerInterfaceMap();
    void deregisterInterfaceMap() {}

private:
    const InterfaceMap* m_pBase;
    const InterfaceMapEntry* m_pEntries;
    const char* m_name;
};

class LARKOBJ_API CodeObject : public ObjectRefCount {
public:
    CodeObject() : m_pOuter(nullptr) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    IClass* getClass() const override;
    InterfaceMap* getInterfaceMap() const override;
    ~CodeObject() override;

    void setOuter(IUnknown* outer) { m_pOuter = outer; }
    IUnknown* getOuter() const { return m_pOuter; }

    // The object behind an interface pointer, or null; no reference is added.
    static CodeObject* objectPtr(IUnknown* unknown);
    static CodeObject* cast(IUnknown* unknown) { return objectPtr(unknown); }

    static ClassHelper s_class;
    static String s_className;
    static void initClass();
    static bool registerClass();
    static bool deregisterClass();
    static bool registerCodeObject();
    static void deregisterCodeObject();

    static const InterfaceMapEntry s_interfaceEntries[];
    static InterfaceMap s_interfaceMap;

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}

protected:
    IUnknown* m_pOuter;
};

// A class that adds interfaces to a base object: the IUnknown slots of every
// added interface answer as the object itself (one identity, one count),
// through the base and so through the class's interface map. The one way to
// write these forwarders.
template <class Base, class... Interfaces>
class WithInterfaces : public Base, public Interfaces... {
public:
    using Base::Base;

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return Base::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
};

// Registers an identifier under its name during static initialisation.
class LARKOBJ_API RegisterIIDHelper {
public:
    RegisterIIDHelper(const char* name, const IID* iid);
};

// Owning pointer to an Object (or any class with AddRef/Release).
template <class T>
class SmartObject {
public:
    SmartObject() : m_p(nullptr) {}
    SmartObject(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    SmartObject(const SmartObject& other) : m_p(other.m_p) { if (m_p) m_p->AddRef(); }
    SmartObject(SmartObject&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class U>
    SmartObject(const SmartObject<U>& other) : m_p(other.get()) { if (m_p) m_p->AddRef(); }
    ~SmartObject() { if (m_p) m_p->Release(); }

    SmartObject& operator=(T* p) {
        if (p == m_p) return *this;
        if (p) p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
        return *this;
    }
    SmartObject& operator=(const SmartObject& other) { return *this = other.m_p; }
    SmartObject& operator=(SmartObject&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old) old->Release();  // also when both held the same object
        }
        return *this;
    }

    // Takes over a pointer that already carries a reference.
    void attach(T* p) {
        if (p == m_p) {
            if (p) p->Release();  // we already hold one; drop the extra
            return;
        }
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    // Gives up the held reference to the caller.
    T* detach() { T* p = m_p; m_p = nullptr; return p; }

    static SmartObject adopt(T* p) { SmartObject s; s.m_p = p; return s; }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }
    bool isNull() const { return m_p == nullptr; }

private:
    T* m_p;
};

// Makes an object and hands over the reference its construction carries:
// the one way to make a reference-counted object.
template <class T, class... Args>
SmartObject<T> makeObject(Args&&... args) {
    return SmartObject<T>::adopt(new T(static_cast<Args&&>(args)...));
}

// Owning pointer to an interface, asked for by identifier.
template <class I, const IID* piid>
class SmartInterface : public SmartObject<I> {
public:
    using SmartObject<I>::SmartObject;
    using SmartObject<I>::operator=;
    SmartInterface() = default;
    explicit SmartInterface(IUnknown* unknown) { query(unknown); }

    // Replaces the held pointer with the object's answer for the identifier.
    bool query(IUnknown* unknown) {
        void* out = nullptr;
        if (unknown && unknown->QueryInterface(*piid, &out) == S_OK)
            this->attach(static_cast<I*>(out));
        else
            this->attach(nullptr);
        return !this->isNull();
    }
};

// The library's interface identifiers.
extern LARKOBJ_API const IID IID_Cloneable;
extern LARKOBJ_API const IID IID_DataInput;
extern LARKOBJ_API const IID IID_DataOutput;
extern LARKOBJ_API const IID IID_Enumeration;
extern LARKOBJ_API const IID IID_IAsciiFile;
extern LARKOBJ_API const IID IID_IAsciiRow;
extern LARKOBJ_API const IID IID_IAsciiTable;
extern LARKOBJ_API const IID IID_IBrowseRecord;
extern LARKOBJ_API const IID IID_IBrowseTable;
extern LARKOBJ_API const IID IID_IByteArray;
extern LARKOBJ_API const IID IID_ICharArray;
extern LARKOBJ_API const IID IID_IEditRecord;
extern LARKOBJ_API const IID IID_IEditTable;
extern LARKOBJ_API const IID IID_IFileObject;
extern LARKOBJ_API const IID IID_IGrowableByteArray;
extern LARKOBJ_API const IID IID_IGrowableCharArray;
extern LARKOBJ_API const IID IID_IMemMapFile;
extern LARKOBJ_API const IID IID_ISaveFile;
extern LARKOBJ_API const IID IID_ISaveIOStream;
extern LARKOBJ_API const IID IID_ISaveStorage;
extern LARKOBJ_API const IID IID_ISaveStream;
extern LARKOBJ_API const IID IID_ISerializable;
extern LARKOBJ_API const IID IID_IThreadPeer;
extern LARKOBJ_API const IID IID_InputStream;
extern LARKOBJ_API const IID IID_OutputStream;
extern LARKOBJ_API const IID IID_Runnable;
extern LARKOBJ_API const IID IID_SeekableInputStream;
extern LARKOBJ_API const IID IID_SeekableOutputStream;
extern LARKOBJ_API const IID IID_Process;
extern LARKOBJ_API const IID IID_IRuntimeLibrary;

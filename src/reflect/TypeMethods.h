// Method sets: the behaviour of one kind of value held in raw memory, reached
// only through the value's address. Type descriptors hold one per field type
// and the collections one per element type. Every set is a shared static,
// made on the first call of its accessor.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

// Kind flags (ITypeMethods::getType), as collections read them.
constexpr uint32_t kMethodsConstruct = 1;   // construct and destruct each value
constexpr uint32_t kMethodsReferences = 2;  // add/remove manage held references
constexpr uint32_t kMethodsAssign = 4;      // copy one by one with assign
constexpr uint32_t kMethodsSerialize = 8;   // archive one by one with serialize

class LARKOBJ_API ITypeMethods : public IUnknown {
public:
    virtual String getName() = 0;
    virtual int size() = 0;
    virtual uint32_t getType() = 0;
    virtual void construct(void* value) = 0;
    virtual void destruct(void* value) = 0;
    virtual void assign(void* target, const void* source) = 0;
    virtual void serialize(void* value, Archive& ar) = 0;
    virtual void add(void* value) = 0;
    virtual void remove(void* value) = 0;
    virtual String toString(const void* value) = 0;
    virtual bool isSame(const void* a, const void* b) = 0;
    virtual bool equals(const void* a, const void* b) = 0;
    virtual int compare(const void* value, const String& text) = 0;
    virtual int compare(const void* a, const void* b) = 0;
    virtual void* getId(const void* value) = 0;
    virtual bool isId(const void* value, const void* id) = 0;
    virtual int hashKey(const void* value) = 0;
    virtual SmartObject<Object> toObject(const void* value) = 0;

protected:
    ~ITypeMethods() = default;
};

// What most sets share: a plain count, no construction, no references,
// identity by equality, text comparison through toString.
class LARKOBJ_API MethodsCommon : public ITypeMethods {
public:
    MethodsCommon() : m_nRefCount(1) {}
    MethodsCommon(const MethodsCommon& other) : ITypeMethods(), m_nRefCount(other.m_nRefCount) {}
    MethodsCommon& operator=(const MethodsCommon& other) {
        m_nRefCount = other.m_nRefCount;
        return *this;
    }
    virtual ~MethodsCommon() = default;

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void construct(void* value) override;
    void destruct(void* value) override;
    void add(void* value) override;
    void remove(void* value) override;
    bool isSame(const void* a, const void* b) override;
    int compare(const void* value, const String& text) override;
    int compare(const void* a, const void* b) override = 0;
    void* getId(const void* value) override;
    bool isId(const void* value, const void* id) override;
    SmartObject<Object> toObject(const void* value) override;

    static void* operator new(size_t size);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void*, void*) {}

protected:
    int32_t m_nRefCount;
};

// A non-owning Object pointer.
class LARKOBJ_API MethodsObjectWeakRef : public MethodsCommon {
public:
    String getName() override;
    int size() override;
    uint32_t getType() override;
    void construct(void* value) override;
    void destruct(void* value) override;
    void assign(void* target, const void* source) override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    bool isSame(const void* a, const void* b) override;
    bool equals(const void* a, const void* b) override;
    using MethodsCommon::compare;
    int compare(const void* a, const void* b) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// An owning Object pointer: the slot holds one reference.
class LARKOBJ_API MethodsObject : public MethodsObjectWeakRef {
public:
    uint32_t getType() override;
    void assign(void* target, const void* source) override;
    void serialize(void* value, Archive& ar) override;
    void add(void* value) override;
    void remove(void* value) override;
};

// A String holding one reference to its buffer.
class LARKOBJ_API MethodsString : public MethodsCommon {
public:
    String getName() override;
    int size() override;
    uint32_t getType() override;
    void construct(void* value) override;
    void destruct(void* value) override;
    void assign(void* target, const void* source) override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    bool equals(const void* a, const void* b) override;
    int compare(const void* value, const String& text) override;
    int compare(const void* a, const void* b) override;
    bool isId(const void* value, const void* id) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// A String shown in lower case.
class LARKOBJ_API MethodsStringNoCase : public MethodsString {
public:
    String toString(const void* value) override;
};

// A String word held without a buffer reference (the intern tables' keys).
class LARKOBJ_API MethodsStringWeak : public MethodsString {
public:
    void destruct(void* value) override;
    void assign(void* target, const void* source) override;
};

// Plain values: copied byte for byte, ordered by number, nothing to archive
// unless the set says so.
template <class T>
class MethodsValue : public MethodsCommon {
public:
    int size() override { return sizeof(T); }
    uint32_t getType() override { return 0; }
    void assign(void* target, const void* source) override { std::memcpy(target, source, sizeof(T)); }
    bool equals(const void* a, const void* b) override { return load(a) == load(b); }
    using MethodsCommon::compare;
    int compare(const void* a, const void* b) override {
        T x = load(a), y = load(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    static T load(const void* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
};

// A raw pointer, never dereferenced.
class LARKOBJ_API MethodsReference : public MethodsValue<uintptr_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// 32-bit values of record and data-object fields.
class LARKOBJ_API MethodsDword : public MethodsValue<uint32_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsInteger : public MethodsValue<int32_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// Collection slots of element types 3 and 4. A slot is one pointer-sized
// word, and callers keep pointers in "32-bit value" slots (the class registry
// maps names to descriptors this way), so these compare, hash and print the
// whole word. Their names are those of the 32-bit sets.
class LARKOBJ_API MethodsDwordSlot : public MethodsValue<uintptr_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsIntegerSlot : public MethodsValue<intptr_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsShort : public MethodsValue<int16_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsWord : public MethodsValue<uint16_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsByte : public MethodsValue<uint8_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsTiny : public MethodsValue<int8_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsBoolean : public MethodsValue<uint8_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsLong : public MethodsValue<int64_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsFloat : public MethodsValue<float> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

class LARKOBJ_API MethodsDouble : public MethodsValue<double> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// A non-owning interface pointer.
class LARKOBJ_API MethodsInterfaceWeakRef : public MethodsValue<uintptr_t> {
public:
    String getName() override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    int hashKey(const void* value) override;
};

// An owning interface pointer: the slot holds one reference.
class LARKOBJ_API MethodsInterface : public MethodsInterfaceWeakRef {
public:
    uint32_t getType() override;
    void assign(void* target, const void* source) override;
    void add(void* value) override;
    void remove(void* value) override;
};

// The shared sets. Accessors hand out plain pointers; whoever stores one for
// long takes a reference.
// The library's shared method sets are kept with their creation reference
// until the library's end, when releaseSharedTypeMethods gives them back.
LARKOBJ_API ITypeMethods* keepSharedTypeMethods(ITypeMethods* methods);
LARKOBJ_API void releaseSharedTypeMethods();

LARKOBJ_API ITypeMethods* getObjectMethods();
LARKOBJ_API ITypeMethods* getObjectWeakRefMethods();
LARKOBJ_API ITypeMethods* getStringMethods();
LARKOBJ_API ITypeMethods* getStringNoCaseMethods();
LARKOBJ_API ITypeMethods* getStringWeakMethods();
LARKOBJ_API ITypeMethods* getReferenceMethods();
LARKOBJ_API ITypeMethods* getDwordMethods();
LARKOBJ_API ITypeMethods* getIntMethods();
LARKOBJ_API ITypeMethods* getDwordSlotMethods();
LARKOBJ_API ITypeMethods* getIntSlotMethods();
LARKOBJ_API ITypeMethods* getShortMethods();
LARKOBJ_API ITypeMethods* getWordMethods();
LARKOBJ_API ITypeMethods* getByteMethods();
LARKOBJ_API ITypeMethods* getTinyMethods();
LARKOBJ_API ITypeMethods* getBooleanMethods();
LARKOBJ_API ITypeMethods* getLongMethods();
LARKOBJ_API ITypeMethods* getFloatMethods();
LARKOBJ_API ITypeMethods* getDoubleMethods();
LARKOBJ_API ITypeMethods* getInterfaceMethods();
LARKOBJ_API ITypeMethods* getInterfaceWeakRefMethods();

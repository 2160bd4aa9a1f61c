/*
 * Implements the base of the object system: default object behaviour, plain and atomic reference
 * counting, lookup of interfaces by identifier, and the identifiers themselves. When a count drops
 * to 0, Release hands the object to destroyReleased, which limits how deeply destructors nest on
 * the calling thread. An interface request on a CodeObject goes through its InterfaceMap: first
 * the identity, then the rows of the map and its bases, then the aggregated objects. Static
 * helpers register most of the identifiers by name before main runs, and class memory comes from
 * each class's ClassHelper or the global allocator.
 */
#include "core/Object.h"

#include "core/Class.h"
#include "core/DestroyedCount.h"
#include "memory/Memory.h"
#include "util/LinkedList.h"

#include <vector>

// ---------------------------------------------------------------------------
// Interface identifiers

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// A const at namespace scope would be local to this file by default. The extern declarations in
// Object.h give these definitions external linkage, so a new identifier needs its declaration
// there too.
const IID IID_Cloneable = {0xA1D891F5, 0xAADE, 0x4967, {0xAE, 0x2A, 0x64, 0xFB, 0x14, 0x97, 0xD4, 0x85}};
const IID IID_DataInput = {0xF6A51DB5, 0x0C8C, 0x45B1, {0x87, 0x0A, 0x0E, 0xC6, 0x9F, 0xBC, 0x19, 0x37}};
const IID IID_DataOutput = {0x5D98ECC0, 0xEC59, 0x4604, {0xBA, 0x4D, 0xA3, 0xC8, 0xFB, 0xAA, 0xB9, 0x40}};
const IID IID_Enumeration = {0x047E51E1, 0x3398, 0x4BC0, {0xA0, 0xD2, 0x67, 0xBB, 0xA3, 0x2E, 0x47, 0x42}};
const IID IID_IAsciiFile = {0xC3F7CDA4, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_IAsciiRow = {0xC3F7CDA6, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_IAsciiTable = {0xC3F7CDA5, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_IBrowseRecord = {0xC3F7CDA8, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_IBrowseTable = {0xC3F7CDA7, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_IByteArray = {0x2CABED53, 0xEFF0, 0x4C58, {0xB6, 0x12, 0x53, 0xA2, 0xC3, 0x26, 0xDE, 0x68}};
const IID IID_ICharArray = {0xF290A8B8, 0x2AF3, 0x4ADF, {0x89, 0x3C, 0x34, 0x02, 0x99, 0xAD, 0xC3, 0x8B}};
const IID IID_IEditRecord = {0x4C51FA31, 0x54F1, 0x40E7, {0xBB, 0x1F, 0x98, 0x50, 0xB4, 0xB5, 0xB1, 0x85}};
const IID IID_IEditTable = {0x5CE67389, 0xEFC1, 0x4F0B, {0x82, 0x03, 0xA6, 0x19, 0x4E, 0xB9, 0x5D, 0x85}};
const IID IID_IFileObject = {0x99FD8154, 0xB7C5, 0x418B, {0x81, 0x2D, 0xE8, 0x91, 0x0C, 0xEB, 0x10, 0x59}};
const IID IID_IGrowableByteArray = {0x2112AD44, 0xED3B, 0x4D08, {0x81, 0x57, 0x1D, 0x42, 0xB8, 0xC1, 0x30, 0x52}};
const IID IID_IGrowableCharArray = {0x43FD290E, 0x0D13, 0x4E7E, {0xA3, 0x53, 0x97, 0x09, 0xBA, 0xD0, 0x2B, 0xEA}};
const IID IID_IMemMapFile = {0xC3F7CDA3, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_ISaveFile = {0xC3F7CDA2, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_ISaveIOStream = {0xC3F7CDD6, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_ISaveStorage = {0xC3F7CDA1, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_ISaveStream = {0xC3F7CDA0, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};
const IID IID_ISerializable = {0x89C99885, 0xFA9A, 0x4BB7, {0x8C, 0x2B, 0x4F, 0x9D, 0xED, 0x87, 0xC1, 0xB5}};
const IID IID_IThreadPeer = {0x047E51E1, 0x3398, 0x4BC0, {0xA0, 0xD2, 0x67, 0xBB, 0xA3, 0x2E, 0x47, 0x42}};
const IID IID_InputStream = {0x8AA5D666, 0x3BBB, 0x4D93, {0x8D, 0xD2, 0xD4, 0xAF, 0x49, 0x18, 0xB0, 0xFE}};
const IID IID_OutputStream = {0x82D9233B, 0xD55D, 0x49D1, {0xAF, 0x95, 0x39, 0xCF, 0x6B, 0x35, 0x18, 0xD8}};
const IID IID_Runnable = {0xA1D891F5, 0xAADE, 0x4967, {0xAE, 0x2A, 0x64, 0xFB, 0x14, 0x97, 0xD4, 0x85}};
const IID IID_SeekableInputStream = {0xBC987BE4, 0x0168, 0x49F3, {0x8C, 0x2C, 0x47, 0xE5, 0xF9, 0x4D, 0x2A, 0x15}};
const IID IID_SeekableOutputStream = {0xC0A4027E, 0xD3E5, 0x4DF7, {0x85, 0xA2, 0xD2, 0xB5, 0xD5, 0x6F, 0x05, 0xFC}};
// Not registered by name; any distinct, stable values serve.
const IID IID_Process = {0x6D1C3E40, 0x7A52, 0x4B0E, {0x9F, 0x11, 0x2C, 0x5B, 0x8E, 0x40, 0x71, 0x01}};
const IID IID_IRuntimeLibrary = {0x6D1C3E41, 0x7A52, 0x4B0E, {0x9F, 0x11, 0x2C, 0x5B, 0x8E, 0x40, 0x71, 0x02}};

// The helper holds no state; constructing it is the registration. The identifiers are
// constant-initialised, so their values are ready before any of the static helpers below run.
RegisterIIDHelper::RegisterIIDHelper(const char* name, const IID* iid) {
    globalRuntime()->registerIID(String(name), iid);
}

// Each exported identifier is known by its name.
static RegisterIIDHelper s_registerCloneable("Cloneable", &IID_Cloneable);
static RegisterIIDHelper s_registerDataInput("DataInput", &IID_DataInput);
static RegisterIIDHelper s_registerDataOutput("DataOutput", &IID_DataOutput);
static RegisterIIDHelper s_registerEnumeration("Enumeration", &IID_Enumeration);
static RegisterIIDHelper s_registerIAsciiFile("IAsciiFile", &IID_IAsciiFile);
static RegisterIIDHelper s_registerIAsciiRow("IAsciiRow", &IID_IAsciiRow);
static RegisterIIDHelper s_registerIAsciiTable("IAsciiTable", &IID_IAsciiTable);
static RegisterIIDHelper s_registerIBrowseRecord("IBrowseRecord", &IID_IBrowseRecord);
static RegisterIIDHelper s_registerIBrowseTable("IBrowseTable", &IID_IBrowseTable);
static RegisterIIDHelper s_registerIByteArray("IByteArray", &IID_IByteArray);
static RegisterIIDHelper s_registerICharArray("ICharArray", &IID_ICharArray);
static RegisterIIDHelper s_registerIEditRecord("IEditRecord", &IID_IEditRecord);
static RegisterIIDHelper s_registerIEditTable("IEditTable", &IID_IEditTable);
static RegisterIIDHelper s_registerIFileObject("IFileObject", &IID_IFileObject);
static RegisterIIDHelper s_registerIGrowableByteArray("IGrowableByteArray", &IID_IGrowableByteArray);
static RegisterIIDHelper s_registerIGrowableCharArray("IGrowableCharArray", &IID_IGrowableCharArray);
static RegisterIIDHelper s_registerIMemMapFile("IMemMapFile", &IID_IMemMapFile);
static RegisterIIDHelper s_registerISaveFile("ISaveFile", &IID_ISaveFile);
static RegisterIIDHelper s_registerISaveIOStream("ISaveIOStream", &IID_ISaveIOStream);
static RegisterIIDHelper s_registerISaveStorage("ISaveStorage", &IID_ISaveStorage);
static RegisterIIDHelper s_registerISaveStream("ISaveStream", &IID_ISaveStream);
static RegisterIIDHelper s_registerISerializable("ISerializable", &IID_ISerializable);
static RegisterIIDHelper s_registerIThreadPeer("IThreadPeer", &IID_IThreadPeer);
static RegisterIIDHelper s_registerInputStream("InputStream", &IID_InputStream);
static RegisterIIDHelper s_registerOutputStream("OutputStream", &IID_OutputStream);
static RegisterIIDHelper s_registerRunnable("Runnable", &IID_Runnable);
static RegisterIIDHelper s_registerSeekableInputStream("SeekableInputStream", &IID_SeekableInputStream);
static RegisterIIDHelper s_registerSeekableOutputStream("SeekableOutputStream", &IID_SeekableOutputStream);

// ---------------------------------------------------------------------------
// Object

HRESULT Object::QueryInterface(REFIID, void**) { return E_FAIL; }
// A plain Object is not counted: both calls answer 1 and Release destroys nothing, so whoever
// created the object must end its life by other means. The counted classes override both.
ULONG Object::AddRef() { return 1; }
ULONG Object::Release() { return 1; }
IClass* Object::getClass() const { return &Object::s_class; }
// Null means the object has no map; CodeObject::QueryInterface turns that into E_NOINTERFACE.
InterfaceMap* Object::getInterfaceMap() const { return nullptr; }

// The hash comes from the address, which matches the identity test in equals; a class that
// compares by content must override both. Address 0x1000 gives 0x12344678. The cast keeps only the
// low 32 bits, so objects exactly 4 GB apart share a hash.
int32_t Object::hashCode() const {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) ^ 0x12345678u);
}

bool Object::equals(const Object* other) const { return other == this; }
String Object::toString() const { return getClass()->getClassName(); }
void Object::serialize(Archive&) {}
Object::~Object() {}

void* Object::operator new(size_t size) { return globalAlloc(size); }
// File and line are dropped here, while the counted classes pass them on to their ClassHelper.
void* Object::operator new(size_t size, const char*, int) { return globalAlloc(size); }
void Object::operator delete(void* p) { globalFree(p); }
// This form runs only when a constructor throws after the matching new with file and line; an
// ordinary delete expression uses the one-argument form.
void Object::operator delete(void* p, const char*, int) { globalFree(p); }

// ---------------------------------------------------------------------------
// Destruction without deep nesting

namespace {

// Far below what an 8 MB stack holds (a destructor frame is well under
// 200 bytes), far above the nesting of ordinary trees, whose destruction
// order therefore stays as it was.
constexpr int kNestedDestructions = 256;

// The nesting of destructions on this thread, and the objects waiting to be
// deleted by the outermost one (made only when a chain reaches the limit).
thread_local __attribute__((tls_model("initial-exec"))) int t_nDestroying = 0;
// A raw pointer has no destructor at thread exit, so the outermost destruction has to free the
// list itself. The initial-exec model reaches the variable at a fixed offset from the thread
// pointer, without a lookup call.
thread_local __attribute__((tls_model("initial-exec"))) std::vector<Object*>* t_pWaiting = nullptr;
thread_local __attribute__((tls_model("initial-exec"))) uint64_t t_nDestroyed = 0;

}  // namespace

// For a chain of 1000 objects, numbers 1 to 256 nest and number 257 is put on the list. Once the
// stack has unwound, the outermost call deletes 257, which nests down to 512 and queues 513, and
// so on until the list stays empty.
void destroyReleased(Object* object) {
    // The test comes before either counter changes, so a queued object is counted when it is
    // deleted and not when it is put aside.
    if (t_nDestroying >= kNestedDestructions) {
        if (!t_pWaiting) t_pWaiting = new std::vector<Object*>;
        t_pWaiting->push_back(object);
        return;
    }
    ++t_nDestroying;
    ++t_nDestroyed;
    delete object;
    // The outermost destruction deletes the waiting objects in turn; those
    // they release past the limit join the same list.
    if (t_nDestroying == 1 && t_pWaiting) {
        // Emptiness is tested afresh on each turn, because deleting one object can queue more. The
        // entry is popped before the delete for the same reason: a push during the destructor may
        // move the vector's storage and change which entry is last.
        while (!t_pWaiting->empty()) {
            Object* next = t_pWaiting->back();
            t_pWaiting->pop_back();
            ++t_nDestroyed;
            delete next;
        }
        delete t_pWaiting;
        t_pWaiting = nullptr;
    }
    // The level drops only after the list is drained. While it stays at 1, destructions started by
    // a waiting object run at level 2 or deeper and leave the list to this loop.
    --t_nDestroying;
}

// Counts only the calling thread's deletions made through destroyReleased; a direct delete does
// not show up here.
uint64_t destroyedObjectCount() { return t_nDestroyed; }

// ---------------------------------------------------------------------------
// ObjectRefCount

ULONG ObjectRefCount::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

// The new count is kept in a local because the object may be gone by the time it is returned. Only
// the step to exactly 0 destroys.
ULONG ObjectRefCount::Release() {
    int32_t count = --m_nRefCount;
    if (count == 0) destroyReleased(this);
    return static_cast<ULONG>(count);
}

IClass* ObjectRefCount::getClass() const { return &ObjectRefCount::s_class; }
ObjectRefCount::~ObjectRefCount() {}

// A derived class without its own operator new also allocates here, with its own larger size. The
// virtual destructor selects the operator delete that belongs to the object's real class, so new
// and delete must be overridden as a pair.
void* ObjectRefCount::operator new(size_t size) { return s_class.allocObject(size); }
void* ObjectRefCount::operator new(size_t size, const char* file, int line) {
    return s_class.allocObject(size, file, line);
}
void ObjectRefCount::operator delete(void* p) { s_class.freeObject(p); }
void ObjectRefCount::operator delete(void* p, const char* file, int line) { s_class.freeObject(p, file, line); }

// ---------------------------------------------------------------------------
// ObjectSyncRefCount

ULONG ObjectSyncRefCount::AddRef() {
    return static_cast<ULONG>(__atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL));
}

ULONG ObjectSyncRefCount::Release() {
    // The decision uses the value this decrement produced, so just one thread can see 0; reading
    // the member again could see another thread's change or freed memory. The acquire-release
    // order makes writes done by other threads before their Release visible to the destructor.
    int32_t count = __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL);
    if (count == 0) destroyReleased(this);
    return static_cast<ULONG>(count);
}

// This class has no ClassHelper of its own and reports that of ObjectRefCount, so toString gives
// that class's name as well.
IClass* ObjectSyncRefCount::getClass() const { return &ObjectRefCount::s_class; }
ObjectSyncRefCount::~ObjectSyncRefCount() {}

// The qualification matters: a bare s_class would mean the one inherited from Object. Allocation
// and release must both name ObjectRefCount's helper.
void* ObjectSyncRefCount::operator new(size_t size) { return ObjectRefCount::s_class.allocObject(size); }
void* ObjectSyncRefCount::operator new(size_t size, const char* file, int line) {
    return ObjectRefCount::s_class.allocObject(size, file, line);
}
void ObjectSyncRefCount::operator delete(void* p) { ObjectRefCount::s_class.freeObject(p); }
void ObjectSyncRefCount::operator delete(void* p, const char* file, int line) {
    ObjectRefCount::s_class.freeObject(p, file, line);
}

// ---------------------------------------------------------------------------
// CodeObject

const InterfaceMapEntry CodeObject::s_interfaceEntries[] = {{nullptr, -1}};
// The null base ends the chain. The single entry closes both the interface rows and the aggregate
// offsets, so this map by itself offers nothing beyond IUnknown.
InterfaceMap CodeObject::s_interfaceMap("CodeObject", nullptr, CodeObject::s_interfaceEntries);

// Table offsets are applied to this pointer, so they must be measured from the CodeObject part of
// the object. Without a map the out pointer is not written, so callers that look at it should set
// it to null first, as objectPtr does.
HRESULT CodeObject::QueryInterface(REFIID iid, void** ppv) {
    const InterfaceMap* map = getInterfaceMap();
    if (!map) return E_NOINTERFACE;
    return map->QueryInterface(this, this, &iid, ppv);
}

IClass* CodeObject::getClass() const { return &CodeObject::s_class; }
InterfaceMap* CodeObject::getInterfaceMap() const { return &s_interfaceMap; }
CodeObject::~CodeObject() {}

// Asking for IUnknown leads from any of the object's interface pointers back to its one identity.
// The argument must not be null.
CodeObject* CodeObject::objectPtr(IUnknown* unknown) {
    void* identity = nullptr;
    if (unknown->QueryInterface(IID_IUnknown, &identity) != S_OK || !identity) return nullptr;
    IUnknown* object = static_cast<IUnknown*>(identity);
    // Gives back the reference QueryInterface added, so the result is borrowed: the caller must
    // already hold a reference that keeps the object alive.
    object->Release();
    // Identity answers come from the object's own slots, which are Object's.
    return static_cast<CodeObject*>(static_cast<Object*>(object));
}

// The interface map is registered even when registerClass fails; the result reports the class
// registration alone.
bool CodeObject::registerCodeObject() {
    bool ok = registerClass();
    s_interfaceMap.registerInterfaceMap();
    return ok;
}

void CodeObject::deregisterCodeObject() { s_interfaceMap.deregisterInterfaceMap(); }

void* CodeObject::operator new(size_t size) { return s_class.allocObject(size); }
void* CodeObject::operator new(size_t size, const char* file, int line) {
    return s_class.allocObject(size, file, line);
}
void CodeObject::operator delete(void* p) { s_class.freeObject(p); }
void CodeObject::operator delete(void* p, const char* file, int line) { s_class.freeObject(p, file, line); }

// ---------------------------------------------------------------------------
// InterfaceMap

static bool isUnknown(const void* iid) { return isEqualIID(iid, &IID_IUnknown); }

// An interface pointer is the address of the table pointer inside the object, so the slot's
// address is returned and not its content. A slot holding null counts as an interface the object
// does not offer. Offset 0 is the object itself and is not checked.
static IUnknown* embeddedInterface(void* object, ptrdiff_t offset) {
    if (offset == 0) return static_cast<IUnknown*>(object);
    void** slot = reinterpret_cast<void**>(static_cast<char*>(object) + offset);
    return *slot ? reinterpret_cast<IUnknown*>(slot) : nullptr;
}

// The most derived map is searched first, so its row wins over a base's row for the same
// identifier. A match with an empty slot does not end the search. No reference is added.
IUnknown* InterfaceMap::FindInterface(void* object, const void* iid) const {
    for (const InterfaceMap* map = this; map; map = map->m_pBase) {
        for (const InterfaceMapEntry* row = map->m_pEntries; row && row->iid; ++row) {
            if (!isEqualIID(row->iid, iid)) continue;
            if (IUnknown* found = embeddedInterface(object, row->offset)) return found;
        }
    }
    return nullptr;
}

// Returns the first interface present, whatever its identifier. InterfaceMap::QueryInterface
// answers IUnknown before it gets this far, so this serves direct calls to GetInterface.
IUnknown* InterfaceMap::FindUnknown(void* object, const void*) const {
    for (const InterfaceMap* map = this; map; map = map->m_pBase) {
        for (const InterfaceMapEntry* row = map->m_pEntries; row && row->iid; ++row) {
            if (IUnknown* found = embeddedInterface(object, row->offset)) return found;
        }
    }
    return nullptr;
}

IUnknown* InterfaceMap::GetInterface(void* object, const void* iid) const {
    return isUnknown(iid) ? FindUnknown(object, iid) : FindInterface(object, iid);
}

IUnknown* InterfaceMap::QueryAggregates(void* object, const void* iid) const {
    for (const InterfaceMap* map = this; map; map = map->m_pBase) {
        const InterfaceMapEntry* row = map->m_pEntries;
        if (!row) continue;
        while (row->iid) ++row;
        // The row that ends the interfaces can itself carry the first aggregate's offset, so the
        // loop starts on it. With rows {A, 8}, {null, 40}, {null, -1} it visits offset 40 and
        // stops at -1.
        for (; row->offset != -1; ++row) {
            // Unlike an interface row, the offset leads to a member that holds a pointer to
            // another object, so the value is read. Null means there is no such object at present,
            // and the search moves on.
            IUnknown* inner = *reinterpret_cast<IUnknown**>(static_cast<char*>(object) + row->offset);
            if (!inner) continue;
            void* result = nullptr;
            if (inner->QueryInterface(*static_cast<const IID*>(iid), &result) == S_OK && result)
                return static_cast<IUnknown*>(result);
        }
    }
    return nullptr;
}

HRESULT InterfaceMap::QueryInterface(void* object, IUnknown* identity, const void* iid, void** out) const {
    // IUnknown is answered before any table is read, so every request for it gets the same pointer
    // and callers can compare identities, as COM requires.
    if (isUnknown(iid)) {
        identity->AddRef();
        *out = identity;
        return S_OK;
    }
    IUnknown* found = GetInterface(object, iid);
    *out = found;
    if (found) {
        found->AddRef();
        return S_OK;
    }
    // The inner object's QueryInterface has already added the reference for the caller, so there
    // is no AddRef on this path. On failure the out pointer is left null.
    found = QueryAggregates(object, iid);
    *out = found;
    return found ? S_OK : E_NOINTERFACE;
}

// Looks at this map's own interface rows only, neither its bases nor its aggregates, so false does
// not mean that QueryInterface would fail.
bool InterfaceMap::isInMap(const void* iid) const {
    if (isUnknown(iid)) return true;
    for (const InterfaceMapEntry* row = m_pEntries; row && row->iid; ++row)
        if (isEqualIID(row->iid, iid)) return true;
    return false;
}

// Runs to the -1 end mark and skips rows without an identifier, so aggregate offsets add no names.
// Base maps are not followed.
void InterfaceMap::getInterfaceNames(LinkedListString* list) const {
    for (const InterfaceMapEntry* row = m_pEntries; row && row->offset != -1; ++row)
        if (row->iid) list->addLast(globalRuntime()->getIIDName(row->iid));
}

// Passes the address of the map itself, so a map should have static lifetime, as CodeObject's has.
void InterfaceMap::registerInterfaceMap() { globalRuntime()->registerInterfaceMap(this); }

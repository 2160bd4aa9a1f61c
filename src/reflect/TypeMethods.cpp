/*
 * Implements the operations that collections and type descriptors run on values known just by
 * address: copying, counting references, comparing, hashing, printing and boxing. Small templates
 * do the counted pointer work for both the object and the interface sets. MethodsCommon supplies
 * defaults that a set overrides where its kind of value differs, and getType tells a collection
 * which operations to run value by value. An accessor makes its set on the first call and enters
 * it, with its creation reference, in a locked table. releaseSharedTypeMethods empties that table
 * at the end, after the last use of the accessors.
 */
#include "reflect/TypeMethods.h"

#include <cinttypes>
#include <mutex>

#include "core/Module.h"
#include "lang/Character.h"
#include "lang/Number.h"
#include "memory/Memory.h"
#include "props/HexInteger.h"
#include "props/ObjectValue.h"

namespace {

// Number texts in the C locale, without prefixes.
String decimalText(int64_t value) {
    // The longest text, "-9223372036854775808", takes 20 characters and a terminator, so 24 bytes
    // hold every 64-bit value.
    char text[24];
    int n = formatC(text, sizeof text, "%" PRId64, value);
    return String(text, n);
}

// Folds a word to the 32-bit hash; values below 2^32 hash to themselves.
int foldWord(uint64_t word) { return static_cast<int>(static_cast<uint32_t>(word) ^ static_cast<uint32_t>(word >> 32)); }

// The argument is the address of the slot, not of the object, hence the extra level of pointer.
// The result may be null and carries no new reference.
Object* objectAt(const void* value) { return *static_cast<Object* const*>(value); }
const String& stringAt(const void* value) { return *static_cast<const String*>(value); }

// A counted pointer slot: the new target is taken before the old one goes,
// and a slot assigned to itself stays as it is.
template <class T>
void assignHolding(void* target, const void* source) {
    T** slot = static_cast<T**>(target);
    T* p = *static_cast<T* const*>(source);
    // Without this test a self-assignment would still end with the right count, but through a
    // needless AddRef and Release.
    if (*slot == p) return;
    // If the old object held the last other reference to the new one, releasing first would
    // destroy the object about to be stored.
    if (p) p->AddRef();
    T* old = *slot;
    *slot = p;
    // Released last, when the slot already holds the new pointer: a destructor that looks at the
    // slot does not find the dying object there.
    if (old) old->Release();
}

// Counts a pointer that is already in the slot, for instance after its bytes were copied there.
// The slot itself is not changed, and null is skipped.
template <class T>
void addReference(void* value) {
    if (T* p = *static_cast<T**>(value)) p->AddRef();
}

}  // namespace

// In a namespace of this file's own: the library's sources are compiled
// together, and the token references' dropReference is seen there too.
namespace TypeMethodsLocal {
namespace {
// Gives up the slot's reference but leaves the pointer in place. The caller must overwrite or
// discard the slot afterwards, since a second call would release again.
template <class T>
void dropReference(void* value) {
    if (T* p = *static_cast<T**>(value)) p->Release();
}
}  // namespace
}  // namespace TypeMethodsLocal

namespace {

// One instance per set, made on first use with the count 1. Its storage
// comes from the heap so that a Release to 0 can give it back.
template <class T>
ITypeMethods* sharedMethods() {
    // Each T has its own static, and the language runs its initializer once even when threads meet
    // here. The static keeps the address after releaseSharedTypeMethods, so no accessor may be
    // used from then on.
    static ITypeMethods* s_methods = keepSharedTypeMethods(new T());
    return s_methods;
}

// A new object with its creation reference, for the caller.
SmartObject<Object> boxed(Object* object) { return SmartObject<Object>::adopt(object); }

}  // namespace

// ---------------------------------------------------------------------------
// Common behaviour

HRESULT MethodsCommon::QueryInterface(REFIID, void**) { return E_FAIL; }
ULONG MethodsCommon::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG MethodsCommon::Release() {
    // The new count is kept in a local because the member no longer exists after the delete. The
    // virtual destructor lets this delete end a set of any derived class.
    int32_t count = --m_nRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

void MethodsCommon::construct(void*) {}
void MethodsCommon::destruct(void*) {}
void MethodsCommon::add(void*) {}
void MethodsCommon::remove(void*) {}
// Calls the virtual equals, so a plain value is the same as another when their contents match. The
// object sets override this to compare addresses.
bool MethodsCommon::isSame(const void* a, const void* b) { return equals(a, b); }
// Orders by printed text, not by number: an int set holding 10 is compared as "10".
int MethodsCommon::compare(const void* value, const String& text) { return toString(value).compareTo(text); }
// By default a value is identified by where it lies, so the id changes when a collection moves its
// values.
void* MethodsCommon::getId(const void* value) { return const_cast<void*>(value); }
// The id argument is the address of a variable that holds the id, so it is read through once
// before comparing. MethodsString takes the address of a String instead.
bool MethodsCommon::isId(const void* value, const void* id) { return getId(value) == *static_cast<void* const*>(id); }
// The empty result stands for a value with no boxed form; the interface sets keep this default.
SmartObject<Object> MethodsCommon::toObject(const void*) { return SmartObject<Object>(); }

// Must stay paired with the operator delete below: Release ends in that one, and globalFree has to
// receive storage from globalAlloc.
void* MethodsCommon::operator new(size_t size) { return globalAlloc(size); }
void MethodsCommon::operator delete(void* p) { globalFree(p); }

// ---------------------------------------------------------------------------
// Object pointers

String MethodsObjectWeakRef::getName() { return String("Object"); }
int MethodsObjectWeakRef::size() { return sizeof(Object*); }
// Neither the reference nor the assign flag is set, so a collection may copy these pointers as raw
// words without touching any count.
uint32_t MethodsObjectWeakRef::getType() { return kMethodsSerialize; }
void MethodsObjectWeakRef::construct(void* value) { *static_cast<Object**>(value) = nullptr; }
void MethodsObjectWeakRef::destruct(void* value) { *static_cast<Object**>(value) = nullptr; }
void MethodsObjectWeakRef::assign(void* target, const void* source) { *static_cast<Object**>(target) = objectAt(source); }

String MethodsObjectWeakRef::toString(const void* value) {
    Object* object = objectAt(value);
    return object ? object->toString() : String();
}

// Identity of the object itself; equals below asks the objects and can be true for two different
// ones.
bool MethodsObjectWeakRef::isSame(const void* a, const void* b) { return objectAt(a) == objectAt(b); }

bool MethodsObjectWeakRef::equals(const void* a, const void* b) {
    Object* first = objectAt(a);
    // Two nulls are equal. With a null on the right alone, the first object's own equals receives
    // it and decides.
    if (!first) return objectAt(b) == nullptr;
    return first->equals(objectAt(b));
}

// Orders objects by their texts through the overload that takes a String, so a null sorts as an
// empty text and different objects with equal texts compare as 0.
int MethodsObjectWeakRef::compare(const void* a, const void* b) { return compare(a, toString(b)); }

// Null keys are not hashed by callers; a null still answers rather than crash.
int MethodsObjectWeakRef::hashKey(const void* value) {
    Object* object = objectAt(value);
    return object ? object->hashCode() : 0;
}

// Uses the constructor, not adopt as boxed does: the slot keeps its own reference, and there is no
// creation reference to hand over.
SmartObject<Object> MethodsObjectWeakRef::toObject(const void* value) { return SmartObject<Object>(objectAt(value)); }

// 2 + 4 + 8 gives 14. A raw copy of the word would leave two slots sharing one counted reference,
// so copies must go through assign.
uint32_t MethodsObject::getType() { return kMethodsReferences | kMethodsAssign | kMethodsSerialize; }

void MethodsObject::assign(void* target, const void* source) { assignHolding<Object>(target, source); }
void MethodsObject::add(void* value) { addReference<Object>(value); }
void MethodsObject::remove(void* value) { TypeMethodsLocal::dropReference<Object>(value); }

// ---------------------------------------------------------------------------
// Strings

String MethodsString::getName() { return String("String"); }
int MethodsString::size() { return sizeof(String); }
// 1 + 4 + 8 gives 13. The reference flag is absent because a String manages its buffer in its own
// constructor, assignment and destructor, and add and remove stay empty.
uint32_t MethodsString::getType() { return kMethodsConstruct | kMethodsAssign | kMethodsSerialize; }
// Runs the constructor in the caller's memory without allocating a slot. The memory must not hold
// a live String, whose buffer reference would be lost.
void MethodsString::construct(void* value) { ::new (value) String(); }
// Ends the String but not its storage, which belongs to the caller and must be constructed again
// before the next assign.
void MethodsString::destruct(void* value) { static_cast<String*>(value)->~String(); }
// The target must already be a constructed String, because the assignment first has an old value
// to give up.
void MethodsString::assign(void* target, const void* source) { *static_cast<String*>(target) = stringAt(source); }
String MethodsString::toString(const void* value) { return stringAt(value); }
bool MethodsString::equals(const void* a, const void* b) { return stringAt(a).equals(stringAt(b)); }
int MethodsString::compare(const void* value, const String& text) { return stringAt(value).compareTo(text); }
int MethodsString::compare(const void* a, const void* b) { return stringAt(a).compareTo(stringAt(b)); }
bool MethodsString::isId(const void* value, const void* id) { return compare(value, stringAt(id)) == 0; }
int MethodsString::hashKey(const void* value) { return stringAt(value).hashCode(); }

// Affects the text alone: equals, compare and hashKey are inherited from MethodsString and work on
// the stored String, not on this result.
String MethodsStringNoCase::toString(const void* value) { return stringAt(value).toLowerCase(); }

// The inherited flags still make a collection call destruct and assign, so both are overridden to
// leave the buffer's count alone. Something else must keep the buffer alive as long as the slot is
// in use.
void MethodsStringWeak::destruct(void*) {}
void MethodsStringWeak::assign(void* target, const void* source) { std::memcpy(target, source, sizeof(String)); }

// ---------------------------------------------------------------------------
// Plain values

String MethodsReference::getName() { return String("Ref"); }
String MethodsReference::toString(const void* value) { return HexInteger::hexText(load(value)); }

// Addresses 0x1000 and 0x1010 give 0x100 and 0x101, so neighbouring objects get neighbouring
// hashes.
int MethodsReference::hashKey(const void* value) {
    // Objects are 16-byte aligned: the low bits say nothing.
    return foldWord(load(value) >> 4);
}

String MethodsDword::getName() { return String("dword"); }
String MethodsDword::toString(const void* value) { return HexInteger::hexText(load(value)); }
int MethodsDword::hashKey(const void* value) { return static_cast<int>(load(value)); }

String MethodsInteger::getName() { return String("int"); }
String MethodsInteger::toString(const void* value) { return String::valueOf(static_cast<int>(load(value))); }
int MethodsInteger::hashKey(const void* value) { return load(value); }

String MethodsDwordSlot::getName() { return String("dword"); }
String MethodsDwordSlot::toString(const void* value) { return HexInteger::hexText(load(value)); }
// Both halves take part: 0x0000000200000003 gives 2 xor 3, which is 1. A value below 2^32 hashes
// as it does in MethodsDword.
int MethodsDwordSlot::hashKey(const void* value) { return foldWord(load(value)); }

String MethodsIntegerSlot::getName() { return String("int"); }
String MethodsIntegerSlot::toString(const void* value) { return decimalText(load(value)); }
// The sign extends into the upper half, so -1 folds to 0 and -2 to 1, unlike in MethodsInteger.
// Equal hashes must therefore be settled with equals.
int MethodsIntegerSlot::hashKey(const void* value) { return foldWord(static_cast<uint64_t>(load(value))); }

String MethodsShort::getName() { return String("short"); }
String MethodsShort::toString(const void* value) { return String::valueOf(static_cast<int>(load(value))); }
int MethodsShort::hashKey(const void* value) { return load(value); }

String MethodsWord::getName() { return String("word"); }
String MethodsWord::toString(const void* value) { return String::valueOf(static_cast<int>(load(value))); }
int MethodsWord::hashKey(const void* value) { return load(value); }

String MethodsByte::getName() { return String("byte"); }
// The argument type selects the form of valueOf: int here for a number, char in MethodsTiny for a
// character.
String MethodsByte::toString(const void* value) { return String::valueOf(static_cast<int>(load(value))); }
int MethodsByte::hashKey(const void* value) { return load(value); }

String MethodsTiny::getName() { return String("char"); }
String MethodsTiny::toString(const void* value) { return String::valueOf(static_cast<char>(load(value))); }
int MethodsTiny::hashKey(const void* value) { return load(value); }

String MethodsBoolean::getName() { return String("boolean"); }
String MethodsBoolean::toString(const void* value) { return String::valueOf(static_cast<unsigned char>(load(value))); }
int MethodsBoolean::hashKey(const void* value) { return load(value); }

String MethodsLong::getName() { return String("long"); }
String MethodsLong::toString(const void* value) { return decimalText(load(value)); }
// Takes the low 32 bits without folding: 1 and 4294967297 both hash to 1.
int MethodsLong::hashKey(const void* value) { return static_cast<int>(static_cast<uint32_t>(load(value))); }

String MethodsFloat::getName() { return String("float"); }
String MethodsFloat::toString(const void* value) { return String::valueOf(static_cast<double>(load(value))); }

int MethodsFloat::hashKey(const void* value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number, so fractions count: 1.0 gives
    // 0x3F800000, where a conversion to int would give 1 for 1.5 as well.
    std::memcpy(&bits, value, sizeof bits);
    return static_cast<int>(bits);
}

String MethodsDouble::getName() { return String("double"); }
String MethodsDouble::toString(const void* value) { return String::valueOf(load(value)); }

int MethodsDouble::hashKey(const void* value) {
    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    // Keeps the low half of the pattern, the lower 32 bits of the mantissa: 0.1 is
    // 0x3FB999999999999A and gives 0x9999999A.
    return static_cast<int>(static_cast<uint32_t>(bits));
}

// ---------------------------------------------------------------------------
// Values boxed as objects

SmartObject<Object> MethodsString::toObject(const void* value) { return boxed(new ObjectString(stringAt(value))); }
// HexInteger::box already returns a holder, so boxed is not applied. The hexadecimal form matches
// what toString prints.
SmartObject<Object> MethodsReference::toObject(const void* value) { return HexInteger::box(load(value)); }
SmartObject<Object> MethodsDword::toObject(const void* value) { return HexInteger::box(load(value)); }
SmartObject<Object> MethodsInteger::toObject(const void* value) { return boxed(new Integer(load(value))); }
SmartObject<Object> MethodsDwordSlot::toObject(const void* value) { return HexInteger::box(load(value)); }

// A slot wider than an int keeps its value in a Long.
SmartObject<Object> MethodsIntegerSlot::toObject(const void* value) {
    intptr_t v = load(value);
    // 2147483647 still becomes an Integer, while 2147483648 becomes a Long, so no value is cut.
    // The class of the box thus depends on the value, and callers must accept both.
    if (v >= INT32_MIN && v <= INT32_MAX) return boxed(new Integer(static_cast<int32_t>(v)));
    return boxed(new Long(static_cast<int64_t>(v)));
}

SmartObject<Object> MethodsShort::toObject(const void* value) { return boxed(new Short(load(value))); }
// Boxed as hexadecimal although toString of this set prints decimal, so the two texts of one word
// can differ.
SmartObject<Object> MethodsWord::toObject(const void* value) { return HexInteger::box(load(value)); }
SmartObject<Object> MethodsByte::toObject(const void* value) { return boxed(new Byte(load(value))); }
SmartObject<Object> MethodsTiny::toObject(const void* value) {
    return boxed(new AsciiChar(static_cast<char>(load(value))));
}
// Any nonzero byte boxes as true. In the slot itself 1 and 2 remain different, since equals and
// hashKey read the byte.
SmartObject<Object> MethodsBoolean::toObject(const void* value) { return boxed(new Boolean(load(value) != 0)); }
SmartObject<Object> MethodsLong::toObject(const void* value) { return boxed(new Long(load(value))); }
SmartObject<Object> MethodsFloat::toObject(const void* value) { return boxed(new Float(load(value))); }
SmartObject<Object> MethodsDouble::toObject(const void* value) { return boxed(new Double(load(value))); }

// ---------------------------------------------------------------------------
// Interface pointers

String MethodsInterfaceWeakRef::getName() { return String("Interface"); }
// IUnknown offers no text, so the address is printed as a number and the interface is never
// called. Null prints as 0.
String MethodsInterfaceWeakRef::toString(const void* value) { return decimalText(static_cast<int64_t>(load(value))); }
int MethodsInterfaceWeakRef::hashKey(const void* value) { return foldWord(load(value)); }

// 2 + 4 gives 6: the pointers are counted and copied one by one like those of MethodsObject, but
// the serialize flag is left out.
uint32_t MethodsInterface::getType() { return kMethodsReferences | kMethodsAssign; }

void MethodsInterface::assign(void* target, const void* source) { assignHolding<IUnknown>(target, source); }
void MethodsInterface::add(void* value) { addReference<IUnknown>(value); }
void MethodsInterface::remove(void* value) { TypeMethodsLocal::dropReference<IUnknown>(value); }

// ---------------------------------------------------------------------------
// Accessors

// ---------------------------------------------------------------------------
// The shared sets, kept until the library's end

namespace {
// The accessors at the end of this file use 20 places; the rest are for other callers of
// keepSharedTypeMethods.
constexpr int kMaxSharedSets = 64;
struct SharedSets {
    std::mutex lock;
    ITypeMethods* sets[kMaxSharedSets] = {};
    int count = 0;
};
SharedSets& sharedSets() {
    // Allocated and never deleted, so the table and its mutex stay usable while other statics are
    // being destroyed.
    static SharedSets* s_sets = new SharedSets;
    return *s_sets;
}
}  // namespace

// Takes over the creation reference without adding one. When the table is full the set is still
// returned and works, but it is not entered, and releaseSharedTypeMethods will not release it.
ITypeMethods* keepSharedTypeMethods(ITypeMethods* methods) {
    SharedSets& shared = sharedSets();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.count < kMaxSharedSets) shared.sets[shared.count++] = methods;
    return methods;
}

// Every collection and type is gone by now: the creation references are the
// last ones, and each set gives its storage back.
void releaseSharedTypeMethods() {
    // Works from the last set entered back to the first, lowering the count before each Release,
    // so a second call finds nothing to do. The lock is held throughout: a set's destructor must
    // not call keepSharedTypeMethods, as the mutex is not recursive.
    SharedSets& shared = sharedSets();
    std::lock_guard<std::mutex> guard(shared.lock);
    while (shared.count > 0) shared.sets[--shared.count]->Release();
}

// The owning set; getObjectWeakRefMethods gives the one that never counts. A slot must be handled
// by the same kind throughout, or its references will not balance.
ITypeMethods* getObjectMethods() { return sharedMethods<MethodsObject>(); }
ITypeMethods* getObjectWeakRefMethods() { return sharedMethods<MethodsObjectWeakRef>(); }
ITypeMethods* getStringMethods() { return sharedMethods<MethodsString>(); }
ITypeMethods* getStringNoCaseMethods() { return sharedMethods<MethodsStringNoCase>(); }
ITypeMethods* getStringWeakMethods() { return sharedMethods<MethodsStringWeak>(); }
ITypeMethods* getReferenceMethods() { return sharedMethods<MethodsReference>(); }
ITypeMethods* getDwordMethods() { return sharedMethods<MethodsDword>(); }
ITypeMethods* getIntMethods() { return sharedMethods<MethodsInteger>(); }
// Reads a whole pointer-sized word, 8 bytes on a 64-bit build, where getDwordMethods reads 4. Both
// answer "dword" to getName, so the name cannot tell them apart, and using this one on a 4-byte
// field would read past it.
ITypeMethods* getDwordSlotMethods() { return sharedMethods<MethodsDwordSlot>(); }
ITypeMethods* getIntSlotMethods() { return sharedMethods<MethodsIntegerSlot>(); }
ITypeMethods* getShortMethods() { return sharedMethods<MethodsShort>(); }
ITypeMethods* getWordMethods() { return sharedMethods<MethodsWord>(); }
ITypeMethods* getByteMethods() { return sharedMethods<MethodsByte>(); }
ITypeMethods* getTinyMethods() { return sharedMethods<MethodsTiny>(); }
ITypeMethods* getBooleanMethods() { return sharedMethods<MethodsBoolean>(); }
ITypeMethods* getLongMethods() { return sharedMethods<MethodsLong>(); }
ITypeMethods* getFloatMethods() { return sharedMethods<MethodsFloat>(); }
ITypeMethods* getDoubleMethods() { return sharedMethods<MethodsDouble>(); }
ITypeMethods* getInterfaceMethods() { return sharedMethods<MethodsInterface>(); }
ITypeMethods* getInterfaceWeakRefMethods() { return sharedMethods<MethodsInterfaceWeakRef>(); }

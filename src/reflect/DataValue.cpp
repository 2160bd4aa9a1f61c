/*
 * Reads, writes, boxes and renders a single typed value at an address, choosing the treatment by
 * testing its type descriptor at run time. The number getters and setters use load and store for
 * multi-byte values, which apply the byte order; other conversions go to the type's method set,
 * which is handed just an address, so bounds are checked before the call. toProp checks nesting
 * and size, then dispatches to a helper per type family, with fallback showing bytes for the rest.
 * Byte order and bounds travel to related values through at and shareBytes. Bounds must be set
 * before outside bytes are read, because a null end means unlimited memory.
 */
#include "reflect/DataValue.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "lang/Character.h"
#include "lang/Number.h"
#include "props/HexInteger.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/FixedObject.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeMethods.h"
#include "reflect/TypeVar.h"
#include "reflect/VariableObject.h"
#include "util/Date.h"
#include "util/LinkedList.h"

namespace {

// 1970-01-01 in 100-ns units since 1601.
constexpr int64_t kFiletimeOf1970 = 116444736000000000LL;

// Records nested deeper than this come from a declaration that contains
// itself; they are shown as bytes.
constexpr int kMaxNesting = 64;
// Counts the toProp calls active on this thread, so rendering on one thread does not use up the
// depth of another.
thread_local int t_nesting = 0;

// Ties the count to a scope, so every early return and every exception in toProp still lowers it.
struct NestingGuard {
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
    // The guard has already counted the current call, so 64 nested calls pass and the 65th is
    // refused.
    bool tooDeep() const { return t_nesting > kMaxNesting; }
};

// Copies through a byte buffer because the address may be unaligned for T, as fields in packed
// file data often are. With swap set, the stored bytes 12 34 are reversed before being read, so a
// little-endian machine gets 0x1234.
template <class T>
T load(const uint8_t* p, bool swap) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

// The inverse of load: the reversal happens in the local copy, so the destination is written once,
// in its final order.
template <class T>
void store(uint8_t* p, T v, bool swap) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(p, bytes, sizeof(T));
}

// Widens the new object to SmartObject<Object>, which lets branches that build different classes
// share one return type.
template <class T, class... Args>
SmartObject<Object> make(Args&&... args) {
    return SmartObject<Object>(makeObject<T>(std::forward<Args>(args)...));
}

// The method sets that box a plain number without following anything.
bool isPlainValueSet(ITypeMethods* methods) {
    // Sets are recognised by address, so this relies on the getters returning the same object each
    // time. The table is filled once, on the first call. A set missing from it is refused over
    // outside bytes by the callers.
    static ITypeMethods* const s_plain[] = {getDwordMethods(), getIntMethods(),     getShortMethods(),
                                            getWordMethods(),  getByteMethods(),    getTinyMethods(),
                                            getBooleanMethods(), getLongMethods(),  getFloatMethods(),
                                            getDoubleMethods()};
    for (ITypeMethods* plain : s_plain)
        if (methods == plain) return true;
    return false;
}

}  // namespace

// Needs two whole bytes per character: with a limit of 5 it reads at offsets 0 and 2 and leaves
// the odd last byte alone. Each unit is copied out with memcpy, so p need not be aligned.
String DataValue::wideText(const uint8_t* p, int64_t limitBytes) {
    std::vector<char16_t> chars;
    for (int64_t i = 0; i + 1 < limitBytes; i += 2) {
        char16_t c;
        std::memcpy(&c, p + i, 2);
        if (c == 0) break;
        chars.push_back(c);
    }
    return chars.empty() ? String() : String(chars.data(), static_cast<int>(chars.size()));
}

// The constructor used here starts with no swap and no bounds, so shareBytes is what keeps the new
// value from being treated as unlimited memory. The address itself is not checked here; later
// reads do that.
DataValue DataValue::at(const void* value, TypeBase* type) const {
    DataValue other(const_cast<void*>(value), type);
    other.shareBytes(*this);
    return other;
}

// The missing end is tested first, so in memory even a null address counts as unlimited and
// callers must test for null themselves. With bytes [100, 110), address 104 gives 6, while 99 and
// 110 both give 0.
int64_t DataValue::availableAt(const void* address) const {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    if (!m_pEnd) return INT64_MAX;
    if (!p || p >= m_pEnd || (m_pBase && p < m_pBase)) return 0;
    return m_pEnd - p;
}

const uint8_t* DataValue::addressAt(const void* from, int64_t offset) const {
    const uint8_t* p = static_cast<const uint8_t*>(from);
    // Adding as unsigned integers lets a negative offset wrap to the right address without
    // overflowing pointer arithmetic.
    if (!m_pEnd)  // in memory: the declaration says where the bytes are
        return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(offset));
    // Without a known start, the address itself serves as the start, so negative offsets are
    // refused.
    const uint8_t* base = m_pBase ? m_pBase : p;
    if (!p || p < base || p > m_pEnd) return nullptr;
    int64_t start = p - base;
    // The offset is compared with the room on either side, so start + offset is not computed until
    // it is known to fit. With bytes [100, 110) and address 104, offsets -4 to 6 pass; 6 yields
    // the end itself, where nothing is available.
    if (offset < -start || offset > (m_pEnd - base) - start) return nullptr;
    return base + (start + offset);
}

void DataValue::setByteArray(const void* base, int64_t length) {
    // Stands in for the start of an empty array, which still bounds.
    static const uint8_t s_noBytes = 0;
    // A null start would also give a null end, and isBounded would then report unlimited memory.
    // The address of a static byte keeps the value bounded with zero bytes; a negative length is
    // treated as zero too.
    const uint8_t* start = base ? static_cast<const uint8_t*>(base) : &s_noBytes;
    setBounds(start, start + (base && length > 0 ? length : 0));
}

// The limit is tested before the byte, so p[limit] is not read. "abc" followed by a zero gives 3
// with limit 8 and 2 with limit 2; a limit of zero or less gives 0.
int64_t DataValue::textLength(const uint8_t* p, int64_t limit) {
    int64_t n = 0;
    while (n < limit && p[n] != 0) ++n;
    return n;
}

// The common precondition of the typed getters and setters: a type, an address, a fixed size and
// that many bytes left. It says nothing about the kind of value, so callers test the kind
// separately.
bool DataValue::canReadPlain() const {
    return m_pType && m_pValue && !m_pType->isVariableSize() && hasBytes(m_pType->m_size);
}

// Unsigned kinds are zero-extended and signed ones sign-extended: bytes FF FF give 65535 as a word
// and -1 as a short. A long keeps its low 32 bits. Since -1 is also a valid value, a caller cannot
// tell it from failure by the result alone.
int32_t DataValue::getInt() const {
    if (!canReadPlain() || !isTypeOf(TypeNumber::s_class, m_pType)) return -1;
    if (isTypeOf(TypeDword::s_class, m_pType)) return static_cast<int32_t>(load<uint32_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeWord::s_class, m_pType)) return load<uint16_t>(m_pValue, m_bSwap);
    if (isTypeOf(TypeByte::s_class, m_pType)) return *m_pValue;
    if (isTypeOf(TypeInteger::s_class, m_pType)) return load<int32_t>(m_pValue, m_bSwap);
    if (isTypeOf(TypeShort::s_class, m_pType)) return load<int16_t>(m_pValue, m_bSwap);
    if (isTypeOf(TypeTiny::s_class, m_pType)) return static_cast<int8_t>(*m_pValue);
    if (isTypeOf(TypeLong::s_class, m_pType)) return static_cast<int32_t>(load<int64_t>(m_pValue, m_bSwap));
    return -1;
}

// Does not widen smaller integers: an int or short type gives -1 here and has to be read with
// getInt.
int64_t DataValue::getLong() const {
    if (!canReadPlain() || !isTypeOf(TypeLong::s_class, m_pType)) return -1;
    return load<int64_t>(m_pValue, m_bSwap);
}

// Stored addresses are only taken from this process's own objects.
void* DataValue::getReference() const {
    if (isBounded() || !canReadPlain() || !isTypeOf(TypeReference::s_class, m_pType)) return nullptr;
    return load<void*>(m_pValue, false);
}

// Vectors and lists are taken to hold an object pointer, but a TypeObject must confirm it through
// isObject before its slot is read as one.
Object* DataValue::getObject() const {
    if (isBounded() || !canReadPlain()) return nullptr;
    bool object = isTypeOf(TypeVector::s_class, m_pType) || isTypeOf(TypeList::s_class, m_pType) ||
                  (isTypeOf(TypeObject::s_class, m_pType) && static_cast<TypeObject*>(m_pType)->isObject());
    return object ? load<Object*>(m_pValue, false) : nullptr;
}

// The slot holds a Date pointer, not the time itself, so outside bytes are refused before anything
// is loaded.
Date* DataValue::getDate() const {
    if (isBounded() || !canReadPlain()) return nullptr;
    if (!isTypeOf(TypeTime::s_class, m_pType) && !isTypeOf(TypeDate::s_class, m_pType)) return nullptr;
    return load<Date*>(m_pValue, false);
}

String DataValue::getString() const {
    if (!m_pType || !m_pType->m_methods || !m_pValue) return String("...");
    // The method set receives an address without bounds, so over outside bytes it is used just for
    // plain numbers whose bytes are all there. Any other set might follow an address found in the
    // data.
    if (isBounded() && !(canReadPlain() && isPlainValueSet(m_pType->m_methods))) return String("...");
    String text = m_pType->m_methods->toString(m_pValue);
    return text.isEmpty() ? String("null") : text;
}

// Signed and unsigned kinds of one width share a branch because the stored bits are the same: -1
// becomes FF FF in either a word or a short. A long is sign-extended to eight bytes. A kind
// without a branch is left unchanged.
void DataValue::setInt(int32_t v) {
    if (!canReadPlain() || !isTypeOf(TypeNumber::s_class, m_pType)) return;
    if (isTypeOf(TypeDword::s_class, m_pType) || isTypeOf(TypeInteger::s_class, m_pType))
        store<uint32_t>(m_pValue, static_cast<uint32_t>(v), m_bSwap);
    else if (isTypeOf(TypeWord::s_class, m_pType) || isTypeOf(TypeShort::s_class, m_pType))
        store<uint16_t>(m_pValue, static_cast<uint16_t>(v), m_bSwap);
    else if (isTypeOf(TypeByte::s_class, m_pType) || isTypeOf(TypeTiny::s_class, m_pType))
        *m_pValue = static_cast<uint8_t>(v);
    else if (isTypeOf(TypeLong::s_class, m_pType))
        store<int64_t>(m_pValue, v, m_bSwap);
}

// A String is an object of this process; outside bytes never hold one.
void DataValue::setString(const String& text) {
    // This assigns to an existing String, so the slot must already hold a constructed one.
    if (!isBounded() && canReadPlain() && isTypeOf(TypeString::s_class, m_pType)) *reinterpret_cast<String*>(m_pValue) = text;
}

void DataValue::setValue(TypeBase* type, const void* source) {
    if (!m_pType || !m_pValue || !type || !source || !m_pType->m_methods) return;
    // The pointer comparison settles the common case before equals is asked. The source carries no
    // size, so the caller must supply a whole value of this type.
    if (type != m_pType && !type->equals(m_pType)) return;
    if (isBounded() && !(canReadPlain() && isPlainValueSet(m_pType->m_methods))) return;
    m_pType->m_methods->assign(m_pValue, source);
}

// Over outside bytes nothing is constructed, since that could write an object's representation
// into the data. setInt makes its own size check.
void DataValue::setNull() {
    if (!m_pType || !m_pValue) return;
    if (isTypeOf(TypeNumber::s_class, m_pType))
        setInt(0);
    else if (m_pType->m_methods && !isBounded())
        m_pType->m_methods->construct(m_pValue);
}

// The text is parsed while the argument of store is evaluated, before any byte is written; that
// order is what leaves the value intact when a parser throws.
void DataValue::parseString(const String& text) {
    if (!canReadPlain() || !isTypeOf(TypeBasic::s_class, m_pType)) return;
    if (isTypeOf(TypeDword::s_class, m_pType) || isTypeOf(TypeInteger::s_class, m_pType))
        store<int32_t>(m_pValue, Integer::valueOf(text), m_bSwap);
    else if (isTypeOf(TypeWord::s_class, m_pType) || isTypeOf(TypeShort::s_class, m_pType))
        store<int16_t>(m_pValue, Short::valueOf(text), m_bSwap);
    else if (isTypeOf(TypeByte::s_class, m_pType) || isTypeOf(TypeTiny::s_class, m_pType))
        *m_pValue = Byte::valueOf(text);
    else if (isTypeOf(TypeFlags::s_class, m_pType)) {
        // Flags are stored as another integer type, so the text is parsed again as that type at
        // the same address, with the same byte order and bounds.
        DataValue stored = at(m_pValue, static_cast<TypeFlags*>(m_pType)->m_flagsType);
        if (stored.m_pType) stored.parseString(text);
    } else if (isTypeOf(TypeLong::s_class, m_pType))
        store<int64_t>(m_pValue, Long::valueOf(text), m_bSwap);
    else if (isTypeOf(TypeFloat::s_class, m_pType))
        store<float>(m_pValue, Float::valueOf(text), m_bSwap);
    else if (isTypeOf(TypeDouble::s_class, m_pType))
        store<double>(m_pValue, Double::valueOf(text), m_bSwap);
    else if (isTypeOf(TypeString::s_class, m_pType))
        setString(text);
    else if (isTypeOf(TypeBoolean::s_class, m_pType))
        *m_pValue = Boolean::valueOf(text) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Boxing

SmartObject<Object> DataValue::toObject() const {
    // The conversions below are tried from most to least specific: the method set, a reference, a
    // date, then raw bytes.
    if (!m_pType || !m_pValue) return SmartObject<Object>();
    ITypeMethods* methods = m_pType->m_methods;
    if (methods && (!isBounded() || (canReadPlain() && isPlainValueSet(methods)))) {
        SmartObject<Object> boxed = methods->toObject(m_pValue);
        // A set may return no object; the value then falls through to the steps below instead of
        // being lost.
        if (boxed) return boxed;
    }
    if (isTypeOf(TypeReference::s_class, m_pType) && canReadPlain()) return referenceObject();
    if (!isBounded() && (isTypeOf(TypeTime::s_class, m_pType) || isTypeOf(TypeDate::s_class, m_pType))) {
        if (Date* date = getDate()) return SmartObject<Object>(date);
    }
    // A variable-size type passes -1, which the clip below leaves alone because available is never
    // negative. A 16-byte type with 5 bytes left is boxed as 5 bytes.
    int64_t size = m_pType->isVariableSize() ? -1 : m_pType->m_size;
    if (size > available()) size = available();
    return make<ObjectBinary>(m_pValue, saturateToInt(size));
}

// Over outside bytes the stored word is only ever shown, never followed.
SmartObject<Object> DataValue::referenceObject() const {
    if (isBounded()) {
        uint64_t word = 0;
        // At most eight bytes are copied into a zeroed word, so a 4-byte reference leaves the
        // other four bytes zero. toObject has already checked that the bytes are there.
        std::memcpy(&word, m_pValue, m_pType->m_size < 8 ? m_pType->m_size : 8);
        if (!word) return make<ObjectString>(String("null"));
        if (isTypeOf(TypeInterface::s_class, m_pType))
            return make<ObjectReference>(reinterpret_cast<void*>(static_cast<uintptr_t>(word)));
        return HexInteger::box(word);
    }
    void* p = load<void*>(m_pValue, false);
    if (!p) return make<ObjectString>(String("null"));
    if (isTypeOf(TypeInterface::s_class, m_pType)) return make<ObjectReference>(p);
    Object* object = static_cast<Object*>(p);
    // A real Vector is summarised by its size under the name "V"; another object in a vector slot
    // is returned itself. The kind test has to come before the cast.
    if (isTypeOf(TypeVector::s_class, m_pType)) {
        if (Vector::s_class.isKindOf(object))
            return make<ObjectPropInt>(String("V"), static_cast<Vector*>(object)->size());
        return SmartObject<Object>(object);
    }
    if (isTypeOf(TypeList::s_class, m_pType)) {
        // An object that is not a LinkedList has no size to ask for here, so it is counted as 0.
        int count = LinkedList::s_class.isKindOf(object) ? static_cast<LinkedList*>(object)->size() : 0;
        return make<ObjectPropInt>(String("L"), count);
    }
    return HexInteger::box(reinterpret_cast<uintptr_t>(p));
}

// ---------------------------------------------------------------------------
// Property objects

SmartObject<Object> DataValue::toProp(const String& name) const {
    if (!m_pType || !m_pValue) return SmartObject<Object>();
    // Nothing of a value that starts at or past the end of the bytes is there.
    if (isBounded() && available() == 0) return SmartObject<Object>();
    // Must be a named local: a temporary would be destroyed at once and the nesting would not be
    // counted while the helpers run.
    NestingGuard nesting;
    if (nesting.tooDeep()) return fallback(name);
    // In outside bytes a text takes its declared length, not the slot of a
    // String; its reader keeps within the bytes that are there.
    bool outsideText = isBounded() && isTypeOf(TypeString::s_class, m_pType);
    // One size check for all helpers, which is why most of them load without testing again.
    // Variable-size types and outside text are let through and must limit their own reads.
    if (!m_pType->isVariableSize() && !outsideText && !hasBytes(m_pType->m_size)) return fallback(name);
    if (isTypeOf(TypeBasic::s_class, m_pType)) return basicProp(name);
    if (isTypeOf(TypeReference::s_class, m_pType)) return referenceProp(name);
    if (isTypeOf(TypeRecord::s_class, m_pType)) return recordProp(name);
    if (isTypeOf(TypePointer::s_class, m_pType)) return pointerProp(name);
    if (isTypeOf(TypeVarSize::s_class, m_pType)) return variableProp(name);
    if (isTypeOf(TypeArray::s_class, m_pType)) return arrayProp(name);
    return fallback(name);
}

// The value's bytes as a range; at the end of outside bytes, the bytes
// that are there.
SmartObject<Object> DataValue::fallback(const String& name) const {
    // A type of size zero has no bytes to show, so it yields no property at all.
    if (m_pType->m_size == 0) return SmartObject<Object>();
    int64_t size = m_pType->isVariableSize() ? -1 : m_pType->m_size;
    if (size > available()) {
        // A fixed size larger than the rest is cut to it: 8 declared bytes with 3 left show 3.
        size = available();
        if (size == 0) return SmartObject<Object>();
    }
    SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(m_pValue, 0, saturateToInt(size));
    range->m_name = name;
    return range;
}

// Strings and dates split on isBounded: in memory the slot holds a live String or a Date pointer,
// while in outside bytes the same types are text or plain bytes.
SmartObject<Object> DataValue::basicProp(const String& name) const {
    if (isTypeOf(TypeNumber::s_class, m_pType)) return numberProp(name);
    if (isTypeOf(TypeString::s_class, m_pType)) {
        if (isBounded()) return fixedTextProp(name);
        return make<ObjectPropString>(name, *reinterpret_cast<const String*>(m_pValue));
    }
    if (isTypeOf(TypeBoolean::s_class, m_pType)) return make<ObjectPropInt>(name, static_cast<int32_t>(*m_pValue));
    if (isTypeOf(TypeTime::s_class, m_pType) || isTypeOf(TypeDate::s_class, m_pType)) {
        if (isBounded()) return fallback(name);
        return make<ObjectPropDate>(name, getDate());
    }
    if (isTypeOf(TypeBinary::s_class, m_pType)) {
        // The declared size is used uncut because toProp has already refused a value with fewer
        // bytes left.
        SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(m_pValue, 0, static_cast<int32_t>(m_pType->m_size));
        range->m_name = name;
        return range;
    }
    return fallback(name);
}

// In outside bytes a text field is its declared number of bytes, padded
// with zeros; one without a length is only bytes.
SmartObject<Object> DataValue::fixedTextProp(const String& name) const {
    int64_t length = static_cast<const TypeString*>(m_pType)->m_length;
    if (length <= 0) return fallback(name);
    // toProp lets outside text pass without its size check, so this limit is what keeps the scan
    // inside the bytes. A length of 16 with 10 bytes left scans at most 10; "abc" followed by
    // zeros gives 3.
    int64_t n = textLength(m_pValue, length < available() ? length : available());
    return make<ObjectPropString>(name, String(reinterpret_cast<const char*>(m_pValue), saturateToInt(n)));
}

// Unsigned kinds become ObjectPropDword and signed ones ObjectPropInt, so the byte FF is 255 as a
// byte and -1 as a tiny.
SmartObject<Object> DataValue::numberProp(const String& name) const {
    const TypeBase* t = m_pType;
    if (isTypeOf(TypeDword::s_class, t)) return make<ObjectPropDword>(name, load<uint32_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeWord::s_class, t)) return make<ObjectPropDword>(name, load<uint16_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeByte::s_class, t)) return make<ObjectPropDword>(name, *m_pValue);
    if (isTypeOf(TypeInteger::s_class, t)) return make<ObjectPropInt>(name, load<int32_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeShort::s_class, t)) return make<ObjectPropInt>(name, load<int16_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeTiny::s_class, t)) return make<ObjectPropInt>(name, static_cast<int8_t>(*m_pValue));
    if (isTypeOf(TypeFlags::s_class, t)) return flagsProp(name);
    // Tested before the plain long, so a type that passes both tests gets the date treatment.
    if (isTypeOf(TypeWinNTFiletime::s_class, t)) return filetimeProp(name);
    if (isTypeOf(TypeLong::s_class, t)) return make<ObjectPropLong>(name, load<int64_t>(m_pValue, m_bSwap));
    if (isTypeOf(TypeFloat::s_class, t)) return make<ObjectPropFloat>(name, load<float>(m_pValue, m_bSwap));
    if (isTypeOf(TypeDouble::s_class, t)) return make<ObjectPropDouble>(name, load<double>(m_pValue, m_bSwap));
    return fallback(name);
}

// "name = 0x..." with one child per bit field, lowest bits first.
SmartObject<Object> DataValue::flagsProp(const String& name) const {
    const TypeFlags* flags = static_cast<const TypeFlags*>(m_pType);
    // The bits are read through the underlying integer type, so its width and this value's byte
    // order apply. The unsigned copy makes the shifts below bring in zeros.
    uint32_t v = static_cast<uint32_t>(at(m_pValue, flags->m_flagsType).getInt());
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(name + String(" = 0x") + Integer::toHexString(v));
    int count = flags->m_flagsFields ? flags->m_flagsFields->size() : 0;
    for (int i = 0; i < count; ++i) {
        const TypeBitfield* field = static_cast<const TypeBitfield*>(flags->m_flagsFields->get(i));
        int bits = field->m_bitCount;
        // Shifting a 32-bit value by 32 is undefined, so a full-width field gets its mask
        // directly. A width of zero or less gives an empty mask and consumes no bits.
        uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (bits <= 0 ? 0u : (1u << bits) - 1);
        list->addIntegerProp(field->m_bitfieldName, static_cast<int32_t>(v & mask));
        // Drops the bits just shown so the next field starts at bit 0. With v = 0xB5 and widths 3
        // and 5, the first field is 5 and the second is 22.
        v = bits >= 32 ? 0 : (bits <= 0 ? v : v >> bits);
    }
    return list;
}

SmartObject<Object> DataValue::filetimeProp(const String& name) const {
    int64_t v = load<int64_t>(m_pValue, m_bSwap);
    // Times up to 1970, including negative values, stay numbers, so the subtraction below cannot
    // overflow.
    if (v <= kFiletimeOf1970) return make<ObjectPropLong>(name, v);
    // Dividing by 10000 turns 100-ns units into milliseconds: 116444736010000000 is 10000000 units
    // past 1970, which is 1000 ms.
    SmartObject<Date> date = makeObject<Date>(static_cast<int64_t>((v - kFiletimeOf1970) / 10000));
    // A time past the last year a date can show stays a number.
    struct tm fields;
    // The broken-down fields are not used; the call serves to find out whether the date can be
    // converted.
    if (!dateToLocalTm(date.get(), &fields)) return make<ObjectPropLong>(name, v);
    return make<ObjectPropDate>(name, date.get());
}

// An object pointer is wrapped as an object property in memory; all other references, and all
// those in outside bytes, are shown as addresses.
SmartObject<Object> DataValue::referenceProp(const String& name) const {
    if (!isBounded() && isTypeOf(TypeObject::s_class, m_pType))
        return make<ObjectPropObject>(name, load<Object*>(m_pValue, false));
    return addressProp(name);
}

// A stored address is shown, not followed. This process's own addresses
// are shown whole; in outside bytes a 4-byte one (a record of a 32-bit
// format) is a hexadecimal property, an 8-byte one an address.
SmartObject<Object> DataValue::addressProp(const String& name) const {
    if (!isBounded()) return make<ObjectPropString>(name, ObjectReference::toString(load<void*>(m_pValue, false)));
    if (m_pType->m_size == 4) return make<ObjectPropDword>(name, load<uint32_t>(m_pValue, m_bSwap));
    // A width that is neither 4 nor that of a pointer cannot be loaded as an address here, so its
    // bytes are shown.
    if (m_pType->m_size != sizeof(void*)) return fallback(name);
    return make<ObjectPropString>(name, ObjectReference::toString(load<void*>(m_pValue, m_bSwap)));
}

SmartObject<Object> DataValue::recordProp(const String& name) const {
    ObjectFields* def = static_cast<const TypeRecord*>(m_pType)->m_def;
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(name);
    // A record without a field definition still appears, as an empty list under its name.
    if (!def) return list;
    SmartObject<Object> fields;
    if (def->hasFlag(ObjectFields::kVariableSize)) {
        VariableObject view(def, m_pValue);
        // Has to come before getProperties, so that the fields are read with this record's byte
        // order and limits.
        view.shareBytes(*this);
        fields = view.getProperties();
    } else {
        FixedObject view(def, m_pValue);
        view.shareBytes(*this);
        fields = view.getProperties();
    }
    // The cast is unchecked and relies on getProperties returning a VectorObject. The local fields
    // keeps that object alive during the call.
    list->init(static_cast<VectorObject*>(fields.get()));
    return list;
}

SmartObject<Object> DataValue::pointerProp(const String& name) const {
    if (isBounded()) return addressProp(name);
    void* p = load<void*>(m_pValue, false);
    if (!p) return make<ObjectPropString>(name, String("null"));
    // The target lies elsewhere in memory, so it gets the byte order but no bounds. Going through
    // toProp counts the step as nesting, so a chain of pointers that loops back ends at the depth
    // limit.
    DataValue target(p, static_cast<const TypePointer*>(m_pType)->m_baseType, m_bSwap);
    return target.toProp(name);
}

SmartObject<Object> DataValue::variableProp(const String& name) const {
    // In memory this is unlimited, so the text kinds below depend on a terminating zero; in
    // outside bytes they also stop at the end.
    int64_t left = available();
    if (isTypeOf(TypeCString::s_class, m_pType)) {
        int64_t n = textLength(m_pValue, left);
        return make<ObjectPropString>(name, String(reinterpret_cast<const char*>(m_pValue), saturateToInt(n)));
    }
    if (isTypeOf(TypeWString::s_class, m_pType)) return make<ObjectPropString>(name, wideText(m_pValue, left));
    if (isTypeOf(TypePadding::s_class, m_pType)) {
        int64_t m = static_cast<const TypePadding*>(m_pType)->m_padding;
        if (m <= 0) return SmartObject<Object>();
        // Alignment is counted from the start of the outside bytes, wherever they were loaded. In
        // memory m_pBase is null, so the address itself is aligned.
        uintptr_t origin = reinterpret_cast<uintptr_t>(m_pBase);
        int64_t a = static_cast<int64_t>((reinterpret_cast<uintptr_t>(m_pValue) - origin) % static_cast<uint64_t>(m));
        // The final remainder turns a full step into none. With padding 4, offset 10 gives a = 2
        // and n = 2, while offset 12 gives a = 0 and n = 0, so no property is made.
        int64_t n = (m - a) % m;
        if (n > left) n = left;
        if (n == 0) return SmartObject<Object>();
        return make<ObjectPropString>(name, String(reinterpret_cast<const char*>(m_pValue), static_cast<int>(n)));
    }
    return fallback(name);
}

SmartObject<Object> DataValue::arrayProp(const String& name) const {
    const TypeArray* array = static_cast<const TypeArray*>(m_pType);
    TypeBase* element = array->m_baseType;
    if (isTypeOf(TypeAsciiOctal::s_class, m_pType)) {
        // The digits of archive headers end in a space or a zero byte, where
        // the lenient parse stops.
        int64_t n = textLength(m_pValue, m_pType->m_size);
        // An 8-byte field holding "0000644" and a zero byte gives 7 characters, which parse in
        // base 8 to 420.
        String text(reinterpret_cast<const char*>(m_pValue), static_cast<int>(n));
        return make<ObjectPropInt>(name, Integer::valueOf(text, 8));
    }
    int64_t count = array->m_arraySize > 0 ? array->m_arraySize : 0;
    if (isTypeOf(TypeAsciiChar::s_class, element)) {
        // The length is the declared count cut to the bytes left; unlike fixedTextProp, it is not
        // shortened at a zero byte.
        int64_t n = count < available() ? count : available();
        return make<ObjectPropString>(name, String(reinterpret_cast<const char*>(m_pValue), saturateToInt(n)));
    }
    if (isTypeOf(TypeChar::s_class, element)) {
        // The array size counts characters of two bytes, so 10 characters give a limit of 20
        // bytes; wideText may stop sooner at a zero.
        int64_t bytes = 2 * count;
        return make<ObjectPropString>(name, wideText(m_pValue, bytes < available() ? bytes : available()));
    }
    if (isTypeOf(TypeRecord::s_class, element)) return recordArrayProp(name);
    return fallback(name);
}

// One list per element, each listing the element's fields; elements of
// variable size follow one another.
SmartObject<Object> DataValue::recordArrayProp(const String& name) const {
    const TypeArray* array = static_cast<const TypeArray*>(m_pType);
    ObjectFields* def = static_cast<const TypeRecord*>(array->m_baseType)->m_def;
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(name);
    const uint8_t* q = m_pValue;
    // A missing definition skips the loop and leaves an empty list, as in recordProp.
    for (int32_t i = 0; def && i < array->m_arraySize; ++i) {
        // The declared count may exceed what the data holds, so the list ends where the bytes do.
        // This also catches a previous element whose size led past the end.
        if (at(q, m_pType).available() == 0) break;
        // VariableObject is used here whatever the definition's flags say, because the loop needs
        // getSize to find the next element.
        VariableObject view(def, q);
        view.shareBytes(*this);
        SmartObject<Object> fields = view.getProperties();
        SmartObject<ObjectVector> item = makeObject<ObjectVector>(String::valueOf(i));
        item->init(static_cast<VectorObject*>(fields.get()));
        list->addObject(item.get());
        int32_t size = view.getSize();
        // A size of zero or less would not advance, and the same bytes would be listed again for
        // each remaining index. The element is already in the list at this point, so it is still
        // shown.
        if (size <= 0) break;
        q += size;
    }
    return list;
}

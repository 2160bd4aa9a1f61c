/*
 * Works out where each field of a record lies when sizes depend on the data, and lists the fields
 * as properties. The shared state is m_offsets: calculateOffsets fills it in one pass, while
 * listing adds one entry per field, as initField places a field and getFieldSize or initFieldSize
 * records where the next begins. Counted arrays and unions look back into this table for their
 * count or selector field, so entries must be added in field order. Records inside records get a
 * view of their own, one level deeper, and recursion stops at kMaxDepth.
 */
#include "reflect/VariableObject.h"

#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"

namespace {

// Records nested deeper than this are taken as a declaration that refers to
// itself; their size is not known.
constexpr int kMaxDepth = 64;


// The offsets table ends at the field: its size is not recorded yet.
bool endsAtCurrent(const std::vector<int32_t>& offsets, int field) {
    return field >= 0 && field == static_cast<int>(offsets.size()) - 1;
}

}  // namespace

VariableObject::VariableObject(ObjectFields* fields, const void* data) : BaseObject(fields, data), m_nDepth(0) {}

VariableObject::VariableObject(ObjectFields* fields, const void* data, const void* base, int64_t length)
    : BaseObject(fields, data), m_nDepth(0) {
    setByteArray(base, length);
}

// The inner view starts with an empty offsets table but works on the same bytes, so limits and
// padding origin carry over. The raised depth is what ends the recursion for a type that contains
// itself.
VariableObject VariableObject::nested(ObjectFields* fields, const uint8_t* data) const {
    VariableObject inner(fields, data);
    inner.shareBytes(*this);
    inner.m_nDepth = m_nDepth + 1;
    return inner;
}

// On false, value is left as it was. A 4-byte field with only 3 bytes left fails as a whole rather
// than being read in part.
bool VariableObject::readInt(TypeBase* type, const uint8_t* address, int32_t& value) const {
    if (!type || type->isVariableSize() || type->m_size == 0 || availableAt(address) < type->m_size) return false;
    value = at(address, type).getInt();
    return true;
}

int32_t VariableObject::currentOffset() const {
    return m_nField >= 0 && m_nField < static_cast<int>(m_offsets.size()) ? m_offsets[m_nField] : 0;
}

// ---------------------------------------------------------------------------
// Offsets and sizes

void VariableObject::calculateOffsets() {
    int count = m_pFields ? m_pFields->getFieldCount() : 0;
    // A full table has one entry more than there are fields. A shorter one, left by a listing that
    // has not reached the end, is dropped and built again.
    if (static_cast<int>(m_offsets.size()) == count + 1) return;
    m_offsets.clear();
    m_offsets.reserve(count + 1);
    // Union members all start at 0, so no table is built: getSize() then gives 0 and getOffset
    // gives -1.
    if (!m_pFields || m_pFields->hasFlag(ObjectFields::kUnionFields)) return;
    int64_t o = 0;
    for (int i = 0; i < count; ++i) {
        ClassFieldInfo* field = m_pFields->getField(i);
        if (field->m_offset != -1) o = field->m_offset;
        // The entry goes in before the field is measured, because getSize may look up earlier
        // entries and the last one through getArrayCount. For a 4-byte count holding 3 and an
        // array of 2-byte elements, the table becomes 0, 4, 10.
        m_offsets.push_back(static_cast<int32_t>(o));
        int32_t s = getSize(field->m_type, addressAt(m_pData, o));
        // An unknown size (-1) takes no room, so the next field starts at the same place unless it
        // has an explicit offset.
        if (s >= 0) o += s;
        if (o > INT32_MAX) o = INT32_MAX;
    }
    m_offsets.push_back(static_cast<int32_t>(o));
}

int32_t VariableObject::getSize() {
    calculateOffsets();
    return m_offsets.empty() ? 0 : m_offsets.back();
}

// An index equal to the field count is accepted and gives the end of the record.
int32_t VariableObject::getOffset(int field) {
    calculateOffsets();
    return field >= 0 && field < static_cast<int>(m_offsets.size()) ? m_offsets[field] : -1;
}

// The count field stands before the array, so its offset is already known;
// a count whose bytes are not there counts as 0.
int32_t VariableObject::getArrayCount(const TypeVarArray* type) {
    // While the table is being filled, only fields up to the current one have entries, so a count
    // field that lies later gives 0.
    int index = type->m_sizeIndex;
    if (!m_pFields || index < 0 || index >= static_cast<int>(m_offsets.size())) return 0;
    int32_t v = 0;
    if (!readInt(m_pFields->getFieldType(index), addressAt(m_pData, m_offsets[index]), v)) return 0;
    // While the table is being filled, the last entry is the offset of the array itself.
    int32_t lastOffset = m_offsets.empty() ? 0 : m_offsets.back();
    return type->applySizeOperation(v, lastOffset);
}

int32_t VariableObject::getArraySize(const TypeVarArray* type, const uint8_t* address) {
    int32_t n = getArrayCount(type);
    TypeBase* element = type->m_baseType;
    if (!element) return -1;
    if (!element->isVariableSize()) {
        // The product is made in 64 bits: 600,000,000 elements of 4 bytes do not fit 32 bits and
        // give -1. The size is the declared one, not cut to the bytes present, and a negative
        // count gives a negative size.
        int64_t size = static_cast<int64_t>(element->m_size) * n;
        return size > INT32_MAX || size < INT32_MIN ? -1 : static_cast<int32_t>(size);
    }
    // Elements of varying size must be walked one by one, since each start depends on the size
    // before it. The walk ends at the count, at the end of the bytes, or at an element of no or
    // unknown size, which would hold it in place.
    int64_t total = 0;
    for (int32_t i = 0; i < n && availableAt(addressAt(address, total)) > 0; ++i) {
        int32_t s = getSize(element, addressAt(address, total));
        if (s <= 0) break;
        total += s;
    }
    return saturateToInt(total);
}

TypeBase* VariableObject::getUnionType(const TypeUnion* type, const uint8_t* address) {
    int32_t selector = 0;
    bool known;
    // With -1 the selector is read at the union's own start, where the members begin too, so it
    // overlaps the chosen member's first bytes. Otherwise it comes from a field of the enclosing
    // record that already has an offset.
    if (type->m_selectorIndex == -1) {
        known = readInt(type->m_selectorType, address, selector);
    } else {
        int index = type->m_selectorIndex;
        known = m_pFields && index >= 0 && index < static_cast<int>(m_offsets.size()) &&
                readInt(m_pFields->getFieldType(index), addressAt(m_pData, m_offsets[index]), selector);
    }
    if (!known || !type->m_def) return nullptr;
    int member = type->getUnionIndex(selector);
    if (member < 0 || member >= type->m_def->getFieldCount()) return nullptr;
    return type->m_def->getFieldType(member);
}

// The size is that of the chosen member, not of the largest one. Measuring through a nested view
// counts the level, so a union that contains itself ends with -1.
int32_t VariableObject::getUnionSize(const TypeUnion* type, const uint8_t* address) {
    TypeBase* member = getUnionType(type, address);
    if (!member || m_nDepth >= kMaxDepth) return -1;
    return nested(type->m_def, address).getSize(member, address);
}

int32_t VariableObject::getSize(TypeBase* type, const uint8_t* address) {
    if (!type) return -1;
    if (!type->isVariableSize()) return static_cast<int32_t>(type->m_size);
    int64_t left = availableAt(address);
    if (isTypeOf(TypeCString::s_class, type)) {
        // Stops at the end of the bytes when no terminator lies within them.
        int64_t n = textLength(address, left);
        return saturateToInt(n < left ? n + 1 : n);
    }
    if (isTypeOf(TypeWString::s_class, type)) {
        // A unit is tested as two separate bytes, so neither alignment nor byte order matters.
        // With 5 bytes and no zero unit the result is 4: an odd last byte is left out.
        int64_t n = 0;
        while (n + 1 < left && (address[n] | address[n + 1]) != 0) n += 2;
        return saturateToInt(n + 1 < left ? n + 2 : n);
    }
    if (isTypeOf(TypeVarArray::s_class, type)) return getArraySize(static_cast<TypeVarArray*>(type), address);
    if (isTypeOf(TypePadding::s_class, type)) {
        int64_t m = static_cast<TypePadding*>(type)->m_padding;
        if (m <= 0) return -1;
        // Alignment is measured from m_pBase, not from the record's start. With m_padding 4, an
        // address 6 bytes past the base needs 2 filler bytes; at 8 bytes past it, the second
        // remainder turns 4 into 0.
        uintptr_t origin = reinterpret_cast<uintptr_t>(m_pBase);
        int64_t a = static_cast<int64_t>((reinterpret_cast<uintptr_t>(address) - origin) % static_cast<uint64_t>(m));
        return static_cast<int32_t>((m - a) % m);
    }
    if (isTypeOf(TypeVarSize::s_class, type)) return -1;
    // TypeUnion derives from TypeRecord, so it must be tested first; otherwise its members would
    // be laid out one after another.
    if (isTypeOf(TypeUnion::s_class, type)) return getUnionSize(static_cast<TypeUnion*>(type), address);
    if (isTypeOf(TypeRecord::s_class, type) && m_nDepth < kMaxDepth)
        return nested(static_cast<TypeRecord*>(type)->m_def, address).getSize();
    return -1;
}

// ---------------------------------------------------------------------------
// Listing: the offsets table fills as the fields are listed in order.

void VariableObject::initField(int i) {
    // The index is stored even when it is out of range; the null m_pType is what tells later calls
    // that there is no field.
    m_nField = i;
    ClassFieldInfo* field = m_pFields && i >= 0 && i < m_pFields->getFieldCount() ? m_pFields->getField(i) : nullptr;
    m_pType = field ? field->m_type : nullptr;
    if (!field) return;
    if (m_pFields->hasFlag(ObjectFields::kUnionFields)) {
        m_pValue = const_cast<uint8_t*>(m_pData);
        return;
    }
    // Field 0 seeds the table, and each measured field then adds the next start. Jumping past the
    // recorded entries builds the whole table instead.
    if (i == 0 && m_offsets.empty()) m_offsets.push_back(0);
    if (i >= static_cast<int>(m_offsets.size())) calculateOffsets();
    // An explicit place overrides where the previous field ended.
    if (field->m_offset != -1 && i == static_cast<int>(m_offsets.size()) - 1) m_offsets[i] = field->m_offset;
    m_pValue = const_cast<uint8_t*>(addressAt(m_pData, m_offsets[i]));
}

// For an unknown name only the type is cleared; m_nField and m_pValue keep their earlier values.
void VariableObject::initField(const String& name) {
    int i = m_pFields ? m_pFields->findFieldIndex(name) : -1;
    if (i >= 0)
        initField(i);
    else
        m_pType = nullptr;
}

// The first call for the last recorded field measures it and appends the next start. A size of -1
// is returned but recorded as a step of 0, so a second call returns 0.
int32_t VariableObject::getFieldSize() {
    if (endsAtCurrent(m_offsets, m_nField)) {
        int32_t s = getSize(m_pType, m_pValue);
        m_offsets.push_back(saturateToInt(static_cast<int64_t>(m_offsets[m_nField]) + (s > 0 ? s : 0)));
        return s;
    }
    // This is the distance to the next start, so it includes a gap before a field with an explicit
    // offset: starts at 0 and 8 give 8 even for a 4-byte field.
    if (m_nField >= 0 && m_nField + 1 < static_cast<int>(m_offsets.size()))
        return m_offsets[m_nField + 1] - m_offsets[m_nField];
    return getSize(m_pType, m_pValue);
}

// Does nothing when the next start is already recorded. The array listings use it to hand in the
// total they found while walking, which spares a second walk.
void VariableObject::initFieldSize(int32_t size) {
    if (endsAtCurrent(m_offsets, m_nField))
        m_offsets.push_back(saturateToInt(static_cast<int64_t>(m_offsets[m_nField]) + (size > 0 ? size : 0)));
}

SmartObject<Object> VariableObject::getFieldProp() {
    if (!m_pType || !m_pFields) return SmartObject<Object>();
    TypeBase* type = m_pType;
    if (isTypeOf(TypeCString::s_class, type) || isTypeOf(TypeWString::s_class, type) ||
        isTypeOf(TypePadding::s_class, type)) {
        // Called for its effect on m_offsets, not its result: without the new entry, the next
        // initField would have to build the whole table.
        getFieldSize();
        return toProp(m_pFields->getField(m_nField)->m_name);
    }
    if (isTypeOf(TypeVarArray::s_class, type)) return arrayProp(static_cast<TypeVarArray*>(type));
    if (isTypeOf(TypeVarSize::s_class, type)) return rangeProp(getFieldSize());
    if (isTypeOf(TypeUnion::s_class, type)) return unionProp(static_cast<TypeUnion*>(type));
    getFieldSize();
    return getProp();
}

// Calling this with rising indexes lets the table grow step by step; the result is empty for an
// index that is out of range.
SmartObject<Object> VariableObject::getProp(int i) {
    initField(i);
    return getFieldProp();
}

void VariableObject::appendProperties(VectorObject* list) {
    for (int i = 0; m_pFields && i < m_pFields->getFieldCount(); ++i) {
        SmartObject<Object> prop = getProp(i);
        if (prop) list->add(prop.get());
    }
}

SmartObject<Object> VariableObject::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    appendProperties(list.get());
    return list;
}

// The field's bytes as a range whose lines count from the record's start;
// at the end of outside bytes, the bytes that are there.
SmartObject<Object> VariableObject::rangeProp(int32_t size) {
    int64_t shown = size;
    if (shown > availableAt(m_pValue)) shown = availableAt(m_pValue);
    SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(m_pData, static_cast<uint32_t>(currentOffset()), saturateToInt(shown));
    range->m_name = m_pFields->getField(m_nField)->m_name;
    return range;
}

SmartObject<Object> VariableObject::arrayProp(const TypeVarArray* type) {
    int32_t count = getArrayCount(type);
    // An empty array shows no property but must still record its step of 0 so that the next field
    // finds its place.
    if (count == 0) {
        initFieldSize(0);
        return SmartObject<Object>();
    }
    TypeBase* element = type->m_baseType;
    // Records are tested before the general variable-size case because they may vary in size too,
    // and their elements need a nested view.
    if (isTypeOf(TypeRecord::s_class, element)) return recordElementsProp(type, count);
    if (element && element->isVariableSize()) return variableElementsProp(type, count);
    const String& name = m_pFields->getField(m_nField)->m_name;
    if (isTypeOf(TypeAsciiChar::s_class, element) || isTypeOf(TypeChar::s_class, element)) {
        // getFieldSize records the full declared size, and only the text shown is cut to the bytes
        // present. Later offsets therefore stay as declared; a negative size shows empty text.
        int64_t size = getFieldSize();
        if (size > availableAt(m_pValue)) size = availableAt(m_pValue);
        if (size < 0) size = 0;
        String text;
        if (isTypeOf(TypeAsciiChar::s_class, element))
            text = String(reinterpret_cast<const char*>(m_pValue), saturateToInt(size));
        else
            text = DataValue::wideText(m_pValue, size);
        return SmartObject<Object>(makeObject<ObjectPropString>(name, text));
    }
    return rangeProp(getFieldSize());
}

// Each element is a record: one with a single field shows that field, any
// other is a node listing the element's fields when opened.
SmartObject<Object> VariableObject::recordElementsProp(const TypeVarArray* type, int32_t count) {
    ObjectFields* def = static_cast<TypeRecord*>(type->m_baseType)->m_def;
    SmartObject<ObjectVector> list =
        makeObject<ObjectVector>(m_pFields->getField(m_nField)->m_name);
    const uint8_t* q = m_pValue;
    int64_t total = 0;
    // A missing definition or too deep a nesting gives an empty list and a recorded step of 0.
    for (int32_t i = 0; def && i < count && m_nDepth < kMaxDepth && availableAt(q) > 0; ++i) {
        VariableObject element = nested(def, q);
        if (def->getFieldCount() == 1) {
            // Listing the single field also fills the element's own table, so the getSize call
            // below can normally just read it.
            SmartObject<Object> prop = element.getProp(0);
            if (prop && ObjectVector::s_class.isKindOf(prop.get())) {
                ObjectVector* vector = static_cast<ObjectVector*>(prop.get());
                vector->m_name = String("[") + String::valueOf(i) + String("] = ") + vector->m_name;
            }
            if (prop) list->addObject(prop.get());
        } else {
            SmartObject<ObjectProperties> node = makeObject<ObjectProperties>(def, q);
            // The node reads its fields later, apart from this view, so it needs the same byte
            // order and, when the bytes are bounded, the same base and length.
            node->m_bSwap = m_bSwap;
            if (m_pEnd) node->setBounds(m_pBase, m_pEnd - m_pBase);
            list->addObject(node.get());
        }
        // The size is needed even for a node that is not yet opened, because it gives the next
        // element's start: sizes 6 and 10 put the second element at 6 and record a step of 16.
        int32_t size = element.getSize();
        if (size <= 0) break;
        q = addressAt(q, size);
        total += size;
    }
    initFieldSize(saturateToInt(total));
    return list;
}

// Each element is named by its index and added before it is measured, so one of unknown size still
// appears, as the last in the list. Sizes come from this view, not a nested one, so counts and
// selectors are looked up in this record's table.
SmartObject<Object> VariableObject::variableElementsProp(const TypeVarArray* type, int32_t count) {
    TypeBase* element = type->m_baseType;
    SmartObject<ObjectVector> list =
        makeObject<ObjectVector>(m_pFields->getField(m_nField)->m_name);
    const uint8_t* q = m_pValue;
    int64_t total = 0;
    for (int32_t i = 0; i < count && availableAt(q) > 0; ++i) {
        SmartObject<Object> prop = at(q, element).toProp(String::valueOf(i));
        if (prop) list->addObject(prop.get());
        int32_t size = getSize(element, q);
        if (size <= 0) break;
        q = addressAt(q, size);
        total += size;
    }
    initFieldSize(saturateToInt(total));
    return list;
}

// The chosen member, shown under its type's name.
SmartObject<Object> VariableObject::unionProp(const TypeUnion* type) {
    TypeBase* member = getUnionType(type, m_pValue);
    // The step is recorded before the test for a member, so a union whose selector picks nothing
    // still lets the next field be placed, at the same offset.
    getFieldSize();
    if (!member) return SmartObject<Object>();
    return at(m_pValue, member).toProp(member->toString());
}

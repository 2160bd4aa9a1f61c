#include "reflect/VariableObject.h"

#include "reflect/DataValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"

namespace {

// Records nested deeper than this are taken as a declaration that refers to
// itself; their size is not known.
constexpr int kMaxDepth = 64;

// Offsets come from the bytes and may point anywhere; they are formed as
// plain addresses and only ever compared before a read.
const uint8_t* advance(const uint8_t* address, int64_t offset) {
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(address) + static_cast<uintptr_t>(offset));
}

bool isKind(ClassHelper& cls, const TypeBase* type) { return type && cls.isKindOf(static_cast<const Object*>(type)); }

}  // namespace

VariableObject::VariableObject(ObjectFields* fields, const uint8_t* data, const uint8_t* base, int64_t length)
    : m_bSwap(false), m_pFields(fields), m_pData(data), m_pBase(base), m_pEnd(advance(base, length > 0 ? length : 0)),
      m_nDepth(0) {}

int64_t VariableObject::available(const uint8_t* address) const {
    if (address < m_pBase || address >= m_pEnd) return 0;
    return m_pEnd - address;
}

bool VariableObject::readInt(TypeBase* type, const uint8_t* address, int32_t& value) const {
    if (!type || type->isVariableSize() || type->m_size == 0 || available(address) < type->m_size) return false;
    DataValue v(const_cast<uint8_t*>(address), type);
    v.m_bSwap = m_bSwap;
    value = v.getInt();
    return true;
}

void VariableObject::calculateOffsets() {
    int count = m_pFields ? m_pFields->getFieldCount() : 0;
    if (static_cast<int>(m_offsets.size()) == count + 1) return;
    m_offsets.clear();
    m_offsets.reserve(count + 1);
    if (!m_pFields || (m_pFields->m_flags & ObjectFields::kUnionFields)) return;
    int64_t o = 0;
    for (int i = 0; i < count; ++i) {
        ClassFieldInfo* field = m_pFields->getField(i);
        if (field->m_offset != -1) o = field->m_offset;
        m_offsets.push_back(static_cast<int32_t>(o));
        int32_t s = getSize(field->m_type, advance(m_pData, o));
        if (s >= 0) o += s;
        if (o > INT32_MAX) o = INT32_MAX;
    }
    m_offsets.push_back(static_cast<int32_t>(o));
}

int32_t VariableObject::getSize() {
    calculateOffsets();
    return m_offsets.empty() ? 0 : m_offsets.back();
}

int32_t VariableObject::getOffset(int field) {
    calculateOffsets();
    return field >= 0 && field < static_cast<int>(m_offsets.size()) ? m_offsets[field] : -1;
}

// The count field stands before the array, so its offset is already known;
// a count whose bytes are not there counts as 0.
int32_t VariableObject::getArrayCount(const TypeVarArray* type) {
    int index = type->m_sizeIndex;
    if (!m_pFields || index < 0 || index >= static_cast<int>(m_offsets.size())) return 0;
    int32_t v = 0;
    if (!readInt(m_pFields->getFieldType(index), advance(m_pData, m_offsets[index]), v)) return 0;
    int32_t lastOffset = m_offsets.empty() ? 0 : m_offsets.back();
    return type->applySizeOperation(v, lastOffset);
}

int32_t VariableObject::getArraySize(const TypeVarArray* type, const uint8_t* address) {
    int32_t n = getArrayCount(type);
    TypeBase* element = type->m_baseType;
    if (!element) return -1;
    if (!element->isVariableSize()) {
        int64_t size = static_cast<int64_t>(element->m_size) * n;
        return size > INT32_MAX || size < INT32_MIN ? -1 : static_cast<int32_t>(size);
    }
    int64_t total = 0;
    for (int32_t i = 0; i < n && available(advance(address, total)) > 0; ++i) {
        int32_t s = getSize(element, advance(address, total));
        if (s <= 0) break;
        total += s;
    }
    return static_cast<int32_t>(total);
}

TypeBase* VariableObject::getUnionType(const TypeUnion* type, const uint8_t* address) {
    int32_t selector = 0;
    bool known;
    if (type->m_selectorIndex == -1) {
        known = readInt(type->m_selectorType, address, selector);
    } else {
        int index = type->m_selectorIndex;
        known = m_pFields && index >= 0 && index < static_cast<int>(m_offsets.size()) &&
                readInt(m_pFields->getFieldType(index), advance(m_pData, m_offsets[index]), selector);
    }
    if (!known || !type->m_def) return nullptr;
    int member = type->getUnionIndex(selector);
    if (member < 0 || member >= type->m_def->getFieldCount()) return nullptr;
    return type->m_def->getFieldType(member);
}

int32_t VariableObject::getUnionSize(const TypeUnion* type, const uint8_t* address) {
    TypeBase* member = getUnionType(type, address);
    if (!member) return -1;
    VariableObject inner(type->m_def, address, m_pBase, m_pEnd - m_pBase);
    inner.m_bSwap = m_bSwap;
    inner.m_nDepth = m_nDepth + 1;
    return m_nDepth < kMaxDepth ? inner.getSize(member, address) : -1;
}

int32_t VariableObject::getSize(TypeBase* type, const uint8_t* address) {
    if (!type) return -1;
    if (!type->isVariableSize()) return static_cast<int32_t>(type->m_size);
    int64_t left = available(address);
    if (isKind(TypeCString::s_class, type)) {
        // Stops at the end of the bytes when no terminator lies within them.
        int64_t n = 0;
        while (n < left && address[n] != 0) ++n;
        return static_cast<int32_t>(n < left ? n + 1 : n);
    }
    if (isKind(TypeWString::s_class, type)) {
        int64_t n = 0;
        while (n + 1 < left && (address[n] | address[n + 1]) != 0) n += 2;
        return static_cast<int32_t>(n + 1 < left ? n + 2 : n);
    }
    if (isKind(TypeVarArray::s_class, type)) return getArraySize(static_cast<TypeVarArray*>(type), address);
    if (isKind(TypePadding::s_class, type)) {
        int32_t m = static_cast<TypePadding*>(type)->m_padding;
        if (m <= 0) return -1;
        int64_t a = static_cast<int64_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_pBase));
        return static_cast<int32_t>(((m - a % m) % m + m) % m);
    }
    if (isKind(TypeVarSize::s_class, type)) return -1;
    if (isKind(TypeUnion::s_class, type)) return getUnionSize(static_cast<TypeUnion*>(type), address);
    if (isKind(TypeRecord::s_class, type) && m_nDepth < kMaxDepth) {
        VariableObject inner(static_cast<TypeRecord*>(type)->m_def, address, m_pBase, m_pEnd - m_pBase);
        inner.m_bSwap = m_bSwap;
        inner.m_nDepth = m_nDepth + 1;
        return inner.getSize();
    }
    return -1;
}

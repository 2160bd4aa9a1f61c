#include "reflect/DataValue.h"

#include <cstring>

#include "lang/Number.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeMethods.h"

namespace {

void reverse(uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n / 2; ++i) {
        uint8_t b = bytes[i];
        bytes[i] = bytes[n - 1 - i];
        bytes[n - 1 - i] = b;
    }
}

template <class T>
T load(const uint8_t* p, bool swap) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof(T));
    if (swap)
        reverse(bytes, sizeof(T));
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

template <class T>
void store(uint8_t* p, T v, bool swap) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    if (swap)
        reverse(bytes, sizeof(T));
    std::memcpy(p, bytes, sizeof(T));
}

bool is(ClassHelper& cls, TypeBase* type) { return cls.isKindOf(static_cast<Object*>(type)); }

}  // namespace

int32_t DataValue::getInt() const {
    if (!m_pType || !m_pValue || !is(TypeNumber::s_class, m_pType)) return -1;
    if (is(TypeDword::s_class, m_pType)) return static_cast<int32_t>(load<uint32_t>(m_pValue, m_bSwap));
    if (is(TypeWord::s_class, m_pType)) return load<uint16_t>(m_pValue, m_bSwap);
    if (is(TypeByte::s_class, m_pType)) return *m_pValue;
    if (is(TypeInteger::s_class, m_pType)) return load<int32_t>(m_pValue, m_bSwap);
    if (is(TypeShort::s_class, m_pType)) return load<int16_t>(m_pValue, m_bSwap);
    if (is(TypeTiny::s_class, m_pType)) return static_cast<int8_t>(*m_pValue);
    if (is(TypeLong::s_class, m_pType)) return static_cast<int32_t>(load<int64_t>(m_pValue, m_bSwap));
    return -1;
}

int64_t DataValue::getLong() const {
    if (!m_pType || !m_pValue || !is(TypeLong::s_class, m_pType)) return -1;
    return load<int64_t>(m_pValue, m_bSwap);
}

void* DataValue::getReference() const {
    if (!m_pType || !m_pValue || !is(TypeReference::s_class, m_pType)) return nullptr;
    return load<void*>(m_pValue, false);
}

Object* DataValue::getObject() const {
    if (!m_pType || !m_pValue) return nullptr;
    bool object = is(TypeVector::s_class, m_pType) || is(TypeList::s_class, m_pType) ||
                  (is(TypeObject::s_class, m_pType) && static_cast<TypeObject*>(m_pType)->isObject());
    return object ? load<Object*>(m_pValue, false) : nullptr;
}

Date* DataValue::getDate() const {
    if (!m_pType || !m_pValue) return nullptr;
    if (!is(TypeTime::s_class, m_pType) && !is(TypeDate::s_class, m_pType)) return nullptr;
    return load<Date*>(m_pValue, false);
}

String DataValue::getString() const {
    if (!m_pType || !m_pType->m_methods || !m_pValue) return String("...");
    String text = m_pType->m_methods->toString(m_pValue);
    return text.isEmpty() ? String("null") : text;
}

void DataValue::setInt(int32_t v) {
    if (!m_pType || !m_pValue || !is(TypeNumber::s_class, m_pType)) return;
    if (is(TypeDword::s_class, m_pType) || is(TypeInteger::s_class, m_pType))
        store<uint32_t>(m_pValue, static_cast<uint32_t>(v), m_bSwap);
    else if (is(TypeWord::s_class, m_pType) || is(TypeShort::s_class, m_pType))
        store<uint16_t>(m_pValue, static_cast<uint16_t>(v), m_bSwap);
    else if (is(TypeByte::s_class, m_pType) || is(TypeTiny::s_class, m_pType))
        *m_pValue = static_cast<uint8_t>(v);
    else if (is(TypeLong::s_class, m_pType))
        store<int64_t>(m_pValue, v, m_bSwap);
}

void DataValue::setString(const String& text) {
    if (m_pType && m_pValue && is(TypeString::s_class, m_pType)) *reinterpret_cast<String*>(m_pValue) = text;
}

void DataValue::setNull() {
    if (!m_pType || !m_pValue) return;
    if (is(TypeNumber::s_class, m_pType))
        setInt(0);
    else if (m_pType->m_methods)
        m_pType->m_methods->construct(m_pValue);
}

void DataValue::parseString(const String& text) {
    if (!m_pType || !m_pValue || !is(TypeBasic::s_class, m_pType)) return;
    if (is(TypeDword::s_class, m_pType) || is(TypeInteger::s_class, m_pType))
        store<int32_t>(m_pValue, Integer::valueOf(text), m_bSwap);
    else if (is(TypeWord::s_class, m_pType) || is(TypeShort::s_class, m_pType))
        store<int16_t>(m_pValue, Short::valueOf(text), m_bSwap);
    else if (is(TypeByte::s_class, m_pType) || is(TypeTiny::s_class, m_pType))
        *m_pValue = Byte::valueOf(text);
    else if (is(TypeFlags::s_class, m_pType)) {
        DataValue stored(m_pValue, static_cast<TypeFlags*>(m_pType)->m_flagsType);
        stored.m_bSwap = m_bSwap;
        if (stored.m_pType) stored.parseString(text);
    } else if (is(TypeLong::s_class, m_pType))
        store<int64_t>(m_pValue, Long::valueOf(text), m_bSwap);
    else if (is(TypeFloat::s_class, m_pType))
        store<float>(m_pValue, Float::valueOf(text), m_bSwap);
    else if (is(TypeDouble::s_class, m_pType))
        store<double>(m_pValue, Double::valueOf(text), m_bSwap);
    else if (is(TypeString::s_class, m_pType))
        *reinterpret_cast<String*>(m_pValue) = text;
    else if (is(TypeBoolean::s_class, m_pType))
        *m_pValue = Boolean::valueOf(text) ? 1 : 0;
}

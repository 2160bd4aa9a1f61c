// A view of one value in memory: its bytes, the type that describes them
// and whether multi-byte numbers are stored byte-reversed (big-endian data).
//
// A value either lies in this process's own objects, where pointers and
// strings may be followed, or inside outside bytes (a file being shown),
// given by their bounds. Over outside bytes nothing is read past the end
// and nothing stored in the bytes is taken for an address.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "lang/String.h"

class Date;
class TypeBase;

class LARKOBJ_API DataValue {
public:
    DataValue() : m_pValue(nullptr), m_pType(nullptr), m_bSwap(false), m_pBase(nullptr), m_pEnd(nullptr) {}
    DataValue(void* value, TypeBase* type)
        : m_pValue(static_cast<uint8_t*>(value)), m_pType(type), m_bSwap(false), m_pBase(nullptr), m_pEnd(nullptr) {}
    DataValue(const void* value, TypeBase* type, bool swap)
        : m_pValue(static_cast<uint8_t*>(const_cast<void*>(value))), m_pType(type), m_bSwap(swap), m_pBase(nullptr),
          m_pEnd(nullptr) {}

    // The value lies in the outside bytes [base, end).
    void setBounds(const uint8_t* base, const uint8_t* end) {
        m_pBase = base;
        m_pEnd = end;
    }
    // The same for the byte array [base, base + length); an array without
    // an address is empty.
    void setByteArray(const void* base, int64_t length);
    // Takes the byte order and bounds of another value in the same bytes.
    void shareBytes(const DataValue& other) {
        m_bSwap = other.m_bSwap;
        setBounds(other.m_pBase, other.m_pEnd);
    }
    // Another value in the same bytes, with their byte order and bounds.
    DataValue at(const void* value, TypeBase* type) const;
    bool isBounded() const { return m_pEnd != nullptr; }
    // Bytes readable from the value, or from an address, on (unlimited in
    // memory; none outside the bytes).
    int64_t available() const { return availableAt(m_pValue); }
    int64_t availableAt(const void* address) const;
    // The address offset bytes on from an address in the bytes. Over outside
    // bytes the offset is checked against them before any pointer is made:
    // one that leaves them gives null, where nothing is readable.
    const uint8_t* addressAt(const void* from, int64_t offset) const;

    // -1 for a type that is not one of the integer kinds, or whose bytes
    // are not all there.
    int32_t getInt() const;
    int64_t getLong() const;
    void* getReference() const;
    Object* getObject() const;  // no reference added
    Date* getDate() const;      // no reference added
    // Through the type's method set: "..." without one, "null" for no text.
    String getString() const;

    void setInt(int32_t v);
    void setString(const String& text);
    // Copies a value of the same type through the method set.
    void setValue(TypeBase* type, const void* source);
    // Sets a number to 0, anything else to its constructed state.
    void setNull();
    // Number parsers may throw; the value is then unchanged.
    void parseString(const String& text);

    // The value boxed as a plain object.
    SmartObject<Object> toObject() const;
    // The value as a property object under the name, or null.
    SmartObject<Object> toProp(const String& name) const;

    // Declared for callers that convert values generically; nothing here
    // stores or converts through them.
    double getDouble() const { return 0.0; }
    void setLong(int64_t) {}
    void setDouble(double) {}
    void setDate(Date*) {}
    void setObject(Object*) {}
    void setReference(void*) {}
    void fromObject(Object*) {}

    // 16-bit text in machine order up to a zero character or the byte
    // limit, as 8-bit text.
    static String wideText(const uint8_t* p, int64_t limitBytes);
    // Bytes of 8-bit text before its zero byte, at most limit of them.
    static int64_t textLength(const uint8_t* p, int64_t limit);

    uint8_t* m_pValue;  // not owned
    TypeBase* m_pType;  // not owned
    uint8_t m_bSwap;
    const uint8_t* m_pBase;  // outside bytes: their start, where padding aligns
    const uint8_t* m_pEnd;   // outside bytes: their end; null in memory

private:
    bool hasBytes(int64_t n) const { return n >= 0 && available() >= n; }
    // A value of the type's size can be read (and, over outside bytes, is a
    // plain number rather than something holding addresses).
    bool canReadPlain() const;
    SmartObject<Object> fallback(const String& name) const;
    SmartObject<Object> fixedTextProp(const String& name) const;
    SmartObject<Object> numberProp(const String& name) const;
    SmartObject<Object> flagsProp(const String& name) const;
    SmartObject<Object> filetimeProp(const String& name) const;
    SmartObject<Object> basicProp(const String& name) const;
    SmartObject<Object> referenceProp(const String& name) const;
    SmartObject<Object> addressProp(const String& name) const;
    SmartObject<Object> recordProp(const String& name) const;
    SmartObject<Object> pointerProp(const String& name) const;
    SmartObject<Object> variableProp(const String& name) const;
    SmartObject<Object> arrayProp(const String& name) const;
    SmartObject<Object> recordArrayProp(const String& name) const;
    SmartObject<Object> referenceObject() const;
};

// A view of one value in memory: its bytes, the type that describes them
// and whether multi-byte numbers are stored byte-reversed (big-endian data).
#pragma once

#include <cstdint>

#include "lang/String.h"

class Date;
class Object;
class TypeBase;

class LARKOBJ_API DataValue {
public:
    DataValue() : m_pValue(nullptr), m_pType(nullptr), m_bSwap(false) {}
    DataValue(void* value, TypeBase* type) : m_pValue(static_cast<uint8_t*>(value)), m_pType(type), m_bSwap(false) {}

    // -1 for a type that is not one of the integer kinds.
    int32_t getInt() const;
    int64_t getLong() const;
    void* getReference() const;
    Object* getObject() const;  // no reference added
    Date* getDate() const;      // no reference added
    // Through the type's method set: "..." without one, "null" for no text.
    String getString() const;

    void setInt(int32_t v);
    void setString(const String& text);
    // Sets a number to 0, anything else to its constructed state.
    void setNull();
    // Number parsers may throw; the value is then unchanged.
    void parseString(const String& text);

    // Declared for callers that convert values generically; nothing here
    // stores or converts through them.
    double getDouble() const { return 0.0; }

    uint8_t* m_pValue;   // not owned
    TypeBase* m_pType;   // not owned
    uint8_t m_bSwap;
};

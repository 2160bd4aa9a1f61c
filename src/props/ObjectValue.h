// The leaves of the property-object tree: objects that only have a text.
// A property list is a column of such leaves; record views make them from
// field values, and binary views show bytes through the hex-dump helpers.
#pragma once

#include "reflect/DataObject.h"

class Date;
class StringBuffer;

class LARKOBJ_API ObjectValue : public DataObject {
    LARK_DECLARE_CLASS(ObjectValue)
public:
    ObjectValue() {}
};

// One text, shown as it is.
class LARKOBJ_API ObjectString : public ObjectValue {
    LARK_DECLARE_DATA_OBJECT(ObjectString)
public:
    ObjectString() {}
    explicit ObjectString(const String& text) : m_string(text) {}

    String toString() const override { return m_string; }
    void append(const String& text) { m_string += text; }

    String m_string;
};

// A text shown as a quoted literal with its line breaks and tabs escaped.
class LARKOBJ_API ObjectStringLiteral : public ObjectString {
    LARK_DECLARE_CLASS(ObjectStringLiteral)
public:
    ObjectStringLiteral() {}
    explicit ObjectStringLiteral(const String& text) : ObjectString(text) {}

    String toString() const override;
};

// An address, shown as "0x" and eight upper-case digits; not followed.
class LARKOBJ_API ObjectReference : public ObjectValue {
    LARK_DECLARE_DATA_OBJECT(ObjectReference)
public:
    ObjectReference() : m_p(nullptr) {}
    explicit ObjectReference(void* p) : m_p(p) {}

    String toString() const override;
    void* toPointer() const { return m_p; }

    static String toString(const void* p);

    void* m_p;  // not owned
};

// A short run of bytes shown as one hex-dump line (at most 32 bytes).
class LARKOBJ_API ObjectBinary : public ObjectValue {
    LARK_DECLARE_DATA_OBJECT(ObjectBinary)
public:
    ObjectBinary() : m_size(0), m_p(nullptr) {}
    ObjectBinary(const void* p, int32_t size) : m_size(size), m_p(static_cast<uint8_t*>(const_cast<void*>(p))) {}

    String toString() const override;
    int32_t size() const { return m_size; }
    uint8_t* toPointer() const { return m_p; }

    // Appends one hex-dump line: the offset column (unless offset is -1),
    // the bytes in hexadecimal, then the printable ones as characters.
    static void format(StringBuffer& buffer, const uint8_t* p, int32_t offset, int32_t size);
    // One line of at most 32 bytes.
    static String toString(const uint8_t* p, int32_t offset, int32_t size);

    int32_t m_size;
    uint8_t* m_p;  // not owned
};

// A hex-dump line with its offset in front.
class LARKOBJ_API ObjectBinaryWithOffset : public ObjectBinary {
    LARK_DECLARE_DATA_OBJECT(ObjectBinaryWithOffset)
public:
    ObjectBinaryWithOffset() : m_offset(0) {}
    ObjectBinaryWithOffset(const void* base, int32_t offset, int32_t size)
        : ObjectBinary(static_cast<const uint8_t*>(base) + offset, size), m_offset(offset) {}

    String toString() const override;

    int32_t m_offset;
};

// A named property: "name = value".
class LARKOBJ_API ObjectProp : public ObjectValue {
    LARK_DECLARE_DATA_OBJECT(ObjectProp)
public:
    ObjectProp() {}
    explicit ObjectProp(const String& name) : m_name(name) {}

    String m_name;
};

class LARKOBJ_API ObjectPropString : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropString)
public:
    ObjectPropString() {}
    ObjectPropString(const String& name, const String& value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    String m_value;
};

// Shown in hexadecimal: "Flags = 0xff".
class LARKOBJ_API ObjectPropDword : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropDword)
public:
    ObjectPropDword() : m_value(0) {}
    ObjectPropDword(const String& name, uint32_t value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    uint32_t m_value;
};

class LARKOBJ_API ObjectPropInt : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropInt)
public:
    ObjectPropInt() : m_value(0) {}
    ObjectPropInt(const String& name, int32_t value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    int32_t m_value;
};

class LARKOBJ_API ObjectPropLong : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropLong)
public:
    ObjectPropLong() : m_value(0) {}
    ObjectPropLong(const String& name, int64_t value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    int64_t m_value;
};

class LARKOBJ_API ObjectPropFloat : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropFloat)
public:
    ObjectPropFloat() : m_value(0) {}
    ObjectPropFloat(const String& name, float value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    float m_value;
};

class LARKOBJ_API ObjectPropDouble : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropDouble)
public:
    ObjectPropDouble() : m_value(0) {}
    ObjectPropDouble(const String& name, double value) : ObjectProp(name), m_value(value) {}
    String toString() const override;

    double m_value;
};

// Holds one reference to its date, which may be null.
class LARKOBJ_API ObjectPropDate : public ObjectProp {
    LARK_DECLARE_DATA_OBJECT(ObjectPropDate)
public:
    ObjectPropDate() : m_value(nullptr) {}
    ObjectPropDate(const String& name, Date* value);
    ~ObjectPropDate() override;
    String toString() const override;

    Date* m_value;
};

// The number wrappers: one primitive value boxed as a counted Object, and
// the system's conversions between numbers and text. Parsing is lenient:
// an empty or non-numeric text gives 0, and only Short::valueOf and
// Float::valueOf reject a value (out of range).
//
// Each wrapper has a value comparison equals (const Object *) beside the
// virtual equals slot, which stays Object's identity test: the library's
// own calls (collections, archives) go through the slot and so compare
// identities. The value comparison is a non-const member, and the slot is
// brought in beside it, so a call on a const wrapper or through Object
// reaches the slot and a call on a wrapper the value comparison.
#pragma once

#include <cfloat>
#include <cstdint>

#include "core/Class.h"

// A 64-bit count or offset brought into 32 bits, saturating at the limits.
inline int32_t saturateToInt(int64_t n) {
    return n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n));
}

class LARKOBJ_API Boolean : public ObjectRefCount {
    LARK_DECLARE_CLASS(Boolean)
public:
    Boolean() : m_value(false) {}
    Boolean(bool value) : m_value(value) {}
    Boolean& operator=(bool value) { m_value = value; return *this; }
    operator bool() const { return m_value; }
    bool booleanValue() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    static bool valueOf(const String& s);
    static String toString(bool b);

private:
    bool m_value;
};

class LARKOBJ_API Number : public ObjectRefCount {
    LARK_DECLARE_CLASS(Number)
public:
    Number() {}
};

class LARKOBJ_API Byte : public Number {
    LARK_DECLARE_CLASS(Byte)
public:
    static constexpr unsigned char MIN_VALUE = 0;
    static constexpr unsigned char MAX_VALUE = 255;

    Byte() : m_value(0) {}
    Byte(unsigned char value) : m_value(value) {}
    Byte& operator=(unsigned char value) { m_value = value; return *this; }
    operator unsigned char() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    // The code of the text's first character, not a parsed number.
    static unsigned char valueOf(const String& s);
    static String toString(unsigned char b);

private:
    unsigned char m_value;
};

class LARKOBJ_API Short : public Number {
    LARK_DECLARE_CLASS(Short)
public:
    static constexpr short MIN_VALUE = -32768;
    static constexpr short MAX_VALUE = 32767;

    Short() : m_value(0) {}
    Short(short value) : m_value(value) {}
    Short& operator=(short value) { m_value = value; return *this; }
    operator short() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    // Throws a plain Throwable "short parse error" when out of range.
    static short valueOf(const String& s);
    static String toString(short v);

private:
    short m_value;
};

class LARKOBJ_API Integer : public Number {
    LARK_DECLARE_CLASS(Integer)
public:
    static constexpr int32_t MIN_VALUE = INT32_MIN;
    static constexpr int32_t MAX_VALUE = INT32_MAX;
    static const char digits[];

    Integer() : m_value(0) {}
    Integer(int32_t value) : m_value(value) {}
    Integer& operator=(int32_t value) { m_value = value; return *this; }
    operator int32_t() const { return m_value; }

    int32_t intValue() const { return m_value; }
    int32_t longValue() const { return m_value; }
    short shortValue() const { return static_cast<short>(m_value); }
    unsigned char byteValue() const { return static_cast<unsigned char>(m_value); }
    float floatValue() const { return static_cast<float>(m_value); }
    double doubleValue() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    // strtol rules with 32-bit saturation; a text without digits gives 0.
    static int32_t parseInt(const String& s);
    static int32_t parseInt(const String& s, int radix);
    static int32_t valueOf(const String& s) { return parseInt(s); }
    static int32_t valueOf(const String& s, int radix) { return parseInt(s, radix); }

    static String toString(int32_t v);
    static String toString(int32_t v, int radix);
    static String toHexString(uint32_t v);
    static String toOctalString(uint32_t v);
    static String toBinaryString(uint32_t v);

private:
    static String toUnsignedString(uint32_t v, int shift);

    int32_t m_value;
};

class LARKOBJ_API Long : public Number {
    LARK_DECLARE_CLASS(Long)
public:
    // The 32-bit limits held in 64-bit fields: type descriptions take the
    // range of "long" from them.
    static constexpr int64_t MIN_VALUE = INT32_MIN;
    static constexpr int64_t MAX_VALUE = INT32_MAX;

    Long() : m_value(0) {}
    Long(const int64_t& value) : m_value(value) {}
    Long& operator=(int64_t value) { m_value = value; return *this; }
    operator int64_t() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    static int64_t valueOf(const String& s);
    static String toString(int64_t v);

private:
    int64_t m_value;
};

class LARKOBJ_API Float : public Number {
    LARK_DECLARE_CLASS(Float)
public:
    // Minus and plus the largest finite float.
    static constexpr float MIN_VALUE = -FLT_MAX;
    static constexpr float MAX_VALUE = FLT_MAX;

    Float() : m_value(0.0f) {}
    Float(float value) : m_value(value) {}
    Float& operator=(float value) { m_value = value; return *this; }
    operator float() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    // Throws a plain Throwable "float parse error" when out of range.
    static float valueOf(const String& s);
    static String toString(float v);

private:
    float m_value;
};

class LARKOBJ_API Double : public Number {
    LARK_DECLARE_CLASS(Double)
public:
    static constexpr double MIN_VALUE = -DBL_MAX;
    static constexpr double MAX_VALUE = DBL_MAX;

    Double() : m_value(0.0) {}
    Double(const double& value) : m_value(value) {}
    Double& operator=(double value) { m_value = value; return *this; }
    operator double() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    using Object::equals;
    bool equals(const Object* other);

    static double valueOf(const String& s);
    // Eight significant digits in the C runtime's _gcvt form.
    static String toString(double v);
    // The same text written into out (64 bytes always suffice); its length.
    static int toText(double v, char* out, size_t size);

private:
    double m_value;
};

// Registers Boolean, Number, Integer, Byte, Short, Long, Float, Double and
// Character, in this order.
LARKOBJ_API void registerNumberClasses();

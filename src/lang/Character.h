// Character classes: AsciiChar classifies 8-bit characters by a table of
// flags; Character is the boxed 16-bit character with the Unicode 2.0
// classification and case mapping.
#pragma once

#include "core/Class.h"

// An 8-bit character. It has no class descriptor of its own.
class LARKOBJ_API AsciiChar : public ObjectRefCount {
public:
    enum {
        LETTER = 0x01,
        DIGIT = 0x02,
        PUNCTUATION = 0x04,
        LAYOUT = 0x08,      // backspace to carriage return
        CONTROL = 0x10,
        HIGH = 0x20,        // not ASCII
        WHITESPACE = 0x40,  // blank, backspace, tab, vertical tab, form feed
        PRINTABLE = 0x0F,
    };
    static const unsigned char s_chars[256];

    AsciiChar() : m_char(0) {}
    AsciiChar(char c) : m_char(c) {}
    String toString() const override;

    static bool isLetter(char c) { return hasFlags(c, LETTER); }
    static bool isDigit(char c) { return hasFlags(c, DIGIT); }
    static bool isWhiteSpace(char c) { return hasFlags(c, WHITESPACE); }
    static bool isControl(char c) { return hasFlags(c, CONTROL); }
    static bool isLetterOrDigit(char c) { return hasFlags(c, LETTER | DIGIT); }
    static bool isPrintable(char c) { return hasFlags(c, PRINTABLE); }
    static char toUpperCase(char c) { return asciiToUpper(c); }
    static char toLowerCase(char c) { return asciiToLower(c); }

    // The C locale's conversions; a unit above 255 cannot be converted and
    // gives '?'.
    static char convert(char16_t c);
    static char16_t convert(char c);

private:
    static bool hasFlags(char c, int flags) { return (s_chars[static_cast<unsigned char>(c)] & flags) != 0; }

    char m_char;
};

class LARKOBJ_API Character : public ObjectRefCount {
    LARK_DECLARE_CLASS(Character)
public:
    enum CHARTYPE {
        Mn, Mc, Me, Nd, Nl, No, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn,
        Lu, Ll, Lt, Lm, Lo, Pc, Pd, Ps, Pe, Po, Sm, Sc, Sk, So,
    };
    static constexpr char16_t MIN_VALUE = 0;
    static constexpr char16_t MAX_VALUE = 0xFFFF;
    static constexpr int MIN_RADIX = 2;
    static constexpr int MAX_RADIX = 36;

    Character() : m_value(0) {}
    Character(char16_t value) : m_value(value) {}
    char16_t charValue() const { return m_value; }

    int32_t hashCode() const override;
    String toString() const override;
    void serialize(Archive& ar) override;
    // By value; non-const so that the virtual identity test stays Object's,
    // which is brought in beside it.
    using Object::equals;
    bool equals(const Object* other);

    static bool isDefined(char16_t c);
    static bool isLetter(char16_t c);
    static bool isDigit(char16_t c);
    static bool isLetterOrDigit(char16_t c);
    static bool isLowerCase(char16_t c);
    static bool isUpperCase(char16_t c);
    static bool isTitleCase(char16_t c);
    static bool isUnicodeIdentifierStart(char16_t c);
    static bool isUnicodeIdentifierPart(char16_t c);
    static bool isJavaIdentifierStart(char16_t c);
    static bool isJavaIdentifierPart(char16_t c);
    static bool isSpaceChar(char16_t c);
    static bool isWhitespace(char16_t c);
    static bool isISOControl(char16_t c);
    static bool isIdentifierIgnorable(char16_t c);
    static char16_t toUpperCase(char16_t c);
    static char16_t toLowerCase(char16_t c);
    static char16_t toTitleCase(char16_t c);
    static int getNumericValue(char16_t c);
    static int digit(char16_t c, int radix);
    static char16_t forDigit(int digit, int radix);
    static CHARTYPE getType(char16_t c);

private:
    char16_t m_value;
};

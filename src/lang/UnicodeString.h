// 8-bit and 16-bit text side by side at platform boundaries. Conversions are
// those of the C locale: a 16-bit unit up to 255 and the byte of the same
// value stand for each other; a larger unit cannot be converted.
#pragma once

#include <string>

#include "lang/String.h"

// The number of 16-bit units before the 16-bit NUL (0 for a null pointer).
LARKOBJ_API int lengthOfText16(const char16_t* text);

// Converts units until a NUL, a unit above 255 or limit bytes have been
// written, and writes a NUL after them when it still fits within limit.
// Answers the number of bytes converted, the NUL not counted.
LARKOBJ_API int convertToBytes(char* dst, const char16_t* src, int limit);

// Converts bytes until a NUL or limit units have been written, and writes a
// 16-bit NUL after them when it still fits within limit. Every byte converts.
LARKOBJ_API int convertToText16(char16_t* dst, const char* src, int limit);

// The number of leading units of text (at most count) that convert to bytes:
// it stops at a NUL or at a unit above 255.
LARKOBJ_API int convertibleLength(const char16_t* text, int count);

// One unit to one byte the way the double-byte folding does in a single-byte
// code page: the low byte.
inline char foldToByte(char16_t c) { return static_cast<char>(c & 0xFF); }

// 8-bit text, borrowed or converted from 16-bit text, for the length of a
// scope. An owning one must not be copied: both copies would free the text.
class LARKOBJ_API AsciiString {
public:
    AsciiString(const char* text);
    AsciiString(const char* text, int length);
    AsciiString(const char16_t* text);
    ~AsciiString();

    // Only the first length characters take part.
    int compareTo(const char* s) const;
    int compareToIgnoreCase(const char* s) const;

    int length() const { return m_nLength; }
    operator const char*() const { return m_pText; }

private:
    const char* m_pText;
    int32_t m_nLength;
    bool m_bOwns;
};

// 16-bit text, borrowed or converted from 8-bit text, for the length of a
// scope. An owning one must not be copied.
class LARKOBJ_API UnicodeString {
public:
    UnicodeString(const char16_t* text);
    UnicodeString(const char16_t* text, int length);
    UnicodeString(const char* text);
    ~UnicodeString();

    // Only the first length characters take part.
    int compareTo(const char16_t* s) const;
    int compareToIgnoreCase(const char16_t* s) const;

    int length() const { return m_nLength; }
    operator const char16_t*() const { return m_pText; }

private:
    const char16_t* m_pText;
    int32_t m_nLength;
    bool m_bOwns;
};

// Names that hold 16-bit characters above 255 (compound-file entry names)
// travel as 8-bit text in UTF-8, the form file names take on this system and
// the one the window layer shows. An unpaired surrogate is written as a
// three-byte sequence of its own, so every 16-bit name comes back unchanged.
LARKOBJ_API String utf8OfText16(const char16_t* text, int count);
// The UTF-8 sequence of one code point up to 0x10FFFF, surrogates included:
// callers that must not write a surrogate replace it first.
LARKOBJ_API void appendUtf8Sequence(std::string& out, uint32_t code);
// The 16-bit units of such a name. Text that is not UTF-8 is taken byte for
// byte, as the C locale converts it.
LARKOBJ_API std::u16string text16OfUtf8(const String& text);

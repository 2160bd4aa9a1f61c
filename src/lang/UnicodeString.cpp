#include "lang/UnicodeString.h"

#include <cstring>

#include "memory/Memory.h"

int lengthOfText16(const char16_t* text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

int convertToBytes(char* dst, const char16_t* src, int limit) {
    int n = 0;
    while (n < limit && src[n] != 0 && src[n] <= 0xFF) {
        dst[n] = static_cast<char>(src[n]);
        ++n;
    }
    if (n < limit) dst[n] = '\0';
    return n;
}

int convertToText16(char16_t* dst, const char* src, int limit) {
    int n = 0;
    while (n < limit && src[n] != '\0') {
        dst[n] = static_cast<unsigned char>(src[n]);
        ++n;
    }
    if (n < limit) dst[n] = 0;
    return n;
}

int convertibleLength(const char16_t* text, int count) {
    int n = 0;
    if (text)
        while (n < count && text[n] != 0 && text[n] <= 0xFF) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// AsciiString

AsciiString::AsciiString(const char* text)
    : m_pText(text), m_nLength(text ? static_cast<int32_t>(std::strlen(text)) : 0), m_bOwns(false) {}

AsciiString::AsciiString(const char* text, int length) : m_pText(text), m_nLength(length), m_bOwns(false) {}

AsciiString::AsciiString(const char16_t* text) : m_pText(nullptr), m_nLength(0), m_bOwns(false) {
    if (!text) return;
    m_nLength = lengthOfText16(text);
    char* copy = static_cast<char*>(globalAllocObject(m_nLength + 1));
    if (!copy) {
        m_nLength = 0;
        return;
    }
    // A unit the C locale cannot convert ends the text; the rest stays NUL.
    std::memset(copy, 0, m_nLength + 1);
    convertToBytes(copy, text, m_nLength + 1);
    m_pText = copy;
    m_bOwns = true;
}

AsciiString::~AsciiString() {
    if (m_bOwns) globalFreeObject(const_cast<char*>(m_pText), m_nLength + 1);
}

int AsciiString::compareTo(const char* s) const {
    if (m_nLength <= 0) return 0;
    return std::strncmp(m_pText ? m_pText : "", s ? s : "", m_nLength);
}

int AsciiString::compareToIgnoreCase(const char* s) const {
    if (m_nLength <= 0) return 0;
    return asciiCompareNoCase(m_pText ? m_pText : "", s ? s : "", m_nLength);
}

// ---------------------------------------------------------------------------
// UnicodeString

UnicodeString::UnicodeString(const char16_t* text) : m_pText(text), m_nLength(lengthOfText16(text)), m_bOwns(false) {}

UnicodeString::UnicodeString(const char16_t* text, int length) : m_pText(text), m_nLength(length), m_bOwns(false) {}

UnicodeString::UnicodeString(const char* text) : m_pText(nullptr), m_nLength(0), m_bOwns(false) {
    if (!text) return;
    m_nLength = static_cast<int32_t>(std::strlen(text));
    char16_t* copy = static_cast<char16_t*>(globalAllocObject(2 * m_nLength + 2));
    if (!copy) {
        m_nLength = 0;
        return;
    }
    convertToText16(copy, text, m_nLength + 1);
    m_pText = copy;
    m_bOwns = true;
}

UnicodeString::~UnicodeString() {
    if (m_bOwns) globalFreeObject(const_cast<char16_t*>(m_pText), 2 * m_nLength + 2);
}

// Compares at most count units, stopping after a NUL in both, as wcsncmp
// does; with fold the C locale's letters A-Z compare as a-z.
static int compareText16(const char16_t* a, const char16_t* b, int count, bool fold) {
    static const char16_t empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (int i = 0; i < count; ++i) {
        int ca = a[i], cb = b[i];
        if (fold) {
            if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
            if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        }
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int UnicodeString::compareTo(const char16_t* s) const { return compareText16(m_pText, s, m_nLength, false); }

int UnicodeString::compareToIgnoreCase(const char16_t* s) const { return compareText16(m_pText, s, m_nLength, true); }

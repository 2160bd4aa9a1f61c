/*
 * Converts text between 8-bit and 16-bit forms in two ways: one byte per unit for values up to
 * 255, and UTF-8 where larger units must survive. AsciiString and UnicodeString use the first way;
 * each either borrows the caller's pointer or fills a buffer of its own, and m_bOwns tells the
 * destructor which. utf8OfText16 and text16OfUtf8 form the second pair, joining surrogate pairs on
 * the way out and splitting them again on the way back.
 */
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
    // The limit is tested before src[n] is read, so counted text without a NUL is not read past
    // its end.
    while (n < limit && src[n] != 0 && src[n] <= 0xFF) {
        dst[n] = static_cast<char>(src[n]);
        ++n;
    }
    // With "AB" and a limit of 3 the NUL lands in dst[2]; with a limit of 2 both bytes are written
    // and the result has no NUL.
    if (n < limit) dst[n] = '\0';
    return n;
}

int convertToText16(char16_t* dst, const char* src, int limit) {
    int n = 0;
    while (n < limit && src[n] != '\0') {
        // Through unsigned char, byte 0xE9 becomes 0x00E9; where char is signed, a direct
        // assignment would give 0xFFE9.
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

// Borrows: the text must outlive this object, and needs no NUL within the given length.
AsciiString::AsciiString(const char* text, int length) : m_pText(text), m_nLength(length), m_bOwns(false) {}

AsciiString::AsciiString(const char16_t* text) : m_pText(nullptr), m_nLength(0), m_bOwns(false) {
    if (!text) return;
    // Stays the count of source units even if conversion stops early: for 'A', U+0100, 'B'
    // length() is 3 while the text reads "A". The destructor needs this same number to free the
    // size that was allocated.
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
    // An empty text thus equals everything. The test also keeps a negative length from turning
    // into a huge size_t in strncmp.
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
    // Two bytes a unit plus two for the NUL: 5 characters take 12 bytes. The destructor repeats
    // this sum.
    char16_t* copy = static_cast<char16_t*>(globalAllocObject(2 * m_nLength + 2));
    if (!copy) {
        m_nLength = 0;
        return;
    }
    // The extra one in the limit leaves room for the NUL; as every byte converts, no clearing
    // beforehand is needed.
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
    // Stands in for a null pointer. One unit is enough, because the loop returns at the first unit
    // whether the other text has a NUL there or not.
    static const char16_t empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (int i = 0; i < count; ++i) {
        // Widened to int so that the difference keeps its sign: 0x41 against 0x100 gives -191.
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

void appendUtf8Sequence(std::string& out, uint32_t code) {
    // Each range takes the shortest form that holds it, which decodeUtf8 insists on. For example
    // 0x20AC falls in the third and becomes E2 82 AC.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

String utf8OfText16(const char16_t* text, int count) {
    std::string bytes;
    // A negative count must not reach reserve, where it would turn into an enormous size.
    bytes.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        uint32_t code = text[i];
        bool high = code >= 0xD800 && code <= 0xDBFF;
        // Only a high half directly followed by a low half is joined, and ++i then skips the low
        // one: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Any other surrogate goes out by
        // itself.
        if (high && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        appendUtf8Sequence(bytes, code);
    }
    return String(bytes.data(), static_cast<int>(bytes.size()));
}

namespace {

// One UTF-8 sequence at text[at]: its code point and length, or 0 when the
// bytes there are no shortest-form sequence.
int decodeUtf8(const unsigned char* text, int count, int at, uint32_t& code) {
    unsigned char first = text[at];
    int length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 0;
    // Refuses a continuation byte in first place and a sequence cut off by the end of the text.
    if (length == 0 || at + length > count) return 0;
    // Keeps the data bits of the first byte: for length 3 the mask is 0x0F.
    code = length == 1 ? first : first & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((text[at + k] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[at + k] & 0x3F);
    }
    // Indexed by length. C0 80 decodes to 0, below 0x80, and is refused as overlong. Surrogates
    // pass on purpose: ED A0 80 gives 0xD800, as unpaired ones must come back.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::u16string text16OfUtf8(const String& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    int count = text.length();
    std::u16string units;
    units.reserve(static_cast<size_t>(count));
    for (int at = 0; at < count;) {
        uint32_t code = 0;
        int length = decodeUtf8(bytes, count, at, code);
        // One bad sequence drops the units gathered so far and widens the whole text instead:
        // bytes 61 E9 give 0061 00E9.
        if (length == 0) return std::u16string(bytes, bytes + count);
        if (code >= 0x10000) {
            // Undoes the joining in utf8OfText16: 0x1F600 less 0x10000 is 0xF600, whose upper part
            // 0x3D gives D83D and lower ten bits 0x200 give DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        at += length;
    }
    return units;
}

/*
 * Keeps 16-bit text in counted blocks and builds comparison, search and conversion on them.
 * Constructors that receive text fill a fresh block from newData; copies and assignments share a
 * block by raising its count, and release frees it with its last holder. Characters are read
 * through chars, which throws for a null string and gives a static terminator for the default
 * empty one. Since a block may be shared, its characters are written only while the string being
 * built is its sole holder.
 */
#include "lang/JavaUString.h"

#include <cinttypes>
#include <cstring>

#include "core/Module.h"
#include "lang/Character.h"
#include "lang/Throwable.h"
#include "lang/UnicodeString.h"
#include "memory/Memory.h"

LARK_IMPLEMENT_CLASS(JavaUString, ObjectRefCount)

namespace {

[[noreturn]] void throwIndex() { throw new StringIndexOutOfBoundsException(); }

// A run of count items from offset: a null source gives a null string; a
// negative offset or count is an index error.
void checkRun(int offset, int count) {
    if (offset < 0 || count < 0) throwIndex();
}

// Adds room for the closing NUL. The cast comes before the addition so that the largest int length
// cannot overflow: 3 characters take (3 + 1) * 2 = 8 bytes.
size_t charsSize(int length) { return (static_cast<size_t>(length) + 1) * sizeof(char16_t); }

}  // namespace

// ---------------------------------------------------------------------------
// Shared data

JavaUString::StringData* JavaUString::newData(int length) {
    // The characters after this call are uninitialised except for the NUL; the caller must fill
    // them. The count starts at 1, which is the caller's own reference.
    StringData* data = static_cast<StringData*>(globalAlloc(sizeof(StringData)));
    char16_t* chars = static_cast<char16_t*>(globalAllocObject(charsSize(length)));
    // Both allocations are tested together, so when just one succeeded it is given back before the
    // throw.
    if (!data || !chars) {
        globalFree(data);
        globalFree(chars);
        throw new OutOfMemoryError();
    }
    chars[length] = 0;
    *data = StringData{1, length, chars, nullptr};
    return data;
}

// Drops one reference and frees the block when none is left. The size passed for the characters is
// computed again from length, so length must stay as it was at allocation.
void JavaUString::release(StringData* data) {
    if (!data || --data->count > 0) return;
    globalFree(data->bytes);
    if (data->chars) globalFreeObject(data->chars, charsSize(data->length));
    globalFree(data);
}

// Takes over a reference the caller has already counted; it does not raise the count itself. The
// new block is in place before the old one is released.
void JavaUString::assign(StringData* data) {
    StringData* old = m_pData;
    m_pData = data;
    release(old);
}

// The gate that tells a null string from an empty one: a null string has no block at all, an empty
// one has a block of length 0. Some methods call it just for the throw.
const JavaUString::StringData& JavaUString::data() const {
    if (!m_pData) throw new NullPointerException();
    return *m_pData;
}

const char16_t* JavaUString::chars() const {
    // The default constructor allocates no characters, so a readable, terminated text is supplied
    // here. Callers can then copy or compare zero characters without testing for null.
    static const char16_t s_empty[1] = {0};
    const StringData& d = data();
    return d.chars ? d.chars : s_empty;
}

// ---------------------------------------------------------------------------
// Construction

JavaUString::JavaUString() : m_pData(static_cast<StringData*>(globalAlloc(sizeof(StringData)))) {
    if (!m_pData) throw new OutOfMemoryError();
    *m_pData = StringData{1, 0, nullptr, nullptr};
}

JavaUString::JavaUString(const char* text) : m_pData(nullptr) {
    if (!text) return;
    int n = static_cast<int>(std::strlen(text));
    m_pData = newData(n);
    convertToText16(m_pData->chars, text, n);
}

// The null test inside the argument keeps strlen away from a null pointer; the delegated
// constructor then makes a null string.
JavaUString::JavaUString(const unsigned char* bytes, int hibyte)
    : JavaUString(bytes, hibyte, 0, bytes ? static_cast<int>(std::strlen(reinterpret_cast<const char*>(bytes))) : 0) {}

// Each character is hibyte * 256 plus the byte, cut to 16 bits: hibyte 4 and byte 0x10 give
// 0x0410.
JavaUString::JavaUString(const unsigned char* bytes, int hibyte, int offset, int count) : m_pData(nullptr) {
    if (!bytes) return;
    checkRun(offset, count);
    m_pData = newData(count);
    for (int i = 0; i < count; ++i) m_pData->chars[i] = static_cast<char16_t>(hibyte * 256 + bytes[offset + i]);
}

JavaUString::JavaUString(const char16_t* text) : JavaUString(text, 0, LengthSZ(text)) {}

// Only the signs of offset and count are checked. The caller must make sure that the text really
// holds offset + count characters.
JavaUString::JavaUString(const char16_t* text, int offset, int count) : m_pData(nullptr) {
    if (!text) return;
    checkRun(offset, count);
    m_pData = newData(count);
    std::memcpy(m_pData->chars, text + offset, count * sizeof(char16_t));
}

JavaUString::JavaUString(const JavaUString& other) : ObjectRefCount(other), m_pData(other.m_pData) {
    if (m_pData) ++m_pData->count;
}

JavaUString::~JavaUString() { release(m_pData); }

JavaUString& JavaUString::operator=(const JavaUString& other) {
    // Covers self-assignment as well as two strings that already share a block or are both null.
    if (other.m_pData == m_pData) return *this;
    // Counts the new reference before assign stores it, because assign takes it over as it is.
    if (other.m_pData) ++other.m_pData->count;
    assign(other.m_pData);
    return *this;
}

// The temporary and this string briefly share the block; when the temporary goes, the count falls
// back to 1.
JavaUString& JavaUString::operator=(const char* text) { return *this = JavaUString(text); }

// ---------------------------------------------------------------------------
// Characters

char16_t JavaUString::charAt(int index) const {
    // Fetched before the index test so that a null string reports a null pointer and not an index
    // error.
    const char16_t* c = chars();
    if (index < 0 || index >= length()) throwIndex();
    return c[index];
}

void JavaUString::getChars(int begin, int end, char16_t* dst, int dstBegin) const {
    const char16_t* c = chars();
    // A bad range raises a different exception here than in charAt. The destination is tested
    // afterwards, so a null one fails even for an empty range.
    if (begin < 0 || end > length() || begin > end) throw new NoSuchElementException();
    if (!dst) throw new NullPointerException();
    std::memcpy(dst + dstBegin, c + begin, (end - begin) * sizeof(char16_t));
}

// Keeps just the low byte of each character, so 0x0141 is stored as 0x41, and writes no
// terminator.
void JavaUString::getBytes(int begin, int end, unsigned char* dst, int dstBegin) const {
    const char16_t* c = chars();
    if (begin < 0 || end > length() || begin > end) throw new NoSuchElementException();
    if (!dst) throw new NullPointerException();
    for (int i = begin; i < end; ++i) dst[dstBegin++] = static_cast<unsigned char>(c[i]);
}

// ---------------------------------------------------------------------------
// Comparison

int JavaUString::compareTo(const JavaUString& other) const {
    // Compares by unsigned 16-bit value and answers -1, 0 or 1. When one text begins with the
    // other, the shorter sorts first: "ab" against "abc" gives -1.
    const char16_t* a = chars();
    const char16_t* b = other.chars();
    int shorter = length() < other.length() ? length() : other.length();
    for (int i = 0; i < shorter; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (length() == other.length()) return 0;
    return length() < other.length() ? -1 : 1;
}

bool JavaUString::equals(const Object* other) {
    // Called for its throw alone, so a null string fails here even when other is null or of
    // another class.
    data();
    if (!other || !s_class.isKindOf(other)) return false;
    const JavaUString& that = *static_cast<const JavaUString*>(other);
    // A shared block settles the question without reading characters. This string has a block by
    // now, so a null string on the other side cannot match here and gets false from the next test.
    if (that.m_pData == m_pData) return true;
    if (!that.m_pData || that.length() != length()) return false;
    return std::memcmp(chars(), that.chars(), length() * sizeof(char16_t)) == 0;
}

// A null text becomes a null string, which the comparison answers with false.
bool JavaUString::equals(const char* text) {
    JavaUString other(text);
    return equals(&other);
}

bool JavaUString::equals(const char16_t* text) {
    JavaUString other(text);
    return equals(&other);
}

bool JavaUString::equalsIgnoreCase(const JavaUString& other) const {
    // The length test is needed because regionMatches looks at just the given count: without it
    // "ab" would match "abc".
    return other.length() == length() && regionMatches(true, 0, other, 0, length());
}

bool JavaUString::regionMatches(int offset, const JavaUString& other, int otherOffset, int count) const {
    return regionMatches(false, offset, other, otherOffset, count);
}

bool JavaUString::regionMatches(bool ignoreCase, int offset, const JavaUString& other, int otherOffset,
                                int count) const {
    const char16_t* a = chars();
    const char16_t* b = other.chars();
    // Subtracting from the length avoids the overflow that offset + count could cause; the sign
    // tests before it keep the subtraction in range. A region that does not fit is a mismatch, not
    // an error, and a count of 0 matches at an offset up to the length.
    if (offset < 0 || otherOffset < 0 || count > length() - offset || count > other.length() - otherOffset)
        return false;
    for (int i = 0; i < count; ++i) {
        char16_t ca = a[offset + i], cb = b[otherOffset + i];
        if (ca == cb) continue;
        if (!ignoreCase) return false;
        // Agreement in either direction is enough, so characters that share just one of their two
        // case forms still match.
        if (Character::toUpperCase(ca) == Character::toUpperCase(cb)) continue;
        if (Character::toLowerCase(ca) == Character::toLowerCase(cb)) continue;
        return false;
    }
    return true;
}

bool JavaUString::startsWith(const JavaUString& prefix, int offset) const {
    return regionMatches(false, offset, prefix, 0, prefix.length());
}

bool JavaUString::endsWith(const JavaUString& suffix) const {
    data();
    if (suffix.length() > length()) return false;
    return regionMatches(false, length() - suffix.length(), suffix, 0, suffix.length());
}

// ---------------------------------------------------------------------------
// Search

// An empty string has no position to start from; searching it finds nothing
// instead of failing.
int JavaUString::indexOf(char16_t c) const { return data().length == 0 ? -1 : indexOf(c, 0); }

int JavaUString::indexOf(char16_t c, int from) const {
    const char16_t* text = chars();
    // A start equal to the length is already an error, which is why the form without a start
    // handles the empty string itself.
    if (from < 0 || from >= length()) throwIndex();
    for (int i = from; i < length(); ++i)
        if (text[i] == c) return i;
    return -1;
}

int JavaUString::lastIndexOf(char16_t c) const { return lastIndexOf(c, data().length - 1); }

int JavaUString::lastIndexOf(char16_t c, int from) const {
    const char16_t* text = chars();
    // A negative start is returned as it is. An empty string arrives here with 0 - 1 = -1 and so
    // answers not found.
    if (from < 0) return from;
    if (from >= length()) from = length() - 1;
    for (int i = from; i >= 0; --i)
        if (text[i] == c) return i;
    return -1;
}

int JavaUString::indexOf(const JavaUString& s, int from) const {
    const char16_t* text = chars();
    const char16_t* sought = s.chars();
    // A start at or past the end finds nothing, even for an empty sought text; before the end, an
    // empty one is found at the start itself.
    if (from >= length()) return -1;
    if (from < 0) from = 0;
    const size_t bytes = s.length() * sizeof(char16_t);
    // The last possible start is the difference of the lengths: 6 - 2 = 4 for two characters in
    // six. If the sought text is longer, the bound is negative and the loop does not run.
    for (int i = from; i <= length() - s.length(); ++i)
        if (std::memcmp(text + i, sought, bytes) == 0) return i;
    return -1;
}

int JavaUString::lastIndexOf(const JavaUString& s) const { return lastIndexOf(s, data().length - 1); }

int JavaUString::lastIndexOf(const JavaUString& s, int from) const {
    const char16_t* text = chars();
    const char16_t* sought = s.chars();
    // Moves the start back to the last place where the sought text fits: looking for "bc" in
    // "abcabc", 5 becomes 4, which matches. A longer sought text makes it negative and skips the
    // loop.
    if (from > length() - s.length()) from = length() - s.length();
    const size_t bytes = s.length() * sizeof(char16_t);
    for (int i = from; i >= 0; --i)
        if (std::memcmp(text + i, sought, bytes) == 0) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Derived strings

JavaUString JavaUString::substring(int begin, int end) const {
    const char16_t* text = chars();
    // begin may equal the length, which gives an empty string and not a null one.
    if (begin < 0 || begin > length() || end < begin || end > length()) throwIndex();
    return JavaUString(text, begin, end - begin);
}

JavaUString JavaUString::substring(int begin) const { return substring(begin, data().length); }

JavaUString JavaUString::concat(const JavaUString& other) const {
    const char16_t* a = chars();
    const char16_t* b = other.chars();
    // newData has already placed the final NUL, so two plain copies complete the text. The private
    // constructor then takes over the block's single reference.
    StringData* joined = newData(length() + other.length());
    std::memcpy(joined->chars, a, length() * sizeof(char16_t));
    std::memcpy(joined->chars + length(), b, other.length() * sizeof(char16_t));
    return JavaUString(joined);
}

JavaUString JavaUString::replace(char16_t from, char16_t to) const {
    // Makes a copy of its own first; writing into the shared block would change the other strings
    // that hold it.
    JavaUString result(chars(), 0, length());
    for (int i = 0; i < length(); ++i)
        if (result.m_pData->chars[i] == from) result.m_pData->chars[i] = to;
    return result;
}

JavaUString JavaUString::map(char16_t (*mapping)(char16_t)) const {
    const char16_t* text = chars();
    int i = 0;
    while (i < length() && mapping(text[i]) == text[i]) ++i;
    // When no character changes, the result shares this block and nothing is copied. Otherwise the
    // copy is rewritten from the first difference on: lowering "abC" starts at index 2.
    if (i == length()) return *this;
    JavaUString result(text, 0, length());
    for (; i < length(); ++i) result.m_pData->chars[i] = mapping(text[i]);
    return result;
}

JavaUString JavaUString::toLowerCase() const { return map(Character::toLowerCase); }
JavaUString JavaUString::toUpperCase() const { return map(Character::toUpperCase); }

JavaUString JavaUString::trim() const {
    // Cuts characters up to 32, so control characters go as well as blanks. For an all-blank text
    // begin reaches end and the result is an empty string.
    const char16_t* text = chars();
    int begin = 0, end = length();
    while (begin < end && text[begin] <= 32) ++begin;
    while (end > begin && text[end - 1] <= 32) --end;
    return JavaUString(text, begin, end - begin);
}

char16_t* JavaUString::toCharArray() const {
    const char16_t* text = chars();
    char16_t* copy = static_cast<char16_t*>(globalAllocObject(charsSize(length())));
    if (!copy) throw new OutOfMemoryError();
    // The size includes the NUL, which the static empty text also has, so the default empty string
    // copies correctly.
    std::memcpy(copy, text, charsSize(length()));
    return copy;
}

// ---------------------------------------------------------------------------
// Other forms

String JavaUString::toString() { return String(chars(), length()); }

// The ELF hash over the bytes of the characters, low byte first, up to the
// first zero byte.
int32_t JavaUString::hashCode() {
    const char16_t* text = chars();
    uint32_t h = 0;
    // Walks two bytes per character, and a zero high byte ends it too: "ab" is 61 00 62 00, so the
    // hash is 0x61 = 97.
    for (int i = 0; i < 2 * length(); ++i) {
        uint32_t b = i % 2 == 0 ? text[i / 2] & 0xFF : text[i / 2] >> 8;
        if (b == 0) break;
        h = (h << 4) + b;
        // Folds the top four bits into bits 4 to 7 and clears them, so the next shift loses
        // nothing: 0x12345678 becomes 0x02345668. The result stays below 2^28 and is never
        // negative.
        uint32_t g = h & 0xF0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return static_cast<int32_t>(h);
}

// The pointer belongs to the string's block; it must not be freed or used after the last holder is
// gone.
JavaUString::operator const char16_t*() const { return chars(); }

JavaUString::operator const char*() const {
    const char16_t* text = chars();
    // The narrow text is made once and kept in the block, so copies share it and release frees it.
    // It stays valid because the characters no longer change by then.
    if (!m_pData->bytes) {
        char* bytes = static_cast<char*>(globalAlloc(length() + 1));
        if (!bytes) throw new OutOfMemoryError();
        for (int i = 0; i < length(); ++i) bytes[i] = static_cast<char>(text[i] & 0xFF);
        bytes[length()] = '\0';
        m_pData->bytes = bytes;
    }
    return m_pData->bytes;
}

JavaUString JavaUString::valueOf(bool b) { return JavaUString(b ? "true" : "false"); }

// Uses the counted constructor because a single character has no NUL after it; a zero character
// thus gives a string of length 1.
JavaUString JavaUString::valueOf(char16_t c) { return JavaUString(&c, 0, 1); }

JavaUString JavaUString::valueOf(const char16_t* data) { return JavaUString(data); }

JavaUString JavaUString::valueOf(const char16_t* data, int offset, int count) { return JavaUString(data, offset, count); }

JavaUString JavaUString::valueOf(int32_t v) {
    // The longest value, -2147483648, needs 11 characters and the NUL.
    char text[16];
    formatC(text, sizeof text, "%d", v);
    return JavaUString(text);
}

JavaUString JavaUString::valueOf(int64_t v) {
    // The longest value has 20 characters with its sign, 21 with the NUL.
    char text[24];
    formatC(text, sizeof text, "%" PRId64, v);
    return JavaUString(text);
}

JavaUString JavaUString::valueOf(double v) {
    char text[512];  // the largest double has 309 digits before the point
    // %f prints six decimals, so 1.5 becomes "1.500000".
    formatC(text, sizeof text, "%f", v);
    return JavaUString(text);
}

JavaUString JavaUString::valueOf(float v) { return valueOf(static_cast<double>(v)); }

int JavaUString::LengthSZ(const char16_t* text) { return lengthOfText16(text); }

void registerJavaUStringClass() { JavaUString::registerClass(); }

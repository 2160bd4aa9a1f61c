#include "lang/Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>

#include "archive/Archive.h"
#include "lang/Character.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(Boolean, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Number, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Byte, Number)
LARK_IMPLEMENT_CLASS(Short, Number)
LARK_IMPLEMENT_CLASS(Integer, Number)
LARK_IMPLEMENT_CLASS(Long, Number)
LARK_IMPLEMENT_CLASS(Float, Number)
LARK_IMPLEMENT_CLASS(Double, Number)

// Writes or reads one value with the archive's operator for its type.
template <class T>
static void serializeValue(Archive& ar, T& value) {
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

// A boolean is archived as one byte; any byte but 0 reads as true.
void Boolean::serialize(Archive& ar) {
    ObjectRefCount::serialize(ar);
    unsigned char byte = m_value ? 1 : 0;
    serializeValue(ar, byte);
    m_value = byte != 0;
}

void Byte::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

void Short::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

// Through the int operator: the archive's compact integer form.
void Integer::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

void Long::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

void Float::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

void Double::serialize(Archive& ar) {
    Number::serialize(ar);
    serializeValue(ar, m_value);
}

const char Integer::digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// ---------------------------------------------------------------------------
// The C runtime's number conversions as the Windows runtime does them in the
// C locale, whatever the process locale: its long is 32 bits, and _gcvt has
// a form of its own.

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

const char* skipSpaceAndSign(const char* p, bool& negative) {
    while (asciiIsSpace(*p)) ++p;
    negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    return p;
}

// Accumulates digits of the radix, holding the magnitude at cap once it is
// reached so that nothing overflows.
uint64_t readMagnitude(const char* p, int radix, uint64_t cap) {
    uint64_t value = 0;
    for (int d; (d = digitValue(*p)) >= 0 && d < radix; ++p)
        value = value > (cap - d) / radix ? cap : value * radix + d;
    return value;
}

// strtol: white space, a sign, a "0x" prefix (radix 16, or radix 0, where a
// leading 0 alone means octal), digits; out-of-range values saturate.
int32_t parseLong32(const char* p, int radix) {
    bool negative;
    p = skipSpaceAndSign(p, negative);
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix == 0) radix = hexPrefix ? 16 : p[0] == '0' ? 8 : 10;
    if (radix < 2 || radix > 36) return 0;
    if (radix == 16 && hexPrefix) p += 2;
    const uint64_t limit = uint64_t(INT32_MAX) + 1;
    uint64_t magnitude = readMagnitude(p, radix, limit);
    if (negative) return magnitude >= limit ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude >= limit ? INT32_MAX : static_cast<int32_t>(magnitude);
}

// _atoi64: white space, a sign and decimal digits; saturates.
int64_t parseInt64(const char* p) {
    bool negative;
    p = skipSpaceAndSign(p, negative);
    const uint64_t limit = uint64_t(INT64_MAX) + 1;
    uint64_t magnitude = readMagnitude(p, 10, limit);
    if (negative) return magnitude >= limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return magnitude >= limit ? INT64_MAX : static_cast<int64_t>(magnitude);
}

// strtod with the C locale's decimal point, never the process locale's.
double parseDouble(const char* text) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text, nullptr, cLocale);
}

// Removes the zeros that end the fraction, keeping the decimal point and an
// exponent: "1.5000e+10" becomes "1.5e+10", "2.000" becomes "2.".
void stripFractionZeros(char* text) {
    char* point = std::strchr(text, '.');
    if (!point) return;
    char* tail = point + 1;
    while (*tail && *tail != 'e') ++tail;
    char* last = tail;
    while (last[-1] == '0') --last;
    std::memmove(last, tail, std::strlen(tail) + 1);
}

// "[-]d.ddde..." (e at its exponent) rewritten in place in fixed notation
// for an exponent from -1 up: "[-]0.dddd" or "[-]dd.dd", no point when no
// digit is left for the fraction.
void moveDecimalPoint(char* out, const char* e, int exponent) {
    char mantissa[32];
    int count = 0;
    bool negative = out[0] == '-';
    for (const char* p = out + (negative ? 1 : 0); p < e && count < static_cast<int>(sizeof mantissa); ++p)
        if (*p != '.') mantissa[count++] = *p;
    char* w = out + (negative ? 1 : 0);
    if (exponent < 0) {
        *w++ = '0';
        *w++ = '.';
        std::memcpy(w, mantissa, static_cast<size_t>(count));
        w += count;
    } else {
        int whole = std::min(exponent + 1, count);
        std::memcpy(w, mantissa, static_cast<size_t>(whole));
        w += whole;
        if (count > whole) {
            *w++ = '.';
            std::memcpy(w, mantissa + whole, static_cast<size_t>(count - whole));
            w += count - whole;
        }
    }
    *w = '\0';
}

// _gcvt (value, digits): exponent notation when the decimal exponent of the
// value rounded to that many significant digits is below -1 or above
// digits - 1, fixed notation with that many significant digits otherwise.
// Exponents have at least two digits.
// The fixed form is the scientific form's digits with the point moved, so
// the value is converted once.
void formatGcvt(double value, int digits, char* out, size_t size) {
    char* end = std::to_chars(out, out + size - 1, value, std::chars_format::scientific, digits - 1).ptr;
    *end = '\0';
    if (!std::isfinite(value)) return;
    const char* e = std::strchr(out, 'e');
    int exponent = 0;
    std::from_chars(e + 2, end, exponent);
    if (e[1] == '-') exponent = -exponent;
    if (exponent >= -1 && exponent <= digits - 1) moveDecimalPoint(out, e, exponent);
    stripFractionZeros(out);
}

String gcvtText(double value) {
    char text[64];
    formatGcvt(value, 8, text, sizeof text);
    return String(text);
}

[[noreturn]] void throwParseError(const char* message) { throw new Throwable(String(message)); }

// The value comparison of every wrapper: of this class or derived from it,
// and equal values (compared through the wrappers' conversion operators, so
// floating values compare as numbers).
template <class W>
bool sameClassAndValue(const W& self, const Object* other) {
    if (!other || !W::s_class.isKindOf(other)) return false;
    const W& that = *static_cast<const W*>(other);
    return that == self;
}

}  // namespace

// ---------------------------------------------------------------------------
// Boolean

int32_t Boolean::hashCode() const { return m_value ? 1 : 0; }
String Boolean::toString() const { return toString(m_value); }
bool Boolean::equals(const Object* other) { return sameClassAndValue(*this, other); }

bool Boolean::valueOf(const String& s) {
    if (s.isEmpty()) return false;
    if (s.length() == 1) return s.charAt(0) == '1';
    return s.equalsIgnoreCase(String("true"));
}

String Boolean::toString(bool b) { return String(b ? "1" : "0"); }

// ---------------------------------------------------------------------------
// Byte

int32_t Byte::hashCode() const { return static_cast<int32_t>(m_value * 0x01010101u); }
String Byte::toString() const { return toString(m_value); }
bool Byte::equals(const Object* other) { return sameClassAndValue(*this, other); }

unsigned char Byte::valueOf(const String& s) { return s.isEmpty() ? 0 : static_cast<unsigned char>(s.charAt(0)); }
String Byte::toString(unsigned char b) { return Integer::toString(b); }

// ---------------------------------------------------------------------------
// Short

int32_t Short::hashCode() const {
    uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(m_value));
    return static_cast<int32_t>(v | (v << 16));
}
String Short::toString() const { return toString(m_value); }
bool Short::equals(const Object* other) { return sameClassAndValue(*this, other); }

short Short::valueOf(const String& s) {
    if (s.isEmpty()) return 0;
    int32_t value = parseLong32(s.c_str(), 10);
    if (value > MAX_VALUE || value < MIN_VALUE) throwParseError("short parse error");
    return static_cast<short>(value);
}

String Short::toString(short v) { return Integer::toString(v); }

// ---------------------------------------------------------------------------
// Integer

int32_t Integer::hashCode() const { return static_cast<int32_t>(static_cast<uint32_t>(m_value) ^ 0xFF00FF00u); }
String Integer::toString() const { return toString(m_value); }
bool Integer::equals(const Object* other) { return sameClassAndValue(*this, other); }

int32_t Integer::parseInt(const String& s) { return parseInt(s, 10); }

int32_t Integer::parseInt(const String& s, int radix) { return s.isEmpty() ? 0 : parseLong32(s.c_str(), radix); }

String Integer::toString(int32_t v) { return toString(v, 10); }

String Integer::toString(int32_t v, int radix) {
    if (radix < Character::MIN_RADIX || radix > Character::MAX_RADIX) radix = 10;
    // Digits come from the non-positive value, so the most negative value
    // needs no special case.
    char text[33];
    int pos = 32;
    bool negative = v < 0;
    if (!negative) v = -v;
    while (v <= -radix) {
        text[pos--] = digits[-(v % radix)];
        v /= radix;
    }
    text[pos] = digits[-v];
    if (negative) text[--pos] = '-';
    return String(text + pos, 33 - pos);
}

String Integer::toUnsignedString(uint32_t v, int shift) {
    char text[32];
    int pos = 32;
    const uint32_t mask = (1u << shift) - 1;
    do {
        text[--pos] = digits[v & mask];
        v >>= shift;
    } while (v != 0);
    return String(text + pos, 32 - pos);
}

String Integer::toHexString(uint32_t v) { return toUnsignedString(v, 4); }
String Integer::toOctalString(uint32_t v) { return toUnsignedString(v, 3); }
String Integer::toBinaryString(uint32_t v) { return toUnsignedString(v, 1); }

// ---------------------------------------------------------------------------
// Long

int32_t Long::hashCode() const {
    uint32_t low = static_cast<uint32_t>(m_value);
    return static_cast<int32_t>(low | (low << 16));
}
String Long::toString() const { return toString(m_value); }
bool Long::equals(const Object* other) { return sameClassAndValue(*this, other); }

int64_t Long::valueOf(const String& s) { return parseInt64(s.c_str()); }

String Long::toString(int64_t v) {
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, v).ptr;
    return String(text, static_cast<int>(end - text));
}

// ---------------------------------------------------------------------------
// Float

int32_t Float::hashCode() const {
    int32_t bits;
    std::memcpy(&bits, &m_value, sizeof bits);
    return bits;
}
String Float::toString() const { return toString(m_value); }
bool Float::equals(const Object* other) { return sameClassAndValue(*this, other); }

float Float::valueOf(const String& s) {
    if (s.isEmpty()) return 0.0f;
    double value = parseDouble(s.c_str());
    if (value < MIN_VALUE || value > MAX_VALUE) throwParseError("float parse error");
    return static_cast<float>(value);
}

String Float::toString(float v) { return gcvtText(v); }

// ---------------------------------------------------------------------------
// Double

int32_t Double::hashCode() const {
    uint64_t bits;
    std::memcpy(&bits, &m_value, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits));
}
String Double::toString() const { return toString(m_value); }
bool Double::equals(const Object* other) { return sameClassAndValue(*this, other); }

double Double::valueOf(const String& s) { return s.isEmpty() ? 0.0 : parseDouble(s.c_str()); }

String Double::toString(double v) { return gcvtText(v); }

int Double::toText(double v, char* out, size_t size) {
    formatGcvt(v, 8, out, size);
    return static_cast<int>(std::strlen(out));
}

// ---------------------------------------------------------------------------

void registerNumberClasses() {
    Boolean::registerClass();
    Number::registerClass();
    Integer::registerClass();
    Byte::registerClass();
    Short::registerClass();
    Long::registerClass();
    Float::registerClass();
    Double::registerClass();
    Character::registerClass();
}

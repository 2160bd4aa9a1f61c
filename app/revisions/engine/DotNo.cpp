/*
 * Compares and edits revision numbers kept as dotted text. Comparisons walk two texts in step:
 * compareField judges one pair of digit runs and nextField moves past it, so no integer type
 * limits a field's size. The field count is derived from the dots, which is why assignment and
 * append recount it, and leftOdd relies on it.
 */
#include "revisions/engine/DotNo.h"

#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the digit runs starting at a and b after their leading zeros:
// the longer run is the larger, equal lengths go by characters. Answers
// -1, 0 or 1.
int compareField(const char* a, const char* b) {
    while (*a == '0') ++a;
    while (*b == '0') ++b;
    // Only digits after the zeros count: "10" beats "9" by length, "007" equals "7", and an empty
    // run equals "0".
    const char* endA = a;
    const char* endB = b;
    while (isDigit(*endA)) ++endA;
    while (isDigit(*endB)) ++endB;
    if (endA - a != endB - b) return endA - a < endB - b ? -1 : 1;
    for (; a < endA; ++a, ++b)
        if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
    return 0;
}

// Steps over the field at p and the one character after it, if any.
const char* nextField(const char* p) {
    while (isDigit(*p)) ++p;
    return *p ? p + 1 : p;
}

}  // namespace

int cmpnum(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;;) {
        // If both texts end together this is 0; otherwise the next byte of b makes it positive.
        if (!*a) return static_cast<unsigned char>(*b);
        if (!*b) return -1;
        if (int order = compareField(a, b)) return order;
        a = nextField(a);
        b = nextField(b);
    }
}

DotNo::DotNo() = default;

DotNo::DotNo(const String& text) : m_strText(text) { countFields(); }

DotNo& DotNo::operator=(const String& text) {
    m_strText = text;
    countFields();
    return *this;
}

void DotNo::countFields() {
    m_nFields = 0;
    if (m_strText.isEmpty()) return;
    m_nFields = 1;
    for (int i = 0; i < m_strText.length(); ++i)
        if (m_strText.charAt(i) == '.') ++m_nFields;
}

int DotNo::compareTo(const DotNo* other) const { return cmpnum(m_strText.c_str(), other->m_strText.c_str()); }

int DotNo::compareTo(const String& other) const { return cmpnum(m_strText.c_str(), other.c_str()); }

int DotNo::compareToAt(const DotNo* other, int field) const {
    const char* a = m_strText.c_str();
    const char* b = other->m_strText.c_str();
    // nextField stays on the terminator, so a field past the end compares as 0.
    for (int i = 1; i < field; ++i) {
        a = nextField(a);
        b = nextField(b);
    }
    return compareField(a, b);
}

int DotNo::compareToPartial(const DotNo* other, int count) const {
    const char* a = m_strText.c_str();
    const char* b = other->m_strText.c_str();
    if (!*a) return 1;
    for (;;) {
        if (!*b) return -1;
        if (int order = compareField(a, b)) return order;
        // Tested before moving on, so with count 2 "1.4" equals "1.4.2" although a has no third
        // field.
        if (--count <= 0) return 0;
        a = nextField(a);
        b = nextField(b);
        if (!*a) return 1;
    }
}

String DotNo::left(int count) const {
    int end = 0;
    for (int walked = 0; walked < count; ++walked) {
        int dot = m_strText.indexOf('.', end);
        if (dot < 0) return m_strText;
        end = dot + 1;
    }
    // Here end is one past the last dot found, so end - 2 indexes the character before that dot:
    // for "1.4.2" and count 2, end is 4 and index 2 holds the "4".
    return m_strText.substring(0, end - 2);
}

String DotNo::leftOdd() const {
    if (m_nFields % 2 == 1 || m_nFields == 0) return m_strText;
    return left(m_nFields - 1);
}

void DotNo::append(const String& text) {
    m_strText += text;
    countFields();
}

void DotNo::increment() {
    const std::string text(m_strText.c_str(), static_cast<size_t>(m_strText.length()));
    std::string tail;
    tail.reserve(128);
    size_t end = text.size();
    // Trailing nines become zeros as the carry moves left. In "1.9" it stops at the dot, so a new
    // "1" goes before the zero, giving "1.10".
    while (end > 0 && text[end - 1] == '9') {
        tail.insert(tail.begin(), '0');
        --end;
    }
    if (end > 0 && isDigit(text[end - 1])) {
        tail.insert(tail.begin(), static_cast<char>(text[end - 1] + 1));
        --end;
    } else {
        tail.insert(tail.begin(), '1');
    }
    const std::string result = text.substr(0, end) + tail;
    m_strText = String(result.c_str(), static_cast<int>(result.size()));
}

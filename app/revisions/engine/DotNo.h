// Dotted revision numbers: "1.4" (a revision on the trunk), "1.4.2" (a
// branch starting at 1.4), "1.4.2.7" (a revision on that branch). An odd
// count of fields names a branch, an even count a revision; the empty text
// means no number. Fields are runs of decimal digits of any length and are
// only ever compared as digit strings, never converted to integers.
#pragma once

#include <cstdint>

#include "lang/String.h"

class DotNo {
public:
    DotNo();
    DotNo(const String& text);
    DotNo(const DotNo& other) = default;
    DotNo& operator=(const DotNo& other) = default;
    DotNo& operator=(const String& text);
    ~DotNo() = default;

    int length() const { return m_nFields; }
    String toString() const { return m_strText; }

    // The sign of cmpnum over both texts.
    int compareTo(const DotNo* other) const;
    int compareTo(const String& other) const;
    // Field number `field` (from 1) of both numbers: -1, 0 or 1.
    int compareToAt(const DotNo* other, int field) const;
    // The first `count` fields, a missing field counting as the larger.
    int compareToPartial(const DotNo* other, int count) const;

    // The first `count` fields (the whole text when it has no more).
    String left(int count) const;
    // The longest prefix of an odd count of fields: a revision's branch.
    String leftOdd() const;

    // Appends text as given (the caller writes the leading ".").
    void append(const String& text);
    // Adds one to the last field in decimal: 1.9 -> 1.10, 99 -> 100.
    void increment();

private:
    void countFields();

    String m_strText;
    int32_t m_nFields = 0;
};

// Compares two revision numbers given as text (null is the empty text):
// negative, zero or positive. A number that is a proper prefix of another
// by whole fields is the larger: "1.2" > "1.2.1", "1" > "1.5".
int cmpnum(const char* a, const char* b);

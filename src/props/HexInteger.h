// An Integer shown in hexadecimal: addresses, masks and flag words read
// better that way. It has no class record of its own: it reports,
// allocates, compares and archives as an Integer and differs only in text.
#pragma once

#include "lang/Number.h"

class LARKOBJ_API HexInteger : public Integer {
public:
    HexInteger() {}
    explicit HexInteger(int32_t value) : Integer(value) {}

    // Lower-case hexadecimal digits without a prefix.
    String toString() const override;

    // A word shown in hexadecimal. A HexInteger holds 32 bits; a wider word
    // (an address above 4 GB) becomes a text object of all its digits
    // rather than lose any.
    static SmartObject<Object> box(uint64_t value);
    // Lower-case hexadecimal digits of a word of any width, without a prefix.
    static String hexText(uint64_t value);
};

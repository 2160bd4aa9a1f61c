// An Integer shown in hexadecimal: addresses and masks of decompiled code
// read better that way. It has no class record of its own: it reports,
// allocates, compares and archives as an Integer and differs only in text.
#pragma once

#include "lang/Number.h"

class HexInteger : public Integer {
public:
    HexInteger() {}
    explicit HexInteger(int32_t value) : Integer(value) {}

    // Lower-case hexadecimal digits without a prefix.
    String toString() const override;
};

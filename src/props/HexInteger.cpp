/*
 * Renders words as bare hexadecimal digits and picks the object that holds them by the word's
 * width.
 */
#include "props/HexInteger.h"

#include <cinttypes>

#include "core/Module.h"
#include "props/ObjectValue.h"

static_assert(sizeof(HexInteger) == sizeof(Integer), "HexInteger lives in Integer's pool");

String HexInteger::toString() const { return Integer::toHexString(static_cast<uint32_t>(intValue())); }

SmartObject<Object> HexInteger::box(uint64_t value) {
    // 0xffffffff is stored as -1 and toString casts it back, giving ffffffff; 0x100000000 takes
    // the text path.
    if (value <= UINT32_MAX)
        return SmartObject<Object>(makeObject<HexInteger>(static_cast<int32_t>(static_cast<uint32_t>(value))));
    return SmartObject<Object>(makeObject<ObjectString>(hexText(value)));
}

String HexInteger::hexText(uint64_t value) {
    char text[24];
    int n = formatC(text, sizeof text, "%" PRIx64, value);
    return String(text, n);
}

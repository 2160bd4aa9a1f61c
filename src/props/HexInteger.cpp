#include "props/HexInteger.h"

static_assert(sizeof(HexInteger) == sizeof(Integer), "HexInteger lives in Integer's pool");

String HexInteger::toString() const { return Integer::toHexString(static_cast<uint32_t>(intValue())); }

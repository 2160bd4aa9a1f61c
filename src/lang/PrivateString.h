// Texts copied into a buffer of their own, never interned: equal texts made
// so do not share a buffer, and making and dropping one touches no shared
// table (no hash of the text, no shard lock). For texts one owner keeps and
// finds by their characters, such as a tokenized text's identifiers and
// comments, which interning would enter and remove one by one for nothing.
#pragma once

#include "lang/String.h"

LARKOBJ_API ICharArray* makePrivateCharArray(const char* text, int count);

inline String privateStringCopy(const char* text, int count) {
    return String::adoptArray(makePrivateCharArray(text, count));
}

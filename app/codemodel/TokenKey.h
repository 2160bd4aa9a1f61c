// A hash of a token that tokens equal by Token::equals share: a keyword by
// its id, a group by its tokens (eight levels deep, below that by its size),
// any other token by its value. Indexes of names by token use it.
#pragma once

#include <cstddef>

#include "token/Token.h"

size_t tokenEqualityKey(const Token& token);

// The hash with one more value folded in.
inline size_t mixedKey(size_t hash, size_t value) { return (hash ^ value) * 0x100000001b3ull + (hash >> 29); }

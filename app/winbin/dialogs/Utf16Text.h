// Text of UTF-16 resources (string tables, menus, dialogs) as the 8-bit
// text the window layer shows: UTF-8. A surrogate pair is one character; a
// lone surrogate shows as U+FFFD.
#pragma once

#include <cstdint>
#include <string>

class ByteReader;

// Appends one character as UTF-8.
void appendUtf8(std::string& out, uint32_t character);

// Reads one character of little-endian UTF-16 at the reader's position,
// from at most `unitsLeft` units (a pair takes two); false at the end of
// the bytes or with no unit left. `units` says how many were read.
bool readUtf16Character(ByteReader& reader, uint32_t unitsLeft, uint32_t* character, uint32_t* units);

// Up to `count` units, stopping at a NUL unit or the end of the bytes.
std::string readUtf16Text(ByteReader& reader, uint32_t count = 0xFFFFFFFFu);

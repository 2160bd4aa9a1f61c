// How the library's growable arrays (vectors, token arrays) grow: the
// capacity by an eighth of the size, at least kMinGrowth and at most
// kMaxGrowth slots at a time.
#pragma once

constexpr int kMinGrowth = 10;
constexpr int kMaxGrowth = 1024;

// Bit counts for the two builds of the evaluation. Hw = true uses the
// processor's popcnt instruction; it must only run inside code compiled for
// that target (the evaluation's popcnt entry is flattened with
// __attribute__((target("popcnt"))), so everything it calls inlines there).
#pragma once

#include "base/types.h"

template <bool Hw> inline int popcnt(Bitboard b) {
  if constexpr (Hw) {
    return __builtin_popcountll(b);
  } else {
    // Pairs, nibbles, bytes, then one multiplication.
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
  }
}

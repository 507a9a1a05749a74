// What set-up and make_move keep up to date for the evaluation and the
// searches: the piece-square sum, the material index, and the table entries
// make_move prefetches for the position it makes. The values belong to the
// layers above, which fill these at start-up and when they place a table.
#pragma once

#include <cstdint>

#include "base/types.h"

// pst[code][square]: packed (mg, eg) from white's point of view, without
// material. Codes 0 and 1 are zero; a black code holds the negated white
// value of the square turned by 180 degrees. Filled by init_pst().
extern PackedScore pst[16][64];

// Set in material_index when some count is outside the material table's range
// (a third knight, rook or queen, or a second bishop of one square colour).
// The other bits keep being updated so they index the table again once counts
// are back.
constexpr uint32_t UNUSUAL_MATERIAL = 0x40000000;

// Per piece code: the material index weight (0 for the colour codes and the
// kings). Mixed radix, white before black within each kind, queens lowest.
inline constexpr uint32_t material_weight[16] = {
    0,     0,       // colour sets
    11664, 104976,  // pawns
    1296,  3888,    // knights
    81,    162,     // light-squared bishops
    324,   648,     // dark-squared bishops
    9,     27,      // rooks
    1,     3,       // queens
    0,     0,       // kings
};

// Largest count per piece code that the material table can index (0 for
// codes that are not counted).
inline constexpr uint8_t material_count_limit[16] = {0, 0, 8, 8, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0};

// Table entries make_move prefetches. A prefetch never faults, so a stale or
// null base only wastes it.
struct PrefetchTargets {
  const char* hash_table;  // 16-byte entries; a key's bucket starts at entry (key >> 32) & hash_mask
  uint64_t hash_mask;
  const char* pawn_cache;  // 32-byte entries; a pawn-king key's slot is key & pawn_mask
  uint64_t pawn_mask;
  const char* material_table;  // 8-byte entries by material index; null: none
};
extern PrefetchTargets prefetch_targets;

constexpr int PREFETCH_HASH_ENTRY_BYTES = 16;
constexpr int PREFETCH_PAWN_ENTRY_BYTES = 32;
constexpr int PREFETCH_MATERIAL_ENTRY_BYTES = 8;

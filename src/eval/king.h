// King safety and the dynamic passed-pawn terms: the two evaluation steps
// that need the complete attack picture of both sides. The steps are
// templates in eval/king_impl.h; this header holds their tables.
#pragma once

#include <cstdint>

#include "base/types.h"

// King safety by attack units 0..15 (the square of the count up to 7, then 50).
extern const int king_danger[16];

// Units above the table's end (several queens with battery squares) use the
// last entry.
inline int king_danger_of(int units) { return king_danger[units < 15 ? units : 15]; }

// Squares next to the enemy king that we attack and it does not
// defend add this much weight once the attack has two units and a queen.
constexpr int KING_WEAK_SQUARE_WEIGHT = 32;

// Dynamic passed-pawn values by relative rank (0 = first rank); ranks 0-2
// and 7 are zero.
extern const PackedScore passer_free_square[8];   // the square ahead is empty
extern const PackedScore passer_no_own_piece[8];  // no own piece on the file ahead
extern const PackedScore passer_no_enemy[8];      // no enemy piece on the file ahead
extern const PackedScore passer_safe_path[8];     // no square ahead held only by the enemy
extern const PackedScore passer_queen_race[8];    // our queen against no enemy rook or minor

constexpr PackedScore PASSER_ROOK_IN_FRONT = pack(100, 100);
constexpr PackedScore PASSER_QUEEN_IN_FRONT = pack(10, 10);

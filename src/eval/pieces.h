// Piece terms of the evaluation: mobility, attacks on enemy pieces, pins and
// discovery lines toward the enemy king, outposts, open files, the seventh
// rank, bad bishops, threatened and hanging pieces. The steps themselves are
// templates in eval/pieces_impl.h (inlined into each popcount build); this
// header holds the working state they share and their constants.
#pragma once

#include <cstdint>

#include "base/types.h"

struct PawnEntry;

// Per-call working state of one evaluation. Colour-indexed fields are
// [WHITE] / [BLACK]; score is white's view.
struct EvalState {
  PlyState* st;            // the record being evaluated (cur_state)
  const PawnEntry* pawns;  // pawn-cache entry, set before the bishop step
  Bitboard occ;            // all pieces
  int king_sq[2];
  Bitboard king_zone[2];   // neighbour squares of each king
  Bitboard area[2];        // mobility area of each side (widened after its rooks)
  Bitboard targets[2];     // enemy pieces in the area and the enemy king's zone, kept with area
  int32_t king_attack[2];  // attacks on the enemy king: units low 16 bits, weight high 16
  PackedScore score;       // running sum, positive good for white
  // The PlyState outputs while they are built; the driver copies them to the
  // record once the positional terms are done (stores through the record
  // would make the compiler reload every board set after each one).
  Bitboard attacked_by[2];
  Bitboard pawn_attacks_by[2];
  Bitboard passed_pawns;
  Bitboard pin_xray[2];
  Bitboard threats;
};

// King-attack contributions: one unit and a weight per attacker kind.
constexpr int32_t king_attack_unit(int weight) { return 1 + (weight << 16); }
constexpr int32_t KA_QUEEN = king_attack_unit(40);
constexpr int32_t KA_ROOK = king_attack_unit(25);
constexpr int32_t KA_KNIGHT = king_attack_unit(15);
constexpr int32_t KA_BISHOP = king_attack_unit(15);
constexpr int32_t KA_BATTERY = 1;

// Pawn set-up terms.
constexpr PackedScore BLOCKED_PAWN = pack(5, 12);
constexpr PackedScore KING_NEAR_LOOSE_PAWN = pack(0, 5);

// Queens.
constexpr PackedScore QUEEN_NEAR_OWN_KING = pack(5, 2);
constexpr PackedScore QUEEN_HITS_PIECE = pack(4, 4);
constexpr PackedScore QUEEN_MOBILITY = pack(2, 4);
constexpr PackedScore QUEEN_SEVENTH = pack(-5, 19);
constexpr PackedScore QUEEN_SEVENTH_DOUBLED = pack(2, 13);

// Rooks.
constexpr PackedScore ROOK_MOBILITY = pack(2, 3);
constexpr PackedScore ROOK_NEAR_OWN_KING = pack(3, 1);
constexpr PackedScore ROOK_HITS_PAWN = pack(2, 3);
constexpr PackedScore ROOK_HITS_MINOR = pack(4, 5);
constexpr PackedScore ROOK_OPEN_FILE = pack(23, 15);
constexpr PackedScore ROOK_OPEN_MINOR_DRIVABLE = pack(22, 6);
constexpr PackedScore ROOK_OPEN_MINOR_FIXED = pack(11, -1);
constexpr PackedScore ROOK_HALF_OPEN_WEAK = pack(13, 10);
constexpr PackedScore ROOK_HALF_OPEN_DEFENDED = pack(4, 0);
constexpr PackedScore ROOK_FILE_KING = pack(9, 0);
constexpr PackedScore ROOK_OUTPOST_ACTIVE = pack(4, 6);
constexpr PackedScore ROOK_OUTPOST = pack(1, 2);
constexpr PackedScore ROOK_SEVENTH = pack(8, 16);
constexpr PackedScore ROOK_SEVENTH_DOUBLED = pack(15, 13);
constexpr PackedScore ROOK_EIGHTH = pack(7, 0);
constexpr PackedScore ROOK_SIXTH = pack(12, 4);

// Knights.
constexpr PackedScore KNIGHT_MOBILITY = pack(6, 3);
constexpr PackedScore KNIGHT_NEAR_OWN_KING = pack(4, 2);
constexpr PackedScore KNIGHT_HITS_PAWN = pack(3, 4);
constexpr PackedScore KNIGHT_HITS_BISHOP = pack(5, 5);
constexpr PackedScore KNIGHT_OUTPOST_UNDEFENDED = pack(12, 2);
constexpr PackedScore KNIGHT_OUTPOST_IDLE = pack(21, 9);
constexpr PackedScore KNIGHT_OUTPOST_FIFTH = pack(28, 16);
constexpr PackedScore KNIGHT_OUTPOST_ACTIVE = pack(26, 14);
constexpr PackedScore KNIGHT_OUTPOST_CENTRE = pack(3, 3);

// Bishops.
constexpr PackedScore BISHOP_MOBILITY = pack(5, 3);
constexpr PackedScore BISHOP_NEAR_OWN_KING = pack(2, 1);
constexpr PackedScore BISHOP_HITS_PAWN = pack(3, 4);
constexpr PackedScore BISHOP_HITS_KNIGHT = pack(5, 5);
constexpr PackedScore BISHOP_OWN_COLOUR_PAWN = pack(1, 1);
constexpr PackedScore BISHOP_TARGET_PAWN = pack(0, 2);
constexpr PackedScore BISHOP_OUTPOST_ACTIVE = pack(7, 13);
constexpr PackedScore BISHOP_OUTPOST = pack(4, 9);

// Threats and the enemy king's file.
constexpr PackedScore THREAT_ONE = pack(5, 5);
constexpr PackedScore THREAT_TWO = pack(25, 35);
constexpr PackedScore THREAT_EACH_MORE = pack(5, 5);
constexpr PackedScore HEAVY_ON_KING_FILE = pack(0, 5);
constexpr PackedScore HEAVY_ON_PAWNLESS_KING_FILE = pack(5, 0);

// Pin and discovery values by the piece code of the single piece between a
// slider and the enemy king, per slider kind; pin_values[colour of the
// slider]. Values are from the slider's side; black's mirror white's by
// colour of the piece in between.
struct PinValues {
  PackedScore bishop[16];
  PackedScore rook[16];
  PackedScore queen_diagonal[16];  // queen and king on a diagonal
  PackedScore queen_straight[16];  // queen and king on a rank or file
};
extern const PinValues pin_values[2];

// Penalty for k pieces of one side in the threats set.
constexpr PackedScore threat_penalty(int k) {
  return k == 0 ? 0 : k == 1 ? THREAT_ONE : THREAT_TWO + (k - 2) * THREAT_EACH_MORE;
}
// The same by table for k = 0..16 (set-up refuses more than 16 pieces a
// side): the count varies from node to node, and the nested choice mispredicts.
struct ThreatPenalties {
  PackedScore v[17];
  constexpr ThreatPenalties() : v() {
    for (int k = 0; k <= 16; ++k) v[k] = threat_penalty(k);
  }
};
inline constexpr ThreatPenalties THREAT_PENALTIES{};

// v when c holds, else 0, without a branch: for terms whose condition
// changes too often from node to node to predict.
constexpr PackedScore when(bool c, PackedScore v) { return v & -PackedScore(c); }

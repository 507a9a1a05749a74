// Static evaluation of the position on the global Board.
//
// evaluate() scores the current position for the side to move into
// cur_state->static_score and leaves in the current PlyState the attack
// information that move generation, the legality filter, the check and
// exchange tests and the search reuse:
//   eval_key          = hash_key (the outputs below belong to this position)
//   attacked_by[2]    squares attacked by white / black (pawns, pieces, king)
//   pawn_attacks_by[2] squares attacked by white / black pawns
//   passed_pawns      the most advanced pawn of every passed-pawn file, both sides
//   pin_xray[2]       per colour: single pieces (either colour) between a slider
//                     of that colour and the enemy king
//   threats           pieces of either side attacked by a cheaper enemy piece
//                     or hanging
//   static_score      centipawns, side-to-move view
// A second call for the same position in the same ply slot returns at once.
// A node must be evaluated before its moves are generated or tested.
#pragma once

#include <cstdint>

#include "base/types.h"

// Picks the popcnt build or the portable build from has_popcount.
void evaluate();

// The two builds, identical in results; callable directly by tests.
void evaluate_hw();        // uses the popcnt instruction; needs processor support
void evaluate_portable();  // bit-parallel count

// Largest recent static gain of a quiet move, by moved piece code and the
// low 12 bits of the move (from * 64 + to). Updated by evaluate(), read by
// the search for quiet-move pruning. Private to each process.
extern int16_t GainTable[16][4096];

inline int gain_value(int piece, Move move) { return GainTable[piece][move & 0xFFF]; }

// Zeroes GainTable; part of the new-game reset.
void clear_gain_table();

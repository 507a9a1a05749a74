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

// Builds the evaluation's tables once per process at start-up, after the
// board's (init_board_tables) and the material region (init_material_region).
void init_eval();

// Picks the popcnt build or the portable build from has_popcount.
void evaluate();

// The two builds, identical in results; callable directly by tests.
void evaluate_hw();        // uses the popcnt instruction; needs processor support
void evaluate_portable();  // bit-parallel count

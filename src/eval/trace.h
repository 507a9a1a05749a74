// The evaluation of the current position split into its terms, for the
// "eval" command. Computed with the same steps as evaluate(), and it gives
// the same score.
#pragma once

#include "base/types.h"

struct EvalTerm {
  PackedScore side[2];  // white's and black's part, each in its own favour
  PackedScore total;    // white's view: side[WHITE] - side[BLACK], or the whole term
};

struct EvalTrace {
  // Positional terms; the totals add up to `positional`.
  EvalTerm pst;          // piece-square tables
  EvalTerm pawns;        // pawn structure (the total also holds the king-pawn
                         // distances, castling rights and loose pawns by a king)
  EvalTerm pieces;       // queens, rooks, knights, bishops, blocked pawns
  EvalTerm king_safety;  // attacks on the enemy king (middlegame only)
  EvalTerm passers;      // passed pawns
  EvalTerm threats;      // hanging and threatened pieces, heavy pieces on the king's file
  PackedScore positional;
  int unusual_material;  // 1: material outside the table, plain piece values
  int phase;             // 0..32 from the table, or 0..24 on the plain-values path
  int blended;           // positional score at the phase, centipawns, white's view
  int material;          // material and imbalance, centipawns, white's view
  int scale[2];          // the table's scale for each side, 0..15 (15 keeps the score)
  int white_score;       // the final score, white's view
  int static_score;      // the final score for the side to move, as evaluate() gives it
};

// Fills `out` for the current position (cur_state). Leaves the attack
// information in cur_state as evaluate() would, but no move-gain sample.
void trace_evaluation(EvalTrace& out);

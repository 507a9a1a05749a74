// Making and unmaking moves on the global board. make_move fills the next
// PlyState incrementally; unmake_move repairs only the Board.
#pragma once

#include "base/types.h"

// Us is the colour of the side making the move. The move must be
// pseudo-legal and cur_state must not be the last record of ply_stack.
// Prefetch = false leaves out the prefetches of the tables the search reads
// next (perft reads none of them).
template <int Us, bool Prefetch = true> void make_move(Move move);
template <int Us> void unmake_move(Move move);

inline void make_move_white(Move move) { make_move<WHITE>(move); }
inline void make_move_black(Move move) { make_move<BLACK>(move); }
inline void unmake_move_white(Move move) { unmake_move<WHITE>(move); }
inline void unmake_move_black(Move move) { unmake_move<BLACK>(move); }

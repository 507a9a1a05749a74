// The process-wide position: one Board, one ply stack, one key history.
#pragma once

#include "base/types.h"

extern Board board;
extern PlyState ply_stack[MAX_PLY];
extern PlyState* cur_state;
extern uint64_t key_history[KEY_HISTORY_SIZE];
extern int32_t key_count;
extern uint64_t node_count;

inline int ply() { return int(cur_state - ply_stack); }
inline Bitboard occupancy() { return board.bitboards[WHITE] | board.bitboards[BLACK]; }
inline int king_square(int colour) { return __builtin_ctzll(board.bitboards[WHITE_KING + colour]); }

// Bit helpers that do not depend on the popcount build.
inline int lsb(Bitboard b) { return __builtin_ctzll(b); }
inline int msb(Bitboard b) { return 63 - __builtin_clzll(b); }
inline int pop_lsb(Bitboard& b) {
  int s = __builtin_ctzll(b);
  b &= b - 1;
  return s;
}
inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

// Repetition: the current key 4, 6, 8, ... positions back, never further than
// the last irreversible move (nor before the start of the history).
inline bool is_repetition() {
  const uint64_t key = cur_state->hash_key;
  const int limit = cur_state->fifty_count < key_count ? cur_state->fifty_count : key_count;
  for (int i = 4; i <= limit; i += 2)
    if (key_history[key_count - i] == key) return true;
  return false;
}

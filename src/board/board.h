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

// Bit helpers that do not depend on the popcount build. A 32-bit build scans
// the two halves itself: there the 64-bit builtins call a library routine.
inline int lsb(Bitboard b) {
  if constexpr (sizeof(void*) == 4) {
    const uint32_t low = uint32_t(b);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(b >> 32));
  }
  return __builtin_ctzll(b);
}
inline int msb(Bitboard b) {
  if constexpr (sizeof(void*) == 4) {
    const uint32_t high = uint32_t(b >> 32);
    return high ? 63 - __builtin_clz(high) : 31 - __builtin_clz(uint32_t(b));
  }
  return 63 - __builtin_clzll(b);
}
inline int pop_lsb(Bitboard& b) {
  int s = lsb(b);
  b &= b - 1;
  return s;
}
inline int king_square(int colour) { return lsb(board.bitboards[WHITE_KING + colour]); }
inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

// Squares the pawns of colour Us attack.
template <int Us> constexpr Bitboard pawn_attack_set(Bitboard pawns) {
  constexpr Bitboard NOT_A = ~0x0101010101010101ULL, NOT_H = ~0x8080808080808080ULL;
  return Us == WHITE ? ((pawns & NOT_A) << 7) | ((pawns & NOT_H) << 9)
                     : ((pawns & NOT_H) >> 7) | ((pawns & NOT_A) >> 9);
}

// Repetition: the current key 4, 6, 8, ... positions back, never further than
// the last irreversible move (nor before the start of the history).
inline bool is_repetition() {
  const uint64_t key = cur_state->hash_key;
  const int limit = cur_state->fifty_count < key_count ? cur_state->fifty_count : key_count;
  for (int i = 4; i <= limit; i += 2)
    if (key_history[key_count - i] == key) return true;
  return false;
}

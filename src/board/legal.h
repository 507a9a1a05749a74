// The legality filter every node procedure applies to a pseudo-legal move
// before counting or making it. King moves and castling need no test: the
// generators (and is_pseudo_legal) only produce safe ones. Reads pin_xray of
// cur_state, so the node is evaluated first.
#pragma once

#include "base/types.h"
#include "board/board.h"
#include "board/tables.h"

template <int Us> inline bool is_legal(Move move) {
  constexpr int Them = Us ^ 1;
  const int from = move_from(move);
  // A pinned piece may only move along the line through our king.
  if ((cur_state->pin_xray[Them] & square_bb(from)) &&
      !(line_through[king_square(Us)][from] & square_bb(move_to(move))))
    return false;
  // En passant removes two pawns from one rank at once: a rook or queen on
  // that rank may then see our king.
  if (move_flag(move) != move_flag(MOVE_EP)) return true;
  const int ksq = king_square(Us);
  if (rank_of(ksq) == rank_of(from)) {
    const Bitboard rank_sliders =
        (board.bitboards[ROOK + Them] | board.bitboards[QUEEN + Them]) & rank_mask[rank_of(from)];
    if (rank_sliders) {
      const int victim = move_to(move) ^ 8;
      const Bitboard occ = occupancy() & ~square_bb(from) & ~square_bb(victim);
      if (rook_attacks(ksq, occ) & rank_sliders) return false;
    }
  }
  return true;
}

inline bool is_legal(Move move) { return cur_state->side_to_move ? is_legal<BLACK>(move) : is_legal<WHITE>(move); }

// A move searched from its node: made, searched, taken back.
#pragma once

#include "board/makemove.h"
#include "search/search.h"

// Null-window search of the move at the reduced depth, and again at the full
// depth when the reduced one fails high.
template <int Us> inline int scout_move(Move m, int beta, int reduced, int full, int ext) {
  constexpr int Them = Us ^ 1;
  make_move<Us>(m);
  int v = -scout_search<Them>(1 - beta, reduced, child_flags(ext));
  if (v >= beta && reduced < full) v = -scout_search<Them>(1 - beta, full, research_flags(ext));
  unmake_move<Us>(m);
  return v;
}

// A split-point move, searched by the owner or by a child that joined: in a
// PV node a null-window search at alpha, then the full window when it beats
// alpha; elsewhere scout_move.
template <int Us>
inline int split_move_value(Move m, int search_depth, int full_depth, int ext, int alpha, int beta, int pv) {
  constexpr int Them = Us ^ 1;
  if (!pv) return scout_move<Us>(m, beta, search_depth, full_depth, ext);
  make_move<Us>(m);
  int v = -scout_search<Them>(-alpha, search_depth, child_flags(ext));
  if (v > alpha) v = -pv_search<Them>(-beta, -alpha, full_depth, uint32_t(ext) << 16);
  unmake_move<Us>(m);
  return v;
}

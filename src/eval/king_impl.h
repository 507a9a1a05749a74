// King safety and dynamic passed-pawn steps, per colour (Us) and popcount
// build. Included by evaluate.cpp after eval/pieces_impl.h.
#pragma once

#include "eval/king.h"
#include "eval/pieces_impl.h"

namespace eval_detail {

// Us's attack on the enemy king, a plain (middlegame) value for Us. Runs
// after every piece step and before the king zones join the attack sets.
template <bool Hw, int Us> inline int king_safety(const EvalState& e) {
  constexpr int Them = Us ^ 1;
  const int units = e.king_attack[Us] & 0xFFFF;
  int weight = e.king_attack[Us] >> 16;
  const bool queen = pieces<Us>(QUEEN) != 0;
  if (units >= 2 && queen)
    weight += KING_WEAK_SQUARE_WEIGHT * popcnt<Hw>(e.king_zone[Them] & e.attacked_by[Us] & ~e.attacked_by[Them]);
  int v = king_danger_of(units) * weight / 8 + e.pawns->shelter[Them];
  if (!queen) v = v * popcnt<Hw>(minors<Us>() | pieces<Us>(ROOK)) / 8;
  return v;
}

// Nearest rook or queen of one side behind the pawn on s attacks it.
template <int Us> inline bool heavy_support(const PlyState* st, int s, Bitboard behind, Bitboard heavy) {
  Bitboard h = behind & heavy;
  if (!h) return false;
  int nearest = Us == WHITE ? msb(h) : lsb(h);  // the one closest to the pawn
  return st->slider_attacks[nearest] & square_bb(s);
}

// Dynamic terms of Us's passed pawns, file by file from the a-file.
template <bool Hw, int Us> inline void eval_passers(EvalState& e) {
  constexpr int Them = Us ^ 1;
  PlyState* st = e.st;
  const Bitboard our_pawns = pieces<Us>(PAWN), their_pawns = pieces<Them>(PAWN);
  const Bitboard our_heavy = pieces<Us>(ROOK) | pieces<Us>(QUEEN);
  const Bitboard their_heavy = pieces<Them>(ROOK) | pieces<Them>(QUEEN);
  const bool only_rooks = !(minors<Us>() | pieces<Us>(QUEEN));
  const bool only_queens = !(minors<Us>() | pieces<Us>(ROOK));
  for (unsigned files = e.pawns->passer_files[Us]; files; files &= files - 1) {
    const int f = __builtin_ctz(files);
    const int s = frontmost<Us>(our_pawns & file_mask[f]);
    const int r = relative_rank<Us>(s);
    const Bitboard ahead = file_forward<Us>(s);
    e.passed_pawns |= square_bb(s);
    if (r < 3) continue;

    const Bitboard behind = file_backward<Us>(s);
    const bool own = heavy_support<Us>(st, s, behind, our_heavy);
    const bool enemy = heavy_support<Us>(st, s, behind, their_heavy);

    // Neighbours beside the pawn that no enemy pawn can stop either.
    int n = 0;
    for (Bitboard nb = king_attacks[s] & adjacent_files[f] & our_pawns; nb;) {
      int p = pop_lsb(nb);
      if (!(their_pawns & (file_mask[file_of(p)] | adjacent_files[file_of(p)]) & ranks_forward<Us>(p))) n++;
    }

    PackedScore v = 0;
    if (only_rooks) {
      if (r == 6 && (ahead & pieces<Us>(ROOK))) v -= PASSER_ROOK_IN_FRONT;
      if ((ahead & pieces<Us>(KING)) && (pieces<Them>(ROOK) & file_mask[f])) v -= pack(0, 1 << (r - 1));
    }
    if (!(enemy && n == 0)) {
      if (!(push<Us>(square_bb(s)) & e.occ)) v += passer_free_square[r];
      if (!(ahead & all_of<Us>())) v += passer_no_own_piece[r];
      if (!(ahead & all_of<Them>())) {
        v += passer_no_enemy[r];
        if (!(ahead & e.attacked_by[Them] & ~e.attacked_by[Us]) || own || n >= 2) v += passer_safe_path[r];
      }
    }
    if (only_queens) {
      if (r == 6 && (ahead & pieces<Us>(QUEEN))) v -= PASSER_QUEEN_IN_FRONT;
      if (pieces<Us>(QUEEN) && !(minors<Them>() | pieces<Them>(ROOK))) v += passer_queen_race[r];
    }
    add<Us>(e, v);
  }
}

}  // namespace eval_detail

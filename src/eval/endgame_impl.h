// Body of special_endgame<Us, Hw> and the board view the endgame code works
// on. Included by endgame.cpp and by the evaluation driver, so that the
// popcount build inlines the routine.
#pragma once

#include "board/board.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/popcount.h"

namespace endgame_detail {

// The position seen from the stronger side Us: index 0 is Us, index 1 the
// weaker side, and for Us = black every square is mirrored top to bottom, so
// that the stronger side's pawns always run up the board. Square colours flip
// with the mirror, but every rule compares two colours, which the mirror keeps.
struct EndgameView {
  Bitboard pawns[2], knights[2], bishops[2], light_bishops[2], rooks[2], queens[2], all[2];
  int king[2];
  Bitboard occ;
  Bitboard attacked[2];       // attacked_by of each side
  Bitboard pawn_attacked[2];  // pawn_attacks_by of each side
  Bitboard passed;            // passed_pawns
  bool strong_to_move;
};

template <int Us> inline Bitboard relative_bb(Bitboard b) { return Us == WHITE ? b : __builtin_bswap64(b); }

template <int Us> inline EndgameView endgame_view() {
  constexpr int Them = Us ^ 1;
  EndgameView v;
  const PlyState* st = cur_state;
  const int sides[2] = {Us, Them};
  for (int i = 0; i < 2; ++i) {
    const int c = sides[i];
    v.pawns[i] = relative_bb<Us>(board.bitboards[PAWN + c]);
    v.knights[i] = relative_bb<Us>(board.bitboards[KNIGHT + c]);
    // Mirroring swaps square colours, so a light-squared bishop lands on dark squares.
    v.light_bishops[i] = relative_bb<Us>(board.bitboards[(Us == WHITE ? LIGHT_BISHOP : DARK_BISHOP) + c]);
    v.bishops[i] = relative_bb<Us>(board.bitboards[LIGHT_BISHOP + c] | board.bitboards[DARK_BISHOP + c]);
    v.rooks[i] = relative_bb<Us>(board.bitboards[ROOK + c]);
    v.queens[i] = relative_bb<Us>(board.bitboards[QUEEN + c]);
    v.all[i] = relative_bb<Us>(board.bitboards[c]);
    v.king[i] = Us == WHITE ? king_square(c) : king_square(c) ^ 56;
    v.attacked[i] = relative_bb<Us>(st->attacked_by[c]);
    v.pawn_attacked[i] = relative_bb<Us>(st->pawn_attacks_by[c]);
  }
  v.occ = v.all[0] | v.all[1];
  v.passed = relative_bb<Us>(st->passed_pawns);
  v.strong_to_move = st->side_to_move == Us;
  return v;
}

inline int msb(Bitboard b) { return 63 - __builtin_clzll(b); }
inline bool same_colour(int a, int b) { return is_light_square(a) == is_light_square(b); }
inline int distance(int a, int b) {
  int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
  df = df < 0 ? -df : df;
  dr = dr < 0 ? -dr : dr;
  return df > dr ? df : dr;
}

// Scale caps on the view (white = stronger side, pawns moving up).
int kbp_kb(const EndgameView& v);
int kbp_kn(const EndgameView& v);
int kbpp_kb(const EndgameView& v);
int kq_kp(const EndgameView& v);
int kr_kp(const EndgameView& v);
int krp_kr(const EndgameView& v);
int krpp_kr(const EndgameView& v);
int krpp_krp(const EndgameView& v);
int krppp_krpp(const EndgameView& v);

constexpr Bitboard FILE_A = 0x0101010101010101ULL, FILE_H = 0x8080808080808080ULL;
constexpr Bitboard RANK_6 = 0x0000FF0000000000ULL, RANK_7 = 0x00FF000000000000ULL;

// Rook pawns whose promotion corner the bishop (if any) cannot cover.
template <bool Hw> inline void wrong_rook_pawn(const EndgameView& v, int& score, int& scale) {
  const Bitboard ours = v.pawns[0], theirs = v.pawns[1];
  const Bitboard defender = square_bb(v.king[1]);
  // a8 is light: an a-pawn needs a light-squared bishop; h8 is dark.
  const bool a_side = !(ours & FILE_H) && !v.light_bishops[0] && (defender & 0x0303000000000000ULL);
  const bool h_side = !(ours & FILE_A) && !(v.bishops[0] & ~v.light_bishops[0]) && (defender & 0xC0C0000000000000ULL);
  if (a_side || h_side) {
    score >>= 1;
    if (scale > 1) scale = 1;
    bool chances = false;
    if (ours) {
      const int lowest = lsb(ours);
      chances = (theirs & adjacent_up[lowest]) && (popcnt<Hw>(ours) > 1 || popcnt<Hw>(theirs) > 1);
    }
    if (!chances) scale = 0;
  }
  // A rook pawn on the sixth blocked on the seventh, the defender near the corner.
  if ((ours & RANK_6) & (theirs >> 8)) {
    if (!(ours & FILE_H) && (defender & 0x0707000000000000ULL) && scale > 1) scale = 1;
    if (!(ours & FILE_A) && (defender & 0xE0E0000000000000ULL) && scale > 1) scale = 1;
  }
}

inline void take_min(int& scale, int cap) {
  if (cap < scale) scale = cap;
}

}  // namespace endgame_detail

template <int Us, bool Hw> void special_endgame(int& score, int& scale, int material_flags) {
  using namespace endgame_detail;
  const EndgameView v = endgame_view<Us>();
  // The view's score is the stronger side's; the caller's is white's.
  int s = Us == WHITE ? score : -score;
  const int our_pawn_count = popcnt<Hw>(v.pawns[0]);
  const int their_pawn_count = popcnt<Hw>(v.pawns[1]);
  const Bitboard their_pieces = v.all[1] & ~v.pawns[1] & ~square_bb(v.king[1]);

  if (material_flags & (Us == WHITE ? MF_WHITE_BISHOP_ONLY : MF_BLACK_BISHOP_ONLY)) {
    if (!(v.pawns[0] & ~(FILE_A | FILE_H))) wrong_rook_pawn<Hw>(v, s, scale);
    if (!v.bishops[0] && our_pawn_count == 1) {
      // The bonus follows the table's verdict: the running scale of a lone
      // pawn is already below 15 from the material entry.
      const int kpk = kpk_scale<Us>();
      take_min(scale, kpk);
      if (!their_pieces && !v.pawns[1] && kpk == 15) s += 500;
    }
  }

  if (!v.queens[0] && !v.rooks[0]) {
    if (v.bishops[0] && !more_than_one(v.bishops[0]) && !v.knights[0] && our_pawn_count >= 1) {
      if (our_pawn_count == 1) {
        if (v.bishops[1])
          take_min(scale, kbp_kb(v));
        else if (v.knights[1])
          take_min(scale, kbp_kn(v));
      } else if (our_pawn_count == 2 && v.bishops[1]) {
        take_min(scale, kbpp_kb(v));
      }
    }
  } else if (!v.knights[0] && !v.bishops[0]) {
    if (!v.rooks[0]) {
      if (!their_pieces && their_pawn_count == 1) take_min(scale, kq_kp(v));
    } else if (!v.queens[0] && !more_than_one(v.rooks[0]) && our_pawn_count <= 3) {
      if (our_pawn_count == 0) {
        if (v.pawns[1]) take_min(scale, kr_kp(v));
      } else if (v.rooks[1]) {
        if (our_pawn_count == 1) {
          take_min(scale, krp_kr(v));
        } else if (our_pawn_count == 2) {
          take_min(scale, krpp_kr(v));
          if (v.pawns[1]) take_min(scale, krpp_krp(v));
        } else if (their_pawn_count >= 2) {
          take_min(scale, krppp_krpp(v));
        }
      }
    }
  }

  // Stalemate trap: the bare king (plus blocked, harmless pawns) to move has
  // no safe square.
  if (!their_pieces && !v.strong_to_move && !(v.attacked[0] & square_bb(v.king[1])) &&
      !(king_attacks[v.king[1]] & ~v.attacked[0]) && !(v.all[0] & v.pawn_attacked[1]) && !((v.pawns[1] >> 8) & ~v.occ))
    scale = 0;

  score = Us == WHITE ? s : -s;
}

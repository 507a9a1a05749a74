// The KPK table, the scale routines and both builds of the special-endgame
// routine.
#include "eval/endgame.h"

#include <cstring>
#include <memory>

#include "board/board.h"
#include "board/tables.h"
#include "eval/endgame_impl.h"
#include "eval/pawns.h"

Bitboard kpk_table[2][64][64];

namespace {

// The retrograde analysis works on whole sets of black-king squares at a time:
// for a side to move, a pawn square and a white king square, one bitboard holds
// the black-king squares found won and one those found drawn (or impossible);
// the rest are still unknown. Which positions are won does not depend on the
// order in which they are visited, only on running the rules until nothing
// changes, so a pass can decide 64 positions with a few set operations.

// The squares a king on any square of b touches.
Bitboard king_spread(Bitboard b) {
  const Bitboard not_a = ~file_mask[0], not_h = ~file_mask[7];
  const Bitboard sideways = ((b << 1) & not_a) | ((b >> 1) & not_h);
  const Bitboard row = b | sideways;
  return sideways | (row << 8) | (row >> 8);
}

struct KpkSets {
  Bitboard won[2][64][64];
  Bitboard drawn[2][64][64];
};

// Positions the rules decide without looking at any move.
void kpk_static(KpkSets& k) {
  for (int side = 0; side < 2; ++side)
    for (int pawn = 0; pawn < 64; ++pawn)
      for (int wk = 0; wk < 64; ++wk) {
        Bitboard d;
        if (rank_of(pawn) == 0 || rank_of(pawn) == 7 || wk == pawn) {
          d = ~Bitboard(0);
        } else {
          d = square_bb(wk) | square_bb(pawn);
          // A black king in check from the pawn: impossible with white to
          // move; with black to move it takes the pawn unless it is defended.
          if (side == 0 || !(king_attacks[wk] & square_bb(pawn))) d |= pawn_attacks[WHITE][pawn];
        }
        k.won[side][pawn][wk] = 0;
        k.drawn[side][pawn][wk] = d;
      }
}

// Black to move: drawn when the king has no move or a move to a drawn
// position, won when every move reaches a won one.
bool kpk_black_step(KpkSets& k, int pawn, int wk) {
  const Bitboard open = ~(k.won[1][pawn][wk] | k.drawn[1][pawn][wk]);
  if (!open) return false;
  const Bitboard targets = ~king_attacks[wk] & ~pawn_attacks[WHITE][pawn];
  const Bitboard has_move = king_spread(targets);
  const Bitboard drawn = open & (~has_move | king_spread(targets & k.drawn[0][pawn][wk]));
  const Bitboard won = open & ~drawn & has_move & ~king_spread(targets & ~k.won[0][pawn][wk]);
  k.drawn[1][pawn][wk] |= drawn;
  k.won[1][pawn][wk] |= won;
  return (drawn | won) != 0;
}

// White to move: won when a king move or a pawn push wins; drawn when no move
// wins and none leads to an unknown position.
bool kpk_white_step(KpkSets& k, int pawn, int wk) {
  const Bitboard open = ~(k.won[0][pawn][wk] | k.drawn[0][pawn][wk]);
  if (!open) return false;
  Bitboard wins = 0, unknown = 0;
  auto reach = [&](int p, int w, Bitboard allowed) {
    wins |= k.won[1][p][w] & allowed;
    unknown |= ~(k.won[1][p][w] | k.drawn[1][p][w]) & allowed;
  };
  // A king move to w needs the black king off w's neighbourhood.
  for (Bitboard moves = king_attacks[wk] & ~square_bb(pawn); moves;) {
    const int w = pop_lsb(moves);
    reach(pawn, w, ~king_attacks[w]);
  }
  const int push = pawn + 8;
  if (push != wk) {
    const Bitboard free = ~square_bb(push);
    if (rank_of(push) == 7) {
      // Promotion wins unless the black king touches the square undefended.
      wins |= free & ((king_attacks[wk] & square_bb(push)) ? ~Bitboard(0) : ~king_attacks[push]);
      reach(push, wk, free);  // a position with the pawn on the last rank: drawn
    } else {
      reach(push, wk, free);
      const int double_push = pawn + 16;
      if (rank_of(pawn) == 1 && double_push != wk) reach(double_push, wk, free & ~square_bb(double_push));
    }
  }
  const Bitboard won = open & wins;
  const Bitboard drawn = open & ~wins & ~unknown;
  k.won[0][pawn][wk] |= won;
  k.drawn[0][pawn][wk] |= drawn;
  return (won | drawn) != 0;
}

}  // namespace

void build_kpk_table() {
  // 128 KB of work space, only while building.
  std::unique_ptr<KpkSets> sets(new KpkSets);
  KpkSets& k = *sets;
  kpk_static(k);
  for (bool changed = true; changed;) {
    changed = false;
    for (int side = 0; side < 2; ++side)
      for (int pawn = 8; pawn < 56; ++pawn)
        for (int wk = 0; wk < 64; ++wk)
          changed |= side == 0 ? kpk_white_step(k, pawn, wk) : kpk_black_step(k, pawn, wk);
  }
  std::memcpy(kpk_table, k.won, sizeof kpk_table);
}

template <int Us> int kpk_scale() {
  constexpr int Them = Us ^ 1;
  // Black's pawn is read from the table with the board turned by 180 degrees.
  const int side = Us == WHITE ? cur_state->side_to_move : cur_state->side_to_move ^ 1;
  const int pawn = lsb(board.bitboards[PAWN + Us]);
  const int strong_king = king_square(Us), weak_king = king_square(Them);
  const bool won = Us == WHITE ? kpk_won(side, pawn, strong_king, weak_king)
                               : kpk_won(side, 63 - pawn, 63 - strong_king, 63 - weak_king);
  if (won) return 15;
  return board.bitboards[Them] == board.bitboards[KING + Them] ? 0 : 1;
}

namespace endgame_detail {

namespace {
constexpr Bitboard FILES_D_E = 0x1818181818181818ULL;
constexpr Bitboard FILES_BCFG = 0x6666666666666666ULL;
constexpr Bitboard LIGHT = 0x55AA55AA55AA55AAULL;

inline Bitboard same_colour_squares(int sq) { return is_light_square(sq) ? LIGHT : ~LIGHT; }

inline Bitboard bishop_attack_union(Bitboard bishops, Bitboard occ) {
  Bitboard a = 0;
  while (bishops) a |= bishop_attacks(pop_lsb(bishops), occ);
  return a;
}

// Squares where the pawns stand "behind" a blockading king: the king's file
// below it, and the neighbouring files up to the king's rank.
inline Bitboard below_king(int king) { return file_behind[king] | adjacent_down[king]; }
}  // namespace

int kbp_kb(const EndgameView& v) {
  const int p = lsb(v.pawns[0]), b = lsb(v.bishops[0]), bk = v.king[1];
  const Bitboard front = file_ahead[p];
  if (v.bishops[1] & same_colour_squares(b)) {
    return (front & square_bb(bk)) && !same_colour(bk, b) ? 0 : 15;
  }
  const int r = rank_of(p);
  if (r <= 4) return 0;
  if ((front & square_bb(bk)) && r <= 5) return 0;
  for (Bitboard d = v.bishops[1]; d;) {
    const int s = pop_lsb(d);
    const Bitboard a = bishop_attacks(s, v.occ);
    if (rank_of(s) <= 4 && (a & front)) return 0;
    if (!v.strong_to_move && (a & square_bb(p))) return 0;
  }
  return 15;
}

int kbp_kn(const EndgameView& v) {
  const int p = lsb(v.pawns[0]), b = lsb(v.bishops[0]), bk = v.king[1];
  if ((file_ahead[p] & square_bb(bk)) && !same_colour(bk, b)) return 0;
  if (!v.strong_to_move && (v.knights[1] & knight_attacks[p])) return 0;
  return 15;
}

int kbpp_kb(const EndgameView& v) {
  const int b = lsb(v.bishops[0]), bk = v.king[1];
  if (v.bishops[1] & same_colour_squares(b)) return 15;
  int lower = lsb(v.pawns[0]), upper = msb(v.pawns[0]);
  if (file_of(lower) == file_of(upper)) {
    if (rank_of(upper) <= 3) return 0;
    if ((file_ahead[upper] & square_bb(bk)) && rank_of(upper) <= 5) return 0;
    return 15;
  }
  const int df = file_of(lower) - file_of(upper);
  if (df == 1 || df == -1) {
    const Bitboard stop = square_bb(upper + 8);
    const Bitboard beside = square_bb(make_square(file_of(lower), rank_of(upper)));
    const Bitboard guarded = bishop_attack_union(v.bishops[1], v.occ);
    const Bitboard touched = king_attacks[bk];
    if (!same_colour(bk, b) && ((touched | square_bb(bk)) & stop) && (guarded & stop) && (touched & beside) &&
        (guarded & beside))
      return 0;
  }
  return 15;
}

int kq_kp(const EndgameView& v) {
  const int p = lsb(v.pawns[1]);
  constexpr Bitboard ACFH_SECOND = square_bb(A2) | square_bb(C2) | square_bb(F2) | square_bb(H2);
  if ((square_bb(p) & ACFH_SECOND) && (king_attacks[v.king[1]] & square_bb(p)) &&
      !(file_behind[p] & (v.queens[0] | square_bb(v.king[0]))))
    return (file_of(p) == 0 || file_of(p) == 7) ? 1 : 2;
  return 15;
}

int kr_kp(const EndgameView& v) {
  const int lowest = lsb(v.pawns[1]);
  if ((v.pawns[1] & rank_mask[1] & king_attacks[v.king[1]]) && !(file_behind[lowest] & square_bb(v.king[0]))) return 0;
  return 15;
}

int krp_kr(const EndgameView& v) {
  const int p = lsb(v.pawns[0]), r = rank_of(p);
  const int wk = v.king[0], bk = v.king[1];
  const Bitboard bk_bb = square_bb(bk);
  const Bitboard other = v.all[1] & ~v.rooks[1] & ~bk_bb;
  const int d = other ? 4 : 0;
  if (other & (file_behind[p] | adjacent_down[p])) return 15;

  const Bitboard front = file_ahead[p];
  const Bitboard diagonal = pawn_attacks[WHITE][p];
  const bool wk_in_check = (v.attacked[1] & square_bb(wk)) != 0;
  const Bitboard low_ranks = rank_mask[0] | rank_mask[1];
  bool drawish = false;

  if (front & bk_bb) {
    if (r <= 3) drawish = true;
    if (r == 4 && rank_of(wk) <= 4 && (v.rooks[1] & rank_mask[5]) && rank_of(bk) >= 6) {
      const Bitboard reach = v.rooks[0] ? rook_attacks(lsb(v.rooks[0]), v.occ) : 0;
      if (!(v.strong_to_move && (reach & diagonal & ~king_attacks[bk]))) drawish = true;
    }
    if ((r == 5 || r == 6) && (v.rooks[1] & low_ranks) &&
        !(v.strong_to_move && !wk_in_check && (king_attacks[wk] & square_bb(p))))
      drawish = true;
    if ((bk_bb & FILES_BCFG) && !(v.rooks[0] & rank_mask[7])) {
      for (Bitboard b = v.rooks[1] & rank_mask[7]; b;)
        if (between[bk][pop_lsb(b)] & FILES_D_E) drawish = true;
    }
  } else if (king_attacks[bk] & square_bb(make_square(file_of(p), 7))) {
    if (r <= 4 && rank_of(wk) <= 4 && (v.rooks[1] & rank_mask[5])) drawish = true;
    if (r == 5 && (v.rooks[1] & low_ranks) && !v.strong_to_move) drawish = true;
    if (!(king_attacks[wk] & diagonal & ~king_attacks[bk]) && (wk_in_check || distance(wk, p) >= 2)) drawish = true;
  }
  constexpr Bitboard CORNER_SEVENTH = square_bb(A7) | square_bb(B7) | square_bb(G7) | square_bb(H7);
  if ((file_of(p) == 0 || file_of(p) == 7) && (v.rooks[0] & front) && (v.rooks[1] & file_behind[p]) &&
      (bk_bb & CORNER_SEVENTH) && (between[bk][p] & FILES_D_E))
    drawish = true;
  return drawish ? d : 15;
}

int krpp_kr(const EndgameView& v) {
  const int lower = lsb(v.pawns[0]), upper = msb(v.pawns[0]), bk = v.king[1];
  const Bitboard other = v.all[1] & ~v.rooks[1] & ~square_bb(bk);
  if (other & ~ranks_below[rank_of(lower)]) return 15;
  if (file_of(lower) == file_of(upper)) return (file_ahead[upper] & square_bb(bk)) ? 8 : 15;
  const int df = file_of(lower) - file_of(upper);
  if ((df == 1 || df == -1) && (v.pawns[0] & (FILE_A | FILE_H)) && rank_of(upper) == 5 && rank_of(lower) == 4 &&
      (square_bb(bk) & (v.pawns[0] << 8)) && (v.rooks[1] & (rank_mask[5] | rank_mask[6])))
    return 5;
  return 15;
}

int krpp_krp(const EndgameView& v) {
  if (v.pawns[0] & v.passed) return 15;
  return (v.pawns[0] & ~below_king(v.king[1])) ? 15 : 1;
}

int krppp_krpp(const EndgameView& v) {
  if (v.pawns[0] & v.passed) return 15;
  const Bitboard theirs = v.pawns[1];
  if (!(king_attacks[msb(theirs)] & theirs) && !(king_attacks[lsb(theirs)] & theirs)) return 15;
  return (v.pawns[0] & ~below_king(v.king[1])) ? 15 : 2;
}

}  // namespace endgame_detail

template <int Us> int kbp_kb_scale() { return endgame_detail::kbp_kb(endgame_detail::endgame_view<Us>()); }
template <int Us> int kbp_kn_scale() { return endgame_detail::kbp_kn(endgame_detail::endgame_view<Us>()); }
template <int Us> int kbpp_kb_scale() { return endgame_detail::kbpp_kb(endgame_detail::endgame_view<Us>()); }
template <int Us> int kq_kp_scale() { return endgame_detail::kq_kp(endgame_detail::endgame_view<Us>()); }
template <int Us> int kr_kp_scale() { return endgame_detail::kr_kp(endgame_detail::endgame_view<Us>()); }
template <int Us> int krp_kr_scale() { return endgame_detail::krp_kr(endgame_detail::endgame_view<Us>()); }
template <int Us> int krpp_kr_scale() { return endgame_detail::krpp_kr(endgame_detail::endgame_view<Us>()); }
template <int Us> int krpp_krp_scale() { return endgame_detail::krpp_krp(endgame_detail::endgame_view<Us>()); }
template <int Us> int krppp_krpp_scale() { return endgame_detail::krppp_krpp(endgame_detail::endgame_view<Us>()); }

#define VORN_SCALE_INSTANCES(Us)     \
  template int kpk_scale<Us>();      \
  template int kbp_kb_scale<Us>();   \
  template int kbp_kn_scale<Us>();   \
  template int kbpp_kb_scale<Us>();  \
  template int kq_kp_scale<Us>();    \
  template int kr_kp_scale<Us>();    \
  template int krp_kr_scale<Us>();   \
  template int krpp_kr_scale<Us>();  \
  template int krpp_krp_scale<Us>(); \
  template int krppp_krpp_scale<Us>();
VORN_SCALE_INSTANCES(WHITE)
VORN_SCALE_INSTANCES(BLACK)
#undef VORN_SCALE_INSTANCES

template void special_endgame<WHITE, false>(int&, int&, int);
template void special_endgame<WHITE, true>(int&, int&, int);
template void special_endgame<BLACK, false>(int&, int&, int);
template void special_endgame<BLACK, true>(int&, int&, int);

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

enum : uint8_t { KPK_UNKNOWN = 0, KPK_DRAW = 1, KPK_WIN = 2 };

// [side to move][pawn][white king][black king]; side 0 owns the pawn.
using KpkWork = uint8_t[2][64][64][64];

uint8_t kpk_classify(const KpkWork& w, int side, int pawn, int wk, int bk) {
  if (rank_of(pawn) == 0 || rank_of(pawn) == 7 || wk == pawn || wk == bk || bk == pawn) return KPK_DRAW;
  if (pawn_attacks[WHITE][pawn] & square_bb(bk)) {
    if (side == 0) return KPK_DRAW;                               // the defender is in check: impossible
    if (!(king_attacks[wk] & square_bb(pawn))) return KPK_DRAW;  // the pawn is taken
  }
  if (side == 1) {
    Bitboard moves = king_attacks[bk] & ~king_attacks[wk] & ~pawn_attacks[WHITE][pawn];
    if (!moves) return KPK_DRAW;
    bool all_won = true;
    while (moves) {
      const uint8_t v = w[0][pawn][wk][pop_lsb(moves)];
      if (v == KPK_DRAW) return KPK_DRAW;
      if (v != KPK_WIN) all_won = false;
    }
    return all_won ? KPK_WIN : KPK_UNKNOWN;
  }
  bool unknown = false;
  Bitboard moves = king_attacks[wk] & ~king_attacks[bk] & ~square_bb(pawn);
  while (moves) {
    const uint8_t v = w[1][pawn][pop_lsb(moves)][bk];
    if (v == KPK_WIN) return KPK_WIN;
    if (v == KPK_UNKNOWN) unknown = true;
  }
  const int push = pawn + 8;
  if (push != wk && push != bk) {
    if (rank_of(push) == 7 && (!(king_attacks[bk] & square_bb(push)) || (king_attacks[wk] & square_bb(push))))
      return KPK_WIN;
    const uint8_t v = w[1][push][wk][bk];
    if (v == KPK_WIN) return KPK_WIN;
    if (v == KPK_UNKNOWN) unknown = true;
    const int double_push = pawn + 16;
    if (rank_of(pawn) == 1 && double_push != wk && double_push != bk) {
      const uint8_t v2 = w[1][double_push][wk][bk];
      if (v2 == KPK_WIN) return KPK_WIN;
      if (v2 == KPK_UNKNOWN) unknown = true;
    }
  }
  return unknown ? KPK_UNKNOWN : KPK_DRAW;
}

}  // namespace

void build_kpk_table() {
  // 512 KB of work space, only while building.
  std::unique_ptr<KpkWork> work(new KpkWork[1]);
  KpkWork& w = *work;
  std::memset(w, 0, sizeof(KpkWork));
  int previous = -1;
  for (;;) {
    int unknown = 0;
    for (int side = 0; side < 2; ++side)
      for (int pawn = 0; pawn < 64; ++pawn)
        for (int wk = 0; wk < 64; ++wk)
          for (int bk = 0; bk < 64; ++bk) {
            uint8_t& v = w[side][pawn][wk][bk];
            if (v != KPK_UNKNOWN) continue;
            v = kpk_classify(w, side, pawn, wk, bk);
            if (v == KPK_UNKNOWN) ++unknown;
          }
    if (unknown == 0 || unknown == previous) break;
    previous = unknown;
  }
  for (int side = 0; side < 2; ++side)
    for (int pawn = 0; pawn < 64; ++pawn)
      for (int wk = 0; wk < 64; ++wk) {
        Bitboard won = 0;
        for (int bk = 0; bk < 64; ++bk)
          if (w[side][pawn][wk][bk] == KPK_WIN) won |= square_bb(bk);
        kpk_table[side][pawn][wk] = won;
      }
}

template <int Us>
int kpk_scale() {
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
  if ((v.pawns[1] & rank_mask[1] & king_attacks[v.king[1]]) && !(file_behind[lowest] & square_bb(v.king[0])))
    return 0;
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
    if (!(king_attacks[wk] & diagonal & ~king_attacks[bk]) && (wk_in_check || distance(wk, p) >= 2))
      drawish = true;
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

#define VORN_SCALE_INSTANCES(Us)       \
  template int kpk_scale<Us>();        \
  template int kbp_kb_scale<Us>();     \
  template int kbp_kn_scale<Us>();     \
  template int kbpp_kb_scale<Us>();    \
  template int kq_kp_scale<Us>();      \
  template int kr_kp_scale<Us>();      \
  template int krp_kr_scale<Us>();     \
  template int krpp_kr_scale<Us>();    \
  template int krpp_krp_scale<Us>();   \
  template int krppp_krpp_scale<Us>();
VORN_SCALE_INSTANCES(WHITE)
VORN_SCALE_INSTANCES(BLACK)
#undef VORN_SCALE_INSTANCES

template void special_endgame<WHITE, false>(int&, int&, int);
template void special_endgame<WHITE, true>(int&, int&, int);
template void special_endgame<BLACK, false>(int&, int&, int);
template void special_endgame<BLACK, true>(int&, int&, int);

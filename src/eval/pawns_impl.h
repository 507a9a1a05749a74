// Body of evaluate_pawns<Hw>. Included by pawns.cpp (which instantiates both
// builds) and by the evaluation driver, so the popcount build inlines into
// the driver's popcnt-targeted function.
#pragma once

#include <cstdlib>

#include "board/board.h"
#include "board/tables.h"
#include "eval/pawns.h"
#include "eval/popcount.h"

// ---- tables by rank index (rank 1 = 0; mirrored for black) ----

// [outer, middle, inner][rank index of the lowest own shelter pawn, 0 = none]
inline constexpr int SHELTER_PENALTY[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
// [outer, middle, inner][rank index of the lowest enemy pawn, 0 = none]
inline constexpr int STORM_PENALTY[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// [king file distance from the edge][rank index of the lowest shelter pawn on the diagonal]
inline constexpr int SHELTER_DIAGONAL_PENALTY[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};

inline constexpr PackedScore PASSER_BASE[8] = {pack(0, 0),   pack(0, 0),   pack(0, 0),   pack(10, 10),
                                               pack(20, 25), pack(40, 50), pack(60, 75), pack(0, 0)};
inline constexpr PackedScore PASSER_PROTECTED[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 15), pack(15, 25), 0};
inline constexpr PackedScore PASSER_OUTSIDE[8] = {0, 0, 0, 0, pack(2, 5), pack(5, 10), pack(10, 20), 0};
inline constexpr PackedScore PASSER_CONNECTED[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 15), pack(20, 30), 0};
inline constexpr PackedScore CANDIDATE_BONUS[8] = {0, 0, 0, pack(5, 5), pack(10, 12), pack(20, 25), 0, 0};
inline constexpr int PASSER_OWN_KING_FACTOR[8] = {0, 0, 0, 1, 2, 3, 5, 0};
inline constexpr int PASSER_ENEMY_KING_FACTOR[8] = {0, 0, 0, 2, 4, 6, 10, 0};

// Square weights of the pawn colour counts (the same for both colours).
inline constexpr uint8_t PAWN_SQUARE_WEIGHT[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 3, 3, 3, 3, 2, 1, 1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1, 1, 2, 3, 3, 3, 3, 2, 1, 1, 1, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};
inline constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;

// The square weights as bit planes (plane k: the squares whose weight has
// bit k), so that a set's weight sum is three counts instead of a walk.
struct PawnWeightPlanes {
  Bitboard plane[3];
  constexpr PawnWeightPlanes() : plane() {
    for (int sq = 0; sq < 64; ++sq)
      for (int k = 0; k < 3; ++k)
        if (PAWN_SQUARE_WEIGHT[sq] >> k & 1) plane[k] |= Bitboard(1) << sq;
  }
};
inline constexpr PawnWeightPlanes PAWN_WEIGHT_PLANES{};
static_assert([] {
  for (int sq = 0; sq < 64; ++sq)
    if (PAWN_SQUARE_WEIGHT[sq] > 7) return false;
  return true;
}());

// Damping by the number of files with own pawns, and with own pawns and no enemy pawn.
inline constexpr int DAMPING_BY_FILES[9] = {7, 6, 5, 4, 3, 2, 1, 0, 0};
inline constexpr int DAMPING_BY_FREE_FILES[9] = {5, 4, 3, 2, 1, 0, 0, 0, 0};

inline constexpr PackedScore PAWN_ISLAND = pack(6, 2);
inline constexpr PackedScore PAWN_SPLIT = pack(4, 5);
inline constexpr PackedScore OPEN_DOUBLED = pack(6, 4);
inline constexpr PackedScore OPEN_DOUBLED_ISOLATED = pack(6, 7);
inline constexpr PackedScore OPEN_ISOLATED = pack(14, 16);
inline constexpr PackedScore OPEN_BACKWARD = pack(13, 13);
inline constexpr PackedScore CLOSED_DOUBLED = pack(0, 1);
inline constexpr PackedScore CLOSED_DOUBLED_ISOLATED = pack(2, 11);
inline constexpr PackedScore CLOSED_ISOLATED = pack(2, 6);
inline constexpr PackedScore CLOSED_BACKWARD = pack(0, 2);
inline constexpr PackedScore KING_NEXT_TO_LOOSE_PAWN = pack(0, 5);
inline constexpr int CASTLING_RIGHT_BONUS = 5;  // middlegame only
inline constexpr int NO_PAWN_DISTANCE = 32760;

namespace pawns_detail {

// Pawns of one colour seen from that colour's side.
template <int Us> inline Bitboard squares_ahead(int sq) { return Us == WHITE ? file_ahead[sq] : file_behind[sq]; }
template <int Us> inline Bitboard squares_behind(int sq) { return Us == WHITE ? file_behind[sq] : file_ahead[sq]; }
// Neighbouring files, same rank or further back.
template <int Us> inline Bitboard adjacent_behind(int sq) { return Us == WHITE ? adjacent_down[sq] : adjacent_up[sq]; }
// Neighbouring files, strictly further forward.
template <int Us> inline Bitboard adjacent_forward(int sq) {
  return adjacent_files[file_of(sq)] & (Us == WHITE ? ranks_above[rank_of(sq)] : ranks_below[rank_of(sq)]);
}
// The square of b (non-empty) with the lowest rank as seen by colour Us: the
// first square a pawn of Us meets when b lies ahead of it.
template <int Us> inline int least_advanced(Bitboard b) { return Us == WHITE ? lsb(b) : 63 - __builtin_clzll(b); }

// Weighted king-to-pawn distance: a king in front of the pawn (as seen by the
// pawn's colour Us) counts ranks at half weight.
constexpr int weighted_king_pawn_distance(int us, int king, int sq) {
  const int df = file_of(king) > file_of(sq) ? file_of(king) - file_of(sq) : file_of(sq) - file_of(king);
  const int dr = rank_of(king) > rank_of(sq) ? rank_of(king) - rank_of(sq) : rank_of(sq) - rank_of(king);
  const bool in_front = us == WHITE ? rank_of(king) > rank_of(sq) : rank_of(king) < rank_of(sq);
  const int a = 6 * df, b = (in_front ? 3 : 6) * dr;
  return a > b ? a : b;
}
// The same by table, [pawn colour][king][pawn]: it runs for both kings and
// every pawn of every pawn-cache miss.
struct KingPawnDistances {
  uint8_t d[2][64][64];
};
constexpr KingPawnDistances make_king_pawn_distances() {
  KingPawnDistances t{};
  for (int us = 0; us < 2; ++us)
    for (int k = 0; k < 64; ++k)
      for (int s = 0; s < 64; ++s) t.d[us][k][s] = uint8_t(weighted_king_pawn_distance(us, k, s));
  return t;
}
inline constexpr KingPawnDistances KING_PAWN_DISTANCE = make_king_pawn_distances();
template <int Us> inline int king_pawn_distance(int king, int sq) { return KING_PAWN_DISTANCE.d[Us][king][sq]; }

inline int square_distance(int a, int b) {
  int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
  return df > dr ? df : dr;
}

template <bool Hw> inline int pawn_weight_sum(Bitboard b) {
  return popcnt<Hw>(b & PAWN_WEIGHT_PLANES.plane[0]) + 2 * popcnt<Hw>(b & PAWN_WEIGHT_PLANES.plane[1]) +
         4 * popcnt<Hw>(b & PAWN_WEIGHT_PLANES.plane[2]);
}

// Every square on the file of a square of b at the same rank or further
// back as seen by Us (b filled backward).
template <int Us> inline Bitboard fill_backward(Bitboard b) {
  if (Us == WHITE) {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
  } else {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
  }
  return b;
}

template <int Us> inline Bitboard fill_forward(Bitboard b) { return fill_backward<Us ^ 1>(b); }
// One rank forward / back as seen by Us.
template <int Us> constexpr Bitboard step_forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
template <int Us> constexpr Bitboard step_back(Bitboard b) { return Us == WHITE ? b >> 8 : b << 8; }
// Squares with a square of b strictly in front on the same file, and
// squares with one strictly behind.
template <int Us> inline Bitboard behind_of(Bitboard b) { return fill_backward<Us>(step_back<Us>(b)); }
template <int Us> inline Bitboard ahead_of(Bitboard b) { return fill_forward<Us>(step_forward<Us>(b)); }
// Squares next to (on a neighbouring file of) a square of b.
inline Bitboard beside(Bitboard b) {
  constexpr Bitboard FILE_A = 0x0101010101010101ULL, FILE_H = 0x8080808080808080ULL;
  return ((b & ~FILE_H) << 1) | ((b & ~FILE_A) >> 1);
}

// Split pawns of Us: an own pawn two files to the left on the same rank and
// nothing of ours on the file between at that rank or further forward.
template <int Us> inline Bitboard split_pawns(Bitboard ours) {
  constexpr Bitboard FILES_G_H = 0xC0C0C0C0C0C0C0C0ULL, FILE_H = 0x8080808080808080ULL;
  const Bitboard left_two = (ours & ~FILES_G_H) << 2;                 // a pawn on sq - 2, same rank
  const Bitboard between = (fill_backward<Us>(ours) & ~FILE_H) << 1;  // own pawn on sq - 1's file, level or ahead
  return ours & left_two & ~between;
}

// Bit f set when the file holds a pawn: the ranks folded onto one byte.
inline int file_set(Bitboard pawns) {
  pawns |= pawns >> 32;
  pawns |= pawns >> 16;
  pawns |= pawns >> 8;
  return int(pawns & 0xFF);
}

// Shelter and storm penalty for the king of colour Us.
template <int Us> inline int king_shelter(Bitboard our_pawns, Bitboard their_pawns) {
  const int k = king_square(Us);
  const int kf = file_of(k);
  // Only own pawns level with or in front of the king shelter it.
  const Bitboard shelter_pawns = our_pawns & (Us == WHITE ? ~ranks_below[rank_of(k)] : ~ranks_above[rank_of(k)]);
  int penalty = 0;
  for (int i = 0; i < 3; ++i) {
    const Bitboard file = shelter_files[kf][i];
    const Bitboard own = shelter_pawns & file, enemy = their_pawns & file;
    const int o = own ? relative_rank<Us>(least_advanced<Us>(own)) : 0;
    const int e = enemy ? relative_rank<Us>(least_advanced<Us>(enemy)) : 0;
    int storm = STORM_PENALTY[i][e];
    if (o == e - 1) storm /= 2;  // our pawn is blocked by theirs
    penalty += SHELTER_PENALTY[i][o] + storm;
  }
  const Bitboard diagonal = shelter_pawns & center_diagonal[k];
  const int od = diagonal ? relative_rank<Us>(least_advanced<Us>(diagonal)) : 0;
  const int edge = kf < 7 - kf ? kf : 7 - kf;
  return penalty + SHELTER_DIAGONAL_PENALTY[edge][od];
}

// Structure terms of the pawns of colour Us, from Us's point of view. Also
// lowers the two kings' smallest pawn distances and fills Us's entry fields.
template <int Us, bool Hw>
inline PackedScore pawn_side(PawnEntry* e, Bitboard our_attacks, Bitboard their_attacks, int king_dist[2]) {
  constexpr int Them = Us ^ 1;
  const Bitboard ours = board.bitboards[PAWN + Us], theirs = board.bitboards[PAWN + Them];
  const Bitboard all_pawns = ours | theirs;
  const int our_king = king_square(Us), their_king = king_square(Them);
  PackedScore score = 0;

  const int files = file_set(ours);
  score -= popcnt<Hw>(Bitboard(files & ~(files << 1))) * PAWN_ISLAND;

  e->light_pawns[Us] = uint8_t(pawn_weight_sum<Hw>(ours & LIGHT_SQUARES));
  e->dark_pawns[Us] = uint8_t(pawn_weight_sum<Hw>(ours & ~LIGHT_SQUARES));
  score -= popcnt<Hw>(split_pawns<Us>(ours)) * PAWN_SPLIT;

  // The single-pawn terms by sets: open pawns have no pawn in front on
  // their file; isolated ones no own pawn on a neighbouring file; a pawn
  // lacks support when no own pawn stands beside it or further back on a
  // neighbouring file.
  const Bitboard open = ours & ~behind_of<Us>(all_pawns), closed = ours & ~open;
  const int isolated_files = files & ~((files << 1) | (files >> 1));
  const Bitboard isolated = ours & (Bitboard(isolated_files & 0xFF) * 0x0101010101010101ULL);
  const Bitboard own_behind = ahead_of<Us>(ours), own_ahead = behind_of<Us>(ours);
  const Bitboard unsupported = ours & ~isolated & ~beside(fill_forward<Us>(ours));
  score -= popcnt<Hw>(open & own_behind & isolated) * OPEN_DOUBLED_ISOLATED;
  score -= popcnt<Hw>(open & own_behind & ~isolated) * OPEN_DOUBLED;
  score -= popcnt<Hw>(open & isolated) * OPEN_ISOLATED;
  const Bitboard closed_doubled = closed & (own_behind | own_ahead);
  score -= popcnt<Hw>(closed_doubled & isolated) * CLOSED_DOUBLED_ISOLATED;
  score -= popcnt<Hw>(closed_doubled & ~isolated) * CLOSED_DOUBLED;
  score -= popcnt<Hw>(closed & isolated) * CLOSED_ISOLATED;

  // Backward: the first square in front that the enemy stops is nearer than
  // the first one we control.
  for (Bitboard b = unsupported & ((open & behind_of<Us>(their_attacks)) | closed); b;) {
    const int sq = pop_lsb(b);
    const Bitboard ahead = squares_ahead<Us>(sq), our_control = ahead & our_attacks;
    const bool is_open = open & square_bb(sq);
    const int stop = least_advanced<Us>(ahead & (is_open ? their_attacks : all_pawns | their_attacks));
    if (!our_control || std::abs(stop - sq) < std::abs(least_advanced<Us>(our_control) - sq))
      score -= is_open ? OPEN_BACKWARD : CLOSED_BACKWARD;
  }

  for (Bitboard b = ours; b;) {
    const int sq = pop_lsb(b);
    for (int c = 0; c < 2; ++c) {
      const int d = king_pawn_distance<Us>(king_square(c), sq);
      if (d < king_dist[c]) king_dist[c] = d;
    }
  }

  // Passed pawns and candidates among the open pawns, from the lowest square.
  int passers_found = 0;
  int first_passers[2] = {0, 0};
  for (Bitboard b = open; b;) {
    const int sq = pop_lsb(b);
    const int f = file_of(sq), r = relative_rank<Us>(sq);
    const Bitboard blockers = theirs & adjacent_forward<Us>(sq);
    const Bitboard hits = pawn_attacks[Us][sq];
    const Bitboard defenders = ours & pawn_attacks[Them][sq];
    const bool passed = !blockers || (!(blockers & ~hits) && popcnt<Hw>(theirs & hits) <= popcnt<Hw>(defenders));
    if (passed) {
      score += PASSER_BASE[r];
      if (defenders) score += PASSER_PROTECTED[r];
      if (!(theirs & files_left[f]) || !(theirs & files_right[f])) score += PASSER_OUTSIDE[r];
      for (int i = 0; i < passers_found && i < 2; ++i) {
        const int other = first_passers[i];
        if (std::abs(file_of(other) - f) == 1 && square_distance(other, sq) <= 2)
          score += PASSER_CONNECTED[relative_rank<Us>(other)] + PASSER_CONNECTED[r];
      }
      if (passers_found < 2) first_passers[passers_found] = sq;
      ++passers_found;
      e->passer_files[Us] |= uint8_t(1 << f);
      if (r >= 3) {
        const int stop = Us == WHITE ? sq + 8 : sq - 8;
        score += pack(0, PASSER_ENEMY_KING_FACTOR[r] * king_pawn_distance<Us>(their_king, stop) -
                             PASSER_OWN_KING_FACTOR[r] * king_pawn_distance<Us>(our_king, stop));
      }
    } else {
      score += CANDIDATE_BONUS[r];
    }
  }

  const int free_files = files & ~file_set(theirs);
  e->damping[Us] =
      uint8_t(DAMPING_BY_FILES[popcnt<Hw>(Bitboard(files))] * DAMPING_BY_FREE_FILES[popcnt<Hw>(Bitboard(free_files))]);
  return score;
}

}  // namespace pawns_detail

template <bool Hw> void evaluate_pawns(PawnEntry* e) {
  using namespace pawns_detail;
  *e = PawnEntry{};
  e->key = cur_state->pawn_king_key;

  const Bitboard wp = board.bitboards[WHITE_PAWN], bp = board.bitboards[BLACK_PAWN];
  const Bitboard white_attacks = pawn_attack_set<WHITE>(wp), black_attacks = pawn_attack_set<BLACK>(bp);

  e->shelter[WHITE] = king_shelter<WHITE>(wp, bp);
  e->shelter[BLACK] = king_shelter<BLACK>(bp, wp);

  int king_dist[2] = {NO_PAWN_DISTANCE, NO_PAWN_DISTANCE};
  PackedScore score = pawn_side<WHITE, Hw>(e, white_attacks, black_attacks, king_dist);
  score -= pawn_side<BLACK, Hw>(e, black_attacks, white_attacks, king_dist);

  if (wp | bp) score += pack(0, king_dist[BLACK] - king_dist[WHITE]);

  if (king_attacks[king_square(WHITE)] & bp & ~black_attacks) score += KING_NEXT_TO_LOOSE_PAWN;
  if (king_attacks[king_square(BLACK)] & wp & ~white_attacks) score -= KING_NEXT_TO_LOOSE_PAWN;

  const int rights = cur_state->castling_rights;
  score += CASTLING_RIGHT_BONUS * (((rights & CASTLE_WHITE_SHORT) != 0) + ((rights & CASTLE_WHITE_LONG) != 0));
  score -= CASTLING_RIGHT_BONUS * (((rights & CASTLE_BLACK_SHORT) != 0) + ((rights & CASTLE_BLACK_LONG) != 0));

  e->score = score;
}

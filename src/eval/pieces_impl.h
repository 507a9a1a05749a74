// The piece steps of the evaluation, one template per piece kind and colour
// (Us, with Them = Us ^ 1), and the popcount build as a parameter. Included
// by evaluate.cpp so that each build inlines them; tests include it to check
// single terms. Every term returns a value from Us's point of view; the
// steps add it to the running white-view score with Us's sign.
#pragma once

#include "board/board.h"
#include "board/tables.h"
#include "eval/pawns.h"
#include "eval/pawns_impl.h"  // LIGHT_SQUARES
#include "eval/pieces.h"
#include "eval/popcount.h"

namespace eval_detail {

// ---- colour-relative geometry ----
template <int Us> constexpr Bitboard relative_rank_mask(int r) { return rank_mask[Us == WHITE ? r : 7 - r]; }
// Ranks in front of sq as seen by Us.
template <int Us> inline Bitboard ranks_forward(int sq) {
  return Us == WHITE ? ranks_above[rank_of(sq)] : ranks_below[rank_of(sq)];
}
template <int Us> inline Bitboard ranks_backward(int sq) {
  return Us == WHITE ? ranks_below[rank_of(sq)] : ranks_above[rank_of(sq)];
}
template <int Us> inline Bitboard file_forward(int sq) { return Us == WHITE ? file_ahead[sq] : file_behind[sq]; }
template <int Us> inline Bitboard file_backward(int sq) { return Us == WHITE ? file_behind[sq] : file_ahead[sq]; }
template <int Us> constexpr Bitboard push(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
// Nearest square of b in Us's forward direction from below (the lowest for
// white, the highest for black), and the most advanced one.
template <int Us> inline int rearmost(Bitboard b) { return Us == WHITE ? lsb(b) : msb(b); }
template <int Us> inline int frontmost(Bitboard b) { return Us == WHITE ? msb(b) : lsb(b); }

template <int Us> inline Bitboard pieces(int kind) { return board.bitboards[kind + Us]; }
template <int Us> inline Bitboard bishops() { return pieces<Us>(LIGHT_BISHOP) | pieces<Us>(DARK_BISHOP); }
template <int Us> inline Bitboard minors() { return pieces<Us>(KNIGHT) | bishops<Us>(); }
template <int Us> inline Bitboard all_of() { return board.bitboards[Us]; }

// Files b to g, relative ranks 4 to 6.
template <int Us> inline bool outpost_square(int sq) {
  constexpr Bitboard OUTPOSTS = Us == WHITE ? 0x00007E7E7E000000ULL : 0x0000007E7E7E0000ULL;
  return (OUTPOSTS & square_bb(sq)) != 0;
}
// No enemy pawn on a neighbouring file in front of sq can ever attack it.
// Only for squares off Us's last rank (the outposts): the span starts one
// rank ahead.
template <int Us> inline bool safe_from_pawns(int sq) {
  constexpr int Them = Us ^ 1;
  return !(pieces<Them>(PAWN) & (Us == WHITE ? adjacent_up[sq + 8] : adjacent_down[sq - 8]));
}

template <int Us> inline void add(EvalState& e, PackedScore v) {
  if constexpr (Us == WHITE)
    e.score += v;
  else
    e.score -= v;
}

// ---- single terms ----

// Pin or discovery line from a slider on s toward the enemy king, already
// known to be aligned the right way. Records the piece and returns its value.
template <int Us> inline PackedScore pin_line(EvalState& e, int s, const PackedScore* values) {
  constexpr int Them = Us ^ 1;
  Bitboard x = between[e.king_sq[Them]][s] & e.occ;
  if (!x || more_than_one(x)) return 0;
  e.pin_xray[Us] |= x;
  return values[board.squares[lsb(x)]];
}

// Battery squares: squares t of the enemy king zone that the slider on s
// attacks with a friendly slider of the matching kind on the same line
// inside its attack set.
template <bool Hw, int Us>
inline int battery_units(int s, Bitboard attacks, Bitboard zone_hits, Bitboard diagonal_partners,
                         Bitboard straight_partners) {
  int units = 0;
  while (zone_hits) {
    int t = pop_lsb(zone_hits);
    Bitboard behind = attacks & line_through[s][t];
    Bitboard partners = (bishop_rays[s] & square_bb(t)) ? diagonal_partners : straight_partners;
    if (behind & partners) units++;
  }
  return units;
}

// Rook on its file: open, half-open, or closed by an own pawn.
template <int Us> inline PackedScore rook_file(const EvalState& e, int s) {
  constexpr int Them = Us ^ 1;
  const Bitboard ahead = file_forward<Us>(s);
  if (ahead & pieces<Us>(PAWN)) return 0;
  PackedScore v;
  const Bitboard their_pawns = pieces<Them>(PAWN);
  if (!(ahead & their_pawns)) {
    Bitboard guarded = ahead & minors<Them>() & e.pawn_attacks_by[Them];
    if (!guarded) {
      v = ROOK_OPEN_FILE;
    } else {
      int m = rearmost<Us>(guarded);
      bool drivable = pieces<Us>(PAWN) & adjacent_files[file_of(m)] & ranks_backward<Us>(m);
      v = drivable ? ROOK_OPEN_MINOR_DRIVABLE : ROOK_OPEN_MINOR_FIXED;
    }
  } else {
    int p = rearmost<Us>(ahead & their_pawns);
    bool defensible = their_pawns & adjacent_files[file_of(p)] & ranks_forward<Us>(p);
    v = defensible ? ROOK_HALF_OPEN_DEFENDED : ROOK_HALF_OPEN_WEAK;
  }
  if (ahead & pieces<Them>(KING)) v += ROOK_FILE_KING;
  return v;
}

// Targets that make an outpost piece active: enemy pieces in Us's area or
// squares next to the enemy king (kept in step with the area).
template <int Us> inline Bitboard outpost_targets(const EvalState& e) { return e.targets[Us]; }

template <int Us> inline PackedScore rook_outpost(const EvalState& e, int s, Bitboard attacks) {
  if (!outpost_square<Us>(s) || !(e.pawn_attacks_by[Us] & square_bb(s)) || !safe_from_pawns<Us>(s)) return 0;
  return (attacks & rank_mask[rank_of(s)] & outpost_targets<Us>(e)) ? ROOK_OUTPOST_ACTIVE : ROOK_OUTPOST;
}

template <int Us> inline PackedScore knight_outpost(const EvalState& e, int n, Bitboard attacks) {
  if (!outpost_square<Us>(n) || !safe_from_pawns<Us>(n)) return 0;
  if (!(e.pawn_attacks_by[Us] & square_bb(n))) return KNIGHT_OUTPOST_UNDEFENDED;
  if (!(attacks & outpost_targets<Us>(e))) return KNIGHT_OUTPOST_IDLE;
  PackedScore v = relative_rank<Us>(n) == 4 ? KNIGHT_OUTPOST_FIFTH : KNIGHT_OUTPOST_ACTIVE;
  if (file_of(n) == 3 || file_of(n) == 4) v += KNIGHT_OUTPOST_CENTRE;
  return v;
}

template <int Us> inline PackedScore bishop_outpost(const EvalState& e, int b, Bitboard attacks) {
  if (!outpost_square<Us>(b) || !safe_from_pawns<Us>(b) || !(e.pawn_attacks_by[Us] & square_bb(b))) return 0;
  return (attacks & outpost_targets<Us>(e)) ? BISHOP_OUTPOST_ACTIVE : BISHOP_OUTPOST;
}

// Rook on the relative sixth, seventh or eighth rank.
template <int Us> inline PackedScore rook_rank(int s, Bitboard attacks) {
  constexpr int Them = Us ^ 1;
  const int r = relative_rank<Us>(s);
  if (r < 5) return 0;  // most rooks: one test instead of three
  const Bitboard their_king = pieces<Them>(KING), pawns_and_king = pieces<Them>(PAWN) | their_king;
  const Bitboard rank7 = relative_rank_mask<Us>(6), rank8 = relative_rank_mask<Us>(7);
  if (r == 6) {
    if (!(pawns_and_king & (rank7 | rank8))) return 0;
    PackedScore v = ROOK_SEVENTH;
    if ((attacks & (pieces<Us>(ROOK) | pieces<Us>(QUEEN)) & rank7) && (their_king & rank8)) v += ROOK_SEVENTH_DOUBLED;
    return v;
  }
  if (r == 7) return (their_king & rank8) ? ROOK_EIGHTH : 0;
  if (r == 5) return (pawns_and_king & (relative_rank_mask<Us>(5) | rank7 | rank8)) ? ROOK_SIXTH : 0;
  return 0;
}

template <int Us> inline PackedScore queen_rank(int q, Bitboard attacks) {
  constexpr int Them = Us ^ 1;
  if (relative_rank<Us>(q) != 6) return 0;
  const Bitboard their_king = pieces<Them>(KING);
  const Bitboard rank7 = relative_rank_mask<Us>(6), rank8 = relative_rank_mask<Us>(7);
  if (!((pieces<Them>(PAWN) | their_king) & (rank7 | rank8))) return 0;
  PackedScore v = QUEEN_SEVENTH;
  if ((attacks & pieces<Us>(ROOK) & rank7) && (their_king & rank8)) v += QUEEN_SEVENTH_DOUBLED;
  return v;
}

// ---- piece steps ----

// Calls step(square) for each square of b. The first two pieces get call
// sites of their own, so that no single loop branch has to guess how many
// pieces of the kind this node has.
template <class Step> __attribute__((always_inline)) inline void each_piece(Bitboard b, Step step) {
  if (!b) return;
  step(pop_lsb(b));
  if (!b) return;
  step(pop_lsb(b));
  while (b) step(pop_lsb(b));
}

template <bool Hw, int Us> inline void eval_queens(EvalState& e) {
  constexpr int Them = Us ^ 1;
  PlyState* st = e.st;
  const Bitboard their_zone = e.king_zone[Them];
  for (Bitboard b = pieces<Us>(QUEEN); b;) {
    const int q = pop_lsb(b);
    const Bitboard a = st->slider_attacks[q];
    e.attacked_by[Us] |= a;
    PackedScore v = 0;
    if (bishop_rays[q] & square_bb(e.king_sq[Them]))
      v += pin_line<Us>(e, q, pin_values[Us].queen_diagonal);
    else
      v += pin_line<Us>(e, q, pin_values[Us].queen_straight);
    if (a & their_zone) {
      e.king_attack[Us] += KA_QUEEN;
      e.king_attack[Us] += KA_BATTERY * battery_units<Hw, Us>(q, a, a & their_zone, bishops<Us>(), pieces<Us>(ROOK));
    }
    v += when(a & e.king_zone[Us], QUEEN_NEAR_OWN_KING);
    v += when(a & all_of<Them>() & e.area[Us], QUEEN_HITS_PIECE);
    v += popcnt<Hw>(a & e.area[Us]) * QUEEN_MOBILITY;
    v += queen_rank<Us>(q, a);
    add<Us>(e, v);
  }
}

template <bool Hw, int Us> inline void eval_rooks(EvalState& e) {
  constexpr int Them = Us ^ 1;
  PlyState* st = e.st;
  const Bitboard their_zone = e.king_zone[Them];
  const Bitboard mobility_area = ~(e.pawn_attacks_by[Them] | pieces<Us>(PAWN));
  each_piece(pieces<Us>(ROOK), [&](const int s) {
    const Bitboard a = st->slider_attacks[s];
    e.attacked_by[Us] |= a;
    PackedScore v = 0;
    if (rook_rays[s] & square_bb(e.king_sq[Them])) v += pin_line<Us>(e, s, pin_values[Us].rook);
    v += popcnt<Hw>(a & mobility_area) * ROOK_MOBILITY;
    if (a & their_zone) {
      e.king_attack[Us] += KA_ROOK;
      Bitboard heavy = pieces<Us>(ROOK) | pieces<Us>(QUEEN);
      e.king_attack[Us] += KA_BATTERY * battery_units<Hw, Us>(s, a, a & their_zone, heavy, heavy);
    }
    if (a & e.king_zone[Us]) v += ROOK_NEAR_OWN_KING;
    if (a & pieces<Them>(PAWN) & e.area[Us]) v += ROOK_HITS_PAWN;
    if (a & minors<Them>() & e.area[Us]) v += ROOK_HITS_MINOR;
    e.threats |= a & pieces<Them>(QUEEN);
    v += rook_file<Us>(e, s);
    v += rook_outpost<Us>(e, s, a);
    v += rook_rank<Us>(s, a);
    add<Us>(e, v);
  });
  // From here on the minor pieces may count attacks on any enemy piece.
  e.area[Us] |= all_of<Them>() & ~pieces<Them>(PAWN);
  e.targets[Us] = (all_of<Them>() & e.area[Us]) | e.king_zone[Them];
}

template <bool Hw, int Us> inline void eval_knights(EvalState& e) {
  constexpr int Them = Us ^ 1;
  each_piece(pieces<Us>(KNIGHT), [&](const int n) {
    const Bitboard a = knight_attacks[n];
    e.attacked_by[Us] |= a;
    PackedScore v = 0;
    if (a & e.king_zone[Them]) e.king_attack[Us] += KA_KNIGHT;
    v += popcnt<Hw>(a & ranks_forward<Us>(n) & e.area[Us]) * KNIGHT_MOBILITY;
    v += when(a & e.king_zone[Us], KNIGHT_NEAR_OWN_KING);
    v += when(a & pieces<Them>(PAWN) & e.area[Us], KNIGHT_HITS_PAWN);
    if (a & bishops<Them>() & e.area[Us]) v += KNIGHT_HITS_BISHOP;
    e.threats |= a & (pieces<Them>(ROOK) | pieces<Them>(QUEEN));
    v += knight_outpost<Us>(e, n, a);
    add<Us>(e, v);
  });
}

// The bishops of one square colour (the piece code names it), so that the
// colour's pawn counts and squares are known without a test per bishop.
template <bool Hw, int Us, bool Light> inline void eval_bishops_on(EvalState& e) {
  constexpr int Them = Us ^ 1;
  Bitboard b = pieces<Us>(Light ? LIGHT_BISHOP : DARK_BISHOP);
  if (!b) return;
  PlyState* st = e.st;
  const PawnEntry* pe = e.pawns;
  const int own = Light ? pe->light_pawns[Us] : pe->dark_pawns[Us];
  const int enemy = Light ? pe->light_pawns[Them] : pe->dark_pawns[Them];
  const PackedScore colour_pawns = (own + enemy / 2) * BISHOP_OWN_COLOUR_PAWN;
  constexpr Bitboard colour = Light ? LIGHT_SQUARES : ~LIGHT_SQUARES;
  do {
    const int s = pop_lsb(b);
    const Bitboard a = st->slider_attacks[s];
    e.attacked_by[Us] |= a;
    PackedScore v = 0;
    if (bishop_rays[s] & square_bb(e.king_sq[Them])) v += pin_line<Us>(e, s, pin_values[Us].bishop);
    if (a & e.king_zone[Them]) e.king_attack[Us] += KA_BISHOP;
    v += popcnt<Hw>(a & ranks_forward<Us>(s) & e.area[Us]) * BISHOP_MOBILITY;
    v += when(a & e.king_zone[Us], BISHOP_NEAR_OWN_KING);
    if (a & pieces<Them>(PAWN) & e.area[Us]) v += BISHOP_HITS_PAWN;
    if (a & pieces<Them>(KNIGHT) & e.area[Us]) v += BISHOP_HITS_KNIGHT;
    e.threats |= a & (pieces<Them>(ROOK) | pieces<Them>(QUEEN));
    v -= colour_pawns;
    v += popcnt<Hw>(pieces<Them>(PAWN) & colour & ranks_forward<Us>(s) & e.area[Us]) * BISHOP_TARGET_PAWN;
    v += bishop_outpost<Us>(e, s, a);
    add<Us>(e, v);
  } while (b);
}

template <bool Hw, int Us> inline void eval_bishops(EvalState& e) {
  eval_bishops_on<Hw, Us, true>(e);
  eval_bishops_on<Hw, Us, false>(e);
}

// Hanging and threatened pieces of Us, then Us's heavy pieces on the enemy
// king's file. Runs after Us's passed pawns, with both attack sets complete.
template <bool Hw, int Us> inline void eval_threats(EvalState& e) {
  constexpr int Them = Us ^ 1;
  e.threats |= all_of<Us>() & e.attacked_by[Them] & ~e.attacked_by[Us];
  add<Us>(e, -THREAT_PENALTIES.v[popcnt<Hw>(e.threats & all_of<Us>())]);
  const Bitboard file = file_mask[file_of(e.king_sq[Them])];
  if ((pieces<Us>(ROOK) | pieces<Us>(QUEEN)) & file) {
    PackedScore v = HEAVY_ON_KING_FILE;
    if (!(file & (board.bitboards[WHITE_PAWN] | board.bitboards[BLACK_PAWN]))) v += HEAVY_ON_PAWNLESS_KING_FILE;
    add<Us>(e, v);
  }
}

}  // namespace eval_detail

// The body of the evaluation as templates over the popcount build, included
// by evaluate.cpp (which compiles it twice) and by tests that check the
// layers on their own.
#pragma once

#include "board/board.h"
#include "board/history.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/endgame_impl.h"
#include "eval/evaluate.h"
#include "eval/king_impl.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pawns_impl.h"
#include "eval/pieces_impl.h"
#include "eval/popcount.h"

namespace eval_detail {

// Piece values of the fallback for material the table cannot index.
constexpr PackedScore FALLBACK_QUEEN = pack(800, 1150);
constexpr PackedScore FALLBACK_ROOK = pack(405, 610);
constexpr PackedScore FALLBACK_MINOR = pack(265, 355);
constexpr PackedScore FALLBACK_PAWN = pack(80, 125);

// Pawn-side set-up of one side: the king-attack counter start,
// blocked pawns, the mobility area and the king next to a loose enemy pawn.
template <bool Hw, int Us> inline void setup_side(EvalState& e) {
  constexpr int Them = Us ^ 1;
  const Bitboard our_pawns = pieces<Us>(PAWN), their_pawns = pieces<Them>(PAWN);
  PackedScore v = -popcnt<Hw>(push<Us>(our_pawns) & e.occ) * BLOCKED_PAWN;
  e.king_attack[Us] = (e.pawn_attacks_by[Us] & e.king_zone[Them]) ? 1 : 0;
  e.area[Us] = ~(all_of<Us>() | e.pawn_attacks_by[Them]);
  e.targets[Us] = (all_of<Them>() & e.area[Us]) | e.king_zone[Them];
  if (e.king_zone[Us] & their_pawns & ~e.pawn_attacks_by[Them]) v += KING_NEAR_LOOSE_PAWN;
  add<Us>(e, v);
}

template <bool Hw> inline void setup(EvalState& e, PlyState* st) {
  e.st = st;
  e.pawns = nullptr;
  e.occ = occupancy();
  e.king_sq[WHITE] = king_square(WHITE);
  e.king_sq[BLACK] = king_square(BLACK);
  e.king_zone[WHITE] = king_attacks[e.king_sq[WHITE]];
  e.king_zone[BLACK] = king_attacks[e.king_sq[BLACK]];
  const Bitboard wpa = pawn_attack_set<WHITE>(pieces<WHITE>(PAWN));
  const Bitboard bpa = pawn_attack_set<BLACK>(pieces<BLACK>(PAWN));
  e.pawn_attacks_by[WHITE] = e.attacked_by[WHITE] = wpa;
  e.pawn_attacks_by[BLACK] = e.attacked_by[BLACK] = bpa;
  e.passed_pawns = 0;
  e.pin_xray[WHITE] = e.pin_xray[BLACK] = 0;
  e.threats = ((all_of<WHITE>() & ~pieces<WHITE>(PAWN)) & bpa) | ((all_of<BLACK>() & ~pieces<BLACK>(PAWN)) & wpa);
  e.score = st->pst_score;
}

// The attack information the positional terms built, into the record (the
// special endgames and every later reader take it from there).
inline void store_outputs(const EvalState& e, PlyState* st) {
  st->attacked_by[WHITE] = e.attacked_by[WHITE];
  st->attacked_by[BLACK] = e.attacked_by[BLACK];
  st->pawn_attacks_by[WHITE] = e.pawn_attacks_by[WHITE];
  st->pawn_attacks_by[BLACK] = e.pawn_attacks_by[BLACK];
  st->passed_pawns = e.passed_pawns;
  st->pin_xray[WHITE] = e.pin_xray[WHITE];
  st->pin_xray[BLACK] = e.pin_xray[BLACK];
  st->threats = e.threats;
}

// Everything up to the material layer: the running white-view score of the
// positional terms, with every PlyState output except static_score written.
template <bool Hw> inline void positional_terms(EvalState& e, PlyState* st) {
  setup<Hw>(e, st);
  setup_side<Hw, WHITE>(e);
  eval_queens<Hw, WHITE>(e);
  eval_rooks<Hw, WHITE>(e);
  eval_knights<Hw, WHITE>(e);
  setup_side<Hw, BLACK>(e);
  eval_queens<Hw, BLACK>(e);
  eval_rooks<Hw, BLACK>(e);
  eval_knights<Hw, BLACK>(e);

  PawnEntry* pe = pawn_entry(st->pawn_king_key);
  if (pe->key != st->pawn_king_key) evaluate_pawns<Hw>(pe);
  e.pawns = pe;
  e.score += pe->score;

  eval_bishops<Hw, WHITE>(e);
  eval_bishops<Hw, BLACK>(e);

  const int white_attack = king_safety<Hw, WHITE>(e);
  const int black_attack = king_safety<Hw, BLACK>(e);
  e.attacked_by[WHITE] |= e.king_zone[WHITE];
  e.attacked_by[BLACK] |= e.king_zone[BLACK];
  e.score += white_attack - black_attack;

  eval_passers<Hw, WHITE>(e);
  eval_threats<Hw, WHITE>(e);
  eval_passers<Hw, BLACK>(e);
  eval_threats<Hw, BLACK>(e);

  store_outputs(e, st);
}

// Remembers the static gain of the quiet move that led here.
inline void update_gain(const PlyState* st) {
  const Move m = st->last_move;
  // Captures, en passant and promotions are not sampled. Castling is, under
  // the king's code and from-to, where the gain generator looks it up.
  if (st->captured || !m || move_flag(m) > move_flag(MOVE_CASTLE) || st == ply_stack) return;
  int g = -(st->static_score + (st - 1)->static_score);
  // Two 16-bit scores can sum past the 16-bit range; keep the sign.
  if (g > 32767) g = 32767;
  if (g < -32768) g = -32768;
  int16_t& e = GainTable[st->moved_piece & 15][m & 0xFFF];
  e = e > g ? int16_t(e - 1) : int16_t(g);
}

// Material outside the table: plain piece values and a 24-step phase.
template <bool Hw> inline int fallback_score(PackedScore positional) {
  auto count = [](int code) { return popcnt<Hw>(board.bitboards[code]); };
  const int wminor = count(WHITE_KNIGHT) + count(WHITE_LIGHT_BISHOP) + count(WHITE_DARK_BISHOP);
  const int bminor = count(BLACK_KNIGHT) + count(BLACK_LIGHT_BISHOP) + count(BLACK_DARK_BISHOP);
  const int wr = count(WHITE_ROOK), br = count(BLACK_ROOK), wq = count(WHITE_QUEEN), bq = count(BLACK_QUEEN);
  int phase = wminor + bminor + 2 * (wr + br) + 4 * (wq + bq);
  if (phase > 24) phase = 24;
  const PackedScore total = positional + (wq - bq) * FALLBACK_QUEEN + (wr - br) * FALLBACK_ROOK +
                            (wminor - bminor) * FALLBACK_MINOR +
                            (count(WHITE_PAWN) - count(BLACK_PAWN)) * FALLBACK_PAWN;
  return (eg_of(total) * (24 - phase) + mg_of(total) * phase) / 24;
}

// The material layer and the final adjustments; returns the white-view score.
template <bool Hw> inline int final_score(const EvalState& e, PlyState* st) {
  const MaterialEntry& me = material_entry(st->material_index);
  const int p = me.phase;
  int s = (eg_of(e.score) * (32 - p) + mg_of(e.score) * p) / 32;
  s = int16_t(s + me.score);
  if (st->fifty_count > 50) s = s * (114 - st->fifty_count) / 64;
  // The side the score favours (black for 0), chosen without a branch: the
  // sign changes too often to predict.
  const bool black = s <= 0;
  const int size = black ? -s : s;
  const int damped = (size < 100 ? size : 100) * e.pawns->damping[black] / 64;
  s = black ? s + damped : s - damped;
  int scale = black ? me.black_scale : me.white_scale;
  if (me.flags & (black ? MF_BLACK_ENDGAME : MF_WHITE_ENDGAME)) {
    st->static_score = int16_t(s);
    if (black)
      special_endgame<BLACK, Hw>(s, scale, me.flags);
    else
      special_endgame<WHITE, Hw>(s, scale, me.flags);
  }
  return s * scale / 15;
}

template <bool Hw> inline void evaluate_impl() {
  PlyState* st = cur_state;
  if (st->eval_key == st->hash_key) return;
  st->eval_key = st->hash_key;
  EvalState e;
  positional_terms<Hw>(e, st);
  int s = (st->material_index & UNUSUAL_MATERIAL) ? fallback_score<Hw>(e.score) : final_score<Hw>(e, st);
  const int flip = -int(st->side_to_move);  // -1 for black: s = -s without a branch
  st->static_score = int16_t((s ^ flip) - flip);
  update_gain(st);
}

}  // namespace eval_detail

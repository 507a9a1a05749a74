/*
 * Replays the evaluation of the current position step by step and records what each step
 * contributes. Most terms are measured as the change in the running score of one shared EvalState,
 * so the steps must run in the evaluation's order: later ones read the areas, attack sets and
 * threats left by earlier ones. The positional sum is then blended by game phase and joined with
 * material, by one of two paths depending on the material index.
 */
#include "eval/trace.h"

#include "eval/evaluate_impl.h"
#include "eval/pst.h"

namespace {

using namespace eval_detail;

// One step of one side: its part is what the step added to the running
// white-view score, turned to that side's favour.
template <int Us, typename Step> void side_step(EvalState& e, EvalTerm& term, Step step) {
  const PackedScore before = e.score;
  step();
  // Adds rather than assigns, because the pieces term is collected in two rounds, with the bishops
  // in the second.
  term.side[Us] += Us == WHITE ? e.score - before : before - e.score;
}

void finish(EvalTerm& t) { t.total = t.side[WHITE] - t.side[BLACK]; }

}  // namespace

void trace_evaluation(EvalTrace& out) {
  out = EvalTrace{};
  PlyState* st = cur_state;
  EvalState e;
  // The same order as positional_terms, with the running score read
  // between the steps.
  setup<false>(e, st);
  for (int s = 0; s < 64; s++) {
    const int code = board.squares[s];
    // Black's table values are stored negated, so the sign is turned back to give black's part in
    // its own favour.
    if (code >= 2) out.pst.side[code & 1] += (code & 1) ? -pst[code][s] : pst[code][s];
  }
  finish(out.pst);
  side_step<WHITE>(e, out.pieces, [&] {
    setup_side<false, WHITE>(e);
    eval_queens<false, WHITE>(e);
    eval_rooks<false, WHITE>(e);
    eval_knights<false, WHITE>(e);
  });
  side_step<BLACK>(e, out.pieces, [&] {
    setup_side<false, BLACK>(e);
    eval_queens<false, BLACK>(e);
    eval_rooks<false, BLACK>(e);
    eval_knights<false, BLACK>(e);
  });

  PawnEntry* pe = pawn_entry(st->pawn_king_key);
  if (pe->key != st->pawn_king_key) evaluate_pawns<false>(pe);
  // The bishop step reads its pawn counts through this pointer, so it has to be set before then.
  e.pawns = pe;
  e.score += pe->score;
  {
    // Each side's structure on a scratch entry; the rest of the entry's
    // score belongs to both.
    PawnEntry scratch{};
    int king_dist[2] = {NO_PAWN_DISTANCE, NO_PAWN_DISTANCE};
    const Bitboard wa = pawn_attack_set<WHITE>(pieces<WHITE>(PAWN)), ba = pawn_attack_set<BLACK>(pieces<BLACK>(PAWN));
    out.pawns.side[WHITE] = pawns_detail::pawn_side<WHITE, false>(&scratch, wa, ba, king_dist);
    out.pawns.side[BLACK] = pawns_detail::pawn_side<BLACK, false>(&scratch, ba, wa, king_dist);
    // Taken from the entry instead of through finish(), since the shared part belongs to neither
    // side's figure.
    out.pawns.total = pe->score;
  }

  side_step<WHITE>(e, out.pieces, [&] { eval_bishops<false, WHITE>(e); });
  side_step<BLACK>(e, out.pieces, [&] { eval_bishops<false, BLACK>(e); });
  finish(out.pieces);

  const int white_attack = king_safety<false, WHITE>(e);
  const int black_attack = king_safety<false, BLACK>(e);
  // From here on squares next to a king count as covered by it. eval_threats therefore treats a
  // piece beside its own king as defended, and an otherwise unprotected enemy piece beside it as
  // hanging.
  e.attacked_by[WHITE] |= e.king_zone[WHITE];
  e.attacked_by[BLACK] |= e.king_zone[BLACK];
  e.score += white_attack - black_attack;
  out.king_safety.side[WHITE] = white_attack;
  out.king_safety.side[BLACK] = black_attack;
  finish(out.king_safety);

  side_step<WHITE>(e, out.passers, [&] { eval_passers<false, WHITE>(e); });
  side_step<WHITE>(e, out.threats, [&] { eval_threats<false, WHITE>(e); });
  side_step<BLACK>(e, out.passers, [&] { eval_passers<false, BLACK>(e); });
  side_step<BLACK>(e, out.threats, [&] { eval_threats<false, BLACK>(e); });
  finish(out.passers);
  finish(out.threats);
  out.positional = e.score;
  store_outputs(e, st);

  out.unusual_material = (st->material_index & UNUSUAL_MATERIAL) != 0;
  if (out.unusual_material) {
    out.white_score = fallback_score<false>(e.score);
    out.scale[WHITE] = out.scale[BLACK] = 15;
    // The plain-values path blends positional and material together.
    const int minors = popcnt<false>(board.bitboards[WHITE_KNIGHT] | board.bitboards[BLACK_KNIGHT] |
                                     board.bitboards[WHITE_LIGHT_BISHOP] | board.bitboards[BLACK_LIGHT_BISHOP] |
                                     board.bitboards[WHITE_DARK_BISHOP] | board.bitboards[BLACK_DARK_BISHOP]);
    const int rooks = popcnt<false>(board.bitboards[WHITE_ROOK] | board.bitboards[BLACK_ROOK]);
    const int queens = popcnt<false>(board.bitboards[WHITE_QUEEN] | board.bitboards[BLACK_QUEEN]);
    // Two queens, four rooks and eight minor pieces give 8 + 8 + 8 = 24, the full middlegame
    // weight; larger armies are capped there.
    const int phase = minors + 2 * rooks + 4 * queens;
    out.phase = phase > 24 ? 24 : phase;
    out.blended = (eg_of(e.score) * (24 - out.phase) + mg_of(e.score) * out.phase) / 24;
    // Found by subtraction, so blended and material add up exactly to white_score on this path.
    out.material = out.white_score - out.blended;
  } else {
    const MaterialEntry& me = material_entry(st->material_index);
    out.phase = me.phase;
    // Here the weights run to 32. With mg 40, eg 80 and phase 8 the result is (80 * 24 + 40 * 8) /
    // 32 = 70.
    out.blended = (eg_of(e.score) * (32 - me.phase) + mg_of(e.score) * me.phase) / 32;
    out.material = me.score;
    out.scale[WHITE] = me.white_scale;
    out.scale[BLACK] = me.black_scale;
    out.white_score = final_score<false>(e, st);
  }
  out.static_score = int16_t(st->side_to_move == BLACK ? -out.white_score : out.white_score);
}

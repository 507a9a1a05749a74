// Move generators. Each writes ScoredMove entries (move in the low 16 bits,
// ordering score in the high 16) starting at `list`, terminates them with a 0
// entry and returns a pointer to that terminator, so callers can append one
// kind after another or overwrite a consumed segment of cur_state->move_list.
//
// The moves are pseudo-legal: pins are not tested (see board/legal.h), but
// king moves and castling avoid attacked squares. They read attacked_by and
// pin_xray of cur_state, so the node must be evaluated (or filled with
// fill_attack_sets) first. Us is the side to move.
//
// Rook and bishop promotions are never generated, and knight promotions only
// when the knight gives check (in gen_captures); under-promotions are never
// evasions.
#pragma once

#include "base/types.h"

// [attacker code][victim code]: ((victim class << 3) | attacker class) << 24,
// a ScoredMove with no move bits. Row 0 scores by the victim alone.
extern int32_t capture_order[16][16];
void init_capture_order();

// Captures onto target_mask, en passant, queen promotions, checking knight promotions.
template <int Us> ScoredMove* gen_captures(ScoredMove* list);
// Castling and every other non-capture except promotions, scored by history.
template <int Us> ScoredMove* gen_quiet_moves(ScoredMove* list);
// The same moves in the same order with score 0, for callers that only count.
template <int Us> ScoredMove* gen_quiet_moves_unscored(ScoredMove* list);
// Non-promoting checks that do not land on target_mask or our own pieces.
template <int Us> ScoredMove* gen_checks(ScoredMove* list);
// The quiet moves whose GainTable value is at least cur_state->gain_margin.
template <int Us> ScoredMove* gen_gain_moves(ScoredMove* list);
// Moves out of check (the side to move must be in check), captures and
// non-capturing king moves restricted to target_mask.
template <int Us> ScoredMove* gen_evasions(ScoredMove* list);

// Writes the fields the generators and move tests read -- attacked_by,
// pawn_attacks_by and pin_xray of cur_state -- exactly as evaluate() does,
// at a fraction of its cost. For perft and tests; the search evaluates.
// A record that held the evaluation of another position loses it (eval_key
// is cleared), so a later evaluate() of that position recomputes.
void fill_attack_sets();

// What the generators and the legality filter read of a node where Us is to
// move, and no more: the opponent's attack set and pins. Our attack set is
// left as every square (the capture generator only uses it to stop early)
// and eval_key is cleared. For perft.
template <int Us> void fill_move_sets();

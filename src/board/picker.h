// The staged move picker: hands the search one move at a time, generating
// each kind only when the earlier kinds are used up. All of its state lives
// in cur_state (picker_stage, picker_flags, list_start, list_cursor,
// move_list, target_mask), so a copied record continues where it stopped.
//
// The search sets picker_stage before the first call: PICK_ORDINARY (and
// picker_flags = 0) for an ordinary node, PICK_EVASIONS_START in check,
// PICK_FUTILITY_START in futility mode (target_mask set by the search).
#pragma once

#include "base/types.h"
#include "board/board.h"

enum : uint8_t {
  PICK_ORDINARY = 0,  // generate captures, split good from bad
  PICK_GOOD_CAPTURES = 1,
  PICK_KILLER_1 = 2,
  PICK_KILLER_2 = 3,
  PICK_COUNTER_1 = 4,
  PICK_COUNTER_2 = 5,
  PICK_GEN_QUIET = 6,
  PICK_QUIET = 7,  // ordinary quiet moves
  PICK_BAD_START = 8,
  PICK_BAD_CAPTURES = 9,
  PICK_EVASIONS_START = 10,
  PICK_EVASIONS = 11,
  PICK_FUTILITY_START = 12,
  PICK_FUTILITY_CAPTURES = 13,
  PICK_CHECKS_START = 14,
  PICK_CHECKS = 15,  // quiet checks of futility mode
};

// Bit 0 of picker_flags: take quiet moves in list order instead of the best.
constexpr uint8_t PICKER_UNSORTED = 1;

// The next move to try, or 0 when the node has no more moves.
template <int Us> Move next_move();

inline Move next_move() { return cur_state->side_to_move ? next_move<1>() : next_move<0>(); }

// ORs history ordering scores into the non-capturing entries (empty
// to-square, flag 0 or castling) of a 0-terminated list: killers get 0xFF and
// 0xFE, the others the history score. Used for evasion lists.
void score_quiet_moves(ScoredMove* list);

// Candidate test for a killer or counter move: non-zero, to an empty square,
// ordinary or castling, and pseudo-legal here.
bool is_candidate(Move move);

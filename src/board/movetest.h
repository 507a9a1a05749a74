// Move predicates answered without making the move: pseudo-legality of a
// stored move, the check test, the static exchange test and the threat test.
// They read attacked_by and pin_xray of cur_state (the node is evaluated
// first). Us is the side to move; the plain overloads take the colour from
// cur_state->side_to_move.
#pragma once

#include "base/types.h"
#include "board/board.h"

// Exchange values by piece code.
inline constexpr int see_value[16] = {0, 0, 90, 90, 325, 325, 325, 325, 325, 325, 510, 510, 975, 975, 30000, 30000};

// Can a move that did not come from a generator (hash, killer, counter move)
// be played here? Pins are not tested.
template <int Us> bool is_pseudo_legal(Move move);
// Does the move check the enemy king (castling and en-passant discoveries are
// not recognised)?
template <int Us> bool gives_check(Move move);
// Does the exchange that the move starts gain at least `margin`? The cheap
// answers inline; the exchange itself is see_exchange.
template <int Us> bool see_exchange(Move move, int margin);
template <int Us> inline bool see_at_least(Move move, int margin) {
  const int from = move_from(move), to = move_to(move);
  const int mover = board.squares[from];
  if (see_value[board.squares[to]] - see_value[mover] >= margin) return true;
  if (mover == KING + Us) return true;
  if (cur_state->pin_xray[Us] & square_bb(from)) return true;
  if (move_flag(move) == move_flag(MOVE_EP)) return true;
  if (!(cur_state->attacked_by[Us ^ 1] & square_bb(to))) return true;
  return see_exchange<Us>(move, margin);
}
// Does the move deal with `threat`, the opponent's best reply after our null
// move (0 = none)?
template <int Us> bool answers_threat(Move move, Move threat);

inline bool is_pseudo_legal(Move move) {
  return cur_state->side_to_move ? is_pseudo_legal<BLACK>(move) : is_pseudo_legal<WHITE>(move);
}
inline bool gives_check(Move move) {
  return cur_state->side_to_move ? gives_check<BLACK>(move) : gives_check<WHITE>(move);
}
inline bool see_at_least(Move move, int margin) {
  return cur_state->side_to_move ? see_at_least<BLACK>(move, margin) : see_at_least<WHITE>(move, margin);
}
inline bool answers_threat(Move move, Move threat) {
  return cur_state->side_to_move ? answers_threat<BLACK>(move, threat) : answers_threat<WHITE>(move, threat);
}

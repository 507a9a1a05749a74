/*
 * Keeps the quiet-move statistics of the search. Updates find pieces through the board and the ply
 * through cur_state, so they belong before a move is made or after it is unmade. Resetting the
 * gains is separate from reset_history.
 */
#include "board/history.h"

#include <cstring>

uint16_t HistoryTable[1024];
Move CounterMoveTable[1024][2];
int16_t GainTable[16][4096];

void clear_gain_table() { std::memset(GainTable, 0, sizeof(GainTable)); }

namespace {

// Adds `amount` to the counter of the move, halving both bytes first when
// the tries would overflow.
inline void history_add(Move move, int bonus, int amount) {
  uint16_t& h = HistoryTable[board.squares[move_from(move)] * 64 + move_to(move)];
  // Tries sit in the low byte, so the test prevents a carry into the successes. With bonus 64, 100
  // successes in 200 tries are halved to 50 and 100, and a success then makes 114 in 164.
  if ((h & 0xFF) < 256 - bonus)
    h = uint16_t(h + amount);
  else
    h = uint16_t(((h >> 1) & 0x7F7F) + amount);
}

}  // namespace

void history_success(Move move, int bonus) { history_add(move, bonus, bonus * 257); }

void history_try(Move move, int bonus) { history_add(move, bonus, bonus); }

void history_tries_from_picker(int bonus) {
  const PlyState* st = cur_state;
  for (uint32_t i = st->list_start; i + 1 < st->list_cursor; i++) history_try(scored_move(st->move_list[i]), bonus);
}

void killer_update(Move move) {
  PlyState* st = cur_state;
  // A repeated killer changes nothing, which keeps the two slots different.
  if (st->killers[0] != move) {
    st->killers[1] = st->killers[0];
    st->killers[0] = move;
  }
}

void counter_move_update(Move move) {
  const Move last = cur_state->last_move;
  if (last == 0) return;
  const int t = move_to(last);
  Move* e = CounterMoveTable[board.squares[t] * 64 + t];
  if (e[0] != move) {
    e[1] = e[0];
    e[0] = move;
  }
}

void load_counter_moves() {
  PlyState* st = cur_state;
  const int t = move_to(st->last_move);
  const Move* e = CounterMoveTable[board.squares[t] * 64 + t];
  st->counter_moves[0] = e[0];
  st->counter_moves[1] = e[1];
}

void reset_history() {
  for (uint16_t& h : HistoryTable) h = 1;
  std::memset(CounterMoveTable, 0, sizeof CounterMoveTable);
}

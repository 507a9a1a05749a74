// Move statistics the search learns from and the move generators and picker
// read: killers (per ply, in PlyState), counter moves keyed by the opponent's
// last move, the history counters of quiet moves (only null-window searches
// update these), and the gains of quiet moves the evaluation measures.
#pragma once

#include "base/types.h"
#include "board/board.h"

// [piece * 64 + to]: high byte successes, low byte tries (both weighted and
// kept below 256 by halving). The low byte is never 0 after reset_history.
extern uint16_t HistoryTable[1024];
// [piece * 64 + square]: the two most recent quiet refutations of a move that
// put that piece on that square; slot 0 is the newer.
extern Move CounterMoveTable[1024][2];

// A quiet move for the statistics: lands on an empty square, flag 0 or castling.
inline bool is_quiet(Move move) {
  return move_flag(move) <= move_flag(MOVE_CASTLE) && board.squares[move_to(move)] == 0;
}

// Division by the tries through a multiply: with r = ceil(2^32 / t),
// (n * r) >> 32 equals n / t for every n below 2^16 and t below 2^8.
struct HistoryReciprocals {
  uint64_t r[256];
  constexpr HistoryReciprocals() : r() {
    for (uint64_t t = 1; t < 256; t++) r[t] = ((uint64_t(1) << 32) + t - 1) / t;
  }
};
inline constexpr HistoryReciprocals HISTORY_RECIPROCALS{};

// Ordering score of a quiet move: 256 * successes / tries.
inline int history_score(int piece, int to) {
  const unsigned h = HistoryTable[piece * 64 + to];
  return int(((h & 0xFF00) * HISTORY_RECIPROCALS.r[h & 0xFF]) >> 32);
}

// Bonus for a cutoff at `depth` (half plies): min((depth/2)^2, 64).
inline int history_bonus(int depth) {
  const int d = depth >> 1;
  return d * d < 64 ? d * d : 64;
}

// The moving piece is read from the board: call with the move not made.
void history_success(Move move, int bonus);
void history_try(Move move, int bonus);
// A try for every quiet move the picker delivered before the cutoff move:
// cur_state->move_list[list_start .. list_cursor - 1).
void history_tries_from_picker(int bonus);

// Killer update on cur_state: a new move pushes the older one to slot 1.
void killer_update(Move move);
// Records `move` as a refutation of cur_state->last_move (nothing after a null move).
void counter_move_update(Move move);
// counter_moves of cur_state from the table entry of last_move's to-square.
void load_counter_moves();

// Largest recent static gain of a quiet move, by moved piece code and the
// low 12 bits of the move (from * 64 + to). Updated by evaluate(), read by
// the quiet-move generator for the search's pruning. Private to each process.
extern int16_t GainTable[16][4096];

inline int gain_value(int piece, Move move) { return GainTable[piece][move & 0xFFF]; }

// Zeroes GainTable; part of the new-game reset.
void clear_gain_table();

// New game: every history counter to 1 (0 successes, 1 try), no counter moves.
void reset_history();

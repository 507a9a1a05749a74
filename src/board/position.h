// FEN set-up, the root record and FEN output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/types.h"

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Piece code of each placement letter ("B"/"b" give the light-squared code), 0 otherwise.
extern uint8_t fen_letter[256];
void init_fen_letters();

// Parses a FEN and rebuilds board, ply_stack[0], cur_state, key_history[0]
// and key_count. Missing trailing fields take their defaults; the halfmove
// clock and move number are ignored (fifty_count starts at 0). A FEN the
// engine cannot play from (malformed placement, not one king per side, a pawn
// on the first or last rank, more than 16 pieces of a colour, the side not to
// move in check) is rejected: the previous position stays, the result is
// false and *reason (when given) names the fault.
bool set_position(const char* fen, const char** reason = nullptr);

// Recomputes every derived field of ply_stack[0] from board.squares,
// side_to_move, castling_rights and ep_target (already in the record).
void compute_root_state();

// The debug builds' check after make and unmake: one king per side, the
// bitboards agree with the square array, and the keys, material index,
// piece-square sum and slider sets of cur_state equal the ones recomputed
// from scratch.
bool position_is_consistent();

// Writes the current position as FEN (six fields: the current fifty_count and
// the move number of the game). Always NUL-terminates when size > 0.
void position_to_fen(char* buf, size_t size);

// A move of the game was made at the root by `mover`: after black's move the
// move number goes up.
void count_game_move(int mover);

// True when a piece of colour `by` attacks square sq with occupancy occ.
// Uses the tables only (no evaluation output).
bool square_attacked_by(int sq, int by, Bitboard occ);

// True when some piece count of either colour lies outside the material
// table (UNUSUAL_MATERIAL); reads the bitboards of b.
bool unusual_material_counts(const Board& b);

// Everything the engine tells the GUI about a search.
#pragma once

#include <cstdint>

#include "base/types.h"

constexpr int PV_MAX = 64;

extern int output_enabled;         // 0 suppresses every search line
extern Move pv_moves[PV_MAX + 1];  // 0-terminated principal variation
extern int pv_length, pv_capacity;

// Writes "cp <s>" or "mate <n>" for a search score (buf: 24 bytes).
void score_to_text(int score, char* buf);

// Extends pv_moves from the current position by following hash moves that
// are legal here; leaves the position as it found it.
void walk_pv();

// "info depth <d>" at the start of a root pass.
void print_iteration_start(int depth);
// "info currmove <m> currmovenumber <n>".
void print_current_move(Move move, int number);
void print_pv_info(int depth, int alpha, int beta, int score);
void print_multipv_info(int depth, int last_done);

// The final node line and "bestmove <m> [ponder <m>]". A search whose root had
// no legal move answers "bestmove (none)".
void print_bestmove();

// A line of text (line feed included), whatever output_enabled says.
void print_text(const char* line);

// "info string" for an input line that was cut after `kept` characters.
void print_line_cut(int kept);

// A line of text (line feed included) on standard error, for failures the
// GUI must not read as protocol.
void print_error_text(const char* line);

// "info string invalid fen: <reason>".
void print_invalid_fen(const char* reason);

// Writes the PV text of pv_moves (moves separated by single blanks).
void pv_to_text(const Move* moves, char* buf, int size);

// "d": the board as text (white's pieces in capitals, rank 8 on top), its FEN and its key.
void print_board();

// "eval": the static evaluation of the current position by term and side,
// in centipawns, and the final score.
void print_evaluation();

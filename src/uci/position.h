// The "position" and "go" commands and the text form of moves.
#pragma once

#include "base/types.h"

constexpr int MAX_SEARCH_MOVES = 256;

extern Move search_moves[MAX_SEARCH_MOVES];
extern int search_moves_count;
extern int search_moves_given;  // 1 when the current "go" had searchmoves
extern Move own_last_move;      // the move before the last one of the latest move list

// Writes 4 or 5 characters and a string end.
void move_to_text(Move move, char* buf);

// Converts UCI move text for the current position (castling, en passant and
// bishop-promotion codes from the board). Characters are not validated.
Move text_to_move(const char* text);

// Like text_to_move, but returns 0 unless the text names a legal move of the
// current position. The current position must be evaluated.
Move parse_legal_move(const char* text);

// 1 when move is legal in the current (evaluated) position.
int is_legal_move(Move move);

// set_position for a new root: a new hash generation when the text is taken,
// "info string invalid fen: <reason>" when it is refused.
bool setup_position(const char* fen);

void parse_position(const char* line);

// Reads the limits, sets the budget and runs the whole search.
void parse_go(const char* line);

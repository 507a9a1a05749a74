// The "position" and "go" commands and the text form of moves.
#pragma once

#include "base/types.h"
#include "search/control.h"

extern Move own_last_move;  // the move before the last one of the latest move list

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

// The limits of a "go" line, for the side to move of the current position.
SearchLimits parse_go_limits(const char* line);

// Reads the limits and runs the whole search.
void parse_go(const char* line);

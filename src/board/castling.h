// The castling rules of the current game: where each king and castling rook
// starts, and the squares each castling needs empty and safe. Standard chess
// is the case of kings on e1/e8 and rooks in the corners; Chess960 moves them.
//
// Right index i is bit i of castling_rights: 0 white short, 1 black short,
// 2 white long, 3 black long. Castling is encoded as the king's move to the
// g- or c-file with MOVE_CASTLE, in both modes; in Chess960 the king may
// already stand there (from == to) or land on its own rook's square.
#pragma once

#include "base/types.h"
#include "board/board.h"
#include "board/tables.h"

constexpr int castle_index(int us, int king_to) { return us + (file_of(king_to) == 2 ? 2 : 0); }
constexpr int castle_colour(int index) { return index & 1; }
constexpr bool castle_is_short(int index) { return index < 2; }

// Derived from the setup by set_castling.
struct CastlingTables {
  Bitboard empty[4];  // squares other than the king and rook that must be empty
  Bitboard safe[4];   // the king's square, the squares it passes and its target: none attacked
  uint8_t king_to[4];
  uint8_t rook_to[4];
  uint8_t rank_xray[4];  // 1 when the rook leaves a square between the king's target and the far corner
};

extern CastlingSetup castling_setup;
extern CastlingTables castling;
// Rights left after a move: parent rights & castle_mask[from] & castle_mask[to].
extern uint8_t castle_mask[64];

// UCI_Chess960: FEN castling fields are read as Shredder or X-FEN and
// written as Shredder, castling text is the king taking its own rook.
extern int chess960_mode;

CastlingSetup standard_castling();
// Installs a setup: castling_setup, castling and castle_mask.
void set_castling(const CastlingSetup& setup);

// The rook's squares of castling move `move` by side us.
inline int castle_rook_from(int us, Move move) { return castling_setup.rook_from[castle_index(us, move_to(move))]; }
inline int castle_rook_to(int us, Move move) { return castling.rook_to[castle_index(us, move_to(move))]; }


// Castling by right i of side Us is allowed by the squares (the right itself
// is tested by the caller): the path is empty, no square the king stands on,
// passes or reaches is attacked, and a rook that shielded the king's target
// along the rank does not open it when it moves.
template <int Us> inline bool castling_path_clear(int i, Bitboard occ, Bitboard enemy_attacks) {
  if ((occ & castling.empty[i]) || (enemy_attacks & castling.safe[i])) return false;
  if (!castling.rank_xray[i]) return true;
  constexpr int Them = Us ^ 1;
  const int king_to = castling.king_to[i];
  const Bitboard after = (occ & ~square_bb(castling_setup.king_from[Us]) & ~square_bb(castling_setup.rook_from[i])) |
                         square_bb(king_to) | square_bb(castling.rook_to[i]);
  return !(rook_attacks(king_to, after) & (board.bitboards[ROOK + Them] | board.bitboards[QUEEN + Them]));
}

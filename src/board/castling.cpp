/*
 * Turns the starting squares of kings and rooks into lookup data for castling: path sets, landing
 * squares and a per-square mask of the rights that survive. set_castling replaces all three
 * globals together, because move making and path tests combine them. A static object installs the
 * standard rules during program start-up.
 */
#include "board/castling.h"

CastlingSetup castling_setup;
CastlingTables castling;
uint8_t castle_mask[64];
int chess960_mode = 0;

namespace {

// Squares from a to b inclusive on one rank.
Bitboard span(int a, int b) {
  if (a > b) {
    const int t = a;
    a = b;
    b = t;
  }
  Bitboard m = 0;
  for (int s = a; s <= b; s++) m |= square_bb(s);
  return m;
}

// The tables hold the standard rules before the first position is set.
struct StandardAtStart {
  StandardAtStart() { set_castling(standard_castling()); }
} standard_at_start;

}  // namespace

CastlingSetup standard_castling() { return CastlingSetup{{E1, E8}, {H1, H8, A1, A8}, 0, 0}; }

void set_castling(const CastlingSetup& setup) {
  castling_setup = setup;
  for (int s = 0; s < 64; s++) castle_mask[s] = 0xFF;
  for (int c = 0; c < 2; c++) castle_mask[setup.king_from[c]] &= uint8_t(~((1 << c) | (4 << c)));
  for (int i = 0; i < 4; i++) {
    const int base = castle_colour(i) ? 56 : 0;
    const int king = setup.king_from[castle_colour(i)], rook = setup.rook_from[i];
    const int king_to = base + (castle_is_short(i) ? 6 : 2), rook_to = base + (castle_is_short(i) ? 5 : 3);
    castle_mask[rook] &= uint8_t(~(1 << i));
    castling.king_to[i] = uint8_t(king_to);
    castling.rook_to[i] = uint8_t(rook_to);
    // A king and its own rook never block each other: king b1 and rook a1 castling long need only
    // c1 and d1 empty.
    castling.empty[i] = (span(king, king_to) | span(rook, rook_to)) & ~(square_bb(king) | square_bb(rook));
    castling.safe[i] = span(king, king_to);
    castling.rank_xray[i] = uint8_t(file_of(rook) != 0 && file_of(rook) != 7);
  }
}

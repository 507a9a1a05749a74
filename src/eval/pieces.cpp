#include "eval/pieces.h"

namespace {

struct PinColumn {
  PackedScore wp, bp, wn, bn, wb, bb, wr, br, wq, bq, wk;
};

constexpr void fill(PackedScore (&row)[16], const PinColumn& c) {
  for (PackedScore& v : row) v = 0;
  row[WHITE_PAWN] = c.wp;
  row[BLACK_PAWN] = c.bp;
  row[WHITE_KNIGHT] = c.wn;
  row[BLACK_KNIGHT] = c.bn;
  row[WHITE_LIGHT_BISHOP] = row[WHITE_DARK_BISHOP] = c.wb;
  row[BLACK_LIGHT_BISHOP] = row[BLACK_DARK_BISHOP] = c.bb;
  row[WHITE_ROOK] = c.wr;
  row[BLACK_ROOK] = c.br;
  row[WHITE_QUEEN] = c.wq;
  row[BLACK_QUEEN] = c.bq;
  row[WHITE_KING] = c.wk;
}

constexpr PackedScore O = 0;

// White sliders, by the piece between the slider and the black king.
constexpr PinValues white_pins() {
  PinValues v{};
  //                  wp         bp         wn         bn         wb         bb         wr         br           wq  bq           wk
  fill(v.bishop,
       {pack(3, 5), pack(2, 5), pack(3, 5), pack(2, 5), O, O, pack(3, 5), pack(15, 25), O, pack(10, 20), pack(3, 5)});
  fill(v.rook, {O, pack(2, 5), pack(3, 5), pack(2, 5), pack(3, 5), pack(2, 5), O, O, O, pack(10, 20), pack(3, 5)});
  fill(v.queen_diagonal, {pack(1, 2), O, pack(2, 4), pack(2, 5), O, O, pack(2, 4), pack(2, 5), O, O, pack(2, 4)});
  fill(v.queen_straight, {O, O, pack(2, 4), pack(2, 5), pack(2, 4), pack(2, 5), O, O, O, O, pack(2, 4)});
  return v;
}

// Black sliders: the value of the same piece with the colour exchanged.
constexpr PinValues mirrored(const PinValues& w) {
  PinValues b{};
  for (int c = 2; c < 16; c++) {
    b.bishop[c] = w.bishop[c ^ 1];
    b.rook[c] = w.rook[c ^ 1];
    b.queen_diagonal[c] = w.queen_diagonal[c ^ 1];
    b.queen_straight[c] = w.queen_straight[c ^ 1];
  }
  return b;
}

}  // namespace

const PinValues pin_values[2] = {white_pins(), mirrored(white_pins())};

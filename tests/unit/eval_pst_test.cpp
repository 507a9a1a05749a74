/*
 * Checks the packed piece-square table that init_pst fills, indexed by piece code and square, with
 * a middlegame and an endgame half in each entry. A few entries are pinned to exact numbers, and
 * the other tests compare rows with each other, so a change that breaks colour or file symmetry
 * shows up even on squares with no listed value. The fixture builds the global table once for the
 * suite, before its first test.
 */
#include <gtest/gtest.h>

#include "base/types.h"
#include "eval/pst.h"

namespace {

class PstTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_pst(); }
};

struct PstCase {
  int code;
  int square;
  int mg;
  int eg;
};

TEST_F(PstTest, KnownValues) {
  const PstCase cases[] = {
      {WHITE_KNIGHT, E4, 13, 3},     {WHITE_KNIGHT, D5, 12, 5},    {WHITE_KNIGHT, A1, -47, -43},
      {WHITE_KNIGHT, A8, -152, -32}, {WHITE_KNIGHT, H1, -47, -43}, {WHITE_PAWN, E2, -7, -5},
      {WHITE_PAWN, E4, -1, -16},     {WHITE_PAWN, E7, -2, 7},      {WHITE_KING, G1, 34, -49},
      {WHITE_KING, E1, 0, -27},      {WHITE_KING, E4, -7, 21},     {WHITE_KING, A8, 3, -51},
      {WHITE_QUEEN, D1, 16, -19},    {WHITE_QUEEN, D5, 10, 37},    {BLACK_KNIGHT, A1, 152, 32},
      {BLACK_PAWN, E7, 7, 5},
  };
  for (const PstCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " square " << c.square);
    EXPECT_EQ(mg_of(pst[c.code][c.square]), c.mg);
    EXPECT_EQ(eg_of(pst[c.code][c.square]), c.eg);
    // Comparing the whole word as well shows the stored entry is exactly what pack builds, not
    // just one whose halves decode alike.
    EXPECT_EQ(pst[c.code][c.square], pack(c.mg, c.eg));
  }
}

TEST_F(PstTest, ColourSetsAreZero) {
  for (int sq = 0; sq < 64; ++sq) {
    EXPECT_EQ(pst[0][sq], 0) << sq;
    EXPECT_EQ(pst[1][sq], 0) << sq;
  }
}

// A black piece is the white piece on the turned square, negated.
TEST_F(PstTest, BlackIsTurnedAndNegatedWhite) {
  for (int code = WHITE_PAWN; code <= WHITE_KING; code += 2)
    for (int sq = 0; sq < 64; ++sq) {
      // 63 - sq turns the board by 180 degrees, so black on e7 reads white on d2.
      const PackedScore w = pst[code][63 - sq], b = pst[code + 1][sq];
      EXPECT_EQ(mg_of(b), -mg_of(w)) << code << " " << sq;
      EXPECT_EQ(eg_of(b), -eg_of(w)) << code << " " << sq;
    }
}

TEST_F(PstTest, BothBishopCodesAgree) {
  for (int sq = 0; sq < 64; ++sq) {
    EXPECT_EQ(pst[WHITE_LIGHT_BISHOP][sq], pst[WHITE_DARK_BISHOP][sq]) << sq;
    EXPECT_EQ(pst[BLACK_LIGHT_BISHOP][sq], pst[BLACK_DARK_BISHOP][sq]) << sq;
  }
}

// Every square feature and the king tables are symmetric between the a- and
// h-side, and the knight's corner penalty hits both a8 and h8.
TEST_F(PstTest, FileMirrorSymmetry) {
  for (int code = WHITE_PAWN; code <= BLACK_KING; ++code)
    for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(pst[code][sq], pst[code][sq ^ 7]) << code << " " << sq;
}

// Building twice gives the same table (no accumulation).
TEST_F(PstTest, RebuildIsIdempotent) {
  PackedScore copy[16][64];
  for (int c = 0; c < 16; ++c)
    for (int s = 0; s < 64; ++s) copy[c][s] = pst[c][s];
  // The fixture has already built the table once, so adding instead of assigning would turn the e4
  // knight's 13 into 26.
  init_pst();
  for (int c = 0; c < 16; ++c)
    for (int s = 0; s < 64; ++s) EXPECT_EQ(pst[c][s], copy[c][s]) << c << " " << s;
}

}  // namespace

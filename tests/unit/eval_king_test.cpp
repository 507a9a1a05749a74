// King safety values and the dynamic passed-pawn terms on hand-built
// positions.
#include <gtest/gtest.h>

#include "eval_test_support.h"

using namespace eval_test;
using namespace eval_detail;

// Everything king safety reads is complete after the bishop step.
struct KingCase {
  const char* fen;
  int units, weight;  // white's counter before the weak-square weight
  int base;           // expected value before adding black's shelter (and before the no-queen scaling)
  int pieces;         // white knights, bishops and rooks when white has no queen, else -1
};

TEST(KingSafety, AttackOnBlackKing) {
  const KingCase cases[] = {
      // Queen away from the zone, one knight touching it: 1 unit, weight 15, 15 / 8 = 1.
      {"6k1/5ppp/4N3/8/8/8/Q7/K7 w - -", 1, 15, 1, -1},
      // Queen h3, rook f1 and knight e6 touch the zone; f7, g7, h7 and f8 are
      // attacked and undefended: weight 80 + 4 * 32 = 208, 9 * 208 / 8 = 234.
      {"6k1/5ppp/4N3/8/8/7Q/8/K4R2 w - -", 3, 80, 234, -1},
      // A black rook on e8 defends f8: weight 80 + 3 * 32, 9 * 176 / 8 = 198.
      {"4r1k1/5ppp/4N3/8/8/7Q/8/K4R2 w - -", 3, 80, 198, -1},
      // No queen: rook and knight, 4 * 40 / 8 = 20, then scaled by 2 / 8.
      {"6k1/5ppp/4N3/8/8/8/8/K4R2 w - -", 2, 40, 20, 2},
      // No queen, a lone bishop away from the zone: nothing but the shelter, times 1 / 8.
      {"6k1/5ppp/8/8/8/8/8/K1B5 w - -", 0, 0, 0, 1},
  };
  for (const KingCase& c : cases) {
    EvalState e = through_bishops(c.fen);
    EXPECT_EQ(e.king_attack[WHITE] & 0xFFFF, c.units) << c.fen;
    EXPECT_EQ(e.king_attack[WHITE] >> 16, c.weight) << c.fen;
    int expect = c.base + e.pawns->shelter[BLACK];
    if (c.pieces >= 0) expect = expect * c.pieces / 8;
    EXPECT_EQ((king_safety<false, WHITE>(e)), expect) << c.fen;
  }
}

TEST(KingSafety, DangerTable) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 9}, {7, 49}, {8, 50}, {15, 50}, {16, 50}, {40, 50}};
  for (auto [units, value] : cases) EXPECT_EQ(king_danger_of(units), value) << units;
}

// After king safety each king's neighbour squares count as attacked by it.
TEST(KingSafety, KingZonesJoinAttackSets) {
  for (const char* fen : {"6k1/5ppp/4N3/8/8/7Q/8/K4R2 w - -", "8/8/8/8/8/8/k7/7K b - -"}) {
    EvalState full{};
    ASSERT_TRUE(load(fen));
    positional_terms<false>(full, cur_state);
    for (int c = 0; c < 2; c++)
      EXPECT_EQ(cur_state->attacked_by[c] & king_attacks[king_square(c)], king_attacks[king_square(c)]) << fen;
  }
}

struct PasserCase {
  const char* fen;
  PackedScore delta;  // white's dynamic passer terms
  Bitboard passed;    // white pawns recorded in passed_pawns
};

TEST(PassedPawns, DynamicTerms) {
  const PasserCase cases[] = {
      // Rook ending, pawn a7 with its own rook on a8: -(100, 100), plus C and D of rank 7.
      {"R7/P5k1/8/8/8/8/1r6/4K3 w - -", -pack(100, 100) + pack(25, 50) + pack(20, 40), squares_bb({"a7"})},
      // Pawn e5, e6 attacked by the black bishop and defended by the white one: A, C, D.
      {"k1b5/8/8/4P3/6B1/8/8/7K w - -", pack(2, 3) + pack(5, 10) + pack(5, 10), squares_bb({"e5"})},
      // Without the white bishop the path is the enemy's: A and C only.
      {"k1b5/8/8/4P3/8/8/8/7K w - -", pack(2, 3) + pack(5, 10), squares_bb({"e5"})},
      // Black rook behind, attacking the pawn, no passed neighbour: nothing.
      {"k7/8/8/4P3/8/8/7K/4r3 w - -", 0, squares_bb({"e5"})},
      // The same with a free neighbour on d4: e5 gets A, C, D; d4 gets A of rank 4.
      {"k7/8/8/4P3/3P4/8/7K/4r3 w - -", pack(2, 3) + pack(5, 10) + pack(5, 10) + pack(1, 2), squares_bb({"e5", "d4"})},
      // Own king in front, black rook on the file: -(0, 2^(r-1)) with r = 4 on the 5th rank.
      {"8/8/4K3/4P3/8/8/k7/4r3 w - -", -pack(0, 8), squares_bb({"e5"})},
      // Queen against a bare king: A, C, D and the queen bonus E.
      {"2k5/8/8/4P3/8/8/8/Q6K w - -", pack(2, 3) + pack(5, 10) + pack(5, 10) + pack(10, 10), squares_bb({"e5"})},
      // A black knight takes the queen bonus away.
      {"2k5/8/8/4P3/8/8/n7/Q6K w - -", pack(2, 3) + pack(5, 10) + pack(5, 10), squares_bb({"e5"})},
      // Queen on the promotion square: -(10, 10), C, D and E of rank 7.
      {"4Q3/4P3/8/8/8/8/k7/7K w - -", -pack(10, 10) + pack(25, 50) + pack(20, 40) + pack(40, 40), squares_bb({"e7"})},
      // A passer on its 3rd rank is only recorded; doubled passers record the front one.
      {"k7/8/8/8/8/4P3/4P3/7K w - -", 0, squares_bb({"e3"})},
      // Own rook behind that reaches the pawn makes the path safe despite black's control.
      {"k1b5/8/8/4P3/8/8/8/4R2K w - -", pack(2, 3) + pack(5, 10) + pack(5, 10), squares_bb({"e5"})},
  };
  for (const PasserCase& c : cases) {
    EvalState e = through_bishops(c.fen);
    e.attacked_by[WHITE] |= e.king_zone[WHITE];
    e.attacked_by[BLACK] |= e.king_zone[BLACK];
    const PackedScore before = e.score;
    eval_passers<false, WHITE>(e);
    EXPECT_EQ(packed(e.score - before), packed(c.delta)) << c.fen;
    EXPECT_EQ(e.passed_pawns, c.passed) << c.fen;
  }
}

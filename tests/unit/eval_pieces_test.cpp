// Piece terms on hand-built positions: pin and discovery lines, batteries
// toward the enemy king, outposts, rook files, threats and the king file.
#include <gtest/gtest.h>

#include "eval_test_support.h"

using namespace eval_test;
using namespace eval_detail;

// ---- pins and discovery lines ----

struct PinCase {
  const char* fen;
  const char* slider;  // square of the slider
  int colour;          // slider's colour
  char kind;           // 'b' bishop, 'r' rook, 'd' queen on a diagonal, 's' queen on a line
  Bitboard expect_xray;
  PackedScore expect_value;
};

TEST(PieceTerms, PinLines) {
  const PinCase cases[] = {
      // Rook e1 behind a black knight e5, king e8: pinned knight.
      {"4k3/8/8/4n3/8/8/8/K3R3 w - -", "e1", WHITE, 'r', squares_bb({"e5"}), pack(2, 5)},
      // Bishop b2 behind its own knight d4, king g7: discovery candidate.
      {"8/6k1/8/8/3N4/8/1B6/K7 w - -", "b2", WHITE, 'b', squares_bb({"d4"}), pack(3, 5)},
      // Bishop pinning a black rook: the largest bishop value.
      {"7k/8/8/8/3r4/8/8/B3K3 w - -", "a1", WHITE, 'b', squares_bb({"d4"}), pack(15, 25)},
      // Two pieces in between: no line.
      {"7k/8/5p2/8/3r4/8/8/B3K3 w - -", "a1", WHITE, 'b', 0, 0},
      // Queen on a diagonal behind its own pawn.
      {"7k/8/8/8/8/2P5/8/Q3K3 w - -", "a1", WHITE, 'd', squares_bb({"c3"}), pack(1, 2)},
      // Queen on a file behind its own pawn: recorded, worth nothing.
      {"4k3/8/8/8/4P3/8/8/K3Q3 w - -", "e1", WHITE, 's', squares_bb({"e4"}), 0},
      // Queen on a rank pinning a black bishop.
      {"Q2b3k/8/8/8/8/8/8/4K3 w - -", "a8", WHITE, 's', squares_bb({"d8"}), pack(2, 5)},
      // Rook with the black queen in between.
      {"4k3/4q3/8/8/8/8/8/K3R3 w - -", "e1", WHITE, 'r', squares_bb({"e7"}), pack(10, 20)},
      // Rook behind its own king toward the black king: a discovery candidate.
      {"8/8/8/8/8/8/8/R1K4k b - -", "a1", WHITE, 'r', squares_bb({"c1"}), pack(3, 5)},
      // Black bishop pinning a white rook against the white king: black's table mirrors white's.
      {"b3k3/8/8/3R4/8/8/8/7K b - -", "a8", BLACK, 'b', squares_bb({"d5"}), pack(15, 25)},
      // Black rook behind its own pawn: no value for a rook (as for white).
      {"4r3/8/4p3/8/8/8/8/k3K3 b - -", "e8", BLACK, 'r', squares_bb({"e6"}), 0},
      // Black rook behind a white pawn: the pawn is pinned.
      {"4r3/8/8/8/4P3/8/8/k3K3 b - -", "e8", BLACK, 'r', squares_bb({"e4"}), pack(2, 5)},
  };
  for (const PinCase& c : cases) {
    EvalState e = prepared(c.fen);
    const PinValues& pv = pin_values[c.colour];
    const PackedScore* table = c.kind == 'b'   ? pv.bishop
                               : c.kind == 'r' ? pv.rook
                               : c.kind == 'd' ? pv.queen_diagonal
                                               : pv.queen_straight;
    const int s = sq(c.slider);
    const PackedScore v = c.colour == WHITE ? pin_line<WHITE>(e, s, table) : pin_line<BLACK>(e, s, table);
    EXPECT_EQ(packed(v), packed(c.expect_value)) << c.fen;
    EXPECT_EQ(e.pin_xray[c.colour], c.expect_xray) << c.fen;
    EXPECT_EQ(e.pin_xray[c.colour ^ 1], 0u) << c.fen;
  }
}

// The full evaluation fills pin_xray from every slider of both sides.
TEST(PieceTerms, PinXrayFromEvaluate) {
  struct Case {
    const char* fen;
    Bitboard white, black;
  } cases[] = {
      // Rook e1 pins the e5 knight; the black bishop b4 pins the c3 knight to d2.
      {"4k3/8/8/4n3/1b6/2N5/3K4/4R3 w - -", squares_bb({"e5"}), squares_bb({"c3"})},
      // A second piece on the e-file ends the rook's line.
      {"4k3/8/8/4n3/1b6/2N1P3/3K4/4R3 w - -", 0, squares_bb({"c3"})},
      // Queen and bishop on one diagonal: the queen is the bishop's single piece.
      {"7k/8/8/8/8/2Q5/1B6/K7 b - -", squares_bb({"c3"}), 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.fen));
    evaluate_fresh();
    EXPECT_EQ(cur_state->pin_xray[WHITE], c.white) << c.fen;
    EXPECT_EQ(cur_state->pin_xray[BLACK], c.black) << c.fen;
  }
}

// ---- batteries toward the enemy king ----

struct BatteryCase {
  const char* fen;
  int units, weight;  // white's king-attack counter after the queen and rook steps
};

TEST(PieceTerms, BatteryUnits) {
  const BatteryCase cases[] = {
      // Queen d5 hits d7, d8 and f7 next to the king e8; the bishop c4 behind it on
      // the f7 diagonal adds one unit.
      {"4k3/8/8/3Q4/2B5/8/8/K7 w - -", 2, 40},
      // The same without the bishop.
      {"4k3/8/8/3Q4/8/8/8/K7 w - -", 1, 40},
      // A bishop on the queen's file is no battery.
      {"4k3/8/8/3Q4/3B4/8/8/K7 w - -", 1, 40},
      // Doubled rooks d1, d2: the front rook hits d7 and d8, each with the rook behind.
      {"4k3/8/8/8/8/8/3R4/K2R4 w - -", 3, 25},
      // Rook d2 with the queen behind on d1: two battery squares, and the queen,
      // blocked by the rook, does not reach the zone.
      {"4k3/8/8/8/8/8/3R4/K2Q4 w - -", 3, 25},
      // White pawns hitting the zone start the counter at one unit.
      {"4k3/8/3P4/8/8/8/8/K7 w - -", 1, 0},
  };
  for (const BatteryCase& c : cases) {
    EvalState e = prepared(c.fen);
    eval_queens<false, WHITE>(e);
    eval_rooks<false, WHITE>(e);
    EXPECT_EQ(e.king_attack[WHITE] & 0xFFFF, c.units) << c.fen;
    EXPECT_EQ(e.king_attack[WHITE] >> 16, c.weight) << c.fen;
  }
}

// ---- outposts ----

struct OutpostCase {
  const char* fen;
  const char* square;
  PackedScore expect;
};

TEST(PieceTerms, KnightOutposts) {
  const OutpostCase cases[] = {
      // 4th rank, no black pawn can attack it, no white pawn defends it.
      {"4k3/8/8/8/2N5/8/8/4K3 w - -", "c4", pack(12, 2)},
      // The same knight on the a-file: nothing.
      {"4k3/8/8/8/N7/8/8/4K3 w - -", "a4", 0},
      // A black pawn on an adjacent file further up can drive it away.
      {"4k3/1p6/8/8/2N5/8/8/4K3 w - -", "c4", 0},
      // Defended by a pawn, attacking nothing.
      {"4k3/8/8/8/2N5/1P6/8/4K3 w - -", "c4", pack(21, 9)},
      // Defended on the 5th rank attacking a black rook, on the e-file.
      {"4k3/3r4/8/4N3/3P4/8/8/4K3 w - -", "e5", pack(31, 19)},
      // Defended on the 6th rank next to the black king (zone square), on the c-file.
      {"k7/8/2N5/1P6/8/8/8/4K3 w - -", "c6", pack(26, 14)},
      // A black pawn it attacks that another black pawn defends is no target.
      {"7k/8/8/1Np5/P2p4/8/8/4K3 w - -", "b5", pack(21, 9)},
      // Black knight on e4 (its 5th rank) defended by the d5 pawn, hitting a white rook.
      {"4k3/8/8/3p4/4n3/8/3R4/4K3 b - -", "e4", pack(31, 19)},
  };
  for (const OutpostCase& c : cases) {
    EvalState e = prepared(c.fen);
    const bool black = board.squares[sq(c.square)] & 1;
    // The knights see the widened area, as in the evaluation order.
    if (black) {
      eval_rooks<false, BLACK>(e);
    } else {
      eval_rooks<false, WHITE>(e);
    }
    const int n = sq(c.square);
    const PackedScore v =
        black ? knight_outpost<BLACK>(e, n, knight_attacks[n]) : knight_outpost<WHITE>(e, n, knight_attacks[n]);
    EXPECT_EQ(packed(v), packed(c.expect)) << c.fen;
  }
}

TEST(PieceTerms, RookAndBishopOutposts) {
  const OutpostCase rooks[] = {
      // Rook d5 defended by e4, no black pawn on c/e above: attacks nothing on its rank.
      {"4k3/8/8/3R4/4P3/8/8/4K3 w - -", "d5", pack(1, 2)},
      // The same rook attacking an undefended black knight on its rank.
      {"4k3/8/8/n2R4/4P3/8/8/4K3 w - -", "d5", pack(4, 6)},
      // A target off its rank does not count.
      {"4k3/3n4/8/3R4/4P3/8/8/4K3 w - -", "d5", pack(1, 2)},
      // Not defended by a pawn.
      {"4k3/8/8/3R4/8/8/8/4K3 w - -", "d5", 0},
  };
  for (const OutpostCase& c : rooks) {
    EvalState e = prepared(c.fen);
    const int s = sq(c.square);
    EXPECT_EQ(packed(rook_outpost<WHITE>(e, s, cur_state->slider_attacks[s])), packed(c.expect)) << c.fen;
  }
  const OutpostCase bishops[] = {
      // Bishop d5 defended by c4, nothing to hit.
      {"8/8/8/3B4/k1P5/8/8/4K3 w - -", "d5", pack(4, 9)},
      // Hitting a black knight on b7.
      {"8/1n6/8/3B4/k1P5/8/8/4K3 w - -", "d5", pack(7, 13)},
      // Touching the black king's zone (f7 next to e8).
      {"4k3/8/8/3B4/2P5/8/8/4K3 w - -", "d5", pack(7, 13)},
      // Undefended bishop: no outpost.
      {"8/8/8/3B4/k7/8/8/4K3 w - -", "d5", 0},
      // A black pawn on c7 can still come to c6.
      {"8/2p5/8/3B4/k1P5/8/8/4K3 w - -", "d5", 0},
  };
  for (const OutpostCase& c : bishops) {
    EvalState e = prepared(c.fen);
    eval_rooks<false, WHITE>(e);
    const int s = sq(c.square);
    EXPECT_EQ(packed(bishop_outpost<WHITE>(e, s, cur_state->slider_attacks[s])), packed(c.expect)) << c.fen;
  }
}

// ---- rook files ----

TEST(PieceTerms, RookFiles) {
  const OutpostCase cases[] = {
      // Open file.
      {"4k3/8/8/8/8/8/8/K2R4 w - -", "d1", pack(23, 15)},
      // Open file with the black king on it.
      {"3k4/8/8/8/8/8/8/K2R4 b - -", "d1", pack(32, 15)},
      // Own pawn ahead: nothing.
      {"4k3/8/8/8/3P4/8/8/K2R4 w - -", "d1", 0},
      // Half-open; the black pawn d6 can be defended by the c7 pawn.
      {"4k3/2p5/3p4/8/8/8/8/K2R4 w - -", "d1", pack(4, 0)},
      // Half-open; d6 has no pawn neighbour above it (c5 is below).
      {"4k3/8/3p4/2p5/8/8/8/K2R4 w - -", "d1", pack(13, 10)},
      // Open file blocked by a black knight that a pawn defends; a white pawn
      // on the e-file below it can drive it away.
      {"4k3/8/4p3/3n4/8/8/4P3/K2R4 w - -", "d1", pack(22, 6)},
      // The same knight that no white pawn can reach.
      {"4k3/8/4p3/3n4/8/8/8/K2R4 w - -", "d1", pack(11, -1)},
      // An undefended black knight on the file leaves it open.
      {"4k3/8/8/3n4/8/8/8/K2R4 w - -", "d1", pack(23, 15)},
      // Black rook on an open file (ahead means toward rank 1).
      {"3rk3/8/8/8/8/8/8/K7 b - -", "d8", pack(23, 15)},
      // Black rook, half-open, white pawn d3 defensible by e2.
      {"3rk3/8/8/8/8/3P4/4P3/K7 b - -", "d8", pack(4, 0)},
  };
  for (const OutpostCase& c : cases) {
    EvalState e = prepared(c.fen);
    const int s = sq(c.square);
    const PackedScore v = (board.squares[s] & 1) ? rook_file<BLACK>(e, s) : rook_file<WHITE>(e, s);
    EXPECT_EQ(packed(v), packed(c.expect)) << c.fen;
  }
}

// ---- threats and the king file ----

TEST(PieceTerms, ThreatPenaltyByCount) {
  const std::pair<int, PackedScore> cases[] = {
      {0, 0}, {1, pack(5, 5)}, {2, pack(25, 35)}, {3, pack(30, 40)}, {5, pack(40, 50)}};
  for (auto [k, v] : cases) EXPECT_EQ(packed(threat_penalty(k)), packed(v)) << k;
}

struct ThreatCase {
  const char* fen;
  Bitboard white_threatened;  // white pieces in threats after white's threat step
  PackedScore delta;          // white's threat and king-file terms
};

TEST(PieceTerms, ThreatsAndKingFile) {
  const ThreatCase cases[] = {
      // Knight and bishop forked by a black pawn; both defended by the king? No: hanging too.
      {"7k/8/8/8/3p4/2N1B3/8/K7 w - -", squares_bb({"c3", "e3"}), -pack(25, 35)},
      // Three pieces attacked by black pawns.
      {"7k/8/8/1p1p4/N1B1N3/8/8/K7 w - -", squares_bb({"a4", "c4", "e4"}), -pack(30, 40)},
      // A defended knight attacked by nothing is no threat.
      {"7k/8/8/8/8/2N5/1P6/K7 w - -", 0, 0},
      // A hanging knight: attacked by the black king, not defended.
      {"8/8/8/8/8/6k1/6N1/K7 w - -", squares_bb({"g2"}), -pack(5, 5)},
      // White rook on the black king's file with no pawns on it: (5, 5).
      {"4k3/8/8/8/8/8/8/K3R3 b - -", 0, pack(5, 5)},
      // With a pawn on that file only (0, 5).
      {"4k3/4p3/8/8/8/8/8/K3R3 w - -", 0, pack(0, 5)},
      // A white queen attacked by a black rook is a threat (rook cheaper).
      {"7k/8/8/8/8/8/3r4/K2Q4 w - -", squares_bb({"d1"}), -pack(5, 5) + pack(0, 0)},
  };
  for (const ThreatCase& c : cases) {
    EvalState e = through_bishops(c.fen);
    e.attacked_by[WHITE] |= e.king_zone[WHITE];
    e.attacked_by[BLACK] |= e.king_zone[BLACK];
    const PackedScore before = e.score;
    eval_threats<false, WHITE>(e);
    EXPECT_EQ(e.threats & board.bitboards[WHITE], c.white_threatened) << c.fen;
    EXPECT_EQ(packed(e.score - before), packed(c.delta)) << c.fen;
  }
}

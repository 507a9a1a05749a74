// The KPK table, the scale routines and the special-endgame routine, each
// case checked for white and, on the colour-mirrored position, for black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval_test_support.h"

namespace {

using eval_test::mirror_fen;

void setup(const std::string& fen) {
  ASSERT_TRUE(set_position(fen.c_str())) << fen;
  evaluate();  // attack sets and passed pawns for the routines that read them
}

// ---- KPK ----

TEST(Kpk, KingInFrontOnTheSixthWinsWhoeverMoves) {
  EXPECT_TRUE(kpk_won(0, sq("e5"), sq("e6"), sq("e8")));
  EXPECT_TRUE(kpk_won(1, sq("e5"), sq("e6"), sq("e8")));
}

struct KpkCase {
  const char* fen;  // white has the pawn
  int scale;        // kpk_scale for white
};

const KpkCase KPK_CASES[] = {
    {"4k3/8/4K3/4P3/8/8/8/8 w - -", 15},
    {"4k3/8/4K3/4P3/8/8/8/8 b - -", 15},
    // Opposition: the side to move decides.
    {"8/4k3/8/4K3/4P3/8/8/8 w - -", 0},
    {"8/4k3/8/4K3/4P3/8/8/8 b - -", 15},
    // Rook pawn with the defender in the corner.
    {"k7/8/8/8/P3K3/8/8/8 w - -", 0},
    {"k7/8/8/8/P3K3/8/8/8 b - -", 0},
    // Rule of the square.
    {"8/8/k7/7P/8/8/8/K7 w - -", 15},
    {"8/8/k7/7P/8/8/8/K7 b - -", 15},
    {"8/8/5k2/7P/8/8/8/K7 w - -", 0},
    {"8/8/5k2/7P/8/8/8/K7 b - -", 0},
    // The promotion square is covered by the defender: e8=Q Kxe8.
    {"8/3kP3/8/8/8/8/8/K7 w - -", 0},
    {"8/3kP3/8/8/8/8/8/K7 b - -", 0},
    // The defender on the promotion square: stalemate with black to move.
    {"4k3/4P3/4K3/8/8/8/8/8 b - -", 0},
    // The promotion square out of the defender's reach, whoever moves.
    {"6k1/4P3/4K3/8/8/8/8/8 w - -", 15},
    {"6k1/4P3/4K3/8/8/8/8/8 b - -", 15},
    // The pawn still on its first square: only the double step outruns the
    // king (six steps from h8), and it is gone once the king has moved.
    {"8/8/8/8/8/k7/4P3/4K3 w - -", 15},
    {"8/8/8/1k6/8/8/7P/K7 w - -", 15},
    {"8/8/8/1k6/8/8/7P/K7 b - -", 0},
    // The king reaches a key square two ranks in front of the pawn.
    {"2k5/8/8/8/8/1K6/1P6/8 w - -", 15},
    // With a black piece a drawn KPK keeps a sliver (1) rather than 0.
    {"k7/8/8/8/P3K3/8/8/7n w - -", 1},
    {"4k3/8/4K3/4P3/8/8/8/7n w - -", 15},
};

TEST(Kpk, ClassicPositionsForBothColours) {
  for (const KpkCase& c : KPK_CASES) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(set_position(c.fen));
    EXPECT_EQ(kpk_scale<WHITE>(), c.scale);
    const std::string m = mirror_fen(c.fen);
    SCOPED_TRACE(m);
    ASSERT_TRUE(set_position(m.c_str()));
    EXPECT_EQ(kpk_scale<BLACK>(), c.scale);
  }
}

TEST(Kpk, TablebaseResultsFromTheDataFile) {
  // Black owns the pawn in both; wdl is for the side to move.
  ASSERT_TRUE(set_position("8/5p2/6k1/K7/8/8/8/8 w - -"));  // white to move loses
  EXPECT_EQ(kpk_scale<BLACK>(), 15);
  ASSERT_TRUE(set_position("8/8/8/2K5/5kp1/8/8/8 b - -"));  // black to move wins
  EXPECT_EQ(kpk_scale<BLACK>(), 15);
}

// The table as the plain retrograde analysis builds it, one position at a
// time in a byte array, visiting side, pawn, white king and black king in
// increasing order until a pass decides nothing new. The engine decides
// whole sets of black-king squares at once; the won positions must agree.
std::vector<Bitboard> reference_kpk_table() {
  enum : uint8_t { UNKNOWN = 0, DRAW = 1, WIN = 2 };
  std::vector<uint8_t> work(2 * 64 * 64 * 64, UNKNOWN);
  auto at = [&](int side, int pawn, int wk, int bk) -> uint8_t& {
    return work[size_t(((side * 64 + pawn) * 64 + wk) * 64 + bk)];
  };
  auto classify = [&](int side, int pawn, int wk, int bk) -> uint8_t {
    if (rank_of(pawn) == 0 || rank_of(pawn) == 7 || wk == pawn || wk == bk || bk == pawn) return DRAW;
    if (pawn_attacks[WHITE][pawn] & square_bb(bk)) {
      if (side == 0) return DRAW;
      if (!(king_attacks[wk] & square_bb(pawn))) return DRAW;
    }
    if (side == 1) {
      Bitboard moves = king_attacks[bk] & ~king_attacks[wk] & ~pawn_attacks[WHITE][pawn];
      if (!moves) return DRAW;
      bool all_won = true;
      while (moves) {
        const uint8_t v = at(0, pawn, wk, pop_lsb(moves));
        if (v == DRAW) return DRAW;
        if (v != WIN) all_won = false;
      }
      return all_won ? WIN : UNKNOWN;
    }
    bool unknown = false;
    Bitboard moves = king_attacks[wk] & ~king_attacks[bk] & ~square_bb(pawn);
    while (moves) {
      const uint8_t v = at(1, pawn, pop_lsb(moves), bk);
      if (v == WIN) return WIN;
      if (v == UNKNOWN) unknown = true;
    }
    const int push = pawn + 8;
    if (push != wk && push != bk) {
      if (rank_of(push) == 7 && (!(king_attacks[bk] & square_bb(push)) || (king_attacks[wk] & square_bb(push))))
        return WIN;
      const uint8_t v = at(1, push, wk, bk);
      if (v == WIN) return WIN;
      if (v == UNKNOWN) unknown = true;
      const int double_push = pawn + 16;
      if (rank_of(pawn) == 1 && double_push != wk && double_push != bk) {
        const uint8_t v2 = at(1, double_push, wk, bk);
        if (v2 == WIN) return WIN;
        if (v2 == UNKNOWN) unknown = true;
      }
    }
    return unknown ? UNKNOWN : DRAW;
  };
  int previous = -1;
  for (;;) {
    int unknown = 0;
    for (int side = 0; side < 2; ++side)
      for (int pawn = 0; pawn < 64; ++pawn)
        for (int wk = 0; wk < 64; ++wk)
          for (int bk = 0; bk < 64; ++bk) {
            uint8_t& v = at(side, pawn, wk, bk);
            if (v != UNKNOWN) continue;
            v = classify(side, pawn, wk, bk);
            if (v == UNKNOWN) ++unknown;
          }
    if (unknown == 0 || unknown == previous) break;
    previous = unknown;
  }
  std::vector<Bitboard> table(2 * 64 * 64, 0);
  for (int side = 0; side < 2; ++side)
    for (int pawn = 0; pawn < 64; ++pawn)
      for (int wk = 0; wk < 64; ++wk)
        for (int bk = 0; bk < 64; ++bk)
          if (at(side, pawn, wk, bk) == WIN) table[size_t((side * 64 + pawn) * 64 + wk)] |= square_bb(bk);
  return table;
}

TEST(Kpk, SameWinsAsThePositionByPositionBuild) {
  const std::vector<Bitboard> ref = reference_kpk_table();
  int won = 0;
  for (int side = 0; side < 2; ++side)
    for (int pawn = 0; pawn < 64; ++pawn)
      for (int wk = 0; wk < 64; ++wk) {
        const Bitboard want = ref[size_t((side * 64 + pawn) * 64 + wk)];
        ASSERT_EQ(kpk_table[side][pawn][wk], want) << "side " << side << " pawn " << pawn << " king " << wk;
        won += __builtin_popcountll(want);
      }
  EXPECT_GT(won, 100000);  // the reference itself found the wins
}

// The table is a fixed point of the game rules it was built from: a won
// position with the defender to move has only winning replies, and with the
// pawn side to move it has at least one winning move. It is also symmetric
// between the a- and h-side of the board.
TEST(Kpk, TableIsConsistentWithOneMoveLookahead) {
  auto won = [](int side, int p, int wk, int bk) { return kpk_won(side, p, wk, bk); };
  auto mirror_file = [](int s) { return s ^ 7; };
  int won_white_to_move = 0;
  for (int p = 8; p < 56; ++p)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk) {
        if (wk == p || bk == p || wk == bk || (king_attacks[wk] & square_bb(bk))) continue;
        for (int side = 0; side < 2; ++side)
          ASSERT_EQ(won(side, p, wk, bk), won(side, mirror_file(p), mirror_file(wk), mirror_file(bk)));
        if (won(1, p, wk, bk)) {
          Bitboard moves = king_attacks[bk] & ~king_attacks[wk] & ~pawn_attacks[WHITE][p];
          ASSERT_NE(moves, 0u) << p << " " << wk << " " << bk;  // stalemate is no win
          while (moves) {
            const int to = pop_lsb(moves);
            ASSERT_TRUE(to != p && won(0, p, wk, to)) << p << " " << wk << " " << bk << " -> " << to;
          }
        }
        if (!(pawn_attacks[WHITE][p] & square_bb(bk)) && won(0, p, wk, bk)) {
          ++won_white_to_move;
          bool found = false;
          Bitboard moves = king_attacks[wk] & ~king_attacks[bk] & ~square_bb(p);
          while (moves && !found) found = won(1, p, pop_lsb(moves), bk);
          const int push = p + 8;
          if (!found && push != wk && push != bk) {
            if (push >= 56)
              found = !(king_attacks[bk] & square_bb(push)) || (king_attacks[wk] & square_bb(push));
            else
              found = won(1, push, wk, bk) || (p < 16 && push + 8 != wk && push + 8 != bk && won(1, push + 8, wk, bk));
          }
          ASSERT_TRUE(found) << p << " " << wk << " " << bk;
        }
      }
  // Most legal positions with the pawn side to move are wins; a table with
  // hardly any wins would pass the checks above trivially.
  EXPECT_GT(won_white_to_move, 100000);
}

// ---- scale routines ----

using ScaleFn = int (*)();
struct ScaleCase {
  const char* name;
  const char* fen;  // white is the stronger side
  ScaleFn white, black;
  int scale;
};

#define ROUTINE(f) f<WHITE>, f<BLACK>

const ScaleCase SCALE_CASES[] = {
    // Bishops of one colour: the defender in front on the other colour holds.
    {"kbp_kb same colour, king in front on the other colour", "8/4k3/8/4P2b/8/3B4/8/4K3 w - -", ROUTINE(kbp_kb_scale),
     0},
    {"kbp_kb same colour, king in front on the bishop's colour", "8/8/4k3/4P2b/8/3B4/8/4K3 w - -",
     ROUTINE(kbp_kb_scale), 15},
    // Opposite colours.
    {"kbp_kb opposite, pawn on the fifth", "8/8/8/4P3/1k6/3B4/8/4K1b1 w - -", ROUTINE(kbp_kb_scale), 0},
    {"kbp_kb opposite, sixth, path free", "8/8/4P3/8/8/1k1B4/7b/4K3 w - -", ROUTINE(kbp_kb_scale), 15},
    {"kbp_kb opposite, low bishop guards the path", "8/8/4P3/8/1b6/1k1B4/8/4K3 w - -", ROUTINE(kbp_kb_scale), 0},
    {"kbp_kb opposite, bishop on the fifth guards the path", "8/8/4P3/2b5/8/1k1B4/8/4K3 w - -", ROUTINE(kbp_kb_scale),
     0},
    {"kbp_kb opposite, bishop attacks the pawn, defender to move", "2b5/8/4P3/8/8/1k6/1B6/4K3 b - -",
     ROUTINE(kbp_kb_scale), 0},
    {"kbp_kb opposite, bishop attacks the pawn, attacker to move", "2b5/8/4P3/8/8/1k6/1B6/4K3 w - -",
     ROUTINE(kbp_kb_scale), 15},
    {"kbp_kn king in front on the other colour", "8/4k3/8/4P3/8/3B4/8/n3K3 w - -", ROUTINE(kbp_kn_scale), 0},
    {"kbp_kn knight hits the pawn, defender to move", "8/5n2/8/4P3/8/3B2k1/8/4K3 b - -", ROUTINE(kbp_kn_scale), 0},
    {"kbp_kn knight hits the pawn, attacker to move", "8/5n2/8/4P3/8/3B2k1/8/4K3 w - -", ROUTINE(kbp_kn_scale), 15},
    {"kbpp_kb one file, upper pawn on the fourth", "8/8/8/8/4P3/2B1P3/k7/4K2b w - -", ROUTINE(kbpp_kb_scale), 0},
    {"kbpp_kb one file, upper pawn on the sixth", "8/8/4P3/8/4P3/2B5/k7/4K2b w - -", ROUTINE(kbpp_kb_scale), 15},
    {"kbpp_kb adjacent files, blockade", "8/3k4/3P4/4Pb2/8/8/1B6/7K w - -", ROUTINE(kbpp_kb_scale), 0},
    {"kbpp_kb adjacent files, king one step short", "2k5/8/3P4/4Pb2/8/8/1B6/7K w - -", ROUTINE(kbpp_kb_scale), 15},
    {"kq_kp c-pawn next to its king", "7K/8/8/8/6Q1/8/2pk4/8 w - -", ROUTINE(kq_kp_scale), 2},
    {"kq_kp a-pawn next to its king", "7K/8/8/8/6Q1/8/pk6/8 w - -", ROUTINE(kq_kp_scale), 1},
    {"kq_kp queen on the promotion square", "8/8/8/8/8/8/1kp5/2Q4K b - -", ROUTINE(kq_kp_scale), 15},
    {"kq_kp d-pawn", "7K/8/8/8/Q7/8/3pk3/8 w - -", ROUTINE(kq_kp_scale), 15},
    {"kr_kp pawn on the second next to its king", "8/8/8/8/8/8/2pk4/R6K w - -", ROUTINE(kr_kp_scale), 0},
    {"kr_kp white king on the promotion square", "8/8/8/8/8/3k4/2p5/R1K5 w - -", ROUTINE(kr_kp_scale), 15},
    {"krp_kr king in front, rook on the sixth", "8/4k3/r7/4P3/3K4/8/8/7R w - -", ROUTINE(krp_kr_scale), 0},
    {"krp_kr defender far away", "8/8/8/4P3/3K4/7R/r7/k7 w - -", ROUTINE(krp_kr_scale), 15},
    {"krp_kr king in front of a pawn on the fourth", "4k3/8/8/8/4P3/3K4/r7/7R w - -", ROUTINE(krp_kr_scale), 0},
    {"krp_kr the defender's pawn beside the pawn, lower down", "8/4k3/r7/4P3/3K4/3p4/8/7R w - -", ROUTINE(krp_kr_scale),
     15},
    {"krp_kr defender with a spare pawn keeps 4", "8/4k2p/r7/4P3/3K4/8/8/7R w - -", ROUTINE(krp_kr_scale), 4},
    {"krp_kr king beside the queening square, rook behind, defender to move", "5k2/8/3KP3/8/8/8/7R/r7 b - -",
     ROUTINE(krp_kr_scale), 0},
    {"krp_kr the same, attacker to move", "5k2/8/3KP3/8/8/8/7R/r7 w - -", ROUTINE(krp_kr_scale), 15},
    {"krp_kr king beside the queening square, own king far", "5k2/8/4P3/8/8/K7/7R/1r6 w - -", ROUTINE(krp_kr_scale), 0},
    {"krp_kr king in front, rook on the back rank across the d-file", "2k4r/8/2P5/4K3/8/8/8/R7 w - -",
     ROUTINE(krp_kr_scale), 0},
    {"krpp_kr doubled pawns, king in front", "4k3/8/8/4P3/4P3/8/r7/4K2R w - -", ROUTINE(krpp_kr_scale), 8},
    {"krpp_kr doubled pawns, king in front, a defender's pawn up the board", "4k3/7p/8/4P3/4P3/8/r7/4K2R w - -",
     ROUTINE(krpp_kr_scale), 15},
    {"krpp_kr doubled pawns, king aside", "k7/8/8/4P3/4P3/8/r7/4K2R w - -", ROUTINE(krpp_kr_scale), 15},
    {"krpp_kr a- and b-pawn, king in front, rook on the seventh", "8/7r/kP6/P7/8/8/6K1/3R4 w - -",
     ROUTINE(krpp_kr_scale), 5},
    {"krpp_krp pawns held below the king", "7r/8/4k3/3p4/3PP3/8/8/R5K1 w - -", ROUTINE(krpp_krp_scale), 1},
    {"krpp_krp passed pawns", "7r/7p/4k3/8/3PP3/8/8/R5K1 w - -", ROUTINE(krpp_krp_scale), 15},
    {"krppp_krpp pawns held, black pawns together", "7r/8/4k3/3pp3/3PPP2/8/8/R5K1 w - -", ROUTINE(krppp_krpp_scale), 2},
    {"krppp_krpp black pawns apart", "7r/8/4k1p1/3p4/3PPP2/8/8/R5K1 w - -", ROUTINE(krppp_krpp_scale), 15},
};

TEST(ScaleRoutines, CasesForBothColours) {
  for (const ScaleCase& c : SCALE_CASES) {
    SCOPED_TRACE(c.name);
    setup(c.fen);
    EXPECT_EQ(c.white(), c.scale) << c.fen;
    const std::string m = mirror_fen(c.fen);
    setup(m);
    EXPECT_EQ(c.black(), c.scale) << m;
  }
}

// ---- the special-endgame routine ----

struct SpecialCase {
  const char* name;
  const char* fen;  // white is the stronger side
  int score_in, scale_in;
  int score_out, scale_out;
};

const SpecialCase SPECIAL_CASES[] = {
    {"won KPK gains 500", "4k3/8/4K3/4P3/8/8/8/8 w - -", 200, 13, 700, 13},
    {"won KPK at full scale", "4k3/8/4K3/4P3/8/8/8/8 w - -", 200, 15, 700, 15},
    {"drawn KPK", "8/4k3/8/4K3/4P3/8/8/8 w - -", 200, 13, 200, 0},
    {"rook pawn, bishop of the wrong colour", "k7/8/8/8/P7/8/8/2B1K3 w - -", 101, 15, 50, 0},
    {"rook pawn, bishop of the right colour", "k7/8/8/8/P7/8/8/3BK3 w - -", 101, 15, 101, 15},
    {"rook pawn, wrong bishop, defender away from the corner", "8/8/8/4k3/P7/8/8/2B1K3 w - -", 101, 15, 101, 15},
    // With black pawns beside the lowest white pawn and several pawns the
    // ending keeps a sliver.
    {"rook pawns, wrong bishop, counterplay", "k7/8/8/1p6/P7/P7/8/2B1K3 w - -", 101, 15, 50, 1},
    {"rook pawn, wrong bishop, one pawn each", "k7/8/8/1p6/P7/8/8/2B1K3 w - -", 101, 15, 50, 0},
    {"rook pawn, wrong bishop, the defender has two pawns", "k7/8/8/1p6/P7/8/7p/2B1K3 w - -", 101, 15, 50, 1},
    {"rook pawn on the sixth blocked, defender near the corner", "8/p1k5/P7/8/8/8/8/3BK3 w - -", 101, 15, 101, 1},
    {"stalemate, bare king", "7k/5Q2/8/8/8/8/8/K7 b - -", 900, 15, 900, 0},
    {"stalemate, blocked pawn", "7k/5Q2/8/8/p7/P7/8/K7 b - -", 900, 15, 900, 0},
    {"no stalemate, the pawn can move", "7k/5Q2/8/p7/8/P7/8/K7 b - -", 900, 15, 900, 15},
    {"no stalemate, the pawn can capture", "7k/5Q2/8/8/p7/PP6/8/K7 b - -", 900, 15, 900, 15},
    {"no stalemate, attacker to move", "7k/5Q2/8/8/8/8/8/K7 w - -", 900, 15, 900, 15},
    {"rook and pawn, defender in front", "8/4k3/r7/4P3/3K4/8/8/7R w - -", 80, 15, 80, 0},
    {"queen against a c-pawn on the second", "7K/8/8/8/6Q1/8/2pk4/8 w - -", 600, 15, 600, 2},
};

TEST(SpecialEndgame, CasesForBothColours) {
  for (const SpecialCase& c : SPECIAL_CASES) {
    SCOPED_TRACE(c.name);
    for (int colour = 0; colour < 2; ++colour) {
      const std::string fen = colour == WHITE ? std::string(c.fen) : mirror_fen(c.fen);
      SCOPED_TRACE(fen);
      setup(fen);
      const int flags = material_entry(cur_state->material_index).flags;
      int score = colour == WHITE ? c.score_in : -c.score_in, scale = c.scale_in;
      if (colour == WHITE) {
        special_endgame<WHITE, false>(score, scale, flags);
      } else {
        special_endgame<BLACK, false>(score, scale, flags);
      }
      EXPECT_EQ(score, colour == WHITE ? c.score_out : -c.score_out);
      EXPECT_EQ(scale, c.scale_out);
      // The popcount build agrees.
      int score2 = colour == WHITE ? c.score_in : -c.score_in, scale2 = c.scale_in;
      if (colour == WHITE) {
        special_endgame<WHITE, true>(score2, scale2, flags);
      } else {
        special_endgame<BLACK, true>(score2, scale2, flags);
      }
      EXPECT_EQ(score2, score);
      EXPECT_EQ(scale2, scale);
    }
  }
}

// Through the whole evaluation: a drawn special endgame scores 0 whoever moves.
TEST(SpecialEndgame, DrawnEndingsEvaluateToZero) {
  const char* drawn[] = {
      "k7/8/8/8/P7/8/8/2B1K3 w - -",
      "k7/8/8/8/P3K3/8/8/8 w - -",
      "8/4k3/8/4K3/4P3/8/8/8 w - -",
  };
  for (const char* fen : drawn) {
    for (const std::string& f : {std::string(fen), mirror_fen(fen)}) {
      SCOPED_TRACE(f);
      setup(f);
      EXPECT_EQ(cur_state->static_score, 0);
    }
  }
}

}  // namespace

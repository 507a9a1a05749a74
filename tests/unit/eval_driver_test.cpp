// The evaluation's final layers: fifty-move and pawn-file damping, the scale
// and special endgames, the side-to-move sign, the fallback for material the
// table cannot index, and the upkeep of GainTable.
#include <gtest/gtest.h>

#include "board/history.h"
#include "board/makemove.h"
#include "eval_test_support.h"
#include "uci/uci.h"

using namespace eval_test;
using namespace eval_detail;

namespace {

// White is a knight up with pawns on all eight files (no pawn-file damping,
// scale 15, no special endgame).
const char* KNIGHT_UP = "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* KNIGHT_UP_BLACK = "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -";

int score_with_fifty(const char* fen, int fifty) {
  load(fen);
  cur_state->fifty_count = uint8_t(fifty);
  evaluate_fresh();
  return cur_state->static_score;
}

}  // namespace

TEST(EvalDriver, FiftyMoveDamping) {
  for (const char* fen : {KNIGHT_UP, KNIGHT_UP_BLACK}) {
    const int base = score_with_fifty(fen, 0);
    ASSERT_NE(base, 0) << fen;
    const std::pair<int, int> cases[] = {{0, 64}, {30, 64}, {50, 64}, {51, 63}, {75, 39}, {99, 15}, {100, 14}};
    for (auto [fifty, factor] : cases) {
      // The damping works on the white-view score; truncation is toward zero.
      const int white_view = fen == KNIGHT_UP ? base : -base;
      const int expect = white_view * factor / 64;
      EXPECT_EQ(score_with_fifty(fen, fifty), fen == KNIGHT_UP ? expect : -expect) << fen << " at " << fifty;
    }
  }
}

TEST(EvalDriver, PawnFileDamping) {
  // The damping byte is read from the pawn entry; rewrite it and re-score.
  struct Case {
    const char* fen;
    int side;  // whose byte applies: the side the score favours
  } cases[] = {{KNIGHT_UP, WHITE}, {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq -", BLACK}};
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.fen));
    evaluate_fresh();
    const int base = cur_state->static_score;
    ASSERT_EQ(base > 0, c.side == WHITE) << c.fen;
    for (int byte : {0, 7, 20, 35}) {
      pawn_entry(cur_state->pawn_king_key)->damping[c.side] = uint8_t(byte);
      evaluate_fresh();
      const int d = std::min(std::abs(base), 100);
      const int expect = base > 0 ? base - d * byte / 64 : base + d * byte / 64;
      EXPECT_EQ(cur_state->static_score, expect) << c.fen << " byte " << byte;
    }
    // The other side's byte is not read.
    pawn_entry(cur_state->pawn_king_key)->damping[c.side] = 0;
    pawn_entry(cur_state->pawn_king_key)->damping[c.side ^ 1] = 35;
    evaluate_fresh();
    EXPECT_EQ(cur_state->static_score, base) << c.fen;
    pawn_entry(cur_state->pawn_king_key)->key = ~cur_state->pawn_king_key;  // leave no doctored entry
  }
}

// Drawn material and drawn special endgames score 0 whoever is to move;
// a won king-and-pawn ending gains 500.
TEST(EvalDriver, ScaleAndSpecialEndgames) {
  const char* draws[] = {
      "k7/8/8/8/8/8/P7/K1B5 w - -",  // a-pawn with the bishop of the wrong colour
      "k7/8/8/8/8/8/P7/K1B5 b - -",
      "8/8/4k3/8/8/8/8/1NN1K3 w - -",  // two knights
      "8/8/4k3/8/8/8/8/1NN1K3 b - -",
      "8/8/4k3/8/8/8/8/4K1B1 w - -",  // a lone bishop
      "k1b5/p7/8/8/8/8/8/K7 w - -",   // the same for black: a-pawn, light bishop, king on a1
  };
  for (const char* fen : draws) {
    ASSERT_TRUE(load(fen));
    evaluate_fresh();
    EXPECT_EQ(cur_state->static_score, 0) << fen;
  }
  ASSERT_TRUE(load("4k3/8/4K3/4P3/8/8/8/8 w - -"));
  evaluate_fresh();
  EXPECT_GT(cur_state->static_score, 500);
  ASSERT_TRUE(load("8/8/8/8/4p3/4k3/8/4K3 b - -"));
  evaluate_fresh();
  EXPECT_GT(cur_state->static_score, 500);
}

// Outside the material table: plain piece values and a phase out of 24.
TEST(EvalDriver, FallbackForUnusualMaterial) {
  struct Case {
    const char* fen;
    int phase24;
    PackedScore material;  // white minus black at the fallback values
  } cases[] = {
      {"4k3/8/8/8/8/8/8/NNN1K3 w - -", 3, 3 * pack(265, 355)},
      {"4k3/8/8/8/8/8/8/NNN1K3 b - -", 3, 3 * pack(265, 355)},
      {"4k3/pppp4/8/8/8/8/8/QQQ1K3 w - -", 12, 3 * pack(800, 1150) - 4 * pack(80, 125)},
      {"1bb1k3/8/8/8/8/8/PP6/RRR1K3 b - -", 8, 3 * pack(405, 610) - 2 * pack(265, 355) + 2 * pack(80, 125)},
      // Phase capped at 24.
      {"qqq1k3/rr6/8/8/8/8/RR6/QQQ1K3 w - -", 24, 0},
      {"qqq1k3/rr6/8/8/8/8/RR6/QQQ1K3 b - -", 24, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.fen));
    ASSERT_TRUE(cur_state->material_index & UNUSUAL_MATERIAL) << c.fen;
    EvalState e{};
    positional_terms<false>(e, cur_state);
    const PackedScore total = e.score + c.material;
    int expect = (eg_of(total) * (24 - c.phase24) + mg_of(total) * c.phase24) / 24;
    if (cur_state->side_to_move == BLACK) expect = -expect;
    evaluate_fresh(false);
    EXPECT_EQ(cur_state->static_score, expect) << c.fen;
  }
}

// ---- GainTable ----

namespace {

int16_t& gain_entry(int piece, Move m) { return GainTable[piece][m & 0xFFF]; }

// Evaluates the root, plays a move for the side to move and evaluates the child.
void play(Move m) {
  evaluate_fresh();
  if (cur_state->side_to_move == WHITE)
    make_move<WHITE>(m);
  else
    make_move<BLACK>(m);
  evaluate_fresh();
}

void take_back(Move m) {
  if (cur_state->side_to_move == WHITE)
    unmake_move<BLACK>(m);
  else
    unmake_move<WHITE>(m);
}

}  // namespace

TEST(GainTable, QuietMoveSample) {
  ASSERT_TRUE(load(START_FEN));
  clear_gain_table();
  const Move m = make_move_code(G1, F3);
  play(m);
  const int gain = -(ply_stack[1].static_score + ply_stack[0].static_score);
  EXPECT_EQ(gain_entry(WHITE_KNIGHT, m), gain);
  // A larger stored gain decays by one; a smaller or equal one is replaced.
  const std::pair<int, int> cases[] = {{gain + 50, gain + 49}, {gain + 1, gain}, {gain, gain}, {gain - 30, gain}};
  for (auto [stored, expect] : cases) {
    gain_entry(WHITE_KNIGHT, m) = int16_t(stored);
    evaluate_fresh();
    EXPECT_EQ(gain_entry(WHITE_KNIGHT, m), expect) << stored;
  }
  take_back(m);
  // Black's reply is sampled under its own piece code.
  make_move<WHITE>(m);
  evaluate_fresh();
  const Move r = make_move_code(B8, C6);
  make_move<BLACK>(r);
  evaluate_fresh();
  EXPECT_EQ(gain_entry(BLACK_KNIGHT, r), -(ply_stack[2].static_score + ply_stack[1].static_score));
}

TEST(GainTable, OtherMovesLeaveItUnchanged) {
  struct Case {
    const char* fen;
    Move move;
  } cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", make_move_code(E4, D5)},             // capture
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", make_move_code(E5, D6, MOVE_EP)},    // en passant
      {"8/P3k3/8/8/8/8/8/4K3 w - -", make_move_code(A7, A8, MOVE_PROMO_Q)},  // promotion
      {"8/P3k3/8/8/8/8/8/4K3 w - -", make_move_code(A7, A8, MOVE_PROMO_N)},  // under-promotion
  };
  static int16_t before[16][4096];
  for (const Case& c : cases) {
    ASSERT_TRUE(load(c.fen));
    for (int p = 0; p < 16; p++)
      for (int i = 0; i < 4096; i++) GainTable[p][i] = int16_t((p * 31 + i * 7) % 200 - 100);
    std::memcpy(before, GainTable, sizeof before);
    play(c.move);
    EXPECT_EQ(std::memcmp(before, GainTable, sizeof before), 0) << c.fen;
  }
  // The root record and a null move (no last move) are never sampled.
  ASSERT_TRUE(load(START_FEN));
  std::memcpy(before, GainTable, sizeof before);
  evaluate_fresh();
  EXPECT_EQ(std::memcmp(before, GainTable, sizeof before), 0);
  ply_stack[1] = ply_stack[0];
  ply_stack[1].last_move = 0;
  ply_stack[1].side_to_move = BLACK;
  ply_stack[1].hash_key ^= side_key;
  cur_state = &ply_stack[1];
  evaluate_fresh();
  cur_state = ply_stack;
  EXPECT_EQ(std::memcmp(before, GainTable, sizeof before), 0);
}

// Castling is sampled under the king's code and its from-to, the entry the
// gain generator reads for it.
TEST(GainTable, CastlingIsSampledUnderTheKing) {
  const struct {
    const char* fen;
    int king;
    Move move;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K -", WHITE_KING, make_move_code(E1, G1, MOVE_CASTLE)},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", WHITE_KING, make_move_code(E1, C1, MOVE_CASTLE)},
      {"r3k3/8/8/8/8/8/8/4K3 b q -", BLACK_KING, make_move_code(E8, C8, MOVE_CASTLE)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(load(c.fen));
    clear_gain_table();
    gain_entry(c.king, c.move) = -500;
    play(c.move);
    EXPECT_EQ(gain_entry(c.king, c.move), -(ply_stack[1].static_score + ply_stack[0].static_score)) << c.fen;
    EXPECT_NE(gain_entry(c.king, c.move), -500) << c.fen;
  }
}

TEST(GainTable, SampledOnTheFallbackPath) {
  ASSERT_TRUE(load("4k3/8/8/8/8/8/8/NNN1K3 w - -"));
  clear_gain_table();
  const Move m = make_move_code(A1, B3);
  play(m);
  ASSERT_TRUE(cur_state->material_index & UNUSUAL_MATERIAL);
  EXPECT_EQ(gain_entry(WHITE_KNIGHT, m), -(ply_stack[1].static_score + ply_stack[0].static_score));
  EXPECT_NE(gain_entry(WHITE_KNIGHT, m), 0);
}

TEST(GainTable, NewGameClearsIt) {
  GainTable[WHITE_KNIGHT][123] = 77;
  new_game(0);
  for (int p = 0; p < 16; p++)
    for (int i = 0; i < 4096; i++) ASSERT_EQ(GainTable[p][i], 0);
}

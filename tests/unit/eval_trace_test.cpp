// The "eval" breakdown: computed with the evaluation's own steps, it must
// give the evaluation's score, and its terms must add up.
#include "eval/trace.h"

#include "eval/pawns.h"
#include "eval_test_support.h"

using namespace eval_test;

namespace {

void expect_consistent(const std::string& fen) {
  if (!load(fen)) return;
  evaluate_fresh();
  const int static_score = cur_state->static_score;
  EvalTrace t;
  trace_evaluation(t);
  EXPECT_EQ(t.static_score, static_score) << fen;
  EXPECT_EQ(t.white_score, cur_state->side_to_move == WHITE ? static_score : -static_score) << fen;
  EXPECT_EQ(t.pst.total, cur_state->pst_score) << fen;
  EXPECT_EQ(t.pawns.total, pawn_entry(cur_state->pawn_king_key)->score) << fen;
  EXPECT_EQ(t.pst.total + t.pawns.total + t.pieces.total + t.king_safety.total + t.passers.total + t.threats.total,
            t.positional)
      << fen;
  for (const EvalTerm* term : {&t.pst, &t.pieces, &t.king_safety, &t.passers, &t.threats})
    EXPECT_EQ(term->side[WHITE] - term->side[BLACK], term->total) << fen;
  EXPECT_EQ(eg_of(t.king_safety.total), 0) << fen << ": king safety is a middlegame term";
}

TEST(EvalTrace, GivesTheEvaluationsScoreAndItsTermsAddUp) {
  const auto fens = read_fens(std::string(VORN_DATA_DIR) + "/eval_sample.epd");
  ASSERT_FALSE(fens.empty());
  for (const std::string& fen : fens) expect_consistent(fen);
  // Material outside the table, and special endgames.
  for (const char* fen : {"4k3/8/8/8/8/8/8/NNN1K3 w - -", "4k3/8/8/8/8/8/8/NNN1K3 b - -", "8/8/8/4k3/8/8/4P3/4K3 w - -",
                          "8/8/3k4/8/8/3B4/3P4/3K4 b - -", "8/5k2/8/8/8/8/1R6/4K2r w - -"})
    expect_consistent(fen);
}

// A side's parts are written in its own favour: the colour-mirrored position
// swaps the two columns and negates the totals.
TEST(EvalTrace, MirroredPositionSwapsTheSides) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  for (const char* fen : fens) {
    EvalTrace a, b;
    if (!load(fen)) continue;
    trace_evaluation(a);
    if (!load(mirror_fen(fen))) continue;
    trace_evaluation(b);
    for (auto term : {&EvalTrace::pst, &EvalTrace::pawns, &EvalTrace::pieces, &EvalTrace::king_safety,
                      &EvalTrace::passers, &EvalTrace::threats}) {
      EXPECT_EQ((a.*term).side[WHITE], (b.*term).side[BLACK]) << fen;
      EXPECT_EQ((a.*term).side[BLACK], (b.*term).side[WHITE]) << fen;
      EXPECT_EQ((a.*term).total, -(b.*term).total) << fen;
    }
    EXPECT_EQ(a.white_score, -b.white_score) << fen;
    EXPECT_EQ(a.scale[WHITE], b.scale[BLACK]) << fen;
  }
}

}  // namespace

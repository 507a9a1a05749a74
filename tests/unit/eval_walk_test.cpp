// The evaluation depends on the position alone: after a walk of random legal
// moves made incrementally, every ply scores the same as the same position
// set up from its FEN, and the attack sets agree with the move generator's
// own attack-set builder.
#include <gtest/gtest.h>

#include "board/legal.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval_test_support.h"
#include "uci/uci.h"

using namespace eval_test;

namespace {

struct Seen {
  std::string fen;
  int static_score;
  Bitboard attacked_by[2], pawn_attacks_by[2], pin_xray[2], passed_pawns, threats;
};

Seen record() {
  char buf[128];
  position_to_fen(buf, sizeof buf);
  const PlyState* st = cur_state;
  return {buf,
          st->static_score,
          {st->attacked_by[0], st->attacked_by[1]},
          {st->pawn_attacks_by[0], st->pawn_attacks_by[1]},
          {st->pin_xray[0], st->pin_xray[1]},
          st->passed_pawns,
          st->threats};
}

template <int Us> int legal_moves(Move* out) {
  PlyState* st = cur_state;
  ScoredMove* list = st->move_list;
  ScoredMove* end;
  if (st->attacked_by[Us ^ 1] & board.bitboards[KING + Us]) {
    st->target_mask = ~Bitboard(0);
    end = gen_evasions<Us>(list);
  } else {
    st->target_mask = board.bitboards[Us ^ 1];
    end = gen_quiet_moves<Us>(gen_captures<Us>(list));
  }
  int n = 0;
  for (ScoredMove* p = list; p < end; p++)
    if (is_legal<Us>(scored_move(*p))) out[n++] = scored_move(*p);
  return n;
}

uint64_t rng = 0x9E3779B97F4A7C15ULL;
unsigned next_random() {
  rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
  return unsigned(rng >> 33);
}

}  // namespace

TEST(EvalWalk, IncrementalEqualsScratchAndMoveGenAttackSets) {
  auto fens = read_fens(std::string(VORN_DATA_DIR) + "/eval_sample.epd");
  ASSERT_FALSE(fens.empty());
  new_game(0);  // the quiet-move generator scores by history, which new_game starts
  int plies = 0;
  for (size_t i = 0; i < fens.size(); i += 10) {
    if (!load(fens[i])) continue;
    std::vector<Seen> walk;
    std::vector<Move> made;
    for (int depth = 0; depth < 16; depth++) {
      evaluate_fresh();
      Seen s = record();
      // The generator's builder fills the same sets from scratch.
      fill_attack_sets();
      for (int c = 0; c < 2; c++) {
        ASSERT_EQ(s.attacked_by[c], cur_state->attacked_by[c]) << s.fen;
        ASSERT_EQ(s.pawn_attacks_by[c], cur_state->pawn_attacks_by[c]) << s.fen;
        ASSERT_EQ(s.pin_xray[c], cur_state->pin_xray[c]) << s.fen;
      }
      walk.push_back(s);
      Move moves[256];
      const int n = cur_state->side_to_move == WHITE ? legal_moves<WHITE>(moves) : legal_moves<BLACK>(moves);
      if (n == 0) break;
      const Move m = moves[next_random() % unsigned(n)];
      if (cur_state->side_to_move == WHITE)
        make_move<WHITE>(m);
      else
        make_move<BLACK>(m);
      made.push_back(m);
    }
    for (const Seen& s : walk) {
      ASSERT_TRUE(load(s.fen));
      evaluate_fresh();
      const Seen again = record();
      EXPECT_EQ(again.static_score, s.static_score) << s.fen << " (walk from " << fens[i] << ")";
      EXPECT_EQ(again.threats, s.threats) << s.fen;
      EXPECT_EQ(again.passed_pawns, s.passed_pawns) << s.fen;
      for (int c = 0; c < 2; c++) EXPECT_EQ(again.attacked_by[c], s.attacked_by[c]) << s.fen;
      plies++;
    }
  }
  EXPECT_GT(plies, 1000);
}

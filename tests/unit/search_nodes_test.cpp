// Rules of single node procedures: quiescence stand-pat, mate and delta
// ladder, the static cutoff and razoring, fail-hard ends of deep scout
// nodes, exclusion searches, the null move and the
// passed-pawn extension.
#include "search_test_env.h"

namespace {

template <int Us>
void play(const char* text) {
  evaluate();
  make_move<Us>(text_move(text));
}

int stat_score() {
  evaluate();
  return cur_state->static_score;
}

TEST(Quiescence, StandsPatWithoutMakingAMove) {
  fresh_position(START_FEN);
  const int s = stat_score();
  const uint64_t nodes = node_count;
  EXPECT_EQ(qsearch<WHITE>(s - 50, s + 3, 1, SF_CHILD), s + 3);
  EXPECT_EQ(node_count, nodes);
}

TEST(Quiescence, MatedLeafScoresItsDistanceFromTheRoot) {
  fresh_position("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 1");
  play<BLACK>("d8h4");  // white is mated one ply below the root
  ASSERT_EQ(ply(), 1);
  EXPECT_EQ(qsearch_evasion<WHITE>(-MATE_VALUE, MATE_VALUE, 0, SF_CHILD), 1 - MATE_VALUE);
  EXPECT_EQ(qsearch<WHITE>(-MATE_VALUE, MATE_VALUE, 0, SF_CHILD), 1 - MATE_VALUE);
  // With alpha at or above the static score - 10 the node fails low with an
  // upper bound instead of looking for the mate.
  const int s = stat_score();
  const int v = qsearch_evasion<WHITE>(s, s + 1, 0, SF_PROBE_HASH);
  EXPECT_LE(v, s);
  EXPECT_GT(v, -30000);
}

TEST(Quiescence, DeltaLadderDropsPawnCapturesFarBelowAlpha) {
  fresh_position("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  const int s = stat_score();
  const int v = qsearch<WHITE>(s + 200, s + 201, 1, SF_PROBE_HASH);
  EXPECT_GE(v, s + 200);
  EXPECT_LE(v, s + 200);
  EXPECT_EQ(cur_state->target_mask & board.bitboards[BLACK_PAWN], 0u);
}

TEST(ScoutNode, StaticCutoffReturnsItsEstimateWithoutSearching) {
  fresh_position(START_FEN);
  const int s = stat_score();
  const int margin = 8 * 13 + 32 * 8 + 90;
  uint64_t nodes = node_count;
  EXPECT_EQ(scout_search<WHITE>(s - margin, 13, SF_PROBE_HASH), s - margin);
  EXPECT_EQ(node_count, nodes);
  // A node that must deliver a move searches instead.
  nodes = node_count;
  scout_search<WHITE>(s - margin, 13, SF_PROBE_HASH | SF_NEED_MOVE);
  EXPECT_GT(node_count, nodes);
}

TEST(ScoutNode, NoStaticCutoffAgainstAPawnAboutToPromote) {
  fresh_position("4k3/8/8/8/8/8/p7/R3K3 w - - 0 1");  // black pawn on its seventh rank
  const int s = stat_score();
  const int margin = 8 * 13 + 32 * 8 + 90;
  const uint64_t nodes = node_count;
  scout_search<WHITE>(s - margin, 13, SF_PROBE_HASH);
  EXPECT_GT(node_count, nodes);
}

TEST(ScoutNode, RazoringReturnsAtLeastTheMargin) {
  fresh_position(START_FEN);
  const int s = stat_score();
  const int v = scout_search<WHITE>(s + 100, 3, SF_PROBE_HASH);
  EXPECT_GE(v, s + 50);
  EXPECT_LT(v, s + 100);
}

TEST(ScoutNode, DeepNodesAreFailHardAtBothEnds) {
  fresh_position(START_FEN);
  clear_hash_tables();
  // No null move and no static cutoff: the values come from searched moves.
  const uint32_t flags = SF_PROBE_HASH | SF_NO_NULL | SF_NEED_MOVE;
  EXPECT_EQ(scout_search<WHITE>(400, 10, flags), 399);
  clear_hash_tables();
  EXPECT_EQ(scout_search<WHITE>(-400, 10, flags), -400);
  clear_hash_tables();
  const int soft = scout_search<WHITE>(-400, 8, flags);
  EXPECT_GT(soft, -400) << "below depth 10 the cutoff value is kept";
}

TEST(Exclusion, ProvesTheOnlyGoodMoveSingular) {
  // Rxd5 wins a free queen; every other move leaves the rook to be taken.
  fresh_position("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  evaluate();
  clear_hash_tables();
  const Move capture = text_move("d2d5");
  const int v = exclusion_search<WHITE>(0, 8, capture);
  EXPECT_LT(v, 0);
  EXPECT_EQ(hash_find(), nullptr) << "an exclusion search stores nothing for its node";
  EXPECT_GE(exclusion_search<WHITE>(0, 8, text_move("e1f1")), 0);
}

TEST(Exclusion, InCheckTheOnlyGoodEvasionIsSingular) {
  // Only Kxd2 keeps the material; the king's other steps leave the rook lost.
  fresh_position("4k3/8/8/8/8/8/3q4/4K2R w - - 0 1");
  evaluate();
  clear_hash_tables();
  EXPECT_LT(exclusion_evasion_search<WHITE>(0, 8, text_move("e1d2")), 0);
  EXPECT_GE(exclusion_evasion_search<WHITE>(0, 8, text_move("e1f1")), 0);
}

TEST(NullMove, GivesTheSamePositionWithTheOtherSideToMove) {
  fresh_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  ASSERT_NE(cur_state->ep_target, 0);
  evaluate();
  const PlyState before = *cur_state;
  const int keys = key_count;
  null_move<BLACK>();
  const PlyState after = *cur_state;
  EXPECT_EQ(cur_state, ply_stack + 1);
  EXPECT_EQ(key_count, keys + 1);
  EXPECT_EQ(key_history[key_count], after.hash_key);
  EXPECT_EQ(after.side_to_move, WHITE);
  EXPECT_EQ(after.ep_target, 0);
  EXPECT_EQ(after.fifty_count, 0);
  EXPECT_EQ(after.last_move, 0);
  EXPECT_EQ(after.static_score, -before.static_score);
  EXPECT_EQ(after.eval_key, 0u);
  undo_null_move();
  EXPECT_EQ(cur_state, ply_stack);
  EXPECT_EQ(key_count, keys);

  // The same position set up with white to move and no en-passant square.
  fresh_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(cur_state->hash_key, after.hash_key);
  EXPECT_EQ(cur_state->pawn_king_key, after.pawn_king_key);
  EXPECT_EQ(cur_state->material_index, after.material_index);
  EXPECT_EQ(cur_state->pst_score, after.pst_score);
  evaluate();
  EXPECT_EQ(cur_state->static_score, after.static_score) << "the evaluation is symmetric in the side to move";
}

TEST(PasserExtension, OnlyAdvancedPassedPawnsAtShallowDepth) {
  struct Case {
    const char* fen;
    const char* move;
    int depth, pv, expected;
  } cases[] = {
      {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 8, 1, 2},
      {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 8, 0, 1},
      {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 16, 1, 0},
      {"4k3/8/8/P7/8/8/8/4K3 w - - 0 1", "a5a6", 8, 1, 0},  // fifth rank: too early
      {"4k3/1p6/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 8, 1, 0},  // not passed
      {"4k3/8/8/8/8/7p/8/4K3 b - - 0 1", "h3h2", 6, 0, 1},
      {"4k3/8/8/8/8/8/7p/4K3 b - - 0 1", "h2h1q", 14, 1, 2},
  };
  for (const Case& c : cases) {
    fresh_position(c.fen);
    evaluate();
    const Move m = text_move(c.move);
    const int e = cur_state->side_to_move == WHITE ? passer_extension<WHITE>(m, c.depth, c.pv)
                                                   : passer_extension<BLACK>(m, c.depth, c.pv);
    EXPECT_EQ(e, c.expected) << c.fen << " " << c.move << " depth " << c.depth << " pv " << c.pv;
  }
}

}  // namespace

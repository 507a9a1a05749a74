// Rules of single node procedures: quiescence stand-pat, mate and delta
// ladder, the static cutoff and razoring, fail-hard ends of deep scout
// nodes, exclusion searches, the null move, the passed-pawn extension, the
// PV node and the two tables, and what a cutoff teaches the move statistics.
#include "board/history.h"
#include "search_test_env.h"

namespace {

template <int Us> void play(const char* text) {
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
      {"4k3/8/8/P7/8/8/8/4K3 w - - 0 1", "a5a6", 8, 1, 0},    // fifth rank: too early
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

namespace {

// Runs a node and tells whether it searched (made any move) and its value.
struct NodeRun {
  int value;
  bool searched;
};

template <typename F> NodeRun run_node(F&& f) {
  const uint64_t nodes = node_count;
  const int v = f();
  return {v, node_count != nodes};
}

TEST(PvNode, MainTableNeverEndsItButThePvTableMay) {
  fresh_position(START_FEN);
  clear_hash_tables();
  evaluate();
  const Move e4 = text_move("e2e4");
  hash_store_lower(e4, 77, 100);
  hash_store_upper(77, 100);
  NodeRun r = run_node([] { return pv_search<WHITE>(-50, 50, 6, 0); });
  EXPECT_TRUE(r.searched) << "a main-table entry of any depth leaves a PV node to search";

  struct Case {
    int option, fifty_now, fifty_stored;
    bool answered;
  } cases[] = {
      {1, 0, 0, true},    {0, 0, 0, false},  // PV Hash option off
      {1, 60, 40, false},                    // the fifty-move counts differ past 50
      {1, 60, 60, true},                     // equal counts
      {1, 50, 20, true},                     // both at most 50
  };
  const int saved = search_options.pv_hash;
  for (const Case& c : cases) {
    fresh_position(START_FEN);
    clear_hash_tables();
    evaluate();
    cur_state->fifty_count = uint8_t(c.fifty_stored);
    pv_hash_store(e4, 33, 8, 0, 0, 0);
    cur_state->fifty_count = uint8_t(c.fifty_now);
    search_options.pv_hash = c.option;
    r = run_node([] { return pv_search<WHITE>(-50, 50, 8, 0); });
    EXPECT_EQ(!r.searched, c.answered) << "option " << c.option << " fifty " << c.fifty_now << "/" << c.fifty_stored;
    if (c.answered) {
      EXPECT_EQ(r.value, 33);
      EXPECT_EQ(cur_state->best_move, e4);
    }
  }
  search_options.pv_hash = saved;
}

TEST(PvNode, StoresItsExactScoreAndBestMove) {
  fresh_position("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  clear_hash_tables();
  const int v = pv_search<WHITE>(-100, MATE_VALUE, 6, 0);
  EXPECT_EQ(v, MATE_VALUE - 1);
  const PvHashEntry* p = pv_hash_find();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, v);
  EXPECT_EQ(p->depth, 6);
  EXPECT_EQ(p->move, text_move("a1a8"));
}

TEST(ScoutNode, TableCutoffWithAQuietMoveTeachesKillerAndCounterMoveOnly) {
  fresh_position(START_FEN);
  play<WHITE>("e2e4");
  clear_hash_tables();
  evaluate();
  const Move nf6 = text_move("g8f6");
  hash_store_lower(nf6, 40, 12);
  const uint16_t history_before = HistoryTable[BLACK_KNIGHT * 64 + F6];
  cur_state->killers[0] = cur_state->killers[1] = 0;
  const NodeRun r = run_node([] { return scout_search<BLACK>(30, 10, SF_CHILD); });
  EXPECT_FALSE(r.searched);
  EXPECT_EQ(r.value, 40);
  EXPECT_EQ(cur_state->killers[0], nf6);
  EXPECT_EQ(CounterMoveTable[WHITE_PAWN * 64 + E4][0], nf6);
  EXPECT_EQ(HistoryTable[BLACK_KNIGHT * 64 + F6], history_before);

  // The same cutoff in a node that must leave the killers alone.
  cur_state->killers[0] = 0;
  scout_search<BLACK>(30, 10, SF_CHILD | SF_NO_KILLER);
  EXPECT_EQ(cur_state->killers[0], 0);
}

TEST(ScoutNode, SearchedQuietCutoffUpdatesHistoryByDepth) {
  struct Case {
    int depth, bonus;
  } cases[] = {{4, 4}, {8, 16}};
  for (const Case& c : cases) {
    // A rook up with nothing to capture: the first quiet move reaches beta.
    fresh_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    clear_hash_tables();
    reset_history();
    evaluate();
    cur_state->killers[0] = cur_state->killers[1] = 0;
    // No null move, no static cutoff, no razoring: a searched cutoff.
    const int v = scout_search<WHITE>(1, c.depth, SF_PROBE_HASH | SF_NO_NULL | SF_NEED_MOVE);
    ASSERT_GE(v, 1);
    const Move cut = Move(cur_state->best_move);
    ASSERT_NE(cut, 0);
    ASSERT_TRUE(is_quiet(cut));
    const uint16_t h = HistoryTable[board.squares[move_from(cut)] * 64 + move_to(cut)];
    EXPECT_EQ(h >> 8, c.bonus) << "successes, depth " << c.depth;
    EXPECT_EQ(cur_state->killers[0], cut);
    const HashEntry* e = hash_find();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, cut);
    EXPECT_EQ(e->low_depth, c.depth);
  }
}

}  // namespace

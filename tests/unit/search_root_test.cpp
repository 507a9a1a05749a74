// The root: move ordering across iterations, the first depth taken from the
// PV hash table, and what a restricted root leaves in the tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search_test_env.h"
#include "uci/position.h"

namespace {

// A fixed-depth search that reads no input and never runs out of time.
void set_fixed_search(int depth_limit_half_plies) {
  search_state.input_polling = 0;
  search_state.unlimited = 0;
  // The test environment notes that an unlimited search would read standard input, so the search
  // runs as a movetime search with a budget far longer than a test needs.
  search_state.movetime_given = 1;
  search_state.hard_time = search_state.soft_time = 100000000;
  search_state.depth_limit = depth_limit_half_plies;
  search_state.stop = 0;
  // search_state is shared by all tests in the process, so a move restriction left by an earlier
  // one must be cleared before the root list is built.
  search_state.limits.search_moves_given = 0;
  search_state.limits.search_moves_count = 0;
  search_state.multipv = 1;
}

// A failed ASSERT here returns from this helper alone; the calling test goes on. The root list is
// built from the current position, so it comes last.
void set_root(const char* fen) {
  ASSERT_TRUE(set_position(fen));
  search_state.limits.own_last_move = 0;
  evaluate();
  prepare_root_moves_for_side();
}

// Gives -1 when the move is not in the root list, so callers must check before indexing.
int root_index_of(const char* text) {
  const Move m = text_to_move(text);
  for (int i = 0; i < root_move_count; i++)
    if (root_moves[i].move == m) return i;
  return -1;
}

TEST(RootSearch, NewBestMoveIsSearchedFirstNextTime) {
  new_game(1);
  set_fixed_search(128);
  output_enabled = 0;
  set_root("4k3/8/8/3q4/4P3/8/PP6/4K3 w - - 0 1");
  ASSERT_GE(root_move_count, 6);
  // Put the winning capture fifth.
  const int at = root_index_of("e4d5");
  ASSERT_GE(at, 0);
  // A copy, because the shifts below overwrite its slot.
  const RootMove capture = root_moves[at];
  // At most one of these loops runs. With the capture at 7, entries 4 to 6 move up one; with it at
  // 2, entries 3 and 4 move down one. Slot 4 is then free and the other moves keep their relative
  // order.
  for (int i = at; i > 4; i--) root_moves[i] = root_moves[i - 1];
  for (int i = at; i < 4; i++) root_moves[i] = root_moves[i + 1];
  root_moves[4] = capture;
  const Move first = Move(root_moves[0].move);
  ASSERT_NE(first, capture.move);

  previous_score = -MATE_VALUE;
  // Cleared so that best_changed below can come from this pass alone.
  search_state.iteration = IterationFlags{};
  const int v = root_search_for_side(-MATE_VALUE, MATE_VALUE, 4);
  EXPECT_GT(v, 500);
  EXPECT_EQ(root_best_move, capture.move);
  EXPECT_EQ(search_state.iteration.best_changed, 1);
  EXPECT_EQ(root_moves[0].order, 2);
  // The pass leaves the list in place and records the new best move through its order value, 8
  // against 2 for the first move. The next call brings it to the front.
  EXPECT_EQ(root_moves[4].order, 5 + 3);
  EXPECT_EQ(root_moves[4].move, capture.move);

  root_search_for_side(-MATE_VALUE, MATE_VALUE, 4);
  EXPECT_EQ(root_moves[0].move, capture.move);
  EXPECT_EQ(root_moves[0].order, 2);
  output_enabled = 1;
}

struct RestrictCase {
  bool searchmoves;
  bool pv_entry;     // a PV hash entry for the root afterwards
  bool upper_bound;  // a main-table upper bound for the root afterwards
};

// The best of two chosen moves still proves a lower bound for the whole position, but an
// unsearched move could be better. So a restricted root may keep its lower bound at depth 6, but
// no upper bound or exact PV entry.
TEST(RootSearch, SearchmovesLeavesNoRootBoundsBehind) {
  for (const RestrictCase c : {RestrictCase{false, true, true}, RestrictCase{true, false, false}}) {
    new_game(1);
    set_fixed_search(128);
    output_enabled = 0;
    ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    if (c.searchmoves) {
      search_state.limits.search_moves_given = 1;
      // The texts are turned into moves after the position is set and before the root list is
      // prepared, which has to see the restriction.
      search_state.limits.search_moves[0] = text_to_move("a2a3");
      search_state.limits.search_moves[1] = text_to_move("h2h3");
      search_state.limits.search_moves_count = 2;
    }
    evaluate();
    prepare_root_moves_for_side();
    ASSERT_EQ(root_move_count == 2, c.searchmoves);
    root_search_for_side(-MATE_VALUE, MATE_VALUE, 6);
    if (c.searchmoves) {
      const Move best = root_best_move;
      EXPECT_TRUE(best == text_to_move("a2a3") || best == text_to_move("h2h3"));
    }
    EXPECT_EQ(pv_hash_find() != nullptr, c.pv_entry);
    const HashEntry* e = hash_find();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->high_depth != 0, c.upper_bound);
    EXPECT_EQ(e->low_depth, 6);
  }
  search_state.limits.search_moves_given = 0;
  search_state.limits.search_moves_count = 0;
  output_enabled = 1;
}

std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(IterativeDeepening, StartsAfterTheDepthOfThePvEntry) {
  new_game(1);
  set_fixed_search(18);
  output_enabled = 1;
  ASSERT_TRUE(set_position("8/8/8/4k3/8/8/3QK3/8 w - - 0 1"));
  search_state.limits.own_last_move = 0;
  // Stored after new_game, which empties the tables, and after set_position, since the entry
  // belongs to the current position. Depth 15 half plies is shown as 7, and the next pass at 16 as
  // 8.
  pv_hash_store(text_to_move("d2d7"), 700, 15, 0, 0, 0);
  search_state.start = now_ms();
  ::testing::internal::CaptureStdout();
  iterative_deepening_for_side();
  const std::vector<std::string> lines = output_lines(::testing::internal::GetCapturedStdout());
  ASSERT_GE(lines.size(), 3u);
  // The stored result is shown first, then the search goes on at 16 half plies.
  EXPECT_EQ(lines[0].rfind("info depth 7 seldepth ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" score cp 700 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" pv d2d7"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "info depth 8");
  // Every root pass (aspiration re-searches included) is at that depth.
  for (const std::string& l : lines) {
    // "info depth " has 11 characters, so a line with no space from index 11 on holds just the
    // depth number. Lines with a score or other fields are skipped.
    if (l.rfind("info depth ", 0) == 0 && l.find(' ', 11) == std::string::npos) {
      EXPECT_EQ(l, "info depth 8");
    }
  }
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  EXPECT_EQ(search_state.running, 0);
  EXPECT_EQ(cur_state, ply_stack);
}

TEST(IterativeDeepening, AbortRestoresTheRoot) {
  new_game(1);
  set_fixed_search(128);
  // "go movetime 100": the clock ends the search, mostly in the middle of the tree.
  search_state.hard_time = 100;
  // The soft limit is kept out of reach so that the hard limit of 100 ms ends the search.
  search_state.soft_time = 100000000;
  search_state.movetime_given = 1;
  output_enabled = 0;
  ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
  search_state.limits.own_last_move = 0;
  const uint64_t key = cur_state->hash_key;
  char before[128];
  position_to_fen(before, sizeof before);
  search_state.start = now_ms();
  iterative_deepening_for_side();
  // Shows that the clock, not the depth limit, ended the search.
  EXPECT_GE(now_ms() - search_state.start, 100);
  char after[128];
  position_to_fen(after, sizeof after);
  EXPECT_STREQ(after, before);
  EXPECT_EQ(cur_state, ply_stack);
  EXPECT_EQ(cur_state->hash_key, key);
  // The newest key in the history must be the root's again, or later repetition tests would
  // compare against positions from the abandoned line.
  EXPECT_EQ(key_history[key_count], key);
  EXPECT_NE(root_best_move, 0);
  EXPECT_EQ(search_state.stop, 1);
  output_enabled = 1;
}

}  // namespace

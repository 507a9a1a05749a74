// The principal variation read back from the hash tables, and the bestmove line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_test_env.h"
#include "search/root.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/position.h"
#include "uci/uci.h"

namespace {

// Checks the line that walk_pv rebuilds from the hash tables and the text that print_bestmove
// writes. A global environment allocates a small shared table once for the whole program. Each
// walk test plants moves by playing to a position and storing under its key, then returns to the
// start position and walks. The board, the tables and the root_ variables are shared, so a
// position command has to come before text_to_move, a store or a print.
class HashEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    search_options.hash_entries = 65536;  // 1 MB
    allocate_hash();
  }
  void TearDown() override {
    // Named shared memory can outlive the process that made it, so both tables are removed by
    // name.
    for (const char* kind : {"HASH", "PV_HASH"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
  }
};
::testing::Environment* const hash_env = ::testing::AddGlobalTestEnvironment(new HashEnv);

// Swallows whatever the command prints. googletest allows one stdout capture at a time, so this
// must not be called while another capture is open.
void quiet_position(const std::string& line) {
  ::testing::internal::CaptureStdout();
  parse_position(line.c_str());
  ::testing::internal::GetCapturedStdout();
}

// Stores `move` as the main-table move of the position the command reaches.
void store_move_at(const std::string& moves, const char* text, int depth = 10) {
  // Leaves the board at the end of `moves`, not at the start position. The store uses the key of
  // the current position, so the command must come first.
  quiet_position("position startpos" + (moves.empty() ? std::string() : " moves " + moves));
  hash_store_lower(text_to_move(text), 10, depth);
}

std::vector<std::string> walk_from_start(int capacity = PV_MAX) {
  quiet_position("position startpos");
  pv_capacity = capacity;
  pv_length = 0;
  walk_pv();
  std::vector<std::string> out;
  for (int i = 0; i < pv_length; i++) {
    char buf[8];
    move_to_text(pv_moves[i], buf);
    out.push_back(buf);
  }
  // The line must end in a zero move even when capacity cut it short, and the walk must have taken
  // back every move it played.
  EXPECT_EQ(pv_moves[pv_length], 0);
  EXPECT_EQ(cur_state, ply_stack);
  return out;
}

using Line = std::vector<std::string>;

TEST(WalkPv, FollowsLegalHashMovesAndStopsAtAnIllegalOne) {
  clear_hash_tables();
  store_move_at("", "e2e4");
  store_move_at("e2e4", "e7e5");
  store_move_at("e2e4 e7e5", "g1f3");
  EXPECT_EQ(walk_from_start(), (Line{"e2e4", "e7e5", "g1f3"}));
  EXPECT_EQ(walk_from_start(2), (Line{"e2e4", "e7e5"}));
  // A move that cannot be played here (a colliding or stale entry) ends the line.
  store_move_at("e2e4 e7e5 g1f3", "e5e3");
  EXPECT_EQ(walk_from_start(), (Line{"e2e4", "e7e5", "g1f3"}));
  // Drops e5e3, which is stored for the very position that gets e8e7 next.
  clear_hash_tables();
  store_move_at("", "e2e4");
  store_move_at("e2e4", "e7e5");
  store_move_at("e2e4 e7e5", "g1f3");
  store_move_at("e2e4 e7e5 g1f3", "e8e7");
  store_move_at("e2e4 e7e5 g1f3 e8e7", "f3e5");
  store_move_at("e2e4 e7e5 g1f3 e8e7 f3e5", "e7e6");
  store_move_at("e2e4 e7e5 g1f3 e8e7 f3e5 e7e6", "d1g4");
  // A normal king step in shape, but the queen on g4 and the pawn on e4 both cover f5.
  store_move_at("e2e4 e7e5 g1f3 e8e7 f3e5 e7e6 d1g4", "e6f5");  // the king would stay in check
  EXPECT_EQ(walk_from_start(), (Line{"e2e4", "e7e5", "g1f3", "e8e7", "f3e5", "e7e6", "d1g4"}));
}

TEST(WalkPv, DeeperPvEntryWins) {
  clear_hash_tables();
  store_move_at("", "d2d4", 6);
  quiet_position("position startpos");
  pv_hash_store(text_to_move("c2c4"), 5, 12, 0, 0, 0);
  // Depth 12 beats the main table's 6 here and loses to 14 below. Capacity 1 keeps the walk to the
  // move under test.
  EXPECT_EQ(walk_from_start(1), (Line{"c2c4"}));
  clear_hash_tables();
  store_move_at("", "d2d4", 14);
  quiet_position("position startpos");
  pv_hash_store(text_to_move("c2c4"), 5, 12, 0, 0, 0);
  EXPECT_EQ(walk_from_start(1), (Line{"d2d4"}));
}

TEST(WalkPv, EndsWithTheMoveThatRepeats) {
  clear_hash_tables();
  store_move_at("", "g1f3");
  store_move_at("g1f3", "g8f6");
  store_move_at("g1f3 g8f6", "f3g1");
  store_move_at("g1f3 g8f6 f3g1", "f6g8");
  // f6g8 brings back the start position, whose entry is g1f3 again. Without a stop at the
  // repetition the walk would circle until it ran out of capacity.
  EXPECT_EQ(walk_from_start(), (Line{"g1f3", "g8f6", "f3g1", "f6g8"}));
}

std::string bestmove_text() {
  ::testing::internal::CaptureStdout();
  print_bestmove();
  return ::testing::internal::GetCapturedStdout();
}

TEST(Bestmove, PonderMoveOnlyWhenTheTablesHoldALegalOne) {
  clear_hash_tables();
  output_enabled = 1;
  quiet_position("position startpos");
  root_best_move = text_to_move("e2e4");
  root_best_score = 31;
  std::string out = bestmove_text();
  EXPECT_NE(out.find("info nodes "), std::string::npos);
  EXPECT_NE(out.find(" score cp 31\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bestmove e2e4\n"), std::string::npos) << out;

  store_move_at("e2e4", "c7c5");
  // store_move_at left the board after e2e4, where e2e4 is no longer playable.
  quiet_position("position startpos");
  root_best_move = text_to_move("e2e4");
  EXPECT_NE(bestmove_text().find("bestmove e2e4 ponder c7c5\n"), std::string::npos);

  clear_hash_tables();
  store_move_at("e2e4", "c7c4");  // not a move of that position
  quiet_position("position startpos");
  root_best_move = text_to_move("e2e4");
  // The newline right after the move proves that no ponder part follows.
  EXPECT_NE(bestmove_text().find("bestmove e2e4\n"), std::string::npos);
}

TEST(Bestmove, NeverNamesAnIllegalMove) {
  output_enabled = 1;
  quiet_position("position startpos");
  root_best_move = text_to_move("e2e5");
  root_has_no_move = 0;
  std::string out = bestmove_text();
  EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
  root_best_move = 0;
  root_has_no_move = 1;
  root_best_score = -MATE_VALUE;
  out = bestmove_text();
  EXPECT_NE(out.find("score mate 0\nbestmove (none)\n"), std::string::npos) << out;
  // With the flag off, a zero best move is not reported as "(none)": the flag decides, not the
  // move.
  root_has_no_move = 0;
  EXPECT_EQ(bestmove_text().find("bestmove"), std::string::npos);
}

TEST(Bestmove, SilentWithoutOutput) {
  quiet_position("position startpos");
  root_best_move = text_to_move("e2e4");
  output_enabled = 0;
  EXPECT_EQ(bestmove_text(), "");
  output_enabled = 1;
}

}  // namespace

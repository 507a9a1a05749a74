// History counters, killers and counter moves: the update arithmetic and the
// table layouts the picker reads.
#include <cstring>

#include "board/makemove.h"
#include "board/picker.h"
#include "moves_support.h"
#include "board/history.h"

using namespace moves_test;

namespace {

// Every test starts and ends with reset history tables, because the tables are global and outlive
// a test. The tests write raw 16-bit counters or feed moves through the update functions, then
// read back the table entry, the score or the node's killer slots. A counter holds successes in
// its high byte and tries in its low byte.
class History : public ::testing::Test {
 protected:
  void SetUp() override { reset_history(); }
  void TearDown() override { reset_history(); }
};

TEST_F(History, Bonus) {
  // The depth is halved before squaring, and the result is capped at 64. Depth 15 gives 7 * 7 =
  // 49, where 15 * 15 / 4 would give 56; depth 40 would give 400 and is capped.
  const std::pair<int, int> cases[] = {{0, 0},  {1, 0},   {2, 1},   {3, 1},   {4, 4},   {6, 9},
                                       {8, 16}, {14, 49}, {15, 49}, {16, 64}, {17, 64}, {40, 64}};
  for (auto [depth, bonus] : cases) EXPECT_EQ(history_bonus(depth), bonus) << "depth " << depth;
}

TEST_F(History, ResetGivesOneTryAndNoCounterMoves) {
  for (int i = 0; i < 1024; i++) {
    HistoryTable[i] = 0x1234;
    CounterMoveTable[i][0] = CounterMoveTable[i][1] = Move(i + 1);
  }
  reset_history();
  for (int i = 0; i < 1024; i++) {
    ASSERT_EQ(HistoryTable[i], 1) << i;
    ASSERT_EQ(CounterMoveTable[i][0], 0) << i;
    ASSERT_EQ(CounterMoveTable[i][1], 0) << i;
  }
  EXPECT_EQ(history_score(WHITE_KNIGHT, sq("f3")), 0);
}

struct UpdateCase {
  uint16_t before;
  int bonus;
  bool success;
  uint16_t after;
  const char* why;
};

TEST_F(History, SuccessAndTryArithmetic) {
  // Halving is decided by the low byte: 239 + 16 = 255 still fits, 240 + 16 = 256 does not. Both
  // bytes are halved before the bonus is added, so 0xFFFF becomes 127 / 127 and then 128 / 128.
  const UpdateCase cases[] = {
      {0x0001, 1, true, 0x0102, "a cutoff at depth 2 adds 1 to both bytes"},
      {0x0001, 16, true, 0x1011, "depth 8 adds 16"},
      {0x0001, 64, true, 0x4041, "depth 16 adds 64"},
      {0x0001, 16, false, 0x0011, "a try adds to the low byte only"},
      {0x10FA, 16, true, 0x188D, "250 tries and bonus 16: halve to 8 / 125, then 24 / 141"},
      {0x10FA, 16, false, 0x088D, "the same halving before a try"},
      {0x10EF, 16, true, 0x20FF, "239 tries still fit without halving"},
      {0x10F0, 16, true, 0x1888, "240 tries with bonus 16 halve"},
      {0xFFFF, 1, true, 0x8080, "full counters halve and stay in range"},
  };
  const Move m = make_move_code(sq("g1"), sq("f3"));
  for (const UpdateCase& c : cases) {
    load(START_FEN);
    uint16_t& h = HistoryTable[WHITE_KNIGHT * 64 + sq("f3")];
    h = c.before;
    if (c.success)
      history_success(m, c.bonus);
    else
      history_try(m, c.bonus);
    EXPECT_EQ(h, c.after) << c.why;
  }
}

TEST_F(History, ScoreIsSuccessRatio) {
  // The high byte is divided without shifting it down, which scales the ratio by 256: 0x0103 is
  // 256 / 3 = 85, and 0x31FF is 12544 / 255 = 49.
  const std::pair<uint16_t, int> cases[] = {{0x0001, 0}, {0x0808, 256}, {0x0810, 128}, {0x31FF, 49}, {0x0103, 85}};
  for (auto [h, score] : cases) {
    HistoryTable[BLACK_QUEEN * 64 + sq("d4")] = h;
    EXPECT_EQ(history_score(BLACK_QUEEN, sq("d4")), score) << std::hex << h;
  }
}

// The score is the plain integer ratio for every counter with a try.
TEST_F(History, ScoreMatchesDivisionForEveryCounter) {
  for (unsigned h = 0; h < 0x10000; h++) {
    // A low byte of zero would divide by zero. Reset starts each counter at one try, so the score
    // needs no test for it.
    if ((h & 0xFF) == 0) continue;
    HistoryTable[WHITE_ROOK * 64 + sq("a7")] = uint16_t(h);
    ASSERT_EQ(history_score(WHITE_ROOK, sq("a7")), int((h & 0xFF00) / (h & 0xFF))) << std::hex << h;
  }
}

TEST_F(History, KillerUpdate) {
  load(START_FEN);
  const Move a = mv("g1f3"), b = mv("e2e4");
  cur_state->killers[0] = cur_state->killers[1] = 0;
  killer_update(a);
  EXPECT_EQ(cur_state->killers[0], a);
  EXPECT_EQ(cur_state->killers[1], 0);
  killer_update(b);
  EXPECT_EQ(cur_state->killers[0], b);
  EXPECT_EQ(cur_state->killers[1], a);
  // A repeat must not shift the slots, or both would hold b and a would be lost.
  killer_update(b);
  EXPECT_EQ(cur_state->killers[0], b) << "the same move leaves both unchanged";
  EXPECT_EQ(cur_state->killers[1], a);
}

TEST_F(History, CounterMovesKeyedByLastMove) {
  load(START_FEN);
  make_move<WHITE>(mv("e2e4"));
  const Move r1 = mv("c7c5"), r2 = mv("e7e5");
  counter_move_update(r1);
  counter_move_update(r2);
  counter_move_update(r2);
  // The key is the piece that just moved and its destination, here the pawn now on e4, not the
  // replying piece.
  Move* e = CounterMoveTable[WHITE_PAWN * 64 + sq("e4")];
  EXPECT_EQ(e[0], r2);
  EXPECT_EQ(e[1], r1);
  cur_state->counter_moves[0] = cur_state->counter_moves[1] = 0;
  load_counter_moves();
  EXPECT_EQ(cur_state->counter_moves[0], r2);
  EXPECT_EQ(cur_state->counter_moves[1], r1);

  // After a null move there is no move to refute.
  cur_state->last_move = 0;
  Move before[1024][2];
  std::memcpy(before, CounterMoveTable, sizeof before);
  counter_move_update(mv("d7d5"));
  EXPECT_EQ(std::memcmp(before, CounterMoveTable, sizeof before), 0);
  unmake_move<WHITE>(mv("e2e4"));
}

// After a cutoff by the picker's k-th quiet move, the k - 1 quiet moves
// before it get a try and the cutoff move does not.
TEST_F(History, TriesForTheQuietMovesBeforeTheCutoff) {
  load("4k3/8/8/8/8/8/PP6/4K1N1 w - - 0 1");
  cur_state->killers[0] = cur_state->killers[1] = 0;
  cur_state->counter_moves[0] = cur_state->counter_moves[1] = 0;
  cur_state->picker_stage = PICK_ORDINARY;
  cur_state->picker_flags = 0;
  std::vector<Move> delivered;
  for (int i = 0; i < 4; i++) delivered.push_back(next_move());
  ASSERT_EQ(cur_state->picker_stage, PICK_QUIET);
  history_tries_from_picker(4);
  // No two of this position's quiet moves share both piece and destination, so no counter is
  // raised twice. The first three go from 1 to 1 + 4 = 5, and the fourth keeps its reset value.
  for (int i = 0; i < 4; i++) {
    const Move m = delivered[i];
    const uint16_t h = HistoryTable[board.squares[move_from(m)] * 64 + move_to(m)];
    EXPECT_EQ(h, i < 3 ? 5 : 1) << text(m);
  }
}

}  // namespace

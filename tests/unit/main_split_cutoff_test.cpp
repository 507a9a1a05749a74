// A cutoff that another process reports at a split point brings the owner
// back into the split node from deep inside its own search, through the
// node's saved context. The reporter is a second thread of the test doing
// to the shared record what a child would, so no child process is needed
// and the test runs on every platform.
#include <atomic>
#include <cstring>
#include <thread>

#include "board/picker.h"
#include "main/splitpoint.h"
#include "search/split.h"
#include "search_test_env.h"

namespace {

const char* const QUEEN_HANGS = "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3";  // then a7a6: Nxg5

TEST(SplitCutoff, ReportedByAnotherProcessBringsTheOwnerBackFromDeepInItsSearch) {
  is_main = 1;
  is_child = 0;
  process_index = 0;
  thread_count = 2;
  fresh_position(QUEEN_HANGS);
  make_move<BLACK>(text_move("a7a6"));
  evaluate();
  const PlyState before = *cur_state;
  const Board board_before = board;
  shared_area->total_nodes = 0;

  SplitPoint* sp = offer_split_point(0, 299, 300, 250, 0);
  ASSERT_NE(sp, nullptr);
  defer_split_move(sp, text_move("a2a3"), 60, 60, PICK_QUIET, 0);  // the owner's own: far too deep to finish
  defer_split_move(sp, text_move("f3g5"), 6, 6, PICK_QUIET, 0);    // the one process 1 wins with
  const Move win = text_move("f3g5");

  std::thread reporter([&] {
    // Once the owner is well inside its own move's search, process 1
    // reports the winning capture, as a child does after searching it.
    while (!(atomic_load(&sp->active) && (atomic_load(&sp->moves[0].status) & SPLIT_TAKEN))) std::this_thread::yield();
    while (atomic_load(&shared_area->total_nodes) < 100000) std::this_thread::yield();
    lock_split_point(*sp);
    SplitMove& e = sp->moves[1];
    e.status = SPLIT_TAKEN | SPLIT_DONE;
    e.taker = 1;
    e.score = 300;
    sp->alpha = 300;
    sp->best_move = win;
    unlock_split_point(*sp);
    send_flag(0, FLAG_CUTOFF);
  });
  const SplitOutcome r = work_split_point<WHITE>(sp);
  reporter.join();

  EXPECT_EQ(r.end, SPLIT_CUTOFF);
  EXPECT_EQ(r.move, win);
  EXPECT_EQ(r.value, 300);
  EXPECT_GE(shared_area->total_nodes, 100000u) << "the owner came back from inside its search";
  EXPECT_EQ(sp->moves[0].status, SPLIT_TAKEN) << "the owner's own search was abandoned";
  EXPECT_EQ(sp->active, 0);
  EXPECT_EQ(sp->lock, 0);
  EXPECT_EQ(own_slot().split_mask_low, 0u) << "the split points it opened below are released too";
  EXPECT_EQ(own_slot().flags & FLAG_CUTOFF, 0u);
  EXPECT_EQ(cur_state, &ply_stack[1]);
  EXPECT_EQ(std::memcmp(cur_state, &before, offsetof(PlyState, move_list)), 0);
  EXPECT_EQ(std::memcmp(&board, &board_before, sizeof board), 0);
  thread_count = 1;
}

}  // namespace

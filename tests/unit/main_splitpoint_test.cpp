// Split points: the record operations, the child's choice of work, the
// messages, the owner's two passes, and whole joins with forked children
// that share the test process's shared area and tables.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "board/picker.h"
#include "main/splitpoint.h"
#include "search/split.h"
#include "search_test_env.h"

namespace {

// Back to the state a restart leaves: every slot idle, every record free.
void reset_slots() {
  for (ProcessSlot& slot : shared_area->slots) {
    slot.state = 0;
    slot.flags = 0;
    slot.split_mask_low = slot.split_mask_high = 0;
    for (SplitPoint& sp : slot.split_points) {
      sp.active = 0;
      sp.lock = 0;
    }
  }
}

template <typename F> bool wait_until(F cond, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// A node one ply below the root: the root (black to move) plays `reply`.
void node_after(const char* fen, const char* reply) {
  fresh_position(fen);
  ASSERT_EQ(cur_state->side_to_move, BLACK);
  make_move<BLACK>(text_move(reply));
  evaluate();
  ASSERT_EQ(ply(), 1);
}

struct Entry {
  const char* move;
  int depth;  // search and full depth
};

SplitPoint& prepare(int pv, int alpha, int beta, int depth, const std::vector<Entry>& entries) {
  SplitPoint* sp = offer_split_point(pv, alpha, beta, depth, 0);
  EXPECT_NE(sp, nullptr);
  for (const Entry& e : entries) defer_split_move(sp, text_move(e.move), e.depth, e.depth, PICK_QUIET, 0);
  return *sp;
}

// What the owner does at publication, without working through the list.
void publish(SplitPoint& sp) {
  lock_split_point(sp);
  sp.active = 1;
  set_split_mask(ply());
  sp.moves[sp.move_count].move = 0;
  save_split_position(sp.snapshot);
  unlock_split_point(sp);
}

// Children forked by the running test; the fixture kills any that a failed
// assertion left behind, so that they do not keep ctest's pipe open.
std::vector<pid_t> forked;

// A forked child process running its service loop, as "vorn child" does.
pid_t fork_child(int index) {
  const pid_t pid = fork();
  if (pid > 0) forked.push_back(pid);
  if (pid == 0) {
    is_child = 1;
    is_main = 0;
    process_index = index;
    alarm(120);  // never outlive a broken test
    for (;;) split_point_service(0);
  }
  return pid;
}

// The main process goes idle and the children are told to end.
void end_children(const std::vector<pid_t>& pids) {
  atomic_exchange(&main_slot().state, 0u);
  for (size_t i = 0; i < pids.size(); i++) send_flag(int(i) + 1, FLAG_TERMINATE);
  for (pid_t pid : pids) {
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    EXPECT_TRUE(ended) << "child " << pid << " ignored the terminate flag";
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
  }
}

class SplitPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_slots();
    is_main = 1;
    is_child = 0;
    process_index = 0;
    thread_count = 2;
  }
  void TearDown() override {
    for (pid_t pid : forked) {
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    forked.clear();
    reset_slots();
    thread_count = 1;
  }
};

// ---------------------------------------------------------------- snapshots

TEST_F(SplitPointTest, SnapshotCarriesPositionLastKeysKillersAndDate) {
  struct Case {
    int keys;      // key_count when saved
    int at;        // ply of the saved node
    int load_at;   // record it is loaded into
    int own_date;  // hash_date of the loading process
  };
  const Case cases[] = {
      {10, 5, 0, 3},      // short history: every key travels
      {300, 5, 0, 40},    // long history: only the last 128 keys
      {127, 30, 30, 3},   // exactly 127: n = 127
      {50, 120, 120, 3},  // near the end of the stack: killers up to record 126 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keys " << c.keys << " at ply " << c.at);
    fresh_position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    ply_stack[c.at] = ply_stack[0];
    cur_state = &ply_stack[c.at];
    uint64_t keys[KEY_HISTORY_SIZE];
    for (int i = 0; i < c.keys; i++) keys[i] = key_history[i] = 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
    keys[c.keys] = key_history[c.keys] = cur_state->hash_key;
    key_count = c.keys;
    for (int p = 0; p < MAX_PLY; p++) {
      ply_stack[p].killers[0] = Move(1000 + p);
      ply_stack[p].killers[1] = Move(2000 + p);
    }
    hash_date = 20;
    const PlyState saved_state = *cur_state;
    const Board saved_board = board;
    SplitSnapshot& snap = own_split_point(1).snapshot;
    save_split_position(snap);

    // Another process's leftovers everywhere.
    std::memset(&board, 0, sizeof board);
    std::memset(ply_stack, 0x5A, sizeof(PlyState) * MAX_PLY);
    std::memset(key_history, 0, sizeof key_history);
    key_count = 999;
    hash_date = uint16_t(c.own_date);

    load_split_position(snap, c.load_at);
    EXPECT_EQ(cur_state, &ply_stack[c.load_at]);
    EXPECT_EQ(std::memcmp(cur_state, &saved_state, sizeof(PlyState)), 0);
    EXPECT_EQ(std::memcmp(&board, &saved_board, sizeof(Board)), 0);
    const int n = c.keys < 127 ? c.keys : 127;
    EXPECT_EQ(key_count, n);
    for (int i = 0; i <= n; i++) ASSERT_EQ(key_history[i], keys[c.keys - n + i]) << "key " << i;
    EXPECT_EQ(key_history[key_count], saved_state.hash_key);
    EXPECT_EQ(hash_date, uint16_t(c.own_date > 20 ? c.own_date : 20));
    for (int i = 0; i < SNAPSHOT_KILLER_PLIES; i++) {
      const int from = c.at + 1 + i, to = c.load_at + 1 + i;
      if (to > 126 || from > 126) {
        // Nothing is written past record 126.
        if (to < MAX_PLY) {
          EXPECT_EQ(ply_stack[to].killers[0], Move(0x5A5A)) << "record " << to;
        }
        continue;
      }
      EXPECT_EQ(ply_stack[to].killers[0], Move(1000 + from)) << "record " << to;
      EXPECT_EQ(ply_stack[to].killers[1], Move(2000 + from)) << "record " << to;
    }
  }
}

// ----------------------------------------------------------------- releases

TEST_F(SplitPointTest, ReleaseAbortsExactlyTheOthersStillSearching) {
  struct Case {
    int index;
    int active;
    bool lock_held;
  };
  const Case cases[] = {{4, 1, false}, {70, 1, true}, {9, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "split point " << c.index << " active " << c.active);
    reset_slots();
    SplitPoint& sp = own_split_point(c.index);
    clear_split_point(sp);
    struct E {
      uint8_t status, taker;
    };
    const E entries[] = {
        {SPLIT_TAKEN, 2},               // searching: aborted
        {SPLIT_TAKEN | SPLIT_DONE, 3},  // finished: left alone
        {SPLIT_TAKEN, 0},               // our own move
        {0, 0},                         // nobody took it
        {SPLIT_TAKEN, 5},               // searching: aborted
    };
    for (const E& e : entries) {
      SplitMove& m = sp.moves[sp.move_count++];
      m.move = Move(100 + sp.move_count);
      m.status = e.status;
      m.taker = e.taker;
    }
    sp.active = c.active;
    set_split_mask(c.index);
    if (c.lock_held) lock_split_point(sp);
    release_split_point(sp, c.lock_held);
    EXPECT_EQ(sp.lock, c.lock_held ? 1 : 0);
    if (c.lock_held) unlock_split_point(sp);
    EXPECT_EQ(sp.active, 0);
    EXPECT_EQ(own_slot().split_mask_low, 0u);
    EXPECT_EQ(own_slot().split_mask_high, 0u);
    for (int p = 1; p < MAX_PROCESSES; p++) {
      const bool aborted = c.active && (p == 2 || p == 5);
      EXPECT_EQ((shared_area->slots[p].flags & FLAG_ABORT) != 0, aborted) << "process " << p;
    }
  }
}

TEST_F(SplitPointTest, ReleaseFromAPlyTakesThatPlyAndDeeperBelow64) {
  for (int j : {3, 5, 9, 63, 70}) {
    SplitPoint& sp = own_split_point(j);
    clear_split_point(sp);
    sp.active = 1;
    set_split_mask(j);
  }
  release_split_points_from(5);
  for (int j : {5, 9, 63}) EXPECT_EQ(own_split_point(j).active, 0) << j;
  EXPECT_EQ(own_split_point(3).active, 1);
  EXPECT_EQ(own_split_point(70).active, 1);  // the high mask is not looked at
  EXPECT_EQ(own_slot().split_mask_low, uint64_t(1) << 3);
  EXPECT_EQ(own_slot().split_mask_high, uint64_t(1) << 6);
}

// ------------------------------------------------------- choosing the work

TEST(SplitChoice, PriorityFormula) {
  struct Case {
    int current, k, depth, singular, joined, expected;
  };
  // (current - k) * 16384 / k + 1024 * depth + 2048 * singular
  //   + 131072 * (8 + 2 when depth >= 20 + 1 when nobody joined)
  const Case cases[] = {
      {0, 1, 10, 0, 0, -16384 + 10240 + 131072 * 9},
      {2, 5, 20, 1, 2, -9830 + 20480 + 2048 + 131072 * 10},  // -49152 / 5 truncates
      {0, 3, 12, 2, 6, -16384 + 12288 + 4096 + 131072 * 8},
      {7, 8, 19, 0, 0, -2048 + 19456 + 131072 * 9},
  };
  static SplitPoint sp;
  for (const Case& c : cases) {
    sp.current = c.current;
    sp.depth = c.depth;
    sp.singular_level = c.singular;
    sp.joined = c.joined;
    EXPECT_EQ(split_priority(sp, c.k), c.expected) << "current " << c.current << " k " << c.k;
  }
}

TEST_F(SplitPointTest, ChildChoosesTheBestOpenSplitPointOfTheMainProcess) {
  ProcessSlot& main = main_slot();
  auto open = [&](int j, int depth, int moves, int taken_upto) -> SplitPoint& {
    SplitPoint& sp = main.split_points[j];
    clear_split_point(sp);
    sp.active = 1;
    sp.alpha = 0;
    sp.beta = 1;
    sp.depth = depth;
    sp.move_count = moves;
    for (int k = 0; k < moves; k++) sp.moves[k].status = k <= taken_upto ? SPLIT_TAKEN : 0;
    if (j < 64)
      main.split_mask_low |= uint64_t(1) << j;
    else
      main.split_mask_high |= uint64_t(1) << (j - 64);
    return sp;
  };
  open(2, 10, 4, 0);
  open(5, 12, 4, 0);
  open(6, 30, 4, 0).lock = 1;    // locked right now
  open(7, 30, 4, 0).alpha = 1;   // already cut off
  open(8, 30, 3, 1);             // only the last entry is free
  open(9, 30, 4, 0).active = 0;  // released
  open(70, 40, 4, 0);            // deep plies are never joined
  int k = -1;
  EXPECT_EQ(choose_split_point(main, &k), 5);
  EXPECT_EQ(k, 1);
  // An owner close to the free entry outweighs two plies of depth.
  open(2, 10, 5, 2).current = 2;
  EXPECT_EQ(choose_split_point(main, &k), 2);
  EXPECT_EQ(k, 3);
  open(3, 10, 5, 2).current = 2;  // equal to 2: the first found wins
  EXPECT_EQ(choose_split_point(main, &k), 2);
  main.split_points[2].joined = 2;  // a joined split point loses its bonus
  EXPECT_EQ(choose_split_point(main, &k), 3);
  for (int j : {2, 3, 5}) main.split_points[j].active = 0;
  EXPECT_EQ(choose_split_point(main, &k), -1);
}

// ---------------------------------------------------------------- messages

// Arms the cutoff points of split points 7 and 3 here and serves the
// messages; returns the split point it came back through (0: none).
__attribute__((noinline)) int serve_cutoff_message() {
  if (save_context(own_split_point(7).cutoff_point) != 0) return 7;
  if (save_context(own_split_point(3).cutoff_point) != 0) return 3;
  split_point_service(1);
  return 0;
}

TEST_F(SplitPointTest, CutoffMessageSendsTheOwnerBackToTheShallowestCutNode) {
  struct Case {
    int alpha, best_move, active;
    bool jumps;
  };
  const Case cases[] = {
      {40, 0x0123, 1, true},   // alpha reached beta with a move
      {29, 0x0123, 1, false},  // below beta: no cutoff
      {40, 0, 1, false},       // no move
      {40, 0x0123, 0, false},  // already released
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " active " << c.active);
    reset_slots();
    for (int j : {3, 7}) {
      SplitPoint& sp = own_split_point(j);
      clear_split_point(sp);
      sp.beta = 30;
      sp.alpha = j == 3 ? c.alpha : 40;
      sp.best_move = j == 3 ? c.best_move : 0x0456;
      sp.active = j == 3 ? c.active : 1;
      set_split_mask(j);
    }
    send_flag(0, FLAG_CUTOFF);
    // Split point 7 is always cut: it is taken when 3 does not qualify.
    EXPECT_EQ(serve_cutoff_message(), c.jumps ? 3 : 7);
    EXPECT_EQ(own_slot().flags & FLAG_CUTOFF, 0u);
    EXPECT_EQ(own_split_point(3).lock, 0);
    EXPECT_EQ(own_split_point(7).lock, 0);
  }
}

TEST_F(SplitPointTest, MainProcessPollReturnsWithoutACutoff) {
  send_flag(0, FLAG_NEW_WORK);
  split_point_service(1);
  split_point_service(0);  // the main process never waits for work
  EXPECT_EQ(own_slot().flags, FLAG_NEW_WORK);
}

// ----------------------------------------------------- the owner's passes

const char* const QUEEN_HANGS = "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3";  // then a7a6: Nxg5

TEST_F(SplitPointTest, OwnerFindsTheCutoffItselfAndStopsThere) {
  node_after(QUEEN_HANGS, "a7a6");
  const PlyState before = *cur_state;
  SplitPoint& sp = prepare(0, 299, 300, 10, {{"a2a3", 4}, {"f3g5", 4}, {"b1c3", 4}});
  const SplitOutcome r = work_split_point<WHITE>(&sp);
  EXPECT_EQ(r.end, SPLIT_CUTOFF);
  EXPECT_EQ(r.move, text_move("f3g5"));
  EXPECT_GE(r.value, 300);
  EXPECT_EQ(sp.moves[0].status, SPLIT_TAKEN | SPLIT_DONE);
  EXPECT_LT(sp.moves[0].score, 300);
  EXPECT_EQ(sp.moves[2].status, 0) << "the node was over before the last move";
  EXPECT_EQ(sp.active, 0);
  EXPECT_EQ(sp.lock, 0);
  EXPECT_EQ(own_slot().split_mask_low, 0u);
  EXPECT_EQ(cur_state, &ply_stack[1]);
  EXPECT_EQ(cur_state->hash_key, before.hash_key);
}

TEST_F(SplitPointTest, OwnerTakesOverWhatAnotherProcessLeftUnfinished) {
  node_after(QUEEN_HANGS, "a7a6");
  SplitPoint& sp = prepare(0, 1999, 2000, 10, {{"a2a3", 4}, {"h2h3", 4}, {"b1c3", 4}});
  sp.moves[1].status = SPLIT_TAKEN;  // process 1 took it and never reports
  sp.moves[1].taker = 1;
  const SplitOutcome r = work_split_point<WHITE>(&sp);
  EXPECT_EQ(r.end, SPLIT_NO_CUTOFF);
  EXPECT_EQ(r.value, 1999);
  EXPECT_EQ(r.move, 0);
  EXPECT_NE(shared_area->slots[1].flags & FLAG_ABORT, 0u);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(sp.moves[k].status, SPLIT_TAKEN | SPLIT_DONE) << k;
    EXPECT_EQ(sp.moves[k].taker, 0) << k;
    EXPECT_LT(sp.moves[k].score, 2000) << k;
  }
  EXPECT_EQ(sp.current, 2);
  EXPECT_EQ(sp.active, 0);
  EXPECT_EQ(cur_state, &ply_stack[1]);
}

TEST_F(SplitPointTest, NullWindowNodeSettledInTheTableEndsBeforeSearching) {
  node_after(QUEEN_HANGS, "a7a6");
  hash_store_upper(-50, 40);
  SplitPoint& sp = prepare(0, -1, 0, 10, {{"a2a3", 4}, {"h2h3", 4}});
  const uint64_t nodes = node_count;
  const SplitOutcome r = work_split_point<WHITE>(&sp);
  EXPECT_EQ(r.end, SPLIT_DECIDED);
  EXPECT_EQ(r.value, -50);
  EXPECT_EQ(node_count, nodes);
  EXPECT_EQ(sp.moves[0].status, SPLIT_TAKEN);
  EXPECT_EQ(sp.active, 0);
  EXPECT_EQ(sp.lock, 0);
}

TEST_F(SplitPointTest, PvSplitPointReturnsTheBestScoreAndItsMove) {
  node_after(QUEEN_HANGS, "a7a6");
  SplitPoint& sp = prepare(1, -100, 5000, 10, {{"a2a3", 4}, {"f3g5", 4}, {"b1c3", 4}, {"h2h3", 4}});
  const SplitOutcome r = work_split_point<WHITE>(&sp);
  EXPECT_EQ(r.end, SPLIT_NO_CUTOFF);
  EXPECT_EQ(r.move, text_move("f3g5"));
  EXPECT_GT(r.value, 500);
  EXPECT_EQ(sp.moves[1].score, r.value);
  for (int k : {0, 2, 3}) EXPECT_LT(sp.moves[k].score, r.value) << k;
}

TEST_F(SplitPointTest, ThreadsOneNeverPreparesASplitPoint) {
  node_after(QUEEN_HANGS, "a7a6");
  thread_count = 1;
  EXPECT_EQ(offer_split_point(0, 0, 1, 20, 0), nullptr);
  thread_count = 2;
  EXPECT_EQ(offer_split_point(0, 0, 1, 9, 0), nullptr) << "below the split depth";
  is_main = 0;
  EXPECT_EQ(offer_split_point(0, 0, 1, 20, 0), nullptr) << "children never split";
  is_main = 1;
  EXPECT_NE(offer_split_point(0, 0, 1, 10, 0), nullptr);
}

TEST_F(SplitPointTest, SearchWithOneProcessNeverTouchesTheSplitPoints) {
  for (SplitPoint& sp : own_slot().split_points) sp.move_count = 0x7777;
  thread_count = 1;
  fresh_position("r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP2BPPP/R1BQK2R w KQ - 0 7");
  search_root(16);
  for (int j = 0; j < SPLIT_POINTS; j++) ASSERT_EQ(own_split_point(j).move_count, 0x7777) << "split point " << j;
  EXPECT_EQ(own_slot().split_mask_low | own_slot().split_mask_high, 0u);
  // The same search with a second process allowed prepares split points
  // (here nobody joins them, and the owner searches every move itself).
  thread_count = 2;
  fresh_position("r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP2BPPP/R1BQK2R w KQ - 0 7");
  search_root(16);
  int prepared = 0;
  for (int j = 0; j < SPLIT_POINTS; j++) prepared += own_split_point(j).move_count != 0x7777;
  EXPECT_GT(prepared, 0);
  EXPECT_EQ(own_slot().split_mask_low | own_slot().split_mask_high, 0u) << "every published one was released";
}

// ------------------------------------------------ with forked children

TEST_F(SplitPointTest, ChildSearchesItsMoveFromTheSnapshotAsTheOwnerWould) {
  node_after(QUEEN_HANGS, "a7a6");
  SplitPoint& sp = prepare(0, 49, 50, 10, {{"a2a3", 6}, {"f3g5", 6}, {"b1c3", 6}});
  sp.moves[0].status = SPLIT_TAKEN;  // the owner works on entry 0
  publish(sp);
  atomic_exchange(&main_slot().state, 1u);
  const uint16_t date = hash_date;
  const pid_t child = fork_child(1);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(wait_until([&] { return (atomic_load(&sp.moves[1].status) & SPLIT_DONE) != 0; }, 20000));
  // The last entry is left to the owner.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sp.moves[2].status, 0);
  EXPECT_EQ(shared_area->slots[1].state, 0u);
  end_children({child});

  EXPECT_EQ(sp.moves[1].taker, 1);
  EXPECT_EQ(sp.joined, 2);
  EXPECT_EQ(sp.best_move, text_move("f3g5"));
  EXPECT_EQ(sp.alpha, sp.moves[1].score);
  EXPECT_GE(sp.moves[1].score, 50);
  EXPECT_NE(main_slot().flags & FLAG_CUTOFF, 0u) << "a result at beta tells the owner";

  // The same search here, from the same snapshot and an equally empty table
  // (the split point unpublished first, so that our own polls leave it be).
  release_split_point(sp, false);
  take_flag(FLAG_CUTOFF);
  clear_hash_tables();
  hash_date = date;
  load_split_position(sp.snapshot, 1);
  const Move m = text_move("f3g5");
  make_move<WHITE>(m);
  const int v = -scout_search<BLACK>(1 - 50, 6, child_flags(0));
  unmake_move<WHITE>(m);
  EXPECT_EQ(sp.moves[1].score, v);
}

TEST_F(SplitPointTest, MateFoundByAChildCountsFromTheRoot) {
  node_after("6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1", "g8h8");  // then Ra8 mates at ply 2
  SplitPoint& sp = prepare(0, 49, 50, 10, {{"g1f1", 6}, {"a1a8", 4}, {"g1h1", 6}});
  sp.moves[0].status = SPLIT_TAKEN;
  publish(sp);
  atomic_exchange(&main_slot().state, 1u);
  const pid_t child = fork_child(1);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(wait_until([&] { return (atomic_load(&sp.moves[1].status) & SPLIT_DONE) != 0; }, 20000));
  end_children({child});
  EXPECT_EQ(sp.moves[1].score, MATE_VALUE - 2);
}

TEST_F(SplitPointTest, AbortedChildDropsItsResult) {
  struct Case {
    const char* name;
    const char* move;  // the child's move
    int depth;         // and its depth
    bool hold_lock;    // the abort comes while the child waits to report
  };
  const Case cases[] = {{"abort while searching", "f3g5", 60, false}, {"abort before the report", "b1c3", 34, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_slots();
    node_after(QUEEN_HANGS, "a7a6");
    SplitPoint& sp = prepare(0, 49, 50, 10, {{"a2a3", 6}, {c.move, c.depth}, {"h2h3", 6}});
    sp.moves[0].status = SPLIT_TAKEN;
    publish(sp);
    atomic_exchange(&main_slot().state, 1u);
    const pid_t child = fork_child(1);
    ASSERT_GT(child, 0);
    ProcessSlot& slot = shared_area->slots[1];
    // The join bit stays set, so a short search cannot slip past this wait.
    ASSERT_TRUE(wait_until([&] { return (atomic_load(&sp.joined) & 2) != 0; }, 5000));
    if (c.hold_lock) {
      // The child finishes its search meanwhile (a few hundred milliseconds
      // on an idle machine) and waits for the lock to report.
      lock_split_point(sp);
      std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lock_split_point(sp);
    }
    // What the owner's second pass does: abort the taker, take the move over.
    send_flag(1, FLAG_ABORT);
    sp.moves[1].taker = 0;
    unlock_split_point(sp);
    EXPECT_TRUE(wait_until([&] { return atomic_load(&slot.state) == 0; }, 5000)) << "the child kept searching";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    end_children({child});
    EXPECT_EQ(sp.moves[1].status, SPLIT_TAKEN);
    EXPECT_EQ(sp.alpha, 49);
    EXPECT_EQ(sp.best_move, 0);
    EXPECT_EQ(main_slot().flags & FLAG_CUTOFF, 0u);
    EXPECT_EQ(slot.flags & FLAG_ABORT, 0u) << "the abort was consumed";
  }
}

TEST_F(SplitPointTest, CutoffByAChildBringsTheOwnerBackWithItsMove) {
  for (int children : {1, 2}) {
    SCOPED_TRACE(testing::Message() << children << " children");
    reset_slots();
    thread_count = 1 + children;
    node_after(QUEEN_HANGS, "a7a6");
    const PlyState before = *cur_state;
    const Board board_before = board;
    // The owner's own move and, with two children, the first child's move
    // are far too deep to finish; the winning capture is shallow. The
    // record's depth only weighs the choice: it keeps this split point ahead
    // of those the owner opens below it.
    std::vector<Entry> entries = {{"a2a3", 60}, {"f3g5", 6}, {"b1c3", 6}};
    if (children == 2) entries = {{"a2a3", 60}, {"h2h3", 60}, {"f3g5", 6}, {"b1c3", 6}};
    SplitPoint& sp = prepare(0, 299, 300, 250, entries);
    const int win = children == 2 ? 2 : 1;
    atomic_exchange(&main_slot().state, 1u);
    std::vector<pid_t> pids;
    for (int i = 1; i <= children; i++) pids.push_back(fork_child(i));
    const SplitOutcome r = work_split_point<WHITE>(&sp);
    EXPECT_EQ(r.end, SPLIT_CUTOFF);
    EXPECT_EQ(r.move, text_move("f3g5"));
    EXPECT_EQ(r.value, 300);
    EXPECT_EQ(sp.moves[win].taker, children);
    EXPECT_EQ(sp.moves[win].status, SPLIT_TAKEN | SPLIT_DONE);
    EXPECT_EQ(sp.moves[0].status, SPLIT_TAKEN) << "the owner's own search was abandoned";
    EXPECT_EQ(sp.active, 0);
    EXPECT_EQ(own_slot().split_mask_low, 0u) << "deeper split points of the owner are released too";
    EXPECT_EQ(cur_state, &ply_stack[1]);
    EXPECT_EQ(std::memcmp(cur_state, &before, offsetof(PlyState, move_list)), 0);
    EXPECT_EQ(std::memcmp(&board, &board_before, sizeof board), 0);
    if (children == 2) {
      // The first child, still deep in its move, is aborted.
      EXPECT_TRUE(wait_until([&] { return atomic_load(&shared_area->slots[1].state) == 0; }, 5000));
      EXPECT_EQ(sp.moves[1].status, SPLIT_TAKEN);
      EXPECT_EQ(sp.moves[1].taker, 1);
    }
    end_children(pids);
  }
}

}  // namespace

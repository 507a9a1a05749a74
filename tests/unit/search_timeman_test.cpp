// Time budget and stop rule.
#include <gtest/gtest.h>

#include "search/timeman.h"
#include "uci/uci.h"

namespace {

// Checks how clock values become a time budget and when a search must stop. The budget tests fill
// the global search_options and search_state, call set_time_budget and read back hard_time and
// soft_time. The stop tests skip that step: they write the two limits themselves and ask
// time_exceeded for a verdict. Tests put back the options they change, and later ones count on
// finding them at 0.
struct BudgetCase {
  const char* name;
  int t, inc, movestogo, movetime, movetime_given, ponder, cpu_time;
  int hard, soft;
};

// The first row works out like this: a reserve of 1000 leaves 59000, and a third of that is the
// hard limit, 19666. The soft limit is 59000 / 29 = 2034 raised by a fifth, 2440. A fixed move
// time is itself the hard limit, and the soft limit is then 100 times as large.
const BudgetCase BUDGET_CASES[] = {
    {"one minute, no increment", 60000, 0, 0, 0, 0, 0, 0, 19666, 2440},
    {"last move before the control", 60000, 1000, 1, 0, 0, 0, 0, 59000, 59000},
    {"reserve is half of a short clock", 1500, 0, 1, 0, 0, 0, 0, 750, 750},
    {"reserve of a tiny clock", 500, 0, 1, 0, 0, 0, 0, 250, 250},
    {"ponder adds a fifth to the target", 60000, 0, 0, 0, 0, 1, 0, 19666, 2928},
    {"fixed move time", 60000, 0, 0, 1000, 1, 0, 0, 1000, 100000},
    {"empty clock", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"negative clock", -300, 100, 0, 0, 0, 0, 0, 0, 0},
    {"ten moves to go", 120000, 0, 10, 0, 0, 0, 0, 39666, 15866},
    {"forty moves to go count as 29", 120000, 0, 40, 0, 0, 0, 0, 39666, 4923},
    {"CPU clock is a tenth of the real one", 60000, 0, 0, 0, 0, 0, 1, 1666, 206},
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, HardAndSoftLimits) {
  const BudgetCase& c = GetParam();
  reset_time_state();
  search_state.movetime_given = c.movetime_given;
  search_options.ponder = c.ponder;
  search_options.cpu_time = c.cpu_time;
  set_time_budget(c.t, c.inc, c.movestogo, c.movetime);
  EXPECT_EQ(search_state.hard_time, c.hard);
  EXPECT_EQ(search_state.soft_time, c.soft);
  // Left set, these globals would shift the numbers of the next test. The checks above are
  // EXPECTs, so this line runs even when they fail.
  search_options.ponder = search_options.cpu_time = 0;
}

INSTANTIATE_TEST_SUITE_P(Examples, Budget, ::testing::ValuesIn(BUDGET_CASES), [](const auto& info) {
  // googletest accepts only letters, digits and underscores in a parameter name and wants each
  // name unique, so two rows that differ only in punctuation would clash.
  std::string s = info.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

// Move Overhead comes off the clock before anything else: 61 s with 1 s of
// overhead budget like 60 s; a fixed move time is left as it is.
TEST(Budget, MoveOverheadComesOffTheClockFirst) {
  struct {
    int overhead, t, movetime, movetime_given, hard, soft;
  } cases[] = {
      {0, 60000, 0, 0, 19666, 2440},     {1000, 61000, 0, 0, 19666, 2440},
      {2000, 3000, 0, 0, 166, 20},  // 1 s left: half of it in reserve
      {5000, 3000, 0, 0, 0, 0},     // nothing left: the first poll stops
      {1000, 60000, 500, 1, 500, 50000},
  };
  for (const auto& c : cases) {
    reset_time_state();
    search_state.movetime_given = c.movetime_given;
    search_options.move_overhead = c.overhead;
    // For overhead 2000 and clock 3000, 500 is usable: 500 / 3 = 166, and 500 / 29 = 17 plus a
    // fifth is 20.
    set_time_budget(c.t, 0, 0, c.movetime);
    EXPECT_EQ(search_state.hard_time, c.hard) << c.overhead << " " << c.t;
    EXPECT_EQ(search_state.soft_time, c.soft) << c.overhead << " " << c.t;
  }
  search_options.move_overhead = 0;
}

TEST(CpuClock, SetOnceAndChargedPerSearch) {
  reset_time_state();
  search_state.movetime_given = 0;
  search_options.cpu_time = 0;
  // The internal clock gets a tenth of time and increment even with cpu_time off. If the second
  // call overwrote it, 6000 would turn into 100.
  set_time_budget(60000, 2000, 0, 0);
  EXPECT_EQ(search_state.cpu_clock_time, 6000);
  EXPECT_EQ(search_state.cpu_clock_inc, 200);
  // A second budget does not reset the internal clock.
  set_time_budget(1000, 0, 0, 0);
  EXPECT_EQ(search_state.cpu_clock_time, 6000);
  reset_time_state();
  EXPECT_EQ(search_state.cpu_clock_time, CPU_CLOCK_UNSET);
}

struct StopCase {
  const char* name;
  int unlimited, movetime, hard, soft;
  IterationFlags flags;  // score_dropped, best_changed, easy_move, best_stable, failing_low
  // inner is 1 for a poll inside the tree and 0 for one at the root.
  int elapsed, inner;
  int expected;
};

// Rows about the soft target use a hard limit of 100000, so that half of it is out of reach.
// Thresholds are tried from both sides: 60 percent of 1000 is 600, hence 599 and 601. Some rows
// set easy_move to 2 to show that an unstable or changed best move overrides it.
const StopCase STOP_CASES[] = {
    {"unlimited never stops", 1, 0, 10, 10, {0, 0, 0, 1, 0}, 1000000, 1, 0},
    {"past the hard limit inside the tree", 0, 0, 1000, 100, {0, 0, 0, 1, 0}, 1001, 1, 1},
    {"inside the tree only the hard limit counts", 0, 0, 1000, 100, {0, 0, 2, 1, 0}, 999, 1, 0},
    {"half the hard limit at the root", 0, 0, 1000, 100000, {1, 0, 0, 1, 0}, 501, 0, 1},
    {"half the hard limit does not apply to move time", 0, 1, 1000, 100000, {1, 0, 0, 1, 0}, 501, 0, 0},
    {"a dropped score keeps searching past the target", 0, 0, 100000, 1000, {1, 0, 2, 1, 0}, 5000, 0, 0},
    {"past the target", 0, 0, 100000, 1000, {0, 1, 0, 0, 1}, 1001, 0, 1},
    {"changed best move waits for the full target", 0, 0, 100000, 1000, {0, 1, 2, 1, 0}, 999, 0, 0},
    {"fail low waits for the full target", 0, 0, 100000, 1000, {0, 0, 2, 1, 1}, 999, 0, 0},
    {"unstable best move stops at 70 percent", 0, 0, 100000, 1000, {0, 0, 0, 0, 0}, 701, 0, 1},
    {"unstable best move before 70 percent", 0, 0, 100000, 1000, {0, 0, 2, 0, 0}, 699, 0, 0},
    {"stable best move stops at 60 percent", 0, 0, 100000, 1000, {0, 0, 0, 1, 0}, 601, 0, 1},
    {"stable best move before 60 percent", 0, 0, 100000, 1000, {0, 0, 0, 1, 0}, 599, 0, 0},
    {"easy move stops at 30 percent", 0, 0, 100000, 1000, {0, 0, 1, 1, 0}, 301, 0, 1},
    {"easy move before 30 percent", 0, 0, 100000, 1000, {0, 0, 1, 1, 0}, 299, 0, 0},
    {"very easy move stops at 20 percent", 0, 0, 100000, 1000, {0, 0, 2, 1, 0}, 201, 0, 1},
    {"very easy move before 20 percent", 0, 0, 100000, 1000, {0, 0, 2, 1, 0}, 199, 0, 0},
    {"zero budget stops at once", 0, 0, 0, 0, {0, 0, 0, 1, 0}, 1, 1, 1},
};

class StopRule : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRule, Decision) {
  const StopCase& c = GetParam();
  search_state.unlimited = c.unlimited;
  search_state.movetime_given = c.movetime;
  search_state.hard_time = c.hard;
  search_state.soft_time = c.soft;
  EXPECT_EQ(time_exceeded(c.flags, c.elapsed, c.inner), c.expected);
  // Back to unlimited, where the first row shows that no limit stops the search, so this row's
  // hard and soft values cannot cut a later one short.
  search_state.unlimited = 1;
  search_state.movetime_given = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, StopRule, ::testing::ValuesIn(STOP_CASES), [](const auto& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

}  // namespace

// What each "setoption" line asks for, against the current option values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/roles.h"
#include "platform/cpu.h"
#include "uci/uci.h"

namespace {

// Checks option handling in two steps: parse_setoption turns a line into a request by weighing it
// against the current global settings, and apply_option then stores that request or, while a
// search runs, holds back a restart. Both steps work on shared globals (search_options,
// search_state, thread_count, processor_count), so a test has to set the ones its result depends
// on before it parses. Hash sizes stand in megabytes on the line but come back as table entries,
// hence this factor.
constexpr int64_t MB = 65536;  // entries per megabyte
// The 32-bit build allows at most 1024 MB.
constexpr int64_t MAX_MB = sizeof(void*) == 8 ? 65536 : 1024;

// One input line with the whole request expected for it. A row that names no known option still
// expects 0 in the other three fields, because all four are compared.
struct Case {
  const char* line;
  OptionId option;
  // The value after clamping and rounding, not the number typed. For Hash it counts entries:
  // "3000x" reads as 3000, rounds down to 2048 MB and becomes 2048 * 65536, or stops at 1024 MB on
  // the 32-bit build. Switches use 0 and 1.
  int64_t value;
  // 1 where the new value needs a restart: Hash, Threads and large pages, when they differ from
  // the current setting.
  int restart;
  // 0 when the adjusted value equals the current one or no option was recognized. Ponder expects 1
  // for both true and false, so a repeated value there still counts as a change.
  int changes;
};

// Current values for every case: Hash 128 MB, 4 of 8 processes, large pages on.
const Case CASES[] = {
    {"setoption name Hash value 64", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name Hash value 128", OPTION_HASH, 128 * MB, 0, 0},
    {"setoption name Hash value 100", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name Hash value 65536", OPTION_HASH, MAX_MB* MB, 1, 1},
    {"setoption name Hash value 65537", OPTION_HASH, MAX_MB* MB, 1, 1},
    {"setoption name Hash value 99999999999999999999999", OPTION_HASH, MAX_MB* MB, 1, 1},
    {"setoption name Hash value 1024", OPTION_HASH, 1024 * MB, 1, 1},
    {"setoption name Hash value 1", OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value 0", OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value -20", OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value abc", OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value 3000x", OPTION_HASH, (MAX_MB < 2048 ? MAX_MB : 2048) * MB, 1, 1},
    {"setoption name Hash", OPTION_HASH, 1 * MB, 1, 1},  // no value reads as 0
    // Any white space between the words, and names in any case.
    {"setoption name Hash value  64", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption  name  Hash value 64", OPTION_HASH, 64 * MB, 1, 1},
    {"  setoption\tname\tHash\tvalue\t64\t", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name hash value 64", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption NAME HASH VALUE 64", OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name Threads value 4", OPTION_THREADS, 4, 0, 0},
    {"setoption name Threads value 3", OPTION_THREADS, 3, 1, 1},
    {"setoption name threads value 3", OPTION_THREADS, 3, 1, 1},
    // Within the declared maximum: the processors, at most 16.
    {"setoption name Threads value 8", OPTION_THREADS, 8, 1, 1},
    {"setoption name Threads value 9", OPTION_THREADS, 8, 1, 1},
    {"setoption name Threads value 17", OPTION_THREADS, 8, 1, 1},
    {"setoption name Threads value 0", OPTION_THREADS, 1, 1, 1},
    {"setoption name Threads value", OPTION_THREADS, 1, 1, 1},
    {"setoption name MultiPV value 3", OPTION_MULTIPV, 3, 0, 1},
    {"setoption name MultiPv value 3", OPTION_MULTIPV, 3, 0, 1},  // as Scid writes it
    {"setoption name multipv value 64", OPTION_MULTIPV, 64, 0, 1},
    {"setoption name MultiPV value 65", OPTION_MULTIPV, 64, 0, 1},
    {"setoption name MultiPV value 0", OPTION_MULTIPV, 1, 0, 1},
    {"setoption name MultiPV value -3", OPTION_MULTIPV, 1, 0, 1},
    {"setoption name Ponder value true", OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value false", OPTION_PONDER, 0, 0, 1},
    {"setoption name Ponder value t", OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value True", OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value TRUE", OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value FALSE", OPTION_PONDER, 0, 0, 1},
    {"setoption name Ponder value", OPTION_PONDER, 0, 0, 1},
    {"setoption name Clear Hash", OPTION_CLEAR_HASH, 0, 0, 1},
    {"setoption name clear hash", OPTION_CLEAR_HASH, 0, 0, 1},
    {"setoption name CPUTime value true", OPTION_CPU_TIME, 1, 0, 1},
    {"setoption name PV Hash value false", OPTION_PV_HASH, 0, 0, 1},
    {"setoption name pv hash value TRUE", OPTION_PV_HASH, 1, 0, 1},
    {"setoption name Large memory pages value false", OPTION_LARGE_PAGES, 0, 1, 1},
    {"setoption name Large Memory Pages value False", OPTION_LARGE_PAGES, 0, 1, 1},
    {"setoption name Large memory pages value true", OPTION_LARGE_PAGES, 1, 0, 0},
    {"setoption name Large memory pages value True", OPTION_LARGE_PAGES, 1, 0, 0},
    {"setoption name Large pages value false", OPTION_LARGE_PAGES, 0, 1, 1},  // the short form still counts
    {"setoption name Aspiration window value false", OPTION_ASPIRATION, 0, 0, 1},
    {"setoption name aspiration WINDOW value true", OPTION_ASPIRATION, 1, 0, 1},
    {"setoption name UCI_Chess960 value true", OPTION_CHESS960, 1, 0, 1},
    {"setoption name uci_chess960 value false", OPTION_CHESS960, 0, 0, 1},
    {"setoption name Move Overhead value 100", OPTION_MOVE_OVERHEAD, 100, 0, 1},
    {"setoption name move overhead value 6000", OPTION_MOVE_OVERHEAD, 5000, 0, 1},
    {"setoption name Move Overhead value -5", OPTION_MOVE_OVERHEAD, 0, 0, 1},
    {"setoption name Move value 100", OPTION_NONE, 0, 0, 0},  // no short form for it
    {"setoption name Nothing value 5", OPTION_NONE, 0, 0, 0},
    {"setoption name Has value 5", OPTION_NONE, 0, 0, 0},
    {"setoption name value 5", OPTION_NONE, 0, 0, 0},
    {"setoption Hash value 64", OPTION_HASH, 64 * MB, 1, 1},  // without the word name
    {"setoption", OPTION_NONE, 0, 0, 0},
    {"setoption name", OPTION_NONE, 0, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Without it a failing case would be shown as raw bytes instead of its line.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// Fixture for the table-driven cases. The plain TEST(SetOption, ...) tests below share the name
// but derive from ::testing::Test, so SetUp does not run for them and they prepare the globals
// themselves.
class SetOption : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // The rows with restart 0 for Hash 128, Threads 4 and large pages true rely on these exact
    // values; changing one here means changing the table too.
    search_options.hash_entries = 128 * MB;
    thread_count = 4;
    // With 8 processors the machine is the tighter limit, so Threads 9 and 17 both give 8. The cap
    // of 16 needs more processors and is tested separately.
    processor_count = 8;
    search_options.large_pages = 1;
  }
};

// Parses without applying, so no row can trigger a restart or alter the settings the next row is
// compared with.
TEST_P(SetOption, DecidesOptionValueAndRestart) {
  const Case& c = GetParam();
  OptionRequest r = parse_setoption(c.line);
  EXPECT_EQ(r.option, c.option);
  EXPECT_EQ(r.value, c.value);
  EXPECT_EQ(r.restart, c.restart);
  EXPECT_EQ(r.changes, c.changes);
}

// Makes one test per row, numbered by position, so a row inserted in the middle shifts the numbers
// of those after it.
INSTANTIATE_TEST_SUITE_P(Lines, SetOption, ::testing::ValuesIn(CASES));

// The declared maximum follows the processors: with 2, Threads 8 is 2.
TEST(SetOption, ThreadsStayWithinTheProcessors) {
  const int saved_threads = thread_count, saved_cpus = processor_count;
  // The result is the smallest of asked, processors and 16: 18 asked on 20 processors gives 16,
  // while 12 fits under both limits and stays 12.
  const int cases[][3] = {{2, 8, 2}, {1, 8, 1}, {20, 18, 16}, {20, 12, 12}};  // processors, asked, taken
  for (auto& c : cases) {
    processor_count = c[0];
    thread_count = 3;
    // The temporary string lives until the end of this statement, which covers the whole call.
    const OptionRequest r = parse_setoption(("setoption name Threads value " + std::to_string(c[1])).c_str());
    EXPECT_EQ(r.value, c[2]) << c[0] << " processors";
  }
  // Asking for more than the machine has when it already runs that many changes nothing.
  processor_count = 2;
  // 8 is cut to 2 first and only then compared with the current 2. Comparing the typed number
  // instead would report a change and ask for a needless restart.
  thread_count = 2;
  EXPECT_EQ(parse_setoption("setoption name Threads value 8").changes, 0);
  thread_count = saved_threads;
  processor_count = saved_cpus;
}

TEST(SetOption, ValueNeverReadPastTheLineEnd) {
  // The line sits at the very end of its allocation, so a read past the
  // string end would leave it (seen by the sanitizer build).
  for (const char* text : {"setoption name Hash", "setoption name Large", "setoption name Aspiration",
                           "setoption name PV", "setoption name MultiPV va", "setoption name UCI_Chess960 val"}) {
    std::string s(text);
    // Exactly the text plus its terminator. A std::string may keep spare room behind short text,
    // which would hide a read past the end.
    char* copy = new char[s.size() + 1];
    memcpy(copy, s.c_str(), s.size() + 1);
    OptionRequest r = parse_setoption(copy);
    // The cut-off lines must still resolve to an option: "Large" and "Aspiration" count as short
    // forms, and "va" or "val" does not spoil the name before it.
    EXPECT_NE(r.option, OPTION_NONE) << text;
    delete[] copy;
  }
}

// Pairs a line with the global it should end up in; target must point at an int setting.
struct Applied {
  const char* line;
  int* target;
  int expected;
};

TEST(SetOption, AppliedValuesAreStored) {
  const Applied cases[] = {
      {"setoption name MultiPV value 5", &search_options.multipv, 5},
      {"setoption name MultiPV value 500", &search_options.multipv, 64},
      {"setoption name Ponder value true", &search_options.ponder, 1},
      {"setoption name Ponder value false", &search_options.ponder, 0},
      {"setoption name CPUTime value true", &search_options.cpu_time, 1},
      {"setoption name PV Hash value false", &search_options.pv_hash, 0},
      {"setoption name Aspiration window value false", &search_options.aspiration, 0},
      {"setoption name Aspiration window value true", &search_options.aspiration, 1},
      {"setoption name Move Overhead value 250", &search_options.move_overhead, 250},
  };
  // Each target first gets -1, which no row expects, so a value left over from an earlier row
  // cannot pass for a stored one.
  for (const Applied& a : cases) {
    *a.target = -1;
    // The options listed here are ones that need no restart, so the call stores the value and
    // returns.
    apply_option(parse_setoption(a.line));
    EXPECT_EQ(*a.target, a.expected) << a.line;
  }
}

// Unlike an option that needs a restart, MultiPV is stored at once even while a search runs, and
// the search is told to stop as well.
TEST(SetOption, MultiPvStopsARunningSearch) {
  search_state.stop = 0;
  // Raising the flag is enough to imitate a running search; the test starts none.
  search_state.running = 1;
  apply_option(parse_setoption("setoption name MultiPV value 2"));
  EXPECT_EQ(search_state.stop, 1);
  EXPECT_EQ(search_options.multipv, 2);
  // Both flags are lowered again so that later tests do not appear to run during a search.
  search_state.stop = 0;
  search_state.running = 0;
}

// During a search a restart waits: the search is told to stop and answer,
// and the settings are not touched before the restart (the search still
// uses the tables they describe).
TEST(SetOption, RestartDuringASearchWaitsForTheAnswer) {
  // Each line below must differ from these values, or it would ask for no restart and the wait
  // would go untested.
  search_options.hash_entries = 128 * MB;
  search_options.large_pages = 1;
  thread_count = 4;
  processor_count = 8;
  const char* lines[] = {"setoption name Hash value 32", "setoption name Threads value 2",
                         "setoption name Large memory pages value false"};
  for (const char* line : lines) {
    // Cleared on each round so that every line has to raise the stop itself.
    search_state.stop = 0;
    search_state.running = 1;
    apply_option(parse_setoption(line));  // would jump to the restart if it did not wait
    EXPECT_EQ(search_state.stop, 1) << line;
    // All three settings are checked after each line, since a request for one must not disturb the
    // others either. As they stay put, the next line starts from the same values.
    EXPECT_EQ(search_options.hash_entries, 128 * MB) << line;
    EXPECT_EQ(search_options.large_pages, 1) << line;
    EXPECT_EQ(thread_count, 4) << line;
  }
  search_state.stop = 0;
  search_state.running = 0;
}

// hash_megabytes_for works in megabytes on both sides; no entry factor is involved.
TEST(HashSize, RoundsDownToPowersOfTwoWithinRange) {
  // Pairs of asked and granted size. 1023 falls to 512, anything below 1 is raised to 1, and 65535
  // gives 32768 on a 64-bit build but the 1024 limit on a 32-bit one.
  const int64_t cases[][2] = {{-5, 1},         {0, 1},           {1, 1},
                              {2, 2},          {3, 2},           {100, 64},
                              {128, 128},      {1023, 512},      {65535, MAX_MB == 65536 ? 32768 : MAX_MB},
                              {65536, MAX_MB}, {1 << 20, MAX_MB}};
  for (auto& c : cases) EXPECT_EQ(hash_megabytes_for(c[0]), c[1]) << c[0];
}

}  // namespace

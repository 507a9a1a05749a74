// What each "setoption" line asks for, against the current option values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/roles.h"
#include "uci/uci.h"

namespace {

constexpr int64_t MB = 65536;  // entries per megabyte
// The 32-bit build allows at most 1024 MB.
constexpr int64_t MAX_MB = sizeof(void*) == 8 ? 65536 : 1024;

struct Case {
  const char* line;
  int running;
  OptionId option;
  int64_t value;
  int restart;
  int changes;
};

// Current values for every case: Hash 128 MB, 4 processes, large pages on.
const Case CASES[] = {
    {"setoption name Hash value 64", 0, OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name Hash value 128", 0, OPTION_HASH, 128 * MB, 0, 0},
    {"setoption name Hash value 100", 0, OPTION_HASH, 64 * MB, 1, 1},
    {"setoption name Hash value 65536", 0, OPTION_HASH, MAX_MB * MB, 1, 1},
    {"setoption name Hash value 65537", 0, OPTION_HASH, MAX_MB * MB, 1, 1},
    {"setoption name Hash value 99999999999999999999999", 0, OPTION_HASH, MAX_MB * MB, 1, 1},
    {"setoption name Hash value 1024", 0, OPTION_HASH, 1024 * MB, 1, 1},
    {"setoption name Hash value 1", 0, OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value 0", 0, OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value -20", 0, OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value abc", 0, OPTION_HASH, 1 * MB, 1, 1},
    {"setoption name Hash value 3000x", 0, OPTION_HASH, (MAX_MB < 2048 ? MAX_MB : 2048) * MB, 1, 1},
    {"setoption name Hash value  64", 0, OPTION_HASH, 1 * MB, 1, 1},   // shifted value
    {"setoption  name  Hash value 64", 0, OPTION_HASH, 64 * MB, 1, 1},  // blanks before the name do not count
    {"setoption name Hash", 0, OPTION_HASH, 1 * MB, 1, 1},              // line ends before the value
    {"setoption name Hash value 64", 1, OPTION_NONE, 0, 0, 0},          // not while searching
    {"setoption name Threads value 4", 0, OPTION_THREADS, 4, 0, 0},
    {"setoption name Threads value 3", 0, OPTION_THREADS, 3, 1, 1},
    {"setoption name Threads value 3", 1, OPTION_THREADS, 3, 1, 1},
    {"setoption name Threads value 17", 0, OPTION_THREADS, 16, 1, 1},
    {"setoption name Threads value 0", 0, OPTION_THREADS, 1, 1, 1},
    {"setoption name Threads value", 0, OPTION_THREADS, 1, 1, 1},
    {"setoption name Threads value 2 Hash", 0, OPTION_THREADS, 2, 1, 1},  // first matching token decides
    {"setoption name MultiPV value 3", 0, OPTION_MULTIPV, 3, 0, 1},
    {"setoption name MultiPV value 64", 1, OPTION_MULTIPV, 64, 0, 1},
    {"setoption name MultiPV value 65", 0, OPTION_MULTIPV, 64, 0, 1},
    {"setoption name MultiPV value 0", 0, OPTION_MULTIPV, 1, 0, 1},
    {"setoption name MultiPV value -3", 0, OPTION_MULTIPV, 1, 0, 1},
    {"setoption name Ponder value true", 0, OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value false", 0, OPTION_PONDER, 0, 0, 1},
    {"setoption name Ponder value t", 0, OPTION_PONDER, 1, 0, 1},
    {"setoption name Ponder value True", 0, OPTION_PONDER, 0, 0, 1},
    {"setoption name Ponder value", 0, OPTION_PONDER, 0, 0, 1},
    {"setoption name Clear Hash", 0, OPTION_CLEAR_HASH, 0, 0, 1},
    {"setoption name Clear Hash", 1, OPTION_CLEAR_HASH, 0, 0, 1},
    {"setoption name CPUTime value true", 0, OPTION_CPU_TIME, 1, 0, 1},
    {"setoption name PV Hash value false", 0, OPTION_PV_HASH, 0, 0, 1},
    {"setoption name PV Hash value true", 0, OPTION_PV_HASH, 1, 0, 1},
    {"setoption name Large memory pages value false", 0, OPTION_LARGE_PAGES, 0, 1, 1},
    {"setoption name Large memory pages value false", 1, OPTION_LARGE_PAGES, 0, 1, 1},
    {"setoption name Large memory pages value true", 0, OPTION_LARGE_PAGES, 1, 0, 0},
    {"setoption name Large pages value true", 0, OPTION_LARGE_PAGES, 0, 1, 1},  // value looked for past the end
    {"setoption name Aspiration window value false", 0, OPTION_ASPIRATION, 0, 0, 1},
    {"setoption name Aspiration window value true", 0, OPTION_ASPIRATION, 1, 0, 1},
    {"setoption name UCI_Chess960 value true", 0, OPTION_CHESS960, 1, 0, 1},
    {"setoption name UCI_Chess960 value true", 1, OPTION_CHESS960, 1, 0, 1},
    {"setoption name UCI_Chess960 value false", 0, OPTION_CHESS960, 0, 0, 1},
    {"setoption name Nothing value 5", 0, OPTION_NONE, 0, 0, 0},
    {"setoption name Has value 5", 0, OPTION_NONE, 0, 0, 0},
    {"setoption Hash value 64", 0, OPTION_HASH, 64 * MB, 1, 1},  // the value is found from the name
    {"Hash value 64", 0, OPTION_NONE, 0, 0, 0},                  // the first token is never an option
    {"setoption", 0, OPTION_NONE, 0, 0, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << "\" running " << c.running; }

class SetOption : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    search_options.hash_entries = 128 * MB;
    thread_count = 4;
    search_options.large_pages = 1;
  }
};

TEST_P(SetOption, DecidesOptionValueAndRestart) {
  const Case& c = GetParam();
  OptionRequest r = parse_setoption(c.line, c.running);
  EXPECT_EQ(r.option, c.option);
  EXPECT_EQ(r.value, c.value);
  EXPECT_EQ(r.restart, c.restart);
  EXPECT_EQ(r.changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Lines, SetOption, ::testing::ValuesIn(CASES));

TEST(SetOption, ValueNeverReadPastTheLineEnd) {
  // The line sits at the very end of its allocation, so a read past the
  // string end would leave it (seen by the sanitizer build).
  for (const char* text : {"setoption name Hash", "setoption name Large", "setoption name Aspiration",
                           "setoption name PV", "setoption name MultiPV va", "setoption name UCI_Chess960 val"}) {
    std::string s(text);
    char* copy = new char[s.size() + 1];
    memcpy(copy, s.c_str(), s.size() + 1);
    OptionRequest r = parse_setoption(copy, 0);
    EXPECT_NE(r.option, OPTION_NONE) << text;
    delete[] copy;
  }
}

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
  };
  for (const Applied& a : cases) {
    *a.target = -1;
    apply_option(parse_setoption(a.line, 0));
    EXPECT_EQ(*a.target, a.expected) << a.line;
  }
}

TEST(SetOption, MultiPvStopsARunningSearch) {
  search_state.stop = 0;
  apply_option(parse_setoption("setoption name MultiPV value 2", 1));
  EXPECT_EQ(search_state.stop, 1);
  EXPECT_EQ(search_options.multipv, 2);
  search_state.stop = 0;
}

TEST(HashSize, RoundsDownToPowersOfTwoWithinRange) {
  const int64_t cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {100, 64}, {128, 128}, {1023, 512},
                              {65535, MAX_MB == 65536 ? 32768 : MAX_MB}, {65536, MAX_MB}, {1 << 20, MAX_MB}};
  for (auto& c : cases) EXPECT_EQ(hash_megabytes_for(c[0]), c[1]) << c[0];
}

}  // namespace

// The search with child processes helping (Threads 2, and 4 and 8 where
// the machine has the processors): results, legal answers, children at work during a search and idle after it, and every
// way of interrupting a parallel search leaving no child inside a split
// point and no orphan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

constexpr int SEARCH_MS = 120000;  // fixed-depth searches on a slow, shared machine

// The slot words of the engine's shared area, read from outside: a header
// of 16 bytes, then 16 process slots of equal size that begin with the
// state and flags words.
class SharedView {
 public:
  bool open(int pid) {
    const std::string path = "/dev/shm/VORN_SHARED_" + std::to_string(pid);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 16 + 16 * 8) {
      ::close(fd);
      return false;
    }
    size_ = size_t(st.st_size);
    void* p = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    base_ = static_cast<const unsigned char*>(p);
    return true;
  }
  ~SharedView() {
    if (base_) munmap(const_cast<unsigned char*>(base_), size_);
  }
  uint32_t state(int slot) const { return word(slot, 0); }
  bool all_idle(int processes) const {
    for (int i = 0; i < processes; i++)
      if (state(i) != 0) return false;
    return true;
  }
  bool some_child_busy(int processes) const {
    for (int i = 1; i < processes; i++)
      if (state(i) == 1) return true;
    return false;
  }

 private:
  uint32_t word(int slot, size_t offset) const {
    const size_t slot_size = (size_ - 16) / 16;
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(base_ + 16 + size_t(slot) * slot_size + offset),
                           __ATOMIC_ACQUIRE);
  }
  const unsigned char* base_ = nullptr;
  size_t size_ = 0;
};

std::string move_of(const std::string& bestmove_line) {
  std::istringstream ss(bestmove_line);
  std::string word, move;
  ss >> word >> move;
  return move;
}

// Every legal move of the current position, from the engine's own perft.
std::set<std::string> legal_moves(EnginePipe& e) {
  e.send("perft 1");
  std::vector<std::string> lines;
  EXPECT_TRUE(e.wait_for("Nodes searched", START_MS, &lines));
  std::set<std::string> moves;
  for (const std::string& l : lines) {
    const size_t colon = l.find(':');
    if (colon != std::string::npos && !starts_with(l, "Nodes")) moves.insert(l.substr(0, colon));
  }
  return moves;
}

// Searches to a depth; returns the bestmove line, the last line with a score in *score_line.
std::string search(EnginePipe& e, const std::string& fen, int depth, std::string* score_line = nullptr) {
  e.send("ucinewgame");
  e.send("position fen " + fen);
  e.send("go depth " + std::to_string(depth));
  std::vector<std::string> lines;
  if (!e.wait_for("bestmove", SEARCH_MS, &lines)) return "";
  if (score_line)
    for (const std::string& l : lines)
      if (l.find(" score ") != std::string::npos) *score_line = l;
  return lines.back();
}

struct Solve {
  const char* id;
  const char* fen;
  const char* best;
  int mate;  // mate in this many moves, 0 for a tactic
  int depth;
};

// Positions from the Win at Chess suite; the mate distances were checked
// with another engine.
const Solve SOLVE_CASES[] = {
    {"WAC.001", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", "g3g6", 2, 8},
    {"WAC.004", "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", "h6h7", 2, 8},
    {"WAC.005", "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", "c6c4", 2, 8},
    {"WAC.050", "k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", nullptr, 3, 10},
    {"WAC.079", "r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", nullptr, 3, 10},
    {"WAC.003", "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1", "e3g3", 0, 10},
    {"WAC.010", "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - - 0 1", "h4h7", 0, 10},
    {"WAC.030", "1r3r2/4q1kp/b1pp2p1/5p2/pPn1N3/6P1/P3PPBP/2QRR1K1 w - - 0 1", "e4d6", 0, 10},
    {"WAC.038", "4k3/p4prp/1p6/2b5/8/2Q3P1/P2R1PKP/4q3 w - - 0 1", "d2d8", 0, 10},
    {"WAC.063", "r1brnbk1/ppq2pp1/4p2p/4N3/3P4/P1PB1Q2/3B1PPP/R3R1K1 w - - 0 1", "e5f7", 0, 10},
};

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Runs with the given number of search processes. Two always run; larger
// counts only where this test has that many processors (a small CI machine
// runs just the two).
class WithProcesses : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > 2 && GetParam() > processors()) GTEST_SKIP() << "only " << processors() << " processors";
  }
};

TEST_P(WithProcesses, SolvesMatesAndTacticsWithLegalAnswers) {
  EnginePipe e;
  start_engine(e, {.threads = GetParam(), .hash_mb = 16, .wait_for_children = true});
  for (const Solve& c : SOLVE_CASES) {
    SCOPED_TRACE(c.id);
    std::string score;
    const std::string line = search(e, c.fen, c.depth, &score);
    ASSERT_FALSE(line.empty()) << "no bestmove";
    const std::string move = move_of(line);
    if (c.best) {
      EXPECT_EQ(move, c.best);
    }
    if (c.mate) {
      EXPECT_NE((score + " ").find(" score mate " + std::to_string(c.mate) + " "), std::string::npos) << score;
    }
    EXPECT_TRUE(legal_moves(e).count(move)) << move;
  }
}

TEST_P(WithProcesses, EveryAnswerIsLegalOverVariedPositions) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VORN_DATA_DIR) + "/openings.epd");
  for (std::string l; std::getline(in, l) && fens.size() < 12;)
    if (!l.empty() && l[0] != '#') fens.push_back(l);
  ASSERT_GE(fens.size(), 6u) << "data/openings.epd";
  fens.push_back("8/8/1p1k4/5ppp/PPK1p3/6P1/5PP1/8 b - - 0 1");
  fens.push_back("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EnginePipe e;
  start_engine(e, {.threads = GetParam(), .hash_mb = 16, .wait_for_children = true});
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    const std::string line = search(e, fen, 11);
    ASSERT_FALSE(line.empty()) << "no bestmove";
    EXPECT_TRUE(legal_moves(e).count(move_of(line))) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(ParallelSearch, WithProcesses, ::testing::Values(2, 4, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Threads" + std::to_string(info.param);
                         });

// A middlegame where the search opens many split points.
const char* const BUSY_FEN = "r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP2BPPP/R1BQK2R w KQ - 0 7";

enum class Interrupt { Stop, NewGame, Threads, LargePages, Quit };

class InterruptTest : public ::testing::TestWithParam<Interrupt> {};

TEST_P(InterruptTest, LeavesNoChildInsideASplitPointAndNoOrphan) {
  // Threads stops at the processor count: the restart to three needs three.
  if (GetParam() == Interrupt::Threads && processors() < 3) GTEST_SKIP() << "only " << processors() << " processors";
  EnginePipe e;
  start_engine(e, {.threads = 2, .hash_mb = 16, .wait_for_children = true});
  const int pid = e.pid();
  SharedView view;
  ASSERT_TRUE(view.open(pid));
  const std::vector<int> first_children = child_pids(pid);
  e.send("position fen " + std::string(BUSY_FEN));
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info depth 9", SEARCH_MS));
  EXPECT_TRUE(eventually([&] { return view.some_child_busy(2); }, 10000)) << "the child never joined";

  std::vector<std::string> seen;
  switch (GetParam()) {
    case Interrupt::Stop:
      e.send("stop");
      ASSERT_TRUE(e.wait_for("bestmove", START_MS, &seen));
      break;
    case Interrupt::NewGame:
      e.send("ucinewgame");
      ASSERT_TRUE(e.wait_for("bestmove", START_MS, &seen));
      break;
    case Interrupt::Threads:
    case Interrupt::LargePages:
      // Both restart the engine, the second with a new hash table; a search
      // that runs answers first.
      e.send(GetParam() == Interrupt::Threads ? "setoption name Threads value 3"
                                              : "setoption name Large memory pages value false");
      e.send("isready");
      ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
      seen.pop_back();
      EXPECT_EQ(
          std::count_if(seen.begin(), seen.end(), [](const std::string& l) { return starts_with(l, "bestmove"); }), 1);
      while (!seen.empty() && !starts_with(seen.back(), "bestmove")) seen.pop_back();
      break;
    case Interrupt::Quit:
      e.send("quit");
      EXPECT_TRUE(e.wait_exit(START_MS, nullptr));
      EXPECT_TRUE(eventually([&] { return children_of_owner(pid).empty(); }, 5000)) << "orphaned children";
      return;
  }
  if (!seen.empty() && starts_with(seen.back(), "bestmove")) {
    e.send("position fen " + std::string(BUSY_FEN));
    EXPECT_TRUE(legal_moves(e).count(move_of(seen.back()))) << seen.back();
  }
  const int processes = GetParam() == Interrupt::Threads ? 3 : 2;
  // Every process is out of its split points and stays out.
  EXPECT_TRUE(eventually([&] { return view.all_idle(processes); }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(view.all_idle(16));
  // Only our own children run, as many as asked for; the ones a restart
  // replaced are gone.
  EXPECT_TRUE(eventually([&] { return int(children_of_owner(pid).size()) == processes - 1; }, 5000));
  EXPECT_EQ(children_of_owner(pid).size(), child_pids(pid).size());
  if (GetParam() == Interrupt::Stop || GetParam() == Interrupt::NewGame) {
    EXPECT_EQ(child_pids(pid), first_children);
  }
  for (int old : first_children)
    if (GetParam() == Interrupt::Threads || GetParam() == Interrupt::LargePages) {
      EXPECT_TRUE(eventually([&] { return !process_exists(old); }, 5000)) << old;
    }
  // And the engine searches on.
  std::string score;
  const std::string line = search(e, BUSY_FEN, 9, &score);
  ASSERT_FALSE(line.empty());
  EXPECT_TRUE(legal_moves(e).count(move_of(line))) << line;
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(START_MS, nullptr));
}

std::string interrupt_name(const ::testing::TestParamInfo<Interrupt>& i) {
  static const char* const names[] = {"Stop", "NewGame", "Threads", "LargePages", "Quit"};
  return names[int(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptTest,
                         ::testing::Values(Interrupt::Stop, Interrupt::NewGame, Interrupt::Threads,
                                           Interrupt::LargePages, Interrupt::Quit),
                         interrupt_name);

TEST(ParallelSearch, IdleChildrenUseAlmostNoProcessorTime) {
  EnginePipe e;
  start_engine(e, {.threads = 2, .hash_mb = 16, .wait_for_children = true});
  const int pid = e.pid();
  e.send("position fen " + std::string(BUSY_FEN));
  e.send("go depth 8");
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS));
  const std::vector<int> kids = child_pids(pid);
  ASSERT_EQ(kids.size(), 1u);
  auto cpu_ticks = [](int p) {
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream ss(s.substr(s.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && ss >> field; i++) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long long before = cpu_ticks(kids[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const long long used = cpu_ticks(kids[0]) - before;
  const long long per_second = sysconf(_SC_CLK_TCK);
  // A spinning child would use all 2 s; sleeping in 1 ms rounds costs little.
  EXPECT_LT(used, per_second / 2) << used << " ticks in 2 s";
}

}  // namespace

// The engine's processes as the system sees them, the same for the Linux
// build and for a Windows build under wine: Threads and a restart inside a
// search give that many processes, and none outlives the main process
// however it ends.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

constexpr int REPLY_MS = 10000;
constexpr int END_MS = 5000;  // a killed group may take the system a moment to reap

// The banner is not compared: these tests run against either build.
void start_with_threads(EnginePipe& e, int threads) {
  ASSERT_TRUE(e.start());
  ASSERT_TRUE(e.wait_for("Vorn 2.3", START_MS));
  e.send("setoption name Threads value " + std::to_string(threads));
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
}

// Threads is capped at the processors the engine may use: up to four of this
// test's own (a small CI machine has two).
int processes_to_use() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::min(n, 4);
}

bool count_becomes(const EnginePipe& e, size_t n) {
  return eventually([&] { return e.processes().size() == n; }, START_MS);
}

// A search that runs until told otherwise, with every child busy.
void search_forever(EnginePipe& e) {
  e.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info depth 8", START_MS));
}

// However a parallel search's main process ends, no process of it is left:
// "quit", the end of its input, or a kill that gives it no say (on Windows
// the job object ends the children, on Linux their parent-death signal).
enum class Ending { Quit, EndOfInput, Kill };

class ProcessEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ProcessEnding, ThreadsGivesThatManyAndNoneRemain) {
  const int n = processes_to_use();
  if (n < 2) GTEST_SKIP() << "one processor: no child process";
  EnginePipe e;
  start_with_threads(e, n);
  ASSERT_TRUE(count_becomes(e, n)) << e.processes().size();
  search_forever(e);
  switch (GetParam()) {
    case Ending::Quit: e.send("quit"); break;
    case Ending::EndOfInput: e.close_input(); break;
    case Ending::Kill: e.kill_engine(SIGKILL); break;
  }
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
  EXPECT_TRUE(eventually([&] { return e.processes().empty(); }, END_MS)) << e.processes().size() << " remain";
}

std::string ending_name(const ::testing::TestParamInfo<Ending>& info) {
  switch (info.param) {
    case Ending::Quit: return "Quit";
    case Ending::EndOfInput: return "EndOfInput";
    case Ending::Kill: return "Kill";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(EngineProcesses, ProcessEnding,
                         ::testing::Values(Ending::Quit, Ending::EndOfInput, Ending::Kill), ending_name);

// Threads changed while a search runs: the search stops and answers, then
// the restart ends the old children and starts the new number.
TEST(EngineProcesses, ThreadsDuringASearchAnswersThenStartsNewChildren) {
  const int n = processes_to_use();
  if (n < 2) GTEST_SKIP() << "one processor: no child process";
  EnginePipe e;
  start_with_threads(e, n - 1);
  ASSERT_TRUE(count_becomes(e, n - 1));
  const std::vector<int> before = e.processes();
  search_forever(e);
  e.send("setoption name Threads value " + std::to_string(n));
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
  EXPECT_EQ(count_prefix(seen, "bestmove"), 1);
  ASSERT_TRUE(count_becomes(e, n)) << e.processes().size();
  // The old children were ended, not kept: the restart starts new ones.
  for (int p : before) {
    if (p == e.pid()) continue;
    EXPECT_TRUE(eventually([&] { return !process_exists(p); }, END_MS)) << p;
  }
  e.send("position startpos");
  e.send("go depth 10");
  std::vector<std::string> answer;
  ASSERT_TRUE(e.wait_for("bestmove", START_MS, &answer));
  EXPECT_NE(answer.back(), "bestmove 0000");
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
}

// Every legal move of the current position, from the engine's own perft.
std::vector<std::string> legal_moves(EnginePipe& e) {
  e.send("perft 1");
  std::vector<std::string> lines, moves;
  EXPECT_TRUE(e.wait_for("Nodes searched", REPLY_MS, &lines));
  for (const std::string& l : lines) {
    const size_t colon = l.find(':');
    if (colon != std::string::npos && !starts_with(l, "Nodes")) moves.push_back(l.substr(0, colon));
  }
  return moves;
}

TEST(EngineProcesses, FourProcessesGiveLegalAnswers) {
  if (processes_to_use() < 4) GTEST_SKIP() << "fewer than four processors: Threads stops below 4";
  const char* const fens[] = {
      "r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP2BPPP/R1BQK2R w KQ - 0 7",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/8/1p1k4/5ppp/PPK1p3/6P1/5PP1/8 b - - 0 1",
      "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
  };
  EnginePipe e;
  start_with_threads(e, 4);
  ASSERT_TRUE(count_becomes(e, 4)) << e.processes().size();
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    e.send("ucinewgame");
    e.send(std::string("position fen ") + fen);
    e.send("go depth 10");
    std::vector<std::string> lines;
    ASSERT_TRUE(e.wait_for("bestmove", 120000, &lines));
    const std::string move = lines.back().substr(9, lines.back().find(' ', 9) - 9);
    const std::vector<std::string> legal = legal_moves(e);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << lines.back();
  }
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
}

}  // namespace

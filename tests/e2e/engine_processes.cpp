// The engine's processes as the system sees them, the same for the Linux
// build and for a Windows build under wine: Threads and a restart inside a
// search give that many processes, and none outlives the main process
// however it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

constexpr int START_MS = 20000;  // start-up builds tables; wine and CI machines are slow
constexpr int REPLY_MS = 10000;
constexpr int END_MS = 5000;     // a killed group may take the system a moment to reap

void start_engine(EnginePipe& e, int threads) {
  ASSERT_TRUE(e.start());
  ASSERT_TRUE(e.wait_for("Vorn 2.3", START_MS));
  e.send("setoption name Threads value " + std::to_string(threads));
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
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

TEST(EngineProcesses, ThreadsGivesThatManyAndQuitLeavesNone) {
  EnginePipe e;
  start_engine(e, 3);
  ASSERT_TRUE(count_becomes(e, 3)) << e.processes().size();
  search_forever(e);
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
  EXPECT_TRUE(eventually([&] { return e.processes().empty(); }, END_MS)) << e.processes().size() << " remain";
}

TEST(EngineProcesses, EndOfInputDuringASearchLeavesNone) {
  EnginePipe e;
  start_engine(e, 3);
  ASSERT_TRUE(count_becomes(e, 3)) << e.processes().size();
  search_forever(e);
  e.close_input();
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
  EXPECT_TRUE(eventually([&] { return e.processes().empty(); }, END_MS)) << e.processes().size() << " remain";
}

TEST(EngineProcesses, KillingTheMainProcessEndsEveryChild) {
  EnginePipe e;
  start_engine(e, 4);
  ASSERT_TRUE(count_becomes(e, 4)) << e.processes().size();
  search_forever(e);
  e.kill_engine(SIGKILL);
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
  EXPECT_TRUE(eventually([&] { return e.processes().empty(); }, END_MS)) << e.processes().size() << " remain";
}

TEST(EngineProcesses, RestartInsideASearchDropsItAndStartsNewChildren) {
  EnginePipe e;
  start_engine(e, 2);
  ASSERT_TRUE(count_becomes(e, 2));
  const std::vector<int> before = e.processes();
  search_forever(e);
  e.send("setoption name Threads value 4");
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
  for (const std::string& line : seen) EXPECT_NE(line.rfind("bestmove", 0), 0u) << "the dropped search answered";
  ASSERT_TRUE(count_becomes(e, 4)) << e.processes().size();
  // The old children were ended, not kept: the restart starts new ones.
  for (int p : before) {
    if (p != e.pid()) EXPECT_TRUE(eventually([&] { return !process_exists(p); }, END_MS)) << p;
  }
  e.send("position startpos");
  e.send("go depth 10");
  std::vector<std::string> answer;
  ASSERT_TRUE(e.wait_for("bestmove", START_MS, &answer));
  EXPECT_NE(answer.back(), "bestmove 0000");
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
}

}  // namespace

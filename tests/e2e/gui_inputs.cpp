// What GUIs and match runners send beyond the plain script: commands in the
// middle of a search, the "go" limits of the UCI text, spelling the UCI text
// allows, and the fields GUIs read. The engine must answer each the way a GUI
// waits for: never silent where a "bestmove" is due, never one too many.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

constexpr int SEARCH_MS = 60000;

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The engines of this file run on at most two processors.
constexpr int ENGINE_CPUS = 2;

int engine_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::min(CPU_COUNT(&set), ENGINE_CPUS);
}

void start_with(EnginePipe& e, int threads = 1, const std::string& workdir = "") {
  start_engine(e, {.threads = threads, .hash_mb = 16, .workdir = workdir, .max_cpus = ENGINE_CPUS});
}

// Lines up to and including the readyok that answers an "isready" sent now.
std::vector<std::string> until_ready(EnginePipe& e, int timeout_ms = START_MS) {
  e.send("isready");
  std::vector<std::string> seen;
  EXPECT_TRUE(e.wait_for("readyok", timeout_ms, &seen)) << "no readyok";
  return seen;
}

// The FEN that "d" shows for the current position.
std::string shown_fen(EnginePipe& e) {
  e.send("d");
  for (const std::string& l : until_ready(e))
    if (starts_with(l, "Fen: ")) return l.substr(5);
  return "";
}

// The value after `word` in an info line, or -1.
long long field(const std::string& line, const std::string& word) {
  const size_t p = line.find(" " + word + " ");
  if (p == std::string::npos) return -1;
  return std::stoll(line.substr(p + word.size() + 2));
}

bool alive_and_ready(EnginePipe& e) {
  e.send("isready");
  return e.wait_for("readyok", START_MS);
}

const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// ---- commands in the middle of a search ----

// Commands that would replace the board under a running search are refused
// while it runs, "epd" among them (it used to crash the engine).
TEST(DuringSearch, BoardCommandsAreRefusedAndTheSearchGoesOn) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  FILE* f = fopen((dir.path() + "/op.epd").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\n");
  fclose(f);
  for (const char* command : {"epd 3", "perft 3", "bench", "go perft 3", "position startpos moves d2d4", "d"}) {
    EnginePipe e;
    start_with(e, 1, dir.path());
    e.send("position startpos moves e2e4");
    e.send("go infinite");
    ASSERT_TRUE(e.wait_for("info depth", START_MS)) << command;
    e.send(command);
    std::vector<std::string> seen = until_ready(e);
    for (const std::string& l : seen) {
      EXPECT_FALSE(starts_with(l, "Position ")) << command << ": " << l;
      EXPECT_FALSE(starts_with(l, "Nodes searched")) << command << ": " << l;
      EXPECT_FALSE(starts_with(l, "bestmove")) << command << ": " << l;
    }
    e.send("stop");
    std::vector<std::string> rest;
    ASSERT_TRUE(e.wait_for("bestmove", START_MS, &rest)) << command;
    // The answer is for the position of the search, not one a command set up.
    EXPECT_EQ(shown_fen(e), AFTER_E4) << command;
  }
}

// A restart (Threads, Hash, Large memory pages) or Clear Hash that arrives
// during a search ends it with its "bestmove" first: a GUI that waits for
// one must get it.
TEST(DuringSearch, OptionChangesAnswerTheSearchFirst) {
  const std::string threads = std::to_string(engine_cpus());
  const std::vector<std::string> changes = {"Hash value 32", "Large memory pages value false", "Clear Hash",
                                            "Threads value 1", "Threads value " + threads};
  for (const std::string& change : changes) {
    EnginePipe e;
    // With a child the main table is the named one, whose size shows.
    start_with(e, change == "Threads value 1" ? engine_cpus() : change == "Hash value 32" ? 2 : 1);
    e.send("position startpos moves e2e4");
    e.send("go infinite");
    ASSERT_TRUE(e.wait_for("info depth", START_MS)) << change;
    e.send("setoption name " + change);
    std::vector<std::string> seen = until_ready(e);
    EXPECT_EQ(count_prefix(seen, "bestmove"), 1) << change;
    const auto best =
        std::find_if(seen.begin(), seen.end(), [](const std::string& l) { return starts_with(l, "bestmove"); });
    if (best != seen.end()) {
      EXPECT_EQ(best->find("bestmove (none)"), std::string::npos) << change << ": " << *best;
    }
    if (change == "Hash value 32") {
      // The new size took effect once the search had answered.
      struct stat st;
      const std::string hash = "/dev/shm/VORN_HASH_" + std::to_string(e.pid());
      EXPECT_TRUE(stat(hash.c_str(), &st) == 0 && st.st_size == (32LL << 20)) << hash;
    }
    // The engine works on: a new search answers once.
    e.send("position startpos");
    e.send("go depth 4");
    std::vector<std::string> after;
    EXPECT_TRUE(e.wait_for("bestmove", SEARCH_MS, &after)) << change;
    EXPECT_TRUE(alive_and_ready(e)) << change;
  }
}

// Threads changed during a search takes effect once the answer is out.
TEST(DuringSearch, ThreadsChangeStillRestartsTheChildren) {
  if (engine_cpus() < 2) GTEST_SKIP() << "one processor";
  EnginePipe e;
  start_with(e, 1);
  e.send("position startpos");
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info depth", START_MS));
  e.send("setoption name Threads value 2");
  std::vector<std::string> seen = until_ready(e);
  EXPECT_EQ(count_prefix(seen, "bestmove"), 1);
  EXPECT_TRUE(eventually([&] { return child_pids(e.pid()).size() == 1; }, START_MS));
}

// ---- go limits of the UCI text ----

// The final "info nodes N" line before the bestmove.
long long final_nodes(const std::vector<std::string>& seen) {
  for (auto it = seen.rbegin(); it != seen.rend(); ++it)
    if (starts_with(*it, "info nodes ")) return std::stoll(it->substr(11));
  return -1;
}

TEST(GoLimits, NodesStopsTheSearchNearTheCount) {
  for (int threads : {1, engine_cpus()}) {
    EnginePipe e;
    start_with(e, threads);
    for (long long limit : {30000LL, 400000LL}) {
      e.send("position startpos moves e2e4 e7e5");
      e.send("go nodes " + std::to_string(limit));
      std::vector<std::string> seen;
      ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen)) << "no answer to go nodes " << limit;
      const long long nodes = final_nodes(seen);
      EXPECT_GE(nodes, limit) << threads;
      EXPECT_LE(nodes, limit + 40000) << threads;  // checked at the polls, all processes together
      EXPECT_EQ(seen.back().find("bestmove (none)"), std::string::npos);
    }
  }
}

TEST(GoLimits, NodesWithAClockStopsAtWhicheverComesFirst) {
  EnginePipe e;
  start_with(e);
  e.send("position startpos");
  const auto t0 = Clock::now();
  e.send("go wtime 600000 btime 600000 nodes 50000");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", 10000, &seen));
  EXPECT_LE(final_nodes(seen), 50000 + 40000);
  EXPECT_LE(ms_since(t0), 5000);
}

TEST(GoLimits, MateFindsTheMateAndStops) {
  struct Case {
    const char* fen;
    int moves;
    const char* best;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R6K w - - 0 1", 1, "a1a8"},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, "h5f7"},
      {"2k5/8/1K6/8/8/8/8/3R4 w - - 0 1", 2, nullptr},
  };
  for (const Case& c : cases) {
    EnginePipe e;
    start_with(e);
    e.send(std::string("position fen ") + c.fen);
    const auto t0 = Clock::now();
    e.send("go mate " + std::to_string(c.moves));
    std::vector<std::string> seen;
    ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen)) << c.fen;
    EXPECT_LE(ms_since(t0), 10000) << c.fen;
    if (c.best) {
      EXPECT_TRUE(starts_with(seen.back(), std::string("bestmove ") + c.best)) << seen.back();
    }
    bool mate_shown = false;
    for (const std::string& l : seen) {
      const size_t p = l.find(" score mate ");
      if (p != std::string::npos && std::stoi(l.substr(p + 12)) > 0 && std::stoi(l.substr(p + 12)) <= c.moves)
        mate_shown = true;
    }
    EXPECT_TRUE(mate_shown) << c.fen;
  }
}

// No mate within the bound: the search still ends, searched no deeper than
// the bound's plies.
TEST(GoLimits, MateWithoutAMateEndsAtItsDepth) {
  EnginePipe e;
  start_with(e);
  e.send("position startpos");
  e.send("go mate 2");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_EQ(count_prefix(seen, "info depth 5"), 0);
  EXPECT_GE(count_prefix(seen, "info depth 4"), 1);
}

TEST(GoLimits, GoPerftCountsLikePerft) {
  EnginePipe e;
  start_with(e);
  e.send("position startpos");
  e.send("go perft 3");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("Nodes searched", START_MS, &seen));
  EXPECT_EQ(seen.back(), "Nodes searched: 8902");
  EXPECT_EQ(count_prefix(seen, "bestmove"), 0);
  EXPECT_EQ(count_prefix(until_ready(e), "bestmove"), 0);
}

// Words the engine does not know leave the clock in force.
TEST(GoLimits, UnknownWordsKeepTheSearchTimed) {
  for (const char* go : {"go wtime 2000 btime 2000 frobnicate 7", "go frobnicate wtime 2000 btime 2000 winc 0 binc 0",
                         "go movetime 300 nodes", "go wtime 2000 btime 2000 mate", "go movetime 300 perft"}) {
    EnginePipe e;
    start_with(e);
    e.send("position startpos");
    const auto t0 = Clock::now();
    e.send(go);
    std::vector<std::string> seen;
    EXPECT_TRUE(e.wait_for("bestmove", 5000, &seen)) << go;
    EXPECT_LE(ms_since(t0), 2000) << go;
  }
}

// ---- stop and ponderhit without a search ----

TEST(NoSearch, StopAndPonderhitPrintNothing) {
  EnginePipe e;
  start_with(e);
  std::vector<std::string> seen;
  e.send("stop");
  e.send("ponderhit");
  seen = until_ready(e);
  EXPECT_EQ(seen.size(), 1u) << seen.front();
  e.send("position startpos");
  e.send("go depth 4");
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS));
  for (int i = 0; i < 3; i++) {
    e.send("stop");
    e.send("ponderhit");
  }
  seen = until_ready(e);
  EXPECT_EQ(seen.size(), 1u) << seen.front();
  // A stopped search answers once, and a stop after it adds nothing.
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info depth", START_MS));
  e.send("stop");
  e.send("stop");
  e.send("ponderhit");
  seen = until_ready(e);
  EXPECT_EQ(count_prefix(seen, "bestmove"), 1);
}

// ---- option names and values ----

TEST(Options, NamesAndCheckValuesIgnoreCase) {
  EnginePipe e;
  start_with(e);
  e.send("setoption name multipv value 3");
  e.send("position startpos");
  e.send("go depth 5");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_GE(count_prefix(seen, "info multipv 3 depth 5"), 1) << "MultiPv was not taken";
  e.send("setoption name MULTIPV value 1");
  e.send("go depth 5");
  seen.clear();
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_EQ(count_prefix(seen, "info multipv"), 0);
  if (engine_cpus() < 2) return;
  e.send("setoption name THREADS value 2");
  until_ready(e);
  std::vector<int> children;
  ASSERT_TRUE(eventually([&] { return (children = child_pids(e.pid())).size() == 1; }, START_MS));
  // A check value in capitals: each change restarts the engine, which gives
  // it a new child.
  for (const char* change :
       {"Large Memory Pages value false", "large memory pages value TRUE", "LARGE MEMORY PAGES value False"}) {
    e.send(std::string("setoption name ") + change);
    until_ready(e);
    std::vector<int> now;
    EXPECT_TRUE(eventually([&] { return (now = child_pids(e.pid())).size() == 1 && now != children; }, START_MS))
        << change << ": no restart";
    children = now;
  }
  // The same value again, in other letters, changes nothing.
  e.send("setoption name large memory pages value FALSE");
  until_ready(e);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(child_pids(e.pid()), children);
}

// ---- white space and command words ----

TEST(Spelling, BlanksAndTabsAroundAndBetweenWords) {
  EnginePipe e;
  start_with(e);
  e.send(std::string("  position fen ") + AFTER_E4);
  EXPECT_EQ(shown_fen(e), AFTER_E4) << "a leading blank";
  e.send("position\tstartpos   moves  e2e4 \t e7e5  ");
  EXPECT_EQ(shown_fen(e), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  for (const char* ready : {"isready ", " isready", "\tisready\t", "  isready  "}) {
    e.send(ready);
    std::string got;
    ASSERT_TRUE(e.read_line(got, START_MS)) << "no answer to [" << ready << "]";
    EXPECT_EQ(got, "readyok");
  }
  e.send(" uci ");
  ASSERT_TRUE(e.wait_for("uciok", START_MS));
  e.send("setoption  name   MultiPV   value  2 ");
  e.send("position startpos");
  e.send("\tgo   depth  4 ");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_GE(count_prefix(seen, "info multipv 2 depth 4"), 1);
  EXPECT_EQ(count_prefix(seen, "info depth 5"), 0);
}

TEST(Spelling, ACommandWordMustStandWhole) {
  EnginePipe e;
  start_with(e);
  e.send(std::string("position fen ") + AFTER_E4);
  for (const char* l : {"position2 startpos", "positionfen startpos", "gox infinite", "go2", "goinfinite",
                        "setoptionname MultiPV value 3", "stopx", "ucinewgamex", "quitx", "epdx 3", "perft2"})
    e.send(l);
  std::vector<std::string> seen = until_ready(e);
  EXPECT_EQ(seen.size(), 1u) << seen.front();
  // No search was started and the position stayed.
  EXPECT_EQ(shown_fen(e), AFTER_E4);
  e.send("go depth 3");
  seen.clear();
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_EQ(count_prefix(seen, "info multipv"), 0);
}

TEST(Spelling, AnOverlongLineIsReportedOnce) {
  EnginePipe e;
  start_with(e);
  e.send("position startpos moves" + std::string(70000, ' ') + "e2e4");
  std::vector<std::string> seen = until_ready(e);
  EXPECT_EQ(count_prefix(seen, "info string"), 1);
  e.send(std::string(200000, 'x'));
  seen = until_ready(e);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(starts_with(seen[0], "info string ")) << seen[0];
  EXPECT_TRUE(alive_and_ready(e));
}

// ---- MultiPV and timed searches ----

TEST(Options, TimedSearchLeavesMultiPvAsSet) {
  EnginePipe e;
  start_with(e);
  e.send("setoption name MultiPV value 3");
  e.send("position startpos");
  e.send("go wtime 1000 btime 1000");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", 5000, &seen));
  EXPECT_EQ(count_prefix(seen, "info multipv"), 0) << "a game move runs one line";
  e.send("position startpos moves e2e4");
  e.send("go depth 4");
  seen.clear();
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  EXPECT_GE(count_prefix(seen, "info multipv 3 depth 4"), 1) << "the analysis after it shows three";
}

// ---- Threads within its declared maximum ----

TEST(Options, ThreadsAboveTheMaximumIsClamped) {
  EnginePipe e;
  start_with(e, 1);
  const int max = engine_cpus();
  e.send("setoption name Threads value 8");
  e.send("uci");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("uciok", START_MS, &seen));
  const std::string want =
      "option name Threads type spin min 1 max " + std::to_string(max) + " default " + std::to_string(max);
  EXPECT_EQ(count_prefix(seen, want), 1) << "declared: " << [&] {
    for (const std::string& l : seen)
      if (starts_with(l, "option name Threads")) return l;
    return std::string();
  }();
  EXPECT_TRUE(eventually([&] { return int(child_pids(e.pid()).size()) == max - 1; }, START_MS));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(int(child_pids(e.pid()).size()), max - 1);
}

// ---- fields GUIs read ----

TEST(Output, TimeOnEveryNodeLineAndHashfullOnPvLines) {
  EnginePipe e;
  start_with(e);
  e.send("position startpos");
  e.send("go depth 9");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  int pv_lines = 0;
  long long last_time = 0;
  for (const std::string& l : seen) {
    if (l.find(" nodes ") == std::string::npos && !starts_with(l, "info nodes ")) continue;
    const long long t = field(l, "time");
    EXPECT_GE(t, 0) << l;
    EXPECT_GE(t, last_time) << l;
    last_time = std::max(last_time, t);
    if (l.find(" pv ") != std::string::npos) {
      pv_lines++;
      const long long full = field(l, "hashfull");
      EXPECT_GE(full, 0) << l;
      EXPECT_LE(full, 1000) << l;
    }
  }
  EXPECT_GE(pv_lines, 1);
}

TEST(Output, MultiPvLinesCarryTimeAndHashfull) {
  EnginePipe e;
  start_with(e);
  e.send("setoption name MultiPV value 2");
  e.send("position startpos");
  e.send("go depth 6");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("bestmove", SEARCH_MS, &seen));
  for (const std::string& l : seen) {
    if (!starts_with(l, "info multipv")) continue;
    EXPECT_GE(field(l, "time"), 0) << l;
    EXPECT_GE(field(l, "hashfull"), 0) << l;
  }
}

// ---- Move Overhead ----

TEST(Options, MoveOverheadIsDeclaredAndShortensTheMove) {
  EnginePipe e;
  start_with(e);
  e.send("uci");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("uciok", START_MS, &seen));
  EXPECT_EQ(count_prefix(seen, "option name Move Overhead type spin min 0 max 5000 default 0"), 1);
  // One move to go on 5.1 s: without the overhead the budget is over 4 s and
  // no stop rule ends the move before 0.8 s of the engine's own clock; with
  // 5 s of overhead the budget is 50 ms. The engine's clock, not the pipe's,
  // so a loaded machine's scheduling delays do not count.
  e.send("setoption name Move Overhead value 5000");
  e.send("position startpos");
  e.send("go wtime 5100 btime 5100 movestogo 1");
  seen.clear();
  ASSERT_TRUE(e.wait_for("bestmove", 5000, &seen));
  long long spent = -1;
  for (const std::string& l : seen)
    if (starts_with(l, "info") && l.find(" time ") != std::string::npos) spent = field(l, "time");
  ASSERT_GE(spent, 0) << "no info line gave the time";
  EXPECT_LT(spent, 800);
}

}  // namespace

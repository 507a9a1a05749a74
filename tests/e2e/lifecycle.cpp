// The engine as a GUI sees it: banner, identification, readiness, ending,
// child processes and the shared-memory names it leaves behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_pipe.h"

namespace {

// The 32-bit build allows less hash.
constexpr bool WIDE = sizeof(void*) == 8;
const std::string HASH_MAX = WIDE ? "65536" : "1024";

constexpr int REPLY_MS = 10000;

// The engines run on at most this many processors, as on a small CI
// machine: it bounds the children they start before Threads is set, and the
// Threads they accept.
constexpr int ENGINE_CPUS = 3;

int allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set) < ENGINE_CPUS ? CPU_COUNT(&set) : ENGINE_CPUS;
}

TEST(Startup, BannerIsTheFirstAndOnlyUnaskedLine) {
  EnginePipe e;
  ASSERT_TRUE(e.start(VORN_ENGINE, "", ENGINE_CPUS));
  std::string line;
  ASSERT_TRUE(e.read_line(line, START_MS));
  EXPECT_EQ(line, ENGINE_NAME);
  e.send("setoption name Threads value 1");  // a restart prints no second banner
  e.send("isready");
  ASSERT_TRUE(e.read_reply(line, START_MS));
  EXPECT_EQ(line, "readyok");
}

TEST(Uci, IdentificationBlockLineByLine) {
  EnginePipe e;
  start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
  const int max_threads = allowed_cpus() < 16 ? allowed_cpus() : 16;
  const std::vector<std::string> expected = {
      "id name " + ENGINE_NAME,
      "id author Tobermal",
      "option name Hash type spin min 1 max " + HASH_MAX + " default 128",
      "option name Ponder type check default false",
      "option name MultiPV type spin min 1 max 64 default 1",
      "option name Clear Hash type button",
      "option name Threads type spin min 1 max " + std::to_string(max_threads) + " default 2",
      "option name PV Hash type check default true",
      "option name Aspiration window type check default true",
      "option name Large memory pages type check default true",
      "option name UCI_Chess960 type check default false",
      "option name Move Overhead type spin min 0 max 5000 default 0",
      "uciok",
  };
  e.send("uci");
  for (const std::string& want : expected) {
    std::string got;
    ASSERT_TRUE(e.read_line(got, REPLY_MS)) << "missing: " << want;
    EXPECT_EQ(got, want);
  }
  // The Threads line follows the current value.
  e.send("setoption name Threads value 1");
  e.send("uci");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("uciok", START_MS, &seen));
  std::erase(seen, LARGE_PAGE_NOTICE);  // the restart made the table again
  ASSERT_EQ(seen.size(), expected.size());
  EXPECT_EQ(seen[6], "option name Threads type spin min 1 max " + std::to_string(max_threads) + " default 1");
}

TEST(Uci, UnknownAndNearMissLinesGetNoAnswer) {
  EnginePipe e;
  start_engine(e, {.threads = 1, .max_cpus = ENGINE_CPUS});
  // A command word joined to more letters is unknown; so is junk. Commands
  // without an answer (stop, ponderhit with no search) stay silent.
  const char* lines[] = {"quitx",
                         "stop ",
                         "ponderhit now",
                         "ucinewgamex",
                         "hello",
                         "",
                         "   ",
                         "\t",
                         "setoption name Nothing value 3",
                         "setoption",
                         "setoption name",
                         "setoption name Hash",
                         "setoption name Threads value",
                         "QUIT",
                         "bench2",
                         "perftx 3",
                         "isreadyx",
                         "ucix"};
  for (const char* l : lines) e.send(l);
  e.send("isready");
  std::string got;
  ASSERT_TRUE(e.read_reply(got, START_MS));  // "setoption name Hash" made a 1 MB table
  EXPECT_EQ(got, "readyok");
}

TEST(Input, OverlongLinesAreCutAndTheEngineGoesOn) {
  EnginePipe e;
  start_engine(e, {.threads = 1, .max_cpus = ENGINE_CPUS});
  e.send(std::string(200000, 'x'));
  e.send("setoption name Threads value 1" + std::string(70000, ' '));
  e.send("isready" + std::string(65536, 'y'));  // its cut start is not "isready" alone
  e.send("isready");
  // Each cut line is reported once, then the one real answer.
  std::string got;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(e.read_line(got, START_MS));
    EXPECT_TRUE(starts_with(got, "info string input line longer than 65535 characters")) << got;
  }
  ASSERT_TRUE(e.read_line(got, START_MS));
  EXPECT_EQ(got, "readyok");
  EXPECT_FALSE(e.read_line(got, 200)) << got;
}

enum class Ending { Quit, EndOfInput, Terminate };

class EndingTest : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingTest, NoChildAndNoSharedNameRemain) {
  EnginePipe e;
  start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  ASSERT_TRUE(eventually([&] { return child_pids(pid).size() == 1; }, START_MS));
  ASSERT_FALSE(shm_objects_of(pid).empty());
  const std::vector<int> children = child_pids(pid);

  switch (GetParam()) {
    case Ending::Quit: e.send("quit"); break;
    case Ending::EndOfInput: e.close_input(); break;
    case Ending::Terminate: e.kill_engine(SIGTERM); break;
  }
  int status = 0;
  // Bounded loosely: a loaded machine is slow to schedule the ending, a hang is not.
  ASSERT_TRUE(e.wait_exit(REPLY_MS, &status)) << "the engine did not end";
  if (GetParam() == Ending::Terminate) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_TRUE(shm_objects_of(pid).empty());
  for (int c : children) EXPECT_TRUE(eventually([&] { return !process_exists(c); }, REPLY_MS)) << c;
  EXPECT_TRUE(children_of_owner(pid).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest, ::testing::Values(Ending::Quit, Ending::EndOfInput, Ending::Terminate),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::Quit: return std::string("Quit");
                             case Ending::EndOfInput: return std::string("EndOfInput");
                             default: return std::string("Sigterm");
                           }
                         });

TEST(Children, ThreadsOptionSetsTheNumberOfChildProcesses) {
  if (allowed_cpus() < 3) GTEST_SKIP() << "Threads 3 needs three processors";
  EnginePipe e;
  start_engine(e, {.threads = 3, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  EXPECT_TRUE(eventually([&] { return child_pids(pid).size() == 2; }, START_MS)) << child_pids(pid).size();
  // Each child knows its owner (once it has started our executable).
  std::vector<int> owned;
  EXPECT_TRUE(eventually([&] { return (owned = children_of_owner(pid)).size() == 2; }, START_MS)) << owned.size();
  e.send("setoption name Threads value 1");
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  EXPECT_TRUE(eventually([&] { return child_pids(pid).empty(); }, 2000)) << child_pids(pid).size();
  for (int c : owned) EXPECT_FALSE(process_exists(c)) << c;
  // Repeating the current value restarts nothing: the children stay the same.
  e.send("setoption name Threads value 2");
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  ASSERT_TRUE(eventually([&] { return child_pids(pid).size() == 1; }, START_MS));
  const std::vector<int> before = child_pids(pid);
  e.send("setoption name Threads value 2");
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  EXPECT_EQ(child_pids(pid), before);
}

int affinity_count(int pid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(pid, sizeof set, &set) != 0) return -1;
  return CPU_COUNT(&set);
}

TEST(Children, RunAtLowestPriorityWithOwnerAndIndexAndTheMainIsPinned) {
  if (allowed_cpus() < 3) GTEST_SKIP() << "Threads 3 needs three processors";
  EnginePipe e;
  start_engine(e, {.threads = 3, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  ASSERT_TRUE(eventually([&] { return children_of_owner(pid).size() == 2; }, START_MS));
  std::vector<std::string> indices;
  for (int c : children_of_owner(pid)) {
    std::vector<std::string> args = process_args(c);
    ASSERT_EQ(args.size(), 4u) << c;
    indices.push_back(args[3]);
    // A child sets its priority and processor early in its start-up.
    EXPECT_TRUE(eventually([&] { return getpriority(PRIO_PROCESS, c) == 19; }, START_MS)) << c;
    const int want = allowed_cpus() > 1 ? 1 : allowed_cpus();
    EXPECT_TRUE(eventually([&] { return affinity_count(c) == want; }, START_MS)) << c << ": " << affinity_count(c);
  }
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(indices, (std::vector<std::string>{"1", "2"}));
  if (allowed_cpus() > 1) {
    EXPECT_EQ(affinity_count(pid), 1);  // several processes: the main one keeps to one processor
    e.send("setoption name Threads value 1");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", START_MS));
    EXPECT_EQ(affinity_count(pid), allowed_cpus());  // alone again: every processor
  }
}

// From one or two processes to one more, in the middle of an infinite search.
class RestartDuringSearch : public ::testing::TestWithParam<int> {};

TEST_P(RestartDuringSearch, AnswersTheSearchThenRestartsAndSearchesAgain) {
  const int before = GetParam(), after = GetParam() + 1;
  if (allowed_cpus() < after) GTEST_SKIP() << "Threads " << after << " needs as many processors";
  EnginePipe e;
  start_engine(e, {.threads = before, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  e.send("position startpos");
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info", START_MS));  // the search runs
  e.send("setoption name Threads value " + std::to_string(after));
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
  // The GUI waits for the answer: the search gives it before the restart.
  EXPECT_EQ(count_prefix(seen, "bestmove"), 1);
  EXPECT_TRUE(eventually([&] { return int(child_pids(pid).size()) == after - 1; }, START_MS));
  e.send("go depth 5");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
  e.send("quit");
  EXPECT_TRUE(e.wait_exit(REPLY_MS, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Processes, RestartDuringSearch, ::testing::Values(1, 2));

TEST(Children, QuitDuringAParallelSearchLeavesNothing) {
  EnginePipe e;
  start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  ASSERT_TRUE(eventually([&] { return child_pids(pid).size() == 1; }, START_MS));
  const std::vector<int> children = child_pids(pid);
  e.send("position startpos");
  e.send("go infinite");
  ASSERT_TRUE(e.wait_for("info", START_MS));
  e.send("quit");
  int status = 0;
  ASSERT_TRUE(e.wait_exit(REPLY_MS, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(shm_objects_of(pid).empty());
  for (int c : children) EXPECT_TRUE(eventually([&] { return !process_exists(c); }, REPLY_MS)) << c;
}

long long shm_size(const std::string& name) {
  struct stat st;
  return stat(("/dev/shm/" + name).c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

TEST(Children, HashChangeGivesNewChildrenTheNewTable) {
  EnginePipe e;
  start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
  const int pid = e.pid();
  const std::string hash = "VORN_HASH_" + std::to_string(pid);
  EXPECT_EQ(shm_size(hash), 128LL << 20);
  ASSERT_TRUE(eventually([&] { return child_pids(pid).size() == 1; }, START_MS));
  const std::vector<int> before = child_pids(pid);
  e.send("setoption name Hash value 16");
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  EXPECT_EQ(shm_size(hash), 16LL << 20);
  ASSERT_TRUE(eventually([&] { return child_pids(pid).size() == 1 && child_pids(pid) != before; }, START_MS));
  // The new child opened the new table and stays.
  const std::vector<int> after = child_pids(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(child_pids(pid), after);
  e.send("position startpos");
  e.send("go depth 5");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
}

TEST(Children, DieWithTheMainProcessAndItsNamesAreClearedLater) {
  int dead_pid = 0;
  std::vector<int> children;
  {
    EnginePipe e;
    start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
    dead_pid = e.pid();
    ASSERT_TRUE(eventually([&] { return child_pids(dead_pid).size() == 1; }, START_MS));
    children = child_pids(dead_pid);
    e.kill_engine(SIGKILL);
    ASSERT_TRUE(e.wait_exit(REPLY_MS, nullptr));
    for (int c : children) EXPECT_TRUE(eventually([&] { return !process_exists(c); }, REPLY_MS)) << c;
    EXPECT_TRUE(children_of_owner(dead_pid).empty());
  }
  // A killed engine could not remove its names; the next one to start does
  // (an engine of a test running beside this one may have done it already).
  EnginePipe next;
  start_engine(next, {.threads = 1, .max_cpus = ENGINE_CPUS});
  EXPECT_TRUE(shm_objects_of(dead_pid).empty());
  EXPECT_FALSE(shm_objects_of(next.pid()).empty());
}

std::string file_text(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}

// Children that cannot be started (here: our executable loses its execute
// permission, so the exec in the new process fails) are reported on standard
// error, never on the GUI's output; the engine searches without them, and
// starts them again once it can.
TEST(Children, ThoseThatCannotStartAreReportedAndTheEngineGoesOn) {
  if (allowed_cpus() < 2) GTEST_SKIP() << "one processor: no children";
  char dir[] = "/tmp/vorn_noexec.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string exe = std::string(dir) + "/vorn", err = std::string(dir) + "/stderr";
  ASSERT_EQ(system(("cp '" VORN_ENGINE "' '" + exe + "'").c_str()), 0);
  ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
  {
    EnginePipe e;
    e.set_stderr_file(err);
    start_engine(e, {.threads = 1, .max_cpus = ENGINE_CPUS, .exe = exe});
    const int pid = e.pid();
    ASSERT_EQ(chmod(exe.c_str(), 0600), 0);
    e.send("setoption name Threads value 2");
    e.send("isready");
    std::vector<std::string> seen;
    ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
    for (const std::string& l : seen) EXPECT_EQ(l.find("Error"), std::string::npos) << l;
    EXPECT_EQ(file_text(err), "Error " + std::to_string(EACCES) + "\n");
    EXPECT_TRUE(eventually([&] { return children_of_owner(pid).empty() && child_pids(pid).empty(); }, START_MS));
    e.send("position startpos");
    e.send("go depth 8");
    EXPECT_TRUE(e.wait_for("bestmove", START_MS));
    // Runnable again: the next restart has its children.
    ASSERT_EQ(chmod(exe.c_str(), 0700), 0);
    e.send("setoption name Threads value 1");
    e.send("setoption name Threads value 2");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", START_MS));
    EXPECT_TRUE(eventually([&] { return children_of_owner(pid).size() == 1; }, START_MS));
    e.send("go depth 8");
    EXPECT_TRUE(e.wait_for("bestmove", START_MS));
    e.send("quit");
    int status = 0;
    EXPECT_TRUE(e.wait_exit(REPLY_MS, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  unlink(exe.c_str());
  unlink(err.c_str());
  rmdir(dir);
}

// A new game after a search empties a large table without writing it: writing
// zeros over 4 GB took seconds before "readyok" (the GUI waits for it before
// its next game). The time itself is for bench/newgame_cost.sh to measure; the
// test checks what makes it short, that the cleared table holds no pages.
TEST(Children, NewGameWithALargeHashHandsItsPagesBack) {
  const std::string mb = WIDE ? "4096" : "1024";
  EnginePipe e;
  start_engine(e, {.threads = 2, .max_cpus = ENGINE_CPUS});
  e.send("setoption name Hash value " + mb);
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.wait_for("readyok", START_MS, &seen));
  for (const std::string& l : seen)
    if (l.find("cannot be allocated") != std::string::npos) GTEST_SKIP() << "no room for the table: " << l;
  const std::string hash = "/dev/shm/VORN_HASH_" + std::to_string(e.pid());
  const auto held = [&] {
    struct stat st;
    return stat(hash.c_str(), &st) == 0 ? (long long)st.st_blocks * 512 : -1;
  };
  const long long size = (long long)std::stoi(mb) << 20;
  // Both rounds count: the first clear, over pages no search had touched,
  // was the slow one.
  for (int round = 0; round < 2; round++) {
    e.send("position startpos moves e2e4 e7e5");
    e.send("go depth 9");
    ASSERT_TRUE(e.wait_for("bestmove", START_MS));
    EXPECT_GT(held(), 0) << "the search wrote no page of " << hash;
    e.send("ucinewgame");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", START_MS));
    const long long after = held();
    EXPECT_GE(after, 0) << hash;
    EXPECT_LT(after, size / 64) << "round " << round << ": " << after << " of " << size << " bytes still held";
  }
  // The emptied table serves the next search as before.
  e.send("position startpos");
  e.send("go depth 9");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
}

// One process alone may keep its main table private (for huge pages); when
// children come they open it by name, so the named table must exist then,
// at its size and with what the search wrote.
TEST(Children, ThreadsChangeGivesChildrenTheTableWithItsContents) {
  EnginePipe e;
  start_engine(e, {.threads = 1, .hash_mb = 16, .max_cpus = ENGINE_CPUS});
  e.send("position startpos moves e2e4 e7e5");
  e.send("go depth 9");
  ASSERT_TRUE(e.wait_for("bestmove", START_MS));
  e.send("setoption name Threads value 2");
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  const std::string hash = "/dev/shm/VORN_HASH_" + std::to_string(e.pid());
  struct stat st;
  ASSERT_EQ(stat(hash.c_str(), &st), 0) << hash;
  EXPECT_EQ(st.st_size, 16LL << 20);
  EXPECT_GT((long long)st.st_blocks * 512, 1LL << 20) << "the table came without its contents";
  EXPECT_TRUE(eventually([&] { return child_pids(e.pid()).size() == 1; }, START_MS));
  e.send("go depth 9");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
  // And back to one process: the engine searches on, whichever table it took.
  e.send("setoption name Threads value 1");
  e.send("go depth 9");
  EXPECT_TRUE(e.wait_for("bestmove", START_MS));
}

// Resident kilobytes of the process's private anonymous mapping of exactly
// size_kb (the largest, if several), or -1 when it has none.
long long private_table_rss_kb(int pid, long long size_kb) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/smaps").c_str(), "r");
  if (!f) return -1;
  char line[512];
  long long best = -1, size = 0;
  bool anonymous = false;
  while (fgets(line, sizeof line, f)) {
    unsigned long long lo, hi;
    char path[256] = "";
    if (sscanf(line, "%llx-%llx %*s %*s %*s %*s %255s", &lo, &hi, path) >= 2 && strchr(line, '-') < strchr(line, ' ')) {
      size = (long long)(hi - lo) >> 10;
      anonymous = path[0] == 0;
      continue;
    }
    long long kb;
    if (anonymous && size == size_kb && sscanf(line, "Rss: %lld kB", &kb) == 1) best = std::max(best, kb);
  }
  fclose(f);
  return best;
}

// One process alone takes a private table when that brings huge pages. The
// system hands over its pages at the first write to each, 2 MB of zeroing
// at a time, which the first search would pay: the engine fetches them
// while it waits for input (and for a moment before it answers "isready"),
// and keeps them over a new game.
TEST(Hash, PrivateTablePagesAreFetchedBeforeTheSearch) {
  EnginePipe e;
  start_engine(e, {.threads = 1, .hash_mb = 16, .max_cpus = ENGINE_CPUS});
  const long long small_kb = 16 << 10, large_kb = 64 << 10;
  if (private_table_rss_kb(e.pid(), small_kb) < 0) GTEST_SKIP() << "no private table here (no huge pages)";
  EXPECT_TRUE(eventually([&] { return private_table_rss_kb(e.pid(), small_kb) == small_kb; }, START_MS))
      << private_table_rss_kb(e.pid(), small_kb) << " kB resident";
  // No "isready" now: the idle engine does it by itself.
  e.send("setoption name Hash value 64");
  EXPECT_TRUE(eventually([&] { return private_table_rss_kb(e.pid(), large_kb) == large_kb; }, START_MS))
      << private_table_rss_kb(e.pid(), large_kb) << " kB resident";
  for (int round = 0; round < 2; round++) {
    e.send("position startpos moves e2e4 e7e5");
    e.send("go depth 8");
    ASSERT_TRUE(e.wait_for("bestmove", START_MS));
    e.send("ucinewgame");
    e.send("isready");
    ASSERT_TRUE(e.wait_for("readyok", START_MS));
    EXPECT_EQ(private_table_rss_kb(e.pid(), large_kb), large_kb) << "round " << round;
  }
}

// Shared memory gets its pages only when written. With a small /dev/shm
// (64 MB, as in many containers) the hash table must be sized so that every
// region fits once it is fully written; a "ucinewgame" after a search writes
// both tables whole. The engine runs in a mount namespace of its own with such
// a /dev/shm; the test is skipped where namespaces cannot be made.
TEST(SharedMemory, SmallShmGetsASmallerTableAndNoFaultLater) {
  if (system("unshare -m sh -c 'mount -t tmpfs -o size=64m tmpfs /dev/shm' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace here";
  char dir[] = "/tmp/vorn_smallshm.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string script = std::string(dir) + "/engine";
  {
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f,
            "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs -o size=64m tmpfs /dev/shm || exit 97; exec \"$0\"' %s\n",
            VORN_ENGINE);
    fclose(f);
    chmod(script.c_str(), 0700);
  }
  {
    EnginePipe e;
    ASSERT_TRUE(e.start(script, "", ENGINE_CPUS));
    std::vector<std::string> seen;
    ASSERT_TRUE(e.wait_for(ENGINE_NAME, START_MS, &seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(starts_with(seen[0], "info string Hash of 128 MB cannot be allocated, using ")) << seen[0];
    e.send("setoption name Threads value " + std::to_string(allowed_cpus()));
    // The second new game clears tables the first search wrote.
    for (const char* position : {"position startpos", "position startpos moves e2e4"}) {
      e.send("ucinewgame");
      e.send("isready");
      ASSERT_TRUE(e.wait_for("readyok", START_MS));
      e.send(position);
      e.send("go depth 12");
      ASSERT_TRUE(e.wait_for("bestmove", START_MS));
    }
    e.send("quit");
    int status = 0;
    ASSERT_TRUE(e.wait_exit(REPLY_MS, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  unlink(script.c_str());
  rmdir(dir);
}

}  // namespace

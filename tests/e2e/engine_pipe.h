// Drives an engine process over pipes for end-to-end tests.
#pragma once

#include <string>
#include <vector>

class EnginePipe {
 public:
  EnginePipe() = default;
  ~EnginePipe();  // kills the engine if it still runs
  EnginePipe(const EnginePipe&) = delete;
  EnginePipe& operator=(const EnginePipe&) = delete;

  // Starts the engine (VORN_ENGINE by default) in the given working directory.
  // With max_cpus > 0 the engine may run only on max_cpus processors of the
  // test's own set (as with taskset), which also bounds its default number of
  // child processes. The environment variable VORN_ENGINE_COMMAND, when set,
  // replaces VORN_ENGINE with a command of blank-separated words, such as
  // "wine /path/build-win/vorn.exe".
  bool start(const std::string& path = VORN_ENGINE, const std::string& workdir = "", int max_cpus = 0);
  // Before start: the engine's standard error goes to this file.
  void set_stderr_file(const std::string& path) { stderr_path_ = path; }
  void send(const std::string& line);  // a line feed is added
  void close_input();

  // Next line of output without its line feed; false on time-out or end of output.
  bool read_line(std::string& line, int timeout_ms);
  // The same, passing over LARGE_PAGE_NOTICE: a table made again (Hash,
  // Threads, Large memory pages) may announce its large pages at any change.
  bool read_reply(std::string& line, int timeout_ms);
  // Reads until a line starting with prefix; the lines read (that one
  // included) are appended to seen when given.
  bool wait_for(const std::string& prefix, int timeout_ms, std::vector<std::string>* seen = nullptr);
  // Lines that arrive within the time (all of them, until quiet or ended).
  std::vector<std::string> drain(int timeout_ms);

  // Waits for the engine to end; true with its wait status, false on time-out.
  bool wait_exit(int timeout_ms, int* status);
  void kill_engine(int sig);

  int pid() const { return pid_; }
  // Every live process of this engine, the main one and its children: they
  // carry the engine's own tag in their environment, which the children
  // inherit from the main process on Linux and under wine alike, and their
  // command line names the engine or starts with "child".
  std::vector<int> processes() const;

 private:
  int pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  bool exited_ = false;
  std::string pending_;
  std::string stderr_path_;
  std::string tag_;  // "VORN_TEST_TAG=<test pid>.<engine number>"
};

// True when VORN_ENGINE_COMMAND replaces the engine (a Windows build under
// wine): its processes are not Linux children of the started one, it has no
// /dev/shm names and its process ids are not Linux ones.
bool engine_is_replaced();

// Pids of the processes whose parent is pid (from /proc).
std::vector<int> child_pids(int pid);
// The command-line arguments of a process (from /proc).
std::vector<std::string> process_args(int pid);
// Pids of processes whose command line is "<exe> child <owner> ..." (from /proc).
std::vector<int> children_of_owner(int owner);
// Names in /dev/shm that end in "_<pid>" and start with "VORN_".
std::vector<std::string> shm_objects_of(int pid);
bool process_exists(int pid);
// Polls cond every few milliseconds until it holds or the time is up.
template <typename F> bool eventually(F cond, int timeout_ms);

#include <chrono>
#include <thread>
template <typename F> bool eventually(F cond, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The engine's banner: the 32-bit build names itself without " x64".
inline const std::string ENGINE_NAME = sizeof(void*) == 8 ? "Vorn 2.3 x64" : "Vorn 2.3";
// Printed when a new main table got large pages.
inline const std::string LARGE_PAGE_NOTICE = "Large page hash";

// Start-up builds the tables; CI machines are slow.
constexpr int START_MS = 20000;

// How start_engine starts an engine.
struct EngineStart {
  int threads = 1;
  int hash_mb = 0;                 // 0: the default size
  std::string workdir = "";        // "": the test's own
  int max_cpus = 0;                // see EnginePipe::start
  bool wait_for_children = false;  // until threads - 1 child processes run
  std::string exe = VORN_ENGINE;   // the engine binary
};

// Starts the engine, checks its banner, sets Threads (and Hash) and waits
// for "readyok". A failed step fails the calling test (check HasFatalFailure).
void start_engine(EnginePipe& e, const EngineStart& how = {});

// A fresh folder under /tmp for an engine's working directory (the "epd"
// command reads op.epd there); removed with its op.epd at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Lines the engine printed, by their first words.
bool starts_with(const std::string& s, const std::string& prefix);
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix);
// The first line that starts with prefix, "" when none does.
std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix);

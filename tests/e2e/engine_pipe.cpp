/*
 * Runs the engine as a child process with its standard input and output on pipes, and finds its
 * processes through /proc so that tests can check what is left of them. A test starts an engine,
 * sends lines and waits for replies against a deadline; bytes read past a line stay in pending_
 * for the next read. Each engine gets a unique tag in its environment, which the processes it
 * starts normally inherit, so they can be found without relying on parentage. A successful
 * wait_exit reaps the process and sets exited_, after which no signal is sent to that pid.
 */
#include "engine_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Steady time, so a change of the system clock cannot stretch or cut a deadline.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The words of the command that runs path: VORN_ENGINE_COMMAND in place of
// the built engine when it is set.
std::vector<std::string> command_for(const std::string& path) {
  const char* replaced = getenv("VORN_ENGINE_COMMAND");
  // Only the built engine is replaced; another path runs as given. The replacement is split at
  // white space without quoting, so no word of it can contain a blank.
  if (path != VORN_ENGINE || replaced == nullptr || *replaced == 0) return {path};
  std::vector<std::string> words;
  std::istringstream in(replaced);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Together with the test's own pid this makes the tag unique, also among test processes running
// side by side.
int engines_started = 0;

// The tag of each engine started here, by the pid of its main process.
std::vector<std::pair<int, std::string>> tags_by_pid;

std::vector<int> tagged_processes(const std::string& tag);

// Under VORN_ENGINE_COMMAND the children are no Linux children of the main
// process and their command line names the owner by its Windows id: they
// are found by the tag of the engine whose main process is pid.
bool tagged_children(int pid, std::vector<int>* children) {
  // False tells the caller to do its own /proc search; true means the list is final, even when
  // empty.
  if (!engine_is_replaced()) return false;
  children->clear();
  for (const auto& [main, tag] : tags_by_pid) {
    if (main != pid) continue;
    for (int p : tagged_processes(tag))
      if (p != pid) children->push_back(p);
  }
  return true;
}
}  // namespace

bool engine_is_replaced() {
  const char* replaced = getenv("VORN_ENGINE_COMMAND");
  return replaced != nullptr && *replaced != 0;
}

EnginePipe::~EnginePipe() {
  // Once wait_exit has reaped the process, its pid may belong to another one, so neither the kill
  // nor the wait may run.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
}

bool EnginePipe::start(const std::string& path, const std::string& workdir, int max_cpus) {
  int in[2], out[2];
  if (pipe(in) != 0) return false;
  if (pipe(out) != 0) return false;
  const std::vector<std::string> words = command_for(path);
  // Set before the fork, so the parent's records and the child's environment hold the same tag.
  tag_ = "VORN_TEST_TAG=" + std::to_string(getpid()) + "." + std::to_string(++engines_started);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    // The child must not keep the write end of its own input, or it would never see the end of
    // input when the test closes its side.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (!stderr_path_.empty()) {
      const int fd = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit ends the forked copy without running the test's exit handlers or flushing its copied
      // output buffers a second time.
      if (fd < 0) _exit(126);
      dup2(fd, 2);
      close(fd);
    }
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
    if (max_cpus > 0) {
      // Consecutive processors of our set, starting at one chosen by pid, so
      // that engines of tests running side by side do not all pile onto the
      // first processors (an engine keeps its main process on its first one).
      cpu_set_t all, some;
      CPU_ZERO(&some);
      if (sched_getaffinity(0, sizeof all, &all) == 0) {
        int cpus[CPU_SETSIZE], n = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
          if (CPU_ISSET(cpu, &all)) cpus[n++] = cpu;
        // With processors 0 to 7, pid 1003 and max_cpus 2, first is 1003 % 8 = 3 and processors 3
        // and 4 are used; starting at 7, the choice wraps round to 7 and 0.
        int first = n > 0 ? int(getpid()) % n : 0;
        for (int i = 0; i < max_cpus && i < n; i++) CPU_SET(cpus[(first + i) % n], &some);
        if (n > 0) sched_setaffinity(0, sizeof some, &some);
      }
    }
    // putenv keeps the pointer instead of copying, so tag_ must stay unchanged until execvp.
    putenv(const_cast<char*>(tag_.c_str()));
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. The parent's start still returns true; the failure shows as
    // the end of output and exit code 127.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, reading would never report the end of the engine's
  // output.
  close(out[1]);
  tags_by_pid.emplace_back(pid_, tag_);
  to_engine_ = in[1];
  from_engine_ = out[0];
  signal(SIGPIPE, SIG_IGN);  // an engine that ended must not end the test
  return true;
}

void EnginePipe::send(const std::string& line) {
  std::string s = line + "\n";
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0 && to_engine_ >= 0) {
    // A pipe may take only part of the text, so the rest is sent in further rounds. An engine that
    // has ended makes write fail, and the line is dropped silently.
    ssize_t n = write(to_engine_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

void EnginePipe::close_input() {
  if (to_engine_ >= 0) close(to_engine_);
  // Makes later sends do nothing and keeps the destructor from closing the descriptor twice.
  to_engine_ = -1;
}

bool EnginePipe::read_reply(std::string& line, int timeout_ms) {
  // One deadline covers the skipped notices and the reply together, so notices do not extend the
  // wait.
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (!read_line(line, int(deadline - now_ms() > 0 ? deadline - now_ms() : 0))) return false;
    if (line != LARGE_PAGE_NOTICE) return true;
  }
}

bool EnginePipe::read_line(std::string& line, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Buffered text is looked at before the deadline, so a complete line is returned even with a
    // timeout of 0.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      // A Windows build writes its lines in text mode, ending in "\r\n".
      line = pending_.substr(0, nl > 0 && pending_[nl - 1] == '\r' ? nl - 1 : nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (from_engine_ < 0) return false;
    long long left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{from_engine_, POLLIN, 0};
    int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = read(from_engine_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(from_engine_);
      // The next round finds no newline and returns false; an unfinished last line stays in
      // pending_ and is not returned.
      from_engine_ = -1;
      continue;
    }
    pending_.append(buf, size_t(n));
  }
}

bool EnginePipe::wait_for(const std::string& prefix, int timeout_ms, std::vector<std::string>* seen) {
  long long deadline = now_ms() + timeout_ms;
  std::string line;
  for (;;) {
    long long left = deadline - now_ms();
    if (left <= 0 || !read_line(line, int(left))) return false;
    // Recorded before the test of the prefix, so on success the matching line is the last element
    // of seen.
    if (seen) seen->push_back(line);
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
}

// The timeout applies to each line anew: reading ends at the first silence of that length or at
// the end of output, so the total can be longer.
std::vector<std::string> EnginePipe::drain(int timeout_ms) {
  std::vector<std::string> lines;
  std::string line;
  while (read_line(line, timeout_ms)) lines.push_back(line);
  return lines;
}

bool EnginePipe::wait_exit(int timeout_ms, int* status) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int st = 0;
    // WNOHANG returns 0 while the engine runs, so the loop can watch the deadline. The status is
    // in waitpid's raw form, to be read with WIFEXITED and its kin.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      if (status) *status = st;
      return true;
    }
    if (r < 0 || now_ms() >= deadline) return false;
    usleep(2000);
  }
}

void EnginePipe::kill_engine(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

static std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

static std::vector<int> all_pids() {
  std::vector<int> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    // The whole name must be a number, which leaves out entries such as "self" and "meminfo".
    if (pid > 0 && end && *end == 0) pids.push_back(int(pid));
  }
  closedir(d);
  return pids;
}

std::vector<int> child_pids(int pid) {
  std::vector<int> result;
  if (tagged_children(pid, &result)) return result;
  for (int p : all_pids()) {
    std::string stat = read_file("/proc/" + std::to_string(p) + "/stat");
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is sought: in "12 (a) b) S 7" the state is S and the parent 7.
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    // A zombie has ended and only waits to be reaped, so it does not count as a child.
    if (ppid == pid && state != 'Z') result.push_back(p);
  }
  return result;
}

std::vector<std::string> process_args(int pid) {
  std::string cmd = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < cmd.size(); i++) {
    // Each argument in cmdline ends with a zero byte, so empty arguments are kept in their places.
    if (cmd[i] == 0) {
      args.push_back(cmd.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

std::vector<int> children_of_owner(int owner) {
  std::vector<int> result;
  if (tagged_children(owner, &result)) return result;
  for (int p : all_pids()) {
    std::vector<std::string> args = process_args(p);
    // Matching the owner's pid in the arguments also finds children whose parent has died, which
    // child_pids misses because they have been given a new parent.
    if (args.size() >= 3 && args[1] == "child" && args[2] == std::to_string(owner)) result.push_back(p);
  }
  return result;
}

std::vector<std::string> shm_objects_of(int pid) {
  std::vector<std::string> names;
  // The underscore keeps pids apart: for pid 42 a name ending in "_42" matches, but one ending in
  // "_142" does not.
  std::string suffix = "_" + std::to_string(pid);
  DIR* d = opendir("/dev/shm");
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.rfind("VORN_", 0) == 0 && n.size() > suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(n);
  }
  closedir(d);
  return names;
}

bool process_exists(int pid) {
  // Signal 0 only asks whether the pid exists. A refusal for lack of rights still means it does,
  // so only ESRCH settles the matter here.
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && stat.size() > close_paren + 2 && stat[close_paren + 2] != 'Z';
}

void start_engine(EnginePipe& e, const EngineStart& how) {
  // A failed ASSERT leaves only this function, so a caller that depends on the engine has to check
  // for the failure itself.
  ASSERT_TRUE(e.start(how.exe, how.workdir, how.max_cpus));
  std::string banner;
  ASSERT_TRUE(e.read_line(banner, START_MS));
  EXPECT_EQ(banner, ENGINE_NAME);
  e.send("setoption name Threads value " + std::to_string(how.threads));
  if (how.hash_mb > 0) e.send("setoption name Hash value " + std::to_string(how.hash_mb));
  e.send("isready");
  ASSERT_TRUE(e.wait_for("readyok", START_MS));
  if (how.wait_for_children) {
    // The main process counts as one of the threads: with 4 threads, 3 children are expected.
    ASSERT_TRUE(eventually([&] { return int(child_pids(e.pid()).size()) == how.threads - 1; }, START_MS));
  }
}

std::vector<int> EnginePipe::processes() const { return tagged_processes(tag_); }

namespace {
std::vector<int> tagged_processes(const std::string& tag) {
  std::vector<int> result;
  if (tag.empty()) return result;
  for (int p : all_pids()) {
    const std::string env = read_file("/proc/" + std::to_string(p) + "/environ");
    bool tagged = false;
    for (size_t start = 0; start < env.size() && !tagged;) {
      size_t end = env.find('\0', start);
      if (end == std::string::npos) end = env.size();
      // The whole entry is compared, so a tag ending in ".1" does not match one ending in ".10".
      tagged = env.compare(start, end - start, tag) == 0;
      start = end + 1;
    }
    if (!tagged || !process_exists(p)) continue;
    // Under wine the tag also reaches the helpers a session starts (the
    // wine server, services, console hosts): only the engine's own count, the
    // main process by its file name and the children by their first argument.
    std::string cmd = read_file("/proc/" + std::to_string(p) + "/cmdline");
    for (char& c : cmd)
      if (c == 0) c = ' ';
    const size_t first = cmd.find_first_not_of(' ');
    if (cmd.find("vorn") != std::string::npos || (first != std::string::npos && cmd.compare(first, 6, "child ") == 0))
      result.push_back(p);
  }
  return result;
}
}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/vorn_test_XXXXXX";
  // mkdtemp writes the chosen name into tmpl; an empty path marks failure and makes the destructor
  // do nothing.
  path_ = mkdtemp(tmpl) ? tmpl : "";
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::remove((path_ + "/op.epd").c_str());
  // rmdir removes only an empty directory, so op.epd has to go first.
  rmdir(path_.c_str());
}

// Searching backwards from position 0 tests the start alone, without scanning the rest of the
// string.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return starts_with(l, prefix); }));
}

std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (starts_with(l, prefix)) return l;
  return "";
}
